// The time-range and plot-ranges dialogs. Each field is checked when it is
// left: a value outside its range offers the nearer bound, text that is no
// number brings the stored value back, so the fields always show what is
// stored. OK takes the fields once more and turns backwards ranges round.
#include "dialogs/plot_range_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "common/data_points.h"
#include "common/library_state.h"
#include "common/usable_numbers.h"
#include "dialogs/sheet_template_items.h"
#include "plotengine/scales.h"
#include "uikit/dialog_frame.h"
#include "uikit/edit_field_checks.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// Describes one edit box: its id, the name and format the edit check uses, the accepted bounds,
// and two value pointers.
struct Field {
  int id;
  const char* name;
  const char* format;
  double low, high;
  double* out;     // the caller's, written on OK only
  double* value;   // the value being edited
  const char* showFormat;  // null: format
};

// Holds the shared state of one modal run, passed as lParam and kept in DWLP_USER. Field slots 0–1
// are the times, 2–3 the left or only scale, and 4–5 the right scale.
struct Session {
  Field fields[6];
  // Pairs, turned round on OK when backwards: start and end, then each low and high.
  int count = 0;
  // No checks while the fields are filled or the dialog ends.
  bool filling = true;
  // The values being edited. Add points each field here, so the caller's doubles change only on
  // OK.
  double work[6] = {};
  CPlotRangesDlg::Units* units[2] = {};  // per scale; null: no unit box
  // What "&Reset" goes back to.
  Field first[6] = {};
  double firstWork[6] = {};
  // When a scale has no unit box, 3 is stored, which is the index of the empty prefix.
  int firstShown[2] = {};
  const char* title = nullptr;
  kelt::dlg::DialogHelp* help = nullptr;  // none for the time range

  // Snapshot for Reset. DoModal calls it after the scale values have been rescaled to the shown
  // prefix, so Reset returns to those shown-unit numbers.
  void Keep() {
    for (int i = 0; i < count; ++i) first[i] = fields[i], firstWork[i] = work[i];
    for (int k = 0; k < 2; ++k) firstShown[k] = units[k] ? units[k]->shown : 3;
  }

  // Copies the caller's value into the next work slot and points the field at it. Callers add at
  // most six fields.
  void Add(const Field& f) {
    fields[count] = f;
    work[count] = *f.out;
    fields[count].value = &work[count];
    ++count;
  }
};

// pairs 0 gives the time range only, 1 one scale, 2 two scales. Heights are 50, 92 or 134, and the
// unit text reads "minutes" only when pairs is 0.
void AddTemplate(HMODULE module, int id, const char* caption, int pairs) {
  if (win::resources::FindDialog(module, id)) return;
  win::resources::DialogTemplate dlg;
  dlg.caption = caption;
  dlg.cx = 226;
  dlg.cy = static_cast<short>(50 + 42 * pairs);
  auto item = [&](int itemId, const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy) {
    prefsheets::Item(dlg, itemId, cls, text, style, x, y, cx, cy);
  };
  const char* unit = pairs ? "min." : "minutes";
  item(-1, "Button", "Time Range", BS_GROUPBOX, 4, 2, 162, 42);
  item(-1, "Static", "Start:", 0, 10, 14, 34, 10);
  item(RANGE_START_ID, "Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 46, 12, 50, 12);
  item(-1, "Static", unit, 0, 100, 14, 36, 10);
  item(-1, "Static", "End:", 0, 10, 30, 34, 10);
  item(RANGE_END_ID, "Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 46, 28, 50, 12);
  item(-1, "Static", unit, 0, 100, 30, 36, 10);
  // Scale groups start below the time group and step down 42 units each.
  short y = 48;
  const char* groups[2] = {pairs == 2 ? "Left Scale Range" : "Scale Range", "Right Scale Range"};
  const int ids[2][2] = {{RANGE_LOW1_ID, RANGE_HIGH1_ID}, {RANGE_LOW2_ID, RANGE_HIGH2_ID}};
  const int combos[2] = {RANGE_UNIT1_ID, RANGE_UNIT2_ID};
  for (int p = 0; p < pairs; ++p) {
    item(-1, "Button", groups[p], BS_GROUPBOX, 4, y, 162, 40);
    item(-1, "Static", "Low:", 0, 10, static_cast<short>(y + 12), 34, 10);
    item(ids[p][0], "Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 46, static_cast<short>(y + 10), 50, 12);
    item(-1, "Static", "High:", 0, 10, static_cast<short>(y + 24), 34, 10);
    item(ids[p][1], "Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 46, static_cast<short>(y + 22), 50, 12);
    item(combos[p], "ComboBox", "", WS_TABSTOP | CBS_DROPDOWNLIST, 100, static_cast<short>(y + 10), 60,
         80);
    y = static_cast<short>(y + 42);
  }
  // Help and Reset exist only in the templates that have scales.
  if (pairs) item(KELT_HELP_BUTTON_ID, "Button", "&Help", BS_PUSHBUTTON | WS_TABSTOP, 172, 60, 48, 14);
  if (pairs) item(RANGE_RESET_ID, "Button", "&Reset", BS_PUSHBUTTON | WS_TABSTOP, 172, 42, 48, 14);
  item(RANGE_OK_ID, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 172, 6, 48, 14);
  // The framework's OK id sits on "Cancel": Enter arrives as it and steps
  // through the fields.
  item(IDOK, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 172, 24, 48, 14);
  win::resources::AddDialog(module, id, dlg);
}

// Shown scale values get digits by their size: the general form above a
// million and at a tenth or below.
std::string SizeText(double value) {
  // The digits depend on size: 2500 gets 1 decimal, 50 gets 3, 0.5 gets 5. Values of exactly 0.1
  // or less, or above a million, use %g.
  const double v = std::fabs(value);
  if (v > 1e6 || !(v > 0.1)) return kelt::numbers::FormatPlainNumber("%g", value, 0);
  const int decimals = v > 1e4 ? 0 : v > 1e3 ? 1 : v > 100 ? 2 : v > 10 ? 3 : v > 1 ? 4 : 5;
  return kelt::numbers::FormatPlainNumber(FieldFormat(decimals), value, 0);
}

// Index 3 is no prefix. Each step is a factor of 1000, and lower indices are the larger prefixes.
const char* const kPrefixes[8] = {"G", "M", "k", "", "m", "u", "n", "p"};

// Factor(2) is 1e6 and Factor(-1) is 0.001.
double Factor(int steps) { return std::pow(1000.0, steps); }

// A field with the check's own format is shown as the check shows it, so
// that one left as shown keeps its value.
void Show(HWND hwnd, const Field& f) {
  // Only whether showFormat is null matters; its text is never read.
  SetDlgItemTextA(hwnd, f.id, (f.showFormat ? SizeText(*f.value) : FormatFieldDouble(f.format, *f.value)).c_str());
}

const Field* Find(const Session* s, int id) {
  for (int i = 0; i < s->count; ++i)
    if (s->fields[i].id == id) return &s->fields[i];
  return nullptr;
}

void Take(HWND hwnd, const Field& f) {
  // Runs the shared edit check with this field's bounds and writes the result into the work value.
  HandleKillEditDouble(CWnd::FromHandle(hwnd), static_cast<uint16_t>(f.id), f.name, f.format, f.low, f.high, f.value);
}

INT_PTR CALLBACK RangeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<Session*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  // Once the session is stored, the help object sees each message first, and a message it handles
  // goes no further.
  if (s && s->help && s->help->Handle(CWnd::FromHandle(hwnd), msg, wParam, lParam)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
      s = reinterpret_cast<Session*>(lParam);
      s->filling = true;
      for (int i = 0; i < s->count; ++i) {
        // Time fields take at most 8 characters, scale fields 24.
        SendDlgItemMessageA(hwnd, s->fields[i].id, EM_LIMITTEXT, i < 2 ? 8 : 24, 0);
        Show(hwnd, s->fields[i]);
      }
      for (int k = 0; k < 2; ++k) {
        const CPlotRangesDlg::Units* u = s->units[k];
        if (!u) continue;
        const int combo = k ? RANGE_UNIT2_ID : RANGE_UNIT1_ID;
        // Entries run from first to last, so a combo index equals the prefix index minus first.
        for (int q = u->first; q <= u->last; ++q) {
          const std::string entry = std::string(kPrefixes[q]) + u->base;
          SendDlgItemMessageA(hwnd, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        }
        SendDlgItemMessageA(hwnd, combo, CB_SETCURSEL, static_cast<WPARAM>(u->shown - u->first), 0);
      }
      if (s->title && *s->title) SetWindowTextA(hwnd, s->title);
      kelt::dlg::EnterStepsThroughFields(hwnd, RANGE_OK_ID);
      // Cleared last, so focus changes during setup trigger no checks.
      s->filling = false;
      return TRUE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const int id = LOWORD(wParam);
      if (HIWORD(wParam) == CBN_SELCHANGE && (id == RANGE_UNIT1_ID || id == RANGE_UNIT2_ID)) {
        const int k = id == RANGE_UNIT2_ID;
        CPlotRangesDlg::Units* u = s->units[k];
        const LRESULT sel = SendDlgItemMessageA(hwnd, id, CB_GETCURSEL, 0, 0);
        // Ignores an empty selection or one past the offered prefixes.
        if (!u || sel < 0 || u->first + sel > u->last) return TRUE;
        const int q = u->first + static_cast<int>(sel);
        // A smaller prefix (a larger index) shows larger numbers.
        const double f = Factor(q - u->shown);
        u->shown = q;
        // Only this scale's pair is rescaled (fields 2–3 or 4–5). Its bounds are rescaled too, so
        // the check still accepts the same physical range.
        for (int i = 2 + 2 * k; i < 4 + 2 * k && i < s->count; ++i) {
          Field& field = s->fields[i];
          *field.value *= f;
          field.low *= f;
          field.high *= f;
          Show(hwnd, field);
        }
        return TRUE;
      }
      // Each field is checked as focus leaves it, except while filling.
      if (HIWORD(wParam) == EN_KILLFOCUS) {
        const Field* f = Find(s, id);
        if (f && !s->filling) Take(hwnd, *f);
        return TRUE;
      }
      // Restores the bounds, work values and prefixes saved by Keep. Checks are held off so
      // redrawing the fields does not trigger them.
      if (id == RANGE_RESET_ID && HIWORD(wParam) == BN_CLICKED) {
        s->filling = true;
        for (int i = 0; i < s->count; ++i) {
          s->fields[i].low = s->first[i].low;
          s->fields[i].high = s->first[i].high;
          s->work[i] = s->firstWork[i];
          Show(hwnd, s->fields[i]);
        }
        for (int k = 0; k < 2; ++k) {
          if (!s->units[k]) continue;
          s->units[k]->shown = s->firstShown[k];
          SendDlgItemMessageA(hwnd, k ? RANGE_UNIT2_ID : RANGE_UNIT1_ID, CB_SETCURSEL,
                              static_cast<WPARAM>(s->firstShown[k] - s->units[k]->first), 0);
        }
        s->filling = false;
        return TRUE;
      }
      // IDOK is the Cancel button and also what Enter sends. The dialog closes as cancelled only
      // when OkIdCancels returns true; otherwise it stays open.
      if (id == IDOK && HIWORD(wParam) == BN_CLICKED) {
        int ids[6] = {};
        for (int i = 0; i < s->count; ++i) ids[i] = s->fields[i].id;
        if (!kelt::dlg::OkIdCancels(hwnd, ids, s->count)) return TRUE;
        s->filling = true;
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      // On OK every field is checked again, backwards pairs are swapped, scale values are
      // converted back, and only then are they copied to the caller.
      if (id == RANGE_OK_ID && HIWORD(wParam) == BN_CLICKED) {
        s->filling = true;  // no second check while the dialog ends
        for (int i = 0; i < s->count; ++i) Take(hwnd, s->fields[i]);
        // A start of 5 and an end of 2 become 2 and 5. Comparing in shown units keeps the order,
        // since every factor is positive.
        for (int i = 0; i + 1 < s->count; i += 2)
          if (*s->fields[i + 1].value < *s->fields[i].value) std::swap(*s->fields[i].value, *s->fields[i + 1].value);
        // Back into the plot's own units.
        for (int k = 0; k < 2; ++k) {
          const CPlotRangesDlg::Units* u = s->units[k];
          // With shown m (4) and own none (3), Factor(-1) turns 1500 m back into 1.5.
          for (int i = 2 + 2 * k; u && i < 4 + 2 * k && i < s->count; ++i) *s->fields[i].value *= Factor(u->own - u->shown);
        }
        for (int i = 0; i < s->count; ++i) *s->fields[i].out = *s->fields[i].value;
        EndDialog(hwnd, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // Cancel writes nothing back to the caller.
        s->filling = true;
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// Anything but IDOK counts as cancel, including a failed DialogBoxParamA returning -1.
int Run(CWnd* parent, int templateId, Session* session) {
  const HMODULE module = kelt::lib::ModuleHandle();
  const INT_PTR r = DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), parent ? parent->GetSafeHwnd() : nullptr,
                                    RangeProc, reinterpret_cast<LPARAM>(session));
  return r == IDOK ? IDOK : IDCANCEL;
}

constexpr double kLongestRun = 1440.0;  // minutes

// Scale bounds the limits snap to, descending: 1e14 .. 10, 1, -10 .. -1e14.
constexpr int kSnaps = 29;
// Snap(0) is 1e14, Snap(13) is 10, Snap(14) is 1, Snap(15) is -10 and Snap(28) is -1e14; zero is
// not among them.
double Snap(int i) {
  if (i < 14) return std::pow(10.0, 14 - i);
  if (i == 14) return 1.0;
  return -std::pow(10.0, i - 14);
}

bool SlotHasData(const OVERLAY_SLOT& slot) {
  // Requires the present flag, a trace, a points pointer and a non-zero count.
  return slot.dataPresent && slot.trace && slot.trace->points && slot.trace->pointCount;
}

// Stretches low and high over the finite points. Until the first such point sets any, the incoming
// low and high are ignored.
void Widen(const OVERLAY_SLOT& slot, double* low, double* high, bool* any) {
  const STRUCT_NE_DATA_POINTS* t = slot.trace;
  for (uint32_t i = 0; i < t->pointCount; ++i) {
    const double v = NePointValue(t->points, i);
    if (!std::isfinite(v)) continue;
    if (!*any || v < *low) *low = v;
    if (!*any || v > *high) *high = v;
    *any = true;
  }
}

// The values a scale field accepts: the points of the plots on that scale,
// widened by a twentieth of their span at each end and snapped two steps
// outward, so that the user can zoom out well beyond the data.
// The units of the plots on a scale (see ScaleLimits for which count).
const char* ScaleUnits(const SVW_OVERLAY& o, short slot, int scale) {
  const int mode = o.head.displayMode;
  if (mode == OVERLAY_MODE_STACKED) {
    const short active = OverlaySlotIndex(slot) ? slot : o.head.activePlot;
    return OverlaySlotIndex(active) ? o.slots[active].units : "";
  }
  if (mode == OVERLAY_MODE_TWO_SCALES) {
    const int first = scale ? o.tail.scales.rightAxisPlot : o.tail.scales.leftAxisPlot;
    return first >= 0 && first < OVERLAY_SLOTS ? o.slots[first].units : "";
  }
  for (int i = 0; i < OVERLAY_SLOTS; ++i)
    if (SlotHasData(o.slots[i])) return o.slots[i].units;
  return "";
}

// The prefixes a scale offers and the one it shows its range in.
void SetUpUnits(const char* unitsIn, double low, double high, CPlotRangesDlg::Units* u) {
  char units[SCALE_TEXT_SIZE] = {};
  std::snprintf(units, sizeof units, "%.*s", OVERLAY_UNITS_SIZE - 1, unitsIn);
  *u = {};
  if (std::strcmp(units, "Counts") == 0) {
    u->first = 1, u->last = 5;
    std::strcpy(u->base, units);
  } else if (std::strcmp(units, "us") == 0) {
    u->first = 3, u->last = 5, u->own = 5;
    std::strcpy(u->base, "s");
  } else if (std::strcmp(units, "m/z") == 0) {
    std::strcpy(u->base, units);
  } else {
    u->first = 0, u->last = 7;
    int own = 3;
    for (int q = 0; q < 8 && units[1]; ++q)
      if (q != 3 && units[0] == kPrefixes[q][0]) own = q;
    u->own = own;
    std::snprintf(u->base, sizeof u->base, "%s", own == 3 ? units : units + 1);
  }
  u->shown = u->own;
  double v[2] = {low, high};
  char adjusted[SCALE_TEXT_SIZE] = {};
  std::snprintf(adjusted, sizeof adjusted, "%s", units);
  // If the adjustment fails, shown stays at own. Otherwise the adjusted name is matched against
  // the offered entries.
  if (!KELT_AdjustUnitValues(v, 2, adjusted)) return;
  for (int q = u->first; q <= u->last; ++q)
    if (std::string(kPrefixes[q]) + u->base == adjusted) u->shown = q;
}

// Normalised plots get a fixed -105 to 205. Other modes take the points of the plots on this
// scale, add a twentieth of their span at each end, and snap outward.
void ScaleLimits(const SVW_OVERLAY& o, short slot, int scale, double* lowest, double* highest) {
  const int mode = o.head.displayMode;
  if (mode == OVERLAY_MODE_NORMALISED) {
    *lowest = -105.0;
    *highest = 205.0;
    return;
  }
  double low = 0, high = 0;
  bool any = false;
  if (mode == OVERLAY_MODE_STACKED) {
    const short active = OverlaySlotIndex(slot) ? slot : o.head.activePlot;
    if (OverlaySlotIndex(active) && SlotHasData(o.slots[active])) Widen(o.slots[active], &low, &high, &any);
  } else if (mode == OVERLAY_MODE_TWO_SCALES) {
    const int first = scale ? o.tail.scales.rightAxisPlot : o.tail.scales.leftAxisPlot;
    if (first >= 0 && first < OVERLAY_SLOTS) {
      const char* units = o.slots[first].units;
      // Only slots from the axis plot onward that share its units count, and the axis plot itself
      // always counts.
      for (int i = first; i < OVERLAY_SLOTS; ++i)
        if (SlotHasData(o.slots[i]) &&
            (i == first || std::strncmp(o.slots[i].units, units, OVERLAY_UNITS_SIZE) == 0))
          Widen(o.slots[i], &low, &high, &any);
    }
  } else {
    for (int i = 0; i < OVERLAY_SLOTS; ++i)
      if (SlotHasData(o.slots[i])) Widen(o.slots[i], &low, &high, &any);
  }
  if (!any) return;  // no data: the widest bounds stay
  const double margin = (high - low) / 20.0;
  low -= margin;
  high += margin;
  // For data from 3 to 50, the margin is 2.35, so low is 0.65 and high is 52.35. The first snap
  // below 0.65 is -10 (index 15), two further gives -1000. The smallest snap above 52.35 is 100
  // (index 12), two up gives 1e4.
  int k = 0;
  while (k < kSnaps && !(low > Snap(k))) ++k;
  *lowest = Snap(std::min(k + 2, kSnaps - 1));
  // The last bound above the high, two places up.
  k = 0;
  while (k + 1 < kSnaps && Snap(k + 1) > high) ++k;
  *highest = Snap(Snap(k) > high ? std::max(k - 2, 0) : 0);
}

}  // namespace

// Uses the template without scale pairs. Keep is not called and no help is attached, as this
// dialog has no Reset or Help button.
int CTimeRangeDlg::DoModal() {
  AddTemplate(kelt::lib::ModuleHandle(), TIME_RANGE_DIALOG_ID, "Edit Plot Ranges", 0);
  Session s;
  // The start stops short of the last time, the end of the first.
  s.Add({RANGE_START_ID, "Start time", FieldFormat(3), m_fullStart - 0.01, m_fullEnd - 0.01, &m_start, nullptr, nullptr});
  s.Add({RANGE_END_ID, "End time", FieldFormat(3), m_fullStart + 0.01, m_fullEnd + 0.01, &m_end, nullptr, nullptr});
  return Run(m_parent, TIME_RANGE_DIALOG_ID, &s);
}

// Any template id other than the dual one selects the single-scale template. A null overlay
// returns before anything is read from it.
CPlotRangesDlg::CPlotRangesDlg(CWnd* parent, int templateId, const SVW_OVERLAY* overlay, short slot)
    : m_template(templateId == PLOT_RANGES_DUAL_DIALOG_ID ? PLOT_RANGES_DUAL_DIALOG_ID : PLOT_RANGES_DIALOG_ID),
      m_parent(parent) {
  if (!overlay) return;
  m_start = overlay->tail.viewStart;
  m_end = overlay->tail.viewEnd;
  const OVERLAY_SCALE_BLOCK& s = overlay->tail.scales;
  // A stacked plot with a valid slot edits that plot's own range; otherwise the common range is
  // edited.
  if (OverlaySlotIndex(slot) && overlay->head.displayMode == OVERLAY_MODE_STACKED) {
    m_low1 = s.plotLow[slot];
    m_high1 = s.plotHigh[slot];
  } else {
    m_low1 = s.commonLow;
    m_high1 = s.commonHigh;
  }
  m_low2 = s.rightLow;
  m_high2 = s.rightHigh;
  const short active = OverlaySlotIndex(slot) ? slot : overlay->head.activePlot;
  // A numbered title is given only in the single-scale stacked view with more than one plot shown.
  if (m_template == PLOT_RANGES_DIALOG_ID && overlay->head.displayMode == OVERLAY_MODE_STACKED &&
      overlay->head.shownCount > 1 && OverlaySlotIndex(active))
    std::snprintf(m_title, sizeof m_title, "Edit Plot %d Ranges", active + 1);
  for (int scale = 0; scale < 2; ++scale) {
    ScaleLimits(*overlay, slot, scale, &m_scaleLowest[scale], &m_scaleHighest[scale]);
    // Normalised scales show "%" with no prefix choices.
    if (overlay->head.displayMode == OVERLAY_MODE_NORMALISED) {
      m_units[scale] = {};
      std::strcpy(m_units[scale].base, "%");
    } else {
      SetUpUnits(ScaleUnits(*overlay, slot, scale), scale ? m_low2 : m_low1, scale ? m_high2 : m_high1,
                 &m_units[scale]);
    }
  }
}

int CPlotRangesDlg::DoModal() {
  const bool dual = m_template == PLOT_RANGES_DUAL_DIALOG_ID;
  AddTemplate(kelt::lib::ModuleHandle(), m_template, "Edit Plot Ranges", dual ? 2 : 1);
  Session s;
  s.Add({RANGE_START_ID, "Start time", FieldFormat(3), 0.0, kLongestRun, &m_start, nullptr, nullptr});
  s.Add({RANGE_END_ID, "End time", FieldFormat(3), 0.0, kLongestRun, &m_end, nullptr, nullptr});
  double* lows[2] = {&m_low1, &m_low2};
  double* highs[2] = {&m_high1, &m_high2};
  for (int k = 0; k < (dual ? 2 : 1); ++k) {
    Units& u = m_units[k];
    // Keeps shown within the offered entries so the combo selection index stays in range.
    u.shown = std::clamp(u.shown, u.first, u.last);
    const double f = Factor(u.shown - u.own);
    // Limits are held in the plot's own units. With own 3 and shown k (2), Factor(-1) turns a
    // limit of 1e4 into 10.
    const double lo = m_scaleLowest[k] * f, hi = m_scaleHighest[k] * f;
    s.Add({RANGE_LOW1_ID + 2 * k, "low scale", FieldFormat(-1), lo, hi, lows[k], nullptr, "size"});
    s.Add({RANGE_HIGH1_ID + 2 * k, "high scale", FieldFormat(-1), lo, hi, highs[k], nullptr, "size"});
    // Add copied the plot-unit value. It is scaled here so editing happens in shown units, and OK
    // multiplies it back.
    s.work[2 + 2 * k] *= f;
    s.work[3 + 2 * k] *= f;
    s.units[k] = &u;
  }
  s.Keep();
  s.title = m_title;
  // The help object lives on the stack until Run returns, which covers the dialog's whole life.
  kelt::dlg::DialogHelp help(dual ? 141 : 142);
  s.help = &help;
  return Run(m_parent, m_template, &s);
}
