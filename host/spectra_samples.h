#pragma once
// The host's spectrum pictures of its sample runs: a single spectrum, a
// stacked pair with their difference, a profile spectrum, and a library-hit
// comparison with the hit's structure. The demo and the golden pictures of
// the drawing share these scenes, so this header holds them inline.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "fixtures/sample_chemistry.h"
#include "framework/framework_gdi.h"
#include "host/sample_overlay.h"
#include "orvik32/orvik32.h"
#include "plotengine/chem_struct.h"
#include "plotengine/spectrum_stack.h"
#include "spectra/other_spectra.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/spectrum_titles.h"
#include "spectra/tol_spectra.h"
#include "win/win_gdi.h"

namespace sample_spectra {

struct Owned {
  STRUCT_SPT_PLUS* p = nullptr;
  Owned() = default;
  explicit Owned(STRUCT_SPT_PLUS* s) : p(s) {}
  Owned(Owned&& o) noexcept : p(o.p) { o.p = nullptr; }
  Owned& operator=(Owned&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }
  ~Owned() { PlusSpt_Free(p); }
  STRUCT_SPT_PLUS* get() const { return p; }
};

struct Scenes {
  Owned water, blank, difference, profile, hit;
  std::string compound;
  msfix::Chemistry chemistry;  // of the library hit
};

inline void SetTitle(char* field, const std::string& s) {
  std::memset(field, 0, SPT_TITLE_SIZE);
  std::snprintf(field, SPT_TITLE_SIZE, "%s", s.c_str());
}

// A background-corrected average of three scans at a time of a run. None
// when the file could not be read as well as when it holds no run; why (may
// be null) then says which, naming the file.
inline Owned SpectrumAt(const std::string& path, double minutes, const std::string& label,
                        std::string* why = nullptr) {
  STRUCT_WORK_FILE* wf = nullptr;
  const int32_t made = MakeWorkFileStructRead(path.c_str(), 0, &wf);
  if (made != 1) {
    if (why) *why = path + (made < 0 ? " could not be read" : " holds no run");
    return Owned();
  }
  STRUCT_CHAN_LIST merged{};
  merged.kind = CHAN_LIST_MERGED;
  Owned s(TOL_MakeBCAvgPlusSptFromTime(wf, &merged, nullptr, minutes, 3));
  FreeWorkFileStruct(wf);
  if (!s.get()) {
    char at[64];
    std::snprintf(at, sizeof at, "%.3f", minutes);
    if (why) *why = "the spectrum at " + std::string(at) + " min of " + path + " could not be read";
    return s;
  }
  PlusSpt_InitRightTitles(s.get());
  SetTitle(s.get()->mainTitle, label);
  return s;
}

// A structure's "Bond:", "Ring:" and "Atom:" lines as a connection table.
inline std::vector<uint8_t> StructureTable(const std::vector<std::string>& lines) {
  std::vector<kelt::chem::Bond> bonds;
  std::vector<kelt::chem::Circle> rings;
  std::vector<std::pair<int16_t, int16_t>> points;
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, kind = 0, used = 0;
    if (std::sscanf(line.c_str(), "Bond: %d %d %d %d %d", &x1, &y1, &x2, &y2, &kind) >= 4)
      bonds.push_back({int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), uint8_t(kind)});
    else if (std::sscanf(line.c_str(), "Ring: %d %d", &x1, &y1) == 2)
      rings.push_back({int16_t(x1), int16_t(y1)});
    else if (std::sscanf(line.c_str(), "Atom: %d %d %n", &x1, &y1, &used) >= 2 && used > 0) {
      points.emplace_back(int16_t(x1), int16_t(y1));
      texts.push_back(line.substr(size_t(used)));
    }
  }
  std::vector<kelt::chem::Label> labels;
  for (size_t i = 0; i < texts.size(); ++i) labels.push_back({points[i].first, points[i].second, texts[i].c_str()});
  std::vector<uint8_t> t(CHEM_TABLE_SIZE);
  kelt::chem::WriteTable(t.data(), bonds.data(), int(bonds.size()), rings.data(), int(rings.size()), labels.data(),
                         int(labels.size()));
  return t;
}

// A CAS number's digits as one number ("108-90-7" -> 108907).
inline uint32_t CasDigits(const std::string& cas) {
  uint32_t n = 0;
  for (char c : cas)
    if (c >= '0' && c <= '9') n = n * 10 + uint32_t(c - '0');
  return n;
}

// A search-library entry holding a compound's true spectrum at nominal
// masses (base peak 9999) under the chemistry the library gives it, with
// its structure.
inline Owned LibraryEntry(const msfix::CompoundTruth& c, const msfix::Chemistry& chem) {
  std::vector<std::pair<uint16_t, double>> pairs;
  double top = 0;
  for (const auto& [m, share] : c.spectrum) {
    const uint16_t nominal = static_cast<uint16_t>(std::lround(m));
    if (!pairs.empty() && pairs.back().first == nominal)
      pairs.back().second += share;
    else
      pairs.emplace_back(nominal, share);
    top = std::max(top, pairs.back().second);
  }
  const size_t room = std::max<size_t>(pairs.size(), 1);
  auto* e = static_cast<STRUCT_SLBR_SPT*>(
      AllocBlock(static_cast<uint32_t>(sizeof(STRUCT_SLBR_SPT) + (room - 1) * sizeof(TOL_PAIR))));
  if (!e) return Owned();
  std::snprintf(e->name, sizeof e->name, "%s", chem.name.c_str());
  std::snprintf(e->libraryName, sizeof e->libraryName, "%s", "SAMPLELIB");
  e->entryNumber = 1207;
  // Formula, molecular weight and CAS number of the drawn structure, so the title line has all three.
  e->molecularWeight = uint16_t(chem.molecularWeight);
  std::snprintf(e->formula, sizeof e->formula, "%s", chem.formula.c_str());
  e->casNumber = CasDigits(chem.cas);
  int16_t n = 0;
  for (const auto& [m, v] : pairs) {
    const uint32_t scaled = static_cast<uint32_t>(std::lround(v / top * 9999));
    if (scaled > 0) e->pairs[n++] = TOL_PAIR{m, scaled};
  }
  e->pairCount = n;
  e->chemStruct = static_cast<uint8_t*>(AllocBlock(CHEM_TABLE_SIZE));
  if (e->chemStruct) std::memcpy(e->chemStruct, StructureTable(chem.structure).data(), CHEM_TABLE_SIZE);
  auto* s = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  if (!s) {
    FreeBlock(e->chemStruct);
    FreeBlock(e);
    return Owned();
  }
  PlusSpt_InitSLbrSpt(s, e);
  PlusSpt_InitRightTitles(s);
  SetTitle(s->mainTitle, "Library hit 1: " + chem.name);
  return Owned(s);
}

// Writes the sample runs into folder and makes the scenes.
inline bool Make(const std::string& folder, Scenes* out) {
  sample_overlay::Files f;
  if (!sample_overlay::MakeFiles(folder, &f)) return false;
  const auto& compounds = f.truth.run.compounds;
  if (compounds.size() < 4) return false;
  const msfix::CompoundTruth& c = compounds[3];
  out->compound = c.name;
  out->water = SpectrumAt(f.water, c.retentionTime, "Sample: " + c.name);
  out->blank = SpectrumAt(f.blank, c.retentionTime, "Field blank at the same time");
  if (!out->water.get() || !out->blank.get()) return false;
  if (DIFF_OkToMakeSpectrum(out->water.get(), out->blank.get())) {
    STRUCT_DIFF_SPT* d = DIFF_MakeSpectrum(out->water.get(), out->blank.get(), 2);
    auto* s = d ? static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS))) : nullptr;
    if (s) {
      PlusSpt_InitDiffSpt(s, d, out->water.get(), out->blank.get());
      out->difference = Owned(s);
    } else if (d) {
      FreeBlock(d);
    }
  }
  // A profile run of the same plan.
  msfix::RunPlan plan;
  plan.profile = true;
  plan.scans = 300;
  const std::string profile = folder + "\\profile.kms";
  msfix::RunTruth truth;
  if (!msfix::WriteMsDataFile(profile, plan, &truth) || truth.compounds.size() < 3) return false;
  out->profile = SpectrumAt(profile, truth.compounds[2].retentionTime, "Profile: " + truth.compounds[2].name);
  if (!msfix::ChemistryOf(msfix::MolecularIon(c), 0, &out->chemistry)) return false;
  out->hit = LibraryEntry(c, out->chemistry);
  return out->profile.get() && out->hit.get() && out->difference.get();
}

// The screen's font, cell and axes for the drawing.
struct Cell {
  int cw = 0, ch = 0;
};
inline HFONT ScreenFont(HDC dc, Cell* cell) {
  LOGFONTA lf{};
  lf.lfHeight = -13;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  cell->cw = tm.tmAveCharWidth;
  cell->ch = tm.tmHeight;
  return font;
}

inline void Frame(CDrawStackedSpectra& d, CDC* dc, const RECT& r, const Cell& cell, int16_t report) {
  d.DC = dc;
  d.ReportMode = report;
  d.Left = static_cast<int16_t>(r.left);
  d.Top = static_cast<int16_t>(r.top);
  d.Right = static_cast<int16_t>(r.right);
  d.Bottom = static_cast<int16_t>(r.bottom);
  d.CharWidth = static_cast<int16_t>(cell.cw);
  d.CharHeight = static_cast<int16_t>(cell.ch);
  KELT_ResetAxisParams(1, 0, report ? 0 : 1, &d.VertAxis);
  KELT_ResetAxisParams(0, 0, report ? 0 : 1, &d.HorzAxis);
  d.VertAxis.shown = d.HorzAxis.shown = 1;
  d.PaintBackground = report ? 0 : 1;
}

enum class Picture { Single, Difference, Profile, LibraryHit };

// Draws one scene into dc's rectangle r.
inline void Draw(Picture what, const Scenes& s, CDC* dc, const RECT& r, const Cell& cell, int16_t report) {
  CDrawStackedSpectra d;
  Frame(d, dc, r, cell, report);
  switch (what) {
    case Picture::Single:
      d.Spectra[0] = s.water.get();
      d.ShowRangeMarks = 1;
      d.RangeMarks[0] = 50;
      d.RangeMarks[1] = 150;
      break;
    case Picture::Difference:
      d.Spectra[0] = s.water.get();
      d.Spectra[1] = s.blank.get();
      d.Spectra[2] = s.difference.get();
      d.SearchMatchMode = 0;
      d.ShowDeleteButtons = d.ShowMaxButtons = report ? 0 : 1;
      d.ShowActiveButtons = report ? 0 : 1;
      d.WindowNumber = d.ActiveWindowNumber = 0;
      d.ActiveSpectrum = 0;
      break;
    case Picture::Profile:
      d.Spectra[0] = s.profile.get();
      break;
    case Picture::LibraryHit:
      d.Spectra[0] = s.water.get();
      d.Spectra[1] = s.hit.get();
      std::snprintf(d.BottomText, sizeof d.BottomText, "%s", "Hit 1 of 10");
      break;
  }
  d.DoJob();
}

}  // namespace sample_spectra
