// The calibration-block report as a separated text file.
#include "reportmakers/cal_block_report_files.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "common/data_file_utils.h"
#include "holbrin/holbrin.h"
#include "reportpages/export_file_choice.h"

// Writes the calibration-block report of sourceFile as separated text. When outputPath is empty it
// first lets the user choose a file, proposing displayName (or sourceFile) with the "-MS-CBK"
// suffix and the kind the format's stored output format names. Gives 0 on a null argument, a
// failed format read, a cancelled choice, an unreadable section or any exception, otherwise the
// writer's own result.
int32_t RPTS_Ex_MakeCalBlockReportsASCIIFile(const char* formatFile, const char* formatSection,
                                             const char* sourceFile, char* outputPath, const char* displayName) {
  try {
    if (!sourceFile || !outputPath || !formatSection) return 0;
    char extension[16] = {};
    bool chosen = false;
    // A caller that already filled outputPath gets no choice: the path is used as it stands and no
    // extension is passed on.
    if (!outputPath[0]) {
      // The file kind follows the format's output format when it can be read.
      int16_t kind = EXPORT_KIND_TEXT;
      std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT), 0);
      const int32_t stored = formatFile ? ReadReportFormatEx(formatFile, formatSection, format.data()) : 0;
      // A negative read is a failure. A zero read, or no format file at all, keeps the plain text
      // kind.
      if (stored < 0) return 0;  // no file proposed as another kind
      if (stored > 0) {
        int16_t output = 0;
        // The field is copied out of the byte buffer rather than read through a cast, so the
        // buffer needs no alignment.
        std::memcpy(&output, format.data() + offsetof(STRUCT_REPORT_FORMAT, exportKind), sizeof output);
        kind = kelt::pages::ExportKindOfOutputFormat(output);
      }
      const char* proposed = displayName && displayName[0] ? displayName : sourceFile;
      if (!kelt::pages::SelectExportFile(nullptr, kind, outputPath, proposed, "-MS-CBK", extension)) return 0;
      chosen = true;
    }
    uint16_t id = 0, address = 0;
    // The writer needs the module ID and address that the section name encodes; a name that cannot
    // be decoded ends the call with 0.
    if (!KELT_FromSectionGetModuleIDAndAddress(formatSection, &id, &address)) return 0;
    // The chosen extension reaches the writer only when this call made the choice and the dialog
    // returned one.
    return WriteCalibrationBlockText(sourceFile, "1", id, address, formatFile, formatSection, outputPath, 1, 0, 1,
                                     chosen && extension[0] ? extension : nullptr, displayName);
  } catch (...) {
    return 0;
  }
}

// The same report without a display name, so a proposed file name comes from sourceFile.
int32_t RPTS_MakeCalBlockReportsASCIIFile(const char* formatFile, const char* formatSection, const char* sourceFile,
                                          char* outputPath) {
  return RPTS_Ex_MakeCalBlockReportsASCIIFile(formatFile, formatSection, sourceFile, outputPath, nullptr);
}
