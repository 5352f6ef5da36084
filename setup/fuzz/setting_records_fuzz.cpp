// libFuzzer target over the setting records an update keeps in its way
// back: the input is a record's stored text. A text read as a record is
// written back to the same text and read again alike; one put back goes
// into the ini file it names (inside the fuzz root) or the registry
// without a crash, and a second putting back finds nothing to change.
#include <cstdint>
#include <string>

#include "run_state.h"
#include "setting_way_back.h"
#include "testing/fuzz_support.h"
#include "win/win_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const std::string text(reinterpret_cast<const char*>(data), size);
  setup::SettingRecord r;
  if (!setup::ParseSettingRecord(text, &r)) return 0;
  const std::string again = setup::SettingRecordText(r);
  setup::SettingRecord back;
  fuzz::Check(setup::ParseSettingRecord(again, &back), "a record written back could not be read");
  fuzz::Check(setup::SettingRecordText(back) == again, "a record read back differs");
  // Only a file of the fuzz folder is written.
  if (r.setting.kind != setup::Setting::kRegistryValue) r.setting.place = "C:\\FUZZ\\settings.ini";
  std::string why;
  if (setup::PutSettingBack(r, &why)) fuzz::Check(setup::PutSettingBack(r, &why), "a setting put back twice failed");
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) {
  const std::string seeds[] = {
      "key\nC:\\FUZZ\\settings.ini\nCorvane Zeph Workstation\nServicePackLevel\n=1",
      "key\nC:\\FUZZ\\settings.ini\nHotFixes\nHotFix21\n!",
      "section\nC:\\FUZZ\\settings.ini\nPostRunApplications\n\n=CommandCount=1\nCommandLine1=report.exe -p",
      "registry\nhklm\nSoftware\\Corvane\\Zeph Workstation\\6.00\\Paths\n\n-",
  };
  int i = 0;
  for (const std::string& s : seeds)
    fuzz::WriteBytes(std::string(folder) + "/setting" + std::to_string(i++), reinterpret_cast<const uint8_t*>(s.data()),
                     s.size());
  return 0;
}
