// The centroid dialog starts from the peak width and smoothing that the
// data file keeps for the spectrum's segment, when it keeps them.
#include <cstring>
#include <filesystem>

#include "pomsel/pomsel.h"
#include "spectrumctl/make_centroid_dialog.h"
#include "spectrumctl/tests/spt_control_fixture.h"
#include "win/win_faults.h"
#include "win/win_script.h"

namespace {

class CentroidParamsTest : public SptControlTest {
 protected:
  // Loads a profile spectrum whose data path and segment 2 are set into slot A, sends command 8115
  // and returns slot A's centroid dialog, null when none was made.
  CMakeCentroidDlg* Open(const char* path, sptfix::Spt* keep) {
    HWND w = MakeControl();
    *keep = sptfix::Precise(sptfix::MessyProfile(23, 3000, 40, 0.05), true);
    std::strcpy(keep->get()->tolSpt->dataFilePath, path);
    // The segment picks which stored parameter record the dialog should use.
    keep->get()->tolSpt->header.segment = 2;
    PlusSpt_UpdateBasePeak(keep->get());
    SendPair(w, keep->get(), nullptr);
    win::script::PumpUntilIdle();
    SendMessageA(w, WM_COMMAND, 8115, 0);
    win::script::PumpUntilIdle();
    return static_cast<CMakeCentroidDlg*>(Control(w)->m_pCentroidDlg[0]);
  }
};

TEST_F(CentroidParamsTest, TheDataFilesValuesOfTheSegmentAreTaken) {
  std::filesystem::create_directories(Host("c/Workstation/Data"));
  const char* path = "C:\\Workstation\\Data\\TUNED.KMS";
  ASSERT_TRUE(CreateSectionFileAtPath(path, 0, 0, 1));
  // Two records that differ only in segment, width and smoothing, so the check shows segment 2's
  // 0.35 and 5 are taken rather than segment 1's 0.9 and 9.
  DF_CENTROID_PARAMS stored[2] = {};
  stored[0].segment = 1;
  stored[0].channel = 1;
  stored[0].peakWidth = 0.9;
  stored[0].smoothingPoints = 9;
  stored[1] = stored[0];
  stored[1].segment = 2;
  stored[1].peakWidth = 0.35;
  stored[1].smoothingPoints = 5;
  ASSERT_TRUE(WriteCentroidParams(path, stored, 2));
  sptfix::Spt profile;
  CMakeCentroidDlg* dlg = Open(path, &profile);
  ASSERT_NE(dlg, nullptr);
  EXPECT_DOUBLE_EQ(dlg->m_setup->peakWidth, 0.35);
  EXPECT_EQ(int(dlg->m_work.engine.smoothPoints), 5);
}

// Values the file keeps and that could not be read are not replaced by
// typical ones: no dialog, and the user is told.
TEST_F(CentroidParamsTest, StoredValuesNotReadOpenNoDialogOfTypicalOnes) {
  std::filesystem::create_directories(Host("c/Workstation/Data"));
  const char* path = "C:\\Workstation\\Data\\UNREAD.KMS";
  ASSERT_TRUE(CreateSectionFileAtPath(path, 0, 0, 1));
  DF_CENTROID_PARAMS stored{};
  stored.segment = 2;
  stored.channel = 1;
  stored.peakWidth = 0.35;
  stored.smoothingPoints = 5;
  ASSERT_TRUE(WriteCentroidParams(path, &stored, 1));
  const size_t boxes = win::script::MessageBoxLog().size();
  sptfix::Spt profile;
  // The planned read failure is armed only while the dialog is being opened and cleared right
  // after, so later reads are unaffected.
  win::faults::PlanReadFailure(0, 1);
  CMakeCentroidDlg* dlg = Open(path, &profile);
  win::faults::PlanReadFailure(0);
  EXPECT_EQ(dlg, nullptr);
  const auto log = win::script::MessageBoxLog();
  // Exactly one new message box is expected: the refusal itself.
  ASSERT_EQ(log.size(), boxes + 1);
  EXPECT_EQ(log.back().text, "The data file's centroid parameters could not be read.");
}

TEST_F(CentroidParamsTest, WithoutStoredValuesATypicalPeakIsAssumed) {
  sptfix::Spt profile;
  // No file exists at this path, so the dialog falls back to a peak width of 0.6 and 3 smoothing
  // points.
  CMakeCentroidDlg* dlg = Open("C:\\Workstation\\Data\\NOFILE.KMS", &profile);
  ASSERT_NE(dlg, nullptr);
  EXPECT_DOUBLE_EQ(dlg->m_setup->peakWidth, 0.6);
  EXPECT_EQ(int(dlg->m_work.engine.smoothPoints), 3);
}

}  // namespace
