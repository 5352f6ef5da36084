// Value-to-text rules of the report cells.
#include "common/report_fields.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/data_file_utils.h"
#include "common/number_format.h"
#include "common/usable_numbers.h"
#include "common/report_records.h"
#include "common/result_codes.h"
#include "fandor/fandor.h"
#include "pomsel/pomsel.h"
#include "orvik32/orvik32.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_numbers.h"
#include "win/win_stdio.h"
#include "common/mass_lists.h"

namespace kelt::reports {
namespace {

// One row of the search-kind table. It holds a direction (0 for the forward names, 1 for the
// reverse ones) and a letter, which KELT_FormatNISTSearchType compares as an unsigned byte value
// against its kind argument. It also holds the two texts that can be copied out.
struct SearchKind {
  int16_t direction;
  char letter;
  const char* shortText;
  const char* longText;
};
// There are ten rows, one for each direction and letter pair, and a pair that is not listed gives
// no text. For example, direction 1 with kind 'H' matches the row that yields "H-R" or
// "Hybrid-Reverse".
constexpr SearchKind kSearchKinds[] = {
    {0, 'Q', "Q-F", "Quick-Forward"},  {0, 'S', "S-F", "Simple-Forward"}, {0, 'H', "H-F", "Hybrid-Forward"},
    {0, 'L', "L-F", "Neutral Loss-Forward"}, {0, 'I', "N-F", "Normal-Forward"},
    {1, 'Q', "Q-R", "Quick-Reverse"},  {1, 'S', "S-R", "Simple-Reverse"}, {1, 'H', "H-R", "Hybrid-Reverse"},
    {1, 'L', "L-R", "Neutral Loss-Reverse"}, {1, 'I', "N-R", "Normal-Reverse"},
};

// One peak-type flag: the bit tested in the compound flags, plus its code, short text and long
// text.
struct PeakTypeRow {
  int16_t bit;
  const char* code;
  const char* shortText;
  const char* longText;
};
// PeakType writes names in this row order, and CountPeakTypes counts only these seven bits,
// whatever their values are.
constexpr PeakTypeRow kPeakTypes[] = {
    {DH_COMPOUND_REFERENCE, "RP", "Ref. Peak", "Reference Peak"},
    {DH_COMPOUND_EDITED_COEFFICIENTS, "EC", "Edit Coef.", "Edited Coefficients"},
    {DH_COMPOUND_EDITED_FIT, "EF", "Edit Fit", "Edited Fit"},
    {DH_COMPOUND_EDITED_ORIGIN, "EO", "Edit Org.", "Edited Origin"},
    {DH_COMPOUND_INTERNAL_STANDARD, "SP", "Std. Peak", "Standard Peak"},
    {DH_COMPOUND_RRT_REFERENCE, "RRT", "Rel. RT", "Relative Retention Peak"},
    {DH_COMPOUND_CALIBRATION_LOCKED, "LC", "Lock Coef.", "Locked Coefficients"},
};

// The step's name field may fill its whole width with no terminator. It is therefore copied into a
// zeroed buffer one byte longer before the case-insensitive compare.
bool IsNoSearch(const void* step) {
  char name[step::kNameSize + 1] = {};
  std::memcpy(name, TextAt(step, step::kName), step::kNameSize);
  return _stricmp(name, "No Search") == 0;
}

}  // namespace

// The text is cut to kCellTextSize - 1 bytes and the terminator is written after it, so a
// 300-character text keeps 255 characters. A null output is returned untouched.
char* PutCell(char* output, const std::string& text) {
  if (!output) return output;
  const size_t n = text.size() < kCellTextSize - 1 ? text.size() : kCellTextSize - 1;
  std::memcpy(output, text.data(), n);
  output[n] = 0;
  return output;
}

// A threshold of -1 means there is no criterion at all. Statuses 0-2 also need the step's own
// search type to be 0. Statuses 3-5 need a table whose library-search switch is exactly 1. Any
// other status has no criterion.
bool HasMatchCriterion(const void* step, const void* table) {
  if (!step) return false;
  if (FieldAt<float>(step, step::kMatchThreshold) == -1.0f) return false;
  const int32_t status = FieldAt<int32_t>(step, step::kStatus);
  if (status >= 0 && status <= 2) return FieldAt<uint16_t>(step, step::kIdSearchType) == 0;
  if (status >= 3 && status <= 5) return table && GlobalOf(table).librarySearchUnknowns == 1;
  return false;
}

// The result is "N/A" unless the step has a criterion, search type 0 and a name other than "No
// Search". Otherwise the direction and kind are formatted, and a pair missing from the search-kind
// table leaves the text empty.
std::string MatchType(const void* step, const void* table, bool longText) {
  if (!step || !HasMatchCriterion(step, table) || FieldAt<uint16_t>(step, step::kIdSearchType) != 0 || IsNoSearch(step))
    return "N/A";
  char text[64] = {};
  KELT_FormatNISTSearchType(FieldAt<int16_t>(step, step::kDirection), FieldAt<uint32_t>(step, step::kSearchKind), text,
                            longText ? 1 : 0);
  return text;
}

std::string SearchType(const void* step, const void* table, bool longText) {
  if (!step) return {};
  const int32_t status = FieldAt<int32_t>(step, step::kStatus);
  // Outside statuses 0-2 the text depends only on the table's library-search switch: any nonzero
  // value names a library search, while zero or a missing table gives "None".
  if (status < 0 || status > 2) {
    if (table && GlobalOf(table).librarySearchUnknowns != 0) return longText ? "Library Search" : "Library";
    return "None";
  }
  char folder[MAX_PATH + 1] = {};
  // Without a program directory, the bare DLL name is passed to LoadLibraryA, so the system's
  // search rules decide which file is found.
  if (!GetProgramDirectory(folder)) folder[0] = 0;
  std::string path = folder;
  if (!path.empty()) path += '\\';
  path += "Ferrow.dll";
  char text[kCellTextSize] = {};
  // The library is loaded for this one call and freed right after it. If the library or its export
  // is missing, the text stays empty. The 2 is passed on as it stands.
  if (HMODULE ferrow = LoadLibraryA(path.c_str())) {
    using Fn = int32_t (*)(int16_t, int16_t, char*);
    if (auto fn = ProcAs<Fn>(GetProcAddress(ferrow, "MSDHMTH_GetSearchTypeString")))
      fn(static_cast<int16_t>(FieldAt<uint16_t>(step, step::kIdSearchType)), 2, text);
    FreeLibrary(ferrow);
  }
  // The function's output is forced to end inside the buffer before it becomes a string.
  text[kCellTextSize - 1] = 0;
  return text;
}

std::string RfUsed(const void* table, const void* step, bool shortText) {
  if (!table || !step) return "None";
  const STRUCT_DH_GLOBAL_PARAMS g = GlobalOf(table);
  // No response factor applies to an area-percent calculation, when calibration is ignored, or
  // when the step is flagged as raw results. In every other case the method's unknown-quantitation
  // kind decides.
  if (g.quant.calculationType == DH_CALC_AREA_PERCENT || g.ignoreCalibration == 1 ||
      FieldAt<uint16_t>(step, step::kRawResults) == 1)
    return "None";
  switch (g.unknownQuantKind) {
    case DH_UNKNOWN_FIXED_FACTOR:
      // A fixed factor is shown to three decimals, so 1.25 gives "1.250".
      return kelt::numbers::FormatNumber("%.3f", g.unknownResponseFactor);
    case DH_UNKNOWN_NEAREST_STANDARD:
      return shortText ? "Nearest IS" : "Nearest Internal Standard";
    case DH_UNKNOWN_NEAREST_PURE_STANDARD:
      return shortText ? "Nr Pure IS" : "Nearest Pure Internal Standard";
    // An unrecognised kind gives an empty cell, not "None".
    default:
      return {};
  }
}

std::string LibraryName(const void* table, int16_t index, uint16_t width) {
  if (!table) return {};
  const STRUCT_DH_GLOBAL_PARAMS g = GlobalOf(table);
  // Library names are given only when the table's switch is exactly 1; any other value gives an
  // empty string.
  if (g.librarySearchUnknowns != 1) return {};
  char path[MAX_PATH + 1] = {};
  const char* list = g.libraryList;
  // The method's own list when it names a library and ends inside its
  // field, else the workstation's list.
  if (!list[0] || !std::memchr(list, 0, sizeof g.libraryList)) list = nullptr;
  // GetLibraryName picks library number index into path, from the chosen list or from the
  // workstation list when list is null. A failure gives an empty string.
  if (!GetLibraryName(index, list, path)) return {};
  return ShortLibraryName(path, width);
}

std::string ShortLibraryName(const char* path, uint16_t width) {
  std::string name = path ? path : "";
  // Everything up to the last backslash, slash or colon is dropped. So "C:\lib\Main.L" becomes
  // "Main.L", which is then shortened and lowered to "main.l".
  const size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  std::vector<char> shortened(name.size() + 2, 0);
  // The width is clamped to 32000 so it fits the int16_t that the truncation call takes.
  const int16_t w = int16_t(width > 32000 ? 32000 : width);
  KELT_TruncateFileString(name.c_str(), w, shortened.data());
  std::string out = shortened.data();
  // Each byte goes through unsigned char, so bytes above 127 reach tolower as valid values.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string ErrorFlags(const void* step) {
  if (!step) return {};
  const uint32_t codes = FieldAt<uint32_t>(step, step::kResultCodes);
  std::string text;
  // Only bits 0-22 are examined, and bits 0x1, 0x80, 0x100 and 0x400 are skipped. Every other set
  // bit adds the first character of its legend followed by a space, so a non-empty text ends with
  // a space. A legend that is empty or starts with a space adds nothing.
  for (int i = 0; i < 23; ++i) {
    const uint32_t bit = 1u << i;
    if (!(codes & bit) || bit == 0x1 || bit == 0x80 || bit == 0x100 || bit == 0x400) continue;
    const char* legend = ResultCode_StringFromFlag(bit);
    if (!legend[0] || legend[0] == ' ') continue;
    text += legend[0];
    text += ' ';
  }
  return text;
}

int CountPeakTypes(int16_t bits) {
  int n = 0;
  // Bits outside the seven table rows are not counted.
  for (const auto& row : kPeakTypes) n += (bits & row.bit) ? 1 : 0;
  return n;
}

std::string PeakType(int16_t bits, int16_t style) {
  // Style 1 gives codes joined by ",". Styles 2, 3 and 4 give short texts, long texts or
  // "code:long text", joined by ", ". For example, the reference and standard-peak bits give
  // "RP,SP" in style 1 and "RP:Reference Peak, SP:Standard Peak" in style 4. Any other style gives
  // an empty string.
  if (style < 1 || style > 4) return {};
  std::string text;
  for (const auto& row : kPeakTypes) {
    if (!(bits & row.bit)) continue;
    if (!text.empty()) text += style == 1 ? "," : ", ";
    switch (style) {
      case 1: text += row.code; break;
      case 2: text += row.shortText; break;
      case 3: text += row.longText; break;
      default: text += std::string(row.code) + ":" + row.longText; break;
    }
  }
  return text;
}

const char* CurveText(int16_t curve) {
  // Each text ends in ", " so that CalibFitType can join curve, origin and weighting, as in
  // "Quadratic, Include, 1/X". The static_assert ties the array positions to the curve constants.
  static constexpr const char* kFits[kDHCurveCount] = {"Linear, ", "Quadratic, ", "Cubic, ", "Average RF, "};
  static_assert(DH_CURVE_CUBIC == 2 && DH_CURVE_AVERAGE_RF == 3);
  // A curve code outside the table gives an empty piece instead of reading past the array.
  return curve >= 0 && curve < kDHCurveCount ? kFits[curve] : "";
}

const char* OriginText(int16_t origin) {
  static constexpr const char* kOrigins[kDHOriginCount] = {"Force, ", "Include, ", "Ignore, "};
  static_assert(DH_ORIGIN_FORCE == 0 && DH_ORIGIN_IGNORE == 2);
  return origin >= 0 && origin < kDHOriginCount ? kOrigins[origin] : "";
}

const char* WeightingText(int16_t weighting) {
  // Weighting comes last in the joined text, so these texts have no trailing separator.
  static constexpr const char* kWeights[kDHWeightingCount] = {"None", "1/X", "1/nX", "1/X2", "1/nX2", "1/n"};
  static_assert(DH_WEIGHT_INVERSE_NX == 2 && DH_WEIGHT_INVERSE_N == 5);
  return weighting >= 0 && weighting < kDHWeightingCount ? kWeights[weighting] : "";
}

const char* AmountBasis(int16_t calculationType) {
  // Only an external-standard calculation stores plain response factors;
  // area percent keeps the relative heading it always had.
  return DHCalculationApplied(calculationType) == DH_CALC_EXTERNAL_STANDARD ? "(RF)" : "(RRF)";
}

std::string CalibFitType(const void* compound) {
  if (!compound) return {};
  const STRUCT_DH_COMPOUND c = CompoundOf(compound);
  // A compound with no fitted curve reads "No curve fitted" rather than showing an empty cell.
  if (!DHHasFittedCurve(c)) return "No curve fitted";
  const DHFitSettings fitted = DHFittedCurveOf(c);
  return std::string(CurveText(fitted.curve)) + OriginText(fitted.origin) + WeightingText(fitted.weighting);
}

std::string Coefficient(double value, bool compact) {
  const char* lead = compact ? " " : "   ";
  // A value that is not usable reads "N/A" behind the same lead as a number, so columns line up.
  if (!win::numbers::Usable(value)) return lead + std::string("N/A");
  if (value == 0.0) return lead + std::string("+0.0");
  // Fixed notation is used for magnitudes above 0.001 and below 10000, and scientific notation
  // otherwise. In compact form, 12.5 gives " +12.5000" and 0.0005 gives " +5.0000e-04". The
  // non-compact lead is three spaces instead of one.
  const bool fixed = value > -10000.0 && value < 10000.0 && !(value >= -0.001 && value <= 0.001);
  const char* format = fixed ? (compact ? "%+.4f" : "%+f") : (compact ? "%+.4e" : "%+e");
  return lead + kelt::numbers::FormatNumber(format, value, 0);
}

bool CalibEquation(const void* compound, std::string& constant, std::string& x, std::string& x2, std::string& x3) {
  if (!compound) return false;
  const STRUCT_DH_COMPOUND record = CompoundOf(compound);
  // Without a fitted curve, false is returned before the four outputs are cleared, so they keep
  // whatever the caller had in them.
  if (!DHHasFittedCurve(record)) return false;
  const float* c = record.coefficients;
  constant.clear();
  x.clear();
  x2.clear();
  x3.clear();
  const DHFitSettings fitted = DHFittedCurveOf(record);
  const bool edited = (record.flags & DH_COMPOUND_EDITED_COEFFICIENTS) != 0;
  // A nonzero higher coefficient is printed even when the fitted curve is of lower order. So a
  // linear fit with c[2] = 0.5 still shows an x2 term.
  const bool cubic = fitted.curve == DH_CURVE_CUBIC || c[3] != 0.0f;
  const bool quadratic = fitted.curve == DH_CURVE_QUADRATIC || fitted.curve == DH_CURVE_CUBIC || c[2] != 0.0f;
  // A curve through the origin has no constant to print, unless one was typed in.
  const bool hasConstant = fitted.origin != DH_ORIGIN_FORCE || edited;
  // An equation with a coefficient that is not a number is no equation:
  // it reads N/A as a whole.
  if (!win::numbers::Usable(c[1]) || (cubic && !win::numbers::Usable(c[3])) ||
      (quadratic && !win::numbers::Usable(c[2])) || (hasConstant && !win::numbers::Usable(c[0]))) {
    // The N/A form puts its whole text in constant and leaves x, x2 and x3 empty, as they were
    // cleared above.
    constant = " N/A";
    if (edited) constant += " (E)";
    return true;
  }
  // Terms are built from the highest power down. For a linear fit forced through the origin, not
  // edited, with c[1] = 2.5, only x is set, to " +2.5000x".
  if (cubic) x3 = Coefficient(c[3], true) + "x3";
  if (quadratic) x2 = Coefficient(c[2], true) + "x2";
  x = Coefficient(c[1], true) + "x";
  if (hasConstant) constant = Coefficient(c[0], true);
  // The edit mark goes on constant whether or not a constant term was printed.
  if (edited) constant += " (E)";
  return true;
}

}  // namespace kelt::reports

BOOL KELT_FormatNISTSearchType(int16_t direction, uint32_t kind, char* output, int16_t longText) {
  if (!output) return FALSE;
  output[0] = 0;
  for (const auto& row : kelt::reports::kSearchKinds) {
    // The letter is widened through unsigned char so it compares with kind as a byte value from 0
    // to 255. The output must hold the longest text, "Neutral Loss-Reverse", plus its terminator.
    if (row.direction == direction && static_cast<uint32_t>(static_cast<unsigned char>(row.letter)) == kind) {
      std::strcpy(output, longText ? row.longText : row.shortText);
      return TRUE;
    }
  }
  return FALSE;
}

namespace {

namespace r = kelt::reports;

// The common rule of the search-result cells.
bool NoSpectrumMatch(const void* step) {
  // Every search-result cell checks this before looking at its value, and reads "N/A" when it
  // holds.
  return r::FieldAt<uint16_t>(step, r::step::kIdSearchType) != 0 || r::IsNoSearchName(step);
}

char* Cell(char* output, const std::string& text) { return r::PutCell(output, text); }

char* FloatCell(const void* step, uint32_t offset, char* output, int16_t compact) {
  if (!step || !output) return output;
  if (NoSpectrumMatch(step)) return Cell(output, "N/A");
  const float v = r::FieldAt<float>(step, offset);
  // A value of -1 was never filled in. Compact form drops the width: 87.6 gives "88", while
  // aligned form gives "  88".
  if (v == -1.0f) return Cell(output, "----");
  return Cell(output, kelt::numbers::FormatNumber(compact ? "%.0f" : "%4.0f", v));
}

char* IntCell(const void* step, uint32_t offset, char* output, int16_t compact) {
  if (!step || !output) return output;
  if (NoSpectrumMatch(step)) return Cell(output, "N/A");
  const int32_t v = r::FieldAt<int32_t>(step, offset);
  if (v == -1) return Cell(output, "----");
  return Cell(output, win::crt::FormatString(compact ? "%d" : "%4d", v));
}

std::string Probability(int32_t v, int16_t compact) {
  // The stored value is in hundredths, so 8734 gives "87.34" in both forms, since it already fills
  // five columns.
  return kelt::numbers::FormatNumber(compact ? "%.2f" : "%5.2f", double(v) / 100.0);
}

}  // namespace

namespace kelt::reports {
bool IsNoSearchName(const void* step) { return IsNoSearch(step); }
}  // namespace kelt::reports

char* KELT_FormatMatchValue(const void* step, char* output, int16_t compact) {
  return FloatCell(step, r::step::kMatchValue, output, compact);
}

char* KELT_FormatFitThreshold(const void* step, char* output, int16_t compact) {
  return FloatCell(step, r::step::kMatchThreshold, output, compact);
}

char* KELT_FormatSimilarity(const void* step, char* output, int16_t compact) {
  return IntCell(step, r::step::kForwardSimilarity, output, compact);
}

char* KELT_FormatReverseSimilarity(const void* step, char* output, int16_t compact) {
  return IntCell(step, r::step::kReverseSimilarity, output, compact);
}

char* KELT_FormatHitProbability(const void* step, char* output, int16_t compact) {
  if (!step || !output) return output;
  if (NoSpectrumMatch(step)) return Cell(output, "N/A");
  const int32_t v = r::FieldAt<int32_t>(step, r::step::kHitProbability);
  // For the hit probability, 0 also reads "N/A", and it is tested before the -1 marker.
  if (v == 0) return Cell(output, "N/A");
  if (v == -1) return Cell(output, "----");
  return Cell(output, Probability(v, compact));
}

char* KELT_FormatInLibraryProbability(const void* step, char* output, int16_t compact) {
  if (!step || !output) return output;
  if (NoSpectrumMatch(step)) return Cell(output, "N/A");
  const int32_t v = r::FieldAt<int32_t>(step, r::step::kInLibraryProbability);
  // Here -1 is tested first, so it reads "----" rather than "N/A"; any other value up to 0 reads
  // "N/A".
  if (v == -1) return Cell(output, "----");
  if (v <= 0) return Cell(output, "N/A");
  return Cell(output, Probability(v, compact));
}

const char* RPTS_FmtCalcType(int16_t type) {
  // The calculation the engine applied to the type, so that a page names
  // what was done; a code beyond the method's names nothing.
  if (type < 0 || type > DH_CALC_EXTERNAL_STANDARD) return "";
  // The name is taken from the result of DHCalculationApplied, not from type itself. A result
  // outside the four cases gives an empty string.
  switch (DHCalculationApplied(type)) {
    case DH_CALC_AREA_PERCENT: return "Area Percent";
    case DH_CALC_NORMALIZED_PERCENT: return "Normalized Percent";
    case DH_CALC_INTERNAL_STANDARD: return "Internal Standard";
    case DH_CALC_EXTERNAL_STANDARD: return "External Standard";
    default: return "";
  }
}

// Only 1 reads "Area"; every other kind, negative ones included, reads "Height".
const char* RPTS_FmtPeakMeasure(int16_t kind) { return kind == 1 ? "Area" : "Height"; }

const char* RPTS_FmtSampleType(int16_t type) {
  // Codes 0, 1 and 3 have names; 2 and every unlisted code read "Analysis".
  switch (type) {
    case 0: return "Baseline";
    case 1: return "Calibration";
    case 3: return "Verification";
    default: return "Analysis";
  }
}

char* RPTS_FmtStatus(int16_t status, char* output) {
  static constexpr const char* kNames[] = {"Identified", "Missing", "Failed", "TIC", "Unknown", "Duplicate"};
  if (!output) return output;
  // The output must take "Identified" and its terminator, 11 bytes. A status outside 0-5 writes an
  // empty string.
  std::strcpy(output, status >= 0 && status <= 5 ? kNames[status] : "");
  return output;
}

char* RPTS_FmtStatusShort(int16_t status, uint32_t, char* output) {
  static constexpr const char* kNames[] = {"Id.", "Miss.", "Fail", "TIC", "Unk.", "Dup."};
  // The second parameter is not used. A status outside 0-5 writes nothing, so the buffer keeps its
  // prior contents.
  if (output && status >= 0 && status <= 5) std::strcpy(output, kNames[status]);
  return output;
}

char* RPTS_FmtHitLibraryName(const void* hit, char* output, uint16_t width) {
  if (!output) return output;
  if (!hit) return Cell(output, "");
  // The hit's library name field, not trusted to end.
  char path[sizeof(STRUCT_TIC_HIT::libraryName) + 1] = {};
  std::memcpy(path, static_cast<const uint8_t*>(hit) + offsetof(STRUCT_TIC_HIT, libraryName),
              sizeof(STRUCT_TIC_HIT::libraryName));
  return Cell(output, r::ShortLibraryName(path, width));
}

char* RPTS_GetSamplePrepText(const char* path) {
  if (!path) return nullptr;
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  // With 0 as its number, GetTempFileNameA creates an empty file under a new name in the temp
  // folder. DeleteFileA removes it at the end on every path after this point.
  if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "vvv", 0, name)) return nullptr;
  char* block = nullptr;
  if (FILE* f = win::crt::OpenStream(name, "w+t")) {
    // A text there that could not be read gives no block, never an empty one.
    // Read back through the stream that wrote it: the name is not opened
    // again, so whatever is put at it meanwhile is never read in.
    const bool read = WriteSamplePrepText(f, path) >= 0 && std::fflush(f) == 0;
    // size stays -1 unless the write, the flush and the seek to the end all succeeded, so any of
    // those failures skips the read.
    long size = -1;
    if (read && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      // The block is 20 bytes longer than the text, which leaves room for the terminator at
      // block[size].
      block = static_cast<char*>(AllocBlock(uint32_t(size) + 20));
      if (block) {
        const size_t got = std::fread(block, 1, size_t(size), f);
        // A short read frees the block and returns null rather than a partial text.
        if (got != size_t(size)) {
          FreeBlock(block);
          block = nullptr;
        } else {
          block[got] = 0;  // the text ends after the bytes read
        }
      }
    }
    std::fclose(f);
  }
  DeleteFileA(name);
  return block;
}
