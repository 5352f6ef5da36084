// Registry hives, services, the user's token and access lists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/started_together.h"
#include "testing/workstation_root.h"
#include "win/win_registry.h"
#include "win/win_security.h"
#include "win/win_services.h"

namespace {

using RegistryTest = WorkstationRootTest;

// The placeholder results show which step failed. The size returned is the stored length, NUL
// included, so the comparison covers the exact bytes. One byte of the buffer is kept out of the
// query's room.
std::string ReadSz(HKEY root, const char* key, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buf[256] = {};
  DWORD type = 0, size = sizeof buf - 1;
  const LSTATUS s = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return s == ERROR_SUCCESS && type == REG_SZ ? std::string(buf, size) : "<no value>";
}

// A four-level key under a name with a comma and spaces, written and then read back under other
// cases.
TEST_F(RegistryTest, ValuesLiveInTheHiveFileAndIgnoreCase) {
  HKEY k;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane, Inc.\\PatchInstaller\\Fix 7", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char dir[] = "C:\\Workstation\\Patch000";
  // sizeof counts the NUL, which the stored bytes keep.
  ASSERT_EQ(RegSetValueExA(k, "PatchDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir), ERROR_SUCCESS);
  // A null value name writes the key's default value.
  ASSERT_EQ(RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("dflt"), 5), ERROR_SUCCESS);
  RegCloseKey(k);
  // Every level exists, names match in any case, and the bytes keep their NUL.
  EXPECT_EQ(ReadSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\corvane, inc.\\patchinstaller\\FIX 7", "patchdir"),
            std::string(dir, sizeof dir));
  // An empty name reads that same default value.
  EXPECT_EQ(ReadSz(HKEY_LOCAL_MACHINE, "Software\\Corvane, Inc.\\PatchInstaller\\Fix 7", ""), std::string("dflt", 5));
  HKEY parent;
  // The parent opens because creating a key marks every level above it.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane, Inc.", 0, KEY_READ, &parent), ERROR_SUCCESS);
  RegCloseKey(parent);
  // Each root is its own hive, so the key made under LOCAL_MACHINE is absent under CURRENT_USER.
  EXPECT_EQ(ReadSz(HKEY_CURRENT_USER, "Software\\Corvane, Inc.", "x"), "<no key>");
  EXPECT_TRUE(HostExists("c/WINDOWS/REGISTRY/LOCAL_MACHINE.HIV"));
}

// A query with no buffer reports the type and the size. One with too small a buffer still writes
// the needed size.
TEST_F(RegistryTest, QueriesTellSizesAndRefuseWhatAHiveCannotHold) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, "S\\K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  const DWORD v = 0x12345678;
  ASSERT_EQ(RegSetValueExA(k, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(k, "n", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
  BYTE small[2];
  size = 2;
  EXPECT_EQ(RegQueryValueExA(k, "n", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  // Names that would break the hive's line format: "=", a line break, a leading ";" or "[".
  for (const char* bad : {"a=b", "line\nbreak", ";comment", "[x"})
    EXPECT_EQ(RegSetValueExA(k, bad, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_INVALID_PARAMETER) << bad;
  EXPECT_EQ(RegDeleteValueA(k, "n"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(k, "n", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  // A key with a sub-key cannot be deleted. The child goes first, then the parent.
  EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, "S"), ERROR_ACCESS_DENIED);  // it has a sub-key
  EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, "S\\K"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, "S"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "S", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

// Checks the hive text byte for byte after each call, so a call that fails or finds nothing
// already done must not rewrite the file.
TEST_F(RegistryTest, EachCallLooksAndChangesInOneWritingOfTheHive) {
  const std::string hive = "c/WINDOWS/REGISTRY/USERS.HIV";
  HKEY k;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, "A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // A value set on the root key itself. REG_SZ is type 1 and the single byte 'x' is hex 78, giving
  // "r=1:78" in the section "[\]", which is marked like any key.
  ASSERT_EQ(RegSetValueExA(HKEY_USERS, "r", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1), ERROR_SUCCESS);
  // Every level marked, in order, and the root's values in a marked section.
  const std::string made = "[A]\r\n<key>=1\r\n\r\n[A\\B]\r\n<key>=1\r\n\r\n[\\]\r\n<key>=1\r\nr=1:78\r\n";
  EXPECT_EQ(ReadHostFile(hive), made);
  HKEY again;
  // The same key in another case is reported as existing and leaves the file unchanged.
  ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, "a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(again);
  EXPECT_EQ(ReadHostFile(hive), made);
  // What is not there is answered as such and leaves the hive as it was.
  EXPECT_EQ(RegDeleteValueA(k, "none"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, "A\\C"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, "A"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadHostFile(hive), made);
  ASSERT_EQ(RegDeleteKeyA(HKEY_USERS, "A\\B"), ERROR_SUCCESS);
  // A handle to a key deleted since sets nothing.
  EXPECT_EQ(RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 1), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  // A stays, with only its own mark.
  EXPECT_EQ(ReadHostFile(hive), "[A]\r\n<key>=1\r\n\r\n[\\]\r\n<key>=1\r\nr=1:78\r\n");
}

// Each length is written as REG_BINARY and read back. The byte pattern runs 1..251, so a misplaced
// byte shows.
TEST_F(RegistryTest, ValuesOfEveryLengthReadBackWhole) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, "Long", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  // Around the sizes a query's first text buffer holds, and far beyond.
  for (size_t n : {size_t(0), size_t(1), size_t(2046), size_t(2047), size_t(2048), size_t(5000), size_t(200000)}) {
    std::string value(n, '\0');
    for (size_t i = 0; i < n; ++i) value[i] = char(1 + i % 251);
    ASSERT_EQ(RegSetValueExA(k, "v", 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()), DWORD(n)),
              ERROR_SUCCESS)
        << n;
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(k, "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS) << n;
    EXPECT_EQ(size, DWORD(n));
    // The buffer holds one byte more than needed. Comparing the first size bytes also checks that
    // size came back as n.
    std::string back(n + 1, 'x');
    size = DWORD(n + 1);
    ASSERT_EQ(RegQueryValueExA(k, "v", nullptr, &type, reinterpret_cast<BYTE*>(back.data()), &size), ERROR_SUCCESS);
    EXPECT_EQ(back.substr(0, size), value) << n;
  }
  RegCloseKey(k);
}

// The hive is written directly, with bare line feeds. "4G" is not hex and "x" is not a decimal
// type; both give 13, the code for invalid data.
TEST_F(RegistryTest, ADamagedValueIsRefusedNotMisread) {
  WriteHostFile("c/WINDOWS/REGISTRY/LOCAL_MACHINE.HIV", "[A]\n<key>=1\nv=1:4G\nw=x:00\n");
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &k), ERROR_SUCCESS);
  char buf[8];
  DWORD size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), 13);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(k, "w", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), 13);
  RegCloseKey(k);
}

// True only for a 4-byte REG_DWORD equal to want.
bool HasDword(HKEY root, const char* key, const char* name, DWORD want) {
  HKEY k;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD type = 0, v = 0, size = sizeof v;
  const LSTATUS s = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return s == ERROR_SUCCESS && type == REG_DWORD && size == sizeof v && v == want;
}

// Programs of a fresh workstation (no registry folder yet) that edit the
// registry at once keep every edit that reported success.
TEST_F(RegistryTest, FirstEditsOfProgramsStartedTogetherAreAllKept) {
  // Each round deletes the registry folder, so all eight programs start on a workstation with no
  // hive at all.
  constexpr int kProcs = 8, kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove_all(Host("c/WINDOWS/REGISTRY"));
    // Bits of the exit code: the root's value set, the key made, its value set.
    const auto codes = RunStartedTogether(kProcs, [](int p) {
      // Each program's value is distinct (100 + p), so an edit lost to another program's write is
      // seen.
      const DWORD v = DWORD(100 + p);
      const std::string name = "c" + std::to_string(p), key = "Software\\Child" + std::to_string(p);
      int done = 0;
      if (RegSetValueExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) ==
          ERROR_SUCCESS)
        done |= 1;
      HKEY k;
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
          ERROR_SUCCESS) {
        done |= 2;
        if (RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS) done |= 4;
        RegCloseKey(k);
      }
      return done;
    });
    for (int p = 0; p < kProcs; ++p) {
      const DWORD v = DWORD(100 + p);
      const std::string name = "c" + std::to_string(p), key = "Software\\Child" + std::to_string(p);
      ASSERT_GE(codes[p], 0) << p;
      // 7 means all three steps reported success.
      EXPECT_EQ(codes[p], 7) << "round " << round << " program " << p;
      // Every step that reported success is checked in the hives after all programs have ended.
      if (codes[p] & 1) {
        EXPECT_TRUE(HasDword(HKEY_LOCAL_MACHINE, "", name.c_str(), v)) << "round " << round << " " << name;
      }
      HKEY k;
      if (codes[p] & 2) {
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS) << "round " << round << " " << key;
        RegCloseKey(k);
      }
      if (codes[p] & 4) {
        EXPECT_TRUE(HasDword(HKEY_LOCAL_MACHINE, key.c_str(), "v", v)) << "round " << round << " " << key;
      }
    }
  }
}

// An edit whose hive folder cannot be made (a file stands in its place)
// returns an error and writes nothing.
TEST_F(RegistryTest, AnEditWhoseFolderCannotBeClaimedFailsAndWritesNothing) {
  // A file stands where the registry folder would be made.
  WriteHostFile("c/WINDOWS/REGISTRY", "not a folder");
  // Lists the files in c/WINDOWS, so the test sees that a failed edit leaves no stray file there.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Host("c/WINDOWS"))) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  const DWORD v = 1;
  EXPECT_NE(RegSetValueExA(HKEY_LOCAL_MACHINE, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  HKEY k = nullptr;
  EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The handle is cleared at the start of the call, so it stays null on failure.
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(ReadHostFile("c/WINDOWS/REGISTRY"), "not a folder");
  EXPECT_EQ(listing(), before);
}

using ServiceTest = WorkstationRootTest;

TEST_F(ServiceTest, ARunningServiceHoldsItsProgramUntilItHasStopped) {
  WriteHostFile("c/Workstation/monitor.exe", "old program");
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE svc = CreateServiceA(scm, "WsMonitor", "Monitor", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, "C:\\Workstation\\monitor.exe", nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(svc, nullptr);
  // A stop completes 150 ms after it is asked for.
  ASSERT_TRUE(win::services::SetStopDelay("WsMonitor", 150));
  ASSERT_TRUE(StartServiceA(svc, 0, nullptr));
  EXPECT_FALSE(StartServiceA(svc, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  WriteHostFile("c/new.exe", "new program");
  // Copying over the running program fails, since the service holds it open.
  EXPECT_FALSE(CopyFileA("C:\\new.exe", "C:\\Workstation\\monitor.exe", FALSE));
  SERVICE_STATUS st{};
  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_EQ(st.dwWaitHint, 150u);
  // Still held while the stop is pending.
  EXPECT_FALSE(CopyFileA("C:\\new.exe", "C:\\Workstation\\monitor.exe", FALSE));
  // 200 ms is past the 150 ms delay, so the next query completes the stop and lets the file go.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(QueryServiceStatus(svc, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
  EXPECT_TRUE(CopyFileA("C:\\new.exe", "C:\\Workstation\\monitor.exe", FALSE));
  CloseServiceHandle(svc);
  // Another opening (a later program) sees the stored state.
  svc = OpenServiceA(scm, "wsmonitor", SERVICE_QUERY_STATUS);
  ASSERT_NE(svc, nullptr);
  ASSERT_TRUE(QueryServiceStatus(svc, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
  EXPECT_FALSE(StartServiceA(svc, 0, nullptr));  // no start right on this handle
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseServiceHandle(svc);
  // An unknown name gives a null handle and the last error.
  EXPECT_EQ(OpenServiceA(scm, "Nobody", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  CloseServiceHandle(scm);
}

class SecurityTest : public WorkstationRootTest {
 protected:
  // Clears the environment variables the tests set, so each test starts from the defaults.
  void TearDown() override {
    unsetenv("KELT_ADMIN");
    unsetenv("KELT_SHUTDOWN_PRIVILEGE");
    unsetenv("KELT_WINDOWS_VERSION");
    WorkstationRootTest::TearDown();
  }
  // Attributes of the Administrators group in the token, -1 when absent.
  static long AdminAttributes() {
    // -2 when the token cannot be opened, kept apart from -1 for a missing group.
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -2;
    DWORD need = 0;
    // The first call, with no buffer, only reports the size needed.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buf.data(), need, &need));
    CloseReadHandle(token);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins;
    // The built-in Administrators SID, to compare against each group in the token.
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins);
    long found = -1;
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i)
      if (EqualSid(groups->Groups[i].Sid, admins)) found = groups->Groups[i].Attributes;
    FreeSid(admins);
    return found;
  }
};

TEST_F(SecurityTest, TheTokenCarriesTheAdministratorsGroupAsTheEnvironmentSays) {
  EXPECT_GE(AdminAttributes(), 0);
  EXPECT_TRUE(AdminAttributes() & SE_GROUP_ENABLED);
  // The environment variable selects the group's attributes: deny-only, or removed from the token
  // with "0".
  setenv("KELT_ADMIN", "deny-only", 1);
  EXPECT_EQ(AdminAttributes(), static_cast<long>(SE_GROUP_USE_FOR_DENY_ONLY));
  setenv("KELT_ADMIN", "0", 1);
  EXPECT_EQ(AdminAttributes(), -1);
  HANDLE t;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // The version reported follows the environment variable: a 9x platform, version 4.90.
  setenv("KELT_WINDOWS_VERSION", "9x 4.90", 1);
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(v.dwMinorVersion, 90u);
}

TEST_F(SecurityTest, ARestartNeedsTheShutdownPrivilegeEnabled) {
  // Counted first, so restart requests from earlier tests do not matter.
  const size_t before = win::security::RestartRequests().size();
  HANDLE token;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  setenv("KELT_SHUTDOWN_PRIVILEGE", "0", 1);
  // The call succeeds but reports through the last error that the privilege was not assigned, and
  // the restart that follows is refused.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  unsetenv("KELT_SHUTDOWN_PRIVILEGE");
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
  CloseReadHandle(token);
  const auto after = win::security::RestartRequests();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back(), static_cast<UINT>(EWX_REBOOT));
}

TEST_F(SecurityTest, AccessEntriesMergeAndAreKeptPerPath) {
  WriteHostFile("c/Workstation/a.dll", "x");
  PACL dacl = nullptr, merged = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA("C:\\Workstation", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A path with no entries set yet has an empty list.
  EXPECT_EQ(dacl->AceCount, 0);
  EXPECT_EQ(GetNamedSecurityInfoA("C:\\Nowhere", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  char who[] = "Authenticated Users";
  EXPLICIT_ACCESS_A ea[2]{};
  ea[0].grfAccessPermissions = FILE_GENERIC_READ;
  ea[0].grfAccessMode = GRANT_ACCESS;
  ea[0].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  ea[0].Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  ea[0].Trustee.ptstrName = who;
  ea[1] = ea[0];
  ea[1].grfAccessPermissions = FILE_GENERIC_WRITE;
  // Two grants to the same trustee with the same inheritance merge into one entry, with both masks
  // joined.
  ASSERT_EQ(SetEntriesInAclA(2, ea, dacl, &merged), static_cast<DWORD>(ERROR_SUCCESS));
  char path[] = "C:\\Workstation";
  ASSERT_EQ(SetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(merged);
  LocalFree(sd);
  // Looked up in another case, the path finds the same entry.
  const auto list = win::security::AccessList("c:\\workstation");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].trustee, "Authenticated Users");
  EXPECT_TRUE(list[0].grant);
  EXPECT_EQ(list[0].mask, FILE_GENERIC_READ | FILE_GENERIC_WRITE);
  EXPECT_EQ(list[0].inheritance, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  // The entries are kept for the folder's own path only; the file under it shows none.
  EXPECT_TRUE(win::security::AccessList("C:\\Workstation\\a.dll").empty());
}

}  // namespace
