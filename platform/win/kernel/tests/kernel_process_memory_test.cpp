// The process's resident memory, now and at its peak.
#include <gtest/gtest.h>

#include <cstring>
#include "win/win_kernel.h"
#include "win/win_large_buffer.h"

namespace {

// Reads the counters three times: before a 96 MB block is touched, while it is resident, and after
// it is freed; the peak read last must still cover the working set seen while the block was held.
TEST(ProcessMemory, PeakFollowsWhatWasTouched) {
  PROCESS_MEMORY_COUNTERS before{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before));
  // The call sets cb to the size of the record it filled, so a match shows the whole record was
  // written.
  EXPECT_EQ(before.cb, sizeof before);
  EXPECT_GT(before.WorkingSetSize, 0u);
  EXPECT_GE(before.PeakWorkingSetSize, before.WorkingSetSize);
  // 96 MB fresh from the system, touched page by page: the resident
  // memory grows by most of that (under load the system may take back
  // some of the process's file pages meanwhile).
  const size_t bytes = 96u << 20;
  char* block = static_cast<char*>(win::memory::AllocLarge(bytes));
  ASSERT_NE(block, nullptr);
  // One write per 4096-byte page makes each page resident; the value is 1 plus the page number mod
  // 100, so it is never zero (i = 8192 is page 2 and stores 3).
  for (size_t i = 0; i < bytes; i += 4096) block[i] = static_cast<char>(1 + (i >> 12) % 100);
  // The volatile read keeps the writes above from being dropped as unused.
  volatile char sink = block[bytes / 2];
  (void)sink;
  PROCESS_MEMORY_COUNTERS during{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &during, sizeof during));
  // Only half the block, 48 MB, is required, which leaves room for pages the system takes back.
  EXPECT_GE(during.WorkingSetSize, before.WorkingSetSize + bytes / 2);
  EXPECT_GE(during.PeakWorkingSetSize, during.WorkingSetSize);
  win::memory::FreeLarge(block, bytes);
  PROCESS_MEMORY_COUNTERS after{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after));
  // Freeing the block lowers the working set but not the recorded peak.
  EXPECT_GE(after.PeakWorkingSetSize, during.WorkingSetSize);
}

TEST(ProcessMemory, RefusesOtherProcessesAndShortRecords) {
  PROCESS_MEMORY_COUNTERS c{};
  // Handle value 1234 is not the current process, so the call is refused with access denied.
  EXPECT_FALSE(GetProcessMemoryInfo(reinterpret_cast<HANDLE>(static_cast<intptr_t>(1234)), &c, sizeof c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c - 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetProcessMemoryInfo(GetCurrentProcess(), nullptr, sizeof c));
}

}  // namespace

namespace {

TEST(ProcessAffinity, TheProcessRunsOnSomeOfTheSystemsProcessors) {
  DWORD_PTR mine = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &mine, &system));
  EXPECT_NE(mine, 0u);
  // Every processor bit set in the process mask must also be set in the system mask.
  EXPECT_EQ(mine & ~system, 0u);
  EXPECT_FALSE(GetProcessAffinityMask(reinterpret_cast<HANDLE>(static_cast<intptr_t>(1234)), &mine, &system));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
}

}  // namespace
