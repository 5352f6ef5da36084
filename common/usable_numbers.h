#pragma once
// The usable-number rule's one formatter and its one pass/fail test; both
// live in number_format.cpp beside the library's other number texts.
#include <string>

#include "common/kelt_export.h"

namespace kelt::numbers {

// Every page, export and readout turns a stored or computed double into
// text here. format takes the one double ("%7.3f", "%+.4f", "%.1f%%"); the
// text comes in the locale's form. A value that is not usable gives missing
// ("N/A" on a page; an export passes its own form of an empty cell), padded
// to the format's width; a text wider than room characters gives the
// exponent form "%.3e" instead, so that no number runs out of its cell.
// Room 0 sets no limit.
inline constexpr int kNumberRoom = 20;
// The format a number takes where its caller names none.
inline constexpr char kPlainNumberFormat[] = "%f";
KELT_CLASS std::string FormatNumber(const char* format, double value, int room = kNumberRoom,
                                    const char* missing = "N/A");
// The same in the locale's decimal sign without grouping.
KELT_CLASS std::string FormatUngroupedNumber(const char* format, double value, int room = kNumberRoom,
                                             const char* missing = "N/A");
// The same in the C form the runtime gives ("1234.5", "1.000e+038"), for
// texts that never took the locale: files that other programs read, and
// readouts and titles whose form callers and stored files rely on.
KELT_CLASS std::string FormatPlainNumber(const char* format, double value, int room = kNumberRoom,
                                         const char* missing = "N/A");

// The one pass/fail test of a measured value against its limits: true only
// when the value is usable and low <= value <= high (an infinite limit
// leaves that side open). A limit that is not a number passes nothing.
KELT_CLASS bool WithinLimits(double value, double low, double high);

}  // namespace kelt::numbers
