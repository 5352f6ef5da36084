// One overlay control kept on screen all day: repaints, clicks and zooms
// leave the process's open descriptors where they were.
#include <dirent.h>

#include "host/sample_overlay.h"
#include "overlayctl/tests/control_fixture.h"
#include "win/win_kernel.h"

namespace {

using LongDayTest = OPlotTest;

// Each entry in /proc/self/fd is an open descriptor; ".", ".." and the one opendir uses are
// counted too, but they are the same on every call, so differences cancel them. If the directory
// cannot be opened, the count is 0.
size_t OpenDescriptorCount() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(LongDayTest, AThousandRepaintsClicksAndZoomsKeepNoDescriptorEach) {
  sample_overlay::Files files;
  SVW_OVERLAY* o = SampleOverlay(&files);
  ASSERT_NE(o, nullptr);
  HWND w = MakeControl(7, 800, 500);
  CCtlOPlot* c = Control(w);
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  win::script::PumpUntilIdle();
  Repaint(w);
  auto* a = static_cast<STRUCT_ANNOTATIONS*>(c->m_dhAnnotations[0]);
  ASSERT_NE(a, nullptr);
  const uint16_t shown = a->count;
  ASSERT_GT(shown, 0);
  // The baseline is taken after the first repaint, so anything opened once when data is first
  // shown is not counted against the loop.
  const size_t before = OpenDescriptorCount();

  for (int i = 0; i < 1000; ++i) {
    Repaint(w);
    const auto area = c->GetPlotArea();
    const int y = (area.top + area.bottom) / 2;
    // Every tenth pass clicks at an x that moves across 300 pixels, so the clicks fall on
    // different points.
    if (i % 10 == 0) {
      win::script::Click(w, area.left + 40 + i % 300, y);
      win::script::PumpUntilIdle();
    }
    // Passes 50, 150, 250 and so on make a zoom drag across nearly the whole plot width.
    if (i % 100 == 50) {
      c->m_clickDragMode = OPLOT_DRAG_ZOOM;
      win::script::Drag(w, {area.left + 20, y}, {area.right - 20, y + 2});
      win::script::PumpUntilIdle();
    }
    // The overlay is sent again at passes 0, 250, 500 and 750, which reloads the plot data.
    if (i % 250 == 0) {
      SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
      win::script::PumpUntilIdle();
    }
  }
  // Up to four extra descriptors are allowed; one kept per pass would give about a thousand.
  EXPECT_LE(OpenDescriptorCount(), before + 4);

  Repaint(w);
  a = static_cast<STRUCT_ANNOTATIONS*>(c->m_dhAnnotations[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, shown);
  // Opening the file with read sharing succeeds only if no handle left open by the control denies
  // that sharing.
  HANDLE other = CreateFileA(files.blank.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseReadHandle(other);
  DestroyWindow(w);
}

}  // namespace
