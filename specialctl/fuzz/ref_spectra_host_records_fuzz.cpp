// libFuzzer target over the records a host hands the reference-spectra
// control: an order of the plots (20 16-bit entries), a spectrum marker
// (window, place, slot), a time range, two background times and the slot
// of a one-plot print, sent to a control showing two runs with reference
// spectra. Nothing faults; every slot's set follows its plot's file; the
// counts of the overlay match its flags; markers stay in the table.
// Whole path: readers alone in ref_spectra_records_fuzz.
#include <cstdint>

#include "specialctl/fuzz/control_fuzz_host.h"
#include "specialctl/fuzz/ref_spectra_host_input.h"
#include "specialctl/ref_spectra_control.h"
#include "testing/fuzz_support.h"
#include "win/win_gdi.h"
#include "win/win_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  static HWND host = [] {
    refsptfuzz::WriteRuns();
    return fuzz::MakeHostWindow("RefSptsHostRecordsFuzzHost", 700, 500);
  }();
  const refsptfuzz::Input in = refsptfuzz::Read(data, size);

  HWND w = nullptr;
  auto* c = fuzz::MakeChildControl<CCtlOPlot1>(host, "KELT_OP1", 600, 400, &w);
  if (!c) return 0;
  auto pump = [] { win::script::PumpUntilIdle(); };
  refsptfuzz::ShowRuns(w, c, pump);
  refsptfuzz::HandRecords(w, c, in, pump);

  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(mem, 800, 600);
  HGDIOBJ old = SelectObject(mem, bitmap);
  CDC dc;
  dc.Attach(mem);
  STRUCT_OPLOT_PRINT_PLOT record{};
  record.dc = &dc;
  record.left = 40;
  record.top = 20;
  record.right = 760;
  record.bottom = 560;
  record.charWidth = 7;
  record.charHeight = 13;
  record.markers = 1;
  SVW_OVERLAY* const before = c->m_pOverlay;
  SendMessageA(w, OP1M_PRINTONEPLOT, static_cast<WPARAM>(static_cast<uint16_t>(in.printSlot)),
               reinterpret_cast<LPARAM>(&record));
  fuzz::Check(c->m_pOverlay == before, "printing gives the overlay back");
  dc.Detach();
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);

  InvalidateRect(w, nullptr, FALSE);
  win::script::PumpUntilIdle();
  refsptfuzz::CheckConsistent(c);
  DestroyWindow(w);
  win::script::PumpUntilIdle();
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  return refsptfuzz::WriteSeeds(folder);
}
