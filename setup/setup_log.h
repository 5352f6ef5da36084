#pragma once
// The setup log: a text file in the temporary folder ("setup.txt"), one
// CR LF line per step. Logging stops for good when the file cannot be
// opened (an empty log path).
#include <string>

namespace setup {
void LogLine(const std::string& text);
// False (the last error says why) when the log cannot be made: read-only,
// its folder missing, ...
bool LogStart();
void LogEnd();
}  // namespace setup
