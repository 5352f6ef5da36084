#pragma once
// For the fuzz targets over the data-handling engine and its results: the
// small processed run they start from, and a run's results read back as
// the report and the chromatogram read them.
#include <cmath>
#include <cstdint>

#include "fixtures/msfixtures.h"
#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "testing/fuzz_support.h"

namespace fuzz {

inline msfix::DHPlan SmallDHPlan() {
  msfix::DHPlan plan;
  plan.run.scans = 300;
  plan.run.compounds = 5;
  plan.run.endTime = 8.0;
  plan.run.segments = {{1.0, 1, ""}, {1.0, 2, ""}};
  return plan;
}

// No read faults; a counted result reads, none past the count, and its
// point indexes lie inside the point table.
inline void ReadBackDHResults(const char* path, uint16_t id, uint16_t address) {
  DH_RESULT_HEADER header;
  const int32_t headerRead = ReadDHResultHeaderEx(path, id, address, "1", &header);
  Check(headerRead >= -1 && headerRead <= 1, "a result header neither read, nor none, nor unread");
  Check((headerRead > 0) == (ReadDHResultHeader(path, id, address, "1", &header) != FALSE),
        "a result header read one way and not the other");
  int32_t points = -1;
  if (HDHTABLE t = OpenDHPointTable(path, id, address, "1")) {
    points = CountDHRecords(t);
    FreeDHRecordSet(t);
  }
  if (HDHTABLE t = OpenDHResultTable(path, id, address, "1")) {
    const int16_t n = CountDHResults(t);
    STRUCT_DH_RESULT r;
    for (int16_t i = 0; i < n; ++i) {
      Check(GetDHResult(t, i, &r), "a counted result cannot be read");
      if (points >= 0)
        Check(r.startPoint <= r.apexPoint && r.apexPoint <= r.endPoint && r.endPoint < uint32_t(points),
              "a peak's points outside the point table");
    }
    Check(n < 0 || !GetDHResult(t, n, &r), "a result past the count");
    FreeDHRecordSet(t);
  }
  float scale = 0;
  const int32_t scaleRead = GetDHIntensityScaleEx(path, id, address, "1", &scale);
  Check(scaleRead >= -1 && scaleRead <= 1, "a scale neither read, nor none, nor unread");
  Check(scaleRead <= 0 || (std::isfinite(scale) && scale > 0), "an unusable scale given as read");
  Check((scaleRead > 0) == (GetDHIntensityScale(path, id, address, "1", &scale) != FALSE),
        "a scale read one way and not the other");
  int32_t stamp = 0;
  GetDHRunTimeStamp(path, id, address, "1", nullptr, 0, &stamp);
}

}  // namespace fuzz
