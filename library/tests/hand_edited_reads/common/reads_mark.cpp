// A reader of its own testing for a byte-order mark; the split below is
// not checked here, this is no reader of hand-edited files.
#include <string>
size_t Start(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }
size_t Lines(const std::string& text) { return text.find('\n'); }
