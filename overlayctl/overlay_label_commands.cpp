// Labels and result annotations by message and command: new user labels,
// the right-clicked label's edit and deletion, the label families deleted
// per plot, and the annotation settings the owner hands in.
#include <cmath>
#include <cstring>
#include <new>

#include "common/window_watch.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/result_annotations.h"

namespace {

// A label with the control's label appearance and the text "New Label".
CLabelInfo* NewLabel(const STRUCT_MARKER_PARAMS& appearance) {
  // With nothrow, a failed allocation yields null instead of throwing, and every caller gives up
  // when NewLabel returns null.
  auto* label = new (std::nothrow) CLabelInfo;
  if (!label) return nullptr;
  // The appearance is copied so SetTextLabel gets a pointer to a local and never to the control's
  // own preferences.
  STRUCT_MARKER_PARAMS p = appearance;
  char text[] = "New Label";
  label->SetTextLabel(text, &p, 1);
  return label;
}

}  // namespace

// base picks which family of labels goes for the plot in slot; for example 3300 drops only its
// value labels, 3220 only its area labels. An unknown base returns before repainting, as do a
// missing label set or a slot OverlaySlotIndex rejects.
void CCtlOPlot::DeleteLabelFamily(UINT base, short slot) {
  if (!m_pLabels || !OverlaySlotIndex(slot)) return;
  switch (base) {
    case 3020:
      m_pLabels->DeletePlotValueLabelsForPlot(slot);
      break;
    case 3300:
      m_pLabels->DeleteSomeLabelsForPlot(slot, LABEL_TYPE_VALUE);
      break;
    case 3220:
      m_pLabels->DeleteSomeLabelsForPlot(slot, LABEL_TYPE_AREA);
      break;
    case 3320:
      m_pLabels->DeleteLabelsForPlot(slot);
      break;
    default:
      return;
  }
  RepaintUnlessSuspended();
}

void CCtlOPlot::OnDeleteLabel() {
  // The repaint happens only when DeleteLabel reports a deletion.
  if (m_pLabels && m_pLabels->DeleteLabel(m_rightClickedLabel, 0, 0)) RepaintUnlessSuspended();
}

void CCtlOPlot::OnEditLabel() {
  // alive is tested after EditLabel returns, so the repaint happens only while the watched window
  // still stands.
  const kelt::ui::WindowWatch alive(this);
  if (m_pLabels && m_pLabels->EditLabel(m_rightClickedLabel, 0) && alive) RepaintUnlessSuspended();
}

LRESULT CCtlOPlot::OnNewUserLabel(WPARAM, LPARAM) {
  const short plot = GetActivePlotIndex();
  // Without valid sizes, an active plot and a label set, it returns 0 before any label is made.
  if (!m_bSizesValid || plot < 0 || !m_pLabels) return 0;
  CLabelInfo* label = NewLabel(m_prefs.label);
  if (!label) return 0;
  // The label areas are set from the current plot rectangle before the label is added: bottom is
  // plotTop plus plotHeight and top is plotTop plus the sizes' top offset.
  InitLabelAreas(0, m_plotLeft, static_cast<short>(m_plotTop + m_plotHeight),
                 static_cast<short>(m_plotLeft + m_plotWidth), static_cast<short>(m_plotTop + m_Sizes.params.top),
                 &m_Sizes);
  // A negative index means the label set did not take the label, so it is still owned here and is
  // deleted below.
  const short index = m_pLabels->AddLabel(label, LABEL_AREA_GROUP_PLOT, plot, 1);
  const kelt::ui::WindowWatch alive(this);
  if (index < 0)
    delete label;
  else
    m_pLabels->EditLabel(index, 1);
  if (!alive) return 0;
  RepaintUnlessSuspended();
  return 0;
}

void CCtlOPlot::OnNewLabelAtRightClick() {
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || !m_pLabels) return;
  CLabelInfo* label = NewLabel(m_prefs.label);
  if (!label) return;
  STRUCT_LAB_TEXT* text = nullptr;
  STRUCT_MARKER_PARAMS params{};
  short type = 0;
  bool accepted = false;
  const kelt::ui::WindowWatch alive(this);
  // If the label offers no text to edit, accepted stays false and the label is deleted further
  // down.
  if (label->GetTextLabelInfoForEdit(&text, &params, &type)) {
    accepted = LABS_EditLabelText(text, &params, nullptr, nullptr) == 1;
    // Once the window is gone, only the edited text and the label are freed, and no member of the
    // control is touched.
    if (!alive) {
      LABS_FreeLabelText(text);
      delete label;
      return;
    }
    if (accepted)
      label->SetTextLabelInfoFromEdit(text, &params);  // the label takes the text
    else
      LABS_FreeLabelText(text);
  }
  // The right-clicked slot is used when it is valid, otherwise the active plot; a negative result
  // drops the label.
  const short plot = OverlaySlotIndex(m_rightClickSlot) ? m_rightClickSlot : GetActivePlotIndex();
  if (!accepted || plot < 0) {
    delete label;
    return;
  }
  InitLabelAreas(0, m_plotLeft, static_cast<short>(m_plotTop + m_plotHeight),
                 static_cast<short>(m_plotLeft + m_plotWidth), static_cast<short>(m_plotTop + m_Sizes.params.top),
                 &m_Sizes);
  const double t = m_rightClickTime, v = m_rightClickValue;
  // Example: a view from 2 to 6 with a click at time 3 gives x = 0.25; a scale from 0 to 100 with
  // value 75 gives y = 1 - 0.75 = 0.25, counted from the top.
  if (label->m_params.positionMode == 2) {
    // Anchored to the frame: fractions of the shown range and of the click slot's scale.
    const double t0 = o->tail.viewStart, t1 = o->tail.viewEnd;
    double low = 0, high = 0;
    const short scaleSlot = OverlaySlotIndex(m_rightClickSlot) ? m_rightClickSlot : plot;
    OPLOT_GetVerticalScaleValues(o, &m_Sizes, scaleSlot, 0, &low, &high);
    // A flat range or scale puts the label at the middle rather than at no number.
    const double x = t1 != t0 ? (t - t0) / (t1 - t0) : 0.5;
    const double y = high != low ? 1.0 - (v - low) / (high - low) : 0.5;
    label->SetTextLabelPosition(LABEL_TYPE_USER, x, y, x, y);
  } else {
    // Other modes keep the click's time and value as data coordinates.
    label->SetTextLabelPosition(LABEL_TYPE_USER, t, v, t, v);
  }
  // A failed add leaves the label owned here, so it is deleted.
  if (m_pLabels->AddLabel(label, LABEL_AREA_GROUP_PLOT, plot, 0) < 0) delete label;
  RepaintUnlessSuspended();
}

LRESULT CCtlOPlot::OnSetAnnotations(WPARAM, LPARAM lParam) {
  // 0 and 1 are refused; any other value is read as a pointer to a whole annotation settings
  // block.
  if (!lParam || lParam == 1) return 0;
  std::memcpy(&m_prefs.resultAnnotations, reinterpret_cast<const void*>(lParam), sizeof m_prefs.resultAnnotations);
  // Each cached annotation set is freed and cleared, so the next build starts from the new
  // settings; with show off they stay empty.
  for (void*& a : m_dhAnnotations) {
    OPLOT_FreeAnnotationStrings(static_cast<STRUCT_ANNOTATIONS*>(a));
    a = nullptr;
  }
  if (m_prefs.resultAnnotations.show) MakeOrKeepOrFreeAnnotations();
  RepaintUnlessSuspended();
  return 0;
}

LRESULT CCtlOPlot::OnShowResultAnnotations(WPARAM wParam, LPARAM) {
  // Only the flag changes here; nothing is rebuilt or repainted.
  m_prefs.resultAnnotations.show = static_cast<int16_t>(wParam);
  return 0;
}
