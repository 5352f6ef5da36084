// The demo's spectrum pictures: a single spectrum, a stacked pair with their
// difference, a profile spectrum and a library-hit comparison with the
// hit's structure, each drawn to a PNG file through a raster device
// context; the pair and the library hit are also printed on one PDF page.
#include <cstdio>
#include <cstring>

#include "host/spectra_samples.h"
#include "win/win_paths.h"

namespace {

// Folder handed to Make for the sample scenes; the picture and PDF paths below spell out the same
// folder in full.
constexpr char kFolder[] = "C:\\Workstation\\Plots";

// Draws into a 1000x640 bitmap on a memory DC and saves it as a PNG; the result is only whether
// the save succeeded, and every GDI object is released on both outcomes.
bool DrawPng(sample_spectra::Picture what, const sample_spectra::Scenes& s, const char* path) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 1000, 640);
  HGDIOBJ old = SelectObject(dc, bmp);
  sample_spectra::Cell cell;
  // The font is this function's to delete, which happens only after the drawing and the save are
  // done.
  HFONT font = sample_spectra::ScreenFont(dc, &cell);
  CDC cdc;
  cdc.Attach(dc);
  sample_spectra::Draw(what, s, &cdc, RECT{0, 0, 1000, 640}, cell, 0);
  // Detaching before the CDC goes out of scope keeps its destructor from deleting the DC that is
  // still needed for the save and the cleanup.
  cdc.Detach();
  const bool saved = win::gdi::SaveBitmapPng(dc, path);
  // The original object goes back in before the bitmap is deleted, because GDI does not free a
  // bitmap that is still selected into a DC.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteObject(bmp);
  DeleteDC(dc);
  return saved;
}

// Fills one letter page in two stacked bands: the pair with its difference from y 1500 to 16000,
// then an 800-unit gap, then the library hit from 16800 to 31500.
bool PrintPdf(const sample_spectra::Scenes& s, const char* path) {
  HDC dc = sample_overlay::StartLetterPage(path, "Sample spectra");
  if (!dc) return false;
  LOGFONTA lf{};
  // A negative height asks GDI for a character height of 330 logical units, measured in page units
  // rather than screen pixels.
  lf.lfHeight = -330;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The cell is taken from the selected font's metrics so that Draw spaces text in the page's own
  // units.
  const sample_spectra::Cell cell{tm.tmAveCharWidth, tm.tmHeight};
  CDC cdc;
  cdc.Attach(dc);
  sample_spectra::Draw(sample_spectra::Picture::Difference, s, &cdc, RECT{1500, 1500, 31300, 16000}, cell, 1);
  sample_spectra::Draw(sample_spectra::Picture::LibraryHit, s, &cdc, RECT{1500, 16800, 31300, 31500}, cell, 1);
  cdc.Detach();
  SelectObject(dc, oldFont);
  DeleteObject(font);
  return sample_overlay::EndLetterPage(dc, true);
}

}  // namespace

// Returns 0 only when the title check, all four PNGs and the PDF succeed; each failure sets rc to
// 1 without stopping the remaining steps.
int DrawSampleSpectra() {
  sample_spectra::Scenes s;
  // Without the scenes nothing can be drawn, so this is the only failure that returns at once.
  if (!sample_spectra::Make(kFolder, &s)) {
    std::fprintf(stderr, "kelt_host: cannot make the sample spectra in %s\n", kFolder);
    return 1;
  }
  std::printf("\nSpectra of the sample runs (%s):\n", s.compound.c_str());
  const struct {
    sample_spectra::Picture what;
    const char* path;
    const char* text;
  } pictures[] = {
      {sample_spectra::Picture::Single, "C:\\Workstation\\Plots\\spectrum-single.png", "single spectrum"},
      {sample_spectra::Picture::Difference, "C:\\Workstation\\Plots\\spectrum-difference.png",
       "stacked pair and difference"},
      {sample_spectra::Picture::Profile, "C:\\Workstation\\Plots\\spectrum-profile.png", "profile spectrum"},
      {sample_spectra::Picture::LibraryHit, "C:\\Workstation\\Plots\\spectrum-library-hit.png",
       "library hit with structure"},
  };
  int rc = 0;
  // The hit's title line names every field it shows: no empty one between commas.
  if (std::strstr(s.hit.get()->infoTitle, ", ,") || !std::strstr(s.hit.get()->infoTitle, s.chemistry.formula.c_str())) {
    std::fprintf(stderr, "kelt_host: the library hit's title line \"%s\" leaves a field empty\n", s.hit.get()->infoTitle);
    rc = 1;
  }
  for (const auto& p : pictures) {
    // Each picture is tried on its own, so one failed PNG does not keep the others from being
    // written.
    if (DrawPng(p.what, s, p.path)) {
      std::printf("  %s: %s (%s)\n", p.text, p.path, win::paths::ToHost(p.path).c_str());
    } else {
      std::fprintf(stderr, "kelt_host: cannot draw %s\n", p.path);
      rc = 1;
    }
  }
  const char* pdf = "C:\\Workstation\\Plots\\spectra.pdf";
  if (PrintPdf(s, pdf)) {
    std::printf("  printed page: %s (%s)\n", pdf, win::paths::ToHost(pdf).c_str());
  } else {
    std::fprintf(stderr, "kelt_host: cannot print %s\n", pdf);
    rc = 1;
  }
  return rc;
}
