// libFuzzer target over the result-section readers alone: the inputs and
// seeds of result_sections_fuzz (the first byte picks the section, the
// rest replaces its bytes), read as the report and the chromatogram
// annotations read them, without the filtering and compaction that run
// there after the reads. Several hundred inputs a second where the whole
// path runs a few dozen.
#define RESULT_READERS_ONLY
#include "result_sections_fuzz.cpp"
