#pragma once
// The fields of the four preference records, for the settings store to take
// whole when it puts a program's changes onto a stored record: a colour, a
// number, a font, a text, a list with its count.
#include <cstddef>

#include "common/kelt_export.h"
#include "common/settings_records.h"

namespace kelt::prefs {

// Each record's fields, at `base` within the record that holds it (0 for
// the record on its own).
KELT_CLASS void AddChroPrefsFields(settings::Fields& fields, size_t base);
KELT_CLASS void AddSptsPrefsFields(settings::Fields& fields, size_t base);
KELT_CLASS void AddReportPrefsFields(settings::Fields& fields, size_t base);
KELT_CLASS void AddGlobalPrefsFields(settings::Fields& fields, size_t base);

}  // namespace kelt::prefs
