// libFuzzer target over the information grid of the report-format record
// (its item codes, the sample definition's and the format's general part),
// as report_format_fuzz takes the record: the grid is written as a text
// file about a run opened once, without a fault. The reader alone, so that
// the fuzzer runs hundreds of inputs a second; report_format_fuzz makes
// the whole sample report from the same record.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/preference_records.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "reportmakers/data_file_info.h"
#include "reportmakers/report_format.h"
#include "reportpages/report_output.h"
#include "testing/fuzz_support.h"

namespace {

const char kData[] = "C:\\FUZZ\\run.kms";
const char kText[] = "C:\\FUZZ\\info.txt";

STRUCT_WORK_FILE* g_run = nullptr;

// The run, read once (the grid only reads it) and freed when the process ends.
STRUCT_WORK_FILE* Run() {
  static const bool made = [] {
    fuzz::UseOwnRoot();
    fuzz::PinNamedLibraries();
    msfix::RunPlan plan;
    plan.scans = 120;
    plan.compounds = 3;
    if (!msfix::WriteMsDataFile(kData, plan, nullptr)) return false;
    g_run = MakeWorkFileStruct(kData, 0);
    std::atexit([] { FreeWorkFileStruct(g_run); });
    return g_run != nullptr;
  }();
  fuzz::Check(made, "the run opens");
  return g_run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  STRUCT_WORK_FILE* wf = Run();
  std::vector<uint8_t> format(kelt::reports::kReportFormatSize, 0);
  std::memcpy(format.data(), data, std::min(size, format.size()));
  CReportOutput out(nullptr, nullptr, 220, 0, 0, REPORT_OUTPUT_TEXT);
  fuzz::Check(out.TextFile && out.TextFile->OpenAFile(kText, "\r\n", 1), "the text file opens");
  RPTS_WriteDataFileInfo(&out, wf, format.data() + kelt::reports::kSampleOffset, format.data() + 2, 2, 218, 1);
  (void)out.TextFile->CloseAFile();  // a text not written is no fault of the reader fuzzed
  return 0;
}

// Seeds: the default format.
extern "C" int KeltFuzzSeeds(const char* folder) {
  std::vector<uint8_t> f(kelt::reports::kReportFormatSize, 0);
  ResetReportFormat(f.data());
  fuzz::WriteBytes(std::string(folder) + "/default.bin", f.data(), f.size());
  return 0;
}
