// The empty reports file the report fuzz targets start every input from:
// after a run that stored pages it is as a fresh one again, with no page
// and no slot used, so that a long fuzzing run never fills it.
#include <gtest/gtest.h>

#include <filesystem>

#include "reportmakers/fuzz/fresh_reports_file.h"
#include "testing/workstation_root.h"

namespace {

class FreshReportsFileTest : public WorkstationRootTest {};

TEST_F(FreshReportsFileTest, AFileThatHadPagesIsAsFreshAgain) {
  std::filesystem::create_directories(Host("c/FUZZ"));
  const char kPath[] = "C:\\FUZZ\\kept.msr";
  ASSERT_TRUE(fuzz::FreshReportsFile(kPath));
  fuzz::FileSections fresh;
  ASSERT_TRUE(fuzz::ReadFileSections(kPath, &fresh));
  for (int run = 0; run < 3; ++run) {
    {
      CRptsFileHandler file(kPath, nullptr);
      ASSERT_TRUE(file.IsOpen());
      for (int page = 0; page < 2; ++page)
        ASSERT_EQ(file.AddPageToFile("abc", 3, 0, 80, 66, 0, 0, 0, 0, 0, 1, 7, "Page"), 1);
    }
    ASSERT_TRUE(fuzz::FreshReportsFile(kPath));
    CRptsFileHandler file(kPath, nullptr);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetCountOfPages(), 0) << run;
    EXPECT_EQ(file.GetUsedSlotCount(), 0) << "slots of deleted pages stay used, run " << run;
    fuzz::FileSections now;
    ASSERT_TRUE(fuzz::ReadFileSections(kPath, &now));
    EXPECT_TRUE(now == fresh) << run;
  }
}

}  // namespace
