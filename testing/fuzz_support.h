#pragma once
// Shared by the libFuzzer targets: a workstation root of the process's
// own, files written there by their workstation paths, the host window a
// control lives in, and the check that turns a broken promise into a crash
// the fuzzer reports.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_user.h"

namespace fuzz {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Points the workstation root at a fresh temporary folder (with its C:\FUZZ
// and C:\TEMP), once per process; removed when the process ends normally. The folder lies in
// memory where the machine has a memory file system: targets write files
// for every input, and a disk's syncs would set their pace.
inline void UseOwnRoot() {
  static const std::string root = [] {
    std::error_code ec;
    char shm[] = "/dev/shm/kelt-fuzz-XXXXXX", tmp[] = "/tmp/kelt-fuzz-XXXXXX";
    char* made = std::filesystem::is_directory("/dev/shm", ec) ? mkdtemp(shm) : nullptr;
    if (!made) made = mkdtemp(tmp);
    std::string r = made ? made : "/tmp";
    setenv("KELT_ROOT", r.c_str(), 1);
    win::paths::ResetRoot();
    std::filesystem::create_directories(r + "/c/FUZZ");
    std::filesystem::create_directories(r + "/c/TEMP");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(getenv("KELT_ROOT"), ec);
    });
    return r;
  }();
  (void)root;
}

// Keeps the libraries the code loads by name loaded for the whole run: one
// freed between inputs takes its coverage counters with it (libFuzzer then
// faults at the next input), and loading one again costs more than most
// inputs. Call after UseOwnRoot.
inline void PinNamedLibraries() {
  static const bool pinned = [] {
    for (const char* name : {"morvex.dll", "Ferrow.dll", "Nabrit.dll", "Fandor.dll", "Holbrin.dll", "Pelmar32.dll",
                             "Tevrin32.dll", "vennick.dll"})
      LoadLibraryA((win::paths::ProgramFolder() + "\\" + name).c_str());
    return true;
  }();
  (void)pinned;
}

// A visible top-level window of its own class, for a control to live in.
inline HWND MakeHostWindow(const char* className, int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// Reads an input field by field; what lies past its end reads as zero.
struct InputReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  void Take(void* out, size_t n) {
    std::memset(out, 0, n);
    const size_t k = at < size ? std::min(n, size - at) : 0;
    if (k) std::memcpy(out, data + at, k);
    at += n;
  }
  template <typename T>
  T Get() {
    T v{};
    Take(&v, sizeof v);
    return v;
  }
};

inline void WriteBytes(const std::string& hostPath, const uint8_t* data, size_t size) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string ReadBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace fuzz
