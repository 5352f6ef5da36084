#pragma once
// Shared by the summary fuzz targets: the input (a 2,871-byte report-format
// record, then whole 396-byte summary rows as the engine hands them over),
// its seeds, and the text outputs of the summary and the control charts,
// checked for the same fields on every row of a separated file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "reportmakers/control_charts.h"
#include "reportmakers/summary_report.h"
#include "testing/fuzz_support.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace fuzz {

struct SummaryInput {
  static constexpr size_t kFormatSize = 2871;
  static constexpr size_t kMaxRows = 40;
  std::vector<uint8_t> format;
  std::vector<STRUCT_SUMMARY_ROW> rows;
  std::vector<STRUCT_SUMMARY_ROW*> view;
  STRUCT_SUMMARY_ROW_LIST list{};

  SummaryInput(const uint8_t* data, size_t size) : format(kFormatSize, 0) {
    std::memcpy(format.data(), data, std::min(size, format.size()));
    for (size_t at = kFormatSize; at + sizeof(STRUCT_SUMMARY_ROW) <= size && rows.size() < kMaxRows;
         at += sizeof(STRUCT_SUMMARY_ROW)) {
      STRUCT_SUMMARY_ROW r;
      std::memcpy(&r, data + at, sizeof r);
      rows.push_back(r);
    }
    for (auto& r : rows) view.push_back(&r);
    list = STRUCT_SUMMARY_ROW_LIST{int32_t(view.size()), view.data()};
  }
  SummaryInput(const SummaryInput&) = delete;
  SummaryInput& operator=(const SummaryInput&) = delete;
};

// The summary and the charts as text files in the format's separator
// (blank-separated files are columns for the eye, not fields).
inline void WriteSummaryTexts(const SummaryInput& in) {
  int16_t textFormat = 0;
  std::memcpy(&textFormat, in.format.data() + 24, 2);
  char text[MAX_PATH] = "C:\\FUZZ\\summary.txt";
  DeleteFileA(text);
  Check(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, text, nullptr, "C:\\FUZZ\\batch.seq", &in.list,
                               in.format.data()) == 0,
        "a text summary stores no page");
  if (textFormat != 2) {
    const std::string written = ReadBytes(win::paths::ToHost(text));
    const char sep = textFormat == 1 ? '\t' : ',';
    int fields = -1;
    size_t at = 0;
    while (at < written.size()) {
      size_t end = written.find("\r\n", at);
      if (end == std::string::npos) end = written.size();
      const int n = kelt::reports::CountSeparatedFields(written.data() + at, end - at, sep);
      Check(fields < 0 || n == fields, "every row has the same fields");
      fields = n;
      at = end + 2;
    }
  }
  char chartText[MAX_PATH] = "C:\\FUZZ\\charts.txt";
  DeleteFileA(chartText);
  Check(RPTS_MakeChartsReport(SUMMARY_REPORT_TEXT, chartText, nullptr, "C:\\FUZZ\\batch.seq", &in.list,
                              in.format.data()) == 0,
        "a chart text file stores no page");
}

// Seeds: a grouped format with its statistics on, and rows of every run
// type with texts without their ends, a negative amount and an error row.
inline int WriteSummarySeeds(const char* folder) {
  std::vector<uint8_t> f(SummaryInput::kFormatSize, 0);
  ResetReportFormat(f.data());
  const int16_t depth = 2, keys[3] = {0, 1, 2}, on = 1, chars = 4;
  std::memcpy(f.data() + 2745, keys, sizeof keys);
  std::memcpy(f.data() + 2751, &chars, 2);
  std::memcpy(f.data() + 2753, &depth, 2);
  for (uint32_t k = 0; k < 4; ++k) std::memcpy(f.data() + 2796 + 2 * k, &on, 2);
  std::string bytes(reinterpret_cast<const char*>(f.data()), f.size());
  for (int i = 0; i < 5; ++i) {
    STRUCT_SUMMARY_ROW r{};
    r.line = uint16_t(i + 1);
    std::snprintf(r.path, sizeof r.path, "C:\\DATA\\RUN%d.KMS", i);
    std::memset(r.sampleId, 'S', sizeof r.sampleId);  // no end
    r.runType = uint32_t(1 + i % 3);
    r.level = uint16_t(i);
    std::snprintf(r.name, sizeof r.name, "Compound \"%d\", ng", i % 2);
    r.resultType = uint32_t(i);
    r.retentionTime = 5.0f + 0.01f * float(i);
    r.area = 1e6f;
    r.height = 1e5f;
    r.amount = i == 3 ? -1.0f : 2.5f;
    std::memset(r.letters, 'Q', sizeof r.letters);
    r.errorRow = i == 4 ? 1 : 0;
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  fuzz::WriteBytes(std::string(folder) + "/grouped.bin", reinterpret_cast<const uint8_t*>(bytes.data()),
                   bytes.size());
  return 0;
}

}  // namespace fuzz
