// A control destroyed while one of its modal dialogs waits: the host closes
// its windows (the dialog goes with them), or the control alone goes and
// the user then answers the dialog. The handler ends without touching the
// freed control, and nothing is done on its behalf.
#include <functional>
#include <string>

#include "dialogs/edit_label_dialog.h"
#include "dialogs/filtering_params_dialog.h"
#include "overlayctl/tests/control_fixture.h"
#include "win/win_commdlg.h"

namespace {

using ModalLifeTest = OPlotTest;

struct ModalCase {
  const char* what;
  std::function<void(CCtlOPlot*)> prepare;  // before the dialog opens
  std::function<void(HWND)> open;
  std::function<void(HWND)> answer;  // what the user does once the control is gone
};

const ModalCase kCases[] = {
    {"local preference sheet", nullptr, [](HWND w) { SendMessageA(w, WM_COMMAND, 2707, 0); },
     [](HWND d) { win::script::PressButton(d, IDOK); }},
    {"filtering dialog", nullptr, [](HWND w) { SendMessageA(w, OPM_EDITFILTERING, 0, 0); },
     [](HWND d) {
       win::script::PressButton(d, FP_SMOOTH);  // a preview the control would have been told of
       win::script::PressButton(d, IDOK);
     }},
    {"Edit Scales", nullptr, [](HWND w) { SendMessageA(w, WM_COMMAND, 2900, 0); },
     [](HWND d) { win::script::PressButton(d, IDOK); }},
    {"new label's editor", [](CCtlOPlot* c) { c->m_activePlot = 1; },
     [](HWND w) { SendMessageA(w, OPM_NEWUSERLABEL, 0, 0); },
     [](HWND d) {
       win::script::SetField(d, EDIT_LABEL_TEXT_ID, "Toluene");
       win::script::PressButton(d, IDOK);
     }},
    {"text export's save dialog", nullptr, [](HWND w) { SendMessageA(w, OPM_EXPORTCHROMATOGRAMTOTEXTFILE, 0, 0); },
     [](HWND d) {
       win::script::SetField(d, edt1, "C:\\Gone\\plot.csv");
       win::script::PressButton(d, IDOK);
     }},
    {"report preference sheet", nullptr, [](HWND w) { SendMessageA(w, WM_COMMAND, 2824, 0); },
     [](HWND d) { win::script::PressButton(d, IDOK); }},
};

TEST_F(ModalLifeTest, TheHostClosingItsWindowsWhileADialogWaitsEndsTheHandler) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Gone", nullptr));
  for (const ModalCase& m : kCases) {
    // The host of the case before went with its windows.
    if (!IsWindow(host))
      host = CreateWindowExA(0, "OPlotTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
    auto [w, c, o] = ShowPlots(2, [](SVW_OVERLAY* ov) { ov->head.displayMode = OVERLAY_MODE_OVERLAID; });
    if (m.prepare) m.prepare(c);
    bool opened = false;
    win::script::OnNextDialog([&](HWND) {
      opened = true;
      DestroyWindow(host);
    });
    m.open(w);
    EXPECT_TRUE(opened) << m.what;
    EXPECT_FALSE(IsWindow(w)) << m.what;
    win::script::PumpUntilIdle();
  }
  EXPECT_EQ(GetFileAttributesA("C:\\Gone\\plot.csv"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ModalLifeTest, TheControlDestroyedWhileADialogWaitsIsNotTouchedWhenItIsAnswered) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Gone", nullptr));
  for (const ModalCase& m : kCases) {
    auto [w, c, o] = ShowPlots(2, [](SVW_OVERLAY* ov) { ov->head.displayMode = OVERLAY_MODE_OVERLAID; });
    if (m.prepare) m.prepare(c);
    bool answered = false;
    win::script::OnNextDialog([&, w = w](HWND d) {
      DestroyWindow(w);
      if (!IsWindow(d)) return;
      m.answer(d);
      answered = true;
    });
    m.open(w);
    EXPECT_TRUE(answered) << m.what;
    EXPECT_FALSE(IsWindow(w)) << m.what;
    win::script::PumpUntilIdle();
  }
  // The file was chosen for a plot that went: nothing was written.
  EXPECT_EQ(GetFileAttributesA("C:\\Gone\\plot.csv"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
