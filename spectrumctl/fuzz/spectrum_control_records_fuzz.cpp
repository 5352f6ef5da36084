// libFuzzer target over the records a host hands the spectrum control: the
// copy-form spectra record (its two embedded heads taken from the input,
// texts unterminated and all, each given pairs of MS data also taken from
// the input), the range record, a fixed mass range, the local preferences,
// the comparison block, live scans and a spectrum request; then the control
// paints its plot, information, ion and comparison pages, centroids its
// profile spectra with the input's parameters and shows its mass limits in
// the ion-range popup, prints onto a metafile page with the input's
// rectangle and opens its centroid windows with a set-up record of the
// input. Nothing faults,
// and the control's slots and ranges stay sound.
// Whole path: readers alone in spectrum_host_records_fuzz.
#include <cstdint>
#include <cstdlib>

#include "spectrumctl/fuzz/spectrum_fuzz_host.h"
#include "spectrumctl/make_centroid_dialog.h"
#include "spectrumctl/spectrum_control.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  static HWND host = fuzz::MakeHostWindow("SptFuzzHost", 700, 500);
  sptfuzz::Reader in{data, size};
  const uint32_t blocks = GetLiveBlockCount();
  HWND w = CreateWindowExA(0, "KELT_Spt", "", WS_CHILD | WS_VISIBLE, 0, 0, 640, 420, host, nullptr, nullptr, nullptr);
  fuzz::Check(w != nullptr, "the control is made");
  auto* c = static_cast<CCtlSpt*>(CWnd::FromHandlePermanent(w));

  sptfuzz::HandRecords(w, c, in, [] { win::script::PumpUntilIdle(); });
  for (WPARAM page : {2, 1, 3, 0}) {
    if (page == 3) {
      c->SetPageMode(SPT_PAGE_COMPARISON);
    } else {
      SendMessageA(w, SPTM_CHANGEPAGEMODE, page, 0);
    }
    win::script::PumpUntilIdle();
  }
  // A centroid request of the input for each spectrum, then the ion-range
  // popup showing the mass limits the input set, opened and closed.
  sptfuzz::RequestCentroids(w, c, in);
  SendMessageA(w, WM_COMMAND, 8208, 0);
  win::script::PumpUntilIdle();
  if (HWND popup = c->m_hIonListPopup) SendMessageA(popup, WM_COMMAND, IDCANCEL, 0);
  fuzz::Check(c->m_hIonListPopup == nullptr, "the closed popup is forgotten");
  win::script::PumpUntilIdle();
  // A print request of the input (rectangle, skips and cell) into a
  // metafile page, then the centroid windows given a set-up record of the
  // input, and closed.
  {
    STRUCT_CCSPT_PRINT print{};
    in.Take(&print, sizeof print);
    HDC page = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    CDC pageDC;
    pageDC.Attach(page);
    print.dc = &pageDC;
    SendMessageA(w, SPTM_PRINT, 0, reinterpret_cast<LPARAM>(&print));
    pageDC.Detach();
    DeleteEnhMetaFile(CloseEnhMetaFile(page));
  }
  {
    auto* setup = static_cast<STRUCT_CCSPT_CENTROID_SETUP*>(AllocBlock(sizeof(STRUCT_CCSPT_CENTROID_SETUP)));
    if (setup) in.Take(setup, 512);
    for (int s = 0; s < 2; ++s) {
      SendMessageA(w, WM_COMMAND, 8115 + s, 0);
      win::script::PumpUntilIdle();
      if (CWnd* dlg = c->m_pCentroidDlg[s]) {
        if (setup) dlg->SendMessage(MCD_NEWSETUP, 0, reinterpret_cast<LPARAM>(setup));
        dlg->SendMessage(WM_COMMAND, MCD_MAKE_SPECTRUM, 0);
        dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
      }
      win::script::PumpUntilIdle();
      fuzz::Check(c->m_pCentroidDlg[s] == nullptr, "the closed centroid window is forgotten");
    }
    FreeBlock(setup);
  }
  for (int s = 0; s < 2; ++s) {
    fuzz::Check(!c->m_display[s] || c->m_owned[s], "copied spectra are the control's");
    fuzz::Check(c->m_display[s] || !c->m_shown[s], "no empty slot is shown");
  }
  DestroyWindow(w);
  win::script::PumpUntilIdle();
  fuzz::Check(GetLiveBlockCount() == blocks, "every block the control took is freed");
  return 0;
}

