// The label manager: slots, areas, drawing order and the mouse protocol.
#include "plotengine/label_manager.h"

#include <algorithm>
#include <cstring>

#include "common/library_state.h"
#include "common/window_watch.h"
#include "orvik32/orvik32.h"
#include "win/win_crt.h"
#include "win/win_resources.h"
#include "win/win_user.h"

using kelt::labels::FreeLabelMark;

namespace {

// AddLabel refuses to grow the slot array past this, so the 16-bit capacity and the slot indexes
// handed back as short never overflow.
constexpr int kMostSlots = 32700;  // the slot index is 16-bit

// The cursors are the library's own resources, added on first use.
void SetLibraryCursor(LPCSTR name) {
  // The cursor is looked up by name in the library's module. When it is missing, all three label
  // cursors are added and the lookup is tried once more. If it still fails, the current cursor is
  // left unchanged.
  const HMODULE module = kelt::lib::ModuleHandle();
  HCURSOR c = LoadCursorA(module, name);
  if (!c) {
    win::resources::AddCursor(module, LABEL_MOVE_CURSOR);
    win::resources::AddCursor(module, LABEL_HOLD_CURSOR);
    win::resources::AddCursor(module, LABEL_POINTER_CURSOR_ID);
    c = LoadCursorA(module, name);
  }
  if (c) SetCursor(c);
}

// A label with no text record, or a null text, counts as the empty string, so two labels without
// text compare equal.
bool SameText(const CLabelInfo* a, const CLabelInfo* b) {
  const char* ta = a->m_text && a->m_text->text ? a->m_text->text : "";
  const char* tb = b->m_text && b->m_text->text ? b->m_text->text : "";
  return lstrcmpA(ta, tb) == 0;
}

// The test is half-open: the left and top edges are inside and the right and bottom edges are not.
// For example, left 10 and width 5 holds x from 10 to 14.
bool Contains(const STRUCT_LABEL_AREA& a, int32_t x, int32_t y) {
  return a.left <= x && x < a.left + a.width && a.top <= y && y < a.top + a.height;
}

}  // namespace

// Any of the three blocks may fail to allocate and stay null. m_capacity is set only when the slot
// array exists, and the other methods check for null before using these blocks.
CLabelManager::CLabelManager(CWnd* window) : m_window(window) {
  m_labels = static_cast<CLabelInfo**>(AllocBlock(sizeof(CLabelInfo*) * LABEL_SLOT_GROWTH));
  if (m_labels) m_capacity = LABEL_SLOT_GROWTH;
  m_areas = static_cast<STRUCT_AREA_TABLE*>(AllocBlock(sizeof(STRUCT_AREA_TABLE)));
  m_cursor = static_cast<STRUCT_LAB_CURSOR*>(AllocBlock(sizeof(STRUCT_LAB_CURSOR)));
}

// The whole capacity is walked, and each occupied slot has its mark freed before the label object
// itself is deleted.
CLabelManager::~CLabelManager() {
  if (m_labels) {
    for (int i = 0; i < m_capacity; ++i) {
      if (CLabelInfo* label = m_labels[i]) {
        FreeLabelMark(label);
        delete label;
      }
    }
    FreeBlock(m_labels);
  }
  if (m_areas) FreeBlock(m_areas);
  if (m_cursor) FreeBlock(m_cursor);
}

// Null is returned both for an out-of-range slot and for an empty one.
CLabelInfo* CLabelManager::Label(short slot) const { return ValidSlot(slot) ? m_labels[slot] : nullptr; }

// The label is stored in the first empty slot, or the array grows when none is free. -1 means the
// label was not stored: it was null, there was no array, the limit was reached, or the
// reallocation failed. Once stored, the manager deletes the label itself.
short CLabelManager::AddLabel(CLabelInfo* label, short areaGroup, short plot, short centre) {
  if (!label || !m_labels) return -1;
  int slot = -1;
  for (int i = 0; i < m_capacity; ++i)
    if (!m_labels[i]) {
      slot = i;
      break;
    }
  // With a full array of capacity C, the array grows by LABEL_SLOT_GROWTH and the new label takes
  // slot C.
  if (slot < 0) {
    if (m_capacity + LABEL_SLOT_GROWTH > kMostSlots) return -1;
    const int grown = m_capacity + LABEL_SLOT_GROWTH;
    auto* bigger = static_cast<CLabelInfo**>(
        ReallocBlock(m_labels, static_cast<uint32_t>(sizeof(CLabelInfo*) * static_cast<size_t>(grown))));
    // On failure the old array is kept unchanged, since m_labels is only replaced after a
    // successful reallocation.
    if (!bigger) return -1;
    // The reallocation does not clear the added entries, and every scan treats null as an empty
    // slot, so they are nulled here.
    for (int i = m_capacity; i < grown; ++i) bigger[i] = nullptr;
    m_labels = bigger;
    slot = m_capacity;
    m_capacity = static_cast<int16_t>(grown);
  }
  // A label in position mode 2 never keeps a pointer mode.
  if (label->m_params.positionMode == 2) label->m_params.pointerMode = 0;
  m_labels[slot] = label;
  ++m_used;
  // The same plot and group pair is passed for both the label and its pointer end.
  label->SetAreaIndexes(m_areas, plot, areaGroup, plot, areaGroup);
  // Only moveable labels are centred, even when the caller asks for it.
  if (label->m_moveable && centre) label->SetCenterPosition(m_areas);

  // A new value label starts hidden. Then each other shown value label is deleted, together with
  // its twins, when its box would overlap a box of its own size placed above the new anchor.
  // Labels at the same spot with the same text are kept.
  if (label->m_type == LABEL_TYPE_VALUE) {
    label->AdjustLabelToArea(m_areas);
    label->m_labelShown = 0;
    const STRUCT_LABEL_AREA* area =
        m_areas && label->m_areaIndex >= 0 && label->m_areaIndex < m_areas->areaCount ? &m_areas->areas[label->m_areaIndex]
                                                                                     : nullptr;
    for (int i = 0; i < m_capacity; ++i) {
      CLabelInfo* old = m_labels[i];
      if (!old || i == slot || old->m_type != LABEL_TYPE_VALUE || !old->m_labelShown) continue;
      const bool twin = old->m_areaGroup == label->m_areaGroup && old->m_effectiveGroup == label->m_effectiveGroup &&
                        old->m_kind == label->m_kind && old->m_labelX == label->m_labelX &&
                        old->m_labelY == label->m_labelY && SameText(old, label);
      if (twin) continue;
      CRgn rgn;
      // When the region cannot be created, that old label is simply left in place.
      if (!rgn.CreateRectRgn(old->m_anchorX, old->m_anchorY, old->m_anchorX + old->m_boxWidth,
                             old->m_anchorY + old->m_boxHeight))
        continue;
      const int32_t w = old->m_boxWidth, h = old->m_boxHeight;
      // The trial box is centred on the new anchor's x and sits h + h/3 above its y. For example,
      // w 60, h 30 and anchor (100, 200) give left 70 and top 160, so the box spans 70..130 by
      // 160..190.
      const int32_t left = label->m_anchorX - w / 2;
      int32_t top = label->m_anchorY - h - h / 3;
      // The trial box is kept from rising above the top of the new label's area.
      if (area && top < area->top) top = area->top;
      const RECT r{left, top, left + w, top + h};
      // keepOne with the new slot stops the sweep for the old label's twins from deleting the
      // label just added. Deleting here empties slots the loop then skips.
      if (rgn.RectInRegion(&r)) DeleteLabel(static_cast<short>(i), 1, static_cast<short>(slot));
    }
  }
  return static_cast<short>(slot);
}

// There is no range or null check here: callers pass only a slot that holds a label. m_used
// follows each deletion.
void CLabelManager::DeleteOne(short slot) {
  CLabelInfo* label = m_labels[slot];
  FreeLabelMark(label);
  delete label;
  m_labels[slot] = nullptr;
  --m_used;
}

// The slot's label is deleted along with every label sharing its group, effective group, kind,
// type and exact position, except keepSlot when keepOne is set. The result is 1 only when the slot
// held a label.
short CLabelManager::DeleteLabel(short slot, short keepOne, short keepSlot) {
  if (!ValidSlot(slot)) return 0;
  short result = 0;
  if (CLabelInfo* label = m_labels[slot]) {
    // These fields are copied first because DeleteOne destroys the label before the twins are
    // searched.
    const int16_t group = label->m_areaGroup, effective = label->m_effectiveGroup, kind = label->m_kind,
                  type = label->m_type;
    const double x = label->m_labelX, y = label->m_labelY;
    DeleteOne(slot);
    for (int i = 0; i < m_capacity; ++i) {
      CLabelInfo* other = m_labels[i];
      if (!other || (keepOne && i == keepSlot)) continue;
      if (other->m_areaGroup == group && other->m_effectiveGroup == effective && other->m_kind == kind &&
          other->m_type == type && other->m_labelX == x && other->m_labelY == y) {
        DeleteOne(static_cast<short>(i));
        // Losing either the dragged label or its companion ends the whole box drag.
        if (m_draggedLabel == i || m_companionLabel == i) m_draggedLabel = m_companionLabel = -1;
        if (m_draggedPointerEnd == i) m_draggedPointerEnd = -1;
      }
    }
    result = 1;
  }
  // Drag indexes that point at this slot are cleared even when the slot was already empty.
  if (m_draggedLabel == slot || m_companionLabel == slot) m_draggedLabel = m_companionLabel = -1;
  if (m_draggedPointerEnd == slot) m_draggedPointerEnd = -1;
  return result;
}

void CLabelManager::CenterLabelInArea(short slot) {
  if (CLabelInfo* label = Label(slot)) label->SetCenterPosition(m_areas);
}

// Only user labels with position mode 1 or pointer mode 1 are taken. DeleteLabel also removes
// their twins, which are matched by group and position and not by plot.
void CLabelManager::DeletePlotValueLabelsForPlot(short plot) {
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    if (l && l->m_plot == plot && l->m_type == LABEL_TYPE_USER && (l->m_positionMode == 1 || l->m_pointerMode == 1))
      DeleteLabel(static_cast<short>(i), 0, 0);
  }
}

void CLabelManager::DeleteLabelsForPlot(short plot) {
  // With no labels stored there is nothing to scan.
  if (m_used == 0) return;
  for (int i = 0; i < m_capacity; ++i)
    if (m_labels[i] && m_labels[i]->m_plot == plot) DeleteLabel(static_cast<short>(i), 0, 0);
}

void CLabelManager::DeleteSomeLabelsForPlot(short plot, short type) {
  if (m_used == 0) return;
  for (int i = 0; i < m_capacity; ++i)
    if (m_labels[i] && m_labels[i]->m_plot == plot && m_labels[i]->m_type == type)
      DeleteLabel(static_cast<short>(i), 0, 0);
}

short CLabelManager::HaveSomeLabelsForPlot(short plot, short type) {
  if (m_used == 0) return 0;
  for (int i = 0; i < m_capacity; ++i)
    if (m_labels[i] && m_labels[i]->m_plot == plot && m_labels[i]->m_type == type) return 1;
  return 0;
}

// A label matches when its x lies within 0.00001 of time; for example, time 2.5 takes 2.499995.
// The result is 1 when any label was deleted.
short CLabelManager::DeleteLabelForPlotAtTime(short plot, short type, double time) {
  short deleted = 0;
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    if (l && l->m_plot == plot && l->m_type == type && l->m_labelX >= time - 0.00001 &&
        l->m_labelX <= time + 0.00001) {
      DeleteLabel(static_cast<short>(i), 0, 0);
      deleted = 1;
    }
  }
  return deleted;
}

// The label's plot and its pointer plot are swapped independently, so a label on plotA that points
// to plotB ends on plotB pointing to plotA.
void CLabelManager::ExchangePlotIndexes(short plotA, short plotB) {
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    if (!l) continue;
    if (l->m_plot == plotA)
      l->m_plot = plotB;
    else if (l->m_plot == plotB)
      l->m_plot = plotA;
    if (l->m_pointerPlot == plotA)
      l->m_pointerPlot = plotB;
    else if (l->m_pointerPlot == plotB)
      l->m_pointerPlot = plotA;
  }
}

// The count comes from a scan of the slots and not from m_used.
short CLabelManager::GetLabelCount() {
  short n = 0;
  for (int i = 0; i < m_capacity; ++i)
    if (m_labels[i]) ++n;
  return n;
}

void CLabelManager::DrawNoTokenLabels(CDC* dc, short printing, short plotCount, short* plotShown, short offsetX,
                                      short offsetY, short printFontHeight, short printScale, LOGFONTA* font) {
  // The drag outline is marked as not drawn before the labels are painted.
  if (m_cursor) m_cursor->drawn = 0;
  if (!dc || !m_labels) return;
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    // The dragged label and its companion are skipped, so they are not painted at their old place
    // while the outline moves.
    if (!l || i == m_draggedLabel || i == m_companionLabel) continue;
    // Only user labels whose plot index is in range and flagged as shown in plotShown are drawn.
    if (l->m_type != LABEL_TYPE_USER || l->m_plot < 0 || l->m_plot >= plotCount) continue;
    if (!plotShown || !plotShown[l->m_plot]) continue;
    // The corner arrays are zeroed so that DisplayLabel fills them afresh for this draw.
    std::fill(l->m_cornerX, l->m_cornerX + 4, 0);
    std::fill(l->m_cornerY, l->m_cornerY + 4, 0);
    // The pointer end is drawn for every label except the one whose pointer end is being dragged.
    l->DisplayLabel(dc, printing, offsetX, offsetY, i == m_draggedPointerEnd ? 0 : 1, m_areas, printFontHeight,
                    printScale, font, m_labels, m_capacity, static_cast<short>(i));
  }
}

void CLabelManager::DrawTokenLabels(CDC* dc, short printing, short plot, short type, short offsetX, short offsetY,
                                    short printFontHeight, short printScale, LOGFONTA* font,
                                    STRUCT_MARKER_PARAMS* params) {
  if (m_cursor) m_cursor->drawn = 0;
  if (!dc || !m_labels) return;
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    if (!l || i == m_draggedLabel || i == m_companionLabel) continue;
    if (l->m_plot != plot || l->m_type != type) continue;
    // When params are given, they overwrite each matching label's own marker parameters before it
    // is drawn.
    if (params) l->m_params = *params;
    std::fill(l->m_cornerX, l->m_cornerX + 4, 0);
    std::fill(l->m_cornerY, l->m_cornerY + 4, 0);
    l->DisplayLabel(dc, printing, offsetX, offsetY, i == m_draggedPointerEnd ? 0 : 1, m_areas, printFontHeight,
                    printScale, font, m_labels, m_capacity, static_cast<short>(i));
  }
}

void CLabelManager::EmptyAreas(short sharedAreas, short singleStrip, short offsetAreas) {
  if (!m_areas) return;
  // The whole table is cleared, including the area count. The frame index goes back to 0, and
  // OutlineDC checks it against the count.
  std::memset(m_areas, 0, sizeof(STRUCT_AREA_TABLE));
  m_areas->sharedAreas = sharedAreas;
  m_areas->singleStrip = singleStrip;
  m_areas->offsetAreas = offsetAreas;
  m_frameArea = 0;
}

void CLabelManager::SetLeftRightOrientation(short* orientation) {
  if (!m_areas || !orientation) return;
  // The full size of the table's orientation array is copied, so the caller's array must be at
  // least that long.
  std::memcpy(m_areas->orientation, orientation, sizeof(m_areas->orientation));
}

void CLabelManager::AddArea(short id, long left, long top, long width, long height, double lowTime, double highTime,
                            double lowValue, double highValue) {
  // Once the table holds LABEL_AREA_MAX areas, further areas are dropped without notice.
  if (!m_areas || m_areas->areaCount >= LABEL_AREA_MAX) return;
  STRUCT_LABEL_AREA& a = m_areas->areas[m_areas->areaCount];
  a.id = id;
  a.left = static_cast<int32_t>(left);
  a.top = static_cast<int32_t>(top);
  a.width = static_cast<int32_t>(width);
  a.height = static_cast<int32_t>(height);
  a.lowTime = lowTime;
  a.highTime = highTime;
  a.lowValue = lowValue;
  a.highValue = highValue;
  // The frame area's index is kept for OutlineDC. When more than one frame is added, the last one
  // wins.
  if (id == LABEL_AREA_FRAME) m_frameArea = m_areas->areaCount;
  ++m_areas->areaCount;
}

// The table is rebuilt before each draw, so the indexes into it are looked
// up again first.
void CLabelManager::AdjustLabels() {
  // For each label, the area indexes are looked up first, then the label box and then the pointer
  // end are fitted to their areas.
  for (int i = 0; i < m_capacity; ++i)
    if (CLabelInfo* l = m_labels[i]) {
      l->UpdateAreaIndexes(m_areas);
      l->AdjustLabelToArea(m_areas);
      l->AdjustPointerEndToArea(m_areas);
    }
}

void CLabelManager::AdjustLabelsForPlot(short plot, short show) {
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    if (!l) continue;
    // Hiding only clears the shown flags. Showing looks the area indexes up again and refits the
    // label or pointer end that belongs to the plot.
    if (show && (l->m_plot == plot || l->m_pointerPlot == plot)) l->UpdateAreaIndexes(m_areas);
    if (l->m_plot == plot) {
      if (show)
        l->AdjustLabelToArea(m_areas);
      else
        l->m_labelShown = 0;
    }
    if (l->m_pointerPlot == plot) {
      if (show)
        l->AdjustPointerEndToArea(m_areas);
      else
        l->m_pointerShown = 0;
    }
  }
}

// ---- Mouse --------------------------------------------------------------------------

CDC* CLabelManager::OutlineDC() {
  // The DC comes from the window and must go back through ReleaseOutlineDC. Null is returned when
  // there is no live window, no area table or no DC.
  if (!m_window || !m_window->GetSafeHwnd() || !m_areas) return nullptr;
  CDC* dc = m_window->GetDC();
  if (!dc) return nullptr;
  if (m_frameArea >= 0 && m_frameArea < m_areas->areaCount) {
    const STRUCT_LABEL_AREA& f = m_areas->areas[m_frameArea];
    // The window and viewport get the same origin and the same extents, so a logical point maps to
    // the same device point.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetViewportOrg(f.left, f.top);
    dc->SetWindowOrg(f.left, f.top);
    if (f.width > 0 && f.height > 0) {
      dc->SetWindowExt(f.width, f.height);
      dc->SetViewportExt(f.width, f.height);
    }
  }
  return dc;
}

void CLabelManager::ReleaseOutlineDC(CDC* dc) {
  if (dc && m_window) m_window->ReleaseDC(dc);
}

void CLabelManager::CancelDrag() {
  m_draggedLabel = m_companionLabel = m_draggedPointerEnd = -1;
}

// The first shown label in slot order that is hit starts a drag, and its box is tested before its
// pointer end. For a box drag, the first other label at the same spot becomes the companion and
// moves with it.
int CLabelManager::CanUseLBDown(CPoint point, short* onLabelBox) {
  if (onLabelBox) *onLabelBox = 0;
  if (!m_labels || !m_cursor) return 0;
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    if (!l || !l->m_labelShown) continue;
    if (l->m_moveable && l->IsPointOverLabel(point, 0)) {
      m_draggedLabel = static_cast<int16_t>(i);
      m_cursor->drawn = 0;
      l->SaveLabelLButtonDown(point, m_cursor);
      if (onLabelBox) *onLabelBox = 1;
      m_companionLabel = -1;
      for (int j = 0; j < m_capacity; ++j) {
        CLabelInfo* o = m_labels[j];
        if (!o || j == i) continue;
        if (o->m_areaGroup == l->m_areaGroup && o->m_effectiveGroup == l->m_effectiveGroup && o->m_kind == l->m_kind &&
            o->m_type == l->m_type && o->m_labelX == l->m_labelX && o->m_labelY == l->m_labelY) {
          m_companionLabel = static_cast<int16_t>(j);
          break;
        }
      }
      return 1;
    }
    if (l->IsPointOverPointerEnd(point)) {
      m_draggedPointerEnd = static_cast<int16_t>(i);
      m_cursor->drawn = 0;
      l->SavePointerEndLButtonDown(point, m_cursor);
      return 1;
    }
  }
  return 0;
}

int CLabelManager::ShowMovingLabelCursor(POINT point) {
  if (!m_labels) return 0;
  // With no drag running, only the move cursor is shown over a label box or a pointer end. The
  // result is 1 when the cursor was set.
  if (m_draggedLabel < 0 && m_draggedPointerEnd < 0) {
    for (int i = 0; i < m_capacity; ++i) {
      CLabelInfo* l = m_labels[i];
      if (!l) continue;
      if ((l->m_labelShown && l->m_moveable && l->IsPointOverLabel(point, 0)) ||
          (l->m_pointerShown && l->IsPointOverPointerEnd(point))) {
        SetLibraryCursor(LABEL_MOVE_CURSOR);
        return 1;
      }
    }
    return 0;
  }
  // During a drag, the outline is drawn at the mouse point and the hold cursor, or the pointer
  // cursor, replaces the move cursor. The pointer cursor is loaded by numeric id.
  CDC* dc = OutlineDC();
  if (m_draggedLabel < 0) {
    if (dc && m_labels[m_draggedPointerEnd]) m_labels[m_draggedPointerEnd]->DrawPointerEndAsCursor(dc, point, m_cursor);
    SetLibraryCursor(MAKEINTRESOURCEA(LABEL_POINTER_CURSOR_ID));
  } else {
    if (dc && m_labels[m_draggedLabel]) m_labels[m_draggedLabel]->DrawLabelAsCursor(dc, point, m_cursor);
    SetLibraryCursor(LABEL_HOLD_CURSOR);
  }
  ReleaseOutlineDC(dc);
  return 1;
}

int CLabelManager::CanUseMouseMove(UINT flags, CPoint point) {
  (void)point;
  // The message is taken only while a drag runs and the left button is already up.
  if (m_draggedLabel < 0 && m_draggedPointerEnd < 0) return 0;
  if (flags & MK_LBUTTON) return 0;
  // The button went up outside the window: wipe the outline and cancel.
  if (CDC* dc = OutlineDC()) {
    // The point (-1, -1) asks the label to wipe its outline without drawing a new one.
    const CPoint none(-1, -1);
    if (m_draggedLabel >= 0) {
      if (m_labels[m_draggedLabel]) m_labels[m_draggedLabel]->DrawLabelAsCursor(dc, none, m_cursor);
      if (m_companionLabel >= 0 && m_labels[m_companionLabel])
        m_labels[m_companionLabel]->DrawLabelAsCursor(dc, none, m_cursor);
    } else if (m_labels[m_draggedPointerEnd]) {
      m_labels[m_draggedPointerEnd]->DrawPointerEndAsCursor(dc, none, m_cursor);
    }
    ReleaseOutlineDC(dc);
  }
  CancelDrag();
  return 1;
}

int CLabelManager::CanUseLBUp(CPoint point) {
  if (m_draggedLabel < 0 && m_draggedPointerEnd < 0) return 0;
  const bool box = m_draggedLabel >= 0;
  // The label is taken from the box drag when there is one, otherwise from the pointer-end drag.
  CLabelInfo* label = m_labels[box ? m_draggedLabel : m_draggedPointerEnd];
  // The outline goes; the window repaints the label where it now stands.
  if (CDC* dc = OutlineDC()) {
    if (label) {
      if (box)
        label->DrawLabelAsCursor(dc, CPoint(-1, -1), m_cursor);
      else
        label->DrawPointerEndAsCursor(dc, CPoint(-1, -1), m_cursor);
    }
    ReleaseOutlineDC(dc);
  }
  if (!label || !m_areas) {
    CancelDrag();
    return 1;
  }
  // The drop point is the mouse point plus the offset saved at button down.
  int32_t x = point.x + m_cursor->dx[0];
  const int32_t y = point.y + m_cursor->dy[0];
  int16_t found = -1;
  for (int i = 0; i < m_areas->areaCount; ++i) {
    const STRUCT_LABEL_AREA& a = m_areas->areas[i];
    // The first non-frame area that contains the drop point takes the label.
    if (a.id != LABEL_AREA_FRAME && Contains(a, x, y)) {
      found = static_cast<int16_t>(i);
      break;
    }
  }
  // A drop left of the window snaps to an area starting near x = 0 whose band holds y. For
  // example, x = -5 with an area at left 0 moves x to 0.
  if (found < 0 && x < 0) {
    for (int i = 0; i < m_areas->areaCount; ++i) {
      const STRUCT_LABEL_AREA& a = m_areas->areas[i];
      if (a.id != LABEL_AREA_FRAME && a.left < 10 && a.left > x && a.top <= y && y < a.top + a.height) {
        found = static_cast<int16_t>(i);
        x = a.left;
        break;
      }
    }
  }
  // Area, value and horizontal label boxes cannot change area, so dropping one in another area
  // cancels the move.
  if (box && found >= 0 && found != label->m_areaIndex &&
      (label->m_type == LABEL_TYPE_AREA || label->m_type == LABEL_TYPE_VALUE ||
       label->m_type == LABEL_TYPE_HORIZONTAL)) {
    CancelDrag();
    return 1;
  }
  // A drop outside every area leaves the label where it was. The coordinates are clamped to the
  // short range before they are passed on.
  if (found >= 0) {
    const short sx = static_cast<short>(std::clamp<int32_t>(x, -32768, 32767));
    const short sy = static_cast<short>(std::clamp<int32_t>(y, -32768, 32767));
    if (box) {
      label->HandleLabelLButtonUp(sx, sy, found, m_areas);
      if (m_companionLabel >= 0 && m_labels[m_companionLabel])
        m_labels[m_companionLabel]->HandleLabelLButtonUp(sx, sy, found, m_areas);
    } else {
      label->HandlePointerEndLButtonUp(sx, sy, found, m_areas);
    }
  }
  CancelDrag();
  return 1;
}

int CLabelManager::CanUseRBDown(CPoint point, short* slot, short* type) {
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    // Hit mode 1 is used here, and the first label hit in slot order wins. Its slot and type are
    // reported.
    if (l && l->IsPointOverLabel(point, 1)) {
      if (slot) *slot = static_cast<short>(i);
      if (type) *type = l->m_type;
      return 1;
    }
  }
  return 0;
}

// 1 when the label could be edited (a text label of type 0); *changed when
// it changed or was deleted. -1 when the window went while the editor was
// open: the manager is gone too, and the caller touches nothing more.
int CLabelManager::EditSlot(short slot, short deleteOnCancel, bool* changed) {
  *changed = false;
  CLabelInfo* l = Label(slot);
  if (!l) return 0;
  STRUCT_LAB_TEXT* text = nullptr;
  STRUCT_MARKER_PARAMS params{};
  short type = 0;
  if (!l->GetTextLabelInfoForEdit(&text, &params, &type)) return 0;
  if (type != LABEL_TYPE_USER) {
    LABS_FreeLabelText(text);
    return 0;
  }
  short del = 0, centre = 0;
  // The manager belongs to its window's object: gone with it when the
  // window is destroyed while the editor waits.
  const kelt::ui::WindowWatch alive(m_window);
  // With no text to edit, r is 2, which counts as a cancel.
  const int r = text ? LABS_EditLabelText(text, &params, &del, &centre) : 2;
  // Once the window is gone, only the local text is freed and no member is touched.
  if (!alive) {
    LABS_FreeLabelText(text);
    return -1;
  }
  // The edited text is not freed in this branch, because the label takes it.
  if (r == 1 && !del) {
    l->SetTextLabelInfoFromEdit(text, &params);
    if (centre) l->SetCenterPosition(m_areas);
    *changed = true;
    return 1;
  }
  LABS_FreeLabelText(text);
  // The label is deleted when the user chose to delete it, or when the edit was cancelled and
  // deleteOnCancel is set.
  if ((r == 1 && del) || (r != 1 && deleteOnCancel)) {
    DeleteLabel(slot, 0, 0);
    *changed = true;
  }
  return 1;
}

int CLabelManager::CanUseDBLCLK(CPoint point) {
  for (int i = 0; i < m_capacity; ++i) {
    CLabelInfo* l = m_labels[i];
    if (!l || !l->IsPointOverLabel(point, 1)) continue;
    // A pending drag of the clicked label is dropped before its editor opens.
    if (i == m_draggedLabel) m_draggedLabel = m_companionLabel = -1;
    bool changed = false;
    // A label that cannot be edited (result 0) lets the search go on to later labels. The -1
    // result is nonzero too, so the loop stops at once without touching the freed manager.
    if (EditSlot(static_cast<short>(i), 0, &changed)) return 1;
  }
  return 0;
}

int CLabelManager::EditLabel(short slot, short deleteOnCancel) {
  bool changed = false;
  // The result is 1 only when the label changed or was deleted. When the window goes during the
  // edit, changed stays false and the result is 0.
  EditSlot(slot, deleteOnCancel, &changed);
  return changed ? 1 : 0;
}
