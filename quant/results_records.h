#pragma once
// The result sections' records belong to the display library, which reads
// them for the pages; the engine writes them through the same definition.
#include "common/results_records.h"
