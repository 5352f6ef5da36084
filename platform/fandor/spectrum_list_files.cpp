// Spectrum list files written entry by entry.
#include "fandor/spectrum_list_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fandor/list_file_checks.h"
#include "fandor/msp_records.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "win/win_commdlg.h"
#include "win/win_file_replace.h"
#include "win/win_hand_edited.h"
#include "win/win_host_text.h"
#include "win/win_kernel.h"
#include "win/win_user.h"

namespace {

// A text field as one line: line breaks become blanks, the end is trimmed.
std::string OneLine(const char* text, size_t size) {
  // strnlen stops at the field's end, so a field filled to its last byte with no terminator is
  // still read only within the field.
  std::string s(text, strnlen(text, size));
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Mass(double m) {
  char text[40];
  // Masses within 1e-9 of a whole number print with no decimals: 57.0000000001 gives "57", while
  // 57.25 gives "57.2500".
  if (std::fabs(m - std::round(m)) < 1e-9)
    std::snprintf(text, sizeof text, "%.0f", m);
  else
    std::snprintf(text, sizeof text, "%.4f", m);
  return text;
}

bool EntryText(const STRUCT_LIST_SPT& e, bool mspForm, std::string* out) {
  const std::string name = OneLine(e.name, sizeof e.name);
  // An entry with no name yields no text, and the caller then returns FALSE before the file is
  // touched.
  if (name.empty()) return false;
  std::string t = "Name: " + name + "\r\n";
  char line[400];
  const std::string formula = OneLine(e.formula, sizeof e.formula);
  if (!formula.empty()) t += fandor::msp::ItemLine("Formula", formula) + "\r\n";
  if (e.molecularWeight) t += "MW: " + std::to_string(e.molecularWeight) + "\r\n";
  if (e.casNumber) {
    const uint32_t c = e.casNumber;
    // The number's digits are split into the CAS groups: 7732185 gives 7732-18-5, and 50000 gives
    // 50-00-0.
    std::snprintf(line, sizeof line, "CAS#: %u-%02u-%u\r\n", c / 1000, (c / 10) % 100, c % 10);
    t += line;
  }
  const std::string comment = OneLine(e.comment, sizeof e.comment);
  if (!comment.empty()) t += fandor::msp::ItemLine("Comment", comment) + "\r\n";
  const LIST_ENTRY_DETAILS& d = e.details;
  if (d.importItems & LIST_IMPORT_DATA_FILE)
    t += fandor::msp::ItemLine("Data File", OneLine(d.dataFile, sizeof d.dataFile)) + "\r\n";
  if (d.importItems & LIST_IMPORT_RETENTION_TIME) {
    std::snprintf(line, sizeof line, "Retention Time: %.3f\r\n", d.retentionTime);
    t += line;
  }
  if (d.importItems & LIST_IMPORT_SCAN_RANGE) {
    std::snprintf(line, sizeof line, "Scan Range: %d - %d\r\n", int(d.firstScan), int(d.lastScan));
    t += line;
  }
  if (d.importItems & LIST_IMPORT_TIME_RANGE) {
    std::snprintf(line, sizeof line, "Time Range: %.3f - %.3f\r\n", d.firstTime, d.lastTime);
    t += line;
  }
  if (d.importItems & LIST_IMPORT_BASELINE)
    t += std::string("Baseline Correction: ") + (d.baselineCorrected ? "Yes" : "No") + "\r\n";
  // Pairs the reader would refuse (no mass) are left out.
  uint32_t kept = 0;
  std::string pairs;
  for (uint32_t i = 0; i < e.pairCount; ++i) {
    const XTOL_PAIR& p = e.pairs[i];
    // The !(mass > 0) test also drops NaN, because every comparison with NaN is false.
    if (!(p.mass > 0) || !std::isfinite(p.mass) || p.mass > 100000) continue;
    const std::string pair = Mass(p.mass) + " " + std::to_string(p.intensity);
    pairs += mspForm ? pair + ";" : "(" + pair + ")";
    // Every fifth kept pair ends its line; the others are followed by a space.
    pairs += ++kept % 5 == 0 ? "\r\n" : " ";
  }
  // If the last line is partial, its trailing space is swapped for a line break; 7 kept pairs give
  // a line of five, then "a b" and a break. With none kept, kept is 0 and pairs stays empty, so
  // nothing is popped.
  if (kept % 5 != 0) {
    pairs.pop_back();
    pairs += "\r\n";
  }
  // The final "\r\n" leaves the blank line that closes the entry.
  t += "Num Peaks: " + std::to_string(kept) + "\r\n" + pairs + "\r\n";
  *out = std::move(t);
  return true;
}

bool ReadAll(const char* path, std::string* text) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buffer[8192];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) text->append(buffer, got);
  CloseReadHandle(h);
  return ok;
}

// The whole text beside the file, then over it in one step.
bool Replace(const char* path, const std::string& text) {
  return win::files::ReplaceFileContents(path, text.data(), text.size()) == ERROR_SUCCESS;
}

}  // namespace

BOOL CreateSpectrumListFile(const char* path, int16_t mspForm, const STRUCT_LIST_SPT* spectrum) {
  // The one pointer's address serves as a one-element array.
  return WriteSpectraToListFile(path, mspForm, &spectrum, 1, FALSE);
}

BOOL AppendSpectrumToListFile(const char* path, const STRUCT_LIST_SPT* spectrum) {
  // The mspForm 0 here is unused: when appending, the form comes from the file itself.
  return WriteSpectraToListFile(path, 0, &spectrum, 1, TRUE);
}

BOOL WriteSpectraToListFile(const char* path, int16_t mspForm, const STRUCT_LIST_SPT* const* spectra, int32_t count,
                            BOOL append) {
  try {
    // Every pointer is checked before the claim is taken, so a bad argument never touches the
    // file.
    if (!path || !*path || !spectra || count < 1) return FALSE;
    for (int32_t i = 0; i < count; ++i)
      if (!spectra[i]) return FALSE;
    // Claimed for the whole change: another program's change waits, so what
    // is read is what gets written back with the new entries.
    const orvik::FileClaim claim(path);
    if (!claim.held()) return FALSE;
    std::string text;
    bool msp = mspForm != 0;
    if (append) {
      if (!ReadAll(path, &text)) return FALSE;
      bool blank = true;
      // A file that is empty or holds only spaces, tabs and line breaks counts as blank.
      for (char c : text) blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
      // Never add to a file that holds something else, nor in a form
      // guessed from a head that could not be read.
      if (!blank) {
        // A non-blank file must first pass as a spectrum list, and its form must be readable;
        // otherwise FALSE.
        if (CheckSpectrumListFileEx(path) <= 0) return FALSE;
        const int32_t form = CheckMSPFormatEx(path);
        if (form < 0) return FALSE;
        msp = form > 0;
      } else {
        // A blank file is written in the plain-pair form whatever mspForm was passed.
        msp = true;
      }
      // Dropping the whitespace lets the first entry start at the file's beginning.
      if (blank) text.clear();
    }
    // A list a user keeps in UTF-8 gets its new entries in UTF-8.
    const bool utf8 = win::edited::IsUtf8Text(text);
    for (int32_t i = 0; i < count; ++i) {
      std::string entry;
      // One failing entry stops the whole call before Replace, so the file keeps its earlier
      // content.
      if (!EntryText(*spectra[i], msp, &entry)) return FALSE;
      if (utf8) entry = win::paths::HostText(entry);
      if (!text.empty()) {
        // Each entry starts after a blank line.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
        text += "\r\n\r\n";
      }
      text += entry;
    }
    return Replace(path, text) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL SelectSpectrumListFile(HWND owner, char* path, int32_t, int32_t, int32_t, int32_t, int16_t* mspForm) {
  if (!path) return FALSE;
  std::string folder;
  const std::string proposed = path;
  const size_t slash = proposed.find_last_of("\\/");
  // The initial folder is the proposed path up to its last slash or backslash; a bare file name
  // gives no initial folder.
  if (slash != std::string::npos) folder = proposed.substr(0, slash);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Spectrum Lists (*.msp;*.msl)\0*.msp;*.msl\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = path;
  // The dialog writes into the caller's buffer, which must therefore hold MAX_PATH bytes.
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = "Select Spectrum List";
  ofn.lpstrDefExt = "msp";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return FALSE;
  // A list whose head could not be read has no form to write in.
  const int32_t form = CheckMSPFormatEx(path);
  if (form < 0) {
    MessageBoxA(owner, "The file could not be read.", path, MB_OK | MB_ICONSTOP);
    return FALSE;
  }
  // A form of 0 (the group form) reports 0, and anything above 0 reports 1.
  if (mspForm) *mspForm = form > 0 ? 1 : 0;
  return TRUE;
}
