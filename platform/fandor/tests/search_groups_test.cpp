/*
 * Tests two handle kinds and the spectrum-list check on files under a workstation root. Handles
 * are non-zero and distinct, and each can be released once, only by the release of its own kind.
 * CheckMSPFile is fed text written under C:\Lib, with the host file placed under c/Lib. It must
 * accept well-formed lists, reject malformed ones, find names without regard to case, and fail on
 * names that are no regular file without blocking.
 */
#include "fandor/search_groups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "testing/answer_in_time.h"
#include "testing/workstation_root.h"

namespace {

TEST(SearchGroups, HandlesAreReleasedOnceAndOnlyByTheirOwnKind) {
  const uint32_t a = CreateSearchGroupHandleA();
  const uint32_t b = CreateSearchGroupHandleB();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  // A handle offered to the other kind's release is refused and stays live, as the later
  // successful releases show.
  EXPECT_FALSE(ReleaseSearchGroupHandleB(a));
  EXPECT_FALSE(ReleaseSearchGroupHandleA(b));
  EXPECT_TRUE(ReleaseSearchGroupHandleA(a));
  // A second release of the same handle fails, so each handle is released exactly once.
  EXPECT_FALSE(ReleaseSearchGroupHandleA(a));
  EXPECT_TRUE(ReleaseSearchGroupHandleB(b));
  EXPECT_FALSE(ReleaseSearchGroupHandleB(b));
  // Zero and a value never handed out are both refused.
  EXPECT_FALSE(ReleaseSearchGroupHandleA(0));
  EXPECT_FALSE(ReleaseSearchGroupHandleB(0xDEADBEEF));
}

class MspFiles : public WorkstationRootTest {
 protected:
  // Writes the text under C:\Lib and returns its workstation path.
  std::string Put(const std::string& name, const std::string& text) {
    WriteHostFile("c/Lib/" + name, text);
    return "C:\\Lib\\" + name;
  }
};

// Holds five pairs in the first entry and three in the second. Together they cover upper- and
// lower-case keys, a comment with extra colons, a quoted annotation, a tab separator and a
// bracketed pair.
const char kTwoEntries[] =
    "Name: Benzene\r\n"
    "Formula: C6H6\r\n"
    "MW: 78\r\n"
    "CASNO: 71-43-2\r\n"
    "Num Peaks: 5\r\n"
    "50 194; 51 182; 52 190;\r\n"
    "77 142; 78 999;\r\n"
    "\r\n"
    "NAME: Toluene\r\n"
    "Comment: a line: with colons\r\n"
    "num peaks: 3\r\n"
    "65.05 120 \"frag\"\r\n"
    "91.0547\t999\r\n"
    "(92 570)\r\n";

TEST_F(MspFiles, AcceptsWellFormedLists) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"two entries, CR LF, annotations, tabs, brackets", kTwoEntries},
      {"LF only, no blank line at the end", "Name: A\nNum Peaks: 1\n41 999\n"},
      {"entries not apart by a blank line", "Name: A\nNum Peaks: 1\n41 999\nName: B\nNum Peaks: 0\n"},
      {"byte-order mark and leading blank lines", "\xEF\xBB\xBF\n\nName: A\nNum Peaks: 2\n41 1 42 2\n\n\n"},
  };
  // Every case writes the same name before its check, and the failing case's label is printed with
  // the result.
  for (const Case& c : cases) EXPECT_TRUE(CheckMSPFile(Put("good.msp", c.text).c_str())) << c.what;
}

TEST_F(MspFiles, RejectsWhatIsNoSpectrumList) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"blank lines only", "\r\n\r\n"},
      {"no name", "MW: 78\nNum Peaks: 1\n41 999\n"},
      {"empty name", "Name:\nNum Peaks: 1\n41 999\n"},
      {"no peak count", "Name: A\nMW: 78\n\n"},
      {"fewer pairs than counted", "Name: A\nNum Peaks: 3\n41 999; 42 10\n"},
      {"pairs cut by a blank line", "Name: A\nNum Peaks: 2\n41 999\n\n42 10\n"},
      {"more pairs than counted", "Name: A\nNum Peaks: 1\n41 999; 42 10\n"},
      {"a mass without intensity", "Name: A\nNum Peaks: 1\n41\n"},
      {"a word among the peaks", "Name: A\nNum Peaks: 1\n41 lots\n"},
      {"negative intensity", "Name: A\nNum Peaks: 1\n41 -5\n"},
      {"zero mass", "Name: A\nNum Peaks: 1\n0 5\n"},
      {"negative peak count", "Name: A\nNum Peaks: -1\n"},
      {"peak count not a number", "Name: A\nNum Peaks: many\n41 1\n"},
      {"text after the peaks", "Name: A\nNum Peaks: 1\n41 999\nrubbish\n"},
      {"header line without key", "Name: A\njust text\nNum Peaks: 1\n41 999\n"},
      {"second entry damaged", std::string(kTwoEntries) + "\nName: C\nNum Peaks: 2\n41 1\n"},
      {"binary bytes", std::string("Name: A\nNum Peaks: 1\n41 9\0\x01\x02", 26)},
      {"a line longer than any list holds", "Name: A\nNum Peaks: 1\n41 999" + std::string(70000, ' ') + "\n"},
      {"annotation splitting a pair", "Name: A\nNum Peaks: 1\n41 \"x\" 999\n"},
  };
  // The binary case gives its length explicitly, so the embedded NUL byte stays in the text
  // instead of ending it.
  for (const Case& c : cases) EXPECT_FALSE(CheckMSPFile(Put("bad.msp", c.text).c_str())) << c.what;
}

TEST_F(MspFiles, MissingFileOrPathIsRejected) {
  EXPECT_FALSE(CheckMSPFile("C:\\Lib\\none.msp"));
  // Empty and null paths must be refused rather than looked up.
  EXPECT_FALSE(CheckMSPFile(""));
  EXPECT_FALSE(CheckMSPFile(nullptr));
  // Names are found without regard to case, as on the workstation.
  Put("Mixed.MSP", kTwoEntries);
  // Written as Mixed.MSP but asked for in lower case.
  EXPECT_TRUE(CheckMSPFile("c:\\lib\\mixed.msp"));
}

// A list name that is no file of the workstation's (a FIFO, a link to a
// list outside the root, a link to a device) is no list, told at once.
TEST_F(MspFiles, ANameThatIsNoFileIsNoListToldAtOnce) {
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  // mkdtemp fills in the X's, so the outside directory lies beyond the workstation root.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  WriteHostPath(outside + "/list.msp", kTwoEntries);
  std::filesystem::create_directories(Host("c/Lib"));
  // Each case plants a different kind of non-regular object under the same list name.
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a FIFO", [](const std::string& host) { ASSERT_EQ(mkfifo(host.c_str(), 0666), 0); }},
      {"a link to a list outside", [&](const std::string& host) { std::filesystem::create_symlink(outside + "/list.msp", host); }},
      {"a link to /dev/zero", [](const std::string& host) { std::filesystem::create_symlink("/dev/zero", host); }},
  };
  for (const auto& c : cases) {
    const std::string host = Host("c/Lib/planted.msp");
    std::error_code ec;
    // The previous case's object is removed first; the error code keeps a missing file from
    // throwing.
    std::filesystem::remove(host, ec);
    c.plant(host);
    // In a child: a check that waits on the name fails here instead of hanging.
    EXPECT_EQ(AnswerInTime([] { return CheckMSPFile("C:\\Lib\\planted.msp") ? 1 : 0; }), 0) << c.what;
  }
  std::error_code ec;
  // Cleanup errors are swallowed so they cannot fail the test.
  std::filesystem::remove_all(outside, ec);
}

}  // namespace
