// The results header through the quantitation engine, bound for the call.
#include "reportmakers/results_header.h"

#include <cstring>
#include <string>

#include "common/engine_binding.h"
#include "common/engine_entries.h"
#include "reportmakers/report_format.h"
#include "common/report_records.h"

namespace kelt::reports {

// Step kinds as the engine stores them.
namespace {
// Kind k (0-5) maps to kMasks[k], so MaskOfKind and CountOfMask share one order of kinds.
constexpr uint16_t kMasks[6] = {kMaskIdentified, kMaskMissing, kMaskFailed, kMaskTIC, kMaskUnknown, kMaskDuplicate};
}  // namespace

uint16_t MaskOfKind(int32_t kind) { return kind >= 0 && kind < 6 ? kMasks[kind] : 0; }

int32_t CountOfKind(const void* h, int kind) {
  if (!h || kind < 0 || kind >= 6) return 0;
  const int16_t n = FieldAt<int16_t>(h, header::kCountOfKind[kind]);
  // A negative stored count is taken as 0, so a bad field never lowers a sum; a null header or a
  // kind outside 0-5 also gives 0.
  return n > 0 ? n : 0;
}

int32_t CountOfMask(const void* h, uint16_t mask) {
  int32_t n = 0;
  // Sums the kinds whose bit the mask sets: counts 3 and -2 for two selected kinds give 3.
  for (int k = 0; k < 6; ++k)
    if (mask & kMasks[k]) n += CountOfKind(h, k);
  return n;
}

namespace {
struct Held {
  std::string path;
  int32_t read = 0;  // as RPTS_ReadResultsEx
  uint8_t header[kResultsHeaderSize] = {};
};
// At most one held header per thread, so each thread's reports read their own run.
thread_local Held* t_held = nullptr;
}  // namespace

HeldResultsHeader::HeldResultsHeader(const char* path) {
  // A nested holder leaves owner_ false, so its destructor does not free the outer holder's
  // header.
  if (t_held || !path) return;  // an outer report holds one already
  auto* held = new Held;
  held->path = path;
  // The read's result is kept even when it is 0 or -1, so later calls give the same answer without
  // reading again.
  held->read = RPTS_ReadResultsEx(path, held->header);
  t_held = held;
  owner_ = true;
}

HeldResultsHeader::~HeldResultsHeader() {
  // Only the holder that made it ends it.
  if (t_held && owner_) {
    delete t_held;
    t_held = nullptr;
  }
}

int32_t ReadResultsHeaderEx(const char* path, void* header) {
  if (!path || !header) return 0;
  // The path must match the held path's text exactly, or the engine reads the file afresh.
  if (!t_held || t_held->path != path) return RPTS_ReadResultsEx(path, header);
  // On 0 or -1 the caller's buffer is left untouched.
  if (t_held->read > 0) std::memcpy(header, t_held->header, kResultsHeaderSize);
  return t_held->read;
}

BOOL ReadResultsHeader(const char* path, void* header) { return ReadResultsHeaderEx(path, header) > 0 ? TRUE : FALSE; }

int32_t CompoundStepCount(const void* h) { return CountOfMask(h, kMaskCompounds); }
int32_t UnidentifiedStepCount(const void* h) { return CountOfMask(h, kMaskUnidentified); }

}  // namespace kelt::reports

int16_t RPTS_HasRequestedResults(const void* header, uint16_t kindMask, int16_t any, int16_t compounds,
                                 int16_t unidentified) {
  if (!header) return 0;
  using namespace kelt::reports;
  const int32_t a = CountOfMask(header, uint16_t(kindMask & kMaskCompounds));
  const int32_t b = CountOfMask(header, uint16_t(kindMask & kMaskUnidentified));
  // With any set, a selected compound count of 2 alone gives 1.
  return ((any && (a || b)) || (compounds && a) || (unidentified && b)) ? 1 : 0;
}
