// Starting programs and opening documents through the shell.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel_object.h"
#include "waitable.h"
#include "win_file_door.h"
#include "win_paths.h"
#include "win_shell.h"

// Passed to posix_spawn below, so each started program inherits this process's whole environment.
extern char** environ;

namespace {

// A started program: signalled when it has ended.
struct ProcessObject : win::Waitable {
  // Set by the waiter thread while it holds win::SyncMutex(), which it then signals to wake anyone
  // waiting on the handle.
  bool ended = false;
  // Stays 259 until the waiter thread records the result, so a GetExitCodeProcess call made before
  // the program ends reads 259.
  DWORD exitCode = 259;  // STILL_ACTIVE
  bool Ready() const override { return ended; }
};

std::mutex g_docMutex;
// Every document path opened so far, in opening order, for the whole process; the shown callers
// touch it only while holding g_docMutex.
std::vector<std::string>& Documents() {
  static std::vector<std::string> docs;
  return docs;
}

// Splits at blanks and tabs outside double quotes; the quotes themselves are dropped and
// backslash-quote yields a literal quote, e.g. `/s "C:\Program Files\a b.dll"` gives `/s` and
// `C:\Program Files\a b.dll`.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> out;
  std::string token;
  bool inQuotes = false, have = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      token += '"';
      have = true;
      ++i;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      // Marking the token as present makes `""` yield an empty argument rather than nothing.
      have = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (have) out.push_back(token);
      token.clear();
      have = false;
    } else {
      token += c;
      have = true;
    }
  }
  if (have) out.push_back(token);
  return out;
}

// Only arguments shaped like a drive letter, colon and slash are mapped to host paths; `/s` or a
// relative name passes through as written.
std::string HostArgument(const std::string& arg) {
  if (arg.size() >= 3 && arg[1] == ':' && (arg[2] == '\\' || arg[2] == '/')) return win::paths::ToHost(arg);
  return arg;
}

std::string Expand(const char* text, bool substitute) {
  if (!text) return {};
  if (!substitute) return text;
  // A zero result, or a needed size larger than the 32768-byte buffer, falls back to the
  // unexpanded text.
  std::vector<char> buf(32768, 0);
  const DWORD n = ExpandEnvironmentStringsA(text, buf.data(), static_cast<DWORD>(buf.size()));
  return n && n <= buf.size() ? std::string(buf.data()) : std::string(text);
}

bool IsProgram(const std::string& host) {
  const win::door::Reached r = win::door::Reach(host);
  // A program by its mode bits, as the door found the file.
  return r.kind == win::door::Kind::File && (r.st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA) || !info->lpFile || !*info->lpFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared first so that every failing path below leaves no process handle behind.
  info->hProcess = nullptr;
  const bool subst = (info->fMask & SEE_MASK_DOENVSUBST) != 0;
  const std::string file = Expand(info->lpFile, subst);
  const std::string params = Expand(info->lpParameters, subst);
  const std::string folder = info->lpDirectory && *info->lpDirectory ? info->lpDirectory : "";
  // File-not-found becomes SE_ERR_FNF in hInstApp and every other code becomes SE_ERR_NOASSOC; the
  // code itself goes to the last error.
  auto fail = [&](DWORD code) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(code == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF
                                                                                                     : SE_ERR_NOASSOC));
    SetLastError(code);
    return FALSE;
  };
  // A bare name is looked for in the working folder first.
  std::string winPath = file;
  // A name with no backslash and no colon counts as bare: `reg.exe` with folder
  // `C:\WINDOWS\SYSTEM32` becomes `C:\WINDOWS\SYSTEM32\reg.exe`.
  if (!folder.empty() && file.find('\\') == std::string::npos && file.find(':') == std::string::npos)
    winPath = folder + "\\" + file;
  const std::string host = win::paths::ToHost(winPath);
  // A link out of the root, a FIFO or a device is no file to start or open.
  const win::door::Kind there = win::door::Reach(host).kind;
  if (there == win::door::Kind::Missing || there == win::door::Kind::NoFile) return fail(ERROR_FILE_NOT_FOUND);
  // Anything without an execute bit is a document: nothing is run, and it is only recorded as
  // opened, under the verb "open" or no verb at all.
  if (!IsProgram(host)) {
    if (info->lpVerb && *info->lpVerb && std::string(info->lpVerb) != "open") return fail(1155);
    std::lock_guard<std::mutex> lock(g_docMutex);
    Documents().push_back(win::paths::FullPath(winPath));
    // 42 is above 32, which ShellExecuteA callers read as success.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
    return TRUE;
  }
  std::vector<std::string> args{host};
  for (const std::string& a : SplitArguments(params)) args.push_back(HostArgument(a));
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must stay alive until posix_spawn returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string hostFolder;
  if (!folder.empty()) {
    hostFolder = win::paths::ToHost(folder);
    // The child starts in the mapped folder, so relative paths it uses resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, hostFolder.c_str());
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(ERROR_ACCESS_DENIED);
  auto process = std::make_shared<ProcessObject>();
  // The detached thread blocks in waitpid; a normal exit gives its status, while a signal or a
  // failed wait gives 1.
  std::thread([pid, process] {
    int status = 0;
    const pid_t r = waitpid(pid, &status, 0);
    std::lock_guard<std::mutex> lock(win::SyncMutex());
    process->ended = true;
    process->exitCode = r == pid && WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1u;
    win::SyncCondition().notify_all();
  }).detach();
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
  // Without this flag no handle is made, and the object lives only as long as the waiter thread
  // holds it.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = win::HandleTable::Add(process);
  return TRUE;
}

// Returns whatever hInstApp ended up as; an argument refused at the very start leaves it at zero.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  ShellExecuteExA(&info);
  return info.hInstApp;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = win::HandleTable::GetAs<ProcessObject>(process);
  if (!p || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(win::SyncMutex());
  *exitCode = p->exitCode;
  return TRUE;
}

namespace win::shell {
// Returns a copy taken under the lock, so the caller can walk it while other threads keep
// appending.
std::vector<std::string> OpenedDocuments() {
  std::lock_guard<std::mutex> lock(g_docMutex);
  return Documents();
}
}  // namespace win::shell
