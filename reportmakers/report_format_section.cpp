// The report-format section of a data file and the two step groups of its
// results.
#include "reportmakers/report_format_section.h"

#include <cstring>
#include <vector>

#include "common/report_records.h"
#include "common/results_access.h"
#include "common/results_facts.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"

namespace {

// Target and unidentified step counts of the data file's results: 1 read,
// 0 no current results, -1 results that cannot be read.
int32_t StepGroups(const char* dataFile, int32_t* targets, int32_t* peaks) {
  *targets = *peaks = 0;
  // A null path answers 0, the "no current results" value, with both counts left at zero.
  if (!dataFile) return 0;
  std::vector<uint8_t> header(kelt::results::kHeaderSize);
  const int32_t read = RPTS_ReadResultsEx(dataFile, header.data());
  // Only a read of exactly 1 counts as results; any other non-negative value reads as no current
  // results, and a negative one as unreadable.
  if (read != 1) return read < 0 ? -1 : 0;
  // The first three step-count offsets add up to the target group and the next three to the
  // unidentified group.
  for (int i = 0; i < 3; ++i) {
    *targets += kelt::reports::FieldAt<int16_t>(header.data(), kelt::results::kStepCountOffsets[i]);
    *peaks += kelt::reports::FieldAt<int16_t>(header.data(), kelt::results::kStepCountOffsets[3 + i]);
  }
  return 1;
}

}  // namespace

BOOL KELT_GetMSReportsMethodSectionFromKMSFile(const char* dataFile, char* name) {
  // A null buffer is left alone; otherwise it is emptied first, so every FALSE and every skipped
  // copy leave an empty name.
  if (!name) return FALSE;
  name[0] = 0;
  if (!dataFile) return FALSE;
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(dataFile, 0);
  if (!wf) return FALSE;
  // The builder writes up to 64 bytes; the caller's buffer holds 32.
  char built[64] = {};
  // A failed build, or a name of 32 characters or more, leaves name empty, yet the call still
  // returns TRUE once the work file opened.
  if (BuildDHSectionName(built, "MSReportFormat2", wf->fileType, wf->module, "1") && std::strlen(built) < 32)
    std::memcpy(name, built, std::strlen(built) + 1);
  FreeWorkFileStruct(wf);
  return TRUE;
}

int32_t RPTS_IsTargetStepIndexEx(const char* dataFile, int16_t index) {
  int32_t targets, peaks;
  const int32_t read = StepGroups(dataFile, &targets, &peaks);
  if (read != 1) return read;
  // Target steps come first: with 5 targets, indices 0 to 4 answer 1.
  return index >= 0 && index < targets ? 1 : 0;
}

int32_t RPTS_IsUnidentifiedStepIndexEx(const char* dataFile, int16_t index) {
  int32_t targets, peaks;
  const int32_t read = StepGroups(dataFile, &targets, &peaks);
  if (read != 1) return read;
  // Unidentified steps follow the targets: with 5 targets and 3 peaks, indices 5 to 7 answer 1 and
  // 8 answers 0.
  return index >= targets && index < targets + peaks ? 1 : 0;
}

int32_t RPTS_HaveAnyStepsEx(const char* dataFile) {
  int32_t targets, peaks;
  const int32_t read = StepGroups(dataFile, &targets, &peaks);
  if (read != 1) return read;
  return targets != 0 || peaks != 0 ? 1 : 0;
}

bool RPTS_IsTargetStepIndex(const char* dataFile, int16_t index) {
  // The bool forms fold -1 (unreadable) and 0 into false, so their callers cannot tell the two
  // apart.
  return RPTS_IsTargetStepIndexEx(dataFile, index) == 1;
}

bool RPTS_IsUnidentifiedStepIndex(const char* dataFile, int16_t index) {
  return RPTS_IsUnidentifiedStepIndexEx(dataFile, index) == 1;
}

bool RPTS_HaveAnySteps(const char* dataFile) { return RPTS_HaveAnyStepsEx(dataFile) == 1; }
