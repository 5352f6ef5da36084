// Injected write failures of the section store.
#include <mutex>

#include "orvik32/orvik32_faults.h"
#include "section_store.h"

namespace {
std::mutex g_mutex;
// Commits still allowed before failures begin; -1 lets every write through.
int32_t g_commitsLeft = -1;  // -1: no failure planned
// Failures still to give once the allowed commits are spent. When a positive count reaches 0,
// writes pass again.
int32_t g_failuresLeft = 0;  // -1: fail for good
int32_t g_dataFailuresLeft = 0;
}  // namespace

void FailSectionDataWrites(int32_t count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A count of 0 or below plans no data-write failures.
  g_dataFailuresLeft = count > 0 ? count : 0;
}

void FailSectionWrites(int32_t commits, int32_t failures) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Negative commits or 0 failures plan nothing. With (2, 1), two writes pass, the third fails,
  // and every later one passes.
  g_commitsLeft = commits < 0 || failures == 0 ? -1 : commits;
  g_failuresLeft = failures;
}

void SetSectionPartSize(uint32_t bytes) { orvik::SetSectionPartSizeForTests(bytes); }

void LimitSectionFileSpace(int64_t bytes) { orvik::LimitFileSpaceForTests(bytes); }

void FailStoreSync(int64_t nth) { orvik::FailSyncForTests(nth); }

void RecordUnsyncedStoreWrites(BOOL on) { orvik::RecordUnsyncedWritesForTests(on != FALSE); }

uint32_t DropUnsyncedStoreWrites() { return uint32_t(orvik::DropUnsyncedWritesForTests()); }

namespace orvik {
// While failures are left, each call uses one and answers true, meaning this data write is to
// fail.
bool DataWriteFails() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_dataFailuresLeft <= 0) return false;
  --g_dataFailuresLeft;
  return true;
}

bool WriteAllowed() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_commitsLeft < 0) return true;
  if (g_commitsLeft > 0) {
    --g_commitsLeft;
    return true;
  }
  // With failures -1 the count never reaches 0, so every later write fails until FailSectionWrites
  // is called again.
  if (g_failuresLeft > 0 && --g_failuresLeft == 0) g_commitsLeft = -1;
  return false;
}
}  // namespace orvik
