/*
 * Calls into the workstation's own library, and into a second library in the source folder, one
 * export at a time. Each function loads the library by its full path through a Binding, looks up
 * one export by name, calls it, and frees the library when the Binding goes out of scope. A
 * missing library or export becomes a fixed return value instead of a call.
 * KeepPairRecordsOwnerLoaded and KeldorRemoveFromValidationData call Keep so the library stays
 * loaded after the Binding ends.
 */
#include "workstation_services.h"

#include <cstring>

#include "run_state.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"

namespace setup {

namespace {

// One binding: the library loaded from folder, the export looked up,
// released when the binding ends.
class Binding {
 public:
  // A failed load leaves module_ null, and Get then returns null for every name. Most callers
  // therefore test only the function pointer.
  Binding(const std::string& folder, const char* library) {
    const std::string path = JoinPath(folder, library);
    module_ = LoadLibraryA(path.c_str());
  }
  ~Binding() {
    if (module_) FreeLibrary(module_);
  }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  bool loaded() const { return module_ != nullptr; }
  template <class Fn>
  Fn Get(const char* name) const {
    return module_ ? ProcAs<Fn>(GetProcAddress(module_, name)) : nullptr;
  }
  // Keeps the library loaded for the rest of the process.
  void Keep() { module_ = nullptr; }

 private:
  HMODULE module_ = nullptr;
};

const char kOrvik[] = "Orvik32.dll";

}  // namespace

// Returns at once when the answer is already available. Otherwise it loads the library from the
// destination folder and keeps it loaded only if that makes the answer available; on failure the
// Binding frees the library again.
bool KeepPairRecordsOwnerLoaded() {
  if (win::facts::KeptCopiesAnswered()) return true;
  const std::string folder = TheRun().destFolder;
  Binding b(folder.empty() ? std::string() : folder, kOrvik);
  if (!b.loaded() || !win::facts::KeptCopiesAnswered()) return false;
  b.Keep();
  return true;
}

int WsSoftwareRegKey(std::string* base) {
  Binding b(TheRun().destFolder, kOrvik);
  auto fn = b.Get<int32_t (*)(char*, int32_t)>("GetWSSoftwareRegKey");
  if (!fn) return 0;
  // The buffer is one byte larger than the 256 passed, so it stays terminated even if the export
  // fills every byte it is allowed.
  char buf[257] = {};
  const int32_t ok = fn(buf, 256);
  if (ok) *base = buf;
  return ok ? 1 : 0;
}

std::string WsZephIni(const std::string& folder) {
  Binding b(folder, kOrvik);
  auto fn = b.Get<const char* (*)()>("GetZephIni");
  const char* p = fn ? fn() : nullptr;
  // The export's text is read up to MAX_PATH characters and copied into the result before the
  // Binding frees the library on return.
  return p ? std::string(p, strnlen(p, MAX_PATH)) : std::string();
}

bool WsVersionAndSysString(std::string* version, std::string* sysString) {
  Binding b(TheRun().destFolder, "ORVIK32.DLL");
  if (!b.loaded()) return false;
  char buf[257] = {};
  // Each export is optional. A missing one leaves its text empty, and the function still returns
  // true.
  if (auto fn = b.Get<int32_t (*)(char*)>("GetWorkStationVersion")) fn(buf);
  *version = buf;
  char sys[257] = {};
  if (auto fn = b.Get<int32_t (*)(int32_t, char*)>("GetWSSysString")) fn(10, sys);
  *sysString = sys;
  return true;
}

int WsServicePackLevel() {
  Binding b(TheRun().destFolder, kOrvik);
  auto fn = b.Get<int32_t (*)(int32_t*)>("GetWSServicePackLevel");
  int32_t level = 0;
  return fn ? fn(&level) : 0;
}

int WsSetServicePackLevel(int level) {
  Binding b(TheRun().destFolder, kOrvik);
  auto fn = b.Get<int32_t (*)(int32_t)>("SetWSServicePackLevel");
  return fn && fn(level) ? 1 : 0;
}

int WsAddHotFix(int number, const std::string& text) {
  Binding b(TheRun().destFolder, kOrvik);
  auto fn = b.Get<int32_t (*)(int32_t, const char*)>("AddHotFix");
  return fn && fn(number, text.c_str()) ? 1 : 0;
}

int WsDeleteHotFix(int number) {
  Binding b(TheRun().destFolder, kOrvik);
  auto fn = b.Get<int32_t (*)(int32_t)>("DeleteHotFix");
  return fn && fn(number) ? 1 : 0;
}

int WsEnumHotFixes(int previous, int32_t* time, std::string* text) {
  Binding b(TheRun().destFolder, kOrvik);
  auto fn = b.Get<int32_t (*)(int32_t, int32_t*, char*, int32_t)>("EnumWSHotFixes");
  if (!fn) return 0;
  char buf[257] = {};
  // Passing next back as previous on the following call walks the list of hot fixes.
  const int32_t next = fn(previous, time, buf, 256);
  *text = buf;
  return next;
}

int WsIsAppSection(const std::string& directory, const std::string& configFile, const std::string& section) {
  Binding b(directory, "ORVIK32.DLL");
  auto fn = b.Get<int32_t (*)(const char*, const char*)>("IsAppSection");
  // Returns -1 for a missing library or export; otherwise the export's result is reduced to 1 or
  // 0.
  if (!fn) return -1;
  return fn(configFile.c_str(), section.c_str()) ? 1 : 0;
}

int WsAppendFileToSection(const std::string& directory, const std::string& configFile, const std::string& textFile,
                          const std::string& section) {
  Binding b(directory, "ORVIK32.DLL");
  if (!b.loaded()) return -1;
  auto fn = b.Get<int32_t (*)(const char*, const char*, const char*)>("AppendFileToSection");
  if (!fn) return -2;
  return fn(configFile.c_str(), textFile.c_str(), section.c_str()) ? 1 : 0;
}

int KeldorRemoveFromValidationData(const std::string& validationFile, const std::string& name) {
  // This library is loaded from the source folder, not the destination. Once its export is found,
  // the library stays loaded after the call whatever the call returns.
  Binding b(TheRun().sourceFolder, "Keldor6.dll");
  auto fn = b.Get<int32_t (*)(const char*, const char*)>("RemoveFileFromValidationData");
  if (!fn) return -2;
  const int r = fn(validationFile.c_str(), name.c_str());
  b.Keep();
  return r;
}

}  // namespace setup
