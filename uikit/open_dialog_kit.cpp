// Shared pieces of the preview open dialogs.
#include "uikit/open_dialog_kit.h"

#include <cstdio>
#include <cstring>

#include "common/data_file_utils.h"
#include "common/library_state.h"
#include "orvik32/orvik32.h"
#include "uikit/dialog_frame.h"
#include "ulbrec32/file_paths.h"
#include "win/win_commdlg.h"
#include "win/win_crt.h"
#include "win/win_menus.h"
#include "win/win_profile.h"
#include "win/win_resources.h"
#include "win/win_stored_paths.h"
#include "win/win_user.h"

namespace kelt::dlg::openkit {

// Copies at most 259 characters and always ends with a zero, so the target must hold 260 bytes; a
// null source gives an empty string. A 300-character source keeps its first 259 characters.
void CopyPath(char* to, const char* from) {
  const size_t n = from ? strnlen(from, 259) : 0;
  if (n) std::memcpy(to, from, n);
  to[n] = 0;
}

std::string RecentPath(const char* stem, int n) {
  char key[48];
  // The key is "<stem>-<n>", such as "<stem>-3"; snprintf cuts a longer key to 47 characters.
  std::snprintf(key, sizeof key, "%s-%d", stem, n);
  // Whole or none: a longer entry is no recent file, never the file its
  // first characters happen to name.
  return win::paths::ReadProfilePath("File History", key, GetWorkstationIniPath()).path;
}

void ShowRecentMenu(HMENU* menu, HWND owner, const char* stem, int most, int firstId) {
  // The previous pop-up is destroyed first, so repeated calls do not leave old menus alive.
  if (*menu) DestroyMenu(*menu);
  *menu = CreatePopupMenu();
  if (!*menu) return;
  char countKey[48];
  std::snprintf(countKey, sizeof countKey, "%s-Count", stem);
  // The "<stem>-Count" key is absent in a fresh profile, and 0 then offers no entries.
  const int count = static_cast<int>(GetPrivateProfileIntA("File History", countKey, 0, GetWorkstationIniPath()));
  int added = 0;
  // Only entries with a command id of their own are offered.
  for (int n = 1; n <= count && n <= most; ++n) {
    const std::string path = RecentPath(stem, n);
    if (path.empty() || !KELT_DoesFileExist(path.c_str())) continue;
    // Entry n keeps the id firstId + n even when earlier entries were skipped, so the id maps
    // straight back to the profile key. With firstId 2000, entry 3 is command 2003.
    AppendMenuA(*menu, MF_STRING, static_cast<UINT_PTR>(firstId + n), path.c_str());
    ++added;
  }
  // With no entries nothing is tracked, but the empty menu still stays in *menu.
  if (!added) return;
  POINT at{};
  GetCursorPos(&at);
  TrackPopupMenu(*menu, TPM_CENTERALIGN, at.x, at.y, 0, owner, nullptr);
}

void ResetNameBox(HWND common) {
  char filter[260] = {};
  HWND types = GetDlgItem(common, cmb1);
  const LRESULT sel = SendMessageA(types, CB_GETCURSEL, 0, 0);
  // The text is read only when an item is selected and fits the buffer; otherwise the filter stays
  // empty and the pattern stays "*.*".
  if (sel >= 0 && SendMessageA(types, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < 260)
    SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(filter));
  std::string f = filter, pattern = "*.*";
  const size_t open = f.find('(');
  if (open != std::string::npos) {
    const size_t close = f.find(')', open);
    // "Files (*.abc)" gives "*.abc"; without a closing ")", everything after "(" is taken.
    pattern = f.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }
  SendMessageA(common, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(pattern.c_str()));
}

void Layout(HWND common, HWND place, HWND recent, HWND group, bool disableOk) {
  // Converts a child's screen rectangle into the common dialog's client coordinates, the
  // coordinates MoveWindow expects for a child.
  auto rectIn = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, common, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  if (HWND ok = GetDlgItem(common, IDOK)) {
    // OK is shrunk to nothing rather than destroyed, so the common dialog can still send IDOK
    // through it.
    MoveWindow(ok, 0, 0, 0, 0, FALSE);
    if (disableOk) EnableWindow(ok, FALSE);
  }
  HWND cancel = GetDlgItem(common, IDCANCEL);
  if (place && cancel) {
    const RECT r = rectIn(place);
    MoveWindow(place, 0, 0, 0, 0, FALSE);
    EnableWindow(place, FALSE);
    // Cancel takes over the disabled placeholder's rectangle and is then raised to the top of the
    // Z order.
    MoveWindow(cancel, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    SetWindowPos(cancel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  if (recent) {
    const RECT b = rectIn(recent);
    for (int id : {edt1, cmb1}) {
      HWND box = GetDlgItem(common, id);
      if (!box) continue;
      const RECT r = rectIn(box);
      // A box is narrowed only when it reaches the button and keeps a positive width. A box at
      // 20..300 with the button at 250 ends at 240.
      if (b.left <= r.right && b.left - 10 > r.left)
        MoveWindow(box, r.left, r.top, b.left - 10 - r.left, r.bottom - r.top, TRUE);
    }
  }
  HWND list = GetDlgItem(common, lst2);
  if (list && group) {
    const RECT l = rectIn(list), g = rectIn(group);
    if (g.left - 10 > l.left) MoveWindow(list, l.left, l.top, g.left - 10 - l.left, l.bottom - l.top, TRUE);
  }
  InvalidateRect(common, nullptr, TRUE);
}

std::string TypedPath(HWND common, const char* extension) {
  char folder[260] = {}, typed[260] = {};
  SendMessageA(common, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
  SendMessageA(common, CDM_GETSPEC, sizeof typed, reinterpret_cast<LPARAM>(typed));
  folder[259] = typed[259] = 0;
  std::string p = typed;
  while (!p.empty() && p.back() == ' ') p.pop_back();
  while (!p.empty() && p.front() == ' ') p.erase(p.begin());
  // Any "*" marks a pattern, not a file name.
  if (p.empty() || p[0] == '*' || p.find('*') != std::string::npos) return {};
  // A name starting with a drive ("c:") or a backslash is kept as typed; any other name is joined
  // to the current folder.
  if (!(p.size() > 1 && p[1] == ':') && p[0] != '\\') {
    std::string f = folder;
    if (!f.empty() && f.back() != '\\') f += '\\';
    p = f + p;
  }
  char dir[260], name[260], ext[260];
  // Names over 250 characters give an empty path, which leaves room for the appended extension.
  if (p.size() > 250) return {};
  SplitFilePath(p.c_str(), dir, name, ext);
  // The comparison ignores case; a different or missing extension gets the dialog's extension
  // added after the whole name.
  if (_stricmp(ext, extension) != 0) p += extension;
  return p;
}

void ContextHelp(HWND hook, LPARAM screenPoint, uint32_t topic) {
  // The coordinates are taken as signed shorts, so points left of or above the primary screen stay
  // negative.
  POINT at{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
  ScreenToClient(hook, &at);
  HWND child = ChildWindowFromPointEx(hook, at, CWP_SKIPINVISIBLE);
  // Over the hook's own background there is no child id, and the dialog's topic is shown instead.
  const int id = child && child != hook ? GetDlgCtrlID(child) : 0;
  if (id > 0) KELT_ShowHelpTopic(static_cast<uint32_t>(id), 8);
  else KELT_ShowHelpTopic(topic, 1);
}

bool PrepareOpen(OPENFILENAMEA* ofn, OpenNames* names, HWND owner, int filterString, LPOFNHOOKPROC hook,
                 int childTemplate, LPARAM data, DWORD flags) {
  // Loading stops one byte short of the buffer, so a zero always follows the loaded text.
  if (LoadStringA(kelt::lib::ModuleHandle(), static_cast<UINT>(filterString), names->filter,
                  sizeof names->filter - 1) <= 0)
    return false;
  const size_t flen = std::strlen(names->filter);
  // The last character is the separator: in "A|*.a|" every "|" becomes a zero, and the list ends
  // in the two zeros the common dialog needs.
  const char separator = flen ? names->filter[flen - 1] : '|';
  for (size_t i = 0; i < flen; ++i)
    if (names->filter[i] == separator) names->filter[i] = 0;
  ofn->lStructSize = sizeof(OPENFILENAMEA);
  ofn->hwndOwner = owner;
  ofn->hInstance = kelt::lib::ModuleHandle();
  ofn->lpstrFilter = names->filter;
  ofn->nFilterIndex = 1;
  ofn->lpstrFile = names->file;
  // 260 matches the sizes of the file and title buffers of OpenNames.
  ofn->nMaxFile = 260;
  ofn->lpstrFileTitle = names->title;
  ofn->nMaxFileTitle = 260;
  ofn->lpstrInitialDir = names->folder;
  ofn->lpstrTitle = names->caption;
  ofn->Flags = flags;
  ofn->FlagsEx = OFN_EX_NOPLACESBAR;
  ofn->lpstrDefExt = names->defExt;
  ofn->lCustData = data;
  ofn->lpfnHook = hook;
  ofn->lpTemplateName = MAKEINTRESOURCEA(childTemplate);
  return true;
}

bool BeginTemplate(UINT filterString, const char* filter, UINT templateId, short cy,
                   win::resources::DialogTemplate* t) {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  // The filter string is added only when the module lacks it, so a second call keeps the first
  // text.
  if (!FindString(module, filterString)) AddString(module, filterString, filter);
  if (FindDialog(module, templateId)) return false;
  t->style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT;
  t->cx = 494;
  t->cy = cy;
  // The stc32 static marks where the common dialog places its own controls.
  t->items.push_back({stc32, "Static", "", 0, 0, 0, 0, 283, 140});
  return true;
}

void EndTemplate(UINT templateId, const win::resources::DialogTemplate& t) {
  win::resources::AddDialog(kelt::lib::ModuleHandle(), templateId, t);
}

short AddPreviewRows(win::resources::DialogTemplate* t, const PreviewRow* rows, size_t count, short y, short labelX,
                     short labelWidth, short fieldX, short fieldWidth) {
  for (size_t i = 0; i < count; ++i) {
    // The label sits one unit below its 11-unit field. From y 20, two rows return 44.
    t->items.push_back({rows[i].label, "Static", rows[i].text, WS_VISIBLE | SS_LEFT, 0, labelX,
                        static_cast<short>(y + 1), labelWidth, 10});
    t->items.push_back({rows[i].field, "Static", "", WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, fieldX, y, fieldWidth, 11});
    y = static_cast<short>(y + 12);
  }
  return y;
}

void AddButtonRow(win::resources::DialogTemplate* t, int takeId, const char* takeText, bool takeDisabled,
                  int cancelPlaceId, short y) {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD take = takeDisabled ? DWORD(push | WS_DISABLED) : push;
  // The three 64-unit buttons start at 288, 356 and 424, four units apart; the last ends at 488,
  // inside the 494-unit frame.
  t->items.push_back({takeId, "Button", takeText, take, 0, 288, y, 64, 14});
  t->items.push_back({cancelPlaceId, "Button", "", WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 0, 356, y, 64, 14});
  t->items.push_back({KELT_HELP_BUTTON_ID, "Button", "&Help", push, 0, 424, y, 64, 14});
}

}  // namespace kelt::dlg::openkit
