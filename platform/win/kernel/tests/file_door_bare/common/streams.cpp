#include <filesystem>
#include <fstream>
#include <string>
// File streams made on a name, and std::filesystem calls on names.
std::string Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ofstream out{name + ".copy"};
  std::filesystem::copy_file(name, name + ".2");
  namespace fs = std::filesystem;
  fs::remove_all(name + ".d");
  // A path is only text: not counted.
  return fs::path(name).filename().string();
}
