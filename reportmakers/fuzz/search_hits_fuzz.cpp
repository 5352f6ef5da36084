// libFuzzer target over the search records a host hands the library-search
// reports, read as the reports read them but onto no page (the input of
// search_records_fuzz, whose makers store five reports' pages for each
// input): the constraints in the definitions, the libraries they name and
// their paths, every hit's library spectrum for the search and for the list
// search, their similarity texts, the blocks the reports write of them
// (into a text report), and the search's name cut as a report cuts it. Nothing faults, the texts and paths fit, the name's pieces hold
// nothing but the name, and every block allocated is freed.
#include <cstdint>
#include <cstring>
#include <string>

#include "orvik32/orvik32.h"
#include "reportmakers/fuzz/search_input.h"
#include "reportmakers/library_search_blocks.h"
#include "reportpages/report_output.h"
#include "spectra/spectrum_record.h"
#include "testing/fuzz_support.h"

extern "C" int KeltFuzzSeeds(const char* folder) { return search_input::WriteSeeds(folder); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace reports = kelt::reports;
  fuzz::UseOwnRoot();
  search_input::WriteLibrary();
  const uint32_t blocks = GetLiveBlockCount();
  search_input::Records r(data, size);

  reports::AnyConstraint(reports::ReadConstraints(&r.defs));
  const int libraries = reports::SearchedLibraryCount(&r.defs);
  fuzz::Check(libraries >= 0, "a count of libraries");
  char path[MAX_PATH];
  for (int library = 0; library <= libraries + 1; ++library)
    if (reports::LibraryPath(&r.defs, library, path)) fuzz::Check(strnlen(path, MAX_PATH) < MAX_PATH, "the path fits");

  char text[96];
  for (int i = -1; i <= r.n; ++i) {
    FormatNistHitSimilarity(&r.search, i, text);
    fuzz::Check(std::strlen(text) < 80, "the similarity text fits");
    PlusSpt_Free(GetSearchHitSpectrum(&r.search, i));
  }
  for (int i = -1; i <= r.msp.count; ++i) {
    FormatNistMSPHitSimilarity(&r.msp, i, text);
    fuzz::Check(std::strlen(text) < 80, "the list search's similarity text fits");
    PlusSpt_Free(GetMSPSearchHitSpectrum(&r.msp, i));
  }

  // The blocks the reports write of the records, into a text report.
  CReportOutput out(nullptr, nullptr, 220, 66, 0, REPORT_OUTPUT_TEXT);
  fuzz::Check(out.Ok == 1 && out.TextFile, "the text report is made");
  if (out.TextFile->OpenAFile("C:\\FUZZ\\search.txt", "\r\n", 1)) {
    RPTS_WriteSearchHeader(&out, &r.search, 4);
    RPTS_WriteHitBlock(&out, &r.search, 4);
    RPTS_WriteMSPSearchParameters(&out, &r.msp, 4);
    (void)out.TextFile->CloseAFile();  // a text not written is no fault of the reader fuzzed
  }

  const std::string name(r.search.name, strnlen(r.search.name, sizeof r.search.name));
  for (const size_t width : {size_t(12), size_t(40)}) {
    size_t letters = 0;
    for (const std::string& piece : reports::NamePieces(name, width)) {
      fuzz::Check(name.find(piece) != std::string::npos, "a piece of the name");
      letters += piece.size();
    }
    fuzz::Check(letters <= name.size(), "the pieces hold the name once");
  }
  fuzz::Check(GetLiveBlockCount() == blocks, "every block is freed");
  return 0;
}
