// libFuzzer target over the results header that the data-file open dialog
// and the file summaries read their result counts from: the input is the
// "MSResults:h4" section of a data file. Whatever it holds, the counts are
// read or refused without reading past what the section has.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/work_file.h"
#include "dialogs/data_file_open_dialog.h"
#include "orvik32/orvik32.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The data file is made once; each input replaces its results section
  // there, so the store's pooled connection serves every input.
  static fuzz::KeptFile file("C:\\FUZZ\\results.kms",
                             [](const char* path) { return CreateSectionFileAtPath(path, 23, 0, 1) != 0; });
  const char* path = file.path();
  if (!file.Put("MSResults:h4", data, size)) return 0;
  int counts[6] = {};
  const bool read = kelt::dlg::ReadResultCounts(path, counts);
  if (read) fuzz::Check(size >= 2635, "counts read from a header shorter than a whole one");
  // The summaries' reading of the same section: counts only where they were
  // read, the same counts, and a section that is there never taken as none
  // unless its header names a format of no known kind.
  static STRUCT_WORK_FILE wf{};
  wf.sectioned = 1;
  std::snprintf(wf.filePath, sizeof wf.filePath, "%s", path);
  int again[6] = {};
  const kelt::dlg::ResultCountsState state = kelt::dlg::ReadResultCountsState(&wf, again);
  fuzz::Check((state == kelt::dlg::kResultsRead) == read, "the summaries' counts read where the counts are not");
  if (read) fuzz::Check(std::memcmp(counts, again, sizeof counts) == 0, "the summaries' counts differ");
  return 0;
}

// Seeds: a whole current header with counts, and a cut one.
extern "C" int KeltFuzzSeeds(const char* folder) {
  std::string header(2635, '\0');
  const uint16_t format = 4;
  std::memcpy(&header[2267], &format, 2);
  const int16_t counts[6] = {12, 1, 0, 3, 2, 5};
  std::memcpy(&header[2251], counts, sizeof counts);
  fuzz::WriteBytes(std::string(folder) + "/whole-header", reinterpret_cast<const uint8_t*>(header.data()),
                   header.size());
  fuzz::WriteBytes(std::string(folder) + "/cut-header", reinterpret_cast<const uint8_t*>(header.data()), 2000);
  return 0;
}
