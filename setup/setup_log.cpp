#include "setup_log.h"

#include "run_state.h"
#include "win/win_crt.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"

namespace setup {

namespace {
// ctime text of the workstation's clock, its line end turned into a blank.
std::string NowText() { return win::crt::CTimeText(win::crt::Now()) + " "; }
}  // namespace

void LogLine(const std::string& text) {
  RunState& r = TheRun();
  if (r.logPath.empty()) return;
  HANDLE h = CreateFileA(r.logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    r.logPath.clear();
    return;
  }
  SetFilePointer(h, 0, nullptr, FILE_END);
  const std::string line = text + "\r\n";
  DWORD written = 0;
  const bool wrote = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                     written == line.size();
  if (!CloseHandle(h) || !wrote) {
    // As a log that cannot be opened: setup goes on without one.
    r.logPath.clear();
    return;
  }
  r.loggingStarted = true;
}

bool LogStart() {
  RunState& r = TheRun();
  if (r.logPath.empty()) return true;
  // Recreated empty under the platform's rule for every file replaced: a
  // read-only log is refused, and a link in its place is replaced by the
  // new log, never followed out of the folder.
  if (win::files::ReplaceFileContents(r.logPath, "", 0) != ERROR_SUCCESS) {
    const DWORD error = GetLastError();
    r.logPath.clear();
    SetLastError(error);
    return false;
  }
  if (r.loggingStarted) return true;
  LogLine("");
  LogLine(";;; Logging started " + NowText());
  return true;
}

void LogEnd() {
  if (!TheRun().loggingStarted) return;
  LogLine(";;; Logging ended " + NowText());
  TheRun().loggingStarted = false;
}

}  // namespace setup
