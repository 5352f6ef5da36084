/*
 * Decides whether a script section applies to this machine. DetectInstalledProducts fills the
 * shared Facts record from the OS version, the user's group membership and the workstation state
 * held in the run. EvaluateConditions reads only those stored facts, so they reflect the last
 * DetectInstalledProducts call. It first tests a section's FileExists line, then splits its
 * Conditions line on commas and ampersands, requires every token to hold and stops at the first
 * that does not. A failing test leaves its reason in the run's conditionMessage; a malformed line
 * shows an error and ends the run by throwing ExitRequest.
 */
#include "conditions.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "run_state.h"
#include "script_format.h"
#include "setup_log.h"
#include "system_routines.h"
#include "workstation_services.h"
#include "win/win_kernel.h"
#include "win/win_security.h"
#include "win/win_user.h"

namespace setup {

// One Facts record for the whole process, built on first use; DetectInstalledProducts resets and
// refills it.
Facts& TheFacts() {
  static Facts facts;
  return facts;
}

int GetOSVersionKind() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // 1 for the NT family; 0 for Windows 9x and also when the version query itself fails.
  return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
}

int IsUserAdministrator() {
  // Off NT there are no tokens or groups to check, so every user counts as an administrator.
  if (!GetOSVersionKind()) return 1;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  // Without the Administrators SID nothing can be compared, so the answer is no.
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
    return 0;
  HANDLE token = nullptr;
  int result = 0;
  // A thread that is impersonating has a token of its own. Only when the thread has none
  // (ERROR_NO_TOKEN) does the process token stand in; any other failure leaves no token and the
  // result 0.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    if (GetLastError() != ERROR_NO_TOKEN || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) token = nullptr;
  }
  if (token) {
    DWORD need = 0;
    // This first call only reports the size the group list needs, so its failure is expected.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &need);
    // At least one byte, so data() stays valid when the size query gave nothing; a zero size skips
    // the second call.
    std::vector<unsigned char> buf(need ? need : 1);
    if (need && GetTokenInformation(token, TokenGroups, buf.data(), need, &need)) {
      const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
      for (DWORD i = 0; i < groups->GroupCount; ++i)
        // A group kept only to deny access grants nothing.
        if (EqualSid(groups->Groups[i].Sid, admins) && (groups->Groups[i].Attributes & SE_GROUP_ENABLED)) result = 1;
    }
    CloseReadHandle(token);
  }
  FreeSid(admins);
  return result;
}

void DetectInstalledProducts() {
  Facts& f = TheFacts();
  // Every flag starts false on each call, so a failed version query leaves no OS flag set.
  f = Facts{};
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (GetVersionExA(&v)) {
    f.nt = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
    f.win9x = !f.nt;
    f.win95 = f.win9x && v.dwMajorVersion == 4 && v.dwMinorVersion == 0;
    f.win98 = f.win9x && v.dwMajorVersion == 4 && v.dwMinorVersion == 10;
    f.winME = f.win9x && v.dwMajorVersion == 4 && v.dwMinorVersion == 90;
    f.winNT4 = f.nt && v.dwMajorVersion == 4;
    f.win2k = f.nt && v.dwMajorVersion == 5 && v.dwMinorVersion == 0;
    f.winXP = f.nt && v.dwMajorVersion == 5 && v.dwMinorVersion == 1;
  }
  // Only NT is asked; on 9x the flag stays 0, and the Administrator condition accepts 9x by
  // itself.
  f.administrator = f.nt ? IsUserAdministrator() : 0;
  const RunState& r = TheRun();
  // Without a known workstation, the version, service pack and product flags stay zero.
  if (!r.workstationKnown) return;
  f.version = r.workstationVersion;
  f.servicePackLevel = WsServicePackLevel();
  // The product line is told by whether morvex.dll is in the destination folder, the generation by
  // the version. Exactly one of the four flags below ends up true: for example, no dll and version
  // 5.5 set only zeph5.
  const bool halv = FileExistsPlain(JoinPath(r.destFolder, "morvex.dll"));
  const bool six = !(f.version < 6.0f);
  f.halv6 = halv && six;
  f.halv5 = halv && !six;
  f.zeph6 = !halv && six;
  f.zeph5 = !halv && !six;
}

// Returns 0 only when a version listed in the table has its file missing, or dated on neither
// listed day. An unlisted version, or a time that cannot be read, passes with 1.
int FileDateCheck(float version) {
  struct Row {
    float version;
    const char* file;
    const char* dates[2];
  };
  // Rows end at the -1 sentinel. A row's version is matched with exact float equality, so 6.2f
  // matches only a value that was parsed or stored as 6.2f.
  static const Row kRows[] = {{6.2f, "morvex.dll", {"6/9/2003", "8/8/2003"}}, {-1.0f, nullptr, {nullptr, nullptr}}};
  const Row* row = nullptr;
  for (const Row* r = kRows; r->version != -1.0f; ++r)
    if (r->version == version) row = r;
  if (!row) return 1;
  const std::string path = JoinPath(TheRun().destFolder, row->file);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FILETIME written{};
  SYSTEMTIME st{};
  // The date compared is the last-write time as GetFileTime gives it, in UTC, with no conversion
  // to local time.
  const bool ok = GetFileTime(h, nullptr, nullptr, &written) && FileTimeToSystemTime(&written, &st);
  CloseReadHandle(h);
  if (!ok) return 1;
  for (const char* date : row->dates) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    // Only month, day and year are read; any hour and minute after a comma are not compared.
    std::sscanf(date, "%d/%d/%d, %d:%d", &month, &day, &year, &hour, &minute);
    if (st.wYear == year && st.wMonth == month && st.wDay == day) return 1;
  }
  return 0;
}

namespace {

// Shows the text in an error box titled with the run's title, then leaves the run through
// ExitRequest with code 1; it never returns.
[[noreturn]] void SyntaxStop(const std::string& text) {
  Message(text, TheRun().title, MB_OK | MB_ICONERROR);
  throw ExitRequest{1};
}

// fmt takes one %s, and the result is cut at 511 characters.
std::string Format(const char* fmt, const std::string& word) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, word.c_str());
  return buf;
}

bool FileExistsHolds(const std::string& value) {
  RunState& r = TheRun();
  // Set before parsing, so each early false return leaves this generic reason; only a missing file
  // replaces it.
  r.conditionMessage = "There is a problem with setup.ini line: " + value;
  std::string name, keyword, sub;
  // Field 1 is the file name, field 2 the folder keyword and the optional field 3 a sub-folder.
  if (!GetField(value, 1, &name) || !GetField(value, 2, &keyword)) return false;
  std::string folder;
  if (EqualsNoCase(keyword, "DEST") || EqualsNoCase(keyword, "BROWSE")) folder = r.destFolder;
  else if (EqualsNoCase(keyword, "AS_IS")) folder = r.sourceFolder;
  else if (EqualsNoCase(keyword, "SOURCE") || !PlaceholderFolder(keyword, &folder)) {
    LogLine("Bad FilexExists Destination: " + keyword + " in section");
    return false;
  }
  // With name a.dll, keyword DEST, sub-folder bin and destination C:\Zeph, the file tested is
  // C:\Zeph\bin\a.dll.
  if (GetField(value, 3, &sub) && !sub.empty()) folder = folder + "\\" + sub;
  const std::string path = folder + "\\" + name;
  if (FileExistsPlain(path)) return true;
  r.conditionMessage = "Stopping because file " + path + " doesn't exist.";
  return false;
}

}  // namespace

// Returns 1 when the section applies and 0 when its FileExists or Conditions test fails. A none
// value for either key skips that test.
int EvaluateConditions(const std::string& section) {
  RunState& r = TheRun();
  const std::string script = r.scriptPath;
  const std::string conditions = ReadScriptValue(script, section, "Conditions");
  const std::string fileExists = ReadScriptValue(script, section, "FileExists");
  // FileExists is checked before any condition, so its failure message is the one left.
  if (!IsNone(fileExists) && !FileExistsHolds(fileExists)) return 0;
  if (IsNone(conditions)) return 1;
  // "|" reads as "or" to a script's author but was always an "and"; it is
  // refused rather than given either meaning silently.
  if (conditions.find('|') != std::string::npos)
    SyntaxStop("Conditions line \"" + conditions + "\" in section \"" + section +
               "\" uses \"|\", which is not supported: every condition must hold. exiting.");
  std::vector<std::string> tokens;
  size_t pos = 0;
  // Splits on ',' and '&' alike and drops leading blanks. An empty piece, such as one after a
  // trailing comma, becomes an empty token that matches no keyword and stops the run as unknown.
  while (pos <= conditions.size()) {
    while (pos < conditions.size() && conditions[pos] == ' ') ++pos;
    const size_t end = conditions.find_first_of(",&", pos);
    tokens.push_back(conditions.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  const Facts& f = TheFacts();
  for (const std::string& token : tokens) {
    const size_t first = token.find_first_not_of(" \t");
    // A leading '!' inverts the token's test.
    const bool negated = first != std::string::npos && token[first] == '!';
    // A plain test fails when the fact is absent ("is not Windows NT"), a negated one when the
    // fact is present ("is Windows NT").
    const std::string word = negated ? "" : "not";
    const std::string body = first == std::string::npos ? std::string() : token.substr(first);
    auto check = [&](bool fact, const char* message) {
      if (negated ? !fact : fact) return true;
      r.conditionMessage = Format(message, word);
      return false;
    };
    bool holds = true;
    // Keywords are matched as case-insensitive substrings in this order, so WinNT4 must come
    // before Winnt, which it contains. The first keyword found decides the token, and
    // Administrator always holds on 9x.
    if (ContainsNoCase(token, "WinNT4")) holds = check(f.winNT4, "Setup cannot continue because the OS is %s Windows NT4");
    else if (ContainsNoCase(token, "Winnt")) holds = check(f.nt, "Setup cannot continue because the OS is %s Windows NT");
    else if (ContainsNoCase(token, "Win9x")) holds = check(f.win9x, "Setup cannot continue because the OS is %s Windows 95/98");
    else if (ContainsNoCase(token, "Win95")) holds = check(f.win95, "Setup cannot continue because the OS is %s Windows 95");
    else if (ContainsNoCase(token, "Win98")) holds = check(f.win98, "Setup cannot continue because the OS is %s Windows 98");
    else if (ContainsNoCase(token, "WinME")) holds = check(f.winME, "Setup cannot continue because the OS is %s Windows ME");
    else if (ContainsNoCase(token, "Win2k")) holds = check(f.win2k, "Setup cannot continue because the OS is %s Windows 2000");
    else if (ContainsNoCase(token, "WinXP")) holds = check(f.winXP, "Setup cannot continue because the OS is %s Windows XP");
    else if (ContainsNoCase(token, "Administrator"))
      holds = f.win9x || check(f.administrator, "Setup cannot continue because the user is %s an Administrator");
    else if (ContainsNoCase(token, "Version")) {
      static const char* const kKinds[] = {"IS", "GT", "GE", "LT", "LE"};
      int kind = -1;
      // The first suffix found wins. IS, GT, GE, LT and LE are each distinct after Version, so at
      // most one matches.
      for (int k = 0; k < 5 && kind < 0; ++k)
        if (ContainsNoCase(token, std::string("Version") + kKinds[k])) kind = k;
      if (kind < 0) SyntaxStop("Unknown condition \"" + token + "\" in line \"" + conditions + "\" in section \"" + section + "\", exiting.");
      float v = 0.0f;
      // The parse skips the token's own keyword, its '!' included. For example, "!VersionGE 6.1"
      // reads v = 6.1; with workstation 6.0 the fact is false, so the negated test holds.
      const std::string format = std::string(negated ? "!" : "") + "Version" + kKinds[kind] + " %f";
      if (std::sscanf(body.c_str(), format.c_str(), &v) != 1) v = 0.0f;
      // A missing or unreadable number and a literal 0 both stop the run as a bad value.
      if (v == 0.0f)
        SyntaxStop("Error in Conditions line \"" + conditions + "\" in section \"" + section +
                   "\". Bad float value. exiting.");
      const float w = f.version;
      const bool fact = kind == 0 ? w == v : kind == 1 ? w > v : kind == 2 ? w >= v : kind == 3 ? w < v : w <= v;
      char msg[256];
      // Only IS names the requested version in its message; the comparisons report the
      // workstation's own version.
      if (kind == 0) std::snprintf(msg, sizeof msg, "Setup cannot continue because the Workstation is %s version %1.2f", word.c_str(), v);
      else std::snprintf(msg, sizeof msg, "This update does not apply to Workstation version %1.2f", w);
      holds = negated ? !fact : fact;
      if (!holds) r.conditionMessage = msg;
      // Where morvex.dll is present and the version is 6 or later, a passing version test also
      // requires the listed file date. IS checks the version asked for and the comparisons check
      // the installed one: VersionGE 6.0 on 6.2 looks up the 6.2 row.
      if (holds && f.halv6) {
        const float tested = kind == 0 ? v : w;
        if (!FileDateCheck(tested)) {
          char stop[256];
          std::snprintf(stop, sizeof stop,
                        "This workstation is not the shipping version of %1.2f. Please install the ship version first.",
                        tested);
          SyntaxStop(stop);
        }
      }
    } else if (ContainsNoCase(token, "SPLevel")) {
      static const char* const kKinds[] = {"IS", "GT", "LT"};
      int kind = -1;
      for (int k = 0; k < 3 && kind < 0; ++k)
        if (ContainsNoCase(token, std::string("SPLevel") + kKinds[k])) kind = k;
      if (kind < 0) SyntaxStop("Unknown condition \"" + token + "\" in line \"" + conditions + "\" in section \"" + section + "\", exiting.");
      int n = 0;
      const std::string format = std::string(negated ? "!" : "") + "SPLevel" + kKinds[kind] + " %d";
      // Unlike Version, an unreadable level is not refused: n stays 0.
      std::sscanf(body.c_str(), format.c_str(), &n);
      const int s = f.servicePackLevel;
      // Only IS, GT and LT exist here; past IS and GT, the kind can only mean s < n.
      const bool fact = kind == 0 ? s == n : kind == 1 ? s > n : s < n;
      holds = negated ? !fact : fact;
      if (!holds) {
        char msg[256];
        if (kind == 0) std::snprintf(msg, sizeof msg, "Setup cannot continue because the Workstation is %s at Service Pack %d", word.c_str(), n);
        else std::snprintf(msg, sizeof msg, "This update does not apply to Workstation Serve Pack %d", n);
        r.conditionMessage = msg;
      }
    } else if (ContainsNoCase(token, "Demo")) holds = check(false, "Setup cannot continue because the Workstation is %s a \"Demo\" version");
    else if (ContainsNoCase(token, "Zeph6")) holds = check(f.zeph6, "Setup cannot continue because the Workstation is %s a \"Zeph 6\" version");
    else if (ContainsNoCase(token, "Zeph5")) holds = check(f.zeph5, "Setup cannot continue because the Workstation is %s a \"Zeph 5\" version");
    else if (ContainsNoCase(token, "Halv6")) holds = check(f.halv6, "Setup cannot continue because the Workstation is %s an \"HALV 6\" version");
    else if (ContainsNoCase(token, "Halv5")) holds = check(f.halv5, "Setup cannot continue because the Workstation is %s an \"HALV 5\" version");
    else SyntaxStop("Unknown condition \"" + token + "\" in line \"" + conditions + "\" in section \"" + section + "\", exiting.");
    // All tokens must hold; the first failure ends evaluation with its message already set.
    if (!holds) return 0;
  }
  return 1;
}

}  // namespace setup
