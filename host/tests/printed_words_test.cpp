// The main job's last check, words printed over each other, on pages
// printed here through the printer device context.
#include "host/printed_words.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/workstation_root.h"
#include "win/win_gdi.h"

namespace {

class PrintedWordsTest : public WorkstationRootTest {
 protected:
  // One Letter page at the printer's 600 dpi, 10-point Arial selected;
  // the words pdftotext reads back from it.
  std::vector<printed_words::Page> Print(const std::function<void(HDC, const TEXTMETRICA&)>& draw) {
    // The page goes to a PDF at a workstation path through the "Kelt PDF" printer device, and the
    // same path is read back once the document is ended.
    const char* pdf = "C:\\TEMP\\words.pdf";
    HDC dc = CreateDCA("WINSPOOL", "Kelt PDF", nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    DOCINFOA doc{sizeof(DOCINFOA), "words", pdf, nullptr, 0};
    EXPECT_GT(StartDocA(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    LOGFONTA lf{};
    // A negative height asks GDI for the character height rather than the cell height: 10 points
    // at 600 dpi is 10 * 600 / 72 = 83 device units after integer division.
    lf.lfHeight = -(10 * 600 / 72);
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    // The font the device context had is put back before the new font is deleted, so the font is
    // no longer selected when it goes.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The metrics are passed on so that cases can space their lines by the cell height or the em
    // of the selected font.
    draw(dc, tm);
    SelectObject(dc, old);
    DeleteObject(font);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::vector<printed_words::Page> pages;
    std::string why;
    // A read that fails records its reason in why, and the test then gets an empty page list.
    EXPECT_TRUE(printed_words::Read(pdf, &pages, &why)) << why;
    return pages;
  }
  static void Text(HDC dc, int x, int y, const char* s) { TextOutA(dc, x, y, s, int(std::strlen(s))); }
  // This is the extent in device units of the string in the selected font, used to start a second
  // word partway into or just after a first.
  static int Width(HDC dc, const char* s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s, int(std::strlen(s)), &size);
    return size.cx;
  }
};

TEST_F(PrintedWordsTest, WordsOverEachOtherClashAndWordsThatTouchDoNot) {
  const struct Case {
    const char* what;
    std::function<void(HDC, const TEXTMETRICA&)> draw;
    size_t clashes;
  } cases[] = {
      {"two areas over each other",
       [](HDC dc, const TEXTMETRICA&) {
         Text(dc, 1000, 1000, "7,845");
         // The second area starts where "7,8" of the first ends and sits 10 units lower, so the
         // two overlap: one clash.
         Text(dc, 1000 + Width(dc, "7,8"), 1000 + 10, "2,446");
       },
       1},
      {"a word one blank after another",
       [](HDC dc, const TEXTMETRICA&) {
         Text(dc, 1000, 1000, "Area");
         // The width of "Area " includes its trailing blank, so the two words are side by side
         // without overlapping.
         Text(dc, 1000 + Width(dc, "Area "), 1000, "7,845");
       },
       0},
      {"lines set an em apart, their cells overlapping",
       [](HDC dc, const TEXTMETRICA& tm) {
         // The em is the cell height less its internal leading, so lines set an em apart have
         // cells that overlap by that leading, and still no clash is expected.
         const int em = tm.tmHeight - tm.tmInternalLeading;
         for (int line = 0; line < 4; ++line) Text(dc, 1000, 1000 + line * em, "Average (4.005) Dev. gild");
       },
       0},
      {"an underline written over its heading",
       [](HDC dc, const TEXTMETRICA&) {
         Text(dc, 1000, 1000, "Actual");
         Text(dc, 1000, 1000, "______");
       },
       0},
      {"lines set one cell apart",
       [](HDC dc, const TEXTMETRICA& tm) {
         for (int line = 0; line < 4; ++line) Text(dc, 1000, 1000 + line * tm.tmHeight, "Retention 4.020");
       },
       0},
      {"lines set half a cell apart",
       [](HDC dc, const TEXTMETRICA& tm) {
         Text(dc, 1000, 1000, "Signal");
         Text(dc, 1000, 1000 + tm.tmHeight / 2, "Noise");
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is printed as its own one-page document and read back on its own.
    const auto pages = Print(c.draw);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GE(pages[0].words.size(), 2u);
    const auto clashes = printed_words::Clashes(pages);
    EXPECT_EQ(clashes.size(), c.clashes);
    // Clashes numbers pages from 1, so each clash on the single page must report page 1.
    for (const auto& k : clashes) EXPECT_EQ(k.page, 1);
  }
}

TEST(PrintedWords, ParsedFromTheWordBoxesWithTheirEntities) {
  const std::string xhtml =
      "<doc>\n"
      "  <page width=\"612.000000\" height=\"792.000000\">\n"
      "    <word xMin=\"10.5\" yMin=\"20.0\" xMax=\"30.25\" yMax=\"28.0\">A&amp;B&lt;&gt;</word>\n"
      "  </page>\n"
      "  <page width=\"612.000000\" height=\"792.000000\">\n"
      "  </page>\n"
      "</doc>\n";
  // Entities in word text are decoded, and a page with no word elements still gives a page with an
  // empty word list.
  const auto pages = printed_words::Parse(xhtml);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].words.size(), 1u);
  EXPECT_EQ(pages[0].words[0].text, "A&B<>");
  EXPECT_DOUBLE_EQ(pages[0].words[0].left, 10.5);
  EXPECT_DOUBLE_EQ(pages[0].words[0].top, 20.0);
  EXPECT_DOUBLE_EQ(pages[0].words[0].right, 30.25);
  EXPECT_DOUBLE_EQ(pages[0].words[0].bottom, 28.0);
  EXPECT_TRUE(pages[1].words.empty());
}

// The words come back through a pipe: a name of the workstation's where
// another process keeps putting a link out of the root is never written
// through.
TEST_F(PrintedWordsTest, ReadingThePrintedWordsWritesNothingAtAWorkstationName) {
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = std::string(tmpl) + "/victim.html";
  WriteHostPath(outside, "OUTSIDE TEXT\n");
  std::filesystem::create_directories(Host("c/TEMP"));
  const std::string name = Host("c/TEMP/printed-words.html"), link = Host("c/TEMP/.link");
  std::atomic<bool> done{false};
  // While printing runs, whenever the name is not already a symlink, a link to the outside file is
  // made under another name and renamed over the name.
  std::thread planter([&] {
    while (!done) {
      std::error_code ec;
      if (std::filesystem::is_symlink(std::filesystem::symlink_status(name, ec))) continue;
      std::filesystem::remove(link, ec);
      std::filesystem::create_symlink(outside, link, ec);
      std::filesystem::rename(link, name, ec);
    }
  });
  const auto pages = Print([](HDC dc, const TEXTMETRICA& tm) { Text(dc, 600, 600 + tm.tmHeight, "Benzene"); });
  // The planter thread stops only after the pages have been read back, and it is joined before
  // anything is checked.
  done = true;
  planter.join();
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].words.size(), 1u);
  EXPECT_EQ(pages[0].words[0].text, "Benzene");
  // The outside file keeps its text, so nothing was written through a planted link.
  EXPECT_EQ(ReadHostPath(outside), "OUTSIDE TEXT\n");
  std::filesystem::remove_all(tmpl);
}

}  // namespace
