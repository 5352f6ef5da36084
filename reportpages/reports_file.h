#pragma once
// The reports file: finished report pages, one page a slot, in a sectioned
// file of type 790. "MSRHeader" holds the counts and one status byte a slot,
// "MSRSlotInfo" the 103-byte directory records in page order, and
// "MSRPage%07d" the content of each slot. The file is reopened by name for
// every operation; no handle stays open between calls.
#include <cstddef>
#include <cstdint>

#include "common/kelt_export.h"

#pragma pack(push, 1)
struct RptsFileHeader {
  uint16_t version;    // 2 (1: old format, upgraded on open)
  uint32_t createdAt;  // GetCurrentDateTime
  int32_t pageCount;   // pages that exist now
  int32_t usedSlots;   // slots ever handed out, deleted ones included
  int32_t capacity;    // status bytes that follow; steps of 1000
  uint8_t reserved[16];
};

struct RptsPageRecord {
  uint16_t kind;  // 1 metafile, 0 text lines, 2 text entries
  uint16_t columns;
  uint16_t lines;
  uint16_t orientation;  // 0 portrait, 1 landscape, 2/3 portrait/landscape unless the preferences say
  uint16_t fontFlag;
  uint16_t colorMode;      // 0..4; anything else reads as 2
  uint16_t logicalWidth;   // 0 = 32767
  uint16_t logicalHeight;  // 0 = 32767
  uint16_t pageNumber;
  uint32_t dateTime;
  char title[81];
};

struct RptsFileHeaderV1 {
  uint16_t version;
  uint32_t createdAt;
  int16_t pageCount;
  int16_t usedSlots;
  uint8_t status[500];
};
#pragma pack(pop)

static_assert(sizeof(RptsFileHeader) == 34);
static_assert(offsetof(RptsFileHeader, pageCount) == 6);
static_assert(offsetof(RptsFileHeader, capacity) == 14);
static_assert(sizeof(RptsPageRecord) == 103);
static_assert(offsetof(RptsPageRecord, dateTime) == 18);
static_assert(offsetof(RptsPageRecord, title) == 22);
static_assert(sizeof(RptsFileHeaderV1) == 510);

#define MSR_FILE_TYPE 790
#define MSR_MAX_SLOTS 15900
#define MSR_CAPACITY_STEP 1000
#define MSR_PAGE_RECORD_SIZE 103
#define MSR_SLOT_PAGE 1
#define MSR_SLOT_DELETED 2

// A page as it was read: its slot, which no other page of the file ever
// takes, and its time stamp, which tells it from a page of a file made anew
// under the same name. It names the page whatever was added or deleted
// before it since. In memory only.
struct RptsPageId {
  int32_t slot = 0;  // 1-based; 0 names no page
  uint32_t dateTime = 0;
};

class KELT_CLASS CRptsFileHandler {
 public:
  // Opens path when given (a failed open leaves the object without a file).
  CRptsFileHandler(const char* path, const char* secondName);
  explicit CRptsFileHandler(const char* secondName = nullptr);
  ~CRptsFileHandler();
  CRptsFileHandler(const CRptsFileHandler&) = delete;
  CRptsFileHandler& operator=(const CRptsFileHandler&) = delete;

  void Close();
  int UseThisExistingFile(const char* path);
  int LetUserSelectExistingFile();
  int MakeThisNewFile(const char* path);
  int LetUserCreateNewFile();

  // -1 when no file is open.
  int32_t GetCountOfPages() const;
  int32_t GetUsedSlotCount() const;
  int32_t GetFreeSlotCount() const;

  // The page's record and its content in an AllocBlock block (FreeBlock);
  // null when there is no such page or it cannot be read. The page, its
  // slot and its record are taken from one reading of the file as it is
  // now, under its claim; id (may be null) receives the page's identity
  // whenever its record was read, even when its content could not be.
  void* GetPage(int32_t index, RptsPageRecord* record, uint32_t* size, RptsPageId* id = nullptr);
  // The page named, wherever it lies now; null when it is gone. index (may
  // be null) receives its page index now.
  void* GetPageOf(const RptsPageId& id, RptsPageRecord* record, uint32_t* size, int32_t* index = nullptr);
  // The page index of the page named as the file is now, -1 when it is gone.
  int32_t IndexOfPage(const RptsPageId& id);
  // The records (and in *first the page index of the first) of the pages
  // named, all found in one reading of the file as it is now; false when
  // one of them is gone.
  bool LocatePages(const RptsPageId* ids, int32_t count, RptsPageRecord* records, int32_t* first);
  int AddPageToFile(const void* content, uint32_t size, uint16_t kind, uint16_t columns, uint16_t lines,
                    uint16_t orientation, uint16_t fontFlag, uint16_t colorMode, uint16_t logicalWidth,
                    uint16_t logicalHeight, uint16_t pageNumber, uint32_t dateTime, const char* title);
  int ReplacePage(int32_t index, const void* content, uint32_t size);
  int DeletePage(int32_t index);
  // Records first..last in one AllocBlock block, colour modes normalised,
  // read from the file as it is now; ids (may be null, else room for
  // last - first + 1) receive the pages' identities from the same reading.
  RptsPageRecord* GetSlotRange(int32_t first, int32_t last, RptsPageId* ids = nullptr);

  bool IsOpen() const { return m_FileName[0] != 0 && m_Header; }
  // Claims a reports file for this process: other processes' changes wait
  // until it is released (a report claims its file for all its pages, so
  // that two reports written at once neither overwrite nor interleave each
  // other's). Claims of one process nest. False when another process
  // keeps the file past the wait.
  static bool ClaimFile(const char* path);
  static void ReleaseFile(const char* path);
  // 1-based slot of a page, 0 when there is none.
  int32_t SlotOfPage(int32_t index) const;
  // "MSRPage" and the slot in seven digits.
  static void PageSectionName(int32_t slot, char* out, size_t size);

  char m_FileName[260];
  char m_SecondName[260];
  int32_t m_WriteProtected;
  uint8_t* m_Header;  // 34 header bytes (block of 54)
  uint8_t* m_Status;  // capacity + 20 bytes
  char m_PageSection[32];

 private:
  int OpenFile(const char* path);
  // Reads the counts and slot marks again, as another writer may have
  // changed them since the file was opened; under the file's claim.
  bool Refresh();
  // The record and slot of a page index of the file as last read.
  bool ReadEntry(int32_t index, RptsPageRecord* record, int32_t* slot);
  // The content of a slot in a new AllocBlock block.
  void* ReadContent(int32_t slot, uint32_t* size);
  // The page index of a slot that holds a page, -1 otherwise.
  int32_t IndexOfSlot(int32_t slot) const;
  // The page index and record of a named page as last read, -1 when it is gone.
  int32_t LocatePage(const RptsPageId& id, RptsPageRecord* record);
  int UpgradeVersion1(const char* path);
  int WriteHeader();
  // Writes directory bytes at offset in one commit.
  bool WriteAt(uint32_t offset, const void* data, uint32_t count);
  RptsFileHeader& Head() const { return *reinterpret_cast<RptsFileHeader*>(m_Header); }
};

// A claim of a reports file (CRptsFileHandler::ClaimFile) held for a scope:
// what is read and changed under it is one reading of the file.
class KELT_CLASS CRptsFileClaim {
 public:
  explicit CRptsFileClaim(const char* path);
  ~CRptsFileClaim();
  CRptsFileClaim(const CRptsFileClaim&) = delete;
  CRptsFileClaim& operator=(const CRptsFileClaim&) = delete;
  bool held() const { return held_; }

 private:
  char path_[260];
  bool held_;
};
