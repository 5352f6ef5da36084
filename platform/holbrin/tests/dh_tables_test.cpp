// Tables of a method and of a processed data file, written and read back
// through the calls their callers make.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dh_test_root.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_faults.h"
#include "orvik32/whole_sections.h"
#include "win/win_faults.h"

namespace {
// Id and address shared by every section this file writes; the listing test shows them in a
// section name as the digits "0014.0001".
constexpr uint16_t kTablesId = 0x14, kTablesAddress = 1;

// Builds one compound record with a single mass range at 91.0 and the given number, name and
// retention time. The name is copied with snprintf, so it is cut to fit and always NUL-terminated.
STRUCT_DH_COMPOUND Compound(uint32_t number, const char* name, uint32_t rtThousandths) {
  STRUCT_DH_COMPOUND c;
  // Zeroes every byte, padding included, so two records built from the same arguments are byte for
  // byte equal.
  std::memset(&c, 0, sizeof c);
  c.compoundNumber = number;
  std::snprintf(c.name, sizeof c.name, "%s", name);
  c.retentionTime = rtThousandths;
  c.massList.kind = 4;
  c.massList.count = 1;
  c.massList.ranges[0] = {0, 91.0, 91.0};
  c.internalStandard = -1;
  return c;
}
}  // namespace

using DhTables = DhRootTest;

// Global parameters written through a created table and read back through a reading handle must
// come back byte-equal. The reading handle refuses writes and is itself refused once closed.
TEST_F(DhTables, GlobalTableRoundTripAndClosedBySectionStore) {
  STRUCT_DH_GLOBAL_PARAMS g;
  ASSERT_TRUE(InitGlobalParams(&g));
  g.quant.calculationType = 3;
  g.massList.kind = 4;
  g.massList.count = 1;
  g.massList.ranges[0] = {0, 50.0, 550.0};
  HDHTABLE t = CreateGlobalTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(WriteGlobalTable(t, &g));
  EXPECT_TRUE(CloseSection(t));

  // The last argument is the tag the table was created under; only "1" was written, so "2" finds
  // nothing.
  EXPECT_EQ(OpenGlobalTable(file_, kTablesId, kTablesAddress, "2"), nullptr);  // another tag
  HDHTABLE r = OpenGlobalTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(r, nullptr);
  STRUCT_DH_GLOBAL_PARAMS back;
  ASSERT_TRUE(ReadGlobalTable(r, &back));
  // The comparison covers the whole struct, so every byte written must come back, not just the
  // fields set above.
  EXPECT_EQ(std::memcmp(&g, &back, sizeof g), 0);
  EXPECT_FALSE(WriteGlobalTable(r, &g));  // opened for reading
  EXPECT_TRUE(CloseSection(r));
  EXPECT_FALSE(ReadGlobalTable(r, &back));  // closed handle is refused, not used
}

// Three appended records are reopened for update. Record 1 is changed and put back, and a later
// read-only open sees the change. Puts past the end, gets at or past the count and a negative
// index are refused.
TEST_F(DhTables, CompoundRecordSetsReadUpdateAndRefuseOutOfRange) {
  HDHTABLE t = CreateCompoundTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(t, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    // For i = 1 this gives number 101 and retention time 6000, the record checked below.
    STRUCT_DH_COMPOUND c = Compound(100 + i, "Toluene", 5000 + 1000 * i);
    ASSERT_TRUE(AppendDHRecord(t, &c));
  }
  // The later opens find all three records, so freeing the created set keeps what was appended to
  // it.
  FreeDHRecordSet(t);

  HDHTABLE set = OpenDHRecordSetForUpdate(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(CountDHRecords(set), 3);
  STRUCT_DH_COMPOUND c;
  ASSERT_TRUE(GetDHRecord(set, 1, &c));
  // Unary plus turns the field into a plain value, so the macro, which takes its arguments by
  // reference, does not bind to the struct member itself.
  EXPECT_EQ(+c.compoundNumber, 101u);
  c.coefficients[0] = 2.5f;
  ASSERT_TRUE(PutDHRecord(set, 1, &c));
  // The set holds indices 0 to 2, so index 5 would leave a gap and is refused.
  EXPECT_FALSE(PutDHRecord(set, 5, &c));  // no gaps
  EXPECT_FALSE(GetDHRecord(set, 3, &c));
  EXPECT_FALSE(GetDHRecord(set, -1, &c));
  FreeDHRecordSet(set);

  // A plain open is read-only: it sees the coefficient put back above but refuses any put.
  HDHTABLE read = OpenCompoundTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(GetDHRecord(read, 1, &c));
  EXPECT_EQ(+c.coefficients[0], 2.5f);
  EXPECT_STREQ(c.name, "Toluene");
  EXPECT_FALSE(PutDHRecord(read, 0, &c));
  EXPECT_TRUE(CloseSection(read));
}

// A table read once and opened again reads what was stored since: a
// rewrite, a record staged in a batch of this thread, and the record as
// it was once the batch is dropped.
TEST_F(DhTables, ATableOpenedAgainReadsWhatWasStoredSince) {
  HDHTABLE t = CreateCompoundTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(t, nullptr);
  STRUCT_DH_COMPOUND c = Compound(100, "Toluene", 5000);
  ASSERT_TRUE(AppendDHRecord(t, &c));
  FreeDHRecordSet(t);
  // Opens the table afresh on each call and returns record 0's number, or -1 when the open or the
  // read fails. The handle is freed before returning.
  auto number = [&] {
    HDHTABLE read = OpenCompoundTable(file_, kTablesId, kTablesAddress, "1");
    STRUCT_DH_COMPOUND r;
    // -1 cannot be confused with a stored number here, since every number written is 100 or more.
    const int n = read && GetDHRecord(read, 0, &r) ? int(r.compoundNumber) : -1;
    if (read) FreeDHRecordSet(read);
    return n;
  };
  // Rewrites record 0 through an update handle and reports whether the put succeeded. The handle
  // is freed either way.
  auto rewrite = [&](uint32_t to) {
    HDHTABLE set = OpenDHRecordSetForUpdate(file_, kTablesId, kTablesAddress, "1");
    STRUCT_DH_COMPOUND r = Compound(to, "Toluene", 5000);
    const bool put = set && PutDHRecord(set, 0, &r);
    if (set) FreeDHRecordSet(set);
    return put;
  };
  EXPECT_EQ(number(), 100);
  // A second open of a table already read must still give the stored value.
  EXPECT_EQ(number(), 100);
  ASSERT_TRUE(rewrite(101));
  EXPECT_EQ(number(), 101);
  // Inside the batch, a rewrite made on this thread is what the next open reads. Aborting the
  // batch drops it, so record 0 reads 101 again.
  ASSERT_TRUE(BeginSectionBatch(file_));
  ASSERT_TRUE(rewrite(102));
  EXPECT_EQ(number(), 102);
  AbortSectionBatch(file_);
  EXPECT_EQ(number(), 101);
}

// Several records in one write: replacing and appending past the end at
// once; a range starting past the end, a bad count or a read-only table
// writes nothing.
TEST_F(DhTables, SeveralRecordsPutInOneWrite) {
  // Starts from two records, 100 and 101, and then puts three records at index 1.
  HDHTABLE t = CreateCompoundTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(t, nullptr);
  for (uint32_t i = 0; i < 2; ++i) {
    STRUCT_DH_COMPOUND c = Compound(100 + i, "Toluene", 5000 + 1000 * i);
    ASSERT_TRUE(AppendDHRecord(t, &c));
  }
  std::vector<STRUCT_DH_COMPOUND> three = {Compound(201, "Xylene", 7000), Compound(202, "Styrene", 8000),
                                           Compound(203, "Cumene", 9000)};
  // Index 1 is replaced and indices 2 and 3 are appended, so the table ends with four records:
  // 100, 201, 202, 203.
  ASSERT_TRUE(PutDHRecords(t, 1, 3, three.data()));
  // After the write above the count is 4, so a start at 5 would leave a gap.
  EXPECT_FALSE(PutDHRecords(t, 5, 1, three.data()));
  EXPECT_FALSE(PutDHRecords(t, 0, 0, three.data()));
  EXPECT_FALSE(PutDHRecords(t, 0, 1, nullptr));
  FreeDHRecordSet(t);

  HDHTABLE read = OpenCompoundTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(CountDHRecords(read), 4);
  STRUCT_DH_COMPOUND c;
  const uint32_t numbers[] = {100, 201, 202, 203};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(GetDHRecord(read, i, &c));
    EXPECT_EQ(+c.compoundNumber, numbers[i]);
  }
  EXPECT_FALSE(PutDHRecords(read, 0, 1, three.data()));
  FreeDHRecordSet(read);
}

// Records put back as the table holds them change nothing and store
// nothing: with every store write failing they still succeed, while a
// changed record, a grown table and a read-only table still fail.
TEST_F(DhTables, RecordsPutBackUnchangedAreNotStoredAgain) {
  // The table is written whole with two records, then opened for update (TRUE) on the "Generic"
  // section.
  const std::vector<STRUCT_DH_COMPOUND> two = {Compound(1, "A", 1000), Compound(2, "B", 2000)};
  ASSERT_TRUE(ReplaceDHTable(file_, "Generic", sizeof two[0], two.data(), 2));
  HDHTABLE t = OpenDHTableSection(file_, "Generic", sizeof two[0], TRUE);
  ASSERT_NE(t, nullptr);
  // From the first write on, every write to the store fails until the call below lifts it. Puts
  // that match what is stored must still report success.
  FailSectionWrites(0, -1);
  EXPECT_TRUE(PutDHRecords(t, 0, 2, two.data()));
  EXPECT_TRUE(PutDHRecord(t, 1, &two[1]));
  STRUCT_DH_COMPOUND moved = two[1];
  moved.retentionTime = 2500;
  // Only the retention time differs from the stored record. That is enough to need a write, and
  // the write fails.
  EXPECT_FALSE(PutDHRecord(t, 1, &moved));
  // Appending grows the table, which always needs a write.
  EXPECT_FALSE(AppendDHRecord(t, &two[0]));
  // Lifts the write failures before the checks below, so only the handle's own state is tested.
  FailSectionWrites(-1, 0);
  STRUCT_DH_COMPOUND c;
  ASSERT_TRUE(GetDHRecord(t, 1, &c));  // the failed write left the handle as it was
  EXPECT_EQ(+c.retentionTime, 2000u);
  EXPECT_EQ(CountDHRecords(t), 2);
  FreeDHRecordSet(t);
  // Opened with FALSE, the handle is read-only: even an unchanged put is refused.
  HDHTABLE read = OpenDHTableSection(file_, "Generic", sizeof two[0], FALSE);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(PutDHRecord(read, 0, &two[0]));
  FreeDHRecordSet(read);
}

// A table stored with another record size is refused by the typed open but still read at its own
// size. Stored bytes that are cut short, altered, mislabelled or empty are refused as well.
TEST_F(DhTables, WrongRecordSizeAndDamagedSectionsAreRefused) {
  char name[64];
  // Composes the section name from the stem and the same id, address and tag that the compound
  // calls take.
  ASSERT_TRUE(BuildDHSectionName(name, "PeakTable", kTablesId, kTablesAddress, "1"));
  // An older record size of the same table.
  HDHTABLE old = CreateDHTable(file_, name, 4000);
  std::vector<uint8_t> rec(4000, 7);
  ASSERT_TRUE(AppendDHRecord(old, rec.data()));
  FreeDHRecordSet(old);
  // The section is there, but its records are 4000 bytes, not the size a compound record has, so
  // the typed open returns null.
  EXPECT_EQ(OpenCompoundTable(file_, kTablesId, kTablesAddress, "1"), nullptr);
  HDHTABLE own = OpenDHTableSection(file_, name, 4000, FALSE);  // its own size still reads
  EXPECT_NE(own, nullptr);
  FreeDHRecordSet(own);

  // Read the stored bytes and damage them in three ways.
  HSECTION s = OpenSectionReadOnly(file_, name, nullptr);
  // The buffer is sized from the section, so a short read fails the assertion below rather than
  // leaving zeroed bytes.
  std::vector<uint8_t> bytes(GetSectionSize(s));
  ASSERT_EQ(ReadSection(s, bytes.data(), uint32_t(bytes.size())), bytes.size());
  CloseReadSection(s);
  std::vector<std::vector<uint8_t>> damaged = {
      std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),  // cut short
      bytes, bytes, {}};
  // The section holds one 4000-byte record, so byte 100 exists.
  damaged[1][100] ^= 0xFF;  // a flipped record byte
  damaged[2][0] = 'X';      // not a table
  for (const auto& d : damaged) {
    PutRaw(name, d.data(), uint32_t(d.size()));
    EXPECT_EQ(OpenDHTableSection(file_, name, 4000, FALSE), nullptr);
  }
  // A file that does not exist and a null path both give null rather than a handle.
  EXPECT_EQ(OpenGlobalTable("C:\\TEMP\\missing.mth", kTablesId, kTablesAddress, "1"), nullptr);
  EXPECT_EQ(OpenCompoundTable(nullptr, kTablesId, kTablesAddress, "1"), nullptr);
}

// Null and a pointer to a plain int must both be refused with the documented failure values.
// Freeing and closing them must return without touching anything.
TEST_F(DhTables, BadHandlesGetFailureValues) {
  int notAHandle = 0;
  STRUCT_DH_COMPOUND c;
  EXPECT_EQ(CountDHRecords(nullptr), -1);
  EXPECT_EQ(CountDHRecords(&notAHandle), -1);
  EXPECT_FALSE(GetDHRecord(&notAHandle, 0, &c));
  EXPECT_EQ(CountDHTableRows(nullptr), -1);
  EXPECT_EQ(CountDHEvents(&notAHandle), -1);
  EXPECT_EQ(CountDHLogEntries(&notAHandle), -1);
  FreeDHRecordSet(&notAHandle);  // ignored
  CloseRecalcList(nullptr);
}

TEST_F(DhTables, CalibrationLogRows) {
  HDHTABLE t = CreateCalibrationLog(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(t, nullptr);
  DH_CALIBRATION_LOG_ROW row{};
  // Row i gets keys offset by i and a path numbered i + 1, so row 1 carries recalcTime 1700003601
  // and "CAL2".
  for (int i = 0; i < 2; ++i) {
    row.sampleKey = 1700000000 + i;
    row.recalcTime = 1700003600 + i;
    std::snprintf(row.path, sizeof row.path, "C:\\DATA\\CAL%d.KMS", i + 1);
    ASSERT_TRUE(AppendDHRecord(t, &row));
  }
  EXPECT_TRUE(CloseSection(t));
  HDHTABLE log = OpenDHTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(CountDHTableRows(log), 2);
  DH_CALIBRATION_LOG_ROW back;
  ASSERT_TRUE(GetDHTableRow(log, 1, &back, 1));
  EXPECT_EQ(+back.recalcTime, 1700003601);
  EXPECT_STREQ(back.path, "C:\\DATA\\CAL2.KMS");
  // Only rows 0 and 1 exist, so row 2 is refused.
  EXPECT_FALSE(GetDHTableRow(log, 2, &back, 1));
  // The same row index with a last argument of 2 is refused, where 1 succeeded.
  EXPECT_FALSE(GetDHTableRow(log, 1, &back, 2));
  EXPECT_TRUE(CloseSection(log));
}

TEST_F(DhTables, InjectionErrorAndRevisionRecords) {
  STRUCT_DH_INJECTION_RECORD inj{};
  inj.injectionTime = 1700000000;
  std::snprintf(inj.methodPath, sizeof inj.methodPath, "C:\\METHODS\\VOC.MTH");
  std::snprintf(inj.description, sizeof inj.description, "Spiked water sample");
  // Before the injection record is written there is nothing to open.
  EXPECT_EQ(OpenDHRecord(file_), nullptr);
  ASSERT_TRUE(WriteDHInjectionRecord(file_, &inj));
  // Three openers with the same signature are tried in turn; each must reach the same stored
  // injection record.
  for (HDHTABLE (*open)(const char*) : {OpenDHRecord, OpenDataFileDHRecord, OpenDHDescriptionRecord}) {
    HDHTABLE h = open(file_);
    ASSERT_NE(h, nullptr);
    // The record comes back as raw bytes. The method path is checked at its fixed offset within
    // them, not through the struct.
    char buffer[sizeof inj];
    ASSERT_TRUE(ReadDHRecord(h, buffer));
    EXPECT_STREQ(buffer + 415, "C:\\METHODS\\VOC.MTH");
    EXPECT_TRUE(CloseSection(h));
  }

  STRUCT_DH_ERROR_LOG errors{};
  errors.lists[0].count = 1;
  errors.lists[0].ids[0] = 2;
  errors.lists[2].count = 2;
  errors.lists[2].ids[0] = 25;
  errors.lists[2].ids[1] = 46;
  // Lists 0 and 2 carry ids and list 1 is empty, so the byte comparison below also checks the
  // untouched lists.
  ASSERT_TRUE(WriteDHErrorRecord(file_, kTablesId, kTablesAddress, "1", &errors));
  HDHTABLE e = OpenDHErrorLog(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(e, nullptr);
  STRUCT_DH_ERROR_LOG back;
  ASSERT_TRUE(GetDHLogEntry(e, &back));
  EXPECT_EQ(std::memcmp(&back, &errors, sizeof back), 0);
  EXPECT_TRUE(CloseSection(e));
  errors.lists[1].count = 51;  // more ids than the list holds
  EXPECT_FALSE(WriteDHErrorRecord(file_, kTablesId, kTablesAddress, "1", &errors));

  // No log text has been appended yet, so the log does not open.
  EXPECT_EQ(OpenDHLog(file_, kTablesId, kTablesAddress, "1"), nullptr);
  ASSERT_TRUE(AppendDHLogText(file_, "Method created."));
  ASSERT_TRUE(AppendDHLogText(file_, "Compound 2 window widened."));
  HDHTABLE log = OpenDHLog(file_, kTablesId, kTablesAddress, "1");
  ASSERT_NE(log, nullptr);
  const std::string expected = "Method created.\nCompound 2 window widened.\n";
  // The count is in characters, each line with its newline: 16 + 27 = 43.
  ASSERT_EQ(CountDHLogEntries(log), int32_t(expected.size()));
  std::string text(expected.size(), '\0');
  ASSERT_TRUE(ReadDHLogText(log, text.data(), int32_t(text.size())));
  EXPECT_EQ(text, expected);
  char big[200];
  // Asking for 200 characters when the log holds 43 is refused.
  EXPECT_FALSE(ReadDHLogText(log, big, sizeof big));  // more than the log holds
  EXPECT_TRUE(CloseSection(log));
}

TEST_F(DhTables, RecalculationListAndProcessingLog) {
  HDHTABLE list = CreateRecalcList(file_);
  DH_RECALC_LIST_ENTRY entry{};
  // Entry 1 is the only one marked excluded, and its path is "RUN2".
  for (int i = 0; i < 3; ++i) {
    entry.excluded = i == 1;
    std::snprintf(entry.path, sizeof entry.path, "C:\\DATA\\RUN%d.KMS", i + 1);
    ASSERT_TRUE(AppendDHRecord(list, &entry));
  }
  // Closing the created list is what lets the reopen below read all three entries.
  CloseRecalcList(list);
  list = OpenRecalcList(file_);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(CountRecalcEntries(list), 3);
  ASSERT_TRUE(GetRecalcEntry(list, 1, &entry));
  EXPECT_EQ(+entry.excluded, 1);
  EXPECT_STREQ(entry.path, "C:\\DATA\\RUN2.KMS");
  // Entries are 0 to 2, so index 3 is refused.
  EXPECT_FALSE(GetRecalcEntry(list, 3, &entry));
  CloseRecalcList(list);

  HDHTABLE recalc = CreateRecalcLog(file_, kTablesId, kTablesAddress, "1");
  STRUCT_RECALC_ENTRY r{};
  // The recalc entry takes the library's description and version texts, and the description must
  // read back non-empty.
  ASSERT_TRUE(GetDHLibraryTexts(r.libraryDescription, r.libraryVersion));
  r.sequence = 0;
  ASSERT_TRUE(AppendDHRecord(recalc, &r));
  EXPECT_TRUE(CloseSection(recalc));
  recalc = OpenRecalcLog(file_, kTablesId, kTablesAddress, "1");
  ASSERT_EQ(CountDHRecords(recalc), 1);
  ASSERT_TRUE(GetDHRecord(recalc, 0, &r));
  EXPECT_GT(std::strlen(r.libraryDescription), 0u);
  EXPECT_TRUE(CloseSection(recalc));
}

TEST_F(DhTables, ReportFormatReadAndDefaults) {
  char name[64];
  ASSERT_TRUE(BuildDHSectionName(name, "MSReportFormat2", 0x14, 1, "1"));
  STRUCT_REPORT_FORMAT f;
  // Nothing has been written under this name yet, so the read fails.
  EXPECT_FALSE(ReadReportFormat(file_, name, &f));
  // Fills the defaults, which the checks below pin: a summary report and at least one compound
  // column.
  ASSERT_TRUE(ResetReportFormat(&f));
  EXPECT_EQ(+f.summaryReport, 1);
  EXPECT_GT(+f.sample.compoundColumns.count, 0);
  f.chartReport = 1;
  f.groupKey = 3;
  ASSERT_TRUE(WriteReportFormat(file_, name, &f));
  STRUCT_REPORT_FORMAT back;
  ASSERT_TRUE(ReadReportFormat(file_, name, &back));
  // A byte comparison, so the defaults and both changes must all round-trip.
  EXPECT_EQ(std::memcmp(&f, &back, sizeof f), 0);
  EXPECT_FALSE(ResetReportFormat(nullptr));
}

TEST_F(DhTables, ScaleFactorsAndSectionListing) {
  float factor = 1.0f;
  // When no factor is stored for 3, the read fails and leaves the caller's value as it was.
  EXPECT_FALSE(GetDataScaleFactor(file_, 3, &factor));
  EXPECT_EQ(factor, 1.0f);
  ASSERT_TRUE(SetDataScaleFactor(file_, 3, 0.25f));
  ASSERT_TRUE(SetDataScaleFactor(file_, 4, 2.0f));
  // Setting 3 again replaces its factor rather than adding a second entry; 3 then reads 0.5.
  ASSERT_TRUE(SetDataScaleFactor(file_, 3, 0.5f));  // replaces
  // A zero factor is refused.
  EXPECT_FALSE(SetDataScaleFactor(file_, 5, 0.0f));
  ASSERT_TRUE(GetDataScaleFactor(file_, 3, &factor));
  EXPECT_EQ(factor, 0.5f);
  EXPECT_FALSE(GetDataScaleFactor(file_, 9, &factor));

  HDHTABLE t = CreateGlobalTable(file_, kTablesId, kTablesAddress, "1");
  EXPECT_TRUE(CloseSection(t));
  char* names = ListSectionNames(file_, nullptr);
  ASSERT_NE(names, nullptr);
  std::vector<std::string> listed;
  // Names sit in 32-byte slots, and the list ends at the first slot whose first byte is zero. With
  // two names, that is the slot at offset 64.
  for (char* n = names; *n; n += 32) listed.emplace_back(n);
  FreeBlock(names);
  // The scale factor section and the global table are the only sections. The table's name joins
  // the stem with the id and address as four hex digits each, and the tag.
  EXPECT_EQ(listed, (std::vector<std::string>{"DataScaleFactors", "GlobalParams.0014.0001.1"}));
  names = ListSectionNames(file_, "Global");
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names, "GlobalParams.0014.0001.1");
  // A stem matching one name gives that name and then the empty slot that ends the list.
  EXPECT_STREQ(names + 32, "");
  FreeBlock(names);
  EXPECT_EQ(ListSectionNames("C:\\TEMP\\none.mth", nullptr), nullptr);
}

// A listing of section names gives the names, an empty list when none
// match, and null when the file could not be listed (its listing or its
// head unread), never an empty list then.
TEST_F(DhTables, ASectionListingThatFailsIsNoEmptyList) {
  HDHTABLE t = CreateGlobalTable(file_, kTablesId, kTablesAddress, "1");
  ASSERT_TRUE(CloseSection(t));
  const struct {
    const char* what;
    const char* stem;
    // Fault 1 makes the look for the sections fail; fault 2 makes the read of the file's head
    // fail.
    int fault;  // 0 none, 1 the listing's look fails, 2 the head's read fails
    const char* names;  // joined with ';', "null" for no list
  } cases[] = {
      {"names there", "Global", 0, "GlobalParams.0014.0001.1;"},
      {"none match", "Nothing", 0, ""},
      {"listing fails", "Global", 1, "null"},
      {"listing of none fails", "Nothing", 1, "null"},
      {"head unread", "Global", 2, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults are planned just before the listing and lifted right after it, so walking and freeing
    // the block run without them.
    if (c.fault == 1) win::faults::PlanLookupFailure(1);
    if (c.fault == 2) win::faults::PlanReadFailure(0, 1);
    char* block = ListSectionNames(file_, c.stem);
    win::faults::PlanLookupFailure(0);
    win::faults::PlanReadFailure(0, 0);
    // "null" marks no block at all, keeping a failed listing apart from an empty one, which gives
    // "".
    std::string got = "null";
    if (block) {
      got.clear();
      for (char* n = block; *n; n += 32) got += std::string(n) + ";";
      FreeBlock(block);
    }
    EXPECT_EQ(got, c.names);
  }
}

// The three-way readers: what is stored, "not there" only when the file
// surely does not hold it, and -1 for a read that failed, a look that
// cannot tell or a damaged table; the two-way exports say 0 for both.
TEST_F(DhTables, ReadersTellNothingThereFromNotRead) {
  char formatName[64];
  ASSERT_TRUE(BuildDHSectionName(formatName, "MSReportFormat2", kTablesId, kTablesAddress, "1"));
  // Each reader names its section, stores a known value, and reads it both through the three-way
  // call (ex) and the two-way call (old). Both write the value they saw as text.
  struct Reader {
    const char* name;
    const char* section;
    std::function<void()> store;
    std::function<int32_t(std::string*)> ex;
    std::function<bool(std::string*)> old;
  };
  const Reader readers[] = {
      {"report format", formatName,
       [&] {
         STRUCT_REPORT_FORMAT f;
         ASSERT_TRUE(ResetReportFormat(&f));
         f.groupKey = 3;
         ASSERT_TRUE(WriteReportFormat(file_, formatName, &f));
       },
       [&](std::string* out) {
         // f starts zeroed, so a read that does not fill it reports "0", the same text as an
         // absent section.
         STRUCT_REPORT_FORMAT f{};
         const int32_t r = ReadReportFormatEx(file_, formatName, &f);
         *out = std::to_string(f.groupKey);
         return r;
       },
       [&](std::string* out) {
         STRUCT_REPORT_FORMAT f{};
         const bool r = ReadReportFormat(file_, formatName, &f) != FALSE;
         *out = std::to_string(f.groupKey);
         return r;
       }},
      {"scale factor", "DataScaleFactors", [&] { ASSERT_TRUE(SetDataScaleFactor(file_, 3, 0.5f)); },
       [&](std::string* out) {
         // The factor starts at 1.0, so a read that does not set it gives the same text as an
         // absent entry.
         float factor = 1.0f;
         const int32_t r = GetDataScaleFactorEx(file_, 3, &factor);
         *out = std::to_string(factor);
         return r;
       },
       [&](std::string* out) {
         float factor = 1.0f;
         const bool r = GetDataScaleFactor(file_, 3, &factor) != FALSE;
         *out = std::to_string(factor);
         return r;
       }},
      {"revision log", "RevisionLog", [&] { ASSERT_TRUE(AppendDHLogText(file_, "Method created.")); },
       [&](std::string* out) {
         HDHTABLE log = nullptr;
         const int32_t r = OpenDHLogEx(file_, kTablesId, kTablesAddress, "1", &log);
         out->clear();
         // Only a positive result hands back an open log. Any other result must leave the handle
         // null.
         if (r > 0) {
           out->resize(size_t(CountDHLogEntries(log)));
           EXPECT_TRUE(ReadDHLogText(log, out->data(), int32_t(out->size())));
           EXPECT_TRUE(CloseSection(log));
         } else {
           EXPECT_EQ(log, nullptr);
         }
         return r;
       },
       [&](std::string* out) {
         HDHTABLE log = OpenDHLog(file_, kTablesId, kTablesAddress, "1");
         out->clear();
         if (!log) return false;
         out->resize(size_t(CountDHLogEntries(log)));
         EXPECT_TRUE(ReadDHLogText(log, out->data(), int32_t(out->size())));
         EXPECT_TRUE(CloseSection(log));
         return true;
       }},
  };
  enum class State { kAbsent, kStored, kDamaged, kReadsFail, kAbsentLookFails };
  struct Case {
    const char* name;
    State state;
    int32_t expected;
  };
  const Case cases[] = {
      {"absent", State::kAbsent, 0},
      {"stored", State::kStored, 1},
      {"damaged", State::kDamaged, -1},
      {"stored, every read fails", State::kReadsFail, -1},
      {"absent, the look cannot tell", State::kAbsentLookFails, -1},
  };
  // Each reader first records what a stored value reads as and what an absent section reads as.
  // Every case below is compared against these two texts.
  for (const Reader& r : readers) {
    std::string stored;
    r.store();
    ASSERT_EQ(r.ex(&stored), 1) << r.name;
    ASSERT_TRUE(DeleteSection(file_, r.section));
    std::string nothing;
    ASSERT_EQ(r.ex(&nothing), 0) << r.name;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.name);
      // Both the stored case and the failing-read case need the section to be there before the
      // read.
      if (c.state == State::kStored || c.state == State::kReadsFail) r.store();
      // The log is bare text: it cannot be damaged, only unread.
      if (c.state == State::kDamaged && std::string(r.section) == "RevisionLog") continue;
      // Writes five raw bytes over the section, which the readers must take as damaged, not
      // absent.
      if (c.state == State::kDamaged) PutRaw(r.section, "DHT1\x01", 5);
      if (c.state == State::kReadsFail) win::faults::PlanReadFailure(0, 1);
      if (c.state == State::kAbsentLookFails) win::faults::PlanLookupFailure(1);
      std::string got, gotOld;
      const int32_t ex = r.ex(&got);
      // Planned again so the two-way reader runs under the same fault as the three-way one.
      if (c.state == State::kReadsFail) win::faults::PlanReadFailure(0, 1);
      if (c.state == State::kAbsentLookFails) win::faults::PlanLookupFailure(1);
      const bool old = r.old(&gotOld);
      win::faults::PlanReadFailure(0);
      win::faults::PlanLookupFailure(0);
      EXPECT_EQ(ex, c.expected);
      // The two-way reader says true only for a stored value; absent, damaged and unread all give
      // false.
      EXPECT_EQ(old, c.expected > 0);
      // A failed or damaged read must leave the same output as an absent section, not partial
      // data.
      EXPECT_EQ(got, c.expected > 0 ? stored : nothing);
      EXPECT_EQ(gotOld, got);
      // Every case that left a section behind deletes it, so the next case starts absent.
      if (c.state != State::kAbsent && c.state != State::kAbsentLookFails) {
        ASSERT_TRUE(DeleteSection(file_, r.section));
      }
    }
  }
}

// A rewrite is whole or not at all, alone or inside the caller's batch,
// and leaves no scratch section behind.
TEST_F(DhTables, RewritesAreWholeOrNothingAloneAndInABatch) {
  // Reads the log's raw bytes, giving "<missing>" when it does not open and "<unreadable>" on a
  // short read.
  auto log = [&] {
    HSECTION s = OpenSectionReadOnly(file_, "RevisionLog", nullptr);
    if (!s) return std::string("<missing>");
    std::string out(GetSectionSize(s), '\0');
    if (!out.empty() && ReadSection(s, out.data(), uint32_t(out.size())) != out.size()) out = "<unreadable>";
    CloseReadSection(s);
    return out;
  };
  ASSERT_TRUE(AppendDHLogText(file_, "one"));
  // Fails one write, the first, so the append of "two" fails and the stored log must stay "one\n".
  FailSectionWrites(0, 1);
  EXPECT_FALSE(AppendDHLogText(file_, "two"));
  FailSectionWrites(-1, 0);
  EXPECT_EQ(log(), "one\n");
  ASSERT_TRUE(AppendDHLogText(file_, "three"));
  EXPECT_EQ(log(), "one\nthree\n");

  // Appends inside a batch are visible to reads of the same file. Abort drops both of them, and
  // commit keeps "six".
  ASSERT_TRUE(BeginSectionBatch(file_));
  ASSERT_TRUE(AppendDHLogText(file_, "four"));
  ASSERT_TRUE(AppendDHLogText(file_, "five"));
  EXPECT_EQ(log(), "one\nthree\nfour\nfive\n");  // seen inside the batch
  AbortSectionBatch(file_);
  EXPECT_EQ(log(), "one\nthree\n");
  ASSERT_TRUE(BeginSectionBatch(file_));
  ASSERT_TRUE(AppendDHLogText(file_, "six"));
  ASSERT_TRUE(CommitSectionBatch(file_));
  EXPECT_EQ(log(), "one\nthree\nsix\n");
  // After the commit no scratch copy of the log is left under the "~w" name.
  EXPECT_FALSE(SectionExists(file_, "RevisionLog~w"));
}

namespace {

// A quantitation block whose reportNotFound carries a mark, so a read-back shows which write it
// came from.
DH_QUANT_BLOCK Block(int16_t mark) {
  DH_QUANT_BLOCK b;
  std::memset(&b, 0, sizeof b);
  b.responseBasis = 1;
  b.calculationType = 3;
  b.reportNotFound = mark;
  return b;
}

// The quantitation block's mark, -1 when it cannot be read.
int ReadMark(const char* file) {
  DH_QUANT_BLOCK b;
  // -1 cannot be confused with the marks 11 and 22 written by the tests.
  return ReadDataMethod(file, kTablesId, kTablesAddress, "1", &b) ? b.reportNotFound : -1;
}

}  // namespace

// A one-record section is rewritten in one commit: whichever write of the
// store fails, the old record or the new one reads back, never an empty table.
TEST_F(DhTables, OneRecordRewritesAreOneCommit) {
  const DH_QUANT_BLOCK a = Block(11), b = Block(22);
  // Each round restores block a, fails every write from write failAt on, and writes b. The
  // read-back must be b when the write reported success and a when it did not.
  for (int failAt = 0; failAt < 3; ++failAt) {
    ASSERT_TRUE(WriteDataMethod(file_, kTablesId, kTablesAddress, "1", &a));
    FailSectionWrites(failAt, -1);
    const bool written = WriteDataMethod(file_, kTablesId, kTablesAddress, "1", &b) != FALSE;
    FailSectionWrites(-1, 0);
    EXPECT_EQ(ReadMark(file_), written ? 22 : 11) << "failing from write " << failAt;
  }
  // A whole table replaced in one commit, the same way.
  const STRUCT_DH_COMPOUND three[3] = {Compound(1, "A", 1000), Compound(2, "B", 2000), Compound(3, "C", 3000)};
  ASSERT_TRUE(ReplaceDHTable(file_, "Generic", sizeof three[0], three, 3));
  FailSectionWrites(0, 1);
  // The one-record replacement fails on its first write, so the three stored records must remain.
  EXPECT_FALSE(ReplaceDHTable(file_, "Generic", sizeof three[0], three, 1));
  FailSectionWrites(-1, 0);
  HDHTABLE t = OpenDHTableSection(file_, "Generic", sizeof three[0], FALSE);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(CountDHRecords(t), 3);
  FreeDHRecordSet(t);
  // A null record array and a negative count are both refused.
  EXPECT_FALSE(ReplaceDHTable(file_, "Generic", sizeof three[0], nullptr, 2));
  EXPECT_FALSE(ReplaceDHTable(file_, "Generic", sizeof three[0], three, -1));
}

// A writer killed at any moment leaves the old block or the new one.
TEST_F(DhTables, KilledWriterLeavesTheQuantitationBlock) {
  // A child process writes without stopping and is killed after a delay that grows each round,
  // from 20 ms to 69 ms. Whatever moment the kill lands on, the block must read as 11 or 22, never
  // -1.
  const DH_QUANT_BLOCK a = Block(11), b = Block(22);
  ASSERT_TRUE(WriteDataMethod(file_, kTablesId, kTablesAddress, "1", &a));
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child writes b, then a, alternating, and never leaves this loop.
      for (unsigned i = 0;; ++i) (void)WriteDataMethod(file_, kTablesId, kTablesAddress, "1", i % 2 ? &a : &b);  // the child writes until it is killed mid-write
    }
    usleep(useconds_t(20000 + 7000 * round));
    kill(pid, SIGKILL);
    int status = 0;
    // The child is reaped before the read, so no write of it can still be running.
    waitpid(pid, &status, 0);
    const int mark = ReadMark(file_);
    EXPECT_TRUE(mark == 11 || mark == 22) << "round " << round << ": " << mark;
  }
}

// A revision log whose read fails while the look whether it is there
// cannot tell either is no missing log: the line is not written over it
// as a new log of one line.
TEST_F(DhTables, ALogThatMayBeThereIsNeverWrittenAnewFromOneLine) {
  auto log = [&] {
    std::vector<uint8_t> bytes;
    if (!orvik::ReadWholeSection(file_, "RevisionLog", &bytes)) return std::string("<unread>");
    return std::string(bytes.begin(), bytes.end());
  };
  ASSERT_TRUE(AppendDHLogText(file_, "one"));
  // A limit that is never reached: no read fails, but the reads are counted. The count bounds the
  // loop below.
  win::faults::PlanReadFailure(0, INT64_MAX);  // counts the reads of one append
  ASSERT_TRUE(AppendDHLogText(file_, "two"));
  const int64_t reads = win::faults::CountsSoFar().reads;
  win::faults::PlanReadFailure(0);
  ASSERT_GT(reads, 0);
  std::string expected = "one\ntwo\n";
  ASSERT_EQ(log(), expected);
  // Each try fails read n once while the look for the log fails too. The append may fail, but when
  // it succeeds only "more\n" is added to the old lines. Either way the stored log must match
  // expected.
  for (int64_t n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    win::faults::PlanReadFailureOnce(n);
    win::faults::PlanLookupFailure(1);
    const BOOL appended = AppendDHLogText(file_, "more");
    win::faults::PlanLookupFailure(0);
    win::faults::PlanReadFailureOnce(0);
    if (appended) expected += "more\n";
    EXPECT_EQ(log(), expected);
  }
}
