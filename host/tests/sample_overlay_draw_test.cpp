// The host's sample overlay drawn while a read or a look of its files
// fails: the whole picture, or a drawing that says it failed; never a
// picture without the run's peak events or its method's time events.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "host/sample_overlay.h"
#include "testing/workstation_root.h"
#include "win/win_faults.h"

namespace {

class SampleOverlayDrawTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    ASSERT_TRUE(sample_overlay::MakeFiles("C:\\Workstation\\Plots", &files_));
  }
  // Draws the stacked overlay (filled before the plan is set) and gives
  // Draw's result; the picture's bytes in *picture.
  int32_t DrawWith(const std::function<void()>& plan, std::string* picture) {
    std::unique_ptr<SVW_OVERLAY, sample_overlay::OverlayFree> o(
        static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY))));
    EXPECT_TRUE(o && sample_overlay::Fill(o.get(), files_, OVERLAY_MODE_STACKED));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 600, 450);
    HGDIOBJ old = SelectObject(dc, bmp);
    STRUCT_OVER_SIZES sizes;
    plan();
    const int32_t r = sample_overlay::Draw(dc, o.get(), files_, 0, RECT{0, 0, 599, 449}, 11, &sizes);
    counts_ = win::faults::CountsSoFar();
    win::faults::PlanLookupFailure(0, false);
    win::faults::PlanReadFailure(0, 0);
    const char* path = "C:\\Workstation\\Plots\\drawn.png";
    EXPECT_TRUE(win::gdi::SaveBitmapPng(dc, path));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    std::ifstream in(win::paths::ToHost(path), std::ios::binary);
    *picture = std::string(std::istreambuf_iterator<char>(in), {});
    return r;
  }
  sample_overlay::Files files_;
  win::faults::Counts counts_;
};

TEST_F(SampleOverlayDrawTest, IsWholeOrFailsWhenAReadOrALookFails) {
  std::string whole, picture;
  ASSERT_EQ(DrawWith([] { win::faults::PlanLookupFailure(int64_t(1) << 40, false); }, &whole), 1);
  const int64_t looks = counts_.lookups;
  ASSERT_EQ(DrawWith([] { win::faults::PlanReadFailure(0, int64_t(1) << 40); }, &picture), 1);
  const int64_t reads = counts_.reads;
  ASSERT_GT(looks, 0);
  ASSERT_GT(reads, 0);
  int failed = 0;
  const auto judge = [&](int32_t r) {
    if (r == 0) ++failed;
    else EXPECT_TRUE(picture == whole) << "drawn as done without all of the run";
  };
  for (int64_t n = 1; n <= looks + 1; ++n) {
    SCOPED_TRACE("look " + std::to_string(n));
    judge(DrawWith([n] { win::faults::PlanLookupFailure(n, true); }, &picture));
  }
  for (int64_t n = 1; n <= reads + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    judge(DrawWith([n] { win::faults::PlanReadFailure(0, n); }, &picture));
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
