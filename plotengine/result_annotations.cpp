// Result annotations from the quantitation results of a data file.
#include "plotengine/result_annotations.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/engine_binding.h"
#include "common/engine_entries.h"
#include "common/mass_lists.h"
#include "common/number_format.h"
#include "common/results_facts.h"
#include "common/usable_numbers.h"
#include "common/segment_plots.h"
#include "fandor/component_files.h"
#include "fandor/identification_files.h"
#include "fandor/msp_library_files.h"
#include "orvik32/orvik32.h"
#include "plotengine/overlay_internal.h"
#include "win/win_kernel.h"
#include "win/win_numbers.h"
#include "spectra/library_entry_texts.h"

namespace kelt::annotations {

// Pieces with empty text are skipped, so left-out items leave no gap. The first kept piece starts
// the text. Each later piece is put on a new line only when the angle allows breaks. It then
// breaks either when the line would grow past lineWidth or, with breakAtName set, when the name
// piece is the previous or the current one. Otherwise it is joined by two blanks. Example:
// lineWidth 20, "Benzene" (7) then "12.345 min" (10) with no name break gives 7 + 10 = 17 ≤ 20, so
// one line of length 19.
std::string JoinPieces(const std::vector<Piece>& pieces, int32_t angle, int16_t lineWidth, int16_t breakAtName,
                       int nameCode) {
  std::string text;
  // Breaks are allowed only for angle values 0..900 and from 2700 up. Any other angle keeps every
  // piece on one line, however long.
  const bool breaks = (angle >= 0 && angle <= 900) || angle >= 2700;
  int previous = -1;
  size_t lineLength = 0;
  for (const Piece& p : pieces) {
    if (p.text.empty()) continue;
    if (text.empty()) {
      text = p.text;
      lineLength = p.text.size();
    } else {
      // The test adds the piece to the current length without the two joining blanks, so a line
      // can end up two characters past lineWidth. A negative width counts as 0, which puts every
      // later piece on its own line when breaks are allowed.
      const bool tooLong = lineLength + p.text.size() > static_cast<size_t>(lineWidth < 0 ? 0 : lineWidth);
      const bool newLine =
          breaks && (tooLong || (breakAtName && (previous == nameCode || p.code == nameCode)));
      if (newLine) {
        text += "\n";
        lineLength = p.text.size();
      } else {
        text += "  ";
        lineLength += 2 + p.text.size();
      }
      text += p.text;
    }
    // The code is remembered even for the current piece, so the piece after the name also starts a
    // new line under breakAtName.
    previous = p.code;
  }
  return text;
}

}  // namespace kelt::annotations

using kelt::annotations::Piece;

namespace {

// Byte sizes of the raw header and step buffers that the engine fills. Every At offset read from
// them must stay inside these sizes.
constexpr uint32_t kHeaderSize = 2635;
constexpr uint32_t kStepSize = 1375;

// Reads a value of type T at a byte offset through memcpy, so the offset need not be aligned.
// Nothing checks bounds, so the caller must keep offset + sizeof(T) inside the buffer.
template <class T>
T At(const uint8_t* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

// The quantitation engine, bound for one build.
using Engine = kelt::EngineBinding;

// Opens the file read-only with shared reading and takes its last-write time, which is the third
// time of GetFileTime. Returns false when the file cannot be opened or its time cannot be read,
// and closes the handle either way.
bool LastWriteTime(const char* path, FILETIME* out) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return false;
  const BOOL ok = GetFileTime(h, nullptr, nullptr, out);
  CloseReadHandle(h);
  return ok != 0;
}

// Allocates the record and its four arrays. Each double array gets entries * 8 + arrayExtra bytes;
// for 100 entries and an extra of 10 that is 810 bytes. The text block gets (textLength + 1) per
// entry plus the tail; with textLength 300 that is 301 * 100 + 18 = 30118 bytes.
STRUCT_ANNOTATIONS* NewRecord(uint32_t entries, int16_t textLength, uint32_t arrayExtra) {
  auto* r = static_cast<STRUCT_ANNOTATIONS*>(AllocBlock(sizeof(STRUCT_ANNOTATIONS)));
  if (!r) return nullptr;
  const uint32_t arrayBytes = entries * 8 + arrayExtra;
  r->textLength = textLength;
  r->times = static_cast<double*>(AllocBlock(arrayBytes));
  r->values = static_cast<double*>(AllocBlock(arrayBytes));
  r->amounts = static_cast<double*>(AllocBlock(arrayBytes));
  r->texts = static_cast<char*>(AllocBlock((static_cast<uint32_t>(textLength) + 1) * entries + ANNOTATION_TEXTS_TAIL));
  // If any allocation failed, everything is released through OPLOT_FreeAnnotationStrings, which
  // skips null arrays, and no half-built record is returned.
  if (!r->times || !r->values || !r->amounts || !r->texts) {
    OPLOT_FreeAnnotationStrings(r);
    return nullptr;
  }
  return r;
}

// The data file's path, and (when given) the result file's time of writing
// kept after the texts, by which a later look tells whether it changed.
void StampSource(STRUCT_ANNOTATIONS* r, const STRUCT_WORK_FILE* wf, uint32_t entries, const FILETIME* written) {
  // At most ANNOTATION_DATA_FILE_SIZE - 1 characters of the path are copied.
  std::memcpy(r->dataFile, wf->filePath, strnlen(wf->filePath, ANNOTATION_DATA_FILE_SIZE - 1));
  if (written)
    std::memcpy(r->texts + (static_cast<size_t>(r->textLength) + 1) * entries, written, sizeof *written);
}

// The trace the annotations lie on: the slot's plot kind, lists and file times.
void TakeSlotTrace(STRUCT_ANNOTATIONS* r, const OVERLAY_SLOT& s) {
  // Copying the slot's kind and lists lets a later non-forced OPLOT_InitAnnotationPlotValues see
  // that the record already matches this trace. The value range is set to the work file's whole
  // time span.
  r->plotKind = s.plotKind;
  r->massList = s.massList;
  r->chanList = s.chanList;
  r->valuesFrom = s.workFile->startTime;
  r->valuesTo = s.workFile->endTime;
}

// Appends at index count and then advances it. The record has no capacity check of its own; every
// caller stops at the entries the record was made for. The text is cut to textLength and
// terminated inside its textLength + 1 slot, so with textLength 5, "Area: 12" is kept as "Area:".
void StoreText(STRUCT_ANNOTATIONS* r, double time, double amount, const std::string& text) {
  const int i = r->count;
  r->times[i] = time;
  r->amounts[i] = amount;
  char* slot = r->texts + static_cast<size_t>(i) * (static_cast<size_t>(r->textLength) + 1);
  const size_t n = std::min(text.size(), static_cast<size_t>(r->textLength));
  std::memcpy(slot, text.data(), n);
  slot[n] = 0;
  ++r->count;
}

// The acquisition segment whose times hold rt, or -1.
int16_t SegmentAt(const STRUCT_WORK_FILE* wf, double rt) {
  // A work file without segment blocks has no segments, so every time gives -1. Both ends of a
  // segment are inclusive, and the first segment that holds rt wins.
  const int segments = wf->segmentBlocks ? wf->msInfo.segmentCount : 0;
  for (int i = 0; i < segments; ++i)
    if (wf->segmentBlocks[i].startTime <= rt && rt <= wf->segmentBlocks[i].endTime) return static_cast<int16_t>(i);
  return -1;
}

// A trace of these lists carries the step: the total ion carries every step.
bool ListsCarryStep(const STRUCT_MASS_LIST& mass, const STRUCT_CHAN_LIST& chan, const STRUCT_WORK_FILE* wf,
                    const STRUCT_MASS_LIST& stepMass, const STRUCT_CHAN_LIST& stepChan) {
  // A total-ion mass list carries every step when its channel list is also total, or when the file
  // has only one scan function. Otherwise both the mass list and the channel list of the step must
  // match the trace's.
  if (mass.kind == 0 && (chan.kind == 0 || wf->mostScanFunctions == 1)) return true;
  return KELT_IsCloseEnoughMassList(&stepMass, &mass) && KELT_IsEquivalentChanList(&chan, &stepChan, nullptr) != 0;
}

// kFailed differs from kNo: the caller stops the whole build on it instead of skipping the step.
enum class StepMatch { kNo, kYes, kFailed };

StepMatch MatchOf(bool yes) { return yes ? StepMatch::kYes : StepMatch::kNo; }

// The step's trace is the slot's trace; kFailed when what decides it could
// not be read.
StepMatch StepMatches(OVERLAY_SLOT& s, const uint8_t* step) {
  STRUCT_MASS_LIST stepMass;
  STRUCT_CHAN_LIST stepChan;
  std::memcpy(&stepMass, step + 675, sizeof stepMass);
  std::memcpy(&stepChan, step + 889, sizeof stepChan);
  const STRUCT_WORK_FILE* wf = s.workFile;
  // The step's mass list, channel list and retention time are read from fixed offsets of the raw
  // step buffer.
  const double rt = At<float>(step, 130);
  // A segment plot draws each segment's own ions, not the slot's lists (the
  // slot has none, which would read as the total ion and put every step on
  // traces that are flat there): the step's segment decides.
  if (s.plotKind == DATA_TYPE_SEGMENT_PLOT) {
    const int16_t segment = SegmentAt(wf, rt);
    // A step outside every segment, or in a segment that the segment plot has no entry for, is not
    // shown.
    if (!s.segPlots || segment < 0 || segment >= s.segPlots->count) return StepMatch::kNo;
    const SEG_PLOT_ENTRY& e = s.segPlots->entries[segment];
    return MatchOf(!e.excluded && ListsCarryStep(e.massList, e.chanList, wf, stepMass, stepChan));
  }
  // Any plot kind other than DATA_TYPE_SEGMENT_PLOT and 301 compares the slot's own lists. Kind
  // 301 goes on to the scan-function check below.
  if (s.plotKind != 301) return MatchOf(ListsCarryStep(s.massList, s.chanList, wf, stepMass, stepChan));
  // The same total-ion rule as ListsCarryStep, taken first so that a total trace needs no
  // scan-function lookup.
  if (s.massList.kind == 0 && (s.chanList.kind == 0 || wf->mostScanFunctions == 1)) return StepMatch::kYes;
  if (!KELT_IsCloseEnoughMassList(&stepMass, &s.massList)) return StepMatch::kNo;
  // A scan-function plot: the step's scan functions in its segment must be the slot's.
  const int16_t segment = SegmentAt(wf, rt);
  if (segment < 0 || !s.scanFunArray) return StepMatch::kNo;
  const int32_t info = FillSlotScanFunInfo(s);
  // Only a failed lookup fails the build; any other result that is not found just leaves the step
  // out.
  if (info == SCAN_FUN_INFO_FAILED) return StepMatch::kFailed;
  if (info != SCAN_FUN_INFO_FOUND) return StepMatch::kNo;
  // Builds the scan functions of the step's channel list in its segment and compares them with the
  // slot's. The built array is freed whatever the comparison gives.
  STRUCT_SCAN_FUN_ARRAY* built = SCAN_FUN_GetScanFunArrayForChanList(
      wf, segment, s.scanFunInfo, static_cast<int16_t>(s.scanFunInfoCount), &stepChan);
  if (!built) return StepMatch::kNo;
  const bool same = SCAN_FUN_Compare(built, s.scanFunArray) != 0;
  FreeBlock(built);
  return MatchOf(same);
}

// The kind flags of the preferences in order, and the step status each includes.
constexpr int kKindStatus[6] = {0, 2, 1, 3, 4, 5};
// Offsets of the header's counts by status 0..5.
constexpr size_t kCountOffset[6] = {2251, 2253, 2255, 2257, 2261, 2259};

// A number piece of an annotation: left out when the value is not usable.
// Pieces are joined by blanks, so a grouping mark would not help them.
std::string NumberPiece(const char* before, const char* format, double v, const char* after = "") {
  // An empty piece is dropped by JoinPieces, so an unusable value leaves no label behind.
  if (!win::numbers::Usable(v)) return {};
  return before + kelt::numbers::FormatUngroupedNumber(format, v) + after;
}

// A result piece of a stored number: left out for 0, as for a value that
// is not usable.
std::string ResultNumberPiece(const char* before, const char* format, float v, const char* after = "") {
  // The float is widened to double before the usability test.
  return v == 0.0f ? std::string() : NumberPiece(before, format, v, after);
}

// Returns the text of preference item code for one raw step, or an empty string when that item has
// nothing to show.
std::string ResultPiece(int code, const uint8_t* step) {
  char buf[160] = {};
  const uint32_t status = At<uint32_t>(step, 0);
  switch (code) {
    case 0: {
      char name[42] = {};
      // 41 bytes are copied into a zeroed buffer of 42, so the name is always terminated.
      std::memcpy(name, step + 6, 41);
      return name;
    }
    case 1:
      return ResultNumberPiece("", "%.3f", At<float>(step, 130), " min");
    case 2: {
      const int32_t cas = At<int32_t>(step, 47);
      // A CAS number of 0 or below is left out.
      if (cas <= 0) return {};
      FormatCASNumber(uint32_t(cas), buf);
      return buf;
    }
    case 3:
      // Only statuses 0..2 get an ID. The stored index is shown counting from one, so a stored 0
      // shows as "ID: 1".
      if (status > 2) return {};
      std::snprintf(buf, sizeof buf, "ID: %d", At<int16_t>(step, 114) + 1);
      return buf;
    case 4:
      return ResultNumberPiece("S/N: ", "%.0f", At<float>(step, 150));
    case 5:
    case 6: {
      const float v = At<float>(step, code == 5 ? 158 : 162);
      if (v == 0.0f || !win::numbers::Usable(v)) return {};
      KELT_FormatAreaOrHeight(0, v, buf);
      return std::string(code == 5 ? "Area: " : "Height: ") + buf;
    }
    case 7: {
      static const char* const kStatus[6] = {"Identified", "Missing", "Failed", "TIC", "Unknown", "Duplicate"};
      // A status outside 0..5 gives an empty piece.
      return status < 6 ? kStatus[status] : "";
    }
    case 8: {
      const float amount = At<float>(step, 166);
      // A negative or unusable amount is left out; a zero amount is still shown.
      if (amount < 0.0f || !win::numbers::Usable(amount)) return {};
      char units[11] = {};
      // 10 bytes of units are copied into a zeroed buffer of 11, so the units are always
      // terminated.
      std::memcpy(units, step + 92, 10);
      // Fewer decimals as the amount grows: 5.2 gets 3, 42 gets 2, 512 gets 1, and 1500 or 0 get
      // none.
      const int16_t decimals = amount == 0.0f ? 0 : amount < 10 ? 3 : amount < 100 ? 2 : amount < 1000 ? 1 : 0;
      KELT_FormatResultAmount(0, decimals, amount, units, buf);
      std::string out = buf;
      // The units are added after a blank only when there are any.
      if (units[0]) out += std::string(" ") + units;
      return out;
    }
    case 9:
      std::snprintf(buf, sizeof buf, "Scan: %ld", static_cast<long>(At<int32_t>(step, 122)));
      return buf;
    default:
      return {};
  }
}

// Where a result's annotation stands: its retention time, else the step's
// second and third times (the first of them not 0); false when none of them
// is usable.
bool PlaceOf(const uint8_t* step, double* time) {
  // The times are tried in the order 130, 142, 138. The first usable non-zero one wins. If the
  // only usable times are zero, the last of them stands and true is still returned. Example: 130
  // holds 0 and 142 holds 5.1, so the place is 5.1.
  bool any = false;
  for (size_t offset : {130u, 142u, 138u}) {
    const double t = At<float>(step, offset);
    if (!win::numbers::Usable(t)) continue;
    *time = t;
    any = true;
    if (t != 0.0) return true;
  }
  return any;
}

}  // namespace

// Reads the quantitation results of the slot's data file through the engine. Every step that lies
// on the slot's trace and has a status selected in prefs becomes one text. The return value tells
// a made record from no results and from results that could not be read. On any failure *made
// stays null and nothing is kept.
int32_t KELT_CreateDHAnnotations(SVW_OVERLAY* overlay, int16_t slot, int16_t useProcessed,
                                 const STRUCT_RESULT_ANNOTATIONS* prefs, int16_t lineWidth, int16_t breakAtName,
                                 STRUCT_ANNOTATIONS** made) {
  // Without made there is nowhere to put a record, so this counts as a failure rather than as
  // nothing to show.
  if (!made) return ANNOTATIONS_FAILED;
  *made = nullptr;
  try {
    if (!overlay || !prefs || !OverlaySlotIndex(slot)) return ANNOTATIONS_NONE;
    OVERLAY_SLOT& s = overlay->slots[slot];
    const STRUCT_WORK_FILE* wf = s.workFile;
    // Only centroid work files, or sectioned and time-tagged ones, are annotated.
    if (!wf || !(wf->centroid || (wf->sectioned && wf->timeTagged))) return ANNOTATIONS_NONE;
    // Results that are there and cannot be read are no run without results.
    const int current = kelt::results::CurrentResultsState(wf->filePath);
    if (current < 0) return ANNOTATIONS_FAILED;
    if (current == 0) return ANNOTATIONS_NONE;
    Engine engine;
    auto open = engine.Find<kelt::engine::OpenTolResultsReadOnlyFn>("OpenTolResultsReadOnly");
    auto readStep = engine.Find<kelt::engine::ReadTolResultStepFn>("ReadTolResultStep");
    auto readHeader = engine.Find<kelt::engine::ReadTolResultsFn>("ReadTolResults");
    // All three engine entries must be found before the results are opened.
    if (!open || !readStep || !readHeader) return ANNOTATIONS_FAILED;
    FILETIME written{};
    // The data file's own last-write time is stamped into the record.
    if (!LastWriteTime(wf->filePath, &written)) return ANNOTATIONS_FAILED;
    HSECTION results = open(wf->filePath, nullptr);
    if (!results) return ANNOTATIONS_FAILED;
    uint8_t header[kHeaderSize] = {};
    uint32_t steps = 0, entries = 0;
    // From here on, every early return closes the results section first.
    if (!readHeader(results, reinterpret_cast<STRUCT_RESULTS_HEADER*>(header))) {
      CloseReadSection(results);
      return ANNOTATIONS_FAILED;
    }
    // steps counts the steps of all six statuses, since the step indices run over all of them.
    // entries counts only the statuses whose preference is set. Example: 10 identified and 3
    // missing with only identified chosen gives steps 13 and entries 10.
    for (int k = 0; k < 6; ++k) {
      const int16_t n = At<int16_t>(header, kCountOffset[kKindStatus[k]]);
      if (n <= 0) continue;
      steps += static_cast<uint32_t>(n);
      if (prefs->kindFlags[k]) entries += static_cast<uint32_t>(n);
    }
    // The count field and the step index are both 16-bit, so more than 65535 entries is treated as
    // nothing to show.
    if (entries == 0 || entries > 65535) {
      CloseReadSection(results);
      return ANNOTATIONS_NONE;
    }
    // A text size of 0 or below falls back to 300 characters.
    const int16_t textLength = prefs->textSize > 0 ? prefs->textSize : 300;
    STRUCT_ANNOTATIONS* record = NewRecord(entries, textLength, 0);
    if (!record) {
      CloseReadSection(results);
      return ANNOTATIONS_FAILED;
    }
    // No slot trace is taken here; the forced OPLOT_InitAnnotationPlotValues at the end sets the
    // kind and lists.
    StampSource(record, wf, entries, &written);
    bool failed = false;
    // The loop also stops once the record is full, because the later steps cannot be stored.
    for (uint32_t i = 0; i < steps && i <= 65535 && record->count < entries; ++i) {
      uint8_t step[kStepSize] = {};
      if (!readStep(results, static_cast<uint16_t>(i), reinterpret_cast<STRUCT_RESULT_STEP*>(step), 1)) {
        failed = true;
        break;
      }
      // The trace is checked before the status, so a step on another trace is skipped without
      // building any text.
      const StepMatch match = StepMatches(s, step);
      if (match == StepMatch::kFailed) {
        failed = true;
        break;
      }
      if (match == StepMatch::kNo) continue;
      const uint32_t status = At<uint32_t>(step, 0);
      bool keep = false;
      // A step is kept when any selected preference maps to its status.
      for (int k = 0; k < 6; ++k)
        if (static_cast<uint32_t>(kKindStatus[k]) == status && prefs->kindFlags[k]) keep = true;
      if (!keep) continue;
      std::vector<Piece> pieces;
      // At most 10 preference items are used.
      const int items = std::min<int>(prefs->itemCount, 10);
      for (int k = 0; k < items; ++k) pieces.push_back({prefs->items[k], ResultPiece(prefs->items[k], step)});
      // Name code 0 is the code that ResultPiece gives the compound name.
      const std::string text = kelt::annotations::JoinPieces(pieces, prefs->marker.angle, lineWidth, breakAtName, 0);
      // A step whose pieces are all empty takes no slot in the record.
      if (text.empty()) continue;
      // Placed at its retention time, else at the step's other times; a
      // step with no usable time has no place on the trace.
      double time = 0;
      if (!PlaceOf(step, &time)) continue;
      // The raw amount at offset 166 is stored even when it is negative, unlike the amount piece.
      StoreText(record, time, At<float>(step, 166), text);
    }
    // The section is closed before a failed record is freed, so both paths release it.
    CloseReadSection(results);
    if (failed) {
      OPLOT_FreeAnnotationStrings(record);
      return ANNOTATIONS_FAILED;
    }
    // Forced, so the trace values are computed even though the record's kind and lists were never
    // set.
    OPLOT_InitAnnotationPlotValues(overlay, record, slot, useProcessed, 1);
    *made = record;
    return ANNOTATIONS_MADE;
  } catch (...) {
    return ANNOTATIONS_FAILED;
  }
}

// Returns the record or null, which folds "nothing to show" and "could not read" together.
STRUCT_ANNOTATIONS* OPLOT_CreateDHAnnotationStrings(SVW_OVERLAY* overlay, int16_t slot, int16_t useProcessed,
                                                    const STRUCT_RESULT_ANNOTATIONS* prefs, int16_t lineWidth,
                                                    int16_t breakAtName) {
  STRUCT_ANNOTATIONS* made = nullptr;
  KELT_CreateDHAnnotations(overlay, slot, useProcessed, prefs, lineWidth, breakAtName, &made);
  return made;
}


namespace {

std::string IdentificationPiece(int code, const FIN_IDENTIFIED& e, const STRUCT_WORK_FILE* wf) {
  char buf[160] = {};
  switch (code) {
    case 0:
      // The stored scan is counted from the file's first scan: scan 1 with firstScan 100 shows as
      // "Scan:100".
      std::snprintf(buf, sizeof buf, "Scan:%ld", static_cast<long>(e.scan + static_cast<int64_t>(wf->msInfo.firstScan) - 1));
      return buf;
    case 1:
      return NumberPiece("", "%.3f", e.time, " min.");
    case 2:
      return e.name;
    default: {
      static const char* const kFormats[] = {"Formula:%s", "CASNo.:%s", "Model:%s",    "Purity:%s", "Width:%s",
                                             "Net:%s",     "Weighted:%s", "Simple:%s", "Reverse:%s"};
      const char* const fields[] = {e.formula, e.casNumber, e.model, e.purity, e.width,
                                    e.net,     e.weighted,  e.simple, e.reverse};
      // Codes 3..11 select format and field at index code - 3, so code 4 shows the CAS number.
      // Codes outside that range, negative ones included, give an empty piece.
      if (code < 3 || code > 11) return {};
      std::snprintf(buf, sizeof buf, kFormats[code - 3], fields[code - 3]);
      return buf;
    }
  }
}

}  // namespace

// Builds one text for each identification in the deconvolution result file that belongs to the
// data file, in the order read. Any failed read discards the whole record.
STRUCT_ANNOTATIONS* OPLOT_CreateFINAnnotationStrings(SVW_OVERLAY* overlay, int16_t slot, int16_t useProcessed,
                                                     const STRUCT_AMDIS_ANNOTATIONS* prefs, int16_t lineWidth,
                                                     int16_t breakAtName) {
  try {
    if (!overlay || !prefs || !OverlaySlotIndex(slot)) return nullptr;
    // Used only when the preferences show identifications, do not ask for components, and name at
    // least one item.
    if (!prefs->show || prefs->useELU || prefs->itemCount2 <= 0) return nullptr;
    OVERLAY_SLOT& s = overlay->slots[slot];
    const STRUCT_WORK_FILE* wf = s.workFile;
    if (!wf || !(wf->centroid || (wf->sectioned && wf->timeTagged) || wf->directHeader)) return nullptr;
    CAccessFINFile fin;
    char result[MAX_PATH + 1] = {};
    if (!fin.GetFINFileFromKMSFile(wf->filePath, result)) return nullptr;
    FILETIME written{};
    // The time stamped into the record is that of the result file found, not of the data file.
    if (!LastWriteTime(result, &written)) return nullptr;
    int32_t count = 0;
    // An empty file, or one with more than 65535 identifications, gives no record.
    if (!fin.OpenReadInOrder(result, &count) || count <= 0 || count > 65535) return nullptr;
    const uint32_t entries = static_cast<uint32_t>(count);
    const int16_t textLength = prefs->textSize > 0 ? prefs->textSize : 300;
    STRUCT_ANNOTATIONS* record = NewRecord(entries, textLength, 10);
    if (!record) return nullptr;
    StampSource(record, wf, entries, &written);
    TakeSlotTrace(record, s);
    // At most 12 preference items are used.
    const int items = std::min<int>(prefs->itemCount2, 12);
    for (uint32_t i = 0; i < entries; ++i) {
      FIN_IDENTIFIED e{};
      if (!fin.ReadNextIdentified(&e)) {
        OPLOT_FreeAnnotationStrings(record);
        return nullptr;
      }
      std::vector<Piece> pieces;
      for (int k = 0; k < items; ++k) pieces.push_back({prefs->items2[k], IdentificationPiece(prefs->items2[k], e, wf)});
      // Identifications carry no amount, so -1 is stored. Name code 2 matches the name case of
      // IdentificationPiece. Unlike the quantitation path, an empty text still takes a slot.
      StoreText(record, e.time, -1.0,
                kelt::annotations::JoinPieces(pieces, prefs->marker.angle, lineWidth, breakAtName, 2));
    }
    OPLOT_InitAnnotationPlotValues(overlay, record, slot, useProcessed, 1);
    return record;
  } catch (...) {
    return nullptr;
  }
}

namespace {

std::string TargetPiece(int code, const STRUCT_TARGET_MATCH& e, const MSP_SPECTRUM* spectrum) {
  char buf[160] = {};
  switch (code) {
    case 0:
      // The scan is shown as the search stored it, with no first-scan offset.
      std::snprintf(buf, sizeof buf, "Scan=%ld", static_cast<long>(e.scan));
      return buf;
    case 1:
      return NumberPiece("", "%.3f", e.time, " min.");
    case 2:
      // The unary plus widens the match to int for %d.
      std::snprintf(buf, sizeof buf, "R.Match=%d", +e.reverseMatch);
      return buf;
    case 3:
      std::snprintf(buf, sizeof buf, "F.Match=%d", +e.forwardMatch);
      return buf;
    case 4:
      // The library name is cut to 80 characters. Every library item gives an empty piece when no
      // spectrum was read.
      return spectrum ? std::string(spectrum->name).substr(0, 80) : std::string();
    case 5:
      if (!spectrum || spectrum->casNumber <= 0) return {};
      FormatCASNumber(uint32_t(spectrum->casNumber), buf);
      return buf;
    case 6:
      if (!spectrum) return {};
      std::snprintf(buf, sizeof buf, "MW=%d", spectrum->molecularWeight);
      return buf;
    case 7:
      if (!spectrum) return {};
      FormatFormula(spectrum->formula, buf);
      return buf;
    default:
      return {};
  }
}

}  // namespace

// Builds one text for each matched entry of a target-list search. The library spectrum is read
// only when a chosen item needs it. No file time is stamped, and any failure discards the whole
// record.
STRUCT_ANNOTATIONS* OPLOT_CreateTCHROAnnotationStrings(SVW_OVERLAY* overlay, int16_t slot, int16_t useProcessed,
                                                       const STRUCT_TCHRO_ANNOTATIONS* prefs,
                                                       STRUCT_TARGET_SEARCH_RESULT* result, int16_t lineWidth,
                                                       int16_t breakAtName) {
  try {
    if (!overlay || !prefs || !result || !OverlaySlotIndex(slot)) return nullptr;
    if (!prefs->show || prefs->itemCount <= 0 || !result->entries || result->count <= 0) return nullptr;
    OVERLAY_SLOT& s = overlay->slots[slot];
    const STRUCT_WORK_FILE* wf = s.workFile;
    if (!wf || !(wf->centroid || (wf->sectioned && wf->timeTagged) || wf->directHeader)) return nullptr;
    uint32_t entries = 0;
    for (int32_t i = 0; i < result->count; ++i)
      if (result->entries[i].matched) ++entries;
    // Matched entries are counted first, so the record is sized exactly for the loop below.
    if (entries == 0 || entries > 65535) return nullptr;
    const int items = std::min<int>(prefs->itemCount, 8);
    bool needSpectrum = false;
    // Items 4..7 take their text from the library spectrum; without any of them no library is
    // opened.
    for (int k = 0; k < items; ++k) needSpectrum = needSpectrum || (prefs->items[k] >= 4 && prefs->items[k] <= 7);
    const int16_t textLength = prefs->textSize > 0 ? prefs->textSize : 300;
    STRUCT_ANNOTATIONS* record = NewRecord(entries, textLength, 10);
    if (!record) return nullptr;
    StampSource(record, wf, entries, nullptr);
    TakeSlotTrace(record, s);
    // A single spectrum buffer is reused for every entry.
    auto spectrum = std::make_unique<MSP_SPECTRUM>();
    for (int32_t i = 0; i < result->count; ++i) {
      const STRUCT_TARGET_MATCH e = result->entries[i];
      if (!e.matched) continue;
      bool haveSpectrum = false;
      if (needSpectrum) {
        const int lib = e.library;
        // The library index must lie within both the search's libraries and the fixed table size.
        if (lib < 0 || lib >= result->libraryCount || lib >= TARGET_MOST_LIBRARIES) {
          OPLOT_FreeAnnotationStrings(record);
          return nullptr;
        }
        CAccessMSPFile msp(0);
        std::vector<uint32_t>& table = result->indexTables[lib];
        // A library's index table is handed to the reader only when one is already kept. It is
        // then taken back into result->indexTables, so later opens of the same library reuse it.
        haveSpectrum = msp.Open(result->libraryPaths[lib]) &&
                       (table.empty() || msp.SetIndexes(table.data(), static_cast<int32_t>(table.size()))) &&
                       msp.ReadSpectrum(e.spectrum, spectrum.get());
        msp.GetIndexes(&table);
        if (!haveSpectrum) {
          OPLOT_FreeAnnotationStrings(record);
          return nullptr;
        }
      }
      std::vector<Piece> pieces;
      for (int k = 0; k < items; ++k)
        pieces.push_back({prefs->items[k], TargetPiece(prefs->items[k], e, haveSpectrum ? spectrum.get() : nullptr)});
      // Name code 4 matches the name case of TargetPiece.
      StoreText(record, e.time, -1.0,
                kelt::annotations::JoinPieces(pieces, prefs->marker.angle, lineWidth, breakAtName, 4));
    }
    OPLOT_InitAnnotationPlotValues(overlay, record, slot, useProcessed, 1);
    return record;
  } catch (...) {
    return nullptr;
  }
}

namespace {

std::string ComponentPiece(int code, const ELU_COMPONENT& c) {
  char buf[160] = {};
  switch (code) {
    // The formatted cases fall through to return buf. An unknown code returns the zeroed buffer,
    // which is an empty piece.
    case 0: std::snprintf(buf, sizeof buf, "Scan=%ld", static_cast<long>(c.scan)); break;
    case 1: return NumberPiece("", "%.3f", c.time, " min.");
    case 2: std::snprintf(buf, sizeof buf, "Model=%s", c.model); break;
    case 3: std::snprintf(buf, sizeof buf, "Purity=%d", +c.purity); break;
    case 4: return NumberPiece("Limit=", "%.2f", c.limit);
    case 5: return NumberPiece("S/N=", "%.0f", c.signalToNoise);
    case 6: return NumberPiece("Width=", "%.2f", c.width);
    case 7: return NumberPiece("Amount=", "%.1f", c.amount);
    case 8: return NumberPiece("Tailing=", "%.1f", c.tailing);
    case 9: std::snprintf(buf, sizeof buf, "Index=%ld", static_cast<long>(c.index)); break;
    case 10: std::snprintf(buf, sizeof buf, "Models=%s", c.models); break;
    default: break;
  }
  return buf;
}

}  // namespace

// Builds one text for each deconvolution component, read through the component reader's ordinal
// exports. The library is freed and the reader closed on every path that returns normally. A
// failed read discards the whole record.
STRUCT_ANNOTATIONS* OPLOT_CreateELUAnnotationStrings(SVW_OVERLAY* overlay, int16_t slot, int16_t useProcessed,
                                                     const STRUCT_AMDIS_ANNOTATIONS* prefs, int16_t lineWidth,
                                                     int16_t /*ignored*/) {
  try {
    if (!overlay || !prefs || !OverlaySlotIndex(slot)) return nullptr;
    // Used only when the preferences show components and name at least one item.
    if (!prefs->show || !prefs->useELU || !prefs->itemCount1) return nullptr;
    OVERLAY_SLOT& s = overlay->slots[slot];
    const STRUCT_WORK_FILE* wf = s.workFile;
    if (!wf || !(wf->centroid || (wf->sectioned && wf->timeTagged) || wf->directHeader)) return nullptr;
    // The component reader is reached through its ordinals.
    char folder[MAX_PATH + 1] = {};
    // Without a program directory, the bare file name is loaded.
    if (!GetProgramDirectory(folder)) folder[0] = 0;
    std::string path = folder;
    if (!path.empty()) path += '\\';
    path += "Fandor.dll";
    HMODULE fandor = LoadLibraryA(path.c_str());
    if (!fandor) return nullptr;
    auto open = ProcAs<BOOL (*)(const char*)>(GetProcAddress(fandor, MAKEINTRESOURCEA(712)));
    auto count = ProcAs<int32_t (*)()>(GetProcAddress(fandor, MAKEINTRESOURCEA(718)));
    auto next = ProcAs<BOOL (*)(ELU_COMPONENT*)>(GetProcAddress(fandor, MAKEINTRESOURCEA(700)));
    auto close = ProcAs<void (*)()>(GetProcAddress(fandor, MAKEINTRESOURCEA(701)));
    STRUCT_ANNOTATIONS* record = nullptr;
    // All four exports must be found and the reader must open the data file before anything is
    // read.
    if (open && count && next && close && open(wf->filePath)) {
      const int32_t n = count();
      char eluPath[MAX_PATH + 1] = {};
      std::string elu = wf->filePath;
      const size_t slash = elu.find_last_of("\\/:"), dot = elu.find_last_of('.');
      // Only a dot after the last separator counts as an extension. So "C:\run\s1.kms" becomes
      // "C:\run\s1.ELU", while "C:\run\a.d\x" becomes "C:\run\a.d\x.ELU".
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) elu.resize(dot);
      elu += ".ELU";
      std::memcpy(eluPath, elu.c_str(), std::min<size_t>(elu.size(), MAX_PATH));
      FILETIME written{};
      // The component file's last-write time is stamped; if it cannot be read, no record is made.
      if (n > 0 && n <= 65535 && LastWriteTime(eluPath, &written)) {
        const uint32_t entries = static_cast<uint32_t>(n);
        const int16_t textLength = prefs->textSize > 0 ? prefs->textSize : 300;
        record = NewRecord(entries, textLength, 10);
        if (record) {
          StampSource(record, wf, entries, &written);
          TakeSlotTrace(record, s);
          // The item count is clamped to 0..11.
          const int items = std::max(0, std::min<int>(prefs->itemCount1, 11));
          for (uint32_t i = 0; i < entries && record; ++i) {
            ELU_COMPONENT c{};
            if (!next(&c)) {
              OPLOT_FreeAnnotationStrings(record);
              record = nullptr;
              break;
            }
            std::vector<Piece> pieces;
            for (int k = 0; k < items; ++k) pieces.push_back({prefs->items1[k], ComponentPiece(prefs->items1[k], c)});
            // The line width alone breaks the lines: no name item here.
            StoreText(record, c.time, -1.0,
                      kelt::annotations::JoinPieces(pieces, prefs->marker.angle, lineWidth, 0, -1));
          }
        }
      }
      // The reader is closed whenever it was opened, even when no record was made.
      close();
    }
    FreeLibrary(fandor);
    if (record) OPLOT_InitAnnotationPlotValues(overlay, record, slot, useProcessed, 1);
    return record;
  } catch (...) {
    return nullptr;
  }
}

// Fills values[i] with the trace's value at times[i] and then records which trace and time span
// the values belong to. Unless force is set, a record already made for the same kind and lists is
// left as it is when it covers the whole file or the current view.
void OPLOT_InitAnnotationPlotValues(SVW_OVERLAY* overlay, STRUCT_ANNOTATIONS* record, int16_t slot,
                                    int16_t useProcessed, int16_t force) {
  if (!record || !OverlaySlotPresent(overlay, slot)) return;
  OVERLAY_SLOT& s = overlay->slots[slot];
  const STRUCT_NE_DATA_POINTS* trace = s.trace;
  if (!trace) return;
  if (!force && record->plotKind == s.plotKind && std::memcmp(&record->chanList, &s.chanList, sizeof s.chanList) == 0 &&
      std::memcmp(&record->massList, &s.massList, sizeof s.massList) == 0) {
    const bool whole = s.workFile && record->valuesFrom == s.workFile->startTime &&
                       record->valuesTo == s.workFile->endTime;
    const bool inside = overlay->tail.viewStart >= record->valuesFrom && overlay->tail.viewEnd <= record->valuesTo;
    // The values are computed again only when the trace differs, or when the view goes past the
    // span they were taken over.
    if (whole || inside) return;
  }
  const STRUCT_NE_POINT_BLOCK* block =
      useProcessed && trace->filtered && trace->filteredCount ? trace->filtered : trace->points;
  const uint32_t n = block == trace->filtered ? trace->filteredCount : trace->pointCount;
  if (!block || n == 0) return;
  for (int i = 0; i < record->count; ++i) {
    const double t = record->times[i];
    double v = 0.0;
    // Searches for the first point at or after t. An exact time takes that point's value;
    // otherwise the value is interpolated from the point before. Example: (1.0, 100) and (2.0,
    // 300) at t = 1.5 give 100 + 200 * 0.5 = 200. A time before the first point or after the last
    // gets 0.
    for (uint32_t k = 0; k < n; ++k) {
      const double pt = NePointAt(block, k)->time;
      if (pt < t) continue;
      if (pt == t) {
        v = NePointValue(block, k);
      } else if (k > 0) {
        const double t0 = NePointAt(block, k - 1)->time, v0 = NePointValue(block, k - 1);
        // Two points at the same time would divide by zero, so the later value is taken instead.
        v = pt == t0 ? NePointValue(block, k) : v0 + (NePointValue(block, k) - v0) * (t - t0) / (pt - t0);
      }
      break;
    }
    record->values[i] = v;
  }
  record->plotKind = s.plotKind;
  record->massList = s.massList;
  record->chanList = s.chanList;
  // The span is that of the block used, so a later non-forced call compares the view against it.
  record->valuesFrom = NePointAt(block, 0)->time;
  record->valuesTo = NePointAt(block, n - 1)->time;
}

// Null records and null arrays are both skipped, so a half-built record from NewRecord can be
// passed in.
void OPLOT_FreeAnnotationStrings(STRUCT_ANNOTATIONS* record) {
  if (!record) return;
  if (record->times) FreeBlock(record->times);
  if (record->values) FreeBlock(record->values);
  if (record->texts) FreeBlock(record->texts);
  if (record->amounts) FreeBlock(record->amounts);
  FreeBlock(record);
}

// records must hold OVERLAY_SLOTS entries. Each entry is set to null after being freed, so a
// second call frees nothing twice.
void OPLOT_FreeAllAnnotations(STRUCT_ANNOTATIONS** records) {
  if (!records) return;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    OPLOT_FreeAnnotationStrings(records[i]);
    records[i] = nullptr;
  }
}
