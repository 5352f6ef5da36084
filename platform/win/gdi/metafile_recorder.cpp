// Recording enhanced metafiles and handling their bytes: the metafile DC,
// closing into a metafile object, byte images in and out, validation.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "metafile.h"
#include "win_file_door.h"
#include "win_file_replace.h"
#include "win_paths.h"

namespace win::gdi {

namespace {
std::mutex g_recMutex;
// The set is created once with new and never deleted, so it is still usable by recorder
// destructors and RecordersForget calls that run while static objects are being destroyed.
std::set<MetafileRecorder*>& Recorders() {
  static auto* s = new std::set<MetafileRecorder*>();
  return *s;
}

// Appends the in-memory bytes of value in native byte order, sizeof(T) of them; Finish uses it to
// lay the ENHMETAHEADER struct at the front of the image.
template <class T>
void Put(std::vector<uint8_t>& v, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  v.insert(v.end(), p, p + sizeof(T));
}
}  // namespace

HDC NewDC(DeviceContext::Kind kind, const DeviceCaps& caps, std::shared_ptr<DeviceContext>* out);

// The frame is kept only when one is given; without it, Finish derives rclFrame from the drawn
// bounds. Each recorder joins the shared set under g_recMutex so that RecordersForget reaches it.
MetafileRecorder::MetafileRecorder(const DeviceCaps& reference, const RECT* frame,
                                   std::u16string description)
    : ref_(reference), description_(std::move(description)) {
  if (frame) {
    frame_ = *frame;
    frameGiven_ = true;
  }
  std::lock_guard lock(g_recMutex);
  Recorders().insert(this);
}

MetafileRecorder::~MetafileRecorder() {
  std::lock_guard lock(g_recMutex);
  Recorders().erase(this);
}

// Runs when a GDI object goes away. Every recorder that gave the object a handle index records a
// delete for it and frees that slot, so a later object can reuse the index.
void RecordersForget(const GdiObject* obj) {
  std::lock_guard lock(g_recMutex);
  for (auto* r : Recorders()) r->Forget(obj);
}

// Reserves size zero-filled bytes at the end of the last block and writes the type and size into
// the first 8; the caller fills in the rest. A record never spans two blocks: when the spare
// capacity is too small, a new block of max(64 KB, size) is started. resize stays within the
// reserved capacity, so earlier records in the block do not move. bodySize_ and records_ later
// become the header's nBytes and nRecords.
uint8_t* MetafileRecorder::NewRecord(DWORD type, size_t size) {
  // Blocks of 64 KB: small enough to come from the allocator's reused
  // memory, large enough that a page of text takes only a few.
  constexpr size_t kBlock = size_t(64) << 10;
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlock, size));
  }
  std::vector<uint8_t>& block = blocks_.back();
  const size_t at = block.size();
  block.resize(at + size, 0);
  uint8_t* r = block.data() + at;
  const DWORD recordSize = DWORD(size);
  std::memcpy(r, &type, 4);
  std::memcpy(r + 4, &recordSize, 4);
  bodySize_ += size;
  ++records_;
  return r;
}

void MetafileRecorder::Append(DWORD type, const void* params, size_t bytes) {
  // The parameters are padded to a multiple of 4. For example, 6 bytes give a 16-byte record (8 +
  // 8), and the 2 pad bytes stay zero from NewRecord.
  uint8_t* r = NewRecord(type, 8 + ((bytes + 3) & ~size_t(3)));
  if (bytes) std::memcpy(r + 8, params, bytes);
}

// Takes a whole record, type and size fields included. The stored size is recomputed from the
// padded length, so a 13-byte record is stored as 16. Anything shorter than 8 bytes is
// zero-extended to a bare 8-byte record.
void MetafileRecorder::AppendRecord(std::vector<uint8_t> record) {
  if (record.size() < 8) record.resize(8, 0);
  DWORD type;
  std::memcpy(&type, record.data(), 4);
  uint8_t* r = NewRecord(type, (record.size() + 3) & ~size_t(3));
  std::memcpy(r + 8, record.data() + 8, record.size() - 8);
}

void MetafileRecorder::AddBounds(const IntRect& r) { bounds_ = bounds_.United(r); }

// Stock objects are selected as ENHMETA_STOCK_OBJECT ORed with their index, with no create record.
// Any other object gets an index on its first selection: the lowest free slot from 1 upward. For
// example, used_ = {true, true, false} gives index 2. A create record is written for the new
// index, and then the select record follows.
void MetafileRecorder::Select(const GdiObject& obj) {
  if (obj.stock) {
    Emit(EMR_SELECTOBJECT, DWORD(ENHMETA_STOCK_OBJECT | DWORD(obj.stockIndex)));
    return;
  }
  auto it = indexes_.find(&obj);
  DWORD index;
  if (it != indexes_.end()) {
    index = it->second;
  } else {
    auto freeSlot = std::find(used_.begin() + 1, used_.end(), false);
    index = DWORD(freeSlot - used_.begin());
    if (freeSlot == used_.end()) used_.push_back(true);
    else *freeSlot = true;
    indexes_[&obj] = index;
    switch (obj.kind) {
      case OBJ_PEN: {
        EMRCREATEPEN r{};
        r.ihPen = index;
        r.lopn = static_cast<const PenObject&>(obj).pen;
        Append(EMR_CREATEPEN, &r.ihPen, sizeof(r) - sizeof(EMR));
        break;
      }
      case OBJ_BRUSH: {
        auto& b = static_cast<const BrushObject&>(obj);
        EMRCREATEBRUSHINDIRECT r{};
        r.ihBrush = index;
        r.lb = {b.style, b.color, b.hatch};
        Append(EMR_CREATEBRUSHINDIRECT, &r.ihBrush, sizeof(r) - sizeof(EMR));
        break;
      }
      case OBJ_FONT: {
        const LOGFONTA& a = static_cast<const FontObject&>(obj).font;
        EMREXTCREATEFONTINDIRECTW r{};
        r.ihFont = index;
        std::memcpy(&r.elfw, &a, 28);  // the numeric fields are laid out alike
        // The face name is widened byte by byte, so each byte 0–255 becomes the UTF-16 unit of the
        // same value. Copying stops at the first zero, and the rest stays zero from r{}.
        for (int i = 0; i < LF_FACESIZE && a.lfFaceName[i]; ++i)
          r.elfw.lfFaceName[i] = char16_t(uint8_t(a.lfFaceName[i]));
        Append(EMR_EXTCREATEFONTINDIRECTW, &r.ihFont, sizeof(r) - sizeof(EMR));
        break;
      }
      default: return;
    }
  }
  Emit(EMR_SELECTOBJECT, index);
}

// Undoes what Select recorded: a delete record for the index, and the slot marked free.
void MetafileRecorder::Forget(const GdiObject* obj) {
  auto it = indexes_.find(obj);
  if (it == indexes_.end()) return;
  Emit(EMR_DELETEOBJECT, it->second);
  used_[it->second] = false;
  indexes_.erase(it);
}

// Appends EOF and then builds the header that goes in front. rclBounds is inclusive: bounds
// {0,0,100,50} become {0,0,99,49}, and empty bounds become {0,0,-1,-1}. nRecords counts the header
// as well as the body records. The blocks are moved out and cleared; the object indexes are kept.
std::vector<std::vector<uint8_t>> MetafileRecorder::Finish() {
  EMREOF eof{};
  eof.nPalEntries = 0;
  eof.offPalEntries = 16;
  eof.nSizeLast = sizeof(EMREOF);
  Append(EMR_EOF, &eof.nPalEntries, sizeof(eof) - sizeof(EMR));

  ENHMETAHEADER h{};
  // The description is UTF-16, 2 bytes per unit, padded to 4. For example, 6 units give 12 bytes
  // and 5 units give 10 bytes padded to 12.
  size_t descBytes = description_.size() * 2;
  size_t headerSize = sizeof(ENHMETAHEADER) + ((descBytes + 3) & ~size_t(3));
  h.iType = EMR_HEADER;
  h.nSize = DWORD(headerSize);
  if (bounds_.Empty()) h.rclBounds = {0, 0, -1, -1};
  else h.rclBounds = {bounds_.left, bounds_.top, bounds_.right - 1, bounds_.bottom - 1};
  if (frameGiven_) {
    h.rclFrame = frame_;
  } else {
    // From the drawn bounds, in 0.01 mm of the reference device.
    auto mm = [](LONG px, int sizeMm, int res) {
      // 0.01 mm per pixel: px × sizeMm × 100 / res. For example, 99 px on a 320 mm, 1280-pixel
      // axis gives 2475. The 64-bit product cannot overflow, and max(1, res) keeps a zero
      // resolution from dividing by zero.
      return LONG(int64_t(px) * sizeMm * 100 / std::max(1, res));
    };
    h.rclFrame = {mm(h.rclBounds.left, ref_.horzSizeMm, ref_.horzRes),
                  mm(h.rclBounds.top, ref_.vertSizeMm, ref_.vertRes),
                  mm(h.rclBounds.right, ref_.horzSizeMm, ref_.horzRes),
                  mm(h.rclBounds.bottom, ref_.vertSizeMm, ref_.vertRes)};
  }
  h.dSignature = ENHMETA_SIGNATURE;
  h.nVersion = 0x10000;
  h.nBytes = DWORD(headerSize + bodySize_);
  h.nRecords = records_ + 1;
  h.nHandles = WORD(std::min<size_t>(used_.size(), 0xFFFF));
  h.nDescription = DWORD(description_.size());
  // The description sits straight after the fixed header, inside the padded headerSize.
  h.offDescription = description_.empty() ? 0 : DWORD(sizeof(ENHMETAHEADER));
  h.szlDevice = {ref_.horzRes, ref_.vertRes};
  h.szlMillimeters = {ref_.horzSizeMm, ref_.vertSizeMm};
  h.szlMicrometers = {ref_.horzSizeMm * 1000, ref_.vertSizeMm * 1000};
  std::vector<uint8_t> head;
  // A picture of one block comes out whole, the header's room reserved
  // beside it; a longer one in its parts.
  const bool whole = blocks_.size() <= 1;
  head.reserve(whole ? h.nBytes : headerSize);
  Put(head, h);
  const auto* d = reinterpret_cast<const uint8_t*>(description_.data());
  head.insert(head.end(), d, d + descBytes);
  head.resize(headerSize, 0);
  std::vector<std::vector<uint8_t>> parts;
  if (whole) {
    for (const auto& block : blocks_) head.insert(head.end(), block.begin(), block.end());
    parts.push_back(std::move(head));
  } else {
    parts.reserve(blocks_.size() + 1);
    parts.push_back(std::move(head));
    for (auto& block : blocks_) parts.push_back(std::move(block));
  }
  blocks_.clear();
  bodySize_ = 0;
  return parts;
}

// Accepts the bytes only if the header has the right type and signature and its sizes are
// multiples of 4 that fit within size. The walk then needs each record to be at least 8 bytes, a
// multiple of 4, and inside nBytes. No second header may appear. EOF must end exactly at nBytes
// and be the last record, and the count must equal nRecords. Bytes past nBytes are ignored.
bool ValidMetafileBytes(const uint8_t* data, size_t size) {
  constexpr size_t kMinHeader = 88;  // the header without its later extensions
  if (!data || size < kMinHeader + sizeof(EMREOF) || size > 0x7FFFFFFF) return false;
  ENHMETAHEADER h{};
  // size is at least 88 + sizeof(EMREOF) here; header fields beyond what is copied stay zero.
  std::memcpy(&h, data, std::min(size, sizeof(h)));
  if (h.iType != EMR_HEADER || h.dSignature != ENHMETA_SIGNATURE) return false;
  if (h.nSize < kMinHeader || h.nSize % 4 || h.nBytes > size || h.nBytes < h.nSize || h.nBytes % 4)
    return false;
  // 64-bit sums, so a huge offset or count cannot wrap around and pass the check.
  if (h.nDescription && (uint64_t(h.offDescription) + uint64_t(h.nDescription) * 2 > h.nBytes ||
                         h.offDescription < kMinHeader))
    return false;
  size_t pos = 0;
  DWORD records = 0;
  DWORD lastType = 0;
  while (pos < h.nBytes) {
    if (h.nBytes - pos < 8) return false;
    DWORD type, rsize;
    std::memcpy(&type, data + pos, 4);
    std::memcpy(&rsize, data + pos + 4, 4);
    if (rsize < 8 || rsize % 4 || rsize > h.nBytes - pos) return false;
    if (records > 0 && type == EMR_HEADER) return false;
    if (type == EMR_EOF && pos + rsize != h.nBytes) return false;
    pos += rsize;
    lastType = type;
    ++records;
  }
  return lastType == EMR_EOF && records == h.nRecords;
}

// On the first call, std::call_once joins the parts into bytes_ exactly once, even under
// concurrent callers, and then releases the parts. With no parts, the result is empty.
const std::vector<uint8_t>& EnhMetaFile::Bytes() const {
  std::call_once(joined_, [this] {
    if (parts_.empty()) return;
    if (parts_.size() == 1) {
      bytes_ = std::move(parts_.front());
    } else {
      size_t total = 0;
      for (const auto& part : parts_) total += part.size();
      bytes_.reserve(total);
      for (const auto& part : parts_) bytes_.insert(bytes_.end(), part.begin(), part.end());
    }
    parts_.clear();
    parts_.shrink_to_fit();
  });
  return bytes_;
}

namespace {
template <class Bytes>
HENHMETAFILE NewMetafile(Bytes bytes) {
  return reinterpret_cast<HENHMETAFILE>(Register(std::make_shared<EnhMetaFile>(std::move(bytes))));
}

// Counts as success only when the replacement reports ERROR_SUCCESS.
bool WriteFileAtomically(const char* winPath, const std::vector<uint8_t>& bytes) {
  return win::files::ReplaceFileContents(winPath, bytes.data(), bytes.size()) == ERROR_SUCCESS;
}

}  // namespace

}  // namespace win::gdi

using namespace win::gdi;

// Uses the reference DC's caps, or the display's when reference is null. Returns null if the
// reference is not a DC or the frame is inverted; a zero-width frame passes.
HDC CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT* frame, LPCSTR description) {
  DeviceCaps caps = DisplayCaps();
  if (reference) {
    auto ref = Lookup<DeviceContext>(reference, OBJ_DC);
    if (!ref) return nullptr;
    caps = ref->Caps();
  }
  if (frame && (frame->right < frame->left || frame->bottom < frame->top)) return nullptr;
  std::u16string desc;
  if (description) {
    // "application\0picture\0\0": copied up to the double terminator.
    size_t i = 0;
    // Stops at a zero in first place (empty description), at a second zero in a row, or after 4096
    // characters. For "ab\0c\0\0", the loop copies a, b, 0, c, 0 and stops at index 5; one more
    // zero is then added, giving a b 0 c 0 0.
    while (i < 4096 && !(description[i] == 0 && (i == 0 || description[i - 1] == 0))) {
      desc.push_back(char16_t(uint8_t(description[i])));
      ++i;
    }
    if (!desc.empty()) {
      if (desc.back() != 0) desc.push_back(0);
      desc.push_back(0);
    }
  }
  std::shared_ptr<DeviceContext> dc;
  HDC h = NewDC(DeviceContext::Kind::Metafile, caps, &dc);
  auto rec = std::make_unique<MetafileRecorder>(caps, frame, std::move(desc));
  if (fileName) rec->file = fileName;
  dc->SetRecorder(std::move(rec));
  return h;
}

// The DC handle is unregistered before the file is written, so a failed write returns null with
// the DC already gone and no metafile handle made.
HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  auto dc = Lookup<DeviceContext>(hdc, OBJ_DC);
  if (!dc || dc->kind() != DeviceContext::Kind::Metafile || !dc->recorder()) return nullptr;
  auto rec = dc->TakeRecorder();
  auto mf = std::make_shared<EnhMetaFile>(rec->Finish());
  std::string file = rec->file;
  rec.reset();
  Unregister(hdc);
  if (!file.empty() && !WriteFileAtomically(file.c_str(), mf->Bytes())) return nullptr;
  return reinterpret_cast<HENHMETAFILE>(Register(mf));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) {
  if (!Lookup<EnhMetaFile>(emf, OBJ_ENHMETAFILE)) return FALSE;
  return Unregister(emf) ? TRUE : FALSE;
}

// With null data, returns the byte count. With a buffer smaller than that count, returns 0 and
// copies nothing.
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data) {
  auto mf = Lookup<EnhMetaFile>(emf, OBJ_ENHMETAFILE);
  if (!mf) return 0;
  const std::vector<uint8_t>& bytes = mf->Bytes();
  UINT n = UINT(bytes.size());
  if (!data) return n;
  if (size < n) return 0;
  std::memcpy(data, bytes.data(), n);
  return n;
}

// Only the header's nBytes are kept; any bytes after them are dropped.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (!ValidMetafileBytes(data, size)) return nullptr;
  DWORD nBytes;
  std::memcpy(&nBytes, data + offsetof(ENHMETAHEADER, nBytes), 4);
  return NewMetafile(std::vector<uint8_t>(data, data + nBytes));
}

// A non-empty file name is written first, and a failed write yields no handle. NewMetafile takes
// its argument by value, so the new handle gets its own copy of the bytes.
HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR fileName) {
  auto mf = Lookup<EnhMetaFile>(emf, OBJ_ENHMETAFILE);
  if (!mf) return nullptr;
  if (fileName && *fileName && !WriteFileAtomically(fileName, mf->Bytes())) return nullptr;
  return NewMetafile(mf->Bytes());
}

// EINTR is retried and a zero read ends the file. A read error, or a total over 0x7FFFFFFF (the
// limit ValidMetafileBytes accepts), gives null.
HENHMETAFILE GetEnhMetaFileA(LPCSTR fileName) {
  if (!fileName) return nullptr;
  // Through the file door: a link out of the root, a FIFO or a device is
  // no picture, never read or waited on. A read that fails is no picture
  // either, never a shorter one.
  const int fd = win::door::OpenFile(win::paths::ToHost(fileName), O_RDONLY);
  if (fd < 0) return nullptr;
  std::vector<uint8_t> bytes;
  bool whole = true;
  for (char buf[1 << 16];;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || bytes.size() + size_t(n) > 0x7FFFFFFF) {
      whole = n == 0;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  close(fd);
  if (!whole) return nullptr;
  return SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
}

// Returns at most sizeof(ENHMETAHEADER) bytes, fewer when nSize is smaller. A null header returns
// that amount; otherwise up to size bytes are zeroed and then copied.
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header) {
  auto mf = Lookup<EnhMetaFile>(emf, OBJ_ENHMETAFILE);
  if (!mf) return 0;
  UINT n = std::min<UINT>(mf->Header().nSize, sizeof(ENHMETAHEADER));
  if (!header) return n;
  UINT give = std::min(size, n);
  std::memset(header, 0, std::min<size_t>(size, sizeof(ENHMETAHEADER)));
  std::memcpy(header, mf->Bytes().data(), give);
  return give;
}

// The count is in UTF-16 units, the terminating zeros included. Units above 255 come out as '?'.
// An unknown handle returns GDI_ERROR.
UINT GetEnhMetaFileDescriptionA(HENHMETAFILE emf, UINT size, LPSTR text) {
  auto mf = Lookup<EnhMetaFile>(emf, OBJ_ENHMETAFILE);
  if (!mf) return UINT(GDI_ERROR);
  const auto& h = mf->Header();
  UINT n = h.nDescription;
  if (!text) return n;
  UINT give = std::min(size, n);
  for (UINT i = 0; i < give; ++i) {
    uint16_t c;
    std::memcpy(&c, mf->Bytes().data() + h.offDescription + 2 * i, 2);
    text[i] = c < 256 ? char(c) : '?';
  }
  return give;
}
