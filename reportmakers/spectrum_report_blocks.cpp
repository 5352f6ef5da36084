// Spectrum blocks of report pages: titles, header lines, the ion table and
// the plots, written through one CReportOutput.
#include "reportmakers/spectrum_report_blocks.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/usable_numbers.h"
#include "common/data_file_descriptions.h"
#include "common/data_file_utils.h"
#include "common/list_text_helpers.h"
#include "common/mass_lists.h"
#include "common/work_file.h"
#include "common/number_format.h"
#include "common/preference_records.h"
#include "fandor/library_entry_details.h"
#include "fandor/library_search.h"
#include "orvik32/orvik32.h"
#include "plotengine/chem_struct.h"
#include "plotengine/spectrum_stack.h"
#include "reportpages/page_maker.h"
#include "spectra/library_entry_texts.h"
#include "spectra/list_entry_synonyms.h"
#include "spectra/other_spectra.h"
#include "spectra/spectrum_mass_ends.h"
#include "spectra/spectrum_pairs.h"
#include "uikit/spectrum_messages.h"
#include "win/win_locale_hold.h"

namespace kelt::reports {
namespace {

// A path field (unterminated when full) shortened to length, keeping its end.
std::string Cut(const char* path, size_t field, int length) {
  // A full field carries no terminator, so strnlen bounds the copy by the field size. The
  // shortened text goes into a 400-byte buffer, and the requested length is capped at 300 to keep
  // it well inside.
  const std::string whole(path, strnlen(path, field));
  char buffer[400] = {};
  KELT_TruncateFileString(whole.c_str(), int16_t(std::min(length, 300)), buffer);
  return buffer;
}

// The data file's display name when set, else its path.
std::string SourceName(const STRUCT_TOL_SPT* tol, int length) {
  // A nonzero first byte of the display name is enough to prefer it. An empty display name falls
  // back to the data file path, which is cut to the same length.
  return tol->displayName[0] ? Cut(tol->displayName, SPT_DISPLAY_NAME_SIZE, length)
                             : Cut(tol->dataFilePath, SPT_PATH_SIZE, length);
}

// The format attribute lets the compiler check each call's arguments against its format string.
// vsnprintf truncates any result longer than 639 characters, so every line built here stays within
// the buffer.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Every report line in this file passes through here. The text is copied into the output's own
// line buffer, truncated to that buffer's size, and WriteLine then puts it at the current line.
void Line(CReportOutput& out, const std::string& text) {
  std::snprintf(out.LineBuffer, sizeof out.LineBuffer, "%s", text.c_str());
  out.WriteLine();
}

// A comment line of 77 characters or more is cut at the last hyphen (kept)
// or blank (dropped) from its 77th character back to its 52nd, else after 76.
std::string CutComment(std::string line) {
  // Example: in a 90-character line with a blank at index 70 and no hyphen or blank at indexes 71
  // to 76, the scan down from index 76 stops at 70 and the first 70 characters are kept.
  if (line.size() < 77) return line;
  for (size_t i = 76; i >= 51; --i) {
    if (line[i] == '-') return line.substr(0, i + 1);
    if (line[i] == ' ') return line.substr(0, i);
  }
  // No hyphen or blank lies between the 52nd and 77th characters, so the line is cut hard after 76
  // characters.
  return line.substr(0, 76);
}

// The name in pieces of 64 characters after "Name:" and six blanks.
void WriteName(CReportOutput& out, const char* name) {
  // Example: a 100-character name yields a first piece of 64 characters, or 65 when the 65th is a
  // hyphen, blank or comma. The remaining 36 or 35 characters are not under 10, so they form a
  // second piece. A 70-character name leaves a tail of 6, so it is written whole on one line.
  std::string rest(name, strnlen(name, SPT_TEXT_NAME_SIZE));
  bool first = true;
  while (!rest.empty()) {
    size_t take = std::min<size_t>(64, rest.size());
    if (rest.size() - take < 10) take = rest.size();  // a short tail joins the piece
    else if (rest[take] == '-' || rest[take] == ' ' || rest[take] == ',') ++take;
    std::string piece = rest.substr(0, take);
    rest.erase(0, take);
    // "Name: " is six characters, so each later piece starts in the same column as the first.
    Line(out, (first ? std::string("Name:") + " " : std::string(6, ' ')) + piece);
    first = false;
  }
}

// A list-file entry that is a difference of two spectra.
bool ListDifference(const STRUCT_SPT_PLUS* spt) {
  // A non-null sourceTitles pointer on a list entry marks it as a difference. WriteDetails then
  // skips its name and comment, because WriteSpectrumHeader prints that comment as the two source
  // titles.
  return spt->kind == SPT_KIND_LIST && spt->listSpt && spt->listSpt->sourceTitles;
}

// List entries take their estimates from the list entry. NIST entries give them only when their
// details report estimates. Every other kind gives null, and WriteEstimates then writes nothing.
const ENTRY_ESTIMATES* EstimatesOf(const STRUCT_SPT_PLUS* spt) {
  if (spt->kind == SPT_KIND_LIST) return ListEntryEstimates(spt->listSpt);
  if (spt->kind == SPT_KIND_NIST && spt->nistSpt) {
    const NIST_ENTRY_DETAILS* d = NistEntryDetails(spt->nistSpt->aux);
    if (d && d->estimatesPresent) return &d->estimates;
  }
  return nullptr;
}

// Probabilities are kept in tenths of a percent.
int Percent(int16_t tenths) { return (tenths + 5) / 10; }

// Weight lines need weightsPresent and halogen lines need halogensPresent. Warnings and the error
// line are written whenever they are present.
void WriteEstimates(CReportOutput& out, const ENTRY_ESTIMATES* e) {
  if (!e) return;
  if (e->weightsPresent) {
    Line(out, "Molecular Weight Estimates");
    // Slots with a non-positive weight are skipped, but numbering follows the slot index, so a
    // skipped slot leaves a gap in the numbers.
    for (int i = 0; i < 5; ++i)
      if (e->weights[i] > 0)
        Line(out, Printf("%d.  MW = %-5d  probability: %2d%%", i + 1, int(e->weights[i]),
                         Percent(e->weightProbabilities[i])));
  }
  if (e->halogensPresent) {
    Line(out, Printf("Cl Estimate:  %d      Br Estimate:  %d", int(e->chlorine), int(e->bromine)));
    Line(out, Printf("Probability Cl and Br are correct:  %d%%", Percent(e->halogenProbabilities[0])));
    Line(out, Printf("Probability compound has CL or Br:  %d%%", Percent(e->halogenProbabilities[1])));
    Line(out, Printf("Probability compound has Cl:  %d%%", Percent(e->halogenProbabilities[2])));
    Line(out, Printf("Probability compound has Br:  %d%%", Percent(e->halogenProbabilities[3])));
  }
  // The stored count is capped at the array size, so a count larger than the array never reads
  // past it.
  const int warnings = std::min<int>(e->warningCount, ENTRY_MAX_WARNINGS);
  for (int i = 0; i < warnings; ++i)
    Line(out, Printf("Warning:  %.*s", ENTRY_WARNING_SIZE, e->warnings[i]));
  if (e->error[0]) Line(out, Printf("Error:  %.*s", ENTRY_WARNING_SIZE, e->error));
}

void WriteDetails(CReportOutput& out, const STRUCT_SPT_PLUS* spt) {
  const bool difference = ListDifference(spt);
  // Difference list entries skip this line because their comment field holds the source titles
  // instead.
  if (spt->name[0] && !difference) WriteName(out, spt->name);
  if (spt->comment[0] && !difference)
    Line(out, CutComment(Printf("Comment: %.*s", SPT_TEXT_COMMENT_SIZE, spt->comment)));
  char formula[128] = {};
  // The formula field may be unterminated when full, so a bounded copy is formatted into the
  // 128-byte buffer.
  const std::string stored(spt->formula, strnlen(spt->formula, SPT_TEXT_FORMULA_SIZE));
  FormatFormula(stored.c_str(), formula);
  Line(out, Printf("Pair Count: %ld   MW: %d   Formula: %s", long(PlusSpt_GetPairCount(spt)),
                   int(spt->molecularWeight), formula));
  char cas[40] = {}, format[8] = {};
  FormatCASNumber(spt->casNumber, cas);
  KELT_GetMassDecimalsAndFormat(spt, format);
  // The spectrum's own low and high masses are the default range. TOL scans use their header
  // limits instead.
  double from = spt->lowMass, to = spt->highMass;
  if (spt->kind == SPT_KIND_TOL && spt->tolSpt) {
    from = spt->tolSpt->header.lowLimit;
    to = spt->tolSpt->header.highLimit;
  }
  // A spectrum that does not tell its scanned range shows the range of its
  // pairs, passing over those whose mass is not finite.
  if (from == 0 && to == 0 && !PlusSpt_GetFiniteMassEnds(spt, &from, &to)) from = to = 0;
  // Both ends use the mass format chosen for this spectrum's decimals. An edited pair list adds "
  // (Edited)" after the m/z unit.
  Line(out, Printf("CAS No: %s  Acquired Range: %s - %s %s%s", cas, kelt::numbers::FormatPlainNumber(format, from).c_str(),
                   kelt::numbers::FormatPlainNumber(format, to).c_str(), "m/z", spt->pairsEdited ? " (Edited)" : ""));
  WriteEstimates(out, EstimatesOf(spt));
}

struct Pair {
  double mass;
  double intensity;
  bool flagged;
};

// The pairs with intensity (zero intensities count for MS data that marks
// them so; double pairs always count).
std::vector<Pair> PairsOf(const STRUCT_SPT_PLUS* spt, bool* integerPairs) {
  // PlusSpt_GetPairStuff sets one of three pair pointers and returns the count. Pairs are taken in
  // stored order, so the first and last elements are the first and last stored pairs.
  std::vector<Pair> pairs;
  DIFF_PAIR* d = nullptr;
  TOL_PAIR* t = nullptr;
  XTOL_PAIR* x = nullptr;
  // integerPairs reports TOL pairs, whose masses are whole numbers. WriteIonTable uses this to
  // truncate the base-peak mass before comparing.
  const int32_t n = PlusSpt_GetPairStuff(spt, &d, &t, &x);
  *integerPairs = t != nullptr;
  // No MS data here marks its zero intensities as meaningful.
  const bool zeros = false;
  for (int32_t i = 0; i < n; ++i) {
    // Difference pairs are all kept, whatever their intensity. TOL pairs need intensity of at
    // least 1 and XTOL pairs need a positive intensity. An XTOL pair whose low two flag bits equal
    // 2 is marked flagged, and its table cell then ends in 'F'.
    if (d) pairs.push_back({d[i].mass, d[i].intensity, false});
    else if (t && (t[i].intensity >= 1 || zeros)) pairs.push_back({double(t[i].mass), double(t[i].intensity), false});
    else if (x && (x[i].intensity > 0 || zeros))
      pairs.push_back({x[i].mass, double(x[i].intensity), (x[i].flag & 3) == 2});
  }
  return pairs;
}

// Each header is as wide as a PairCell cell of the same decimals. Example: with 0 decimals the
// cell is "| " plus a 3-wide mass, a blank, a 10-wide intensity, a blank, a 3-wide norm and a
// blank, which is 21 characters, matching the 21-character header.
const char* CellHeader(int decimals) {
  switch (decimals) {
    case 1: return "   Ion        Int Norm  ";
    case 2: return "    Ion        Int Norm  ";
    case 3: return "     Ion        Int Norm  ";
    case 4: return "      Ion        Int Norm  ";
    default: return " Ion       Int Norm  ";
  }
}

// A dots cell marks pairs lying below or above the table's mass range. It has the same width as a
// pair cell of the same decimals.
const char* DotsCell(int decimals) {
  switch (decimals) {
    case 1: return "|  ...          ...     ";
    case 2: return "|  ...           ...     ";
    case 3: return "|  ...            ...     ";
    case 4: return "|  ...             ...     ";
    default: return "| ...        ...     ";
  }
}

// Example: an intensity of 1000 with factor 0.4995 gives 499.5 + 0.5 = 500.0, so the Norm column
// shows 500.
std::string PairCell(const Pair& p, int decimals, double factor) {
  char intensity[40] = {};
  KELT_FormatIntensityD(p.intensity, intensity);
  const double scaled = p.intensity * factor + 0.5;
  // A non-finite product shows as 0, and the clamp keeps the int conversion within range.
  const int norm = std::isfinite(scaled) ? int(std::clamp(scaled, -9999.0, 9999.0)) : 0;
  // The mass in its decimals, as wide as the column's masses.
  const int d = decimals >= 1 && decimals <= 4 ? decimals : 0;
  // Example: 2 decimals gives "%7.2f" and 0 decimals gives "%3.0f". Decimals outside 1 to 4 are
  // treated as 0, matching the default headers.
  const std::string format = "%" + std::to_string(d == 0 ? 3 : 5 + d) + "." + std::to_string(d) + "f";
  const std::string mass = kelt::numbers::FormatUngroupedNumber(format.c_str(), p.mass, 8 + d);
  std::string cell = Printf("| %s %10s %3d ", mass.c_str(), intensity, norm);
  // The cell ends with a blank after the norm, so a flagged pair turns that blank into 'F' and the
  // cell width stays the same.
  if (p.flagged && !cell.empty()) cell.back() = 'F';
  return cell;
}

// A structure is drawn when its table counts any bond end, ring circle or
// label.
bool Drawable(const uint8_t* structure) {
  // The structure data is read into a heap-allocated table, and only that table's Empty() decides
  // the answer. A null pointer never counts as drawable.
  if (!structure) return false;
  auto table = std::make_unique<kelt::chem::Table>();
  kelt::chem::ReadTable(structure, table.get());
  return !table->Empty();
}

// Only NIST and SLBR entries carry a structure. Every other kind, and a null spectrum, gives null.
const uint8_t* StructureOf(const STRUCT_SPT_PLUS* spt) {
  if (!spt) return nullptr;
  if (spt->kind == SPT_KIND_NIST && spt->nistSpt) return spt->nistSpt->chemStruct;
  if (spt->kind == SPT_KIND_SLBR && spt->slbrSpt) return spt->slbrSpt->chemStruct;
  return nullptr;
}

bool HasStructure(const STRUCT_SPT_PLUS* spt) { return Drawable(StructureOf(spt)); }

// The exchange buffer of a spectrum's positive pairs, for match values.
std::vector<uint8_t> Exchange(const STRUCT_SPT_PLUS* spt) {
  // The buffer starts with a 4-byte pair count. Each entry is 13 bytes: a zero first byte, the
  // 8-byte mass, then the 4-byte intensity. Pairs whose intensity is not positive, including NaN,
  // are left out.
  bool integer = false;
  const std::vector<Pair> pairs = PairsOf(spt, &integer);
  std::vector<uint8_t> out(4);
  uint32_t count = 0;
  for (const Pair& p : pairs) {
    if (!(p.intensity > 0)) continue;
    // Intensities are truncated to whole numbers. Values at or above the largest 32-bit value
    // saturate to 0xFFFFFFFF, so the conversion never overflows.
    const uint32_t v = p.intensity >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(p.intensity);
    uint8_t e[13] = {};
    std::memcpy(e + 1, &p.mass, 8);
    std::memcpy(e + 9, &v, 4);
    out.insert(out.end(), e, e + 13);
    ++count;
  }
  // The count is known only after the loop, so it is written into the four bytes reserved at the
  // front.
  std::memcpy(out.data(), &count, 4);
  return out;
}

// A library name field shortened to n characters, keeping its end.
std::string Name(const char* field, size_t size, int n) { return Cut(field, size, n); }

// Makes room for height lines below the current line; false when a new
// page could not be started.
bool Room(CReportOutput& out, int16_t height) {
  // Room exists when the block's last line does not pass LastLine. Otherwise a page break is
  // requested, and a NewPage failure makes Room false.
  if (out.Line + height <= out.LastLine) return true;
  return out.NewPage() != 0;
}

}  // namespace

// Landscape pages are built with 120, 60 and 1, and portrait pages with 80, 70 and 2.
// WriteIonTable and WriteSpectrumPage check Columns >= 120 to add a fourth group of ion columns.
std::unique_ptr<CReportOutput> StartSpectrumOutput(char* file, STRUCT_REPORT_PREFS* prefs, bool landscape) {
  if (!file || !prefs) return nullptr;
  // A spooler orientation of 2 forces landscape even when the caller asked for portrait.
  landscape = landscape || prefs->spooler.orientation == 2;
  std::unique_ptr<CReportOutput> out(new (std::nothrow) CReportOutput(
      file, prefs, int16_t(landscape ? 120 : 80), uint16_t(landscape ? 60 : 70), uint16_t(landscape ? 1 : 2),
      REPORT_OUTPUT_PAGES));
  // Allocation failure (nothrow gives null) and an output that is not Ok after construction both
  // return null, so callers only ever get a usable output.
  if (!out || !out->Ok) return nullptr;
  return out;
}

int32_t FinishSpectrumOutput(CReportOutput& out) {
  // The page in progress is ended before completing, so the last page is kept. The result is 1
  // only when Complete succeeds.
  out.EndPage();
  return out.Complete() ? 1 : 0;
}

void SetReportTitle(CReportOutput& out, const std::string& title, int16_t column) {
  std::snprintf(out.HeaderText[0], sizeof out.HeaderText[0], "%s", title.c_str());
  out.HeaderUsed[0] = 1;
  out.HeaderFont[0] = kFontLarge;
  out.HeaderColumn[0] = uint16_t(column);
  out.HeaderLine[0] = 1;
  out.SetPageNumberTitle(out.HeaderText[0]);
  out.PageNumberOn = 1;
  out.FirstBodyLine = 3;
}

// Only the no-header flag of the plot report overrides is used here; the scale is read and
// dropped.
bool NoHeaderOverride() {
  double scale = 1.0;
  int16_t noHeader = 0;
  KELT_GetPlotReportOverrides(&scale, &noHeader);
  return noHeader != 0;
}

void TextFont(CReportOutput& out) {
  out.SelectNormalFont();
  out.ResetTextColor();
}

// A plot scale above 1 switches text to the small font, and a scale of 1 or less keeps the normal
// font.
void SelectPlotPageFont(CReportOutput& out) {
  double scale = 1.0;
  int16_t noHeader = 0;
  KELT_GetPlotReportOverrides(&scale, &noHeader);
  if (scale <= 1.0) out.SelectNormalFont();
  else out.SelectSmallFont();
}

void WriteText(CReportOutput& out, int16_t column, const std::string& text) {
  // The column is set before writing, so the line appears there and later lines keep that column
  // until it is changed.
  out.LabelColumn = uint16_t(column);
  Line(out, text);
}

// A nameLength of 0 uses each kind's default width: 50 for profile scans, 60 for other scans, 40
// for NIST names and 50 for the rest. A null sub-record breaks to the main-title fallback.
std::string SpectrumTitle(const STRUCT_SPT_PLUS* spt, int nameLength) {
  if (!spt) return {};
  switch (spt->kind) {
    case SPT_KIND_TOL: {
      const STRUCT_TOL_SPT* tol = spt->tolSpt;
      if (!tol) break;
      const long scan = long(tol->header.scanNumber);
      if (tol->profile)
        return Printf("%s Scan %ld from %s", "PROFILE", scan, SourceName(tol, nameLength ? nameLength : 50).c_str());
      return Printf("Scan %ld from %s", scan, SourceName(tol, nameLength ? nameLength : 60).c_str());
    }
    case SPT_KIND_DIFF: {
      const STRUCT_DIFF_SPT* diff = spt->diffSpt;
      if (!diff) break;
      return std::string(diff->profile ? "PROFILE " : "") +
             (diff->mode == 2 ? "Difference Spectrum (Normalized)" : "Difference Spectrum (Straight Subtraction)");
    }
    case SPT_KIND_REF:
    case SPT_KIND_REF_EX:
      // A reference spectrum's name is limited to its first 50 characters.
      if (spt->name[0]) return std::string(spt->name, strnlen(spt->name, 50));
      return "Reference Spectrum";
    case SPT_KIND_NIST:
      if (!spt->nistSpt) break;
      return Printf("Entry %ld from %s NIST Library", long(spt->nistSpt->aux ? spt->nistSpt->aux->entryWord : 0),
                    Name(spt->nistSpt->libraryName, NIST_LIBRARY_NAME_SIZE, nameLength ? nameLength : 40).c_str());
    case SPT_KIND_SLBR:
      if (!spt->slbrSpt) break;
      return Printf("Entry %ld from %s Library", long(spt->slbrSpt->entryNumber),
                    Name(spt->slbrSpt->libraryName, SLBR_LIBRARY_NAME_SIZE, nameLength ? nameLength : 50).c_str());
    case SPT_KIND_LIST: {
      const STRUCT_LIST_SPT* list = spt->listSpt;
      if (!list) break;
      // A list path wins first, then a difference, and only when neither is present is the entry
      // reported as from the user.
      if (list->listPath[0])
        return Printf("Entry %ld from Spectrum List %s", long(list->entryNumber),
                      Name(list->listPath, LIST_PATH_SIZE, nameLength ? nameLength : 50).c_str());
      if (list->sourceTitles)
        return list->generation > 1 ? Printf("Difference Spectrum (Level=%d)", int(list->generation))
                                    : std::string("Difference Spectrum");
      return "Entry from User";
    }
    default:
      break;
  }
  // The fallback reads at most SPT_TITLE_SIZE - 1 characters of the main title, so an unterminated
  // field stays bounded.
  return std::string(spt->mainTitle, strnlen(spt->mainTitle, SPT_TITLE_SIZE - 1));
}

void MakeSpectrumTitle(CReportOutput& out, const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b, int16_t column) {
  // Passing zero for both match values lets the full overload compute them when the preferences
  // ask for a match line.
  MakeSpectrumTitle(out, a, b, 0, 0, column);
}

void MakeSpectrumTitle(CReportOutput& out, const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b, int32_t reverse,
                       int32_t forward, int16_t column) {
  // Titles go only to paged output; any other kind, a failed output or a null first spectrum
  // leaves the headers unchanged.
  if (!out.Ok || out.Kind != REPORT_OUTPUT_PAGES || !a) return;
  const STRUCT_SPT_PLUS* spectra[2] = {a, b};
  int last = 0;
  // The loop stops at the first null entry, so a null b gives one title line.
  for (int i = 0; i < 2 && spectra[i]; ++i) {
    std::snprintf(out.HeaderText[i], sizeof out.HeaderText[i], "%s", SpectrumTitle(spectra[i]).c_str());
    out.HeaderUsed[i] = 1;
    out.HeaderFont[i] = kFontLarge;
    out.HeaderColumn[i] = uint16_t(column);
    out.HeaderLine[i] = uint16_t(i == 0 ? 1 : 3);
    last = out.HeaderLine[i];
  }
  // A match line needs a second spectrum, preference flag 1 set, and neither spectrum holding
  // profile data.
  if (b && out.Prefs && out.Prefs->sptsReport.flags[1] && !PlusSpt_IsProfileData(a) && !PlusSpt_IsProfileData(b)) {
    if (reverse == 0 && forward == 0) {
      const auto ea = Exchange(a), eb = Exchange(b);
      // A failed match calculation sets both values to zero, which suppresses the match line
      // below.
      if (!CalcMatchValues(nullptr, ea.data(), eb.data(), &forward, &reverse)) forward = reverse = 0;
    }
    if (reverse != 0 || forward != 0) {
      std::snprintf(out.HeaderText[2], sizeof out.HeaderText[2], "R.Match: %d, F.Match: %d", int(reverse),
                    int(forward));
      out.HeaderUsed[2] = 1;
      out.HeaderFont[2] = kFontNormal;
      out.HeaderColumn[2] = uint16_t(column);
      out.HeaderLine[2] = uint16_t(last + 1);
      last = out.HeaderLine[2];
    }
  }
  out.SetPageNumberTitle(out.HeaderText[0]);
  out.PageNumberOn = 1;
  // A blank line under the large-font title keeps it clear of the body.
  out.FirstBodyLine = uint16_t(last + 2);
}

int WriteSpectrumHeader(CReportOutput& out, const STRUCT_SPT_PLUS* spt, const char* prefix, int16_t column,
                        bool skipDetails) {
  // A null spectrum writes nothing and reports the output state. Every return gives out.Ok, so the
  // caller learns only whether output still works.
  if (!out.Ok || !spt) return out.Ok;
  out.LabelColumn = uint16_t(column);
  // A non-empty prefix gains one trailing blank before the first header line.
  const std::string lead = prefix && *prefix ? std::string(prefix) + " " : std::string();
  const char* averagingNone = "No averaging.  ";
  switch (spt->kind) {
    case SPT_KIND_TOL: {
      const STRUCT_TOL_SPT* tol = spt->tolSpt;
      if (!tol) break;
      Line(out, lead + "Spectrum " + (tol->profile ? "(PROFILE) " : "") + "from " + SourceName(tol, 50));
      Line(out, Printf("Scan No: %ld,  Time: %s minutes", long(tol->header.scanNumber),
                       kelt::numbers::FormatNumber("%.3f", tol->header.time).c_str()));
      // Two or more averaged scans are counted in the line, and fewer report no averaging. An
      // extended background correction is marked with "(E)".
      std::string averaging =
          tol->scansAveraged >= 2 ? Printf("%d points averaged.  ", int(tol->scansAveraged)) : averagingNone;
      averaging += !tol->bgCorrected ? "Not background corrected."
                   : tol->extendedBg ? "Background corrected (E)."
                                     : "Background corrected.";
      Line(out, averaging);
      WriteDetails(out, spt);
      break;
    }
    case SPT_KIND_REF:
    case SPT_KIND_REF_EX: {
      // Only the pointer matching the kind is used. The later conditionals pick each field from
      // whichever of the two records is set.
      const STRUCT_REF_SPT* ref = spt->kind == SPT_KIND_REF ? spt->refSpt : nullptr;
      const STRUCT_REF_EX_SPT* ex = spt->kind == SPT_KIND_REF_EX ? spt->refExSpt : nullptr;
      if (!ref && !ex) break;
      const char* path = ref ? ref->dataFilePath : ex->dataFilePath;
      Line(out, Printf("%sSpectrum from %s", lead.c_str(), Cut(path, SPT_PATH_SIZE, 50).c_str()));
      Line(out, Printf("Scan No: %ld,  Time: %s minutes", long(ref ? ref->scan : ex->header.scanNumber),
                       kelt::numbers::FormatNumber("%.3f", ref ? ref->time : ex->header.time).c_str()));
      const int averaged = ref ? ref->scansAveraged : ex->scansAveraged;
      const bool corrected = ref ? ref->bgCorrected : ex->bgCorrected;
      Line(out, (averaged >= 2 ? Printf("%d points averaged.  ", averaged) : std::string(averagingNone)) +
                    (corrected ? "Background corrected." : "Not background corrected."));
      WriteDetails(out, spt);
      break;
    }
    case SPT_KIND_NIST: {
      const STRUCT_NIST_SPT* nist = spt->nistSpt;
      if (!nist) break;
      Line(out, Printf("%sSpectrum %ld from %s Library", lead.c_str(), long(nist->aux ? nist->aux->entryWord : 0),
                       Name(nist->libraryName, NIST_LIBRARY_NAME_SIZE, 50).c_str()));
      WriteDetails(out, spt);
      // skipDetails suppresses the NIST entry information, which callers can then write separately
      // with WriteNistEntryInfo.
      if (!skipDetails) WriteNistEntryInfo(out, spt, column);
      break;
    }
    case SPT_KIND_SLBR: {
      const STRUCT_SLBR_SPT* slbr = spt->slbrSpt;
      if (!slbr) break;
      Line(out, Printf("%sSpectrum %ld from %s Library", lead.c_str(), long(slbr->entryNumber),
                       Name(slbr->libraryName, SLBR_LIBRARY_NAME_SIZE, 50).c_str()));
      WriteDetails(out, spt);
      break;
    }
    case SPT_KIND_LIST: {
      const STRUCT_LIST_SPT* list = spt->listSpt;
      if (!list) break;
      if (list->listPath[0]) {
        char name[64] = {};
        const std::string path(list->listPath, strnlen(list->listPath, LIST_PATH_SIZE));
        KELT_TruncateFilenameString(path.c_str(), 40, name);
        // The list path is shortened into a 64-byte buffer with a length of 40 before it is
        // printed.
        Line(out, Printf("%sSpectrum %d from %s", lead.c_str(), int(list->entryNumber), name));
      }
      if (list->sourceTitles) {
        Line(out, Printf("%sDifference Spectrum%s", lead.c_str(),
                         list->generation > 1 ? Printf(" (Level=%d)", int(list->generation)).c_str() : ""));
        // The comment holds the two source titles, one a line.
        const std::string comment(list->comment, strnlen(list->comment, LIST_COMMENT_SIZE));
        // Example: a comment of "Run 1 scan 5\r\nRun 2 scan 9" prints "Spectrum A: Run 1 scan 5"
        // and "Spectrum B: Run 2 scan 9". With no line break, B is printed empty.
        const size_t cut = comment.find_first_of("\r\n");
        Line(out, Printf("Spectrum A: %s", comment.substr(0, cut).c_str()));
        // Skipping the whole run of CR and LF characters copes with both "\r\n" and
        // single-character line ends. Everything after that run becomes title B.
        const size_t next = cut == std::string::npos ? std::string::npos : comment.find_first_not_of("\r\n", cut);
        Line(out, Printf("Spectrum B: %s", next == std::string::npos ? "" : comment.substr(next).c_str()));
      } else if (!list->listPath[0]) {
        Line(out, Printf("%sSpectrum from User", lead.c_str()));
      }
      WriteDetails(out, spt);
      // Contributor, databases, NIST and DBID numbers, and synonyms are written only when present
      // and only when details are not skipped.
      if (!skipDetails) {
        const LIST_ENTRY_DETAILS& d = list->details;
        if (d.contributor[0])
          Line(out, "Contributor:  " + std::string(d.contributor, strnlen(d.contributor, sizeof d.contributor)));
        if (d.databases) {
          char db[200] = {};
          FormatDBText(d.databases, db);
          Line(out, Printf("Other Databases:  %s", db));
        }
        if (d.nistNumber) Line(out, Printf("NIST No:  %ld", long(d.nistNumber)));
        if (d.dbidNumber) Line(out, Printf("DBID No:  %ld", long(d.dbidNumber)));
        const std::vector<std::string> synonyms = ListEntrySynonyms(spt);
        if (!synonyms.empty()) {
          Line(out, Printf("Synonyms:  %d", int(synonyms.size())));
          for (const std::string& synonym : synonyms) Line(out, "    " + synonym);
        }
      }
      break;
    }
    case SPT_KIND_TIC: {
      const STRUCT_TIC_SPT* tic = spt->ticSpt;
      if (!tic) break;
      Line(out, Printf("%sSpectrum %ld from %s Library", lead.c_str(), long(tic->entryNumber),
                       Name(tic->dataFile, TIC_DATA_FILE_SIZE, TIC_DATA_FILE_SIZE).c_str()));
      WriteDetails(out, spt);
      break;
    }
    case SPT_KIND_DIFF:
      // A difference spectrum gets a single title line with no detail lines. A profile difference
      // puts "PROFILE " before the prefix.
      Line(out, Printf("%s%s%s", spt->diffSpt && spt->diffSpt->profile ? "PROFILE " : "", lead.c_str(),
                       (spt->diffSpt && spt->diffSpt->mode == 2) ? "Difference Spectrum (Normalized)"
                                                                 : "Difference Spectrum (Straight Subtraction)"));
      break;
    default:
      Line(out, lead + SpectrumTitle(spt));
      WriteDetails(out, spt);
      break;
  }
  // One blank line always follows the header, even when a null sub-record wrote nothing.
  ++out.Line;
  return out.Ok;
}

int WriteNistEntryInfo(CReportOutput& out, const STRUCT_SPT_PLUS* spt, int16_t column) {
  // Anything but a NIST entry with its record writes nothing and returns the output state.
  if (!out.Ok || !spt || spt->kind != SPT_KIND_NIST || !spt->nistSpt) return out.Ok;
  const NIST_ENTRY_DETAILS* d = NistEntryDetails(spt->nistSpt->aux);
  if (!d) return out.Ok;
  out.LabelColumn = uint16_t(column);
  if (d->nistNumber) Line(out, Printf("NIST No:  %ld", long(d->nistNumber)));
  if (d->contributor[0])
    Line(out, "Contributor:  " + std::string(d->contributor, strnlen(d->contributor, sizeof d->contributor)));
  // Synonyms and replicates are capped at their array sizes. "None" lines are written when a count
  // is zero or less, so both headings always appear.
  const int synonyms = std::min<int>(d->synonymCount, ENTRY_MAX_SYNONYMS);
  if (synonyms > 0) {
    Line(out, Printf("Synonyms:  %d", synonyms));
    for (int i = 0; i < synonyms; ++i)
      Line(out, Printf("  %.*s", 80, std::string(d->synonyms[i], strnlen(d->synonyms[i], ENTRY_SYNONYM_SIZE)).c_str()));
  } else {
    Line(out, "Synonyms:  None");
  }
  char db[200] = {};
  FormatDBText(d->databases, db);
  Line(out, Printf("Other Databases: %s", db));
  const int replicates = std::min<int>(d->replicateCount, ENTRY_MAX_REPLICATES);
  if (replicates > 0) {
    Line(out, Printf("Replicates:  %d", replicates));
    for (int i = 0; i < replicates; ++i)
      Line(out, Printf("  %ld in %s", long(d->replicates[i].entry),
                       std::string(d->replicates[i].library,
                                   strnlen(d->replicates[i].library, ENTRY_REPLICATE_LIBRARY_SIZE)).c_str()));
  } else {
    Line(out, "Replicates:  None");
  }
  return out.Ok;
}

namespace {

// Wide texts of packed records may lie at odd addresses: read as bytes.
std::string WideText(const void* text, size_t chars) {
  // Copying into a char16_t vector gives aligned storage and a terminating zero after the chars
  // characters. WideToAnsi then reads the aligned copy instead of the packed record.
  std::vector<char16_t> aligned(chars + 1, 0);
  std::memcpy(aligned.data(), text, chars * sizeof(char16_t));
  return kelt::text::WideToAnsi(aligned.data(), chars);
}

// Every method and data-file line is cut to its first 75 characters.
void MethodLine(CReportOutput& out, const std::string& text) { Line(out, text.substr(0, 75)); }

// The data file's own description lines, when the record names its file.
bool WriteDataFileLines(CReportOutput& out, const STRUCT_TOL_SPT* tol) {
  // An empty path and a work file that cannot be made both return false without writing.
  const std::string path(tol->dataFilePath, strnlen(tol->dataFilePath, SPT_PATH_SIZE));
  if (path.empty()) return false;
  STRUCT_WORK_FILE* workFile = MakeWorkFileStruct(path.c_str(), 1);
  if (!workFile) return false;
  bool written = false;
  int16_t lines = 0;
  int32_t length = 0;
  if (char* text = KELT_GetAllTextLinesForDataFile(workFile, &lines, &length)) {
    char line[KELT_TEXT_LINE_MAX + 1];
    int32_t position = 0;
    // Lines are read until the position reaches the text length. Only reads that succeed are
    // written.
    while (position < length) {
      const int32_t before = position;
      line[0] = 0;
      if (KELT_GetNextLineFromTextFile(text, &position, length, line)) {
        MethodLine(out, line);
        written = true;
      }
      // A read that does not advance the position ends the loop, so it cannot spin forever on text
      // it cannot parse.
      if (position <= before) break;
    }
    // The text block and the work file are both freed before returning, whether or not any lines
    // were written.
    FreeBlock(text);
  }
  FreeWorkFileStruct(workFile);
  return written;
}

}  // namespace

int WriteMethodDescription(CReportOutput& out, const STRUCT_SPT_PLUS* spt, int16_t column) {
  // Only TOL scans with their record are described, and every other case returns 0 without
  // writing. From here on the result is always 1.
  if (!out.Ok || !spt || spt->kind != SPT_KIND_TOL || !spt->tolSpt) return 0;
  const STRUCT_TOL_SPT* tol = spt->tolSpt;
  out.LabelColumn = uint16_t(column);
  // The sizes are counted in char16_t units, so the whole fixed field is converted.
  const std::string method =
      WideText(tol->fileBlock.methodDescription, sizeof tol->fileBlock.methodDescription / sizeof(char16_t));
  const std::string segment = WideText(tol->segment.description, sizeof tol->segment.description / sizeof(char16_t));
  const std::string scan = WideText(tol->header.text, sizeof tol->header.text / sizeof(char16_t));
  std::vector<std::pair<int, std::string>> channels;
  const int functions = std::min<int>(tol->segment.functionCount, MS_MAX_FUNCTIONS);
  for (int f = 0; f < functions; ++f) {
    // Each function record is copied to a local so its wide text is aligned before the channel
    // description is read.
    MS_SCAN_FUNCTION copy;  // aligned for the wide text
    std::memcpy(&copy, &tol->segment.functions[f], sizeof copy);
    char text[101] = {};
    if (KELT_GetszScanChannelDescription(&copy, text, sizeof text) && text[0]) channels.emplace_back(f + 1, text);
  }
  // Example: a method text and a scan text with one channel description count 3, so the method
  // block is written. With only a method and a scan text the count is 2, and the data file's own
  // lines are used instead.
  const size_t present = size_t(!method.empty()) + size_t(!segment.empty()) + size_t(!scan.empty()) + channels.size();
  const int16_t start = out.Line;
  if (present < 3) {
    WriteDataFileLines(out, tol);
  } else {
    MethodLine(out, "Method Description:  " + method);
    MethodLine(out, "  Segment Description:  " + segment);
    for (const auto& [number, text] : channels)
      MethodLine(out, Printf("    Scan %d Channel Description:  %s", number, text.c_str()));
    MethodLine(out, "Scan Information:  " + scan);
  }
  // The scan's ranges: the selected ion, the scanned range, and the
  // function's range as its one mass segment (a single segment is not listed).
  char format[16] = {};
  KELT_GetMassDecimalsAndFormat(spt, format);
  auto range = [&](const char* label, double from, double to) {
    MethodLine(out, Printf("%s%s - %s %s", label, kelt::numbers::FormatUngroupedNumber(format, from).c_str(),
                           kelt::numbers::FormatUngroupedNumber(format, to).c_str(), "m/z"));
  };
  // A precursor ion is shown as a range from its mass to itself. A zero ion mass is left out, and
  // so is a product range whose ends are both zero.
  if (tol->header.ionMass != 0) range("Precursor Mass Range:  ", tol->header.ionMass, tol->header.ionMass);
  if (tol->header.lowLimit != 0 || tol->header.highLimit != 0)
    range("Product Mass Range:  ", tol->header.lowLimit, tol->header.highLimit);
  // A blank line follows only when something was written, so a scan with nothing to show leaves
  // the line unchanged.
  if (out.Line != start) ++out.Line;
  return 1;
}

bool HasDrawableStructure(const STRUCT_SPT_PLUS* spt) { return HasStructure(spt); }

int DrawChemStructure(CReportOutput& out, const STRUCT_SPT_PLUS* spt, int16_t frame, int16_t horzAlign,
                      int16_t vertAlign, int16_t left, int16_t right, int16_t height) {
  // No drawable structure counts as success without using any lines. Missing page drawing objects,
  // or no room for the picture, return 0.
  if (!out.Ok) return 0;
  if (!HasStructure(spt)) return 1;
  if (!out.Page || !out.PageDC || !Room(out, height)) return 0;
  STRUCT_DRAW_CHEM_PICTURE p{};
  p.table = StructureOf(spt);
  p.print = 1;
  p.left = out.Page->ColumnToX(left);
  p.top = out.Page->LineToY(out.Line);
  // The picture spans from the current line down height lines, and one blank line is added beneath
  // it.
  out.Line = int16_t(out.Line + height);
  p.right = out.Page->ColumnToX(right);
  p.bottom = out.Page->LineToY(out.Line);
  ++out.Line;
  p.charWidth = out.CharWidth;
  p.charHeight = out.CharHeight;
  // Labels in the structure-label colour, bonds in the bond colour.
  const COLORREF* colours = out.Prefs ? out.Prefs->sptsColors.colors : nullptr;
  // Without preferences, labels and bonds are black on a white background.
  p.labelColor = colours ? colours[8] : RGB(0, 0, 0);
  p.backColor = colours ? colours[0] : RGB(255, 255, 255);
  p.bondColor = colours ? colours[9] : RGB(0, 0, 0);
  p.horzAlign = horzAlign;
  p.vertAlign = vertAlign;
  p.frame = frame;
  SPT_DrawChemicalPicture(out.PageDC, &p);
  return 1;
}

int WriteIonTable(CReportOutput& out, const STRUCT_SPT_PLUS* spt, int16_t groups, int16_t column, double low,
                  double high) {
  if (!out.Ok || !spt) return 0;
  // Example: a request for 5 groups becomes 3 on an 80-column page and 4 on a page of 120 or more
  // columns. Zero or fewer becomes 1.
  groups = std::clamp<int16_t>(groups, 1, out.Columns >= 120 ? 4 : 3);
  bool integerPairs = false;
  const std::vector<Pair> all = PairsOf(spt, &integerPairs);
  if (all.empty()) return 1;
  // Non-finite ends are treated like equal ends, so the whole pair list is shown, from the first
  // pair's mass to the last pair's mass.
  if (!std::isfinite(low) || !std::isfinite(high)) low = high = 0;
  if (low == high) {
    low = all.front().mass;
    high = all.back().mass;
  }
  std::vector<Pair> inside;
  bool below = false, above = false;
  for (const Pair& p : all) {
    // Pairs outside the range are not listed. Their presence adds a dots cell at the start or end
    // of the table instead.
    if (p.mass < low) below = true;
    else if (p.mass > high) above = true;
    else inside.push_back(p);
  }
  const int16_t previousFont = out.FontIndex;
  // When every pair lies outside the range, one "No data" line and a blank line are written in the
  // fixed font, and 1 is still returned.
  if (inside.empty()) {
    out.SelectFixedFont();
    out.LabelColumn = uint16_t(column);
    Line(out, "No data");
    ++out.Line;
    if (previousFont >= 0) out.SelectFontByIndex(previousFont);
    return 1;
  }
  // The header and at least one row must fit; otherwise a new page is started, and a failed
  // NewPage returns 0.
  if (out.Line + 2 > out.LastLine && !out.NewPage()) return 0;
  // Normalised to the base peak's pair, 999 at the top.
  double factor = 1;
  // TOL masses are whole numbers, so the base-peak mass is truncated to match them exactly. Only
  // the first pair with that mass sets the factor.
  const double base = integerPairs ? std::trunc(spt->basePeakMass) : spt->basePeakMass;
  // A base-peak pair without intensity (zero intensities may count) leaves
  // the factor at 1 rather than dividing by it.
  for (const Pair& p : all)
    if (p.mass == base) {
      if (p.intensity > 0) factor = 999.0 / p.intensity;
      break;
    }
  const int decimals = std::clamp<int>(KELT_GetMassDecimalsAndFormat(spt, nullptr), 0, 4);
  // The locale settings are read once here and kept for every PairCell call below.
  const win::locale::SettingsHold settings;  // one look at the locale for every intensity of the table
  std::vector<std::string> cells;
  if (below) cells.push_back(DotsCell(decimals));
  for (const Pair& p : inside) cells.push_back(PairCell(p, decimals, factor));
  if (above) cells.push_back(DotsCell(decimals));
  // Example: 10 cells in 3 groups give 4 rows. The groups hold 4, 3 and 3 cells, so start is 0, 4,
  // 7 and 10.
  const size_t count = cells.size(), g = size_t(groups);
  const size_t rows = (count + g - 1) / g;
  // Column by column: each group holds count / groups cells, the first
  // (count mod groups) one more.
  std::vector<size_t> start(g + 1, 0);
  for (size_t k = 0; k < g; ++k) start[k + 1] = start[k] + count / g + (k < count % g ? 1 : 0);
  std::string header = "   ";
  for (size_t k = 0; k < g; ++k) header += CellHeader(decimals);
  // "(E)" follows the headers when either the edit fields or the pairs were edited.
  if (spt->editFieldsEdited || spt->pairsEdited) header += "(E)";
  // The header repeats at the top of every page the table runs onto.
  int slot = -1;
  // Slot 0 is borrowed only when both its title and the page number are unused. Otherwise the
  // first free slot from 1 on is used, and with no free slot the header is not repeated on later
  // pages.
  if (!out.HeaderUsed[0] && !out.PageNumberOn) slot = 0;
  for (int i = 1; slot < 0 && i < REPORT_HEADER_LINES; ++i)
    if (!out.HeaderUsed[i]) slot = i;
  if (slot >= 0) {
    std::snprintf(out.HeaderText[slot], sizeof out.HeaderText[slot], "%s", header.c_str());
    out.HeaderUsed[slot] = 1;
    out.HeaderFont[slot] = kFontFixed;
    out.HeaderColumn[slot] = uint16_t(column);
    // The header takes the first body line, and the body moves down one line, so rows on later
    // pages start below the repeated header.
    out.HeaderLine[slot] = out.FirstBodyLine;
    ++out.FirstBodyLine;
  }
  out.SelectFixedFont();
  out.LabelColumn = uint16_t(column);
  Line(out, header);
  for (size_t r = 0; r < rows && out.Ok; ++r) {
    std::string row = " ";
    for (size_t k = 0; k < g; ++k) {
      const size_t at = start[k] + r;
      // Groups with fewer cells are padded in their last row with a bar and blanks as wide as a
      // dots cell, so the columns stay aligned.
      row += at < start[k + 1] ? cells[at] : "|" + std::string(std::strlen(DotsCell(decimals)) - 1, ' ');
    }
    row += "|";
    out.LabelColumn = uint16_t(column);
    Line(out, row);
  }
  ++out.Line;
  // Once the table is written, the borrowed slot is cleared and the body start restored, so later
  // pages do not repeat the header.
  if (slot >= 0) {
    out.HeaderUsed[slot] = 0;
    out.HeaderText[slot][0] = 0;
    --out.FirstBodyLine;
  }
  // A negative font index means a plot or control chose the font, and then no font is restored.
  if (previousFont >= 0) out.SelectFontByIndex(previousFont);
  return out.Ok;
}

int WriteSpectrumPage(CReportOutput& out, const STRUCT_SPT_PLUS* spt, int16_t column, double low, double high) {
  if (!out.Ok || !spt) return 0;
  if (out.Line + 2 > out.LastLine && !out.NewPage()) return 0;
  // A structure is drawn only when one is drawable and the page can be drawn on. It takes up one
  // group of table columns.
  const bool structure = HasStructure(spt) && out.Page && out.PageDC;
  int16_t groups = structure ? 2 : 3;
  if (out.Columns >= 120) ++groups;
  bool integerPairs = false;
  const std::vector<Pair> all = PairsOf(spt, &integerPairs);
  if (all.empty()) return 1;
  double from = low, to = high;
  if (!std::isfinite(from) || !std::isfinite(to) || from == to) {
    from = all.front().mass;
    to = all.back().mass;
  }
  const auto rowsOf = [&] {
    long inside = 0;
    for (const Pair& p : all)
      if (p.mass >= from && p.mass <= to) ++inside;
    // The count is rows of table pairs plus one header line. Example: 10 pairs in 3 groups give (9
    // + 3) / 3 + 1 = 5. Dots cells are not counted.
    return (inside - 1 + groups) / groups + 1;
  };
  const long rows = rowsOf();
  // When a structure is shown, fewer than 8 lines remain and the table has fewer than 8 rows, a
  // new page is started so the table and picture stay together.
  if (structure && out.LastLine - out.Line < 8 && rows < 8 && !out.NewPage()) return 0;
  // Example: 80 columns with column 4 puts the picture from column 60 to column 75, the right-most
  // 16 columns less the table's offset.
  const int16_t structLeft = int16_t(out.Columns - 16 - column), structRight = int16_t(out.Columns - 1 - column);
  const int16_t previousFont = out.FontIndex;
  // With little room left, the table is written first, since it may run onto new pages. The
  // picture then goes beside the table's start on whichever page the table ended.
  if (out.LastLine - out.Line < 8) {
    if (!WriteIonTable(out, spt, groups, column, low, high) || !structure) return out.Ok;
    // The picture goes at the top of the body beside the table.
    const int16_t after = out.Line;
    out.Line = int16_t(out.FirstBodyLine);
    out.SelectSmallFont();
    DrawChemStructure(out, spt, 0, 1, 1, structLeft, structRight, 8);
    if (previousFont >= 0) out.SelectFontByIndex(previousFont);
    // The line ends after whichever ended lower, the table or the picture.
    out.Line = std::max(out.Line, after);
    return out.Ok;
  }
  const int16_t start = out.Line;
  int16_t structEnd = start;
  // The page number is remembered so the picture's end is compared only against lines on the same
  // page.
  const uint16_t page = out.PageNumber;
  if (structure) {
    out.SelectSmallFont();
    DrawChemStructure(out, spt, 0, 1, 1, structLeft, structRight, 8);
    if (previousFont >= 0) out.SelectFontByIndex(previousFont);
    structEnd = out.Line;
    // After the picture is drawn, the line returns to its top so the table is written beside it,
    // starting at column 3.
    out.Line = start;
  }
  WriteIonTable(out, spt, groups, structure ? int16_t(3) : column, low, high);
  // A table shorter than the picture would leave the next block overlapping the drawing, so the
  // line moves below the picture.
  if (structure && out.PageNumber == page && out.Line < structEnd) out.Line = structEnd;
  return out.Ok;
}

void WriteDifferenceSection(CReportOutput& out, STRUCT_SPT_PLUS* a, STRUCT_SPT_PLUS* b, double low, double high) {
  if (!out.Ok || !out.Prefs || !a || !b) return;
  const STRUCT_REPORT_PREFS& prefs = *out.Prefs;
  // A difference section needs report flags 2 and 3 set and a pair of spectra that can form a
  // difference.
  if (!prefs.sptsReport.flags[2] || !prefs.sptsReport.flags[3] || !DIFF_OkToMakeSpectrum(a, b)) return;
  STRUCT_DIFF_SPT* diff = DIFF_MakeSpectrum(a, b, 1);
  // The spectrum record is allocated only when the difference was made. If either step fails, the
  // difference is freed and nothing is written.
  auto* spt = diff ? static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS))) : nullptr;
  if (!spt) {
    FreeBlock(diff);
    return;
  }
  PlusSpt_InitDiffSpt(spt, diff, a, b);
  WriteText(out, 4,
            std::string(diff->profile ? "PROFILE " : "") +
                (diff->mode == 2 ? "Difference Spectrum (Normalized)" : "Difference Spectrum (Straight Subtraction)"));
  // With structures shown, the difference goes through the structure-aware page layout. Otherwise
  // a plain 3-group table is written at column 4.
  if (prefs.sptsPlots.showStructures) WriteSpectrumPage(out, spt, 4, low, high);
  else WriteIonTable(out, spt, 3, 4, low, high);
  // Once written, the temporary spectrum is freed along with the difference it was built from.
  PlusSpt_Free(spt);
}

int WriteIonBlock(CReportOutput& out, const STRUCT_SPT_PLUS* spt, double low, double high, bool tableOnly) {
  // With report flag 0 clear, no ion block is written, and the output state is returned unchanged.
  if (!out.Ok || !spt || !out.Prefs || !out.Prefs->sptsReport.flags[0]) return out.Ok;
  if (!tableOnly && out.Prefs->sptsPlots.showStructures) return WriteSpectrumPage(out, spt, 4, low, high);
  return WriteIonTable(out, spt, 3, 4, low, high);
}

namespace {

// The frame every plot block shares: the rectangle, the character cell and
// the report's colours and axes.
void PlotFrame(CReportOutput& out, CDrawStackedSpectra& d, int16_t left, int16_t right, int16_t height) {
  // The plot rectangle runs from the current line down height lines. The line then advances past
  // it with one extra blank line.
  d.DC = out.PageDC;
  d.ReportMode = 1;
  d.Left = out.Page->ColumnToX(left);
  d.Bottom = out.Page->LineToY(int16_t(out.Line + height));
  d.Right = out.Page->ColumnToX(right);
  d.Top = out.Page->LineToY(out.Line);
  out.Line = int16_t(out.Line + height + 1);
  d.CharWidth = out.CharWidth;
  d.CharHeight = out.CharHeight;
  if (out.Prefs) {
    // Report colours and both axes come from the preferences when present, and otherwise the
    // drawing's own defaults stay.
    d.ReportColors = out.Prefs->sptsColors;
    d.VertAxis = out.Prefs->sptsAxis0;
    d.HorzAxis = out.Prefs->sptsAxis1;
  }
  d.PaintBackground = 0;
}

// Nominal masses get whole-number steps on the m/z scale.
void FixedUnits(CDrawStackedSpectra& d) {
  // Whole-number major and minor steps of 1 suit nominal masses. Profile data keeps the axis's own
  // steps.
  d.HorzAxis.integerSteps = 1;
  d.HorzAxis.fixedMajorStep = 1.0;
  d.HorzAxis.fixedMinorStep = 1.0;
}

int16_t Mark(double mass) {
  if (!std::isfinite(mass)) return 0;
  // A non-finite mass gives 0. Other masses are clamped to the int16_t range and then truncated
  // toward zero.
  return int16_t(std::clamp(mass, -32768.0, 32767.0));
}

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

int DrawStackedSpectra(CReportOutput& out, STRUCT_SPT_PLUS* spt, double massLow, double massHigh,
                       double intensityLow, double intensityHigh, int16_t showStructure, int16_t left,
                       int16_t right, int16_t height) {
  // This overload draws without range marks, passing zeros for the marks, selector and both
  // masses.
  return DrawStackedSpectra(out, spt, massLow, massHigh, intensityLow, intensityHigh, showStructure, 0, 0, 0, 0, left,
                            right, height);
}

int DrawStackedSpectra(CReportOutput& out, STRUCT_SPT_PLUS* spt, double massLow, double massHigh,
                       double intensityLow, double intensityHigh, int16_t showStructure, int16_t marks,
                       int16_t selector, double mark1, double mark2, int16_t left, int16_t right, int16_t height) {
  if (!out.Ok || !spt || !out.Page || !out.PageDC) return 0;
  if (!Room(out, height)) return 0;
  // Ranges that are no numbers are taken as not given.
  if (!Finite(massLow, massHigh)) massLow = massHigh = 0;
  if (!Finite(intensityLow, intensityHigh)) intensityLow = intensityHigh = 0;
  CDrawStackedSpectra d;
  d.ShowStructure = showStructure;
  d.ShowRangeMarks = marks;
  PlotFrame(out, d, left, right, height);
  // Profile data keeps its continuous mass axis. Every other kind gets whole-number mass steps.
  if (!PlusSpt_IsProfileData(spt)) FixedUnits(d);
  d.Spectra[0] = spt;
  if (marks) {
    // A nonzero selector puts the two marks in slots 0 and 1, and zero puts them in slots 2 and 3.
    const int at = selector ? 0 : 2;
    d.RangeMarks[at] = Mark(mark1);
    d.RangeMarks[at + 1] = Mark(mark2);
  }
  // Equal intensity ends, including two non-finite ends reset to zero, mean the default vertical
  // range of -5 to 100.
  d.VertMin[0] = intensityLow == intensityHigh ? -5.0 : intensityLow;
  d.VertMax[0] = intensityLow == intensityHigh ? 100.0 : intensityHigh;
  d.MassFrom = massLow;
  d.MassTo = massHigh;
  d.DoJob();
  out.FontIndex = -1;  // the drawing chose its own fonts
  return 1;
}

int DrawSpectraWithDifference(CReportOutput& out, STRUCT_SPT_PLUS* a, STRUCT_SPT_PLUS* b, const PlotRanges& r,
                              int16_t makeDifference, int16_t showStructure, int16_t marks, const double* markMasses,
                              int32_t reverse, int32_t forward, int16_t left, int16_t right, int16_t height) {
  if (!out.Ok || !a || !out.Page || !out.PageDC) return 0;
  if (!Room(out, height)) return 0;
  STRUCT_SPT_PLUS* difference = nullptr;
  // A difference is built only when asked for and both spectra allow it. A failure to make or wrap
  // it returns 0 before any lines are used.
  if (makeDifference && b && DIFF_OkToMakeSpectrum(a, b)) {
    STRUCT_DIFF_SPT* diff = DIFF_MakeSpectrum(a, b, 2);
    difference = diff ? static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS))) : nullptr;
    if (!difference) {
      FreeBlock(diff);
      return 0;
    }
    PlusSpt_InitDiffSpt(difference, diff, a, b);
  }
  CDrawStackedSpectra d;
  d.ShowStructure = showStructure;
  d.ShowRangeMarks = marks;
  PlotFrame(out, d, left, right, height);
  // Whole-number mass steps apply only when neither spectrum is profile data.
  if (!PlusSpt_IsProfileData(a) && (!b || !PlusSpt_IsProfileData(b))) FixedUnits(d);
  if (out.Prefs) {
    d.LabelMasses = out.Prefs->sptsPlots.showIonLabels;
    d.LabelIntensities = out.Prefs->sptsPlots.showAmplitudes;
    d.LabelThreshold = out.Prefs->sptsPlots.labelThreshold;
  }
  d.Spectra[0] = a;
  d.Spectra[1] = b;
  d.Spectra[2] = difference;
  // All four mark slots are filled from markMasses when it is given. A null pointer leaves the
  // marks unset.
  for (int i = 0; i < 4 && markMasses; ++i) d.RangeMarks[i] = Mark(markMasses[i]);
  const double lows[3] = {r.aLow, r.bLow, r.dLow}, highs[3] = {r.aHigh, r.bHigh, r.dHigh};
  for (int k = 0; k < 3; ++k) {
    const bool equal = !Finite(lows[k], highs[k]) || lows[k] == highs[k];
    // Each plot with unusable or equal ends gets a default range: -5 to 100 for the two spectra
    // and -100 to 100 for the difference.
    d.VertMin[k] = equal ? (k == 2 ? -100.0 : -5.0) : lows[k];
    d.VertMax[k] = equal ? 100.0 : highs[k];
  }
  d.MassFrom = Finite(r.massLow, r.massHigh) ? r.massLow : 0;
  d.MassTo = Finite(r.massLow, r.massHigh) ? r.massHigh : 0;
  // Kept match values are used only when both are nonzero.
  if (reverse != 0 && forward != 0) {
    d.UseKeptMatchValues = 1;
    d.MatchValuesValid = 1;
    d.ReverseMatch = reverse;
    d.ForwardMatch = forward;
  }
  d.DoJob();
  out.FontIndex = -1;
  PlusSpt_Free(difference);
  return 1;
}

void DrawControlPicture(CReportOutput& out, CWnd* control, int16_t whichPlot, int16_t height) {
  if (!out.Ok || !out.Page || !out.PageDC || !control || !control->m_hWnd) return;
  // A picture that does not fit below the current line starts a page.
  if (!Room(out, height > 0 ? height : 10)) return;
  const int16_t bottomLine = height > 0 ? int16_t(out.Line + height) : out.LastLine;
  STRUCT_CCSPT_PRINT request{};
  request.dc = out.PageDC;
  // Example: whichPlot 0 draws only A, 1 only B, 2 only the difference, and any other value draws
  // all three.
  request.skipA = int16_t(whichPlot == 1 || whichPlot == 2);
  request.skipB = int16_t(whichPlot == 0 || whichPlot == 2);
  request.skipDifference = int16_t(whichPlot == 0 || whichPlot == 1);
  // Page lines run down the page: the upper edge has the smaller y.
  request.left = out.Page->ColumnToX(4);
  request.top = out.Page->LineToY(out.Line);
  request.right = out.Page->ColumnToX(int16_t(out.Columns - 4));
  request.bottom = out.Page->LineToY(bottomLine);
  request.charWidth = out.CharWidth;
  request.charHeight = out.CharHeight;
  control->SendMessage(SPTM_PRINT, 0, reinterpret_cast<LPARAM>(&request));
  out.FontIndex = -1;  // the control chose its own fonts
  // The next block starts one blank line below the picture.
  out.Line = int16_t(bottomLine + 1);
}

void ControlMassRange(CWnd* control, double* low, double* high) {
  double range[2] = {0, 0};
  // Without a live control window, both ends stay 0.
  if (control && control->m_hWnd) control->SendMessage(SPTM_GETMASSRANGE, 0, reinterpret_cast<LPARAM>(range));
  *low = range[0];
  *high = range[1];
}

}  // namespace kelt::reports

int16_t MPM_AddSpectrumHeaderLine(CMPage* page, int16_t line, int16_t column, const STRUCT_SPT_PLUS* spt,
                                  const char* prefix) {
  // A null page or spectrum writes nothing and returns the line unchanged.
  if (!page || !spt) return line;
  int16_t width = 0, height = 0;
  MPM_SelectNormalFont(page, &width, &height);
  const bool plainScan = spt->kind == SPT_KIND_TOL && spt->tolSpt && !spt->tolSpt->profile;
  // Example: on an 80-column page a plain scan's title gets 60 characters and other kinds get 50.
  // The room is never below 10.
  const int room = std::max(10, page->m_Columns - (plainScan ? 20 : 30));
  std::string title = kelt::reports::SpectrumTitle(spt, room);
  // A TIC spectrum without a title of its own.
  if (title.empty() && spt->kind == SPT_KIND_TIC) title = "TIC";
  // A non-empty prefix is separated from the title by two blanks.
  const std::string text = prefix && *prefix ? std::string(prefix) + "  " + title : title;
  MPM_CLTextOut(page, column, line, text.c_str());
  return int16_t(line + 1);
}
