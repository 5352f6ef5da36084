#pragma once
// A work file opened on a fresh copy of a run for each try of a read sweep
// (its before hook), so that every try reads what no reader has kept.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/work_file.h"
#include "testing/read_failure_sweep.h"

namespace testing_support {

class FreshWorkFiles {
 public:
  FreshWorkFiles(std::string source, std::string stem) : copies_(std::move(source), std::move(stem)) {}
  FreshWorkFiles(const FreshWorkFiles&) = delete;
  FreshWorkFiles& operator=(const FreshWorkFiles&) = delete;
  ~FreshWorkFiles() { Close(); }
  // Closes the last, opens the next copy; null (and a failed test) when it
  // does not open.
  STRUCT_WORK_FILE* Next() {
    Close();
    wf_ = MakeWorkFileStruct(copies_.Next().c_str(), 0);
    EXPECT_NE(wf_, nullptr) << copies_.path();
    return wf_;
  }
  STRUCT_WORK_FILE* get() const { return wf_; }

 private:
  void Close() {
    if (wf_) FreeWorkFileStruct(wf_);
    wf_ = nullptr;
  }
  FreshCopies copies_;
  STRUCT_WORK_FILE* wf_ = nullptr;
};

}  // namespace testing_support
