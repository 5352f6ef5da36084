// libFuzzer target over the records the uninstaller reads back: the first
// line of the input is the backup folder's record, every further line a
// file record (at most 64); after a form feed, the rest is the stored list
// of installed updates. Whatever they hold, the uninstaller names each
// record it cannot act on and then changes nothing, puts back a file whose
// backup it has unless the undo is refused, and forgets the update only
// when nothing was left undone.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "installer_run.h"
#include "run_state.h"
#include "testing/fuzz_support.h"
#include "uninstall.h"
#include "update_order.h"
#include "win/win_registry.h"

namespace {

const char kTitle[] = "Fuzz Update";

bool SetValue(HKEY key, const std::string& name, const std::string& value) {
  return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                        static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const uint8_t* feed = size ? static_cast<const uint8_t*>(std::memchr(data, '\f', size)) : nullptr;
  const std::string order = feed ? std::string(reinterpret_cast<const char*>(feed) + 1,
                                               size - static_cast<size_t>(feed - data) - 1)
                                 : std::string();
  if (feed) size = static_cast<size_t>(feed - data);
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size && lines.size() <= 65; ++i) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back() += static_cast<char>(data[i]);
  }
  if (lines.size() > 65) lines.resize(65);
  // A workstation file with its backup, which a record may name.
  std::filesystem::create_directories(win::paths::ToHost("C:\\FUZZ\\W\\Patch000\\C\\FUZZ\\W"));
  fuzz::WriteBytes(win::paths::ToHost("C:\\FUZZ\\W\\a.dll"), reinterpret_cast<const uint8_t*>("new"), 3);
  fuzz::WriteBytes(win::paths::ToHost("C:\\FUZZ\\W\\Patch000\\C\\FUZZ\\W\\a.dll"), reinterpret_cast<const uint8_t*>("old"),
                   3);
  const std::string patchKey = setup::PatchRegistryKey(kTitle);
  if (const LSTATUS gone = RegDeleteKeyA(HKEY_LOCAL_MACHINE, patchKey.c_str());
      gone != ERROR_SUCCESS && gone != ERROR_FILE_NOT_FOUND)
    return 0;
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, patchKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 0;
  bool stored = SetValue(key, "PatchDir", lines[0]);
  for (size_t n = 1; n < lines.size(); ++n) stored = SetValue(key, std::to_string(n), lines[n]) && stored;
  RegCloseKey(key);
  if (!stored) return 0;
  HKEY installer;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane, Inc.\\PatchInstaller", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &installer, nullptr) != ERROR_SUCCESS)
    return 0;
  const bool listed = feed ? SetValue(installer, "Installed", order)
                           : RegDeleteValueA(installer, "Installed") != ERROR_INVALID_PARAMETER;
  RegCloseKey(installer);
  if (!listed) return 0;

  // Listed more than once, the later applications have no key here: a run
  // or an undo stopped before it recorded anything left them, and they are
  // dropped before the first application is undone.
  int applications = 0;
  if (feed)
    for (const std::string& t : setup::ParseInstalledUpdates(order)) applications += strcasecmp(t.c_str(), kTitle) == 0;
  const setup::UninstallReport r = setup::UndoUpdate(kTitle);
  const std::string folder = lines[0].substr(0, strnlen(lines[0].c_str(), lines[0].size()));
  if (applications > 1) {
    fuzz::Check(r.found, "the listings a stopped run left were not dropped");
    if (folder.empty()) {
      fuzz::Check(r.problems.empty() && r.restored.empty() && r.removed.empty(),
                  "listings without records were not all that was dropped");
      return 0;
    }
  } else {
    fuzz::Check(r.found == !folder.empty(), "the backup folder's record was misread");
  }
  if (!r.found) return 0;
  fuzz::Check(r.restored.size() + r.removed.size() + r.problems.size() <= lines.size(),
              "more was reported than there were records");
  bool namesA = false;
  for (size_t n = 1; n < lines.size(); ++n)
    namesA = namesA || lines[n].substr(0, strnlen(lines[n].c_str(), lines[n].size())) == "C:\\FUZZ\\W\\a.dll";
  if (r.refused) {
    fuzz::Check(!r.problems.empty() && r.restored.empty() && r.removed.empty() && r.settings.empty(),
                "a refused uninstall acted");
    fuzz::Check(r.refusedBy.empty() || r.problems.size() == 1, "a later update was not the one reason");
    fuzz::Check(fuzz::ReadBytes(win::paths::ToHost("C:\\FUZZ\\W\\a.dll")) == "new",
                "a refused uninstall changed a file");
  } else if (namesA && folder == "C:\\FUZZ\\W\\Patch000") {
    fuzz::Check(fuzz::ReadBytes(win::paths::ToHost("C:\\FUZZ\\W\\a.dll")) == "old", "a backup was not put back");
  }
  HKEY left;
  const bool kept = RegOpenKeyExA(HKEY_LOCAL_MACHINE, patchKey.c_str(), 0, KEY_READ, &left) == ERROR_SUCCESS;
  if (kept) RegCloseKey(left);
  fuzz::Check(kept == !r.problems.empty(), "the records were forgotten with something left undone, or kept");
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) {
  const std::string seeds[] = {
      "C:\\FUZZ\\W\\Patch000\nC:\\FUZZ\\W\\a.dll\nC:\\FUZZ\\W\\b.dll\n",
      "C:\\FUZZ\\W\\Patch000\n" + std::string(330, 'x') + "\nrelative\\name\n\n",
      "C:\\FUZZ\\W\\Patch000\nC:\\FUZZ\\W\\a.dll\n\fFuzz Update\nLater Update\nFuzz Update\n\r\n",
  };
  int i = 0;
  for (const std::string& s : seeds)
    fuzz::WriteBytes(std::string(folder) + "/records" + std::to_string(i++),
                     reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return 0;
}
