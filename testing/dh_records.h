#pragma once
// Test support: every record of a data-handling table.
#include <cstdint>
#include <vector>

#include "holbrin/holbrin.h"

// The records the table gives, in order (those that cannot be read left
// out); the table is freed.
template <class T>
std::vector<T> DHRecordsOf(HDHTABLE h) {
  std::vector<T> out;
  for (int32_t i = 0; h && i < CountDHRecords(h); ++i) {
    T x;
    if (GetDHRecord(h, i, &x)) out.push_back(x);
  }
  if (h) FreeDHRecordSet(h);
  return out;
}
