// Whole-then-rename text files and temporary files.
#include "common/text_file_out.h"

#include <cstring>

#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"

namespace kelt::textfile {

OutputFile::OutputFile() : m_file(std::make_unique<win::files::Replacement>()) {}

OutputFile::~OutputFile() { Abandon(); }

// Called before every Open, by the destructor and by a failed Commit; clearing m_stream makes a
// later Commit return false until Open succeeds again.
void OutputFile::Abandon() {
  m_file->Abandon();
  m_stream = nullptr;
}

// The platform's one door: a read-only target is refused here (last error
// access denied), the text goes to a temporary of its own beside it.
bool OutputFile::Open(const char* path) {
  Abandon();
  if (!path || !*path) return false;
  if (!m_file->Begin(path)) return false;
  m_stream = m_file->Stream();
  m_path = path;
  return true;
}

bool OutputFile::Commit() {
  if (!m_stream) return false;
  // The position is taken before the flush: for example 0 bytes with no error means an empty file,
  // while a negative result counts as a failure.
  const long written = std::ftell(m_stream);
  const bool failed = std::fflush(m_stream) != 0 || std::ferror(m_stream);
  m_stream = nullptr;
  if (written <= 0 || failed) {
    Abandon();
    // An empty, clean file deletes the target and leaves DeleteFileA's last error; anything else
    // keeps the target and reports a write fault.
    if (written == 0 && !failed) DeleteFileA(m_path.c_str());
    else SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return m_file->Commit();
}

std::string MakeTempFile(const char* prefix) {
  char folder[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(sizeof folder, folder);
  // A result at least the buffer's size means the path did not fit.
  if (n == 0 || n >= sizeof folder) return {};
  char name[MAX_PATH + 1] = {};
  if (!GetTempFileNameA(folder, prefix, 0, name)) return {};
  return name;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char chunk[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  CloseReadHandle(h);
  return ok;
}

void Put(FILE* f, const char* text, bool& ok) {
  // ok is only ever cleared, so a run of calls reports any failure among them.
  if (std::fputs(text, f) < 0) ok = false;
}

}  // namespace kelt::textfile
