#pragma once
// The file a run opened, known by its identity on its volume: another
// program may move a different file to its path while the run reads, and
// nothing the run found may then be stored into that one.
#include <cstdio>

#include "quant/results_sections.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"

namespace quant {

class OpenedFile {
 public:
  explicit OpenedFile(const char* path) { known_ = path && win::facts::StampOf(path, &opened_); }
  // Whether the path still names the file noted when the run opened it;
  // false, said to the window as an error, when another file stands there.
  bool StillAt(HWND window, const char* path) const {
    win::facts::FileStamp now;
    if (!known_ || (win::facts::StampOf(path, &now) && now.id == opened_.id && now.volume == opened_.volume))
      return true;
    char text[200 + MAX_PATH];
    std::snprintf(text, sizeof text,
                  "Cannot store the results. %s was replaced by another file during the quantitation.", path);
    PostStatusText(window, 1, text);
    return false;
  }

 private:
  win::facts::FileStamp opened_;
  bool known_ = false;
};

}  // namespace quant
