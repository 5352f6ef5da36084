// Whether a plot descriptor can be drawn from a data file, in a segment or
// at a time, and segment plots of one channel.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/list_text_helpers.h"
#include "common/plot_descriptors.h"
#include "common/work_file.h"
#include "common/work_file_facts.h"
#include "orvik32/orvik32.h"

namespace {

using kelt::text::EqualsNoCase;

// Fixed-size name fields need not end in a NUL, so each is cut at its own size before the
// case-blind compare.
bool SameLongName(const char* a, size_t aSize, const char* b, size_t bSize) {
  return EqualsNoCase(std::string(a, strnlen(a, aSize)).c_str(), std::string(b, strnlen(b, bSize)).c_str());
}

// Whether an information entry stands for a scan function of segment
// (0-based): its own segment, or one named in its segment list.
bool EntryInSegment(const STRUCT_SCAN_FUN_INFO& e, int segment) {
  // An entry of its own compares the 0-based segment directly. A segment list counts from 1, so
  // the code compares against segment + 1.
  if (e.ownEntry) return e.segment == segment;
  const std::string list(e.segmentList, strnlen(e.segmentList, sizeof e.segmentList));
  const size_t colon = list.find(':');
  if (colon != std::string::npos) {
    // atoi of the whole list reads the number before the colon. For example, "3:5" covers 0-based
    // segments 2 to 4.
    const int first = std::atoi(list.c_str()), last = std::atoi(list.c_str() + colon + 1);
    return segment + 1 >= first && segment + 1 <= last;
  }
  size_t p = 0;
  // A comma list such as "1,4,7" is walked item by item: 0-based segment 3 matches the item 4. An
  // item starting with "..." counts as a match.
  while (p < list.size()) {
    if (list.compare(p, 3, "...") == 0) return true;  // the list was cut: cannot tell
    if (std::atoi(list.c_str() + p) == segment + 1) return true;
    const size_t comma = list.find(',', p);
    if (comma == std::string::npos) break;
    p = comma + 1;
  }
  return false;
}

// At most CHAN_LIST_MAX_ENTRIES entries are checked. Both ends must lie below channels: with 4
// channels, the range 2..4 fails because 4 is not below 4.
bool ChannelsFit(const STRUCT_CHAN_LIST& list, int channels) {
  const int n = std::min<int>(list.count, CHAN_LIST_MAX_ENTRIES);
  for (int i = 0; i < n; ++i)
    if (list.entries[i].low >= channels || list.entries[i].high >= channels) return false;
  return true;
}

bool IsDetectorFile(const STRUCT_WORK_FILE* wf) {
  // A detector file is sectioned, has neither centroid nor profile data and has no direct header.
  return wf->sectioned && !wf->centroid && !wf->profile && !wf->directHeader;
}

bool HasLongName(const STRUCT_PLOT_DESCRIPTOR* pd, const char* name) {
  for (int i = 0; i < pd->scanFuns.count; ++i)
    if (SameLongName(pd->scanFuns.entries[i].identity, sizeof(SCAN_FUN_ENTRY::identity), name,
                     sizeof(SCAN_FUN_ENTRY::identity)))
      return true;
  return false;
}

bool ArrayUsable(const STRUCT_PD_ARRAY* a) { return a && a->count > 0; }

// Compound names and mass lists must match first. Scan-function descriptors then need the same
// count, with each of pd's identities found in other in any order. Listed channel lists must be
// equal, and merged lists match only merged lists. Other kinds match on name and masses alone.
bool MethodMatch(const STRUCT_PLOT_DESCRIPTOR* pd, const STRUCT_PLOT_DESCRIPTOR* other) {
  if (!SameLongName(pd->compoundName, sizeof pd->compoundName, other->compoundName, sizeof other->compoundName))
    return false;
  // The comparison may touch its records' windows: compare copies.
  STRUCT_MASS_LIST a = pd->massList, b = other->massList;
  if (!KELT_IsSameMassList(&a, &b)) return false;
  if (pd->dataType == PD_TYPE_SCAN_FUNCTIONS) {
    if (other->dataType != PD_TYPE_SCAN_FUNCTIONS || other->scanFuns.count != pd->scanFuns.count) return false;
    for (int i = 0; i < pd->scanFuns.count; ++i)
      if (!HasLongName(other, pd->scanFuns.entries[i].identity)) return false;
    return true;
  }
  if (pd->chanList.kind == CHAN_LIST_LISTED) {
    STRUCT_CHAN_LIST x = pd->chanList, y = other->chanList;
    return other->chanList.kind == CHAN_LIST_LISTED && KELT_IsSameChanList(&x, &y);
  }
  if (pd->chanList.kind == CHAN_LIST_MERGED) return other->chanList.kind == CHAN_LIST_MERGED;
  return true;
}

STRUCT_SEG_PLOTS* SegPlotsForChannel(const STRUCT_WORK_FILE* wf, int channel, int onlySegment) {
  const int segments = kelt::wff::SegmentCount(wf);
  // The segment count must fit the record's 16-bit count.
  if (segments <= 0 || segments > 0xFFFF) return nullptr;
  int16_t count = 0;
  STRUCT_SCAN_FUN_INFO* info = nullptr;
  // No information, or none that could be read: no plots, never plots of
  // every segment left out.
  if (PD_ReadScanFunInfoForDataFile(wf, 0, &info, &count) != SCAN_FUN_INFO_FOUND || count <= 0) {
    if (info) FreeBlock(info);
    return nullptr;
  }
  // One entry is made per segment, and segments with no plot are marked excluded. If the block
  // cannot be allocated, null is returned after the information is freed.
  auto* plots = static_cast<STRUCT_SEG_PLOTS*>(AllocBlock(static_cast<uint32_t>(SegPlotsSize(segments))));
  if (plots) {
    plots->count = static_cast<uint16_t>(segments);
    for (int s = 0; s < segments; ++s) {
      SEG_PLOT_ENTRY& entry = plots->entries[s];
      const STRUCT_SCAN_FUN_INFO* found = nullptr;
      // An onlySegment of -1 looks in every segment; otherwise only that segment can be filled.
      // Within it, the first entry of kind 1 for the segment and channel wins. For example, with
      // three segments and onlySegment 1, entries 0 and 2 are excluded.
      if (onlySegment < 0 || onlySegment == s)
        for (int k = 0; k < count && !found; ++k)
          if (info[k].kind == 1 && info[k].segment == s && info[k].channel == channel) found = &info[k];
      if (!found) {
        entry.excluded = 1;
        continue;
      }
      // A filled entry gets a one-channel listed list, an RIC mass list and the scan function's
      // short name as its title.
      entry.chanList.kind = CHAN_LIST_LISTED;
      entry.chanList.count = 1;
      entry.chanList.entries[0].low = entry.chanList.entries[0].high = static_cast<uint16_t>(channel);
      KELT_InitRICMassList(&entry.massList);
      kelt::text::CopyBounded(entry.title, sizeof entry.title,
                              std::string(found->shortName, strnlen(found->shortName, sizeof found->shortName)));
    }
  }
  FreeBlock(info);
  return plots;
}

}  // namespace

BOOL PD_IsValidForSegment(const STRUCT_PLOT_DESCRIPTOR* pd, const STRUCT_SCAN_FUN_INFO* info, int16_t infoCount,
                          int16_t segment) {
  // Only scan-function descriptors qualify. The result is TRUE as soon as any entry of the segment
  // carries a long name that the descriptor lists.
  if (!pd || !info || pd->dataType != PD_TYPE_SCAN_FUNCTIONS) return FALSE;
  for (int k = 0; k < infoCount; ++k) {
    if (!EntryInSegment(info[k], segment)) continue;
    if (HasLongName(pd, info[k].longName)) return TRUE;
  }
  return FALSE;
}

BOOL PD_IsValidForTime(const STRUCT_PLOT_DESCRIPTOR* pd, const STRUCT_SCAN_FUN_INFO* info, int16_t infoCount,
                       const STRUCT_WORK_FILE* workFile, double time) {
  if (!pd || !workFile) return FALSE;
  // Files other than sectioned centroid or profile files accept every descriptor at every time.
  if (!workFile->sectioned || !(workFile->centroid || workFile->profile)) return TRUE;
  const int segments = kelt::wff::SegmentCount(workFile);
  if (pd->dataType != PD_TYPE_SCAN_FUNCTIONS) {
    if (pd->chanList.kind != CHAN_LIST_LISTED) return TRUE;
    // With listed channels, every segment whose inclusive time span holds the time must have
    // enough functions; non-listed channel kinds always pass.
    for (int s = 0; s < segments; ++s) {
      const MS_SEGMENT_BLOCK* b = kelt::wff::Segment(workFile, s);
      if (b && b->startTime <= time && time <= b->endTime && !ChannelsFit(pd->chanList, b->functionCount))
        return FALSE;
    }
    return TRUE;
  }
  // For scan functions, the first segment holding the time decides; a time outside every segment
  // gives FALSE.
  for (int s = 0; s < segments; ++s) {
    const MS_SEGMENT_BLOCK* b = kelt::wff::Segment(workFile, s);
    if (b && b->startTime <= time && time <= b->endTime)
      return PD_IsValidForSegment(pd, info, infoCount, static_cast<int16_t>(s));
  }
  return FALSE;
}

BOOL PD_Is_lpPD_ValidWith_lpWF(const STRUCT_PLOT_DESCRIPTOR* pd, const STRUCT_WORK_FILE* workFile,
                               const STRUCT_ALL_PDS* all) {
  if (!pd || !workFile) return FALSE;
  const bool detector = IsDetectorFile(workFile);
  // Detector descriptors are valid only on detector files, with an index below the channel count
  // when a channel table exists. Other kinds are never valid on detector files.
  if (pd->kind == PD_KIND_DETECTOR) {
    if (!detector) return FALSE;
    return !workFile->channelTable || pd->index < workFile->channelTable->channelCount;
  }
  if (detector) return FALSE;
  // User traces must share a name with a trace in the user-trace array, and method descriptors
  // must pass MethodMatch against some method descriptor. A missing or empty array gives FALSE for
  // either kind.
  if (pd->kind == PD_KIND_USER_TRACE) {
    const STRUCT_PD_ARRAY* traces = all ? all->userTraces : nullptr;
    if (!ArrayUsable(traces)) return FALSE;
    for (int i = 0; i < traces->count; ++i)
      if (traces->pds[i] && SameLongName(traces->pds[i]->name, PD_NAME_SIZE, pd->name, PD_NAME_SIZE)) return TRUE;
    return FALSE;
  }
  if (pd->kind == PD_KIND_METHOD) {
    const STRUCT_PD_ARRAY* method = all ? all->method : nullptr;
    if (!ArrayUsable(method)) return FALSE;
    for (int i = 0; i < method->count; ++i)
      if (method->pds[i] && MethodMatch(pd, method->pds[i])) return TRUE;
    return FALSE;
  }
  // Scan-function descriptors are valid when any data-file descriptor shares at least one
  // scan-function identity with them.
  if (pd->dataType == PD_TYPE_SCAN_FUNCTIONS) {
    const STRUCT_PD_ARRAY* files = all ? all->dataFile : nullptr;
    if (!ArrayUsable(files)) return FALSE;
    for (int i = 0; i < files->count; ++i) {
      const STRUCT_PLOT_DESCRIPTOR* other = files->pds[i];
      if (!other) continue;
      for (int k = 0; k < other->scanFuns.count; ++k)
        if (HasLongName(pd, other->scanFuns.entries[k].identity)) return TRUE;
    }
    return FALSE;
  }
  // Ion descriptors with listed channels must fit the largest number of scan functions in any
  // segment; everything else is valid.
  if (pd->dataType == PD_TYPE_IONS && pd->chanList.kind == CHAN_LIST_LISTED)
    return ChannelsFit(pd->chanList, kelt::wff::MostScanFunctions(workFile)) ? TRUE : FALSE;
  return TRUE;
}

STRUCT_SEG_PLOTS* PLOT_SEG_InitPDForSegChan(const STRUCT_WORK_FILE* workFile, int16_t channel, int16_t segment) {
  // A negative channel or segment gives null, and so does a throw while the plots are built.
  if (!workFile || channel < 0 || segment < 0) return nullptr;
  try {
    return SegPlotsForChannel(workFile, channel, segment);
  } catch (...) {
    return nullptr;
  }
}

STRUCT_SEG_PLOTS* PLOT_SEG_InitPDsForChannel(const STRUCT_WORK_FILE* workFile, int16_t channel) {
  // Asks for every segment (-1) of one channel; a negative channel or a throw gives null.
  if (!workFile || channel < 0) return nullptr;
  try {
    return SegPlotsForChannel(workFile, channel, -1);
  } catch (...) {
    return nullptr;
  }
}
