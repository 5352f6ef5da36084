// The demo's data-file log: a sample run with an acquisition log, its log
// written as a text file, and the file's first lines shown.
#include <cstdio>
#include <string>

#include "common/log_text_files.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "win/win_kernel.h"

namespace {

// The run file that WriteMsDataFile makes and AddAcquisitionLog then gives a "LogFile" section;
// both steps must name the same file.
constexpr char kRunPath[] = "C:\\Workstation\\sample-run.kms";
constexpr char kLogPath[] = "C:\\TEMP\\sample-run-log.txt";

// A small acquisition log of 64-byte records (text from byte 2).
bool AddAcquisitionLog() {
  // Each string becomes one 64-byte record with its text starting at byte 2, so a line may hold at
  // most 62 characters; a longer one would make its record grow past 64 bytes.
  const char* lines[] = {"Acquisition log",       "File names",   "  Method   SAMPLE.MTH", "End",
                         "Acquire segment #1",    "Scan mode  Full scan", "IPM type  EI+", "End",
                         "Acquire segment #2",    "Scan mode  SIM", "IPM type  EI+", "End"};
  std::string bytes;
  for (const char* l : lines) {
    // A record is 64 spaces with its first two bytes zeroed; for example, "End" gives bytes 0 and
    // 1 as zero, "End" in bytes 2 to 4, and spaces to byte 63, and the twelve lines make 768
    // bytes.
    std::string r(64, ' ');
    r[0] = r[1] = 0;
    r.replace(2, std::string(l).size(), l);
    bytes += r;
  }
  // The section is written only while the claim on the run file is held; without it, the log is
  // not added and the step fails.
  const orvik::FileClaim claim(kRunPath);
  if (!claim.held()) return false;
  HSECTION s = CreateSection(kRunPath, "LogFile", nullptr);
  if (!s) return false;
  // The write counts only if every byte was written, and the section is still closed after a short
  // write.
  const bool ok = WriteSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
  return CloseSection(s) && ok;
}

}  // namespace

void ShowDataFileLog() {
  msfix::RunPlan plan;
  plan.scans = 200;
  plan.compounds = 4;
  plan.fileType = 23;
  plan.module = 1;
  plan.segments = {{1.0, 1, "Full scan"}, {1.0, 2, "SIM"}};
  // Because of the short-circuit, the log is added only to a data file that was written.
  if (!msfix::WriteMsDataFile(kRunPath, plan, nullptr) || !AddAcquisitionLog()) {
    std::fprintf(stderr, "kelt_host: cannot make %s\n", kRunPath);
    return;
  }
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kRunPath, 0);
  if (!wf) {
    std::fprintf(stderr, "kelt_host: cannot open %s\n", kRunPath);
    return;
  }
  // Value-initialised, so every option not set below is zero.
  KELT_DataFileLogOptions options{};
  options.headings = 1;
  options.notesWidth = 80;
  options.segments = 1;
  options.runLog = 1;
  if (!KELT_GetDataFileLog(kLogPath, wf, &options)) {
    std::fprintf(stderr, "kelt_host: no log written for %s\n", kRunPath);
    FreeWorkFileStruct(wf);
    return;
  }
  // The work file is freed before the log is read, because from here on only the text file on disk
  // is used.
  FreeWorkFileStruct(wf);
  std::printf("Data-file log of %s: %s\n", kRunPath, kLogPath);
  HANDLE h = CreateFileA(kLogPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // Only one read of at most 4096 bytes is made, so lines past that point, or a line cut at the
  // end of the buffer, are never shown.
  char buffer[4096];
  DWORD got = 0;
  const bool read = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0;
  CloseReadHandle(h);
  if (!read) {
    std::fprintf(stderr, "kelt_host: the log %s could not be read\n", kLogPath);
    return;
  }
  // Its first lines; a CR LF or LF CR pair ends a line.
  std::string line;
  int shown = 0;
  // Stops after 12 lines, and text after the last line end is never printed.
  for (DWORD i = 0; i < got && shown < 12; ++i) {
    const char c = buffer[i];
    if (c == '\r' || c == '\n') {
      // The second byte of a CR LF or LF CR pair is skipped, but two equal bytes count as two line
      // ends; "A\r\n\nB\n" prints "A", an empty line, then "B".
      if (i + 1 < got && (buffer[i + 1] == '\r' || buffer[i + 1] == '\n') && buffer[i + 1] != c) ++i;
      std::printf("  | %s\n", line.c_str());
      line.clear();
      ++shown;
    } else {
      line += c;
    }
  }
}
