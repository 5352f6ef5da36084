/*
 * Writes a sample installed workstation and a service-pack update for it onto disk, into the
 * registry and into the service manager. WriteSampleFile and WriteSampleProgram write files with
 * their folders made, the latter also adding a version stamp. SampleValHead and SampleValRecord
 * build a validation file from a head and one record per file, each checksummed as the file
 * stands. MakeSampleWorkstation writes the installed files, ini, validation file and registry
 * keys, and starts a service. MakeSamplePatch writes the update's script, sources and validation
 * file, then builds the packages from that script, optionally cutting one short.
 */
#include "sample_patch.h"

#include <cstring>
#include <string>
#include <vector>

#include "packages.h"
#include "run_state.h"
#include "validation.h"
#include "win/win_kernel.h"
#include "win/win_lz.h"
#include "win/win_registry.h"
#include "win/win_services.h"
#include "win/win_version.h"

namespace setup {

bool WriteSampleFile(const std::string& path, const std::string& bytes) {
  std::string folder;
  // The search starts at index 3 to skip a drive root such as "X:\"; each parent folder is created
  // in turn and a failure, such as an existing folder, is ignored: "X:\A\B\f" creates X:\A, then
  // X:\A\B.
  for (size_t pos = path.find('\\', 3); pos != std::string::npos; pos = path.find('\\', pos + 1))
    CreateDirectoryA(path.substr(0, pos).c_str(), nullptr);
  // CREATE_ALWAYS truncates an existing file.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  // Empty content skips the write and passes the size check with put still 0; success needs a full
  // write and a successful close.
  const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  const BOOL closed = CloseHandle(h);
  return ok && closed && put == bytes.size();
}

bool WriteSampleProgram(const std::string& path, const std::string& what, uint16_t minor, uint16_t build,
                        uint32_t flags) {
  // The body starts with "MZ" and 30 zero bytes, then the description and 40 text pieces; i * 37 %
  // 11 only varies their digits (i = 1 gives 4, i = 2 gives 8).
  std::string body = "MZ" + std::string(30, '\0') + what + "\r\n";
  for (int i = 0; i < 40; ++i) body += "code block " + std::to_string(i * 37 % 11) + " of " + what + ";";
  // The version stamp is only tried after the write succeeds; minor 2 and build 20 stamp 6.2.20.0.
  return WriteSampleFile(path, body) &&
         win::version::StampFileVersion(path.c_str(), win::version::MakeVersionMS(6, minor),
                                        win::version::MakeVersionLS(build, 0), flags);
}

std::string SampleValHead(const std::string& description) {
  // The head is kValHead zero bytes, with the description cut to 79 bytes at its start.
  std::string head(kValHead, '\0');
  std::memcpy(&head[0], description.data(), std::min<size_t>(description.size(), 79));
  return head;
}

std::string SampleValRecord(const std::string& file, const std::string& name) {
  ValRecord r{};
  std::memcpy(r.name, name.data(), std::min<size_t>(name.size(), 79));
  // Checksum and size come from the file as it is now, so the record must be made after the file
  // is written; the struct's bytes are appended as they lie in memory, with the name cut to 79
  // bytes.
  r.checksum = ComputeFileChecksum(file, &r.size);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

namespace {

std::string ReadAll(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  // A file that cannot be read whole reads as none, never as zeros.
  LARGE_INTEGER size{};
  std::string bytes;
  // Only sizes from 1 byte up to just under 2 GiB are read; an empty file or a larger one gives
  // empty text.
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 31)) {
    bytes.resize(size_t(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) bytes.clear();
  }
  CloseReadHandle(h);
  return bytes;
}

bool Key(const char* path, const char* name, const std::string& value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  // A null name only makes sure the key exists; the value's size counts its terminating NUL, as
  // REG_SZ needs.
  const LSTATUS s = name ? RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>(value.size() + 1))
                         : ERROR_SUCCESS;
  RegCloseKey(k);
  return s == ERROR_SUCCESS;
}

}  // namespace

bool MakeSampleWorkstation() {
  const std::string w = "C:\\Workstation\\";
  // The ini carries a post-run list of one entry, so the update's append line, whose command is
  // not contained in it, adds a second.
  bool ok = WriteSampleFile(w + "workstation.ini",
                          "[Corvane Zeph Workstation]\r\nDirectory=C:\\Workstation\r\nConfigFile=C:\\Workstation\\zeph.cfg\r\n"
                          "Version=6.20\r\nServicePackLevel=1\r\n[System Strings]\r\nString10=ZEPH-6.2-LAB\r\n"
                          "[PostRunApplications]\r\nCommandCount=1\r\nCommandLine1=C:\\Workstation\\bin\\report.exe -p\r\n"
                          "OtherParameters1=\r\nForDetectors1=ALL\r\nForInstruments1=ALL\r\nComments1=Print a report\r\n");
  ok = ok && WriteSampleProgram(w + "bin\\zeph.exe", "workstation 6.2.10", 2, 10);
  ok = ok && WriteSampleProgram(w + "bin\\quant.dll", "quantitation 6.2.10", 2, 10);
  ok = ok && WriteSampleProgram(w + "bin\\report.dll", "reports 6.3.1", 3, 1);
  ok = ok && WriteSampleProgram(w + "monitor.exe", "monitor 6.2.10", 2, 10);
  ok = ok && WriteSampleFile(w + "help\\old.hlp", "retired help text\r\n");
  ok = ok && WriteSampleFile(w + "reports\\daily.rpt", "[Report]\r\nTitle=Daily summary 1.0\r\n");
  // The validation records are made after the files they describe, and they name each file
  // relative to the workstation folder.
  std::string val = SampleValHead("Zeph Workstation 6.2 SP1");
  for (const char* name : {"bin\\zeph.exe", "bin\\quant.dll", "bin\\report.dll", "monitor.exe", "help\\old.hlp"})
    val += SampleValRecord(w + name, name);
  ok = ok && WriteSampleFile(w + "ZEPH.VAL", val);
  ok = ok && Key("Software\\Corvane, Inc.", "WSSecsrvPath", "C:\\Workstation");
  ok = ok && Key("Software\\Corvane, Inc.\\Zeph Workstation", nullptr, "");
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  // A service left by an earlier run is reused; otherwise it is created to start automatically
  // from the monitor program written above.
  SC_HANDLE svc = OpenServiceA(scm, "ZephMonitor", SERVICE_ALL_ACCESS);
  if (!svc)
    svc = CreateServiceA(scm, "ZephMonitor", "Zeph Monitor", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                         SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, "C:\\Workstation\\monitor.exe", nullptr, nullptr,
                         nullptr, nullptr, nullptr);
  ok = ok && svc && win::services::SetStopDelay("ZephMonitor", 200);
  SERVICE_STATUS st{};
  // The service is started only when it is stopped, so making the sample again over a running
  // service does not fail.
  if (svc && QueryServiceStatus(svc, &st) && st.dwCurrentState == SERVICE_STOPPED) ok = ok && StartServiceA(svc, 0, nullptr);
  if (svc) CloseServiceHandle(svc);
  if (scm) CloseServiceHandle(scm);
  return ok;
}

bool MakeSamplePatch(SampleFault fault) {
  const std::string p = "D:\\PATCH\\";
  // Each ok && step is skipped once one fails, though the read, the compression and the directory
  // changes below still run.
  bool ok = WriteSampleFile(
      p + "setup.ini",
      std::string("[General]\r\nWSTitle=") + kSampleTitle +
          "\r\nWelcomeMessage=Service pack 2 for the Zeph 6.2 workstation\r\nSetupIniVersion=10\r\nWSType=zeph\r\n"
          "Uninstallable=1\r\nServicePackLevel=2\r\nHotFix=21,Report footer shows the method name\r\n"
          "Conditions=Winnt & VersionGE 6.2, SPLevelLT 2\r\nFileExists=zeph.exe,DEST,bin\r\n"
          "[History]\r\nTitle====Zeph 6.2 Service Pack 2===\r\n"
          "[Components]\r\n1=Programs\r\n2=Monitor\r\n3=Reports\r\n;4=Skipped\r\n5=Cleanup\r\n"
          "[Programs]\r\nUsePKG=programs.pkg\r\n1=bin\\*.exe,,DEST,bin,UPDATE\r\n"
          "2=bin\\quant.dl_,quant.dll,DEST,bin,UPDATE\r\nValfile=sp2.val\r\n"
          "M1=bin\\zeph.exe,,Corvane,Zeph,Zeph Workstation\r\n"
          "R1=hklm,\"Software\\Corvane\\Zeph Workstation\\6.00\\Paths\",^DEST^bin\r\n"
          "I1=corvane.ini,WINDOWS,,Service Packs,SP2,installed\r\n"
          "AppendPostRunApp=^DEST^bin\\zephexport.exe -auto,,ALL,ALL,Export after each run\r\n"
          "[Monitor]\r\nControlServices=ZephMonitor\r\n1=monitor.exe,,DEST,,ALWAYS\r\n"
          "[Reports]\r\nUsePKG=reports.pkg\r\n1=bin\\report.dll,,DEST,bin,UPDATE\r\n2=reports\\*.rpt,,DEST,reports,ALWAYS\r\n"
          "[Cleanup]\r\n1=help\\old.hlp,,DEST,help,REMOVE\r\n");
  ok = ok && WriteSampleProgram(p + "bin\\zeph.exe", "workstation 6.2.20", 2, 20, VS_FF_PATCHED);
  ok = ok && WriteSampleProgram(p + "bin\\zephexport.exe", "export 6.2.20", 2, 20);
  ok = ok && WriteSampleProgram(p + "work\\quant.dll", "quantitation 6.2.20", 2, 20);
  // The new library is written uncompressed under work, read back and compressed into
  // bin\quant.dl_, which the script's second Programs line installs as quant.dll; the validation
  // file records the uncompressed copy under that installed name.
  const std::string quant = ReadAll(p + "work\\quant.dll");
  const auto packed = win::lz::Compress(std::vector<uint8_t>(quant.begin(), quant.end()), 'l');
  ok = ok && WriteSampleFile(p + "bin\\quant.dl_", std::string(packed.begin(), packed.end()));
  ok = ok && WriteSampleProgram(p + "bin\\report.dll", "reports 6.2.20", 2, 20);
  ok = ok && WriteSampleProgram(p + "monitor.exe", "monitor 6.2.20", 2, 20);
  ok = ok && WriteSampleFile(p + "reports\\daily.rpt", "[Report]\r\nTitle=Daily summary 2.0\r\nFooter=method\r\n");
  ok = ok && WriteSampleFile(p + "reports\\weekly.rpt", "[Report]\r\nTitle=Weekly summary\r\n");
  ok = ok && WriteSampleFile(p + "help\\old.hlp", "");
  ok = ok && WriteSampleFile(p + "uninstal.exe", "uninstaller of " + std::string(kSampleTitle));
  std::string val = SampleValHead("Zeph 6.2 Service Pack 2");
  val += SampleValRecord(p + "bin\\zeph.exe", "bin\\zeph.exe");
  val += SampleValRecord(p + "work\\quant.dll", "bin\\quant.dll");
  val += SampleValRecord(p + "bin\\zephexport.exe", "bin\\zephexport.exe");
  val += SampleValRecord(p + "bin\\report.dll", "bin\\report.dll");
  ok = ok && WriteSampleFile(p + "sp2.val", val);
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof current, current);
  // Package lines name files relative to the update folder, so the current folder is moved there
  // for the build and put back afterwards, whether or not the build succeeded.
  SetCurrentDirectoryA("D:\\PATCH");
  ok = ok && BuildPackagesFromIni(p + "setup.ini");
  SetCurrentDirectoryA(current);
  // The damage is applied only when every step before it succeeded; the file is rewritten with the
  // first half of its bytes.
  if (ok && fault == SampleFault::kDamagedThirdPackage) {
    // The reports package loses its tables: only its head and data remain.
    const std::string pkg = ReadAll(p + "reports.pkg");
    ok = WriteSampleFile(p + "reports.pkg", pkg.substr(0, pkg.size() / 2));
  }
  return ok;
}

}  // namespace setup
