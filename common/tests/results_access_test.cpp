// Readers of a data file's tables for the reports.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/results_access.h"
#include "common/tests/startup_root_fixture.h"
#include "common/tests/synthetic_work_file.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_faults.h"

namespace {

using ResultsAccessTest = StartupRootTest;

// Reading the global table fails with no file, fails with a file that holds no table, and returns
// the written bytes once the table's section is created, written and closed; a null work file
// fails.
TEST_F(ResultsAccessTest, GlobalTableOfTheWorkFilesModule) {
  Attach();
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({});
  // Frees the synthetic work file when the test leaves its scope, including when an ASSERT returns
  // early.
  struct Free {
    STRUCT_WORK_FILE* wf;
    ~Free() { FreeSyntheticWorkFile(wf); }
  } freeLater{wf};
  // Filling with 0xEE means the memcmp below passes only if the read copied every byte of the
  // table.
  std::vector<uint8_t> table(sizeof(STRUCT_DH_GLOBAL_PARAMS), 0xEE);
  EXPECT_FALSE(KELT_ReadGlobalTable(wf, table.data()));  // no file yet
  std::filesystem::create_directories(Host("C:\\Data"));
  ASSERT_TRUE(CreateSectionFileAtPath(wf->filePath, 777, 0, 1));
  EXPECT_FALSE(KELT_ReadGlobalTable(wf, table.data()));  // no table
  STRUCT_DH_GLOBAL_PARAMS written{};
  ASSERT_TRUE(InitGlobalParams(&written));
  HDHTABLE t = CreateGlobalTable(wf->filePath, wf->fileType, wf->module, "1");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(WriteGlobalTable(t, &written));
  EXPECT_TRUE(CloseSection(static_cast<HSECTION>(t)));
  // The read comes after CloseSection, because the table is stored only when its section closes.
  ASSERT_TRUE(KELT_ReadGlobalTable(wf, table.data()));
  EXPECT_EQ(std::memcmp(table.data(), &written, sizeof written), 0);
  EXPECT_FALSE(KELT_ReadGlobalTable(nullptr, table.data()));
}

// The table is stored by the close of its section: a close that cannot
// commit fails the write and leaves the stored table as it was.
TEST_F(ResultsAccessTest, GlobalTableWriteFailsWhenItsCloseCannotCommit) {
  Attach();
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({});
  struct Free {
    STRUCT_WORK_FILE* wf;
    // Turns off the planned write failure before freeing, so it cannot affect later tests, even if
    // an ASSERT ends this test early.
    ~Free() {
      FailSectionWrites(-1, 0);
      FreeSyntheticWorkFile(wf);
    }
  } freeLater{wf};
  std::filesystem::create_directories(Host("C:\\Data"));
  ASSERT_TRUE(CreateSectionFileAtPath(wf->filePath, 777, 0, 1));
  STRUCT_DH_GLOBAL_PARAMS before{};
  ASSERT_TRUE(InitGlobalParams(&before));
  HDHTABLE t = CreateGlobalTable(wf->filePath, wf->fileType, wf->module, "1");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(WriteGlobalTable(t, &before));
  ASSERT_TRUE(CloseSection(static_cast<HSECTION>(t)));

  STRUCT_DH_GLOBAL_PARAMS changed = before;
  // Adding 7 makes the changed table differ from the stored one, so the memcmp can tell which of
  // the two was kept.
  changed.rrtTolerance = before.rrtTolerance + 7;
  FailSectionWrites(0, 1);  // the close's commit fails
  EXPECT_FALSE(KELT_WriteGlobalTable(wf, &changed));
  // The failure is turned off before the read-back, so this check sees what the failed write left
  // behind.
  FailSectionWrites(-1, 0);
  std::vector<uint8_t> stored(sizeof(STRUCT_DH_GLOBAL_PARAMS), 0xEE);
  ASSERT_TRUE(KELT_ReadGlobalTable(wf, stored.data()));
  EXPECT_EQ(std::memcmp(stored.data(), &before, sizeof before), 0);

  EXPECT_TRUE(KELT_WriteGlobalTable(wf, &changed));  // with room it is stored
  ASSERT_TRUE(KELT_ReadGlobalTable(wf, stored.data()));
  EXPECT_EQ(std::memcmp(stored.data(), &changed, sizeof changed), 0);
}

TEST_F(ResultsAccessTest, RecalculationRecordIsTheLatestEntryOfTheModule) {
  Attach();
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({});
  struct Free {
    STRUCT_WORK_FILE* wf;
    ~Free() { FreeSyntheticWorkFile(wf); }
  } freeLater{wf};
  STRUCT_RECALC_ENTRY out;
  // The 0xEE fill lets the final memcmp show that the whole entry was copied.
  std::memset(&out, 0xEE, sizeof out);
  EXPECT_FALSE(RPTS_ReadDataFileSection(wf, &out));  // no file yet
  std::filesystem::create_directories(Host("C:\\Data"));
  ASSERT_TRUE(CreateSectionFileAtPath(wf->filePath, 777, 0, 1));
  EXPECT_FALSE(RPTS_ReadDataFileSection(wf, &out));  // no record
  // A record of another module is not this work file's.
  HDHTABLE other = CreateRecalcLog(wf->filePath, wf->fileType, uint16_t(wf->module + 1), "1");
  ASSERT_NE(other, nullptr);
  STRUCT_RECALC_ENTRY e{};
  std::strcpy(e.methodPath, "C:\\METHODS\\OTHER.MTH");
  ASSERT_TRUE(AppendDHRecord(other, &e));
  EXPECT_TRUE(CloseSection(static_cast<HSECTION>(other)));
  // The other module's log exists, but this work file's read still finds nothing.
  EXPECT_FALSE(RPTS_ReadDataFileSection(wf, &out));

  HDHTABLE log = CreateRecalcLog(wf->filePath, wf->fileType, wf->module, "1");
  ASSERT_NE(log, nullptr);
  // After the loop e holds the entry with sequence 1, so the check at the end compares against the
  // last entry appended.
  for (int16_t i = 0; i < 2; ++i) {
    e.sequence = i;
    std::snprintf(e.methodPath, sizeof e.methodPath, "C:\\METHODS\\M%d.MTH", i);
    std::snprintf(e.notes, sizeof e.notes, "notes %d", i);
    ASSERT_TRUE(AppendDHRecord(log, &e));
  }
  EXPECT_TRUE(CloseSection(static_cast<HSECTION>(log)));
  ASSERT_TRUE(RPTS_ReadDataFileSection(wf, &out));
  EXPECT_EQ(std::memcmp(&out, &e, sizeof e), 0);  // the latest entry, whole
  // A null work file or a null output pointer makes the read fail.
  EXPECT_FALSE(RPTS_ReadDataFileSection(nullptr, &out));
  EXPECT_FALSE(RPTS_ReadDataFileSection(wf, nullptr));
}

TEST_F(ResultsAccessTest, AFileWithoutResultsGivesNothing) {
  Attach();
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({});
  // Both reads must fail and leave the buffer untouched, which the check on out[0] shows.
  std::vector<uint8_t> out(1375, 0xEE);
  EXPECT_FALSE(RPTS_ReadResultStep(wf->filePath, 0, out.data()));
  EXPECT_FALSE(KELT_ReadMatchingQualifier(wf, 3, out.data()));
  EXPECT_EQ(out[0], 0xEE);
  // There is no guard here; EXPECT does not return, so this free always runs.
  FreeSyntheticWorkFile(wf);
}

}  // namespace
