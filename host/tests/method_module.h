#pragma once
// Test support: the instrument module a method file's tables are named for,
// read from the name of its compound table ("PeakTable.<id>.<address>.1").
#include <cstdint>
#include <cstdio>
#include <string>

#include "orvik32/orvik32.h"
#include "win/win_paths.h"

inline bool MethodModule(const std::string& hostPath, uint16_t* id, uint16_t* address) {
  win::paths::AllowHostPath(hostPath);
  unsigned i = 0, a = 0;
  bool named = false;
  if (HSECTION list = OpenSectionList(hostPath.c_str(), nullptr)) {
    for (int32_t pos = NextSectionListEntry(list, 0); pos && !named; pos = NextSectionListEntry(list, pos)) {
      char name[80] = {};
      named = GetSectionMatchName(list, pos, name, sizeof name) &&
              std::sscanf(name, "PeakTable.%4X.%4X.1", &i, &a) == 2;
    }
    CloseReadSection(list);
  }
  *id = uint16_t(i);
  *address = uint16_t(a);
  return named;
}
