// Small data-file helpers, the help call and the control-word check.
#include "common/data_file_utils.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/library_state.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_user.h"

namespace {

// The sectioned-file type that KELT_MethodFileTypeThere checks for.
constexpr int32_t kMethodFileType = 666;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A maxLength below 3 is raised to 3. A longer text keeps its last max - 3 characters behind
// "...", and the result is lower-cased only after the cut. For example, "C:\Data\Run01.dat" with
// maxLength 10 gives "...n01.dat". The buffer must hold max + 1 bytes.
char* Truncate(const std::string& text, int16_t maxLength, char* buffer) {
  if (!buffer) return buffer;
  const size_t max = maxLength < 3 ? 3 : static_cast<size_t>(maxLength);
  std::string shown = text.size() <= max ? text : "..." + text.substr(text.size() - (max - 3));
  shown = Lower(shown);
  std::memcpy(buffer, shown.c_str(), shown.size() + 1);
  return buffer;
}

}  // namespace

// Both section names are built into 80-byte buffers; if either cannot be built, the answer is 0.
int32_t KELT_IsDataHandlingMethodOnFileEx(const char* path, uint16_t moduleId, uint16_t moduleAddress) {
  if (!path || !*path) return 0;
  char global[80] = {}, peaks[80] = {};
  if (!BuildDHSectionName(global, "GlobalParams", moduleId, moduleAddress, "1") ||
      !BuildDHSectionName(peaks, "PeakTable", moduleId, moduleAddress, "1"))
    return 0;
  // Either table surely missing is no method; one that cannot be looked
  // for leaves the answer open.
  const int32_t haveGlobal = SectionThere(path, global);
  // A table that is certainly missing ends the test at once, so the second look is only made when
  // the first did not answer 0.
  if (haveGlobal == 0) return 0;
  const int32_t havePeaks = SectionThere(path, peaks);
  if (havePeaks == 0) return 0;
  // -1 is returned only when neither look gave 0 and at least one could not tell.
  return haveGlobal < 0 || havePeaks < 0 ? -1 : 1;
}

BOOL KELT_IsDataHandlingMethodOnFile(const char* path, uint16_t moduleId, uint16_t moduleAddress) {
  return KELT_IsDataHandlingMethodOnFileEx(path, moduleId, moduleAddress) > 0 ? TRUE : FALSE;
}

// A path that is null, empty or not present gives 0 without reading anything. A type of -1 from
// GetSectionFileType means the head was not read.
int32_t KELT_SectionFileOfTypeThere(const char* path, int32_t fileType) {
  if (!path || !*path || !FileExists(path)) return 0;
  const int32_t type = GetSectionFileType(path, nullptr);
  if (type != -1) return type == fileType ? 1 : 0;
  // No head read: a file that is no sectioned file is none; one that is,
  // or whose start cannot be read, may be.
  return SectionedFileStart(path) == 0 ? 0 : -1;
}

int32_t KELT_MethodFileTypeThere(const char* path) { return KELT_SectionFileOfTypeThere(path, kMethodFileType); }

int32_t KELT_IsMethodFileEx(const char* path, uint16_t moduleId, uint16_t moduleAddress) {
  const int32_t method = KELT_MethodFileTypeThere(path);
  // 0 and -1 pass through unchanged, so the tables are only opened on a file already known to be
  // of the method type.
  if (method <= 0) return method;
  // Opening the tables lets the record library bring them up to date; whether they open does not matter.
  if (HDHTABLE t = OpenGlobalTable(path, moduleId, moduleAddress, "1")) CloseReadSection(static_cast<HSECTION>(t));
  if (HDHTABLE t = OpenDHTable(path, moduleId, moduleAddress, "1")) CloseReadSection(static_cast<HSECTION>(t));
  return KELT_IsDataHandlingMethodOnFileEx(path, moduleId, moduleAddress);
}

BOOL KELT_IsMethodFile(const char* path, uint16_t moduleId, uint16_t moduleAddress) {
  return KELT_IsMethodFileEx(path, moduleId, moduleAddress) > 0 ? TRUE : FALSE;
}

// Existence is judged by opening the file for reading while sharing reads and writes. A file that
// is there but cannot be opened this way also gives FALSE.
BOOL KELT_DoesFileExist(const char* path) {
  if (!path || !*path) return FALSE;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  CloseReadHandle(h);
  return TRUE;
}

// The outputs are cleared first, so every failure leaves zeros and an empty channel. The format
// skips leading blanks and the base name up to the first dot. It then reads two hexadecimal fields
// of at most four digits and a channel of up to 63 non-blank characters. For example,
// "Trace.1A.2.A" gives id 0x1A, address 2 and channel "A". All three fields are required.
BOOL KELT_FromSectionGetModuleIDAddressChannel(const char* section, uint16_t* moduleId, uint16_t* moduleAddress,
                                               char* channel) {
  if (moduleId) *moduleId = 0;
  if (moduleAddress) *moduleAddress = 0;
  if (channel) channel[0] = 0;
  if (!section) return FALSE;
  // The base name is skipped rather than stored: no length limit to overflow.
  char rest[64] = {};
  unsigned short id = 0, address = 0;
  if (std::sscanf(section, " %*[^.].%4hx.%4hx.%63s", &id, &address, rest) != 3) return FALSE;
  if (moduleId) *moduleId = id;
  if (moduleAddress) *moduleAddress = address;
  if (channel) std::strcpy(channel, rest);
  return TRUE;
}

// Because the shared parse needs all three fields, a section name with no channel part gives FALSE
// here too.
BOOL KELT_FromSectionGetModuleIDAndAddress(const char* section, uint16_t* moduleId, uint16_t* moduleAddress) {
  return KELT_FromSectionGetModuleIDAddressChannel(section, moduleId, moduleAddress, nullptr);
}

char* KELT_TruncateFileString(const char* path, int16_t maxLength, char* buffer) {
  if (!buffer) return buffer;
  buffer[0] = 0;
  if (!path) return buffer;
  // At most 4096 characters of the path are looked at.
  return Truncate(std::string(path, strnlen(path, 4096)), maxLength, buffer);
}

char* KELT_TruncateFilenameString(const char* path, int16_t maxLength, char* buffer) {
  if (!buffer) return buffer;
  buffer[0] = 0;
  if (!path) return buffer;
  std::string name(path, strnlen(path, 4096));
  // Keeps what follows the last backslash, slash or colon: "C:\Data\Run01.dat" becomes
  // "Run01.dat".
  const size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  return Truncate(name, maxLength, buffer);
}

BOOL KELT_ShowHelpTopic(uint32_t context, uint32_t command) {
  return ShowHelp(GetActiveWindow(), kelt::lib::HelpFilePath(), context, command);
}

unsigned int CheckFloatingPointControl(unsigned int expected, const char* driverName) {
  // A mask of 0 reads the control word without changing it.
  const unsigned int current = _control87(0, 0);
  if (current == expected) return current;
  std::string text;
  // The message names the driver when one is given and uses general wording otherwise; both forms
  // show the expected and the current word.
  if (driverName && *driverName) {
    text = win::crt::FormatString(
        "The printer driver\n\n%s\n\nmodified the floating point control word\nfrom 0x%x to 0x%x and did not "
        "restore it.\n\nThis can lead to inaccurate results in all\ncalculations.\n\nPlease contact your printer "
        "manufacturer\nto correct the problem.",
        driverName, expected, current);
  } else {
    text = win::crt::FormatString(
        "A printer driver modified the\nfloating point control word from 0x%x\nto 0x%x and did not restore "
        "it.\n\nThis can lead to inaccurate results in all\ncalculations.\n\nPlease contact your printer "
        "manufacturer\nto correct the problem.",
        expected, current);
  }
  // The expected word is written back only after the user has closed the box.
  const int answer =
      MessageBoxA(GetActiveWindow(), text.c_str(), "Important Information", MB_OK | MB_ICONINFORMATION);
  // Put the word back so later calculations are not spoiled.
  _control87(expected, 0xFFFFFFFFu);
  return static_cast<unsigned int>(answer);
}
