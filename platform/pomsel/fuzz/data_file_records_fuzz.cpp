// libFuzzer target over the acquisition and processing records of a
// processed data file and its method: the first input byte picks one
// section of the data file (or, with its top bit set, of the method), the
// rest replaces it. The record readers of the library read the files as
// the reports and the text exports do: segment, attribute, event log and
// sample texts, scan functions, half heights, centroid parameters,
// injection and air-flow facts, the MS global parameters, the processing
// record, the library-search hits of the TIC peaks and the method's notes.
// An input runs those that read the section it replaces (the others read
// the file as made, the same for every input, and reading it took most of
// an input's time); a data-file section none of them reads runs them all.
// No reader faults; a scan-function list holds no more than it counts.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "orvik32/whole_sections.h"
#include "pomsel/pomsel.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"
#include "win/win_file_facts.h"

namespace {

const char kData[] = "C:\\FUZZ\\RUN1.KMS";
const char kMethod[] = "C:\\FUZZ\\RUN1.MTH";

msfix::DHPlan SmallPlan() {
  msfix::DHPlan plan;
  plan.run.scans = 200;
  plan.run.compounds = 4;
  plan.run.endTime = 6.0;
  plan.unknowns = 1;
  return plan;
}

// The readers by what they read.
enum Readers : unsigned {
  kSegments = 1u << 0,     // the segments and the scan functions
  kAttributes = 1u << 1,
  kEvents = 1u << 2,
  kSamplePrep = 1u << 3,
  kHalfHeights = 1u << 4,
  kCentroids = 1u << 5,
  kKinds = 1u << 6,
  kInjection = 1u << 7,
  kAirFlow = 1u << 8,
  kGlobals = 1u << 9,
  kRecalc = 1u << 10,
  kTics = 1u << 11,
  kNotes = 1u << 12,       // the method's
  kEveryReader = (1u << 13) - 1,
};

// The readers of a section of the data file, by the names they open (any
// case, as the store finds them); every reader for a section none opens.
unsigned ReadersOf(const std::string& name, uint16_t id, uint16_t address) {
  auto is = [&name](const char* section) { return strcasecmp(name.c_str(), section) == 0; };
  auto built = [&is, id, address](const char* base) {
    char section[80];
    return BuildDataSectionName(section, base, id, address, "1") && is(section);
  };
  unsigned readers = 0;
  if (built("MSMethodSegments") || built("ScanFunctions")) readers |= kSegments;
  if (built("ModuleAttributes")) readers |= kAttributes;
  if (built("EventLog")) readers |= kEvents;
  if (strncasecmp(name.c_str(), "SamplePrep", 10) == 0) readers |= kSamplePrep;  // found by its stem
  if (built("HalfHeights")) readers |= kHalfHeights;
  if (is("CentroidParams")) readers |= kCentroids;
  if (is("SegmentDataKinds")) readers |= kKinds;
  if (is("InjectionInfo")) readers |= kInjection;
  if (built("AirFlow")) readers |= kAirFlow;
  if (built("GlobalParams")) readers |= kGlobals;
  if (built("RecalcLog")) readers |= kRecalc;
  if (is("MSTICs:h4")) readers |= kTics;
  return readers ? readers : kEveryReader;
}

// `other` picks which of two names of one text an input writes it through.
void ReadRecords(uint16_t id, uint16_t address, unsigned readers, bool other) {
  FILE* out = readers & (kSegments | kAttributes | kEvents | kSamplePrep) ? std::tmpfile() : nullptr;
  if (out && (readers & kSegments)) {
    (other ? DF_WriteMethodSegmentText : WriteMethodSegmentText)(out, kData, address, id, 1, 1);
    WriteMethodSegmentLogText(out, kData, address, id, 1, 1, 1);
    // The two segment texts are one text (the method segment log's too, of
    // segment 1): each segment is written once, through either name.
    for (int16_t segment = 0; segment <= 3; ++segment) {
      if (segment == 1) continue;
      ((segment % 2 != 0) != other ? DF_WriteSegmentMethodText : Pomsel_WriteSegmentText)(out, kData, address, id,
                                                                                          segment);
    }
  }
  // So are the other texts with two names (writing one again read the file
  // again for the same text).
  if (out && (readers & kAttributes)) {
    WriteModuleAttributesTextEx(out, kData, address, id);
    (other ? DF_WriteModuleAttributesText : WriteModuleAttributesText)(out, kData, address, id);
  }
  if (out && (readers & kEvents)) (other ? DF_WriteEventLogText : WriteEventLogText)(out, kData, address, id);
  if (out && (readers & kSamplePrep)) (other ? DF_WriteSamplePrepText : WriteSamplePrepText)(out, kData);
  if (out) std::fclose(out);
  char functions[80];
  const int32_t there = readers & kSegments && BuildDataSectionName(functions, "ScanFunctions", id, address, "1")
                            ? SectionThere(kData, functions)
                            : 1;
  fuzz::Check(there >= -1 && there <= 1, "a section neither there, nor not, nor unknown");
  if (DF_SCAN_FUNCTION_LIST* list = readers & kSegments ? GetScanFunctionList(kData, id, address) : nullptr) {
    fuzz::Check(there == 1, "scan functions read from a file said not to hold them");
    const uint32_t room = GetBlockSize(list);
    fuzz::Check(list->count >= 0 && sizeof(int32_t) + uint64_t(list->count) * sizeof(DF_SCAN_FUNCTION) <= room,
                "a scan-function list longer than its block");
    FreeScanFunctionList(list);
  }
  // Each table is read whole for every key asked: one key a segment, the
  // keys together taking every scan function and channel (0: any), found
  // in the file as made and not.
  for (uint16_t segment = 0; segment <= 3; ++segment) {
    uint16_t kind = 0, mass = 0;
    uint32_t width = 0, resolution = 0;
    // The three-way forms agree with the old ones: found is found, and
    // their answer is one of the three.
    auto threeWay = [](int32_t ex, bool old, const char* what) {
      fuzz::Check(ex >= -1 && ex <= 1, what);
      fuzz::Check((ex > 0) == old, what);
    };
    if (readers & kHalfHeights) {
      const int32_t ex = GetHalfHeightInfoEx(kData, address, id, segment, uint16_t((segment + 2) % 3), &kind, &width,
                                             &mass, &resolution);
      threeWay(ex,
               GetHalfHeightInfo(kData, address, id, segment, uint16_t((segment + 2) % 3), &kind, &width, &mass,
                                 &resolution) != FALSE,
               "half heights read one way and not the other");
    }
    DF_CENTROID_PARAMS params;
    if (readers & kCentroids) {
      const int32_t ex = ReadCentroidParamsEx(kData, segment, uint16_t(segment % 3), &params);
      threeWay(ex, ReadCentroidParams(kData, segment, uint16_t(segment % 3), &params) != FALSE,
               "centroid parameters read one way and not the other");
    }
    if (readers & kKinds) {
      int32_t mode = -1;
      const int32_t ex = GetSegmentDataKindEx(kData, segment, &mode);
      threeWay(ex, GetSegmentDataKind(kData, segment) >= 0, "a segment's data kind read one way and not the other");
      fuzz::Check(ex <= 0 || mode == GetSegmentDataKind(kData, segment), "two data kinds for one segment");
    }
  }
  DF_INJECTION_INFO injection;
  if (readers & kInjection) {
    const int32_t read = DF_GetInjectionInfoEx(kData, &injection);
    fuzz::Check(read >= -1 && read <= 1, "injection facts neither read, nor none, nor unread");
    fuzz::Check((read > 0) == (DF_GetInjectionInfo(kData, &injection) != FALSE), "the two readers differ");
  }
  float factor = 0;
  if (readers & kAirFlow) {
    const int32_t air = DF_GetAirFlowScaleFactorEx(kData, id, address, &factor);
    fuzz::Check(air >= -1 && air <= 1, "an air-flow factor neither read, nor none, nor unread");
    fuzz::Check(air <= 0 || (factor > 0.0f && factor <= 1e6f), "an unusable air-flow factor given as read");
  }
  if (HDHTABLE t = readers & kGlobals ? DF_MSOpenGlobalParams(kData, id, address, "1") : nullptr) {
    STRUCT_DH_GLOBAL_PARAMS g;
    DF_MSReadGlobalParams(t, &g);
    CloseReadSection(static_cast<HSECTION>(t));
  }
  if (HDHTABLE t = readers & kRecalc ? DF_OpenDataFileRecord(kData, id, address, "1") : nullptr) {
    STRUCT_RECALC_ENTRY e;
    DF_ReadDataFileRecord(t, &e);
    CloseReadSection(static_cast<HSECTION>(t));
  }
  if (HSECTION tics = readers & kTics ? OpenTicSection(kData) : nullptr) {
    for (int16_t peak = 0; peak < 16; ++peak)
      for (int16_t hit = -1; hit < 4; ++hit) {
        void* record = ReadTicRecord(tics, peak, hit);
        if (!record) continue;
        const uint32_t room = GetBlockSize(record);
        int16_t ions = 0;
        fuzz::Check(room >= DF_TIC_HIT_HEAD, "a hit shorter than its head");
        std::memcpy(&ions, static_cast<const uint8_t*>(record) + 717, 2);
        fuzz::Check(ions >= 0 && DF_TIC_HIT_HEAD + 6u * uint32_t(ions) <= room, "a hit's ions outside its block");
        FreeBlock(record);
      }
    CloseReadSection(tics);
  }
  const int32_t notes = readers & kNotes ? GetNotesLength(kMethod) : 0;
  if (notes > 0 && notes < (1 << 24)) {
    std::vector<char> text(size_t(notes) + 1);
    fuzz::Check(ReadNotesEx(kMethod, text.data(), int32_t(text.size())) > 0, "notes measured but not read");
  }
}

// The sections of a file, in the store's listing order.
std::vector<std::string> Names(const char* path) {
  std::vector<std::string> names;
  orvik::SectionNames(path, &names);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Both files are made once; an input replaces one section of one of
  // them, put back before the next input replaces another.
  // The readers only read the files (each file's stamp was the same before
  // and after every kept input), so neither is looked at between inputs.
  static fuzz::KeptFile dataFile = [] {
    fuzz::KeptFile kept(kData, [](const char*) {
      msfix::DHTruth truth;
      return msfix::WriteProcessedDataFile(kData, kMethod, SmallPlan(), &truth) &&
             WriteNotes(kMethod, "Calibrated 3 March.\r\nLevels 1-5.") != 0;
    });
    kept.OnlyRead();
    return kept;
  }();
  static fuzz::KeptFile methodFile = [] {
    fuzz::KeptFile kept(kMethod, [](const char*) { return dataFile.Ready(); });
    kept.OnlyRead();
    return kept;
  }();
  if (!dataFile.Ready()) return 0;
  static const std::vector<std::string> names[2] = {Names(kData), Names(kMethod)};
  const bool inMethod = data[0] & 0x80;
  const std::vector<std::string>& list = names[inMethod];
  if (list.empty()) return 0;
  const std::string& name = list[(data[0] & 0x7F) % list.size()];
  (inMethod ? dataFile : methodFile).Begin({});
  (inMethod ? methodFile : dataFile).Put(name, data + 1, size - 1);
  const msfix::DHPlan plan = SmallPlan();
  // Only the notes are read of the method.
  const unsigned readers = inMethod ? (strcasecmp(name.c_str(), "Notes") == 0 ? kNotes : 0u)
                                    : ReadersOf(name, plan.moduleId, plan.moduleAddress);
  ReadRecords(plan.moduleId, plan.moduleAddress, readers, size % 2 == 0);
  return 0;
}

// Seeds: every section of the processed file and of its method as stored,
// but the MS data, each its own input.
extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  msfix::DHTruth truth;
  if (!msfix::WriteProcessedDataFile("C:\\FUZZ\\SEED.KMS", "C:\\FUZZ\\SEED.MTH", SmallPlan(), &truth)) return 1;
  WriteNotes("C:\\FUZZ\\SEED.MTH", "Calibrated 3 March.\r\nLevels 1-5.");
  for (int m = 0; m < 2; ++m) {
    const char* path = m ? "C:\\FUZZ\\SEED.MTH" : "C:\\FUZZ\\SEED.KMS";
    HSECTION listing = FindSectionsByStem(path, "");
    if (!listing) return 1;
    const int32_t count = CountSectionMatches(listing);
    for (int32_t i = 0; i < count && i < 128; ++i) {
      char name[300] = {};
      if (!GetSectionMatchName(listing, i, name, sizeof name) || std::string(name) == "MSData") continue;
      HSECTION s = OpenSectionReadOnly(path, name, nullptr);
      if (!s) continue;
      std::string bytes(1, char((m ? 0x80 : 0) | i));
      bytes.resize(1 + GetSectionSize(s));
      const bool read = ReadSection(s, bytes.data() + 1, uint32_t(bytes.size() - 1)) == bytes.size() - 1;
      CloseReadSection(s);
      if (!read) {  // a seed that cannot be read whole is no seed
        CloseReadSection(listing);
        return 1;
      }
      fuzz::WriteBytes(std::string(folder) + (m ? "/method-" : "/data-") + std::to_string(i),
                       reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    CloseReadSection(listing);
  }
  return 0;
}
