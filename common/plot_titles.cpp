// Trace titles, units and segment drawing information.
#include "common/plot_titles.h"

#include <cctype>
#include <cstring>
#include <string>

#include "common/data_file_descriptions.h"
#include "common/list_text_helpers.h"
#include "common/plot_descriptors.h"
#include "common/plot_title_text.h"
#include "common/segment_plots.h"
#include "common/work_file.h"
#include "common/work_file_facts.h"
#include "orvik32/orvik32.h"

namespace {

// True only for a non-empty run of ASCII digits, and it picks the singular prefix below: "91"
// gives "Ion: 91", while "91+105" gives "Ions: 91+105". The cast keeps negative chars out of
// isdigit.
bool DigitsOnly(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

// Empty text when the file has no info block, or when k lies outside the file's own column count
// or the array bound. Otherwise the stored wide name is converted with the length limit the call
// passes.
std::string ExtraColumnName(const STRUCT_WORK_FILE* wf, int k) {
  const MS_INFO_BLOCK* info = kelt::wff::Info(wf);
  if (!info || k < 0 || k >= info->extraColumnCount || k >= MS_MAX_EXTRA_COLUMNS) return {};
  return kelt::text::WideToAnsi(info->extraColumnNames[k], 14);
}

// Null for a missing file, a missing channel table or an index outside 0..channelCount-1, so
// callers turn a bad channel into empty text.
const STRUCT_DETECTOR_CHANNEL* Channel(const STRUCT_WORK_FILE* wf, int index) {
  if (!wf || !wf->channelTable || index < 0 || index >= wf->channelTable->channelCount) return nullptr;
  return DetectorChannelAt(wf->channelTable, index);
}

// Stops at n bytes, so a label that fills its whole array with no zero byte is still cut at the
// array's end.
std::string Bounded(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }

}  // namespace

void KELT_MakeWSPlotTitle(char* buffer, const STRUCT_WORK_FILE* workFile, int16_t channel) {
  if (!buffer) return;
  buffer[0] = 0;
  if (const STRUCT_DETECTOR_CHANNEL* c = Channel(workFile, channel))
    kelt::text::CopyBounded(buffer, KELT_PLOT_TITLE_SIZE, Bounded(c->label, sizeof c->label));
}

void KELT_FormatMassAndScanFuns(const STRUCT_WORK_FILE* workFile, int16_t dataType, int16_t segment,
                                const STRUCT_MASS_LIST* massList, const STRUCT_CHAN_LIST* chanList,
                                const STRUCT_SCAN_FUN_ARRAY* scanFuns, char* buffer, int16_t maxLength) {
  // With maxLength below 1 the buffer is not touched at all, since there is no room even for the
  // terminator.
  if (!buffer || maxLength < 1) return;
  buffer[0] = 0;
  const size_t max = size_t(maxLength);
  // Type 301 hands the whole title to the scan functions, with two characters fewer than the
  // buffer holds; with maxLength 2 or less the buffer stays empty. Without scanFuns, 301 goes on
  // to the generic title.
  if (dataType == 301 && scanFuns) {
    if (maxLength > 2) SCAN_FUN_GetPlotTitle(workFile, massList, scanFuns, buffer, int16_t(maxLength - 2));
    return;
  }
  if (dataType == 300) return kelt::text::CopyBounded(buffer, max, "SEGMENT PLOT");
  if (dataType == 100) {
    char title[KELT_PLOT_TITLE_SIZE];
    // For detector traces the segment argument is the channel index.
    KELT_MakeWSPlotTitle(title, workFile, segment);
    return kelt::text::CopyBounded(buffer, max, title);
  }
  if (dataType == 0 && (!massList || massList->kind == 0) && (!chanList || chanList->kind == 0))
    return kelt::text::CopyBounded(buffer, max, "TIC");

  // The prefix stays even when there is no channel list or the list cannot be formatted.
  std::string chan = "Chan: ";
  char chanText[512] = {};
  if (chanList && FormatChanList(chanText, chanList)) chan += chanText;
  std::string type;
  if (dataType == 1 && massList) {
    char ions[1024] = {};
    if (FormatMassListText(ions, massList, kelt::wff::MassDecimals(workFile))) {
      if (kelt::text::EqualsNoCase(ions, "RIC")) type = ions;
      else type = std::string(DigitsOnly(ions) ? "Ion: " : "Ions: ") + ions;
    }
  } else if (dataType == 2 || dataType == 3) {
    type = PD_GetDataTypeName(dataType);
  } else if (dataType >= 4 && dataType <= 99) {
    type = ExtraColumnName(workFile, dataType - 4);
  }
  // The blank and the terminator need two bytes. With max 20, type "Ions: 91+105" (12) and chan
  // "Chan: 1-2" (9), 12+2+9 = 23 is not below 20, so only the type is copied.
  if (type.size() < max) {
    // The blank comes even after an empty type text (" Chan: 1-2").
    if (type.size() + 2 + chan.size() < max) type += " " + chan;
    kelt::text::CopyBounded(buffer, max, type);
  } else {
    // A type that alone fills the buffer is cut to max-1 characters, leaving room for the
    // terminator.
    kelt::text::CopyBounded(buffer, max, type.substr(0, max - 1));
  }
}

void KELT_MakeTolmarPlotTitle(char* buffer, int16_t dataType, const STRUCT_MASS_LIST* massList,
                              const STRUCT_CHAN_LIST* chanList, const STRUCT_WORK_FILE* workFile) {
  if (!buffer) return;
  buffer[0] = 0;
  kelt::text::CopyBounded(buffer, KELT_PLOT_TITLE_SIZE,
                          kelt::titles::TolmarPlotTitle(dataType, massList, chanList, workFile));
}

// Detector traces take the channel's y unit. Otherwise massListKind decides: 2 is m/z, the rest of
// 0..4 is Counts, and from 5 on it names an extra column, so kind 7 names column 2.
void KELT_GetUnitsForDataType(int16_t dataType, uint32_t massListKind, int16_t segment,
                              const STRUCT_WORK_FILE* workFile, char* buffer) {
  if (!buffer) return;
  buffer[0] = 0;
  std::string units;
  if (dataType == 100) {
    if (const STRUCT_DETECTOR_CHANNEL* c = Channel(workFile, segment)) units = Bounded(c->yUnit, sizeof c->yUnit);
  } else if (dataType == 300) {
    units = "Counts";
  } else if (massListKind == 2) {
    units = "m/z";
  } else if (massListKind < 5) {
    units = "Counts";
  } else {
    units = ExtraColumnName(workFile, int(massListKind - 5));
  }
  kelt::text::CopyBounded(buffer, KELT_UNITS_SIZE, units);
}

STRUCT_SEG_DRAW_INFO* MakeSegmentDrawInfoStruct(STRUCT_WORK_FILE* workFile, int16_t* count, int16_t withText) {
  // Zero first, so every null return reports 0, except a failed text read, which reports -1.
  if (count) *count = 0;
  const int n = kelt::wff::SegmentCount(workFile);
  if (n <= 0) return nullptr;
  // One 128-byte entry per segment; left and right are not set here.
  auto* info = static_cast<STRUCT_SEG_DRAW_INFO*>(AllocBlock(uint32_t(n) * sizeof(STRUCT_SEG_DRAW_INFO)));
  if (!info) return nullptr;
  for (int s = 0; s < n; ++s) {
    const MS_SEGMENT_BLOCK* b = kelt::wff::Segment(workFile, s);
    if (!b) continue;
    info[s].firstTime = b->startTime;
    info[s].lastTime = b->endTime;
    info[s].firstScan = b->firstScan;
    info[s].lastScan = b->lastScan;
    // Texts are read only on request, and never for a live file.
    if (withText && !workFile->live) {
      char line[KELT_DESCRIPTION_LINE_MAX + 1] = {};
      const int32_t read = KELT_ReadOneTextLineForSegment(workFile, int16_t(s), line);
      if (read < 0) {
        // A bar without the texts that could not be read would pass for
        // one of segments that have none.
        FreeBlock(info);
        if (count) *count = -1;
        return nullptr;
      }
      // A zero-length read does not touch text; the copy is bounded by the 100-byte field.
      if (read > 0) kelt::text::CopyBounded(info[s].text, sizeof info[s].text, line);
    }
  }
  if (count) *count = int16_t(n);
  return info;
}
