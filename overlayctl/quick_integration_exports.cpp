// The integration window's results leaving it: text files, spectrum lists
// and the printed integration summary.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/data_points.h"
#include "common/display_helpers.h"
#include "common/number_format.h"
#include "common/preference_records.h"
#include "common/usable_numbers.h"
#include "common/window_watch.h"
#include "dialogs/report_entry_points.h"
#include "dialogs/reports_file_choice.h"
#include "fandor/list_entries.h"
#include "fandor/spectrum_list_files.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "overlayctl/integration_dialogs.h"
#include "overlayctl/overlay_plot_control.h"
#include "pomsel/pomsel.h"
#include "reportpages/file_selection_dialogs.h"
#include "reportpages/page_maker.h"
#include "reportpages/report_viewer.h"
#include "reportpages/text_report_file.h"
#include "spectra/spectrum_mass_ends.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/spectrum_record.h"
#include "spectra/tol_spectra.h"
#include "win/win_commdlg.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_user.h"

namespace {

// Lowercases one byte at a time. The cast to unsigned char keeps bytes above 127 from reaching
// std::tolower as negative values, which it does not accept.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns the text after the last dot, lowercased. It is empty when there is no dot or when the
// last dot sits in a folder name, so "C:\runs.old\plot" gives "" and "out.CSV" gives "csv".
std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.'), slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot + 1));
}

// Returns everything before the last slash or backslash, so "C:\data\run.raw" gives "C:\data". A
// bare name with no folder gives an empty string.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A file of text results to add to; false when the user cancelled.
bool ChooseExistingTextFile(HWND owner, const std::string& folder, char* path) {
  // path must hold MAX_PATH chars, as nMaxFile promises the dialog. Callers pass it zeroed, so the
  // dialog opens with no name filled in.
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Text Files (*.csv;*.prn;*.txt)\0*.csv;*.prn;*.txt\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = "Append to Text File";
  // OFN_FILEMUSTEXIST lets only an existing file be chosen, which an append needs.
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // A zero result covers both a cancel and a dialog error; in either case the caller writes
  // nothing.
  return GetOpenFileNameA(&ofn) != 0;
}

// A number of the exports in the user's number format, as their areas are.
std::string Num(const char* format, double value) { return kelt::numbers::FormatNumber(format, value); }

// Returns "None" when flag is off or filtering[1] is zero. Otherwise filtering[2] doubled plus one
// is the point count, so 3 gives a 7 Point Smooth, and filtering[3] equal to 1 picks the Savitsky
// Golay wording. The text is built in buffer, which is returned.
const char* SmoothingText(int16_t flag, const int16_t* filtering, char* buffer, size_t size) {
  if (!flag || !filtering[1]) return "None";
  const int points = 2 * filtering[2] + 1;
  std::snprintf(buffer, size, filtering[3] == 1 ? "Savitsky Golay %d Point Smooth" : "Mean %d Point Smooth", points);
  return buffer;
}

}  // namespace

// ---- Text files ------------------------------------------------------------------------------

bool CQuickIntegrationDlg::IsAPlotsRun(const char* path) const {
  // A slot matches when its display name, its work file path or its trace's work file path names
  // the same file as path. Empty names are skipped.
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (!Usable(i)) continue;
    const OVERLAY_SLOT* s = Slot(i);
    const char* runs[] = {s->displayFileName, s->workFile->filePath,
                          s->trace && s->trace->workFile ? s->trace->workFile->filePath : ""};
    for (const char* run : runs)
      if (run[0] && win::paths::SameFile(path, run)) return true;
  }
  return false;
}

// Returns the number of plots written, or 0 on any failure; create false adds to the existing
// file. Each usable plot gets a "Plot n" line, its run's path, a row of column titles, and then
// one row per peak or a single "None" row.
int CQuickIntegrationDlg::WriteTextFile(const char* path, const char* extension, bool create) {
  if (!path || !*path || IsAPlotsRun(path)) return 0;  // never over a data file
  // An extension passed in wins over the path's own, so an append to a file of any other type can
  // still be written as txt.
  const std::string ext = extension ? Lower(extension) : Extension(path);
  // Every plot goes into one new file (an append's starts as a copy of the
  // file's whole content), put in place after the last plot: the user's
  // file holds all of them, or stays as it was.
  CAFile f;
  if (!f.OpenAFile(path, "\r\n", create ? 1 : 0)) return 0;
  // txt gets tab columns and prn gets space columns. csv and every other extension keep the file
  // object's default separator.
  if (ext == "txt")
    f.SetTabColumnSeparator();
  else if (ext == "prn")
    f.SetSpaceColumnSeparator();
  int written = 0;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (!Usable(i)) continue;
    const OVERLAY_SLOT* s = Slot(i);
    char text[260];
    f.InitLine();
    // Plots are numbered from 1, so slot 0 is written as "Plot 1".
    std::snprintf(text, sizeof text, "Plot %d", i + 1);
    f.AddQuoteSepColumn(4, text);
    f.GoToNextLine();
    f.InitLine();
    // The trace's own work file names the run when the trace has one; otherwise the slot's work
    // file does.
    f.AddQuoteSepColumn(14, s->trace->workFile ? s->trace->workFile->filePath : s->workFile->filePath);
    f.GoToNextLine();
    f.InitLine();
    f.AddQuoteSepColumn(14, "Retention Time (min.)");
    f.AddQuoteSepColumn(34, "Area");
    f.AddQuoteSepColumn(44, "% of Total");
    f.AddQuoteSepColumn(44, "Signal/Noise");
    f.AddQuoteSepColumn(64, "Scan Description");
    f.GoToNextLine();
    const STRUCT_QUICK_INT_PEAK* block = m_results[i];
    // A plot with no results block or no peaks still gets its heading, its column titles and a
    // "None" row, and it still counts as written.
    if (!block || m_peakCount[i] <= 0) {
      f.InitLine();
      f.AddQuoteSepColumn(4, "None");
      f.GoToNextLine();
    }
    for (int k = 0; block && k < m_peakCount[i]; ++k) {
      const STRUCT_QUICK_INT_PEAK& p = block[k];
      f.InitLine();
      // "%3d." right-aligns the peak number, so peak 7 is written as "  7.".
      std::snprintf(text, sizeof text, "%3d.", p.peakNumber);
      f.AddQuoteSepColumn(4, text);
      f.AddSepColumn(14, Num("%.3f", p.apexTime).c_str());
      char area[64] = {};
      // The area is formatted to width 12, the same call the summary report and the spectrum
      // comment use.
      KELT_FormatAreaOrHeight(12, p.area, area);
      f.AddSepColumn(34, area);
      // With a zero total the percentage column is left out, which avoids a division by zero. For
      // example, an area of 250 out of a total of 1000 writes 25.000.
      if (m_totalArea[i] != 0) f.AddSepColumn(44, Num("%.3f", p.area / m_totalArea[i] * 100.0).c_str());
      f.AddSepColumn(44, p.snText);
      f.AddQuoteSepColumn(64, p.scanDescription);
      f.GoToNextLine();
    }
    // Every usable plot is counted, whether it had peaks or not, so a file with only "None" rows
    // still reports success.
    ++written;
  }
  // Done only when every line was written and the file stands in place.
  return f.EndAFile(written > 0) ? written : 0;
}

namespace {
// The first plot the exports start from: usable and with peaks.
int FirstPlotWithPeaks(const CQuickIntegrationDlg& d, const SVW_OVERLAY* o) {
  // A slot qualifies only when it is chosen in the dialog and has a work file, a trace, a results
  // block and at least one peak. The lowest such index is returned, or -1 when there is none.
  for (int i = 0; o && i < OVERLAY_SLOTS; ++i)
    if (d.m_chosen[i] && o->slots[i].workFile && o->slots[i].trace && d.m_results[i] && d.m_peakCount[i] > 0)
      return i;
  return -1;
}
}  // namespace

void CQuickIntegrationDlg::OnExportText() {
  // With no qualifying plot the command returns at once, without even a status message.
  const int first = FirstPlotWithPeaks(*this, m_overlay);
  if (first < 0) return;
  const OVERLAY_SLOT* s = Slot(first);
  char path[MAX_PATH] = {};
  // The save dialog starts from the first qualifying plot's display name, or from its run path
  // when the name is empty.
  std::snprintf(path, sizeof path, "%s", s->displayFileName[0] ? s->displayFileName : s->workFile->filePath);
  // alive is tested after the modal file dialog returns. When it reads false, nothing more is
  // touched or written.
  const kelt::ui::WindowWatch alive(this);
  if (!Dlg_SelectSaveAsFileExEx(m_hWnd, 16, path, 1, 0, "-INT", 0) || !alive) return;
  // The chosen file's own extension picks the column separator.
  KELT_ShowDoneStatus(WriteTextFile(path, Extension(path).c_str(), true) > 0 ? 1 : 0);
}

void CQuickIntegrationDlg::OnAppendText() {
  const int first = FirstPlotWithPeaks(*this, m_overlay);
  if (first < 0) return;
  char path[MAX_PATH] = {};
  const kelt::ui::WindowWatch alive(this);
  // The chooser opens in the folder of the first qualifying plot's run.
  if (!ChooseExistingTextFile(m_hWnd, Folder(Slot(first)->workFile->filePath), path) || !alive) return;
  std::string ext = Extension(path);
  // Any extension other than csv, prn or txt is written as txt, with tab columns.
  if (ext != "csv" && ext != "prn" && ext != "txt") ext = "txt";  // tabs for any other file
  KELT_ShowDoneStatus(WriteTextFile(path, ext.c_str(), false) > 0 ? 1 : 0);
}

// ---- Spectrum lists ----------------------------------------------------------------------

namespace {

// Reads at most size chars, so a fixed field filled to its end without a terminator still gives a
// proper string.
std::string Bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The list entry of a peak's spectrum: its pairs, name, comment and where
// it came from.
STRUCT_LIST_SPT* ListEntryOf(const STRUCT_SPT_PLUS* spt, double apexTime) {
  int32_t count = 0;
  int16_t mustFree = 0;
  // mustFree tells whether the pairs were made for this call. They are freed at the end whether or
  // not the entry could be made.
  XTOL_PAIR* pairs = PlusSpt_GetPointerToXTOLPairs(spt, &count, &mustFree);
  // A negative count is treated as an empty spectrum with no pairs.
  if (count < 0) count = 0;
  STRUCT_LIST_SPT* e = NewListEntry(static_cast<uint32_t>(count));
  if (e) {
    for (int32_t i = 0; i < count; ++i) e->pairs[i] = pairs[i];
    e->pairCount = static_cast<uint32_t>(count);
    // A pair whose mass is not finite sets no end of the range.
    double low = 0.0, high = 0.0;
    // With no pairs, or no finite mass among them, lowMass and highMass keep whatever NewListEntry
    // gave them.
    if (count > 0 && PlusSpt_GetFiniteMassEnds(spt, &low, &high)) {
      e->lowMass = low;
      e->highMass = high;
    }
    std::snprintf(e->name, sizeof e->name, "%s", Bounded(spt->name, sizeof spt->name).c_str());
    std::snprintf(e->comment, sizeof e->comment, "%s", Bounded(spt->comment, sizeof spt->comment).c_str());
    LIST_ENTRY_DETAILS& d = e->details;
    d.retentionTime = apexTime;
    // The retention time is always marked for import. The data file, scan range, time range and
    // baseline flag are added only when the spectrum has its source record.
    d.importItems = LIST_IMPORT_RETENTION_TIME;
    if (const STRUCT_TOL_SPT* tol = spt->tolSpt) {
      std::snprintf(d.dataFile, sizeof d.dataFile, "%s", Bounded(tol->dataFilePath, sizeof tol->dataFilePath).c_str());
      d.firstScan = static_cast<int32_t>(tol->firstScan);
      d.lastScan = static_cast<int32_t>(tol->lastScan);
      d.firstTime = tol->firstTime;
      d.lastTime = tol->lastTime;
      d.baselineCorrected = tol->bgCorrected ? 1 : 0;
      d.importItems |= LIST_IMPORT_DATA_FILE | LIST_IMPORT_SCAN_RANGE | LIST_IMPORT_TIME_RANGE | LIST_IMPORT_BASELINE;
    }
  }
  // The pairs are freed only after the copy loop above has read them; the entry holds its own
  // copy.
  if (mustFree && pairs) FreeBlock(pairs);
  return e;
}

bool EndsWithNoCase(const std::string& text, const char* end) {
  const std::string e = end;
  // The comparison ignores case in text but not in end, so end must be given in lower case, as
  // ".msp" is.
  return text.size() >= e.size() && Lower(text.substr(text.size() - e.size())) == e;
}

}  // namespace

// Returns a new spectrum that the caller frees with PlusSpt_Free, or null. *failed is set only
// when the peak's scan window had times but its scans gave no spectrum. A bad index or a missing
// work file returns null with *failed left false.
STRUCT_SPT_PLUS* CQuickIntegrationDlg::MakePeakSpectrum(int plot, int peak, bool* failed) {
  if (failed) *failed = false;
  if (plot < 0 || plot >= OVERLAY_SLOTS || !m_overlay || !m_results[plot] || peak < 0 || peak >= m_peakCount[plot])
    return nullptr;
  const OVERLAY_SLOT& s = m_overlay->slots[plot];
  STRUCT_WORK_FILE* wf = s.workFile;
  if (!wf) return nullptr;
  const STRUCT_QUICK_INT_PEAK& p = m_results[plot][peak];
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  STRUCT_SPT_PLUS* spt = nullptr;
  uint32_t first = 0, last = 0;
  double t = 0;
  // A window without times has no scans.
  int32_t found = POINT_AT_TIME_OUTSIDE;
  // A window end that is NaN or infinite keeps found at POINT_AT_TIME_OUTSIDE, so the apex
  // spectrum is made instead.
  if (std::isfinite(p.scanWindowStart) && std::isfinite(p.scanWindowEnd)) {
    found = KELT_FindPointAtTime(wf, p.scanWindowStart, &first, &t, 0);
    // The end is looked up only after the start was found; a start lookup that failed keeps its
    // own result.
    if (found == POINT_AT_TIME_FOUND) found = KELT_FindPointAtTime(wf, p.scanWindowEnd, &last, &t, 0);
  }
  if (found == POINT_AT_TIME_FOUND) {
    // The lookups give point offsets, and adding the file's first scan turns them into scan
    // numbers. For example, offsets 10 and 25 with first scan 1 become scans 11 to 26.
    first += wf->msInfo.firstScan;
    last += wf->msInfo.firstScan;
    // A window given end-first is turned round rather than refused.
    if (first > last) std::swap(first, last);
    spt = TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCsEx(wf, &s.chanList, s.scanFunArray, first, last, p.startTime,
                                                          p.endTime);
  } else if (found == POINT_AT_TIME_OUTSIDE) {
    // Without the peak's scans, the spectrum at its apex.
    spt = TOL_MakeBCAvgPlusSptFromTimeEx(wf, &s.chanList, s.scanFunArray, p.apexTime, 1, nullptr, 1);
  }
  // Scans that could not be read, or found scans that gave no spectrum, are
  // no peak without scans: the apex spectrum would pass for the peak's.
  if (!spt && found != POINT_AT_TIME_OUTSIDE && failed) *failed = true;
  // The range's background is kept beside the average: the list gets the
  // corrected pairs.
  if (spt && spt->tolSpt && spt->background && !spt->tolSpt->bgCorrected) {
    // The background is subtracted in place and then dropped, so the list never receives it or a
    // second correction. The base peak is then found again on the corrected pairs.
    TOL_BaselineCorrectSpectrumEx(spt->tolSpt, spt->background);
    TOL_Free(spt->background);
    spt->background = nullptr;
    PlusSpt_UpdateBasePeak(spt);
  }
  // The wait cursor is put back before the early return on a missing spectrum.
  SetCursor(old);
  if (!spt) return nullptr;
  char area[64] = {};
  KELT_FormatAreaOrHeight(12, p.area, area);
  // The width-12 area text is padded with leading spaces, which are skipped for the comment.
  const char* a = area;
  while (*a == ' ') ++a;
  char text[SPT_TEXT_COMMENT_SIZE];
  const std::string apex = Num("%.3f", p.apexTime);
  // The Signal/Noise part appears only for peaks whose ratio was computed.
  if (p.snComputed)
    std::snprintf(text, sizeof text, "ApexTime = %s min., Signal/Noise = %s, Area = %s", apex.c_str(), p.snText, a);
  else
    std::snprintf(text, sizeof text, "ApexTime = %s min., Area = %s", apex.c_str(), a);
  std::snprintf(spt->comment, sizeof spt->comment, "%s", text);
  // The title names the entry; the peak's text goes behind it while both fit.
  std::string title = Bounded(spt->mainTitle, sizeof spt->mainTitle);
  if (title.empty()) title = Bounded(spt->nameTitle, sizeof spt->nameTitle);
  if (title.empty()) title = s.displayFileName[0] ? s.displayFileName : wf->filePath;
  // The peak text is added after two spaces only while the whole name stays under 145 chars.
  // Otherwise the title alone remains, cut to the name field by snprintf.
  if (title.size() + 2 + std::strlen(text) < 145) title += std::string("  ") + text;
  std::snprintf(spt->name, sizeof spt->name, "%s", title.c_str());
  spt->editFieldsEdited = 1;
  return spt;
}

// Returns the number of list entries written, or 0 when nothing was written or any step failed.
int CQuickIntegrationDlg::WriteSpectrumList(const char* path, bool create) {
  if (!path || !*path || IsAPlotsRun(path)) return 0;
  // A path ending in .msp, in any case, selects that form for WriteSpectraToListFile; any other
  // path selects the other form.
  const bool msp = EndsWithNoCase(path, ".msp");
  // Every entry is made before the file is touched: a spectrum whose scans
  // could not be read fails the export, never a list without it.
  std::vector<STRUCT_LIST_SPT*> entries;
  bool failed = false;
  for (int i = 0; i < OVERLAY_SLOTS && !failed; ++i) {
    if (!Usable(i) || !m_results[i] || m_peakCount[i] <= 0) continue;
    for (int k = 0; k < m_peakCount[i] && !failed; ++k) {
      // One failed peak stops both loops at once, through their !failed conditions.
      STRUCT_SPT_PLUS* spt = MakePeakSpectrum(i, k, &failed);
      if (!spt) continue;  // a spectrum that cannot be made is passed over
      STRUCT_LIST_SPT* entry = ListEntryOf(spt, m_results[i][k].apexTime);
      // The list entry holds its own copy, so the spectrum is freed right away.
      PlusSpt_Free(spt);
      if (entry) entries.push_back(entry);
    }
  }
  // All entries go in one change of the list: an entry that could not be
  // written leaves the file as it was, never a list without it.
  if (!failed && !entries.empty()) {
    std::vector<const STRUCT_LIST_SPT*> all(entries.begin(), entries.end());
    // The last argument is TRUE for an append and FALSE for a new file.
    failed = !WriteSpectraToListFile(path, msp ? 1 : 0, all.data(), int32_t(all.size()), create ? FALSE : TRUE);
  }
  // On failure no entry counts, though every entry is still freed below.
  const int written = failed ? 0 : int(entries.size());
  for (STRUCT_LIST_SPT* entry : entries) FreeBlock(entry);
  return written;
}

void CQuickIntegrationDlg::OnExportSpectra() {
  const int first = FirstPlotWithPeaks(*this, m_overlay);
  if (first < 0) return;
  const std::string data = Slot(first)->workFile->filePath;
  std::string name = data;
  // The extension is cut only when its dot follows the last slash. "D:\runs\sample.dat" becomes
  // "D:\runs\sample.msp", while a name with no extension just gets ".msp" added.
  const size_t dot = name.find_last_of('.'), slash = name.find_last_of("\\/");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  name += ".msp";
  char path[MAX_PATH] = {};
  std::snprintf(path, sizeof path, "%s", name.c_str());
  const std::string folder = Folder(data);
  const kelt::ui::WindowWatch alive(this);
  // The save dialog starts in the run's folder with the suggested .msp name; a cancel returns
  // without any status.
  if (!Dlg_SelectSaveAsFileExEx(m_hWnd, 20, path, 1, folder.c_str(), nullptr, nullptr) || !alive) return;
  // true makes a new list rather than adding to one.
  const int written = WriteSpectrumList(path, true);
  KELT_ShowDoneStatus(written > 0 ? 1 : 0);
}

void CQuickIntegrationDlg::OnAppendSpectra() {
  const int first = FirstPlotWithPeaks(*this, m_overlay);
  if (first < 0) return;
  char path[MAX_PATH] = {};
  // The path starts as the run's folder with a trailing backslash, so the list chooser opens
  // there.
  std::snprintf(path, sizeof path, "%s\\", Folder(Slot(first)->workFile->filePath).c_str());
  int16_t form = 0;
  const kelt::ui::WindowWatch alive(this);
  if (!SelectSpectrumListFile(nullptr, path, 0, 0, 1, 1, &form) || !alive) return;
  // The write picks its form again from the chosen path's extension.
  KELT_ShowDoneStatus(WriteSpectrumList(path, false) > 0 ? 1 : 0);
}

void CQuickIntegrationDlg::OnExportButton() {
  // The chosen item's id reaches m_hWnd as a WM_COMMAND. The menu is destroyed once TrackPopupMenu
  // returns.
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuA(menu, MF_STRING, QI_EXPORT_SPECTRA, "Export to Spectrum List...");
  AppendMenuA(menu, MF_STRING, QI_EXPORT_TEXT, "Export to Text File...");
  POINT pt{};
  GetCursorPos(&pt);
  TrackPopupMenu(menu, TPM_CENTERALIGN | TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
}

void CQuickIntegrationDlg::OnAppendButton() {
  // Works the same way as the export menu, offering the two append commands.
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuA(menu, MF_STRING, QI_APPEND_SPECTRA, "Append to Spectrum List...");
  AppendMenuA(menu, MF_STRING, QI_APPEND_TEXT, "Append to Text File...");
  POINT pt{};
  GetCursorPos(&pt);
  TrackPopupMenu(menu, TPM_CENTERALIGN | TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
}

// ---- The integration summary -------------------------------------------------------------

namespace {

// Pages of one report: a head on each, lines up to 54, stored as they fill.
class SummaryPages {
 public:
  // page_ may come back null, and Ok then reports false. The time is taken once, so every page
  // carries the same stamp.
  SummaryPages(STRUCT_REPORT_PREFS* prefs, std::string title, std::string* reportsPath, bool temporary)
      : title_(std::move(title)), path_(reportsPath), temporary_(temporary) {
    page_ = MakeOrientedPageMaker(prefs, &landscape_);
    now_ = static_cast<uint32_t>(GetCurrentDateTime());
  }
  // A page that was started but never stored is cancelled before the page maker is freed.
  ~SummaryPages() {
    if (open_) MPM_CancelPage(page_);
    if (page_) MPM_FreeMetaPageMaker(page_);
  }
  bool Ok() const { return page_ && !failed_; }
  int Pages() const { return pages_; }
  // Gives the text width in character columns, 140 in landscape and 80 in portrait. The
  // description column's wrap width comes from it.
  int Columns() const { return landscape_ ? 140 : 80; }
  int LinesLeft() const { return open_ ? 54 - line_ : 54; }

  // The next line of the page (a new page when this one is full).
  int NextLine() {
    if (!open_ || line_ >= 54) NewPage();
    return line_++;
  }
  void Skip() {
    // Skip on a closed page does nothing, so a blank line never opens a page.
    if (open_) ++line_;
  }
  // Stores any open page first. After a failed store, no further page is started.
  void NewPage() {
    if (open_) Store();
    if (failed_ || !page_) return;
    MPM_StartNewPage(page_, 0);
    open_ = true;
    int16_t w = 0, h = 0;
    MPM_SelectULargeFont(page_, &w, &h);
    std::string head = title_;
    // The first page's head is the title alone; later heads add "Page 2", "Page 3" and so on.
    if (pages_ > 0) head += "  Page " + std::to_string(pages_ + 1);
    MPM_CLTextOut(page_, 4, 1, head.c_str());
    line_ = 3;
  }
  // 'u' selects MPM_SelectUNormalFont, 'f' selects MPM_SelectFixedFont and any other letter
  // selects MPM_SelectNormalFont. Text sent to a closed page or after a failure is dropped.
  void Text(int column, int line, const char* text, char font) {
    if (!open_ || failed_) return;
    int16_t w = 0, h = 0;
    if (font == 'u') MPM_SelectUNormalFont(page_, &w, &h);
    else if (font == 'f') MPM_SelectFixedFont(page_, &w, &h);
    else MPM_SelectNormalFont(page_, &w, &h);
    MPM_CLTextOut(page_, static_cast<int16_t>(column), static_cast<int16_t>(line), text);
  }
  void Finish() {
    if (open_) Store();
  }

 private:
  // The first page of a temporary report goes into a new temp file, whose path is handed back
  // through path_. Every later page is saved into path_ with its 1-based number. A failed save
  // sets failed_, which stops further pages and makes Ok false.
  void Store() {
    open_ = false;
    char path[MAX_PATH] = {};
    bool ok;
    if (temporary_ && pages_ == 0) {
      ok = MPM_SavePageInNewMSRTempFile(page_, 1, now_, title_.c_str(), path) != 0;
      if (ok) *path_ = path;
    } else {
      ok = MPM_SavePageInMSRFile(page_, path_->c_str(), static_cast<int16_t>(pages_ + 1), now_, title_.c_str()) != 0;
    }
    if (ok) ++pages_;
    else failed_ = true;
  }
  std::string title_;
  // Owned by the caller; it must outlive this object.
  std::string* path_;
  bool temporary_;
  bool landscape_ = false;
  CMPage* page_ = nullptr;
  uint32_t now_ = 0;
  bool open_ = false, failed_ = false;
  int pages_ = 0, line_ = 0;
};

// Builds "Plot 2.  name", with the name cut to 40 chars. " - date time" is appended only when both
// parts came out non-empty.
std::string PlotTitle(int plot, const OVERLAY_SLOT& s) {
  char name[200] = {};
  KELT_TruncateFilenameString(s.displayFileName[0] ? s.displayFileName : s.workFile->filePath, 40, name);
  std::string t = "Plot " + std::to_string(plot + 1) + ".  " + name;
  char date[40] = {}, time[40] = {};
  const STRUCT_WORK_FILE* wf = s.workFile;
  KELT_FormatDateTime(static_cast<int16_t>(wf->month), static_cast<int16_t>(wf->day), static_cast<int16_t>(wf->year),
                      static_cast<int16_t>(wf->hour), static_cast<int16_t>(wf->minute), date, time);
  if (date[0] && time[0]) t += std::string(" - ") + date + " " + time;
  return t;
}

}  // namespace

// Returns the number of pages stored, or 0 on any failure or when no results are present. A
// single-plot report also needs that plot to be usable and to have a results block.
int CQuickIntegrationDlg::MakeSummaryReport(std::string* reportsPath, bool temporary) {
  if (!reportsPath || !m_resultsPresent) return 0;
  // An index below QUICK_INTEGRATION_ALL_PLOTS names one plot; that value or above means all
  // usable plots.
  const bool single = m_plotIndex < QUICK_INTEGRATION_ALL_PLOTS;
  if (single && (!Usable(m_plotIndex) || !m_results[m_plotIndex])) return 0;
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  std::string title;
  if (single) {
    title = PlotTitle(m_plotIndex, *Slot(m_plotIndex));
  } else {
    const time32_t now = static_cast<time32_t>(GetCurrentDateTime());
    char date[40] = {}, time[40] = {};
    KELT_FormatDateTimeFromLong(&now, date, time);
    title = std::string("Integration Summary Report:  ") + date + " " + time;
  }
  SummaryPages r(&prefs, title, reportsPath, temporary);
  // Every later failure leaves r not Ok. The plot and peak loops test it, and the result is then
  // 0.
  if (!r.Ok()) return 0;
  char text[300];
  // Writes the label at column 4 and the value at column 40 on one new line.
  auto pair = [&](const char* label, const char* value) {
    const int line = r.NextLine();
    r.Text(4, line, label, 'n');
    r.Text(40, line, value, 'n');
  };
  // The lock line shows only for local parameters, and the range line only when the last run had a
  // range.
  auto rangeAndLock = [&] {
    if (m_last.useLocal) pair("Lock Peak Width:", m_last.lockPeakWidth ? "Yes" : "No");
    if (m_lastHadRange) {
      pair("Time Range:", (Num("%.3f", m_lastStart) + " to " + Num("%.3f", m_lastEnd) + " minutes").c_str());
    }
  };
  // For all plots, the range and lock lines appear once at the top of the first page. A single
  // plot gets them at the top of its own page below.
  if (!single) {
    r.NewPage();
    rangeAndLock();
    r.Skip();
  }
  for (int i = 0; i < OVERLAY_SLOTS && r.Ok(); ++i) {
    if (single ? i != m_plotIndex : !Usable(i)) continue;
    const OVERLAY_SLOT& s = *Slot(i);
    const STRUCT_QUICK_INT_PEAK* block = m_results[i];
    const std::string plotTitle = PlotTitle(i, s);
    if (single) {
      r.NewPage();
      rangeAndLock();
    } else {
      // A plot title needs at least 4 lines left, or the plot starts on a new page so its title is
      // not stranded at the page foot.
      if (r.LinesLeft() < 4) r.NewPage();
      r.Text(4, r.NextLine(), plotTitle.c_str(), 'u');
    }
    // Which parameters the plot was integrated with.
    const bool local = block && m_peakCount[i] > 0 ? block[0].localParams != 0 : m_last.useLocal != 0;
    STRUCT_DH_GLOBAL_PARAMS g{};
    bool fromFile = !local;
    if (fromFile) {
      // The stored parameters are read again from the run's file. If that read fails, the report
      // falls back to the local values.
      HDHTABLE t = DF_MSOpenGlobalParams(s.workFile->filePath, s.workFile->fileType, s.workFile->module, "1");
      fromFile = t && DF_MSReadGlobalParams(t, &g);
      if (t) FreeDHRecordSet(t);
    }
    // "Local (None on Data File)" shows when local values are printed but the user did not choose
    // them, either because the run used them or because the file's could not be read.
    pair("Parameters:", fromFile ? "From Data File" : m_last.useLocal ? "Local" : "Local (None on Data File)");
    char smoothing[64];
    if (fromFile) {
      // Widths are kept in tenths of a second, so 25 prints as 2.5.
      pair("Peak Width (sec):", Num("%.1f", g.peakWidthTenths / 10.0).c_str());
      std::snprintf(text, sizeof text, "%d", g.slopeSensitivity);
      pair("Slope Sensitivity (SN):", text);
      std::snprintf(text, sizeof text, "%d", g.tangentPercent);
      pair("Tangent %:", text);
      // A negative reject size prints as 0.
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(std::max(0.0f, g.peakSizeReject)));
      pair("Peak Size Reject (counts):", text);
      // Kind 2 prints the Savitsky Golay wording, the kind PrepareRun writes when filtering[3] is
      // 1. The point count is the half width doubled plus one.
      if (g.smoothingKind == 0) std::snprintf(smoothing, sizeof smoothing, "None");
      else
        std::snprintf(smoothing, sizeof smoothing,
                      g.smoothingKind == 2 ? "Savitsky Golay %d Point Smooth" : "Mean %d Point Smooth",
                      2 * g.smoothingHalfWidth + 1);
      pair("Smoothing:", smoothing);
      if (g.spikeFactor > 0) std::snprintf(text, sizeof text, "%d", static_cast<int>(g.spikeFactor));
      pair("Spike Threshold Factor:", g.spikeFactor > 0 ? text : "None");
      pair("Noise:", g.noiseKind == 0 ? "RMS" : "Peak to Peak");
    } else {
      pair("Peak Width (sec):", Num("%.1f", m_last.peakWidthTenths / 10.0).c_str());
      std::snprintf(text, sizeof text, "%d", m_last.slopeSensitivity);
      pair("Slope Sensitivity (SN):", text);
      std::snprintf(text, sizeof text, "%d", m_last.tangentPercent);
      pair("Tangent %:", text);
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(m_last.peakSizeReject));
      pair("Peak Size Reject (counts):", text);
      pair("Smoothing:", SmoothingText(m_filterFlag, m_filtering, smoothing, sizeof smoothing));
      if (m_filterFlag && m_filtering[4]) std::snprintf(text, sizeof text, "%d", m_filtering[5]);
      pair("Spike Threshold Factor:", m_filterFlag && m_filtering[4] ? text : "None");
      // The noise kind is again taken from the first peak when there is one.
      const bool rms = block && m_peakCount[i] > 0 ? block[0].rmsNoise != 0 : m_useRms != 0;
      pair("Noise:", rms ? "RMS" : "Peak to Peak");
    }
    r.Skip();
    auto heads = [&] {
      const int line = r.NextLine();
      r.Text(10, line, "Retention Time", 'u');
      r.Text(26, line, "Area", 'u');
      r.Text(36, line, "% of Total", 'u');
      r.Text(46, line, "Signal/Noise", 'u');
      r.Text(56, line, "Scan Description", 'u');
    };
    heads();
    if (!block || m_peakCount[i] <= 0) {
      r.Text(4, r.NextLine(), "None", 'f');
      r.Skip();
      continue;
    }
    // The description wraps at the page width less its column and 2 more, which gives 22 chars in
    // portrait and 82 in landscape, never under 10.
    const int width = std::max(10, r.Columns() - 56 - 2);
    for (int k = 0; k < m_peakCount[i] && r.Ok(); ++k) {
      const STRUCT_QUICK_INT_PEAK& p = block[k];
      // A full page starts a new one, which repeats the column heads and, for all plots, the plot
      // title.
      if (r.LinesLeft() <= 0) {
        r.NewPage();
        if (!single) r.Text(4, r.NextLine(), plotTitle.c_str(), 'u');
        heads();
      }
      const int line = r.NextLine();
      std::snprintf(text, sizeof text, "%4d.", p.peakNumber);
      r.Text(4, line, text, 'f');
      r.Text(10, line, Num("%.3f", p.apexTime).c_str(), 'f');
      char area[64] = {};
      KELT_FormatAreaOrHeight(12, p.area, area);
      r.Text(22, line, area, 'f');
      if (m_totalArea[i] != 0) r.Text(36, line, Num("%.3f", p.area / m_totalArea[i] * 100.0).c_str(), 'f');
      if (p.snComputed) {
        // The noise kind is shown in parentheses after the ratio.
        std::snprintf(text, sizeof text, "%s%s", p.snText, p.rmsNoise ? " (RMS)" : " (Peak-to-Peak)");
        r.Text(46, line, text, 'f');
      }
      const std::string d = p.scanDescription;
      // In portrait, a 50-char description is split at 0, 22 and 44, giving three lines. Each
      // piece after the first takes its own line from NextLine.
      for (size_t at = 0, piece = 0; at < d.size(); at += static_cast<size_t>(width), ++piece)
        r.Text(56, piece == 0 ? line : r.NextLine(), d.substr(at, static_cast<size_t>(width)).c_str(), 'f');
    }
    r.Skip();
  }
  // Stores the last open page; without this the final page would be cancelled.
  r.Finish();
  return r.Ok() ? r.Pages() : 0;
}

void CQuickIntegrationDlg::OnPrint() {
  char path[MAX_PATH] = {};
  int16_t temporary = 0;
  // A false return leaves nothing made. temporary comes back nonzero when the reports file is a
  // temporary one.
  if (!RPTS_GetReportsFile(path, &temporary)) return;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  std::string reports = path;
  // An empty path is treated as temporary, so the first store makes a temp file and writes its
  // path into reports.
  const int pages = MakeSummaryReport(&reports, temporary != 0 || !path[0]);
  SetCursor(old);
  // The viewer gets the path that was actually written, which may be the temp file.
  if (pages > 0) Dlg_ViewReports(reports.c_str(), temporary, &prefs, 0);
}
