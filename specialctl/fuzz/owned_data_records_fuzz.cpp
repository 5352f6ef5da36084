// libFuzzer target over what a host hands the owned-data control: the input
// is a sequence of messages, each a kind byte and the bytes of its record
// (single plot, slot plot, point, slot point, end time, slot range, clear,
// a snapped click, the real-time switch), ending with a paint. Nothing
// faults; after every message each slot's points fit its block and the
// marker, when set, has a finite time. One control serves every input (see
// KeptControl).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "specialctl/owned_data_control.h"
#include "specialctl/fuzz/control_fuzz_host.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"

namespace {

void CheckControl(const CCtlOPlot3* c) {
  const SVW_OVERLAY* o = c->m_pOverlay;
  fuzz::Check(o != nullptr, "the control keeps its overlay");
  for (int s = 0; s < OPLOT_SLOTS; ++s) {
    const STRUCT_NE_DATA_POINTS* dp = o->slots[s].trace;
    if (!dp) continue;
    fuzz::Check(dp->pointCount <= c->Capacity(s), "points beyond their block");
    fuzz::Check(dp->pointCount <= OP3_MOST_POINTS, "more points than a slot keeps");
    fuzz::Check(strnlen(o->slots[s].workFile->filePath, sizeof o->slots[s].workFile->filePath) <
                    sizeof o->slots[s].workFile->filePath,
                "an unterminated path");
  }
  if (c->m_markerSet) fuzz::Check(std::isfinite(c->m_markerTime), "a marker without a finite time");
}

// What the messages change beside the overlay, as the control was made.
struct Fields {
  double startTime, endTime, markerTime, timeClick;
  int16_t markerSet, hasData, realTimeUpdateOff, toolbarLayout, editIonsPending, timeClickPending, tracking,
      waitingForData;
  int16_t hScrollPos, hScrollPage, hScrollLine;
  uint32_t capacity[OPLOT_SLOTS];
};

Fields FieldsOf(const CCtlOPlot3* c) {
  Fields f;
  std::memset(&f, 0, sizeof f);  // compared whole, padding too
  f.startTime = c->m_startTime;
  f.endTime = c->m_endTime;
  f.markerTime = c->m_markerTime;
  f.timeClick = c->m_timeClick;
  f.markerSet = c->m_markerSet;
  f.hasData = c->m_hasData;
  f.realTimeUpdateOff = c->m_realTimeUpdateOff;
  f.toolbarLayout = c->m_toolbarLayout;
  f.editIonsPending = c->m_editIonsPending;
  f.timeClickPending = c->m_timeClickPending;
  f.tracking = c->m_tracking;
  f.waitingForData = c->m_waitingForData;
  f.hScrollPos = c->m_hScrollPos;
  f.hScrollPage = c->m_hScrollPage;
  f.hScrollLine = c->m_hScrollLine;
  std::memcpy(f.capacity, c->m_capacity, sizeof f.capacity);
  return f;
}

// One control serves every input: making one (its toolbar, sliders and
// scroll bars, then their first paints) and destroying it cost several
// times what the messages of an input do. Each input starts from the
// control as made: every slot is cleared with its labels, the overlay's
// head and tail and the fields the messages change get their values as
// made, and a toolbar laid out afresh by an input is made again as it was.
// Should an input leave more behind than that puts back, the checks break
// at the next input instead of letting inputs depend on their forerunners.
class KeptControl {
 public:
  KeptControl() {
    fuzz::UseOwnRoot();
    HWND host = fuzz::MakeHostWindow("OwnedDataFuzzHost", 600, 400);
    c_ = fuzz::MakeChildControl<CCtlOPlot3>(host, "KELT_OP3", 560, 360, &w_);
    fuzz::Check(c_ != nullptr, "the control is made");
    made_ = FieldsOf(c_);
    std::memcpy(&overlay_, c_->m_pOverlay, sizeof overlay_);
  }

  // The control as made, for the next input.
  CCtlOPlot3* Reset() {
    SendMessageA(w_, OP3M_CLEARPLOT, OPLOT_SLOTS, 0);
    for (const OVERLAY_SLOT& s : c_->m_pOverlay->slots)
      fuzz::Check(!s.workFile && !s.trace && !s.scanFunInfo && !s.eventMarks && !s.scanFunArray && !s.segPlots,
                  "a cleared slot keeps a block");
    std::memcpy(c_->m_pOverlay, &overlay_, sizeof overlay_);
    c_->m_startTime = made_.startTime;
    c_->m_endTime = made_.endTime;
    c_->m_markerTime = made_.markerTime;
    c_->m_timeClick = made_.timeClick;
    c_->m_realTimeUpdateOff = made_.realTimeUpdateOff;
    c_->m_editIonsPending = made_.editIonsPending;
    c_->m_timeClickPending = made_.timeClickPending;
    c_->m_waitingForData = made_.waitingForData;
    c_->m_hScrollPos = made_.hScrollPos;
    c_->m_hScrollPage = made_.hScrollPage;
    c_->m_hScrollLine = made_.hScrollLine;
    if (c_->m_toolbarLayout != made_.toolbarLayout) {
      c_->m_toolbarLayout = made_.toolbarLayout;
      c_->DestroyToolBar();
      if (c_->m_showToolbar) c_->CreateToolBar();
    }
    c_->UpdateToolBar();
    c_->SizeControls();
    win::script::PumpUntilIdle();
    const Fields now = FieldsOf(c_);
    fuzz::Check(std::memcmp(&now, &made_, sizeof now) == 0, "the kept control's fields are as made");
    fuzz::Check(std::memcmp(c_->m_pOverlay, &overlay_, sizeof overlay_) == 0, "the kept control's overlay is as made");
    for (short i = 0; i < c_->m_pLabels->Capacity(); ++i)
      fuzz::Check(c_->m_pLabels->Label(i) == nullptr, "the kept control has no labels left");
    return c_;
  }

  HWND window() const { return w_; }

 private:
  HWND w_ = nullptr;
  CCtlOPlot3* c_ = nullptr;
  Fields made_{};
  SVW_OVERLAY overlay_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KeptControl* kept = new KeptControl;
  CCtlOPlot3* c = kept->Reset();
  const HWND w = kept->window();
  for (int steps = 0; size > 0 && steps < 400; ++steps) {
    uint8_t kind = 0;
    fuzz::Take(data, size, &kind, 1);
    switch (kind % 10) {
      case 0: {
        STRUCT_OP3_NEW_PLOT r;
        fuzz::Take(data, size, &r, sizeof r);
        SendMessageA(w, OP3M_NEWPLOT, 0, reinterpret_cast<LPARAM>(&r));
        break;
      }
      case 1: {
        STRUCT_OP3_NEW_SLOT_PLOT r;
        fuzz::Take(data, size, &r, sizeof r);
        SendMessageA(w, OP3M_NEWSLOTPLOT, 0, reinterpret_cast<LPARAM>(&r));
        break;
      }
      case 2: {
        uint8_t mode = 0;
        STRUCT_NE_POINT p;
        fuzz::Take(data, size, &mode, 1);
        fuzz::Take(data, size, &p, sizeof p);
        SendMessageA(w, OP3M_NEWPOINT, mode & 1, reinterpret_cast<LPARAM>(&p));
        break;
      }
      case 3: {
        uint8_t mode = 0;
        STRUCT_OP3_SLOT_POINT p;
        fuzz::Take(data, size, &mode, 1);
        fuzz::Take(data, size, &p, sizeof p);
        SendMessageA(w, OP3M_NEWSLOTPOINT, mode & 1, reinterpret_cast<LPARAM>(&p));
        break;
      }
      case 4: {
        double t = 0;
        fuzz::Take(data, size, &t, sizeof t);
        SendMessageA(w, OP3M_NEWENDTIME, 0, reinterpret_cast<LPARAM>(&t));
        break;
      }
      case 5: {
        STRUCT_OP3_SLOT_RANGE r;
        fuzz::Take(data, size, &r, sizeof r);
        SendMessageA(w, OP3M_NEWSLOTRANGE, 0, reinterpret_cast<LPARAM>(&r));
        break;
      }
      case 6: {
        uint8_t slot = 0;
        fuzz::Take(data, size, &slot, 1);
        SendMessageA(w, OP3M_CLEARPLOT, slot, 0);
        break;
      }
      case 7: {
        double t = 0;
        fuzz::Take(data, size, &t, sizeof t);
        c->m_timeClick = t;
        SendMessageA(w, OPM_NOTIFICATIONSTOSELF, 100, 0);
        break;
      }
      case 8:
        SendMessageA(w, WM_COMMAND, OP3_CMD_REAL_TIME_UPDATE, 0);
        break;
      default: {
        uint8_t edited[216];
        SendMessageA(w, OP3M_GETEDITEDIONS, 0, reinterpret_cast<LPARAM>(edited));
        SendMessageA(w, OP3M_TOOLBARLAYOUT5, 0, 0);
        break;
      }
    }
    CheckControl(c);
  }
  InvalidateRect(w, nullptr, FALSE);
  win::script::PumpUntilIdle();
  return 0;
}

// Seeds: a plot opened and fed a small peak, a new end time and a snapped
// click; then a slot plot with points that extend its end and a range.
extern "C" int KeltFuzzSeeds(const char* folder) {
  std::string bytes;
  auto put = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
  auto kind = [&](uint8_t k) { put(&k, 1); };
  STRUCT_OP3_NEW_PLOT open{};
  open.startTime = 1;
  open.endTime = 6;
  std::strcpy(open.path, "C:\\FUZZ\\RUN.KMS");
  kind(0);
  put(&open, sizeof open);
  for (int i = 0; i < 40; ++i) {
    kind(2);
    const uint8_t mode = 0;
    put(&mode, 1);
    STRUCT_NE_POINT p{};
    p.time = 1 + i * 0.1;
    p.value.i = 1000 + int64_t(40000 * std::exp(-std::pow(i - 20, 2) / 12.0));
    put(&p, sizeof p);
  }
  kind(4);
  const double end = 7.5;
  put(&end, sizeof end);
  kind(7);
  const double click = 2.97;
  put(&click, sizeof click);
  fuzz::WriteBytes(std::string(folder) + "/single", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  STRUCT_OP3_NEW_SLOT_PLOT slot{};
  slot.rangeGiven = 1;
  slot.startTime = 0;
  slot.endTime = 3;
  slot.slot = 4;
  std::strcpy(slot.path, "C:\\FUZZ\\RUN2.KMS");
  slot.dataKind = 1;
  kind(1);
  put(&slot, sizeof slot);
  for (int i = 0; i < 10; ++i) {
    kind(3);
    const uint8_t mode = 1;
    put(&mode, 1);
    STRUCT_OP3_SLOT_POINT p{};
    p.slot = 4;
    p.point.time = 2.5 + i * 0.2;
    p.point.value.i = 50 * i;
    p.extendEnd = 1;
    put(&p, sizeof p);
  }
  kind(5);
  STRUCT_OP3_SLOT_RANGE range{0.5, 5.0, 1};
  put(&range, sizeof range);
  kind(8);
  kind(6);
  const uint8_t all = 20;
  put(&all, 1);
  fuzz::WriteBytes(std::string(folder) + "/slots", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}
