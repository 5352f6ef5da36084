#pragma once
// A file's section names, listed once for several questions whether a
// section is there: each question asked of the file costs about as much as
// the listing. Private to the engine.
#include <string>
#include <vector>

namespace quant {

class SectionNames {
 public:
  // Lists the file's names; when it cannot be listed, each question goes
  // to the file.
  explicit SectionNames(const char* file);
  // Whether the file held the section when listed (ASCII case ignored).
  bool Has(const char* name) const;
  // As Has: 1 there, 0 not, -1 when the file could not be listed nor asked.
  int There(const char* name) const;

 private:
  std::string file_;
  bool listed_ = false;
  std::vector<std::string> names_;
};

}  // namespace quant
