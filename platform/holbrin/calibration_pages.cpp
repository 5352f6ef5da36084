// The calibration report pages the library draws itself: the calibration
// block of every compound of a file's method as text pages, and each
// compound's calibration curve (its level points and the fitted curve) two
// to a page. Pages are metafiles on a 32767 x 32767 logical page, handed
// out in a page buffer of the page-rendering library. The same block can
// go to a separated text file instead.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dh_engine.h"
#include "dh_store.h"
#include "holbrin.h"
#include "orvik32/orvik32.h"
#include "ulbrec32/number_text.h"
#include "ulbrec32/page_buffer.h"
#include "win/win_text_fit.h"
#include "win/win_file_replace.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_locale.h"
#include "win/win_metafile.h"
#include "win/win_numbers.h"

namespace {

constexpr int kLogical = 32767;
constexpr int kLines = 56;           // text lines of a block page
constexpr int kTop = 600;            // logical y of line 0
constexpr int kLineHeight = (kLogical - kTop) / kLines;

struct Page {
  HDC dc = nullptr;
  HFONT normal = nullptr, bold = nullptr, small = nullptr;
};

bool StartPage(Page* p) {
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  // A Letter page's printable area (8 x 10.5 inches) in hundredths of a millimetre.
  const RECT frame{0, 0, 20320, 26670};
  p->dc = CreateEnhMetaFileA(display, nullptr, &frame, "Holbrin\0Calibration\0");
  const int dpiX = display ? GetDeviceCaps(display, LOGPIXELSX) : 96;
  const int dpiY = display ? GetDeviceCaps(display, LOGPIXELSY) : 96;
  if (display) DeleteDC(display);
  if (!p->dc) return false;
  SetMapMode(p->dc, MM_ANISOTROPIC);
  SetWindowExtEx(p->dc, kLogical, kLogical, nullptr);
  SetViewportExtEx(p->dc, dpiX * 8, dpiY * 21 / 2, nullptr);
  SetBkMode(p->dc, TRANSPARENT);
  SetTextAlign(p->dc, TA_LEFT | TA_TOP);
  p->normal = CreateFontA(-kLineHeight * 4 / 5, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New");
  p->bold = CreateFontA(-kLineHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  p->small = CreateFontA(-kLineHeight * 2 / 3, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(p->dc, p->normal);
  return true;
}

// Ends the page into the buffer; false when it could not be stored.
bool EndPage(Page* p, HPAGEBUFFER buffer, int32_t index) {
  SelectObject(p->dc, GetStockObject(SYSTEM_FONT));
  for (HFONT f : {p->normal, p->bold, p->small})
    if (f) DeleteObject(f);
  HENHMETAFILE emf = CloseEnhMetaFile(p->dc);
  p->dc = nullptr;
  if (!emf) return false;
  const UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
  void* bits = size ? AllocBlock(size) : nullptr;
  bool ok = bits && GetEnhMetaFileBits(emf, size, static_cast<LPBYTE>(bits)) == size;
  DeleteEnhMetaFile(emf);
  ok = ok && SetBufferPage(buffer, index, bits, 1, 2, 0, 80, kLines, 0, 1, 2, 0, 0);
  if (!ok && bits) FreeBlock(bits);
  return ok;
}

void Text(const Page& p, int column, int line, const std::string& text, HFONT font = nullptr) {
  if (font) SelectObject(p.dc, font);
  TextOutA(p.dc, column * kLogical / 80, kTop + line * kLineHeight, text.c_str(), int(text.size()));
  if (font) SelectObject(p.dc, p.normal);
}

std::string Name(const STRUCT_DH_COMPOUND& c) { return std::string(c.name, strnlen(c.name, sizeof c.name)); }

constexpr const char* kNotFitted = "Not fitted";

// The name of the curve that was fitted, or that none was.
const char* FitName(const STRUCT_DH_COMPOUND& c) {
  if (!DHHasFittedCurve(c)) return kNotFitted;
  switch (DHFittedCurveOf(c).curve) {
    case DH_CURVE_LINEAR: return "Linear";
    case DH_CURVE_QUADRATIC: return "Quadratic";
    case DH_CURVE_AVERAGE_RF: return "Average RF";
    case DH_CURVE_CUBIC: return "Cubic";
    default: return "Unknown";
  }
}

// Every number of the pages and of the text file, in the form of the
// user's locale as the other reports write theirs; "N/A" for a stored value
// that is not a usable number.
std::string LocalNumber(const char* format, double v) {
  if (!win::numbers::Usable(v)) return "N/A";
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  LocaliseNumberText(text);
  return text;
}

std::string Number(double v) { return LocalNumber("%.4g", v); }

// The terms of the fitted equation, "y = c0" first.
std::vector<std::string> EquationTerms(const STRUCT_DH_COMPOUND& c) {
  std::vector<std::string> terms;
  terms.push_back("y = " + Number(c.coefficients[0]));
  terms.push_back("+ " + Number(c.coefficients[1]) + " x");
  if (c.coefficients[2] != 0) terms.push_back("+ " + Number(c.coefficients[2]) + " x^2");
  if (c.coefficients[3] != 0) terms.push_back("+ " + Number(c.coefficients[3]) + " x^3");
  return terms;
}

std::string Equation(const STRUCT_DH_COMPOUND& c) {
  if (!DHHasFittedCurve(c)) return "";
  std::string s;
  for (const std::string& term : EquationTerms(c)) s += (s.empty() ? "" : " ") + term;
  return s;
}

// The equation in lines of at most width characters, broken between terms.
std::vector<std::string> EquationLines(const STRUCT_DH_COMPOUND& c, size_t width) {
  std::vector<std::string> lines;
  if (!DHHasFittedCurve(c)) return lines;
  for (const std::string& term : EquationTerms(c)) {
    if (!lines.empty() && lines.back().size() + 1 + term.size() <= width) lines.back() += " " + term;
    else lines.push_back(term);
  }
  return lines;
}

// A level's points that are counted and finite, with their amount.
std::vector<std::pair<double, double>> Points(const STRUCT_DH_COMPOUND& c) {
  std::vector<std::pair<double, double>> points;
  for (const DH_CALIBRATION_LEVEL& l : c.levels) {
    const int n = std::clamp<int>(l.count, 0, 10);
    for (int i = 0; i < n; ++i)
      if (std::isfinite(l.amount) && std::isfinite(l.responses[i]))
        points.emplace_back(double(l.amount), double(l.responses[i]));
  }
  return points;
}

double Curve(const STRUCT_DH_COMPOUND& c, double x) {
  return c.coefficients[0] + c.coefficients[1] * x + c.coefficients[2] * x * x + c.coefficients[3] * x * x * x;
}

// What the curves are drawn against: the method's calculation and response basis.
struct Basis {
  int16_t calculation = 0;  // 3: internal standard
  bool area = true;
};

// The method's basis: the defaults when it holds no global table; false
// when the table is there and cannot be read.
bool ReadBasis(const char* path, uint16_t moduleId, uint16_t moduleAddress, const char* tag, Basis* b) {
  *b = Basis{};
  HDHTABLE g = OpenGlobalTable(path, moduleId, moduleAddress, tag);
  if (!g) {
    const std::string name = holbrin::BuiltName("GlobalParams", moduleId, moduleAddress, tag);
    return !name.empty() && holbrin::SectionThere(path, name) == 0;
  }
  STRUCT_DH_GLOBAL_PARAMS global;
  // An empty table is the defaults.
  const bool read = CountDHRecords(g) == 0 || ReadGlobalTable(g, &global);
  if (read && CountDHRecords(g) > 0) {
    b->calculation = global.quant.calculationType;
    b->area = global.quant.responseBasis == 1;
  }
  FreeDHRecordSet(g);
  return read;
}

// The method's compounds (at most 1,000) and its basis; false when either
// could not be read.
bool ReadCalibrationTables(const char* path, uint16_t moduleId, uint16_t moduleAddress, const char* tag,
                           std::vector<STRUCT_DH_COMPOUND>* compounds, Basis* basis) {
  HDHTABLE table = OpenCompoundTable(path, moduleId, moduleAddress, tag);
  if (!table) return false;
  const int32_t count = std::min<int32_t>(CountDHRecords(table), 1000);
  bool read = true;
  for (int32_t i = 0; read && i < count; ++i) {
    STRUCT_DH_COMPOUND c;
    read = GetDHRecord(table, i, &c) != FALSE;
    if (read) compounds->push_back(c);
  }
  FreeDHRecordSet(table);
  return read && ReadBasis(path, moduleId, moduleAddress, tag, basis);
}

// The internal standard of an internal-standard method has no curve of its
// own: it is the reference of the others' responses, at a set amount.
bool IsStandard(const STRUCT_DH_COMPOUND& c, const Basis& b) {
  return b.calculation == 3 && (c.flags & DH_COMPOUND_INTERNAL_STANDARD);
}

std::string Units(const STRUCT_DH_COMPOUND& c) {
  return std::string(c.units, strnlen(c.units, sizeof c.units));
}

std::string AmountAxis(const STRUCT_DH_COMPOUND& c) {
  const std::string units = Units(c);
  return units.empty() ? "Amount" : "Amount (" + units + ")";
}

std::string ResponseAxis(const Basis& b) {
  const char* measure = b.area ? "area" : "height";
  return b.calculation == 3 ? std::string("Response ratio (") + measure + " / IS " + measure + ")"
                            : std::string("Response (") + measure + ")";
}

// The coefficient of determination of the fitted curve over the level
// points; false with fewer than three points or no spread.
bool Determination(const STRUCT_DH_COMPOUND& c, double* r2) {
  const std::vector<std::pair<double, double>> points = Points(c);
  if (points.size() < 3) return false;
  double mean = 0;
  for (const auto& pt : points) mean += pt.second;
  mean /= double(points.size());
  double residual = 0, total = 0;
  for (const auto& pt : points) {
    const double fit = Curve(c, pt.first);
    residual += (pt.second - fit) * (pt.second - fit);
    total += (pt.second - mean) * (pt.second - mean);
  }
  if (!(total > 0) || !std::isfinite(residual)) return false;
  *r2 = 1.0 - residual / total;
  return std::isfinite(*r2);
}

// The line under a compound's title: its equation and r², or what the
// internal standard is.
std::string CurveLine(const STRUCT_DH_COMPOUND& c, const Basis& b) {
  if (IsStandard(c, b)) return "Internal standard: the reference of the response ratios, no curve of its own";
  if (!DHHasFittedCurve(c)) return "No curve was fitted: the calibration points do not fix one";
  std::string line = Equation(c);
  double r2 = 0;
  if (Determination(c, &r2)) {
    line += "   r\xb2 = " + LocalNumber("%.5f", r2);
  }
  return line;
}

// A lead text followed by a level's responses, in lines of at most width
// characters: responses that do not fit go on under the first, never cut.
std::vector<std::string> LevelLines(const std::string& lead, const DH_CALIBRATION_LEVEL& l, size_t width) {
  std::vector<std::string> lines{lead};
  const std::string indent(std::min(lead.size(), width / 2), ' ');
  for (int k = 0; k < std::clamp<int>(l.count, 0, 10); ++k) {
    const std::string response = " " + Number(l.responses[k]);
    if (lines.back().size() + response.size() > width && lines.back().size() > indent.size()) lines.push_back(indent);
    lines.back() += response;
  }
  return lines;
}

// Each calibrated level of a compound (numbered from 1).
template <class Visit>
void ForEachLevel(const STRUCT_DH_COMPOUND& c, Visit visit) {
  int n = 0;
  for (const DH_CALIBRATION_LEVEL& l : c.levels) {
    ++n;
    if (!(l.count > 0 && l.amount > 0)) continue;
    visit(n, l);
  }
}

// The internal standard's levels: its amount and responses at each.
void DrawStandard(const Page& p, const STRUCT_DH_COMPOUND& c, const Basis& b, int line) {
  const std::string units = Units(c);
  ForEachLevel(c, [&](int n, const DH_CALIBRATION_LEVEL& l) {
    char lead[120];
    std::snprintf(lead, sizeof lead, "Level %2d  %s %.20s, %s", n, Number(l.amount).c_str(), units.c_str(),
                  b.area ? "area" : "height");
    for (const std::string& text : LevelLines(lead, l, 74)) Text(p, 6, line++, text);
  });
}

// The curve of one compound in the page rectangle (logical units).
void DrawCurve(const Page& p, const STRUCT_DH_COMPOUND& c, const Basis& b, int left, int top, int right,
               int bottom) {
  const std::vector<std::pair<double, double>> points = Points(c);
  double xMax = 0, yMax = 0, yMin = 0;
  for (const auto& pt : points) {
    xMax = std::max(xMax, pt.first);
    yMax = std::max(yMax, pt.second);
    yMin = std::min(yMin, pt.second);
  }
  if (!(xMax > 0)) xMax = 1;
  for (int i = 0; DHHasFittedCurve(c) && i <= 20; ++i) {
    const double y = Curve(c, xMax * 1.1 * i / 20);
    if (std::isfinite(y)) {
      yMax = std::max(yMax, y);
      yMin = std::min(yMin, y);
    }
  }
  if (!(yMax > yMin)) yMax = yMin + 1;
  xMax *= 1.1;
  yMax += (yMax - yMin) * 0.05;
  auto X = [&](double x) { return int(left + (right - left) * x / xMax); };
  auto Y = [&](double y) { return int(bottom - (bottom - top) * (y - yMin) / (yMax - yMin)); };
  HGDIOBJ oldPen = SelectObject(p.dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(p.dc, GetStockObject(NULL_BRUSH));
  Rectangle(p.dc, left, top, right, bottom);
  SelectObject(p.dc, p.small);
  TextOutA(p.dc, left, bottom + 80, "0", 1);
  const std::string xm = Number(xMax);
  TextOutA(p.dc, right - int(xm.size()) * 220, bottom + 80, xm.c_str(), int(xm.size()));
  const std::string amountAxis = AmountAxis(c);
  SIZE extent{};
  GetTextExtentPoint32A(p.dc, amountAxis.c_str(), int(amountAxis.size()), &extent);
  TextOutA(p.dc, left + (right - left - extent.cx) / 2, bottom + 80, amountAxis.c_str(), int(amountAxis.size()));
  const std::string ym = Number(yMax);
  TextOutA(p.dc, 300, top, ym.c_str(), int(ym.size()));
  const std::string y0 = Number(yMin);
  TextOutA(p.dc, 300, bottom - kLineHeight / 2, y0.c_str(), int(y0.size()));
  // The response axis reads upwards along the frame's left side.
  const std::string responseAxis = ResponseAxis(b);
  LOGFONTA lf{};
  GetObjectA(p.small, sizeof lf, &lf);
  lf.lfEscapement = lf.lfOrientation = 900;
  HFONT up = CreateFontIndirectA(&lf);
  SelectObject(p.dc, up);
  GetTextExtentPoint32A(p.dc, responseAxis.c_str(), int(responseAxis.size()), &extent);
  TextOutA(p.dc, left - 2 * kLineHeight, top + (bottom - top + extent.cx) / 2, responseAxis.c_str(),
           int(responseAxis.size()));
  SelectObject(p.dc, p.small);
  DeleteObject(up);
  SelectObject(p.dc, p.normal);
  // The fitted curve, clipped to the box; the points alone when none was fitted.
  const bool fitted = DHHasFittedCurve(c);
  const int saved = SaveDC(p.dc);
  IntersectClipRect(p.dc, left, top, right, bottom);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 160));
  SelectObject(p.dc, pen);
  bool started = false;
  for (int i = 0; fitted && i <= 100; ++i) {
    const double x = xMax * i / 100, y = Curve(c, x);
    if (!std::isfinite(y)) {
      started = false;
      continue;
    }
    const int py = std::clamp(Y(y), top - 1000, bottom + 1000);
    if (!started) MoveToEx(p.dc, X(x), py, nullptr);
    else LineTo(p.dc, X(x), py);
    started = true;
  }
  SelectObject(p.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  for (const auto& pt : points) {
    const int x = X(pt.first), y = Y(pt.second), d = 150;
    MoveToEx(p.dc, x - d, y - d, nullptr);
    LineTo(p.dc, x + d, y + d);
    MoveToEx(p.dc, x - d, y + d, nullptr);
    LineTo(p.dc, x + d, y - d);
  }
  RestoreDC(p.dc, saved);
  SelectObject(p.dc, oldBrush);
  SelectObject(p.dc, oldPen);
}

}  // namespace

HOLBRIN_API void* MakeCalibrationReportPages(const char* path, const char* tag, uint16_t moduleId,
                                              uint16_t moduleAddress, const void* format, int16_t pageKind, int32_t,
                                              int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  (void)format;
  if (!path || !tag || (pageKind != 0 && pageKind != 1)) return nullptr;
  std::vector<STRUCT_DH_COMPOUND> compounds;
  Basis basis;
  if (!ReadCalibrationTables(path, moduleId, moduleAddress, tag, &compounds, &basis)) return nullptr;
  HPAGEBUFFER buffer = CreatePageBuffer();
  if (!buffer) return nullptr;
  const std::string file(path);
  int32_t pages = 0;
  bool ok = true;
  if (pageKind == 0) {
    Page p;
    int line = 0;
    auto start = [&]() {
      if (!StartPage(&p)) return false;
      Text(p, 2, 0, "Calibration Block Report", p.bold);
      Text(p, 2, 2, "Method: " + file.substr(0, 70));
      Text(p, 2, 4, "No.  Compound                        Fit         Equation");
      line = 6;
      return true;
    };
    ok = start();
    // The equation column starts at character 49 of the 78 the rows have;
    // a longer equation goes on under itself, broken between its terms.
    constexpr int kEquationColumn = 49, kRowWidth = 78;
    for (size_t i = 0; ok && i < compounds.size(); ++i) {
      const STRUCT_DH_COMPOUND& c = compounds[i];
      const bool standard = IsStandard(c, basis);
      const std::vector<std::string> equation =
          standard ? std::vector<std::string>{} : EquationLines(c, kRowWidth - kEquationColumn);
      std::vector<std::string> levels;
      ForEachLevel(c, [&](int n, const DH_CALIBRATION_LEVEL& l) {
        char lead[80];
        std::snprintf(lead, sizeof lead, "     Level %2d  amount %-10s responses", n, Number(l.amount).c_str());
        for (std::string& text : LevelLines(lead, l, kRowWidth)) levels.push_back(std::move(text));
      });
      // A name longer than its 30 columns goes on under itself, whole.
      const std::vector<std::string> names = win::text::WrapToWidth(Name(c), 30);
      const size_t tall = std::max<size_t>({1, equation.size(), names.size()});
      const int rows = int(tall) + int(levels.size());
      if (line + 1 + rows >= kLines) {
        ok = EndPage(&p, buffer, pages++) && start();
        if (!ok) break;
      }
      char row[200];
      std::snprintf(row, sizeof row, "%3zu  %-30.30s  %-10s  %s", i + 1, names[0].c_str(),
                    standard ? "Int. std." : FitName(c), equation.empty() ? "" : equation[0].c_str());
      Text(p, 2, line++, row);
      for (size_t k = 1; k < tall; ++k) {
        std::string more = k < names.size() ? "     " + names[k] : std::string();
        if (k < equation.size()) more.resize(size_t(kEquationColumn), ' '), more += equation[k];
        Text(p, 2, line++, more);
      }
      for (const std::string& text : levels) Text(p, 2, line++, text);
      ++line;
    }
    if (ok) ok = EndPage(&p, buffer, pages++);
  } else {
    for (size_t i = 0; ok && i < compounds.size(); i += 2) {
      Page p;
      ok = StartPage(&p);
      if (!ok) break;
      Text(p, 2, 0, "Calibration Curves", p.bold);
      Text(p, 2, 1, "Method: " + file.substr(0, 70));
      for (size_t k = i; k < i + 2 && k < compounds.size(); ++k) {
        const STRUCT_DH_COMPOUND& c = compounds[k];
        const int base = k == i ? 3 : 29;
        char title[160];
        const bool standard = IsStandard(c, basis);
        if (standard)
          std::snprintf(title, sizeof title, "%zu  %s   internal standard", k + 1, Name(c).c_str());
        else if (!DHHasFittedCurve(c))
          std::snprintf(title, sizeof title, "%zu  %s   no curve fitted", k + 1, Name(c).c_str());
        else
          std::snprintf(title, sizeof title, "%zu  %s   %s fit", k + 1, Name(c).c_str(), FitName(c));
        Text(p, 2, base, title, p.bold);
        Text(p, 4, base + 1, CurveLine(c, basis));
        if (standard)
          DrawStandard(p, c, basis, base + 3);
        else
          DrawCurve(p, c, basis, 5000, kTop + (base + 3) * kLineHeight, 30000, kTop + (base + 22) * kLineHeight);
      }
      ok = EndPage(&p, buffer, pages++);
    }
  }
  if (!ok) {
    for (int32_t i = 0; i < CountBufferPages(buffer, 2); ++i) ReleaseBufferPage(buffer, i, 1);
    FreePageBuffer(buffer);
    return nullptr;
  }
  return buffer;
}

// ---- The calibration block as a separated text file -------------------------------------

namespace {

// One quoted text field: inner quotes doubled.
std::string Quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '\r' || c == '\n') c = ' ';
    q += c;
    if (c == '"') q += '"';
  }
  return q + "\"";
}

std::string Value(double v) {
  if (!win::numbers::Usable(v)) return "\"\"";
  return LocalNumber("%.6g", v);
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The separator: the extension chosen for the file decides, else the
// report format's output format (0 comma, 1 tab, 2 blank).
// The comma of a separated file is the locale's list separator, which
// differs from its decimal sign.
char ListSeparator() {
  char list[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, sizeof list) <= 1 || !list[0]) return ',';
  return list[0];
}

// 0 when the format stored could not be read: no file in another layout.
char Separator(const char* extension, const char* formatFile, const char* formatSection) {
  if (extension && *extension == '.') ++extension;
  if (extension && EqualNoCase(extension, "csv")) return ListSeparator();
  if (extension && EqualNoCase(extension, "txt")) return '\t';
  if (extension && EqualNoCase(extension, "prn")) return ' ';
  std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT), 0);
  const int32_t stored = formatFile && formatSection ? ReadReportFormatEx(formatFile, formatSection, format.data()) : 0;
  if (stored < 0) return 0;
  if (stored == 0 && !ResetReportFormat(format.data())) return ListSeparator();
  int16_t kind = 0;
  std::memcpy(&kind, format.data() + 24, sizeof kind);
  return kind == 1 ? '\t' : kind == 2 ? ' ' : ListSeparator();
}

constexpr int kResponseColumns = 10;

}  // namespace

HOLBRIN_API int32_t WriteCalibrationBlockText(const char* path, const char* tag, uint16_t moduleId,
                                              uint16_t moduleAddress, const char* formatFile,
                                              const char* formatSection, const char* outputPath, int32_t,
                                              int32_t, int32_t, const char* extension, const char* displayName) {
  try {
    if (!path || !tag || !outputPath || !*outputPath) return 0;
    std::vector<STRUCT_DH_COMPOUND> compounds;
    Basis basis;
    if (!ReadCalibrationTables(path, moduleId, moduleAddress, tag, &compounds, &basis)) return 0;
    const char sep = Separator(extension, formatFile, formatSection);
    if (!sep) return 0;
    const std::string method = displayName && *displayName ? displayName : path;
    // One header row and the same fields on every row, so that a
    // spreadsheet reads the block as one table: a row for each level of a
    // compound that has points, one row with empty level fields otherwise.
    std::string text;
    auto row = [&](const std::vector<std::string>& fields) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) text += sep;
        text += fields[i];
      }
      text += "\r\n";
    };
    std::vector<std::string> head = {Quoted("Method"), Quoted("No."),           Quoted("Compound"),
                                     Quoted("Fit"),    Quoted("Equation"),      Quoted("Coefficient 0"),
                                     Quoted("Coefficient 1"), Quoted("Coefficient 2"), Quoted("Coefficient 3"),
                                     Quoted("Level"),  Quoted("Amount"),        Quoted("Points")};
    for (int k = 1; k <= kResponseColumns; ++k) head.push_back(Quoted("Response " + std::to_string(k)));
    row(head);
    for (size_t i = 0; i < compounds.size(); ++i) {
      const STRUCT_DH_COMPOUND& c = compounds[i];
      const bool standard = IsStandard(c, basis);
      std::vector<std::string> lead = {Quoted(method), std::to_string(i + 1), Quoted(Name(c)),
                                       Quoted(standard ? "Internal standard" : FitName(c)),
                                       Quoted(standard ? "" : Equation(c))};
      for (int k = 0; k < 4; ++k) lead.push_back(Value(c.coefficients[k]));
      bool any = false;
      int n = 0;
      for (const DH_CALIBRATION_LEVEL& l : c.levels) {
        ++n;
        if (!(l.count > 0 && l.amount > 0)) continue;
        any = true;
        const int points = std::clamp<int>(l.count, 0, kResponseColumns);
        std::vector<std::string> fields = lead;
        fields.push_back(std::to_string(n));
        fields.push_back(Value(l.amount));
        fields.push_back(std::to_string(points));
        for (int k = 0; k < kResponseColumns; ++k) fields.push_back(k < points ? Value(l.responses[k]) : "\"\"");
        row(fields);
      }
      if (!any) {
        std::vector<std::string> fields = lead;
        for (int k = 0; k < 3 + kResponseColumns; ++k) fields.push_back("\"\"");
        row(fields);
      }
    }
    // Written beside the file, then moved over it in one step.
    return win::files::ReplaceFileContents(outputPath, text.data(), text.size()) == ERROR_SUCCESS ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
