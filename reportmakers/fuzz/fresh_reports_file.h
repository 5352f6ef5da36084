#pragma once
// Shared by the report fuzz targets: an empty reports file at a path for
// every input. Making one is the dearest part of a short input (a new
// store, its schema, its log), and so is opening one anew: the file of the
// last input is emptied of its pages where it can be (its store stays
// open), else the empty one made first is copied.
#include "reportpages/reports_file.h"
#include "testing/fuzz_support.h"
#include "win/win_kernel.h"

namespace fuzz {

inline bool FreshReportsFile(const char* path) {
  static const char kPristine[] = "C:\\FUZZ\\pristine.msr";
  static const bool made = [] {
    CRptsFileHandler maker(nullptr);
    return maker.MakeThisNewFile(kPristine) != 0;
  }();
  {
    CRptsFileHandler file(path, nullptr);
    if (file.IsOpen()) {
      for (int32_t n = file.GetCountOfPages(); n > 0 && file.DeletePage(n - 1); --n) {
      }
      if (file.GetCountOfPages() == 0) return true;
    }
  }
  DeleteFileA(path);
  return made && CopyFileA(kPristine, path, FALSE);
}

}  // namespace fuzz
