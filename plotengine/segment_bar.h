#pragma once
// The segment bar's drawing: the acquisition segments of a run as blocks
// along a plot's time axis with a scan-number axis beneath, into any device
// context. The overlay control's segment bar draws through it on screen and
// in print; report pages draw it from a record (OPLOT_DrawSegmentInfo).
#include <cstdint>

#include "common/kelt_export.h"
#include "common/plot_titles.h"
#include "framework/framework_gdi.h"
#include "win/win_types.h"

struct STRUCT_WORK_FILE;

#pragma pack(push, 1)
struct STRUCT_SEGINFO_DRAW {
  int16_t mode;  // 0 screen, else print
  int32_t x1, y1, x2, y2;
  int16_t charWidth, charHeight;
  COLORREF frameColor, backColor, plotColor;
  double startTime, endTime, timeOffset;
  STRUCT_WORK_FILE* workFile;
  STRUCT_SEG_DRAW_INFO* segInfo;
  int16_t segCount;
};
#pragma pack(pop)

// The drawing of the bar into any device context.
class CSegInfoDrawer {
 public:
  CSegInfoDrawer() = default;
  virtual ~CSegInfoDrawer() = default;
  virtual void Draw();
  virtual void DrawSegments();
  virtual void DrawScanAxis();

  CDC* m_dc = nullptr;
  int16_t m_mode = 0;
  int32_t m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
  int16_t m_charWidth = 0, m_charHeight = 0;
  COLORREF m_frameColor = 0, m_backColor = 0, m_plotColor = 0;
  STRUCT_WORK_FILE* m_workFile = nullptr;
  STRUCT_SEG_DRAW_INFO* m_segInfo = nullptr;
  int16_t m_segCount = 0;
  double m_startTime = 0, m_endTime = 0, m_timeOffset = 0;
  // Results.
  int32_t m_midY = 0;
  int16_t m_firstVisible = 0, m_lastVisible = 0;
  bool m_scanNumbersUnread = false;  // the scan axis says its numbers could not be read

 private:
  bool RunOverlaps() const;
  int32_t X(double time) const;
  void Text(int32_t x, int32_t y, const char* text, COLORREF color) const;
  int32_t TextWidth(const char* text) const;
};

// Draws a segment bar from the record (report pages).
KELT_API void OPLOT_DrawSegmentInfo(CDC* dc, const STRUCT_SEGINFO_DRAW* record);
