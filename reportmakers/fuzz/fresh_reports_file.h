#pragma once
// Shared by the report fuzz targets: an empty reports file at a path for
// every input, as a fresh one is. Making one is the dearest part of a short
// input (a new store, its schema, its log), and so is opening one anew: the
// file of the last input keeps its store open and is given back the
// sections of the empty one made first, in one commit. Deleting its pages
// alone would not do: their slots stay used, and a file whose slots have
// run out stores no more pages, so every input after would run otherwise
// than its replay.
#include <string>
#include <utility>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/whole_sections.h"
#include "reportpages/reports_file.h"
#include "testing/fuzz_support.h"
#include "win/win_kernel.h"

namespace fuzz {

using FileSections = std::vector<std::pair<std::string, std::string>>;

// Every section of a file, by name, with its bytes; false when one cannot be read.
inline bool ReadFileSections(const char* path, FileSections* out) {
  out->clear();
  std::vector<std::string> names;
  if (!orvik::SectionNames(path, &names)) return false;
  for (const std::string& name : names) {
    std::string bytes;
    if (!orvik::ReadWholeSection(path, name.c_str(), &bytes)) return false;
    out->emplace_back(name, std::move(bytes));
  }
  return true;
}

// The kept file made like the empty one: the sections the empty one lacks
// deleted, its own written back, all in one commit.
inline bool ResetToSections(const char* path, const FileSections& fresh) {
  std::vector<std::string> names;
  if (!orvik::SectionNames(path, &names) || !BeginSectionBatch(path)) return false;
  bool ok = true;
  for (const std::string& name : names) {
    bool kept = false;
    for (const auto& section : fresh) kept = kept || section.first == name;
    if (!kept) ok = ok && DeleteSection(path, name.c_str());
  }
  for (const auto& [name, bytes] : fresh) ok = ok && orvik::WriteWholeSection(path, name.c_str(), bytes);
  if (!ok) {
    AbortSectionBatch(path);
    return false;
  }
  return CommitSectionBatch(path) != 0;
}

// The pristine file's sections, read once; false when it cannot be made.
inline const FileSections* PristineSections() {
  static FileSections fresh;
  static const bool made = [] {
    CRptsFileHandler maker(nullptr);
    return maker.MakeThisNewFile("C:\\FUZZ\\pristine.msr") != 0 && ReadFileSections("C:\\FUZZ\\pristine.msr", &fresh);
  }();
  return made ? &fresh : nullptr;
}

inline bool FreshReportsFile(const char* path) {
  static const char kPristine[] = "C:\\FUZZ\\pristine.msr";
  const FileSections* fresh = PristineSections();
  const bool made = fresh != nullptr;
  bool open = false;
  {
    CRptsFileHandler file(path, nullptr);
    open = file.IsOpen();
    if (open && file.GetUsedSlotCount() == 0) return true;
  }
  // Once the one commit has landed the file holds the empty one's sections
  // byte for byte and no other: what a report reads of it is as fresh.
  if (made && open && ResetToSections(path, *fresh)) return true;
  DeleteFileA(path);
  return made && CopyFileA(kPristine, path, FALSE);
}

// No page was ever added to the file: it is as it was made.
inline bool ReportsFileUntouched(const char* path) {
  CRptsFileHandler file(path, nullptr);
  return file.IsOpen() && file.GetUsedSlotCount() == 0;
}

// A file the caller knows pages were stored in since it was last made
// fresh: given back the empty one's sections without a look first.
inline bool ResetReportsFile(const char* path) {
  const FileSections* fresh = PristineSections();
  return (fresh && ResetToSections(path, *fresh)) || FreshReportsFile(path);
}

}  // namespace fuzz
