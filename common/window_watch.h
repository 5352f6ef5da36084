#pragma once
// Whether a window object outlived a modal loop it ran. A dialog, a menu or
// a message box pumps messages, and the host may destroy its windows
// meanwhile (the user logs off, the workstation closes): a control then
// deletes itself inside the loop. A handler takes a watch before the loop
// and asks it after every modal call; on "gone" it returns at once. The
// watch never touches the object: it asks the window manager whether the
// window still lives and still belongs to the object (window handles are
// never reused). An object without a window has none to lose.
#include "framework/framework_wnd.h"

namespace kelt::ui {

class WindowWatch {
 public:
  explicit WindowWatch(const CWnd* wnd)
      : wnd_(wnd),
        hwnd_(wnd ? wnd->m_hWnd : nullptr),
        mapped_(hwnd_ && CWnd::FromHandlePermanent(hwnd_) == wnd) {}
  // The window the object had when the watch was taken.
  HWND Handle() const { return hwnd_; }
  bool Alive() const {
    if (!hwnd_) return true;
    return ::IsWindow(hwnd_) && (!mapped_ || CWnd::FromHandlePermanent(hwnd_) == wnd_);
  }
  explicit operator bool() const { return Alive(); }
  // The window while it lives, else null: an owner for a later message box.
  HWND LiveHandle() const { return hwnd_ && Alive() ? hwnd_ : nullptr; }

 private:
  const CWnd* wnd_;
  HWND hwnd_;
  bool mapped_;  // the object was the window's own when the watch was taken
};

}  // namespace kelt::ui
