#pragma once
// A call tried at every read it makes: under KELT_READ_FAIL_AT_READ-style
// plans at every N up to its failure-free reads + 1, and under a few
// KELT_READ_FAIL_PAST_BYTE limits. Each try gives exactly the failure-free
// output or a failure it reported; never success with less.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace testing_support {

struct ReadTry {
  bool failed = false;  // the call said it failed
  std::string output;   // what it gave (pages, values, files) as bytes to compare
};

// A try gives the whole output or a failure it reported (counted).
inline void JudgeTry(const ReadTry& t, const ReadTry& whole, int* failures) {
  if (t.failed) {
    ++*failures;
  } else {
    EXPECT_TRUE(t.output == whole.output) << "less than the whole, given as the whole:\n"
                                          << t.output << "\n---\n"
                                          << whole.output;
  }
}

// call runs the whole operation with the plan in force (set just before
// it); before (may be empty) runs first without it, to make what each try
// reads afresh (a copy of a file the readers have not seen). someTryFails
// false: the readers may keep every read (from the counted try, or from
// before's own opening, whose timing the build decides), so no try need
// reach one. onlyThatRead: the Nth read alone fails and the reads after it
// succeed (a volume that recovers), so that a caller that goes on past a
// failed read is tried too. Returns the failure-free output.
inline std::string EveryReadFails(const std::function<ReadTry()>& call,
                                  std::initializer_list<uint64_t> pastBytes = {1, 4096, 65536},
                                  const std::function<void()>& before = {}, bool someTryFails = true,
                                  bool onlyThatRead = false) {
  int64_t reads = 0;
  const auto run = [&](uint64_t past, int64_t at) {
    if (before) before();
    if (onlyThatRead && at > 0 && at < INT64_MAX) {
      win::faults::PlanReadFailure(past);
      win::faults::PlanReadFailureOnce(at);
    } else {
      win::faults::PlanReadFailure(past, at);
    }
    ReadTry t = call();
    reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    win::faults::PlanReadFailureOnce(0);
    return t;
  };
  const ReadTry whole = run(0, INT64_MAX);  // counted, never failing
  const int64_t total = reads;
  EXPECT_FALSE(whole.failed);
  if (someTryFails) {
    EXPECT_GT(total, 0);
  }
  if (whole.failed || total <= 0) return whole.output;
  int failures = 0;
  for (int64_t n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
    JudgeTry(run(0, n), whole, &failures);
  }
  if (someTryFails) {
    EXPECT_GT(failures, 0);
  }
  for (uint64_t past : pastBytes) {
    SCOPED_TRACE("past byte " + std::to_string(past));
    const ReadTry t = run(past, 0);
    if (!t.failed) {
      EXPECT_TRUE(t.output == whole.output);
    }
  }
  const ReadTry again = run(0, 0);  // nothing was changed on the way
  EXPECT_FALSE(again.failed);
  EXPECT_TRUE(again.output == whole.output);
  return whole.output;
}

// A call tried at every look whether a section is there that it makes
// (win::faults::PlanLookupFailure): each look alone, then every look from
// the Nth on, cannot tell. Each try gives exactly the failure-free output or
// a failure it reported; never success with less. before as for
// EveryReadFails; observe (may be empty) runs after each try with no plan
// in force, and what it gives is added to the try's output (what the try
// stored, read back; a failed try's checks that nothing changed).
// Returns the failure-free output.
inline std::string EveryLookupFails(const std::function<ReadTry()>& call, const std::function<void()>& before = {},
                                    const std::function<std::string(const ReadTry&)>& observe = {},
                                    bool alsoEveryLater = true) {
  int64_t looks = 0;
  const auto run = [&](int64_t at, bool once) {
    if (before) before();
    win::faults::PlanLookupFailure(at, once);
    ReadTry t = call();
    looks = win::faults::CountsSoFar().lookups;
    win::faults::PlanLookupFailure(0);
    if (observe) t.output += observe(t);
    return t;
  };
  const ReadTry whole = run(INT64_MAX, false);  // counted, never failing
  const int64_t total = looks;
  EXPECT_FALSE(whole.failed);
  EXPECT_GT(total, 0);
  if (whole.failed || total <= 0) return whole.output;
  int failures = 0;
  for (const bool once : {true, false}) {
    if (!once && !alsoEveryLater) break;
    for (int64_t n = 1; n <= total; ++n) {
      SCOPED_TRACE(std::string(once ? "only look " : "from look ") + std::to_string(n) + " of " +
                   std::to_string(total));
      JudgeTry(run(n, once), whole, &failures);
    }
  }
  EXPECT_GT(failures, 0);
  const ReadTry again = run(0, false);  // nothing was changed on the way
  EXPECT_FALSE(again.failed);
  EXPECT_TRUE(again.output == whole.output);
  return whole.output;
}

// Copies of a file the readers have not seen, one for each try of a sweep
// (its before hook): Next() deletes the last copy and makes the next,
// named stem + a count + extension. The last is deleted at the end.
class FreshCopies {
 public:
  FreshCopies(std::string source, std::string stem, std::string extension = ".kms")
      : source_(std::move(source)), stem_(std::move(stem)), extension_(std::move(extension)) {}
  FreshCopies(const FreshCopies&) = delete;
  FreshCopies& operator=(const FreshCopies&) = delete;
  ~FreshCopies() {
    if (!path_.empty()) DeleteFileA(path_.c_str());  // the last copy: nothing tried depends on it
  }
  const std::string& Next() {
    Drop();
    path_ = stem_ + std::to_string(++tries_) + extension_;
    EXPECT_TRUE(CopyFileA(source_.c_str(), path_.c_str(), TRUE)) << source_ << " -> " << path_;
    return path_;
  }
  void operator()() { Next(); }
  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  void Drop() {
    if (!path_.empty()) {
      EXPECT_TRUE(DeleteFileA(path_.c_str())) << path_;
    }
    path_.clear();
  }
  std::string source_, stem_, extension_, path_;
  int tries_ = 0;
};

}  // namespace testing_support
