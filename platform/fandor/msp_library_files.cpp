// Spectrum libraries in MSP text form.
#include "msp_library_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "fandor/entry_text.h"
#include "fandor/msp_records.h"
#include "win/win_kernel.h"

namespace {

// One entry from its "Name:" line at "at" (msp_records.h); FALSE for a
// record without a name or with a malformed peak.
BOOL ParseEntry(const std::string& text, size_t at, MSP_SPECTRUM* s) {
  // Zeroing first keeps name and formula NUL-terminated, because strncpy copies at most size-1
  // bytes. It also means a refused record leaves a blank spectrum rather than fields from an
  // earlier call.
  std::memset(s, 0, sizeof *s);
  const fandor::msp::Record r = fandor::msp::ReadRecord(text, at);
  // Sound() needs a "Name:" start, a non-empty name and no fault. A record with one malformed peak
  // line is therefore refused whole, even when its other peaks parsed.
  if (!r.Sound()) return FALSE;
  std::strncpy(s->name, r.name.c_str(), MSP_NAME_SIZE - 1);
  for (const auto& [key, value] : r.items) {
    // Items keep the order written, so a key repeated in one record overwrites: the last "formula"
    // or "mw" wins.
    if (key == "formula") std::strncpy(s->formula, value.c_str(), MSP_FORMULA_SIZE - 1);
    else if (key == "mw") s->molecularWeight = std::atoi(value.c_str());
    else if (key == "cas#" || key == "casno" || key == "cas") s->casNumber = int32_t(fandor::CasNumber(value));
  }
  for (const auto& [m, v] : r.peaks) {
    // Pairs past MSP_MOST_PEAKS are dropped and the entry still reads as TRUE; peakCount never
    // exceeds the arrays.
    if (s->peakCount >= MSP_MOST_PEAKS) break;
    s->masses[s->peakCount] = static_cast<float>(m);
    s->intensities[s->peakCount] = static_cast<float>(v);
    ++s->peakCount;
  }
  return TRUE;
}

// An entry read on its own may be no longer than this; a longer one is
// read with the whole text.
constexpr uint64_t kMostEntryBytes = 1u << 20;

}  // namespace

BOOL CAccessMSPFile::Open(const char* path) {
  text_.clear();
  offsets_.clear();
  // Every open starts from nothing, so a table passed to SetIndexes before Open is discarded. It
  // must be set after a successful Open.
  indexed_ = loaded_ = open_ = false;
  path_.clear();
  size_ = 0;
  if (!path) return FALSE;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!h || h == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER size{};
  const bool sized = GetFileSizeEx(h, &size) && size.QuadPart >= 0;
  // Only the size is taken here. Each later ReadRange opens the file again by path_.
  CloseReadHandle(h);
  if (!sized) return FALSE;
  path_ = path;
  size_ = uint64_t(size.QuadPart);
  open_ = true;
  return TRUE;
}

bool CAccessMSPFile::ReadRange(uint64_t from, uint64_t to, std::string* out) const {
  out->clear();
  // The span must fit one DWORD read. An empty range returns true with an empty *out and no read.
  if (!open_ || from > to || to - from > UINT32_MAX) return false;
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!h || h == INVALID_HANDLE_VALUE) return false;
  out->resize(static_cast<size_t>(to - from));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(from);
  at.OffsetHigh = static_cast<DWORD>(from >> 32);
  DWORD got = 0;
  const bool ok = out->empty() || ReadFile(h, out->data(), static_cast<DWORD>(out->size()), &got, &at);
  CloseReadHandle(h);
  // A short read keeps just the bytes got, so callers must compare lengths themselves, as LoadText
  // does.
  out->resize(ok ? got : 0);
  return ok;
}

bool CAccessMSPFile::LoadText() {
  if (!loaded_) {
    // A file that shrank since Open gives fewer bytes than size_ and counts as unreadable.
    if (!ReadRange(0, size_, &text_) || text_.size() != size_) {
      text_.clear();
      return false;
    }
    loaded_ = true;
  }
  return true;
}

bool CAccessMSPFile::BuildIndexes() {
  offsets_.clear();
  // A text that could not be read is no library without entries: the
  // table stays unbuilt, to be asked for again.
  indexed_ = false;
  if (!LoadText()) return false;
  indexed_ = true;
  for (size_t at : fandor::msp::RecordOffsets(text_)) {
    // The table holds 32-bit offsets, so entries starting past 4 GiB end the table rather than
    // wrap.
    if (at > UINT32_MAX) break;
    offsets_.push_back(static_cast<uint32_t>(at));
  }
  return true;
}

BOOL CAccessMSPFile::SetIndexes(const uint32_t* offsets, int32_t count) {
  // A null or empty table is refused; the table is then built from the text on first need.
  if (!offsets || count <= 0) return FALSE;
  offsets_.assign(offsets, offsets + count);
  indexed_ = true;
  return TRUE;
}

int32_t CAccessMSPFile::GetIndexes(std::vector<uint32_t>* offsets) {
  if (offsets) offsets->clear();
  if (!indexed_ && !BuildIndexes()) return -1;
  if (offsets) *offsets = offsets_;
  return static_cast<int32_t>(offsets_.size());
}

bool CAccessMSPFile::EntryText(int32_t index, std::string* own, const std::string** text, size_t* at) {
  if (!open_) return false;
  if (!indexed_ && !BuildIndexes()) return false;
  if (index < 0 || static_cast<size_t>(index) >= offsets_.size()) return false;
  const size_t k = static_cast<size_t>(index);
  if (!loaded_) {
    // Only the entry's own bytes: up to the next entry's offset.
    const uint64_t from = offsets_[k];
    // With offsets 0 and 120 and a 300-byte file, entry 1 reads bytes 120 to 300. An offset not
    // above entry k's runs to the file's end instead.
    uint64_t to = k + 1 < offsets_.size() && offsets_[k + 1] > from ? offsets_[k + 1] : size_;
    to = std::min(to, size_);
    // The bytes alone are used only when they begin with the "Name" key. A kept offset that points
    // elsewhere falls through to reading the whole text.
    if (from < to && to - from <= kMostEntryBytes && ReadRange(from, to, own) &&
        fandor::msp::IsNameLineAt(*own, 0)) {
      *text = own;
      *at = 0;
      return true;
    }
    if (!LoadText()) return false;
  }
  size_t from = offsets_[k];
  // A kept table that no longer fits the file is built again.
  if (from >= text_.size() || !fandor::msp::IsNameLineAt(text_, from)) {
    // Rebuilding replaces a kept table with the text's own offsets, which may hold fewer entries
    // than index k.
    if (!BuildIndexes() || k >= offsets_.size()) return false;
    from = offsets_[k];
  }
  *text = &text_;
  *at = from;
  return true;
}

BOOL CAccessMSPFile::ReadSpectrum(int32_t index, MSP_SPECTRUM* s) {
  (void)mode_;
  if (!s) return FALSE;
  std::string own;
  const std::string* text = nullptr;
  size_t at = 0;
  if (!EntryText(index, &own, &text, &at)) return FALSE;
  return ParseEntry(*text, at, s);
}

BOOL CAccessMSPFile::CreateIndexes() {
  if (!open_) return FALSE;
  return indexed_ || BuildIndexes() ? TRUE : FALSE;
}

int32_t CAccessMSPFile::CountSpectra() {
  if (!open_) return 0;
  if (!indexed_ && !BuildIndexes()) return -1;
  return static_cast<int32_t>(offsets_.size());
}

STRUCT_LIST_SPT* CAccessMSPFile::ReadSpectrum(int32_t index) {
  std::string own;
  const std::string* text = nullptr;
  size_t at = 0;
  fandor::EntryText entry;
  if (!EntryText(index, &own, &text, &at) || !fandor::ParseEntryText(*text, at, &entry)) return nullptr;
  // The list numbers entries from 1, hence index + 1.
  return fandor::MakeListEntry(entry, path_, static_cast<uint32_t>(index) + 1);
}

STRUCT_NIST_SPT* CAccessMSPFile::ReadLibraryEntry(int32_t index) {
  std::string own;
  const std::string* text = nullptr;
  size_t at = 0;
  fandor::EntryText entry;
  if (!EntryText(index, &own, &text, &at) || !fandor::ParseEntryText(*text, at, &entry)) return nullptr;
  return fandor::MakeNistEntry(entry, fandor::LibraryNameOf(path_), static_cast<uint32_t>(index) + 1);
}
