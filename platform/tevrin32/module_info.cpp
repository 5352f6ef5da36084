// Instrument module information sections of a data file.
#include <cstring>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "tevrin32.h"

namespace {

std::string SectionName(uint16_t address) {
  char name[32];
  std::snprintf(name, sizeof name, "ModuleInfo:B.%02u", unsigned(address));
  return name;
}

}  // namespace

TEVRIN_API int32_t WriteModuleInfoText(int32_t, uint16_t moduleAddress, const char* dataPath, FILE* stream) {
  if (!dataPath || !stream) return 0;
  const std::string name = SectionName(moduleAddress);
  HSECTION s = OpenSectionReadOnly(dataPath, name.c_str(), nullptr);
  if (!s) return SectionThere(dataPath, name.c_str()) == 0 ? 0 : -1;
  const uint32_t size = GetSectionSize(s);
  std::vector<char> text(size == 0xFFFFFFFFu ? 0 : size);
  const bool ok = size != 0xFFFFFFFFu && (size == 0 || ReadSection(s, text.data(), size) == size);
  CloseReadSection(s);
  if (!ok) return -1;  // there, but not read: never as if it had none
  if (size == 0) return 0;
  char title[64];
  std::snprintf(title, sizeof title, "Module Information, Address %u\r\n", unsigned(moduleAddress));
  std::fputs(title, stream);
  // "name=value" lines shown as "  name: value"; other lines as they are.
  std::string line;
  auto flush = [&] {
    if (line.empty()) return;
    size_t eq = line.find('=');
    std::string out = eq == std::string::npos ? "  " + line : "  " + line.substr(0, eq) + ": " + line.substr(eq + 1);
    std::fputs(out.c_str(), stream);
    std::fputs("\r\n", stream);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\r') flush();
    else if (static_cast<unsigned char>(c) >= 0x20) line += c;
  }
  flush();
  return 1;
}

TEVRIN_API int32_t WriteModuleInfo(const char* dataPath, uint16_t moduleAddress, const char* text) {
  if (!dataPath || !text) return 0;
  // A change of the data file, made under its claim.
  orvik::FileChange change(dataPath);
  HSECTION s = change.held() ? CreateSection(dataPath, SectionName(moduleAddress).c_str(), nullptr) : nullptr;
  if (!s) return 0;
  const uint32_t n = uint32_t(std::strlen(text));
  const bool ok = WriteSection(s, text, n) == n;
  return CloseSection(s) && ok && change.Commit();
}
