// libFuzzer target over the records a host hands the spectrum control, read
// as spectrum_control_records_fuzz reads them (the same input layout, so
// that its kept inputs serve here too) and handed to the same messages,
// without the pages, the print and the dialogs: that target makes, paints
// and destroys a control for every input, a few dozen a second. Here one
// hidden control serves every input and nothing is painted. Nothing faults,
// the ranges stay finite and ordered, and only a held profile spectrum gets
// a centroid spectrum.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/preference_records.h"
#include "plotengine/label_manager.h"
#include "spectrumctl/fuzz/spectrum_fuzz_host.h"
#include "spectrumctl/spectrum_control.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"

namespace {

// One control serves every input: making and destroying one (toolbar,
// sliders, scroll bar, information window) cost most of an input's time.
// It is hidden, so that its invalid areas never paint. Before each input
// it lets go of its spectra, closes its windows, gets its local
// preferences as made, and has the scales the records move (and what it
// learnt of earlier spectra) put back as made; its settings and scales are
// then checked against the made control's, so that an input leaving more
// behind breaks at once.
class KeptControl {
 public:
  KeptControl() {
    fuzz::UseOwnRoot();
    HWND host = fuzz::MakeHostWindow("SptHostRecordsFuzzHost", 700, 500);
    w_ = CreateWindowExA(0, "KELT_Spt", "", WS_CHILD, 0, 0, 640, 420, host, nullptr, nullptr, nullptr);
    c_ = static_cast<CCtlSpt*>(CWnd::FromHandlePermanent(w_));
    fuzz::Check(c_ != nullptr, "the control exists");
    win::script::PumpUntilIdle();
    fuzz::Check(SendMessageA(w_, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&local_)) == 1,
                "the made control's preferences");
    settings_ = sptfuzz::SettingsOf(c_);
    scales_ = sptfuzz::ScalesOf(c_);
    Instance() = this;
    // Destroyed as the process ends, so that the leak check at exit finds nothing held.
    std::atexit([] {
      DestroyWindow(Instance()->w_);
      win::script::PumpUntilIdle();
    });
  }

  CCtlSpt* Reset() {
    SendMessageA(w_, SPTM_NODATA, 0, 0);
    SendMessageA(w_, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&local_));
    SendMessageA(w_, SPTM_KEEPPREFERENCES, 0, 0);
    sptfuzz::CopyScales(c_, &scales_, true);
    c_->InitSizes();
    win::script::PumpUntilIdle();
    const sptfuzz::Settings settings = sptfuzz::SettingsOf(c_);
    fuzz::Check(std::memcmp(&settings, &settings_, sizeof settings) == 0, "the kept control's settings are as made");
    const sptfuzz::Scales scales = sptfuzz::ScalesOf(c_);
    fuzz::Check(std::memcmp(&scales, &scales_, sizeof scales) == 0, "the kept control's scales are as made");
    for (short i = 0; i < c_->m_pLabels->Capacity(); ++i)
      fuzz::Check(c_->m_pLabels->Label(i) == nullptr, "the kept control has no labels left");
    fuzz::Check(!c_->m_pCentroidDlg[0] && !c_->m_pCentroidDlg[1] && !c_->m_hIonListPopup, "no window left open");
    return c_;
  }

 private:
  static KeptControl*& Instance() {
    static KeptControl* kept = nullptr;
    return kept;
  }

  HWND w_ = nullptr;
  CCtlSpt* c_ = nullptr;
  STRUCT_CCSPT_LOCAL_PREFS local_{};
  sptfuzz::Settings settings_;
  sptfuzz::Scales scales_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* kept = new KeptControl;
  CCtlSpt* c = kept->Reset();
  const HWND w = c->m_hWnd;
  sptfuzz::Reader in{data, size};
  sptfuzz::HandRecords(w, c, in, [] {});
  sptfuzz::RequestCentroids(w, c, in);
  for (int s = 0; s < 2; ++s) {
    fuzz::Check(!c->m_display[s] || c->m_owned[s], "copied spectra are the control's");
    fuzz::Check(c->m_display[s] || !c->m_shown[s], "no empty slot is shown");
  }
  // The notices the control posted to its host.
  win::script::PumpUntilIdle();
  return 0;
}

namespace {

// Appends records in the order the target reads them.
struct Writer {
  std::string bytes;
  void Put(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
  void Byte(uint8_t b) { Put(&b, 1); }
  // A head's own bytes: the profile flag and up to 255 pairs.
  void Pairs(bool profile, int count, double first, double step, double (*value)(int)) {
    Byte(profile ? 1 : 0);
    Byte(static_cast<uint8_t>(count));
    for (int i = 0; i < count; ++i) {
      const uint16_t mass = static_cast<uint16_t>((first + i * step) * 64);
      const uint32_t v = static_cast<uint32_t>(value(i));
      Put(&mass, sizeof mass);
      Put(&v, sizeof v);
    }
  }
};

STRUCT_CCSPT_LOCAL_PREFS DefaultPrefs() {
  STRUCT_CCSPT_LOCAL_PREFS p{};
  KELT_ResetDefSptsPrefs(&p.prefs);
  return p;
}

}  // namespace

// Seeds: two centroid spectra with a fixed mass range and mass limits; a
// profile spectrum with a centroid request; a live scan of a run.
extern "C" int KeltFuzzSeeds(const char* folder) {
  const std::string at = std::string(folder) + "/";
  auto write = [&](const char* name, const Writer& w) {
    fuzz::WriteBytes(at + name, reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size());
  };
  const STRUCT_CCSPT_LOCAL_PREFS prefs = DefaultPrefs();
  auto* rec = static_cast<STRUCT_CCSPT_PLUS_DATA*>(std::calloc(1, sizeof(STRUCT_CCSPT_PLUS_DATA)));
  if (!rec) return 1;
  rec->aPresent = rec->bPresent = 1;
  rec->a.serialNumber = 40001;
  rec->b.serialNumber = 40002;
  std::strcpy(rec->a.mainTitle, "Sample");
  std::strcpy(rec->b.mainTitle, "Library hit");
  const STRUCT_CCSPT_RANGES ranges{};
  const double fixed[2] = {40, 320};
  const STRUCT_CCSPT_SEARCH_PARAMS search{};
  uint8_t list[SPT_MASS_LIST_SIZE] = {};
  list[0] = 50;
  list[2] = 200;

  Writer two;
  two.Put(&prefs, sizeof prefs);
  two.Put(rec, sizeof *rec);
  two.Pairs(false, 30, 41, 7, [](int i) { return 1000.0 + (i * 7919) % 40000; });
  two.Pairs(false, 25, 43, 9, [](int i) { return 500.0 + (i * 4111) % 30000; });
  two.Put(&ranges, sizeof ranges);
  two.Put(fixed, sizeof fixed);
  two.Put(&search, sizeof search);
  two.Put(list, sizeof list);
  two.Byte(0);  // no live scan
  two.Byte(0);  // no request
  write("two-spectra", two);

  Writer profile;
  rec->bPresent = 0;
  profile.Put(&prefs, sizeof prefs);
  profile.Put(rec, sizeof *rec);
  profile.Pairs(true, 200, 100, 0.125, [](int i) { return 50 + 90000 * std::exp(-std::pow((i % 40) - 20, 2) / 8.0); });
  profile.Pairs(false, 0, 0, 0, nullptr);
  const double none[2] = {};
  profile.Put(&ranges, sizeof ranges);
  profile.Put(none, sizeof none);
  profile.Put(&search, sizeof search);
  profile.Put(list, sizeof list);
  profile.Byte(0);
  profile.Byte(0);
  STRUCT_CCSPT_CENTROID_REQUEST centroid{};
  centroid.autoThreshold = 1;
  centroid.thresholdFactor = 3;
  profile.Put(&centroid, sizeof centroid);
  write("profile-centroid", profile);

  Writer live;
  rec->aPresent = 0;
  live.Put(&prefs, sizeof prefs);
  live.Put(rec, sizeof *rec);
  live.Pairs(false, 0, 0, 0, nullptr);
  live.Pairs(false, 0, 0, 0, nullptr);
  live.Put(&ranges, sizeof ranges);
  live.Put(none, sizeof none);
  live.Put(&search, sizeof search);
  live.Put(list, sizeof list);
  live.Byte(1);
  MS_INFO_BLOCK file{};
  file.centroid = 1;
  file.upperMassLimit = 450;
  file.maxScanPoints = 100;
  uint8_t segment[64] = {};
  MS_SCAN_HEADER header{};
  header.scanNumber = 12;
  header.time = 3.25;
  header.lowLimit = 40;
  header.highLimit = 450;
  header.function = 255;
  const uint16_t count = 20;
  live.Put(&file, sizeof file);
  live.Put(segment, sizeof segment);
  live.Put(&header, sizeof header);
  live.Put(&count, sizeof count);
  for (int i = 0; i < count; ++i) {
    const uint8_t flag = 0;
    const double mass = 50 + i * 17.0;
    const uint32_t value = 2000 + 331 * i;
    live.Put(&flag, 1);
    live.Put(&mass, sizeof mass);
    live.Put(&value, sizeof value);
  }
  char path[260] = "C:\\FUZZ\\LIVE.KMS";
  live.Put(path, sizeof path);
  live.Byte(0);
  write("live-scan", live);
  std::free(rec);
  return 0;
}
