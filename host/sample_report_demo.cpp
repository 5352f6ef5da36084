// The main job's sample report: the report maker writes the sample report
// of the quantitated sample run (its header, data-file information,
// chromatogram strips with the segment bar, the results tables and the
// run's logs) into a reports file, twice: with the fixed wide tables
// (amounts, flags, qualifier ions, group and peak totals) and with
// configurable tables of chosen columns. The file is printed to PDF, its
// pages drawn to PNG and the configurable report written as a text file;
// then the calibration block and curve pages of the calibrated method.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_printing.h"
#include "reportmakers/cal_block_report_files.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_makers.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "host/command_line.h"
#include "host/demo_pictures.h"
#include "host/page_checks.h"
#include "host/report_printing.h"
#include "win/win_file_replace.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_metafile.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

constexpr char kSample[] = "C:\\Workstation\\Quant\\sample.kms";
constexpr char kMethod[] = "C:\\Workstation\\Quant\\calibrated.mth";
constexpr char kReports[] = "C:\\Workstation\\Reports\\sample-report.msr";
constexpr char kPdf[] = "C:\\Workstation\\Reports\\sample-report.pdf";
constexpr char kText[] = "C:\\Workstation\\Reports\\sample-report.txt";
constexpr char kFixedFormat[] = "C:\\Workstation\\Reports\\fixed-tables.mth";
constexpr char kColumnFormat[] = "C:\\Workstation\\Reports\\column-tables.mth";
constexpr char kCalibration[] = "C:\\Workstation\\Reports\\calibration.msr";
constexpr char kCalibrationPng[] = "C:\\Workstation\\Reports\\calibration-curves.png";
constexpr char kCalibrationCsv[] = "C:\\Workstation\\Reports\\calibration-block.csv";

// The method's report format with its tables chosen, stored in a method
// file of its own under the same section name.
bool WriteFormatVariant(const char* method, const char* section, const char* path, bool columns) {
  using namespace kelt::reports;
  STRUCT_REPORT_FORMAT f{};
  if (!ReadReportFormat(method, section, &f)) return false;
  RPT_SAMPLE_DEFINITION& sample = f.sample;
  std::memset(sample.title, 0, sizeof sample.title);
  std::snprintf(sample.title, sizeof sample.title, "%s", columns ? "Configurable Results Tables" : "Fixed Results Tables");
  sample.tableStyle = columns ? 2 : 1;
  sample.qualifierLines = 1;
  sample.groupSummary = 1;  // and totals
  // The header counts the library-identified peaks beside the unknown
  // ones, as the unidentified table lists both.
  sample.grid[2][6] = 21;
  // The compounds and the peaks outside the method; duplicates (peaks in a
  // found compound's window) would list the compounds a second time.
  sample.kindMask = kMaskCompounds | kMaskTIC | kMaskUnknown;
  // Compounds: index, time, name, flags, area, amount and units, type,
  // expected time, S/N, with the RRT and S/N check lines. Peaks: their
  // number, time, name, area, height, amount and units, type, matches and
  // library.
  PutColumns(sample.compoundColumns, 1, {1, 2, 3, 4, 5, 6, 8, 15, 19, 29, 41, 82, 83});
  PutColumns(sample.unknownColumns, 1, {57, 2, 3, 6, 7, 8, 15, 19, 10, 9, 39, 40, 26});
  DeleteFileA(path);
  return CreateSectionFileAtPath(path, SECTION_FILE_TYPE_METHOD, 0, 1) && WriteReportFormat(path, section, &f) != 0;
}

}  // namespace

int SampleReportDemo() {
  std::printf("\nSample report of %s\n", kSample);
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kSample, 0);
  if (!wf) {
    std::fprintf(stderr, "kelt_host: %s cannot be opened; the quantitation demo makes it\n", kSample);
    return 1;
  }
  char section[80] = {};
  const bool named = BuildDHSectionName(section, "MSReportFormat2", wf->fileType, wf->module, "1") != 0;
  FreeWorkFileStruct(wf);
  if (!named) {
    std::fprintf(stderr, "kelt_host: %s names no report format\n", kSample);
    return 1;
  }
  CreateDirectoryA("C:\\Workstation\\Reports", nullptr);
  // The report printer: every printer here writes PDF on Letter paper.
  WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:", GetWorkstationIniPath());
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  prefs.spooler.marginLeft = prefs.spooler.marginRight = 5;
  prefs.spooler.marginTop = prefs.spooler.marginBottom = 4;
  DeleteFileA(kReports);
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "%s", kReports);
  // The method holds the report format the sample was quantitated with;
  // its two variants choose the fixed wide and the configurable tables.
  for (const auto& [path, columns] : {std::pair{kFixedFormat, false}, std::pair{kColumnFormat, true}})
    if (!WriteFormatVariant(kMethod, section, path, columns)) {
      demo::NotWritten(path, "a report format");
      return 1;
    }
  const size_t shown = win::script::MessageBoxLog().size();
  const uint64_t refusedInTemp = win::files::RefusedTempFolderWrites();
  for (const char* format : {kFixedFormat, kColumnFormat}) {
    const int32_t from = GetFileAttributesA(kReports) == INVALID_FILE_ATTRIBUTES ? 0 : MSR_GetPageCount(kReports);
    if (from < 0) {
      std::fprintf(stderr, "kelt_host: cannot read %s\n", kReports);
      return 1;
    }
    if (!RPTS_MakeSampleReport(format, section, kSample, name, &prefs, 0, 0, nullptr, 0, 0)) {
      demo::RepeatMessages(shown);
      demo::NotWritten(kReports, "the sample report");
      return 1;
    }
    // A report that stopped on an error ends its last page with the
    // termination line: it was not made, whatever pages it stored.
    if (!page_checks::PagesEndWell(kReports, from)) {
      demo::RepeatMessages(shown);
      // Its scratch files (the engine's chromatogram the strips take their
      // peak events from) lie in the temporary folder.
      std::string why = host::WriteRefusal(kReports);
      if (win::files::RefusedTempFolderWrites() != refusedInTemp)
        why = "a write in the temporary folder was refused" + (why.empty() ? "" : ": " + why);
      std::fprintf(stderr, "kelt_host: the sample report in %s stopped on an error (REPORT TERMINATED)%s%s\n",
                   kReports, why.empty() ? "" : ": ", why.c_str());
      return 1;
    }
  }
  if (demo::RepeatMessages(shown)) return 1;
  CRptsFileHandler* h = MSR_InitRptsFileHandler(kReports, nullptr);
  const int32_t count = MSR_GetCountOfPages(h);
  RptsPageRecord* records = count > 0 ? MSR_GetSlotRange(h, 0, count - 1) : nullptr;
  std::printf("  %s (%s), %d page%s\n", kReports, win::paths::ToHost(kReports).c_str(), count, count == 1 ? "" : "s");
  // The two reports, one after the other, each numbering its pages from 1.
  const char* const kReportNames[] = {"fixed-table report", "column-table report"};
  for (int32_t i = 0, report = -1; records && i < count; ++i) {
    if (i == 0 || records[i].pageNumber <= records[i - 1].pageNumber) ++report;
    std::printf("  %s page %d: \"%s\", %ux%u grid, %s\n", report < 2 ? kReportNames[report] : "report",
                int(records[i].pageNumber), records[i].title, unsigned(records[i].columns),
                unsigned(records[i].lines), records[i].orientation == 1 ? "landscape" : "portrait");
  }
  MSR_FreeSlotRange(records);
  MSR_FreeRptsFileHandler(h);
  if (count <= 0) {
    std::fprintf(stderr, "kelt_host: %s holds no page\n", kReports);
    return 1;
  }
  if (!page_checks::SampleReport(kReports)) return 1;
  if (!PrintReports(kReports, count, &prefs, kPdf)) return 1;
  for (int32_t i = 0; i < count; ++i) {
    const std::string png = "C:\\Workstation\\Reports\\sample-report-page" + std::to_string(i + 1) + ".png";
    if (!PagePng(kReports, i, png.c_str())) {
      demo::NotWritten(png, "a page of the sample report");
      return 1;
    }
    std::printf("  page %d: %s (%s)\n", int(i + 1), png.c_str(), win::paths::ToHost(png).c_str());
  }
  // The configurable report again, as a text file of tab-separated columns.
  if (!kelt::reports::MakeSampleReportText(kColumnFormat, section, kSample, kText, "\t", nullptr, 0, 0)) {
    demo::NotWritten(kText, "the sample report as text");
    return 1;
  }
  if (!page_checks::LibraryMatches(kText)) return 1;
  std::printf("  text file: %s (%s)\n", kText, win::paths::ToHost(kText).c_str());
  // The calibrated method's block and curve pages, drawn by the data-handling library.
  DeleteFileA(kCalibration);
  std::snprintf(name, sizeof name, "%s", kCalibration);
  const size_t before = win::script::MessageBoxLog().size();
  if (!RPTS_MakeCalBlockReports(kMethod, section, kMethod, name, 0) ||
      !RPTS_MakeCalCurveReports(kMethod, section, kMethod, name, 0)) {
    demo::RepeatMessages(before);
    demo::NotWritten(kCalibration, "the calibration reports");
    return 1;
  }
  if (demo::RepeatMessages(before)) return 1;
  const int32_t calibrationPages = MSR_GetPageCount(kCalibration);
  std::printf("  calibration reports: %s (%s), %d pages\n", kCalibration, win::paths::ToHost(kCalibration).c_str(),
              int(calibrationPages));
  if (calibrationPages < 2) {
    std::fprintf(stderr, "kelt_host: %s holds %d page(s), not the block and curve pages\n", kCalibration,
                 int(calibrationPages));
    return 1;
  }
  if (!PagePng(kCalibration, 1, kCalibrationPng)) {
    demo::NotWritten(kCalibrationPng, "a calibration page");
    return 1;
  }
  std::printf("  first curves page: %s (%s)\n", kCalibrationPng, win::paths::ToHost(kCalibrationPng).c_str());
  // The calibration block again, as a comma-separated file for a spreadsheet:
  // the fixed-tables format asks for commas (output format 0).
  STRUCT_REPORT_FORMAT format{};
  if (!ReadReportFormat(kFixedFormat, section, &format)) {
    std::fprintf(stderr, "kelt_host: %s holds no report format %s\n", kFixedFormat, section);
    return 1;
  }
  format.exportKind = 0;
  if (!WriteReportFormat(kFixedFormat, section, &format)) {
    demo::NotWritten(kFixedFormat, "its report format");
    return 1;
  }
  std::snprintf(name, sizeof name, "%s", kCalibrationCsv);
  if (!RPTS_MakeCalBlockReportsASCIIFile(kFixedFormat, section, kMethod, name)) {
    demo::NotWritten(kCalibrationCsv, "the calibration block file");
    return 1;
  }
  std::printf("  calibration block file: %s (%s)\n", kCalibrationCsv, win::paths::ToHost(kCalibrationCsv).c_str());
  return 0;
}
