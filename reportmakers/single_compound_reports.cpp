// The single-compound report makers and their page makers.
#include "reportmakers/single_compound_reports.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "common/number_format.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "common/results_facts.h"
#include "common/scan_fun_info.h"
#include "common/work_file.h"
#include "holbrin/dh_records.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "reportmakers/compound_pages.h"
#include "reportmakers/report_format_section.h"
#include "reportpages/report_output.h"
#include "reportpages/single_file_header.h"

namespace {

namespace r = kelt::reports;

// Byte offsets within the report-format buffer that MakeReport fills, where the settings block and
// the format block passed to the page makers begin; both point into that buffer, so they must stay
// below sizeof(STRUCT_REPORT_FORMAT).
constexpr uint32_t kSettingsAt = 2, kFormatBlockAt = 1607;

// Chooses which of the three page makers MakeReport calls; each public report maker below passes
// its own kind.
enum class PageKind { Target, IonRatio, Unidentified };

// Deleter for the unique_ptr in MakeReport, so the work-file struct goes through
// FreeWorkFileStruct on every return, early or by exception.
struct WorkFileFree {
  void operator()(STRUCT_WORK_FILE* wf) const { FreeWorkFileStruct(wf); }
};

// 1 the index is of the kind, 0 not, -1 the results could not be read.
using IndexCheck = int32_t (*)(const char*, int16_t);

// Runs the shared steps in order: check the index kind, read the stored report format or fall back
// to defaults, open the work file, read the result step, read the scan function list, then call
// the page maker for kind. It returns that maker's result, or 0 if any step before it stops. A
// null check (the ion-ratio report) skips the kind test.
int32_t MakeReport(PageKind kind, IndexCheck check, const char* methodSource, const char* sectionName,
                   const char* dataFile, int16_t index, char* reportsFile, STRUCT_REPORT_PREFS* prefs,
                   const char* titleName, uint16_t value8, uint16_t value9) {
  // Any exception, std::bad_alloc from the vectors included, becomes a 0 result instead of leaving
  // this function.
  try {
    // An index of another kind and results that could not be read both
    // end here with no report.
    if (!dataFile || (check && check(dataFile, index) != 1)) return 0;
    // One whole report format; the settings and format pointers taken below point into it, so it
    // must outlive the page-maker call.
    std::vector<uint8_t> method(sizeof(STRUCT_REPORT_FORMAT), 0);
    // A stored format that could not be read is no format missing: no report on the defaults.
    const int32_t stored = ReadReportFormatEx(methodSource, sectionName, method.data());
    // A positive result uses the stored format; 0 means none is stored and the defaults are
    // written instead, and a reset that fails also gives no report.
    if (stored < 0 || (stored == 0 && !ResetReportFormat(method.data()))) return 0;
    std::unique_ptr<STRUCT_WORK_FILE, WorkFileFree> wf(MakeWorkFileStruct(dataFile, 0));
    if (!wf) return 0;
    std::vector<uint8_t> step(r::kResultStepSize);
    // No such step and a step that could not be read both end here with no report.
    if (index < 0 || RPTS_ReadResultStepEx(wf->filePath, uint16_t(index), step.data()) <= 0) return 0;
    int16_t count = 0;
    STRUCT_SCAN_FUN_INFO* functions = nullptr;
    // Scan information that could not be read is no file without any.
    if (PD_ReadScanFunInfoForDataFile(wf.get(), 0, &functions, &count) == SCAN_FUN_INFO_FAILED) return 0;
    // One timestamp is taken so every page of this report carries the same time.
    const int32_t now = GetCurrentDateTime();
    const void* settings = method.data() + kSettingsAt;
    const void* format = method.data() + kFormatBlockAt;
    // A null list or a count of 0 or below is passed as zero functions; for example, a count of -1
    // gives 0, not 65535.
    const uint16_t n = uint16_t(functions && count > 0 ? count : 0);
    int32_t made = 0;
    uint16_t pages = 0;
    // Each maker starts at page 1; the target and unidentified makers also report their page count
    // through pages.
    switch (kind) {
      case PageKind::Target:
        made = RPTS_TargetCompoundPages(step.data(), format, settings, wf.get(), functions, n, index, reportsFile,
                                        prefs, now, 1, titleName, value8, value9, &pages);
        break;
      case PageKind::IonRatio:
        made = RPTS_IonRatioCompoundPages(step.data(), format, settings, wf.get(), functions, n, index, reportsFile,
                                          prefs, now, 1, titleName, value8, value9);
        break;
      case PageKind::Unidentified:
        made = RPTS_UnidentifiedCompoundPages(step.data(), format, settings, wf.get(), functions, n, index,
                                              reportsFile, prefs, now, 1, titleName, value8, value9, &pages);
        break;
    }
    if (functions) FreeBlock(functions);
    return made;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// One result's pages come from the same page makers as the reports of all
// compounds of a file.
int32_t RPTS_TargetCompoundPages(const void* step, const void* definition, const void* settings, STRUCT_WORK_FILE* workFile,
                                 STRUCT_SCAN_FUN_INFO* scanFunctions, uint16_t scanFunctionCount, int16_t index,
                                 char* reportsFile, STRUCT_REPORT_PREFS* prefs, int32_t dateTime, int16_t firstPage,
                                 const char* titleName, uint16_t value8, uint16_t value9, uint16_t* pages) {
  // The page count is cleared first, so a caller sees 0 pages when the index is rejected.
  if (pages) *pages = 0;
  // Rejected before the uint16_t conversion below, which would turn a negative index into a large
  // step number.
  if (index < 0) return 0;
  return RPTS_MakeTargetCompoundPage(step, definition, settings, workFile, scanFunctions, int16_t(scanFunctionCount),
                                     uint16_t(index), reportsFile, prefs, uint32_t(dateTime), uint16_t(firstPage),
                                     titleName, int16_t(value8), int16_t(value9), pages);
}

// Same as the target form, but this maker reports no page count.
int32_t RPTS_IonRatioCompoundPages(const void* step, const void* definition, const void* settings, STRUCT_WORK_FILE* workFile,
                                   STRUCT_SCAN_FUN_INFO* scanFunctions, uint16_t scanFunctionCount, int16_t index,
                                   char* reportsFile, STRUCT_REPORT_PREFS* prefs, int32_t dateTime, int16_t firstPage,
                                   const char* titleName, uint16_t value8, uint16_t value9) {
  if (index < 0) return 0;
  return RPTS_MakeIonRatioCompoundPage(step, definition, settings, workFile, scanFunctions,
                                       int16_t(scanFunctionCount), uint16_t(index), reportsFile, prefs,
                                       uint32_t(dateTime), uint16_t(firstPage), titleName, int16_t(value8),
                                       int16_t(value9));
}

// Same shape as the target form: the page count is cleared, then a negative index gives 0 before
// the call.
int32_t RPTS_UnidentifiedCompoundPages(const void* step, const void* definition, const void* settings,
                                       STRUCT_WORK_FILE* workFile, STRUCT_SCAN_FUN_INFO* scanFunctions,
                                       uint16_t scanFunctionCount, int16_t index, char* reportsFile,
                                       STRUCT_REPORT_PREFS* prefs, int32_t dateTime, int16_t firstPage,
                                       const char* titleName, uint16_t value8, uint16_t value9, uint16_t* pages) {
  if (pages) *pages = 0;
  if (index < 0) return 0;
  return RPTS_MakeUnidentifiedCompoundPage(step, definition, settings, workFile, scanFunctions,
                                           int16_t(scanFunctionCount), uint16_t(index), reportsFile, prefs,
                                           uint32_t(dateTime), uint16_t(firstPage), titleName, int16_t(value8),
                                           int16_t(value9), pages);
}

// Only an index that RPTS_IsTargetStepIndexEx confirms as a target step gives a report; another
// kind or unreadable results give 0.
int32_t RPTS_MakeTargetCompoundReport(const char* methodSource, const char* sectionName, const char* dataFile,
                                      int16_t index, char* reportsFile, STRUCT_REPORT_PREFS* prefs,
                                      const char* titleName, uint16_t value8, uint16_t value9) {
  return MakeReport(PageKind::Target, RPTS_IsTargetStepIndexEx, methodSource, sectionName, dataFile, index,
                    reportsFile, prefs, titleName, value8, value9);
}

// No kind check is made: any index whose result step can be read is reported.
int32_t RPTS_MakeIonRatioCompoundReport(const char* methodSource, const char* sectionName, const char* dataFile,
                                        int16_t index, char* reportsFile, STRUCT_REPORT_PREFS* prefs,
                                        const char* titleName, uint16_t value8, uint16_t value9) {
  return MakeReport(PageKind::IonRatio, nullptr, methodSource, sectionName, dataFile, index, reportsFile, prefs,
                    titleName, value8, value9);
}

// Only an index that RPTS_IsUnidentifiedStepIndexEx confirms gives a report; another kind or
// unreadable results give 0.
int32_t RPTS_MakeUnidentifiedCompoundReport(const char* methodSource, const char* sectionName, const char* dataFile,
                                            int16_t index, char* reportsFile, STRUCT_REPORT_PREFS* prefs,
                                            const char* titleName, uint16_t value8, uint16_t value9) {
  return MakeReport(PageKind::Unidentified, RPTS_IsUnidentifiedStepIndexEx, methodSource, sectionName, dataFile, index,
                    reportsFile, prefs, titleName, value8, value9);
}
