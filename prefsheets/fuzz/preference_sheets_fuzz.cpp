// libFuzzer target over the records a host hands to the preference sheets:
// a chromatogram and a spectra record taken from the input, each sheet
// run with every page shown once, then OK. Nothing faults, and the field
// lists given back hold only counts and indexes their vocabularies have.
// Whole path: readers alone in preference_records_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/preference_records.h"
#include "prefsheets/fuzz/preference_input.h"
#include "prefsheets/preference_pages.h"
#include "prefsheets/preference_sheets.h"
#include "testing/fuzz_support.h"
#include "win/win_prsht.h"
#include "win/win_script.h"

namespace {

// Every page is made and left in turn (the record in and out of its
// controls), picked by message rather than by a click, and OK is pressed by
// message too (the command a click on it sends): a click paints the whole
// sheet again, its frame, tabs and buttons, which was most of an input's
// time. The first page is painted as the sheet opens, the last one (its
// swatches drawn from the record) before OK.
void VisitAllAndOk() {
  win::script::OnNextDialog([](HWND sheet) {
    const size_t n = win::script::SheetTabs(sheet).size();
    for (size_t i = 0; i < n; ++i) SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
    UpdateWindow(reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  win::script::ResetLogs();
  // Range questions of the fields are answered with their defaults.
  STRUCT_CHRO_PREFS chro;
  STRUCT_SPTS_PREFS spts;
  fuzz::ReadPreferenceInput(data, size, &chro, &spts);
  const int16_t mode = size ? static_cast<int16_t>(data[0] % 7) : 0;

  VisitAllAndOk();
  if (Dlg_EditChroPlotPreferences(nullptr, &chro, 1, 0, nullptr, mode) == 1 && mode != 2 && mode != 3 && mode != 4 &&
      mode != 5) {
    using namespace prefsheets;
    using fuzz::CheckFieldList;
    CheckFieldList(chro.resultAnnotations.itemCount, chro.resultAnnotations.items, 10, DHFields().size(), "DH fields");
    CheckFieldList(chro.amdisAnnotations.itemCount1, chro.amdisAnnotations.items1, 11, AMDISComponentFields().size(),
                   "AMDIS component fields");
    CheckFieldList(chro.amdisAnnotations.itemCount2, chro.amdisAnnotations.items2, 12, AMDISIdentifiedFields().size(),
                   "AMDIS identified fields");
    CheckFieldList(chro.tchroAnnotations.itemCount, chro.tchroAnnotations.items, 8, TLFields().size(), "TL fields");
    CheckFieldList(chro.titles.itemCount, chro.titles.items, 8, ChroTitleFields().size(), "title fields");
  }
  // Mode 3 leaves the title page out (old titles), and its lists as they came.
  const uint16_t sptsMode = static_cast<uint16_t>(mode % 3);
  VisitAllAndOk();
  if (Dlg_EditSpectraPreferences(nullptr, &spts, 1, 0, nullptr, sptsMode) == 1)
    for (const STRUCT_SPTS_TITLE_LIST& l : spts.titles.lists)
      fuzz::CheckFieldList(l.count, l.items, 10, prefsheets::SptsTitleFields().size(), "spectra title fields");
  win::script::PumpUntilIdle();
  return 0;
}
