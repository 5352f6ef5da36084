// The open and save dialogs, explorer style: the folder's real entries in a
// list, a name field, the type list, and a hook dialog made from a child
// template whose stc32 placeholder marks where the standard controls go.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "common_dialog_kit.h"
#include "win_kernel.h"
#include "win_resources.h"
#include "wildcard.h"
#include "win_crt.h"

namespace win::user {
namespace {

// Per-thread last error of the common dialogs, cleared at the start of each run and read by
// CommDlgExtendedError.
thread_local DWORD g_error = 0;
// Property name that links the file dialog and its hook child window to the same FileDialog.
constexpr const char* kStateProp = "FileDialogState";
// Pixel size of the client area that the standard controls need.
constexpr int kStdW = 424, kStdH = 226;

struct Entry {
  std::string name;
  bool folder = false;
};

// Lives on Run's stack for the whole modal loop; window procedures reach it through the kStateProp
// property.
struct FileDialog {
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  std::string folder;
  std::vector<std::pair<std::string, std::string>> filters;  // text, patterns
  // Zero-based index into filters, while the structure's nFilterIndex is one-based.
  int filter = 0;
  std::string defExt;
  // In the same order as the list box, which is unsorted, so a list index is also an index here.
  std::vector<Entry> entries;
  HWND dlg = nullptr;
  HWND hook = nullptr;
  win::resources::DialogTemplate child;
  bool hasChild = false;
  // Pixel offset of the standard controls in the dialog's client area, taken from the hook
  // template's placeholder.
  POINT origin{0, 0};  // of the standard controls
  POINT childAt{0, 0};
  SIZE client{kStdW, kStdH};
};

FileDialog* StateOf(HWND h) { return static_cast<FileDialog*>(GetPropA(h, kStateProp)); }

bool IsFolder(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The full Windows form of a path; empty for anything that is not a drive
// path of the workstation (a Linux path or a network name would lead out
// of the root).
std::string Canonical(const std::string& path) {
  if (path.empty() || path[0] == '/' || (path.size() > 1 && path[0] == '\\' && path[1] == '\\')) return {};
  char buf[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  // Zero means failure and a count at or above the buffer size means the path did not fit; both
  // give an empty result.
  if (!n || n >= sizeof buf) return {};
  std::string full(buf, n);
  bool drive = full.size() >= 3 && std::isalpha(static_cast<unsigned char>(full[0])) && full[1] == ':' && full[2] == '\\';
  return drive ? full : std::string();
}

std::string Join(const std::string& folder, const std::string& name) {
  // "D:x" or "C:\x" is taken as it stands; a name starting with a backslash keeps the folder's
  // drive, so folder "C:\Work" and "\tmp" give "C:\tmp".
  if (name.size() >= 2 && name[1] == ':') return name;  // a whole path
  if (!name.empty() && name[0] == '\\') return folder.substr(0, 2) + name;
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

std::string Parent(const std::string& folder) {
  size_t slash = folder.find_last_of('\\');
  // "C:\a\b" gives "C:\a", and both "C:\a" and "C:\" give "C:\", so a root is its own parent;
  // Refresh relies on that to stop.
  if (slash == std::string::npos || slash <= 2) return folder.substr(0, std::min<size_t>(folder.size(), 2)) + "\\";
  return folder.substr(0, slash);
}

std::string Text(HWND dlg, int id) {
  char buf[MAX_PATH] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  std::string s = buf;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

std::string NamePart(const std::string& path) {
  // Slash and colon count as separators too, so "C:x.txt" gives "x.txt".
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

LRESULT Notify(FileDialog& s, UINT code, const std::string& file = {}) {
  // Without a live hook window every notification answers 0.
  if (!s.hook || !IsWindow(s.hook)) return 0;
  std::string copy = file;
  OFNOTIFYA nm{};
  nm.hdr.hwndFrom = s.dlg;
  nm.hdr.code = code;
  nm.lpOFN = s.ofn;
  // The hook receives a pointer into a local copy, so whatever it writes there cannot change the
  // path being accepted.
  nm.pszFile = copy.empty() ? nullptr : copy.data();
  return Send(s.hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

bool Matches(const FileDialog& s, const std::string& name) {
  // With no filters every name matches.
  if (s.filters.empty()) return true;
  const std::string& patterns = s.filters[static_cast<size_t>(s.filter)].second;
  size_t start = 0;
  // Patterns are split at semicolons, so "*.txt;*.log" tries "*.txt" then "*.log"; the empty piece
  // left by a trailing semicolon is skipped.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    std::string p = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!p.empty() && p.front() == ' ') p.erase(p.begin());
    while (!p.empty() && p.back() == ' ') p.pop_back();  // "*.MS " in some filters
    if (!p.empty() && win::MatchesFilePattern(p, name)) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

void Refresh(FileDialog& s) {
  s.entries.clear();
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA(Join(s.folder, "*.*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      // Hidden entries are skipped unless Flags has bit 0x10000000 set.
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(s.ofn->Flags & 0x10000000)) continue;
      bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // Folders are listed whatever the filter, so every folder can still be entered.
      if (folder || Matches(s, name)) s.entries.push_back(Entry{name, folder});
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  } else if (GetLastError() == ERROR_ACCESS_DENIED) {
    // A folder that cannot be listed is said so, never shown as empty.
    char title[128] = {};
    GetWindowTextA(s.dlg, title, sizeof title);
    MessageBoxA(s.dlg, (s.folder + " is not accessible.\n\nAccess is denied.").c_str(), title,
                MB_OK | MB_ICONWARNING);
  }
  // Folders come before files; the stable sort keeps the order the search returned within each
  // kind.
  std::stable_sort(s.entries.begin(), s.entries.end(), [](const Entry& a, const Entry& b) { return a.folder > b.folder; });
  HWND list = GetDlgItem(s.dlg, lst2);
  Send(list, LB_RESETCONTENT, 0, 0);
  for (auto& e : s.entries) {
    int i = static_cast<int>(Send(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str())));
    // Item data 1 marks a folder; Accept checks it when the name field is empty.
    Send(list, LB_SETITEMDATA, static_cast<WPARAM>(i), e.folder ? 1 : 0);
  }
  HWND look = GetDlgItem(s.dlg, cmb2);
  Send(look, CB_RESETCONTENT, 0, 0);
  std::vector<std::string> chain;
  // The look-in list runs from the root down to the current folder, so "C:\a\b" gives "C:\",
  // "C:\a", "C:\a\b", with the last one selected.
  for (std::string f = s.folder;; f = Parent(f)) {
    chain.insert(chain.begin(), f);
    if (Parent(f) == f) break;
  }
  for (auto& f : chain) Send(look, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  Send(look, CB_SETCURSEL, chain.size() - 1, 0);
}

bool ChangeFolder(FileDialog& s, const std::string& path) {
  std::string f = Canonical(path);
  // Paths that do not canonicalize or name no existing folder leave the current folder and list
  // untouched.
  if (f.empty() || !IsFolder(f)) return false;
  // A trailing backslash is removed except from a drive root such as "C:\", which Parent and Join
  // rely on.
  if (f.size() > 3 && f.back() == '\\') f.pop_back();
  s.folder = f;
  Refresh(s);
  Notify(s, CDN_FOLDERCHANGE);
  return true;
}

// The path the name field or the selection names, resolved against the folder.
std::string CurrentPath(FileDialog& s) {
  std::string name = Text(s.dlg, edt1);
  return name.empty() ? std::string() : Canonical(Join(s.folder, name));
}

bool HasExtension(const std::string& path) { return NamePart(path).find('.') != std::string::npos; }

void Accept(FileDialog& s) {
  std::string name = Text(s.dlg, edt1);
  HWND list = GetDlgItem(s.dlg, lst2);
  // An empty name field opens the selected folder, and beeps when a file or nothing is selected.
  if (name.empty()) {
    int sel = static_cast<int>(Send(list, LB_GETCURSEL, 0, 0));
    if (sel >= 0 && Send(list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0) == 1)
      ChangeFolder(s, Join(s.folder, s.entries[static_cast<size_t>(sel)].name));
    else
      MessageBeep(0);
    return;
  }
  char title[128] = {};
  GetWindowTextA(s.dlg, title, sizeof title);
  std::string path = Canonical(Join(s.folder, name));
  // Wildcards and quotes are refused as part of a file name.
  if (path.empty() || name.find_first_of("*?\"<>|") != std::string::npos) {
    MessageBoxA(s.dlg, (name + "\nThe file name is not valid.").c_str(), title, MB_OK | MB_ICONWARNING);
    return;
  }
  // A folder typed into the field is entered and the field is cleared, without ending the dialog.
  if (IsFolder(path)) {
    ChangeFolder(s, path);
    SetDlgItemTextA(s.dlg, edt1, "");
    return;
  }
  // The default extension is added only when the name has no dot, always when saving and only when
  // opening a bare name that is not an existing file: "report" with "txt" becomes "report.txt".
  if (!HasExtension(path) && !s.defExt.empty() && (s.save || !IsFile(path))) path += "." + s.defExt;
  if (!IsFolder(Parent(path))) {
    MessageBoxA(s.dlg, (path + "\nPath does not exist.\nCheck the path and try again.").c_str(), title,
                MB_OK | MB_ICONWARNING);
    return;
  }
  bool exists = IsFile(path);
  if (!s.save && (s.ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
    MessageBoxA(s.dlg, (NamePart(path) + "\nFile not found.\nCheck the file name and try again.").c_str(), title,
                MB_OK | MB_ICONWARNING);
    return;
  }
  if (s.save && exists && (s.ofn->Flags & OFN_OVERWRITEPROMPT) &&
      MessageBoxA(s.dlg, (NamePart(path) + " already exists.\nDo you want to replace it?").c_str(), title,
                  MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  OPENFILENAMEA& o = *s.ofn;
  // Includes a null lpstrFile, which can hold nothing.
  if (!o.lpstrFile || path.size() + 1 > o.nMaxFile) {
    // Too small: the first two bytes tell the size needed.
    if (o.lpstrFile && o.nMaxFile >= 2) {
      // The size needed includes the terminator and is capped at 0xFFFF to fit the WORD.
      WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(o.lpstrFile, &need, sizeof need);
    }
    g_error = FNERR_BUFFERTOOSMALL;
    // Ending with IDABORT makes Run return FALSE, leaving FNERR_BUFFERTOOSMALL for
    // CommDlgExtendedError.
    EndDialog(s.dlg, IDABORT);
    return;
  }
  std::memcpy(o.lpstrFile, path.c_str(), path.size() + 1);
  size_t slash = path.find_last_of('\\');
  // For "C:\dir\a.txt" the name starts at 7 and the extension at 9; with no dot after the name the
  // extension offset points at the terminator.
  o.nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = path.find_last_of('.');
  o.nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > o.nFileOffset ? dot + 1 : path.size());
  o.nFilterIndex = static_cast<DWORD>(s.filter + 1);
  std::string ext = dot != std::string::npos && dot > o.nFileOffset ? path.substr(dot + 1) : "";
  if (!s.defExt.empty() && _stricmp(ext.c_str(), s.defExt.c_str()) != 0)
    o.Flags |= OFN_EXTENSIONDIFFERENT;
  else
    o.Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
  // The structure is filled before CDN_FILEOK, so the hook can inspect the chosen path.
  if (Notify(s, CDN_FILEOK, path)) return;  // the hook wants another choice
  // The hook may have destroyed the dialog while handling the notification.
  if (!IsWindow(s.dlg)) return;
  if (o.lpstrFileTitle && o.nMaxFileTitle > 0) {
    // The bare name is cut to nMaxFileTitle - 1 characters so its terminator always fits.
    std::string t = NamePart(path).substr(0, o.nMaxFileTitle - 1);
    std::memcpy(o.lpstrFileTitle, t.c_str(), t.size() + 1);
  }
  EndDialog(s.dlg, IDOK);
}

INT_PTR CALLBACK HookTrampoline(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // On WM_INITDIALOG the FileDialog arrives as the creation parameter; afterwards it is found
  // through the window property.
  FileDialog* s = msg == WM_INITDIALOG ? reinterpret_cast<FileDialog*>(l) : StateOf(h);
  if (!s || !s->ofn->lpfnHook) return FALSE;
  if (msg == WM_INITDIALOG) {
    SetPropA(h, kStateProp, s);
    s->hook = h;
    // The hook itself receives the caller's structure as lParam of WM_INITDIALOG, not the internal
    // state.
    l = reinterpret_cast<LPARAM>(s->ofn);
  }
  INT_PTR r = static_cast<INT_PTR>(s->ofn->lpfnHook(h, msg, w, l));
  // The property is removed only after the hook has seen WM_NCDESTROY, so it can still be found
  // during that call.
  if (msg == WM_NCDESTROY) RemovePropA(h, kStateProp);
  return r;
}

void Layout(FileDialog& s) {
  using win::resources::kBaseUnitX;
  using win::resources::kBaseUnitY;
  // px rounds dialog units to pixels; dlu turns pixels into dialog units rounding up, so the
  // converted area is never smaller than the pixels asked for.
  auto px = [](int dlu, int base, int div) { return MulDivRound(dlu, base, div); };
  auto dlu = [](int pixels, int base, int div) { return (pixels * div + base - 1) / base; };
  if (!s.hasChild) return;
  auto& items = s.child.items;
  auto placeholder = std::find_if(items.begin(), items.end(), [](auto& i) { return i.id == stc32; });
  if (placeholder == items.end()) {
    // Without a placeholder the child's controls go below the standard ones.
    s.childAt = POINT{0, kStdH};
    int cw = px(s.child.cx, kBaseUnitX, 4), ch = px(s.child.cy, kBaseUnitY, 8);
    // The dialog is as wide as the wider of the two parts and tall enough to stack them.
    s.client = SIZE{std::max(kStdW, cw), kStdH + ch};
    return;
  }
  int sx = placeholder->x, sy = placeholder->y, sw = placeholder->cx, sh = placeholder->cy;
  // The placeholder grows to at least the standard area's size in dialog units; if kBaseUnitX were
  // 8, 424 pixels would need 212 units, so a 100-unit placeholder grows by 112.
  int dx = std::max(0, dlu(kStdW, kBaseUnitX, 4) - sw), dy = std::max(0, dlu(kStdH, kBaseUnitY, 8) - sh);
  for (auto& it : items) {
    if (it.id == stc32) continue;
    // Controls that lie wholly right of or below the placeholder move by the same growth, keeping
    // their place relative to it.
    if (it.x >= sx + sw) it.x = static_cast<short>(it.x + dx);
    if (it.y >= sy + sh) it.y = static_cast<short>(it.y + dy);
  }
  placeholder->cx = static_cast<short>(sw + dx);
  placeholder->cy = static_cast<short>(sh + dy);
  // The placeholder stays in the template only to reserve space; it is created hidden.
  placeholder->style &= ~static_cast<DWORD>(WS_VISIBLE);
  s.child.cx = static_cast<short>(s.child.cx + dx);
  s.child.cy = static_cast<short>(s.child.cy + dy);
  // The standard controls are drawn at the placeholder's pixel position, and the client area must
  // cover both the child template and the standard area placed there.
  s.origin = POINT{px(sx, kBaseUnitX, 4), px(sy, kBaseUnitY, 8)};
  s.client = SIZE{std::max(px(s.child.cx, kBaseUnitX, 4), static_cast<int>(s.origin.x) + kStdW),
                  std::max(px(s.child.cy, kBaseUnitY, 8), static_cast<int>(s.origin.y) + kStdH)};
}

// Coordinates are pixels offset by origin; the control IDs are the standard file-dialog IDs that
// the hook's CDM_ messages and GetDlgItem use.
void MakeControls(FileDialog& s) {
  HWND d = s.dlg;
  int ox = s.origin.x, oy = s.origin.y;
  AddDialogControl(d, "Static", "Look &in:", SS_LEFT | WS_VISIBLE, stc4, ox + 8, oy + 11, 60, 16);
  AddDialogControl(d, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, cmb2, ox + 70, oy + 8, 250,
                   200);
  AddDialogControl(d, "Button", "Up", WS_TABSTOP | WS_VISIBLE, ID_FILEDLG_UPFOLDER, ox + 328, oy + 7, 40, 22);
  AddDialogControl(d, "ListBox", "",
                   LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, lst2, ox + 8,
                   oy + 36, kStdW - 16, 118);
  AddDialogControl(d, "Static", "File &name:", SS_LEFT | WS_VISIBLE, stc3, ox + 8, oy + 166, 80, 16);
  AddDialogControl(d, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, edt1, ox + 90, oy + 164, 230, 20);
  AddDialogControl(d, "Static", "Files of &type:", SS_LEFT | WS_VISIBLE, stc2, ox + 8, oy + 194, 80, 16);
  AddDialogControl(d, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, cmb1, ox + 90, oy + 192,
                   230, 150);
  AddDialogControl(d, "Button", s.save ? "&Save" : "&Open", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, IDOK, ox + 332,
                   oy + 162, 84, 24);
  AddDialogControl(d, "Button", "Cancel", WS_TABSTOP | WS_VISIBLE, IDCANCEL, ox + 332, oy + 190, 84, 24);
  if (!(s.ofn->Flags & OFN_HIDEREADONLY))
    AddDialogControl(d, "Button", "Open as &read-only", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, chx1, ox + 90,
                     oy + 214, 180, 12);
  if (s.ofn->Flags & OFN_SHOWHELP)
    AddDialogControl(d, "Button", "&Help", WS_TABSTOP | WS_VISIBLE, psh15, ox + 370, oy + 7, 46, 22);
  // Makes Open or Save the button that Enter presses when focus is not on a push button.
  Send(d, DM_SETDEFID, IDOK, 0);
  HWND types = GetDlgItem(d, cmb1);
  for (auto& f : s.filters) Send(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
  Send(types, CB_SETCURSEL, static_cast<WPARAM>(s.filter), 0);
  // Only the name part of an initial path goes into the name field; its folder chose the starting
  // folder in Run.
  if (s.ofn->lpstrFile && s.ofn->lpstrFile[0]) SetDlgItemTextA(d, edt1, NamePart(s.ofn->lpstrFile).c_str());
}

LRESULT Answer(HWND dlg, LRESULT r) {
  // The answer goes to DWLP_MSGRESULT and TRUE is returned, so the default dialog procedure hands
  // the stored value back to the sender.
  SetWindowLongPtrA(dlg, DWLP_MSGRESULT, r);
  return TRUE;
}

LRESULT CopyOut(HWND dlg, const std::string& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<char*>(buffer);
  // Text is copied only when the buffer holds it with its terminator; either way the needed size
  // is answered, so "C:\a" with a size of 4 copies nothing and answers 5.
  if (out && size > text.size()) std::memcpy(out, text.c_str(), text.size() + 1);
  return Answer(dlg, static_cast<LRESULT>(text.size() + 1));  // the size needed, with the terminator
}

INT_PTR CALLBACK FileDlgProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  FileDialog* s = msg == WM_INITDIALOG ? reinterpret_cast<FileDialog*>(l) : StateOf(dlg);
  if (!s) return FALSE;
  switch (msg) {
    case WM_INITDIALOG: {
      SetPropA(dlg, kStateProp, s);
      s->dlg = dlg;
      RECT wr, cr;
      GetWindowRect(dlg, &wr);
      GetClientRect(dlg, &cr);
      // The window is resized so that its client area is exactly s->client, keeping the frame size
      // the window already has.
      SetWindowPos(dlg, nullptr, 0, 0, (wr.right - wr.left) - cr.right + s->client.cx,
                   (wr.bottom - wr.top) - cr.bottom + s->client.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      MakeControls(*s);
      if (s->hasChild) {
        win::resources::DialogTemplate t = s->child;
        // The hook template loses its frame and caption and becomes a visible control-parent child
        // at 0, 0.
        t.style = (t.style & ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_THICKFRAME)) |
                  WS_CHILD | DS_CONTROL | WS_VISIBLE | WS_CLIPSIBLINGS;  // never paints over the standard controls
        t.x = t.y = 0;
        t.caption.clear();
        HWND child = CreateDialogIndirectParamA(s->ofn->hInstance, &t, dlg, HookTrampoline, reinterpret_cast<LPARAM>(s));
        if (!child) {
          // A hook child that cannot be created ends the dialog with IDABORT, and Run returns
          // FALSE.
          g_error = CDERR_DIALOGFAILURE;
          EndDialog(dlg, IDABORT);
          return TRUE;
        }
        // Behind the standard controls, which lie over its placeholder.
        SetWindowPos(child, HWND_BOTTOM, s->childAt.x, s->childAt.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      }
      // The list is filled only after the hook child exists, so the hook sees CDN_FOLDERCHANGE and
      // then CDN_INITDONE.
      Refresh(*s);
      Notify(*s, CDN_FOLDERCHANGE);
      Notify(*s, CDN_INITDONE);
      if (HWND e = GetDlgItem(dlg, edt1)) SetFocus(e);
      // FALSE keeps the dialog manager from moving focus to the first tab stop, since the name
      // field was just focused.
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDOK: Accept(*s); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case ID_FILEDLG_UPFOLDER: ChangeFolder(*s, Parent(s->folder)); return TRUE;
        case psh15: Notify(*s, CDN_HELP); return TRUE;
        case lst2: {
          HWND list = GetDlgItem(dlg, lst2);
          int sel = static_cast<int>(Send(list, LB_GETCURSEL, 0, 0));
          if (sel < 0 || static_cast<size_t>(sel) >= s->entries.size()) return TRUE;
          // Copied, because ChangeFolder and Accept rebuild the entries list.
          Entry e = s->entries[static_cast<size_t>(sel)];
          if (HIWORD(w) == LBN_SELCHANGE) {
            // Selecting a file copies its name into the name field; selecting a folder leaves the
            // field as it is.
            if (!e.folder) SetDlgItemTextA(dlg, edt1, e.name.c_str());
            Notify(*s, CDN_SELCHANGE);
          } else if (HIWORD(w) == LBN_DBLCLK) {
            if (e.folder)
              ChangeFolder(*s, Join(s->folder, e.name));
            else
              Accept(*s);
          }
          return TRUE;
        }
        case cmb2:
          if (HIWORD(w) == CBN_SELCHANGE) {
            char buf[MAX_PATH] = {};
            HWND look = GetDlgItem(dlg, cmb2);
            int sel = static_cast<int>(Send(look, CB_GETCURSEL, 0, 0));
            // The text is fetched only when it fits the MAX_PATH buffer with its terminator.
            if (sel >= 0 && Send(look, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) < MAX_PATH) {
              Send(look, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
              ChangeFolder(*s, buf);
            }
          }
          return TRUE;
        case cmb1:
          if (HIWORD(w) == CBN_SELCHANGE) {
            int sel = static_cast<int>(Send(GetDlgItem(dlg, cmb1), CB_GETCURSEL, 0, 0));
            if (sel >= 0 && static_cast<size_t>(sel) < s->filters.size()) {
              s->filter = sel;
              // The caller's one-based index is kept in step with the choice, and the list is
              // filtered again.
              s->ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
              Refresh(*s);
              Notify(*s, CDN_TYPECHANGE);
            }
          }
          return TRUE;
        default: return FALSE;
      }
    case CDM_GETFILEPATH: {
      std::string path = CurrentPath(*s);
      // Uses the same default-extension rule as opening in Accept: a bare name that is not an
      // existing file gets the extension.
      if (!path.empty() && !HasExtension(path) && !s->defExt.empty() && !IsFile(path)) path += "." + s->defExt;
      return CopyOut(dlg, path, w, l);
    }
    case CDM_GETSPEC: return CopyOut(dlg, Text(dlg, edt1), w, l);
    case CDM_GETFOLDERPATH: return CopyOut(dlg, s->folder, w, l);
    case CDM_SETCONTROLTEXT: SetDlgItemTextA(dlg, static_cast<int>(w), reinterpret_cast<LPCSTR>(l)); return Answer(dlg, 0);
    case CDM_HIDECONTROL:
      if (HWND c = GetDlgItem(dlg, static_cast<int>(w))) ShowWindow(c, SW_HIDE);
      return Answer(dlg, 0);
    case CDM_SETDEFEXT:
      s->defExt = l ? reinterpret_cast<LPCSTR>(l) : "";
      return Answer(dlg, 0);
    case WM_DESTROY: RemovePropA(dlg, kStateProp); return FALSE;
    default: return FALSE;
  }
}

BOOL Run(LPOPENFILENAMEA ofn, bool save) {
  g_error = 0;
  if (!ofn) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  // Both the full structure and the shorter layout that ends before pvReserved are accepted.
  if (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != offsetof(OPENFILENAMEA, pvReserved)) {
    g_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    g_error = CDERR_NOHOOK;
    return FALSE;
  }
  FileDialog s;
  s.ofn = ofn;
  s.save = save;
  // The filter string is pairs of NUL-terminated texts ending with an empty string:
  // "Text\0*.txt\0All\0*.*\0\0" gives two filters. A text with no pattern string gets empty
  // patterns and ends the loop.
  for (const char* p = ofn->lpstrFilter; p && *p;) {
    std::string text = p;
    p += text.size() + 1;
    std::string patterns = p;
    if (*p) p += patterns.size() + 1;
    s.filters.push_back({text, patterns});
  }
  // nFilterIndex is one-based; zero or a value past the last filter selects the first one.
  s.filter = ofn->nFilterIndex > 0 ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
  if (s.filter >= static_cast<int>(s.filters.size())) s.filter = 0;
  s.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  if (ofn->Flags & OFN_ENABLEHOOK) {
    s.hasChild = true;
    if (ofn->Flags & OFN_ENABLETEMPLATE) {
      const auto* t = win::resources::FindDialog(ofn->hInstance, win::resources::ResourceName(ofn->lpTemplateName));
      if (!t) {
        g_error = CDERR_FINDRESFAILURE;
        return FALSE;
      }
      s.child = *t;
    } else {
      // A hook without a template gets an empty child, which Layout puts below the standard
      // controls.
      s.child.cx = s.child.cy = 0;
      s.child.items.clear();
    }
    // Layout has to run before the dialog template is built, because it decides the client size.
    Layout(s);
  }
  // The first folder: the one asked for, else the given file's, else the current one.
  std::string start;
  // The initial folder must exist; an initial file name contributes only its folder part.
  if (ofn->lpstrInitialDir && IsFolder(Canonical(ofn->lpstrInitialDir))) start = ofn->lpstrInitialDir;
  if (start.empty() && ofn->lpstrFile && ofn->lpstrFile[0]) {
    std::string f = ofn->lpstrFile;
    size_t slash = f.find_last_of('\\');
    if (slash != std::string::npos && IsFolder(Canonical(f.substr(0, slash + 1)))) start = f.substr(0, slash + 1);
  }
  if (start.empty()) {
    char cur[MAX_PATH];
    if (GetCurrentDirectoryA(sizeof cur, cur)) start = cur;
  }
  s.folder = Canonical(start);
  // Same trailing-backslash rule as ChangeFolder, so a root keeps its backslash.
  if (s.folder.size() > 3 && s.folder.back() == '\\') s.folder.pop_back();
  if (s.folder.empty()) {
    g_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  std::string title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  win::resources::DialogTemplate t = PixelTemplate(title, s.client.cx, s.client.cy);
  INT_PTR r = DialogBoxIndirectParamA(ofn->hInstance, &t, ofn->hwndOwner, FileDlgProc, reinterpret_cast<LPARAM>(&s));
  // A failed dialog that set no more specific error reports CDERR_DIALOGFAILURE.
  if (r == -1 && !g_error) g_error = CDERR_DIALOGFAILURE;
  // Only IDOK succeeds; a cancel returns FALSE with the error still 0, while IDABORT leaves the
  // error set when ending.
  return r == IDOK ? TRUE : FALSE;
}

}  // namespace

void SetCommonDialogError(DWORD error) { g_error = error; }

HWND AddDialogControl(HWND dlg, const char* cls, const char* text, DWORD style, int id, int x, int y, int w, int h) {
  HWND c = CreateWindowExA(0, cls, text, style | WS_CHILD, x, y, w, h, dlg,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  // Each control takes the dialog's font; with no instance the class is looked up without a
  // module.
  if (c) Send(c, WM_SETFONT, Send(dlg, WM_GETFONT, 0, 0), FALSE);
  return c;
}

win::resources::DialogTemplate PixelTemplate(const std::string& caption, int width, int height) {
  using win::resources::kBaseUnitX;
  using win::resources::kBaseUnitY;
  win::resources::DialogTemplate t;
  t.caption = caption;
  // DS_CENTER centres the dialog on its owner, or on the screen when it has none; the template has
  // no controls.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER;
  // Pixels become dialog units rounded up, so converting back gives at least the width and height
  // asked for.
  t.cx = static_cast<short>((width * 4 + kBaseUnitX - 1) / kBaseUnitX);
  t.cy = static_cast<short>((height * 8 + kBaseUnitY - 1) / kBaseUnitY);
  return t;
}

INT_PTR RunPixelDialog(const std::string& caption, int width, int height, HWND owner, DLGPROC proc, void* state) {
  auto t = PixelTemplate(caption, width, height);
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, owner, proc, reinterpret_cast<LPARAM>(state));
  // A failed dialog records CDERR_DIALOGFAILURE for CommDlgExtendedError.
  if (r == -1) SetCommonDialogError(CDERR_DIALOGFAILURE);
  return r;
}

}  // namespace win::user

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return win::user::Run(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return win::user::Run(ofn, true); }
// Reads the value set on the calling thread only.
DWORD CommDlgExtendedError() { return win::user::g_error; }
