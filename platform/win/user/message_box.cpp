// Message boxes. Nobody reads them: each is answered by the next queued
// scripted answer, or else by its default button, and logged.
#include "user_internal.h"

using namespace win::user;

namespace {
// Maps the button-set bits of the type to the commands its buttons return, in button order. Any
// set not listed gives OK alone.
std::vector<int> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
  }
}
}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  BoxOpening("message box", caption ? caption : "Error", text ? text : "");
  std::vector<int> buttons = Buttons(type);
  // The default-button bits count from the first button. MB_YESNO | MB_DEFBUTTON2 gives def 1,
  // which is IDNO. A number past the last button falls back to the first.
  size_t def = (type & MB_DEFMASK) >> 8;
  if (def >= buttons.size()) def = 0;
  // Help is appended after the default is chosen, so it can be answered but is never the default.
  if (type & MB_HELP) buttons.push_back(IDHELP);
  int result = buttons[def];
  int answer = 0;
  bool answered = false;
  // A scripted answer that matches none of this box's buttons is still taken from the queue, and
  // the default stands.
  if (TakeMessageBoxAnswer(&answer)) {
    for (int b : buttons)
      if (b == answer) {
        result = answer;
        answered = true;
      }
  }
  LogMessageBox(owner, caption ? caption : "Error", text ? text : "", type, result, answered);
  return result;
}
