// The noise calculation window: file, time range, plot, the simple and the
// drift-corrected noise of the zoomed stretch and the points they used.
#include "dialogs/noise_calc_dialog.h"

#include <cstdio>

#include "common/data_file_utils.h"
#include "common/library_state.h"
#include "common/usable_numbers.h"
#include "dialogs/sheet_template_items.h"
#include "orvik32/orvik32_dialogs.h"
#include "spectra/rms_noise.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// Builds the dialog template once per module; later calls find it and return. The six text lines
// sit 12 units apart from y = 8 (8, 20, … 68), above Help and Exit at y = 90. Exit carries
// IDCANCEL and is the default button.
void AddTemplate(HMODULE module) {
  if (win::resources::FindDialog(module, NOISE_CALC_DIALOG_ID)) return;
  win::resources::DialogTemplate dlg;
  dlg.caption = "RMS Noise Calculation";
  dlg.cx = 260;
  dlg.cy = 112;
  for (int k = 0; k < 6; ++k)
    prefsheets::Item(dlg, NOISE_CALC_LINE1_ID + k, "Static", "", 0, 8, static_cast<short>(8 + 12 * k), 244, 10);
  prefsheets::Item(dlg, NOISE_CALC_HELP_ID, "Button", "Help", BS_PUSHBUTTON | WS_TABSTOP, 146, 90, 50, 14);
  prefsheets::Item(dlg, IDCANCEL, "Button", "Exit", BS_DEFPUSHBUTTON | WS_TABSTOP, 202, 90, 50, 14);
  win::resources::AddDialog(module, NOISE_CALC_DIALOG_ID, dlg);
}

// The CNoiseCalcDlg pointer lives in DWLP_USER. It is stored at WM_INITDIALOG from the lParam that
// DoModal passes, so messages arriving before that see null and are refused by the check below.
INT_PTR CALLBACK NoiseProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* dlg = reinterpret_cast<CNoiseCalcDlg*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    dlg = reinterpret_cast<CNoiseCalcDlg*>(lParam);
    SetWindowTextA(hwnd, dlg->m_caption.c_str());
    // All the text was worked out by Compute before the window opened, so this step only copies
    // the caption and the six lines into the controls.
    for (int k = 0; k < 6; ++k) SetDlgItemTextA(hwnd, NOISE_CALC_LINE1_ID + k, dlg->m_lines[k].c_str());
    PositionDialog(hwnd, GetParent(hwnd));
    return TRUE;
  }
  if (msg != WM_COMMAND || !dlg) return FALSE;
  switch (LOWORD(wParam)) {
    case NOISE_CALC_HELP_ID:
      KELT_ShowHelpTopic(NOISE_CALC_HELP_CONTEXT, 0);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      // Help leaves the window open. OK and Exit both close it with 1, which DoModal does not
      // read.
      EndDialog(hwnd, 1);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// When prefs is null, the filter mode becomes 0 and the RMS switch is on, so the peak-to-peak
// routine is never chosen in that case.
CNoiseCalcDlg::CNoiseCalcDlg(const OVERLAY_SLOT* slot, const STRUCT_CHRO_PREFS* prefs, double start, double end,
                             int16_t plotIndex, CWnd* parent)
    : m_pSlot(slot),
      m_plotMode(prefs ? prefs->plotData.filterKind : 0),
      m_rms(prefs ? prefs->noise.flag0 : 1),
      m_start(start),
      m_end(end),
      m_plotIndex(plotIndex),
      m_parent(parent) {}

bool CNoiseCalcDlg::Compute() {
  const OVERLAY_SLOT* s = m_pSlot;
  if (!s || !s->workFile || !s->trace) return false;
  const STRUCT_WORK_FILE* wf = s->workFile;
  const STRUCT_NE_DATA_POINTS* dp = s->trace;
  char text[320];
  char shortName[64] = {};
  // A non-empty display name is used in place of the work file's path, then truncated to 50
  // characters.
  KELT_TruncateFilenameString(s->displayFileName[0] ? s->displayFileName : wf->filePath, 50, shortName);
  std::snprintf(text, sizeof text, "File: %s", shortName);
  m_lines[0] = text;
  // Filtered points are used only in modes 1 and 2, and only when the trace actually holds some.
  // Otherwise the raw points are measured, even in a filtering mode.
  const bool filtered = (m_plotMode == 1 || m_plotMode == 2) && dp->filtered && dp->filteredCount > 0;
  m_caption = m_rms ? "RMS Noise Calculation" : "Peak to Peak Noise Calculation";

  // The Filtered/Raw suffix is shown only for centroid or profile files.
  const bool ms = wf->centroid || wf->profile;
  std::snprintf(text, sizeof text, "Plot: %d, %s%s", m_plotIndex + 1, m_description.c_str(),
                ms ? (filtered ? " (Filtered)" : " (Raw)") : "");
  std::string plot = text;
  // A 60-character plot line is cut to 50 characters plus "...", which gives 53.
  if (plot.size() > 50) plot = plot.substr(0, 50) + "...";
  m_lines[2] = plot;

  struct Result {
    BOOL ok = 0;
    double noise = 0, first = 0, last = 0;
    uint32_t points = 0;
  } simple, drift;
  auto run = [&](Result& r, int16_t fit) {
    // Start and end are plot times and are converted to file times before the call. The point
    // range the routine returns comes back in file times.
    const double from = m_units.FileTime(m_start), to = m_units.FileTime(m_end);
    r.ok = m_rms ? KELT_CalRMSNoise(0, from, to, dp, filtered ? 1 : 0, fit, &r.noise, &r.points, &r.first, &r.last)
                 : KELT_CalPPNoise(0, from, to, dp, filtered ? 1 : 0, fit, &r.noise, &r.points, &r.first, &r.last);
  };
  run(simple, 0);
  run(drift, 1);
  // Measured in the file's times and values; shown in the plot's.
  for (Result* r : {&simple, &drift}) {
    r->noise = m_units.ShownSpread(r->noise);
    r->first = m_units.PlotTime(r->first);
    r->last = m_units.PlotTime(r->last);
  }
  // Detector data are real values; MS counts are whole.
  const bool realValues = wf->sectioned && !wf->centroid && !wf->profile && !wf->timeTagged;
  auto value = [&](const Result& r) -> std::string {
    if (!r.ok) return "Not Calculated";
    if (realValues) return kelt::numbers::FormatPlainNumber("%.4f", r.noise);
    // A noise of 2,500,000 takes the exponent form with three decimals; 12,345.6 is shown with no
    // decimals.
    return kelt::numbers::FormatPlainNumber(r.noise >= 1000000.0 ? "%.3e" : "%.0f", r.noise);
  };
  const char* kind = m_rms ? "RMS" : "PP";
  m_lines[3] = std::string(kind) + " Noise (Simple): " + value(simple);
  m_lines[4] = std::string(kind) + " Noise (Drift Corrected): " + value(drift);

  const Result* used = simple.ok ? &simple : drift.ok ? &drift : nullptr;
  std::snprintf(text, sizeof text, "Time Range:  %s to %s minutes",
                kelt::numbers::FormatPlainNumber("%.3f", used ? used->first : m_start).c_str(),
                kelt::numbers::FormatPlainNumber("%.3f", used ? used->last : m_end).c_str());
  m_lines[1] = text;
  m_lines[5].clear();
  // Both counts are shown only when both runs succeeded and used different numbers of points.
  if (simple.ok && drift.ok && simple.points != drift.points)
    std::snprintf(text, sizeof text, "Drift Points = %u, Simple Points = %u", drift.points, simple.points);
  else if (used)
    std::snprintf(text, sizeof text, "Points:  %u", used->points);
  if (used) m_lines[5] = text;
  return true;
}

// Returns 0 without showing anything when Compute finds no slot, work file or trace. Otherwise it
// blocks until the window closes and returns 1.
int CNoiseCalcDlg::DoModal() {
  if (!Compute()) return 0;
  const HMODULE module = kelt::lib::ModuleHandle();
  // The template is registered in the same module that DialogBoxParamA loads it from.
  AddTemplate(module);
  DialogBoxParamA(module, MAKEINTRESOURCEA(NOISE_CALC_DIALOG_ID), m_parent ? m_parent->GetSafeHwnd() : nullptr,
                  NoiseProc, reinterpret_cast<LPARAM>(this));
  return 1;
}
