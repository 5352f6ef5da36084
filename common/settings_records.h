#pragma once
// The one store of whole-record settings values (a record under a section
// and key of a settings file). Every reader and writer of such a record
// goes through a StoredRecord, which remembers how its read went and what
// the program held then, so that a write puts onto the file's record only
// what this program changed since:
// - read: the file held a record; a write changes only the fields that
//   differ from it;
// - no record (no file, section or value, or a damaged value): the program
//   works on its defaults, and a write makes the record whole;
// - unreadable (the file is there but could not be read): the program works
//   on its defaults, but they are never written over the file's record;
//   only its own changes go onto what the file holds when it can be read,
//   and nothing is written while it cannot.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/kelt_export.h"
#include "win/win_types.h"

namespace kelt::settings {

enum class ReadOutcome { Read, NoRecord, Unreadable };

// Reads one record (size bytes) as the platform stores it; out is filled
// only when the outcome is Read.
KELT_CLASS ReadOutcome ReadStoredRecord(const char* file, const char* section, const char* key, void* out, size_t size);

// One field of a record: a setting taken or left whole (a number, a text,
// a font, a list with its count).
struct Field {
  size_t offset;
  size_t size;
};
using Fields = std::vector<Field>;

// The one store edit of a settings record: under the settings file's claim
// (the claim of a change of the file, which every program's store edit
// takes), the record is read as the file holds it now and handed to edit
// with how the read went (out is left zero unless it was Read); edit puts
// this program's changes on it and says whether to write it. Nothing is
// written when edit declines, when the file cannot be claimed or read
// (Unreadable reaches edit only to be told; the result is then FALSE
// unless edit declines), or the write fails; the result says whether the
// record now stands as edit left it.
using RecordEdit = std::function<bool(void* record, ReadOutcome now)>;
KELT_CLASS BOOL EditStoredRecord(const char* file, const char* section, const char* key, size_t size,
                                 const RecordEdit& edit);

// Onto `onto`, each field where `now` differs from `held`: the changes made
// since `held` was taken, put onto another copy of the record. A byte in no
// field counts as a field of its own.
KELT_CLASS void PutChanges(const void* held, const void* now, void* onto, size_t size, const Fields& fields = {});

class KELT_CLASS StoredRecord {
 public:
  // Whether a record the file holds is one to build on; a record that
  // fails it is replaced whole, as a damaged one is. Null: every record.
  using SoundCheck = std::function<bool(const void* record)>;

  StoredRecord() = default;
  StoredRecord(std::string file, std::string section, std::string key, size_t size, SoundCheck sound = nullptr);

  // Names the record (a holder named late, or named anew).
  void Name(std::string file, std::string section, std::string key, size_t size, SoundCheck sound = nullptr);
  // The record's fields, for the writes to take whole.
  void SetFields(Fields fields) { fields_ = std::move(fields); }
  bool Named() const { return !section_.empty() && size_ != 0; }
  const std::string& File() const { return file_; }
  const std::string& Section() const { return section_; }
  size_t Size() const { return size_; }

  // Reads the record into `record` (left alone unless the outcome is Read)
  // and takes what `record` then holds as what the program holds: a read
  // record, or the caller's defaults otherwise.
  ReadOutcome Read(void* record);
  // Takes what `record` holds as the program's starting point: the fields
  // that differ from it at a write are the program's changes. The holder
  // calls it after it has put its defaults or its own repairs in place.
  void Hold(const void* record);
  // Nothing held: the next write takes every field as changed.
  void Forget() { held_.clear(); }
  // The outcome of the last read (NoRecord before any).
  ReadOutcome Outcome() const { return outcome_; }

  // Writes `record` back: onto the record the file holds now, only the
  // fields that differ from what the program held; the record whole when
  // the file holds none (or none sound). FALSE, with nothing written, while
  // the file cannot be read, or when the write fails. On success the
  // program is taken to hold `record`, and `written` (when given) gets what
  // the file now holds (a holder that takes it over calls Hold with it).
  BOOL Write(const void* record, void* written = nullptr);

 private:
  std::string file_, section_, key_;
  size_t size_ = 0;
  SoundCheck sound_ = nullptr;
  Fields fields_;
  ReadOutcome outcome_ = ReadOutcome::NoRecord;
  std::vector<uint8_t> held_;  // empty: nothing held, every field counts as changed
};

}  // namespace kelt::settings
