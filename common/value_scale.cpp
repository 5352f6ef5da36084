/*
 * Looks up the stored data scale factor of time-tagged work files; other files, a missing factor
 * or a factor of 1 give 1, and a failed read gives false.
 */
#include "common/value_scale.h"

#include "holbrin/holbrin.h"

double WorkFileValueFactor(const STRUCT_WORK_FILE* wf) {
  double factor = 1.0;
  return WorkFileValueFactorEx(wf, &factor) ? factor : 1.0;
}

bool WorkFileValueFactorEx(const STRUCT_WORK_FILE* wf, double* factor) {
  *factor = 1.0;
  if (!wf || !wf->timeTagged) return true;
  float stored = 1.0f;
  const int32_t found = GetDataScaleFactorEx(wf->filePath, wf->fileType, &stored);
  if (found < 0) return false;
  if (found > 0 && stored != 1.0f) *factor = stored;
  return true;
}
