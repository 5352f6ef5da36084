// The library-search, log and target-list reports of the sample run: the
// unknown peaks of the run are searched in a small spectrum library whose
// entries carry structures, and each peak's hit list goes into one report;
// the run's logs make a second report, and a target-list search of one
// spectrum against a list file of the run's compounds a third. Each is
// printed to PDF.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/mass_lists.h"
#include "common/preference_records.h"
#include "common/work_file.h"
#include "fandor/library_search.h"
#include "fixtures/identification_fixture.h"
#include "fixtures/msfixtures.h"
#include "fixtures/sample_chemistry.h"
#include "host/page_checks.h"
#include "host/report_printing.h"
#include "host/sample_overlay.h"
#include "host/spectra_samples.h"
#include "reportmakers/library_search_reports.h"
#include "reportmakers/log_reports.h"
#include "reportmakers/target_list_reports.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "spectra/spectrum_pairs.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

// Opens a library and says which of its records it had to leave out.
HSPECLIB OpenLibrary(const char* path) {
  // After a successful open, FandorLastError holds the records the library left out, and that text
  // is printed only when the call gives FANDOR_OK and the text is not empty.
  HSPECLIB lib = OpenSpectrumLibrary(path);
  char leftOut[1024];
  if (lib && FandorLastError(leftOut, sizeof leftOut) == FANDOR_OK && leftOut[0]) std::printf("  %s\n", leftOut);
  return lib;
}

constexpr char kFolder[] = "C:\\Workstation\\LibrarySearch";
constexpr char kLibrary[] = "C:\\Workstation\\LibrarySearch\\SAMPLELIB.MSP";
constexpr char kTargets[] = "C:\\Workstation\\LibrarySearch\\TARGETS.MSP";
constexpr char kSearchReports[] = "C:\\Workstation\\Reports\\library-search.msr";
constexpr char kLogReports[] = "C:\\Workstation\\Reports\\log.msr";
constexpr char kTargetReports[] = "C:\\Workstation\\Reports\\target-list.msr";
constexpr char kSearchPdf[] = "C:\\Workstation\\Reports\\library-search-report.pdf";
constexpr char kLogPdf[] = "C:\\Workstation\\Reports\\log-report.pdf";
constexpr char kTargetPdf[] = "C:\\Workstation\\Reports\\target-list-report.pdf";

// Builds the exchange form of a spectrum: a 4-byte count, then 13 bytes for each pair (byte 0
// zero, bytes 1 to 8 the mass as a double, bytes 9 to 12 the intensity). Pairs that can't be read
// or have zero intensity are skipped; with three pairs, one of them zero, it gives 4+26 = 30 bytes
// and a count of 2.
std::vector<uint8_t> Exchange(const STRUCT_SPT_PLUS* spt) {
  std::vector<uint8_t> out(4);
  uint32_t count = 0;
  const int32_t n = PlusSpt_GetPairCount(spt);
  for (int32_t i = 0; i < n; ++i) {
    double mass = 0;
    uint32_t intensity = 0;
    if (!PlusSpt_GetMassInt(spt, uint32_t(i), &mass, &intensity) || intensity == 0) continue;
    uint8_t e[13] = {};
    std::memcpy(e + 1, &mass, 8);
    std::memcpy(e + 9, &intensity, 4);
    out.insert(out.end(), e, e + 13);
    ++count;
  }
  // The count is known only after the skips, so it is written into the first four bytes last, in
  // native byte order.
  std::memcpy(out.data(), &count, 4);
  return out;
}

bool NewReports(const char* path) {
  // Any earlier reports file is deleted first, and the result is ignored; only MakeThisNewFile
  // returning 1 counts as a start.
  DeleteFileA(path);
  CRptsFileHandler file(nullptr);
  if (file.MakeThisNewFile(path) == 1) return true;
  std::fprintf(stderr, "kelt_host: cannot start %s\n", path);
  return false;
}

// Starts from the current default preferences, then sends the spooled output to the given reports
// file, turns off preview and shows structures in the plots.
STRUCT_REPORT_PREFS Prefs(const char* reports) {
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  std::snprintf(prefs.spooler.spoolFile, sizeof prefs.spooler.spoolFile, "%s", reports);
  prefs.spooler.previewReports = 0;
  prefs.sptsReport.flags[0] = 1;
  prefs.sptsPlots.showStructures = 1;
  return prefs;
}

// One search's records, owning the arrays the report reads.
struct SearchRecords {
  STRUCT_NIST_DEFS defs{};
  std::vector<char> list = std::vector<char>(FANDOR_LIBRARY_LIST_SIZE, 0);
  std::vector<int32_t> libraries, entries, forward, reverse, probability;
  STRUCT_NIST_HIT_TABLE table{};
  STRUCT_NIST_SEARCH search{};
};

// Says on stderr that the library could not be used; false.
bool LibraryFailed(const char* path, const char* doing) {
  char why[512] = {};
  FandorLastError(why, sizeof why);
  // The library's error text is added after ": " only when it is not empty.
  std::fprintf(stderr, "kelt_host: cannot %s %s%s%s\n", doing, path, why[0] ? ": " : "", why);
  return false;
}

// Searches the spectrum and fills the records; false, saying why, when it
// fails.
bool Search(STRUCT_SPT_PLUS* unknown, const std::string& name, SearchRecords* r) {
  HSPECLIB lib = OpenLibrary(kLibrary);
  if (!lib) return LibraryFailed(kLibrary, "open");
  const std::vector<uint8_t> spectrum = Exchange(unknown);
  void* hits = nullptr;
  // A negative count is a failed search; otherwise `hits` holds n hits, which must be freed with
  // FreeBlock on every path.
  const int32_t n = SearchSpectrumLibrary(lib, spectrum.data(), 6, 0, &hits);
  if (n < 0) {
    LibraryFailed(kLibrary, "search");
    CloseSpectrumLibrary(lib);
    return false;
  }
  // The library is closed once the search is done, and the hit block is read until FreeBlock.
  CloseSpectrumLibrary(lib);
  double total = 0;
  std::vector<double> weight;
  for (int32_t i = 0; i < n; ++i) {
    FANDOR_HIT h{};
    // If a hit can't be read, the block is freed and false is returned; the records are left
    // partly filled, and the caller drops them.
    if (!GetHitEntry(hits, i, &h)) {
      FreeBlock(hits);
      std::fprintf(stderr, "kelt_host: hit %d of the search of %s in %s could not be read\n", int(i + 1),
                   name.c_str(), kLibrary);
      return false;
    }
    r->libraries.push_back(1);
    // Entries are stored one-based.
    r->entries.push_back(h.entry + 1);
    r->forward.push_back(h.forward);
    r->reverse.push_back(h.reverse);
    // Probabilities from the spread of the forward matches.
    weight.push_back(std::exp((h.forward - 999) / 25.0));
    total += weight.back();
  }
  FreeBlock(hits);
  // Each weight scaled to parts of 10000: hits of 999 and 974 give 7311 and 2689, and with no hits
  // nothing is divided; rounding can leave the sum a little off 10000.
  for (double w : weight) r->probability.push_back(int32_t(std::lround(w / total * 10000)));
  // The folder goes into libraryPath, and the file name into the list buffer that libraryList
  // points to.
  std::snprintf(r->defs.libraryPath, sizeof r->defs.libraryPath, "%s", kFolder);
  std::snprintf(r->list.data(), r->list.size(), "%s", "SAMPLELIB.MSP");
  r->defs.libraryList = r->list.data();
  r->defs.libraryCount = r->defs.activeLibraryCount = 1;
  r->defs.libraryOptions[0] = 1;
  // Every hit names library 1, which is what `libraries` was filled with.
  r->table.hits = r->libraries.data();
  // The hit count is stored as int16_t.
  r->table.count = int16_t(r->libraries.size());
  r->table.forward = r->forward.data();
  r->table.reverse = r->reverse.data();
  r->table.probability = r->probability.data();
  STRUCT_NIST_SEARCH& s = r->search;
  s.kind = SEARCH_KIND_SPECTRUM;
  std::snprintf(s.targetName, sizeof s.targetName, "%s", name.c_str());
  std::snprintf(s.name, sizeof s.name, "%s", "Identity Search");
  s.hitTable = &r->table;
  s.entries = r->entries.data();
  s.preSearch = 100;
  s.finalSearch = 6;
  s.mode = SEARCH_MODE{'I', 0, 0, 35, 450, 1};
  s.defs = &r->defs;
  // The search keeps a pointer to the caller's spectrum, which must outlive the report call.
  s.target = unknown;
  return true;
}

int LibrarySearchReport(const sample_overlay::Files& f) {
  std::printf("\nLibrary-search report of the unknown peaks of %s:\n", f.water.c_str());
  const std::vector<msfix::CompoundTruth>& compounds = f.truth.run.compounds;
  // The library is made from the run's own compounds, so the searched peaks have entries to match.
  if (!msfix::WriteMspLibrary(kLibrary, msfix::MakeSampleLibrary(compounds))) {
    std::fprintf(stderr, "kelt_host: cannot write %s\n", kLibrary);
    return 1;
  }
  if (!NewReports(kSearchReports)) return 1;
  STRUCT_REPORT_PREFS prefs = Prefs(kSearchReports);
  // The peaks outside the method; the last compounds of the run when it has none.
  std::vector<std::pair<std::string, double>> peaks;
  // Unknown peaks come first; if there are fewer than two, compounds are added from the end of the
  // run until there are two or no compounds are left, and the list is cut to three. One unknown
  // among five compounds gives that unknown plus compound 4.
  for (const auto& u : f.truth.unknowns) peaks.emplace_back(u.name, u.retentionTime);
  for (size_t i = compounds.size(); peaks.size() < 2 && i-- > 0;)
    peaks.emplace_back(compounds[i].name, compounds[i].retentionTime);
  if (peaks.size() > 3) peaks.resize(3);
  char reports[MAX_PATH] = {};
  // A writable copy of the path, because the report maker takes a char*.
  std::snprintf(reports, sizeof reports, "%s", kSearchReports);
  int made = 0;
  // A peak whose spectrum, search or hit list could not be made ends the
  // report as failed: a list of fewer peaks is not the report.
  for (const auto& [name, time] : peaks) {
    char label[80];
    std::snprintf(label, sizeof label, "Unknown at %.3f min", time);
    std::string why;
    sample_spectra::Owned unknown = sample_spectra::SpectrumAt(f.water, time, label, &why);
    if (!unknown.get()) {
      std::fprintf(stderr, "kelt_host: no hit list of the %s: %s\n", label, why.c_str());
      return 1;
    }
    SearchRecords r;
    if (!Search(unknown.get(), label, &r)) return 1;
    // A hit list that ended with the termination line was not made.
    const int32_t from = MSR_GetPageCount(kSearchReports);
    if (from < 0) {
      std::fprintf(stderr, "kelt_host: cannot read %s\n", kSearchReports);
      return 1;
    }
    if (!RPTS_MakeHitListReport(reports, 0, &prefs, &r.search)) {
      std::fprintf(stderr, "kelt_host: the hit list of the %s was not made in %s\n", label, kSearchReports);
      return 1;
    }
    if (!page_checks::PagesEndWell(kSearchReports, from)) {
      std::fprintf(stderr, "kelt_host: the hit list of the %s stopped on an error\n", label);
      return 1;
    }
    ++made;
  }
  const int32_t count = MSR_GetPageCount(kSearchReports);
  std::printf("  %d hit list(s), %d page(s) in %s\n", made, int(count), kSearchReports);
  // There must be at least one hit list before the file is printed to PDF; its first page is then
  // drawn as a picture.
  if (!made || !PrintReports(kSearchReports, count, &prefs, kSearchPdf)) return 1;
  return DrawFirstPage(kSearchReports, "C:\\Workstation\\Reports\\library-search-page1.png") ? 0 : 1;
}

int LogReport(const sample_overlay::Files& f) {
  std::printf("\nLog report of %s:\n", f.water.c_str());
  if (!NewReports(kLogReports)) return 1;
  STRUCT_REPORT_PREFS prefs = Prefs(kLogReports);
  STRUCT_WORK_FILE* wf = nullptr;
  // Only 1 is success; a negative value means the file could not be read, and any other value is
  // reported as holding no run.
  if (const int32_t made = MakeWorkFileStructRead(f.water.c_str(), 0, &wf); made != 1) {
    std::fprintf(stderr, "kelt_host: %s %s\n", f.water.c_str(), made < 0 ? "could not be read" : "holds no run");
    return 1;
  }
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kLogReports);
  const int32_t ms = RPTS_MakeMSLogReport(reports, &prefs, wf, nullptr, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1);
  // Both log reports go into the same file, in this order, before the work file is freed.
  const int32_t log = RPTS_MakeLogReport(reports, &prefs, wf);
  FreeWorkFileStruct(wf);
  const int32_t count = MSR_GetPageCount(kLogReports);
  std::printf("  MS log %s, log %s: %d page(s) in %s\n", ms ? "made" : "not made", log ? "made" : "not made",
              int(count), kLogReports);
  // The run has both logs: one not made is one that could not be.
  if (!ms || !log || !page_checks::PagesEndWell(kLogReports, 0)) {
    std::fprintf(stderr, "kelt_host: the log report of %s was not made whole in %s\n", f.water.c_str(),
                 kLogReports);
    return 1;
  }
  if (!PrintReports(kLogReports, count, &prefs, kLogPdf)) return 1;
  return 0;
}

int TargetListReport(const sample_overlay::Files& f) {
  std::printf("\nTarget-list search report of one spectrum of %s:\n", f.water.c_str());
  const std::vector<msfix::CompoundTruth>& compounds = f.truth.run.compounds;
  // The middle compound is used for the spectrum, and the list needs at least three entries.
  if (compounds.size() < 3) {
    std::fprintf(stderr, "kelt_host: %s has too few compounds for a target list\n", f.water.c_str());
    return 1;
  }
  // The list file: the run's compounds as they were measured once before.
  std::vector<msfix::LibrarySpectrum> targets;
  for (size_t i = 0; i < compounds.size(); ++i) {
    msfix::LibrarySpectrum s;
    s.name = compounds[i].name;
    s.molecularWeight = msfix::MolecularIon(compounds[i]);
    // Each entry gets its own second argument, 500 plus its index, so no two list spectra are made
    // alike.
    s.peaks = msfix::NominalPeaks(compounds[i], uint32_t(500 + i), 0.25);
    targets.push_back(s);
  }
  // The middle compound; with five compounds this is index 2.
  const msfix::CompoundTruth& c = compounds[compounds.size() / 2];
  // Earlier measurements of the same compound, from runs of other days.
  for (int j = 1; j <= 3; ++j) {
    msfix::LibrarySpectrum s;
    // Names it "<compound> (run 2)" through "(run 4)", with third arguments of 0.65, 1.0 and 1.35.
    s.name = c.name + " (run " + std::to_string(j + 1) + ")";
    s.molecularWeight = msfix::MolecularIon(c);
    s.peaks = msfix::NominalPeaks(c, uint32_t(700 + j), 0.3 + 0.35 * j);
    targets.push_back(s);
  }
  if (!msfix::WriteMspLibrary(kTargets, targets)) {
    std::fprintf(stderr, "kelt_host: cannot write %s\n", kTargets);
    return 1;
  }
  std::string why;
  sample_spectra::Owned spectrum =
      sample_spectra::SpectrumAt(f.water, c.retentionTime, "Target list spectrum", &why);
  if (!spectrum.get()) {
    std::fprintf(stderr, "kelt_host: no target-list search: %s\n", why.c_str());
    return 1;
  }
  // Every list entry compared with the spectrum, best first.
  HSPECLIB list = OpenLibrary(kTargets);
  if (!list) {
    LibraryFailed(kTargets, "open");
    return 1;
  }
  const std::vector<uint8_t> unknown = Exchange(spectrum.get());
  std::vector<STRUCT_TLS_MATCH> matches;
  // Every entry of the list is read with the same calls as a search library and compared with the
  // exchange form of the spectrum.
  for (int32_t i = 0; i < CountLibrarySpectra(list); ++i) {
    uint16_t masses[400], values[400];
    // At most 400 peaks are read per entry, and an unreadable entry closes the list and fails the
    // report.
    const int32_t n = GetLibrarySpectrumPeaks(list, i, masses, values, 400);
    if (n < 0) {
      CloseSpectrumLibrary(list);
      std::fprintf(stderr, "kelt_host: entry %d of %s could not be read\n", int(i + 1), kTargets);
      return 1;
    }
    // The entry's peaks are put into the same 13-byte exchange layout that Exchange builds.
    std::vector<uint8_t> ref(4);
    for (int32_t k = 0; k < n; ++k) {
      uint8_t e[13] = {};
      const double m = masses[k];
      const uint32_t v = values[k];
      std::memcpy(e + 1, &m, 8);
      std::memcpy(e + 9, &v, 4);
      ref.insert(ref.end(), e, e + 13);
    }
    const uint32_t count = uint32_t(std::max<int32_t>(n, 0));
    std::memcpy(ref.data(), &count, 4);
    int16_t forward = 0, reverse = 0;
    // Only comparisons with a forward match of at least 300 are kept, the same as
    // search.threshold.
    if (CompareSpectra(unknown.data(), ref.data(), &forward, &reverse) && forward >= 300)
      matches.push_back({0, 0, i, reverse, forward});
  }
  CloseSpectrumLibrary(list);
  // Best forward match first; std::sort leaves the order of equal scores unspecified.
  std::sort(matches.begin(), matches.end(), [](auto& a, auto& b) { return a.forward > b.forward; });
  // Kept to the first five, matching search.maxMatches.
  if (matches.size() > 5) matches.resize(5);
  // Each match is numbered by its rank, starting at 0.
  for (size_t i = 0; i < matches.size(); ++i) matches[i].number = int16_t(i);
  char paths[1][260] = {};
  std::snprintf(paths[0], sizeof paths[0], "%s", kTargets);
  // `files` points into `paths`, and both the search and the chromatogram report use it, so both
  // must live until the last report call.
  LIST_FILE_TABLE files{1, paths};
  STRUCT_TLS_SEARCH search{};
  search.spectrum = spectrum.get();
  search.files = &files;
  search.mode = SEARCH_MODE{'I', 0, 0, 35, 450, 1};
  search.threshold = 300;
  search.maxMatches = 5;
  search.matchCount = int16_t(matches.size());
  search.matches = matches.data();
  if (!NewReports(kTargetReports)) return 1;
  // Landscape, so that the long form shares the short table's page shape.
  STRUCT_REPORT_PREFS prefs = Prefs(kTargetReports);
  prefs.spooler.orientation = 2;
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kTargetReports);
  // The last match given to both forms; with no matches it is 0.
  const int16_t last = int16_t(matches.size());
  const int32_t longForm = RPTS_MakeLongTargetListSearchASpectrum(reports, &prefs, &search, 1, last);
  // The short form is added to the same file after the long form; both results are checked only
  // after the chromatogram is made.
  const int32_t shortForm = RPTS_MakeShortTargetListSearchASpectrum(reports, &prefs, &search, 1, last);
  // Then every peak of the run against the same list; a peak that could
  // not be matched fails the report rather than leaving it out.
  std::vector<STRUCT_TLS_PEAK_MATCH> peaks;
  for (const msfix::CompoundTruth& peak : compounds) {
    sample_spectra::Owned at = sample_spectra::SpectrumAt(f.water, peak.retentionTime, "peak", &why);
    if (!at.get()) {
      std::fprintf(stderr, "kelt_host: no target-list search of the peak of %s: %s\n", peak.name.c_str(),
                   why.c_str());
      return 1;
    }
    const std::vector<uint8_t> measured = Exchange(at.get());
    // The list is opened again for each peak and closed after every entry has been compared.
    HSPECLIB again = OpenSpectrumLibrary(kTargets);
    if (!again) {
      LibraryFailed(kTargets, "open");
      return 1;
    }
    STRUCT_TLS_PEAK_MATCH best{};
    for (int32_t i = 0; i < CountLibrarySpectra(again); ++i) {
      uint16_t masses[400], values[400];
      const int32_t n = GetLibrarySpectrumPeaks(again, i, masses, values, 400);
      if (n < 0) {
        CloseSpectrumLibrary(again);
        std::fprintf(stderr, "kelt_host: entry %d of %s could not be read\n", int(i + 1), kTargets);
        return 1;
      }
      std::vector<uint8_t> ref(4);
      for (int32_t k = 0; k < n; ++k) {
        uint8_t e[13] = {};
        const double m = masses[k];
        const uint32_t v = values[k];
        std::memcpy(e + 1, &m, 8);
        std::memcpy(e + 9, &v, 4);
        ref.insert(ref.end(), e, e + 13);
      }
      const uint32_t count = uint32_t(std::max<int32_t>(n, 0));
      std::memcpy(ref.data(), &count, 4);
      int16_t forward = 0, reverse = 0;
      // Keeps the entry with the strictly highest forward score; since `best` starts at zero, a
      // peak with no positive match keeps entry 0.
      if (CompareSpectra(measured.data(), ref.data(), &forward, &reverse) && forward > best.forward) {
        best.entry = i;
        best.forward = forward;
        best.reverse = reverse;
      }
    }
    CloseSpectrumLibrary(again);
    // A peak counts as found at a forward score of 600 or more, the same as chro.threshold.
    best.found = best.forward >= 600 ? 1 : 0;
    best.time = peak.retentionTime;
    // The scan number comes from tolSpt when the spectrum has one, and is 0 otherwise.
    best.scan = at.get()->tolSpt ? int32_t(at.get()->tolSpt->header.scanNumber) : 0;
    peaks.push_back(best);
  }
  STRUCT_PS plot{};
  // The merged channel list is set up before the plot is handed to the chromatogram report.
  KELT_InitMergedChanList(&plot.chanList);
  STRUCT_TLS_CHRO_SEARCH chro{};
  std::snprintf(chro.dataFile, sizeof chro.dataFile, "%s", f.water.c_str());
  chro.files = &files;
  chro.mode = search.mode;
  chro.top3Ions = 1;
  chro.minimumHeight = 150;
  chro.threshold = 600;
  chro.timeFrom = 2.0;
  chro.timeTo = 12.0;
  chro.plot = &plot;
  chro.peakCount = int32_t(peaks.size());
  chro.peaks = peaks.data();
  // The chromatogram is the third report added to the same file.
  const int32_t chromatogram = RPTS_MakeTargetListSearchChromatogram(reports, &prefs, &chro);
  const int32_t count = MSR_GetPageCount(kTargetReports);
  std::printf("  %d match(es); long form %s, short form %s, chromatogram %s: %d page(s) in %s\n",
              int(matches.size()), longForm ? "made" : "not made", shortForm ? "made" : "not made",
              chromatogram ? "made" : "not made", int(count), kTargetReports);
  if (!longForm || !shortForm || !chromatogram || !page_checks::PagesEndWell(kTargetReports, 0)) {
    std::fprintf(stderr, "kelt_host: the target-list search report was not made whole in %s\n", kTargetReports);
    return 1;
  }
  // The file is printed only if the axes check passes first.
  if (!page_checks::SharedAxes(kTargetReports, 0) || !PrintReports(kTargetReports, count, &prefs, kTargetPdf))
    return 1;
  return 0;
}

}  // namespace

// 0 when the three reports were made and printed.
int LibrarySearchDemo() {
  // Failures are ignored, so folders that already exist are fine; the parent is made before its
  // child.
  CreateDirectoryA("C:\\Workstation", nullptr);
  CreateDirectoryA("C:\\Workstation\\Reports", nullptr);
  CreateDirectoryA(kFolder, nullptr);
  sample_overlay::Files f;
  if (!sample_overlay::MakeFiles(kFolder, &f)) {
    std::fprintf(stderr, "kelt_host: cannot make the sample runs in %s\n", kFolder);
    return 1;
  }
  // The PDF device is set in the workstation settings before any of the three reports is printed.
  WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                             GetWorkstationIniPath());
  // All three reports are made even if one fails, and the first non-zero result is returned.
  const int search = LibrarySearchReport(f);
  const int log = LogReport(f);
  const int target = TargetListReport(f);
  return search ? search : log ? log : target;
}
