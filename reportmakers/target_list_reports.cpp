// The target-list search report makers, through one CReportOutput each.
#include "reportmakers/target_list_reports.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/usable_numbers.h"
#include "common/data_file_utils.h"
#include "common/plot_descriptor_texts.h"
#include "common/mass_lists.h"
#include "common/scan_fun_info.h"
#include "common/segment_plots.h"
#include "common/work_file.h"
#include "fandor/msp_library_files.h"
#include "orvik32/orvik32.h"
#include "reportmakers/library_search_blocks.h"
#include "reportmakers/report_chromatogram.h"
#include "reportmakers/spectrum_report_blocks.h"
#include "spectra/library_entry_texts.h"
#include "spectra/other_spectra.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/tol_spectra.h"
#include "uikit/spectrum_messages.h"
#include "win/win_gdi.h"

using namespace kelt::reports;

namespace {

// Writes the target-list search reports: parameter blocks for a spectrum search and for a
// chromatogram search, a long report drawing the search spectrum above each chosen match, a short
// report tabulating the chosen matches, and a chromatogram report that shows, for each found peak,
// the matched list spectrum, the averaged spectrum at the peak's time and a marked chromatogram
// strip. Each maker opens one CReportOutput, writes the title, header lines and parameters, then
// its body, and returns FinishSpectrumOutput's result. Matched list spectra are read on demand
// from the list files, with the search's kept index table when it has one. A match or plot that
// cannot be read sets Ok to 0, so the report ends with the stop text rather than leaving the item
// out.
constexpr int16_t kColumn = 4;

// The format attribute lets the compiler check the arguments against the format; vsnprintf cuts
// the text to 639 characters and always terminates the buffer.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The value goes through "%s", so a '%' in it is printed as it stands and is not taken as a
// format.
void Labelled(CReportOutput& out, const char* label, const std::string& value) {
  out.TextAtLabelColumn(label);
  std::snprintf(out.LineBuffer, sizeof out.LineBuffer, "%s", value.c_str());
  out.WriteValueLine();
}

// A missing table, a null path array or a negative count all give 0, so loops over the files then
// do nothing.
int FileCount(const LIST_FILE_TABLE* files) {
  return files && files->paths ? std::max<int>(files->count, 0) : 0;
}

// The caller must keep i inside FileCount; the path is read for at most 260 characters, so a
// longer, unterminated one is cut there.
std::string FilePath(const LIST_FILE_TABLE* files, int i) {
  return std::string(files->paths[i], strnlen(files->paths[i], 260));
}

// The file's name and extension.
std::string NameOf(const std::string& path) {
  // Both separators count, e.g. "C:\lists/a.msp" gives "a.msp"; a bare name comes back whole.
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Entry (from 0) of list file i, with the file's kept index table when the
// search has one; 0 when it cannot be read.
STRUCT_LIST_SPT* ReadListSpectrum(const LIST_FILE_TABLE* files, STRUCT_MSP_FILE_INDEXES** indexes, int file,
                                  int32_t entry) {
  if (file < 0 || file >= FileCount(files) || entry < 0) return nullptr;
  STRUCT_GLOBAL_PREFS global{};
  // The global preferences give the Greek-character setting that the list reader is built with.
  KELT_GetCurrDefGlobalPrefs(&global);
  CAccessMSPFile list(global.features.greekCharacters);
  if (!list.Open(FilePath(files, file).c_str())) return nullptr;
  const STRUCT_MSP_FILE_INDEXES* kept = indexes ? indexes[file] : nullptr;
  // The kept index table goes to the reader only when it has offsets and a positive count;
  // otherwise the reader works without one.
  if (kept && kept->offsets && kept->count > 0) list.SetIndexes(kept->offsets, kept->count);
  STRUCT_LIST_SPT* spt = list.ReadSpectrum(entry);
  std::vector<uint32_t> offsets;
  list.GetIndexes(&offsets);
  return spt;
}

// A list spectrum wrapped in the maker's one spectrum record.
struct ListSpectrum {
  // Not owned: the caller allocates and frees this record, and every read rebuilds it in place.
  STRUCT_SPT_PLUS* spt;
  // Owned; Drop frees it, both before each new read and in the destructor.
  STRUCT_LIST_SPT* list = nullptr;
  explicit ListSpectrum(STRUCT_SPT_PLUS* s) : spt(s) {}
  bool Read(const LIST_FILE_TABLE* files, STRUCT_MSP_FILE_INDEXES** indexes, int file, int32_t entry) {
    // Freeing the previous entry first lets one ListSpectrum read several matches in turn without
    // leaking.
    Drop();
    list = ReadListSpectrum(files, indexes, file, entry);
    if (!list) return false;
    // The record is zeroed before it is built, so nothing of the previous match survives into this
    // one.
    std::memset(spt, 0, sizeof *spt);
    PlusSpt_InitListSpt(spt, list);
    return true;
  }
  void Drop() {
    LIST_Free(list);
    list = nullptr;
    // The record is left with no pointer to the list just freed.
    if (spt) spt->listSpt = nullptr;
  }
  ~ListSpectrum() { Drop(); }
};

// Clearing the whole field first leaves no tail of a longer earlier title; snprintf cuts the new
// title to the field.
void SetFirstTitle(STRUCT_SPT_PLUS* spt, const char* title) {
  std::memset(spt->mainTitle, 0, sizeof spt->mainTitle);
  std::snprintf(spt->mainTitle, sizeof spt->mainTitle, "%s", title);
}

// The frame of both spectrum reports up to the search spectrum's header.
// The m/z span of a spectrum's pairs, widened into range; false without pairs.
bool WidenToPairs(const STRUCT_SPT_PLUS* spt, double* low, double* high) {
  // The pairs are taken as sorted by m/z: pair 0 gives the low end and the last pair the high end.
  const int32_t pairs = spt ? PlusSpt_GetPairCount(spt) : 0;
  double first = 0, last = 0, intensity = 0;
  // The check !(first > 0) also rejects NaN; a low of 0 means no span has been met yet. E.g. from
  // 0/0, pairs spanning 50..300 give 50/300, and a later 40..250 widens that to 40/300.
  if (pairs <= 0 || !SptPairAt(spt, 0, &first, &intensity) ||
      !SptPairAt(spt, uint32_t(pairs - 1), &last, &intensity) || !(first > 0) || !(last >= first))
    return false;
  *low = *low > 0 ? std::min(*low, first) : first;
  *high = std::max(*high, last);
  return true;
}

// The shared axis of a search spectrum and its matches drawn one above the
// other: their pairs' span with a little room either side, whole masses.
void RoundRange(double* low, double* high) {
  // An empty or reversed range, such as 0/0 when no pairs were met, is left as it is.
  if (!(*high > *low)) return;
  // The margin is 3% of the span, but at least 5: 40..300 gives 7.8, and so 32..308 after the
  // floor and ceil; the low end never goes below 0.
  const double room = std::max(5.0, 0.03 * (*high - *low));
  *low = std::max(0.0, std::floor(*low - room));
  *high = std::ceil(*high + room);
}

std::unique_ptr<CReportOutput> StartSpectrumSearch(char* file, STRUCT_REPORT_PREFS* prefs,
                                                   STRUCT_TLS_SEARCH* search, bool landscape, double massLow = 0,
                                                   double massHigh = 0) {
  auto out = StartSpectrumOutput(file, prefs, landscape);
  if (!out) return out;
  SetReportTitle(*out, "Target List Search a Spectrum", kColumn);
  out->WriteHeaderLines();
  TextFont(*out);
  RPTS_WriteTLSSearchParameters(out.get(), search, kColumn);
  ++out->Line;
  if (STRUCT_SPT_PLUS* spt = search->spectrum) {
    char kept[SPT_TITLE_SIZE];
    // The search spectrum's own title is swapped for "Search Spectrum" only while it is drawn,
    // then copied back.
    std::memcpy(kept, spt->mainTitle, sizeof kept);
    SetFirstTitle(spt, "Search Spectrum");
    out->SelectSmallFont();
    DrawStackedSpectra(*out, spt, massLow, massHigh, 0, 0, 1, kColumn, int16_t(out->Columns - 4), 12);
    std::memcpy(spt->mainTitle, kept, sizeof kept);  // the caller's record keeps its title
    TextFont(*out);
    WriteSpectrumHeader(*out, spt, "Search", kColumn);
    ++out->Line;
  }
  return out;
}

// The matches to print: numbers first-1 .. last-1, files inside the table.
std::vector<const STRUCT_TLS_MATCH*> Chosen(const STRUCT_TLS_SEARCH* s, int first, int last) {
  // Match numbers are stored from 0, while first and last count from 1, so first 1 and last 5 take
  // numbers 0..4. Matches that name a file outside the table are skipped, which keeps the later
  // FilePath and list reads in range; order is that of the array.
  std::vector<const STRUCT_TLS_MATCH*> out;
  if (!s->matches) return out;
  for (int i = 0; i < std::max<int>(s->matchCount, 0); ++i) {
    const STRUCT_TLS_MATCH& m = s->matches[i];
    if (m.number >= first - 1 && m.number <= last - 1 && m.file >= 0 && m.file < FileCount(s->files))
      out.push_back(&m);
  }
  return out;
}

}  // namespace

namespace kelt::reports {

// Cut with dots, "Chlorobenzene" at width 8 becomes "Chlor..."; below width 3, or without dots, it
// is simply cut.
std::string FitCell(const std::string& text, size_t width, bool dots) {
  if (text.size() <= width) return text;
  if (!dots || width < 3) return text.substr(0, width);
  return text.substr(0, width - 3) + "...";
}

// The base name is cut to the width before the extension is added back, and the result is fitted
// again: "longsamplename.msp" at width 10 gives "longsample.msp", then "longsam...".
std::string FileCell(const std::string& path, size_t width) {
  const std::string name = NameOf(path);
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return FitCell(base.substr(0, width) + ext, width);
}

}  // namespace kelt::reports

BOOL RPTS_WriteTLSSearchParameters(CReportOutput* out, const STRUCT_TLS_SEARCH* search, int16_t column) {
  // No output, or one that has already failed, gives 0; with no search nothing is written and Ok
  // is returned.
  if (!out || !out->Ok) return 0;
  if (!search) return out->Ok;
  out->SelectNormalFont();
  out->LabelColumn = uint16_t(column);
  out->ValueColumn = 30;
  WriteText(*out, column, "Search Parameters");
  // The parameter labels sit two columns right of the heading.
  out->LabelColumn = uint16_t(column + 2);
  RPTS_WriteSearchMode(out, &search->mode, column);
  Labelled(*out, "Match Threshold:", Printf("%ld", long(search->threshold)));
  Labelled(*out, "Maximum Matches:", Printf("%d", int(search->maxMatches)));
  const int files = FileCount(search->files);
  out->TextAtLabelColumn("Spectrum List Files:");
  // With no files the label's line is ended on its own, so the next item starts on a fresh line.
  if (files == 0) out->NextLine();
  for (int i = 0; i < files; ++i) {
    char cut[300] = {};
    KELT_TruncateFileString(FilePath(search->files, i).c_str(),
                            int16_t(std::clamp(out->Columns - out->ValueColumn, 10, 260)), cut);
    std::snprintf(out->LineBuffer, sizeof out->LineBuffer, "%s", cut);
    out->WriteValueLine();
  }
  return out->Ok;
}

BOOL RPTS_WriteTLSChromatogramParameters(CReportOutput* out, const STRUCT_TLS_CHRO_SEARCH* search, int16_t column) {
  // Unlike the spectrum block, a missing search gives 0 here.
  if (!out || !out->Ok || !search) return 0;
  const std::string path(search->dataFile, strnlen(search->dataFile, sizeof search->dataFile));
  // The work file is needed only for the scan-function title; no return lies between here and its
  // release at the end.
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
  if (!wf) return 0;
  out->SelectNormalFont();
  out->LabelColumn = uint16_t(column);
  out->ValueColumn = 30;
  char cut[128] = {};
  KELT_TruncateFileString(path.c_str(), 90, cut);
  Labelled(*out, "DataFile:", cut);
  WriteText(*out, column, "Search Parameters");
  out->LabelColumn = uint16_t(column + 2);
  RPTS_WriteSearchMode(out, &search->mode, column);
  Labelled(*out, "Match Threshold:", Printf("%ld", long(search->threshold)));
  Labelled(*out, "Match Top 3 Ions:", search->top3Ions ? "Yes" : "No");
  // The stored value is divided by 100 before printing, e.g. 250 prints as "2.50".
  Labelled(*out, "% RIC (minimum height):", kelt::numbers::FormatNumber("%.2f", search->minimumHeight / 100.0));
  Labelled(*out, "Time Range:",
           kelt::numbers::FormatNumber("%.3f", search->timeFrom) + " - " +
               kelt::numbers::FormatNumber("%.3f", search->timeTo) + " min.");
  // Scan-function titles win when the plot has any, then the channel list when its kind is set,
  // else "Merged" or "TIC" by the mass list's kind; with no plot the line is left out.
  if (const STRUCT_PS* ps = search->plot) {
    const int funs = ps->scanFuns ? ps->scanFuns->count : 0;
    if (funs > 0) {
      char title[201] = {};
      SCAN_FUN_GetPlotTitle(wf, &ps->massList, ps->scanFuns, title, 200);
      Labelled(*out, "Scan Functions:", title);
    } else if (ps->chanList.kind) {
      Labelled(*out, "Channels:", kelt::pd::ChanListText(&ps->chanList));
    } else {
      Labelled(*out, "Scan Functions:", ps->massList.kind ? "Merged" : "TIC");
    }
  }
  const int files = FileCount(search->files);
  out->TextAtLabelColumn("Spectrum List Files:");
  if (files == 0) out->NextLine();
  for (int i = 0; i < files; ++i) {
    KELT_TruncateFileString(FilePath(search->files, i).c_str(),
                            int16_t(std::clamp(out->Columns - out->ValueColumn, 10, 120)), cut);
    std::snprintf(out->LineBuffer, sizeof out->LineBuffer, "%s", cut);
    out->WriteValueLine();
  }
  FreeWorkFileStruct(wf);
  return out->Ok;
}

int32_t RPTS_MakeLongTargetListSearchASpectrum(char* file, STRUCT_REPORT_PREFS* prefs, STRUCT_TLS_SEARCH* search,
                                               int16_t first, int16_t last) {
  if (!search) return 0;
  // When this allocation fails, readAll starts false, so the report still gets its header but ends
  // with the stop text.
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  // The search spectrum and its matches share one m/z axis, so that an
  // ion of one lies straight above the same ion of the other.
  double low = 0, high = 0;
  // The search spectrum's span comes first; each match read in the first pass can only widen it.
  WidenToPairs(search->spectrum, &low, &high);
  // A match that cannot be read ends the report with the stop text, never
  // a report without it.
  bool readAll = spt != nullptr;
  if (spt) {
    ListSpectrum list(spt);
    // This first pass reads each chosen match only for its span; a second pass reads them again to
    // draw, with the same shared axis.
    for (const STRUCT_TLS_MATCH* m : Chosen(search, first, last)) {
      if (!list.Read(search->files, search->indexes, m->file, m->entry)) {
        readAll = false;
        break;
      }
      WidenToPairs(spt, &low, &high);
    }
  }
  RoundRange(&low, &high);
  auto out = StartSpectrumSearch(file, prefs, search, false, low, high);
  if (!out) {
    FreeBlock(spt);
    return 0;
  }
  // Ok is cleared only after the header is written, so the title and parameters still appear
  // before the stop text.
  if (!readAll) out->Ok = 0;
  if (spt) {
    ListSpectrum list(spt);
    for (const STRUCT_TLS_MATCH* m : Chosen(search, first, last)) {
      if (!out->Ok) break;
      if (!list.Read(search->files, search->indexes, m->file, m->entry)) {
        out->Ok = 0;
        break;
      }
      // Match numbers are shown counting from 1.
      SetFirstTitle(spt, Printf("Match %d", int(m->number + 1)).c_str());
      out->SelectSmallFont();
      DrawStackedSpectra(*out, spt, low, high, 0, 0, 1, kColumn, int16_t(out->Columns - 4), 12);
      TextFont(*out);
      WriteSpectrumHeader(
          *out, spt,
          Printf("Match %d (R.Match: %d, F.Match: %d),", int(m->number + 1), int(m->reverse), int(m->forward)).c_str(),
          kColumn);
      ++out->Line;
    }
  }
  FreeBlock(spt);
  return FinishSpectrumOutput(*out);
}

int32_t RPTS_MakeShortTargetListSearchASpectrum(char* file, STRUCT_REPORT_PREFS* prefs, STRUCT_TLS_SEARCH* search,
                                                int16_t first, int16_t last) {
  if (!search) return 0;
  auto out = StartSpectrumSearch(file, prefs, search, true);
  if (!out) return 0;
  struct Cell {
    int16_t column;
    const char* heading;
  };
  // Each cell is as wide as the gap to the next cell's column, and the last runs to column 120:
  // Name is 56-22 = 34 wide, Entry 120-113 = 7.
  static const Cell cells[] = {{4, "Index"},   {10, "R.Match"},  {16, "F.Match"}, {22, "Name"},   {56, "M.W."},
                               {64, "CAS. No."}, {78, "Formula"}, {92, "File"},    {113, "  Entry"}};
  constexpr int kCells = sizeof cells / sizeof cells[0];
  const auto width = [&](int k) { return size_t((k + 1 < kCells ? cells[k + 1].column : 120) - cells[k].column); };
  const auto row = [&](const std::vector<std::string>& texts) {
    // A row past the last line starts a new page; when the page cannot be begun the row is
    // dropped.
    if (out->Line > out->LastLine && !out->NewPage()) return;
    out->SelectFixedFont();
    for (int k = 0; k < kCells; ++k) out->TextAtColumn(cells[k].column, texts[size_t(k)].c_str());
    out->NextLine();
  };
  std::vector<std::string> heading;
  for (int k = 0; k < kCells; ++k) heading.push_back(FitCell(cells[k].heading, width(k)));
  row(heading);
  for (const STRUCT_TLS_MATCH* m : Chosen(search, first, last)) {
    if (!out->Ok) break;
    STRUCT_LIST_SPT* list = ReadListSpectrum(search->files, search->indexes, m->file, m->entry);
    if (!list) {
      // The loop leaves before LIST_Free only when no list was read.
      out->Ok = 0;  // the stop text, never a table without the match
      break;
    }
    char cas[40] = {}, formula[128] = {};
    FormatCASNumber(list->casNumber, cas);
    FormatFormula(std::string(list->formula, strnlen(list->formula, LIST_FORMULA_SIZE)).c_str(), formula);
    const std::string name(list->name, strnlen(list->name, LIST_NAME_SIZE));
    // Only the name is cut without dots; the index and entry are shown counting from 1.
    row({FitCell(Printf("%4d", int(m->number + 1)), width(0)), FitCell(Printf("%4d", int(m->reverse)), width(1)),
         FitCell(Printf("%4d", int(m->forward)), width(2)), FitCell(name, width(3), false),
         FitCell(Printf("%d", int(list->molecularWeight)), width(4)), FitCell(cas, width(5)),
         FitCell(formula, width(6)), FileCell(FilePath(search->files, m->file), width(7)),
         FitCell(Printf("%6ld", long(m->entry + 1)), width(8))});
    LIST_Free(list);
  }
  return FinishSpectrumOutput(*out);
}

int32_t RPTS_MakeTargetListSearchChromatogram(char* file, STRUCT_REPORT_PREFS* prefs,
                                              STRUCT_TLS_CHRO_SEARCH* search) {
  if (!search) return 0;
  auto out = StartSpectrumOutput(file, prefs, true);
  if (!out) return 0;
  SetReportTitle(*out, "Target List Search a Chromatogram", kColumn);
  out->WriteHeaderLines();
  TextFont(*out);
  RPTS_WriteTLSChromatogramParameters(out.get(), search, kColumn);
  ++out->Line;
  const std::string path(search->dataFile, strnlen(search->dataFile, sizeof search->dataFile));
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
  const STRUCT_PS* ps = search->plot;
  const STRUCT_SCAN_FUN_ARRAY* funs = ps && ps->scanFuns && ps->scanFuns->count > 0 ? ps->scanFuns : nullptr;
  STRUCT_SCAN_FUN_INFO* info = nullptr;
  int16_t infoCount = 0;
  // Scan information that could not be read is no file without any: the
  // report ends with the stop text.
  if (wf && funs && PD_ReadScanFunInfoForDataFile(wf, 0, &info, &infoCount) == SCAN_FUN_INFO_FAILED) out->Ok = 0;
  STRUCT_CHAN_LIST channels{};
  if (ps) channels = ps->chanList;
  else KELT_InitMergedChanList(&channels);
  // The plots need both the spectrum block and the work file; without either, the first found peak
  // ends the report.
  bool plots = spt && wf;
  bool anyFound = false;
  // The room right of the margins is split into three equal plot areas: with 128 columns each is
  // 40, giving 4..44, 44..84 and 84..124.
  const int16_t third = int16_t((out->Columns - 8) / 3);
  const int32_t count = search->peaks ? std::max<int32_t>(search->peakCount, 0) : 0;
  for (int32_t i = 0; i < count && out->Ok; ++i) {
    const STRUCT_TLS_PEAK_MATCH& peak = search->peaks[i];
    // Peaks that were not found are skipped; anyFound only decides whether "No Matches" is
    // written.
    if (!peak.found) continue;
    anyFound = true;
    // A peak whose spectra cannot be had ends the report with the stop
    // text, never a report whose plots stop short.
    ListSpectrum list(spt);
    if (!plots || !list.Read(search->files, search->indexes, peak.file, peak.entry)) {
      out->Ok = 0;
      break;
    }
    STRUCT_SPT_PLUS* atPeak = TOL_MakeBCAndAvgPlusSptFromTimeEx(wf, &channels, funs, peak.time, 1, nullptr, 0);
    // The averaged spectrum's name title becomes its plot title.
    if (atPeak) std::memcpy(atPeak->mainTitle, atPeak->nameTitle, sizeof atPeak->mainTitle);
    if (out->LastLine - out->Line < 10) out->NewPage();
    out->SelectLargeFont();
    out->ResetTextColor();
    out->LabelColumn = kColumn;
    const std::string listFile = NameOf(FilePath(search->files, peak.file));
    std::snprintf(out->LineBuffer, sizeof out->LineBuffer,
                  "Search Spectrum: # %ld from %s (R.Match: %d, F.Match: %d, Scan: %ld, Ret.Time: %s min.)",
                  long(peak.entry + 1), listFile.c_str(), int(peak.reverse), int(peak.forward), long(peak.scan),
                  kelt::numbers::FormatNumber("%.3f", peak.time).c_str());
    out->WriteLine();
    ++out->Line;
    out->SelectSmallFont();
    // All three plots start on the same line; Line is set back to top after each one.
    const int16_t top = out->Line;
    DrawStackedSpectra(*out, spt, 0, 0, 0, 0, 0, kColumn, int16_t(kColumn + third), 8);
    if (atPeak) {
      out->Line = top;
      DrawStackedSpectra(*out, atPeak, 0, 0, 0, 0, 0, int16_t(kColumn + third), int16_t(kColumn + 2 * third), 8);
    }
    out->Line = top;
    STRUCT_RPT_CHROMATOGRAM request{};
    request.workFile = wf;
    std::snprintf(request.displayName, sizeof request.displayName, "%s", path.c_str());
    // The work file cannot be null here, because plots required it.
    const double fileStart = wf->startTime, fileEnd = wf->endTime, time = peak.time;
    // The strip spans one minute either side of the peak, clipped to the file: a peak at 0.4 in a
    // file starting at 0.2 gives 0.2..1.4.
    request.firstTime = std::max(time - 1.0, fileStart);
    request.lastTime = std::min(time + 1.0, fileEnd);
    request.strips = 1;
    request.chanList = channels;
    request.plotOption = funs ? 301 : 0;
    std::snprintf(request.units, sizeof request.units, "Counts");
    request.autoscale = 1;
    request.divisor = 1.0;
    request.leftColumn = uint16_t(kColumn + 2 * third);
    request.rightColumn = uint16_t(kColumn + 3 * third);
    request.plotHeight = 8;
    request.segmentBarHeight = 2;
    const bool drawn = RPTS_DrawChromatogramStrips(out.get(), &request) != 0;
    // A missing chromatogram or averaged spectrum clears Ok only after drawing, so the peak's
    // other plots still appear.
    if (!drawn || !atPeak) out->Ok = 0;  // a plot that could not be read is no plot left out
    if (drawn && out->Sizes.xFactor > 0) {
      // The peak's time across the chromatogram plot.
      const STRUCT_OVER_SIZES& s = out->Sizes;
      // The marker's x is the plot's left edge plus the left scale's width plus the time from the
      // strip's start times xFactor: with left 100, scale 40, one minute and factor 50, x is 190.
      const int x = int(s.params.left + s.leftScaleWidth + (peak.time - request.firstTime) * s.xFactor);
      HDC dc = out->PageDC->GetSafeHdc();
      // Without preferences the marker is red and the pen width is 0.
      const COLORREF colour = out->Prefs ? out->Prefs->sptsColors.colors[6] : RGB(255, 0, 0);
      HPEN pen = CreatePen(PS_SOLID, out->Prefs ? out->Prefs->sptsReport.penWidth : 0, colour);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, x, s.params.top, nullptr);
      LineTo(dc, x, s.params.bottom - s.timeScaleHeight);
      // The old pen is put back before the new one is deleted, so the DC never holds a deleted
      // pen.
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    // The next peak starts at least 9 lines below the top of these 8-line plots.
    out->Line = std::max<int16_t>(out->Line, int16_t(top + 9));
    PlusSpt_Free(atPeak);
  }
  if (!anyFound) {
    out->SelectLargeFont();
    WriteText(*out, kColumn, "No Matches");
  }
  // The work file, the spectrum block and the scan information are all released here, whatever the
  // outcome of the loop.
  FreeBlock(info);
  if (wf) FreeWorkFileStruct(wf);
  FreeBlock(spt);
  return FinishSpectrumOutput(*out);
}
