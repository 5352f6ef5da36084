/*
 * Turns enhanced-metafile page bits, in memory or stored in a reports file, into a Played record
 * for tests to inspect. Play loads the bits as a metafile, reads its header and enumerates every
 * record through Collect. Collect logs each record type, the text and reference point of each
 * text-out record, and the last window extent set. PlayStored fetches one page from a reports file
 * and plays it, and HasText searches the collected texts. MakeNearlyFullReportsFile rewrites a new
 * file's header so that only a given number of page slots remain.
 */
#pragma once
// Test support: the records and texts of a metafile page.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "reportpages/reports_file.h"
#include "win/win_metafile.h"
#include "win/win_stdio.h"

// One text-out record: its reference point in logical units and its characters.
struct Text {
  int x, y;
  std::string text;
};

// Records of a page's metafile bits, and its texts.
struct Played {
  // The iType of every record, in play order.
  std::vector<DWORD> types;
  std::vector<Text> texts;
  ENHMETAHEADER header{};
  // Taken from the last EMR_SETWINDOWEXTEX record; it stays zero if there is none.
  SIZE windowExt{};
};

// Enumeration callback, where data carries the Played being filled; returning 1 keeps the
// enumeration going through every record.
inline int CALLBACK Collect(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
  auto* p = reinterpret_cast<Played*>(data);
  p->types.push_back(r->iType);
  if (r->iType == EMR_EXTTEXTOUTW) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
    // offString counts bytes from the start of the record, not from the emrtext field.
    const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(r) + t->emrtext.offString);
    std::string s;
    // Each UTF-16 unit is narrowed to one char, so only ASCII text compares as written.
    for (DWORD i = 0; i < t->emrtext.nChars; ++i) s += char(chars[i]);
    p->texts.push_back({int(t->emrtext.ptlReference.x), int(t->emrtext.ptlReference.y), s});
  } else if (r->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(r);
    const char* chars = reinterpret_cast<const char*>(r) + t->emrtext.offString;
    p->texts.push_back({int(t->emrtext.ptlReference.x), int(t->emrtext.ptlReference.y),
                        std::string(chars, t->emrtext.nChars)});
  } else if (r->iType == EMR_SETWINDOWEXTEX) {
    const auto* e = reinterpret_cast<const EMRSETEXTEX*>(r);
    p->windowExt = {e->szlExtent.cx, e->szlExtent.cy};
  }
  return 1;
}

inline Played Play(const void* bits, size_t size) {
  Played p;
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(size), static_cast<const BYTE*>(bits));
  // Bits that are not a valid metafile give an empty result with a zeroed header.
  if (!emf) return p;
  GetEnhMetaFileHeader(emf, sizeof p.header, &p.header);
  // A null DC only walks the records; Collect draws nothing.
  EnumEnhMetaFile(nullptr, emf, Collect, &p, nullptr);
  DeleteEnhMetaFile(emf);
  return p;
}

inline Played Play(HGLOBAL block) {
  const size_t size = GlobalSize(block);
  // The block stays locked only while Play copies what it needs into the result.
  const void* bits = GlobalLock(block);
  Played p = Play(bits, size);
  GlobalUnlock(block);
  return p;
}

// The texts of a stored page.
inline Played PlayStored(CRptsFileHandler& file, int32_t index, RptsPageRecord* record = nullptr) {
  RptsPageRecord r{};
  uint32_t size = 0;
  void* bits = file.GetPage(index, &r, &size);
  // On failure the caller's record is left untouched.
  if (!bits) return Played{};
  Played p = Play(bits, size);
  FreeBlock(bits);
  if (record) *record = r;
  return p;
}

// A negative x or y matches any position on that axis.
inline bool HasText(const Played& p, const std::string& text, int x = -1, int y = -1) {
  for (const Text& t : p.texts)
    if (t.text == text && (x < 0 || t.x == x) && (y < 0 || t.y == y)) return true;
  return false;
}

// Makes path a reports file that has room for `free` more pages: every other
// slot of its life was used and its page deleted.
inline bool MakeNearlyFullReportsFile(const char* path, int32_t free) {
  {
    // The handler is scoped so that the new file is closed before its header section is read and
    // rewritten.
    CRptsFileHandler made(nullptr);
    if (!made.MakeThisNewFile(path)) return false;
  }
  // For example, free = 2 marks MSR_MAX_SLOTS - 2 slots as used, with a page count of zero.
  const int32_t capacity = 16000, used = MSR_MAX_SLOTS - free, pages = 0;
  std::vector<uint8_t> head(34 + size_t(capacity), 0);
  HSECTION s = OpenSectionReadOnly(path, "MSRHeader", nullptr);
  // Only the first 34 header bytes are read; the slot bytes after them are built here.
  if (!s || ReadSection(s, head.data(), 34) != 34) {
    if (s) CloseReadSection(s);
    return false;
  }
  CloseReadSection(s);
  // Fields are overwritten at byte offsets 6, 10 and 14, in the machine's byte order.
  std::memcpy(&head[6], &pages, 4);
  std::memcpy(&head[10], &used, 4);
  std::memcpy(&head[14], &capacity, 4);
  // Slot bytes past `used` stay 0.
  std::fill(head.begin() + 34, head.begin() + 34 + used, uint8_t(2));
  // Written as another program would, under the file's claim.
  if (!ClaimFileChange(path)) return false;
  s = CreateSection(path, "MSRHeader", nullptr);
  // The section is closed even when the write fell short, and the claim is released either way;
  // both must succeed.
  const bool ok = s && WriteSection(s, head.data(), uint32_t(head.size())) == head.size();
  const bool closed = s && CloseSection(s);
  ReleaseFileChange(path);
  return closed && ok;
}
