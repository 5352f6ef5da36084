#pragma once
// PNG bytes and texts kept byte for byte in a folder of stored files. With
// KELT_UPDATE_GOLDEN set a file is stored anew; one that differs is left
// beside the test programs (KELT_BIN_DIR, else /tmp) for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// The bytes made against the file stored as goldenDir/fileName; what
// differs goes to "<stem>.differs<extension>" for a look.
inline void ExpectBytesAsStored(const std::string& made, const std::string& goldenDir, const std::string& fileName) {
  const std::string golden = goldenDir + "/" + fileName;
  if (std::getenv("KELT_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << made;
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  const std::string stored(std::istreambuf_iterator<char>(in), {});
  if (made != stored) {
    const size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
    const char* bin = std::getenv("KELT_BIN_DIR");
    const std::string where = std::string(bin ? bin : "/tmp") + "/" + stem + ".differs" + extension;
    std::ofstream(where, std::ios::binary) << made;
    ADD_FAILURE() << fileName << " differs from " << golden << "; it is in " << where;
  }
}

// name: the stored picture's name without ".png".
inline void ExpectPngAsStored(const std::string& drawn, const std::string& goldenDir, const std::string& name) {
  ExpectBytesAsStored(drawn, goldenDir, name + ".png");
}

// A text file's bytes; fileName with its extension.
inline void ExpectTextAsStored(const std::string& written, const std::string& goldenDir, const std::string& fileName) {
  ExpectBytesAsStored(written, goldenDir, fileName);
}

}  // namespace testing_support
