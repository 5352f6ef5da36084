#pragma once
// Library and list files written as text for the readers' tests.
#include <gtest/gtest.h>

#include <string>

#include "win/win_kernel.h"

namespace fandor_test {

inline void WriteText(const char* path, const std::string& text) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr));
  EXPECT_TRUE(CloseHandle(h));
}

}  // namespace fandor_test
