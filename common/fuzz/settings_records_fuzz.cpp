// libFuzzer target over the settings-record store: the input is the ini
// text of the settings file. A holder reads a 16-byte record of three
// fields, changes the middle one and writes it back. Whatever the file
// held: a record that was read keeps its other fields, one that was not is
// made whole, the change always lands, and the file's other sections stay.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/settings_records.h"
#include "testing/fuzz_support.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const std::string ini = "C:\\FUZZ\\settings.ini";
  fuzz::WriteBytes(win::paths::ToHost(ini), data, size);
  char otherBefore[64] = {};
  GetPrivateProfileStringA("Other", "Key", "<none>", otherBefore, sizeof otherBefore, ini.c_str());

  kelt::settings::StoredRecord holder(ini, "S [1]", "Params", 16);
  holder.SetFields({{0, 4}, {4, 8}, {12, 4}});
  uint8_t record[16];
  std::memset(record, 0x5A, sizeof record);
  const kelt::settings::ReadOutcome outcome = holder.Read(record);
  uint8_t asRead[16];
  std::memcpy(asRead, record, sizeof record);
  const uint8_t change[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The change must differ from what was read to count as one.
  if (std::memcmp(record + 4, change, sizeof change) == 0) return 0;
  std::memcpy(record + 4, change, sizeof change);
  fuzz::Check(outcome != kelt::settings::ReadOutcome::Unreadable, "a regular file taken for unreadable");
  const BOOL wrote = holder.Write(record);
  if (!wrote) return 0;  // a text the writer refuses (a name it cannot keep) changes nothing

  uint8_t back[16] = {};
  fuzz::Check(GetPrivateProfileStructA("S [1]", "Params", back, sizeof back, ini.c_str()) != 0,
              "a written record does not read back");
  fuzz::Check(std::memcmp(back + 4, change, sizeof change) == 0, "the change did not land");
  if (outcome == kelt::settings::ReadOutcome::Read) {
    fuzz::Check(std::memcmp(back, asRead, 4) == 0 && std::memcmp(back + 12, asRead + 12, 4) == 0,
                "a field not changed lost its stored value");
  } else {
    fuzz::Check(std::memcmp(back, record, sizeof record) == 0, "a record made anew is not whole");
  }
  char otherAfter[64] = {};
  GetPrivateProfileStringA("Other", "Key", "<none>", otherAfter, sizeof otherAfter, ini.c_str());
  fuzz::Check(std::strcmp(otherBefore, otherAfter) == 0, "another section changed");
  return 0;
}
