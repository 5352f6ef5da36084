// The background correction of a data file, made by the correction library
// when the file has none (or when asked to make it anew).
#include "jessul32/automatic_background.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "quant/results_sections.h"

MORVEX_API int32_t DetermineBackgroundEx(const char* dataFile, const char* methodFile, int16_t force) {
  if (!dataFile) return 0;
  if (force == 0) {
    // One that cannot be told there is not made anew over what may be there.
    const int32_t there = SectionThere(dataFile, BACKCORR_SECTION);
    if (there != 0) return there;
  }
  int32_t unread = 0;
  STRUCT_FILE_BC* correction = CreateBackCorrEx(dataFile, methodFile, &unread);
  if (!correction) return unread ? -1 : 0;  // data not read is no data without a background
  const BOOL ok = SaveBackCorr(dataFile, correction) ? 1 : 0;
  FreeBackCorr(correction);
  return ok;
}

MORVEX_API BOOL DetermineBackground(const char* dataFile, const char* methodFile, int16_t force) {
  return DetermineBackgroundEx(dataFile, methodFile, force) == 1 ? TRUE : FALSE;
}
