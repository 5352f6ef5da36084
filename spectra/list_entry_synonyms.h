#pragma once
// What the replicate file beside a spectrum list tells of its entries.
#include <string>
#include <vector>

#include "common/kelt_export.h"
#include "spectra/spectrum_record.h"

// The synonyms of a spectrum-list entry: the strings of its entry in the
// list's replicate file after the first, which names the entry itself.
// Empty for other kinds and for entries without a replicate reference.
KELT_CLASS std::vector<std::string> ListEntrySynonyms(const STRUCT_SPT_PLUS* spt);
