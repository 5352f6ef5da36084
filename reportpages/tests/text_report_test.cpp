// Text report files and the report output's text-file kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/tests/kelt_test_root.h"
#include "reportpages/report_output.h"
#include "reportpages/text_report_file.h"
#include "testing/hand_edit_forms.h"
#include "testing/text_encodings.h"
#include "testing/started_together.h"
#include "win/win_kernel.h"

namespace {

class TextReport : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    ASSERT_TRUE(CreateDirectoryA("C:\\Out", nullptr));
  }
  std::string Written() const { return ReadHostFile("c/Out/report.txt"); }
  const char* path_ = "C:\\Out\\report.txt";
};

}  // namespace

TEST_F(TextReport, LinesLoseTrailingBlanksAndEndWithTheLineEnd) {
  CAFile f;
  ASSERT_EQ(f.OpenAFile(path_, "\r\n", 1), 1);
  EXPECT_EQ(f.m_Usable, 1997);
  f.AddToLine(0, "ABC");
  ASSERT_EQ(f.GoToNextLine(), 1);
  f.AddToLine(0, "x");
  ASSERT_EQ(f.GoToNextLine(), 1);
  ASSERT_EQ(f.GoToNextLine(), 1);  // a blank line is the line end alone
  f.AddToLine(3, "a  b   ");
  f.AddToLine(1995, "TOOLONG");  // runs on past the usable length, whole
  ASSERT_EQ(f.GoToNextLine(), 1);
  EXPECT_TRUE(f.CloseAFile());
  EXPECT_EQ(Written(), "ABC\r\nx\r\n\r\n   a  b" + std::string(1995 - 7, ' ') + "TOOLONG\r\n");
}

TEST_F(TextReport, RowsLongerThanTheLineBufferAreWrittenWhole) {
  // Separated columns (a wide table exported as values), and fixed columns past the buffer.
  CAFile f;
  ASSERT_EQ(f.OpenAFile(path_, "\r\n", 1), 1);
  std::strcpy(f.m_Separator, ",");
  std::string want;
  for (int k = 0; k < 400; ++k) {
    const std::string cell = std::to_string(100000 + k);
    f.AddSepColumn(0, cell.c_str());
    want += cell + ",";
  }
  ASSERT_GT(want.size(), 2000u);
  ASSERT_EQ(f.GoToNextLine(), 1);
  f.AddToLine(2500, "far");
  f.AddToLine(2000, "near");
  EXPECT_EQ(f.AdjustColumnNoBlanks(0), 2503);
  ASSERT_EQ(f.GoToNextLine(), 1);
  f.AddToLine(0, "short");  // the next row starts empty again
  ASSERT_EQ(f.GoToNextLine(), 1);
  EXPECT_TRUE(f.CloseAFile());
  EXPECT_EQ(Written(), want + "\r\n" + std::string(2000, ' ') + "near" + std::string(496, ' ') + "far\r\nshort\r\n");
}

TEST_F(TextReport, SeparatedColumns) {
  struct Case {
    const char* separator;
    const char* text;
    bool quoted;
    const char* line;
  } cases[] = {
      {",", " 12.5  ", true, "\"12.5\","},
      {",", " 12.5  ", false, "12.5,"},
      {"\t", " 12.5  ", true, "12.5\t"},
      {" ", " 12.5  ", true, "\" 12.5  \""},  // the blank separator keeps the text's blanks
      {",", "   ", false, ","},                 // nothing left but the separator
      {",", "8\" column \"A\"", true, "\"8\"\" column \"\"A\"\"\","},  // quotes inside are doubled
      {" ", "say \"hi\"", true, "\"say \"\"hi\"\"\""},
      // A field holding the separator is quoted, or the row would gain a
      // field: a number grouped with the list separator's comma.
      {",", "     108,390", false, "\"108,390\","},
      {";", "1;2", false, "\"1;2\";"},
      {";", "108.390,5", false, "108.390,5;"},  // a decimal comma is no separator here
      {"\t", "a\tb", true, "\"a\tb\"\t"},
  };
  for (const Case& c : cases) {
    CAFile f;
    ASSERT_EQ(f.OpenAFile(path_, "\r\n", 1), 1);
    std::strcpy(f.m_Separator, c.separator);
    if (c.quoted) f.AddQuoteSepColumn(0, c.text);
    else f.AddSepColumn(0, c.text);
    ASSERT_EQ(f.GoToNextLine(), 1);
    EXPECT_TRUE(f.CloseAFile());
    EXPECT_EQ(Written(), std::string(c.line) + "\r\n") << c.separator << "|" << c.text;
  }
  // Blank separator: columns at 0 and 10 go to 0 and 9, each with a blank.
  CAFile f;
  ASSERT_EQ(f.OpenAFile(path_, "\r\n", 1), 1);
  f.SetSpaceColumnSeparator();
  f.AddSepColumn(0, "Name");
  EXPECT_EQ(f.AdjustColumn(10), 9);
  f.AddSepColumn(10, "Value");
  EXPECT_EQ(f.AdjustColumn(11), 15);  // one blank after the text already there
  // Any other separator follows the text already there.
  EXPECT_EQ(f.AdjustColumnNoBlanks(0), 14);
  ASSERT_EQ(f.GoToNextLine(), 1);
  f.SetTabColumnSeparator();
  f.AddSepColumn(0, "a");
  f.AddSepColumn(40, "b");
  ASSERT_EQ(f.GoToNextLine(), 1);
  EXPECT_TRUE(f.CloseAFile());
  EXPECT_EQ(Written(), "Name     Value\r\na\tb\t\r\n");  // ends with its separator
}

TEST_F(TextReport, LineBreaksInsideAFieldKeepItsRowWhole) {
  for (const char* sep : {",", "\t", " "}) {
    CReportOutput out(nullptr, nullptr, 220, 0, 0, REPORT_OUTPUT_TEXT);
    ASSERT_EQ(out.Ok, 1);
    std::strcpy(out.Separator, sep);
    ASSERT_EQ(out.TextFile->OpenAFile(path_, "\r\n", 1), 1);
    out.QuotedTextAtColumn(0, "two\r\nlines");
    out.SepTextAtColumn(30, "a\nb\r");
    out.TextFile->GoToNextLine();
    EXPECT_TRUE(out.TextFile->CloseAFile());
    const std::string w = Written();
    EXPECT_EQ(w.find('\n'), w.size() - 1) << "[" << sep << "] " << w;
    EXPECT_NE(w.find("two  lines"), std::string::npos) << w;
    EXPECT_NE(w.find("a b"), std::string::npos) << w;
  }
}

TEST_F(TextReport, OpeningToAppend) {
  CAFile f;
  EXPECT_EQ(f.OpenAFile("C:\\Out\\missing.txt", "\r\n", 0), 0);
  EXPECT_FALSE(HostExists("c/Out/missing.txt"));
  ASSERT_EQ(f.OpenAFile(path_, "\n", 1), 1);
  f.AddToLine(0, "one");
  f.GoToNextLine();
  EXPECT_TRUE(f.CloseAFile());
  ASSERT_EQ(f.OpenAFile(path_, "\n", 0), 1);
  f.AddToLine(0, "two");
  f.GoToNextLine();
  EXPECT_TRUE(f.CloseAFile());
  EXPECT_EQ(Written(), "one\ntwo\n");
  EXPECT_EQ(f.GoToNextLine(), 0);  // closed
}

TEST_F(TextReport, ReportOutputWritesHeaderThenRows) {
  for (const char* sep : {" ", "\t", ","}) {
    CReportOutput out(nullptr, nullptr, 220, 0, 0, REPORT_OUTPUT_TEXT);
    ASSERT_EQ(out.Ok, 1);
    std::strcpy(out.Separator, sep);
    ASSERT_EQ(out.TextFile->OpenAFile(path_, "\r\n", 1), 1);
    out.HeaderUsed[0] = 1;
    std::strcpy(out.HeaderText[0], "Spectrum");
    out.HeaderUsed[1] = 1;
    out.HeaderColumn[1] = 2;
    std::strcpy(out.HeaderText[1], "sub");
    out.HeaderUsed[3] = 1;  // after a gap: the header ended at line 2
    std::strcpy(out.HeaderText[3], "never");
    out.WriteHeaderLines();
    std::strcpy(out.LineBuffer, "* Name: x");
    out.WriteLine();
    out.QuotedTextAtColumn(0, " 50.5 ");
    out.SepTextAtColumn(5, "1200");
    out.NextLine();
    EXPECT_EQ(out.EndPage(), 1);
    EXPECT_EQ(out.NewPage(), 1);
    EXPECT_FALSE(out.HasPages());
    EXPECT_TRUE(out.TextFile->CloseAFile());
    const std::string body = std::string(sep) == " "    ? "\" 50.5 \" 1200"
                             : std::string(sep) == "\t" ? "50.5\t1200\t"
                                                        : "\"50.5\",1200,";
    EXPECT_EQ(Written(), "Spectrum\r\n  sub\r\n* Name: x\r\n" + body + "\r\n") << int(sep[0]);
  }
}

// A row written whole (a log line, a segment's description, a header line)
// or as text at columns is one field of a separated row: quoted where it
// holds the separator or a quote, its indent kept. Tab-separated rows quote
// only a tab; blank-separated rows keep their text as it is.
TEST_F(TextReport, TextRowsStayOneFieldOfASeparatedRow) {
  using Write = void (*)(CReportOutput&, const char*);
  const Write line = [](CReportOutput& out, const char* text) {
    std::snprintf(out.LineBuffer, sizeof out.LineBuffer, "%s", text);
    out.WriteLine();
  };
  const Write atColumn = [](CReportOutput& out, const char* text) {
    out.TextAtColumn(0, text);
    out.NextLine();
  };
  const Write value = [](CReportOutput& out, const char* text) {
    out.ValueColumn = 0;
    std::snprintf(out.LineBuffer, sizeof out.LineBuffer, "%s", text);
    out.WriteValueLine();
    out.NextLine();
  };
  const Write header = [](CReportOutput& out, const char* text) {
    out.HeaderUsed[0] = 1;
    std::snprintf(out.HeaderText[0], sizeof out.HeaderText[0], "%s", text);
    out.WriteHeaderLines();
  };
  // A label and its value at their columns, and text before a separated field.
  const Write labelled = [](CReportOutput& out, const char* text) {
    out.TextAtColumn(0, "Quan Ions:");
    out.TextAtColumn(12, text);
    out.NextLine();
  };
  const Write beforeField = [](CReportOutput& out, const char* text) {
    out.TextAtColumn(0, text);
    out.SepTextAtColumn(40, "7");
    out.NextLine();
  };
  const char* segment = "Segment 1: 3.000 to 15.000 min, EI+, centroid data";
  const struct {
    const char* separator;
    Write write;
    const char* text;
    std::string row;
  } cases[] = {
      {",", line, segment, "\"Segment 1: 3.000 to 15.000 min, EI+, centroid data\""},
      {",", line, "  Scan time: 0.581 s, inter-scan delay: 0.020 s  ",
       "\"  Scan time: 0.581 s, inter-scan delay: 0.020 s\""},
      {",", line, "Note: \"wet\" sample", "\"Note: \"\"wet\"\" sample\""},
      {",", line, "  Mass range: 40.0 to 400.0", "  Mass range: 40.0 to 400.0"},
      {",", atColumn, "Operator: Smith, J.", "\"Operator: Smith, J.\""},
      {",", value, "1, 2", "\"1, 2\""},
      {",", header, "Sample Report for a,b.kms", "\"Sample Report for a,b.kms\""},
      {",", labelled, "105.1, 108.1", "\"Quan Ions:  105.1, 108.1\""},
      {",", labelled, "RIC", "Quan Ions:  RIC"},
      {",", beforeField, "a, b", "\"a, b\",7,"},
      {";", line, segment, segment},
      {";", line, "a; b", "\"a; b\""},
      {"\t", line, "Note: \"wet\", cold", "Note: \"wet\", cold"},
      {"\t", line, "tab\there", "\"tab\there\""},
      {" ", line, "  Note: \"wet\", cold", "  Note: \"wet\", cold"},
      {" ", labelled, "105.1, 108.1", "Quan Ions:  105.1, 108.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.separator + "] " + c.text);
    CReportOutput out(nullptr, nullptr, 220, 0, 0, REPORT_OUTPUT_TEXT);
    std::strcpy(out.Separator, c.separator);
    ASSERT_EQ(out.TextFile->OpenAFile(path_, "\r\n", 1), 1);
    c.write(out, c.text);
    EXPECT_EQ(out.EndTextFile(), 1);
    EXPECT_EQ(Written(), c.row + "\r\n");
  }
}

TEST_F(TextReport, ReportOutputDoublesQuotesInQuotedColumns) {
  for (const char* sep : {" ", ","}) {
    CReportOutput out(nullptr, nullptr, 220, 0, 0, REPORT_OUTPUT_TEXT);
    std::strcpy(out.Separator, sep);
    ASSERT_EQ(out.TextFile->OpenAFile(path_, "\r\n", 1), 1);
    out.QuotedTextAtColumn(0, "Vial \"B\"");
    out.NextLine();
    EXPECT_TRUE(out.TextFile->CloseAFile());
    // A trailing blank separator goes with the line's trailing blanks.
    EXPECT_EQ(Written(), std::string("\"Vial \"\"B\"\"\"") + (sep[0] == ' ' ? "" : sep) + "\r\n") << int(sep[0]);
  }
}

TEST_F(TextReport, CancelStopsTheWritersAndOtherKindsWriteNothing) {
  CReportOutput out(nullptr, nullptr, 220, 0, 0, REPORT_OUTPUT_TEXT);
  ASSERT_EQ(out.TextFile->OpenAFile(path_, "\r\n", 1), 1);
  std::strcpy(out.LineBuffer, "kept");
  out.WriteLine();
  g_bCancelReport = 1;
  std::strcpy(out.LineBuffer, "dropped");
  out.WriteLine();
  EXPECT_EQ(out.Ok, 0);
  EXPECT_TRUE(out.TextFile->CloseAFile());
  EXPECT_EQ(Written(), "kept\r\n");
  CReportOutput next(nullptr, nullptr, 220, 0, 0, REPORT_OUTPUT_TEXT);
  EXPECT_EQ(g_bCancelReport, 0);  // a new report clears the flag
  CReportOutput odd(nullptr, nullptr, 220, 0, 0, 5);
  EXPECT_EQ(odd.Ok, 1);
  EXPECT_EQ(odd.TextFile, nullptr);
  odd.WriteLine();
  odd.NextLine();
  EXPECT_EQ(odd.EndPage(), 1);
}

// Three programs append rows to one text file through CAFile, each opening,
// adding and closing as quick integration does. The file is opened for
// writing, not shared: while one program has it the others' opens are
// refused (and reported as not done), and every row reported done is in
// the file whole.
TEST_F(TextReport, ProgramsAppendingAtOnceKeepEveryRowTheyWereToldWasDone) {
  WriteHostFile("c/Out/report.txt", "HEAD\r\n");
  constexpr int kPrograms = 3, kRows = 200;
  auto row = [](int p, int i, int line) {
    return std::string(1, char('A' + p)) + " " + std::to_string(i) + " line " + std::to_string(line) + " " +
           std::string(4, char('a' + p));
  };
  const std::vector<int> done = RunStartedTogether(kPrograms, [&](int p) {
    int rows = 0;
    // A refused open is tried again (within a bound), so that every program
    // gets its turns however a loaded machine schedules the three.
    for (int i = 0, tries = 0; i < kRows && tries < 50 * kRows; ++tries) {
      CAFile f;
      if (!f.OpenAFile(path_, "\r\n", 0)) continue;
      bool whole = true;
      for (int line = 1; line <= 3; ++line) {
        f.AddToLine(0, row(p, i, line).c_str());
        whole = f.GoToNextLine() == 1 && whole;
      }
      if (f.CloseAFile() == 1 && whole) ++rows;
      ++i;
    }
    return rows;
  });
  const std::string text = Written();
  ASSERT_EQ(text.rfind("HEAD\r\n", 0), 0u);
  size_t found = 0;
  for (int p = 0; p < kPrograms; ++p) {
    EXPECT_GT(done[size_t(p)], 0);
    for (int i = 0; i < kRows; ++i) {
      const std::string whole = row(p, i, 1) + "\r\n" + row(p, i, 2) + "\r\n" + row(p, i, 3) + "\r\n";
      found += text.find("\n" + whole) != std::string::npos;
    }
  }
  EXPECT_EQ(found, size_t(done[0] + done[1] + done[2]));
  // Nothing but the head and whole rows: no torn or doubled line.
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 1 + 3 * found);
}

TEST_F(TextReport, AFileAnotherProgramHasOpenIsRefusedAndLeftAlone) {
  WriteHostFile("c/Out/report.txt", "HEAD\r\n");
  HeldInChild other([this] {
    static CAFile f;  // stays open while the child waits
    return f.OpenAFile(path_, "\r\n", 0) == 1;
  });
  ASSERT_TRUE(other.held());
  CAFile f;
  EXPECT_EQ(f.OpenAFile(path_, "\r\n", 0), 0);
  EXPECT_EQ(Written(), "HEAD\r\n");
  other.Release();
  EXPECT_EQ(f.OpenAFile(path_, "\r\n", 0), 1);
  EXPECT_TRUE(f.CloseAFile());
}

// An export the user ended with a note of their own, in every form an
// editor saves it: the appended rows start a line of their own, and UTF-16
// text, which takes no 8-bit rows, is left as it is.
TEST_F(TextReport, AnAppendedRowStartsItsOwnLineInEveryForm) {
  const std::string text = "1.000\t10\r\n8.020\t1000\r\nchecked, rerun on Monday\r\n";
  for (const HandEditForm& form : HandEditForms()) {
    if (form.keyValuesOnly()) continue;
    SCOPED_TRACE(form.name);
    const std::string bytes = form.Bytes(text);
    WriteHostFile("c/Out/report.txt", bytes);
    CAFile f;
    if (form.utf16()) {
      EXPECT_EQ(f.OpenAFile(path_, "\r\n", 0), 0);
      EXPECT_EQ(Written(), bytes);
      continue;
    }
    ASSERT_EQ(f.OpenAFile(path_, "\r\n", 0), 1);
    f.AddToLine(0, "9.100");
    f.AddToLine(6, "2000");
    ASSERT_EQ(f.GoToNextLine(), 1);
    ASSERT_TRUE(f.CloseAFile());
    const std::string ended = form.kind == HandEditForm::kUnended ? bytes + "\r\n" : bytes;
    EXPECT_EQ(Written(), ended + "9.100 2000\r\n");
  }
  // The case: the note unended, the rows after it.
  WriteHostFile("c/Out/report.txt", "8.020\t1000\r\nchecked, rerun on Monday");
  CAFile f;
  ASSERT_EQ(f.OpenAFile(path_, "\r\n", 0), 1);
  f.AddToLine(0, "9.100");
  ASSERT_EQ(f.GoToNextLine(), 1);
  ASSERT_TRUE(f.CloseAFile());
  EXPECT_EQ(Written(), "8.020\t1000\r\nchecked, rerun on Monday\r\n9.100\r\n");
}

// An export a user keeps with letters beyond ASCII: rows appended to one in
// UTF-8 are written in UTF-8, to one in the code page in the code page.
TEST_F(TextReport, RowsAppendedToAnExportInUtf8AreUtf8) {
  const std::string text = "1.000\tM\u00fcller\r\n";
  for (const TextEncoding& enc : TextEncodings()) {
    if (enc.kind == TextEncoding::kUtf16Le || enc.kind == TextEncoding::kUtf16Be) continue;  // takes no rows
    SCOPED_TRACE(enc.name);
    WriteHostFile("c/Out/report.txt", enc.Bytes(text));
    CAFile f;
    ASSERT_EQ(f.OpenAFile(path_, "\r\n", 0), 1);
    f.AddToLine(0, "9.100");
    f.AddToLine(6, "Z\xFCrich");
    ASSERT_EQ(f.GoToNextLine(), 1);
    ASSERT_TRUE(f.CloseAFile());
    EXPECT_EQ(Written(), enc.Bytes(text) + enc.Piece("9.100 Z\u00fcrich") + "\r\n");
  }
}
