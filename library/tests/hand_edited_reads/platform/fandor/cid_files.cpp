// A reader of hand-edited files splitting lines on its own.
#include <string>
int Entries(const std::string& bytes) {
  int n = 0;
  for (size_t at = 0; at < bytes.size(); ++n) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}
