// Removing a file's records from a validation file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keldor.h"
#include "testing/started_together.h"
#include "testing/workstation_root.h"

namespace {

using KeldorTest = WorkstationRootTest;

std::string Record(const char* name, uint32_t size) {
  std::string r(94, '\0');
  std::memcpy(&r[0], name, std::strlen(name));
  std::memcpy(&r[80], &size, 4);
  return r;
}

TEST_F(KeldorTest, RecordsOfTheNameGoAndTheRestStays) {
  const std::string head = std::string("Zeph 6.2", 8) + std::string(85, '\0');
  // A name filling all 80 bytes has no terminator and still matches only itself.
  const std::string full(80, 'N');
  WriteHostFile("c/Workstation/ZEPH.VAL",
                head + Record("bin\\a.dll", 1) + Record("B.DLL", 2) + Record("BIN\\A.DLL", 3) + Record(full.c_str(), 4));
  EXPECT_EQ(RemoveFileFromValidationData("C:\\Workstation\\zeph.val", "bin\\A.dll"), 2);
  EXPECT_EQ(ReadHostFile("c/Workstation/ZEPH.VAL"), head + Record("B.DLL", 2) + Record(full.c_str(), 4));
  EXPECT_EQ(RemoveFileFromValidationData("C:\\Workstation\\zeph.val", "none.dll"), 0);
  WriteHostFile("c/Workstation/BAD.VAL", head + "short");
  EXPECT_EQ(RemoveFileFromValidationData("C:\\Workstation\\BAD.VAL", "B.DLL"), -1);
  EXPECT_EQ(ReadHostFile("c/Workstation/BAD.VAL"), head + "short");
}

// Two programs removing records at once: each removal is made on what the
// file holds then, so neither brings back a record the other removed.
TEST_F(KeldorTest, RemovalsByTwoProgramsAtOnceBothHold) {
  const std::string head = std::string("Zeph 6.2", 8) + std::string(85, '\0');
  std::string all = head;
  for (int i = 0; i < 400; ++i) all += Record(("bin\\file" + std::to_string(i) + ".dll").c_str(), uint32_t(i));
  WriteHostFile("c/Workstation/ZEPH.VAL", all);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> codes = RunStartedTogether(2, [&](int p) {
      const std::string name = "bin\\file" + std::to_string(round * 2 + p) + ".dll";
      return RemoveFileFromValidationData("C:\\Workstation\\zeph.val", name.c_str());
    });
    EXPECT_EQ(codes, (std::vector<int>{1, 1}));
    const std::string now = ReadHostFile("c/Workstation/ZEPH.VAL");
    ASSERT_EQ(now.size(), head.size() + 94 * size_t(400 - 2 * (round + 1)));
    for (int gone = 0; gone < 2 * (round + 1); ++gone) {
      const std::string name = "bin\\file" + std::to_string(gone) + ".dll";
      EXPECT_EQ(now.find(Record(name.c_str(), uint32_t(gone))), std::string::npos) << name << " is back";
    }
  }
}

}  // namespace
