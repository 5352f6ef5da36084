#pragma once
// Shared by the report fuzz targets: an empty reports file at a path for
// every input. Making one is the dearest part of a short input (a new
// store, its schema, its log), so the first is made once and copied.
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
  DeleteFileA(path);
  return made && CopyFileA(kPristine, path, FALSE);
}

}  // namespace fuzz
