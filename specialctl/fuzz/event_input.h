#pragma once
// The input of the targets over a processed run's integration events: four
// count bytes (peak events, peak table entries, time events, actions), then
// 38-byte events, 6-byte peak entries and 10-byte time events, each cut
// short by the input's end read as zeros; whole 30-byte peaks after them
// are the integration's peaks the run keeps for edited segments. The run they go into is a small
// processed file made by the fixtures.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "testing/fuzz_support.h"
#include "win/win_kernel.h"

namespace fuzz {

inline msfix::DHPlan SmallEventsPlan() {
  msfix::DHPlan plan;
  plan.run.compounds = 4;
  return plan;
}

struct EventInput {
  std::vector<DH_PEAK_EVENT> events;
  std::vector<DH_BASELINE> baselines;
  std::vector<DH_TIME_EVENT> times;
  std::vector<DH_PEAK> kept;
  uint8_t actions = 0;
};

template <class T>
std::vector<T> TakeRecords(const uint8_t*& p, const uint8_t* end, size_t n) {
  std::vector<T> out(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t bytes[sizeof(T)] = {};
    const size_t have = std::min<size_t>(sizeof(T), size_t(end - p));
    std::memcpy(bytes, p, have);
    p += have;
    std::memcpy(&out[i], bytes, sizeof(T));
  }
  return out;
}

// False for an input shorter than its count bytes.
inline bool ReadEventInput(const uint8_t* data, size_t size, EventInput* in) {
  if (size < 4) return false;
  const uint8_t* p = data + 4;
  const uint8_t* end = data + size;
  in->events = TakeRecords<DH_PEAK_EVENT>(p, end, data[0]);
  in->baselines = TakeRecords<DH_BASELINE>(p, end, data[1]);
  in->times = TakeRecords<DH_TIME_EVENT>(p, end, data[2]);
  in->kept = TakeRecords<DH_PEAK>(p, end, std::min<size_t>(size_t(end - p) / sizeof(DH_PEAK), 255));
  in->actions = data[3];
  return true;
}

// The names of the three sections an input replaces.
inline std::vector<std::string> EventSectionNames(uint16_t id, uint16_t address) {
  std::vector<std::string> names;
  for (const char* base : {"PeakEvents", "Baselines", "TimeEvents"}) {
    char name[80] = {};
    if (BuildDHSectionName(name, base, id, address, "1")) names.emplace_back(name);
  }
  return names;
}

// Writes the input's events, peak table and time events into the run at
// path, as integration and the method editor write them.
inline void WriteEventInput(const char* path, uint16_t id, uint16_t address, const EventInput& in) {
  // Written as another program writes the run: under its claim.
  const orvik::FileClaim claim(path);
  if (HDHTABLE t = CreateDHEventList(path, id, address, "1")) {
    if (!in.events.empty()) (void)WriteDHEvent(t, 0, in.events.data(), int16_t(in.events.size()), 1.0f);  // a failed write only shortens the fuzz input
    (void)CloseSection(t);  // a failed close only shortens the fuzz input
  }
  if (HDHTABLE t = CreateDHBaselineList(path, id, address, "1")) {
    if (!in.baselines.empty()) (void)WriteDHBaseline(t, 0, in.baselines.data(), int16_t(in.baselines.size()));  // a failed write only shortens the fuzz input
    (void)CloseSection(t);  // a failed close only shortens the fuzz input
  }
  if (HSECTION s = CreateDHSection(path, id, address, "1")) {
    for (size_t i = 0; i < in.times.size(); ++i) (void)WriteDHItem(s, int16_t(i), &in.times[i], 1);  // a failed write only shortens the fuzz input
    (void)CloseSection(s);  // a failed close only shortens the fuzz input
  }
  if (in.kept.empty()) return;
  if (HDHTABLE t = CreateDHIntegratedPeakList(path, id, address, "1")) {
    (void)WriteDHPeak(t, 0, in.kept.data(), int16_t(in.kept.size()));  // a failed write only shortens the fuzz input
    (void)CloseSection(t);  // a failed close only shortens the fuzz input
  }
}

// Seeds: the run's own events as integration left them, with every action,
// and a few time events of the kinds the menu adds.
inline int WriteEventSeeds(const char* folder) {
  UseOwnRoot();
  CreateDirectoryA("C:\\FUZZ", nullptr);
  msfix::DHTruth truth;
  if (!msfix::WriteProcessedDataFile("C:\\FUZZ\\SEED.KMS", "C:\\FUZZ\\SEED.MTH", SmallEventsPlan(), &truth)) return 1;
  std::vector<uint8_t> events, table;
  HDHTABLE t = OpenDHEventListReadOnly("C:\\FUZZ\\SEED.KMS", truth.moduleId, truth.moduleAddress, "1");
  const int16_t n = t ? std::min<int16_t>(CountDHEvents(t), 255) : 0;
  for (int16_t i = 0; i < n; ++i) {
    DH_PEAK_EVENT e{};
    ReadDHEvent(t, i, &e, 1, 1.0f);
    const auto* b = reinterpret_cast<const uint8_t*>(&e);
    events.insert(events.end(), b, b + sizeof e);
  }
  if (t) CloseReadSection(t);
  t = OpenDHBaselineList("C:\\FUZZ\\SEED.KMS", truth.moduleId, truth.moduleAddress, "1");
  const int16_t m = t ? std::min<int16_t>(CountDHBaselines(t), 255) : 0;
  for (int16_t i = 0; i < m; ++i) {
    DH_BASELINE e{};
    ReadDHBaseline(t, i, &e, 1);
    const auto* b = reinterpret_cast<const uint8_t*>(&e);
    table.insert(table.end(), b, b + sizeof e);
  }
  if (t) CloseReadSection(t);
  std::vector<uint8_t> peaks;
  t = OpenDHPeakList("C:\\FUZZ\\SEED.KMS", truth.moduleId, truth.moduleAddress, "1");
  const int16_t np = t ? std::min<int16_t>(CountDHPeaks(t), 255) : 0;
  for (int16_t i = 0; i < np; ++i) {
    DH_PEAK e{};
    ReadDHPeak(t, i, &e, 1);
    const auto* b = reinterpret_cast<const uint8_t*>(&e);
    peaks.insert(peaks.end(), b, b + sizeof e);
  }
  if (t) CloseReadSection(t);
  const DH_TIME_EVENT times[3] = {{15000, 1, 18000}, {20000, 11, 10}, {30000, 0, 4}};
  const uint8_t actions[] = {0x0F, 0x13, 0xB5};
  for (size_t k = 0; k < std::size(actions); ++k) {
    std::vector<uint8_t> in = {uint8_t(n), uint8_t(m), uint8_t(k + 1), actions[k]};
    in.insert(in.end(), events.begin(), events.end());
    in.insert(in.end(), table.begin(), table.end());
    const auto* b = reinterpret_cast<const uint8_t*>(times);
    in.insert(in.end(), b, b + sizeof(DH_TIME_EVENT) * (k + 1));
    // The last seed keeps the run's own peaks as integration's.
    if (k + 1 == std::size(actions)) in.insert(in.end(), peaks.begin(), peaks.end());
    WriteBytes(std::string(folder) + "/events-" + std::to_string(k), in.data(), in.size());
  }
  return 0;
}

}  // namespace fuzz
