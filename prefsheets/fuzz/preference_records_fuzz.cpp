// libFuzzer target over the field lists of the records a host hands to the
// preference sheets (input as preference_sheets_fuzz takes it: a
// chromatogram record, then a spectra record). Each list page takes its
// slice of the record and rids it of what its vocabulary does not hold, as
// it does when shown and left; the lists given back then hold only counts
// within their room and indexes their vocabularies have, each once.
// preference_sheets_fuzz runs the whole sheets, painted, at a few dozen
// inputs a second; this one runs the lists' readers thousands of times as
// often.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/preference_records.h"
#include "prefsheets/fuzz/preference_input.h"
#include "prefsheets/preference_pages.h"
#include "testing/fuzz_support.h"

namespace {

// The slice at offset through the page: taken, purged, given back.
void Purge(CFieldListPage& page, void* record, size_t offset) {
  page.TakeSlice(record, offset);
  page.PurgeIndexes();
  page.GiveSlice(record, offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  // The pages hold nothing of an input but the slice each takes whole, so
  // one of each serves every input (no window is made for them).
  static CDHAnnotationsPage dh(1);
  static CAMDISAnnotationsPage amdis(1);
  static CTLAnnotationsPage tl(1);
  static CChroTitlesPage chroTitles(1);
  static CSptsTitlesPage sptsTitles;
  STRUCT_CHRO_PREFS chro;
  STRUCT_SPTS_PREFS spts;
  fuzz::ReadPreferenceInput(data, size, &chro, &spts);

  using namespace prefsheets;
  using fuzz::CheckFieldList;
  Purge(dh, &chro, offsetof(STRUCT_CHRO_PREFS, resultAnnotations));
  Purge(amdis, &chro, offsetof(STRUCT_CHRO_PREFS, amdisAnnotations));
  Purge(tl, &chro, offsetof(STRUCT_CHRO_PREFS, tchroAnnotations));
  Purge(chroTitles, &chro, offsetof(STRUCT_CHRO_PREFS, titles));
  Purge(sptsTitles, &spts, offsetof(STRUCT_SPTS_PREFS, titles));
  const bool once = true;
  CheckFieldList(chro.resultAnnotations.itemCount, chro.resultAnnotations.items, 10, DHFields().size(), "DH fields",
                 once);
  CheckFieldList(chro.tchroAnnotations.itemCount, chro.tchroAnnotations.items, 8, TLFields().size(), "TL fields", once);
  CheckFieldList(chro.titles.itemCount, chro.titles.items, 8, ChroTitleFields().size(), "title fields", once);
  // The AMDIS page purges both of its lists, whichever it shows.
  CheckFieldList(chro.amdisAnnotations.itemCount1, chro.amdisAnnotations.items1, 11, AMDISComponentFields().size(),
                 "AMDIS component fields", once);
  CheckFieldList(chro.amdisAnnotations.itemCount2, chro.amdisAnnotations.items2, 12, AMDISIdentifiedFields().size(),
                 "AMDIS identified fields", once);
  for (const STRUCT_SPTS_TITLE_LIST& l : spts.titles.lists)
    CheckFieldList(l.count, l.items, 10, SptsTitleFields().size(), "spectra title fields", once);
  return 0;
}
