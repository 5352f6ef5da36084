// A program that links win, orvik32 and fandor alone loads the other
// libraries by name, as a host linking none of them does: their
// constructors ask for modules while the loader runs them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "testing/workstation_root.h"
#include "win/win_kernel.h"
#include "win/win_user.h"

namespace {

using LibrariesByNameTest = WorkstationRootTest;

// The load on a thread of its own: one that never answers fails the test
// at once instead of holding the whole run.
HMODULE LoadOrFail(const char* name) {
  auto load = std::async(std::launch::async, [name] { return LoadLibraryA(name); });
  if (load.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ADD_FAILURE() << "LoadLibraryA(\"" << name << "\") never answered";
    std::_Exit(1);
  }
  return load.get();
}

// The libraries stay loaded for the program's life, as a host keeps them.
TEST_F(LibrariesByNameTest, LibrariesThatAskForModulesAsTheyLoadLoad) {
  for (const char* name : {"holbrin.dll", "kelt32.dll", "morvex.dll", "C:\\Workstation\\Ferrow.dll"}) {
    SCOPED_TRACE(name);
    HMODULE m = LoadOrFail(name);
    EXPECT_NE(m, nullptr) << GetLastError();
  }
}

// Holbrin's constructor found its own module while it was being loaded:
// its messages are there as the module's strings.
TEST_F(LibrariesByNameTest, HolbrinsMessagesAreItsModulesStrings) {
  HMODULE holbrin = LoadOrFail("holbrin.dll");
  ASSERT_NE(holbrin, nullptr);
  EXPECT_EQ(GetModuleHandleA("holbrin.dll"), holbrin);
  using LoadDHStringFn = int32_t (*)(uint32_t, char*, int32_t);
  auto message = reinterpret_cast<LoadDHStringFn>(GetProcAddress(holbrin, "LoadDHString"));
  ASSERT_NE(message, nullptr);
  int checked = 0;
  for (uint32_t id = 1; id < 1000 && checked < 3; ++id) {
    char expected[1024] = {}, shown[1024] = {};
    if (message(id, expected, sizeof expected) <= 0) continue;
    EXPECT_GT(LoadStringA(holbrin, id, shown, sizeof shown), 0) << id;
    EXPECT_STREQ(shown, expected) << id;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
