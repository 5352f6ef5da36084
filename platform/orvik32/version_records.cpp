// Writing and reading the archive's records, every count checked against
// the bytes that are there.
#include "version_records.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "orvik32_faults.h"
#include "section_store.h"
#include "whole_sections.h"

namespace vennick {
namespace {

const uint16_t kFormat = 1;
const size_t kUserSize = 64;
const size_t kNameSize = kArchiveNameSize;
// Names of sections are shorter than this in any store.
const size_t kMostSectionName = 259;

// A 32-bit FNV-1a hash over the bytes; Finish appends it and Checked compares against it.
uint32_t Fnv1a(const char* bytes, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(bytes[i]);
    h *= 16777619u;
  }
  return h;
}

// Values are appended in the host's byte order, field after field, and Finish closes the record
// with its checksum.
class Writer {
 public:
  template <class T>
  void Put(T value) {
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  // At most width-1 bytes are copied, so the field always ends in a zero; with width 64, a
  // 70-character user keeps 63 characters.
  void Fixed(const std::string& text, size_t width) {
    std::string field(width, '\0');
    std::memcpy(field.data(), text.data(), text.size() < width - 1 ? text.size() : width - 1);
    out_ += field;
  }
  void Raw(const std::string& bytes) { out_ += bytes; }
  // The buffer is moved out, so the Writer is empty afterwards.
  std::string Finish() {
    Put(Fnv1a(out_.data(), out_.size()));
    return std::move(out_);
  }

 private:
  std::string out_;
};

// Each read first checks what is left and advances only on success, so a short record fails and
// never reads past its end.
class Reader {
 public:
  Reader(const char* bytes, size_t size) : p_(bytes), left_(size) {}
  template <class T>
  bool Get(T* value) {
    if (left_ < sizeof(T)) return false;
    std::memcpy(value, p_, sizeof(T));
    Skip(sizeof(T));
    return true;
  }
  // The text stops at the first zero within the field, yet the whole width is consumed.
  bool Fixed(std::string* text, size_t width) {
    if (left_ < width) return false;
    *text = std::string(p_, strnlen(p_, width));
    Skip(width);
    return true;
  }
  bool Raw(std::string* bytes, size_t n) {
    if (left_ < n) return false;
    // A null target skips the bytes without copying them; section data is passed over this way
    // when it is not wanted.
    if (bytes) bytes->assign(p_, n);
    Skip(n);
    return true;
  }
  bool Magic(const char* magic) {
    if (left_ < 4 || std::memcmp(p_, magic, 4) != 0) return false;
    Skip(4);
    return true;
  }
  size_t Left() const { return left_; }

 private:
  void Skip(size_t n) {
    p_ += n;
    left_ -= n;
  }
  const char* p_;
  size_t left_;
};

// The bytes before the checksum, when it matches.
bool Checked(const char* bytes, size_t size, size_t* body) {
  if (!bytes || size < 4) return false;
  uint32_t stored = 0;
  std::memcpy(&stored, bytes + size - 4, 4);
  *body = size - 4;
  return stored == Fnv1a(bytes, size - 4);
}

// The largest record size that will be read; setting 0 restores the default.
std::atomic<uint32_t> g_recordLimit{orvik::kLargestSection};

}  // namespace

uint32_t VersionRecordLimit() { return g_recordLimit.load(); }

std::string VersionSectionName(int32_t version) { return VNK_VERSION_STEM + std::to_string(version); }

namespace {

// A record's bytes: kOk read, kMissing not there, kUnread there (or not
// told) and not read, kDamaged larger than any record the archive keeps.
RecordRead ReadRecordBytes(const char* file, const char* name, std::string* bytes) {
  bytes->clear();
  HSECTION s = OpenSectionReadOnly(file, name, nullptr);
  // When the open fails, SectionThere tells absence (0, giving kMissing) apart from every other
  // answer (kUnread).
  if (!s) {
    const int32_t there = SectionThere(file, name);
    return there == 0 ? RecordRead::kMissing : RecordRead::kUnread;
  }
  const uint32_t size = GetSectionSize(s);
  RecordRead read = RecordRead::kOk;
  // A size of all ones counts as unread, and a size over the limit counts as damaged before any
  // byte is read.
  if (size == 0xFFFFFFFFu) {
    read = RecordRead::kUnread;
  } else if (size > VersionRecordLimit()) {
    read = RecordRead::kDamaged;
  } else {
    bytes->resize(size);
    if (size != 0 && ReadSection(s, bytes->data(), size) != size) read = RecordRead::kUnread;
  }
  CloseReadSection(s);
  if (read != RecordRead::kOk) bytes->clear();
  return read;
}

}  // namespace

RecordRead LoadArchiveState(const char* file, ArchiveState* state) {
  std::string bytes;
  if (const RecordRead read = ReadRecordBytes(file, VNK_ARCHIVE_SECTION, &bytes); read != RecordRead::kOk) return read;
  // Read failures are passed on as they are, and only a parse failure becomes kDamaged.
  return ParseArchiveState(bytes.data(), bytes.size(), state) ? RecordRead::kOk : RecordRead::kDamaged;
}

RecordRead ReadVersionRecord(const char* file, int32_t version, VersionRecord* record, bool withSections) {
  std::string bytes;
  const std::string name = VersionSectionName(version);
  if (const RecordRead read = ReadRecordBytes(file, name.c_str(), &bytes); read != RecordRead::kOk) return read;
  if (!ParseVersionRecord(bytes.data(), bytes.size(), record, withSections)) return RecordRead::kDamaged;
  // A well-formed record whose stored version differs from the one asked for counts as damaged.
  return record->version == version ? RecordRead::kOk : RecordRead::kDamaged;
}

// A name of kNameSize characters or more becomes an all-zero field; a shorter name is padded with
// zeros to kNameSize.
std::string ArchiveNameField(const std::string& name) {
  std::string field = name.size() < kNameSize ? name : std::string();
  field.resize(kNameSize, '\0');
  return field;
}

// The layout is magic, format, reserved 0, counts, times, a 64-byte user, the name field, then the
// reason's length and bytes, and last the checksum.
std::string FormatArchiveState(const ArchiveState& s) {
  Writer w;
  w.Raw("VNKA");
  w.Put<uint16_t>(kFormat);
  w.Put<uint16_t>(0);
  w.Put<int32_t>(s.archivedCount);
  w.Put<int32_t>(s.tipVersion);
  w.Put<uint32_t>(s.createdTime.Bits());
  w.Put<uint32_t>(s.tipTime.Bits());
  w.Fixed(s.tipUser, kUserSize);
  // The field as it was read, byte for byte.
  if (s.archiveName.size() == kNameSize) w.Raw(s.archiveName);
  else w.Fixed(s.archiveName, kNameSize);
  w.Put<uint32_t>(static_cast<uint32_t>(s.tipReason.size()));
  w.Raw(s.tipReason);
  return w.Finish();
}

// Fields are read in the order FormatArchiveState writes them; wrong magic or format, a shortfall
// or leftover bytes all fail, and *s is assigned only on success.
bool ParseArchiveState(const char* bytes, size_t size, ArchiveState* s) {
  size_t body = 0;
  if (!Checked(bytes, size, &body)) return false;
  Reader r(bytes, body);
  uint16_t format = 0, reserved = 0;
  uint32_t reasonSize = 0;
  ArchiveState out;
  if (!r.Magic("VNKA") || !r.Get(&format) || format != kFormat || !r.Get(&reserved)) return false;
  uint32_t created = 0, tipTime = 0;
  if (!r.Get(&out.archivedCount) || !r.Get(&out.tipVersion) || !r.Get(&created) || !r.Get(&tipTime)) return false;
  out.createdTime = win::crt::StoredTime32(created);
  out.tipTime = win::crt::StoredTime32(tipTime);
  if (!r.Fixed(&out.tipUser, kUserSize) || !r.Raw(&out.archiveName, kNameSize)) return false;
  if (!r.Get(&reasonSize) || !r.Raw(&out.tipReason, reasonSize) || r.Left() != 0) return false;
  // The tip follows the archived versions, or there is none yet.
  if (out.archivedCount < 0 || out.tipVersion < 0 || out.archivedCount == INT32_MAX) return false;
  // With 4 archived versions, the tip may be 4 or 5; a tip of 0 is allowed only when the count is
  // 0. Excluding INT32_MAX keeps archivedCount + 1 from overflowing.
  if (out.tipVersion != 0 && out.tipVersion != out.archivedCount && out.tipVersion != out.archivedCount + 1)
    return false;
  if (out.tipVersion == 0 && out.archivedCount != 0) return false;
  *s = std::move(out);
  return true;
}

std::string FormatVersionRecord(const VersionRecord& v) {
  Writer w;
  w.Raw("VNKV");
  w.Put<uint16_t>(kFormat);
  w.Put<uint16_t>(0);
  w.Put<int32_t>(v.version);
  w.Put<uint32_t>(v.savedTime.Bits());
  w.Fixed(v.user, kUserSize);
  w.Put<int32_t>(v.typeCode);
  w.Put<uint16_t>(v.formatWord);
  w.Put<uint16_t>(0);
  w.Put<uint32_t>(static_cast<uint32_t>(v.reason.size()));
  w.Raw(v.reason);
  // Each section is a uint16 name length, the name, a uint32 data size and the data.
  w.Put<uint32_t>(static_cast<uint32_t>(v.sections.size()));
  for (const auto& s : v.sections) {
    w.Put<uint16_t>(static_cast<uint16_t>(s.name.size()));
    w.Raw(s.name);
    w.Put<uint32_t>(static_cast<uint32_t>(s.bytes.size()));
    w.Raw(s.bytes);
  }
  return w.Finish();
}

// Without sections, names are still checked and data sizes still bounded, but the data is skipped
// and out.sections stays empty.
bool ParseVersionRecord(const char* bytes, size_t size, VersionRecord* v, bool withSections) {
  size_t body = 0;
  if (!Checked(bytes, size, &body)) return false;
  Reader r(bytes, body);
  uint16_t format = 0, reserved = 0, reserved2 = 0;
  uint32_t reasonSize = 0, count = 0;
  VersionRecord out;
  if (!r.Magic("VNKV") || !r.Get(&format) || format != kFormat || !r.Get(&reserved)) return false;
  uint32_t saved = 0;
  if (!r.Get(&out.version) || !r.Get(&saved) || !r.Fixed(&out.user, kUserSize)) return false;
  out.savedTime = win::crt::StoredTime32(saved);
  if (!r.Get(&out.typeCode) || !r.Get(&out.formatWord) || !r.Get(&reserved2)) return false;
  if (!r.Get(&reasonSize) || !r.Raw(&out.reason, reasonSize) || !r.Get(&count)) return false;
  if (out.version < 1) return false;
  // Each section takes at least 6 bytes, which bounds the count before anything is made.
  if (count > r.Left() / 6) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t nameSize = 0;
    uint32_t dataSize = 0;
    SectionCopy s;
    // A name must be 1 to kMostSectionName bytes long and hold no zero byte.
    if (!r.Get(&nameSize) || nameSize == 0 || nameSize > kMostSectionName || !r.Raw(&s.name, nameSize)) return false;
    if (s.name.find('\0') != std::string::npos) return false;
    if (!r.Get(&dataSize) || !r.Raw(withSections ? &s.bytes : nullptr, dataSize)) return false;
    if (withSections) out.sections.push_back(std::move(s));
  }
  if (r.Left() != 0) return false;
  *v = std::move(out);
  return true;
}

}  // namespace vennick

void SetVersionRecordLimit(uint32_t bytes) {
  // A limit of 0 restores kLargestSection rather than refusing every record.
  vennick::g_recordLimit.store(bytes == 0 ? orvik::kLargestSection : bytes);
}
