// The data-file summary dialog.
#include "dialogs/data_file_summary_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "common/library_state.h"
#include "common/log_text_files.h"
#include "common/mass_lists.h"
#include "common/number_format.h"
#include "common/results_access.h"
#include "common/results_facts.h"
#include "common/usable_numbers.h"
#include "holbrin/dh_results_records.h"
#include "common/work_file.h"
#include "dialogs/data_file_open_dialog.h"
#include "dialogs/text_lines.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// One fixed line of the summary: the id of its label control, the id of its value control and the
// label text. An empty text leaves the label for OnInitDialog to fill, since those rows mean
// different things for MS files and sectioned detector files.
struct Row {
  int label, value;
  const char* text;
};
// The array order is the top-to-bottom order of the rows. The value ids share their numbers with
// the IDC_SDF_* ids of the open dialog, for example 3501 for the file and 3521 for the data type.
const Row kRows[] = {{3502, 3501, "File:"},        {3522, 3521, "Data Type:"}, {3504, 3503, ""},
                     {3506, 3505, "Inject Date:"}, {3508, 3507, "Run Time:"},  {3510, 3509, ""},
                     {3512, 3511, ""},             {3514, 3513, ""},           {3516, 3515, ""}};
// Result rows: label, value, text, offset of the count in the results header.
struct ResultRow {
  int label, value;
  const char* text;
  uint32_t offset;
};
// The order sets the grid: the first three entries fill the left column and the last three the
// right. Each offset later picks the matching count out of the counts array.
const ResultRow kResults[] = {
    {6135, 6134, "Identified:", offsetof(STRUCT_RESULTS_HEADER, countIdentified)},
    {6139, 6138, "Missing:", offsetof(STRUCT_RESULTS_HEADER, countMissing)},
    {6143, 6142, "Failed:", offsetof(STRUCT_RESULTS_HEADER, countFailed)},
    {6137, 6136, "Tentatively Identifed:", offsetof(STRUCT_RESULTS_HEADER, countTIC)},
    {6141, 6140, "Unknown:", offsetof(STRUCT_RESULTS_HEADER, countUnknown)},
    {6145, 6144, "Duplicate:", offsetof(STRUCT_RESULTS_HEADER, countDuplicate)}};

// Builds the dialog template in memory and registers it with the module. When FindDialog already
// finds it, the call does nothing, so repeated calls are harmless. The nine rows sit 13 units
// apart from y = 6, so the group box starts at 6 + 9*13 + 2 = 125 and, being 52 high, ends at 177,
// inside the 210-unit dialog.
void AddTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindDialog(module, DATA_FILE_SUMMARY_DIALOG)) return;
  DialogTemplate t;
  t.caption = "Data File Information";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 260;
  t.cy = 210;
  short y = 6;
  for (const Row& r : kRows) {
    // Each label sits one unit lower than its 11-unit sunken value box, which lines up the two
    // texts.
    t.items.push_back({r.label, "Static", r.text, WS_VISIBLE | SS_LEFT, 0, 6, static_cast<short>(y + 1), 60, 10});
    t.items.push_back({r.value, "Static", "", WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, 68, y, 186, 11});
    y = static_cast<short>(y + 13);
  }
  t.items.push_back({6133, "Button", "Result Compound Summary", WS_VISIBLE | BS_GROUPBOX, 0, 6,
                     static_cast<short>(y + 2), 248, 52});
  // The column comes from i < 3 and the row from i % 3. For example, i = 4 ("Unknown:") gives x =
  // 130 and ry = 123 + 14 + 12 = 149.
  for (int i = 0; i < 6; ++i) {
    const short x = i < 3 ? 12 : 130;
    const short ry = static_cast<short>(y + 14 + 12 * (i % 3));
    t.items.push_back({kResults[i].label, "Static", kResults[i].text, WS_VISIBLE | SS_LEFT, 0, x,
                       static_cast<short>(ry + 1), 78, 10});
    t.items.push_back({kResults[i].value, "Static", "", WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0,
                       static_cast<short>(x + 80), ry, 36, 11});
  }
  AddDialog(module, DATA_FILE_SUMMARY_DIALOG, t);
}

// Copies at most room UTF-16 units and stops at the first zero, so the source needs no terminator
// within room. Any unit of 0x80 or above becomes '?'.
std::string Narrow(const char16_t* text, size_t room) {
  std::string out;
  for (size_t i = 0; i < room && text[i]; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

}  // namespace

// Must run before DoModal: it registers the template, then sets the dialog up from the library's
// resources. When it returns false, the dialog is not shown.
bool CShowDataFileInfoDlg::Prepare(CWnd* parent) {
  AddTemplate();
  return kelt::dlg::InitModalFromLibrary(this, DATA_FILE_SUMMARY_DIALOG, parent);
}

BOOL CShowDataFileInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  STRUCT_WORK_FILE* wf = m_pWorkFile;
  // Without a work file, the dialog ends at once with result 0.
  if (!wf) {
    EndDialog(0);
    return FALSE;
  }
  char text[400];
  // strnlen bounds the copy because the name may fill its whole array with no terminator.
  SetDlgItemText(3501, std::string(wf->displayName, strnlen(wf->displayName, sizeof wf->displayName)).c_str());
  char name[260] = {};
  // The type name comes from the instrument module's configuration. When that fails, it falls back
  // to the module and type numbers.
  HMODULECONFIG config = GetModuleConfig(MODULE_CONFIG_INSTRUMENT, wf->fileType);
  std::string type;
  if (config && GetModuleConfigString(config, MODULE_CONFIG_NAME_ITEM, name)) {
    type = name;
  } else {
    std::snprintf(text, sizeof text, "Module %d Type %d", wf->module, wf->fileType);
    type = text;
  }
  // A file counts as MS when it has a direct header or centroid or profile data. Its type then
  // gets " PROFILE" when profile is set, else " CENTROID".
  const bool ms = wf->directHeader || wf->centroid || wf->profile;
  if (ms) type += wf->profile ? " PROFILE" : " CENTROID";
  SetDlgItemText(3521, type.c_str());
  char date[40] = {}, time[40] = {};
  KELT_FormatDateTime(static_cast<int16_t>(wf->month), static_cast<int16_t>(wf->day), static_cast<int16_t>(wf->year),
                      static_cast<int16_t>(wf->hour), static_cast<int16_t>(wf->minute), date, time);
  std::snprintf(text, sizeof text, "%s %s", date, time);
  SetDlgItemText(3505, text);
  std::snprintf(text, sizeof text, "%s - %s min", kelt::numbers::FormatPlainNumber("%.3f", wf->startTime).c_str(),
                kelt::numbers::FormatPlainNumber("%.3f", wf->endTime).c_str());
  SetDlgItemText(3507, text);
  // This branch and the sectioned one fill the four unlabelled rows. A file that is neither MS nor
  // sectioned leaves those rows blank.
  if (ms) {
    SetDlgItemText(3504, "Sample:");
    SetDlgItemText(3503, std::string(wf->sampleName, strnlen(wf->sampleName, sizeof wf->sampleName)).c_str());
    SetDlgItemText(3510, "Scan Range:");
    std::snprintf(text, sizeof text, "%ld - %ld", static_cast<long>(wf->msInfo.firstScan),
                  static_cast<long>(wf->msInfo.lastScan));
    SetDlgItemText(3509, text);
    SetDlgItemText(3512, "Operator:");
    SetDlgItemText(3511, std::string(wf->operatorName, strnlen(wf->operatorName, sizeof wf->operatorName)).c_str());
    SetDlgItemText(3514, "Sample Notes:");
    // No notes: the run's own description (the notes fall back to it as well).
    std::string notes = kelt::dlg::SampleNotesShown(wf);
    // The fallback reads at most 256 units of the run description.
    if (notes.empty()) notes = Narrow(wf->msInfo.description, 256);
    SetDlgItemText(3513, notes.c_str());
    SetDlgItemText(3516, "Max RIC:");
    char ric[64] = {};
    // Shown as the formatted intensity followed by its scan, as in "<intensity> at 412".
    KELT_FormatIntensityI64(static_cast<int64_t>(wf->msInfo.maxTic), ric);
    std::snprintf(text, sizeof text, "%s at %ld", ric, static_cast<long>(wf->msInfo.maxTicScan));
    SetDlgItemText(3515, text);
  } else if (wf->sectioned) {
    const STRUCT_DETECTOR_HEADER& h = wf->detectorHeader;
    SetDlgItemText(3504, "Detector:");
    SetDlgItemText(3503, std::string(h.detectorName, strnlen(h.detectorName, sizeof h.detectorName)).c_str());
    SetDlgItemText(3510, "Points:");
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(wf->pointCount));
    SetDlgItemText(3509, text);
    SetDlgItemText(3512, "Channels:");
    std::snprintf(text, sizeof text, "%d", static_cast<int>(h.channelCount));
    SetDlgItemText(3511, text);
    SetDlgItemText(3514, "Scan Rate:");
    std::snprintf(text, sizeof text, "%s Hz", kelt::numbers::FormatPlainNumber("%5.3f", static_cast<double>(h.scanRateHz)).c_str());
    SetDlgItemText(3513, text);
    SetDlgItemText(3516, "Bunch:");
    std::snprintf(text, sizeof text, "%d", static_cast<int>(h.bunch));
    SetDlgItemText(3515, text);
  }
  // Result counts are filled only for centroid files. For any other file, the group's values stay
  // empty.
  if (wf->centroid) {
    int counts[6] = {};
    const kelt::dlg::ResultCountsState results = kelt::dlg::ReadResultCountsState(wf, counts);
    for (const ResultRow& r : kResults) {
      if (results == kelt::dlg::kResultsRead) {
        // The position of the row's header offset within kStepCountOffsets gives the index of its
        // count, since the counts are filled in that table's order.
        const auto* at = std::find(std::begin(kelt::results::kStepCountOffsets),
                                   std::end(kelt::results::kStepCountOffsets), r.offset);
        std::snprintf(text, sizeof text, "%d", counts[at - std::begin(kelt::results::kStepCountOffsets)]);
      } else {
        // Results that could not be read are no run without any.
        std::snprintf(text, sizeof text, "%s",
                      results == kelt::dlg::kOlderResults    ? "NEED UPDATE"
                      : results == kelt::dlg::kResultsUnread ? kelt::dlg::kResultsUnreadable
                                                             : "0");
      }
      SetDlgItemText(r.value, text);
    }
  }
  // Places the dialog against its parent window, or with a null handle when it has no parent.
  PositionDialog(m_hWnd, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
  return TRUE;
}

LRESULT CShowDataFileInfoDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The help handler sees each message first. A message it handles is consumed and returns 0.
  if (m_help.Handle(this, msg, wParam, lParam, false)) return 0;
  return CDialog::WindowProc(msg, wParam, lParam);
}

// Shows the summary modally with no owner. The work file is set after Prepare and before DoModal,
// so OnInitDialog sees it. Any exception is swallowed, so none reaches the caller.
void Dlg_ShowDataFileInfo(STRUCT_WORK_FILE* workFile) {
  try {
    CShowDataFileInfoDlg dialog;
    if (!dialog.Prepare(nullptr)) return;
    dialog.m_pWorkFile = workFile;
    dialog.DoModal();
  } catch (...) {
  }
}
