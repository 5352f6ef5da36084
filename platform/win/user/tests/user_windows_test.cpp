// Windows, messages, destruction order, timers, focus and capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/win_kernel.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

// Filled by LoggingProc in the order its messages arrive; cleared in SetUp.
std::vector<std::string> g_windowLog;

// Reads at most 63 characters of window text; longer text is cut short.
std::string Name(HWND h) {
  char buf[64];
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

// Logs the destroy, timer and capture messages. WM_USER + 1 sends WM_USER + 2 to the same window
// with w + 1 and adds 1: w = 4 gives (5 × 10) + 1 = 51.
LRESULT CALLBACK LoggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_DESTROY: g_windowLog.push_back("destroy " + Name(h)); break;
    case WM_NCDESTROY: g_windowLog.push_back("ncdestroy " + Name(h)); break;
    case WM_TIMER: g_windowLog.push_back("timer " + std::to_string(w)); return 0;
    case WM_USER + 1: return SendMessageA(h, WM_USER + 2, w + 1, 0) + 1;
    case WM_USER + 2: return static_cast<LRESULT>(w * 10);
    case WM_CAPTURECHANGED: g_windowLog.push_back("capture lost " + Name(h)); break;
    default: break;
  }
  return DefWindowProcA(h, m, w, l);
}

// Top records each top-level window so TearDown can destroy what is left before unregistering. A
// class that still has windows cannot be unregistered. Children go with their parents and are not
// recorded.
class UserWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_windowLog.clear();
    win::script::ResetLogs();
    WNDCLASSA wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = "TestLogging";
    // Eight extra bytes: a LONG at offset 4 fits, while offset 8 is out of range.
    wc.cbWndExtra = 8;
    RegisterClassA(&wc);
  }
  void TearDown() override {
    for (HWND h : created)
      if (IsWindow(h)) DestroyWindow(h);
    UnregisterClassA("TestLogging", nullptr);
  }
  HWND Top(const char* name) {
    HWND h = CreateWindowExA(0, "TestLogging", name, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
    created.push_back(h);
    return h;
  }
  HWND Child(HWND parent, const char* name, int id) {
    return CreateWindowExA(0, "TestLogging", name, WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  std::vector<HWND> created;
};

// WM_DESTROY goes to the parent first and then down the tree in child order (A, A1, B).
// WM_NCDESTROY goes deepest first, with the parent last.
TEST_F(UserWindows, DestroyOrderIsParentFirstThenNcDestroyChildrenFirst) {
  HWND p = Top("P");
  HWND a = Child(p, "A", 1);
  Child(a, "A1", 3);
  Child(p, "B", 2);
  ASSERT_TRUE(DestroyWindow(p));
  std::vector<std::string> want = {"destroy P",    "destroy A",    "destroy A1", "destroy B",
                                   "ncdestroy A1", "ncdestroy A", "ncdestroy B", "ncdestroy P"};
  EXPECT_EQ(g_windowLog, want);
  EXPECT_FALSE(IsWindow(p));
  EXPECT_FALSE(IsWindow(a));
}

// After destruction every call fails. SendMessageA returns 0 and sets ERROR_INVALID_WINDOW_HANDLE.
TEST_F(UserWindows, MessagesToDestroyedWindowsFailQuietly) {
  HWND p = Top("P");
  DestroyWindow(p);
  EXPECT_EQ(SendMessageA(p, WM_USER + 2, 4, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageA(p, WM_USER, 0, 0));
  EXPECT_FALSE(DestroyWindow(p));
  EXPECT_FALSE(SetWindowTextA(p, "x"));
  EXPECT_EQ(GetDlgItem(p, 1), nullptr);
  EXPECT_EQ(SetTimer(p, 1, 100, nullptr), 0u);
  RECT r;
  EXPECT_FALSE(GetWindowRect(p, &r));
}

TEST_F(UserWindows, SendIsSynchronousAndReentrant) {
  HWND p = Top("P");
  EXPECT_EQ(SendMessageA(p, WM_USER + 1, 4, 0), 51);
}

// A post calls no procedure until the pump runs; PumpUntilIdle dispatches it, and the wParam of 7
// shows up in the log.
TEST_F(UserWindows, PostedMessagesWaitForThePump) {
  HWND p = Top("P");
  PostMessageA(p, WM_TIMER, 7, 0);
  EXPECT_TRUE(g_windowLog.empty());
  win::script::PumpUntilIdle();
  ASSERT_EQ(g_windowLog.size(), 1u);
  EXPECT_EQ(g_windowLog[0], "timer 7");
}

// Registered messages start at 0xC000, and names that differ only in case give the same message.
TEST_F(UserWindows, RegisteredMessagesAreStable) {
  UINT a = RegisterWindowMessageA("NotifyWhenChangedMsg");
  UINT b = RegisterWindowMessageA("WS_LOGINCHANGE");
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessageA("notifywhenchangedmsg"), a);
}

// A 500 ms timer does not fire at 499 but fires at 500. Another 1000 ms adds two more firings, at
// 1000 and 1500. Once killed, it neither fires nor can be killed again.
TEST_F(UserWindows, TimersFireOnTheVirtualClock) {
  HWND p = Top("P");
  ASSERT_NE(SetTimer(p, 40, 500, nullptr), 0u);
  win::script::AdvanceClock(499);
  EXPECT_TRUE(g_windowLog.empty());
  win::script::AdvanceClock(1);
  EXPECT_EQ(g_windowLog, std::vector<std::string>{"timer 40"});
  win::script::AdvanceClock(1000);
  EXPECT_EQ(g_windowLog.size(), 3u);
  EXPECT_TRUE(KillTimer(p, 40));
  win::script::AdvanceClock(5000);
  EXPECT_EQ(g_windowLog.size(), 3u);
  EXPECT_FALSE(KillTimer(p, 40));
}

TEST_F(UserWindows, WindowDataPropertiesAndText) {
  HWND p = Top("P");
  // SetWindowLongA returns the old value, which is zero in new extra bytes.
  EXPECT_EQ(SetWindowLongA(p, 4, 1234), 0);
  EXPECT_EQ(GetWindowLongA(p, 4), 1234);
  EXPECT_EQ(GetWindowLongA(p, 8), 0);  // past the extra bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  SetWindowLongPtrA(p, GWLP_USERDATA, 99);
  EXPECT_EQ(GetWindowLongPtrA(p, GWLP_USERDATA), 99);
  int x = 5;
  EXPECT_TRUE(SetPropA(p, "MyProp", &x));
  EXPECT_EQ(GetPropA(p, "myprop"), &x);
  EXPECT_EQ(RemovePropA(p, "MyProp"), &x);
  EXPECT_EQ(GetPropA(p, "MyProp"), nullptr);
  SetWindowTextA(p, "Hello");
  char buf[4];
  // A 4-byte buffer holds 3 characters and the terminator, while the length still reports all 5.
  EXPECT_EQ(GetWindowTextA(p, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "Hel");
  EXPECT_EQ(GetWindowTextLengthA(p), 5);
}

// A 202×102 popup with WS_BORDER has a 200×100 client area, so the border is 1 pixel on each side.
// The client origin is at (101, 51), so the child's (0, 0) lands at (106, 56) on screen. Hit-test
// points are in the parent's client coordinates.
TEST_F(UserWindows, GeometryAndHitTesting) {
  HWND p = CreateWindowExA(0, "TestLogging", "P", WS_POPUP | WS_BORDER, 100, 50, 202, 102, nullptr, nullptr,
                           nullptr, nullptr);
  created.push_back(p);
  RECT c;
  GetClientRect(p, &c);
  EXPECT_EQ(c.right, 200);
  EXPECT_EQ(c.bottom, 100);
  HWND a = Child(p, "A", 7);
  POINT pt{0, 0};
  ClientToScreen(a, &pt);
  EXPECT_EQ(pt.x, 106);
  EXPECT_EQ(pt.y, 56);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{10, 10}), a);
  // The point (150, 80) lies outside the child's 5..55 span, so the parent is returned. The point
  // (500, 80) lies outside the parent, so null is returned.
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{150, 80}), p);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{500, 80}), nullptr);
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{10, 10}), a);  // hidden children are still found
  EXPECT_EQ(GetDlgCtrlID(a), 7);
  EXPECT_EQ(GetDlgItem(p, 7), a);
  EXPECT_EQ(GetParent(a), p);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}

// Moving the capture from A to B tells only A. Focusing a child makes its top-level window active.
// Destroying the focused child moves the focus elsewhere.
TEST_F(UserWindows, CaptureAndFocusNotify) {
  HWND p = Top("P");
  HWND a = Child(p, "A", 1);
  HWND b = Child(p, "B", 2);
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  SetCapture(b);
  EXPECT_EQ(g_windowLog, std::vector<std::string>{"capture lost A"});
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  SetFocus(a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(GetActiveWindow(), p);
  DestroyWindow(a);
  EXPECT_NE(GetFocus(), a);
}

// A child that destroys its parent while the parent is being destroyed, and
// sends to windows already gone.
LRESULT CALLBACK ReentrantProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // During its own WM_DESTROY the child destroys its parent (already being destroyed) and itself,
  // then sends to the parent partway through destruction.
  if (m == WM_DESTROY) {
    HWND parent = GetParent(h);
    DestroyWindow(parent);  // already on its way: harmless
    DestroyWindow(h);
    SendMessageA(parent, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
  }
  if (m == WM_NCDESTROY) {
    SendMessageA(h, WM_USER, 0, 0);
  }
  return DefWindowProcA(h, m, w, l);
}

// The reentrant calls must still leave both windows gone and the class free of windows, so it can
// be unregistered.
TEST_F(UserWindows, ReentrantDestructionIsHarmless) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ReentrantProc;
  wc.lpszClassName = "TestReentrant";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND p = Top("P");
  HWND c = CreateWindowExA(0, "TestReentrant", "C", WS_CHILD, 0, 0, 10, 10, p, nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindow(c));
  EXPECT_TRUE(DestroyWindow(p));
  EXPECT_FALSE(IsWindow(c));
  EXPECT_FALSE(IsWindow(p));
  EXPECT_TRUE(UnregisterClassA("TestReentrant", nullptr));
}

// While P exists, unregistering fails with ERROR_CLASS_HAS_WINDOWS. The class is still registered
// afterwards, so registering it again returns 0. An unknown class makes no window.
TEST_F(UserWindows, ClassesWithWindowsCannotBeUnregistered) {
  HWND p = Top("P");
  EXPECT_FALSE(UnregisterClassA("TestLogging", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(p);
  WNDCLASSA wc{};
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = "TestLogging";
  EXPECT_EQ(RegisterClassA(&wc), 0);  // still registered
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
