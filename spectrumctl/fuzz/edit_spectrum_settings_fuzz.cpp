// libFuzzer target over the Edit Spectrum dialog's settings record in
// "tolview3.ini" (the first 16 bytes of the input, written with a sound
// checksum so that its contents are what is tested), read as the dialog
// reads it when it opens, without the dialog: edit_spectrum_fuzz beside it
// runs the whole dialog, a few dozen inputs a second. Whatever the record
// holds, each value read is the stored one or the starting one, and in its
// range.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/preference_records.h"
#include "spectrumctl/edit_spectrum_dialog.h"
#include "testing/fuzz_support.h"
#include "win/win_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  STRUCT_EDITSPT_SETTINGS stored{};
  std::memcpy(&stored, data, std::min(size, sizeof stored));
  static const std::string ini = kelt::prefs::PreferencesIniPath();
  WritePrivateProfileStructA("EditSptHeader", "Params", &stored, sizeof stored, ini.c_str());

  const STRUCT_EDITSPT_SETTINGS start{100000, 10000, 50, 0, {}};  // the dialog's own
  STRUCT_EDITSPT_SETTINGS read = start;
  fuzz::Check(ReadEditSpectrumSettings(&read), "the record written is read");
  const uint32_t keepTop = read.keepTop, keepAbove = read.keepAbove, scaleTo = read.scaleTo;
  const uint16_t orderByIon = read.orderByIon;
  fuzz::Check(keepTop >= 1 && keepAbove >= 1 && scaleTo >= 100 && orderByIon <= 1, "values in their ranges");
  fuzz::Check(keepTop == stored.keepTop || keepTop == start.keepTop, "keep-top stored or as it was");
  fuzz::Check(keepAbove == stored.keepAbove || keepAbove == start.keepAbove, "keep-above stored or as it was");
  fuzz::Check(scaleTo == stored.scaleTo || scaleTo == start.scaleTo, "scale-to stored or as it was");
  fuzz::Check(orderByIon == stored.orderByIon || orderByIon == start.orderByIon, "order stored or as it was");
  return 0;
}
