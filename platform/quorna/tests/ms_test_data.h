/*
 * Builds the small data set that MS tests read back and gives helpers around it. TimeOf,
 * HasExtraPeak and TicOf give the values a test should expect for a scan number. Exchange packs a
 * peak list into the buffer layout that WriteSmallDataSet passes to WriteMSScan. WriteSmallDataSet
 * writes every scan first, then both segment blocks, then the info header, and closes last.
 * RootedTest gives each test its own root directory, and the remaining functions read or write a
 * whole section or a plain file.
 */
#pragma once
// A small MS data set with numbers a test can work out by hand.
//
// Segment 1: one scan function, scans 1..6 at 1.0, 1.1 ... 1.5 minutes.
// Segment 2: two scan functions, scans 7..12 at 2.0, 2.1 ... 2.5 minutes.
// Scan s holds 50.0 (100 s), 91.0 (1000 + s) and 105.2 (10 s); scans of
// function 2 also hold 200.0 (7 s). Extra column 1 ("Ion Time(uSec)") is
// s / 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "testing/section_bytes.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace mstest {

inline double TimeOf(uint32_t s) { return s <= 6 ? 1.0 + 0.1 * (s - 1) : 2.0 + 0.1 * (s - 7); }
// True for scans 8, 10 and 12: odd offsets from 7, the second function of each two-scan cycle in
// segment 2.
inline bool HasExtraPeak(uint32_t s) { return s >= 7 && (s - 7) % 2 == 1; }
// Sums the scan's peak intensities; scan 8 gives 800 + 1008 + 80 + 56 = 1944, and scan 1 gives 100
// + 1001 + 10 = 1111.
inline uint64_t TicOf(uint32_t s) { return 100 * s + 1000 + s + 10 * s + (HasExtraPeak(s) ? 7 * s : 0); }

// Layout: a 4-byte count, then 13 bytes per peak whose first byte stays zero from the vector's
// initialisation, followed by an 8-byte mass at 5 + 13 i and a 4-byte intensity at 13 + 13 i. Two
// peaks make 30 bytes, and peaks keep the order given.
inline std::vector<uint8_t> Exchange(const std::vector<std::pair<double, uint32_t>>& peaks) {
  std::vector<uint8_t> b(4 + 13 * peaks.size());
  uint32_t n = static_cast<uint32_t>(peaks.size());
  std::memcpy(b.data(), &n, 4);
  for (size_t i = 0; i < peaks.size(); ++i) {
    std::memcpy(&b[5 + 13 * i], &peaks[i].first, 8);
    std::memcpy(&b[13 + 13 * i], &peaks[i].second, 4);
  }
  return b;
}

// Wide texts of packed records may sit at odd addresses.
inline void Wide(void* dst, const char* s) {
  auto* d = static_cast<uint8_t*>(dst);
  // Each byte is widened on its own, terminator included, so the destination needs room for strlen
  // + 1 code units.
  for (;; ++s, d += 2) {
    char16_t c = static_cast<unsigned char>(*s);
    std::memcpy(d, &c, 2);
    if (!c) break;
  }
}

// raw: a raw MS file instead of a sectioned file's "MSData".
// scans < 12: the run stopped after that scan (11: inside its last cycle).
inline bool WriteSmallDataSet(const std::string& path, bool live = false, bool raw = false, uint32_t scans = 12) {
  // A raw file needs no section file, so only the sectioned path creates one before opening its
  // "MSData" section.
  if (!raw && !CreateSectionFileAtPath(path.c_str(), 1, 0, 3)) return false;
  HMSDATA h = OpenMSDataSection(path.c_str(), raw ? nullptr : "MSData", 1, scans, 3, nullptr);
  if (!h) return false;
  // Scans go out in number order; a shortened run simply writes fewer records.
  for (uint32_t s = 1; s <= scans; ++s) {
    MS_SCAN_RECORD rec{};
    rec.recordSize = sizeof rec;
    rec.header.scanNumber = s;
    rec.header.time = TimeOf(s);
    rec.header.extraCount = 1;
    // The extra column holds half the scan number, e.g. 3.5 for scan 7.
    rec.header.extra[0] = s / 2.0;
    // Only scan 5 is flagged, so a test can find exactly one saturated scan.
    if (s == 5) rec.header.flags = MS_SCAN_FLAG_SATURATED;
    // The peaks are deliberately out of mass order and are written as given.
    std::vector<std::pair<double, uint32_t>> peaks = {{105.2, 10 * s}, {50.0, 100 * s}, {91.0, 1000 + s}};
    if (HasExtraPeak(s)) peaks.push_back({200.0, 7 * s});
    auto buf = Exchange(peaks);
    // The first failing write ends the build with false.
    if (WriteMSScan(h, &rec, buf.data()) != 0) return false;
  }
  // Segment blocks follow the scans; segment n has n functions, so segment 1 describes only
  // function 0.
  for (uint16_t n = 1; n <= 2; ++n) {
    auto seg = std::make_unique<MS_SEGMENT_BLOCK>();
    std::memset(seg.get(), 0, sizeof *seg);
    seg->number = n;
    seg->startTime = n == 1 ? 1.0 : 2.0;
    seg->endTime = n == 1 ? 1.5 : 2.5;
    seg->functionCount = static_cast<uint8_t>(n);
    seg->firstScan = n == 1 ? 1 : 7;
    // Segment 2 ends at the last scan written, so a run stopped early still covers its scans.
    seg->lastScan = n == 1 ? 6 : scans;
    for (int f = 0; f < n; ++f) {
      seg->functions[f].number = static_cast<uint16_t>(f);
      // Function 1 alone is a parent scan over 150-250; function 0 is a full scan over 50-300.
      seg->functions[f].kind = f == 1 ? MS_SCAN_KIND_PARENT : MS_SCAN_KIND_FULL;
      Wide(seg->functions[f].description, f == 1 ? "150-250" : "50-300");
    }
    if (WriteMSSegment(h, seg.get()) != 0) return false;
  }
  MS_INFO_BLOCK info{};
  info.fileKind = MS_FILE_KIND_QUADRUPOLE;
  info.fileType = 61;
  info.module = 2;
  info.centroid = 1;
  info.acquisitionTime = 1700000000;
  info.extraColumnCount = 1;
  Wide(info.extraColumnNames[0], "Ion Time(uSec)");
  Wide(info.sampleName, "Sample 7");
  Wide(info.description, "Small test run");
  Wide(info.operatorName, "tester");
  // The info header is written after the scans and segments.
  if (WriteMSHeader(h, &info) != 0) return false;
  // The live flag is set only on request, and before the close.
  if (live) SetMSDataLiveFlag(h, 1);
  return CloseMSData(h) == 0;
}

// A fresh workstation root for each test.
class RootedTest : public ::testing::Test {
 protected:
  // mkdtemp makes a unique directory; KELT_ROOT must point at it before ResetRoot, so that paths
  // resolve under the fresh root, and C:\Data is then created inside it. A failed ASSERT ends the
  // test here.
  void SetUp() override {
    char tmpl[] = "/tmp/quorna-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("KELT_ROOT", root_.c_str(), 1);
    win::paths::ResetRoot();
    CreateDirectoryA("C:\\Data", nullptr);
  }
  std::string root_;
};

// An open failure, an empty section or a short read all give an empty vector; the seek to 0 makes
// the read start at the section's first byte.
inline std::vector<uint8_t> ReadWholeSection(const std::string& path, const char* name) {
  std::vector<uint8_t> out;
  HSECTION s = OpenSectionReadOnly(path.c_str(), name, nullptr);
  if (!s) return out;
  out.resize(GetSectionSize(s));
  SeekSection(s, 0, 0);
  if (!out.empty() && ReadSection(s, out.data(), static_cast<uint32_t>(out.size())) != out.size()) out.clear();
  CloseReadSection(s);
  return out;
}

// As another program stores it: under the file's claim.
inline bool WriteWholeSection(const std::string& path, const char* name, const std::vector<uint8_t>& bytes) {
  return StoreSectionClaimed(path.c_str(), name, bytes);
}

}  // namespace mstest

namespace mstest {

// A missing file or a short read gives an empty vector, and so does an empty file.
inline std::vector<uint8_t> ReadPlainFile(const std::string& path) {
  std::vector<uint8_t> out;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  DWORD size = GetFileSize(f, nullptr), got = 0;
  out.resize(size);
  if (size && (!ReadFile(f, out.data(), size, &got, nullptr) || got != size)) out.clear();
  CloseReadHandle(f);
  return out;
}

// CREATE_ALWAYS replaces any existing file. Empty bytes yield an empty file. The handle is always
// closed, and the result is false if the write was short or the close failed.
inline bool WritePlainFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = bytes.empty() || (WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                              put == bytes.size());
  return CloseHandle(f) && ok;
}

}  // namespace mstest
