#pragma once
// Inside the library: records of spectrum libraries and lists in MSP text,
// read by one set of rules for every reader (the search, the entries a hit
// or a list entry is shown with, the list reader behind annotations).
//
// - A UTF-8 byte-order mark at the start of the text is passed over; the
//   texts of a record (its name and values) are read from UTF-8 into the
//   code page after one, or where the record's bytes beyond ASCII are all
//   UTF-8 sequences, else taken as written in the code page.
// - Lines end at CR LF, LF or a lone CR; blanks at either end of a line do
//   not count, so an indented "Name:" line starts a record as any other.
// - A record starts at a line whose key is "Name" (any case); the name is
//   the whole rest of its line. Before the peaks come "Key: value" lines; a
//   line may hold several items parted by a ";" that a known key follows
//   ("CAS#: 109-66-0; NIST#: 61289"). Keys are compared in lower case.
// - The peaks follow a "Num Peaks:" line, or begin at the first line that
//   starts with a digit. They are "m i" pairs parted by blanks, tabs, ";",
//   ",", ":" or in "(m i)" groups; a quoted annotation after a pair is
//   passed over. A mass lies in (0, 65535], an intensity is finite and not
//   negative (any size: 9.99E+09 is a valid intensity).
// - A record ends at a blank line after its peaks began, at the next
//   "Name:" line or at the end of the text.
// - A record with a malformed peak line, or without a name, is refused and
//   says why; the others are kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fandor::msp {

struct Record {
  size_t offset = 0;  // of the "Name" key in the text
  size_t line = 0;    // of the "Name" line, from 1
  std::string name;
  // The items before the peaks, keys in lower case, in the order written.
  std::vector<std::pair<std::string, std::string>> items;
  std::vector<std::pair<double, double>> peaks;  // as written
  std::string fault;  // why the record is refused; empty for a sound one
  bool named = false;  // begun by a "Name:" line (else lines outside any record)
  bool Sound() const { return fault.empty() && named && !name.empty(); }
};

// Where the records begin: past a byte-order mark, or 0.
size_t TextStart(const std::string& text);

// Whether the line at `at` is a "Name:" line starting there (no blanks
// before it).
bool IsNameLineAt(const std::string& text, size_t at);

// The record whose "Name:" line begins at `at` (from its key or from the
// blanks before it); its line number counts from `firstLine`.
Record ReadRecord(const std::string& text, size_t at, size_t firstLine = 1);

// Every record of the text, in order, and the lines between records that
// no "Name:" line begins (each run of them up to a blank line as a record
// refused for it).
std::vector<Record> ReadRecords(const std::string& text);

// Offsets of the records' "Name" keys, in order (each a valid `at` for
// ReadRecord).
std::vector<size_t> RecordOffsets(const std::string& text);

// The items of a key line: cut at a ";" that a known key follows. A value
// in quotes (a quote in it doubled) is taken whole, its quotes dropped.
std::vector<std::pair<std::string, std::string>> Items(const std::string& line);

// "key: value" as Items reads it back whole: the value as it is where it
// is read so, else in quotes.
std::string ItemLine(const std::string& key, const std::string& value);

// A peak line's pairs appended; false (with why) on a malformed pair.
bool ParsePeaks(const std::string& line, std::vector<std::pair<double, double>>* peaks, std::string* why);

// Text helpers the readers share.
std::string Trim(const std::string& s);
std::string Lower(std::string s);

}  // namespace fandor::msp
