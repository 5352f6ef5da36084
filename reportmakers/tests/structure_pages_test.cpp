// Structures on report pages: every structure that has something to draw
// is drawn, in its shape on the printed page whatever the page's shape, and
// inside its box wherever its coordinates lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "reportmakers/spectrum_report_blocks.h"
#include "reportmakers/spectrum_reports.h"
#include "reportmakers/tests/report_text.h"
#include "reportpages/report_output.h"
#include "reportpages/reports_file.h"
#include "reportpages/view_page_control.h"
#include "reportpages/tests/page_records.h"
#include "spectrumctl/tests/spectrum_fixture.h"
#include "testing/workstation_root.h"
#include "win/win_kernel.h"
#include "win/win_metafile.h"
#include "win/win_profile.h"

namespace {

using kelt::chem::Bond;
using kelt::chem::Circle;
using kelt::chem::Label;

// A ring's six bonds, beginning at corner `first` (corners as sptfix::Ring
// gives them), all single.
std::vector<Bond> RingBonds(int cx, int cy, int first) {
  const auto r = sptfix::Ring(cx, cy);
  std::vector<Bond> bonds;
  for (int k = 0; k < 6; ++k) {
    const auto& a = r[size_t((first + k) % 6)];
    const auto& b = r[size_t((first + k + 1) % 6)];
    bonds.push_back({a.first, a.second, b.first, b.second, 0});
  }
  return bonds;
}

// Benzene centred on (cx, cy): its left side first, so that a ring laid out
// from x = 0 has its first bond ends there.
std::vector<uint8_t> BenzeneAt(int cx, int cy) {
  return sptfix::Table(RingBonds(cx, cy, 4), {{int16_t(cx), int16_t(cy)}}, {});
}

// Toluene with Kekule double bonds, centred on (cx, cy).
std::vector<uint8_t> TolueneAt(int cx, int cy) {
  std::vector<Bond> bonds = RingBonds(cx, cy, 0);
  for (size_t k = 0; k < bonds.size(); k += 2) bonds[k].kind = 1;
  bonds.push_back({int16_t(cx), int16_t(cy - 30), int16_t(cx), int16_t(cy - 60), 0});
  return sptfix::Table(bonds, {}, {{int16_t(cx), int16_t(cy - 60), "CH3"}});
}

// Naphthalene from x = 0: two rings sharing a side, a circle in each.
std::vector<uint8_t> Naphthalene() {
  std::vector<Bond> bonds = RingBonds(26, 100, 4);
  for (const Bond& b : RingBonds(78, 100, 0))
    if (!(b.x1 == 52 && b.x2 == 52)) bonds.push_back(b);
  return sptfix::Table(bonds, {{26, 100}, {78, 100}}, {});
}

struct StructureCase {
  const char* name;
  std::vector<uint8_t> table;
  size_t circles;
  const char* label;  // a label the drawing shows, or none
  bool hexagon;       // one benzene ring: 52 units wide, 60 high
};

std::vector<StructureCase> Cases() {
  return {
      {"methane", sptfix::Table({}, {}, {{60, 60, "CH4"}}), 0, "CH4", false},
      {"water", sptfix::Table({}, {}, {{60, 60, "H2O"}}), 0, "H2O", false},
      {"benzene from x = 0", BenzeneAt(26, 100), 1, nullptr, true},
      {"benzene at x = -162", BenzeneAt(-136, 100), 1, nullptr, true},
      {"benzene at y = -490", BenzeneAt(100, -460), 1, nullptr, true},
      {"toluene", TolueneAt(100, 100), 0, "CH3", false},
      {"toluene at y = -490", TolueneAt(100, -460), 0, "CH3", false},
      {"naphthalene from x = 0", Naphthalene(), 2, nullptr, false},
  };
}

// What a page drew between two marker texts: its lines, ellipses and
// texts, with the page's mapping.
struct Drawn {
  std::vector<std::pair<POINTL, POINTL>> lines;
  std::vector<RECTL> ellipses;
  std::vector<std::string> texts;
  SIZEL window{}, viewport{};
  bool inside = false;
  POINTL at{};
};

int CALLBACK CollectDrawn(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
  auto* d = reinterpret_cast<Drawn*>(data);
  switch (r->iType) {
    case EMR_SETWINDOWEXTEX: d->window = reinterpret_cast<const EMRSETEXTEX*>(r)->szlExtent; break;
    case EMR_SETVIEWPORTEXTEX: d->viewport = reinterpret_cast<const EMRSETEXTEX*>(r)->szlExtent; break;
    case EMR_MOVETOEX: d->at = reinterpret_cast<const EMRMOVETOEX*>(r)->ptlOrigin; break;
    case EMR_LINETO: {
      const POINTL to = reinterpret_cast<const EMRLINETO*>(r)->ptlOrigin;
      if (d->inside) d->lines.push_back({d->at, to});
      d->at = to;
      break;
    }
    case EMR_ELLIPSE:
      if (d->inside) d->ellipses.push_back(reinterpret_cast<const EMRELLIPSE*>(r)->rclBox);
      break;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: {
      std::string s;
      if (r->iType == EMR_EXTTEXTOUTA) {
        const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(r);
        s.assign(reinterpret_cast<const char*>(r) + t->emrtext.offString, t->emrtext.nChars);
      } else {
        const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
        const auto* chars =
            reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(r) + t->emrtext.offString);
        for (DWORD i = 0; i < t->emrtext.nChars; ++i) s += char(chars[i]);
      }
      if (s == "[structure]") d->inside = true;
      else if (s == "[end]") d->inside = false;
      else if (d->inside) d->texts.push_back(s);
      break;
    }
    default: break;
  }
  return 1;
}

Drawn DrawnOnPage(const char* reports, int32_t page) {
  Drawn d;
  HENHMETAFILE emf = report_text::StoredPage(reports, page);
  if (!emf) return d;
  d.inside = true;  // a whole page unless it marks its part
  EnumEnhMetaFile(nullptr, emf, CollectDrawn, &d, nullptr);
  DeleteEnhMetaFile(emf);
  return d;
}

class StructurePages : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    CreateDirectoryA("C:\\Data", nullptr);
    KELT_GetCurrDefReportPrefs(&prefs_);
    prefs_.spooler.previewReports = 0;
    prefs_.sptsReport.flags[0] = 1;  // the ion table, with the structure beside it
    prefs_.sptsPlots.showStructures = 1;
  }
  void TearDown() override {
    kelt::pages::DeleteCachedPrinterDCs();
    WorkstationRootTest::TearDown();
  }
  static bool NewReports(char (&name)[MAX_PATH], const char* path) {
    DeleteFileA(path);
    std::snprintf(name, sizeof name, "%s", path);
    CRptsFileHandler file(nullptr);
    return file.MakeThisNewFile(name) == 1;
  }
  STRUCT_REPORT_PREFS prefs_{};
};

// Every structure with bonds, circles or labels is on its spectrum report.
TEST_F(StructurePages, EachSpectrumReportHoldsItsStructure) {
  for (const StructureCase& c : Cases()) {
    for (const int16_t orientation : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + (orientation == 2 ? ", landscape" : ", portrait"));
      prefs_.spooler.orientation = orientation;
      sptfix::Spt spt = sptfix::Library(c.name, {{50, 200}, {78, 999}, {91, 400}}, c.table);
      ASSERT_TRUE(kelt::reports::HasDrawableStructure(spt.get()));
      char reports[MAX_PATH] = {};
      ASSERT_TRUE(NewReports(reports, "C:\\Data\\structure.msr"));
      ASSERT_EQ(RPTS_MakeSpectrumReport(reports, &prefs_, 0, spt.get(), 0, 0, 0, 0), 1);
      const Drawn d = DrawnOnPage(reports, 0);
      EXPECT_EQ(d.ellipses.size(), c.circles);
      if (c.label) {
        EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), c.label), d.texts.end());
      }
    }
  }
}

// Drawn beside a report's text on portrait and landscape pages, each
// structure keeps its shape on the device, its ring circles round, and no
// line leaves its box.
TEST_F(StructurePages, PrintedStructuresKeepTheirShapeInsideTheirBox) {
  for (const StructureCase& c : Cases()) {
    for (const bool landscape : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (landscape ? ", landscape" : ", portrait"));
      sptfix::Spt spt = sptfix::Library(c.name, {{78, 999}}, c.table);
      char reports[MAX_PATH] = {};
      ASSERT_TRUE(NewReports(reports, "C:\\Data\\shape.msr"));
      RECT box{};
      {
        CReportOutput out(reports, &prefs_, int16_t(landscape ? 120 : 80), uint16_t(landscape ? 60 : 70),
                          uint16_t(landscape ? 1 : 2), REPORT_OUTPUT_PAGES);
        ASSERT_TRUE(out.Ok && out.Page);
        out.Line = 5;
        out.TextAtColumn(2, "[structure]");
        const int16_t left = int16_t(out.Columns - 20), right = int16_t(out.Columns - 4);
        box = {out.Page->ColumnToX(left), out.Page->LineToY(5), out.Page->ColumnToX(right), out.Page->LineToY(13)};
        out.SelectSmallFont();
        ASSERT_EQ(kelt::reports::DrawChemStructure(out, spt.get(), 0, 1, 1, left, right, 8), 1);
        out.TextAtColumn(2, "[end]");
        out.EndPage();
      }
      Drawn d = DrawnOnPage(reports, 0);
      ASSERT_GT(d.window.cx, 0);
      ASSERT_GT(d.viewport.cx, 0);
      // Device units per logical unit across and down.
      const double across = double(d.viewport.cx) / d.window.cx, down = double(d.viewport.cy) / d.window.cy;
      EXPECT_EQ(d.ellipses.size(), c.circles);
      for (const RECTL& e : d.ellipses) {
        EXPECT_GE(std::min(e.left, e.right), box.left);
        EXPECT_LE(std::max(e.left, e.right), box.right);
        EXPECT_GE(std::min(e.top, e.bottom), box.top);
        EXPECT_LE(std::max(e.top, e.bottom), box.bottom);
        const double w = std::abs(e.right - e.left) * across, h = std::abs(e.bottom - e.top) * down;
        ASSERT_GT(w, 0);
        EXPECT_NEAR(h / w, 1.0, 0.02);
      }
      ASSERT_FALSE(d.lines.empty() && !c.label);
      long minX = box.right, maxX = box.left, minY = box.bottom, maxY = box.top;
      for (const auto& [a, b] : d.lines)
        for (const POINTL& p : {a, b}) {
          EXPECT_GE(p.x, box.left - 1);
          EXPECT_LE(p.x, box.right + 1);
          EXPECT_GE(p.y, box.top - 1);
          EXPECT_LE(p.y, box.bottom + 1);
          minX = std::min(minX, long(p.x)), maxX = std::max(maxX, long(p.x));
          minY = std::min(minY, long(p.y)), maxY = std::max(maxY, long(p.y));
        }
      if (c.hexagon) {
        const double w = (maxX - minX) * across, h = (maxY - minY) * down;
        ASSERT_GT(w, 0);
        EXPECT_NEAR(h / w, 60.0 / 52.0, 0.02 * 60.0 / 52.0);
      }
    }
  }
}

}  // namespace
