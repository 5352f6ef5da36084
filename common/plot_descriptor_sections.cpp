// Descriptor arrays kept in the data file's descriptor sections, and the
// saving of user plot descriptors into one or many data files.
//
// Section layout: i16 n; n x (u32 offset, u32 size) from the start of the
// section; the descriptors' byte images. An empty array is no section.
#include <cstring>
#include <string>
#include <vector>

#include "common/file_finder.h"
#include "common/list_text_helpers.h"
#include "common/plot_descriptors.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "pomsel/pomsel.h"
#include "win/win_kernel.h"

namespace {

constexpr uint32_t kHeadBlock = 1610;  // count and 201 directory entries
constexpr int kHeadEntries = 200;
constexpr uint32_t kDirEntry = 8;
const char kAuditCreated[] = "Created Run Audit Trail";
const char kAuditChanged[] = "User Plot Descriptions Changed";

uint32_t U32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Frees a block and its descriptors on every path out.
struct ArrayGuard {
  STRUCT_PD_ARRAY* array = nullptr;
  ~ArrayGuard() { PD_FreePDArray(array); }
  STRUCT_PD_ARRAY* Release() {
    STRUCT_PD_ARRAY* a = array;
    array = nullptr;
    return a;
  }
};

struct BlockGuard {
  void* block = nullptr;
  ~BlockGuard() {
    if (block) FreeBlock(block);
  }
};

struct SectionGuard {
  HSECTION section = nullptr;
  ~SectionGuard() {
    if (section) CloseReadSection(section);
  }
};

// The descriptor behind a stored image is whole: its embedded count needs no
// more than the stored size. A longer image (room kept by another writer) is
// read as it is; the descriptor simply ignores the rest.
bool ImageIsWhole(const uint8_t* image, uint32_t size) {
  if (size < sizeof(STRUCT_PLOT_DESCRIPTOR)) return false;
  const uint16_t n = static_cast<uint16_t>(image[PD_HEAD_SIZE] | image[PD_HEAD_SIZE + 1] << 8);
  return PlotDescriptorSize(n) <= size;
}

// The audit entry of a changed section; false when it cannot be written.
bool WriteAudit(const char* path, const char* section) {
  if (!IsSecurityEnabled()) return true;
  if (!AuditTrailExists(path)) {
    char info[AUDIT_INFO_TEXT_SIZE] = "";
    FillAuditTrailInfo(info, sizeof info);
    char user[AUDIT_USER_NAME_SIZE] = "";
    GetCurrentUserName(user);
    if (CreateAuditTrail(path, user, kAuditCreated, info) != AUDIT_OK) return false;
  }
  return NoteAuditSection(path, section) == AUDIT_OK && AddAuditTrailEntry(path, kAuditChanged) == AUDIT_OK;
}

// The descriptors of an array in order, each checked against its block.
bool Collect(const STRUCT_PD_ARRAY* array, std::vector<const STRUCT_PLOT_DESCRIPTOR*>* out) {
  if (array->count < 0) return false;
  for (int i = 0; i < array->count; ++i) {
    const STRUCT_PLOT_DESCRIPTOR* pd = array->pds[i];
    if (!pd || GetBlockSize(pd) < PlotDescriptorSize(pd)) return false;
    out->push_back(pd);
  }
  return true;
}

// The section and its audit entry are one change of the file: a change the
// audit trail cannot record is not made.
BOOL WriteArray(const char* path, const STRUCT_PD_ARRAY* array, const char* name) {
  std::vector<const STRUCT_PLOT_DESCRIPTOR*> pds;
  if (array && !Collect(array, &pds)) return FALSE;
  orvik::FileChange change(path);
  if (!change.held()) return FALSE;
  if (pds.empty()) {
    if (!DeleteSection(path, name) && SectionThere(path, name) != 0) return FALSE;
    return WriteAudit(path, name) && change.Commit() ? TRUE : FALSE;
  }
  const uint32_t n = static_cast<uint32_t>(pds.size());
  const uint32_t dirBytes = 2 + kDirEntry * n;
  BlockGuard dir{AllocBlock(dirBytes + PD_SLACK_BYTES)};
  if (!dir.block) return FALSE;
  auto* d = static_cast<uint8_t*>(dir.block);
  d[0] = static_cast<uint8_t>(n);
  d[1] = static_cast<uint8_t>(n >> 8);
  uint64_t offset = dirBytes;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t size = PlotDescriptorSize(pds[i]);
    if (offset > UINT32_MAX) return FALSE;
    PutU32(d + 2 + kDirEntry * i, static_cast<uint32_t>(offset));
    PutU32(d + 6 + kDirEntry * i, size);
    offset += size;
  }
  HSECTION s = CreateSection(path, name, nullptr);
  if (!s) return FALSE;
  bool whole = WriteSection(s, d, dirBytes) == dirBytes;
  for (uint32_t i = 0; whole && i < n; ++i) {
    const uint32_t size = PlotDescriptorSize(pds[i]);
    whole = WriteSection(s, pds[i], size) == size;
  }
  // A short section is abandoned with the change: the old one stays.
  const bool closed = CloseSection(s) != FALSE;
  return whole && closed && WriteAudit(path, name) && change.Commit() ? TRUE : FALSE;
}

STRUCT_PD_ARRAY* ReadArray(const char* path, int16_t kind, const char* name) {
  SectionGuard section{OpenSectionReadOnly(path, name, nullptr)};
  if (!section.section) return nullptr;
  const uint32_t length = SeekSection(section.section, 0, 2);
  if (length == 0xFFFFFFFFu) return nullptr;
  BlockGuard head{AllocBlock(kHeadBlock)};
  if (!head.block) return nullptr;
  const uint32_t headBytes = length < kHeadBlock ? length : kHeadBlock;
  if (SeekSection(section.section, 0, 0) != 0) return nullptr;
  if (headBytes > 0 && ReadSection(section.section, head.block, headBytes) != headBytes) return nullptr;
  if (length > 0 && length < 2) return nullptr;
  const auto* h = static_cast<const uint8_t*>(head.block);
  const int16_t count = static_cast<int16_t>(h[0] | h[1] << 8);
  if (count < 0) return nullptr;
  const uint64_t dirBytes = 2 + static_cast<uint64_t>(kDirEntry) * static_cast<uint32_t>(count);
  if (dirBytes > length && length > 0) return nullptr;
  BlockGuard directory;
  const uint8_t* dir = h;
  if (count > kHeadEntries) {
    // The head block holds 201 entries: read the whole directory again.
    const uint32_t bytes = static_cast<uint32_t>(count) * kDirEntry + 10;
    directory.block = AllocBlock(bytes);
    if (!directory.block) return nullptr;
    const uint32_t want = static_cast<uint32_t>(dirBytes);
    if (SeekSection(section.section, 0, 0) != 0 || ReadSection(section.section, directory.block, want) != want)
      return nullptr;
    dir = static_cast<const uint8_t*>(directory.block);
  }
  ArrayGuard out{static_cast<STRUCT_PD_ARRAY*>(AllocBlock(PDArrayBytes(static_cast<uint32_t>(count))))};
  if (!out.array) return nullptr;
  out.array->kind = kind;
  for (int i = 0; i < count; ++i) {
    const uint32_t offset = U32At(dir + 2 + kDirEntry * i);
    const uint32_t size = U32At(dir + 6 + kDirEntry * i);
    // Entries pointing outside the section, or at an image too short for
    // its own count, make the section damaged.
    if (static_cast<uint64_t>(offset) + size > length || offset < dirBytes) return nullptr;
    if (size < sizeof(STRUCT_PLOT_DESCRIPTOR) || size > length) return nullptr;
    auto* pd = static_cast<STRUCT_PLOT_DESCRIPTOR*>(AllocBlock(size + PD_SLACK_BYTES));
    if (!pd) return nullptr;
    out.array->pds[out.array->count++] = pd;
    if (!SeekSectionTo(section.section, offset)) return nullptr;
    if (ReadSection(section.section, pd, size) != size) return nullptr;
    if (!ImageIsWhole(reinterpret_cast<const uint8_t*>(pd), size)) return nullptr;
  }
  return out.Release();
}

enum class Fit { kYes, kNo, kFailed };

// Whether pd is to be saved into the data file; kFailed when the file is
// there and what decides it could not be read. A write-protected file
// keeps its own plots.
Fit FitsDataFile(const char* dataPath, const STRUCT_PLOT_DESCRIPTOR* pd) {
  // A listed file that is gone is none to save into.
  if (!FileExists(dataPath)) return Fit::kNo;
  const DWORD attributes = GetFileAttributesA(dataPath);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return Fit::kNo;
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(dataPath, 0);
  if (!wf) return Fit::kFailed;
  Fit fit = Fit::kFailed;
  if (STRUCT_ALL_PDS* all = PD_CreateAllPDs(wf)) {
    fit = PD_Is_lpPD_ValidWith_lpWF(pd, wf, all) ? Fit::kYes : Fit::kNo;
    PD_FreeAllPDs(all);
  }
  FreeWorkFileStruct(wf);
  return fit;
}

// Saves pd into each of the data files it fits: TRUE when one at least took
// it and none failed. Every file is read before any is written: one that
// cannot be read fails the save with none changed, never taken as a file
// the plot does not fit.
BOOL SaveIntoFittingFiles(const std::vector<std::string>& paths, const STRUCT_PLOT_DESCRIPTOR* pd) {
  std::vector<const std::string*> fitting;
  for (const std::string& path : paths) {
    const Fit fit = FitsDataFile(path.c_str(), pd);
    if (fit == Fit::kFailed) return FALSE;
    if (fit == Fit::kYes) fitting.push_back(&path);
  }
  for (const std::string* path : fitting)
    if (!PD_SaveUserPD_DataFile(path->c_str(), pd)) return FALSE;
  return fitting.empty() ? FALSE : TRUE;
}

// Whether two descriptors are one plot: the same bytes.
bool SamePD(const STRUCT_PLOT_DESCRIPTOR* a, const STRUCT_PLOT_DESCRIPTOR* b) {
  const uint32_t size = PlotDescriptorSize(a);
  return size == PlotDescriptorSize(b) && std::memcmp(a, b, size) == 0;
}

// Takes the plot out of the file's user plots as they stand now, under the
// file's claim, so that plots another program saved since the caller read
// the list stay. 1 when the file no longer holds the plot (taken out now,
// or gone meanwhile), -1 when its list could not be read or written back:
// the file keeps it.
int32_t DeleteStoredUserPD(const char* path, const STRUCT_PLOT_DESCRIPTOR* pd) {
  orvik::FileChange change(path);
  if (!change.held()) return -1;
  const char* section = PD_GetSectionName(PD_KIND_USER_PLOT);
  STRUCT_PD_ARRAY* stored = PD_ReadPDArray(path, PD_KIND_USER_PLOT);
  // A list that is not there holds no plot; one that is and cannot be read may.
  if (!stored) return SectionThere(path, section) == 0 ? 1 : -1;
  int found = -1;
  for (int i = 0; i < stored->count && found < 0; ++i) {
    if (stored->pds[i] && SamePD(stored->pds[i], pd)) found = i;
  }
  if (found < 0) {
    PD_FreePDArray(stored);
    return 1;
  }
  PD_FreePD(stored->pds[found]);
  for (int i = found; i + 1 < stored->count; ++i) stored->pds[i] = stored->pds[i + 1];
  stored->pds[--stored->count] = nullptr;
  const bool written = PD_WritePDArray(path, stored, PD_KIND_USER_PLOT) != FALSE;
  PD_FreePDArray(stored);
  return written && change.Commit() ? 1 : -1;
}

// Closes the gap the descriptor at index leaves in the caller's list.
void TakeOutOfArray(STRUCT_PD_ARRAY* array, int16_t index) {
  for (int i = index; i + 1 < array->count; ++i) array->pds[i] = array->pds[i + 1];
  array->pds[array->count - 1] = nullptr;
  --array->count;
}

}  // namespace

const char* PD_GetSectionName(int16_t kind) {
  switch (kind) {
    case PD_KIND_DATA_FILE:
      return PD_SECTION_CAL_DATA;
    case PD_KIND_METHOD:
      return PD_SECTION_METHOD;
    case PD_KIND_USER_PLOT:
      return PD_SECTION_USER;
    default:
      return nullptr;
  }
}

BOOL PD_WritePDArray(const char* path, const STRUCT_PD_ARRAY* array, int16_t kind) {
  const char* name = PD_GetSectionName(kind);
  if (!name || !path || !*path) return FALSE;
  try {
    return WriteArray(path, array, name);
  } catch (...) {
    return FALSE;
  }
}

STRUCT_PD_ARRAY* PD_ReadPDArray(const char* path, int16_t kind) {
  const char* name = PD_GetSectionName(kind);
  if (!name || !path || !*path) return nullptr;
  try {
    return ReadArray(path, kind, name);
  } catch (...) {
    return nullptr;
  }
}

STRUCT_PD_ARRAY* PD_CreateUserPD(STRUCT_PLOT_DESCRIPTOR* pd) {
  if (!pd) return nullptr;
  auto* a = static_cast<STRUCT_PD_ARRAY*>(AllocBlock(PDArrayBytes(1)));
  if (!a) return nullptr;
  a->kind = PD_KIND_USER_PLOT;
  a->count = 1;
  a->pds[0] = pd;
  return a;
}

STRUCT_PD_ARRAY* PD_AddUserPD(STRUCT_PD_ARRAY* array, STRUCT_PLOT_DESCRIPTOR* pd) {
  if (!array || !pd || array->count < 0 || array->count == INT16_MAX) return array;
  auto* a = static_cast<STRUCT_PD_ARRAY*>(AllocBlock(PDArrayBytes(static_cast<uint32_t>(array->count) + 1)));
  if (!a) return array;
  a->kind = array->kind;
  a->count = array->count;
  for (int i = 0; i < array->count; ++i) a->pds[i] = array->pds[i];
  a->pds[a->count++] = pd;
  return a;
}

void PD_DeleteUserPD(STRUCT_PD_ARRAY* array, int16_t index, const char* path) {
  if (!array || index < 0 || index >= array->count) return;
  // The removed descriptor stays the caller's.
  const STRUCT_PLOT_DESCRIPTOR* removed = array->pds[index];
  TakeOutOfArray(array, index);
  if (path && *path && removed) {
    try {
      (void)DeleteStoredUserPD(path, removed);
    } catch (...) {
    }
  }
}

int32_t PD_DeleteUserPDEx(STRUCT_PD_ARRAY* array, int16_t index, const char* path) {
  if (!array || index < 0 || index >= array->count) return 0;
  const STRUCT_PLOT_DESCRIPTOR* removed = array->pds[index];
  if (path && *path && removed) {
    int32_t deleted = -1;
    try {
      deleted = DeleteStoredUserPD(path, removed);
    } catch (...) {
      deleted = -1;
    }
    // Still in the file: still in the list the caller shows.
    if (deleted < 0) return -1;
  }
  TakeOutOfArray(array, index);
  return 1;
}

BOOL PD_SaveUserPD_DataFile(const char* path, const STRUCT_PLOT_DESCRIPTOR* pd) {
  if (!path || !*path || !pd) return FALSE;
  try {
    // The list is read and written back under one claim of the file, so
    // another program's save between the two is not written over.
    orvik::FileChange change(path);
    if (!change.held()) return FALSE;
    STRUCT_PLOT_DESCRIPTOR* copy = PD_CopyPD(pd);
    if (!copy) return FALSE;
    STRUCT_PD_ARRAY* existing = PD_ReadPDArray(path, PD_KIND_USER_PLOT);
    // Plots that are there and cannot be read are never written over with
    // a list of the new one alone.
    if (!existing && SectionThere(path, PD_GetSectionName(PD_KIND_USER_PLOT)) != 0) {
      PD_FreePD(copy);
      return FALSE;
    }
    STRUCT_PD_ARRAY* array = existing ? PD_AddUserPD(existing, copy) : PD_CreateUserPD(copy);
    if (!array || array == existing) {
      // Nothing could be made: nothing is written.
      PD_FreePD(copy);
      PD_FreePDArray(existing);
      return FALSE;
    }
    const bool written = PD_WritePDArray(path, array, PD_KIND_USER_PLOT) != FALSE;
    PD_FreePDArray(array);              // the old descriptors and the copy
    if (existing) FreeBlock(existing);  // its block only
    return written && change.Commit() ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL PD_SaveUserPD_RecalcFile(const char* recalcPath, const STRUCT_PLOT_DESCRIPTOR* pd) {
  if (!recalcPath || !*recalcPath || !pd) return FALSE;
  try {
    HDHTABLE list = OpenRecalcList(recalcPath);
    if (!list) return FALSE;
    // The whole list first: an entry that cannot be read fails the save
    // before any file is written, never leaving its file out.
    std::vector<std::string> paths;
    bool read = true;
    const int32_t n = CountRecalcEntries(list);
    if (n < 0) read = false;
    for (int32_t i = 0; read && i < n; ++i) {
      DH_RECALC_LIST_ENTRY entry{};
      if (!GetRecalcEntry(list, i, &entry)) read = false;
      else if (entry.excluded == 0 && strnlen(entry.path, sizeof entry.path) > 0)
        paths.emplace_back(entry.path, strnlen(entry.path, sizeof entry.path));
    }
    CloseRecalcList(list);
    return read ? SaveIntoFittingFiles(paths, pd) : FALSE;
  } catch (...) {
    return FALSE;
  }
}

int32_t PD_SaveUserPD_DirectoryEx(const char* path, const STRUCT_PLOT_DESCRIPTOR* pd) {
  if (!path || !*path || !pd) return 0;
  try {
    char drive[MAX_PATH] = "", dir[MAX_PATH] = "";
    _splitpath(path, drive, dir, nullptr, nullptr);
    const std::string folder = std::string(drive) + dir;
    CFileFinder finder;
    // The matches first: saving adds sections to the files searched. A
    // folder that cannot be listed is no folder without runs.
    std::vector<std::string> paths;
    for (const char* pattern : {"*.KMS", "*.XMS"}) {
      bool more = finder.FindFirst((folder + pattern).c_str());
      DWORD error = more ? ERROR_SUCCESS : GetLastError();
      if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        SetLastError(error);
        return -1;
      }
      for (; more; more = finder.FindNext())
        if (!(finder.m_findData.dwFileAttributes & 0x16))  // directories, hidden and system entries
          paths.push_back(folder + finder.m_findData.cFileName);
      if (finder.m_hFind != INVALID_HANDLE_VALUE && (error = GetLastError()) != ERROR_NO_MORE_FILES) {
        SetLastError(error);
        return -1;
      }
    }
    finder.Close();
    return SaveIntoFittingFiles(paths, pd) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

BOOL PD_SaveUserPD_Directory(const char* path, const STRUCT_PLOT_DESCRIPTOR* pd) {
  return PD_SaveUserPD_DirectoryEx(path, pd) > 0 ? TRUE : FALSE;
}
