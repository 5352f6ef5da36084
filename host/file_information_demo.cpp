// The file dialogs with a preview and the data-file information dialog as
// a user meets them: the method-file open dialog on the quantitation
// method showing its data-handling method (method-open-dialog.png), the
// reports-file open dialog on the sample report with its reports listed
// (reports-open-dialog.png), and the data-file information dialog on the
// quantitated sample run with its longest log section shown
// (data-file-info.png), which is exported as text (data-file-log.txt).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "common/data_file_utils.h"
#include "common/work_file.h"
#include "dialogs/data_file_info_dialog.h"
#include "dialogs/method_file_open_dialog.h"
#include "host/demo_pictures.h"
#include "reportpages/reports_file_open_dialog.h"
#include "win/win_commctrl.h"
#include "win/win_paths.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

namespace ws = win::script;

// The first cells of a list view's rows, and a click on one row.
std::vector<std::string> ListViewRows(HWND dialog, int id) {
  // Gives only the first cell of each row, because the value-initialised item asks for column 0,
  // and each text is cut to 127 characters.
  std::vector<std::string> rows;
  HWND list = GetDlgItem(dialog, id);
  // The row count is read once, so a list that changes during the loop is not followed.
  const LRESULT n = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[128] = {};
    LVITEMA item{};
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    rows.emplace_back(text);
  }
  return rows;
}
void PickRow(HWND dialog, int id, int row) {
  HWND list = GetDlgItem(dialog, id);
  RECT r{};
  // On input, LVM_GETITEMRECT reads the kind of rectangle from `left`, and LVIR_BOUNDS asks for
  // the whole row.
  r.left = LVIR_BOUNDS;
  SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  // The click falls 4 pixels inside the row's left edge, at half its height; the result of the
  // rectangle request is not checked.
  win::script::Click(list, r.left + 4, (r.top + r.bottom) / 2);
}

constexpr char kMethod[] = "C:\\Workstation\\Quant\\calibrated.mth";
// The sample whose log is checked; any run named in that log is looked for in this same Quant
// folder.
constexpr char kSample[] = "C:\\Workstation\\Quant\\sample.kms";
constexpr char kReports[] = "C:\\Workstation\\Reports\\sample.msr";
constexpr char kLogText[] = "C:\\Workstation\\Plots\\data-file-log.txt";

// The log shown names no run beside the sample that the demo did not make.
bool NamesOnlyItsRuns(const std::vector<std::string>& lines) {
  // Each line is upper-cased only to find ".KMS" in any case, but the name is cut from the
  // original line, so its own case is kept.
  for (const std::string& line : lines) {
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // After each match the search resumes just past the extension, so every run named on a line is
    // checked.
    for (size_t at = upper.find(".KMS"); at != std::string::npos; at = upper.find(".KMS", at + 4)) {
      size_t from = at;
      while (from > 0 && !std::isspace(static_cast<unsigned char>(upper[from - 1])) && upper[from - 1] != '\\') --from;
      const std::string name = line.substr(from, at + 4 - from);
      // Each name is looked for only in the Quant folder, and the first one missing stops the
      // check with false.
      if (!KELT_DoesFileExist((std::string("C:\\Workstation\\Quant\\") + name).c_str())) {
        std::fprintf(stderr, "kelt_host: the log of %s names %s, which the demo did not make\n", kSample, name.c_str());
        return false;
      }
    }
  }
  return true;
}

// Lets the pending messages be handled before each picture, because SavePicture settles by
// default.
bool Save(HWND window, const char* path) { return demo::SavePicture(window, path); }

// Gives the window that holds the control with this id, or null; the dialog callbacks then look up
// their other ids in that window.
HWND ParentOf(HWND common, int id) {
  HWND child = ws::FindById(common, id);
  return child ? GetParent(child) : nullptr;
}

bool MethodOpenDemo() {
  std::printf("\nMethod-file open dialog on %s:\n", kMethod);
  char path[260] = {};
  std::snprintf(path, sizeof path, "%s", kMethod);
  bool pictured = false;
  // Runs when the dialog shows, while Dlg_SelectMethodFile waits; if the group is not found, it
  // returns without saving or pressing select, so `pictured` stays false.
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = ParentOf(d, IDC_SMF_GROUP);
    if (!hook) return;
    const std::vector<std::string> lines = ws::ListItems(hook, IDC_SMF_LIST);
    std::printf("  %zu lines of the data-handling method\n", lines.size());
    // Shows lines[1], the second entry of the list, and "(none)" when there are fewer than two
    // lines.
    if (host::Verbose()) std::printf("    first: %s\n", lines.size() > 1 ? lines[1].c_str() : "(none)");
    pictured = Save(d, "C:\\Workstation\\Plots\\method-open-dialog.png");
    ws::PressButton(hook, IDC_SMF_SELECT);
    ws::PumpUntilIdle();
  });
  // `path` is filled in with kMethod beforehand, and the accepted path is read back from the same
  // buffer.
  const int16_t accepted = Dlg_SelectMethodFile(nullptr, 0, 0, 0, path, nullptr);
  std::printf("  accepted: %d, %s\n", accepted, accepted ? path : "(nothing)");
  return pictured && accepted;
}

bool ReportsOpenDemo() {
  std::printf("\nReports-file open dialog on %s:\n", kReports);
  char path[260] = {};
  std::snprintf(path, sizeof path, "%s", kReports);
  // Starts at -1, so a call that never sets the first page prints -1.
  int32_t page = -1;
  bool pictured = false;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = ParentOf(d, IDC_SRF_GROUP);
    if (!hook) return;
    const std::vector<std::string> rows = ListViewRows(hook, IDC_SRF_LIST);
    std::printf("  pages %s, reports %s\n", ws::GetField(hook, IDC_SRF_PAGES).c_str(),
                ws::GetField(hook, IDC_SRF_REPORTS).c_str());
    // The second row is picked only when there are at least two, and the pump lets the page and
    // title fields update before they are read.
    if (rows.size() > 1) PickRow(hook, IDC_SRF_LIST, 1);
    ws::PumpUntilIdle();
    std::printf("  chosen page %s: %s\n", ws::GetField(hook, IDC_SRF_PAGE).c_str(),
                ws::GetField(hook, IDC_SRF_TITLE).c_str());
    pictured = Save(d, "C:\\Workstation\\Plots\\reports-open-dialog.png");
    ws::PressButton(hook, IDC_SRF_SELECT);
    ws::PumpUntilIdle();
  });
  const int16_t accepted = Dlg_SelectReportsFile(nullptr, path, nullptr, &page);
  std::printf("  accepted: %d, %s, first page %d\n", accepted, accepted ? path : "(nothing)", page);
  return pictured && accepted;
}

bool DataFileInfoDemo() {
  std::printf("\nData-file information dialog on %s:\n", kSample);
  // The dialog reads this work file through m_pGivenWorkFile, so the inner block destroys the
  // dialog before the file is freed.
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kSample, 0);
  if (!wf) {
    std::fprintf(stderr, "kelt_host: cannot open %s\n", kSample);
    return false;
  }
  bool pictured = false, exported = false;
  {
    CDataFileInfoDlg dialog;
    // If Prepare fails, no dialog is shown and both results stay false.
    if (dialog.Prepare(nullptr)) {
      dialog.m_pGivenWorkFile = wf;
      ws::OnNextDialog([&](HWND d) {
        ws::PumpUntilIdle();
        std::printf("  %s\n  identified %s, missing %s, segments %s\n", ws::Text(d).c_str(),
                    ws::GetField(d, IDC_DFI_IDENTIFIED).c_str(), ws::GetField(d, IDC_DFI_MISSING).c_str(),
                    ws::GetField(d, IDC_DFI_SEGMENTS).c_str());
        // The top-level log section with the most lines is the one shown.
        HWND tree = GetDlgItem(d, IDC_DFI_TREE);
        HTREEITEM best = nullptr;
        size_t most = 0;
        std::string bestLabel;
        // Walks only the root items from TVGN_ROOT through TVGN_NEXT, so sections nested under
        // them are never counted.
        for (auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
             item = reinterpret_cast<HTREEITEM>(
                 SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
          // Each section is selected and the messages are pumped, so the dialog shows that
          // section's text before its lines are counted.
          SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
          ws::PumpUntilIdle();
          // A section whose text is not real counts as 0 lines, so it can never be the one chosen.
          const size_t n = dialog.Browser().TextIsReal() ? dialog.TextLines().size() : 0;
          char text[128] = {};
          TVITEMA data{};
          data.mask = TVIF_TEXT;
          data.hItem = item;
          data.pszText = text;
          data.cchTextMax = sizeof text;
          SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
          std::printf("  log section %-24s %zu lines\n", text, n);
          // The comparison is strict, so on a tie the earlier section is kept.
          if (n > most) {
            most = n;
            best = item;
            bestLabel = text;
          }
        }
        // If every section had 0 lines, `best` stays null, and the last root item selected in the
        // loop stays shown.
        if (best) {
          SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(best));
          ws::PumpUntilIdle();
          std::printf("  shown: %s\n", bestLabel.c_str());
        }
        // The check for unmade runs reads the text shown when the picture is taken.
        pictured = Save(d, "C:\\Workstation\\Plots\\data-file-info.png") && NamesOnlyItsRuns(dialog.TextLines());
        // The log is exported even when the picture or the run check failed.
        exported = dialog.ExportTo(kLogText);
        if (exported) std::printf("  %s (%s)\n", kLogText, win::paths::ToHost(kLogText).c_str());
        // OK is pressed in every case, so DoModal can return and the work file is freed.
        ws::PressButton(d, IDOK);
      });
      dialog.DoModal();
    }
  }
  FreeWorkFileStruct(wf);
  return pictured && exported;
}

}  // namespace

int FileInformationDemo() {
  // All three dialogs are run before the results are combined, so one failure does not skip the
  // others.
  const bool method = MethodOpenDemo();
  const bool reports = ReportsOpenDemo();
  const bool info = DataFileInfoDemo();
  return method && reports && info ? 0 : 1;
}
