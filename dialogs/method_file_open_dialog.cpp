// The method-file open dialog with its section preview.
#include "dialogs/method_file_open_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/display_helpers.h"
#include "common/last_files.h"
#include "common/library_state.h"
#include "common/log_text_files.h"
#include "common/number_format.h"
#include "common/results_access.h"
#include "common/section_stems.h"
#include "dialogs/text_lines.h"
#include "holbrin/dh_records.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_controls.h"
#include "orvik32/orvik32_dialogs.h"
#include "uikit/dialog_frame.h"
#include "uikit/open_dialog_kit.h"
#include "ulbrec32/file_paths.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_menus.h"
#include "win/win_profile.h"
#include "win/win_resources.h"
#include "win/win_user.h"
#include "win/win_host_text.h"

namespace {

namespace kit = kelt::dlg::openkit;
// Property name under which the call's state pointer is attached to the hook window; State reads
// it back and CloseHook removes it from the hook before freeing anything.
constexpr const char* kProp = "D";
// Filter pairs for the open dialog, each description and pattern ended by '|', handed to
// BeginTemplate together with the filter string id.
constexpr const char* kFilter = "MTH Files (*.MTH )|*.MTH|All Files (*.*)|*.*|";
constexpr int32_t kMethodFileType = 666;
// Section-name stems indexed by PartIndex, in the same order as the radio ids
// IDC_SMF_DATA_HANDLING through IDC_SMF_CALIBRATION; CheckAndPreview lists the previewed file's
// module sections by the stem of the part shown at that moment.
const char* const kStems[] = {"PeakTable", "MSReportFormat2", "Method.", "CalibrationLog"};
// Captions indexed by titleIndex after Dlg_SelectMethodFile clamps it to 0..2; the same index
// picks the radio checked first, so the calibration log is never the part shown on opening.
const char* const kTitles[] = {"Select MS Data Handling Method", "Select MS Reports Method",
                               "Select MS Acquisition Method"};

// Builds the child template for this dialog: module and address lines, the preview group with its
// four part radios, Select, a Cancel placeholder, Help, Recent Files and the preview list. When
// BeginTemplate fails nothing is added and the template is not ended.
void AddResources() {
  win::resources::DialogTemplate t;
  if (!kelt::dlg::openkit::BeginTemplate(SEL_METHOD_FILE_FILTER_STRING, kFilter, SEL_METHOD_FILE_TEMPLATE, 300, &t))
    return;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD radio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
  t.items.insert(t.items.end(), {
      {IDC_SMF_MODULE_LINE, "Static", "", WS_VISIBLE | SS_CENTER, 0, 6, 144, 276, 10},
      {IDC_SMF_ADDRESS_LINE, "Static", "", WS_VISIBLE | SS_CENTER, 0, 6, 155, 276, 10},
      {IDC_SMF_GROUP, "Button", "Preview Method File Information", WS_VISIBLE | BS_GROUPBOX, 0, 288, 4, 200, 120},
      {3401, "Static", "File:", WS_VISIBLE | SS_LEFT, 0, 294, 18, 30, 10},
      {IDC_SMF_FILE, "Static", "", WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, 326, 17, 156, 11},
      {IDC_SMF_DATA_HANDLING, "Button", "MS Data Handling Method", radio | WS_GROUP, 0, 296, 36, 180, 12},
      {IDC_SMF_REPORTS, "Button", "MS Reports Method", radio, 0, 296, 52, 180, 12},
      {IDC_SMF_ACQUISITION, "Button", "MS Acquisition Method", radio, 0, 296, 68, 180, 12},
      {IDC_SMF_CALIBRATION, "Button", "Calibration Log", radio, 0, 296, 84, 180, 12},
      {IDC_SMF_SELECT, "Button", "&Select", push | WS_DISABLED, 0, 288, 128, 64, 14},
      {IDC_SMF_CANCEL_PLACE, "Button", "", WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 0, 356, 128, 64, 14},
      {KELT_HELP_BUTTON_ID, "Button", "&Help", push, 0, 424, 128, 64, 14},
      {IDC_SMF_RECENT, "Button", "&Recent Files...", push, 0, 212, 110, 70, 14},
      {IDC_SMF_LIST, "ListBox", "",
       WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0, 6, 168, 482, 126},
  });
  kelt::dlg::openkit::EndTemplate(SEL_METHOD_FILE_TEMPLATE, t);
}

// Null before WM_INITDIALOG attaches the state and after CloseHook removes it; both window procs
// then fall back to default handling.
STRUCT_SEL_METHOD_FILE* State(HWND h) { return static_cast<STRUCT_SEL_METHOD_FILE*>(GetPropA(h, kProp)); }
HWND Item(STRUCT_SEL_METHOD_FILE* s, int id) { return GetDlgItem(s->hookDialog, id); }
// Both zero means any module, the same test Dlg_SelectMethodFile makes for anyModule.
bool ModuleAsked(const STRUCT_SEL_METHOD_FILE* s) { return s->moduleId != 0 || s->moduleAddress != 0; }
// Maps the checked radio id to a part index, e.g. IDC_SMF_CALIBRATION gives 3408 - 3405 = 3; any
// id outside the four radios gives 0, the data-handling part.
int PartIndex(const STRUCT_SEL_METHOD_FILE* s) {
  const int i = s->shownPart - IDC_SMF_DATA_HANDLING;
  return i >= 0 && i < 4 ? i : 0;
}

// 1 a method file, 0 none, -1 when that could not be read.
int32_t IsMethodFileAnyModule(const char* path) { return KELT_MethodFileTypeThere(path); }

// Empty when the instrument configuration has no entry for this id or no name item; the name is
// read into a 260-byte buffer.
std::string ModuleName(uint16_t id) {
  char name[260] = {};
  if (HMODULECONFIG config = GetModuleConfig(MODULE_CONFIG_INSTRUMENT, id))
    if (GetModuleConfigString(config, MODULE_CONFIG_NAME_ITEM, name)) return name;
  return {};
}

// Forgets the previewed file and its section array and disables Select, so no earlier file can be
// accepted. busy is set while the name box and list change, so the parent proc does not treat
// those changes as user edits. forceNameBox resets the name box even while the user is typing in
// it.
void ClearPreview(STRUCT_SEL_METHOD_FILE* s, bool forceNameBox) {
  s->previewedPath[0] = 0;
  KELT_FreeSectionArray(s->sections);
  s->sections = nullptr;
  s->sectionsUnread = 0;
  s->previewValid = 0;
  s->busy = 1;
  SetDlgItemTextA(s->hookDialog, IDC_SMF_FILE, "");
  SendMessageA(Item(s, IDC_SMF_LIST), LB_RESETCONTENT, 0, 0);
  if (!s->nameBoxFocused || forceNameBox) kit::ResetNameBox(s->commonDialog);
  EnableWindow(Item(s, IDC_SMF_SELECT), FALSE);
  s->busy = 0;
}

// unreadKnown: the file could not be read, as its check found.
void ShowRefusal(STRUCT_SEL_METHOD_FILE* s, const char* path, bool unreadKnown) {
  char folder[260] = {}, name[260] = {}, ext[260] = {};
  SplitFilePath(path, folder, name, ext);
  const std::string file = std::string(name) + ext;
  const char* fileName = file.c_str();
  // The first module the file does hold a peak table for.
  // A list or a look that failed is no file without handling: it says so.
  bool found = false, unread = unreadKnown;
  uint16_t foundId = 0, foundAddress = 0;
  char information[260] = {};
  // A check that already found the file unreadable skips the section listing; a listing that fails
  // to open counts as unreadable too.
  HSECTION listing = unreadKnown ? nullptr : OpenSectionList(path, information);
  unread = unread || !listing;
  if (listing) {
    // Walks the listing from entry 0 until NextSectionListEntry returns 0 or a module holding a
    // peak table has been found.
    for (int32_t at = NextSectionListEntry(listing, 0); at != 0 && !found; at = NextSectionListEntry(listing, at)) {
      char section[80] = {};
      if (!GetSectionMatchName(listing, at, section, sizeof section)) continue;
      uint16_t id = 0, address = 0;
      // Only entries named from the "PeakTable" stem whose module id and address can be parsed are
      // tried.
      if (std::strncmp(section, "PeakTable", 9) != 0 ||
          !KELT_FromSectionGetModuleIDAndAddress(section, &id, &address))
        continue;
      char table[80] = {};
      // The exact table name for that module is rebuilt with the "1" suffix and tested: above 0
      // means present, below 0 unreadable, which is remembered even if a later module is found.
      if (!BuildDHSectionName(table, "PeakTable", id, address, "1")) continue;
      const int32_t there = SectionThere(path, table);
      unread = unread || there < 0;
      if (there > 0) {
        found = true;
        foundId = id;
        foundAddress = address;
      }
    }
    CloseReadSection(listing);
  }
  std::string text;
  char buf[600];
  std::snprintf(buf, sizeof buf, "Select method file for a\n%s MS module at\naddress %d.", ModuleName(s->moduleId).c_str(),
                s->moduleAddress);
  text = buf;
  // Three outcomes: nothing found while something was unreadable says the file could not be read;
  // nothing found, or a table found for the asked module itself, says it has no data handling;
  // otherwise the message names the module and address the file does hold a method for.
  if (!found && unread)
    std::snprintf(buf, sizeof buf, "\n\n%s\ncould not be read.", fileName);
  else if (!found || (foundId == s->moduleId && foundAddress == s->moduleAddress))
    std::snprintf(buf, sizeof buf, "\n\n%s\nhas no MS data handling.", fileName);
  else
    std::snprintf(buf, sizeof buf, "\n\n%s has\nmethod for %s MS module at\naddress %d", fileName,
                  ModuleName(foundId).c_str(), foundAddress);
  text += buf;
  // Informational box over the active window, titled with the file name.
  MessageBoxA(GetActiveWindow(), text.c_str(), fileName, MB_OK | MB_ICONINFORMATION);
}

// Appends in order; the list has no sort style, so lines keep the order they were built in.
void AddLines(HWND list, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.c_str()));
}

// A null, empty or already previewed path (compared without case) returns at once, so repeated
// notifications for the same file redo nothing. A missing file, or one VerifyDataFile rejects,
// clears the preview.
void CheckAndPreview(STRUCT_SEL_METHOD_FILE* s, const char* path, bool writeNameBox) {
  if (!path || !path[0] || _stricmp(path, s->previewedPath) == 0) return;
  if (!KELT_DoesFileExist(path) || !VerifyDataFile(nullptr, path, 1)) {
    ClearPreview(s, false);
    return;
  }
  // 1 a method file to show, 0 none, -1 one that could not be read: said
  // so, never passed over as no method file.
  int32_t valid;
  if (!ModuleAsked(s)) {
    valid = IsMethodFileAnyModule(path);
    if (valid > 0) {
      // A file whose sections cannot be listed shows that, never the
      // previous file's modules nor none.
      STRUCT_SECTION_ARRAY* a = nullptr;
      // The new array replaces the old one only once fetched, the old one being freed; found below
      // 0 marks the sections unreadable, which FillList then shows instead of any module.
      const int16_t found = KELT_GetSectionsFromStemEx(path, kStems[PartIndex(s)], &a);
      KELT_FreeSectionArray(s->sections);
      s->sections = a;
      s->sectionsUnread = found < 0 ? 1 : 0;
    }
  } else {
    valid = KELT_IsMethodFileEx(path, s->moduleId, s->moduleAddress);
  }
  // For 0 or -1 Select stays disabled. With a module asked the user is told why; in any-module
  // mode an unreadable file is still named in the preview with one unreadable line, while a file
  // holding no method leaves the preview empty.
  if (valid <= 0) {
    if (ModuleAsked(s)) ShowRefusal(s, path, valid < 0);
    ClearPreview(s, false);
    if (valid < 0 && !ModuleAsked(s)) {
      // The preview names the file and says it could not be read; nothing
      // of it can be taken.
      char shortName[300] = {};
      KELT_TruncateFilenameString(path, 24, shortName);
      SetDlgItemTextA(s->hookDialog, IDC_SMF_FILE, shortName);
      AddLines(Item(s, IDC_SMF_LIST), {kelt::dlg::kSectionUnreadable});
    }
    return;
  }
  // Valid: the path is recorded and Select enabled; a path not typed by the user (the recent menu)
  // is written into the name box with busy set. The list is emptied and OFDM_REFRESH posted, so
  // FillList runs after this returns.
  kit::CopyPath(s->previewedPath, path);
  s->previewValid = 1;
  EnableWindow(Item(s, IDC_SMF_SELECT), TRUE);
  if (writeNameBox) {
    s->busy = 1;
    SendMessageA(s->commonDialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(s->previewedPath));
    s->busy = 0;
  }
  char shortName[300] = {};
  KELT_TruncateFilenameString(s->previewedPath, 24, shortName);
  SetDlgItemTextA(s->hookDialog, IDC_SMF_FILE, shortName);
  SendMessageA(Item(s, IDC_SMF_LIST), LB_RESETCONTENT, 0, 0);
  PostMessageA(s->hookDialog, OFDM_REFRESH, 0, 0);
}

// Four lines: 85 asterisks, "Module <name> at address <n>.", the asterisks again and a two-space
// blank line.
std::vector<std::string> Heading(uint16_t id, uint16_t address) {
  const std::string stars(85, '*');
  char line[300];
  std::snprintf(line, sizeof line, "Module %s at address %d.", ModuleName(id).c_str(), address);
  return {stars, line, stars, "  "};
}

// A module's calibration rows; a table that is there but cannot be opened,
// or a row that cannot be read, says so rather than showing fewer rows.
void CalibrationRows(const char* path, uint16_t id, uint16_t address, bool heading, std::vector<std::string>& out) {
  // A table that fails to open and that KELT_HaveDHTable reports absent (0) adds nothing, not even
  // a heading; any other answer means the table is there, so the heading is followed by an
  // unreadable line.
  HDHTABLE table = OpenDHTable(path, id, address, "1");
  if (!table && KELT_HaveDHTable(path, "CalibrationLog", id, address) == 0) return;
  if (heading) {
    const auto h = Heading(id, address);
    out.insert(out.end(), h.begin(), h.end());
  }
  if (!table) {
    out.emplace_back(kelt::dlg::kSectionUnreadable);
    return;
  }
  const int16_t rows = CountDHTableRows(table);
  // A negative row count shows the unreadable line and the loop does not run.
  if (rows < 0) out.emplace_back(kelt::dlg::kSectionUnreadable);
  for (int16_t i = 0; i < rows; ++i) {
    DH_CALIBRATION_LOG_ROW row{};
    // The first row that cannot be read ends the table with an unreadable line, so the rows shown
    // are always a leading run of the table.
    if (!GetDHTableRow(table, i, &row, 1)) {
      out.emplace_back(kelt::dlg::kSectionUnreadable);
      break;
    }
    char d1[40] = {}, t1[40] = {}, d2[40] = {}, t2[40] = {};
    // Both fields are 32-bit times, each formatted as a date and a time.
    time32_t injection = row.sampleKey, recalc = row.recalcTime;
    KELT_FormatDateTimeFromLong(&injection, d1, t1);
    KELT_FormatDateTimeFromLong(&recalc, d2, t2);
    char line[200];
    std::snprintf(line, sizeof line, "Injection: %s %s   Recalc: %s %s", d1, t1, d2, t2);
    out.emplace_back(line);
    // row.path need not be zero-terminated, so its length is bounded by its own size; the stored
    // text is converted and ASCII capitals lowered, other bytes left as they are.
    std::string text = win::paths::StoredPathText(std::string(row.path, strnlen(row.path, sizeof row.path)));
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::vector<std::string> lines;
    // Each row's path text becomes one or more lines, followed by a two-space separator line.
    kelt::dlg::SplitTextBlock(text.c_str(), text.size(), lines);
    out.insert(out.end(), lines.begin(), lines.end());
    out.emplace_back("  ");
  }
  CloseReadSection(static_cast<HSECTION>(table));
}

// Writes one module's text for the part into temp; true when the maker returned nonzero. Part 2
// and any higher index go to the module method maker; the calibration part is handled by FillList
// itself.
bool PartText(const char* temp, const char* path, int part, uint16_t id, uint16_t address) {
  switch (part) {
    case 0: return KELT_MakeDataHandlingMethodTextFile(temp, path, 1, 1, id, address) != 0;
    case 1: return KELT_MakeReportsMethodTextFile(temp, path, id, address) != 0;
    default: return KELT_MakeModuleMethodTextFile(temp, path, id, address) != 0;
  }
}

// All lines are gathered first; then the list is reset and refilled with redrawing off and
// repainted once.
void FillList(STRUCT_SEL_METHOD_FILE* s) {
  HWND list = Item(s, IDC_SMF_LIST);
  std::vector<std::string> lines;
  const int part = PartIndex(s);
  // Unlisted sections matter only in any-module mode; with a module asked the section array is not
  // used.
  if (s->sectionsUnread && !ModuleAsked(s)) {
    lines.emplace_back(kelt::dlg::kSectionUnreadable);
  } else if (part == 3) {
    if (!ModuleAsked(s)) {
      // Any module: every module in the array, each under a heading, and nothing for a null array.
      // One asked module: only its own rows, with no heading.
      for (int i = 0; s->sections && i < s->sections->count; ++i)
        CalibrationRows(s->previewedPath, s->sections->entries[i].moduleId, s->sections->entries[i].moduleAddress, true,
                        lines);
    } else {
      CalibrationRows(s->previewedPath, s->moduleId, s->moduleAddress, false, lines);
    }
  } else {
    // The text is made in one temporary file, read back for each module, and the file deleted
    // after the last one.
    const std::string temp = kelt::dlg::TemporaryTextFile("DDD");
    if (!temp.empty()) {
      auto one = [&](uint16_t id, uint16_t address, bool heading) {
        if (heading) {
          const auto h = Heading(id, address);
          lines.insert(lines.end(), h.begin(), h.end());
        }
        // No text made is a part that could not be read: say so.
        std::vector<std::string> text;
        if (PartText(temp.c_str(), s->previewedPath, part, id, address) &&
            kelt::dlg::ReadMethodTextFile(temp.c_str(), text))
          lines.insert(lines.end(), text.begin(), text.end());
        else
          lines.emplace_back(kelt::dlg::kSectionUnreadable);
      };
      if (!ModuleAsked(s)) {
        for (int i = 0; s->sections && i < s->sections->count; ++i)
          one(s->sections->entries[i].moduleId, s->sections->entries[i].moduleAddress, true);
      } else {
        one(s->moduleId, s->moduleAddress, false);
      }
      DeleteFileA(temp.c_str());
    } else {
      // No temporary file to make the text in: nothing could be read, which
      // an empty list would hide.
      lines.emplace_back(kelt::dlg::kSectionUnreadable);
    }
  }
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  AddLines(list, lines);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// The nth entry of the "mth" file history; empty when there is none.
std::string RecentPath(int n) { return kit::RecentPath("mth", n); }

// Menu item ids are IDC_SMF_RECENT_FIRST plus the entry number, which HookCommand maps back to a
// path.
void ShowRecentMenu(STRUCT_SEL_METHOD_FILE* s) {
  kit::ShowRecentMenu(&s->recentMenu, s->hookDialog, "mth", SMF_RECENT_MOST, IDC_SMF_RECENT_FIRST);
}

// lCustData carries the state pointer PrepareOpen was given. The list's horizontal extent is twice
// its width so long lines scroll sideways; the font made here is deleted in CloseHook. The first
// part comes from titleIndex, and layout is posted so it runs after WM_INITDIALOG returns.
void InitHook(HWND hook, OPENFILENAMEA* ofn) {
  auto* s = reinterpret_cast<STRUCT_SEL_METHOD_FILE*>(ofn->lCustData);
  kit::AttachHook(s, hook, SelectMethodFileParentProc, kProp);
  HWND list = Item(s, IDC_SMF_LIST);
  RECT r{};
  GetClientRect(list, &r);
  SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(2 * (r.right - r.left)), 0);
  s->listFont = KELT_CreateGlobalFont();
  if (s->listFont) kelt::dlg::SetListFont(list, s->listFont);
  if (ModuleAsked(s)) {
    char line[300];
    std::snprintf(line, sizeof line, "Select method for %s MS", ModuleName(s->moduleId).c_str());
    SetDlgItemTextA(hook, IDC_SMF_MODULE_LINE, line);
    std::snprintf(line, sizeof line, "at address %d.", s->moduleAddress);
    SetDlgItemTextA(hook, IDC_SMF_ADDRESS_LINE, line);
  }
  s->shownPart = static_cast<int16_t>(IDC_SMF_DATA_HANDLING + s->titleIndex);
  CheckRadioButton(hook, IDC_SMF_DATA_HANDLING, IDC_SMF_CALIBRATION, s->shownPart);
  ClearPreview(s, false);
  PostMessageA(hook, OFDM_LAYOUT, 0, 0);
}

// Removing the property first makes any later message to the hook find no state. The section array
// is left for Dlg_SelectMethodFile to free.
void CloseHook(STRUCT_SEL_METHOD_FILE* s, HWND hook) {
  RemovePropA(hook, kProp);
  if (s->recentMenu) DestroyMenu(s->recentMenu);
  s->recentMenu = nullptr;
  if (s->listFont) DeleteObject(s->listFont);
  s->listFont = nullptr;
}

void HookCommand(STRUCT_SEL_METHOD_FILE* s, int id) {
  // Recent-menu ids run from IDC_SMF_RECENT_FIRST + 1 to + SMF_RECENT_MOST; e.g. id 203 asks for
  // the third recent file, previewed with its path written into the name box.
  if (id > IDC_SMF_RECENT_FIRST && id <= IDC_SMF_RECENT_FIRST + SMF_RECENT_MOST) {
    const std::string path = RecentPath(id - IDC_SMF_RECENT_FIRST);
    if (!path.empty()) CheckAndPreview(s, path.c_str(), true);
    return;
  }
  switch (id) {
    case IDC_SMF_RECENT: ShowRecentMenu(s); break;
    case IDC_SMF_DATA_HANDLING:
    case IDC_SMF_REPORTS:
    case IDC_SMF_ACQUISITION:
    case IDC_SMF_CALIBRATION:
      // Switching part refills the list only for a previewed file; the section array used is the
      // one listed when the file was checked.
      s->shownPart = static_cast<int16_t>(id);
      CheckRadioButton(s->hookDialog, IDC_SMF_DATA_HANDLING, IDC_SMF_CALIBRATION, id);
      if (s->previewValid) FillList(s);
      break;
    // Only a previewed file can be taken: its path goes to s->path, the preview is invalidated so
    // a second click does nothing, and IDOK is posted so the common dialog closes after this
    // handler returns.
    case IDC_SMF_SELECT:
      if (!s->previewValid) break;
      s->accepted = 1;
      kit::CopyPath(s->path, s->previewedPath);
      s->previewValid = 0;
      PostMessageA(s->commonDialog, WM_COMMAND, IDOK, 0);
      break;
    case KELT_HELP_BUTTON_ID: KELT_ShowHelpTopic(105, 1); break;
    default: break;
  }
}

}  // namespace

// WM_INITDIALOG carries the OPENFILENAMEA whose lCustData is the state; any other message arriving
// with no state attached gets default handling.
UINT_PTR CALLBACK SelectMethodFileHookProc(HWND hook, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitHook(hook, reinterpret_cast<OPENFILENAMEA*>(lParam));
    return 1;
  }
  STRUCT_SEL_METHOD_FILE* s = State(hook);
  if (!s) return 0;
  switch (msg) {
    case OFDM_LAYOUT:
      // Places Cancel on its placeholder and arranges the group and Recent button, then asks for a
      // refill.
      kit::Layout(s->commonDialog, Item(s, IDC_SMF_CANCEL_PLACE), Item(s, IDC_SMF_RECENT), Item(s, IDC_SMF_GROUP),
                  false);
      PostMessageA(hook, OFDM_REFRESH, 0, 0);
      return 1;
    case OFDM_REFRESH:
      if (s->previewValid) FillList(s);
      return 1;
    // The kit previews the selected ".mth" file through CheckAndPreview or clears the preview.
    case OFDM_SELCHANGE: kit::RequestPreview(s, ".mth", ClearPreview, CheckAndPreview); return 1;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const OFNOTIFYA*>(lParam);
      if (!nm) return 0;
      kit::PreviewNotify(s, hook, nm->hdr.code, ClearPreview, CheckAndPreview);
      // accepting is reset after every notification the kit sees.
      s->accepting = 0;
      return 0;
    }
    case WM_COMMAND:
      // Only menu picks (notification 0) and button clicks reach HookCommand.
      if (HIWORD(wParam) == 0 || HIWORD(wParam) == BN_CLICKED) HookCommand(s, LOWORD(wParam));
      return 1;
    case WM_CONTEXTMENU:
      kelt::dlg::openkit::ContextHelp(hook, lParam, 105);
      return 1;
    case WM_DESTROY: CloseHook(s, hook); return 0;
    default: return 0;
  }
}

LRESULT CALLBACK SelectMethodFileParentProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  STRUCT_SEL_METHOD_FILE* s = State(dialog);
  // Commands the common dialog receives are watched for user edits, except while busy marks a
  // change made by this file's own code.
  return kit::ParentProc(dialog, msg, wParam, lParam, s ? s->previousProc : nullptr, kProp, true,
                         [s](int id, int code) {
                           if (!s->busy) kit::WatchParentCommand(s, id, code, ClearPreview);
                         });
}

// The three blocks and the section array are freed through freeAll on every return path.
int16_t Dlg_SelectMethodFile(HWND owner, uint16_t moduleId, uint16_t moduleAddress, int16_t titleIndex, char* path,
                             const char* initialFolder) {
  if (!path) return 0;
  AddResources();
  auto* scratch = static_cast<kelt::dlg::openkit::OpenNames*>(AllocBlock(sizeof(kelt::dlg::openkit::OpenNames)));
  auto* ofn = static_cast<OPENFILENAMEA*>(AllocBlock(sizeof(OPENFILENAMEA)));
  auto* s = static_cast<STRUCT_SEL_METHOD_FILE*>(AllocBlock(sizeof(STRUCT_SEL_METHOD_FILE)));
  auto freeAll = [&] {
    if (s) KELT_FreeSectionArray(s->sections);
    FreeBlock(scratch);
    FreeBlock(ofn);
    FreeBlock(s);
  };
  if (!scratch || !ofn || !s) {
    freeAll();
    return 0;
  }
  const bool anyModule = moduleId == 0 && moduleAddress == 0;
  // A candidate must hold a terminator within 260 bytes and be a method file for the asked module
  // (or any) or one that could not be read; only 0 rejects it.
  auto usable = [&](const char* candidate) {
    if (!candidate || !candidate[0] || !std::memchr(candidate, 0, 260)) return false;
    // One that could not be read is still offered: its preview says so.
    const int32_t method =
        anyModule ? IsMethodFileAnyModule(candidate) : KELT_IsMethodFileEx(candidate, moduleId, moduleAddress);
    return method != 0;
  };
  const char* initial = nullptr;
  // The caller's path is preferred, then the last method file recorded; the one chosen opens the
  // dialog in its folder with its name filled in, and is held as s->path.
  if (usable(path)) initial = path;
  else if (usable(KELT_GetKeltLastFiles()->methodFile)) initial = KELT_GetKeltLastFiles()->methodFile;
  if (initial) {
    char name[260], ext[260];
    SplitFilePath(initial, scratch->folder, name, ext);
    const size_t n = std::strlen(scratch->folder);
    if (n > 0) scratch->folder[n - 1] = 0;
    kit::CopyPath(scratch->file, (std::string(name) + ext).c_str());
    kit::CopyPath(s->path, initial);
  } else {
    if (initialFolder) kit::CopyPath(scratch->folder, initialFolder);
    else GetProgramDirectory(scratch->folder);
    // Without a usable file the dialog opens in initialFolder, else the program directory, listing
    // "*.mth".
    kit::CopyPath(scratch->file, "*.mth");
  }
  if (titleIndex < 0 || titleIndex > 2) titleIndex = 0;
  kit::CopyPath(scratch->caption, kTitles[titleIndex]);
  kit::CopyPath(scratch->defExt, "mth");
  if (!kelt::dlg::openkit::PrepareOpen(ofn, scratch, owner, SEL_METHOD_FILE_FILTER_STRING, SelectMethodFileHookProc, SEL_METHOD_FILE_TEMPLATE,
                                       reinterpret_cast<LPARAM>(s))) {
    freeAll();
    return 0;
  }
  // Set before GetOpenFileNameA because InitHook reads moduleId, moduleAddress and titleIndex.
  s->owner = owner;
  s->moduleId = moduleId;
  s->moduleAddress = moduleAddress;
  s->titleIndex = titleIndex;
  // The return value is not used: acceptance is known only from s->accepted, which Select sets.
  GetOpenFileNameA(ofn);
  int16_t result = 0;
  // A choice is a path copied out, never an empty one.
  if (s->accepted && s->path[0]) {
    // The accepted path is returned, recorded as the last method file, and its folder made the
    // default for "mth" files.
    kit::CopyPath(path, s->path);
    kit::CopyPath(KELT_GetKeltLastFiles()->methodFile, path);
    SetDefaultFolderForType(path, "mth");
    result = 1;
  }
  freeAll();
  return result;
}
