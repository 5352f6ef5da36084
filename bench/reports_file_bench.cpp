// Reports files against plain files, in one run: 500 report pages (the
// metafile bytes of a real page) added to a new reports file and read back
// page by page, against the same bytes written to 500 plain files (each
// flushed to the disk, as every store commit is) and read back.
// Goal: within 1.5x.
// And the 500 pages of a reports file printed to PDF, against Cairo
// writing the same lines to a PDF itself (goal: within 2x), and, shown
// without a goal, against writing the same lines' PDF text operators
// straight to a file with stdio (a page object, its content stream and the
// text of each line, two standard fonts, the cross-reference table): the
// floor under any writer that embeds no fonts.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "common/preference_records.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_printing.h"
#include "reportpages/msr_functions.h"
#include "reportpages/report_output.h"
#include "reportpages/reports_file.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_stdio.h"

namespace {

constexpr int kPages = 500;
const char kReports[] = "C:\\Bench\\pages.msr";
const char kPrinted[] = "C:\\Bench\\printed.msr";
const char kPdf[] = "C:\\Bench\\printed.pdf";
const char kPlainPdf[] = "C:\\Bench\\plain.pdf";
const char kCairoPdf[] = "C:\\Bench\\cairo.pdf";
std::string g_page;  // one page's metafile bytes
constexpr char kTitle[] = "Sample Report - Page 2";
constexpr int16_t kFirstLine = 4, kEndLine = 70;

// The text of a line of the page's table.
void LineText(int16_t line, char (&text)[100]) {
  std::snprintf(text, sizeof text, "%-5d Compound %-4d %10.3f %14.0f %14.0f", line, line, line * 0.173,
                line * 15321.0, line * 811.0);
}

// The bytes of a page of a peak table, drawn as a report draws it.
bool MakePage() {
  WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:", GetWorkstationIniPath());
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  CMPage page(&prefs, 80, 72, 0);
  if (!page.StartNewPage(0)) return false;
  page.SelectFont(kFontLarge, nullptr, nullptr);
  page.CLTextOut(2, 1, "Sample Report - Page 2");
  page.SelectFont(kFontFixed, nullptr, nullptr);
  for (int16_t line = kFirstLine; line < kEndLine; ++line) {
    char text[100];
    LineText(line, text);
    page.CLTextOut(4, line, text);
  }
  HGLOBAL bits = page.EndPage();
  if (!bits) return false;
  g_page.assign(static_cast<const char*>(GlobalLock(bits)), GlobalSize(bits));
  GlobalUnlock(bits);
  GlobalFree(bits);
  if (g_page.empty()) return false;
  // The reports file the printing reads, made once.
  DeleteFileA(kPrinted);
  CRptsFileHandler file(nullptr);
  if (!file.MakeThisNewFile(kPrinted)) return false;
  for (int i = 0; i < kPages; ++i)
    if (!file.AddPageToFile(g_page.data(), uint32_t(g_page.size()), 1, 80, 72, 2, 1, 2, 32767, 32767,
                            uint16_t(i + 1), 0, "Sample Report"))
      return false;
  return true;
}

void BM_ReportsFile_AddAndRead500(benchmark::State& st) {
  for (auto _ : st) {
    DeleteFileA(kReports);
    CRptsFileHandler file(nullptr);
    if (!file.MakeThisNewFile(kReports)) {
      st.SkipWithError("cannot make the reports file");
      return;
    }
    for (int i = 0; i < kPages; ++i)
      if (!file.AddPageToFile(g_page.data(), uint32_t(g_page.size()), 1, 80, 72, 2, 1, 2, 32767, 32767,
                              uint16_t(i + 1), 0, "Sample Report")) {
        st.SkipWithError("a page was not added");
        return;
      }
    CRptsFileHandler again(kReports, nullptr);
    size_t read = 0;
    for (int i = 0; i < kPages; ++i) {
      RptsPageRecord r{};
      uint32_t size = 0;
      void* p = again.GetPage(i, &r, &size);
      if (p) FreeBlock(p);
      read += size;
    }
    if (read != g_page.size() * kPages) st.SkipWithError("pages read back short");
  }
}
BENCHMARK(BM_ReportsFile_AddAndRead500)->Unit(benchmark::kMillisecond);

void BM_PlainFiles_WriteAndRead500(benchmark::State& st) {
  std::string buffer(g_page.size(), '\0');
  for (auto _ : st) {
    for (int i = 0; i < kPages; ++i) {
      const std::string path = "C:\\Bench\\page" + std::to_string(i) + ".emf";
      HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD n = 0;
      if (h == INVALID_HANDLE_VALUE || !WriteFile(h, g_page.data(), DWORD(g_page.size()), &n, nullptr) ||
          !FlushFileBuffers(h) || !CloseHandle(h)) {
        st.SkipWithError("cannot write a page file");
        return;
      }
    }
    size_t read = 0;
    for (int i = 0; i < kPages; ++i) {
      const std::string path = "C:\\Bench\\page" + std::to_string(i) + ".emf";
      HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD n = 0;
      if (h != INVALID_HANDLE_VALUE && ReadFile(h, buffer.data(), DWORD(buffer.size()), &n, nullptr)) read += n;
      CloseReadHandle(h);
    }
    if (read != g_page.size() * kPages) st.SkipWithError("pages read back short");
  }
}
BENCHMARK(BM_PlainFiles_WriteAndRead500)->Unit(benchmark::kMillisecond);

void BM_ReportsFile_PrintPdf500(benchmark::State& st) {
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  for (auto _ : st) {
    SetPrintJobOutput(kPdf);
    const int printed = MSR_PrintFile(nullptr, 0, 0, kPrinted, 0, kPages - 1, &prefs);
    SetPrintJobOutput(nullptr);
    if (!printed) {
      st.SkipWithError("the reports file was not printed");
      return;
    }
  }
}
BENCHMARK(BM_ReportsFile_PrintPdf500)->Unit(benchmark::kMillisecond);

// The same pages' lines written by Cairo to a PDF of its own: a letter page
// of 72 lines and 80 columns, the title in the proportional face, the table
// in the fixed one.
void BM_CairoPdf_Write500(benchmark::State& st) {
  const std::string host = win::paths::ToHost(kCairoPdf);
  constexpr double kLine = 792.0 / 72, kColumn = 612.0 / 80;
  for (auto _ : st) {
    cairo_surface_t* surface = cairo_pdf_surface_create(host.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < kPages; ++i) {
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, 14);
      cairo_move_to(cr, 2 * kColumn, 2 * kLine);
      cairo_show_text(cr, kTitle);
      cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, 10);
      for (int16_t line = kFirstLine; line < kEndLine; ++line) {
        char text[100];
        LineText(line, text);
        cairo_move_to(cr, 4 * kColumn, (line + 1) * kLine);
        cairo_show_text(cr, text);
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool failed = cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (failed) {
      st.SkipWithError("Cairo did not write its PDF");
      return;
    }
  }
}
BENCHMARK(BM_CairoPdf_Write500)->Unit(benchmark::kMillisecond);

// The same pages' lines as PDF text operators, written with stdio: a letter
// page of 72 lines and 80 columns, the title in Helvetica, the table in Courier.
void BM_PlainPdf_Write500(benchmark::State& st) {
  const std::string host = win::paths::ToHost(kPlainPdf);
  std::string content;
  std::vector<long> at;
  for (auto _ : st) {
    std::FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) {
      st.SkipWithError("cannot write the plain PDF");
      return;
    }
    at.assign(1, 0);
    auto object = [&] {
      at.push_back(std::ftell(f));
      std::fprintf(f, "%zu 0 obj\n", at.size() - 1);
    };
    std::fputs("%PDF-1.4\n", f);
    object();  // 1: the catalog
    std::fputs("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", f);
    object();  // 2: the page tree
    std::fprintf(f, "<< /Type /Pages /Count %d /Kids [", kPages);
    for (int i = 0; i < kPages; ++i) std::fprintf(f, " %d 0 R", 5 + 2 * i);
    std::fputs(" ] >>\nendobj\n", f);
    object();  // 3, 4: the fonts
    std::fputs("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n", f);
    object();
    std::fputs("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n", f);
    constexpr double kLine = 792.0 / 72, kColumn = 612.0 / 80;
    for (int i = 0; i < kPages; ++i) {
      object();
      std::fprintf(f,
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R "
                   ">> >> /Contents %d 0 R >>\nendobj\n",
                   6 + 2 * i);
      content.clear();
      char op[200];
      std::snprintf(op, sizeof op, "BT /F1 14 Tf %.2f %.2f Td (%s) Tj ET\n", 2 * kColumn, 792 - 2 * kLine, kTitle);
      content += op;
      for (int16_t line = kFirstLine; line < kEndLine; ++line) {
        char text[100];
        LineText(line, text);
        std::snprintf(op, sizeof op, "BT /F2 10 Tf %.2f %.2f Td (%s) Tj ET\n", 4 * kColumn, 792 - (line + 1) * kLine,
                      text);
        content += op;
      }
      object();
      std::fprintf(f, "<< /Length %zu >>\nstream\n", content.size());
      std::fwrite(content.data(), 1, content.size(), f);
      std::fputs("\nendstream\nendobj\n", f);
    }
    const long xref = std::ftell(f);
    std::fprintf(f, "xref\n0 %zu\n0000000000 65535 f \n", at.size());
    for (size_t k = 1; k < at.size(); ++k) std::fprintf(f, "%010ld 00000 n \n", at[k]);
    std::fprintf(f, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", at.size(), xref);
    if (std::fclose(f) != 0) st.SkipWithError("the plain PDF was not written");
  }
}
BENCHMARK(BM_PlainPdf_Write500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatios(&argc, argv, "reports-file-bench", MakePage, "reports_file_bench: the page could not be drawn",
                       {{"BM_ReportsFile_AddAndRead500", "BM_PlainFiles_WriteAndRead500", 1.5},
                        {"BM_ReportsFile_PrintPdf500", "BM_CairoPdf_Write500", 2.0},
                        {"BM_ReportsFile_PrintPdf500", "BM_PlainPdf_Write500", 0}});
}
