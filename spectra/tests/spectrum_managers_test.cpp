// The data-review manager driven through windows that stand in for the
// spectrum controls, the overlay plot control and the host's owner window:
// each records what it receives, and the spectrum controls behave as the
// real one does (they show the sender's records by pointer and read them
// on every message, so a record freed too early is caught by the sanitizer).
#include "spectra/spectrum_managers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/library_state.h"
#include "common/preference_records.h"
#include "fandor/search_groups.h"
#include "orvik32/orvik32.h"
#include "spectra/tests/spectrum_test_records.h"
#include "testing/settings_record_table.h"
#include "testing/answer_in_time.h"
#include "testing/workstation_root.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "win/win_user.h"
#include "testing/long_paths.h"

namespace {

// Message numbers the manager is given for a new A, a changed A, a new B and a changed B spectrum.
// They are distinct so the recorder's log can tell them apart, and they are passed to Setup and
// SetupEx in this order.
constexpr UINT kNewA = WM_APP + 1, kChangeA = WM_APP + 2, kNewB = WM_APP + 3, kChangeB = WM_APP + 4;

// One logged message. Equality compares only the four raw fields, so the extra fields filled for
// SPTM_SPTPLUSDATA and SPTM_SETLOCALPREFERENCES must be checked one by one.
struct Msg {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
  // SPTM_SPTPLUSDATA: what the record named (it lives on the sender's stack).
  uint16_t presentA = 0, presentB = 0;
  // The pointers are copied out at once because the data record they came from is gone by the time
  // the log is read.
  STRUCT_SPT_PLUS* a = nullptr;
  STRUCT_SPT_PLUS* b = nullptr;
  // SPTM_SETLOCALPREFERENCES: the record sent.
  STRUCT_SPT_LOCAL_PREFS prefs{};
  bool operator==(const Msg& o) const { return hwnd == o.hwnd && msg == o.msg && w == o.w && l == o.l; }
};

// Lets gtest print a mismatching message, with the message number in hexadecimal.
std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{" << m.hwnd << " msg " << std::hex << m.msg << std::dec << " w " << m.w << " l " << m.l << "}";
}

struct FakeSptCtl {
  STRUCT_SPT_PLUS* shown[2] = {};
  bool hidden[2] = {};
  bool refusePrefs = false;
  STRUCT_SPT_LOCAL_PREFS local{};
};

// Shared by both window procedures and in delivery order. Take swaps it out, so each test reads
// only what happened since its last Take.
std::vector<Msg> g_log;
// Keyed by window handle. operator[] makes a default control on first use, so a test can preset a
// control's state before any message, or clear the map to reset every control.
std::map<HWND, FakeSptCtl> g_ctls;
// Sink for the reads Touch makes so they have an effect; its value is never checked.
uint32_t g_serialSum = 0;

// What a redraw would read of the spectra shown.
void Touch(const FakeSptCtl& c) {
  // Reads the serial number and the first name byte of each shown record. A record the manager has
  // already freed is read here.
  for (STRUCT_SPT_PLUS* s : c.shown)
    if (s) g_serialSum += s->serialNumber + static_cast<uint8_t>(s->name[0]);
}

LRESULT CALLBACK SptCtlProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Messages below WM_USER (creation, sizing and so on) go to the default procedure and are not
  // logged.
  if (msg < WM_USER) return DefWindowProcA(hwnd, msg, w, l);
  FakeSptCtl& c = g_ctls[hwnd];
  // Reads the records left from the previous message before handling this one. A manager that
  // freed them between messages is caught here.
  Touch(c);
  Msg m{hwnd, msg, w, l};
  LRESULT result = 0;
  switch (msg) {
    case SPTM_NODATA:
      c.shown[0] = c.shown[1] = nullptr;
      break;
    case SPTM_SPTPLUSDATA: {
      // lParam points at a data record on the sender's stack. Only the presence flags and pointers
      // are taken, and the pointers are kept as the real control keeps them.
      const auto* d = reinterpret_cast<const STRUCT_CCSPT_SPT_PLUS_DATA*>(l);
      m.presentA = d->presentA;
      m.presentB = d->presentB;
      m.a = d->sptA;
      m.b = d->sptB;
      c.shown[0] = d->sptA;
      c.shown[1] = d->sptB;
      // Reads the new records at once, as a redraw would.
      Touch(c);
      break;
    }
    case SPTM_ISSPTDISPLAYED:
      // Answers 1 only for plot 0 or 1 with a record held and not hidden. Any wParam of 2 or more
      // answers 0.
      result = w < 2 && c.shown[w] && !c.hidden[w] ? 1 : 0;
      break;
    case SPTM_GETSPECTRUMPOINTER:
      // Gives back the pointer the control holds, which is what the manager's GetSpectrumFromCtrl
      // reads.
      result = w < 2 ? reinterpret_cast<LRESULT>(c.shown[w]) : 0;
      break;
    case SPTM_GETLOCALPREFERENCES:
      // A null record or a refusing control returns 0 without writing anything, so the manager
      // sees a failed read.
      if (!l || c.refusePrefs) break;
      *reinterpret_cast<STRUCT_SPT_LOCAL_PREFS*>(l) = c.local;
      result = 1;
      break;
    case SPTM_SETLOCALPREFERENCES:
      if (!l) break;
      // The sent record is copied into both the log and the control's state, so a later GET
      // returns what was set.
      m.prefs = *reinterpret_cast<const STRUCT_SPT_LOCAL_PREFS*>(l);
      c.local = m.prefs;
      break;
    default:
      break;
  }
  // Every message at or above WM_USER is logged after handling, including those the switch
  // ignores.
  g_log.push_back(m);
  return result;
}

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg < WM_USER) return DefWindowProcA(hwnd, msg, w, l);
  g_log.push_back(Msg{hwnd, msg, w, l});
  return 0;
}

// An MS-data spectrum of a scan of a file.
STRUCT_SPT_PLUS* MsSpectrum(const char* file, uint32_t scan, double time, int16_t averaged = 1,
                            uint16_t ownDecimals = 0, uint16_t decimals = 0) {
  // A three-peak list spectrum is given the scan, time, averaged count and file path. It is then
  // wrapped in a plus record, and the two decimal fields are set after the init call so they
  // override whatever it set. The duplicate test varies each of these fields.
  STRUCT_TOL_SPT* tol = spttest::Tol({{41.02, 120}, {43.05, 900}, {57.07, 333}});
  tol->header.scanNumber = scan;
  tol->header.time = time;
  tol->scansAveraged = averaged;
  // The file path is copied unchecked, so it must fit dataFilePath.
  std::strcpy(tol->dataFilePath, file);
  STRUCT_SPT_PLUS* spt = spttest::NewRecord();
  PlusSpt_InitTolSpt(spt, tol, nullptr);
  spt->ownDecimals = ownDecimals;
  spt->massDecimals = decimals;
  return spt;
}

STRUCT_SPT_PLUS* RefSpectrum() {
  // A record of a reference spectrum rather than MS data; the duplicate test uses it as the "not
  // MS data" case.
  STRUCT_SPT_PLUS* spt = spttest::NewRecord();
  PlusSpt_InitRefSpt(spt, spttest::Ref(4), nullptr);
  return spt;
}

STRUCT_SPT_MARKER Marker(int16_t chroPlot, int32_t centre) {
  // The marker spans centre-2 to centre+2, so centre 120 covers scans 118 to 122. chroPlotIndex is
  // what HaveMarker and GetChroPlotIndex give back.
  STRUCT_SPT_MARKER m{};
  m.present = 1;
  m.centreScan = centre;
  m.chroPlotIndex = chroPlot;
  // A centre below 2 would wrap in the unsigned cast; the tests use centres of 10 and up.
  m.firstScan = static_cast<uint32_t>(centre - 2);
  m.lastScan = static_cast<uint32_t>(centre + 2);
  m.plotFlag = 1;
  return m;
}

// Each test gets a fresh library state, one owner, one plot control and four spectrum controls.
// ctl_[i] is passed as control index i.
class ReviewManager : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    // Detaching and then attaching resets library-wide state left by earlier tests.
    kelt::lib::ProcessDetach();
    kelt::lib::ProcessAttach();
    // Both classes share one WNDCLASSA apart from the procedure and the name. Registering fails
    // while a class of that name still exists, which is why TearDown unregisters both.
    WNDCLASSA wc{};
    wc.lpfnWndProc = SptCtlProc;
    wc.lpszClassName = "TestSptCtl";
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "TestRecorder";
    ASSERT_NE(RegisterClassA(&wc), 0);
    owner_ = Make("TestRecorder");
    plot_ = Make("TestRecorder");
    for (HWND& h : ctl_) h = Make("TestSptCtl");
    // The log and the control states are cleared so each test starts with nothing recorded.
    g_log.clear();
    g_ctls.clear();
  }
  void TearDown() override {
    // Only windows still alive are destroyed, since some tests destroy a control or the owner
    // themselves.
    for (HWND h : windows_)
      if (IsWindow(h)) DestroyWindow(h);
    // Messages still queued are drained before the classes and the library go away.
    win::script::PumpUntilIdle();
    UnregisterClassA("TestSptCtl", nullptr);
    UnregisterClassA("TestRecorder", nullptr);
    g_ctls.clear();
    kelt::lib::ProcessDetach();
    WorkstationRootTest::TearDown();
  }
  HWND Make(const char* cls) {
    // Every window is recorded for TearDown. The windows are top-level and never shown.
    HWND h = CreateWindowExA(0, cls, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    windows_.push_back(h);
    return h;
  }
  // Manager with four controls and the plot control, the controls not refreshed after changes.
  void Attach(CDataReviewManager& drm, uint16_t attached = 0) {
    // attached=0, so no redraw messages follow changes. The owner gets the four message numbers
    // for all the places.
    drm.SetupEx(owner_, ctl_[0], ctl_[1], ctl_[2], ctl_[3], plot_, kNewA, kChangeA, kNewB, kChangeB, attached);
  }
  std::vector<Msg> Take() {
    // Runs the queue first so that messages posted to the owner are in the log, then hands the log
    // over and leaves it empty.
    win::script::PumpUntilIdle();
    std::vector<Msg> out;
    out.swap(g_log);
    return out;
  }
  // Turns a pointer into an LPARAM, for comparing with messages that carry the manager's or a
  // record's address.
  static LPARAM L(const void* p) { return reinterpret_cast<LPARAM>(p); }

  HWND owner_{}, plot_{};
  HWND ctl_[4]{};
  std::vector<HWND> windows_;
};

TEST_F(ReviewManager, NewSpectrumTellsTheControlThenPostsToTheOwner) {
  // Control index 1, plot 0, is place "2A". The data message is sent at once, while the owner's
  // kNewA (wParam control, lParam plot) is posted and arrives second.
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  EXPECT_TRUE(Take().empty());

  STRUCT_SPT_PLUS* first = MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5);
  const STRUCT_SPT_MARKER mark = Marker(3, 120);
  drm.NewSpectrum(first, 1, 0, &mark);
  // The new-spectrum message is posted: it is not there before the queue runs.
  ASSERT_EQ(g_log.size(), 1u);
  std::vector<Msg> log = Take();
  ASSERT_EQ(log.size(), 2u);
  // The lParam is compared with itself because it points at a record on the sender's stack whose
  // address cannot be known in advance.
  EXPECT_EQ(log[0], (Msg{ctl_[1], SPTM_SPTPLUSDATA, 0, log[0].l}));
  EXPECT_EQ(log[0].presentA, 1);
  EXPECT_EQ(log[0].a, first);
  EXPECT_EQ(log[0].presentB, 0);
  EXPECT_EQ(log[0].b, nullptr);
  EXPECT_EQ(log[1], (Msg{owner_, kNewA, 1, 0}));
  // An untitled spectrum is named by the 1-based control number and A or B. Control 1, plot 0
  // gives "Spectrum 2A".
  EXPECT_STREQ(first->name, "Spectrum 2A");
  // HaveMarker gives the marker's chroPlotIndex, here 3.
  EXPECT_EQ(drm.HaveMarker(1, 0), 3);

  // A different spectrum for the same place: the owner hears before it is replaced.
  STRUCT_SPT_PLUS* second = MsSpectrum("C:\\Data\\RUN1.KMS", 130, 5.6);
  // Replacing follows a fixed order: kChangeA to the owner, new data to the control, then kNewA.
  // The count stays 1.
  drm.NewSpectrum(second, 1, 0, nullptr);
  log = Take();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], (Msg{owner_, kChangeA, 1, 0}));
  EXPECT_EQ(log[1].msg, static_cast<UINT>(SPTM_SPTPLUSDATA));
  EXPECT_EQ(log[1].a, second);
  EXPECT_EQ(log[2], (Msg{owner_, kNewA, 1, 0}));
  EXPECT_EQ(drm.HaveMarker(1, 0), -1);  // no marker given: cleared
  EXPECT_EQ(drm.GetSpectraCount(), 1);

  // B of the same control: the control gets both, the owner B's messages.
  STRUCT_SPT_PLUS* third = RefSpectrum();
  // NewSpectrum2 fills plot B of control 1. The control gets A and B in one data message, and
  // kNewB carries wParam 1 and lParam 1.
  drm.NewSpectrum2(third, 1);
  log = Take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].a, second);
  EXPECT_EQ(log[0].b, third);
  EXPECT_EQ(log[0].presentB, 1);
  EXPECT_EQ(log[1], (Msg{owner_, kNewB, 1, 1}));
  EXPECT_STREQ(third->name, "Spectrum 2B");
  EXPECT_EQ(drm.GetSpectrum(1, 1), third);
  EXPECT_EQ(drm.GetSpectraCount(), 2);
}

TEST_F(ReviewManager, UntitledSpectraAreNamedAfterTheirPlace) {
  // Control c with plot p is named "Spectrum <c+1><A|B>", so control 3, plot 0 gives "Spectrum
  // 4A". A record that already has a name keeps it.
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  struct Case {
    int16_t control, plot;
    const char* given;
    const char* expected;
  } cases[] = {
      {0, 1, "", "Spectrum 1B"}, {1, 1, "", "Spectrum 2B"}, {3, 0, "", "Spectrum 4A"}, {2, 0, "Benzene", "Benzene"}};
  for (const Case& c : cases) {
    STRUCT_SPT_PLUS* spt = RefSpectrum();
    std::strcpy(spt->name, c.given);
    drm.NewSpectrum(spt, c.control, c.plot, nullptr);
    EXPECT_STREQ(drm.GetSpectrum(c.control, c.plot)->name, c.expected);
  }
}

TEST_F(ReviewManager, TheSameSpectrumAgainReplacesTheOldCopySilently) {
  // Each case starts a fresh manager with the same first spectrum at (0,0), then puts in a second
  // one. Only a match on file (letter case aside), scan, time, scans averaged, both decimal fields
  // and MS-data kind counts as the same spectrum.
  struct Case {
    const char* what;
    STRUCT_SPT_PLUS* (*make)();
    bool same;
  } cases[] = {
      {"same scan, file name in other case", [] { return MsSpectrum("c:\\data\\run1.kms", 120, 5.5); }, true},
      {"other time", [] { return MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5000001); }, false},
      {"other scan", [] { return MsSpectrum("C:\\Data\\RUN1.KMS", 121, 5.5); }, false},
      {"other scan count", [] { return MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5, 3); }, false},
      {"other file", [] { return MsSpectrum("C:\\Data\\RUN2.KMS", 120, 5.5); }, false},
      {"own decimals", [] { return MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5, 1, 1); }, false},
      {"other decimals", [] { return MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5, 1, 0, 2); }, false},
      {"not MS data", RefSpectrum, false},
  };
  for (const Case& c : cases) {
    CDataReviewManager drm(nullptr, nullptr, 0);
    Attach(drm);
    drm.NewSpectrum(MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5), 0, 0, nullptr);
    Take();
    STRUCT_SPT_PLUS* again = c.make();
    drm.NewSpectrum(again, 0, 0, nullptr);
    const std::vector<Msg> log = Take();
    std::vector<UINT> ownerMsgs;
    for (const Msg& m : log)
      if (m.hwnd == owner_) ownerMsgs.push_back(m.msg);
    EXPECT_EQ(ownerMsgs, c.same ? std::vector<UINT>() : (std::vector<UINT>{kChangeA, kNewA})) << c.what;
    // Either way the control shows the new record and the old one is gone.
    ASSERT_FALSE(log.empty()) << c.what;
    // The same spectrum sends no owner messages, so the control's data message comes first.
    // Otherwise the data message follows kChangeA.
    EXPECT_EQ(log[c.same ? 0 : 1].a, again) << c.what;
    EXPECT_EQ(drm.GetSpectrum(0, 0), again) << c.what;
    EXPECT_EQ(drm.GetSpectraCount(), 1) << c.what;
  }
}

TEST_F(ReviewManager, TheStoredRecordHandedBackInStaysValid) {
  // Handing the manager the record it already holds must not free it: the place keeps the same
  // pointer and it stays readable.
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  STRUCT_SPT_PLUS* spt = MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5);
  drm.NewSpectrum(spt, 0, 0, nullptr);
  drm.NewSpectrum(drm.GetSpectrum(0, 0), 0, 0, nullptr);
  ASSERT_EQ(drm.GetSpectrum(0, 0), spt);
  EXPECT_STREQ(spt->name, "Spectrum 1A");  // read: freed memory would be caught here
  drm.NewSpectrum(drm.GetSpectrum(0, 0), 0, 0, nullptr);
  EXPECT_EQ(drm.GetSpectraCount(), 1);

  // The same record into a second place: that place gets its own copy.
  drm.NewSpectrum(spt, 2, 1, nullptr);
  ASSERT_NE(drm.GetSpectrum(2, 1), nullptr);
  EXPECT_NE(drm.GetSpectrum(2, 1), spt);
  EXPECT_EQ(int(drm.GetSpectrum(2, 1)->serialNumber), int(spt->serialNumber));
  EXPECT_EQ(drm.GetSpectraCount(), 2);
  // Deleting the original leaves the copy untouched.
  drm.DeleteSpectrum(0, 0);
  EXPECT_STREQ(drm.GetSpectrum(2, 1)->name, "Spectrum 1A");  // the copy keeps the name it had
}

TEST_F(ReviewManager, DeletingTellsTheOwnerAndTheControlWhatRemains) {
  // a goes to (2,0) with a marker on chromatogram plot 0, and b goes to (2,1) with plot 1.
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  STRUCT_SPT_PLUS* a = MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5);
  STRUCT_SPT_PLUS* b = MsSpectrum("C:\\Data\\RUN1.KMS", 140, 5.9);
  const STRUCT_SPT_MARKER ma = Marker(0, 120), mb = Marker(1, 140);
  drm.NewSpectrum(a, 2, 0, &ma);
  drm.NewSpectrum(b, 2, 1, &mb);
  Take();

  drm.DeleteSpectrum(2, 0);
  std::vector<Msg> log = Take();
  ASSERT_EQ(log.size(), 3u);
  // Deleting A of control 2 posts kChangeA, then sends the control what remains: A absent and B
  // still b.
  EXPECT_EQ(log[0], (Msg{owner_, kChangeA, 2, 0}));
  EXPECT_EQ(log[1].msg, static_cast<UINT>(SPTM_SPTPLUSDATA));
  EXPECT_EQ(log[1].hwnd, ctl_[2]);
  EXPECT_EQ(log[1].presentA, 0);
  EXPECT_EQ(log[1].a, nullptr);
  EXPECT_EQ(log[1].b, b);
  // The active place (0, A) is empty: the first shown spectrum is looked for.
  EXPECT_EQ(log[2], (Msg{ctl_[2], SPTM_ISSPTDISPLAYED, 1, 0}));
  EXPECT_EQ(drm.GetActiveSptControlIndex(), 2);
  EXPECT_EQ(drm.GetActiveSptPlotIndex(), 1);
  // The marker goes with the deleted spectrum, and the other place keeps its chroPlotIndex of 1.
  EXPECT_EQ(drm.HaveMarker(2, 0), -1);
  EXPECT_EQ(drm.HaveMarker(2, 1), 1);

  drm.DeleteSpectrum(2, 1);
  log = Take();
  ASSERT_EQ(log.size(), 2u);
  // Deleting the last spectrum of a control sends SPTM_NODATA in place of a data message.
  EXPECT_EQ(log[0], (Msg{owner_, kChangeB, 2, 1}));
  EXPECT_EQ(log[1], (Msg{ctl_[2], SPTM_NODATA, 0, 0}));
  EXPECT_EQ(drm.GetSpectraCount(), 0);

  // An empty place: nothing to say.
  drm.DeleteSpectrum(2, 1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ReviewManager, DeletingTheActiveSpectrumMovesTheActivePlace) {
  // Each case fills places, hides some on the fake controls, makes one place active and deletes
  // it. The search takes the other plot of the same control if it is shown. Otherwise it takes the
  // first shown place in control order, A before B, and falls back to (0,0).
  struct Case {
    const char* what;
    std::vector<std::pair<int16_t, int16_t>> places;  // spectra put in
    std::vector<std::pair<int16_t, int16_t>> hidden;  // held but not shown
    std::pair<int16_t, int16_t> active;               // deleted, and active before
    std::pair<int16_t, int16_t> expected;
  } cases[] = {
      {"other plot of the control", {{2, 0}, {2, 1}, {0, 0}}, {}, {2, 0}, {2, 1}},
      {"A after B", {{1, 0}, {1, 1}, {0, 1}}, {}, {1, 1}, {1, 0}},
      {"other plot hidden: first shown", {{2, 0}, {2, 1}, {1, 1}, {3, 0}}, {{2, 1}}, {2, 0}, {1, 1}},
      {"first in control order, A before B", {{3, 1}, {3, 0}, {2, 0}}, {}, {0, 1}, {2, 0}},
      {"nothing left", {{3, 1}}, {}, {3, 1}, {0, 0}},
      {"nothing shown", {{3, 1}, {1, 0}}, {{1, 0}}, {3, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    CDataReviewManager drm(nullptr, nullptr, 0);
    Attach(drm);
    // The windows are reused across cases, so hidden flags from the previous case are cleared.
    g_ctls.clear();
    for (auto [ctl, plot] : c.places) drm.NewSpectrum(RefSpectrum(), ctl, plot, nullptr);
    // Hiding a place makes its control answer SPTM_ISSPTDISPLAYED with 0, so the search passes
    // over it.
    for (auto [ctl, plot] : c.hidden) g_ctls[ctl_[ctl]].hidden[plot] = true;
    drm.SetActiveSptControlIndex(c.active.first);
    drm.SetActiveSptPlotIndex(c.active.second);
    drm.DeleteSpectrum(c.active.first, c.active.second);
    EXPECT_EQ(drm.GetActiveSptControlIndex(), c.expected.first) << c.what;
    EXPECT_EQ(drm.GetActiveSptPlotIndex(), c.expected.second) << c.what;
  }
}

TEST_F(ReviewManager, OutOfRangeActivePlaceIsResetBeforeTheSearch) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  drm.NewSpectrum(RefSpectrum(), 0, 0, nullptr);
  // The setters ignore out-of-range values: after 7 and -1 the place is still (3,1).
  drm.SetActiveSptControlIndex(3);
  drm.SetActiveSptPlotIndex(1);
  drm.SetActiveSptControlIndex(7);
  drm.SetActiveSptPlotIndex(-1);
  EXPECT_EQ(drm.GetActiveSptControlIndex(), 3);
  EXPECT_EQ(drm.GetActiveSptPlotIndex(), 1);
  // Values outside the places written straight into the block are reset.
  drm.m_pBlock->activeControl = 7;
  drm.m_pBlock->activePlot = -1;
  drm.UpdateActiveSpectrumIndexes();
  EXPECT_EQ(drm.GetActiveSptControlIndex(), 0);
  EXPECT_EQ(drm.GetActiveSptPlotIndex(), 0);
  // HaveSpectrum asks the control whether the spectrum is shown, so hiding it turns the answer to
  // 0 with the record still held.
  EXPECT_EQ(drm.HaveSpectrum(0, 0), 1);
  g_ctls[ctl_[0]].hidden[0] = true;
  EXPECT_EQ(drm.HaveSpectrum(0, 0), 0);
  EXPECT_EQ(drm.HaveSpectrum(0, 1), 0);  // empty place: the control is not asked
}

TEST_F(ReviewManager, FollowingNewSpectraMakesTheirPlaceActive) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  // With following off, the active place stays (0,0) whatever place is filled.
  drm.NewSpectrum(RefSpectrum(), 3, 1, nullptr);
  EXPECT_EQ(drm.GetActiveSptControlIndex(), 0);
  drm.m_FollowNewSpectrum = 1;
  drm.NewSpectrum(RefSpectrum(), 2, 1, nullptr);
  EXPECT_EQ(drm.GetActiveSptControlIndex(), 2);
  EXPECT_EQ(drm.GetActiveSptPlotIndex(), 1);
  // NewSpectrum1 fills plot A, so (1,0) becomes active.
  drm.NewSpectrum1(RefSpectrum(), 1);
  EXPECT_EQ(drm.GetActiveSptControlIndex(), 1);
  EXPECT_EQ(drm.GetActiveSptPlotIndex(), 0);
}

TEST_F(ReviewManager, MarkersAndTheirClearingOnThePlotControl) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  STRUCT_SPT_MARKER out{};
  // With no marker set, GetMarker returns 0. After SetMarker, the same bytes come back.
  EXPECT_EQ(drm.GetMarker(1, 1, &out), 0);
  const STRUCT_SPT_MARKER m = Marker(5, 321);
  drm.SetMarker(1, 1, &m);
  EXPECT_EQ(drm.HaveMarker(1, 1), 5);
  EXPECT_EQ(drm.GetChroPlotIndex(1, 1), 5);
  ASSERT_EQ(drm.GetMarker(1, 1, &out), 1);
  EXPECT_EQ(std::memcmp(&out, &m, sizeof m), 0);
  Take();
  drm.ClearMarker(1, 1);
  const std::vector<Msg> log = Take();
  ASSERT_EQ(log.size(), 1u);
  // ClearMarker tells the plot control which marker went, with the control index in wParam and the
  // plot in lParam.
  EXPECT_EQ(log[0], (Msg{plot_, OPM_CLEARMARKERINFO, 1, 1}));
  EXPECT_EQ(drm.HaveMarker(1, 1), -1);
  EXPECT_EQ(drm.GetMarker(1, 1, &out), 0);
  // Without a marker, HaveMarker gives -1 while GetChroPlotIndex gives 0.
  EXPECT_EQ(drm.GetChroPlotIndex(1, 1), 0);
}

TEST_F(ReviewManager, RedrawAttachesTheManagerToThePlotControlThenEachSpectrumControl) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  const LPARAM self = L(&drm);
  // Controls 1 and 3 are null and attached=1. The manager tells the plot control, then each
  // control that exists, with wParam 1 and lParam its own address.
  drm.SetupEx(owner_, ctl_[0], nullptr, ctl_[2], nullptr, plot_, kNewA, kChangeA, kNewB, kChangeB, 1);
  std::vector<Msg> expected = {{plot_, OPM_SETDATAREVIEWMANAGER, 1, self},
                               {ctl_[0], SPTM_SETDATAREVIEWMANAGER, 1, self},
                               {ctl_[2], SPTM_SETDATAREVIEWMANAGER, 1, self}};
  EXPECT_EQ(Take(), expected);

  // Attached: every change ends with a redraw.
  STRUCT_SPT_PLUS* spt = RefSpectrum();
  drm.NewSpectrum(spt, 2, 0, nullptr);
  std::vector<Msg> log = Take();
  // Five messages: the data, the three attach messages as a redraw, and the owner's posted kNewA
  // last.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].msg, static_cast<UINT>(SPTM_SPTPLUSDATA));
  EXPECT_EQ(std::vector<Msg>(log.begin() + 1, log.begin() + 4), expected);
  EXPECT_EQ(log[4], (Msg{owner_, kNewA, 2, 0}));

  // The plot control removed: only the spectrum controls.
  drm.RemovePlotInfo();
  EXPECT_EQ(Take(), std::vector<Msg>(expected.begin() + 1, expected.end()));

  // The spectrum controls removed: each marker is cleared on the plot control, then it is redrawn.
  drm.SetPlotInfo(owner_, plot_);
  Take();
  drm.RemoveSptsInfo();
  log = Take();
  ASSERT_EQ(log.size(), 9u);
  // Four controls times two plots gives eight clears. Log entry i names control i/2 and plot i%2,
  // so entry 5 is (2,1). The plot control is then told again.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(log[i], (Msg{plot_, OPM_CLEARMARKERINFO, WPARAM(i / 2), LPARAM(i % 2)}));
  EXPECT_EQ(log[8], expected[0]);
  // Detached: new spectra are kept without any message.
  drm.NewSpectrum(RefSpectrum(), 0, 1, nullptr);
  log = Take();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], expected[0]);
  EXPECT_EQ(drm.GetSpectraCount(), 2);
}

TEST_F(ReviewManager, SetupForOneControlLeavesTheOthersAlone) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  // Setup with one control sends no attach messages, and only control 0's places take spectra.
  drm.Setup(owner_, ctl_[0], kNewA, kChangeA, kNewB, kChangeB);
  EXPECT_TRUE(Take().empty());
  drm.NewSpectrum(RefSpectrum(), 0, 1, nullptr);
  std::vector<Msg> log = Take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, ctl_[0]);
  EXPECT_EQ(log[1], (Msg{owner_, kNewB, 0, 1}));
  // Control 1 is not set up: nothing happens, the spectrum stays the caller's.
  STRUCT_SPT_PLUS* notKept = RefSpectrum();
  drm.NewSpectrum(notKept, 1, 0, nullptr);
  // The manager did not take the record, so the test frees it; a double free would show under the
  // sanitizer.
  PlusSpt_Free(notKept);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(drm.GetSpectraCount(), 1);
}

TEST_F(ReviewManager, PreferencesGoToEveryOtherControlWithTheKeepFlag) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  STRUCT_SPTS_PREFS defaults{};
  // Each control's entry in the block starts as the current default preferences.
  KELT_GetCurrDefSptsPrefs(&defaults);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(&drm.m_pBlock->sptsPrefs[i], &defaults, sizeof defaults), 0);

  STRUCT_SPTS_PREFS p = defaults;
  // Filling the drawing part with one byte value makes the sent preferences differ from the
  // defaults.
  std::memset(&p.drawing, 0x5A, sizeof p.drawing);
  for (bool keep : {true, false}) {
    g_ctls.clear();
    // The keep flag is read from the source control, control 1, and is copied into each record
    // sent to the other controls.
    g_ctls[ctl_[1]].local.flag = keep ? 1 : 0;
    for (int i : {0, 2}) {
      g_ctls[ctl_[i]].local.localWord = static_cast<int16_t>(40 + i);
      g_ctls[ctl_[i]].local.value = static_cast<int16_t>(70 + i);
    }
    // Control 3 refuses to give its local preferences, so it is asked but never set.
    g_ctls[ctl_[3]].refusePrefs = true;
    Take();
    drm.UpdateOtherSptsPrefs(&p, 1);
    const std::vector<Msg> log = Take();
    const UINT get = SPTM_GETLOCALPREFERENCES, set = SPTM_SETLOCALPREFERENCES;
    // The source is read first. Then each other control in index order is read and set back, and a
    // refused read skips the set.
    const std::vector<std::pair<HWND, UINT>> order = {{ctl_[1], get}, {ctl_[0], get}, {ctl_[0], set},
                                                      {ctl_[2], get}, {ctl_[2], set}, {ctl_[3], get}};
    ASSERT_EQ(log.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(log[i].hwnd, order[i].first) << i;
      EXPECT_EQ(log[i].msg, order[i].second) << i;
    }
    for (size_t i : {2u, 4u}) {
      const int ctl = i == 2 ? 0 : 2;
      EXPECT_EQ(log[i].w, 1u);
      EXPECT_EQ(std::memcmp(&log[i].prefs.prefs, &p, sizeof p), 0);
      EXPECT_EQ(int(log[i].prefs.flag), keep ? 1 : 0);
      EXPECT_EQ(int(log[i].prefs.localWord), 40 + ctl);  // the control's own settings go back unchanged
      EXPECT_EQ(int(log[i].prefs.value), 70 + ctl);
    }
  }
  // The block takes the new preferences for controls 0, 2 and 3, including control 3 whose read
  // failed. The source's entry is left at the defaults until SetSptsPrefs writes it.
  for (int i : {0, 2, 3}) EXPECT_EQ(std::memcmp(&drm.m_pBlock->sptsPrefs[i], &p, sizeof p), 0) << i;
  EXPECT_EQ(std::memcmp(&drm.m_pBlock->sptsPrefs[1], &defaults, sizeof p), 0);

  drm.SetSptsPrefs(&p, 1);
  EXPECT_EQ(std::memcmp(&drm.m_pBlock->sptsPrefs[1], &p, sizeof p), 0);
}

TEST_F(ReviewManager, ReplaceStoresACopyWithoutMessages) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  drm.NewSpectrum(RefSpectrum(), 1, 0, nullptr);
  Take();
  // As the spectrum control does it: it shows a record of its own, then
  // hands the manager a copy in place of the one it showed.
  STRUCT_SPT_PLUS* mine = MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5);
  // The fake control shows the test's own record, as the real control would before handing the
  // manager a copy.
  g_ctls[ctl_[1]].shown[0] = mine;
  drm.ReplaceSpectrum(mine, 1, 0);
  EXPECT_TRUE(Take().empty());
  STRUCT_SPT_PLUS* kept = drm.GetSpectrum(1, 0);
  ASSERT_NE(kept, nullptr);
  // The manager keeps a copy with the same serial number and peaks, and sends no messages.
  EXPECT_NE(kept, mine);
  EXPECT_EQ(int(kept->serialNumber), int(mine->serialNumber));
  EXPECT_EQ(spttest::Pairs(kept), spttest::Pairs(mine));
  // The control's pointer is cleared before the record is freed, so no later Touch reads freed
  // memory.
  g_ctls[ctl_[1]].shown[0] = nullptr;
  PlusSpt_Free(mine);
}

TEST_F(ReviewManager, SpectraUpdateAndTheControlsOwnPointers) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  STRUCT_SPT_PLUS* a = RefSpectrum();
  STRUCT_SPT_PLUS* b = RefSpectrum();
  drm.NewSpectrum(a, 0, 0, nullptr);
  drm.NewSpectrum(b, 3, 1, nullptr);
  Take();
  // Only controls holding a spectrum are sent data: control 0 with A, and control 3 with B alone.
  drm.UpdateSpectraControls();
  std::vector<Msg> log = Take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, ctl_[0]);
  EXPECT_EQ(log[0].a, a);
  EXPECT_EQ(log[1].hwnd, ctl_[3]);
  EXPECT_EQ(log[1].b, b);
  EXPECT_EQ(log[1].a, nullptr);

  EXPECT_EQ(drm.GetSpectrumFromCtrl(3, 1), b);
  // The C entry points return null or 0 for a null manager, and plot 5 yields null.
  EXPECT_EQ(KELT_DRM_GetSpectrumFromCtrl(&drm, 0, 0), a);
  EXPECT_EQ(KELT_DRM_GetSpectrumFromCtrl(&drm, 0, 5), nullptr);
  EXPECT_EQ(KELT_DRM_GetSpectrumFromCtrl(nullptr, 0, 0), nullptr);
  EXPECT_EQ(KELT_DRM_GetSpectraCount(&drm), 2);
  EXPECT_EQ(KELT_DRM_GetSpectraCount(nullptr), 0);
  KELT_DRM_NewSpectrum(&drm, RefSpectrum(), 2, 0, nullptr);
  EXPECT_EQ(KELT_DRM_GetSpectraCount(&drm), 3);
  STRUCT_SPT_PLUS* notKept = RefSpectrum();
  // With a null manager the record is not taken, so the test frees it.
  KELT_DRM_NewSpectrum(nullptr, notKept, 2, 0, nullptr);  // nothing happens: still the caller's
  PlusSpt_Free(notKept);

  // A control whose window is gone is not told.
  DestroyWindow(ctl_[3]);
  Take();
  // After control 2 gains a spectrum and control 3's window is gone, only controls 0 and 2 are
  // sent data.
  drm.UpdateSpectraControls();
  log = Take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].hwnd, ctl_[0]);
  EXPECT_EQ(log[1].hwnd, ctl_[2]);
}

TEST_F(ReviewManager, AGoneOwnerIsNotMessaged) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  drm.NewSpectrum(RefSpectrum(), 0, 0, nullptr);
  // With the owner destroyed, the controls are still told of the new and deleted spectra, but no
  // owner message appears.
  DestroyWindow(owner_);
  Take();
  drm.NewSpectrum(RefSpectrum(), 0, 0, nullptr);
  drm.DeleteSpectrum(0, 0);
  const std::vector<Msg> log = Take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].msg, static_cast<UINT>(SPTM_SPTPLUSDATA));
  EXPECT_EQ(log[1].msg, static_cast<UINT>(SPTM_NODATA));
}

TEST_F(ReviewManager, ASpectrumFromADialogGoesToTheOwner) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  STRUCT_SPT_PLUS* spt = RefSpectrum();
  const STRUCT_SPT_MARKER m = Marker(1, 10);
  // With an owner message set, a spectrum from a dialog is not stored. kNewB goes to the owner
  // with wParam 0 and the record's address in lParam.
  drm.m_SptMgrB[2].NewSptFromDialog(spt, &m);
  std::vector<Msg> log = Take();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], (Msg{owner_, kNewB, 0, L(spt)}));
  EXPECT_EQ(drm.GetSpectraCount(), 0);
  PlusSpt_Free(spt);  // the owner's now

  // Without an owner message the place takes it.
  drm.m_SptMgrB[2].m_NewSptMessage = 0;
  spt = RefSpectrum();
  drm.m_SptMgrB[2].NewSptFromDialog(spt, &m);
  EXPECT_EQ(drm.GetSpectrum(2, 1), spt);
  EXPECT_EQ(drm.HaveMarker(2, 1), 1);
}

TEST_F(ReviewManager, IndexesOutsideThePlacesAreRefused) {
  CDataReviewManager drm(nullptr, nullptr, 0);
  Attach(drm);
  const STRUCT_SPT_MARKER m = Marker(1, 10);
  STRUCT_SPT_MARKER out{};
  // Control indexes -1, 4 and 300 are ignored by every call below, which neither stores, frees,
  // messages nor changes preferences.
  for (int16_t control : {int16_t(-1), int16_t(4), int16_t(300)}) {
    STRUCT_SPT_PLUS* refused = RefSpectrum();
    drm.NewSpectrum(refused, control, 0, &m);  // not taken: the caller still owns it
    PlusSpt_Free(refused);                      // a double free here would show under the sanitizer
    // Nothing is stored, so GetSpectrum(0,0) is null here and the replace has nothing to copy.
    drm.ReplaceSpectrum(drm.GetSpectrum(0, 0), control, 0);
    drm.DeleteSpectrum(control, 1);
    drm.SetMarker(control, 0, &m);
    drm.ClearMarker(control, 0);
    EXPECT_EQ(drm.HaveMarker(control, 0), -1);
    EXPECT_EQ(drm.GetMarker(control, 0, &out), 0);
    EXPECT_EQ(drm.GetSpectrum(control, 0), nullptr);
    EXPECT_EQ(drm.HaveSpectrum(control, 0), 0);
    EXPECT_EQ(drm.GetSpectrumFromCtrl(control, 0), nullptr);
    drm.SetSptsPrefs(&drm.m_pBlock->sptsPrefs[0], control);
    drm.UpdateOtherSptsPrefs(&drm.m_pBlock->sptsPrefs[0], control);
  }
  // Plot -1 and plot 2 are refused for markers and lookups.
  for (int16_t plot : {int16_t(-1), int16_t(2)}) {
    drm.SetMarker(1, plot, &m);
    EXPECT_EQ(drm.HaveMarker(1, plot), -1);
    EXPECT_EQ(drm.GetSpectrum(1, plot), nullptr);
  }
  EXPECT_EQ(drm.GetSpectraCount(), 0);
  // A non-zero plot index names spectrum B.
  drm.NewSpectrum(RefSpectrum(), 1, 7, nullptr);
  EXPECT_NE(drm.GetSpectrum(1, 1), nullptr);
  EXPECT_EQ(drm.GetSpectraCount(), 1);
}

TEST_F(ReviewManager, TheDestructorLetsTheControlsGoAndFreesTheSpectra) {
  // Handles made by the library, stored in the block so the destructor has them to release.
  uint32_t handleA = CreateSearchGroupHandleA(), handleB = CreateSearchGroupHandleB();
  {
    CDataReviewManager drm(nullptr, nullptr, 0);
    Attach(drm);
    drm.m_pBlock->searchHandleA = handleA;
    drm.m_pBlock->searchHandleB = handleB;
    drm.NewSpectrum(MsSpectrum("C:\\Data\\RUN1.KMS", 120, 5.5), 0, 0, nullptr);
    drm.NewSpectrum(RefSpectrum(), 0, 1, nullptr);
    drm.NewSpectrum(RefSpectrum(), 3, 1, nullptr);
    Take();
  }
  const std::vector<Msg> log = Take();
  // Destruction sends SPTM_NODATA only to controls that held spectra, here controls 0 and 3, in
  // control order.
  std::vector<Msg> expected = {{ctl_[0], SPTM_NODATA, 0, 0}, {ctl_[3], SPTM_NODATA, 0, 0}};
  EXPECT_EQ(log, expected);
  // The search handles went with the block.
  EXPECT_FALSE(ReleaseSearchGroupHandleA(handleA));
  EXPECT_FALSE(ReleaseSearchGroupHandleB(handleB));
}

TEST_F(ReviewManager, SearchGroupFreeReleasesOnlyTheHandlesItHolds) {
  // A null block is accepted without effect.
  SearchGroup_Free(nullptr);
  auto* block = static_cast<STRUCT_SEARCH_GROUP*>(AllocBlock(sizeof(STRUCT_SEARCH_GROUP)));
  const uint32_t b = CreateSearchGroupHandleB();
  block->searchHandleB = b;
  // Freeing the block releases the B handle it holds, so releasing it again fails.
  SearchGroup_Free(block);
  EXPECT_FALSE(ReleaseSearchGroupHandleB(b));
}

class ActiveMspFile : public ReviewManager {
 protected:
  std::string Stored() {
    char path[DRM_MSP_PATH_SIZE] = {};
    if (!GetPrivateProfileStructA("GroupActiveMSP", "Params", path, sizeof path, kelt::lib::PreferencesIniPath()))
      return "<none>";
    return path;
  }
  void Store(const std::string& path) {
    char record[DRM_MSP_PATH_SIZE] = {};
    // Copies at most 259 characters, so the last byte of the 260-byte record always ends the path.
    std::strncpy(record, path.c_str(), sizeof record - 1);
    ASSERT_TRUE(
        WritePrivateProfileStructA("GroupActiveMSP", "Params", record, sizeof record, kelt::lib::PreferencesIniPath()));
  }
  // A minimal list text: a name, a peak count and two peaks. The manager accepts a file with this
  // content as a list.
  static constexpr const char* kList = "Name: Benzene\r\nNum Peaks: 2\r\n77 142; 78 999\r\n";
};

TEST_F(ActiveMspFile, ReadAtConstructionWrittenAtDestruction) {
  // Both files exist under the root, so either path names a readable list.
  WriteHostFile("c/Lib/main.msp", kList);
  WriteHostFile("c/Lib/other.msp", kList);
  Store("C:\\Lib\\main.msp");
  {
    // A third argument of 1 reads the stored list as the manager is made and writes the active one
    // as it is freed.
    CDataReviewManager drm(nullptr, nullptr, 1);
    char path[DRM_MSP_PATH_SIZE] = {};
    ASSERT_EQ(drm.GetActiveMSPFile(path), 1);
    EXPECT_STREQ(path, "C:\\Lib\\main.msp");
    drm.SetActiveMSPFile("C:\\Lib\\other.msp");
  }
  EXPECT_EQ(Stored(), "C:\\Lib\\other.msp");
  // The whole 260-byte record, as hexadecimal text with its checksum byte.
  const std::string value = "Params=433A5C4C69625C6F746865722E6D7370" + std::string(2 * (260 - 16), '0') + "EC";
  std::string ini;
  // The ini file is found by name under the root rather than by a fixed path.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
    if (e.path().filename() == "tolview3.ini") ini = ReadHostPath(e.path().string());
  EXPECT_NE(ini.find("[GroupActiveMSP]\r\n" + value + "\r\n"), std::string::npos) << ini;

  // Without the list profile nothing is read or written.
  {
    // A third argument of 0 reports no list and leaves the stored record as it was.
    CDataReviewManager drm(nullptr, nullptr, 0);
    char path[DRM_MSP_PATH_SIZE] = {};
    EXPECT_EQ(drm.GetActiveMSPFile(path), 0);
    drm.SetActiveMSPFile("C:\\Lib\\main.msp");
  }
  EXPECT_EQ(Stored(), "C:\\Lib\\other.msp");
}

TEST_F(ActiveMspFile, AFileThatIsNoListOrIsGoneIsForgotten) {
  WriteHostFile("c/Lib/notes.msp", "just some notes\r\n");
  Store("C:\\Lib\\notes.msp");
  {
    CDataReviewManager drm(nullptr, nullptr, 1);
    char path[DRM_MSP_PATH_SIZE] = {};
    // A file without list content is refused at construction and the path in the block is emptied.
    EXPECT_EQ(drm.GetActiveMSPFile(path), 0);
    EXPECT_EQ(drm.m_pBlock->activeMSPFile[0], 0);

    WriteHostFile("c/Lib/main.msp", kList);
    drm.SetActiveMSPFile("C:\\Lib\\main.msp");
    ASSERT_EQ(drm.GetActiveMSPFile(path), 1);
    // Once the file is gone, the next query returns 0 and empties the path, and destruction then
    // stores an empty path.
    std::filesystem::remove(Host("c/Lib/main.msp"));
    EXPECT_EQ(drm.GetActiveMSPFile(path), 0);
    EXPECT_EQ(drm.m_pBlock->activeMSPFile[0], 0);
  }
  EXPECT_EQ(Stored(), "");

  // A damaged value (another length) is refused and leaves the path empty.
  WritePrivateProfileStringA("GroupActiveMSP", "Params", "4142", kelt::lib::PreferencesIniPath());
  CDataReviewManager drm(nullptr, nullptr, 1);
  EXPECT_EQ(drm.m_pBlock->activeMSPFile[0], 0);
}

// A stored list whose name is no file of the workstation's (a FIFO, a link
// to a list outside the root) is no active list, told as the manager is
// made, never waited on.
TEST_F(ActiveMspFile, AStoredListThatIsNoFileIsNotMadeActive) {
  // A directory outside the root holds a real list, so the symlink case points at valid content.
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  WriteHostPath(outside + "/list.msp", kList);
  std::filesystem::create_directories(Host("c/Lib"));
  for (const bool fifo : {true, false}) {
    const std::string host = Host("c/Lib/planted.msp");
    std::error_code ec;
    std::filesystem::remove(host, ec);
    if (fifo) ASSERT_EQ(mkfifo(host.c_str(), 0666), 0);
    else std::filesystem::create_symlink(outside + "/list.msp", host);
    Store("C:\\Lib\\planted.msp");
    // Both a FIFO and a symlink leading outside the root must be refused. AnswerInTime bounds the
    // wait, so a manager that blocked opening the FIFO fails the test instead of hanging it.
    const int answer = AnswerInTime([] {
      CDataReviewManager drm(nullptr, nullptr, 1);
      return drm.m_pBlock->activeMSPFile[0] == 0 ? 0 : 1;
    });
    EXPECT_EQ(answer, 0) << (fifo ? "FIFO" : "link out");
  }
  std::error_code ec;
  std::filesystem::remove_all(outside, ec);
}

// A stored list is taken whole or not at all: one that fills the record with
// no end is not the list its first 259 characters name, and is never
// written back as that name.
TEST_F(ActiveMspFile, AStoredListFillingItsRecordIsNoList) {
  // The record holds 260 bytes. A path of 258 or 259 characters fits with its end, while 260 fills
  // the record with no end.
  for (size_t n : {258u, 259u, 260u}) {
    SCOPED_TRACE(n);
    const std::string path = long_paths::Exact("C:\\Lists\\", n, ".msp");
    // A list also exists at the 259-character prefix, so a read that cut the path short would find
    // a real list there.
    long_paths::Write(path.substr(0, 259), kList);
    long_paths::Write(path, kList);
    char record[DRM_MSP_PATH_SIZE] = {};
    // Copies at most the record's size, so the 260-character case leaves no terminating byte.
    std::memcpy(record, path.data(), std::min(path.size(), sizeof record));
    ASSERT_TRUE(
        WritePrivateProfileStructA("GroupActiveMSP", "Params", record, sizeof record, kelt::lib::PreferencesIniPath()));
    {
      CDataReviewManager drm(nullptr, nullptr, 1);
      char got[DRM_MSP_PATH_SIZE] = {};
      EXPECT_EQ(drm.GetActiveMSPFile(got), n <= 259 ? 1 : 0);
      EXPECT_EQ(std::string(got, strnlen(got, sizeof got)), n <= 259 ? path : "");
    }
    char stored[DRM_MSP_PATH_SIZE] = {};
    ASSERT_TRUE(GetPrivateProfileStructA("GroupActiveMSP", "Params", stored, sizeof stored,
                                         kelt::lib::PreferencesIniPath()));
    const std::string kept(stored, strnlen(stored, sizeof stored));
    // For the unterminated record, the value written back must not be the 259-character prefix.
    if (n > 259) EXPECT_NE(kept, path.substr(0, 259));
    else EXPECT_EQ(kept, path);
  }
  // A list named by a longer path is not made active either.
  CDataReviewManager drm(nullptr, nullptr, 0);
  // A 300-character path cannot fit the record, so it is not made active.
  drm.SetActiveMSPFile(long_paths::Exact("C:\\Lists\\", 300, ".msp").c_str());
  EXPECT_EQ(drm.m_pBlock->activeMSPFile[0], 0);
}

}  // namespace

namespace {

// The active list, read as the manager is made and written as it is freed:
// a manager made while the file could not be read leaves the stored list.
TEST_F(ActiveMspFile, StoredListKeepsWhatTheUserDidNotChange) {
  using settings_table::Bytes;
  // Both lists exist, so the stored list and the changed one are both valid.
  WriteHostFile("c/Lib/a.msp", kList);
  WriteHostFile("c/Lib/another.msp", kList);
  CDataReviewManager* drm = nullptr;
  settings_table::Record r;
  r.name = "GroupActiveMSP";
  r.section = "GroupActiveMSP";
  // The stored record holds the first list's path, zero-padded to the full record size.
  r.stored = Bytes(DRM_MSP_PATH_SIZE, 0);
  std::strcpy(reinterpret_cast<char*>(r.stored.data()), "C:\\Lib\\a.msp");
  // The default record is a zeroed record of the same size.
  r.defaults = Bytes(DRM_MSP_PATH_SIZE, 0);
  // Each callback works on the same manager: open makes it with the list profile, change sets
  // another list, and close deletes it, which writes the active list.
  r.open = [&] { drm = new CDataReviewManager(nullptr, nullptr, 1); };
  r.change = [&] { drm->SetActiveMSPFile("C:\\Lib\\another.msp"); };
  // The bytes the record is expected to hold after the change: the first bytes become the second
  // list's path.
  r.changed = [](Bytes& b) { std::strcpy(reinterpret_cast<char*>(b.data()), "C:\\Lib\\another.msp"); };
  r.close = [&] {
    delete drm;
    drm = nullptr;
  };
  settings_table::Run(r, kelt::lib::PreferencesIniPath());
}

}  // namespace
