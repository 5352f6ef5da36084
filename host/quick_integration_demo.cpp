// Quick integration over the overlay control: the integration window opens
// for the processed run's TIC, integrates it with area labels, then a second
// window integrates every plot of the detector; the screen is saved with
// the peak list beside the labelled plots, the results are exported as a
// text file and the integration summary is printed.
#include <cstdio>
#include <memory>
#include <string>

#include "common/preference_records.h"
#include "host/report_printing.h"
#include "host/demo_pictures.h"
#include "host/sample_overlay.h"
#include "overlayctl/integration_dialogs.h"
#include "overlayctl/overlay_plot_control.h"
#include "uikit/overlay_messages.h"
#include "win/win_commctrl.h"
#include "win/win_paths.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

// kFolder is where MakeFiles builds the sample run, and the picture, text, PDF and spectrum list
// are all written into that same folder.
constexpr char kFolder[] = "C:\\Workstation\\Integration";
constexpr char kPicture[] = "C:\\Workstation\\Integration\\quick-integration.png";
constexpr char kText[] = "C:\\Workstation\\Integration\\quick-integration.txt";
constexpr char kPdf[] = "C:\\Workstation\\Integration\\quick-integration.pdf";
constexpr char kSpectra[] = "C:\\Workstation\\Integration\\quick-integration.msp";

using sample_overlay::OverlayFree;

// The integration window of one plot (or 20: all) as the control keeps it.
CQuickIntegrationDlg* OpenWindow(CCtlOPlot* c, short plot, uint16_t moduleId) {
  auto* d = new CQuickIntegrationDlg(c, plot, c, moduleId, c->m_pOverlay, 0, c->m_filtering, &c->m_prefs.noise,
                                     OPM_CLOSEQUICKINTEGRATIONDIALOG, 0);
  // If the window cannot be created, the dialog is deleted here and the control's slot is left as
  // it was, so callers must treat nullptr as no window.
  if (!d->CreateWindowed()) {
    delete d;
    return nullptr;
  }
  // plot indexes m_pQuickInt directly, so the all-plots value QUICK_INTEGRATION_ALL_PLOTS must
  // also lie within that array.
  c->m_pQuickInt[plot] = d;
  return d;
}

// The list holds one heading row for each chosen plot, followed by that plot's peak rows; row
// tracks the heading of the current plot.
void Describe(const CQuickIntegrationDlg& d, const SVW_OVERLAY* o) {
  int row = 0;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (!d.m_chosen[i]) continue;
    std::printf("  plot %d (%s): %d peaks\n", i + 1, o->slots[i].workFile ? o->slots[i].workFile->displayName : "",
                d.m_peakCount[i]);
    // Only the first three peaks are printed, from columns 0, 1, 2, 4 and 5, which skips the % of
    // Total column.
    for (int k = 0; k < d.m_peakCount[i] && k < 3; ++k)
      std::printf("    %s %s min  area %s  S/N %s  %s\n", d.CellText(row + 1 + k, 0).c_str(),
                  d.CellText(row + 1 + k, 1).c_str(), d.CellText(row + 1 + k, 2).c_str(),
                  d.CellText(row + 1 + k, 4).c_str(), d.CellText(row + 1 + k, 5).c_str());
    // For example, a plot whose heading is row 0 and which has 4 peaks uses rows 1 to 4, so the
    // next plot's heading is row 5.
    row += 1 + d.m_peakCount[i];
  }
}

// Whether every head and cell text of the window's list stands whole in its
// column (the list draws a text 6 pixels in from either edge of its cell);
// otherwise the first that is cut is named on stderr.
bool ListShowsEverythingWhole(const CQuickIntegrationDlg& d) {
  HWND list = GetDlgItem(d.m_hWnd, QI_LIST);
  HDC dc = list ? GetDC(list) : nullptr;
  // Without the list or its DC, nothing can be measured, and the list counts as not whole.
  if (!dc) return false;
  // The list's own font is selected so that the measured widths match the drawn text; the old font
  // is put back before the DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
  static const char* const kHeads[6] = {"#", "Retention Time", "Area", "% of Total", "Signal/Noise",
                                        "Scan Description"};
  RECT client{};
  GetClientRect(list, &client);
  std::string cut;
  int right = 0;
  // The scan stops at the first cut found, so only one cut is ever reported.
  for (int i = 0; i < 6 && cut.empty(); ++i) {
    const int column = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0));
    right += column;
    // right is the running right edge of the columns; a column that ends past the client width is
    // cut even if its texts fit.
    if (right > client.right) cut = std::string("the column ") + kHeads[i];
    // Row -1 stands for the column's head, measured like a cell.
    for (int row = -1; row < d.RowCount() && cut.empty(); ++row) {
      const std::string text = row < 0 ? kHeads[i] : d.CellText(row, i);
      SIZE size{};
      GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
      // 12 is the 6-pixel inset on each side; for example, a text 90 pixels wide needs a column of
      // at least 102.
      if (size.cx + 12 > column) cut = "\"" + text + "\"";
    }
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  if (!cut.empty()) std::fprintf(stderr, "kelt_host: %s cuts %s in its list\n", kPicture, cut.c_str());
  return cut.empty();
}

}  // namespace

// The result is 0 only when both windows find peaks, the all-plots list shows every text whole,
// and the picture, text file, spectrum list and printed summary all succeed.
int QuickIntegrationDemo() {
  sample_overlay::Files f;
  std::string failed, readFrom;
  if (!sample_overlay::MakeFiles(kFolder, &f, &failed, &readFrom)) {
    demo::NotMade(failed, readFrom, "a sample run");
    return 1;
  }
  // OverlayFree releases the block on every return, which happens after the window and control are
  // destroyed.
  std::unique_ptr<SVW_OVERLAY, OverlayFree> o(static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY))));
  if (!o || !sample_overlay::Fill(o.get(), f, OVERLAY_MODE_STACKED)) return 1;

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  // COLOR_BTNFACE + 1 is the Win32 way of naming a system colour as a class brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "KeltHostIntegrationWindow";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "Quick integration", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                1600, 780, nullptr, nullptr, nullptr, nullptr);
  RECT client{};
  GetClientRect(window, &client);
  // The plot control fills the left 800 pixels at full client height, leaving the right side for
  // the second window.
  HWND control = CreateWindowExA(0, "KELT_OP", "", WS_CHILD | WS_VISIBLE, 0, 0, 800, client.bottom, window,
                                 reinterpret_cast<HMENU>(intptr_t{7}), nullptr, nullptr);
  // The CCtlOPlot object is reached through a window property; without it the main window is
  // destroyed and the demo fails.
  auto* c = control ? static_cast<CCtlOPlot*>(GetPropA(control, CCtlOPlot::kPropertyName)) : nullptr;
  if (!c) {
    DestroyWindow(window);
    return 1;
  }
  SendMessageA(control, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o.get()));
  // Pumping lets the control take in the new plot data before any integration window opens.
  win::script::PumpUntilIdle();
  std::printf("\nQuick integration of %s:\n", f.water.c_str());

  bool ok = true;
  // The module id comes from slot 0's work file, so Fill must have given that slot one.
  const uint16_t moduleId = o->slots[0].workFile->fileType;
  // The active plot, its area labels named.
  CQuickIntegrationDlg* one = OpenWindow(c, 0, moduleId);
  if (!one) ok = false;
  if (one) {
    win::script::PumpUntilIdle();
    one->TogglePanel();
    // Labels are switched on before Integrate is pressed, so the integration runs with them on.
    win::script::PressButton(one->m_hWnd, QI_SHOW_LABELS);
    win::script::PressButton(one->m_hWnd, QI_INTEGRATE);
    win::script::PumpUntilIdle();
    std::printf(" the active plot:\n");
    Describe(*one, o.get());
    ok = ok && one->m_totalPeaks > 0;
    // The first window is destroyed before the second one opens.
    one->DestroyWindow();
  }
  // Every plot of the detector, in a window beside the plots.
  CQuickIntegrationDlg* all = OpenWindow(c, QUICK_INTEGRATION_ALL_PLOTS, moduleId);
  if (!all) ok = false;
  if (all) {
    win::script::PumpUntilIdle();
    RECT w{};
    GetWindowRect(window, &w);
    RECT d{};
    GetWindowRect(all->m_hWnd, &d);
    // The window is placed just past the 800-pixel control, 10 pixels in from the main window's
    // left edge, and made 80 pixels taller; for a 1600-wide main window it is 780 wide.
    SetWindowPos(all->m_hWnd, nullptr, w.left + 810, w.top + 40, w.right - w.left - 820, d.bottom - d.top + 80,
                 SWP_NOZORDER);
    win::script::PumpUntilIdle();
    std::printf(" all plots (%s):\n", win::script::Text(all->m_hWnd).c_str());
    Describe(*all, o.get());
    // Because of short-circuiting, the list is only measured when peaks were found.
    ok = ok && all->m_totalPeaks > 0 && ListShowsEverythingWhole(*all);
    // The main window is repainted and the queue pumped so the screenshot shows the current plots
    // and list.
    InvalidateRect(window, nullptr, TRUE);
    win::script::PumpUntilIdle();
    if (!win::script::SaveScreenPng(window, kPicture)) {
      std::fprintf(stderr, "kelt_host: cannot save %s\n", kPicture);
      ok = false;
    } else {
      std::printf("  %s (%s)\n", kPicture, win::paths::ToHost(kPicture).c_str());
    }
    // The old file is deleted first so that a file from an earlier run cannot remain if writing
    // fails.
    DeleteFileA(kText);
    const int written = all->WriteTextFile(kText, "txt", true);
    if (written <= 0) {
      std::fprintf(stderr, "kelt_host: cannot write %s\n", kText);
      ok = false;
    } else {
      std::printf("  %d plots exported: %s (%s)\n", written, kText, win::paths::ToHost(kText).c_str());
    }
    // One background-corrected spectrum a peak, as a spectrum list.
    DeleteFileA(kSpectra);
    const int spectra = all->WriteSpectrumList(kSpectra, true);
    if (spectra <= 0) {
      std::fprintf(stderr, "kelt_host: cannot write %s\n", kSpectra);
      ok = false;
    } else {
      std::printf("  %d peak spectra: %s (%s)\n", spectra, kSpectra, win::paths::ToHost(kSpectra).c_str());
    }
    std::string reports;
    // MakeSummaryReport fills reports with a file path and returns its page count; that file is
    // deleted once it has been printed.
    const int pages = all->MakeSummaryReport(&reports, true);
    STRUCT_REPORT_PREFS prefs{};
    KELT_GetCurrDefReportPrefs(&prefs);
    if (pages <= 0 || !PrintReports(reports.c_str(), pages, &prefs, kPdf, "summary printed")) ok = false;
    if (!reports.empty()) DeleteFileA(reports.c_str());
    all->DestroyWindow();
  }
  // Pumping after each destroy lets the queued close messages be handled before returning.
  win::script::PumpUntilIdle();
  DestroyWindow(window);
  win::script::PumpUntilIdle();
  return ok ? 0 : 1;
}
