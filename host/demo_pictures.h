#pragma once
// Pictures the demos save of their windows, and how a demo names a file it
// could not write.
#include <cstdio>
#include <string>

#include "host/command_line.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace demo {

// Says on stderr which file could not be written (what it was for, when
// given) and why, from the error the write returned (by default the last
// error as the call is made); false, so that a step can end with it.
inline bool NotWritten(const std::string& path, const char* what = nullptr, DWORD error = GetLastError()) {
  const std::string why = host::WhyNotWritten(path, error);
  if (what)
    std::fprintf(stderr, "kelt_host: could not write %s (%s): %s\n", path.c_str(), what, why.c_str());
  else
    std::fprintf(stderr, "kelt_host: could not write %s: %s\n", path.c_str(), why.c_str());
  return false;
}

// A file a step both read and wrote, that it could not make (or save, as
// `verb` says): a write the platform or the file's state refused names the
// write; else one of the files the step read (readFrom) could not be read.
// A caller clears the platform's last refused write before the step.
inline bool NotMade(const std::string& path, const std::string& readFrom, const char* what,
                    const char* verb = "make") {
  const std::string refusal = host::WriteRefusal(path);
  if (!refusal.empty())
    std::fprintf(stderr, "kelt_host: could not write %s (%s): %s\n", path.c_str(), what, refusal.c_str());
  else
    std::fprintf(stderr, "kelt_host: could not %s %s (%s): %s could not be read\n", verb, path.c_str(), what,
                 readFrom.c_str());
  return false;
}

// An output of an earlier run is removed before it is made again: one that
// stays (read-only, in use) would be taken for the new one, so the step
// stops there, naming it and why.
inline bool RemoveOld(const std::string& path, const char* what) {
  if (DeleteFileA(path.c_str()) || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  return NotWritten(path, what, GetLastError());
}

// Repeats on stderr the message boxes the libraries showed since the log
// held `from` of them (no one reads them here: a report maker says so when
// its report is incomplete); gives how many there were.
inline size_t RepeatMessages(size_t from) {
  const auto boxes = win::script::MessageBoxLog();
  for (size_t i = from; i < boxes.size(); ++i)
    std::fprintf(stderr, "kelt_host: %s: %s\n", boxes[i].caption.c_str(), boxes[i].text.c_str());
  return boxes.size() > from ? boxes.size() - from : 0;
}

// The window saved as a PNG at a workstation path, after the pending
// messages are handled when `settle`; prints where it went, or why not.
inline bool SavePicture(HWND window, const char* path, bool settle = true) {
  if (settle) win::script::PumpUntilIdle();
  if (!win::script::SaveWindowPng(window, path)) return NotWritten(path, "a picture");
  std::printf("  %s (%s)\n", path, win::paths::ToHost(path).c_str());
  return true;
}

}  // namespace demo
