// Scan-function information of a data file, from the data file's scan-function
// list, else from the names in its segment blocks, else one entry per channel.
#include "common/scan_fun_info.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/list_text_helpers.h"
#include "common/work_file_facts.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"

namespace {

using kelt::text::CopyBounded;
using kelt::text::EqualsNoCase;

// Type-61 files append the acquisition settings after ";ST ".
void CutSettings(std::string& longName) {
  // Cuts at the first ';' followed by "ST ", so "Full MS;ST 70eV" becomes "Full MS"; a name
  // without that marker is left whole.
  for (size_t p = longName.find(';'); p != std::string::npos; p = longName.find(';', p + 1)) {
    if (longName.compare(p + 1, 3, "ST ") == 0) {
      longName.resize(p);
      return;
    }
  }
}

void AppendSegment(STRUCT_SCAN_FUN_INFO& e, int segment) {
  size_t len = strnlen(e.segmentList, sizeof e.segmentList);
  // Appends the 1-based number while the list is under 43 characters, so "1,3" with segment 4
  // gives "1,3,5". At 43 or 44 characters "..." is added once, which takes it to 46 or 47, and
  // later calls then add nothing.
  if (len < 43) {
    char more[16];
    std::snprintf(more, sizeof more, ",%d", segment + 1);
    CopyBounded(e.segmentList + len, sizeof e.segmentList - len, more);
  } else if (len < 45) {
    std::strcat(e.segmentList, "...");
  }
}

// Adds one scan function, or merges it into an earlier entry of the same
// long name. n is the count so far.
void AddFunction(STRUCT_SCAN_FUN_INFO* out, int16_t& n, int segment, int channel, const std::string& shortName,
                 std::string longName, bool type61, bool merge) {
  if (type61) CutSettings(longName);
  // Without merge, a later function with the same long name gets its own entry, but with
  // sharedName set. The loop stops at the first match.
  bool shared = false;
  for (int i = 0; i < n; ++i) {
    if (!EqualsNoCase(out[i].longName, longName.c_str())) continue;
    shared = true;
    // Merging appends the segment to the first entry with this long name and sets ownEntry to 0,
    // so ScanFunInfoInSegment counts that entry in every segment.
    if (merge) {
      AppendSegment(out[i], segment);
      out[i].ownEntry = 0;
      return;
    }
    break;
  }
  // The callers size out to at least the number of functions they pass in, so n stays within the
  // block.
  STRUCT_SCAN_FUN_INFO& e = out[n++];
  std::snprintf(e.segmentList, sizeof e.segmentList, "%d", segment + 1);
  e.kind = 1;
  e.ownEntry = 1;
  e.segment = static_cast<uint16_t>(segment);
  e.channel = static_cast<uint16_t>(channel);
  e.sharedName = shared ? 1 : 0;
  CopyBounded(e.shortName, sizeof e.shortName, shortName);
  CopyBounded(e.longName, sizeof e.longName, longName);
}

STRUCT_SCAN_FUN_INFO* Allocate(size_t entries) {
  return static_cast<STRUCT_SCAN_FUN_INFO*>(AllocBlock(static_cast<uint32_t>(entries * sizeof(STRUCT_SCAN_FUN_INFO))));
}

// failed: the list is there and could not be read (never taken as none).
STRUCT_SCAN_FUN_INFO* FromFunctionList(const STRUCT_WORK_FILE* wf, int16_t* count, bool merge, bool& failed) {
  failed = false;
  const char* path = kelt::wff::Path(wf);
  if (!path) return nullptr;
  DF_SCAN_FUNCTION_LIST* list = nullptr;
  if (!ReadScanFunctionList(path, kelt::wff::FileType(wf), kelt::wff::Module(wf), &list)) {
    failed = true;
    return nullptr;
  }
  // A successful read with no list means the file has none, so null is returned without setting
  // failed and the caller tries the other sources.
  if (!list) return nullptr;
  STRUCT_SCAN_FUN_INFO* out = nullptr;
  // The upper bound keeps count + 2 within int16_t range. A count outside the range frees the list
  // and returns null, which the caller treats as no list.
  if (list->count > 0 && list->count < 0x7FFD) {
    out = Allocate(static_cast<size_t>(list->count) + 2);
    if (out) {
      int16_t n = 0;
      const int segments = kelt::wff::SegmentCount(wf);
      for (int32_t i = 0; i < list->count; ++i) {
        const DF_SCAN_FUNCTION& r = list->items[i];
        // The list's segments and channels are 1-based. Entries with segment 0, a segment beyond
        // the file's segment count, or channel 0 are skipped.
        const int segment = r.segment - 1;
        if (r.segment < 1 || segment >= segments || r.channel < 1) continue;
        AddFunction(out, n, segment, r.channel - 1, std::string(r.shortName, strnlen(r.shortName, sizeof r.shortName)),
                    std::string(r.longName, strnlen(r.longName, sizeof r.longName)), kelt::wff::IsType61(wf), merge);
      }
      *count = n;
    }
  }
  FreeScanFunctionList(list);
  return out;
}

STRUCT_SCAN_FUN_INFO* FromSegmentNames(const STRUCT_WORK_FILE* wf, int16_t* count, bool merge, bool& tried) {
  tried = false;
  if (!kelt::wff::IsSectioned(wf) || !kelt::wff::IsMsData(wf)) return nullptr;
  const int segments = kelt::wff::SegmentCount(wf);
  size_t named = 0;
  for (int s = 0; s < segments; ++s)
    for (int f = 0; f < kelt::wff::FunctionCount(wf, s); ++f)
      if (kelt::wff::Segment(wf, s)->functions[f].name[0]) ++named;
  // tried stays false when the file is not sectioned MS data or has no named functions (or too
  // many), and the caller then falls back to one entry per channel. Once tried is set, a failed
  // allocation gives no list at all.
  if (named == 0 || named > 0x7FFF) return nullptr;
  tried = true;
  STRUCT_SCAN_FUN_INFO* out = Allocate(named);
  if (!out) return nullptr;
  int16_t n = 0;
  for (int s = 0; s < segments; ++s) {
    const MS_SEGMENT_BLOCK* block = kelt::wff::Segment(wf, s);
    for (int f = 0; f < kelt::wff::FunctionCount(wf, s); ++f) {
      const MS_SCAN_FUNCTION& fn = block->functions[f];
      if (!fn.name[0]) continue;
      std::string name = kelt::text::WideToAnsi(fn.name, sizeof fn.name / sizeof(char16_t));
      // Text before '|' is the short name, and the long name keeps both parts with the bar
      // replaced by a space: "TIC|Full" gives short "TIC", long "TIC Full".
      size_t bar = name.find('|');
      std::string shortName = name.substr(0, bar);
      if (bar != std::string::npos) name[bar] = ' ';
      AddFunction(out, n, s, f, shortName, name, kelt::wff::IsType61(wf), merge);
    }
  }
  *count = n;
  return out;
}

STRUCT_SCAN_FUN_INFO* PerChannel(const STRUCT_WORK_FILE* wf, int16_t* count) {
  // Each channel entry belongs to every segment (ownEntry 0) and lists the segments as the range
  // "1:N". With 0 channels, count is 0 but the block is still returned when the allocation
  // succeeds.
  const int channels = kelt::wff::MostScanFunctions(wf);
  if (channels < 0 || channels > 0x7FFD) return nullptr;
  STRUCT_SCAN_FUN_INFO* out = Allocate(static_cast<size_t>(channels) + 2);
  if (!out) return nullptr;
  const int segments = kelt::wff::SegmentCount(wf);
  for (int c = 0; c < channels; ++c) {
    STRUCT_SCAN_FUN_INFO& e = out[c];
    if (segments > 1) std::snprintf(e.segmentList, sizeof e.segmentList, "1:%d", segments);
    else std::snprintf(e.segmentList, sizeof e.segmentList, "1");
    e.kind = 1;
    e.ownEntry = 0;
    e.channel = static_cast<uint16_t>(c);
    std::snprintf(e.shortName, sizeof e.shortName, "Chan: %d", c + 1);
    std::snprintf(e.longName, sizeof e.longName, "Chan: %d", c + 1);
  }
  *count = static_cast<int16_t>(channels);
  return out;
}

}  // namespace

KELT_API int32_t PD_ReadScanFunInfoForDataFile(const STRUCT_WORK_FILE* workFile, int16_t merge,
                                              STRUCT_SCAN_FUN_INFO** info, int16_t* count) {
  // count may be null, so writes go to a local.
  int16_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (info) *info = nullptr;
  if (!workFile || !info) return SCAN_FUN_INFO_FAILED;
  try {
    bool failed = false;
    STRUCT_SCAN_FUN_INFO* a = FromFunctionList(workFile, count, merge != 0, failed);
    // A list that could not be read is no file without one: the other
    // sources would name the functions otherwise.
    if (failed) return SCAN_FUN_INFO_FAILED;
    if (!a) {
      *count = 0;
      bool tried = false;
      a = FromSegmentNames(workFile, count, merge != 0, tried);
      // The per-channel fallback is used only when segment names were not tried. A tried source
      // that returns null ends as SCAN_FUN_INFO_NONE.
      if (!tried) a = PerChannel(workFile, count);
    }
    if (!a) {
      *count = 0;
      return SCAN_FUN_INFO_NONE;
    }
    *info = a;
    return SCAN_FUN_INFO_FOUND;
  } catch (...) {
    *count = 0;
    return SCAN_FUN_INFO_FAILED;
  }
}

KELT_API STRUCT_SCAN_FUN_INFO* PD_GetScanFunInfoForDataFile(const STRUCT_WORK_FILE* workFile, int16_t* count,
                                                            int16_t merge) {
  STRUCT_SCAN_FUN_INFO* info = nullptr;
  // SCAN_FUN_INFO_NONE and SCAN_FUN_INFO_FAILED both become null here. Callers that need to tell
  // them apart use PD_ReadScanFunInfoForDataFile.
  return PD_ReadScanFunInfoForDataFile(workFile, merge, &info, count) == SCAN_FUN_INFO_FOUND ? info : nullptr;
}
