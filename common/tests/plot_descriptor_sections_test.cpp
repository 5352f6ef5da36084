// Descriptor sections of a data file: golden bytes, round trips, damaged
// sections, audit entries, user-descriptor saves into one file, a
// recalculation list and a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/plot_descriptors.h"
#include "descriptor_fixture.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_faults.h"
#include "testing/started_together.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

// Checks how the descriptor sections of a data file are laid out and kept. Each kind has its own
// section (CalDataPDs-19, MethodPDs-19, UserPDs-19) made of a 16-bit count, a directory of 32-bit
// offset and size pairs measured from the section start, then the descriptor images. Tests write
// through PD_WritePDArray or PD_SaveUserPD_DataFile, read back through PD_ReadPDArray, and compare
// raw bytes with SectionBytes or plant them with PutSectionBytes. Fault plans (FailSectionWrites,
// win::faults) and RunStartedTogether cover failures partway through and rival writers.
// SavingToManyFiles adds folder and recalculation-list targets. SetUp gives every test a new data
// file.
class DescriptorSections : public DescriptorTest {
 protected:
  void SetUp() override {
    DescriptorTest::SetUp();
    file_ = NewDataFile("C:\\Data\\run1.kms");
  }
  static void Security(bool on) {
    // Both keys go into the workstation ini; "analyst" is the user name that appears in every
    // audit entry below.
    WritePrivateProfileStringA("Security", "Enabled", on ? "1" : "0", GetWorkstationIniPath());
    WritePrivateProfileStringA("Security", "UserName", "analyst", GetWorkstationIniPath());
  }
  // Two descriptors: a TIC (925 bytes) and one of two scan functions.
  static STRUCT_PD_ARRAY* TwoPDs(int16_t kind) {
    // The two-scan-function descriptor's image is 1378 bytes, as the golden bytes below show.
    return MakeArray(kind, {PD_CreateTICPD(), MakePD(PD_KIND_USER_PLOT, "A + B", {{"A", "A long", "1"},
                                                                                   {"B", "B long", "1,2"}})});
  }
  std::string file_;
};

TEST_F(DescriptorSections, GoldenBytesOfEachKind) {
  const struct {
    int16_t kind;
    const char* section;
  } kinds[] = {{2, "CalDataPDs-19"}, {4, "MethodPDs-19"}, {5, "UserPDs-19"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.section);
    STRUCT_PD_ARRAY* a = TwoPDs(k.kind);
    ASSERT_TRUE(PD_WritePDArray(file_.c_str(), a, k.kind));
    // Worked layout: count 2, then a directory of 2 + 2×8 = 16 bytes, so the first image starts at
    // 18. The second starts at 18 + 925 = 943.
    const std::string want = U16(2) + U32(18) + U32(925) + U32(943) + U32(1378) + Bytes(a->pds[0], 925) +
                             Bytes(a->pds[1], 1378);
    EXPECT_EQ(SectionBytes(file_, k.section), want);
    // The head of the TIC image, byte by byte.
    const std::string image = want.substr(18, 925);
    // The image starts with the 16-bit value 1, followed by the NUL-terminated name.
    EXPECT_EQ(image.substr(0, 6), U16(1) + std::string("TIC\0", 4));
    EXPECT_EQ(image.substr(166, 2), U16(0));
    // Offset 470 holds the 16-bit scan-function count, which is 0 for the TIC.
    EXPECT_EQ(image.substr(470, 2), U16(0));
    PD_FreePDArray(a);
  }
  // Kind 7 has no section: the write is refused and the read gives null.
  STRUCT_PD_ARRAY* a = TwoPDs(7);
  EXPECT_FALSE(PD_WritePDArray(file_.c_str(), a, 7));
  EXPECT_EQ(PD_ReadPDArray(file_.c_str(), 7), nullptr);
  PD_FreePDArray(a);
}

TEST_F(DescriptorSections, RoundTripsOfSmallAndLargeArrays) {
  for (int n : {1, 2, 200, 201, 450}) {
    SCOPED_TRACE(n);
    auto* a = static_cast<STRUCT_PD_ARRAY*>(AllocBlock(PDArrayBytes(static_cast<uint32_t>(n))));
    a->kind = PD_KIND_USER_PLOT;
    for (int i = 0; i < n; ++i) {
      const std::string name = "plot " + std::to_string(i);
      // Every third descriptor (i % 3 == 0) gets two scan functions and the rest get one, so the
      // image sizes in the directory vary.
      a->pds[a->count++] = i % 3 ? MakePD(PD_KIND_USER_PLOT, name.c_str(), {{"S", "S long", "1"}})
                                 : MakePD(PD_KIND_USER_PLOT, name.c_str(), {{"A", "a", "1"}, {"B", "b", "2"}});
    }
    ASSERT_TRUE(PD_WritePDArray(file_.c_str(), a, PD_KIND_USER_PLOT));
    // A work file serves as the path.
    STRUCT_PD_ARRAY* back = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
    ASSERT_NE(back, nullptr);
    // Unary plus promotes the int16_t fields to int, so gtest prints them as numbers.
    EXPECT_EQ(+back->kind, PD_KIND_USER_PLOT);
    ASSERT_EQ(+back->count, n);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(PlotDescriptorSize(back->pds[i]), PlotDescriptorSize(a->pds[i]));
      // Each image must come back byte for byte, not just with the same size.
      ASSERT_EQ(std::memcmp(back->pds[i], a->pds[i], PlotDescriptorSize(a->pds[i])), 0) << i;
    }
    PD_FreePDArray(back);
    PD_FreePDArray(a);
  }
}

TEST_F(DescriptorSections, DirectoryOutOfOrderAndEmptySection) {
  STRUCT_PLOT_DESCRIPTOR* x = MakePD(5, "first");
  STRUCT_PLOT_DESCRIPTOR* y = MakePD(5, "second", {{"S", "S", "1"}, {"T", "T", "1"}});
  // The second image is stored first.
  const std::string section = U16(2) + U32(18 + 1378) + U32(925) + U32(18) + U32(1378) + Bytes(y, 1378) + Bytes(x, 925);
  ASSERT_TRUE(PutSectionBytes(file_, "UserPDs-19", section));
  STRUCT_PD_ARRAY* back = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(+back->count, 2);
  EXPECT_STREQ(back->pds[0]->name, "first");
  EXPECT_STREQ(back->pds[1]->name, "second");
  PD_FreePDArray(back);

  // An empty section reads as an empty array, while a missing section or missing file reads as
  // null.
  ASSERT_TRUE(PutSectionBytes(file_, "UserPDs-19", ""));
  back = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(+back->count, 0);
  PD_FreePDArray(back);
  EXPECT_EQ(PD_ReadPDArray(file_.c_str(), PD_KIND_METHOD), nullptr);  // no section
  EXPECT_EQ(PD_ReadPDArray("C:\\Data\\missing.kms", PD_KIND_USER_PLOT), nullptr);
  PD_FreePD(x);
  PD_FreePD(y);
}

// An image longer than its count needs (room another writer kept) is read
// at its stored offset; the next save keeps it.
TEST_F(DescriptorSections, LongerImagesAreReadAndKeptBySaves) {
  STRUCT_PLOT_DESCRIPTOR* x = MakePD(5, "first");
  STRUCT_PLOT_DESCRIPTOR* y = MakePD(5, "second", {{"S", "S", "1"}, {"T", "T", "1"}});
  const std::string longer = Bytes(x, 925) + std::string(16, '\x5A');
  // "first" now takes 925 + 16 = 941 bytes, so "second" starts at 18 + 941 = 959.
  const std::string section = U16(2) + U32(18) + U32(941) + U32(18 + 941) + U32(1378) + longer + Bytes(y, 1378);
  ASSERT_TRUE(PutSectionBytes(file_, "UserPDs-19", section));
  STRUCT_PD_ARRAY* back = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(+back->count, 2);
  EXPECT_STREQ(back->pds[0]->name, "first");
  EXPECT_STREQ(back->pds[1]->name, "second");
  // The later image is read whole from its stored offset, past the padding.
  EXPECT_EQ(Bytes(back->pds[1], 1378), Bytes(y, 1378));
  PD_FreePDArray(back);

  STRUCT_PLOT_DESCRIPTOR* z = MakePD(5, "third");
  // The save appends "third" after the two read from the padded section; the read-back checks only
  // the three names and their order.
  ASSERT_TRUE(PD_SaveUserPD_DataFile(file_.c_str(), z));
  back = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(+back->count, 3);
  EXPECT_STREQ(back->pds[0]->name, "first");
  EXPECT_STREQ(back->pds[1]->name, "second");
  EXPECT_STREQ(back->pds[2]->name, "third");
  PD_FreePDArray(back);
  PD_FreePD(x);
  PD_FreePD(y);
  PD_FreePD(z);
}

TEST_F(DescriptorSections, DamagedSectionsReadAsNothing) {
  STRUCT_PLOT_DESCRIPTOR* pd = MakePD(5, "plot", {{"S", "S", "1"}, {"T", "T", "1"}});
  const std::string image = Bytes(pd, 1378);
  std::string wrongCount = image;
  // Only a 1378-byte image is given, so the larger count cannot fit.
  wrongCount[470] = 5;  // claims five scan functions in 1,378 bytes
  // For one entry the section is 2 + 8 + 1378 = 1388 bytes, with images allowed from offset 10.
  // 0xFFFF is -1 as a signed count, and 900 entries would need 7202 directory bytes. Offset 2000
  // lies past 1388, offset 4 lies in the directory, and 10 + 1379 overruns by one. Size 900 is
  // below the 925-byte TIC. The last case keeps a sound first entry and still fails the whole
  // read.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one byte", std::string(1, '\1')},
      {"negative count", U16(0xFFFF) + U32(10) + U32(1378) + image},
      {"count past the section", U16(900) + U32(10) + U32(1378) + image},
      {"offset past the end", U16(1) + U32(2000) + U32(1378) + image},
      {"offset inside the directory", U16(1) + U32(4) + U32(1378) + image},
      {"size past the end", U16(1) + U32(10) + U32(1379) + image},
      {"size below one descriptor", U16(1) + U32(10) + U32(900) + image},
      {"size too short for its count", U16(1) + U32(10) + U32(1378) + wrongCount},
      {"huge size", U16(1) + U32(10) + U32(0xFFFFFFF0u) + image},
      {"second entry damaged", U16(2) + U32(18) + U32(1378) + U32(0xFFFFFF00u) + U32(1378) + image},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PutSectionBytes(file_, "MethodPDs-19", c.bytes));
    EXPECT_EQ(PD_ReadPDArray(file_.c_str(), PD_KIND_METHOD), nullptr);
    // A failed read leaves the damaged bytes untouched.
    EXPECT_EQ(SectionBytes(file_, "MethodPDs-19"), c.bytes);  // nothing changed
  }
  PD_FreePD(pd);
}

TEST_F(DescriptorSections, WritingRefusesWhatItCannotWriteWhole) {
  STRUCT_PD_ARRAY* a = TwoPDs(PD_KIND_USER_PLOT);
  ASSERT_TRUE(PD_WritePDArray(file_.c_str(), a, PD_KIND_USER_PLOT));
  const std::string before = SectionBytes(file_, "UserPDs-19");
  // A descriptor whose count claims more than its block holds.
  a->pds[0]->scanFuns.count = 40;
  EXPECT_FALSE(PD_WritePDArray(file_.c_str(), a, PD_KIND_USER_PLOT));
  // Restores the TIC's stored count of 0 before the next case.
  a->pds[0]->scanFuns.count = 0;
  STRUCT_PLOT_DESCRIPTOR* keep = a->pds[1];
  // A null entry also makes the whole write refused.
  a->pds[1] = nullptr;
  EXPECT_FALSE(PD_WritePDArray(file_.c_str(), a, PD_KIND_USER_PLOT));
  a->pds[1] = keep;
  // A write-protected file keeps its section.
  ASSERT_TRUE(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_READONLY));
  STRUCT_PD_ARRAY* one = MakeArray(PD_KIND_USER_PLOT, {PD_CreateTICPD()});
  EXPECT_FALSE(PD_WritePDArray(file_.c_str(), one, PD_KIND_USER_PLOT));
  EXPECT_FALSE(PD_SaveUserPD_DataFile(file_.c_str(), keep));
  EXPECT_EQ(SectionBytes(file_, "UserPDs-19"), before);
  // A null array would remove the section, but the read-only file keeps it.
  EXPECT_FALSE(PD_WritePDArray(file_.c_str(), nullptr, PD_KIND_USER_PLOT));  // cannot remove either
  EXPECT_EQ(SectionBytes(file_, "UserPDs-19"), before);
  PD_FreePDArray(one);
  PD_FreePDArray(a);
}

TEST_F(DescriptorSections, AuditEntriesWhenSecurityIsOn) {
  STRUCT_PD_ARRAY* a = TwoPDs(PD_KIND_USER_PLOT);
  ASSERT_TRUE(PD_WritePDArray(file_.c_str(), a, PD_KIND_USER_PLOT));
  // Even with security off, writes go ahead; they just leave no audit trail.
  EXPECT_FALSE(AuditTrailExists(file_.c_str()));  // security off: no trail

  Security(true);
  ASSERT_TRUE(PD_WritePDArray(file_.c_str(), a, PD_KIND_USER_PLOT));
  // An empty array removes the section and is audited too.
  STRUCT_PD_ARRAY* empty = MakeArray(PD_KIND_USER_PLOT, {});
  ASSERT_TRUE(PD_WritePDArray(file_.c_str(), empty, PD_KIND_USER_PLOT));
  // SectionBytes reports an absent section as "<missing>".
  EXPECT_EQ(SectionBytes(file_, "UserPDs-19"), "<missing>");
  const std::string trail = SectionBytes(file_, AUDIT_TRAIL_SECTION);
  const std::string stripped = StripTimes(trail);
  // The first audited write creates the trail with this head; StripTimes replaces the timestamps
  // with "<time>".
  const std::string head = "<time>  analyst  Created Run Audit Trail\r\n    User: analyst\r\n";
  EXPECT_EQ(stripped.substr(0, head.size()), head) << trail;
  const std::string entry = "<time>  analyst  User Plot Descriptions Changed\r\n    Section changed: UserPDs-19\r\n";
  ASSERT_GE(stripped.size(), 2 * entry.size());
  // The trail ends with two identical entries: one for the rewrite and one for the removal.
  EXPECT_EQ(stripped.substr(stripped.size() - 2 * entry.size()), entry + entry) << trail;
  PD_FreePDArray(empty);
  PD_FreePDArray(a);
}

// A change the audit trail cannot record is no change: wherever the store
// fails, either the section changed with its entry and the save answers
// TRUE, or neither changed and it answers FALSE.
TEST_F(DescriptorSections, AChangeWithoutItsAuditEntryIsNotMade) {
  Security(true);
  STRUCT_PD_ARRAY* a = TwoPDs(PD_KIND_USER_PLOT);
  STRUCT_PD_ARRAY* one = MakeArray(PD_KIND_USER_PLOT, {PD_CreateTICPD()});
  ASSERT_TRUE(PD_WritePDArray(file_.c_str(), a, PD_KIND_USER_PLOT));
  const std::string first = SectionBytes(file_, "UserPDs-19");
  ASSERT_TRUE(PD_WritePDArray(file_.c_str(), one, PD_KIND_USER_PLOT));
  const std::string second = SectionBytes(file_, "UserPDs-19");
  ASSERT_NE(first, second);
  bool failedOnce = false;
  // Each pass moves the planned write failure one step later, so the store fails at different
  // points; FailSectionWrites(-1, 0) lifts the plan.
  for (int commits = 0; commits < 6; ++commits) {
    SCOPED_TRACE(commits);
    const std::string before = SectionBytes(file_, "UserPDs-19");
    const std::string trail = SectionBytes(file_, AUDIT_TRAIL_SECTION);
    // The arrays alternate so that every successful save changes the section's bytes.
    STRUCT_PD_ARRAY* next = before == first ? one : a;
    FailSectionWrites(commits, -1);
    const BOOL saved = PD_WritePDArray(file_.c_str(), next, PD_KIND_USER_PLOT);
    FailSectionWrites(-1, 0);
    const std::string after = SectionBytes(file_, "UserPDs-19");
    const std::string trailAfter = SectionBytes(file_, AUDIT_TRAIL_SECTION);
    if (saved) {
      EXPECT_EQ(after, before == first ? second : first);
      // A save that succeeds adds exactly one entry to the end of the trail.
      EXPECT_EQ(trailAfter.size() > trail.size() ? StripTimes(trailAfter.substr(trail.size())) : "",
                "<time>  analyst  User Plot Descriptions Changed\r\n    Section changed: UserPDs-19\r\n");
    } else {
      failedOnce = true;
      EXPECT_EQ(after, before);
      EXPECT_EQ(trailAfter, trail);
    }
    // No pass, successful or failed, leaves an audit notes section behind.
    EXPECT_EQ(SectionBytes(file_, AUDIT_NOTES_SECTION), "<missing>");
  }
  EXPECT_TRUE(failedOnce);
  PD_FreePDArray(one);
  PD_FreePDArray(a);
}

TEST_F(DescriptorSections, TwoProgramsSavingUserDescriptorsKeepEveryOne) {
  constexpr int kPrograms = 2, kSaves = 20;
  // Both programs start together and each appends 20 uniquely named plots. The return value counts
  // failed saves.
  const std::vector<int> codes = RunStartedTogether(kPrograms, [this](int p) {
    int failed = 0;
    for (int i = 0; i < kSaves; ++i) {
      const std::string name = std::string(1, char('A' + p)) + std::to_string(i);
      STRUCT_PLOT_DESCRIPTOR* pd = MakePD(PD_KIND_USER_PLOT, name.c_str(), {{"S", "S", "1"}});
      if (!PD_SaveUserPD_DataFile(file_.c_str(), pd)) ++failed;
      PD_FreePD(pd);
    }
    return failed;
  });
  for (int c : codes) EXPECT_EQ(c, 0);
  STRUCT_PD_ARRAY* a = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(a, nullptr);
  std::multiset<std::string> names;
  for (int i = 0; i < a->count; ++i) names.insert(a->pds[i]->name);
  // All 40 names are present exactly once, so no save overwrote or duplicated another program's
  // plot.
  EXPECT_EQ(names.size(), size_t(kPrograms * kSaves));
  for (int p = 0; p < kPrograms; ++p)
    for (int i = 0; i < kSaves; ++i) EXPECT_EQ(names.count(std::string(1, char('A' + p)) + std::to_string(i)), 1u);
  PD_FreePDArray(a);
}

// A deletion is made on what the file holds when it is made: a plot
// another program saved after this one read the list stays, in turn and
// raced by real processes; a plot the file no longer holds changes nothing.
TEST_F(DescriptorSections, ADeletionKeepsPlotsSavedSinceTheListWasRead) {
  auto names = [this] {
    std::vector<std::string> out;
    if (STRUCT_PD_ARRAY* a = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT)) {
      for (int i = 0; i < a->count; ++i) out.push_back(a->pds[i]->name);
      PD_FreePDArray(a);
    }
    return out;
  };
  auto save = [this](const char* name) {
    STRUCT_PLOT_DESCRIPTOR* pd = MakePD(PD_KIND_USER_PLOT, name, {{"S", "S", "1"}});
    const bool saved = PD_SaveUserPD_DataFile(file_.c_str(), pd) != FALSE;
    PD_FreePD(pd);
    return saved;
  };
  ASSERT_TRUE(save("A-old-1"));
  ASSERT_TRUE(save("A-old-2"));
  STRUCT_PD_ARRAY* list = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(list, nullptr);
  // "B-new" is saved after the list was read, so the list does not hold it.
  ASSERT_TRUE(save("B-new"));
  // The removed descriptor leaves the list and belongs to the caller, which frees it below.
  STRUCT_PLOT_DESCRIPTOR* removed = list->pds[0];
  PD_DeleteUserPD(list, 0, file_.c_str());
  EXPECT_EQ(names(), (std::vector<std::string>{"A-old-2", "B-new"}));
  // Gone from the file meanwhile: the stale list removes nothing else.
  STRUCT_PD_ARRAY* stale = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(stale, nullptr);
  STRUCT_PD_ARRAY* other = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(other, nullptr);
  STRUCT_PLOT_DESCRIPTOR* first = stale->pds[0];
  PD_DeleteUserPD(stale, 0, file_.c_str());
  STRUCT_PLOT_DESCRIPTOR* again = other->pds[0];
  PD_DeleteUserPD(other, 0, file_.c_str());
  EXPECT_EQ(names(), (std::vector<std::string>{"B-new"}));
  PD_FreePD(removed);
  PD_FreePD(first);
  PD_FreePD(again);
  PD_FreePDArray(list);
  PD_FreePDArray(stale);
  PD_FreePDArray(other);

  // Raced: one program deletes what it read while another saves.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> codes = RunStartedTogether(2, [&](int p) {
      // Program 1 saves B<round> while program 0 deletes the first plot it read; a return of 2
      // means there was nothing to delete.
      if (p == 1) return save(("B" + std::to_string(round)).c_str()) ? 0 : 1;
      STRUCT_PD_ARRAY* mine = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
      if (!mine || mine->count < 1) return 2;
      STRUCT_PLOT_DESCRIPTOR* gone = mine->pds[0];
      PD_DeleteUserPD(mine, 0, file_.c_str());
      PD_FreePD(gone);
      PD_FreePDArray(mine);
      return 0;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    const std::vector<std::string> now = names();
    EXPECT_NE(std::find(now.begin(), now.end(), "B" + std::to_string(round)), now.end()) << "a saved plot was lost";
    // Each round removes one plot and adds two, so the deleter always finds at least one plot.
    ASSERT_TRUE(save(("C" + std::to_string(round)).c_str()));
  }
}

// A deletion at every read and every write that can fail: the plot gone
// from the file and from the caller's list, or the deletion said to have
// failed with both keeping it; never a list without it over a file with it.
TEST_F(DescriptorSections, ADeletionThatFailsIsSaidAndKeepsThePlot) {
  auto names = [](const std::string& path) {
    std::string out;
    if (STRUCT_PD_ARRAY* a = PD_ReadPDArray(path.c_str(), PD_KIND_USER_PLOT)) {
      for (int i = 0; i < a->count; ++i) out += std::string(a->pds[i]->name) + ";";
      PD_FreePDArray(a);
    }
    return out;
  };
  int tries = 0;
  // One try on a fresh file of three plots, the fault planned just before
  // the deletion: "deleted", "kept" or a broken promise.
  auto attempt = [&](const std::function<void()>& plan, const std::function<void()>& lift) {
    const std::string path = NewDataFile("C:\\Data\\del" + std::to_string(++tries) + ".kms");
    for (const char* name : {"one", "two", "three"}) {
      STRUCT_PLOT_DESCRIPTOR* pd = MakePD(PD_KIND_USER_PLOT, name, {{"S", "S", "1"}});
      EXPECT_TRUE(PD_SaveUserPD_DataFile(path.c_str(), pd));
      PD_FreePD(pd);
    }
    STRUCT_PD_ARRAY* list = PD_ReadPDArray(path.c_str(), PD_KIND_USER_PLOT);
    EXPECT_NE(list, nullptr);
    if (!list) return std::string("unread");
    STRUCT_PLOT_DESCRIPTOR* two = list->pds[1];
    plan();
    // PD_DeleteUserPDEx returns 1 once the plot is gone from file and list, -1 when both keep it,
    // and 0 when there is nothing to delete.
    const int32_t deleted = PD_DeleteUserPDEx(list, 1, path.c_str());
    lift();
    std::string shown;
    for (int i = 0; i < list->count; ++i) shown += std::string(list->pds[i]->name) + ";";
    const std::string stored = names(path);
    std::string outcome = "broken: " + std::to_string(deleted) + " list " + shown + " file " + stored;
    if (deleted == 1 && shown == "one;three;" && stored == "one;three;") outcome = "deleted";
    if (deleted == -1 && shown == "one;two;three;" && stored == "one;two;three;") outcome = "kept";
    if (deleted == 1) PD_FreePD(two);  // taken out of the list: the caller's
    PD_FreePDArray(list);
    DeleteFileA(path.c_str());
    return outcome;
  };
  // A failure planned at read INT64_MAX never fires, so this run succeeds and counts the reads a
  // deletion makes.
  EXPECT_EQ(attempt([] { win::faults::PlanReadFailure(0, INT64_MAX); }, [] {}), "deleted");
  const int64_t reads = win::faults::CountsSoFar().reads;
  win::faults::PlanReadFailure(0);
  EXPECT_GT(reads, 0);
  std::set<std::string> seen;
  // Every read from 1 to one past the counted total is tried, both as a single failure and through
  // PlanReadFailure(0, n). The last index fires no fault.
  for (int64_t n = 1; n <= reads + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    for (bool once : {false, true}) {
      const std::string outcome = attempt(
          [&] { once ? win::faults::PlanReadFailureOnce(n) : win::faults::PlanReadFailure(0, n); },
          [&] { once ? win::faults::PlanReadFailureOnce(0) : win::faults::PlanReadFailure(0); });
      EXPECT_TRUE(outcome == "deleted" || outcome == "kept") << outcome;
      seen.insert(outcome);
    }
  }
  int64_t writes = 0;
  // This unfaulted run records how many writes a deletion makes, for the loop below.
  EXPECT_EQ(attempt([] { win::faults::Plan(0, 0); }, [&] { writes = win::faults::CountsSoFar().writes; }), "deleted");
  EXPECT_GT(writes, 0);
  for (int64_t w = 1; w <= writes + 1; ++w) {
    SCOPED_TRACE("write " + std::to_string(w));
    const std::string outcome = attempt([&] { win::faults::Plan(0, w); }, [] { win::faults::Plan(0, 0); });
    EXPECT_TRUE(outcome == "deleted" || outcome == "kept") << outcome;
    seen.insert(outcome);
  }
  // Both outcomes must appear, which shows the planned faults did reach the deletion.
  EXPECT_EQ(seen, (std::set<std::string>{"deleted", "kept"}));
  // Nothing to delete: said, nothing changed.
  STRUCT_PD_ARRAY* none = nullptr;
  EXPECT_EQ(PD_DeleteUserPDEx(none, 0, file_.c_str()), 0);
}

TEST_F(DescriptorSections, UserDescriptorsAddedAndDeleted) {
  STRUCT_PLOT_DESCRIPTOR* one = MakePD(5, "one");
  STRUCT_PLOT_DESCRIPTOR* two = MakePD(5, "two", {{"S", "S", "1"}});
  ASSERT_TRUE(PD_SaveUserPD_DataFile(file_.c_str(), one));
  ASSERT_TRUE(PD_SaveUserPD_DataFile(file_.c_str(), two));
  // Saving the same descriptor twice stores two entries; duplicates are kept.
  ASSERT_TRUE(PD_SaveUserPD_DataFile(file_.c_str(), one));
  STRUCT_PD_ARRAY* a = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(+a->count, 3);
  EXPECT_STREQ(a->pds[1]->name, "two");
  EXPECT_STREQ(one->name, "one");  // the caller keeps its descriptor

  // Index 3 equals the count, so it is out of range, as is -1; both leave the list and file alone.
  PD_DeleteUserPD(a, 3, file_.c_str());  // out of range: nothing
  PD_DeleteUserPD(a, -1, file_.c_str());
  EXPECT_EQ(+a->count, 3);
  STRUCT_PLOT_DESCRIPTOR* removed = a->pds[1];
  PD_DeleteUserPD(a, 1, file_.c_str());
  EXPECT_EQ(+a->count, 2);
  // The slot freed at the end of the list is cleared to null.
  EXPECT_EQ(+a->pds[2], nullptr);
  // The removed descriptor is the caller's: still whole, released here.
  EXPECT_STREQ(removed->name, "two");
  PD_FreePD(removed);
  STRUCT_PD_ARRAY* back = PD_ReadPDArray(file_.c_str(), PD_KIND_USER_PLOT);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(+back->count, 2);
  EXPECT_STREQ(back->pds[0]->name, "one");
  EXPECT_STREQ(back->pds[1]->name, "one");
  PD_FreePDArray(back);

  // PD_AddUserPD returns a new block with the copy appended and leaves a at count 2.
  STRUCT_PD_ARRAY* added = PD_AddUserPD(a, PD_CopyPD(two));
  ASSERT_NE(added, a);
  EXPECT_EQ(+added->count, 3);
  EXPECT_EQ(+a->count, 2);  // the given block is unchanged
  // a is released as a bare block, so its descriptors are freed only once, through added.
  FreeBlock(a);
  PD_FreePDArray(added);
  PD_FreePD(one);
  PD_FreePD(two);
}

// ---- Saving into many data files ------------------------------------------------

class SavingToManyFiles : public DescriptorSections {
 protected:
  // Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  static std::string MsFile(const std::string& path) {
    msfix::RunPlan plan;
    plan.scans = 60;
    plan.compounds = 2;
    EnsureFolder(path);
    EXPECT_TRUE(msfix::WriteMsDataFile(path, plan, nullptr));
    return path;
  }
  static std::string DetectorFile(const std::string& path) {
    msfix::DetectorPlan plan;
    plan.points = 100;
    EnsureFolder(path);
    EXPECT_TRUE(msfix::WriteDetectorFile(path, plan, nullptr));
    return path;
  }
  static int UserCount(const std::string& path) {
    STRUCT_PD_ARRAY* a = PD_ReadPDArray(path.c_str(), PD_KIND_USER_PLOT);
    const int n = a ? a->count : 0;
    PD_FreePDArray(a);
    return n;
  }
  // An ion trace: valid for every MS file.
  static STRUCT_PLOT_DESCRIPTOR* IonPD() {
    STRUCT_PLOT_DESCRIPTOR* pd = MakePD(PD_KIND_USER_PLOT, "XIC 91", {}, PD_TYPE_IONS);
    pd->massList.kind = MASS_LIST_RANGES;
    pd->massList.count = 1;
    pd->massList.ranges[0].low = pd->massList.ranges[0].high = 91;
    return pd;
  }
};

TEST_F(SavingToManyFiles, EveryMsFileOfTheFolderKmsAndXms) {
  // Both the upper-case .KMS and the .xms file are covered, so the extension match ignores case
  // and accepts both.
  const std::string a = MsFile("C:\\Runs\\a.KMS"), b = MsFile("C:\\Runs\\b.xms");
  const std::string d = DetectorFile("C:\\Runs\\fid.kms");
  MsFile("C:\\Runs\\other.dat");
  MsFile("C:\\Elsewhere\\c.kms");
  STRUCT_PLOT_DESCRIPTOR* pd = IonPD();
  EXPECT_TRUE(PD_SaveUserPD_Directory("C:\\Runs\\a.KMS", pd));
  EXPECT_EQ(UserCount(a), 1);
  EXPECT_EQ(UserCount(b), 1);
  // The detector file passes the extension match but still gets nothing, because the ion trace
  // does not fit it.
  EXPECT_EQ(UserCount(d), 0);  // not valid for a detector file
  EXPECT_EQ(UserCount("C:\\Runs\\other.dat"), 0);
  EXPECT_EQ(UserCount("C:\\Elsewhere\\c.kms"), 0);
  // A folder holding no data files makes the folder save answer FALSE.
  EXPECT_FALSE(PD_SaveUserPD_Directory("C:\\Empty\\x.kms", pd));
  PD_FreePD(pd);
}

// A folder that cannot be listed (at either search) is said so and saves
// into none of its runs; one without runs, or not there, is no failure to
// list. The listing fails by a plan: permissions do not stop the superuser.
TEST_F(SavingToManyFiles, AFolderThatCannotBeListedIsToldFromAnEmptyOne) {
  const std::string a = MsFile("C:\\Runs\\a.kms");
  MsFile("C:\\Runs\\b.xms");
  // Creates the C:\Empty folder without creating x.kms in it.
  EnsureFolder("C:\\Empty\\x.kms");
  STRUCT_PLOT_DESCRIPTOR* pd = IonPD();
  // Failing at listing 1 and then at listing 2 covers each of the two folder searches.
  for (const int64_t failAt : {1, 2}) {
    SCOPED_TRACE(failAt);
    win::faults::PlanListingFailure(failAt);
    const int32_t saved = PD_SaveUserPD_DirectoryEx(a.c_str(), pd);
    // The error is read before the plan is lifted, since that call could change it.
    const DWORD error = GetLastError();
    win::faults::PlanListingFailure(0);
    EXPECT_EQ(saved, -1);
    EXPECT_EQ(error, DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(UserCount(a), 0);
  }
  // An empty or missing folder gives 0, meaning nothing saved, and not the -1 of a failed listing.
  EXPECT_EQ(PD_SaveUserPD_DirectoryEx("C:\\Empty\\x.kms", pd), 0);
  EXPECT_EQ(PD_SaveUserPD_DirectoryEx("C:\\Missing\\x.kms", pd), 0);
  EXPECT_EQ(PD_SaveUserPD_DirectoryEx(a.c_str(), pd), 1);
  EXPECT_EQ(UserCount(a), 1);
  PD_FreePD(pd);
}

// A write-protected run of the folder or batch keeps its descriptors; the
// others still take the new one.
TEST_F(SavingToManyFiles, WriteProtectedFilesAreSkippedUnchanged) {
  const std::string a = MsFile("C:\\Runs\\a.kms"), b = MsFile("C:\\Runs\\b.kms");
  STRUCT_PLOT_DESCRIPTOR* pd = IonPD();
  ASSERT_TRUE(PD_SaveUserPD_DataFile(a.c_str(), pd));
  const std::string before = SectionBytes(a, "UserPDs-19");
  ASSERT_TRUE(SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(PD_SaveUserPD_Directory(b.c_str(), pd));
  EXPECT_EQ(UserCount(b), 1);
  EXPECT_EQ(SectionBytes(a, "UserPDs-19"), before);

  const std::string list = NewDataFile("C:\\Runs\\batch.seq");
  HDHTABLE t = CreateRecalcList(list.c_str());
  ASSERT_NE(t, nullptr);
  DH_RECALC_LIST_ENTRY e{};
  // Copying at most sizeof e.path - 1 bytes into the zeroed entry keeps the path NUL-terminated.
  std::strncpy(e.path, a.c_str(), sizeof e.path - 1);
  ASSERT_TRUE(AppendDHRecord(t, &e));
  CloseRecalcList(t);
  // With its only listed file read-only, the recalculation save answers FALSE.
  EXPECT_FALSE(PD_SaveUserPD_RecalcFile(list.c_str(), pd));  // its only file cannot take it
  EXPECT_EQ(SectionBytes(a, "UserPDs-19"), before);
  SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_NORMAL);
  PD_FreePD(pd);
}

// A run of the folder or batch that cannot be read fails the save: never
// taken as a run the plot does not fit, nor its stored plots as none (a
// list of the new plot alone written over them). Tried at every read.
TEST_F(SavingToManyFiles, ARunThatCannotBeReadFailsTheSaveNeverLosingPlots) {
  const std::string a = MsFile("C:\\Src\\a.kms"), b = MsFile("C:\\Src\\b.kms");
  // b already holds one plot, which must never be lost.
  STRUCT_PLOT_DESCRIPTOR* kept = MakePD(PD_KIND_USER_PLOT, "Kept", {}, PD_TYPE_IONS);
  ASSERT_TRUE(PD_SaveUserPD_DataFile(b.c_str(), kept));
  PD_FreePD(kept);
  STRUCT_PLOT_DESCRIPTOR* pd = IonPD();
  const std::string ra = "C:\\Runs\\a.kms", rb = "C:\\Runs\\b.kms";
  EnsureFolder(ra);
  const std::string list = NewDataFile("C:\\Runs\\batch.seq");
  HDHTABLE t = CreateRecalcList(list.c_str());
  ASSERT_NE(t, nullptr);
  for (const std::string& path : {ra, rb}) {
    DH_RECALC_LIST_ENTRY e{};
    std::strncpy(e.path, path.c_str(), sizeof e.path - 1);
    ASSERT_TRUE(AppendDHRecord(t, &e));
  }
  CloseRecalcList(t);
  const auto fresh = [&] {
    // Fresh copies before every try undo the previous try's partial saves.
    ASSERT_TRUE(CopyFileA(a.c_str(), ra.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(b.c_str(), rb.c_str(), FALSE));
  };
  const auto counts = [&] { return std::to_string(UserCount(ra)) + "," + std::to_string(UserCount(rb)); };
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "folder");
    const auto save = [&](int64_t failAt) {
      fresh();
      win::faults::PlanReadFailure(0, failAt);
      const BOOL saved = batch ? PD_SaveUserPD_RecalcFile(list.c_str(), pd) : PD_SaveUserPD_Directory(ra.c_str(), pd);
      const int64_t reads = win::faults::CountsSoFar().reads;
      win::faults::PlanReadFailure(0);
      return std::pair{saved, reads};
    };
    const auto [wholeSaved, total] = save(INT64_MAX);
    ASSERT_TRUE(wholeSaved);
    ASSERT_GT(total, 0);
    const std::string whole = counts();
    // A whole save gives a the new plot, and b the new plot beside "Kept".
    ASSERT_EQ(whole, "1,2");
    int failures = 0;
    // Every read index up to one past the total is tried; the last fires no fault.
    for (int64_t n = 1; n <= total + 1; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
      const BOOL saved = save(n).first;
      const int inA = UserCount(ra), inB = UserCount(rb);
      if (saved) {
        EXPECT_EQ(counts(), whole);
      } else {
        ++failures;
        // Each run unchanged, or with the new plot beside its own.
        EXPECT_LE(inA, 1);
        EXPECT_GE(inB, 1);
      }
    }
    EXPECT_GT(failures, 0);
  }
  PD_FreePD(pd);
}

TEST_F(SavingToManyFiles, EveryIncludedFileOfARecalculationList) {
  const std::string a = MsFile("C:\\Runs\\a.kms"), b = MsFile("C:\\Runs\\b.kms"), c = MsFile("C:\\Runs\\c.kms");
  const std::string list = NewDataFile("C:\\Runs\\batch.seq");
  HDHTABLE t = CreateRecalcList(list.c_str());
  ASSERT_NE(t, nullptr);
  // b is marked excluded, and gone.kms does not exist; the save still answers TRUE.
  for (const auto& [path, excluded] : {std::pair{a, 0}, {b, 1}, {c, 0}, {std::string("C:\\Runs\\gone.kms"), 0}}) {
    DH_RECALC_LIST_ENTRY e{};
    e.excluded = static_cast<int16_t>(excluded);
    std::strncpy(e.path, path.c_str(), sizeof e.path - 1);
    ASSERT_TRUE(AppendDHRecord(t, &e));
  }
  CloseRecalcList(t);
  STRUCT_PLOT_DESCRIPTOR* pd = IonPD();
  EXPECT_TRUE(PD_SaveUserPD_RecalcFile(list.c_str(), pd));
  EXPECT_EQ(UserCount(a), 1);
  EXPECT_EQ(UserCount(b), 0);  // excluded from the batch
  EXPECT_EQ(UserCount(c), 1);
  // A recalculation list that does not exist makes the save answer FALSE.
  EXPECT_FALSE(PD_SaveUserPD_RecalcFile("C:\\Runs\\none.seq", pd));
  PD_FreePD(pd);
}

}  // namespace

namespace {

TEST_F(SavingToManyFiles, AllDescriptorsOfAFileByPathIncludeItsUserPlots) {
  const std::string a = MsFile("C:\\Runs\\a.kms");
  STRUCT_PLOT_DESCRIPTOR* pd = IonPD();
  ASSERT_TRUE(PD_SaveUserPD_DataFile(a.c_str(), pd));
  // One call gathers the TIC, the ignore entry, the data file's own descriptors and the saved user
  // plots.
  STRUCT_ALL_PDS* all = PD_ReadCreateAllPDs(a.c_str());
  ASSERT_NE(all, nullptr);
  ASSERT_NE(all->tic, nullptr);
  EXPECT_STREQ(all->tic->name, "TIC");
  EXPECT_NE(all->ignore, nullptr);
  ASSERT_NE(all->dataFile, nullptr);
  EXPECT_GT(all->dataFile->count, 0);
  ASSERT_NE(all->userPlots, nullptr);
  ASSERT_EQ(all->userPlots->count, 1);
  EXPECT_STREQ(all->userPlots->pds[0]->name, "XIC 91");
  PD_FreeAllPDs(all);
  // A missing data file gives null instead of an empty collection.
  EXPECT_EQ(PD_ReadCreateAllPDs("C:\\Runs\\missing.kms"), nullptr);
  PD_FreePD(pd);
}

}  // namespace
