// The "Make Centroid Spectrum" window driven as a user would, and the
// limits of the centroid parameters.
#include <cstring>
#include <string>
#include <vector>

#include "quorna/centroid_limits.h"
#include "spectrumctl/make_centroid_dialog.h"
#include "spectrumctl/tests/spt_control_fixture.h"

// Zero data makes the call return 0 with no search points. With data, the expected values follow
// from 0.6 / 0.05 = 12 points across a singly charged peak: 12 centroid points, 24 search points
// (twice 12) and 13 as the largest smoothing width (the next odd width above 12). Charge 2 halves
// the points to 6, and the suggestion drops from 7 to 3.
TEST(CentroidLimits, FollowTheDataAndTheCharge) {
  // Zero-initialised, so the check after the first call cannot pass on leftover stack values.
  MS_CENTROID_LIMITS l{};
  EXPECT_EQ(GetCentroidParamLimits(0, 0.6, 0.05, 1, &l), 0);
  EXPECT_EQ(l.maxSearchPoints, 0);
  ASSERT_EQ(GetCentroidParamLimits(1, 0.6, 0.05, 1, &l), 1);
  // 12 points across a singly charged peak.
  EXPECT_EQ(l.maxChargeState, 4);
  EXPECT_EQ(l.maxSmoothPoints, 13);
  EXPECT_EQ(l.maxSearchPoints, 24);
  EXPECT_EQ(l.maxCentroidPoints, 12);
  EXPECT_EQ(l.suggestedSearchPoints, 7);
  ASSERT_EQ(GetCentroidParamLimits(1, 0.6, 0.05, 2, &l), 1);
  EXPECT_EQ(l.maxCentroidPoints, 6);
  EXPECT_EQ(l.suggestedSearchPoints, 3);
  // Unknown spacing, or a value that is no number: a typical peak.
  for (double step : {0.0, -1.0, std::nan("")}) {
    ASSERT_EQ(GetCentroidParamLimits(1, 0.6, step, 1, &l), 1);
    EXPECT_EQ(l.maxCentroidPoints, 15);
  }
  // With no output structure the call reports failure.
  EXPECT_EQ(GetCentroidParamLimits(1, 0.6, 0.05, 1, nullptr), 0);
}

// SmoothingChoices writes the odd widths from 3 up to the maximum and returns their count. An even
// maximum rounds down (4 gives {3}, 10 stops at 9). A maximum below 3, including 0, still gives
// the single choice 3.
TEST(CentroidDialog, SmoothingChoicesAreOddWidthsFromThree) {
  struct Case {
    int maximum;
    std::vector<uint16_t> expected;
  } cases[] = {{4, {3}}, {9, {3, 5, 7, 9}}, {3, {3}}, {0, {3}}, {10, {3, 5, 7, 9}}};
  for (const auto& c : cases) {
    uint16_t values[64] = {};
    const int n = CMakeCentroidDlg::SmoothingChoices(c.maximum, values, 64);
    // Only the first n entries are compared, so the zeroed tail of the buffer never counts.
    EXPECT_EQ(std::vector<uint16_t>(values, values + n), c.expected) << c.maximum;
  }
}

// OpenOnProfile feeds a profile spectrum to a new control and sends the command after which the
// tests expect pane 0's centroid window to exist. Dialog reads that window back from the control's
// first slot.
class CentroidDialogTest : public SptControlTest {
 protected:
  // The caller's object keeps the spectrum for the whole test, while the control is handed only
  // the pointer from get().
  HWND OpenOnProfile(sptfix::Spt* keep) {
    HWND w = MakeControl();
    *keep = sptfix::Precise(sptfix::MessyProfile(71, 3000, 40, 0.05), true);
    // The path is upper case here, and the later record uses the same path in lower case. The test
    // treats them as the same file, so the comparison ignores case.
    std::strcpy(keep->get()->tolSpt->dataFilePath, "C:\\Workstation\\Data\\PROFILE.KMS");
    PlusSpt_UpdateBasePeak(keep->get());
    SendPair(w, keep->get(), nullptr);
    // The pair must be processed before the dialog is asked for, so the window opens on this
    // spectrum.
    win::script::PumpUntilIdle();
    SendMessageA(w, WM_COMMAND, 8115, 0);
    win::script::PumpUntilIdle();
    return w;
  }
  static HWND Dialog(HWND control) {
    CWnd* d = Control(control)->m_pCentroidDlg[0];
    return d ? d->m_hWnd : nullptr;
  }
};

TEST_F(CentroidDialogTest, OpensBesideTheControlAndMakesTheSpectrum) {
  sptfix::Spt profile;
  HWND w = OpenOnProfile(&profile);
  HWND d = Dialog(w);
  ASSERT_NE(d, nullptr);
  // The title starts with the window's name and ends with " A", the pane it belongs to.
  EXPECT_EQ(win::script::Text(d).rfind("Make Centroid Spectrum", 0), 0u);
  EXPECT_EQ(win::script::Text(d).substr(win::script::Text(d).size() - 2), " A");
  // A second request keeps the one window.
  SendMessageA(w, WM_COMMAND, 8115, 0);
  // Repeating the request returns the same handle instead of a second window.
  EXPECT_EQ(Dialog(w), d);
  // The smoothing list runs up to a whole peak of 12 points.
  EXPECT_EQ(win::script::ListItems(d, MCD_SMOOTH),
            (std::vector<std::string>{"3", "5", "7", "9", "11", "13"}));
  // Four charge entries, matching the maximum charge state of 4.
  EXPECT_EQ(win::script::ListItems(d, MCD_CHARGE).size(), 4u);

  // Centroid points above the search points: the message, and no request.
  const size_t boxes = win::script::MessageBoxLog().size();
  win::script::SetField(d, MCD_SEARCH, "3");
  win::script::SetField(d, MCD_CENTROID, "5");
  // Search 3 is below centroid 5, so pressing the button only shows the message.
  win::script::PressButton(d, MCD_MAKE_SPECTRUM);
  win::script::PumpUntilIdle();
  ASSERT_EQ(win::script::MessageBoxLog().size(), boxes + 1);
  EXPECT_EQ(win::script::MessageBoxLog().back().text,
            "The number of search points must be greater\nor equal to the number of centroid points.");
  EXPECT_EQ(Control(w)->m_centroid[0], nullptr);

  // Search 7 is not below the centroid value of 5 still in its field, so the spectrum is made.
  win::script::SetField(d, MCD_SEARCH, "7");
  win::script::PressButton(d, MCD_MAKE_SPECTRUM);
  win::script::PumpUntilIdle();
  ASSERT_NE(Control(w)->m_centroid[0], nullptr);
  const uint32_t centroids = Control(w)->m_centroid[0]->tolSpt->pairCount;
  EXPECT_GT(centroids, 5u);
  // The new spectrum's comment records the two values used.
  EXPECT_NE(std::string(Control(w)->m_centroid[0]->comment).find("Search Points: 7, Centroid Points: 5"),
            std::string::npos);

  // Exit closes the window and the control forgets it.
  win::script::PressButton(d, IDCANCEL);
  win::script::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(d));
  // Closing the window also clears the control's pointer to it, so the next request opens a fresh
  // window.
  EXPECT_EQ(Control(w)->m_pCentroidDlg[0], nullptr);
}

TEST_F(CentroidDialogTest, OutOfRangeValuesAreRefusedAndClamped) {
  sptfix::Spt profile;
  HWND w = OpenOnProfile(&profile);
  HWND d = Dialog(w);
  ASSERT_NE(d, nullptr);
  auto* dlg = static_cast<CMakeCentroidDlg*>(Control(w)->m_pCentroidDlg[0]);
  win::script::SetField(d, MCD_SEARCH, "80");
  // Kill focus is sent directly, because no real focus change happens in the script. On it, 80 is
  // clamped to 24, the search maximum for 12 points per peak, and written back to the field.
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(MCD_SEARCH, EN_KILLFOCUS), 0);
  EXPECT_EQ(int(dlg->m_work.engine.searchPoints), 24);
  EXPECT_EQ(win::script::GetField(d, MCD_SEARCH), "24");
  win::script::SetField(d, MCD_THRESHOLD, "many");
  const int before = dlg->m_work.engine.thresholdCount;
  // A non-numeric entry keeps the previous count and shows the range message.
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(MCD_THRESHOLD, EN_KILLFOCUS), 0);
  EXPECT_EQ(int(dlg->m_work.engine.thresholdCount), before);
  EXPECT_EQ(win::script::MessageBoxLog().back().text, "Threshold Count must be a number from 0 to 32000.");
}

TEST_F(CentroidDialogTest, ChargeResetsTheSearchAndANewRecordOnlyForAnotherSpectrum) {
  sptfix::Spt profile;
  HWND w = OpenOnProfile(&profile);
  HWND d = Dialog(w);
  ASSERT_NE(d, nullptr);
  auto* dlg = static_cast<CMakeCentroidDlg*>(Control(w)->m_pCentroidDlg[0]);
  // Item 1 is charge 2. The search field resets to 3 (the suggestion for charge 2), and the
  // smoothing list shrinks to the odd widths up to 7.
  win::script::PickItem(d, MCD_CHARGE, 1);
  win::script::PumpUntilIdle();
  EXPECT_EQ(int(dlg->m_work.engine.chargeState), 2);
  EXPECT_EQ(win::script::GetField(d, MCD_SEARCH), "3");
  EXPECT_EQ(win::script::ListItems(d, MCD_SMOOTH), (std::vector<std::string>{"3", "5", "7"}));

  // The same file and identity: the user's values stay.
  STRUCT_CCSPT_CENTROID_SETUP* same = dlg->m_setup;
  // The copy carries the same identity and a lower-case path, so it counts as the same record.
  auto* next = static_cast<STRUCT_CCSPT_CENTROID_SETUP*>(AllocBlock(sizeof(STRUCT_CCSPT_CENTROID_SETUP)));
  std::memcpy(next, same, sizeof *next);
  next->params.engine.chargeState = 1;
  std::strcpy(next->dataFile, "c:\\workstation\\data\\profile.kms");
  SendMessageA(d, MCD_NEWSETUP, 0, reinterpret_cast<LPARAM>(next));
  EXPECT_EQ(int(dlg->m_work.engine.chargeState), 2);
  // Another identity: the new record's values.
  next->identity = static_cast<uint16_t>(next->identity + 1);
  SendMessageA(d, MCD_NEWSETUP, 0, reinterpret_cast<LPARAM>(next));
  EXPECT_EQ(int(dlg->m_work.engine.chargeState), 1);
  // A record without data changes nothing.
  next->dataKind = 0;
  next->identity = static_cast<uint16_t>(next->identity + 1);
  next->params.engine.chargeState = 3;
  SendMessageA(d, MCD_NEWSETUP, 0, reinterpret_cast<LPARAM>(next));
  EXPECT_EQ(int(dlg->m_work.engine.chargeState), 1);
  FreeBlock(next);
}

TEST_F(CentroidDialogTest, ANewRecordNamingTheOtherPaneLeavesTheWindowWithItsOwn) {
  sptfix::Spt profile;
  HWND w = OpenOnProfile(&profile);
  HWND d = Dialog(w);
  ASSERT_NE(d, nullptr);
  auto* dlg = static_cast<CMakeCentroidDlg*>(Control(w)->m_pCentroidDlg[0]);
  auto* next = static_cast<STRUCT_CCSPT_CENTROID_SETUP*>(AllocBlock(sizeof(STRUCT_CCSPT_CENTROID_SETUP)));
  std::memcpy(next, dlg->m_setup, sizeof *next);
  next->identity = static_cast<uint16_t>(next->identity + 1);
  next->index = 1;
  // The record names pane 1, yet the window keeps its pane 0 setup.
  SendMessageA(d, MCD_NEWSETUP, 0, reinterpret_cast<LPARAM>(next));
  FreeBlock(next);
  EXPECT_EQ(int(dlg->m_setup->index), 0);
  // Exit: the control forgets the window of the pane that opened it.
  win::script::PressButton(d, IDCANCEL);
  win::script::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(Control(w)->m_pCentroidDlg[0], nullptr);
}
