// A spectrum control opened and closed all day, and its Edit Spectrum
// dialog opened and cancelled, gives back every image list it made.
#include "spectrumctl/edit_spectrum_dialog.h"
#include "spectrumctl/tests/spt_control_fixture.h"
#include "win/win_commctrl.h"

namespace {

class SptResourcesTest : public SptControlTest {};

TEST_F(SptResourcesTest, ClosedControlsAndCancelledEditsFreeTheirImageLists) {
  sptfix::Spt a = Messy(3, 40), b = Messy(4, 25);
  // One round first, so that anything made once per process is made.
  DestroyWindow(MakeControl());
  win::script::PumpUntilIdle();
  const size_t before = win::user::LiveImageLists();

  for (int i = 0; i < 40; ++i) {
    HWND w = MakeControl(9 + i % 3);
    ASSERT_NE(w, nullptr);
    SendPair(w, a.get(), b.get());
    win::script::PumpUntilIdle();
    // Closed both ways a host closes it: alone, and with its parent.
    if (i % 2) {
      DestroyWindow(w);
    } else {
      DestroyWindow(host);
      host = CreateWindowExA(0, "SptControlTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700,
                             nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(host, nullptr);
    }
    win::script::PumpUntilIdle();
  }
  EXPECT_LE(win::user::LiveImageLists(), before + 1);

  for (int i = 0; i < 20; ++i) {
    win::script::OnNextDialog([](HWND d) { win::script::PressButton(d, IDOK); });  // "Cancel"
    sptfix::Spt edited(Dlg_EditSpectrum(a.get()));
    EXPECT_EQ(edited, nullptr);
    win::script::PumpUntilIdle();
  }
  EXPECT_LE(win::user::LiveImageLists(), before + 1);
}

}  // namespace
