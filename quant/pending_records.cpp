/*
 * Buffers compound records for one table, named by file, id, address and tag, and writes them out
 * in as few table writes as it can. Put sends anything pending for a different table out first, so
 * the buffer only ever holds one table's records. Write takes the buffer, opens the table for
 * update, and picks how to write from the table's current record count.
 */
#include "quant/pending_records.h"

#include <algorithm>
#include <map>

namespace quant {

void PendingCompoundRecords::Put(const char* file, uint16_t id, uint16_t address, const char* tag, int32_t index,
                                 const STRUCT_DH_COMPOUND& record) {
  if (!file || !tag) return;
  // One table at a time: records for another are written first.
  if (!records_.empty() && (file_ != file || id_ != id || address_ != address || tag_ != tag)) Write();
  file_ = file, tag_ = tag, id_ = id, address_ = address;
  records_.emplace_back(index, record);
}

bool PendingCompoundRecords::Write() {
  if (records_.empty()) return true;
  std::vector<std::pair<int32_t, STRUCT_DH_COMPOUND>> records;
  records.swap(records_);
  HDHTABLE table = OpenDHRecordSetForUpdate(file_.c_str(), id_, address_, tag_.c_str());
  if (!table) return false;
  bool ok = true;
  const int32_t count = CountDHRecords(table);
  const bool within = std::all_of(records.begin(), records.end(),
                                  [count](const auto& r) { return r.first >= 0 && r.first < count; });
  if (!within) {
    // Records past the table's end grow it one by one, as put.
    for (const auto& [index, record] : records) ok = PutDHRecord(table, index, &record) && ok;
  } else {
    // The map keeps only the last record for each index and sorts the indexes. For example, puts
    // at 3, 4, 4 and 7 give two writes: 3 to 4, using the second record for 4, and then 7.
    std::map<int32_t, const STRUCT_DH_COMPOUND*> last;
    for (const auto& [index, record] : records) last[index] = &record;
    std::vector<STRUCT_DH_COMPOUND> run;
    for (auto it = last.begin(); it != last.end();) {
      const int32_t first = it->first;
      run.clear();
      for (int32_t next = first; it != last.end() && it->first == next; ++it, ++next) run.push_back(*it->second);
      // Because `ok` comes after the call, the remaining runs are still written after one fails.
      ok = PutDHRecords(table, first, int32_t(run.size()), run.data()) && ok;
    }
  }
  FreeDHRecordSet(table);
  return ok;
}

}  // namespace quant
