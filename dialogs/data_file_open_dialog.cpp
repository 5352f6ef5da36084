// The data-file open dialog with its preview.
#include "dialogs/data_file_open_dialog.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "common/data_file_utils.h"
#include "common/last_files.h"
#include "common/library_state.h"
#include "common/number_format.h"
#include "common/results_facts.h"
#include "common/scan_fun_info.h"
#include "common/segment_plots.h"
#include "common/settings_records.h"
#include "common/usable_numbers.h"
#include "common/work_file_facts.h"
#include "dialogs/data_type_dialogs.h"
#include "dialogs/scan_function_dialogs.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_controls.h"
#include "orvik32/orvik32_dialogs.h"
#include "quorna/quorna.h"
#include "uikit/dialog_frame.h"
#include "uikit/open_dialog_kit.h"
#include "uikit/overlay_messages.h"
#include "ulbrec32/file_paths.h"
#include "win/win_crt.h"
#include "win/win_menus.h"
#include "win/win_profile.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

namespace kit = kelt::dlg::openkit;

// Name of the window property that holds the STRUCT_SEL_DATA_FILE pointer; State reads it,
// AttachHook is given it, and CloseHook removes it from the hook dialog.
constexpr const char* kProp = "D";
// Caption and pattern pairs separated by '|'. SelectionChanged depends on their order: combo index
// 0 is the ?MS entry, 1 is XMS and 2 is KMS.
constexpr const char* kFilter =
    "?MS Files (*.?MS )|*.?MS|XMS Files (*.XMS )|*.XMS|KMS Files (*.KMS )|*.KMS|All Files (*.*)|*.*|";
// The eleven preview text fields. ClearPreview blanks them all together, and FillInfo writes each
// one of them for a previewed file.
constexpr int kInfoFields[] = {IDC_SDF_FILE,     IDC_SDF_DATA_TYPE,  IDC_SDF_SAMPLE,       IDC_SDF_INJECT_DATE,
                               IDC_SDF_RUN_TIME, IDC_SDF_SCAN_RANGE, IDC_SDF_OPERATOR,     IDC_SDF_NOTES,
                               IDC_SDF_MAX_RIC,  IDC_SDF_ID_MISS_FAIL, IDC_SDF_TIC_UNKN_DUP};

#pragma pack(push, 1)
// Byte layout of the record stored under "Params". It is packed so that sizeof, which is passed to
// StoredRecord::Name, stays 4; the static_assert below holds it there.
struct StoredSettings {
  uint16_t showPlot;
  uint16_t keepTimeRange;
};
#pragma pack(pop)
static_assert(sizeof(StoredSettings) == 4);

// Builds the custom template registered under SEL_DATA_FILE_TEMPLATE with the filter string. When
// BeginTemplate returns false, no items are added and EndTemplate is not called.
void AddResources() {
  win::resources::DialogTemplate t;
  if (!kit::BeginTemplate(SEL_DATA_FILE_FILTER_STRING, kFilter, SEL_DATA_FILE_TEMPLATE, 346, &t)) return;
  const DWORD text = WS_VISIBLE | SS_LEFT;
  const DWORD field = WS_VISIBLE | SS_LEFT | SS_SUNKEN;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  // Layout later takes this group box's left edge and narrows the common dialog's file list lst2
  // to end before it.
  t.items.push_back({IDC_SDF_INFO_GROUP, "Button", "Preview Data File Information", WS_VISIBLE | BS_GROUPBOX, 0, 288,
                     4, 200, 152});
  // Each row holds a label id, the field id that FillInfo writes, and the label text. The field
  // ids are the same ones listed in kInfoFields.
  const kit::PreviewRow rows[] = {{3502, IDC_SDF_FILE, "File:"},
              {3522, IDC_SDF_DATA_TYPE, "Data Type:"},
              {3504, IDC_SDF_SAMPLE, "Sample:"},
              {3506, IDC_SDF_INJECT_DATE, "Inject Date:"},
              {3508, IDC_SDF_RUN_TIME, "Run Time:"},
              {3510, IDC_SDF_SCAN_RANGE, "Scan Range:"},
              {3512, IDC_SDF_OPERATOR, "Operator:"},
              {3514, IDC_SDF_NOTES, "Sample Notes:"},
              {3516, IDC_SDF_MAX_RIC, "Max RIC:"},
              {3518, IDC_SDF_ID_MISS_FAIL, "ID/Miss/Fail:"},
              {3520, IDC_SDF_TIC_UNKN_DUP, "TIC/Unkn/Dup:"}};
  kit::AddPreviewRows(&t, rows, std::size(rows), 16, 293, 60, 355, 128);
  // The dialog's own Open button accepts the previewed file. IDC_SDF_CANCEL_PLACE only reserves a
  // rectangle, and Layout moves the common dialog's Cancel button into it.
  kit::AddButtonRow(&t, IDC_SDF_OPEN, "&Open File", true, IDC_SDF_CANCEL_PLACE, 160);
  t.items.push_back({IDC_SDF_RECENT, "Button", "&Recent Files...", push, 0, 6, 144, 70, 14});
  // These two check boxes mirror showPlot and keepTimeRange. InitHook sets them from the stored
  // settings and WriteSettings saves them when the dialog closes.
  t.items.push_back({IDC_SDF_SHOW_PLOT, "Button", "Show Plot", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 84,
                     146, 60, 11});
  t.items.push_back({IDC_SDF_KEEP_RANGE, "Button", "&Keep Time Range", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                     148, 146, 80, 11});
  t.items.push_back({IDC_SDF_PLOT_GROUP, "Button", "Preview Data File Plot", WS_VISIBLE | BS_GROUPBOX, 0, 6, 178,
                     482, 152});
  // Plot Type and Plot Scans start disabled. They are enabled only with a valid preview and a
  // shown plot, and never when the dialog is SDS-only.
  t.items.push_back({IDC_SDF_PLOT_TYPE, "Button", "Plot Type:", push | WS_DISABLED, 0, 12, 190, 48, 13});
  t.items.push_back({IDC_SDF_PLOT_TYPE_TEXT, "Static", "", field, 0, 64, 191, 170, 11});
  t.items.push_back({IDC_SDF_PLOT_SCANS, "Button", "Plot Scans:", push | WS_DISABLED, 0, 244, 190, 48, 13});
  t.items.push_back({IDC_SDF_PLOT_SCANS_TEXT, "Static", "", field, 0, 296, 191, 186, 11});
  // The preview plot is the overlay control's first specialised kind, as in
  // the multiple-files dialog.
  t.items.push_back({IDC_SDF_PLOT, "KELT_OP1", "", WS_VISIBLE | WS_BORDER, 0, 12, 208, 470, 116});
  // InitHook writes the file-kind restriction here. When there is none, it shrinks this line to
  // zero size.
  t.items.push_back({IDC_SDF_BOTTOM_LINE, "Static", "", text, 0, 6, 334, 300, 10});
  kit::EndTemplate(SEL_DATA_FILE_TEMPLATE, t);
}

// Returns null before InitHook attaches the state and after CloseHook removes it. The hook
// procedure then answers 0 to every message except WM_INITDIALOG.
STRUCT_SEL_DATA_FILE* State(HWND h) { return static_cast<STRUCT_SEL_DATA_FILE*>(GetPropA(h, kProp)); }

HWND Item(STRUCT_SEL_DATA_FILE* s, int id) { return GetDlgItem(s->hookDialog, id); }
void Enable(STRUCT_SEL_DATA_FILE* s, int id, bool on) { EnableWindow(Item(s, id), on ? TRUE : FALSE); }
void SetText(STRUCT_SEL_DATA_FILE* s, int id, const std::string& text) {
  SetDlgItemTextA(s->hookDialog, id, text.c_str());
}

// Copies at most 259 characters and always writes the terminator, so the destination needs 260
// bytes. A null source gives an empty string. A 300-character source keeps its first 259
// characters, with 0 at index 259.
void CopyPath(char* to, const char* from) {
  const size_t n = from ? strnlen(from, 259) : 0;
  if (n) std::memcpy(to, from, n);
  to[n] = 0;
}

std::string Narrow(const char16_t* text, size_t room) {
  std::string out;
  for (size_t i = 0; i < room && text[i]; ++i) out += text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  return out;
}

// Each open dialog's stored settings, from its start to its close.
std::mutex g_settingsLock;
// Settings records are keyed by the dialog's state pointer, so dialogs open at the same time keep
// separate records. ReadSettings creates an entry, WriteSettings uses it and erases it, and the
// mutex serialises both.
std::map<const STRUCT_SEL_DATA_FILE*, kelt::settings::StoredRecord> g_settings;

void ReadSettings(STRUCT_SEL_DATA_FILE* s) {
  // Defaults: the plot is shown and the time range is not kept.
  StoredSettings st{1, 0};
  {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    kelt::settings::StoredRecord& stored = g_settings[s];
    // Describes the record: the preferences file, section "KMSOpen", key "Params", its size, and
    // the byte range of each field inside StoredSettings.
    stored.Name(kelt::lib::PreferencesIniPath(), "KMSOpen", "Params", sizeof st);
    stored.SetFields({{offsetof(StoredSettings, showPlot), sizeof st.showPlot},
                      {offsetof(StoredSettings, keepTimeRange), sizeof st.keepTimeRange}});
    // Not read: the dialog starts from the defaults, which are stored only
    // where the file holds no settings.
    stored.Read(&st);
  }
  // The values are copied into the dialog state after the lock is released; only the map needs the
  // lock.
  s->showPlot = st.showPlot;
  s->keepTimeRange = st.keepTimeRange;
}

void WriteSettings(const STRUCT_SEL_DATA_FILE* s) {
  // If the state has no record, nothing is written, for example when ReadSettings never ran.
  // Erasing the record makes a second call do nothing.
  StoredSettings st{s->showPlot, s->keepTimeRange};
  std::lock_guard<std::mutex> lock(g_settingsLock);
  auto it = g_settings.find(s);
  if (it == g_settings.end()) return;
  it->second.Write(&st);
  g_settings.erase(it);
}

// A selection1 of 301 marks a scan-function selection. RefreshPlot and MakePreviewPlotRequest test
// the same code.
bool IsScanFunSelection(const STRUCT_PS* ps) { return ps && ps->selection1 == 301; }

// The plot-settings texts under the preview.
void ShowPlotTexts(STRUCT_SEL_DATA_FILE* s) {
  // type names the plotted quantity and ions names the channels or the scan-function title. Both
  // stay empty while the plot is hidden, which blanks both fields.
  std::string type, ions;
  const STRUCT_PS* ps = s->plotSelection;
  if (s->showPlot && ps && s->workFile) {
    // selection1 codes: 0 is RIC, 1 is the mass list, 2 is base-peak intensity and 3 is the
    // base-peak ion. Codes from 4 up pick extra column code-4, bounded by MS_MAX_EXTRA_COLUMNS and
    // the file's extraColumnCount. For example, code 5 with 3 extra columns shows column 1's name,
    // up to 14 units.
    const int dataType = ps->selection1;
    if (dataType == 1) {
      char text[420] = {};
      if (FormatMassListText(text, &ps->massList, kelt::wff::MassDecimals(s->workFile))) type = std::string(text) + " Ions";
    } else if (dataType == 0) {
      type = "RIC";
    } else if (dataType == 2) {
      type = "Intensity of Base Peak";
    } else if (dataType == 3) {
      type = "Base Peak Ion";
    } else if (dataType >= 4 && dataType < 4 + MS_MAX_EXTRA_COLUMNS &&
               dataType - 4 < s->workFile->msInfo.extraColumnCount) {
      type = Narrow(s->workFile->msInfo.extraColumnNames[dataType - 4], 14);
    }
  }
  // Unlike type, the ions text needs only a plot selection, not a previewed work file.
  if (s->showPlot && ps) {
    if (IsScanFunSelection(ps)) {
      char title[121] = {};
      SCAN_FUN_GetPlotTitle(s->workFile, &ps->massList, ps->scanFuns, title, 120);
      ions = title;
    } else {
      char text[400] = {};
      if (FormatChanList(text, &ps->chanList)) ions = text;
    }
  }
  SetText(s, IDC_SDF_PLOT_TYPE_TEXT, type);
  SetText(s, IDC_SDF_PLOT_SCANS_TEXT, ions);
}

// Frees the previewed work file and returns the dialog to the no-file state: fields blank, plot
// empty, Open and plot buttons disabled. busy is raised during this so that notifications these
// changes cause are ignored by SelectionChanged and the parent watcher.
void ClearPreview(STRUCT_SEL_DATA_FILE* s, bool forceNameBox) {
  if (s->workFile) FreeWorkFileStruct(s->workFile);
  s->workFile = nullptr;
  s->previewedPath[0] = 0;
  s->previewValid = 0;
  s->busy = 1;
  SendMessageA(Item(s, IDC_SDF_PLOT), OPM_NOPLOTDATA, 0, 0);
  for (int id : kInfoFields) SetText(s, id, "");
  // Unless forced, the name box is left alone while it has the focus, so text the user is typing
  // survives.
  if (!s->nameBoxFocused || forceNameBox) kit::ResetNameBox(s->commonDialog);
  for (int id : {IDC_SDF_OPEN, IDC_SDF_PLOT_TYPE, IDC_SDF_PLOT_SCANS, IDC_SDF_KEEP_RANGE}) Enable(s, id, false);
  SetText(s, IDC_SDF_PLOT_TYPE_TEXT, "");
  SetText(s, IDC_SDF_PLOT_SCANS_TEXT, "");
  s->busy = 0;
}

// Needs s->workFile to be non-null. The file name shown is displayName when it is set, otherwise
// filePath, passed through KELT_TruncateFilenameString with 20.
void FillInfo(STRUCT_SEL_DATA_FILE* s) {
  STRUCT_WORK_FILE* wf = s->workFile;
  char buf[300] = {};
  KELT_TruncateFilenameString(wf->displayName[0] ? wf->displayName : wf->filePath, 20, buf);
  SetText(s, IDC_SDF_FILE, buf);
  std::string type;
  char name[260] = {};
  // The data type is the instrument name from the module configuration, with PROFILE or CENTROID
  // appended for MS kinds. It stays empty when no configuration or name is found.
  if (HMODULECONFIG config = GetModuleConfig(MODULE_CONFIG_INSTRUMENT, wf->fileType))
    if (GetModuleConfigString(config, MODULE_CONFIG_NAME_ITEM, name)) type = name;
  if (IsMSKind(wf)) type += wf->profile ? " PROFILE" : " CENTROID";
  SetText(s, IDC_SDF_DATA_TYPE, type);
  char date[40] = {}, time[40] = {};
  KELT_FormatDateTime(static_cast<int16_t>(wf->month), static_cast<int16_t>(wf->day), static_cast<int16_t>(wf->year),
                      static_cast<int16_t>(wf->hour), static_cast<int16_t>(wf->minute), date, time);
  SetText(s, IDC_SDF_INJECT_DATE, std::string(date) + " " + time);
  std::snprintf(buf, sizeof buf, "%s - %s min", kelt::numbers::FormatPlainNumber("%.3f", wf->startTime).c_str(),
                kelt::numbers::FormatPlainNumber("%.3f", wf->endTime).c_str());
  SetText(s, IDC_SDF_RUN_TIME, buf);
  // sampleName and operatorName may fill their arrays without a terminator, so strnlen bounds each
  // one by its array size.
  SetText(s, IDC_SDF_SAMPLE, std::string(wf->sampleName, strnlen(wf->sampleName, sizeof wf->sampleName)));
  SetText(s, IDC_SDF_OPERATOR, std::string(wf->operatorName, strnlen(wf->operatorName, sizeof wf->operatorName)));
  SetText(s, IDC_SDF_NOTES, Narrow(wf->msInfo.description, 256));
  std::snprintf(buf, sizeof buf, "%lu - %lu", static_cast<unsigned long>(wf->msInfo.firstScan),
                static_cast<unsigned long>(wf->msInfo.lastScan));
  SetText(s, IDC_SDF_SCAN_RANGE, buf);
  char tic[64] = {};
  KELT_FormatIntensityI64(static_cast<int64_t>(wf->msInfo.maxTic), tic);
  std::snprintf(buf, sizeof buf, "%s at %lu", tic, static_cast<unsigned long>(wf->msInfo.maxTicScan));
  SetText(s, IDC_SDF_MAX_RIC, buf);
  int counts[6] = {};
  const kelt::dlg::ResultCountsState results = kelt::dlg::ReadResultCountsState(wf, counts);
  if (results == kelt::dlg::kOlderResults) {
    SetText(s, IDC_SDF_ID_MISS_FAIL, "NEED UPDATE");
    SetText(s, IDC_SDF_TIC_UNKN_DUP, "NEED UPDATE");
  } else if (results == kelt::dlg::kResultsRead) {
    // By their labels, counts 0 to 2 are identified, missing and failed. The second line shows
    // indices 3, 5 and 4 in the TIC, unknown and duplicate order.
    std::snprintf(buf, sizeof buf, "%d,  %d,  %d", counts[0], counts[1], counts[2]);
    SetText(s, IDC_SDF_ID_MISS_FAIL, buf);
    std::snprintf(buf, sizeof buf, "%d,  %d,  %d", counts[3], counts[5], counts[4]);
    SetText(s, IDC_SDF_TIC_UNKN_DUP, buf);
  } else {
    const char* said = results == kelt::dlg::kResultsUnread ? kelt::dlg::kResultsUnreadable : "NO RESULTS";
    SetText(s, IDC_SDF_ID_MISS_FAIL, said);
    SetText(s, IDC_SDF_TIC_UNKN_DUP, said);
  }
  // Posting OFDM_REFRESH makes RefreshPlot run after the current handler returns, with the new
  // work file already in place.
  PostMessageA(s->hookDialog, OFDM_REFRESH, 0, 0);
}

// Why a file cannot be taken, or null when it can.
const char* Refusal(const STRUCT_SEL_DATA_FILE* s, const STRUCT_WORK_FILE* wf) {
  if (!IsMSKind(wf)) return "This is not a MS Data File.";
  if (s->sdsOnly && !kelt::dlg::openkit::IsSdsFile(wf)) return "This is not a SDS file.";
  if (!s->sdsOnly && kelt::dlg::openkit::IsSdsFile(wf)) return "This is a SDS file.";
  const bool centroid = s->centroidOnly && !s->profileOnly, profile = s->profileOnly && !s->centroidOnly;
  if (centroid && wf->profile) return "This is not a centroid file.";
  if (profile && wf->centroid) return "This is not a profile file.";
  if (s->resultsRequired) {
    int counts[6] = {};
    const kelt::dlg::ResultCountsState results = kelt::dlg::ReadResultCountsState(wf, counts);
    // Results that could not be read are not said to be missing.
    if (results == kelt::dlg::kResultsUnread) return "The file's results could not be read.";
    // Older-format results and absent results both end up here.
    if (results != kelt::dlg::kResultsRead) return "This file does not contain current results.";
  }
  return nullptr;
}

// Does nothing for a null path or for the path already previewed, compared case-insensitively.
// Otherwise it reads the file, refuses it with a message, or makes it the preview.
void CheckAndPreview(STRUCT_SEL_DATA_FILE* s, const char* path, bool writeNameBox) {
  if (!path || _stricmp(path, s->previewedPath) == 0) return;
  // Typing on in the name box names the same refused file again and again.
  if (s->refusedPath[0] && _stricmp(path, s->refusedPath) == 0) return;
  // A different path forgets the last refusal, so going back to a refused file later warns again.
  s->refusedPath[0] = 0;
  STRUCT_WORK_FILE* wf = nullptr;
  // made is negative when reading failed. It is 0 when the file is missing or does not verify as a
  // data file, and those cases pass silently.
  const int32_t made = FileExists(path) && VerifyDataFile(nullptr, path, 1) ? MakeWorkFileStructRead(path, 0, &wf) : 0;
  if (!wf) {
    if (s->previewValid) ClearPreview(s, false);
    // A file that could not be read is said so, never passed over as no data file.
    if (made < 0) {
      CopyPath(s->refusedPath, path);
      MessageBoxA(GetActiveWindow(), "The file could not be read.", path, MB_OK | MB_ICONINFORMATION);
    }
    return;
  }
  if (const char* why = Refusal(s, wf)) {
    FreeWorkFileStruct(wf);
    CopyPath(s->refusedPath, path);
    MessageBoxA(GetActiveWindow(), why, path, MB_OK | MB_ICONINFORMATION);
    if (s->previewValid) ClearPreview(s, false);
    return;
  }
  // From here the preview owns wf. ClearPreview, a later replacement or CloseHook frees it.
  if (s->workFile) FreeWorkFileStruct(s->workFile);
  s->workFile = wf;
  // The work file's own path is stored, not the given string, so the comparison at the top of this
  // function uses that form.
  CopyPath(s->previewedPath, wf->filePath);
  s->previewValid = 1;
  Enable(s, IDC_SDF_OPEN, true);
  // busy covers CDM_SETCONTROLTEXT, so the selection change it raises does not re-enter
  // SelectionChanged.
  if (writeNameBox) {
    s->busy = 1;
    SendMessageA(s->commonDialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(s->previewedPath));
    s->busy = 0;
  }
  Enable(s, IDC_SDF_KEEP_RANGE, s->showPlot != 0);
  if (!s->sdsOnly) {
    Enable(s, IDC_SDF_PLOT_TYPE, s->showPlot != 0);
    Enable(s, IDC_SDF_PLOT_SCANS, s->showPlot != 0);
  }
  FillInfo(s);
}

// The plot's current time range is saved first, whenever the control answers nonzero, so Keep Time
// Range can apply it to the next file. The NOREPAINT 1 and 0 messages bracket the clear and the
// reload so the plot is not repainted in between.
void RefreshPlot(STRUCT_SEL_DATA_FILE* s) {
  HWND plot = Item(s, IDC_SDF_PLOT);
  double range[3] = {};
  if (SendMessageA(plot, OPM_GETTIMERANGE, 1, reinterpret_cast<LPARAM>(range))) {
    s->keptStart = range[0];
    s->keptEnd = range[1];
  }
  ShowPlotTexts(s);
  if (!s->showPlot) {
    SendMessageA(plot, OPM_NOPLOTDATA, 0, 0);
    return;
  }
  SendMessageA(plot, OPM_DISPLAYNOREPAINT, 1, 0);
  SendMessageA(plot, OPM_NOPLOTDATA, 0, 0);
  if (s->previewValid && IsMSKind(s->workFile) && s->plotSelection) {
    STRUCT_PS* ps = s->plotSelection;
    int16_t dataType = 0;
    // With a scan-function selection that has functions, the plot kind is 301. Channel kinds 0 and
    // 2 plot by mass type. Anything else is replaced with a fresh TIC selection; if none can be
    // made, the old selection's mass type is used.
    if (IsScanFunSelection(ps) && ps->scanFuns) {
      dataType = 301;
    } else if (!IsScanFunSelection(ps) && (ps->chanList.kind == 0 || ps->chanList.kind == 2)) {
      dataType = KELT_GetDataTypeFromMassType(ps->massList.kind);
    } else {
      if (STRUCT_PS* tic = KELT_PS_MakeTIC()) {
        KELT_PS_Free(s->plotSelection);
        s->plotSelection = ps = tic;
      }
      dataType = KELT_GetDataTypeFromMassType(ps->massList.kind);
    }
    // A null request leaves the plot empty. The request comes from AllocBlock and is released with
    // FreeBlock once SendMessageA returns.
    if (auto* request = kelt::dlg::MakePreviewPlotRequest(s->previewedPath, ps, dataType,
                                                          static_cast<int16_t>(ps->selection2), s->keepTimeRange,
                                                          s->keptStart, s->keptEnd)) {
      SendMessageA(plot, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(request));
      FreeBlock(request);
    }
  }
  SendMessageA(plot, OPM_DISPLAYNOREPAINT, 0, 0);
}

// "run" is the same file-type key that Dlg_SelectDataFile passes to SetDefaultFolderForType.
std::string RecentPath(int n) { return kelt::dlg::openkit::RecentPath("run", n); }

void ShowRecentMenu(STRUCT_SEL_DATA_FILE* s) {
  kelt::dlg::openkit::ShowRecentMenu(&s->recentMenu, s->hookDialog, "run", SDF_RECENT_MOST, IDC_SDF_RECENT_FIRST);
}

// OFDM_SELCHANGE: the name or selection may name another file now.
void SelectionChanged(STRUCT_SEL_DATA_FILE* s) {
  // Changes caused by the dialog itself arrive while busy is set and are ignored.
  if (s->busy) return;
  s->busy = 1;
  // The name as typed, joined to the folder: the common dialog's own full
  // path would already carry the default extension.
  char folder[260] = {}, typed[260] = {};
  // The folder and the typed name come from the common dialog and are forced to end within their
  // 260-byte buffers.
  SendMessageA(s->commonDialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
  SendMessageA(s->commonDialog, CDM_GETSPEC, sizeof typed, reinterpret_cast<LPARAM>(typed));
  folder[259] = typed[259] = 0;
  std::string p = typed;
  while (!p.empty() && p.back() == ' ') p.pop_back();
  while (!p.empty() && p.front() == ' ') p.erase(p.begin());
  // A name with no drive letter and no leading backslash is joined to the folder with one
  // backslash. For example, folder "C:\Data" and typed " run1.xms " give "C:\Data\run1.xms".
  if (!p.empty() && !(p.size() > 1 && p[1] == ':') && p[0] != '\\') {
    std::string f = folder;
    if (!f.empty() && f.back() != '\\') f += '\\';
    p = f + p;
  }
  // Paths over 255 characters are treated as empty. Empty paths and any name containing '*' clear
  // the preview instead.
  if (p.size() > 255) p.clear();
  if (p.empty() || p[0] == '*' || p.find_last_of('*') != std::string::npos) {
    s->busy = 0;
    if (s->previewValid) ClearPreview(s, false);
    return;
  }
  // SplitFilePath overwrites folder here; only ext is used below.
  char name[260], ext[260];
  SplitFilePath(p.c_str(), folder, name, ext);
  const int filter = static_cast<int>(SendMessageA(GetDlgItem(s->commonDialog, cmb1), CB_GETCURSEL, 0, 0));
  // True when the typed extension is a proper, case-insensitive prefix of the candidate. For
  // example, ".x" completes ".xms" by appending "ms". An empty extension completes every
  // candidate, while a full ".xms" completes none.
  auto completes = [&](const char* candidate) {
    const size_t typed = std::strlen(ext);
    return typed < std::strlen(candidate) && _strnicmp(ext, candidate, typed) == 0;
  };
  // With the ?MS filter, .xms is tried before .kms and the first completed name that exists is
  // taken. Its extension without the dot becomes the default. The XMS and KMS filters complete
  // without checking that the file exists, and other filters keep the name as typed.
  if (filter == 0) {
    for (const char* candidate : {".xms", ".kms"}) {
      if (!completes(candidate)) continue;
      const std::string whole = p + (candidate + std::strlen(ext));
      if (FileExists(whole.c_str())) {
        p = whole;
        SendMessageA(s->commonDialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(candidate + 1));
        break;
      }
    }
  } else if (filter == 1 || filter == 2) {
    const char* candidate = filter == 1 ? ".xms" : ".kms";
    if (completes(candidate)) p += candidate + std::strlen(ext);
  }
  s->busy = 0;
  // A name being typed is left as typed: written into the box that has
  // the focus, the previewed path would move the caret and take the keys
  // that follow.
  CheckAndPreview(s, p.c_str(), !s->nameBoxFocused);
}

// Runs after WM_INITDIALOG because InitHook posts OFDM_LAYOUT. It hides the common OK button by
// giving it zero size and moves Cancel into the placeholder's rectangle, raising it to the top. It
// narrows lst2 only when it would still have a positive width.
void Layout(STRUCT_SEL_DATA_FILE* s) {
  HWND common = s->commonDialog;
  auto rectIn = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // Maps a screen rectangle into the common dialog's client coordinates, the frame that
    // MoveWindow uses for that dialog's children.
    MapWindowPoints(nullptr, common, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  if (HWND ok = GetDlgItem(common, IDOK)) MoveWindow(ok, 0, 0, 0, 0, FALSE);
  HWND place = Item(s, IDC_SDF_CANCEL_PLACE);
  HWND cancel = GetDlgItem(common, IDCANCEL);
  if (place && cancel) {
    const RECT r = rectIn(place);
    MoveWindow(place, 0, 0, 0, 0, FALSE);
    MoveWindow(cancel, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    SetWindowPos(cancel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  HWND list = GetDlgItem(common, lst2);
  HWND group = Item(s, IDC_SDF_INFO_GROUP);
  if (list && group) {
    const RECT l = rectIn(list), g = rectIn(group);
    // For example, a list at left 10 with the group at left 300 gets width 280.
    if (g.left - 10 > l.left) MoveWindow(list, l.left, l.top, g.left - 10 - l.left, l.bottom - l.top, TRUE);
  }
  InvalidateRect(common, nullptr, TRUE);
}

// lCustData carries the state set up by Dlg_SelectDataFile. AttachHook must come first so that
// State works. Settings are read before the plot texts and check boxes that show them.
void InitHook(HWND hook, OPENFILENAMEA* ofn) {
  auto* s = reinterpret_cast<STRUCT_SEL_DATA_FILE*>(ofn->lCustData);
  s->request = ofn;
  kelt::dlg::openkit::AttachHook(s, hook, SelectDataFileParentProc, kProp);
  s->keptStart = s->keptEnd = 0.0;
  // Gives the plot control the name under which it keeps its preferences for this dialog.
  SendMessageA(Item(s, IDC_SDF_PLOT), OPM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("SelKMSDlgChroChroPrefs"));
  if (s->sdsOnly) {
    Enable(s, IDC_SDF_PLOT_TYPE, false);
    Enable(s, IDC_SDF_PLOT_SCANS, false);
  }
  ReadSettings(s);
  ShowPlotTexts(s);
  CheckDlgButton(hook, IDC_SDF_SHOW_PLOT, s->showPlot ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hook, IDC_SDF_KEEP_RANGE, s->keepTimeRange ? BST_CHECKED : BST_UNCHECKED);
  const char* bottom = nullptr;
  if (s->sdsOnly) bottom = "SELECT SDS FILE ONLY";
  else if (s->centroidOnly && !s->profileOnly) bottom = "SELECT CENTROID FILE ONLY";
  else if (s->profileOnly && !s->centroidOnly) bottom = "SELECT PROFILE FILE ONLY";
  if (bottom) SetText(s, IDC_SDF_BOTTOM_LINE, bottom);
  else MoveWindow(Item(s, IDC_SDF_BOTTOM_LINE), 0, 0, 0, 0, FALSE);
  ClearPreview(s, false);
  PostMessageA(hook, OFDM_LAYOUT, 0, 0);
}

// Runs on WM_DESTROY. The property is removed first, so later messages find no state. The freed
// members are set to null so the frees after GetOpenFileNameA do nothing.
void CloseHook(STRUCT_SEL_DATA_FILE* s, HWND hook) {
  RemovePropA(hook, kProp);
  WriteSettings(s);
  if (s->plotSelection) KELT_PS_Free(s->plotSelection);
  s->plotSelection = nullptr;
  if (s->workFile) FreeWorkFileStruct(s->workFile);
  s->workFile = nullptr;
  if (s->recentMenu) DestroyMenu(s->recentMenu);
  s->recentMenu = nullptr;
}

void HookCommand(STRUCT_SEL_DATA_FILE* s, int id) {
  // Menu ids from IDC_SDF_RECENT_FIRST+1 to +SDF_RECENT_MOST map to recent entries 1 to
  // SDF_RECENT_MOST. For example, FIRST+2 previews RecentPath(2).
  if (id > IDC_SDF_RECENT_FIRST && id <= IDC_SDF_RECENT_FIRST + SDF_RECENT_MOST) {
    const std::string path = RecentPath(id - IDC_SDF_RECENT_FIRST);
    if (!path.empty()) CheckAndPreview(s, path.c_str(), true);
    return;
  }
  switch (id) {
    case IDC_SDF_RECENT: ShowRecentMenu(s); break;
    case IDC_SDF_SHOW_PLOT:
      s->showPlot = IsDlgButtonChecked(s->hookDialog, IDC_SDF_SHOW_PLOT) == BST_CHECKED ? 1 : 0;
      if (!s->sdsOnly) {
        Enable(s, IDC_SDF_PLOT_TYPE, s->showPlot && s->previewValid);
        Enable(s, IDC_SDF_PLOT_SCANS, s->showPlot && s->previewValid);
      }
      // Keep Time Range means something only while a previewed file is plotted.
      Enable(s, IDC_SDF_KEEP_RANGE, s->showPlot && s->previewValid);
      RefreshPlot(s);
      break;
    case IDC_SDF_KEEP_RANGE: {
      s->keepTimeRange = IsDlgButtonChecked(s->hookDialog, IDC_SDF_KEEP_RANGE) == BST_CHECKED ? 1 : 0;
      // Unchecking redraws the plot over the file's full range. Checking takes effect at the next
      // refresh.
      if (!s->keepTimeRange && s->showPlot) RefreshPlot(s);
      break;
    }
    // previewValid is cleared so the CDN_FILEOK handler does not copy the path again. Posting IDOK
    // then closes the common dialog.
    case IDC_SDF_OPEN:
      if (!s->previewValid) break;
      s->accepted = 1;
      CopyPath(s->path, s->previewedPath);
      s->previewValid = 0;
      PostMessageA(s->commonDialog, WM_COMMAND, IDOK, 0);
      break;
    case IDC_SDF_PLOT_TYPE: {
      if (!s->previewValid || !s->workFile || !s->plotSelection) break;
      // The code starts at 1, the mass-list code, and is stored in selection1 only when the
      // data-type dialog returns true.
      int16_t code = 1;
      if (Dlg_EditDataType(&s->plotSelection->massList, &code, s->workFile)) {
        s->plotSelection->selection1 = static_cast<uint16_t>(code);
        RefreshPlot(s);
      }
      break;
    }
    case IDC_SDF_PLOT_SCANS: {
      if (!s->previewValid || !s->workFile) break;
      STRUCT_PS* chosen = nullptr;
      // chosen belongs to this code. It replaces the selection only when KELT_PS_Compare returns
      // false; otherwise it is freed.
      if (Dlg_SelectScanFuns(s->workFile, s->plotSelection, &chosen) && chosen) {
        if (!KELT_PS_Compare(s->plotSelection, chosen)) {
          KELT_PS_Free(s->plotSelection);
          s->plotSelection = chosen;
          RefreshPlot(s);
        } else {
          KELT_PS_Free(chosen);
        }
      }
      break;
    }
    case KELT_HELP_BUTTON_ID: KELT_ShowHelpTopic(106, 1); break;
    default: break;
  }
}

}  // namespace

// For WM_INITDIALOG, lParam is the OPENFILENAMEA, whose lCustData carries the state.
UINT_PTR CALLBACK SelectDataFileHookProc(HWND hook, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitHook(hook, reinterpret_cast<OPENFILENAMEA*>(lParam));
    return 1;
  }
  STRUCT_SEL_DATA_FILE* s = State(hook);
  if (!s) return 0;
  switch (msg) {
    case OFDM_LAYOUT: Layout(s); return 1;
    case OFDM_REFRESH: RefreshPlot(s); return 1;
    case OFDM_SELCHANGE: SelectionChanged(s); return 1;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const OFNOTIFYA*>(lParam);
      if (!nm) return 0;
      kelt::dlg::openkit::PreviewNotify(s, hook, nm->hdr.code, ClearPreview, CheckAndPreview);
      // When the common dialog accepts on its own, for example on Enter in the name box, the
      // result is the previewed path rather than the typed text. Returning 0 lets the dialog
      // close.
      if (nm->hdr.code == CDN_FILEOK) {
        if (!s->accepting && s->previewValid && s->previewedPath[0]) {
          CopyPath(s->path, s->previewedPath);
          s->accepting = 1;
          s->accepted = 1;
        }
      }
      s->accepting = 0;
      return 0;
    }
    case WM_COMMAND:
      // HIWORD 0 covers menu picks from the recent-files menu; BN_CLICKED covers the buttons.
      if (HIWORD(wParam) == 0 || HIWORD(wParam) == BN_CLICKED) HookCommand(s, LOWORD(wParam));
      return 1;
    case WM_CONTEXTMENU:
      kelt::dlg::openkit::ContextHelp(hook, lParam, 106);
      return 1;
    case WM_CHAR:
      // Escape first goes to the plot. If the plot ends a drag, 0 is returned.
      if (wParam == VK_ESCAPE && SendMessageA(Item(s, IDC_SDF_PLOT), OPM_ESCAPETRACKING, 0, 0)) return 0;
      return 1;
    case WM_DESTROY: CloseHook(s, hook); return 0;
    default: return 0;
  }
}

// The subclassed common dialog finds the same state through kProp. Its command callback does
// nothing while busy is set.
LRESULT CALLBACK SelectDataFileParentProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  STRUCT_SEL_DATA_FILE* s = State(dialog);
  return kelt::dlg::openkit::ParentProc(
      dialog, msg, wParam, lParam, s ? s->previousProc : nullptr, kProp, true, [s](int id, int code) {
        if (s->busy) return;
        // Cancel first ends a drag on the preview plot.
        if (id == IDCANCEL) SendMessageA(GetDlgItem(s->hookDialog, IDC_SDF_PLOT), OPM_ESCAPETRACKING, 0, 0);
        else kelt::dlg::openkit::WatchParentCommand(s, id, code, ClearPreview);
      });
}

namespace kelt::dlg {

// The given range is used only when keepRange is set and both ends are nonzero; InitHook starts
// both at 0.0. For example, keeping 2.5 to 10.0 plots only that span. The caller frees the result
// with FreeBlock.
STRUCT_OPLOT_DISPLAY_FILE* MakePreviewPlotRequest(const char* path, const STRUCT_PS* ps, int16_t plotKind,
                                                  int16_t subKind, bool keepRange, double keptStart, double keptEnd) {
  auto* request = static_cast<STRUCT_OPLOT_DISPLAY_FILE*>(AllocBlock(sizeof(STRUCT_OPLOT_DISPLAY_FILE)));
  if (!request) return nullptr;
  request->useFirstFreeSlot = 0;
  request->slot = 0;
  if (keepRange && keptStart != 0.0 && keptEnd != 0.0) {
    request->useGivenRange = 1;
    request->rangeStart = keptStart;
    request->rangeEnd = keptEnd;
  }
  CopyPath(request->path, path);
  request->plotKind = plotKind;
  request->plotSubKind = subKind;
  request->chanList = ps->chanList;
  request->massList = ps->massList;
  // For the scan-function code, the request is rewritten to the mass type's plot kind with a
  // merged channel list.
  if (plotKind == 301) {
    // The file's own scan functions are plotted merged when the copy fails.
    request->plotKind = KELT_GetDataTypeFromMassType(ps->massList.kind);
    KELT_InitMergedChanList(&request->chanList);
  }
  return request;
}

// Reads the fixed-size header of the "MSResults:h4" section. A short read gives false. Each of the
// six counts is a 16-bit value at its kStepCountOffsets entry, copied with memcpy because it may
// be unaligned, then widened to int.
bool ReadResultCounts(const char* path, int counts[6]) {
  if (!path || !counts || !KELT_HaveCurrentResults(path)) return false;
  HSECTION section = OpenSectionReadOnly(path, "MSResults:h4", nullptr);
  if (!section) return false;
  uint8_t header[kelt::results::kHeaderSize] = {};
  const bool ok = ReadSection(section, header, sizeof header) == sizeof header;
  CloseReadSection(section);
  if (!ok) return false;
  for (int i = 0; i < 6; ++i) {
    int16_t v = 0;
    std::memcpy(&v, header + kelt::results::kStepCountOffsets[i], sizeof v);
    counts[i] = v;
  }
  return true;
}

// Finding any one of these three section names is enough.
bool ResultsMayBeThere(const char* path) {
  if (!path) return false;
  for (const char* name : {"MSResults:h4", "MSResults:h3", "TolmarResults:h2"})
    if (SectionThere(path, name) != 0) return true;
  return false;
}

// The outcomes are no results, results unread, older format, or counts read. FillInfo and Refusal
// each act on all four.
ResultCountsState ReadResultCountsState(const STRUCT_WORK_FILE* wf, int counts[6]) {
  // Only a sectioned file holds results; a raw run has no sections to ask about.
  if (!wf || !counts || !wf->sectioned) return kNoResults;
  const char* path = wf->filePath;
  kelt::results::ResultsFacts facts;
  // No results section read: none only when none is there.
  if (!kelt::results::ReadResultsFacts(path, &facts)) return ResultsMayBeThere(path) ? kResultsUnread : kNoResults;
  if (facts.format < kelt::results::kCurrentFormat) return kOlderResults;
  // A format newer than kCurrentFormat is treated like no results.
  if (facts.format != kelt::results::kCurrentFormat) return kNoResults;
  // Current results read once already: counts that do not come could not be read.
  return ReadResultCounts(path, counts) ? kResultsRead : kResultsUnread;
}

}  // namespace kelt::dlg

// path is an in and out buffer of at least 260 bytes. The function returns 1 only when a file was
// accepted and still exists, and on every path frees what it allocated.
int16_t Dlg_SelectDataFile(HWND owner, char* path, const char* initialFolder, int16_t centroidOnly,
                           int16_t profileOnly, int16_t resultsRequired, int16_t sdsOnly) {
  if (!path) return 0;
  AddResources();
  auto* scratch = static_cast<kelt::dlg::openkit::OpenNames*>(AllocBlock(sizeof(kelt::dlg::openkit::OpenNames)));
  auto* ofn = static_cast<OPENFILENAMEA*>(AllocBlock(sizeof(OPENFILENAMEA)));
  auto* s = static_cast<STRUCT_SEL_DATA_FILE*>(AllocBlock(sizeof(STRUCT_SEL_DATA_FILE)));
  STRUCT_PS* ps = KELT_PS_MakeTIC();
  auto freeAll = [&] {
    if (ps) KELT_PS_Free(ps);
    FreeBlock(scratch);
    FreeBlock(ofn);
    FreeBlock(s);
  };
  if (!scratch || !ofn || !s || !ps) {
    freeAll();
    return 0;
  }
  // An SDS-only dialog starts with channel kind 2, one of the kinds RefreshPlot plots by mass
  // type.
  if (sdsOnly) ps->chanList.kind = 2;
  // The initial file: the caller's, else the last one of this kind.
  const char* initial = nullptr;
  // The caller's path is used only when it has 1 to 259 characters and exists. Otherwise the last
  // file of this kind is used, if its slot is terminated within 260 bytes and the file exists.
  const size_t given = strnlen(path, 260);
  if (given > 0 && given < 260 && KELT_DoesFileExist(path)) initial = path;
  if (!initial) {
    const STRUCT_LAST_FILES* last = KELT_GetKeltLastFiles();
    const char* slot = sdsOnly ? last->dataFile2 : last->dataFile;
    if (slot[0] && std::memchr(slot, 0, 260) && KELT_DoesFileExist(slot)) initial = slot;
  }
  if (initial) {
    char name[260], ext[260];
    SplitFilePath(initial, scratch->folder, name, ext);
    const size_t n = std::strlen(scratch->folder);
    if (n > 0) scratch->folder[n - 1] = 0;
    CopyPath(scratch->file, (std::string(name) + ext).c_str());
    CopyPath(s->path, initial);
  } else {
    if (initialFolder) CopyPath(scratch->folder, initialFolder);
    else GetProgramDirectory(scratch->folder);
    // With no initial file, the folder comes from the caller or the program directory, and the
    // name is a wildcard.
    CopyPath(scratch->file, "*.?ms");
  }
  const char* caption = "Select MS Data File";
  if (sdsOnly) caption = "Select SDS MS Data File";
  else if (centroidOnly && !profileOnly) caption = "Select Centroid MS Data File";
  else if (profileOnly && !centroidOnly) caption = "Select Profile MS Data File";
  CopyPath(scratch->caption, caption);
  CopyPath(scratch->defExt, "xms");
  // PrepareOpen ties the hook procedure, the template and s, passed as lCustData, into ofn.
  if (!kelt::dlg::openkit::PrepareOpen(ofn, scratch, owner, SEL_DATA_FILE_FILTER_STRING, SelectDataFileHookProc, SEL_DATA_FILE_TEMPLATE,
                                       reinterpret_cast<LPARAM>(s))) {
    freeAll();
    return 0;
  }
  s->owner = owner;
  s->centroidOnly = centroidOnly;
  s->profileOnly = profileOnly;
  s->resultsRequired = resultsRequired;
  s->sdsOnly = sdsOnly;
  s->plotSelection = ps;
  ps = nullptr;  // the hook frees it when it closes
  // The return value is not used; acceptance is read from s->accepted, which the hook sets.
  GetOpenFileNameA(ofn);
  if (s->plotSelection) KELT_PS_Free(s->plotSelection);  // the hook never started
  if (s->workFile) FreeWorkFileStruct(s->workFile);
  s->plotSelection = nullptr;
  s->workFile = nullptr;
  int16_t result = 0;
  // On success the path is recorded as the last file of its kind and sets the default folder for
  // "run" files.
  if (s->accepted && s->path[0] && FileExists(s->path)) {
    CopyPath(path, s->path);
    STRUCT_LAST_FILES* last = KELT_GetKeltLastFiles();
    CopyPath(sdsOnly ? last->dataFile2 : last->dataFile, path);
    SetDefaultFolderForType(path, "run");
    result = 1;
  }
  freeAll();
  return result;
}

// The same dialog with the SDS-only limit off.
int16_t Dlg_SelectKMSFile(HWND owner, char* path, const char* initialFolder, int16_t centroidOnly, int16_t profileOnly,
                          int16_t resultsRequired) {
  return Dlg_SelectDataFile(owner, path, initialFolder, centroidOnly, profileOnly, resultsRequired, 0);
}
