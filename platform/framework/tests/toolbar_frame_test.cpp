// A toolbar frame as the plot controls use it: a frame window child of a
// host control, a wrapping toolbar with a drop-down button whose menu is
// chosen by script, tooltips relayed by the frame, and command-update
// handlers that run when the message loop goes idle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework_frame.h"
#include "framework/framework_menu.h"
#include "framework/framework_module.h"
#include "framework/framework_thread.h"
#include "win/win_resources.h"
#include "win/win_script.h"

namespace {

// Command ids that tie together the buttons, the update handlers and the tooltips; kStacked and
// kOverlaid are used only by the drop-down menu.
constexpr UINT kHide = 2701, kFull = 2702, kPrevious = 2705, kDisplay = 2718, kRealTime = 2709;
constexpr UINT kStacked = 3001, kOverlaid = 3002;

// AddButtonImages and the extension-module setup both use this handle, so the bitmap resource is
// registered under the module the test initialises.
HMODULE ToolbarModule() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7D000000)); }

// The host control: hears button commands and drop-down requests.
class CHostControl : public CWnd {
 public:
  // Every command id the host receives, in order of arrival; the test checks the first and the
  // last.
  std::vector<UINT> commands;
  bool hasData = false;
  bool realTimeOff = false;
  // 0 for Stacked and 1 for Overlaid; the menu commands set it, and the menu's check marks and the
  // kDisplay tooltip read it.
  int displayMode = 0;

 protected:
  // Records the command id from the low word of wParam before the default routing runs.
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    commands.push_back(LOWORD(w));
    if (LOWORD(w) == kStacked) displayMode = 0;
    if (LOWORD(w) == kOverlaid) displayMode = 1;
    return CWnd::OnCommand(w, l);
  }
  // The menu is built again on each drop-down so its check mark follows displayMode. It opens at
  // the button's bottom-left, converted from toolbar client to screen coordinates. With the host
  // as owner, the choice comes back as a WM_COMMAND through OnCommand. TBDDRET_NODEFAULT tells the
  // toolbar the drop-down was handled.
  void OnDropDown(NMHDR* hdr, LRESULT* result) {
    auto* nm = reinterpret_cast<NMTOOLBARA*>(hdr);
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | (displayMode == 0 ? MF_CHECKED : 0), kStacked, "Stacked");
    menu.AppendMenu(MF_STRING | (displayMode == 1 ? MF_CHECKED : 0), kOverlaid, "Overlaid");
    POINT pt{nm->rcButton.left, nm->rcButton.bottom};
    ::ClientToScreen(hdr->hwndFrom, &pt);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    *result = TBDDRET_NODEFAULT;
  }
  DECLARE_MESSAGE_MAP()
};

// The notify id 80 must match the id the toolbar is created with in CreateToolBar.
BEGIN_MESSAGE_MAP(CHostControl, CWnd)
ON_NOTIFY(TBN_DROPDOWN, 80, OnDropDown)
END_MESSAGE_MAP()

class CTestToolBarFrame : public CFrameWnd {
 public:
  // Not owned by the frame; it must be set before CreateToolBar, which refuses to run without it.
  CHostControl* host = nullptr;
  // Owned by the frame: CreateToolBar creates it and DestroyToolBar destroys and frees it.
  CToolBar* bar = nullptr;
  CToolTipCtrl* tips = nullptr;
  // Counts OnUpdateFullScales calls, which is how the test proves that idle updates ran.
  int updates = 0;

  // DestroyToolBar nulls the pointers, so running it here after an explicit call does nothing
  // more.
  ~CTestToolBarFrame() override { DestroyToolBar(); }

  BOOL CreateToolBar() {
    // Refuses a second bar and a frame without a host.
    if (bar || !host) return FALSE;
    bar = new CToolBar();
    // On failure the bar is deleted and nulled, so a later call can try again.
    if (!bar->CreateEx(this, 0, 0x50002812, CRect(0, 0, 0, 0), 80)) {
      delete bar;
      bar = nullptr;
      return FALSE;
    }
    CToolBarCtrl& ctrl = bar->GetToolBarCtrl();
    ctrl.SetAnchorHighlight(TRUE);
    // Buttons are 24 x 22 with 16 x 16 images; the 22 is the row height the test's GetMaxSize
    // checks use.
    bar->SetSizes(CSize(24, 22), CSize(16, 16));
    // Loads the bitmap that AddButtonImages registered: five 16-pixel images, one for each button.
    bar->LoadBitmap(686);
    // Zero entries are separators. The image index advances only for real buttons, so the five
    // buttons take images 0 to 4.
    const UINT layout[] = {kHide, 0, kFull, kPrevious, 0, kDisplay, 0, kRealTime};
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (UINT id : layout) {
      TBBUTTON b{};
      if (id == 0) {
        // Every entry carries TBSTATE_WRAP, which gives the tall first layout the test measures.
        b.fsState = TBSTATE_WRAP;
        b.fsStyle = TBSTYLE_SEP;
      } else {
        b.iBitmap = image++;
        b.idCommand = static_cast<int>(id);
        b.fsState = TBSTATE_ENABLED | TBSTATE_WRAP;
        // Only kDisplay gets a drop-down arrow.
        b.fsStyle = id == kDisplay ? TBSTYLE_DROPDOWN : TBSTYLE_BUTTON;
      }
      buttons.push_back(b);
    }
    ctrl.AddButtons(static_cast<int>(buttons.size()), buttons.data());
    ctrl.AutoSize();
    // The host becomes the toolbar's notify window, so button commands and TBN_DROPDOWN reach the
    // host and not the frame.
    ctrl.SetOwner(host);
    // With DRAWDDARROWS the arrow is a separate part of the button: the test clicks near the right
    // edge for the menu and at the centre for the command.
    ctrl.SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    tips = new CToolTipCtrl();
    // The tooltip control belongs to the frame and only gets mouse input through
    // PreTranslateMessage.
    tips->Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
    return TRUE;
  }
  void DestroyToolBar() {
    if (bar) {
      // The window is destroyed before the C++ object is deleted.
      bar->DestroyWindow();
      delete bar;
      bar = nullptr;
    }
    if (tips) {
      tips->DestroyWindow();
      delete tips;
      tips = nullptr;
    }
  }
  // Builds one tool per button from that button's current rectangle, deleting the old tool first
  // so that repeated calls do not pile up tools. It must be called again after the layout or
  // displayMode changes.
  void UpdateToolTips() {
    if (!bar || !tips) return;
    const std::pair<UINT, const char*> texts[] = {{kHide, "Hide Toolbar"},
                                                  {kFull, "Full Scale (Horizontal and Vertical)"},
                                                  {kPrevious, "Previous Scaling"},
                                                  {kDisplay, "Set Chromatogram Display"},
                                                  {kRealTime, "Real Time Update"}};
    for (auto& [id, text] : texts) {
      tips->DelTool(bar, id);
      RECT r{};
      bar->GetItemRect(bar->CommandToIndex(id), &r);
      std::string t = text;
      // Only the kDisplay text carries the current mode.
      if (id == kDisplay) t += host->displayMode == 0 ? " - Stacked" : " - Overlaid";
      tips->AddTool(bar, t.c_str(), &r, id);
    }
    tips->Activate(TRUE);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    // Every message the frame pre-translates is relayed, so the tip control sees mouse moves over
    // the bar; the m_hWnd check skips a control that was never created.
    if (tips && tips->m_hWnd) tips->RelayEvent(msg);
    return CFrameWnd::PreTranslateMessage(msg);
  }

 protected:
  // kFull is enabled only while the host has data.
  void OnUpdateFullScales(CCmdUI* ui) {
    ++updates;
    ui->Enable(host->hasData);
  }
  // kPrevious stays disabled.
  void OnUpdatePrevious(CCmdUI* ui) { ui->Enable(FALSE); }
  // kRealTime is checked unless the host has turned real-time updates off.
  void OnUpdateRealTime(CCmdUI* ui) { ui->SetCheck(!host->realTimeOff); }
  void OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }
  DECLARE_MESSAGE_MAP()
};

// kDisplay has no entry here, so after an idle pass the test expects it to be disabled.
BEGIN_MESSAGE_MAP(CTestToolBarFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(kFull, OnUpdateFullScales)
ON_UPDATE_COMMAND_UI(kPrevious, OnUpdatePrevious)
ON_UPDATE_COMMAND_UI(kRealTime, OnUpdateRealTime)
ON_UPDATE_COMMAND_UI(kHide, OnUpdateAlways)
END_MESSAGE_MAP()

void AddButtonImages() {
  // Five 16 x 16 tiles side by side, each a navy square over pixels 4 to 11 on grey.
  win::resources::BitmapResource bmp;
  bmp.width = 5 * 16;
  bmp.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < bmp.width; ++x)
      bmp.pixels.push_back((x % 16 > 3 && x % 16 < 12 && y > 3 && y < 12) ? RGB(0, 0, 128) : RGB(192, 192, 192));
  win::resources::AddBitmap(ToolbarModule(), 686, bmp);
}

}  // namespace

TEST(FrameworkToolBarFrame, DropDownTooltipsAndIdleCommandUpdates) {
  FrameworkExtensionModule ext;
  // The module is initialised outside the block and ended after it, so the CDynLinkLibrary and all
  // the windows are gone before termination.
  ASSERT_TRUE(FrameworkInitExtensionModule(ext, ToolbarModule()));
  {
    CDynLinkLibrary library(ext);
    AddButtonImages();
    win::script::ResetLogs();
    CHostControl host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "plot", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    auto* frame = new CTestToolBarFrame();
    frame->host = &host;
    ASSERT_TRUE(frame->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), &host));
    ASSERT_TRUE(frame->CreateToolBar());
    CToolBarCtrl& ctrl = frame->bar->GetToolBarCtrl();
    SIZE max{};
    ctrl.GetMaxSize(&max);
    EXPECT_EQ(max.cy, 22 * 5 + 8 * 3 + 2);  // every entry wraps: five rows, three separator gaps
    // The frame is sized to the host's width; the toolbar wraps to it through the size-parent message.
    frame->MoveWindow(0, 0, 400, 30);
    // At 400 pixels every button fits on one row.
    EXPECT_EQ(frame->bar->WrapToolBar(400), 1);
    frame->RecalcLayout();
    ctrl.GetMaxSize(&max);
    // One row: the 22-pixel button height plus 2.
    EXPECT_EQ(max.cy, 2 + 22);
    CRect barRect = frame->bar->GetClientRect();
    EXPECT_EQ(barRect.Width(), 400);
    EXPECT_EQ(frame->GetLayoutRect().top, max.cy + 2);  // the bar took its strip (bottom border)

    // At idle the frame's handlers decide the buttons' states.
    win::script::PumpUntilIdle();
    EXPECT_GT(frame->updates, 0);
    // hasData is still false, so kFull is disabled.
    EXPECT_FALSE(ctrl.IsButtonEnabled(kFull));
    EXPECT_FALSE(ctrl.IsButtonEnabled(kPrevious));
    EXPECT_TRUE(ctrl.IsButtonChecked(kRealTime));
    EXPECT_FALSE(ctrl.IsButtonEnabled(kDisplay));  // no handler and no command in the frame
    EXPECT_EQ(frame->bar->GetButtonStyle(frame->bar->CommandToIndex(kFull)) & TBBS_DISABLED,
              static_cast<UINT>(TBBS_DISABLED));
    // Changing the host's flags alone does nothing; the buttons follow only at the next idle pass.
    host.hasData = true;
    host.realTimeOff = true;
    win::script::PumpUntilIdle();
    EXPECT_TRUE(ctrl.IsButtonEnabled(kFull));
    EXPECT_FALSE(ctrl.IsButtonChecked(kRealTime));

    // Commands go to the host (the toolbar's notify window), not the frame.
    RECT r{};
    frame->bar->GetItemRect(frame->bar->CommandToIndex(kFull), &r);
    // A click at the button's centre sends kFull to the host.
    win::script::Click(frame->bar->m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], kFull);

    // The drop-down arrow opens the host's menu; the script picks "Overlaid".
    ctrl.EnableButton(kDisplay, TRUE);
    frame->bar->GetItemRect(frame->bar->CommandToIndex(kDisplay), &r);
    // The choice is queued before the click because the menu is tracked inside the click's
    // handling.
    win::script::ChooseNextMenuText("Overlaid");
    win::script::Click(frame->bar->m_hWnd, r.right - 4, (r.top + r.bottom) / 2);
    ASSERT_EQ(win::script::MenuLog().size(), 1u);
    // The two items are Stacked and Overlaid.
    EXPECT_EQ(win::script::MenuLog()[0].items.size(), 2u);
    EXPECT_EQ(host.displayMode, 1);
    EXPECT_EQ(host.commands.back(), kOverlaid);

    // Tooltips: relayed through the frame's PreTranslateMessage, shown after the delay.
    frame->UpdateToolTips();
    EXPECT_EQ(frame->tips->GetToolCount(), 5);
    win::script::MouseMove(frame->bar->m_hWnd, r.left + 3, r.top + 3);
    // 600 ms of simulated time is enough to pass the tip's delay.
    win::script::AdvanceClock(600);
    EXPECT_TRUE(frame->tips->IsWindowVisible());
    EXPECT_EQ(win::script::Text(frame->tips->m_hWnd), "Set Chromatogram Display - Overlaid");

    // Destroying the frame takes the bar and the tips with it.
    HWND barWindow = frame->bar->m_hWnd;
    // The handle is captured first because DestroyToolBar nulls bar.
    frame->DestroyToolBar();
    EXPECT_FALSE(IsWindow(barWindow));
    frame->DestroyWindow();
    // The frame was created with new, and nothing here frees it on destruction, so it is deleted
    // after DestroyWindow.
    delete frame;
    host.DestroyWindow();
  }
  FrameworkTermExtensionModule(ext);
}

namespace {
// The event the worker sets and the thread id it saw.
struct ThreadJob {
  HANDLE done = nullptr;
  DWORD seenThread = 0;
};
// Returns 5 so that the exit code can be checked.
UINT ThreadBody(LPVOID p) {
  auto* job = static_cast<ThreadJob*>(p);
  job->seenThread = GetCurrentThreadId();
  SetEvent(job->done);
  return 5;
}
}  // namespace

TEST(FrameworkThreads, WorkerStartsAtNormalPriorityAndWaitCursorRestores) {
  ThreadJob job;
  job.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Created suspended so that the priority can be read and auto-delete turned off before the body
  // runs; otherwise Run could delete t before the test reads it.
  CWinThread* t = FrameworkBeginThread(ThreadBody, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_NORMAL);
  t->ResumeThread();
  // Waits on the thread handle for at most 10 seconds.
  EXPECT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(job.seenThread, t->m_nThreadID);
  DWORD code = 0;
  GetExitCodeThread(t->m_hThread, &code);
  EXPECT_EQ(code, 5u);
  // The destructor closes the thread handle.
  delete t;
  CloseReadHandle(job.done);
  // A null procedure gives nullptr and starts no thread.
  EXPECT_EQ(FrameworkBeginThread(nullptr, nullptr), nullptr);

  // Starts from the arrow cursor so the restore can be seen.
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  {
    // The wait cursor lasts only for this scope.
    CWaitCursor wait;
    EXPECT_EQ(win::script::CurrentCursorName(), "IDC_WAIT");
  }
  EXPECT_EQ(win::script::CurrentCursorName(), "IDC_ARROW");
}
