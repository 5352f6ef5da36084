// The target-compound report of one compound of the quantitated sample:
// made through the single-compound report maker into a reports file of its
// own (data-file block, compound information, criteria tables and legend),
// then printed to target-compound.pdf.
#include <cstdio>
#include <string>
#include <cstring>
#include <vector>

#include "common/preference_records.h"
#include "orvik32/orvik32_printing.h"
#include "holbrin/holbrin.h"
#include "reportmakers/compound_makers.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_format_section.h"
#include "reportmakers/single_compound_reports.h"
#include "host/page_checks.h"
#include "host/report_printing.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

constexpr char kSample[] = "C:\\Workstation\\Quant\\sample.kms";
constexpr char kMethod[] = "C:\\Workstation\\Quant\\calibrated.mth";
constexpr char kReports[] = "C:\\Workstation\\Reports\\target-compound.msr";
constexpr char kPdf[] = "C:\\Workstation\\Reports\\target-compound.pdf";
constexpr char kPeakReports[] = "C:\\Workstation\\Reports\\unidentified-peak.msr";
constexpr char kPeakPdf[] = "C:\\Workstation\\Reports\\unidentified-peak.pdf";
constexpr char kPeakFormat[] = "C:\\Workstation\\Reports\\peak-pages.mth";
constexpr int16_t kCompound = 2;  // the second analyte of the method

}  // namespace

// After the quantitation demo: 0 when the report was made and printed.
int TargetReportDemo() {
  std::printf("\nTarget compound report of result %d of %s:\n", kCompound + 1, kSample);
  CreateDirectoryA("C:\\Workstation\\Reports", nullptr);
  DeleteFileA(kReports);
  {
    CRptsFileHandler file(nullptr);
    if (file.MakeThisNewFile(kReports) != 1) {
      std::fprintf(stderr, "kelt_host: cannot start %s\n", kReports);
      return 1;
    }
  }
  char section[32] = {};
  if (!KELT_GetMSReportsMethodSectionFromKMSFile(kSample, section)) {
    std::fprintf(stderr, "kelt_host: cannot open %s\n", kSample);
    return 1;
  }
  WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                             GetWorkstationIniPath());
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kReports);
  if (!RPTS_MakeTargetCompoundReport(kMethod, section, kSample, kCompound, reports, &prefs, nullptr, 0, 0)) {
    std::fprintf(stderr, "kelt_host: the target compound report of %s made no page\n", kSample);
    return 1;
  }
  const int32_t count = MSR_GetPageCount(kReports);
  std::printf("  %d page(s) in %s (%s)\n", int(count), kReports, win::paths::ToHost(kReports).c_str());
  if (!page_checks::CriteriaPages(kReports) || !PrintReports(kReports, count, &prefs, kPdf)) return 1;

  // The peaks outside the method, a page each: a format of their own asks
  // for the found peaks and library-searched ones (not the duplicates of
  // found compounds) and lists each peak's three hits by name, library and
  // entry with their match values.
  STRUCT_REPORT_FORMAT format{};
  if (!ReadReportFormat(kMethod, section, &format)) {
    std::fprintf(stderr, "kelt_host: cannot read the report format of %s\n", kMethod);
    return 1;
  }
  format.compound.unknownPageStyle = 1;
  PutColumns(format.compound.unknownColumns, 0,
             {57, 3, 2, 19, 25, 39, 40, 9, 10, 11, 22, 51, 52, 43, 53, 54, 6, 7, 8, 55});
  format.compound.kindMask = kelt::reports::kMaskTIC | kelt::reports::kMaskUnknown;
  DeleteFileA(kPeakFormat);
  if (!CreateSectionFileAtPath(kPeakFormat, SECTION_FILE_TYPE_METHOD, 0, 1) ||
      !WriteReportFormat(kPeakFormat, section, &format)) {
    std::fprintf(stderr, "kelt_host: cannot write %s\n", kPeakFormat);
    return 1;
  }
  DeleteFileA(kPeakReports);
  char peakReports[MAX_PATH] = {};
  std::snprintf(peakReports, sizeof peakReports, "%s", kPeakReports);
  if (!RPTS_MakeUnknownCompoundReports(kPeakFormat, section, kSample, peakReports, &prefs, 0, 0, nullptr, 0, 0)) {
    std::fprintf(stderr, "kelt_host: the unidentified peak report of %s made no page\n", kSample);
    return 1;
  }
  const int32_t peakPages = MSR_GetPageCount(kPeakReports);
  // The method's compounds, up to the first step that is not one; results
  // that could not be read are no shorter list.
  std::vector<std::string> compounds;
  for (int16_t i = 0;; ++i) {
    const int32_t target = RPTS_IsTargetStepIndexEx(kSample, i);
    if (target < 0) {
      std::fprintf(stderr, "kelt_host: the results of %s could not be read\n", kSample);
      return 1;
    }
    if (!target) break;
    compounds.push_back("Compound " + std::to_string(i + 1));
  }
  if (!page_checks::PeakPages(kPeakReports, compounds) || !page_checks::DifferenceTitles(kPeakReports)) return 1;
  const std::string what = std::to_string(peakPages) + " unidentified peak page(s) printed";
  return PrintReports(kPeakReports, peakPages, &prefs, kPeakPdf, what.c_str()) ? 0 : 1;
}
