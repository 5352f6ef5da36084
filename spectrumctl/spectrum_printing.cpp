// Printing the spectrum control into a host's device context, and handing
// a spectrum to the deconvolution program.
#include "spectrumctl/spectrum_printing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/library_char_size.h"
#include "common/preference_records.h"
#include "fandor/list_entries.h"
#include "fandor/nist_entries.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_controls.h"
#include "plotengine/spectrum_stack.h"
#include "spectra/spectrum_kinds.h"
#include "spectra/spectrum_text_files.h"
#include "spectrumctl/spectrum_control.h"
#include "win/win_kernel.h"

namespace {

// The report preferences' switch that lets the difference onto paper.
bool ReportDifferenceAllowed() { return kelt::prefs::DefaultReportPrefs().sptsReport.flags[0] != 0; }

// Copies at most size characters and stops at the first NUL, so a fixed-size field that fills its
// whole array without a terminator is still read inside its bounds; "AB" in a 4-byte field gives
// "AB", and a full 4-byte field with no NUL gives all 4 characters.
std::string Bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Name and extension (without its dot) of the last part of a path.
void NameAndExtension(const std::string& path, std::string* name, std::string* ext) {
  // The cut falls after the last backslash, slash or colon, so "C:\Data\RUN.KMS" leaves "RUN.KMS";
  // a path with none of them is taken whole as the file.
  const size_t cut = path.find_last_of("\\/:");
  const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
  // Only the last dot splits: "a.b.KMS" gives name "a.b" and extension "KMS", and a file with no
  // dot gets an empty extension.
  const size_t dot = file.find_last_of('.');
  *name = dot == std::string::npos ? file : file.substr(0, dot);
  *ext = dot == std::string::npos ? "" : file.substr(dot + 1);
}

// Every format receives two strings and two longs; a format that prints one number leaves n2
// unread. Results longer than 599 characters are cut by snprintf.
std::string Format(const char* fmt, const char* a, const char* b, long n1, long n2 = 0) {
  char buffer[600];
  std::snprintf(buffer, sizeof buffer, fmt, a, b, n1, n2);
  return buffer;
}

// Builds the unsanitised name from the spectrum's kind. A run spectrum uses its display name, or
// its data file path when that is empty; a NIST entry uses its library name and entry word; a list
// entry uses its list path and entry number; a difference is "DIFF". Any other kind, or an empty
// result, falls back to the titles.
std::string RawName(const STRUCT_SPT_PLUS* spt) {
  std::string n;
  if (spt->kind == SPT_KIND_TOL && spt->tolSpt) {
    const STRUCT_TOL_SPT* tol = spt->tolSpt;
    const std::string second = Bounded(tol->displayName, sizeof tol->displayName);
    std::string name, ext;
    NameAndExtension(second.empty() ? Bounded(tol->dataFilePath, sizeof tol->dataFilePath) : second, &name, &ext);
    if (!name.empty() || !ext.empty()) {
      // A scan range is named only when at least two scans were averaged and the first and last
      // differ: RUN.KMS averaged over scans 12 to 15 gives "RUN KMS Scans12-15", and otherwise the
      // header's scan number gives e.g. "RUN KMS Scan12".
      n = tol->scansAveraged >= 2 && tol->lastScan != tol->firstScan
              ? Format("%s %s Scans%ld-%ld", name.c_str(), ext.c_str(), long(tol->firstScan), long(tol->lastScan))
              : Format("%s %s Scan%ld", name.c_str(), ext.c_str(), long(tol->header.scanNumber));
    }
  } else if (spt->kind == SPT_KIND_NIST && spt->nistSpt && spt->nistSpt->aux) {
    const std::string library = Bounded(spt->nistSpt->libraryName, sizeof spt->nistSpt->libraryName);
    char buffer[300];
    // The entry word goes through int32_t before widening, so it prints as a signed 32-bit number.
    std::snprintf(buffer, sizeof buffer, "%s Entry%ld", library.c_str(), long(int32_t(spt->nistSpt->aux->entryWord)));
    n = buffer;
  } else if (spt->kind == SPT_KIND_LIST && spt->listSpt) {
    std::string name, ext;
    NameAndExtension(Bounded(spt->listSpt->listPath, sizeof spt->listSpt->listPath), &name, &ext);
    n = Format("%s %s-Entry%ld", name.c_str(), ext.c_str(), long(spt->listSpt->entryNumber));
  } else if (spt->kind == SPT_KIND_DIFF) {
    n = "DIFF";
  }
  // The first non-empty title wins, tried in the order main, name, info, file, each read to at
  // most SPT_TITLE_SIZE characters.
  if (n.empty()) {
    const char* titles[] = {spt->mainTitle, spt->nameTitle, spt->infoTitle, spt->fileTitle};
    for (const char* t : titles) {
      if (!n.empty()) break;
      n = Bounded(t, SPT_TITLE_SIZE);
    }
  }
  return n;
}

// Names come from files and titles: nothing in them may lead out of the
// temporary folder or make a name the file system refuses.
std::string Sanitised(std::string n) {
  // Control characters, DEL and the characters Windows refuses in file names all become '_':
  // "A/B:C?" gives "A_B_C_".
  for (char& c : n) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || std::strchr("\\/:*?\"<>|", c)) c = '_';
  }
  // Truncation comes before trimming, so spaces or dots exposed at the new end by the cut are
  // removed as well.
  if (n.size() > SPT_DECON_NAME_MAX) n.resize(SPT_DECON_NAME_MAX);
  while (!n.empty() && (n.back() == ' ' || n.back() == '.')) n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(0, 1);
  // Trailing dots are already gone, so a name reaching this point with nothing but dots is empty;
  // an empty name becomes "Spectrum".
  if (n.find_first_not_of('.') == std::string::npos) n = "Spectrum";
  return n;
}

}  // namespace

// Does nothing for a null or zero-size buffer; a null spectrum yields "Spectrum", and snprintf
// keeps the result terminated within size.
void MakeDeconvolutionFileName(const STRUCT_SPT_PLUS* spt, char* name, size_t size) {
  if (!name || !size) return;
  name[0] = 0;
  const std::string n = Sanitised(spt ? RawName(spt) : std::string());
  std::snprintf(name, size, "%s", n.c_str());
}

// Returns 1 only when the program path is found, the temporary path fits, the spectrum is written
// to "<temp folder><name>.tmp" and LaunchProgram succeeds; every earlier failure returns 0 without
// launching.
int32_t LaunchDeconvolution(STRUCT_SPT_PLUS* spt) {
  if (!spt) return 0;
  char program[MAX_PATH + 16] = {};
  if (!GetDeconvolutionProgramPath(program)) return 0;
  char folder[MAX_PATH + 1] = {};
  const DWORD got = GetTempPathA(MAX_PATH, folder);
  // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so got >=
  // MAX_PATH treats both a too-long folder and a truncated one as failure.
  if (got == 0 || got >= MAX_PATH) return 0;
  char name[SPT_DECON_NAME_MAX + 1] = {};
  MakeDeconvolutionFileName(spt, name, sizeof name);
  // The folder from GetTempPathA ends in a backslash, so the name is appended directly.
  const std::string path = std::string(folder) + name + ".tmp";
  if (path.size() >= MAX_PATH) return 0;
  if (!PlusSpt_PutSpectrumIntoThisTextFile(spt, 1, path.c_str())) {
    // A failed write is a failed launch, whatever the clean-up gives.
    if (FileExists(path.c_str())) DeleteFileA(path.c_str());
    return 0;
  }
  // The program is quoted unless it already starts with a quote, and the data file is passed
  // quoted, so paths with spaces stay one argument each; "-temp" follows the file.
  const std::string quoted = program[0] == '"' ? std::string(program) : "\"" + std::string(program) + "\"";
  const std::string arguments = "\"" + path + "\" -temp";
  return LaunchProgram(quoted.c_str(), arguments.c_str(), 3) ? 1 : 0;
}

// lParam points at the host's STRUCT_CCSPT_PRINT; nothing is drawn without a device context or
// with no spectrum shown, and the result is 0 in every case.
LRESULT CCtlSpt::OnPrint(WPARAM, LPARAM lParam) {
  const auto* request = reinterpret_cast<const STRUCT_CCSPT_PRINT*>(lParam);
  if (!request || !request->dc || ShownCount() == 0) return 0;
  kelt::spectra::SetLibraryCharSize(request->charWidth, request->charHeight);
  const STRUCT_REPORT_PREFS& report = kelt::prefs::DefaultReportPrefs();
  CDrawStackedSpectra drawer;
  CDrawStackedSpectra* d = &drawer;
  // The spectra, their ranges and the mass range are those of the screen.
  InitDrawClass(d);
  // Report drawing shows no window buttons, is never maximised, and takes its structure, label and
  // threshold choices from the report preferences rather than the screen's.
  d->ShowDeleteButtons = d->ShowActiveButtons = d->ShowMaxButtons = 0;
  d->WindowNumber = 0;
  d->Maximized = 0;
  d->ShowStructure = report.sptsPlots.showStructures;
  d->LabelMasses = report.sptsPlots.showIonLabels;
  d->LabelIntensities = report.sptsPlots.showAmplitudes;
  d->LabelThreshold = report.sptsPlots.labelThreshold;
  d->DC = request->dc;
  d->ReportMode = 1;
  // Print colours and scales set on the control take precedence over the report preferences, as in
  // ReportPrefsForOutput.
  d->ReportColors = m_printColorsSet ? m_printColors : report.sptsColors;
  d->VertAxis = m_printScalesSet ? m_printScales[0] : report.sptsAxis0;
  d->HorzAxis = m_printScalesSet ? m_printScales[1] : report.sptsAxis1;
  d->Left = request->left;
  d->Top = request->top;
  d->Right = request->right;
  d->Bottom = request->bottom;
  d->CharWidth = request->charWidth;
  d->CharHeight = request->charHeight;
  d->PaintBackground = 0;
  d->BottomText[0] = 0;
  // Slots past the three named ones start at zero, so only A, B and the difference can be skipped
  // on request; the difference slot is also dropped when the report preferences forbid it.
  // Dropping A or B also drops its second and third spectra.
  const int16_t skip[SPT_SLOTS] = {request->skipA, request->skipB, request->skipDifference};
  for (int p = 0; p < SPT_SLOTS; ++p) {
    const bool allowed = p < 2 || ReportDifferenceAllowed();
    if (skip[p] || !allowed) {
      d->Spectra[p] = nullptr;
      if (p < 2) d->SecondSpectra[p] = d->ThirdSpectra[p] = nullptr;
    }
  }
  d->DoJob();
  // Labels need the band heights and widths that DoJob computed, so they are drawn only once the
  // layout is done; note that bottom is passed before top.
  if (d->LayoutDone) {
    DrawLabels(request->dc, 1, request->left, request->bottom, request->right, request->top, d->VertScaleWidth,
               d->PlotWidth, d->BandHeight[0], d->BandHeight[1], d->BandHeight[2], d->HorzScaleHeight,
               request->charHeight);
  }
  return 0;
}
