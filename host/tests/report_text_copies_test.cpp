// The text a user copies from the host's reports ("To ClipBoard > Text"):
// every text of every page of the sample, compound, calibration and summary
// reports arrives whole, in the order of its line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "reportpages/msr_functions.h"
#include "reportpages/page_export.h"
#include "reportpages/reports_file.h"
#include "testing/workstation_root.h"
#include "win/win_metafile.h"
#include "win/win_stdio.h"

namespace {

struct CopiedText {
  int x, y;
  std::string text;
};

// This callback for EnumEnhMetaFile adds the reference point and text of each wide or ANSI
// ExtTextOut record to the vector passed as data; returning 1 keeps the enumeration going.
int CALLBACK CollectCopiedText(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<CopiedText>*>(data);
  if (r->iType == EMR_EXTTEXTOUTW) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
    const auto* chars = reinterpret_cast<const BYTE*>(r) + t->emrtext.offString;
    std::string s;
    for (DWORD i = 0; i < t->emrtext.nChars; ++i) {
      uint16_t c;
      // Each character is copied out with memcpy because the record does not promise that its
      // string offset is aligned.
      std::memcpy(&c, chars + 2 * i, 2);
      // Control characters become blanks, characters up to 255 become their byte, and any others
      // become '?': for example U+00E9 becomes byte 0xE9 and U+2014 becomes '?'.
      s += c < 0x20 ? ' ' : c < 256 ? char(c) : '?';
    }
    out->push_back({int(t->emrtext.ptlReference.x), int(t->emrtext.ptlReference.y), s});
  } else if (r->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(r);
    std::string s(reinterpret_cast<const char*>(r) + t->emrtext.offString, t->emrtext.nChars);
    for (char& c : s)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    out->push_back({int(t->emrtext.ptlReference.x), int(t->emrtext.ptlReference.y), s});
  }
  return 1;
}

class ReportTextCopies : public WorkstationRootTest {};

TEST_F(ReportTextCopies, EveryTextOfTheHostsReportsIsCopiedWhole) {
  const char* bin = std::getenv("KELT_BIN_DIR");
  // Standard output and errors both go to one file, which is shown if the host does not exit with
  // 0.
  const std::string cmd = "KELT_ROOT='" + root_ + "' '" + std::string(bin ? bin : ".") + "/kelt_host' demo >'" +
                          root_ + "/.out' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadHostPath(root_ + "/.out");
  size_t texts = 0;
  for (const char* reports :
       {"C:\\Workstation\\Reports\\sample-report.msr", "C:\\Workstation\\Reports\\compound-report.msr",
        "C:\\Workstation\\Reports\\calibration.msr", "C:\\Workstation\\Reports\\summary.msr"}) {
    SCOPED_TRACE(reports);
    CRptsFileHandler file(reports, nullptr);
    const int32_t count = MSR_GetPageCount(reports);
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      RptsPageRecord r{};
      uint32_t size = 0;
      void* bits = file.GetPage(i, &r, &size);
      ASSERT_NE(bits, nullptr);
      // Only pages of kind 1 are taken as enhanced metafiles; pages of any other kind are freed
      // and skipped.
      if (r.kind != 1) {
        FreeBlock(bits);
        continue;
      }
      std::vector<CopiedText> placed;
      if (HENHMETAFILE emf = SetEnhMetaFileBits(size, static_cast<const BYTE*>(bits))) {
        // With a null device context the records are only enumerated, not played.
        EnumEnhMetaFile(nullptr, emf, CollectCopiedText, &placed, nullptr);
        DeleteEnhMetaFile(emf);
      }
      const int16_t columns = int16_t(r.columns), lines = int16_t(r.lines);
      // A logical width or height of 0 falls back to 32767.
      const int32_t width = r.logicalWidth ? r.logicalWidth : 32767, height = r.logicalHeight ? r.logicalHeight : 32767;
      HGLOBAL block = MetafileTextToGrid(bits, size, 0, columns, columns, 0, lines, lines, width, height);
      FreeBlock(bits);
      ASSERT_NE(block, nullptr);
      const std::string grid(static_cast<const char*>(GlobalLock(block)));
      GlobalUnlock(block);
      GlobalFree(block);
      // The grid is read as rows of this many bytes, the last two of each left out of the row
      // text: with 80 columns a row starts every 162 bytes and holds 160 characters.
      const size_t rowBytes = 2 * size_t(columns) + 2;
      // Along each line, column by column as the page places them: each text
      // found whole after the one before (the same text written again in its
      // place counts once).
      struct Cell {
        long line, column;
        std::string text;
      };
      std::vector<Cell> cells;
      for (const CopiedText& t : placed) {
        if (t.text.find_first_not_of(' ') == std::string::npos) continue;
        // The line is y less 600, scaled from 32000 units to the page's lines, rounded and
        // clamped: with 66 lines, y = 16600 gives 33.
        const long line = std::clamp<long>(long((double(t.y) - 600.0) * lines / 32000.0 + 0.5), 0, lines - 1);
        // The column is x scaled from the logical width to the columns, rounded to the nearest:
        // with 80 columns and width 32767, x = 16384 gives 40.
        const long column = std::clamp<long>((long(t.x) * columns + width / 2) / width, 0, columns - 1);
        cells.push_back({line, column, t.text});
      }
      // A stable sort keeps texts that share a line and a column in the order the metafile wrote
      // them.
      std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
      });
      std::vector<size_t> from(static_cast<size_t>(lines), 0);
      for (size_t k = 0; k < cells.size(); ++k) {
        const Cell& t = cells[k];
        bool again = false;
        // This looks back over the earlier texts in the same line and column; the same text found
        // there is skipped, not searched for again.
        for (size_t j = k; j-- > 0 && cells[j].line == t.line && cells[j].column == t.column;)
          again = again || cells[j].text == t.text;
        if (again) continue;
        const std::string row = grid.substr(size_t(t.line) * rowBytes, rowBytes - 2);
        const size_t at = row.find(t.text, from[size_t(t.line)]);
        EXPECT_NE(at, std::string::npos) << "\"" << t.text << "\" in \"" << row << "\"";
        // Later texts on this line are searched for only after the end of this one, which keeps
        // them in the order of the line.
        if (at != std::string::npos) from[size_t(t.line)] = at + t.text.size();
        ++texts;
      }
    }
  }
  // Across the four reports, more than a thousand texts must have been checked.
  EXPECT_GT(texts, 1000u);
}

}  // namespace
