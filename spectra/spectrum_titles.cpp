// Title lines of spectrum records.
#include "spectra/spectrum_titles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/data_file_utils.h"
#include "common/library_state.h"
#include "common/number_format.h"
#include "common/usable_numbers.h"
#include "common/text_format.h"
#include "spectra/library_entry_texts.h"
#include "spectra/spectrum_pairs.h"
#include "win/win_crt.h"
#include "win/win_host_text.h"
#include "win/win_numbers.h"

namespace {

constexpr size_t kLine = 79;
char gIonUnit[4] = "us";

// Each destination passed here must hold at least kLine + 1 bytes. Text longer than 79 characters
// is cut off rather than wrapped, and an empty string leaves only the terminator.
void SetLine(char* line, const std::string& text) {
  const size_t n = std::min(text.size(), kLine);
  std::memcpy(line, text.data(), n);
  line[n] = 0;
}

using kelt::text::Format;

// A time as titles show it; N/A when it is not usable.
std::string Minutes(double t) { return kelt::numbers::FormatNumber("%.3f", t) + " min"; }

// The ion of a single-ion spectrum, whole masses; NA without one.
std::string IonText(double mass) {
  // A zero mass, or one outside the int32 range, gives NA. Any other mass is truncated by the long
  // cast, so 91.7 shows as "91". The leading space lets PlusSpt_InitRightTitlesEx append the text
  // directly.
  if (mass == 0 || !win::numbers::UsableAs<int32_t>(mass)) return " Ion: NA";
  return Format(" Ion: %ld %s", long(mass), gIonUnit);
}

std::string Intensity(double v) {
  char buf[kNumberTextSize];
  return KELT_FormatIntensityD(v, buf);
}
std::string Intensity64(uint64_t v) {
  char buf[kNumberTextSize];
  return KELT_FormatIntensityI64(int64_t(v), buf);
}
std::string Intensity32(uint32_t v) {
  char buf[kNumberTextSize];
  return KELT_FormatIntensity(v, buf);
}

// The file name of a path, at most max characters.
std::string ShortName(const char* path, int max) {
  // A null or empty path, or room for fewer than 4 characters, yields an empty name.
  // PlusSpt_InitFileTitle relies on this when the base-peak prefix leaves too little room.
  if (!path || !path[0] || max < 4) return "";
  // The buffer is zero-filled and 8 bytes longer than max. Returning c_str() keeps only the text
  // before the first zero byte.
  std::string buf(size_t(max) + 8, 0);
  KELT_TruncateFilenameString(path, int16_t(max), buf.data());
  return buf.c_str();
}

std::string MassText(const STRUCT_SPT_PLUS* spt) {
  char format[8];
  KELT_GetMassDecimalsAndFormat(spt, format);
  return kelt::numbers::FormatUngroupedNumber(format, spt->basePeakMass, 12);
}

// Two or more averaged scans show the range, as in "Scans: 12-15". Otherwise only the scan
// argument is shown, as "Scan: 12", and first and last are ignored.
std::string Scans(int16_t averaged, uint32_t first, uint32_t last, uint32_t scan) {
  return averaged >= 2 ? Format("Scans: %ld-%ld", long(first), long(last)) : Format("Scan: %ld", long(scan));
}

// A run's stored path, in the code page however an older build stored it.
template <size_t N>
std::string StoredRun(const char (&path)[N]) {
  // strnlen bounds the length at N, so a path array that fills its whole field without a
  // terminator is still read only within the array.
  return win::paths::StoredPathText(std::string_view(path, strnlen(path, N)));
}

// MS data recorded with a display name shows that name instead of its stored path. Other kinds, or
// an MS kind whose data pointer is null, give an empty path.
std::string SourceDataPath(const STRUCT_SPT_PLUS* spt) {
  if (spt->kind == SPT_KIND_TOL && spt->tolSpt)
    return spt->tolSpt->displayName[0] ? spt->tolSpt->displayName : StoredRun(spt->tolSpt->dataFilePath);
  if (spt->kind == SPT_KIND_REF && spt->refSpt) return StoredRun(spt->refSpt->dataFilePath);
  if (spt->kind == SPT_KIND_REF_EX && spt->refExSpt) return StoredRun(spt->refExSpt->dataFilePath);
  return "";
}

// Entry number of a library spectrum; -1 when it has none.
long EntryNumber(const STRUCT_SPT_PLUS* spt) {
  // -1 doubles as "no entry", so ItemText and its SOURCE check treat a stored entry of -1 as
  // absent.
  switch (spt->kind) {
    case SPT_KIND_NIST: return spt->nistSpt && spt->nistSpt->aux ? long(int32_t(spt->nistSpt->aux->entryWord)) : -1;
    case SPT_KIND_LIST: return spt->listSpt ? long(int32_t(spt->listSpt->entryNumber)) : -1;
    case SPT_KIND_TIC: return spt->ticSpt ? long(spt->ticSpt->entryNumber) : -1;
    default: return -1;
  }
}


std::string Channel(const STRUCT_TOL_SPT* tol, const char* extraInfo) {
  // For "Real Time" spectra, compared without case, function 255 reads "Combined" and any other
  // function is shown 1-based, so function 0 gives "Channel: 1".
  if (_stricmp(extraInfo, "Real Time") == 0) {
    std::string s = tol->header.function == 255 ? "Channel: Combined"
                                                : Format("Channel: %d", int(tol->header.function) + 1);
    if (tol->averagedMarker) s += " (Averaged)";
    return s;
  }
  char text[512];
  uint16_t isChannel = 0;
  KELT_GetMergedChannelText(tol, text, &isChannel);
  // The merged text gets the "Channel: " prefix only when the helper flags it as a channel.
  // Otherwise the text is used as it stands.
  return isChannel ? Format("Channel: %s", text) : std::string(text);
}

// The text of one title item; `after` is the item before it in the list
// (-1 for none), `next` the one after it.
std::string ItemText(const STRUCT_SPT_PLUS* spt, int code, int next, int after, bool lineEmpty, bool* noSeparator) {
  *noSeparator = false;
  // At most one of tol, ref and rex is non-null, chosen by kind. The cases below therefore test
  // them in turn, and the ION case can use rex once the other two are null.
  const STRUCT_TOL_SPT* tol = spt->kind == SPT_KIND_TOL ? spt->tolSpt : nullptr;
  const STRUCT_REF_SPT* ref = spt->kind == SPT_KIND_REF ? spt->refSpt : nullptr;
  const STRUCT_REF_EX_SPT* rex = spt->kind == SPT_KIND_REF_EX ? spt->refExSpt : nullptr;
  const bool msKind = spt->kind == SPT_KIND_TOL || spt->kind == SPT_KIND_REF || spt->kind == SPT_KIND_REF_EX;
  switch (code) {
    case SPT_TITLE_EXTRA_INFO: return spt->extraInfo;
    case SPT_TITLE_NAME: return spt->name;
    case SPT_TITLE_FORMULA: return spt->formula;
    case SPT_TITLE_CAS: {
      if (!spt->casNumber) return "";
      char cas[32];
      FormatCASNumber(spt->casNumber, cas);
      return std::string("CAS No. ") + cas;
    }
    case SPT_TITLE_MW: return spt->molecularWeight ? Format("MW %d", int(spt->molecularWeight)) : "";
    case SPT_TITLE_BASE_PEAK: return Format("BP: %s%s", MassText(spt).c_str(), spt->basePeakFixed ? "*" : "");
    case SPT_TITLE_BASE_AMOUNT:
      // An amount that directly follows the base peak joins it with a space instead of a comma,
      // giving "BP: 91.1 (9,000=100%)".
      if (after == SPT_TITLE_BASE_PEAK) *noSeparator = true;
      return Format("%s(%s=100%%)", after == SPT_TITLE_BASE_PEAK ? " " : "", Intensity(spt->basePeakIntensity).c_str());
    case SPT_TITLE_SOURCE: {
      // The separator is dropped only when an entry number exists. An ENTRY item with no entry
      // returns empty and is skipped, and the source then needs its usual comma.
      if (after == SPT_TITLE_ENTRY && EntryNumber(spt) != -1) *noSeparator = true;
      switch (spt->kind) {
        case SPT_KIND_TOL:
        case SPT_KIND_REF:
        case SPT_KIND_REF_EX: return ShortName(SourceDataPath(spt).c_str(), 80);
        case SPT_KIND_NIST: return spt->nistSpt ? spt->nistSpt->libraryName : "";
        case SPT_KIND_LIST:
          if (!spt->listSpt) return "";
          return spt->listSpt->listPath[0] ? ShortName(spt->listSpt->listPath, 80) : "From User";
        case SPT_KIND_TIC: return spt->ticSpt ? ShortName(spt->ticSpt->dataFile, 80) : "";
        default: return "";
      }
    }
    case SPT_TITLE_ENTRY: {
      const long entry = EntryNumber(spt);
      if (entry == -1) return "";
      // ENTRY after SOURCE joins directly: "MAINLIB #12".
      if (after == SPT_TITLE_SOURCE) {
        *noSeparator = true;
        return Format(" #%ld", entry);
      }
      // Trace of the list NAME, ENTRY, SOURCE: NAME gives "Toluene". ENTRY supplies its own ", "
      // because BuildLine adds none once noSeparator is set, giving "Toluene, #12 in ". SOURCE
      // then appends directly: "Toluene, #12 in MAINLIB".
      if (next == SPT_TITLE_SOURCE) {
        // "#12 in MAINLIB": the source follows without a separator.
        *noSeparator = true;
        return Format("%s#%ld in ", lineEmpty ? "" : ", ", entry);
      }
      return Format("#%ld", entry);
    }
    case SPT_TITLE_TIME:
      // Non-MS kinds give no time item. An MS kind whose data pointer is null still gets one,
      // formatted from -1.
      if (!msKind) return "";
      if (tol) return Minutes(tol->header.time);
      if (ref) return Minutes(ref->time);
      if (rex) return Minutes(rex->header.time);
      return Minutes(-1.0);
    case SPT_TITLE_SCANS:
      if (tol) return Scans(tol->scansAveraged, tol->firstScan, tol->lastScan, tol->header.scanNumber);
      if (ref) return Scans(ref->scansAveraged, ref->firstScan, ref->lastScan, ref->scan);
      if (rex) return Scans(rex->scansAveraged, rex->firstScan, rex->lastScan, rex->header.scanNumber);
      return "";
    case SPT_TITLE_CHANNEL: return tol ? Channel(tol, spt->extraInfo) : "";
    case SPT_TITLE_ION: {
      if (!tol && !ref && !rex) return "";
      // Unlike IonText, this formats with "%.0f" instead of truncating through long. It also has
      // no leading space, because BuildLine supplies the separator.
      const double ion = tol ? tol->header.ionMass : ref ? double(ref->ionMass) : rex->header.ionMass;
      return ion != 0 && win::numbers::Usable(ion) ? "Ion: " + kelt::numbers::FormatUngroupedNumber("%.0f", ion) + " " + gIonUnit
                                                   : "Ion: NA";
    }
    case SPT_TITLE_RIC:
      if (tol) return "RIC: " + Intensity64(tol->header.totalIon);
      if (ref) return "RIC: " + Intensity32(ref->totalIon);
      if (rex) return "RIC: " + Intensity64(rex->header.totalIon);
      return "";
    case SPT_TITLE_BC:
      if (tol && tol->bgCorrected) return tol->extendedBg ? "EBC" : "BC";
      if ((ref && ref->bgCorrected) || (rex && rex->bgCorrected)) return "BC";
      return "";
    // noSeparator is set in both branches, so " (E)" always sticks to the previous item. When the
    // pairs are unedited the empty text is skipped.
    case SPT_TITLE_EDITED:
      *noSeparator = true;
      return spt->pairsEdited ? " (E)" : "";
    case SPT_TITLE_COMMENT: return spt->comment;
    case SPT_TITLE_PROFILE: return tol && tol->profile ? "PROFILE" : "";
    case SPT_TITLE_SEGMENT: return tol ? Format("Segment: %d", int(tol->header.segment)) : "";
    default: return "";
  }
}

void BuildLine(const STRUCT_SPT_PLUS* spt, const STRUCT_SPTS_TITLE_LIST& list, char* line) {
  std::string out;
  // At most 10 items are read and a negative count reads none. Codes outside 0..18 are skipped
  // below.
  const int count = list.count < 0 ? 0 : list.count > 10 ? 10 : list.count;
  for (int k = 0; k < count; ++k) {
    const int code = list.items[k];
    if (code < 0 || code >= 19) continue;
    // next and after are the raw neighbouring codes in the list, even when a neighbour produces
    // empty text or is out of range.
    const int next = k + 1 < count ? list.items[k + 1] : -1;
    const int after = k > 0 ? list.items[k - 1] : -1;
    bool noSeparator = false;
    const std::string text = ItemText(spt, code, next, after, out.empty(), &noSeparator);
    if (text.empty()) continue;
    // A comma goes only between non-empty parts, and only when the item has not asked to be joined
    // directly.
    if (!out.empty() && !noSeparator) out += ", ";
    out += text;
  }
  SetLine(line, out);
}

// Callers skip these 8 characters. "Spectrum 3" minus "Spectrum 5" becomes " 3 -  5".
bool BeginsWithSpectrum(const char* s) { return std::strncmp(s, "Spectrum", 8) == 0; }

// What a difference shows of one of its sources.
std::string DiffSourceText(const STRUCT_SPT_PLUS* s) {
  // A name wins. Otherwise MS kinds show "time, scans, file" and other kinds fall back to the
  // comment. Passing -1 neighbours keeps every joining rule out of play.
  if (s->name[0]) return s->name;
  if (s->kind == SPT_KIND_TOL || s->kind == SPT_KIND_REF || s->kind == SPT_KIND_REF_EX) {
    bool unused;
    std::string out = ItemText(s, SPT_TITLE_TIME, -1, -1, true, &unused);
    const std::string scans = ItemText(s, SPT_TITLE_SCANS, -1, -1, true, &unused);
    if (!scans.empty()) out += ", " + scans;
    const std::string file = ShortName(SourceDataPath(s).c_str(), 80);
    if (!file.empty()) out += ", " + file;
    return out;
  }
  return s->comment;
}

}  // namespace

namespace kelt::spectra {

// When this is true, PlusSpt_InitTitlesFromPrefs leaves the spectrum's titles as they are.
bool FixedTitles(const STRUCT_SPT_PLUS* spt) {
  return spt && kelt::lib::Settings().oldSptTitles && spt->kind == SPT_KIND_TOL && spt->tolSpt &&
         spt->tolSpt->displayMade;
}

void FixedDiffTitles(STRUCT_SPT_PLUS* diff, const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b, bool profile) {
  if (a->mainTitle[0] && b->fileTitle[0]) {
    if (BeginsWithSpectrum(a->mainTitle) && BeginsWithSpectrum(b->mainTitle))
      SetLine(diff->mainTitle, std::string(a->mainTitle + 8) + " - " + (b->mainTitle + 8));
    else
      SetLine(diff->mainTitle, "A - B");
  }
  // Without profile data the file title is left untouched.
  if (profile) SetLine(diff->fileTitle, "PROFILE");
  // Each source's name title is used, falling back to its info title when the name is empty or the
  // difference is profile data.
  SetLine(diff->nameTitle, !a->nameTitle[0] || profile ? a->infoTitle : a->nameTitle);
  SetLine(diff->infoTitle, !b->nameTitle[0] || profile ? b->infoTitle : b->nameTitle);
}

std::string BasePeakTitle(const STRUCT_SPT_PLUS* spt) {
  if (!spt) return std::string();
  bool unused = false;
  // The neighbours are faked so that the amount takes its space-joined form after the base peak.
  return ItemText(spt, SPT_TITLE_BASE_PEAK, SPT_TITLE_BASE_AMOUNT, -1, true, &unused) +
         ItemText(spt, SPT_TITLE_BASE_AMOUNT, -1, SPT_TITLE_BASE_PEAK, false, &unused);
}

}  // namespace kelt::spectra

KELT_API void PlusSpt_SetIonUnitText(const char* unit) {
  // snprintf keeps at most 3 characters plus the terminator. A null unit clears the text, and ion
  // texts then end with a bare trailing space.
  std::snprintf(gIonUnit, sizeof gIonUnit, "%s", unit ? unit : "");
}

// Any exception is swallowed, leaving whatever lines were already written.
KELT_API void PlusSpt_UpdateRightTitles(STRUCT_SPT_PLUS* spt) try {
  if (!spt) return;
  // List entries with split source titles, such as difference entries named "Spt A: ..,  Spt B:
  // ..", are tried through the comment first and then the name. The 300-byte halves are then cut
  // to 79 characters by SetLine.
  if (spt->kind == SPT_KIND_LIST && spt->listSpt && spt->listSpt->sourceTitles) {
    char a[300], b[300];
    if (PlusSpt_SplitDiffTitle(spt->comment, a, b) || PlusSpt_SplitDiffTitle(spt->name, a, b)) {
      SetLine(spt->nameTitle, a);
      SetLine(spt->infoTitle, b);
      return;
    }
  }
  SetLine(spt->nameTitle, spt->name);
  std::string info;
  // Once any of CAS number, formula or weight is set, all three parts are written together.
  if (spt->casNumber || spt->formula[0] || spt->molecularWeight) {
    char cas[32];
    FormatCASNumber(spt->casNumber, cas);
    info = Format("CAS No. %s, ", cas) + spt->formula + ", " + Format("MW %d", int(spt->molecularWeight));
    if (spt->editFieldsEdited) info += " (E)";
  }
  SetLine(spt->infoTitle, info);
} catch (...) {
}

KELT_API void PlusSpt_InitFileTitle(STRUCT_SPT_PLUS* spt) try {
  if (!spt) return;
  // For example "BP 91.1 (9,000=100%) " uses 21 characters, which leaves room for 58 more.
  const std::string prefix = Format("BP %s%s (%s=100%%) ", MassText(spt).c_str(), spt->basePeakFixed ? "*" : "",
                                    Intensity(spt->basePeakIntensity).c_str());
  const int room = int(kLine) - int(prefix.size());
  std::string line = prefix;
  switch (spt->kind) {
    case SPT_KIND_TOL:
    case SPT_KIND_REF:
    case SPT_KIND_REF_EX: line += ShortName(SourceDataPath(spt).c_str(), room); break;
    case SPT_KIND_NIST:
      if (spt->nistSpt && spt->nistSpt->aux) line += Format("%ld in %s", EntryNumber(spt), spt->nistSpt->libraryName);
      break;
    case SPT_KIND_LIST:
      if (spt->listSpt && spt->listSpt->listPath[0]) {
        // The list path gets only what remains after both the prefix and "12 in List File ". An
        // entry with no path reads "From User".
        const std::string head = Format("%ld in List File ", EntryNumber(spt));
        line += head + ShortName(spt->listSpt->listPath, room - int(head.size()));
      } else {
        line += "From User";
      }
      break;
    case SPT_KIND_SLBR:
      // SLBR reads its entry number directly, because EntryNumber returns -1 for that kind.
      if (spt->slbrSpt) line += Format("%ld in %s", long(spt->slbrSpt->entryNumber), spt->slbrSpt->libraryName);
      break;
    case SPT_KIND_TIC:
      if (spt->ticSpt) {
        const std::string head = Format("%ld in ", EntryNumber(spt));
        line += head + ShortName(spt->ticSpt->dataFile, room - int(head.size()));
      }
      break;
    default: break;
  }
  SetLine(spt->fileTitle, line);
} catch (...) {
}

KELT_API void PlusSpt_InitRightTitles(STRUCT_SPT_PLUS* spt) { (void)PlusSpt_InitRightTitlesEx(spt); }

KELT_API int32_t PlusSpt_InitRightTitlesEx(STRUCT_SPT_PLUS* spt) try {
  if (!spt) return 0;
  int32_t read = 1;
  // The main title is left alone except for TIC spectra below.
  spt->nameTitle[0] = spt->fileTitle[0] = spt->infoTitle[0] = 0;
  if (spt->kind == SPT_KIND_TOL && spt->tolSpt) {
    const STRUCT_TOL_SPT* tol = spt->tolSpt;
    std::string s = Minutes(tol->header.time) + ". " +
                    Scans(tol->scansAveraged, tol->firstScan, tol->lastScan, tol->header.scanNumber);
    char channel[512];
    uint16_t isChannel = 0;
    // A failed channel read marks the result -1, but whatever text came back is still appended.
    if (!KELT_GetMergedChannelText(tol, channel, &isChannel)) read = -1;
    s += isChannel ? Format(" Channel: %s", channel) : Format(" %s", channel);
    if (tol->averagedMarker) s += " (Averaged)";
    s += IonText(tol->header.ionMass);
    s += " RIC: " + Intensity64(tol->header.totalIon);
    if (tol->bgCorrected) s += tol->extendedBg ? " EBC" : " BC";
    SetLine(spt->infoTitle, s);
    // MS data fills an empty comment from the info line. REF and REF_EX below always overwrite the
    // comment.
    if (!spt->comment[0]) kelt::spectra::CopyText(spt->comment, spt->infoTitle, SPT_TEXT_COMMENT_SIZE - 1);
    if (spt->name[0]) SetLine(spt->nameTitle, spt->name);
  } else if (spt->kind == SPT_KIND_REF && spt->refSpt) {
    const STRUCT_REF_SPT* ref = spt->refSpt;
    std::string s = Minutes(ref->time) + ". " + Scans(ref->scansAveraged, ref->firstScan, ref->lastScan, ref->scan);
    // The REF ion mass is an integer field, so only zero gives NA here.
    s += ref->ionMass ? Format(" Ion: %ld %s", long(ref->ionMass), gIonUnit) : " Ion: NA";
    s += " RIC: " + Intensity32(ref->totalIon);
    if (ref->bgCorrected) s += " BC";
    SetLine(spt->infoTitle, s);
    kelt::spectra::CopyText(spt->comment, spt->infoTitle, SPT_TEXT_COMMENT_SIZE - 1);
  } else if (spt->kind == SPT_KIND_REF_EX && spt->refExSpt) {
    const STRUCT_REF_EX_SPT* rex = spt->refExSpt;
    std::string s = Minutes(rex->header.time) + ". " +
                    Scans(rex->scansAveraged, rex->firstScan, rex->lastScan, rex->header.scanNumber);
    s += IonText(rex->header.ionMass);
    s += " RIC: " + Intensity64(rex->header.totalIon);
    if (rex->bgCorrected) s += " BC";
    SetLine(spt->infoTitle, s);
    kelt::spectra::CopyText(spt->comment, spt->infoTitle, SPT_TEXT_COMMENT_SIZE - 1);
  } else if (spt->kind == SPT_KIND_NIST || spt->kind == SPT_KIND_SLBR) {
    PlusSpt_UpdateRightTitles(spt);
  } else if (spt->kind == SPT_KIND_LIST) {
    PlusSpt_UpdateRightTitles(spt);
    if (!spt->infoTitle[0]) SetLine(spt->infoTitle, spt->comment);
  } else if (spt->kind == SPT_KIND_TIC) {
    PlusSpt_UpdateRightTitles(spt);
    SetLine(spt->mainTitle, spt->comment);
  }
  // " (E)" is 4 characters and is added only below length 76, so the line stays within 79
  // characters.
  if (spt->pairsEdited && std::strlen(spt->infoTitle) < 76) std::strcat(spt->infoTitle, " (E)");
  // The file title is rebuilt last for every kind, overwriting the cleared line.
  PlusSpt_InitFileTitle(spt);
  return read;
} catch (...) {
  // An exception reports -1, the same result as an unreadable text.
  return -1;
}

KELT_API void PlusSpt_InitTitlesFromPrefs(STRUCT_SPT_PLUS* spt, const STRUCT_SPTS_TITLES* prefs) try {
  if (!spt || !prefs || kelt::spectra::FixedTitles(spt)) return;
  BuildLine(spt, prefs->lists[0], spt->mainTitle);
  BuildLine(spt, prefs->lists[1], spt->fileTitle);
  BuildLine(spt, prefs->lists[2], spt->nameTitle);
  BuildLine(spt, prefs->lists[3], spt->infoTitle);
} catch (...) {
}

KELT_API void PlusSpt_InitDiffSptTitles(STRUCT_SPT_PLUS* diff, const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b) try {
  if (!diff || !a || !b) return;
  // Both extra-info texts are needed. Two "Spectrum" texts lose that word, as in " 3 -  5". Any
  // other pair is joined whole, and a missing text gives "A - B".
  if (a->extraInfo[0] && b->extraInfo[0]) {
    if (BeginsWithSpectrum(a->extraInfo) && BeginsWithSpectrum(b->extraInfo))
      SetLine(diff->mainTitle, std::string(a->extraInfo + 8) + " - " + (b->extraInfo + 8));
    else
      SetLine(diff->mainTitle, std::string(a->extraInfo) + " - " + b->extraInfo);
  } else {
    SetLine(diff->mainTitle, "A - B");
  }
  // The file line is always set, to "PROFILE" or cleared.
  SetLine(diff->fileTitle, PlusSpt_IsProfileData(diff) ? "PROFILE" : "");
  SetLine(diff->nameTitle, DiffSourceText(a));
  SetLine(diff->infoTitle, DiffSourceText(b));
} catch (...) {
}

KELT_API int32_t PlusSpt_SplitDiffTitle(const char* text, char* a, char* b) try {
  const char* pa = text ? std::strstr(text, "Spt A: ") : nullptr;
  if (!pa) return 0;
  pa += 7;
  const char* pb = std::strstr(pa, "Spt B: ");
  if (!pb) return 0;
  std::string first(pa, pb);
  // The ",  " that entry names put before "Spt B: " is trimmed. "Spt A: Toluene,  Spt B: Blank"
  // yields "Toluene" and "Blank".
  if (first.size() >= 3 && first.compare(first.size() - 3, 3, ",  ") == 0) first.resize(first.size() - 3);
  if (a) kelt::spectra::CopyText(a, first.c_str(), 299);
  // Everything after "Spt B: " goes to b. With null buffers the result is still 1.
  if (b) kelt::spectra::CopyText(b, pb + 7, 299);
  return 1;
} catch (...) {
  return 0;
}

KELT_API void PlusSpt_AddSDSInfoToTitles(STRUCT_SPT_PLUS* spt) try {
  if (!spt || spt->kind != SPT_KIND_TOL || !spt->tolSpt) return;
  const STRUCT_TOL_SPT* tol = spt->tolSpt;
  if (tol->segment.functions[0].kind != 13) return;
  std::string s = spt->extraInfo;
  if (!s.empty()) s += " ";
  // A nonzero parent scan reads "SDS Parent Scan: 4" and zero reads "Is SDS Parent". Each call
  // appends again after a space, cut to the extra-info field.
  s += tol->header.parentScan ? Format("SDS Parent Scan: %d", int(tol->header.parentScan)) : "Is SDS Parent";
  kelt::spectra::CopyText(spt->extraInfo, s.c_str(), SPT_EXTRA_INFO_SIZE - 1);
} catch (...) {
}
