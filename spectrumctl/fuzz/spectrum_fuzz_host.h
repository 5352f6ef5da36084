#pragma once
// Shared by the fuzz targets that drive the spectrum control through its
// host messages: reading records off the input, handing a host's records to
// the control, and what a kept control's state is compared and put back by.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "orvik32/orvik32.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/tol_spectra.h"
#include "spectrumctl/spectrum_control.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"

namespace sptfuzz {

using Reader = fuzz::InputReader;

// The head as a host could fill it: every pointer its own or null; pairs of MS data from the input.
inline void MakeHead(STRUCT_SPT_PLUS* head, Reader& in) {
  head->tolSpt = nullptr;
  head->nistSpt = nullptr;
  head->diffSpt = nullptr;
  head->listSpt = nullptr;
  head->slbrSpt = nullptr;
  head->refSpt = nullptr;
  head->ticSpt = nullptr;
  head->refExSpt = nullptr;
  head->background = nullptr;
  head->attachments[0] = head->attachments[1] = nullptr;
  head->kind = SPT_KIND_TOL;
  STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
  if (!tol) return;
  tol->profile = in.Get<uint8_t>() & 1;
  const int n = in.Get<uint8_t>();
  for (int i = 0; i < n && tol; ++i) {
    uint16_t mass = 0;
    uint32_t value = 0;
    in.Take(&mass, sizeof mass);
    in.Take(&value, sizeof value);
    STRUCT_TOL_SPT* grown = TOL_AddToSpectrum(tol, mass / 64.0, value);
    if (!grown) break;
    tol = grown;
  }
  head->tolSpt = tol;
}

// The records a host hands the control, read off the input in turn: the
// local preferences, the copy-form spectra record with its two heads, the
// range record, a fixed mass range, the comparison block, the mass limits,
// a live scan (sent twice) and a request for a scan of a file that does not
// exist. settle runs where a host's message loop would run (a paint).
inline void HandRecords(HWND w, CCtlSpt* c, Reader& in, void (*settle)()) {
  STRUCT_CCSPT_LOCAL_PREFS prefs{};
  in.Take(&prefs, sizeof prefs);
  SendMessageA(w, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&prefs));

  auto* rec = static_cast<STRUCT_CCSPT_PLUS_DATA*>(std::calloc(1, sizeof(STRUCT_CCSPT_PLUS_DATA)));
  in.Take(rec, sizeof *rec);
  MakeHead(&rec->a, in);
  MakeHead(&rec->b, in);
  SendMessageA(w, SPTM_PLUSDATA, 0, reinterpret_cast<LPARAM>(rec));
  for (int p = 0; p < SPT_SLOTS; ++p)
    fuzz::Check(std::isfinite(c->m_vertMin[p]) && std::isfinite(c->m_vertMax[p]), "finite ranges after intake");
  TOL_Free(rec->a.tolSpt);
  TOL_Free(rec->b.tolSpt);
  std::free(rec);
  settle();

  STRUCT_CCSPT_RANGES ranges{};
  in.Take(&ranges, sizeof ranges);
  SendMessageA(w, SPTM_SETALLRANGEINFO, 0, reinterpret_cast<LPARAM>(&ranges));
  double fixed[2] = {};
  in.Take(fixed, sizeof fixed);
  SendMessageA(w, SPTM_FIXMASSRANGE, 0, reinterpret_cast<LPARAM>(fixed));
  STRUCT_CCSPT_SEARCH_PARAMS search{};
  in.Take(&search, sizeof search);
  SendMessageA(w, SPTM_SETNISTCOMPARISONPARAMS, 1, reinterpret_cast<LPARAM>(&search));
  uint8_t list[SPT_MASS_LIST_SIZE];
  in.Take(list, sizeof list);
  SendMessageA(w, SPTM_SETNEWMASSLIMITS, 0, reinterpret_cast<LPARAM>(list));
  if (in.Get<uint8_t>() & 1) {
    // A live scan: the blocks from the input, the pair block as long as its count says.
    static MS_SEGMENT_BLOCK segment;
    MS_INFO_BLOCK file{};
    MS_SCAN_HEADER header{};
    in.Take(&file, sizeof file);
    in.Take(&segment, 64);  // the head; the rest stays zero
    in.Take(&header, sizeof header);
    uint16_t count = 0;
    in.Take(&count, sizeof count);
    std::vector<uint8_t> pairs(4 + 13 * size_t(count));
    const uint32_t n = count;
    std::memcpy(pairs.data(), &n, 4);
    in.Take(pairs.data() + 4, pairs.size() - 4);
    STRUCT_CCSPT_LIVE_SCAN live{};
    in.Take(live.path, sizeof live.path);
    live.fileHeader = &file;
    live.segment = &segment;
    live.scanHeader = &header;
    live.pairs = pairs.data();
    SendMessageA(w, SPTM_LIVESPECTRUMEX, 0, reinterpret_cast<LPARAM>(&live));
    SendMessageA(w, SPTM_LIVESPECTRUMEX, 0, reinterpret_cast<LPARAM>(&live));
  }
  if (in.Get<uint8_t>() == 0x5A) {
    // A request for a scan of a file named by the input: none such exists.
    STRUCT_CCSPT_SPECTRUM_REQUEST request{};
    in.Take(&request, sizeof request);
    SendMessageA(w, SPTM_SPECTRUMREQUEST, 0, reinterpret_cast<LPARAM>(&request));
    fuzz::Check(c->m_display[0] == nullptr, "an unreadable file shows nothing");
  }
  settle();
  for (int p = 0; p < SPT_SLOTS; ++p)
    fuzz::Check(std::isfinite(c->m_vertMin[p]) && std::isfinite(c->m_vertMax[p]), "finite vertical ranges");
  if (c->m_scalesValid) {
    fuzz::Check(std::isfinite(c->m_massLow) && std::isfinite(c->m_massHigh), "a finite mass range");
    fuzz::Check(c->m_massLow <= c->m_massHigh, "an ordered mass range");
  }
}

// A centroid request of the input for each spectrum: only a held profile
// spectrum gets a centroid spectrum, and it is one.
inline void RequestCentroids(HWND w, CCtlSpt* c, Reader& in) {
  STRUCT_CCSPT_CENTROID_REQUEST centroid{};
  in.Take(&centroid, sizeof centroid);
  for (WPARAM s : {0, 1}) SendMessageA(w, SPTM_MAKECENTROIDSPECTRUM, s, reinterpret_cast<LPARAM>(&centroid));
  for (int s = 0; s < 2; ++s) {
    const STRUCT_SPT_PLUS* made = c->m_centroid[s];
    fuzz::Check(!made || (c->m_display[s] && made->tolSpt && made->tolSpt->profile == 0), "centroids of a held profile");
  }
}

// What the preference messages set and what follows from them (modes,
// layout, slots and ranges), compared whole (padding too).
struct Settings {
  STRUCT_SPTS_PREFS prefs;
  int16_t modes[14], layout[20], shown[SPT_SLOTS], owned[SPT_SLOTS], options[5], keep, stored, printScalesSet,
      printColorsSet;
  bool toolbar, display[SPT_SLOTS];
  double vertMin[SPT_SLOTS], vertMax[SPT_SLOTS];
  char iniSection[37];
  STRUCT_AXIS_PARAMS printScales[2];
  STRUCT_SPTS_RPTS_COLORS printColors;
};

inline Settings SettingsOf(const CCtlSpt* c) {
  Settings s;
  std::memset(&s, 0, sizeof s);
  s.prefs = c->m_prefs;
  const int16_t modes[] = {c->m_windowMode, c->m_showToolbar, c->m_clickDragMode, c->m_singleClickMode,
                           c->m_pageMode, c->m_backgroundCorrection, c->m_horzMode, c->m_vertMode,
                           c->m_savedClickDragMode, c->m_savedSingleClickMode, c->m_horzSetByUser,
                           c->m_vertSetByUser, c->m_averaging, c->m_showDifference};
  std::memcpy(s.modes, modes, sizeof s.modes);
  const int16_t layout[] = {c->m_toolbarHeight, c->m_toolbarShown, c->m_slidersVisible, c->m_scrollShown,
                            c->m_scrollPos,     c->m_scrollPage,   c->m_scrollLine,     c->m_scrollHeight,
                            c->m_scrollWidth,   c->m_thumbWidth2,  c->m_cx,             c->m_cy,
                            c->m_charWidth,     c->m_charHeight,   c->m_plotLeft,       c->m_plotTop,
                            c->m_plotWidth,     c->m_plotHeight,   c->m_live,           c->m_infoInUse};
  std::memcpy(s.layout, layout, sizeof s.layout);
  std::memcpy(s.shown, c->m_shown, sizeof s.shown);
  std::memcpy(s.owned, c->m_owned, sizeof s.owned);
  std::memcpy(s.options, c->m_options, sizeof s.options);
  s.keep = c->m_keep;
  s.stored = c->m_stored;
  s.printScalesSet = c->m_printScalesSet;
  s.printColorsSet = c->m_printColorsSet;
  s.toolbar = c->m_pToolBar != nullptr;
  for (int i = 0; i < SPT_SLOTS; ++i) s.display[i] = c->m_display[i] != nullptr;
  std::memcpy(s.vertMin, c->m_vertMin, sizeof s.vertMin);
  std::memcpy(s.vertMax, c->m_vertMax, sizeof s.vertMax);
  // The kept name as a text: switching keeping off clears it whole.
  std::memcpy(s.iniSection, c->m_iniSection, strnlen(c->m_iniSection, sizeof s.iniSection));
  std::memcpy(s.printScales, c->m_printScales, sizeof s.printScales);
  s.printColors = c->m_printColors;
  return s;
}

// What a host's range, mass-limit, comparison and live records move besides
// the settings, and what the control learns from the spectra it is handed
// (the mass range it widens, the scale history): no message puts these
// back as they were made, so a control kept for every input has them
// copied back (put) after copying them once (!put).
struct Scales {
  double vertMin[SPT_SLOTS], vertMax[SPT_SLOTS], lastBase[SPT_SLOTS], massLow, massHigh, fullLow, fullHigh,
      previousLiveBase;
  int16_t horzMode, vertMode, horzSetByUser, vertSetByUser, scalesValid, labelsLocked, live, differenceExport,
      comparisonSet, massListSet, historyCount, historyNext, historyCurrent, options[5];
  STRUCT_CCSPT_SCALE_STATE history[SPT_HISTORY];
  STRUCT_CCSPT_SEARCH_PARAMS comparison;
  uint8_t massList[SPT_MASS_LIST_SIZE];
};

inline void CopyScales(CCtlSpt* c, Scales* s, bool put) {
  auto move = [put](auto& field, auto& kept) {
    static_assert(sizeof field == sizeof kept);
    if (put) std::memcpy(&field, &kept, sizeof field);
    else std::memcpy(&kept, &field, sizeof field);
  };
  move(c->m_vertMin, s->vertMin);
  move(c->m_vertMax, s->vertMax);
  move(c->m_lastBase, s->lastBase);
  move(c->m_massLow, s->massLow);
  move(c->m_massHigh, s->massHigh);
  move(c->m_fullLow, s->fullLow);
  move(c->m_fullHigh, s->fullHigh);
  move(c->m_previousLiveBase, s->previousLiveBase);
  move(c->m_horzMode, s->horzMode);
  move(c->m_vertMode, s->vertMode);
  move(c->m_horzSetByUser, s->horzSetByUser);
  move(c->m_vertSetByUser, s->vertSetByUser);
  move(c->m_scalesValid, s->scalesValid);
  move(c->m_labelsLocked, s->labelsLocked);
  move(c->m_live, s->live);
  move(c->m_differenceExport, s->differenceExport);
  move(c->m_comparisonSet, s->comparisonSet);
  move(c->m_massListSet, s->massListSet);
  move(c->m_historyCount, s->historyCount);
  move(c->m_historyNext, s->historyNext);
  move(c->m_historyCurrent, s->historyCurrent);
  move(c->m_options, s->options);
  move(c->m_history, s->history);
  move(c->m_comparison, s->comparison);
  move(c->m_massList, s->massList);
}

inline Scales ScalesOf(CCtlSpt* c) {
  Scales s;
  std::memset(&s, 0, sizeof s);  // compared whole, padding too
  CopyScales(c, &s, false);
  return s;
}

}  // namespace sptfuzz
