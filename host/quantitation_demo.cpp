// The engine's one-call quantitation: a method calibrated at three levels
// by calibration runs, then a sample run quantitated against it; the
// compounds found are printed and the run's chromatogram is drawn with the
// new results written at its peaks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "fixtures/msp_library.h"
#include "host/demo_pictures.h"
#include "host/sample_overlay.h"
#include "plotengine/one_chro_overlay.h"
#include "plotengine/plot_drawing.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/result_annotations.h"
#include "plotengine/tile_texts.h"
#include "pomsel/pomsel.h"
#include "quant/peak_flags.h"
#include "quant/tests/quant_run_support.h"
#include "quorna/quorna.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_numbers.h"
#include "win/win_paths.h"
#include "win/win_user.h"

namespace {

constexpr char kFolder[] = "C:\\Workstation\\Quant";
constexpr char kMethod[] = "C:\\Workstation\\Quant\\calibrated.mth";
constexpr char kSample[] = "C:\\Workstation\\Quant\\sample.kms";
constexpr char kPlots[] = "C:\\Workstation\\Plots";
constexpr char kPicture[] = "C:\\Workstation\\Plots\\quantitated.png";

// The engine's notes and errors, printed as they come.
LRESULT CALLBACK EngineMessages(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  static const UINT error = RegisterWindowMessageA("WM_MORVEX_ERROR");
  if (msg == error) {
    std::printf("  %s:%s\n", w ? "error" : "note", reinterpret_cast<const char*>(l));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, w, l);
}

HWND MessageWindow() {
  static HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = EngineMessages;
    wc.lpszClassName = "KeltHostEngineMessages";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "KeltHostEngineMessages", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }();
  return window;
}

// The acquisition method of a written run, as the instrument stores it
// beside the scans: one record a segment, which the compound pages' segment
// line and the data-file information describe.
bool WriteAcquisitionMethod(const char* path, const msfix::RunTruth& truth, const msfix::DHTruth& method) {
  std::vector<DF_METHOD_SEGMENT> segments;
  const double dt = truth.scanTimes.size() > 1 ? truth.scanTimes[1] - truth.scanTimes[0] : 0.01;
  for (size_t i = 0; i < truth.segments.size(); ++i) {
    const msfix::SegmentTruth& t = truth.segments[i];
    DF_METHOD_SEGMENT m{};
    m.number = uint16_t(i + 1);
    m.startTime = t.startTime;
    m.endTime = t.endTime;
    m.scanFunctionCount = uint16_t(t.functions);
    m.dataKind = 1;
    std::snprintf(m.ionisation, sizeof m.ionisation, "EI+");
    std::snprintf(m.description, sizeof m.description, "Full scan %.0f-%.0f", t.lowMass, t.highMass);
    m.interScanDelay = 0.02;
    m.scanTime = 60.0 * dt - m.interScanDelay;
    m.lowMass = t.lowMass;
    m.highMass = t.highMass;
    segments.push_back(m);
  }
  return !segments.empty() &&
         WriteMethodSegments(path, method.moduleId, method.moduleAddress, segments.data(), int32_t(segments.size()));
}

const char* KindText(int32_t kind) {
  switch (kind) {
    case RESULT_KIND_IDENTIFIED: return "found";
    case RESULT_KIND_MISSING: return "missing";
    case RESULT_KIND_FAILED: return "failed";
    case RESULT_KIND_TIC: return "library";
    case RESULT_KIND_DUPLICATE: return "duplicate";
    default: return "unknown";
  }
}

// The found compound whose window holds a peak of the full chromatogram
// the engine took as that compound: half the compound's peak width on
// either side of its time, inside its integration limits; the nearest
// such compound, or none.
const STRUCT_RESULT_STEP* WindowOwner(const std::vector<STRUCT_RESULT_STEP>& steps, const STRUCT_RESULT_STEP& peak) {
  const STRUCT_RESULT_STEP* owner = nullptr;
  double best = 10000.0;
  for (const STRUCT_RESULT_STEP& c : steps) {
    if (c.kind != RESULT_KIND_IDENTIFIED && c.kind != RESULT_KIND_FAILED) continue;
    const double w = c.width / 120.0;
    const double lower = std::max(double(c.retentionTime) - w, double(c.startTime));
    const double upper = std::min(double(c.retentionTime) + w, double(c.endTime));
    const double d = std::fabs(double(peak.retentionTime) - c.retentionTime);
    if (peak.retentionTime > lower && peak.retentionTime < upper && d < best) {
      best = d;
      owner = &c;
    }
  }
  return owner;
}

// The line under the results: the method's compounds by outcome, then the
// other peaks of the full chromatogram by what the engine made of them
// (named by the library search, unknown, or lying in a found compound's
// window and taken as that compound).
std::string CountsLine(const std::vector<STRUCT_RESULT_STEP>& steps) {
  int found = 0, missing = 0, failed = 0, named = 0, unknown = 0;
  std::vector<const STRUCT_RESULT_STEP*> inWindow;
  for (const STRUCT_RESULT_STEP& s : steps) switch (s.kind) {
      case RESULT_KIND_IDENTIFIED: ++found; break;
      case RESULT_KIND_MISSING: ++missing; break;
      case RESULT_KIND_FAILED: ++failed; break;
      case RESULT_KIND_TIC: ++named; break;
      case RESULT_KIND_UNKNOWN: ++unknown; break;
      case RESULT_KIND_DUPLICATE: inWindow.push_back(&s); break;
      default: break;
    }
  char text[160];
  std::snprintf(text, sizeof text, "%d compound%s found, %d missing, %d failed", found, found == 1 ? "" : "s", missing,
                failed);
  std::string line = text;
  const int others = named + unknown + int(inWindow.size());
  if (others == 0) return line + "; no other peaks";
  std::vector<std::string> parts;
  if (named) parts.push_back(std::to_string(named) + " named by library search");
  if (unknown) parts.push_back(std::to_string(unknown) + " unknown");
  for (const STRUCT_RESULT_STEP* s : inWindow) {
    const STRUCT_RESULT_STEP* owner = WindowOwner(steps, *s);
    // The flag letter "S" marks an internal standard's step.
    const bool standard =
        owner && std::memchr(owner->flagText, 'S', strnlen(owner->flagText, sizeof owner->flagText)) != nullptr;
    const std::string whose = !owner ? "a found compound"
                              : (standard ? "the internal standard " : "") + quant_run::StepName(*owner);
    std::snprintf(text, sizeof text, "1 duplicate of %s (the peak in its window at %.3f min)", whose.c_str(),
                  double(s->retentionTime));
    parts.push_back(text);
  }
  line += "; " + std::to_string(others) + " other peak" + (others == 1 ? "" : "s") + ": ";
  for (size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
  return line;
}

// False (nothing printed) when the results cannot be read.
bool PrintResults(const char* dataFile) {
  STRUCT_RESULTS_HEADER h;
  std::vector<STRUCT_RESULT_STEP> steps;
  if (!quant_run::ReadAllSteps(dataFile, &h, &steps)) return false;
  std::printf("  %-24s %-9s %8s %12s %10s %-6s %s\n", "compound", "result", "RT min", "response", "amount", "units",
              "flags");
  // A stored value that is not a number is printed "N/A" in its column.
  auto number = [](const char* format, double v) {
    if (!win::numbers::Usable(v)) return std::string("N/A");
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::string(text);
  };
  for (const STRUCT_RESULT_STEP& s : steps) {
    const double response = h.responseBasis == 1 ? s.area : s.height;
    std::printf("  %-24.24s %-9s %8s %12s %10s %-6.6s %s\n", quant_run::StepName(s).c_str(), KindText(s.kind),
                number("%.3f", s.retentionTime).c_str(), number("%.0f", response).c_str(),
                number("%.3f", s.amount).c_str(), s.units, s.flagText);
  }
  std::printf("  %s\n", CountsLine(steps).c_str());
  return true;
}

struct OverlayFree {
  void operator()(SVW_OVERLAY* o) const {
    OPLOT_ClearOverlayStructure(o);
    FreeBlock(o);
  }
};

// The run's TIC with its new results written at its peaks.
bool DrawQuantitated(const char* dataFile) {
  CreateDirectoryA(kPlots, nullptr);
  std::unique_ptr<SVW_OVERLAY, OverlayFree> o(static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY))));
  if (!o) return false;
  o->head.displayMode = OVERLAY_MODE_STACKED;
  if (!OPLOT_AddAnyPlotToOverlayStructure(o.get(), 0, dataFile, DATA_TYPE_TIC, 0, nullptr, nullptr, nullptr, nullptr,
                                          "Counts", "", 0, 0))
    return false;
  o->head.activePlot = 0;
  OPLOT_UpdateOverlayPlots(o.get(), o->tail.homeStart, o->tail.homeEnd);
  OPLOT_SetVerticalFullScale(o.get(), 1, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 1200, 700);
  HGDIOBJ old = SelectObject(dc, bmp);
  LOGFONTA lf{};
  lf.lfHeight = -13;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  STRUCT_OPLOT_PLOT_PARAMS p;
  OPLOT_InitPlotParams(&p, 0, 0, 699, 1199, 0, int16_t(tm.tmAveCharWidth), int16_t(tm.tmHeight));
  uint32_t format[26] = {};
  STRUCT_OPLOT_DRAW_CHRO d;
  OPLOT_InitDrawChro(&d, format);
  d.drawBackground = 1;
  d.verticalScaleWidth = sample_overlay::CountScaleWidth(dc, tm);
  STRUCT_OVER_SIZES sizes;
  bool ok = OPLOT_DrawPlots(dc, &d, &p, o.get(), &sizes) != 0;
  int shown = 0;
  if (ok) {
    STRUCT_RESULT_ANNOTATIONS prefs{};
    prefs.show = 1;
    for (int k = 0; k < 5; ++k) prefs.kindFlags[k] = 1;
    prefs.itemCount = 3;
    prefs.items[0] = 0;  // name
    prefs.items[1] = 1;  // time
    prefs.items[2] = 8;  // amount
    prefs.textSize = 300;
    STRUCT_ANNOTATIONS* annotations[OVERLAY_SLOTS] = {};
    annotations[0] = OPLOT_CreateDHAnnotationStrings(o.get(), 0, 0, &prefs, 16, 1);
    int32_t left, bottom, right, top;
    CTileTextOnPlot holder;
    if (annotations[0] && holder.InitHolder() &&
        OPLOT_GetChromatogramArea(o.get(), &sizes, 0, &left, &bottom, &right, &top)) {
      STRUCT_MARKER_PARAMS marker{};
      marker.transparent = 1;
      marker.screenColor = RGB(170, 20, 20);
      marker.printColor = RGB(0, 0, 0);
      marker.font = lf;
      marker.font.lfHeight = -11;
      marker.positionMode = 1;
      marker.pointerMode = 1;
      OPLOT_AddAnnotationsToTileTextClass(&holder, 0, o.get(), &sizes, nullptr, &marker, annotations, 0, 0);
      const double low = o->tail.scales.plotLow[0], high = o->tail.scales.plotHigh[0];
      const double from = o->tail.viewStart, to = o->tail.viewEnd;
      holder.DrawTileLabels(CDC::FromHandle(dc), 0, &marker.font, from, to, low, high, (right - left) / (to - from),
                            (bottom - top) / (high - low), left, right, top, bottom);
      shown = holder.Count();
    }
    // Results just stored always give annotations: none means they could
    // not be read, and the picture without them is not the run's.
    const bool annotated = annotations[0] != nullptr;
    OPLOT_FreeAllAnnotations(annotations);
    if (!annotated) std::fprintf(stderr, "kelt_host: the result annotations could not be read; no picture made\n");
    ok = annotated && win::gdi::SaveBitmapPng(dc, kPicture);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  if (ok) std::printf("  %d result annotations; picture: %s (%s)\n", shown, kPicture, win::paths::ToHost(kPicture).c_str());
  return ok;
}

}  // namespace

namespace {

// A file's bytes; empty when it cannot be read.
std::string FileBytes(const char* path) {
  uint64_t size = 0;
  char first = 0;
  if (ReadFileStart(path, &first, 1, &size) < 0 || size == 0 || size > (256u << 20)) return {};
  std::string bytes(size_t(size), '\0');
  const int64_t n = ReadFileStart(path, bytes.data(), uint32_t(size), nullptr);
  if (n < 0) return {};
  bytes.resize(size_t(n));
  return bytes;
}

uint64_t Digest(const char* file, const char* name, bool* present) {
  uint64_t h = 1469598103934665603ull;
  *present = false;
  HSECTION s = OpenSectionReadOnly(file, name, nullptr);
  if (!s) return 0;
  *present = true;
  std::vector<uint8_t> bytes(GetSectionSize(s));
  if (!bytes.empty() && ReadSection(s, bytes.data(), uint32_t(bytes.size())) != bytes.size()) bytes.clear();
  CloseReadSection(s);
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// What a run can leave in its files, read before and after it: the
// method's compound records and the data file's three result sections.
// The engine stores each calibrated compound in the method as it goes and
// the results only at the end, so a run that fails in between leaves the
// one without the other; the host says which from the files themselves.
struct RunFiles {
  bool moduleKnown = false;  // the instrument module whose records the method holds for the run
  uint16_t moduleId = 0, moduleAddress = 0;
  bool compoundsRead = false;
  std::vector<STRUCT_DH_COMPOUND> compounds;
  bool present[3] = {};
  uint64_t digest[3] = {};
};

// The files as they stand; after a run, with the module read before it
// (the run's data file is read once more by the engine, not by the host).
RunFiles ReadRunFiles(const char* dataFile, const char* methodFile, const RunFiles* before = nullptr) {
  RunFiles f;
  if (before) {
    f.moduleKnown = before->moduleKnown;
    f.moduleId = before->moduleId;
    f.moduleAddress = before->moduleAddress;
  } else {
    // The method's data-handling records are those of the data file's
    // instrument module, as the engine opens them.
    std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE + 2 * sizeof(double));
    if (ReadMSFileInfo(dataFile, nullptr, info.data())) {
      MS_INFO_BLOCK block;
      std::memcpy(&block, info.data(), sizeof block);
      f.moduleKnown = true;
      f.moduleId = block.fileType;
      f.moduleAddress = block.module;
    }
  }
  if (f.moduleKnown)
    if (HDHTABLE t = OpenDHRecordSet(methodFile, f.moduleId, f.moduleAddress, "1")) {
      const int32_t n = CountDHRecords(t);
      f.compoundsRead = n >= 0;
      for (int32_t i = 0; i < n; ++i) {
        STRUCT_DH_COMPOUND c;
        if (!GetDHRecord(t, i, &c)) {
          f.compoundsRead = false;
          break;
        }
        f.compounds.push_back(c);
      }
      FreeDHRecordSet(t);
    }
  const char* sections[3] = {RESULTS_SECTION, QUALIFIERS_SECTION, TICS_SECTION};
  for (int i = 0; i < 3; ++i) f.digest[i] = Digest(dataFile, sections[i], &f.present[i]);
  return f;
}

// A compound's calibration: its fit, the points of its levels and their
// flags.
bool SameCalibration(const STRUCT_DH_COMPOUND& a, const STRUCT_DH_COMPOUND& b) {
  const auto* x = reinterpret_cast<const uint8_t*>(&a);
  const auto* y = reinterpret_cast<const uint8_t*>(&b);
  constexpr size_t fit = offsetof(STRUCT_DH_COMPOUND, calibrationByte52);
  constexpr size_t levelsEnd = offsetof(STRUCT_DH_COMPOUND, compoundNumber);
  constexpr size_t flags = offsetof(STRUCT_DH_COMPOUND, levelMarks);
  return std::memcmp(x + fit, y + fit, levelsEnd - fit) == 0 &&
         std::memcmp(x + flags, y + flags, sizeof a.levelMarks) == 0;
}

// Why a run failed, as far as the host can tell, and what of it was stored
// all the same: the method's calibration (a calibration run) or its
// corrected retention times, and the data file's results.
std::string WhatWasStored(const RunFiles& before, const RunFiles& after, bool calibration, const char* methodFile) {
  std::string method;   // empty: the method holds no compounds for this data file, before or after
  bool stored = false;  // some of the run is in the method
  if (before.compoundsRead && after.compoundsRead && before.compounds.size() == after.compounds.size()) {
    const size_t n = after.compounds.size();
    size_t changed = 0;
    for (size_t i = 0; i < n; ++i)
      changed += calibration ? !SameCalibration(before.compounds[i], after.compounds[i])
                             : before.compounds[i].retentionTime != after.compounds[i].retentionTime;
    stored = changed > 0;
    char text[MAX_PATH + 160];
    if (calibration && changed == 0)
      std::snprintf(text, sizeof text, "the method %s keeps its earlier calibration", methodFile);
    else if (calibration && changed == n)
      std::snprintf(text, sizeof text, "the method's calibration was stored in %s (all %zu compounds)", methodFile, n);
    else if (calibration)
      std::snprintf(text, sizeof text, "the method's calibration was stored in %s for %zu of its %zu compounds",
                    methodFile, changed, n);
    else if (changed)
      std::snprintf(text, sizeof text, "the corrected retention times of %zu compound%s were written to the method %s",
                    changed, changed == 1 ? "" : "s", methodFile);
    else
      std::snprintf(text, sizeof text, "the method %s keeps its compounds' times", methodFile);
    method = text;
  } else if (before.compoundsRead || after.compoundsRead) {
    method = std::string("whether the method ") + methodFile +
             " was changed cannot be told (its compounds cannot be read now)";
  }
  bool sameResults = true, hadResults = false;
  for (int i = 0; i < 3; ++i) {
    sameResults = sameResults && before.present[i] == after.present[i] && before.digest[i] == after.digest[i];
    hadResults = hadResults || before.present[i];
  }
  // Results that were there and cannot be opened now are not called gone.
  const std::string results = sameResults ? (hadResults ? "the data file's results were not written (its earlier "
                                                          "results stand)"
                                                        : "the data file's results were not written")
                              : after.present[0] ? "the data file's results were stored"
                                                 : "whether the data file's results were written cannot be told "
                                                   "(they cannot be read now)";
  if (method.empty()) return results;
  return method + (stored && sameResults ? ", but " : ", and ") + results;
}

}  // namespace

// Prints a data file's results (with --verbose first a digest of its three
// result sections);
// 1 when they do not hold together (counts that are not the steps, a
// qualifier record per compound step missing, a step's TIC record or hit
// that cannot be read) or the file is claimed.
int ShowResults(const std::string& dataFile) {
  const char* file = dataFile.c_str();
  char owner[200] = {};
  if (GetFileLockOwner(file, owner, sizeof owner)) {
    std::printf("claimed by %s\n", owner);
    return 1;
  }
  bool r = false, q = false, t = false;
  const uint64_t dr = Digest(file, RESULTS_SECTION, &r), dq = Digest(file, QUALIFIERS_SECTION, &q),
                 dt = Digest(file, TICS_SECTION, &t);
  // The digests tell one run's results from another's (the kill loop
  // compares them); nothing a user reads.
  if (host::Verbose())
    std::printf("sections %016llx %016llx %016llx\n", (unsigned long long)dr, (unsigned long long)dq,
                (unsigned long long)dt);
  if (!r) {
    // Results that may be there are no "no results".
    if (SectionThere(file, RESULTS_SECTION) != 0) {
      std::fprintf(stderr, "kelt_host: the results of %s could not be read\n", host::Shown(file).c_str());
      return 1;
    }
    std::printf("no results\n");
    return 0;
  }
  STRUCT_RESULTS_HEADER h;
  std::vector<STRUCT_RESULT_STEP> steps;
  if (!quant_run::ReadAllSteps(file, &h, &steps)) {
    std::fprintf(stderr, "kelt_host: the results of %s could not be read\n", host::Shown(file).c_str());
    return 1;
  }
  const int total = h.countIdentified + h.countMissing + h.countFailed + h.countTIC + h.countDuplicate + h.countUnknown;
  bool ok = total == int(steps.size());
  const int compounds = h.countIdentified + h.countMissing + h.countFailed;
  // A section there (or that may be) whose open fails could not be read:
  // never taken as "no qualifiers" or "no TIC peaks".
  const auto unread = [&](const char* section) {
    if (SectionThere(file, section) == 0) return false;
    std::fprintf(stderr, "kelt_host: the results of %s could not be read\n", host::Shown(file).c_str());
    return true;
  };
  if (HSECTION qs = OpenQualifierDataReadOnly(file)) {
    ok = ok && CountQualifierCompounds(qs) == compounds;
    CloseReadSection(qs);
  } else {
    if (unread(QUALIFIERS_SECTION)) return 1;
    ok = ok && compounds == 0;
  }
  HSECTION ts = OpenTICDataReadOnly(file);
  if (!ts && unread(TICS_SECTION)) return 1;
  if (ts) {
    for (const STRUCT_RESULT_STEP& s : steps) {
      if (s.kind < RESULT_KIND_TIC || s.ticIndex < 0 || s.ticHitOffset == 0) continue;
      STRUCT_TIC_HIT* hit = GetMatchingTICHitRecord(ts, s.ticHitOffset);
      ok = ok && hit && std::strncmp(hit->compoundName, s.name, 40) == 0;
      if (hit) FreeTICHitRecord(hit);
    }
    CloseReadSection(ts);
  }
  if (!PrintResults(file)) {
    std::fprintf(stderr, "kelt_host: the results of %s could not be read\n", host::Shown(file).c_str());
    return 1;
  }
  std::printf("%s\n", ok ? "consistent" : "INCONSISTENT");
  return ok ? 0 : 1;
}

// Quantitates a data file against a method as an analysis sample, prints
// the results and draws them. 0 when the run completed.
int QuantitateFiles(const std::string& dataFile, const std::string& methodFile) {
  std::printf("\nQuantitation of %s against %s:\n", host::Shown(dataFile).c_str(), host::Shown(methodFile).c_str());
  uint8_t options[QUANT_OPTIONS_SIZE];
  quant_run::Options(options, SAMPLE_ANALYSIS, 0);
  const std::string methodBefore = FileBytes(methodFile.c_str());
  const RunFiles before = ReadRunFiles(dataFile.c_str(), methodFile.c_str());
  if (!DoTolmarQuantitation(MessageWindow(), dataFile.c_str(), methodFile.c_str(), options)) {
    const RunFiles after = ReadRunFiles(dataFile.c_str(), methodFile.c_str(), &before);
    std::fprintf(stderr, "kelt_host: %s could not be quantitated (the engine's messages say why): %s\n",
                 host::Shown(dataFile).c_str(),
                 host::Shown(WhatWasStored(before, after, false, methodFile.c_str())).c_str());
    return 1;
  }
  // From here on the run is done and stored: a failure to show it says so.
  if (!PrintResults(dataFile.c_str())) {
    std::fprintf(stderr, "kelt_host: %s was quantitated and its results stored, but they could not be read back\n",
                 host::Shown(dataFile).c_str());
    return 1;
  }
  // A method with reference compounds takes the compounds' times the run
  // corrected by them; the next run starts from those (and finds them again).
  if (FileBytes(methodFile.c_str()) != methodBefore)
    std::printf("  method updated: corrected retention times written to %s\n", host::Shown(methodFile).c_str());
  if (!DrawQuantitated(dataFile.c_str())) {
    std::fprintf(stderr, "kelt_host: %s was quantitated and its results stored; ", host::Shown(dataFile).c_str());
    demo::NotWritten(kPicture, "the quantitated run's picture");
    return 1;
  }
  return 0;
}

// The main job's quantitation: the method, its three calibration runs and
// the sample, written anew in the workstation root.
int QuantitationDemo() {
  CreateDirectoryA(kFolder, nullptr);
  CreateDirectoryA("C:\\TEMP", nullptr);
  quant_run::Design d;
  quant_run::MethodPlan plan;
  plan.reportUnknowns = 1;
  plan.filterTenths = 5;
  plan.librarySearch = 1;
  // As a lab sets it up: the peaks of the full chromatogram that lie in a
  // found compound's window (duplicates of it) leave the unknowns, all but
  // the internal standard's own, which the engine keeps while the peaks
  // outside the method are estimated against it (in its units, not as raw
  // counts); the compounds are found by their windows and qualifier ions
  // without a spectrum match that no one runs.
  plan.removeIdentified = true;
  plan.unknownQuantKind = 0;
  plan.targetSpectrumMatch = false;
  // The calibration runs renew each compound's reference spectrum, which
  // the compound pages set beside the sample's.
  plan.rtUpdateFlags = 0x0002;
  plan.libraryFolder = kFolder;
  plan.libraryName = "compounds.msp";
  // The peaks outside the method are named by an identity search, whose
  // kind each library match of the reports shows.
  plan.searchKind = 'I';
  msfix::DHTruth method;
  if (!quant_run::WriteUncalibratedMethod(kMethod, d, plan, &method)) {
    demo::NotWritten(kMethod, "the quantitation method");
    return 1;
  }
  quant_run::SampleSpec s;
  s.amounts = {4, 9, 16, 25};
  s.drift = 0.02;
  s.otherPeaks = {7.0, 11.0};  // two peaks outside the method, for the unknown-peak reports
  msfix::RunTruth truth;
  if (!quant_accuracy::WriteSample(kSample, d, s, method, &truth) || !WriteAcquisitionMethod(kSample, truth, method)) {
    demo::NotWritten(kSample, "the sample run");
    return 1;
  }
  // The library knows the run's compounds among others.
  std::vector<msfix::MspEntryTruth> entries;
  const std::string library = std::string(kFolder) + "\\compounds.msp";
  if (!msfix::WriteMspLibrary(library, msfix::MspLibraryPlan{}, truth.compounds, &entries)) {
    demo::NotWritten(library, "the library of the run's compounds");
    return 1;
  }
  std::printf("\nCalibration of %s at three levels:\n", kMethod);
  for (size_t l = 0; l < plan.levels.size(); ++l) {
    quant_run::SampleSpec c;
    c.amounts.assign(size_t(d.analytes), plan.levels[l]);
    c.noiseSeed = 100 + uint32_t(l);
    const std::string path = std::string(kFolder) + "\\cal" + std::to_string(l + 1) + ".kms";
    if (!quant_accuracy::WriteSample(path.c_str(), d, c, method, nullptr)) {
      demo::NotWritten(path, "a calibration run");
      return 1;
    }
    const RunFiles before = ReadRunFiles(path.c_str(), kMethod);
    if (!quant_run::Quantitate(MessageWindow(), path.c_str(), kMethod, SAMPLE_CALIBRATION, int16_t(l))) {
      const RunFiles after = ReadRunFiles(path.c_str(), kMethod, &before);
      std::fprintf(stderr, "kelt_host: the calibration run %s failed (the engine's messages say why): %s\n",
                   path.c_str(), WhatWasStored(before, after, true, kMethod).c_str());
      return 1;
    }
    std::printf("  level %zu: %s, analytes at %.1f\n", l + 1, path.c_str(), plan.levels[l]);
  }
  std::printf("  the sample holds");
  for (size_t a = 0; a < s.amounts.size(); ++a)
    std::printf(" %s %.1f%s", method.compounds[a + 1].name.c_str(), s.amounts[a], a + 1 < s.amounts.size() ? "," : "\n");
  return QuantitateFiles(kSample, kMethod);
}
