/*
 * Holds the state and the shared steps of the multiple-files dialog, which its dialog, row and
 * preview sources all include. One STRUCT_MULT_FILES_DLG block per dialog is reached from a window
 * through the "D" property (Of), and every step takes it as Ctx*. Item, Enable and SetText all
 * address controls of the child template. The caller's rows and the rowFiles array run in parallel
 * by index: each row owns its scanFuns block, and the context owns each row's work file. The
 * preview keeps its own work file and selection beside them, so adding a previewed file puts a
 * copy of it into a row rather than moving it.
 */
#pragma once
// The multiple-files dialog's parts, shared by its files: the dialog's state
// and the steps over it (multiple_files_dialog.cpp: settings, the row strip,
// set-up, layout and the hook; multiple_files_rows.cpp: rows and row edits;
// multiple_files_preview.cpp: the preview of the file under the cursor).
// Private to the dialog.
#include "dialogs/multiple_files_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/data_file_checks.h"
#include "common/data_file_utils.h"
#include "common/display_helpers.h"
#include "common/library_state.h"
#include "common/log_text_files.h"
#include "common/number_format.h"
#include "common/plot_titles.h"
#include "common/preference_records.h"
#include "common/scan_fun_info.h"
#include "common/settings_records.h"
#include "common/work_file_facts.h"
#include "dialogs/data_file_open_dialog.h"
#include "dialogs/data_type_dialogs.h"
#include "dialogs/scan_function_dialogs.h"
#include "dialogs/select_channel_dialog.h"
#include "dialogs/text_lines.h"
#include "lumak32/lumak32.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_controls.h"
#include "orvik32/orvik32_dialogs.h"
#include "quorna/quorna.h"
#include "ss32d25/ss32d25.h"
#include "uikit/dialog_frame.h"
#include "uikit/open_dialog_kit.h"
#include "uikit/overlay_messages.h"
#include "ulbrec32/file_paths.h"
#include "win/win_crt.h"
#include "win/win_gdi.h"
#include "win/win_menus.h"
#include "win/win_profile.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace kelt::multfiles {

inline constexpr const char* kProp = "D";
// Pairs of a shown name and its patterns, each part ended by "|"; the shown names repeat their
// patterns in parentheses, which is the form FileTypePattern reads back from the selected type's
// text.
inline constexpr const char* kFilter =
    "Data Files (*.KMS, *.XMS, *.RUN, *.MS)|*.KMS;*.XMS;*.RUN;*.MS|XMS Files (*.XMS)|*.XMS|KMS Files (*.KMS)|*.KMS|"
    "MS Files (*.MS)|*.MS|RUN Files (*.RUN)|*.RUN|All Files (*.*)|*.*|";
// Said of a row's file that is there and could not be opened or read.
inline constexpr char kRowFileUnread[] = "The file could not be read.";
// The preview's value fields, which ClearPreview empties together. The labels are not among them,
// because FillInfo rewrites each label for the file's kind.
inline constexpr int kValueFields[] = {IDC_MF_FILE,     IDC_MF_DATA_TYPE,  IDC_MF_SAMPLE,   IDC_MF_INJECT_DATE,
                                       IDC_MF_RUN_TIME, IDC_MF_SCAN_RANGE, IDC_MF_OPERATOR, IDC_MF_NOTES,
                                       IDC_MF_MAX_RIC,  IDC_MF_RESULTS1,   IDC_MF_RESULTS2};

// The dialog's context: one zero-filled block for the dialog's life.
struct STRUCT_MULT_FILES_DLG {
  HWND owner;
  // The caller's records, edited in place. count must not exceed MULT_FILES_MOST_ROWS, the size of
  // rowFiles.
  STRUCT_MULT_FILES_ROW* rows;
  int16_t count;
  int16_t visibleRows;
  char lastDataFile[260];
  char title[101];
  int16_t firstRowFixed;
  int16_t result;
  // One work file per row at the same index, null for an empty row. It is freed when its row is
  // emptied or replaced, and it is swapped together with its row on a move.
  STRUCT_WORK_FILE* rowFiles[MULT_FILES_MOST_ROWS];
  // The previewed file's path as its work file names it. Preview compares a new path with it,
  // ignoring case, so the same file is not read twice.
  char previewPath[260];
  STRUCT_WORK_FILE* previewFile;
  // The preview's plot selection. DrawPreview may free it and put a TIC selection in its place, so
  // no copy of this pointer may be kept.
  STRUCT_PS* previewSelection;
  // 1 when the previewed file is of MS kind. It chooses which facts FillInfo writes and whether
  // the plot-type button can be enabled.
  int16_t previewIsMs;
  int16_t showPreview;
  int16_t keepTimeRange;
  int16_t autoSelect;
  // The time range last read back from the preview plot, handed to each new plot request together
  // with keepTimeRange.
  double keptStart, keptEnd;
  HWND fileDialog, child, grid;
  WNDPROC previousProc;
  HMENU recentMenu;
  HFONT fileFont;
  WNDPROC stripProc;
  int16_t stripPressed;
  int16_t insertRow;  // 1-based; -1 none
  // 1 while a previewed file is ready to be added: Preview sets it and ClearPreview clears it. It
  // gates the plot buttons and the drawing.
  int16_t pending;
  int16_t nameBoxFocused;
  // 1 only while the dialog itself writes into the file name box with CDM_SETCONTROLTEXT.
  int16_t writingName;
  int16_t forcedOk;
  // The column id and 1-based row of the cell being typed into. A column of 0 means no edit, and
  // KeyTyped then ignores keys. EditEnded reads any column other than MF_COL_TYPE as a scans
  // entry.
  int16_t editColumn, editRow;
  // The keys typed so far, kept NUL-terminated. KeyTyped stops at 200 characters, so the
  // terminator always fits.
  char typed[201];
  int16_t typedLength;
  // The dialog's size without the preview group. ResizeForPreview grows the height from this base
  // each time, so repeated toggles never add up.
  RECT laidOut;
  int previewGroupHeight;
};

using Ctx = STRUCT_MULT_FILES_DLG;

// Returns the context stored as the "D" window property, or null on a window without it.
inline Ctx* Of(HWND h) { return static_cast<Ctx*>(GetPropA(h, kProp)); }
inline HWND Item(Ctx* s, int id) { return GetDlgItem(s->child, id); }
inline void Enable(Ctx* s, int id, bool on) { EnableWindow(Item(s, id), on ? TRUE : FALSE); }
inline void SetText(Ctx* s, int id, const std::string& text) { SetDlgItemTextA(s->child, id, text.c_str()); }

// Copies at most room - 1 bytes and always terminates, so to needs room bytes; a null from gives
// an empty text. Example: with room 21, a 30-character source keeps its first 20 characters.
inline void CopyPath(char* to, const char* from, size_t room = 260) {
  const size_t n = from ? strnlen(from, room - 1) : 0;
  if (n) std::memcpy(to, from, n);
  to[n] = 0;
}

// Reads at most room UTF-16 units and stops at a zero unit. Each unit of 0x100 or above becomes
// "?", so only values below 0x100 pass through as single bytes.
inline std::string Narrow(const char16_t* text, size_t room) {
  std::string out;
  for (size_t i = 0; i < room && text[i]; ++i) out += text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  return out;
}

// Formats into a 600-byte buffer, so a longer result is cut to 599 characters rather than
// overflowing.
inline std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Printf(const char* format, ...) {
  char text[600];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The last name of a path (what follows its last "\").
inline void GetFileNameFromPath(const char* path, char* name) {
  // A path without "\" is its own name, and a null path gives an empty name. name needs 260 bytes,
  // the room CopyPath assumes.
  const char* slash = path ? std::strrchr(path, '\\') : nullptr;
  CopyPath(name, slash ? slash + 1 : path ? path : "");
}

// True for a detector file: one that is read, not of MS kind and has a channel table. Null is none
// of these.
inline bool IsChannelFile(const STRUCT_WORK_FILE* wf) { return wf && !IsMSKind(wf) && wf->channelTable; }
inline int ChannelCount(const STRUCT_WORK_FILE* wf) { return wf && wf->channelTable ? wf->channelTable->channelCount : 0; }
// The extra named columns of an MS file, which FillTypeCell lists after the four fixed plot types;
// 0 for any other file.
inline int NamedChannels(const STRUCT_WORK_FILE* wf) { return IsMSKind(wf) ? wf->msInfo.extraColumnCount : 0; }

// The file's scan functions (numbered channel entries), freed with the
// object; failed when they could not be read (then none, which is not a
// file without any).
struct ScanFuns {
  STRUCT_SCAN_FUN_INFO* all = nullptr;
  std::vector<const STRUCT_SCAN_FUN_INFO*> list;
  bool failed = false;
  // Only MS files are read, so any other file leaves the list empty and failed false. Only entries
  // of kind 1 go into list, and they point into all, so list is valid only while the object lives.
  explicit ScanFuns(const STRUCT_WORK_FILE* wf) {
    int16_t count = 0;
    if (IsMSKind(wf)) failed = PD_ReadScanFunInfoForDataFile(wf, 0, &all, &count) == SCAN_FUN_INFO_FAILED;
    for (int i = 0; all && i < count; ++i)
      if (all[i].kind == 1) list.push_back(&all[i]);
  }
  ~ScanFuns() {
    if (all) FreeBlock(all);
  }
  // A copy would free all a second time.
  ScanFuns(const ScanFuns&) = delete;
  ScanFuns& operator=(const ScanFuns&) = delete;
  // Returns the index in list of the function whose long name matches identity, ignoring case, or
  // -1 when none does.
  int Find(const char* identity) const {
    for (size_t i = 0; i < list.size(); ++i)
      if (_stricmp(list[i]->longName, identity) == 0) return int(i);
    return -1;
  }
};

// A grid selection: columns and 1-based rows, with any false when nothing is selected. Selection
// fills it already clamped to the rows in use.
struct Block {
  bool any = false;
  int col1 = 0, col2 = 0, top = 0, bottom = 0;  // 1-based rows
};

// Resources and settings.
void AddResources();
STRUCT_MULT_FILES_PARAMS DefaultParams();
// The stored settings as the dialog starts from them; a holder given
// holds them, so that its write stores only what changed since.
STRUCT_MULT_FILES_PARAMS ReadParams(kelt::settings::StoredRecord* holder = nullptr);
void WriteParams(kelt::settings::StoredRecord& holder, const STRUCT_MULT_FILES_PARAMS& p);
int16_t AutoSelectDefault();

// Rows and the selection.
void SetUnits(STRUCT_MULT_FILES_ROW& r, const STRUCT_WORK_FILE* wf);
void FreeScanFuns(STRUCT_MULT_FILES_ROW& r);
void ResetPlot(STRUCT_MULT_FILES_ROW& r, const STRUCT_WORK_FILE* wf);
void EmptyRow(Ctx* s, int i);
STRUCT_SCAN_FUN_ARRAY* OneScanFun(const STRUCT_SCAN_FUN_INFO& info);
std::string ChanListText(const STRUCT_CHAN_LIST& c);
int SetCellById(Ctx* s, int columnId, int row, const std::string& text);
int Column(Ctx* s, int id);
int SetList(Ctx* s, int columnId, int row, const std::string& items, int value);
int FillTypeCell(Ctx* s, int i);
int FillScansCell(Ctx* s, int i);
int FileColumnWidth(Ctx* s);
int FillRow(Ctx* s, int i);
void ClearRowCells(Ctx* s, int i);
Block Selection(Ctx* s);
void SelectRow(Ctx* s, int row);
void UpdateButtons(Ctx* s);
void ChooseInsertRow(Ctx* s);

// Preview.
void ShowPlotTexts(Ctx* s);
void UpdatePlotButtons(Ctx* s);
std::string FileTypePattern(Ctx* s);
void ClearPreview(Ctx* s, bool force);
void FillInfo(Ctx* s);
bool Preview(Ctx* s, const char* path, bool writeName);
void DrawPreview(Ctx* s);
void ResizeForPreview(Ctx* s);

// Row edits.
bool Refused(Ctx* s, int row);
void Refill(Ctx* s, int i);
bool PlotSettingsFit(const STRUCT_WORK_FILE* oldFile, const STRUCT_WORK_FILE* newFile, const STRUCT_MULT_FILES_ROW& r);
void AddReplace(Ctx* s, bool fromFileOk);
void ClearRows(Ctx* s);
void MoveRow(Ctx* s, bool up);
void AfterIonsEdited(STRUCT_MULT_FILES_ROW& r, const STRUCT_WORK_FILE* wf);
void EditIons(Ctx* s, int i);
void EditScans(Ctx* s, int i);
bool SettingsSuitNewFile(const STRUCT_WORK_FILE* oldFile, const STRUCT_WORK_FILE* newFile, const STRUCT_MULT_FILES_ROW& r, const STRUCT_MULT_FILES_ROW& top);
bool IsChannelType(int16_t type);
void FillRowByColumns(Ctx* s, int i, const STRUCT_MULT_FILES_ROW& top, const STRUCT_WORK_FILE* topFile, STRUCT_WORK_FILE* newFile, const Block& b);
void FillDown(Ctx* s);
void TypeChosen(Ctx* s, int i, int item);
void ScansChosen(Ctx* s, int i, int item);
char KeyChar(int vk, bool shift);
void KeyTyped(Ctx* s, int vk, bool shift);
void EditEnded(Ctx* s);

// Row strip, set-up, layout, close.
int HighlightedRow(Ctx* s);
LRESULT CALLBACK StripProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void FitFileTexts(Ctx* s);
void SetUpGrid(Ctx* s);
void Layout(Ctx* s);
void CloseChild(Ctx* s, HWND child);
std::string RecentPath(int n);
std::string FirstRecentRun();
void ShowRecentMenu(Ctx* s);
void OpenStep(Ctx* s, bool okForm);
void NameChanged(Ctx* s);
void ChildCommand(Ctx* s, int id);
void CommonDialogCommand(Ctx* c, HWND d, int id, int code);
LRESULT CALLBACK MultFilesParentProc(HWND d, UINT m, WPARAM w, LPARAM l);
void InitChild(HWND child, OPENFILENAMEA* ofn);

}  // namespace kelt::multfiles
