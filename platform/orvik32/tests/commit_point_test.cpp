// A commit's answer is what the next process reads: each write and each
// sync of a commit failed in turn, and a power cut after it returned.
#include <string>

#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_faults.h"
#include "store_fixture.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace commit_point {

constexpr char kFile[] = "C:\\Data\\commit.kms";

class CommitPointTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    ASSERT_TRUE(CreateSectionFileAtPath(kFile, 790, 0, 0));
    ASSERT_TRUE(PutSection(kFile, "A", std::string(3000, 'o')));
  }
  // Section "A" rewritten in one change: the change's answer.
  static bool Rewrite() {
    orvik::FileChange change(kFile);
    HSECTION s = CreateSection(kFile, "A", nullptr);
    const std::string n(3000, 'n');
    const bool wrote = s && WriteSection(s, n.data(), uint32_t(n.size())) == n.size();
    return s && CloseSection(s) && wrote && change.Commit();
  }
};

enum class Fault { kWriteOnce, kWritesFromThereOn, kSync };

struct FaultCase {
  const char* name;
  Fault fault;
  int tries;  // past the commit's last write or sync
};

class CommitFaultTest : public CommitPointTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CommitFaultTest, TheAnswerIsWhatAFreshProcessReads) {
  int said = 0, notSaid = 0;
  for (int n = 1; n <= GetParam().tries; ++n) {
    SCOPED_TRACE(std::string(GetParam().name) + " " + std::to_string(n));
    auto child = win::child::Start([&](const std::function<void()>&) {
      switch (GetParam().fault) {
        case Fault::kWriteOnce: win::faults::PlanFullOnce(n); break;
        case Fault::kWritesFromThereOn: win::faults::Plan(0, n); break;
        case Fault::kSync: FailStoreSync(n); break;
      }
      return Rewrite() ? 1 : 0;
    });
    const int answer = win::child::Wait(child);
    ASSERT_TRUE(answer == 0 || answer == 1) << answer;
    const std::string now = GetSection(kFile, "A");
    EXPECT_EQ(now, std::string(3000, answer ? 'n' : 'o')) << "the commit said " << answer;
    (answer ? said : notSaid)++;
    ASSERT_TRUE(PutSection(kFile, "A", std::string(3000, 'o')));
  }
  EXPECT_GT(said, 0);
  EXPECT_GT(notSaid, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, CommitFaultTest,
                         testing::Values(FaultCase{"WriteOnce", Fault::kWriteOnce, 16},
                                         FaultCase{"WritesFromThereOn", Fault::kWritesFromThereOn, 16},
                                         FaultCase{"Sync", Fault::kSync, 6}),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The writes the disk never got are lost at a power cut: a commit that
// returned has none of them left.
TEST_F(CommitPointTest, ACommitThatReturnedOutlivesAPowerCut) {
  RecordUnsyncedStoreWrites(TRUE);
  ASSERT_TRUE(Rewrite());
  DropUnsyncedStoreWrites();
  RecordUnsyncedStoreWrites(FALSE);
  auto child = win::child::Start([&](const std::function<void()>&) {
    return GetSection(kFile, "A") == std::string(3000, 'n') ? 0 : 1;
  });
  EXPECT_EQ(win::child::Wait(child), 0) << "the commit was played back";
  EXPECT_EQ(GetSection(kFile, "A"), std::string(3000, 'n'));
}

}  // namespace commit_point
