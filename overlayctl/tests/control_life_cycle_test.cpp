// The control's window class, object, children, keys and destruction.
#include "fandor/target_list_results.h"
#include "overlayctl/gain_slider.h"
#include "overlayctl/segment_info_window.h"
#include "overlayctl/tests/control_fixture.h"
#include "plotengine/result_annotations.h"

namespace {

using LifeCycleTest = OPlotTest;

// MakeControl passes the id 7, a 600 by 400 size and a window text; the checks below show that the
// id reaches m_id, the text is dropped, and the MFC object is bound to the handle for the window's
// whole life.
TEST_F(LifeCycleTest, HostCreatesTheControlByClassNameWithItsChildren) {
  HWND w = MakeControl(7, 600, 400, "some text");
  ASSERT_NE(w, nullptr);
  CCtlOPlot* c = Control(w);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_hWnd, w);
  EXPECT_EQ(CWnd::FromHandlePermanent(w), c);
  EXPECT_TRUE(c->IsKindOf(RUNTIME_CLASS(CCtlOPlot)));
  // GetRuntimeClass exposes the name given in the class's dynamic-class declaration, so this fails
  // if the control is declared under another name.
  EXPECT_STREQ(c->GetRuntimeClass()->m_lpszClassName, "CCtlOPlot");
  // WM_NCCREATE is not passed on: the window keeps no text.
  EXPECT_EQ(GetWindowTextLengthA(w), 0);
  // These are the values the fields hold right after creation, before any overlay is sent;
  // m_activePlot stays at -1 until a plot is made active.
  EXPECT_EQ(c->m_id, 7);
  EXPECT_EQ(c->m_activePlot, -1);
  EXPECT_EQ(c->m_thickPenWidth, 2);
  EXPECT_EQ(c->m_thickPenValue, 60);
  EXPECT_EQ(c->m_outline[0], 0x404040u);
  EXPECT_EQ(c->m_outline[3], 0xFFFFFFu);
  EXPECT_DOUBLE_EQ(c->m_LinTargetRatio2, 1.5);
  // The slider width follows the system metric rather than a fixed number: with a 16-pixel thumb
  // it is 32.
  EXPECT_EQ(c->m_sliderWidth, 2 * GetSystemMetrics(SM_CXHTHUMB));

  // Each child is listed with its control id, its window class and whether it is shown right after
  // creation; only the ListBox with id 90 starts hidden.
  struct Child {
    int id;
    const char* cls;
    bool visible;
  } children[] = {{22, "ScrollBar", true}, {20, "Button", true}, {21, "Button", true},
                  {112, "Static", true},   {90, "ListBox", false}, {70, "FrameworkWnd", true}};
  // GetDlgItem finds direct children only, so every id here must name a child of w itself.
  for (const Child& ch : children) {
    HWND h = GetDlgItem(w, ch.id);
    ASSERT_NE(h, nullptr) << ch.id;
    EXPECT_EQ(win::script::ClassName(h), ch.cls) << ch.id;
    // IsWindowVisible returns a nonzero BOOL rather than a bool, hence the comparison with FALSE;
    // it also needs w itself to be shown.
    EXPECT_EQ(IsWindowVisible(h) != FALSE, ch.visible) << ch.id;
  }
  // Masking with the constant and comparing with it requires every bit of it to be set in the
  // style of button 20; its other style bits may vary.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(w, 20), GWL_STYLE) & 0x4600000B, 0x4600000B);
  // Starting both at -1 makes a failed GetScrollRange, which leaves them unchanged, fail the
  // checks below.
  int lo = -1, hi = -1;
  GetScrollRange(GetDlgItem(w, 22), SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 10000);
  // The 20 slider windows carry the ids 40 to 59, matched in order to m_pSliders[0] to
  // m_pSliders[19].
  for (int i = 0; i < 20; ++i) {
    HWND s = GetDlgItem(w, 40 + i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c->m_pSliders[i]->m_hWnd, s);
  }
  // Because the control answers with DLGC_WANTALLKEYS, a dialog host hands it every key, arrows
  // included, instead of using them to move focus.
  EXPECT_EQ(SendMessageA(w, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  DestroyWindow(w);
}

// Destroying the control must free neither the overlay the host sent nor anything inside it.
TEST_F(LifeCycleTest, DestroyingDetachesRemovesThePropertyAndKeepsTheHostOverlay) {
  HWND w = MakeControl();
  SVW_OVERLAY* o = MakeOverlay(2);
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  // Only the top-level bytes of the overlay are copied, so this compares its fields and pointers,
  // not the data they point to.
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(o), reinterpret_cast<uint8_t*>(o) + sizeof *o);
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(CWnd::FromHandlePermanent(w), nullptr);
  std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(o), reinterpret_cast<uint8_t*>(o) + sizeof *o);
  EXPECT_EQ(before, after);
  // The slot's workFile pointer is still set, so the file record stays with the host overlay.
  EXPECT_FALSE(o->slots[0].workFile == nullptr);
}

TEST_F(LifeCycleTest, ArrowAndPageKeysPostTheActiveSpectrumStepsAndAreNotSwallowed) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  struct Case {
    int vk;
    int command;
  } cases[] = {{VK_NEXT, 2739}, {VK_RIGHT, 2739}, {VK_UP, 2739},
               {VK_PRIOR, 2740}, {VK_LEFT, 2740}, {VK_DOWN, 2740}};
  for (const Case& k : cases) {
    MSG m{w, WM_KEYDOWN, static_cast<WPARAM>(k.vk), 0, 0, {}};
    // FALSE means PreTranslateMessage does not consume the key, so normal dispatch still sees it
    // after the command is posted.
    EXPECT_FALSE(c->PreTranslateMessage(&m));
    MSG posted{};
    // PM_REMOVE takes the posted command off the queue; without it the next case would peek at
    // this one instead of its own.
    ASSERT_TRUE(PeekMessageA(&posted, w, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << k.vk;
    EXPECT_EQ(LOWORD(posted.wParam), k.command);
    // The posted WM_COMMAND carries the control's own handle in lParam, the usual place for the
    // handle of the window that sent a command.
    EXPECT_EQ(reinterpret_cast<HWND>(posted.lParam), w);
  }
  // A key outside the six cases posts nothing, which the empty peek below checks.
  MSG other{w, WM_KEYDOWN, 'A', 0, 0, {}};
  c->PreTranslateMessage(&other);
  MSG none{};
  EXPECT_FALSE(PeekMessageA(&none, w, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  DestroyWindow(w);
}

}  // namespace

namespace {

// The segment bar is a window of its own class; only its hover popup needs
// "KELT_SegInfo", so the control and its bar are made without it.
TEST_F(LifeCycleTest, TheSegmentBarDoesNotNeedThePopupClass) {
  // Unregistering the popup class first means the control below is created without it; the ASSERT
  // stops the test if the class was not registered.
  ASSERT_TRUE(UnregisterSegInfoWnd());
  HWND w = MakeControl();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(GetDlgItem(w, 70), nullptr);
  // m_pSegments is a CCtlSegInfo even though the popup class is missing.
  EXPECT_NE(dynamic_cast<CCtlSegInfo*>(Control(w)->m_pSegments), nullptr);
  DestroyWindow(w);
  // A nonzero atom means the class is registered again, so later controls are made as usual.
  EXPECT_NE(RegisterSegInfoWnd(), 0);
  HWND again = MakeControl();
  EXPECT_NE(again, nullptr);
  DestroyWindow(again);
}

TEST_F(LifeCycleTest, RegisteredMessagesLeaveAnnotationsAloneWhileResultsAreOff) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  SVW_OVERLAY* o = MakeOverlay(2);
  o->slots[0].workFile->directHeader = 1;
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  c->m_prefs.resultAnnotations.show = 0;
  // The block stands in slot 0 of m_amdisAnnotations, and neither message below, with a path or
  // with none, may replace or free it while results are off.
  void* kept = AllocBlock(sizeof(STRUCT_ANNOTATIONS));
  c->m_amdisAnnotations[0] = kept;
  SendMessageA(w, RegisterWindowMessageA("NotifyWhenChangedMsg"), 0, reinterpret_cast<LPARAM>("C:\\Data\\synthetic.kms"));
  EXPECT_EQ(c->m_amdisAnnotations[0], kept);
  SendMessageA(w, RegisterWindowMessageA("NotifyWhenChangedMsg"), 0, 0);  // no path
  EXPECT_EQ(c->m_amdisAnnotations[0], kept);
  // The second registered message is answered with 0.
  EXPECT_EQ(SendMessageA(w, RegisterWindowMessageA("WS_LOGINCHANGE"), 0, 0), 0);
  DestroyWindow(w);
}

TEST_F(LifeCycleTest, TargetListResultsAreReleasedOnNoDataAndWhenTheControlGoes) {
  // Each list holds its entries in a block of its own: a plain free would
  // leave them, which the leak check at exit reports.
  auto [w, c, o] = ShowPlots(2, nullptr, false);
  // Both slots get results of four entries; the next send replaces slot 1's, so the earlier
  // results must be released then.
  for (WPARAM slot : {WPARAM{0}, WPARAM{1}})
    SendMessageA(w, OPM_SETTCHRORESULTS, slot, reinterpret_cast<LPARAM>(NewTargetListResults(4)));
  // Replacing a slot's results releases the earlier ones.
  SendMessageA(w, OPM_SETTCHRORESULTS, 1, reinterpret_cast<LPARAM>(NewTargetListResults(2)));
  // OPM_NOPLOTDATA must clear every entry of m_tchroResults.
  SendMessageA(w, OPM_NOPLOTDATA, 0, 0);
  for (void* r : c->m_tchroResults) EXPECT_EQ(r, nullptr);

  // After new data is sent, slot 1 is given results again, and only the control's destruction can
  // release them.
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  SendMessageA(w, OPM_SETTCHRORESULTS, 1, reinterpret_cast<LPARAM>(NewTargetListResults(3)));
  ASSERT_NE(c->m_tchroResults[1], nullptr);
  DestroyWindow(w);  // released with the control
}

// Derived controls override by position in the virtual table, so the own
// operations must follow one another in their fixed order. Under the
// Itanium C++ ABI a pointer to a virtual member holds 1 + its table offset.
template <class F>
std::ptrdiff_t VirtualSlot(F f) {
  // Under the Itanium ABI a pointer to member function holds a function word and a this-adjustment
  // word, two pointers in all.
  static_assert(sizeof f == 2 * sizeof(void*));
  std::ptrdiff_t raw = 0;
  std::memcpy(&raw, &f, sizeof raw);
  // Table offsets are multiples of the pointer size, so only the odd encoding 1 + offset leaves a
  // remainder of 1.
  EXPECT_EQ(raw % static_cast<std::ptrdiff_t>(sizeof(void*)), 1) << "not a virtual operation";
  // On a 64-bit build, slot 5 has offset 40 and raw value 41, and (41 - 1) / 8 gives 5 back.
  return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(OverlayControlClass, TheOwnVirtualOperationsFollowInTheirFixedOrder) {
  using C = CCtlOPlot;
  const std::vector<std::ptrdiff_t> slots = {
      VirtualSlot(&C::SizeControls), VirtualSlot(&C::SaveCurrent), VirtualSlot(&C::StartPaintOP),
      VirtualSlot(&C::EndPaintOP), VirtualSlot(&C::DrawPlot), VirtualSlot(&C::DrawTextA),
      VirtualSlot(&C::DrawMarkers), VirtualSlot(&C::DrawLabels), VirtualSlot(&C::InitLabelAreas),
      VirtualSlot(&C::DrawMovingPlotLine), VirtualSlot(&C::CancelMovingPlotLine), VirtualSlot(&C::KeepMovedPlotLine),
      VirtualSlot(&C::DrawOutline), VirtualSlot(&C::DrawTextFlags), VirtualSlot(&C::HandleMouse),
      VirtualSlot(&C::HandleDBLCLK), VirtualSlot(&C::SetVertBars), VirtualSlot(&C::SetHorzBar),
      VirtualSlot(&C::Set95ScaleParams), VirtualSlot(&C::Use95ScaleParams), VirtualSlot(&C::PostNotification),
      VirtualSlot(&C::PrintOpen), VirtualSlot(&C::PrintAdd), VirtualSlot(&C::PrintClose),
      VirtualSlot(&C::KeepPreferences), VirtualSlot(&C::CloseBackgroundCorrectionDialog),
      VirtualSlot(&C::HandleNewPlotType), VirtualSlot(&C::SetToolbarTransientsFromPrefs),
      VirtualSlot(&C::UpdateOverlayPlotType), VirtualSlot(&C::UpdateOverlayTimeRange),
      VirtualSlot(&C::UpdateOverlayPlotData), VirtualSlot(&C::UpdateOverlayDataInfo),
      VirtualSlot(&C::UpdateMinMaxInDataInfo), VirtualSlot(&C::UpdateOverlayDisplay),
      VirtualSlot(&C::TellUserTimeOutOfOrder), VirtualSlot(&C::GetSpectrumFromTime),
      VirtualSlot(&C::GetSpectrumFromZoom), VirtualSlot(&C::GetSignalToNoiseFromZoom),
      VirtualSlot(&C::GetAreaCountFromZoom), VirtualSlot(&C::MakeLinearityReport), VirtualSlot(&C::DeleteOnePlot),
      VirtualSlot(&C::UpdateAfterPreferenceChange), VirtualSlot(&C::IncrementDecrementActiveSpectrum),
      VirtualSlot(&C::HandleTerminatingVersionTempFile), VirtualSlot(&C::ExportReportToQuibell),
      VirtualSlot(&C::CalRMSNoise), VirtualSlot(&C::GetClickDragStatus), VirtualSlot(&C::GetSingleClickStatus),
      VirtualSlot(&C::MaximizePlot), VirtualSlot(&C::RestorePlot), VirtualSlot(&C::CancelMaximizePlot),
      VirtualSlot(&C::CheckBackCorrRights), VirtualSlot(&C::QuickInt_OpenDialog),
      VirtualSlot(&C::QuickInt_CloseDialog), VirtualSlot(&C::GetDataForWholeTimeRange),
      VirtualSlot(&C::SetClickMarker), VirtualSlot(&C::ClearClickMarker), VirtualSlot(&C::DrawClickMarker),
      VirtualSlot(&C::EnableSegmentMode)};
  // 59 operations are listed, so a change to the declared virtual functions must change this list
  // too.
  ASSERT_EQ(slots.size(), 59u);
  // Each entry must sit one slot past the one before it: if slots[0] is 30, the last must be 88.
  for (size_t i = 1; i < slots.size(); ++i) EXPECT_EQ(slots[i], slots[0] + static_cast<std::ptrdiff_t>(i)) << i;
  // They come after every operation of the framework's window class.
  EXPECT_GT(slots[0], VirtualSlot(&CWnd::PostNcDestroy));
  EXPECT_GT(slots[0], VirtualSlot(&CWnd::PreTranslateMessage));
}

}  // namespace
