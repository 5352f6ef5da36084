#pragma once
// Compound records bound for a file's compound table, written there at once.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "holbrin/holbrin.h"

namespace quant {

// Each write to a compound table saves the whole table in a commit of its
// own: a run that stores one record per compound keeps them here and
// writes them in one go (Write, or at the end of its scope).
class PendingCompoundRecords {
 public:
  PendingCompoundRecords() = default;
  ~PendingCompoundRecords() { Write(); }
  PendingCompoundRecords(const PendingCompoundRecords&) = delete;
  PendingCompoundRecords& operator=(const PendingCompoundRecords&) = delete;

  // The record for index of the table (file, id, address, tag); a later one
  // for the same index replaces it.
  void Put(const char* file, uint16_t id, uint16_t address, const char* tag, int32_t index,
           const STRUCT_DH_COMPOUND& record);
  // The records put so far, into the table as one write per run of
  // neighbouring indexes; false when the table cannot be opened or a
  // write fails. Nothing is left pending either way.
  bool Write();

 private:
  std::string file_, tag_;
  uint16_t id_ = 0, address_ = 0;
  std::vector<std::pair<int32_t, STRUCT_DH_COMPOUND>> records_;  // in the order put
};

}  // namespace quant
