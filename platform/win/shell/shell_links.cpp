// COM's one class here: the shell link, saved as a small ini text.
#include <atomic>
#include <string>

#include "win_file_replace.h"
#include "win_paths.h"
#include "win_profile.h"
#include "win_shell.h"

// These are compared by value in QueryInterface and CoCreateInstance; only this class and these
// three interfaces are recognised.
const CLSID CLSID_ShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// The number of CoInitialize calls on this thread not yet undone; CoCreateInstance refuses to
// create anything while it is zero.
thread_local int t_comDepth = 0;
const char kSection[] = "Shell Link";

// Keeps code units below 0x80, turns every other one into '?', and stops at MAX_PATH characters;
// null yields an empty string.
std::string Narrow(LPCOLESTR s) {
  std::string out;
  for (; s && *s && out.size() < MAX_PATH; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

// Null or empty passes; otherwise CR or LF is refused, since each value is saved as one
// `key=value` line.
bool OneLine(LPCSTR s) { return s && !std::string(s).empty() ? std::string(s).find_first_of("\r\n") == std::string::npos : true; }

class ShellLink final : public IShellLinkA {
 public:
  // A second interface over the same object: its reference counting and QueryInterface are
  // forwarded to the owner, so all interfaces share one count.
  struct Persist final : IPersistFile {
    ShellLink* owner;
    explicit Persist(ShellLink* o) : owner(o) {}
    HRESULT QueryInterface(const IID& iid, void** object) override { return owner->QueryInterface(iid, object); }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }
    HRESULT Save(LPCOLESTR fileName, BOOL) override { return owner->SaveTo(Narrow(fileName)); }
    HRESULT Load(LPCOLESTR fileName, DWORD) override { return owner->LoadFrom(Narrow(fileName)); }
  };

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    // Each pointer handed out carries its own reference, added just below.
    if (iid == IID_IUnknown || iid == IID_IShellLinkA) *object = static_cast<IShellLinkA*>(this);
    else if (iid == IID_IPersistFile) *object = &persist_;
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // Deletes the object at zero; the private destructor leaves this as the only way to free it.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetPath(LPCSTR file) override { return Set(&facts_.path, file); }
  HRESULT SetArguments(LPCSTR a) override { return Set(&facts_.arguments, a); }
  HRESULT SetWorkingDirectory(LPCSTR f) override { return Set(&facts_.workingDirectory, f); }
  HRESULT SetDescription(LPCSTR t) override { return Set(&facts_.description, t); }
  HRESULT GetPath(LPSTR file, int size, void*, DWORD) override {
    if (!file || size <= 0) return E_INVALIDARG;
    // Copies at most size-1 characters and always terminates: size 4 and path `C:\a.exe` give
    // `C:\`.
    const size_t n = facts_.path.size() < static_cast<size_t>(size - 1) ? facts_.path.size() : static_cast<size_t>(size - 1);
    facts_.path.copy(file, n);
    file[n] = 0;
    return S_OK;
  }

  HRESULT SaveTo(const std::string& path) {
    if (path.empty()) return E_INVALIDARG;
    // ReadLink reads these four keys back from the same section.
    const std::string text = "[" + std::string(kSection) + "]\r\nPath=" + facts_.path + "\r\nArguments=" +
                             facts_.arguments + "\r\nWorkingDirectory=" + facts_.workingDirectory +
                             "\r\nDescription=" + facts_.description + "\r\n";
    // Written beside the link, then put in its place in one step.
    return win::files::ReplaceFileContents(path, text.data(), text.size()) == ERROR_SUCCESS ? S_OK : E_FAIL;
  }
  HRESULT LoadFrom(const std::string& path) {
    return win::shell::ReadLink(path.c_str(), &facts_) ? S_OK : E_FAIL;
  }

 private:
  ~ShellLink() = default;
  // Null stores an empty string; values of MAX_PATH characters or more are cut to MAX_PATH-1.
  HRESULT Set(std::string* field, LPCSTR value) {
    if (!OneLine(value)) return E_INVALIDARG;
    *field = value ? value : "";
    if (field->size() >= MAX_PATH) field->resize(MAX_PATH - 1);
    return S_OK;
  }
  // Starts at 1 for the creator's own reference.
  std::atomic<ULONG> refs_{1};
  win::shell::LinkFacts facts_;
  Persist persist_{this};
};

}  // namespace

// S_OK for the first call on a thread and S_FALSE for a nested call; each call needs a matching
// CoUninitialize.
HRESULT CoInitialize(LPVOID) { return t_comDepth++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (t_comDepth > 0) --t_comDepth;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (t_comDepth == 0) return static_cast<HRESULT>(0x800401F0);  // CO_E_NOTINITIALIZED
  if (outer || !(clsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  // QueryInterface adds the caller's reference, and Release then drops the creator's: on success
  // the caller holds the only one, and on failure the object is freed.
  auto* link = new ShellLink();
  const HRESULT hr = link->QueryInterface(iid, object);
  link->Release();
  return hr;
}

namespace win::shell {
bool ReadLink(const char* linkPath, LinkFacts* facts) {
  if (!linkPath || !facts) return false;
  char probe[8] = {};
  // The 8-byte probe only tests whether the section can be read; a zero count returns false and
  // leaves facts untouched.
  if (GetPrivateProfileSectionA(kSection, probe, sizeof probe, linkPath) == 0) return false;
  auto get = [&](const char* key) {
    char buf[MAX_PATH + 1] = {};
    // A key that is missing reads as an empty string.
    GetPrivateProfileStringA(kSection, key, "", buf, sizeof buf, linkPath);
    return std::string(buf);
  };
  facts->path = get("Path");
  facts->arguments = get("Arguments");
  facts->workingDirectory = get("WorkingDirectory");
  facts->description = get("Description");
  return true;
}
}  // namespace win::shell
