// The display library's start-up as the host sees it: where it looked, what
// it read, and how it writes numbers and dates in the user's locale.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "common/last_files.h"
#include "common/library_state.h"
#include "common/number_format.h"
#include "common/preference_records.h"
#include "win/win_profile.h"

namespace {

// Reads the stored copy of a record from the params key of one section of the preferences file,
// then prints the record's size, whether it was found and whether it matches the copy passed in
// byte for byte.
template <class Record>
void ShowRecord(const char* name, const char* section, const Record& current) {
  // Zeroed before the read, so a failed read leaves no stack bytes in the record.
  Record stored{};
  const bool onFile = GetPrivateProfileStructA(section, kelt::prefs::kParamsKey, &stored, sizeof stored,
                                               kelt::prefs::PreferencesIniPath().c_str()) != FALSE;
  // Because && short-circuits, memcmp runs only after a successful read, so a record that is not
  // on file is reported both as not stored and as differing.
  std::printf("  %-8s [%s] %4zu bytes, %s, %s\n", name, section, sizeof(Record),
              onFile ? "stored" : "not stored",
              onFile && std::memcmp(&stored, &current, sizeof stored) == 0 ? "in use" : "differs from the copy in use");
}

}  // namespace

// Prints the library's start-up state in a fixed order: settings, display, preference records,
// last-used files, then number and date formatting.
void ShowLibraryStartup() {
  std::printf("\nkelt32 start-up (%s):\n", kelt::lib::IsAttached() ? "loaded" : "not loaded");
  // The steps themselves are the library's internals.
  if (host::Verbose())
    for (const auto& step : kelt::lib::StartupSteps()) std::printf("  %s\n", step.c_str());
  const auto& s = kelt::lib::Settings();
  std::printf("settings from %s: search window %d, noise window %d, AMDIS for XMS %d, research mode %d,\n"
              "  old spectrum titles %d, deconvolution for centroid %d\n",
              kelt::lib::SettingsIniPath(), s.searchWindowWidth, s.noiseWindowWidth, s.amdisForXmsFiles,
              s.canShowHalfHeights, s.oldSptTitles, s.deconForCentroid);
  TEXTMETRICA tm{};
  const bool metrics = kelt::lib::DisplayTextMetrics(&tm);
  // Without metrics the height prints as 0, tagged "(no metrics)" so the zero is not read as a
  // real height.
  std::printf("display: colour depth %d, text height %d%s\n", kelt::lib::ColourDepth(), metrics ? tm.tmHeight : 0,
              metrics ? "" : " (no metrics)");
  std::printf("preference records in %s:\n", kelt::prefs::PreferencesIniPath().c_str());
  ShowRecord("chro", kelt::prefs::kChroSection, kelt::prefs::DefaultChroPrefs());
  ShowRecord("spectra", kelt::prefs::kSptsSection, kelt::prefs::DefaultSptsPrefs());
  ShowRecord("report", kelt::prefs::kReportSection, kelt::prefs::DefaultReportPrefs());
  ShowRecord("general", kelt::prefs::kGlobalSection, kelt::prefs::DefaultGlobalPrefs());
  int recent = 0;
  // A report slot counts as used only when its first character is non-zero.
  for (const auto& entry : KELT_GetKeltLastFiles()->reportsFiles) recent += entry[0] ? 1 : 0;
  std::printf("last-used files from %s: %d recent reports files\n", kelt::lib::LastFilesIniPath(), recent);

  const NUMBERFMTA& f = kelt::lib::NumberFormat();
  std::printf("number format: decimal \"%s\", thousands \"%s\", grouping %u, list separator \"%s\"\n",
              f.lpDecimalSep, f.lpThousandSep, f.Grouping, kelt::lib::ListSeparator());
  // One buffer is reused by every formatter below; each result is printed before the next call
  // overwrites it.
  char text[kNumberTextSize];
  std::printf("  intensity 999999      -> %s\n", KELT_FormatIntensity(999999, text));
  std::printf("  intensity 12345678    -> %s\n", KELT_FormatIntensity(12345678, text));
  std::printf("  amount 1234.567 ng    -> [%s]\n", KELT_FormatResultAmount(10, 2, 1234.567, "ng", text));
  std::printf("  amount -1             -> [%s]\n", KELT_FormatResultAmount(8, 2, -1.0, "ng", text));
  std::printf("  area 9876543.2        -> [%s]\n", KELT_FormatAreaOrHeight(12, 9876543.2, text));
  char date[20], time[20];
  if (KELT_FormatDateTime(3, 14, 98, 15, 7, date, time))
    std::printf("  1998-03-14 15:07      -> %s %s\n", date, time);
  // This is the count of seconds from the Unix epoch to the instant the label names; the
  // conversion gives local time, so the printed values depend on the time zone.
  const time32_t y2k = 946684800;
  if (KELT_FormatDateTimeFromLong(&y2k, date, time)) std::printf("  2000-01-01 00:00 UTC  -> %s %s (local)\n", date, time);
  // A false return is shown as the date falling before 1975, and date and time are then not
  // printed.
  if (!KELT_FormatDateTime(1, 1, 74, 0, 0, date, time)) std::printf("  1974-01-01            -> (before 1975: none)\n");
}
