// One compound of a quantitated data file as a single text page handed to
// the host, or as a page of a reports file under which the host's own
// spectrum and integration-event controls draw themselves.
#include "reportmakers/text_only_pages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "reportmakers/compound_pages.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/data_file_info.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_format_section.h"
#include "reportpages/report_output.h"
#include "uikit/overlay_messages.h"
#include "uikit/spectrum_messages.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"
#include "win/win_user.h"

namespace {

namespace r = kelt::reports;

// Page geometry shared by both page kinds: 80 columns by 72 lines, with text running from column 2
// to column 78. kLines also caps the lines-used count that TextOnlyPage hands back.
constexpr int16_t kColumns = 80, kLines = 72, kLeft = 2, kRight = 78;
// Byte offsets into the raw format buffer that ReadFormat fills, all read through r::FieldAt. They
// locate the decimals option, the target and unknown page-style selectors, and the start of each
// kind's detail-column set.
constexpr uint32_t kLayoutOption = offsetof(STRUCT_REPORT_FORMAT, amountFormat),
                   kTargetSelector = offsetof(STRUCT_REPORT_FORMAT, compound) + offsetof(RPT_COMPOUND_DEFINITION, pageStyle),
                   kUnknownSelector =
                       offsetof(STRUCT_REPORT_FORMAT, compound) + offsetof(RPT_COMPOUND_DEFINITION, unknownPageStyle),
                   kTargetDetails = offsetof(STRUCT_REPORT_FORMAT, compound) + offsetof(RPT_COMPOUND_DEFINITION, targetColumns),
                   kUnknownDetails =
                       offsetof(STRUCT_REPORT_FORMAT, compound) + offsetof(RPT_COMPOUND_DEFINITION, unknownColumns);

// Chooses which format selector and which detail columns a compound page uses, and whether a
// method compound record is read.
enum class Kind { Target, Unidentified };

// A page that cannot grow: a page break ends the report and is recorded.
class CSinglePageOutput : public CReportOutput {
 public:
  using CReportOutput::CReportOutput;
  // Only a pages output is limited. There a break returns 0 and turns the output off so later
  // writers stop. Other output kinds answer 1 as if a page had been started. TextOnlyPage keeps a
  // page that overflowed.
  int NewPage() override {
    if (Kind != REPORT_OUTPUT_PAGES) return 1;
    PageOverflowed = 1;
    Ok = 0;
    return 0;
  }
};

// Deleter that lets a unique_ptr hand MakeWorkFileStruct's result back through FreeWorkFileStruct
// on every return path, exceptions included.
struct WorkFileFree {
  void operator()(STRUCT_WORK_FILE* wf) const { FreeWorkFileStruct(wf); }
};

// Needs a non-empty method section name from the data file. The buffer is zero-filled to
// kReportFormatSize before the read. A result of 0 means nothing is stored, and then the defaults
// written by ResetReportFormat decide. A negative result gives false.
bool ReadFormat(const char* dataFile, std::vector<uint8_t>* format) {
  char section[64] = {};
  if (!KELT_GetMSReportsMethodSectionFromKMSFile(dataFile, section) || !section[0]) return false;
  format->assign(r::kReportFormatSize, 0);
  // One stored that could not be read gives no page on the defaults.
  const int32_t stored = ReadReportFormatEx(dataFile, section, format->data());
  return stored > 0 || (stored == 0 && ResetReportFormat(format->data()));
}

// Lower-cases byte by byte. The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The compound content: step, header, table (and for targets the method
// record), then the table the format's selector picks. 1 written, 0 no such
// compound, -1 a read failed.
int32_t WriteCompound(CReportOutput& out, Kind kind, STRUCT_WORK_FILE* wf, const std::vector<uint8_t>& format,
                      int16_t index, bool textOnly) {
  // Scratch records sized for their readers. The compound and standard buffers stay zero-filled
  // when they are not read.
  std::vector<uint8_t> step(r::kResultStepSize), header(r::kResultsHeaderSize), table(r::kGlobalTableSize),
      compound(r::kCompoundRecordSize), standard(r::kResultStepSize);
  // A negative index means no compound: 0 is returned before anything is read.
  if (index < 0) return 0;
  const int32_t read = RPTS_ReadResultStepEx(wf->filePath, uint16_t(index), step.data());
  // The step reader's 0 (no such step) or negative (failure) passes straight back to the caller.
  if (read <= 0) return read;
  if (RPTS_ReadResultsEx(wf->filePath, header.data()) <= 0 || KELT_ReadGlobalTableEx(wf, table.data()) <= 0) return -1;
  // Only targets read a method compound record. For unknowns the compound buffer stays zeroed and
  // is never passed on.
  if (kind == Kind::Target && RPTS_ReadCompoundRecordEx(wf, step.data(), compound.data()) <= 0) return -1;
  // A step whose peak type has bit 0x100 set is treated as a standard itself. No standard is
  // looked up for it, so readStandard stays 0.
  const bool isStandard = r::FieldAt<uint16_t>(step.data(), r::step::kPeakType) & 0x100;
  const int32_t readStandard = isStandard ? 0 : RPTS_ReadISResultStepEx(wf->filePath, step.data(), standard.data());
  if (readStandard < 0) return -1;  // a standard not read is no compound without one
  const bool haveStandard = readStandard > 0;
  // Decimals come from the format's amount-format field, clamped to 0..6. A stored 9 gives 6, and
  // a stored -1 gives 0.
  const uint16_t decimals = uint16_t(std::clamp<int16_t>(r::FieldAt<int16_t>(format.data(), kLayoutOption), 0, 6));
  // A null standard pointer tells every writer below that the compound has no standard.
  const void* s = haveStandard ? standard.data() : nullptr;
  // The compound detail table, as the compound pages write it.
  auto details = [&](uint32_t columnsAt, const void* method) {
    RPTS_WriteCompoundDetailTable(&out, wf, format.data() + columnsAt, step.data(), s, header.data(), method,
                                  table.data(), uint16_t(index), int16_t(decimals), kLeft);
  };
  if (kind == Kind::Unidentified) {
    // Unknown pages: selector 0 writes the unknown criteria, and 1 writes the unknown detail
    // columns with no method record. Any other value adds nothing beyond the file info.
    switch (r::FieldAt<int16_t>(format.data(), kUnknownSelector)) {
      case 0:
        RPTS_WriteUnknownCriteria(&out, wf, header.data(), uint16_t(index), step.data(), table.data(), decimals,
                                  uint16_t(kLeft));
        break;
      case 1:
        details(kUnknownDetails, nullptr);
        break;
      default:
        break;
    }
    // An unknown counts as written once its records are read, even when its selector wrote
    // nothing.
    return 1;
  }
  // Target pages: 0 writes the criteria, 1 the full criteria, 2 the qualifier ion ratios (on
  // text-only pages only), and 3 the detail columns with the method record. Other values write
  // nothing.
  switch (r::FieldAt<int16_t>(format.data(), kTargetSelector)) {
    case 0:
      RPTS_WriteTargetCriteria(&out, header.data(), index, step.data(), s, compound.data(), table.data(), wf,
                               decimals, uint16_t(kLeft));
      break;
    case 1:
      RPTS_WriteTargetCriteriaFull(&out, header.data(), index, step.data(), s, compound.data(), table.data(), wf,
                                   decimals, uint16_t(kLeft));
      break;
    case 2: {
      // On reports-file pages (textOnly false) selector 2 writes nothing, and the compound still
      // counts as written.
      if (!textOnly) break;
      std::vector<uint8_t> qualifier(1302);
      const int32_t number = r::FieldAt<int32_t>(step.data(), r::step::kCompoundNumber);
      const int32_t read = KELT_ReadMatchingQualifierEx(wf, number, qualifier.data());
      if (read < 0) return -1;  // qualifiers not read are no compound without any
      // No matching qualifier record, or one with no ions, leaves the page without ratio blocks
      // and still returns 1.
      if (read == 0 || r::FieldAt<int16_t>(qualifier.data(), offsetof(STRUCT_QUALIFIER_RECORD, ionCount)) <= 0)
        break;
      // One titled block: the label plus the step's name, cut to 60 characters, then the ion-ratio
      // row in the normal font and a line feed.
      auto block = [&](const std::vector<uint8_t>& st, const void* c, const char* label) {
        std::string title = std::string(label) + r::TextAt(st.data(), r::step::kName);
        RPTS_WriteSectionTitle(&out, uint16_t(kLeft), 1, title.substr(0, 60).c_str());
        out.SelectNormalFont();
        RPTS_RowQualIonRatios(&out, wf, st.data(), c, uint16_t(kLeft));
        out.NextLine();
      };
      // The standard's block comes before the analyte's. A standard whose compound record is
      // absent (0) is drawn with a null compound.
      if (haveStandard) {
        std::vector<uint8_t> standardCompound(r::kCompoundRecordSize);
        const int32_t c = RPTS_ReadCompoundRecordEx(wf, standard.data(), standardCompound.data());
        if (c < 0) return -1;  // a standard's compound not read is none
        block(standard, c > 0 ? standardCompound.data() : nullptr, "Internal Standard:  ");
      }
      block(step, compound.data(), "Analyte:  ");
      break;
    }
    case 3:
      details(kTargetDetails, compound.data());
      break;
    default:
      break;
  }
  return 1;
}

// Builds one page in memory with no reports file (null path) and returns the bits from EndPage,
// which the caller then owns. Every failure returns null and leaves the out-parameters untouched.
// They are written only when bits are returned.
HGLOBAL TextOnlyPage(Kind kind, const char* dataFile, STRUCT_REPORT_PREFS* prefs, int16_t index, int16_t* linesUsed,
                     int16_t* linesPerPage, int16_t* columns, const char* displayName, int16_t versionNumber,
                     int16_t versionCount) {
  try {
    if (!dataFile) return nullptr;
    std::vector<uint8_t> format;
    if (!ReadFormat(dataFile, &format)) return nullptr;
    std::unique_ptr<STRUCT_WORK_FILE, WorkFileFree> wf(MakeWorkFileStruct(dataFile, 0));
    if (!wf) return nullptr;
    CSinglePageOutput out(nullptr, prefs, kColumns, kLines, 2, REPORT_OUTPUT_PAGES);
    // Both Ok and a Page object are needed before anything is written.
    if (!out.Ok || !out.Page) return nullptr;
    if (displayName && displayName[0])
      std::snprintf(out.DisplayFileName, sizeof out.DisplayFileName, "%s", displayName);
    out.LabelColumn = kLeft;
    out.VersionNumber = uint16_t(versionNumber);
    out.VersionCount = uint16_t(versionCount);
    out.Line = 0;
    RPTS_WriteDataFileInfo(&out, wf.get(), format.data() + r::kCompoundOffset, format.data() + r::kGeneralOffset,
                           kLeft, kRight, 0);
    // A compound that could not be read is no page; one not there leaves the file's part alone.
    if (out.Ok && WriteCompound(out, kind, wf.get(), format, index, true) < 0) out.Ok = 0;
    // The work file is released before the page is ended, and nothing after this line uses it.
    wf.reset();
    // EndPage runs only when the page has a metafile DC. PageDC is then cleared so nothing later
    // draws through the ended page.
    HGLOBAL bits = out.Page->m_pMetaDC ? out.Page->EndPage() : nullptr;
    out.PageDC = nullptr;
    // Any failure other than an overflow frees the bits and returns null. An overflowed page is
    // kept, holding the lines that fit.
    if (!out.Ok && !out.PageOverflowed) {
      if (bits) GlobalFree(bits);
      return nullptr;
    }
    if (!bits) return nullptr;
    if (linesPerPage) *linesPerPage = kLines;
    if (columns) *columns = kColumns;
    if (linesUsed) *linesUsed = int16_t(std::min<int>(out.Line + 2, kLines));
    return bits;
  } catch (...) {
    return nullptr;
  }
}

// Message ids sent to the event-plot and spectrum controls, each with a print record asking the
// control to draw itself into the page DC.
constexpr UINT kOp2Print = WM_USER + 203;
constexpr UINT kSptPrint = WM_USER + 22;

// Appends one page to reportsFile: a bold header line, then for any index but -1 the file info and
// compound text, then the host's controls drawn into the rest of the page. Returns 1 only when
// Complete() reports success.
int32_t ReportFromControls(Kind kind, char* reportsFile, STRUCT_REPORT_PREFS* prefs, const char* dataFile,
                           int16_t index, HWND events, HWND spectrum, const char* displayName, int16_t versionNumber,
                           int16_t versionCount) {
  try {
    if (!dataFile || !reportsFile) return 0;
    std::vector<uint8_t> format;
    if (!ReadFormat(dataFile, &format)) return 0;
    std::unique_ptr<STRUCT_WORK_FILE, WorkFileFree> wf(MakeWorkFileStruct(dataFile, 0));
    if (!wf) return 0;
    bool made = false;
    // A non-empty name of a file not yet there is first created as a new reports file. made
    // records this so a later failure deletes the file rather than leaving it empty.
    if (reportsFile[0] && !FileExists(reportsFile)) {
      CRptsFileHandler maker(nullptr);
      if (!maker.MakeThisNewFile(reportsFile)) return 0;
      made = true;
    }
    CReportOutput out(reportsFile, prefs, kColumns, kLines, 2, REPORT_OUTPUT_PAGES);
    if (!out.Ok || !out.Page) {
      if (made) DeleteFileA(reportsFile);
      return 0;
    }
    if (displayName && displayName[0])
      std::snprintf(out.DisplayFileName, sizeof out.DisplayFileName, "%s", displayName);
    out.LabelColumn = kLeft;
    out.VersionNumber = uint16_t(versionNumber);
    out.VersionCount = uint16_t(versionCount);
    // The header names the display name when one was set, otherwise the data file path.
    const char* shown = out.DisplayFileName[0] ? out.DisplayFileName : dataFile;
    char cut[300] = {};
    // Index -1 heads the page with the file name alone, cut to 60 characters and lower-cased, and
    // writes no compound text. Index 4 of a target gives "Target Compound #5 from " plus the name
    // cut to 30.
    if (index == -1) {
      KELT_TruncateFileString(shown, 60, cut);
      std::snprintf(out.HeaderText[0], sizeof out.HeaderText[0], "%s", Lower(cut).c_str());
    } else {
      KELT_TruncateFilenameString(shown, 30, cut);
      std::snprintf(out.HeaderText[0], sizeof out.HeaderText[0], "%s #%d from %s",
                    kind == Kind::Target ? "Target Compound" : "Unidentified Compound", index + 1,
                    Lower(cut).c_str());
    }
    out.HeaderUsed[0] = 1;
    out.HeaderLine[0] = 1;
    out.HeaderColumn[0] = kLeft;
    out.HeaderFont[0] = kFontBold;
    out.FirstBodyLine = 3;
    out.WriteHeaderLines();
    if (index != -1) {
      RPTS_WriteDataFileInfo(&out, wf.get(), format.data() + r::kCompoundOffset, format.data() + r::kGeneralOffset,
                             kLeft, kRight, 0);
      // Here a compound not found (0) also turns the output off, unlike TextOnlyPage, which keeps
      // the file part.
      if (out.Ok && WriteCompound(out, kind, wf.get(), format, index, false) <= 0) out.Ok = 0;
    }
    wf.reset();
    // The controls draw only when the text succeeded and a DC exists. They fill the page from the
    // current line down to the fixed bottom coordinate.
    if (out.Ok && out.PageDC) {
      out.SelectSmallFont();
      const int16_t top = out.Page->LineToY(out.Line), bottom = 32267;
      const int16_t left = out.Page->ColumnToX(kLeft), right = out.Page->ColumnToX(kRight);
      int16_t chroTop = top;
      // With a live spectrum and an events handle, the spectrum takes the upper half and the event
      // plot starts at middle. With top 1000, middle is 1000 + (32267 - 1000) / 2 = 16633.
      // Otherwise the spectrum takes the whole height.
      if (spectrum && IsWindow(spectrum)) {
        const int16_t middle = int16_t(top + (bottom - top) / 2);
        STRUCT_CCSPT_PRINT p{};
        p.dc = out.PageDC;
        p.left = left;
        p.top = top;
        p.right = right;
        p.bottom = events ? middle : bottom;
        p.charWidth = out.CharWidth;
        p.charHeight = out.CharHeight;
        SendMessageA(spectrum, kSptPrint, 0, reinterpret_cast<LPARAM>(&p));
        if (events) chroTop = middle;
      }
      // chroTop is moved to middle only when a live spectrum was drawn above; otherwise the event
      // plot starts at the current line.
      if (events && IsWindow(events)) {
        // The control's own print record: it answers in the sizes and scales at its end.
        auto p = std::make_unique<STRUCT_OPLOT_PRINT_PLOT>();
        // The whole record is zeroed first, so every field not set below reaches the control as 0.
        std::memset(static_cast<void*>(p.get()), 0, sizeof *p);
        p->dc = out.PageDC;
        p->left = left;
        p->bottom = bottom;
        p->right = right;
        p->top = chroTop;
        p->charWidth = out.CharWidth;
        p->charHeight = out.CharHeight;
        p->markers = spectrum ? 1 : 0;  // a spectrum stands above: its markers are drawn
        SendMessageA(events, kOp2Print, 0, reinterpret_cast<LPARAM>(p.get()));
      }
    }
    // The page is ended even after a failure. A newly made file is deleted when no page got stored
    // in it.
    out.EndPage();
    const int32_t stored = out.HasPages() ? 1 : 0;
    if (made && !stored) DeleteFileA(reportsFile);
    // The result rests on Complete(), not on whether a page was stored.
    return out.Complete() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

HGLOBAL RPTS_MakeUNIDTextOnlyPage(const char* dataFile, STRUCT_REPORT_PREFS* prefs, int16_t index, int16_t* linesUsed,
                                  int16_t* linesPerPage, int16_t* columns, const char* displayName,
                                  int16_t versionNumber, int16_t versionCount) {
  return TextOnlyPage(Kind::Unidentified, dataFile, prefs, index, linesUsed, linesPerPage, columns, displayName,
                      versionNumber, versionCount);
}

HGLOBAL RPTS_MakeTargetTextOnlyPage(const char* dataFile, STRUCT_REPORT_PREFS* prefs, int16_t index,
                                    int16_t* linesUsed, int16_t* linesPerPage, int16_t* columns,
                                    const char* displayName, int16_t versionNumber, int16_t versionCount) {
  return TextOnlyPage(Kind::Target, dataFile, prefs, index, linesUsed, linesPerPage, columns, displayName,
                      versionNumber, versionCount);
}

int32_t RPTS_MakeUNIDReportFromControls(char* reportsFile, STRUCT_REPORT_PREFS* prefs, const char* dataFile,
                                        int16_t index, HWND events, HWND spectrum, const char* displayName,
                                        int16_t versionNumber, int16_t versionCount) {
  return ReportFromControls(Kind::Unidentified, reportsFile, prefs, dataFile, index, events, spectrum, displayName,
                            versionNumber, versionCount);
}

int32_t RPTS_MakeTargetReportFromControls(char* reportsFile, STRUCT_REPORT_PREFS* prefs, const char* dataFile,
                                          int16_t index, HWND events, HWND spectrum, const char* displayName,
                                          int16_t versionNumber, int16_t versionCount) {
  return ReportFromControls(Kind::Target, reportsFile, prefs, dataFile, index, events, spectrum, displayName,
                            versionNumber, versionCount);
}
