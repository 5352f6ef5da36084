#pragma once
// The run of the overlay alternate-file fuzz targets: the record a host
// hands the overlay control (WM_USER+57), then a spectrum at a time, over a
// range and one step on, and a noise label on a detector plot whose
// alternate file is either a generated run or whatever the path names, with
// the control shown (and painted) or hidden.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "overlayctl/fuzz/fuzzed_control.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/tests/synthetic_overlay.h"
#include "spectra/spectrum_managers.h"
#include "testing/fuzz_support.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace alternate_file_run {

inline constexpr char kRun[] = "C:\\FUZZ\\alternate.kms";

// The generated run the sound records name, written once per process.
inline void WriteRun() {
  static const bool written = [] {
    msfix::RunPlan plan;
    plan.seed = 5;
    plan.scans = 120;
    plan.compounds = 3;
    plan.startTime = 1.0;
    plan.endTime = 5.0;
    return msfix::WriteMsDataFile(win::paths::ToHost(kRun), plan, nullptr);
  }();
  fuzz::Check(written, "the generated run is written");
}

// A detector trace over the run's time range: its scans come from the record.
inline SVW_OVERLAY* DetectorOverlay() {
  auto* o = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
  SyntheticTrace tr;
  tr.detector = true;
  for (int i = 0; i < 300; ++i) {
    tr.times.push_back(1.0 + i * 0.0133);
    tr.values.push_back(2.0 + 30.0 * (i == 150) + (i * 37 % 11) * 0.01);
  }
  FillSyntheticSlot(o, 0, tr, 0, 35);
  return o;
}

// The data review manager the control hands its spectra to.
inline std::unique_ptr<CDataReviewManager>& Manager() {
  static auto* manager = new std::unique_ptr<CDataReviewManager>();
  return *manager;
}

// Attached as a host attaches one: it takes the control to its data review
// layout (the first time) and leaves it without a spectrum mark.
inline void AttachNewManager(HWND host, HWND w) {
  auto fresh = std::make_unique<CDataReviewManager>(nullptr, nullptr, 0);
  fresh->SetPlotInfo(host, w);
  SendMessageA(w, OPM_SETDATAREVIEWMANAGER, 0, reinterpret_cast<LPARAM>(fresh.get()));
  Manager() = std::move(fresh);
}

// One control serves every input (fuzzed_control::Kept): making one, with
// its toolbar in the data review layout, cost most of an input's time.
// Before each input it gets a new manager, holding no spectrum, which takes
// the marks of the last input's spectra off the plot, and loses its noise
// labels as a host clears them; then its preferences as made and a new
// detector trace. What a spectrum handed over leaves for the host to ask
// about goes too: a new control has handed over none.
inline CCtlOPlot* ControlAsMade(bool shown) {
  static auto* kept = new fuzzed_control::Kept(
      "OPlotAlternateFileFuzzHost",
      [](CCtlOPlot* c) {
        AttachNewManager(GetParent(c->m_hWnd), c->m_hWnd);
        // Let go after the control, which is destroyed as the process ends.
        std::atexit([] { Manager().reset(); });
      },
      DetectorOverlay, shown);
  AttachNewManager(kept->host(), kept->window());
  for (int slot = 0; slot < OPLOT_SLOTS; ++slot) SendMessageA(kept->window(), OPM_CLEARALLLABELSFORPLOT, slot, 0);
  CCtlOPlot* c = kept->Reset();
  c->m_newSptSet = c->m_newSptSlot = c->m_newSptControl = c->m_newSptSpectrum = 0;
  // The range and click an input sets go back to the made control's.
  struct Pointer {
    int16_t slot;
    double start, end, rightClick;
  };
  static const Pointer made{c->m_lineSlot, c->m_lineStart, c->m_lineEnd, c->m_rightClickTime};
  c->m_lineSlot = made.slot;
  c->m_lineStart = made.start;
  c->m_lineEnd = made.end;
  c->m_rightClickTime = made.rightClick;
  for (const auto& window : c->m_SptMarkers)
    for (const STRUCT_OPLOT_SPT_MARKER& m : window)
      fuzz::Check(!m.set && !m.spectrum && !m.times, "the kept control has no spectrum marks left");
  fuzz::Check(c->m_SpecialSNFile.path[0] == 0, "the kept control has no alternate file");
  return c;
}

// Hands the input's record to the control and has it take spectra and a
// noise label from the file the record names; a shown control is painted.
inline int Run(const uint8_t* data, size_t size, bool shown) {
  fuzz::UseOwnRoot();
  WriteRun();
  CCtlOPlot* c = ControlAsMade(shown);
  const HWND w = c->m_hWnd;
  STRUCT_SPECIAL_SN_FILE record{};
  std::memcpy(&record, data, std::min(size, sizeof record));

  SendMessageA(w, OPM_SPECIALSIGNALTONOISEFILE, 0, reinterpret_cast<LPARAM>(&record));
  fuzz::Check(std::memcmp(&c->m_SpecialSNFile, &record, sizeof record) == 0, "the record is kept as handed over");

  const double at = 1.0 + 150 * 0.0133;
  c->GetSpectrumFromTime(at, 0, 0, 0);
  c->m_lineSlot = 0;
  c->m_lineStart = at - 0.05;
  c->m_lineEnd = at + 0.05;
  c->GetSpectrumFromZoom();
  c->IncrementDecrementActiveSpectrum(1);
  c->m_rightClickTime = at;
  c->CalRMSNoise(0, static_cast<short>(size % 5));
  // A hidden control is not painted; what it posted to its host is taken
  // either way.
  InvalidateRect(w, nullptr, FALSE);
  win::script::PumpUntilIdle();

  SendMessageA(w, OPM_SPECIALSIGNALTONOISEFILE, 0, 0);
  fuzz::Check(c->m_SpecialSNFile.path[0] == 0 && c->m_SpecialSNFile.slot == 0, "a null record clears the copy");
  return 0;
}

// Seeds: the run for the plot's slot and for another slot, a missing file,
// a path without its zero, and lists of every kind with counts past their room.
inline int WriteSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  auto write = [&](const std::string& name, const STRUCT_SPECIAL_SN_FILE& r) {
    fuzz::WriteBytes(std::string(folder) + "/" + name, reinterpret_cast<const uint8_t*>(&r), sizeof r);
  };
  STRUCT_SPECIAL_SN_FILE r{};
  std::strcpy(r.path, kRun);
  write("run-for-slot-0", r);
  r.slot = 7;
  write("run-for-another-slot", r);
  r.slot = 0;
  r.dataType = 1;
  r.massList.kind = 1;
  r.massList.count = 1;
  r.massList.ranges[0].low = r.massList.ranges[0].high = 91.0;
  r.chanList.kind = 2;
  r.chanList.count = 1;
  write("run-with-ion-91", r);
  r.massList.count = 60000;
  r.chanList.count = 60000;
  r.chanList.entries[0].low = 65535;
  write("counts-past-room", r);
  STRUCT_SPECIAL_SN_FILE missing{};
  std::strcpy(missing.path, "C:\\FUZZ\\missing.kms");
  write("missing-file", missing);
  STRUCT_SPECIAL_SN_FILE open{};
  std::memset(open.path, 'A', sizeof open.path);
  write("unterminated-path", open);
  return 0;
}

}  // namespace alternate_file_run
