#pragma once
// Sections of a data file that a run replaces or removes besides its
// results (its copy of the method, the stored chromatogram, the compounds'
// mini runs): the new ones held in the run's scratch file, the removals
// listed, and both made only inside the results' commit, so that a run
// that fails leaves every one of them as it was. Private to the engine.
#include <string>
#include <vector>

namespace quant {

class PendingSections {
 public:
  // The run's own sectioned scratch file, which holds the new sections
  // under their names. Until bound, nothing is held: the changes go
  // straight to the data file (Held() is false).
  void Bind(const char* scratch) { scratch_ = scratch ? scratch : ""; }
  bool Held() const { return !scratch_.empty(); }
  const char* Scratch() const { return scratch_.c_str(); }
  // A file's bytes as the section name: into the scratch file now; false
  // when the scratch file would not take them.
  bool StoreFile(const char* file, const char* name);
  // The section as the scratch file holds it (the caller wrote it there).
  void Stored(const char* name) { Put(name, true); }
  void Delete(const char* name) { Put(name, false); }
  // Every "Run<n>" section the data file holds when the run commits.
  void DeleteRuns();
  // The changes into the data file, in the order made, inside the section
  // batch the caller holds open on it; false when one fails.
  bool Apply(const char* dataFile) const;

 private:
  struct Change {
    std::string name;  // empty: every stored mini run
    bool stored;
  };
  void Put(const char* name, bool stored);
  std::string scratch_;
  std::vector<Change> changes_;
};

}  // namespace quant
