// The quantitated sample's compound pages with their graphics, the
// engine's summary of the batch (pages and export) and the sample report
// as a separated text file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "common/work_file.h"
#include "holbrin/dh_records.h"
#include "holbrin/holbrin.h"
#include "host/page_checks.h"
#include "host/report_printing.h"
#include "fixtures/msfixtures.h"
#include "quant/summary_reports.h"
#include "reportmakers/compound_makers.h"
#include "reportmakers/report_format_section.h"
#include "reportmakers/sample_report_files.h"
#include "reportmakers/single_compound_reports.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

constexpr char kFolder[] = "C:\\Workstation\\Quant";
constexpr char kSample[] = "C:\\Workstation\\Quant\\sample.kms";
constexpr char kMethod[] = "C:\\Workstation\\Quant\\calibrated.mth";
constexpr char kBatch[] = "C:\\Workstation\\Quant\\batch.seq";
constexpr char kReports[] = "C:\\Workstation\\Reports\\compound-report.msr";
constexpr char kPdf[] = "C:\\Workstation\\Reports\\compound-report.pdf";
constexpr char kPng[] = "C:\\Workstation\\Reports\\compound-report-page1.png";
constexpr char kSummary[] = "C:\\Workstation\\Reports\\summary.msr";
constexpr char kSummaryPdf[] = "C:\\Workstation\\Reports\\summary.pdf";
constexpr char kSummaryText[] = "C:\\Workstation\\Reports\\summary.txt";
constexpr char kChartsPng[] = "C:\\Workstation\\Reports\\control-charts.png";
constexpr char kEngineSummary[] = "C:\\Workstation\\Reports\\summary-engine.msr";
constexpr char kEngineSummaryPdf[] = "C:\\Workstation\\Reports\\summary-engine.pdf";
constexpr char kSummaryCsv[] = "C:\\Workstation\\Reports\\summary.csv";
constexpr char kSampleCsv[] = "C:\\Workstation\\Reports\\sample-report.csv";

// The whole of a file as the platform reads it; false when it cannot be.
bool ReadAll(const std::string& path, std::string* bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char chunk[8192];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0) bytes->append(chunk, got);
  CloseReadHandle(h);
  return ok;
}

// The method's report format with the pages' graphics, the sample file's
// result groups and the summary's choices set.
bool WriteFormat(const char* section) {
  STRUCT_REPORT_FORMAT f{};
  // One stored that could not be read is never written over with defaults.
  const int32_t stored = ReadReportFormatEx(kMethod, section, &f);
  if (stored < 0) {
    std::fprintf(stderr, "kelt_host: the report format of %s could not be read\n", kMethod);
    return false;
  }
  if (stored == 0 && !ResetReportFormat(&f)) return false;
  RPT_COMPOUND_DEFINITION& compound = f.compound;
  // Target pages: the total-ion trace (with its background marks) and the
  // qualifier ions on the left, the sample spectrum and the sample minus the
  // method's reference on the right (two rows, so that they fit under the
  // criteria); segment line.
  const int16_t target[6] = {2, 4, 0, 5, 8, 0};
  for (int i = 0; i < 6; ++i) compound.targetSpectra[i] = target[i];
  compound.targetSegmentLine = 1;
  // Peaks outside the method: their trace and the standard's, the sample
  // spectrum, the first match and the sample minus it.
  const int16_t unknown[6] = {2, 3, 0, 5, 9, 12};
  for (int i = 0; i < 6; ++i) compound.unknownSpectraSearched[i] = unknown[i];
  compound.unknownSegmentLine = 1;
  // Sample report file: every result group, comma-separated.
  f.exportKind = 0;
  const uint16_t everyGroup = 0x3F;
  std::memcpy(reinterpret_cast<uint8_t*>(&f) + REPORT_FORMAT_GROUP_MASK, &everyGroup, sizeof everyGroup);
  // Target pages: the compound as rows of label and value (the sample
  // report file reads this style as its detail selector).
  compound.pageStyle = 3;
  PutColumns(compound.targetColumns, 0,
             {1, 3, 56, 19, 2, 12, 29, 5, 6, 7, 8, 18, 28, 27, 41, 33, 16, 46, 4, 35});
  // Summary and control charts: pages and exports, grouped by compound and
  // run type, with statistics; the charts follow the retention times within two
  // standard deviations of their average, eight to a page (the batch's seven compounds on one).
  f.summaryReport = f.summaryExport = f.chartReport = f.chartExport = 1;
  std::memset(f.chartTitle, 0, sizeof f.chartTitle);
  std::snprintf(f.chartTitle, sizeof f.chartTitle, "%s", "Retention times (min) of the batch");
  f.chartValue = 0;
  f.chartLimits = 0;
  f.chartsPerPage = 8;
  for (int k = 0; k < 3; ++k) f.includeCalculation[k] = 1;
  f.groupKey = 0;
  f.subgroupKey = 1;
  f.orderKey = 2;
  f.keyLength = 12;
  // Grouped by compound and run type: the calibration runs' response
  // factors and the samples' amounts are never averaged together.
  f.summaryDepth = 1;
  std::memset(f.summaryTitle, 0, sizeof f.summaryTitle);
  std::snprintf(f.summaryTitle, sizeof f.summaryTitle, "%s", "Batch of the calibrated method");
  for (int k = 0; k < 4; ++k) f.statistics[k] = 1;
  return WriteReportFormat(kMethod, section, &f) != 0;
}

// One page per target compound (its rows of label and value, its graphics),
// then the ion-ratio page of each compound with qualifier ions.
bool CompoundPages(const char* section, STRUCT_REPORT_PREFS* prefs) {
  if (!demo::RemoveOld(kReports, "the compound pages")) return false;
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kReports);
  bool made = RPTS_MakeTargetCompoundReports(kMethod, section, kSample, reports, prefs, 0, 0, nullptr, 0, 0) != 0;
  const int32_t targets = MSR_GetPageCount(kReports);
  STRUCT_REPORT_FORMAT f{};
  made = made && ReadReportFormat(kMethod, section, &f);
  if (made) {
    f.compound.pageStyle = 2;  // ion-ratio pages
    made = WriteReportFormat(kMethod, section, &f) &&
           RPTS_MakeTargetCompoundReports(kMethod, section, kSample, reports, prefs, 0, 0, nullptr, 0, 0);
    f.compound.pageStyle = 3;
    made = WriteReportFormat(kMethod, section, &f) && made;
  }
  if (!made) return demo::NotWritten(kReports, "the compound pages");
  const int32_t count = MSR_GetPageCount(kReports);
  std::printf("  %d target compound page(s) and %d ion-ratio page(s) in %s\n", int(targets), int(count - targets),
              kReports);
  return page_checks::CriteriaPages(kReports) && page_checks::SegmentLines(kReports) &&
         page_checks::DifferenceTitles(kReports) && PrintReports(kReports, count, prefs, kPdf) &&
         DrawFirstPage(kReports, kPng);
}

bool Summary(const char* section, STRUCT_REPORT_PREFS* prefs) {
  std::vector<std::string> files;
  for (int l = 1; l <= 3; ++l) files.push_back(std::string(kFolder) + "\\cal" + std::to_string(l) + ".kms");
  files.push_back(kSample);
  if (!msfix::WriteRecalcFile(kBatch, files)) return demo::NotWritten(kBatch, "the batch");
  STRUCT_REPORT_FORMAT f{};
  // The summary's text files are tab-separated; the method keeps its
  // comma for the sample report file.
  if (!ReadReportFormat(kMethod, section, &f)) {
    std::fprintf(stderr, "kelt_host: %s holds no report format %s\n", kMethod, section);
    return false;
  }
  f.exportKind = 1;
  if (!WriteReportFormat(kBatch, section, &f)) return demo::NotWritten(kBatch, "its report format");
  if (!WriteReportFormat(kMethod, section, &f)) return demo::NotWritten(kMethod, "its report format");
  const std::string summaryText = std::string(kFolder) + "\\batch-MSSum.txt";
  const std::string chartText = std::string(kFolder) + "\\batch-MSChart.txt";
  if (!demo::RemoveOld(kSummary, "the engine's summary") || !demo::RemoveOld(summaryText, "the engine's summary export") ||
      !demo::RemoveOld(chartText, "the engine's chart export"))
    return false;
  char name[MAX_PATH] = {};
  std::snprintf(name, sizeof name, "%s", kSummary);
  // The summary groups by compound and run type; the charts, whose headings
  // name only the key of their group, follow each compound's retention times
  // over all its runs, grouped by compound alone, after the summary's pages.
  auto generate = [&](bool summary, bool charts, int16_t depth) {
    f.summaryReport = f.summaryExport = summary;
    f.chartReport = f.chartExport = charts;
    f.summaryDepth = depth;
    return WriteReportFormat(kBatch, section, &f) && WriteReportFormat(kMethod, section, &f) &&
           MORVEX_Ex_GenerateSummaryReport(kBatch, 0, int32_t(files.size()) - 1, kMethod, 0, name, prefs, 0, 0, 0,
                                           0) != 0;
  };
  const bool made = generate(true, false, 1) && generate(false, true, 0);
  f.summaryReport = f.summaryExport = 1;
  f.summaryDepth = 1;
  f.exportKind = 0;
  if (!WriteReportFormat(kMethod, section, &f)) return demo::NotWritten(kMethod, "its report format");
  if (!made) return demo::NotWritten(kSummary, "the engine's summary");
  // summary.txt: the summary's columns, then the charts' data, replacing
  // the file through the platform like every other output.
  std::string text;
  if (!ReadAll(summaryText, &text)) return demo::NotWritten(summaryText, "the engine's summary export");
  if (!ReadAll(chartText, &text)) return demo::NotWritten(chartText, "the engine's chart export");
  if (const DWORD error = win::files::ReplaceFileContents(kSummaryText, text.data(), text.size()))
    return demo::NotWritten(kSummaryText, "the summary as text", error);
  const int32_t pages = MSR_GetPageCount(kSummary);
  std::printf("  summary and control charts: %d page(s); text %s (%s)\n", int(pages), kSummaryText,
              win::paths::ToHost(kSummaryText).c_str());
  // The last page holds the control charts.
  if (!page_checks::Summary(kSummary) || !PrintReports(kSummary, pages, prefs, kSummaryPdf)) return false;
  // The charts' page of 140 columns, drawn large enough for its small
  // scale font to be read on screen.
  if (!PagePng(kSummary, pages - 1, kChartsPng, 150)) return demo::NotWritten(kChartsPng, "the control charts page");

  // The engine's summary alone, without charts, exported comma-separated.
  f.chartReport = f.chartExport = 0;
  if (!WriteReportFormat(kBatch, section, &f)) return demo::NotWritten(kBatch, "its report format");
  if (!WriteReportFormat(kMethod, section, &f)) return demo::NotWritten(kMethod, "its report format");
  const std::string exported = std::string(kFolder) + "\\batch-MSSum.csv";
  if (!demo::RemoveOld(exported, "the engine's summary export") || !demo::RemoveOld(kEngineSummary, "the engine's summary"))
    return false;
  std::snprintf(name, sizeof name, "%s", kEngineSummary);
  const bool alone =
      MORVEX_Ex_GenerateSummaryReport(kBatch, 0, int32_t(files.size()) - 1, kMethod, 0, name, prefs, 0, 0, 0, 0) != 0;
  f.chartReport = f.chartExport = 1;
  if (!WriteReportFormat(kMethod, section, &f)) return demo::NotWritten(kMethod, "its report format");
  if (!alone) return demo::NotWritten(kEngineSummary, "the engine's summary");
  if (GetFileAttributesA(exported.c_str()) == INVALID_FILE_ATTRIBUTES)
    return demo::NotWritten(exported, "the engine's summary export");
  if (!MoveFileExA(exported.c_str(), kSummaryCsv, MOVEFILE_REPLACE_EXISTING))
    return demo::NotWritten(kSummaryCsv, "the summary export");
  std::printf("  summary export: %s (%s)\n", kSummaryCsv, win::paths::ToHost(kSummaryCsv).c_str());
  return page_checks::Summary(kEngineSummary) &&
         PrintReports(kEngineSummary, MSR_GetPageCount(kEngineSummary), prefs, kEngineSummaryPdf);
}

}  // namespace

// After the quantitation demo: 0 when every file was written.
int ReportFilesDemo() {
  std::printf("\nCompound pages, batch summary and report files of %s:\n", kSample);
  char section[32] = {};
  if (!KELT_GetMSReportsMethodSectionFromKMSFile(kSample, section)) {
    std::fprintf(stderr, "kelt_host: %s names no report format\n", kSample);
    return 1;
  }
  if (!WriteFormat(section)) {
    demo::NotWritten(kMethod, "its report format");
    return 1;
  }
  CreateDirectoryA("C:\\Workstation\\Reports", nullptr);
  WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                             GetWorkstationIniPath());
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  bool ok = CompoundPages(section, &prefs);
  ok = Summary(section, &prefs) && ok;
  char out[MAX_PATH] = {};
  std::snprintf(out, sizeof out, "%s", kSampleCsv);
  if (RPTS_MakeSampleReportASCIIFile(kMethod, section, kSample, out, nullptr, 0, 0)) {
    std::printf("  sample report file: %s (%s)\n", kSampleCsv, win::paths::ToHost(kSampleCsv).c_str());
  } else {
    ok = demo::NotWritten(kSampleCsv, "the sample report file");
  }
  return ok ? 0 : 1;
}
