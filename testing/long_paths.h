#pragma once
// Test support: Windows paths of an exact length, their folders short
// enough for the host's file system, and files written at them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "win/win_paths.h"

namespace long_paths {

// A path of exactly n characters: stem, folders of 150 characters as needed,
// a last name, then ext.
inline std::string Exact(const std::string& stem, size_t n, const std::string& ext) {
  std::string p = stem;
  while (p.size() + ext.size() < n) {
    const size_t rest = n - p.size() - ext.size();
    p += rest > 200 ? std::string(150, 'D') + "\\" : std::string(rest, 'L');
  }
  p.resize(n - std::min(n, ext.size()));
  return p + ext;
}

// Writes text at a Windows path, making its folders.
inline void Write(const std::string& winPath, const std::string& text) {
  const std::filesystem::path host = win::paths::ToHost(winPath);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// The bytes of the file at a Windows path.
inline std::string Read(const std::string& winPath) {
  std::ifstream in(win::paths::ToHost(winPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace long_paths
