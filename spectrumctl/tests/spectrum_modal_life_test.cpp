// The spectrum control destroyed while one of its modal dialogs waits: the
// host closes its windows (the dialog goes with them), or the control alone
// goes and the user then answers the dialog. The handler ends without
// touching the freed control, and nothing is done on its behalf.
#include <functional>
#include <string>

#include "dialogs/edit_label_dialog.h"
#include "spectrumctl/tests/spt_control_fixture.h"
#include "win/win_commdlg.h"
#include "win/win_kernel.h"

namespace {

using SptModalLifeTest = SptControlTest;

struct ModalCase {
  const char* what;
  int command;                       // WM_COMMAND id, or 0 for the new-label message
  std::function<void(HWND)> answer;  // what the user does once the control is gone
};

const ModalCase kCases[] = {
    {"preference sheet", 8033, [](HWND d) { win::script::PressButton(d, IDOK); }},
    {"new label's editor", 0,
     [](HWND d) {
       win::script::SetField(d, EDIT_LABEL_TEXT_ID, "Tropylium");
       win::script::PressButton(d, IDOK);
     }},
    {"text file's save dialog", 8117,
     [](HWND d) {
       win::script::SetField(d, edt1, "C:\\Gone\\spectrum.txt");
       win::script::PressButton(d, IDOK);
     }},
};

void Open(HWND w, const ModalCase& m) {
  if (m.command) SendMessageA(w, WM_COMMAND, static_cast<WPARAM>(m.command), 0);
  else SendMessageA(w, SPTM_NEWUSERLABEL, 0, 0);
}

TEST_F(SptModalLifeTest, TheHostClosingItsWindowsWhileADialogWaitsEndsTheHandler) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Gone", nullptr));
  sptfix::Spt a = Messy(90);
  for (const ModalCase& m : kCases) {
    // The host of the case before went with its windows.
    if (!IsWindow(host))
      host = CreateWindowExA(0, "SptControlTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700,
                             nullptr, nullptr, nullptr, nullptr);
    HWND w = MakeControl();
    SendPair(w, a.get(), nullptr);
    win::script::PumpUntilIdle();
    bool opened = false;
    win::script::OnNextDialog([&](HWND) {
      opened = true;
      DestroyWindow(host);
    });
    Open(w, m);
    EXPECT_TRUE(opened) << m.what;
    EXPECT_FALSE(IsWindow(w)) << m.what;
    win::script::PumpUntilIdle();
  }
  EXPECT_EQ(GetFileAttributesA("C:\\Gone\\spectrum.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SptModalLifeTest, TheControlDestroyedWhileADialogWaitsIsNotTouchedWhenItIsAnswered) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Gone", nullptr));
  sptfix::Spt a = Messy(90);
  for (const ModalCase& m : kCases) {
    HWND w = MakeControl();
    SendPair(w, a.get(), nullptr);
    win::script::PumpUntilIdle();
    bool answered = false;
    win::script::OnNextDialog([&](HWND d) {
      DestroyWindow(w);
      if (!IsWindow(d)) return;
      m.answer(d);
      answered = true;
    });
    Open(w, m);
    EXPECT_TRUE(answered) << m.what;
    EXPECT_FALSE(IsWindow(w)) << m.what;
    win::script::PumpUntilIdle();
  }
  // The file was chosen for a spectrum that went: nothing was written.
  EXPECT_EQ(GetFileAttributesA("C:\\Gone\\spectrum.txt"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
