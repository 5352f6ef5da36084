// Validation data: checksums, merging an update's records into the
// workstation's file, and the history of each merge.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "orvik32.h"
#include "setup_run_fixture.h"
#include "testing/started_together.h"
#include "validation.h"

namespace setup {
namespace {

// Builds the 93-byte header: the description, cut to 80 bytes and padded with NULs, then 13 more
// bytes. The merge test checks that the whole header is carried over unchanged.
std::string ValHead(const std::string& description) {
  std::string head(93, '\0');
  std::memcpy(&head[0], description.data(), std::min<size_t>(description.size(), 80));
  std::memcpy(&head[80], "keep these 13", 13);
  return head;
}

// One record, written from the ValRecord's bytes; the offsets below take it as 94 bytes. The six
// extra bytes are filled with the tag, so records from the workstation ('w') and the update ('u')
// differ byte for byte.
std::string ValRec(const std::string& name, uint32_t size, uint32_t sum, char tag = 'w') {
  ValRecord r{};
  std::memcpy(r.name, name.data(), std::min<size_t>(name.size(), 80));
  r.size = size;
  r.checksum = sum;
  std::memset(r.extra, tag, 6);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

class ValidationTest : public InstallRunTest {
 protected:
  uint32_t Sum(const std::string& rel, uint32_t* size) {
    // Turns a host-relative path into a C: path by dropping "c/" and changing slashes, e.g.
    // "c/Workstation/a.dll" becomes "C:\Workstation\a.dll". It only fits paths on c.
    std::string win = "C:\\" + rel.substr(2);
    for (char& c : win)
      if (c == '/') c = '\\';
    return ComputeFileChecksum(win, size);
  }
  // Workstation with a.dll (as recorded), b.dll (already the update's),
  // c.dll (neither); the update records a, b, c and the new d.dll.
  void MakeFiles() {
    WriteHostFile("c/Workstation/a.dll", "aaaa-installed");
    WriteHostFile("c/Workstation/b.dll", "bbbb-new");
    WriteHostFile("c/Workstation/c.dll", "cccc-edited by hand");
    WriteHostFile("c/Workstation/d.dll", "dddd");
    uint32_t sa, sb, sd;
    const uint32_t ca = Sum("c/Workstation/a.dll", &sa), cb = Sum("c/Workstation/b.dll", &sb),
                   cd = Sum("c/Workstation/d.dll", &sd);
    // a's record matches the file on disk. "B.DLL" (7, 0x1234) and c (9, 0x9999) have made-up
    // values, so they match nothing on disk.
    workstation_ = ValHead("Zeph 6.2 release") + ValRec("a.dll", sa, ca) + ValRec("B.DLL", 7, 0x1234) +
                   ValRec("c.dll", 9, 0x9999);
    WriteHostFile("c/Workstation/ZEPH.VAL", workstation_);
    updateB_ = ValRec("b.dll", sb, cb, 'u');
    // Here b and d match the files, and a and c carry made-up values. The CRLF in the description
    // shows up in the history as two spaces.
    update_ = ValHead("Service pack 3\r\nfor Zeph") + ValRec("a.dll", 1, 2, 'u') + updateB_ +
              ValRec("c.dll", 3, 4, 'u') + ValRec("d.dll", sd, cd, 'u');
    WriteHostFile("d/PATCH/sp3.val", update_);
  }
  std::string workstation_, update_, updateB_;
};

TEST_F(ValidationTest, ChecksumsOfWorkedExamples) {
  WriteHostFile("c/five.bin", std::string("\x01\x02\x03\x04\x05", 5));
  WriteHostFile("c/empty.bin", "");
  uint32_t size = 99;
  // Bytes 01 02 03 04 05 read as the little-endian words 0x04030201 and 0x00000005, where the
  // short last word is padded with zeros. Their XOR is 0x04030204.
  EXPECT_EQ(ComputeFileChecksum("C:\\five.bin", &size), 0x04030204u);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(ComputeFileChecksum("C:\\empty.bin", &size), 0u);
  EXPECT_EQ(size, 0u);
  // A file that is missing gives checksum 0, the same as an empty one.
  EXPECT_EQ(ComputeFileChecksum("C:\\none.bin", &size), 0u);
  std::string big(10001, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteHostFile("c/big.bin", big);
  uint32_t expect = 0;
  // This is the XOR of little-endian 4-byte words worked out by hand. 10001 bytes leave one byte
  // for the last, padded word.
  for (size_t i = 0; i < big.size(); i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4 && i + k < big.size(); ++k) w |= uint32_t(uint8_t(big[i + k])) << (8 * k);
    expect ^= w;
  }
  EXPECT_EQ(ComputeFileChecksum("C:\\big.bin", &size), expect);
  EXPECT_EQ(size, 10001u);
}

TEST_F(ValidationTest, OlderWorkstationsMergeIntoTheFileAndItsHistoryFile) {
  MakeFiles();
  ASSERT_EQ(MergeValidationStreams("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", ""), 4);
  // The header takes 93 bytes and each record 94. The expected text is the header and a's record,
  // then updateB_, then c's record (at 93+2*94), then d's record from the update (at 93+3*94).
  const std::string after = ReadHostFile("c/Workstation/ZEPH.VAL");
  // a kept, b replaced by the update's record, c kept, d added.
  EXPECT_EQ(after, workstation_.substr(0, 93 + 94) + updateB_ + workstation_.substr(93 + 2 * 94, 94) +
                       update_.substr(93 + 3 * 94, 94));
  const std::string hst = ReadHostFile("c/Workstation/ZEPH.hst");
  // The first merge first dumps the workstation's old records as "Created" lines. The "Installed"
  // entry follows.
  EXPECT_NE(hst.find("\nZeph 6.2 release\nCreated        a.dll       14 bytes 0x"), std::string::npos) << hst;
  EXPECT_NE(hst.find("Installed: Service pack 3  for Zeph\n"), std::string::npos) << hst;
  EXPECT_NE(hst.find("   Kept        a.dll        1 bytes 0x00000002 \n"), std::string::npos) << hst;
  EXPECT_NE(hst.find("Updated        b.dll        8 bytes 0x"), std::string::npos) << hst;
  EXPECT_NE(hst.find("Kept ??        c.dll        3 bytes 0x00000004 \n"), std::string::npos) << hst;
  EXPECT_NE(hst.find("  Added        d.dll        4 bytes 0x"), std::string::npos) << hst;
  // A second merge adds no second dump, and its own description wins.
  ASSERT_EQ(MergeValidationStreams("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", "Hot fix 12"), 4);
  const std::string hst2 = ReadHostFile("c/Workstation/ZEPH.hst");
  // The search starts after the old history, so it finds only text added by the second merge.
  EXPECT_EQ(hst2.find("Created", hst.size()), std::string::npos);
  EXPECT_NE(hst2.find("Installed: Hot fix 12\n"), std::string::npos);
  // A workstation file that is missing gives -2.
  EXPECT_EQ(MergeValidationStreams("C:\\Workstation\\NONE.VAL", "D:\\PATCH\\sp3.val", ""), -2);
}

// Two installers merging updates into one workstation file at once: each
// one's added record lands (the file is read and rewritten under its
// claim), in every round.
TEST_F(ValidationTest, MergesByTwoProgramsAtOnceBothLand) {
  MakeFiles();
  WriteHostFile("d/PATCH/u0.val", ValHead("Hot fix 1") + ValRec("e0.dll", 1, 1, 'u'));
  WriteHostFile("d/PATCH/u1.val", ValHead("Hot fix 2") + ValRec("e1.dll", 2, 2, 'u'));
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    WriteHostFile("c/Workstation/ZEPH.VAL", workstation_);
    // Two processes, numbered 0 and 1, run at once. Each merges its own one-record update and
    // exits 0 only if the merge returned 1.
    const std::vector<int> codes = RunStartedTogether(2, [](int p) {
      const std::string update = "D:\\PATCH\\u" + std::to_string(p) + ".val";
      return MergeValidationStreams("C:\\Workstation\\ZEPH.VAL", update, "") == 1 ? 0 : 1;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    const std::string after = ReadHostFile("c/Workstation/ZEPH.VAL");
    // Exactly two 94-byte records were added, so neither rewrite dropped the other's record.
    EXPECT_EQ(after.size(), workstation_.size() + 2 * 94);
    EXPECT_NE(after.find("e0.dll"), std::string::npos) << "the first program's record was lost";
    EXPECT_NE(after.find("e1.dll"), std::string::npos) << "the second program's record was lost";
  }
}

// The history file beside the validation file is replaced with its old
// text and the new: a link or a second name of an outside file at its name
// is replaced, never written through; a link out is no history to go on.
TEST_F(ValidationTest, TheHistoryFileIsReplacedNeverWrittenThroughALink) {
  // mkdtemp fills in the Xs with a folder outside the test's root, so the link points out of it.
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = std::string(tmpl) + "/history.txt";
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "link");
    MakeFiles();
    WriteHostPath(outside, "outside text\n");
    const std::string hst = Host("c/Workstation/ZEPH.hst");
    std::filesystem::remove(hst);
    if (hard) std::filesystem::create_hard_link(outside, hst);
    else std::filesystem::create_symlink(outside, hst);
    ASSERT_EQ(MergeValidationStreams("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", ""), 4);
    // The outside file keeps its text, so the history was replaced and not written through the
    // link.
    EXPECT_EQ(ReadHostPath(outside), "outside text\n");
    EXPECT_FALSE(std::filesystem::is_symlink(hst));
    const std::string history = ReadHostFile("c/Workstation/ZEPH.hst");
    EXPECT_NE(history.find("Installed: Service pack 3  for Zeph\n"), std::string::npos) << history;
    // A link out of the root was no history: the new one starts with the dump.
    EXPECT_EQ(history.find("outside text") == std::string::npos, !hard) << history;
    if (!hard) {
      EXPECT_NE(history.find("Created        a.dll"), std::string::npos) << history;
    }
  }
  std::filesystem::remove_all(tmpl);
}

TEST_F(ValidationTest, ATornWorkstationFileIsLeftAlone) {
  MakeFiles();
  // Four extra bytes leave the file as no whole number of records after the header. It is refused
  // and left byte for byte as it was.
  WriteHostFile("c/Workstation/ZEPH.VAL", workstation_ + "torn");
  EXPECT_EQ(MergeValidationStreams("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", ""), -2);
  EXPECT_EQ(ReadHostFile("c/Workstation/ZEPH.VAL"), workstation_ + "torn");
}

TEST_F(ValidationTest, AReadOnlyWorkstationFileIsRefusedAndLeftAlone) {
  MakeFiles();
  ASSERT_TRUE(SetFileAttributesA("C:\\Workstation\\ZEPH.VAL", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(MergeValidationStreams("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", ""), -2);
  EXPECT_EQ(ReadHostFile("c/Workstation/ZEPH.VAL"), workstation_);
  // The merge has not cleared the read-only attribute.
  EXPECT_NE(GetFileAttributesA("C:\\Workstation\\ZEPH.VAL") & FILE_ATTRIBUTE_READONLY, 0u);
}

// The history file is the record of what was installed when: one that
// cannot be written fails the merge, naming it.
TEST_F(ValidationTest, AReadOnlyHistoryFileFailsTheMergeNamingIt) {
  MakeFiles();
  WriteHostFile("c/Workstation/ZEPH.hst", "history from version 5\n");
  ASSERT_TRUE(SetFileAttributesA("C:\\Workstation\\ZEPH.hst", FILE_ATTRIBUTE_READONLY));
  // The history is written before ZEPH.VAL is changed, so a failure leaves both files as they
  // were.
  EXPECT_EQ(MergeValidationStreams("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", ""), -2);
  EXPECT_EQ(ReadHostFile("c/Workstation/ZEPH.hst"), "history from version 5\n");
  EXPECT_EQ(ReadHostFile("c/Workstation/ZEPH.VAL"), workstation_) << "no change without its entry";
  ASSERT_FALSE(win::script::MessageBoxLog().empty());
  EXPECT_NE(win::script::MessageBoxLog().back().text.find("C:\\Workstation\\ZEPH.hst"), std::string::npos)
      << win::script::MessageBoxLog().back().text;
}

// workstation.ini names the config file. The history goes into its "History-ZEPH" section, and
// ZEPH.hst is left untouched.
TEST_F(ValidationTest, NewerWorkstationsKeepTheHistoryInTheirConfigurationAndLeaveTheOldFile) {
  MakeFiles();
  WriteHostFile("c/Workstation/ZEPH.hst", "history from version 5\n");
  WriteHostFile("c/Workstation/workstation.ini",
                "[Corvane Zeph Workstation]\nDirectory=C:\\Workstation\nConfigFile=C:\\Workstation\\zeph.cfg\n");
  ASSERT_EQ(MergeValidationHistory("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", ""), 4);
  EXPECT_EQ(ReadHostFile("c/Workstation/ZEPH.hst"), "history from version 5\n");
  // The section is read by size, then read and closed.
  HSECTION s = OpenSectionReadOnly("C:\\Workstation\\zeph.cfg", "History-ZEPH", nullptr);
  ASSERT_NE(s, nullptr);
  std::string text(GetSectionSize(s), '\0');
  ASSERT_EQ(ReadSection(s, text.data(), static_cast<uint32_t>(text.size())), text.size());
  CloseReadSection(s);
  EXPECT_NE(text.find("Created        a.dll"), std::string::npos) << text;
  EXPECT_NE(text.find("  Added        d.dll"), std::string::npos) << text;
  ASSERT_EQ(MergeValidationHistory("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", "again"), 4);
  s = OpenSectionReadOnly("C:\\Workstation\\zeph.cfg", "History-ZEPH", nullptr);
  std::string text2(GetSectionSize(s), '\0');
  ASSERT_EQ(ReadSection(s, text2.data(), static_cast<uint32_t>(text2.size())), text2.size());
  CloseReadSection(s);
  // The last "Created" is in the same place, so the second merge added no dump.
  EXPECT_EQ(text2.rfind("Created"), text.rfind("Created")) << "one dump only";
  EXPECT_NE(text2.find("Installed: again\n"), std::string::npos);
  EXPECT_EQ(TheRun().failed, 0);
  // No workstation folder recorded: nothing merged, and said so.
  WriteHostFile("c/Workstation/workstation.ini", "[Corvane Zeph Workstation]\nDirectory=\n");
  // An empty Directory gives -2, as does an update file that is missing on the next line. Both are
  // reported in a "Validation File ERROR" box.
  EXPECT_EQ(MergeValidationHistory("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\sp3.val", ""), -2);
  EXPECT_EQ(MergeValidationHistory("C:\\Workstation\\ZEPH.VAL", "D:\\PATCH\\none.val", ""), -2);
  EXPECT_EQ(win::script::MessageBoxLog().back().caption, "Validation File ERROR");
}

}  // namespace
}  // namespace setup
