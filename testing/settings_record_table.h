#pragma once
// Test support: the life of a stored settings record (read when its holder
// is made, perhaps changed once by the user, written when the holder ends)
// run over the states its file may be in when it is read:
// - readable: what was not changed keeps its stored value, byte for byte
//   when nothing changed;
// - missing: the record is made with the defaults (and the change);
// - unreadable when read, readable when written: as readable, never the
//   defaults over the stored record;
// - unreadable throughout: nothing written (the file's place holds a
//   folder, which reads as a file that is there but cannot be read, for a
//   test run as root too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "win/win_paths.h"
#include "win/win_profile.h"

namespace settings_table {

enum class FileState { Readable, Missing, UnreadableThenReadable, UnreadableThroughout };

inline const char* StateName(FileState s) {
  switch (s) {
    case FileState::Readable: return "readable";
    case FileState::Missing: return "missing";
    case FileState::UnreadableThenReadable: return "unreadable, then readable";
    case FileState::UnreadableThroughout: return "unreadable throughout";
  }
  return "?";
}

using Bytes = std::vector<uint8_t>;

struct Record {
  const char* name;     // for the messages
  std::string section;  // in the settings file, key "Params"
  Bytes stored;         // a sound stored record, unlike the defaults
  Bytes defaults;       // what a missing record is made with
  std::function<void()> open;            // makes the holder, which reads the record
  std::function<void()> change;          // the user's one change
  std::function<void(Bytes&)> changed;   // that change, on a record's bytes
  std::function<void()> close;           // ends the holder, which writes the record
  bool madeUnchanged = true;  // a missing record is made even when nothing changed
  // For a holder that lives within one call (a modal dialog): its whole
  // life, calling afterRead once it has read the record and making the
  // change when asked; open, change and close are then not used.
  std::function<void(const std::function<void()>& afterRead, bool change)> life;
};

inline std::string ReadAll(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The record as the file holds it; empty when it holds none.
inline Bytes Stored(const std::string& ini, const std::string& section, size_t size) {
  Bytes b(size);
  if (!GetPrivateProfileStructA(section.c_str(), "Params", b.data(), static_cast<UINT>(size), ini.c_str())) return {};
  return b;
}

// Runs the record's life over every file state, with and without the change.
// ini: the workstation path of the settings file.
inline void Run(const Record& r, const std::string& ini) {
  namespace fs = std::filesystem;
  const std::string host = win::paths::ToHost(ini);
  const std::string aside = host + ".aside";
  const size_t size = r.stored.size();
  ASSERT_EQ(r.defaults.size(), size) << r.name;
  for (FileState state : {FileState::Readable, FileState::Missing, FileState::UnreadableThenReadable,
                          FileState::UnreadableThroughout}) {
    for (bool change : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + ", " + StateName(state) + (change ? ", changed" : ", unchanged"));
      std::error_code ec;
      fs::remove_all(host, ec);
      fs::remove_all(aside, ec);
      fs::create_directories(fs::path(host).parent_path());
      // The record among other settings that must stay as they are.
      ASSERT_TRUE(WritePrivateProfileStringA("Other", "Key", "kept", ini.c_str()));
      ASSERT_TRUE(WritePrivateProfileStructA(r.section.c_str(), "Params", r.stored.data(), UINT(size), ini.c_str()));
      ASSERT_TRUE(WritePrivateProfileStringA("Last", "Key", "kept too", ini.c_str()));
      const std::string before = ReadAll(host);
      const bool unreadable = state == FileState::UnreadableThenReadable || state == FileState::UnreadableThroughout;
      if (state == FileState::Missing) fs::remove(host);
      if (unreadable) {
        fs::rename(host, aside);
        fs::create_directory(host);
      }
      const std::vector<std::string> namesBefore = Names(fs::path(host).parent_path());
      auto afterRead = [&] {
        if (state == FileState::UnreadableThenReadable) {
          fs::remove(host);
          fs::rename(aside, host);
        }
      };
      if (r.life) {
        r.life(afterRead, change);
      } else {
        r.open();
        afterRead();
        if (change) r.change();
        r.close();
      }

      Bytes expected = state == FileState::Missing ? r.defaults : r.stored;
      if (change) r.changed(expected);
      switch (state) {
        case FileState::Readable:
        case FileState::UnreadableThenReadable:
          EXPECT_EQ(Stored(ini, r.section, size), expected);
          if (!change) {
            EXPECT_EQ(ReadAll(host), before);
          }
          break;
        case FileState::Missing:
          if (change || r.madeUnchanged) {
            EXPECT_EQ(Stored(ini, r.section, size), expected);
          } else {
            EXPECT_TRUE(Stored(ini, r.section, size).empty());
          }
          break;
        case FileState::UnreadableThroughout: {
          // Nothing written: the folder as it was, the file aside untouched
          // and no temporary left beside them.
          EXPECT_TRUE(fs::is_directory(host));
          EXPECT_TRUE(fs::is_empty(host, ec));
          EXPECT_EQ(ReadAll(aside), before);
          EXPECT_EQ(Names(fs::path(host).parent_path()), namesBefore);
          fs::remove_all(host, ec);
          fs::rename(aside, host);
          break;
        }
      }
      if (state != FileState::Missing) {
        char other[32] = {};
        GetPrivateProfileStringA("Other", "Key", "", other, sizeof other, ini.c_str());
        EXPECT_STREQ(other, "kept");
      }
    }
  }
}

template <class T>
Bytes BytesOf(const T& t) {
  const auto* p = reinterpret_cast<const uint8_t*>(&t);
  return Bytes(p, p + sizeof t);
}

template <class T>
T& As(Bytes& b) {
  return *reinterpret_cast<T*>(b.data());
}

}  // namespace settings_table
