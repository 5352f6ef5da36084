// libFuzzer target over the names that cross between the host's UTF-8 and
// the workstation's code page: the input is a name as the file system or
// the command line might give it (any bytes). Its workstation form is
// taken back to UTF-8 well-formed, and the same again; a name the code page
// holds whole comes back byte for byte; and a path made of it under the
// root maps to a Linux path whose last name is that UTF-8 text. As a stored
// name it is read in the code page, or as UTF-8 where it is that.
#include <cstdint>
#include <string>

#include "testing/fuzz_support.h"
#include "win/win_host_text.h"
#include "win/win_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const std::string given(reinterpret_cast<const char*>(data), size);
  const std::string workstation = win::paths::WorkstationText(given);
  const std::string host = win::paths::HostText(workstation);
  fuzz::Check(win::paths::IsUtf8(host), "a workstation text went to the host as no UTF-8");
  fuzz::Check(win::paths::WorkstationText(host) == workstation, "a name did not come back from the host as it went");
  fuzz::Check(win::paths::HostText(win::paths::WorkstationText(host)) == host, "a host name changed on its way back");
  if (win::paths::IsUtf8(given) && workstation.find('?') == std::string::npos && given.find('?') == std::string::npos)
    fuzz::Check(host == given, "a name the code page holds did not come back byte for byte");
  // As a name a file stores: read once, it is read so again (a stored name
  // is never decoded twice), and one that is no UTF-8 is read as written.
  const std::string stored = win::paths::StoredNameText(given);
  fuzz::Check(win::paths::StoredNameText(win::paths::HostText(stored)) == stored || !win::paths::IsUtf8(given),
              "a stored name read as UTF-8 did not come back from its own UTF-8");
  if (!win::paths::IsUtf8(given)) fuzz::Check(stored == given, "a stored name in the code page was changed");
  fuzz::Check(stored.size() <= given.size(), "a stored name grew as it was read");
  // As a file name: no separators, drive marks or NULs, and not too long.
  if (!workstation.empty() && workstation.size() < 200 &&
      workstation.find_first_of(std::string("\\/:\0", 4)) == std::string::npos && workstation.find_first_not_of(". ") != std::string::npos &&
      workstation.back() != '.' && workstation.back() != ' ') {
    const std::string mapped = win::paths::ToHost("C:\\FUZZ\\" + workstation);
    fuzz::Check(mapped.size() >= host.size() && mapped.compare(mapped.size() - host.size(), host.size(), host) == 0,
                "a workstation name reached the file system under another name");
    fuzz::Check(win::paths::ToHost(mapped) == mapped, "a path ToHost handed out was mapped again");
  }
  return 0;
}
