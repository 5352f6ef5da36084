// Checks of the host's command line and root, and the reasons it reports.
#include "command_line.h"


#include <algorithm>
#include <cstring>
#include <vector>

#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_host_text.h"
#include "win/win_paths.h"

namespace host {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return win::paths::CurrentFolder();
  if (slash == 0) return path.substr(0, 1);
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool g_verbose = false;

// Whether every byte of a section reads: a record that cannot be made of
// data that read whole is made of damaged data.
bool SectionReadsWhole(const std::string& path, const char* name) {
  HSECTION s = OpenSectionReadOnly(path.c_str(), name, nullptr);
  if (!s) return false;
  const uint32_t size = GetSectionSize(s);
  std::vector<char> block(65536);
  uint32_t done = 0;
  while (done < size) {
    const uint32_t want = std::min<uint32_t>(size - done, uint32_t(block.size()));
    if (ReadSection(s, block.data(), want) != want) break;
    done += want;
  }
  CloseReadSection(s);
  return done == size;
}

// The longest name a folder holds.
constexpr size_t kLongestName = 255;

}  // namespace

bool Verbose() { return g_verbose; }
void SetVerbose(bool on) { g_verbose = on; }

bool RootUsable(std::string* why) {
  const std::string root = win::paths::Root();
  const std::string program = win::paths::ProgramFolder(), temp = win::paths::TempFolder();
  for (const std::string& folder : {program, win::paths::SettingsFolder(), temp}) {
    if (!IsFolder(GetFileAttributesA(folder.c_str()))) {
      *why = "the workstation root " + root + " (KELT_ROOT) cannot be used: its folder " + folder +
             " cannot be made there";
      return false;
    }
  }
  // A file made and removed in the temporary folder.
  char probe[MAX_PATH + 1] = {};
  if (!GetTempFileNameA(temp.c_str(), "kh", 0, probe) || GetFileAttributesA(probe) == INVALID_FILE_ATTRIBUTES) {
    *why = "the workstation root " + root + " (KELT_ROOT) cannot be used: no file can be written in it";
    return false;
  }
  DeleteFileA(probe);
  return true;
}

bool ParseSeed(const char* text, uint32_t* seed) {
  if (!text || !*text || std::strlen(text) > 10) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + uint64_t(*p - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  *seed = uint32_t(v);
  return true;
}

bool UsablePath(const std::string& path, std::string* why) {
  if (path.empty()) {
    *why = "no path given";
    return false;
  }
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      *why = "the path holds a control character";
      return false;
    }
  const std::string full = path[0] == '/' ? path : win::paths::FullPath(path);
  if (full.size() >= MAX_PATH) {
    *why = "the path is too long (" + std::to_string(full.size()) + " characters in full, at most " +
           std::to_string(MAX_PATH - 1) + ")";
    return false;
  }
  const std::string name = full.substr(full.find_last_of("\\/") + 1);
  if (name.empty()) {
    *why = "the path names a folder, not a file";
    return false;
  }
  if (path[0] == '/') win::paths::AllowHostPath(win::paths::HostText(path));
  return true;
}

std::string WorkstationArgument(const char* argument) {
  return argument ? win::paths::WorkstationText(argument) : std::string();
}

std::string Shown(const std::string& workstationText) { return win::paths::HostText(workstationText); }

std::string WriteRefusal(const std::string& path) {
  const std::string folder = FolderOf(path);
  const DWORD folderAttributes = GetFileAttributesA(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES) return "the folder " + folder + " does not exist";
  if (!IsFolder(folderAttributes)) return folder + " is a file, not a folder";
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (IsFolder(attributes)) return "it is a folder";
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return "the file is read-only";
  if (folderAttributes & FILE_ATTRIBUTE_READONLY) return "the folder " + folder + " is read-only";
  if (path.size() - path.find_last_of("\\/") - 1 > kLongestName) return "the name is too long";
  // The write itself may have been refused below a call that reports
  // another error once it gives up (a sectioned file's store).
  if (win::files::LastWriteError() == ERROR_DISK_FULL) return "the disk is full";
  return {};
}

std::string WhyNotWritten(const std::string& path, DWORD error) {
  // What the write returned, where it tells more than the file's state.
  switch (error) {
    case ERROR_DISK_FULL:
      return "the disk is full";
    case ERROR_FILENAME_EXCED_RANGE:
      return "the name is too long";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "the file is in use";
    default:
      break;
  }
  const std::string refusal = WriteRefusal(path);
  if (!refusal.empty()) return refusal;
  const std::string folder = FolderOf(path);
  switch (error) {
    case ERROR_SUCCESS:
      return "it could not be written";
    case ERROR_ACCESS_DENIED:
      return "access is denied";
    case ERROR_WRITE_FAULT:
      return "the data could not be stored";
    case ERROR_PATH_NOT_FOUND:
      return "the folder " + folder + " does not exist";
    default:
      return "the system refused it (error " + std::to_string(error) + ")";
  }
}

std::string WhyRefused(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const std::string folder = FolderOf(path);
    return IsFolder(GetFileAttributesA(folder.c_str())) ? "no such file" : "the folder " + folder + " does not exist";
  }
  if (IsFolder(attributes)) return "it is a folder";
  uint8_t start[16];
  uint64_t size = 0;
  if (ReadFileStart(path.c_str(), start, sizeof start, &size) < 0) return kCannotBeRead;
  if (size == 0) return "not a data file (it is empty)";
  uint16_t format = 0;
  SetLastError(ERROR_SUCCESS);
  const int32_t type = GetSectionFileType(path.c_str(), &format);
  // A head that could not be read is no file of another kind.
  if (type < 0 && GetLastError() == ERROR_READ_FAULT) return kCannotBeRead;
  if (type == SECTION_FILE_TYPE_METHOD) return "not a data file (a method)";
  if (type == SECTION_FILE_TYPE_REPORTS) return "not a data file (a reports file)";
  if (type >= 0) {
    SetLastError(ERROR_SUCCESS);
    HSECTION list = OpenSectionList(path.c_str(), nullptr);
    // A listing whose read failed says nothing of the file's state.
    if (!list) return GetLastError() == ERROR_READ_FAULT ? kCannotBeRead : "damaged: a sectioned file whose sections cannot be read";
    CloseReadSection(list);
    const int32_t data = KELT_DataSectionThere(path.c_str());
    if (data < 0) return kCannotBeRead;
    if (data == 0) return "not a data file (a sectioned file of type " + std::to_string(type) + ")";
  }
  // Asked after the refusal: data that read whole now were refused for a
  // read or a look that failed then, not for damage.
  STRUCT_WORK_FILE* wf = nullptr;
  const int32_t made = MakeWorkFileStructRead(path.c_str(), 0, &wf);
  if (made > 0) FreeWorkFileStruct(wf);
  if (type >= 0) {
    if (made > 0) return kCouldNotBeRead;
    const char* section = SectionThere(path.c_str(), "MSData") > 0 ? "MSData" : "Detector";
    return SectionReadsWhole(path, section) ? "damaged: its data cannot be read" : kCannotBeRead;
  }
  // A raw MS file whose header reads but whose scans do not.
  if (made > 0) return "damaged: its data cannot be read";
  return made < 0 && SectionedFileStart(path.c_str()) < 0 ? kCannotBeRead : "not a data file";
}

std::string WhyNoDataFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || IsFolder(attributes)) return WhyRefused(path);
  uint16_t format = 0;
  const int32_t type = GetSectionFileType(path.c_str(), &format);
  if (type >= 0 && type != SECTION_FILE_TYPE_METHOD && type != SECTION_FILE_TYPE_REPORTS) {
    // A look that cannot tell is no answer either way: said, never taken
    // as a file without data.
    const int32_t data = KELT_DataSectionThere(path.c_str());
    if (data > 0) return {};
    if (data < 0) {
      // Why, as precisely as the file tells: damaged, or cannot be read.
      const std::string why = WhyRefused(path);
      return why.empty() ? kCannotBeRead : why;
    }
  }
  if (type < 0)
    if (STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0)) {
      FreeWorkFileStruct(wf);
      return {};
    }
  return WhyRefused(path);
}

std::string WhyNotMethod(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const std::string folder = FolderOf(path);
    return IsFolder(GetFileAttributesA(folder.c_str())) ? "no such file" : "the folder " + folder + " does not exist";
  }
  if (IsFolder(attributes)) return "it is a folder";
  uint16_t format = 0;
  SetLastError(ERROR_SUCCESS);
  const int32_t type = GetSectionFileType(path.c_str(), &format);
  if (type < 0 && GetLastError() == ERROR_READ_FAULT) return kCannotBeRead;
  if (type == SECTION_FILE_TYPE_METHOD) return {};
  if (type == SECTION_FILE_TYPE_REPORTS) return "not a method (a reports file)";
  if (type >= 0) return WhyNoDataFile(path).empty() ? "not a method (a data file)" : "not a method";
  return "not a method";
}

}  // namespace host
