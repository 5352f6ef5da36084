// Spectrum information rows: everything known about one or two spectra, as
// the information lists show it, and their ions merged in mass order.
#include "common/usable_numbers.h"
#include "spectrumctl/spectrum_info_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/number_format.h"
#include "common/library_state.h"
#include "common/list_text_helpers.h"
#include "common/mass_lists.h"
#include "fandor/library_entry_details.h"
#include "orvik32/orvik32.h"
#include "quorna/module_names.h"
#include "spectra/library_entry_texts.h"
#include "spectra/list_entry_synonyms.h"
#include "spectra/spectrum_pairs.h"
#include "win/win_commctrl.h"
#include "win/win_gdi.h"
#include "win/win_resources.h"
#include "win/win_host_text.h"

namespace kelt::sptinfo {
namespace {

// Any kind outside 0 to 7 gets an empty name, and so does 7 itself.
const char* KindName(int kind) {
  static const char* const names[] = {"MS Data File", "NIST Library", "Difference", "List",
                                      "Library",      "Background",   "TIC",        ""};
  return kind >= 0 && kind < 8 ? names[kind] : "";
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text longer than 599 characters is cut off by vsnprintf, which still ends the buffer with a
// terminator.
std::string Format(const char* fmt, ...) {
  char buffer[600];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// A number of a readout through the one formatter, as the readouts always
// printed them: without grouping.
std::string Num(const char* format, double value) { return kelt::numbers::FormatPlainNumber(format, value); }

// Fixed-size fields may fill their whole size with no terminator, so the text stops at the first
// zero or at size characters, whichever comes first.
std::string Bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// A list record counts as a difference only when its generation is above 0.
bool IsListDifference(const STRUCT_SPT_PLUS* s) {
  return s->kind == SPT_KIND_LIST && s->listSpt && s->listSpt->generation > 0;
}

// MS data shows the module name followed by the kind name, or "Module #N" when the name can't be
// found. A list difference of generation 2 shows "Difference (Level=2)", and generation 1 shows
// just "Difference".
std::string SpectrumCell(const STRUCT_SPT_PLUS* s) {
  if (s->kind == SPT_KIND_TOL && s->tolSpt) {
    const uint16_t module = s->tolSpt->fileBlock.module;
    char name[MS_MODULE_NAME_SIZE] = {};
    std::string text = GetModuleName(module, name) ? std::string(name) : Format("Module #%d", module);
    return text + " " + KindName(s->kind);
  }
  if (IsListDifference(s)) {
    std::string t = "Difference";
    if (s->listSpt->generation > 1) t += Format(" (Level=%d)", s->listSpt->generation);
    return t;
  }
  return KindName(s->kind);
}

// MS data prefers the display name and falls back to the data file path when that name is empty.
// List differences and missing records show an empty cell.
std::string FileCell(const STRUCT_SPT_PLUS* s) {
  switch (s->kind) {
    case SPT_KIND_TOL:
      if (!s->tolSpt) return "";
      return s->tolSpt->displayName[0] ? Bounded(s->tolSpt->displayName, SPT_DISPLAY_NAME_SIZE)
                                       : Bounded(s->tolSpt->dataFilePath, SPT_PATH_SIZE);
    case SPT_KIND_NIST: return s->nistSpt ? Bounded(s->nistSpt->libraryName, NIST_LIBRARY_NAME_SIZE) : "";
    case SPT_KIND_LIST: return s->listSpt && !IsListDifference(s) ? Bounded(s->listSpt->listPath, LIST_PATH_SIZE) : "";
    case SPT_KIND_SLBR: return s->slbrSpt ? Bounded(s->slbrSpt->libraryName, SLBR_LIBRARY_NAME_SIZE) : "";
    case SPT_KIND_REF: return s->refSpt ? Bounded(s->refSpt->dataFilePath, SPT_PATH_SIZE) : "";
    case SPT_KIND_REF_EX: return s->refExSpt ? Bounded(s->refExSpt->dataFilePath, SPT_PATH_SIZE) : "";
    case SPT_KIND_TIC: return s->ticSpt ? Bounded(s->ticSpt->dataFile, TIC_DATA_FILE_SIZE) : "";
    default: return "";
  }
}

std::string IndexCell(const STRUCT_SPT_PLUS* s) {
  switch (s->kind) {
    case SPT_KIND_TOL: return s->tolSpt ? Format("%u", s->tolSpt->header.scanNumber) : "";
    case SPT_KIND_NIST: return s->nistSpt && s->nistSpt->aux ? Format("%u", s->nistSpt->aux->entryWord) : "";
    case SPT_KIND_LIST: return s->listSpt && !IsListDifference(s) ? Format("%u", s->listSpt->entryNumber) : "";
    case SPT_KIND_SLBR: return s->slbrSpt ? Format("%d", s->slbrSpt->entryNumber) : "";
    case SPT_KIND_REF: return s->refSpt ? Format("%u", s->refSpt->scan) : "";
    case SPT_KIND_REF_EX: return s->refExSpt ? Format("%u", s->refExSpt->header.scanNumber) : "";
    case SPT_KIND_TIC: return s->ticSpt ? Format("%d", s->ticSpt->entryNumber) : "";
    default: return "";
  }
}

// Decides whether the time, points-averaged and background-corrected rows appear, and which cells
// they fill.
bool HasTime(const STRUCT_SPT_PLUS* s) {
  return (s->kind == SPT_KIND_TOL && s->tolSpt) || (s->kind == SPT_KIND_REF && s->refSpt) ||
         (s->kind == SPT_KIND_REF_EX && s->refExSpt);
}

std::string TimeCell(const STRUCT_SPT_PLUS* s) {
  if (s->kind == SPT_KIND_TOL && s->tolSpt) return Num("%.3f", s->tolSpt->header.time);
  if (s->kind == SPT_KIND_REF && s->refSpt) return Num("%.3f", s->refSpt->time);
  if (s->kind == SPT_KIND_REF_EX && s->refExSpt) return Num("%.3f", s->refExSpt->header.time);
  return "";
}

// For example, 3 scans from 10 to 12 give "3 (Scans: 10 - 12, Time: 1.000 - 1.050)". Only a single
// plain scan gives "1".
std::string AveragedCell(const STRUCT_SPT_PLUS* s) {
  if (s->kind == SPT_KIND_TOL && s->tolSpt) {
    const STRUCT_TOL_SPT* t = s->tolSpt;
    if (t->scansAveraged <= 1 && t->firstScan == t->lastScan) return "1";
    return Format("%d (Scans: %u - %u, Time: ", t->scansAveraged, t->firstScan, t->lastScan) +
           Num("%.3f", t->firstTime) + " - " + Num("%.3f", t->lastTime) + ")";
  }
  if (s->kind == SPT_KIND_REF && s->refSpt) return Format("%d", s->refSpt->scansAveraged);
  if (s->kind == SPT_KIND_REF_EX && s->refExSpt) return Format("%d", s->refExSpt->scansAveraged);
  return "";
}

std::string CorrectedCell(const STRUCT_SPT_PLUS* s) {
  // A flag of -1 means no matching record, which gives an empty cell rather than "No".
  int flag = -1;
  if (s->kind == SPT_KIND_TOL && s->tolSpt) flag = s->tolSpt->bgCorrected;
  if (s->kind == SPT_KIND_REF && s->refSpt) flag = s->refSpt->bgCorrected;
  if (s->kind == SPT_KIND_REF_EX && s->refExSpt) flag = s->refExSpt->bgCorrected;
  return flag < 0 ? "" : flag ? "Yes" : "No";
}

std::string RangeCell(const STRUCT_SPT_PLUS* s) {
  // A zero bound means no range is known, so the cell stays empty.
  if (s->lowMass == 0 || s->highMass == 0) return "";
  char format[16] = {};
  KELT_GetMassDecimalsAndFormat(s, format);
  std::string t = Num(format, s->lowMass) + " - " + Num(format, s->highMass) + " m/z";
  // A useMassRange above 1 marks a range the user has edited.
  if (s->useMassRange > 1) t += " (Edited)";
  return t;
}

const LIST_ENTRY_DETAILS* ListDetails(const STRUCT_SPT_PLUS* s) {
  return s && s->kind == SPT_KIND_LIST && s->listSpt ? &s->listSpt->details : nullptr;
}

const NIST_ENTRY_DETAILS* NistDetails(const STRUCT_SPT_PLUS* s) {
  return s && s->kind == SPT_KIND_NIST && s->nistSpt ? NistEntryDetails(s->nistSpt->aux) : nullptr;
}

// The estimates of a library entry, or of a list entry that was saved from
// one (they travel as the list record's attached block).
const ENTRY_ESTIMATES* Estimates(const STRUCT_SPT_PLUS* s) {
  // List entries always go to ListEntryEstimates. NIST entries count only when estimatesPresent is
  // set.
  if (s && s->kind == SPT_KIND_LIST) return ListEntryEstimates(s->listSpt);
  const NIST_ENTRY_DETAILS* d = NistDetails(s);
  return d && d->estimatesPresent ? &d->estimates : nullptr;
}

// Whole percent of a probability kept in tenths, rounded half up.
int Percent(int16_t tenths) { return static_cast<int>(tenths / 10.0 + 0.5); }

// Indexed by bit position in the databases mask. The leading space is part of each cell's text.
const char* const kDatabaseNames[ENTRY_DATABASE_FLAGS] = {" Fine", " TSCA",  " RTECS",  " EPA", " USP",
                                                           " HODOC", " NIH", " EINECS", " IR"};

// Rows of what library and list entries tell beyond their spectra:
// contributor, import, estimates, NIST number, databases, replicates and
// synonyms. Each block only when one of the spectra has it.
void LibraryRows(const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b, std::vector<Row>& rows) {
  // b may be null, and then each row's second cell stays empty.
  const STRUCT_SPT_PLUS* both[2] = {a, b};
  // A row of one label and a cell per spectrum from cell(spectrum, index).
  auto block = [&](const std::string& first, const std::string& rest, int count, auto cell) {
    // Only the first of count rows carries the label first; the rest carry the label rest.
    for (int i = 0; i < count; ++i) {
      Row r{i == 0 ? first : rest, "", ""};
      r.a = cell(a, i);
      if (b) r.b = cell(b, i);
      rows.push_back(std::move(r));
    }
  };

  auto contributor = [](const STRUCT_SPT_PLUS* s) -> std::string {
    if (const LIST_ENTRY_DETAILS* d = ListDetails(s)) return Bounded(d->contributor, sizeof d->contributor);
    if (const NIST_ENTRY_DETAILS* d = NistDetails(s)) return Bounded(d->contributor, sizeof d->contributor);
    return "";
  };
  // The row appears only when at least one spectrum has a contributor.
  if (!contributor(a).empty() || (b && !contributor(b).empty()))
    block("Contributor", "", 1, [&](const STRUCT_SPT_PLUS* s, int) { return contributor(s); });

  // The import of list entries, each item only when an entry has it.
  auto items = [](const STRUCT_SPT_PLUS* s) -> uint16_t {
    const LIST_ENTRY_DETAILS* d = ListDetails(s);
    return d ? d->importItems : 0;
  };
  // The union of both entries' import bits decides which import rows exist. Each cell still tests
  // only its own entry's bits.
  const uint16_t anyItems = static_cast<uint16_t>(items(a) | (b ? items(b) : 0));
  auto importRow = [&](uint16_t bit, const char* label, auto cell) {
    if (!(anyItems & bit)) return;
    block(label, "", 1, [&](const STRUCT_SPT_PLUS* s, int) -> std::string {
      return s && (items(s) & bit) ? cell(*ListDetails(s)) : "";
    });
  };
  importRow(LIST_IMPORT_DATE, "Import Date:", [](const LIST_ENTRY_DETAILS& d) { return Bounded(d.importDate, sizeof d.importDate); });
  importRow(LIST_IMPORT_DATA_FILE, "Data File:", [](const LIST_ENTRY_DETAILS& d) {
    return win::paths::StoredPathText(Bounded(d.dataFile, sizeof d.dataFile));
  });
  importRow(LIST_IMPORT_SCAN_FUNCTIONS, "Scan Functions:",
            [](const LIST_ENTRY_DETAILS& d) { return Bounded(d.scanFunctions, sizeof d.scanFunctions); });
  importRow(LIST_IMPORT_ION_TIME, "Ion Time:", [](const LIST_ENTRY_DETAILS& d) { return Bounded(d.ionTime, sizeof d.ionTime); });
  importRow(LIST_IMPORT_MAX_RIC, "Max RIC:", [](const LIST_ENTRY_DETAILS& d) { return Bounded(d.maxRic, sizeof d.maxRic); });
  importRow(LIST_IMPORT_RETENTION_TIME, "Retention Time:",
            [](const LIST_ENTRY_DETAILS& d) { return Num("%.3f", d.retentionTime) + " min."; });
  // A scan range counts only when both scans are known.
  auto scans = [&](const STRUCT_SPT_PLUS* s) {
    const LIST_ENTRY_DETAILS* d = ListDetails(s);
    // A scan of 0 means unknown, so a range with either scan at 0 produces no row.
    return d && (d->importItems & LIST_IMPORT_SCAN_RANGE) && d->firstScan != 0 && d->lastScan != 0;
  };
  if (scans(a) || (b && scans(b)))
    block("Scan Range:", "", 1, [&](const STRUCT_SPT_PLUS* s, int) -> std::string {
      if (!s || !scans(s)) return "";
      const LIST_ENTRY_DETAILS& d = *ListDetails(s);
      // Equal scans show one number, for example "42"; otherwise they show "42 - 45".
      return d.firstScan == d.lastScan ? Format("%d", d.firstScan) : Format("%d - %d", d.firstScan, d.lastScan);
    });
  importRow(LIST_IMPORT_TIME_RANGE, "Time Range:", [](const LIST_ENTRY_DETAILS& d) {
    return d.firstTime == d.lastTime ? Num("%.3f", d.firstTime) + " min."
                                     : Num("%.3f", d.firstTime) + " - " + Num("%.3f", d.lastTime) + " min.";
  });
  importRow(LIST_IMPORT_BASELINE, "Baseline Correction:",
            [](const LIST_ENTRY_DETAILS& d) { return std::string(d.baselineCorrected ? "Yes" : "No"); });

  // Estimates of library entries.
  auto estimates = [&](auto test) {
    // True when any present spectrum has estimates that pass the test.
    for (const STRUCT_SPT_PLUS* s : both)
      if (const ENTRY_ESTIMATES* e = s ? Estimates(s) : nullptr; e && test(*e)) return true;
    return false;
  };
  auto withEstimates = [&](auto cell) {
    // cell is copied into the returned lambda because it is a parameter that ends when
    // withEstimates returns. Spectra without estimates get empty cells.
    return [&, cell](const STRUCT_SPT_PLUS* s, int i) -> std::string {
      const ENTRY_ESTIMATES* e = s ? Estimates(s) : nullptr;
      return e ? cell(*e, i) : "";
    };
  };
  if (estimates([](const ENTRY_ESTIMATES& e) { return e.weightsPresent != 0; }))
    block("Molecular Weight Estimates", "", 5, withEstimates([](const ENTRY_ESTIMATES& e, int i) -> std::string {
            if (!e.weightsPresent) return "";
            return Format("MW = %-5d  probability: %2d%%", e.weights[i], Percent(e.weightProbabilities[i]));
          }));
  if (estimates([](const ENTRY_ESTIMATES& e) { return e.halogensPresent != 0; })) {
    block("Cl Br Estimates", "", 1, withEstimates([](const ENTRY_ESTIMATES& e, int) -> std::string {
            return e.halogensPresent ? Format("Cl = %d    Br = %d", e.chlorine, e.bromine) : "";
          }));
    const char* const labels[4] = {"Probability Cl and Br are correct", "Probability compound has Cl or Br",
                                   "Probability compound has Cl", "Probability compound has Br"};
    // Four more rows, where row k shows halogen probability k in whole percent.
    for (int k = 0; k < 4; ++k)
      block(labels[k], "", 1, withEstimates([k](const ENTRY_ESTIMATES& e, int) -> std::string {
              return e.halogensPresent ? Format("%d%%", Percent(e.halogenProbabilities[k])) : "";
            }));
  }
  // The row count is the larger warning count of the two, capped at ENTRY_MAX_WARNINGS. Each cell
  // goes blank past its own entry's count.
  int warnings = 0;
  for (const STRUCT_SPT_PLUS* s : both)
    if (const ENTRY_ESTIMATES* e = s ? Estimates(s) : nullptr)
      warnings = std::max<int>(warnings, std::min<int>(e->warningCount, ENTRY_MAX_WARNINGS));
  if (warnings > 0)
    block(warnings == 1 ? "Warning" : "Warnings", "", warnings,
          withEstimates([](const ENTRY_ESTIMATES& e, int i) -> std::string {
            return i < std::min<int>(e.warningCount, ENTRY_MAX_WARNINGS) ? Bounded(e.warnings[i], ENTRY_WARNING_SIZE)
                                                                         : "";
          }));
  if (estimates([](const ENTRY_ESTIMATES& e) { return e.error[0] != 0; }))
    block("Error", "", 1, withEstimates([](const ENTRY_ESTIMATES& e, int) { return Bounded(e.error, ENTRY_WARNING_SIZE); }));

  // Library rows.
  auto isNist = [](const STRUCT_SPT_PLUS* s) { return s && s->kind == SPT_KIND_NIST; };
  if (isNist(a) || isNist(b))
    block("NIST No.", "", 1, [&](const STRUCT_SPT_PLUS* s, int) -> std::string {
      const NIST_ENTRY_DETAILS* d = NistDetails(s);
      return d ? Format("%d", d->nistNumber) : "";
    });
  uint32_t flags[2] = {0, 0};
  for (int k = 0; k < 2; ++k)
    if (const NIST_ENTRY_DETAILS* d = NistDetails(both[k])) flags[k] = d->databases & ((1u << ENTRY_DATABASE_FLAGS) - 1);
  if (flags[0] || flags[1]) {
    // One running number over all cells, each cell the spectrum's next flag.
    int number = 0;
    bool firstRow = true;
    while (flags[0] || flags[1]) {
      Row r{firstRow ? "Other Databases" : "", "", ""};
      for (int k = 0; k < 2; ++k) {
        // An emptied mask is skipped, because __builtin_ctz of 0 is undefined.
        if (!flags[k]) continue;
        const int bit = __builtin_ctz(flags[k]);
        // This clears the lowest set bit, which was just found.
        flags[k] &= flags[k] - 1;
        (k == 0 ? r.a : r.b) = Format("%2d.  %s", ++number, kDatabaseNames[bit]);
      }
      rows.push_back(std::move(r));
      firstRow = false;
    }
  }
  // Only NIST entries supply replicates. Their count is the larger of the two, capped at
  // ENTRY_MAX_REPLICATES.
  int replicates = 0;
  // Synonyms of NIST entries from their details, of list entries from their
  // replicate files (read once here).
  std::vector<std::string> synonymTexts[2];
  for (int k = 0; k < 2; ++k) {
    if (const NIST_ENTRY_DETAILS* d = NistDetails(both[k])) {
      replicates = std::max<int>(replicates, std::min<int>(d->replicateCount, ENTRY_MAX_REPLICATES));
      for (int i = 0; i < std::min<int>(d->synonymCount, ENTRY_MAX_SYNONYMS); ++i)
        synonymTexts[k].push_back(Bounded(d->synonyms[i], ENTRY_SYNONYM_SIZE));
    } else if (both[k]) {
      // Any spectrum that is not NIST takes its synonyms from ListEntrySynonyms.
      synonymTexts[k] = ListEntrySynonyms(both[k]);
    }
  }
  // The row count is the longer of the two synonym lists.
  const int synonyms = static_cast<int>(std::max(synonymTexts[0].size(), synonymTexts[1].size()));
  if (replicates > 0)
    block("Replicates", "", replicates, [&](const STRUCT_SPT_PLUS* s, int i) -> std::string {
      const NIST_ENTRY_DETAILS* d = NistDetails(s);
      if (!d || i >= std::min<int>(d->replicateCount, ENTRY_MAX_REPLICATES)) return "";
      const ENTRY_REPLICATE& r = d->replicates[i];
      // For example, replicate 1 with entry 1234 in library text L shows " 1.  1234 in L".
      return Format("%2d.  %d in %s", i + 1, r.entry, Bounded(r.library, ENTRY_REPLICATE_LIBRARY_SIZE).c_str());
    });
  if (synonyms > 0)
    block("Synonyms", "", synonyms, [&](const STRUCT_SPT_PLUS* s, int i) -> std::string {
      // The spectrum pointer picks the column's synonym list: a is column 0 and any other spectrum
      // is column 1.
      const std::vector<std::string>& texts = synonymTexts[s == a ? 0 : 1];
      return i < static_cast<int>(texts.size()) ? Format("%2d.  ", i + 1) + texts[size_t(i)] : "";
    });
}

// ---- Scan information of MS data ----------------------------------------------

const STRUCT_TOL_SPT* MsRecord(const STRUCT_SPT_PLUS* s) {
  return s && s->kind == SPT_KIND_TOL ? s->tolSpt : nullptr;
}

// A record is one scan when at most one scan was averaged and its first and last scans match.
bool OneScan(const STRUCT_TOL_SPT* t) { return t->scansAveraged <= 1 && t->firstScan == t->lastScan; }

const MS_SCAN_FUNCTION* FunctionOf(const STRUCT_TOL_SPT* t) {
  // The function count is capped at MS_MAX_FUNCTIONS. An index at or past the cap gives null.
  const unsigned n = std::min<unsigned>(t->segment.functionCount, MS_MAX_FUNCTIONS);
  return t->scanFunIndex < n ? &t->segment.functions[t->scanFunIndex] : nullptr;
}

// Wide texts of packed records may lie at odd addresses: read as bytes.
std::string Wide(const void* text, size_t chars) {
  // One extra zero character ends the text even when the field is full. memcpy avoids a misaligned
  // char16_t read.
  std::vector<char16_t> aligned(chars + 1, 0);
  std::memcpy(aligned.data(), text, chars * sizeof(char16_t));
  return kelt::text::WideToAnsi(aligned.data(), chars);
}

// The instrument parameters of one scan: the file's extra data columns
// with the scan's values.
int ParameterCount(const STRUCT_TOL_SPT* t) {
  if (!t || !OneScan(t)) return 0;
  // The smallest of the header's count, the file's column count and MS_MAX_EXTRA_COLUMNS. Averaged
  // records have no parameters.
  return std::min<int>({t->header.extraCount, t->fileBlock.extraColumnCount, MS_MAX_EXTRA_COLUMNS});
}

// Whether the record carries what its file tells of its scans.
bool HasScanInformation(const STRUCT_TOL_SPT* t) {
  if (!t) return false;
  const MS_SCAN_FUNCTION* f = FunctionOf(t);
  return t->fileBlock.description[0] || t->segment.name[0] || (f && f->description[0]) || t->header.text[0] ||
         ParameterCount(t) > 0;
}

std::string MassRange(const STRUCT_SPT_PLUS* s, double low, double high) {
  char format[16] = {};
  KELT_GetMassDecimalsAndFormat(s, format);
  return Num(format, low) + " - " + Num(format, high) + " m/z";
}

void ScanInformationRows(const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b, std::vector<Row>& rows) {
  const STRUCT_TOL_SPT* ta = MsRecord(a);
  const STRUCT_TOL_SPT* tb = MsRecord(b);
  // Null records have no information, so these rows appear only for MS data with something to
  // show.
  if (!HasScanInformation(ta) && !HasScanInformation(tb)) return;
  auto row = [&](const char* label, auto cell) {
    Row r{label, "", ""};
    // A column whose record has no information stays empty in every row of this block.
    if (HasScanInformation(ta)) r.a = cell(a, ta);
    if (b && HasScanInformation(tb)) r.b = cell(b, tb);
    rows.push_back(std::move(r));
  };
  // The data keep no micro-scans within a scan: a scan is one.
  row("Micro-Scans Averaged", [](const STRUCT_SPT_PLUS*, const STRUCT_TOL_SPT* t) {
    return std::string(OneScan(t) ? "1" : "N/A");
  });
  row("Method Description", [](const STRUCT_SPT_PLUS*, const STRUCT_TOL_SPT* t) {
    return Wide(t->fileBlock.description, sizeof t->fileBlock.description / sizeof(char16_t));
  });
  row("Segment Description", [](const STRUCT_SPT_PLUS*, const STRUCT_TOL_SPT* t) {
    return Wide(t->segment.name, sizeof t->segment.name / sizeof(char16_t));
  });
  row("Scan Channel Description", [](const STRUCT_SPT_PLUS*, const STRUCT_TOL_SPT* t) {
    char text[101] = {};
    const MS_SCAN_FUNCTION* f = FunctionOf(t);
    if (!f) return std::string();
    // The function is copied into a local record before the description call reads it.
    MS_SCAN_FUNCTION copy;  // aligned for the wide text
    std::memcpy(&copy, f, sizeof copy);
    KELT_GetszScanChannelDescription(&copy, text, sizeof text);
    return std::string(text);
  });
  row("Scan Information", [](const STRUCT_SPT_PLUS*, const STRUCT_TOL_SPT* t) {
    return OneScan(t) ? Wide(t->header.text, sizeof t->header.text / sizeof(char16_t)) : std::string();
  });
  // The precursor row appears only when a single scan has an ion mass above 0. That mass is shown
  // as a range from itself to itself.
  auto selected = [](const STRUCT_TOL_SPT* t) { return t && OneScan(t) && t->header.ionMass > 0; };
  if (selected(ta) || selected(tb))
    row("Precursor Mass Range", [&](const STRUCT_SPT_PLUS* s, const STRUCT_TOL_SPT* t) {
      return selected(t) ? MassRange(s, t->header.ionMass, t->header.ionMass) : std::string();
    });
  row("Product Mass Range", [](const STRUCT_SPT_PLUS* s, const STRUCT_TOL_SPT* t) {
    const double low = t->header.lowLimit, high = t->header.highLimit;
    // Limits that are not increasing give an empty cell.
    return OneScan(t) && low < high ? MassRange(s, low, high) : std::string();
  });
  row("Scan Mass Segments", [](const STRUCT_SPT_PLUS* s, const STRUCT_TOL_SPT* t) {
    const MS_SCAN_FUNCTION* f = FunctionOf(t);
    return f && f->lowMass < f->highMass ? MassRange(s, f->lowMass, f->highMass) : std::string();
  });
  // The row count is the larger parameter count. Each side fills its own name and value only up to
  // its own count.
  const int parameters = std::max(ParameterCount(ta), b ? ParameterCount(tb) : 0);
  for (int k = 0; k < parameters; ++k) {
    std::string names[2];
    std::string values[2];
    const STRUCT_TOL_SPT* both[2] = {ta, b ? tb : nullptr};
    for (int i = 0; i < 2; ++i) {
      const STRUCT_TOL_SPT* t = both[i];
      if (k >= ParameterCount(t)) continue;
      names[i] = Wide(t->fileBlock.extraColumnNames[k], 14);
      const double v = t->header.extra[k];
      // This one column prints with no decimals, for example 250.4 gives "250". Every other value
      // uses %f, so 250.4 gives "250.400000".
      values[i] = kelt::text::EqualsNoCase(names[i].c_str(), "Ion Time(uSec)") ? Num("%.0f", v) : Num("%f", v);
    }
    // Matching names or one empty name give a single label. Differing names give "A / B".
    std::string label = names[0].empty() ? names[1] : names[0];
    if (!names[0].empty() && !names[1].empty() && names[0] != names[1]) label = names[0] + " / " + names[1];
    rows.push_back({label, values[0], values[1]});
  }
}

}  // namespace

// A null a gives no rows.
std::vector<Row> InfoRows(const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b) {
  std::vector<Row> rows;
  if (!a) return rows;
  const STRUCT_SPT_PLUS* both[2] = {a, b};
  auto any = [&](auto test) { return test(a) || (b && test(b)); };
  auto row = [&](const char* label, auto cell, auto condition) {
    // A cell is filled only when its spectrum passes the condition, and b must be non-null.
    Row r{label, condition(a) ? cell(a) : "", b && condition(b) ? cell(b) : ""};
    rows.push_back(std::move(r));
  };
  auto always = [](const STRUCT_SPT_PLUS*) { return true; };

  row("Spectrum", SpectrumCell, always);
  // File-related rows appear unless both spectra are differences.
  if (any([](const STRUCT_SPT_PLUS* s) { return s->kind != SPT_KIND_DIFF; })) {
    row("File", FileCell, always);
    row("Index / Scan No", IndexCell, always);
    auto sds = [](const STRUCT_SPT_PLUS* s) {
      // Holds only for MS data records whose header scanKind is 13.
      return s->kind == SPT_KIND_TOL && s->tolSpt && s->tolSpt->header.scanKind == 13;
    };
    if (any(sds))
      row("SDS Parent Scan",
          [](const STRUCT_SPT_PLUS* s) {
            // A parent scan of 0 means the scan is itself the parent.
            return s->tolSpt->header.parentScan == 0 ? std::string("Is Parent")
                                                     : Format("Parent Scan Number is %u", s->tolSpt->header.parentScan);
          },
          sds);
    if (any(HasTime)) row("Time (min)", TimeCell, HasTime);
    auto msData = [](const STRUCT_SPT_PLUS* s) { return s->kind == SPT_KIND_TOL && s->tolSpt != nullptr; };
    auto listFunction = [](const STRUCT_SPT_PLUS* s) {
      return s->kind == SPT_KIND_LIST && s->listSpt && s->listSpt->details.scanFunctionText[0];
    };
    auto function = [&](const STRUCT_SPT_PLUS* s) { return msData(s) || listFunction(s); };
    if (any(function))
      row("Scan Function",
          [&](const STRUCT_SPT_PLUS* s) {
            // A record that isn't MS data reaches here only when listFunction passed, so listSpt
            // is non-null.
            if (!msData(s)) return Bounded(s->listSpt->details.scanFunctionText, sizeof s->listSpt->details.scanFunctionText);
            char text[320] = {};
            uint16_t isChannel = 0;
            KELT_GetMergedChannelText(s->tolSpt, text, &isChannel);
            // Channel texts get the " Channel: " prefix.
            return isChannel ? Format(" Channel: %s", text) : std::string(text);
          },
          function);
    if (any(HasTime)) {
      row("Points Averaged", AveragedCell, HasTime);
      row("Background Corrected", CorrectedCell, HasTime);
    }
  }
  // Only the first difference spectrum adds its three title rows. They always go in the a column,
  // and break keeps a second difference from adding more.
  for (const STRUCT_SPT_PLUS* d : both) {
    if (!d || d->kind != SPT_KIND_DIFF) continue;
    rows.push_back({"Differences", Bounded(d->mainTitle, SPT_TITLE_SIZE), ""});
    rows.push_back({"", Bounded(d->nameTitle, SPT_TITLE_SIZE), ""});
    rows.push_back({"", Bounded(d->fileTitle, SPT_TITLE_SIZE), ""});
    break;
  }
  row("Name", [](const STRUCT_SPT_PLUS* s) { return Bounded(s->name, SPT_TEXT_NAME_SIZE); }, always);
  row("Comment", [](const STRUCT_SPT_PLUS* s) { return Bounded(s->comment, SPT_TEXT_COMMENT_SIZE); }, always);
  row("Formula",
      [](const STRUCT_SPT_PLUS* s) {
        char text[SPT_TEXT_FORMULA_SIZE * 2 + 8] = {};
        char formula[SPT_TEXT_FORMULA_SIZE + 1] = {};
        // Copied into a buffer one longer and zero-filled, so the formula ends with a terminator
        // even when the field is full.
        std::memcpy(formula, s->formula, SPT_TEXT_FORMULA_SIZE);
        FormatFormula(formula, text);
        return std::string(text);
      },
      always);
  row("Molecular Weight", [](const STRUCT_SPT_PLUS* s) { return Format("%d", s->molecularWeight); }, always);
  row("CAS No.",
      [](const STRUCT_SPT_PLUS* s) {
        char text[32] = {};
        FormatCASNumber(s->casNumber, text);
        return std::string(text);
      },
      always);
  row("Pair Count", [](const STRUCT_SPT_PLUS* s) { return Format("%d", PlusSpt_GetPairCount(s)); }, always);
  row("Acquired Range", RangeCell, always);
  // Library rows follow the common rows, and scan information comes last.
  LibraryRows(a, b, rows);
  ScanInformationRows(a, b, rows);
  return rows;
}

// Each row holds 1-based pair indexes, with 0 meaning that spectrum has no ion there. For example,
// a at 50 and 51 with b at 51 and 60, both at 0 decimals, give (1,0), (2,1), (0,2).
std::vector<IonRow> MergeIons(const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b) {
  std::vector<IonRow> out;
  const int na = a ? std::max(0, PlusSpt_GetPairCount(a)) : 0;
  const int nb = b ? std::max(0, PlusSpt_GetPairCount(b)) : 0;
  // Masses are compared as the list shows them: at the finer of the two
  // spectra's mass decimals, so that 86.98 and a nominal 87 share "87.0".
  int16_t decimals = 0;
  for (const STRUCT_SPT_PLUS* s : {a, b})
    if (s) decimals = std::max<int16_t>(decimals, KELT_GetMassDecimalsAndFormat(s, nullptr));
  // The decimals are clamped to between 0 and 6. One decimal gives a scale of 10, so 86.98 rounds
  // to 870 and 87 rounds to 870.
  const double scale = std::pow(10.0, std::clamp<int>(decimals, 0, 6));
  int i = 0, j = 0;
  while (i < na || j < nb) {
    // v only receives the intensity, which the merge ignores.
    double ma = 0, mb = 0, v = 0;
    if (i < na) SptPairAt(a, static_cast<uint32_t>(i), &ma, &v);
    if (j < nb) SptPairAt(b, static_cast<uint32_t>(j), &mb, &v);
    if (i < na && j < nb && std::llround(ma * scale) == std::llround(mb * scale)) {
      out.push_back({static_cast<uint32_t>(++i), static_cast<uint32_t>(++j)});
    } else if (j >= nb || (i < na && ma < mb)) {
      out.push_back({static_cast<uint32_t>(++i), 0});
    } else {
      out.push_back({0, static_cast<uint32_t>(++j)});
    }
  }
  return out;
}

}  // namespace kelt::sptinfo

using kelt::sptinfo::InfoRows;

void KELT_ShowSpectraInfoInListCtrl(STRUCT_SPT_PLUS* a, STRUCT_SPT_PLUS* b, CListCtrl* list) {
  if (!a || !list || !list->m_hWnd) return;
  void* buffer = AllocBlock(1365);  // the working text of one fill
  if (!buffer) return;
  int index = 0;
  // Column 0 gets the label, column 1 gets a's cell, and column 2 gets b's cell only when b is
  // given.
  for (const auto& r : InfoRows(a, b)) {
    const int at = list->InsertItem(index++, r.label.c_str());
    list->SetItemText(at, 1, r.a.c_str());
    if (b) list->SetItemText(at, 2, r.b.c_str());
  }
  FreeBlock(buffer);
}

int16_t KELT_CountSpectraInfoRows(STRUCT_SPT_PLUS* a, STRUCT_SPT_PLUS* b) {
  // Builds the same rows as the fill, so the count matches the rows shown. It is capped at 0x7FFF
  // to fit int16_t, and a null a gives 0.
  return static_cast<int16_t>(std::min<size_t>(InfoRows(a, b).size(), 0x7FFF));
}
