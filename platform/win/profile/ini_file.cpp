// Ini text files as line lists: parse, look up, edit, replace atomically.
#include "ini_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "win_durable.h"
#include "win_faults.h"
#include "win_file_door.h"
#include "win_file_replace.h"

namespace win::ini {
namespace {

enum class Kind { Blank, Comment, Header, Entry };

struct Parsed {
  Kind kind = Kind::Blank;
  std::string_view name;   // section name or key
  std::string_view value;  // entries with '=' only
  bool hasValue = false;
};

Parsed Parse(std::string_view text) {
  Parsed p;
  std::string_view t = Trim(text);
  if (t.empty()) return p;
  if (t[0] == ';') {
    p.kind = Kind::Comment;
    return p;
  }
  if (t[0] == '[') {
    p.kind = Kind::Header;
    // The name runs to the header's last ']': the writer puts one after
    // the name, so a name holding "[" and "]" reads back as written.
    std::string_view rest = t.substr(1);
    size_t close = rest.rfind(']');
    p.name = Trim(close == std::string_view::npos ? rest : rest.substr(0, close));
    return p;
  }
  p.kind = Kind::Entry;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    p.name = t;
  } else {
    p.name = Trim(t.substr(0, eq));
    p.value = Trim(t.substr(eq + 1));
    p.hasValue = true;
  }
  return p;
}

// The header line of a section, as Parse reads it back.
std::string HeaderFor(std::string_view section) { return "[" + std::string(Trim(section)) + "]"; }

}  // namespace

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string FolderOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

namespace {
int OpenFolder(const std::string& folder) { return win::door::OpenFolder(folder); }
}  // namespace

FolderWriteLock::FolderWriteLock(const std::string& hostPath, bool makeFolder) {
  const std::string folder = FolderOf(hostPath);
  fd_ = OpenFolder(folder);
  // Made only when the open says it is missing: the edits of a folder that
  // is there cost no more than the open.
  if (fd_ < 0 && errno == ENOENT && makeFolder) {
    win::faults::FileCall();
    if (win::durable::MakeFolder(folder) || errno == EEXIST) fd_ = OpenFolder(folder);
  }
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    close(fd_);
    fd_ = -1;
    errno = saved;
    return;
  }
}

FolderWriteLock::~FolderWriteLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the claim
}

bool IniFile::Load(const std::string& hostPath) {
  lines_.clear();
  form_ = win::edited::Form::Plain;
  failure_ = Failure::None;
  why_.clear();
  // Through the door: a link out of the root, a FIFO or a device is no
  // file (never read, never waited on); a write then replaces the name.
  int fd = win::door::OpenFile(hostPath, O_RDONLY);
  if (fd < 0) {
    failure_ = errno == ENOENT || errno == ENOTDIR ? Failure::NoFile : Failure::Unreadable;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    failure_ = Failure::Unreadable;
    return false;
  }
  // Read into room for the size the file has and a byte more: once that
  // size is in, a short read is the end, and a file read whole at every
  // registry or profile call takes one read rather than two.
  const size_t size = static_cast<size_t>(st.st_size);
  std::string data;
  size_t have = 0, want = size + 1;
  for (;;) {
    data.resize(have + want);
    const ssize_t n = read(fd, data.data() + have, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A failed read is not the end of the file: half a file read as the
      // whole would lose every value after the failure.
      close(fd);
      failure_ = Failure::Unreadable;
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < want && have >= size) break;
    want = 65536;
  }
  data.resize(have);
  close(fd);
  return LoadBytes(data);
}

bool IniFile::LoadBytes(std::string_view data) {
  win::edited::Text text;
  failure_ = Failure::None;
  why_.clear();
  if (!win::edited::Decode(data, &text, &why_)) {
    // Read as empty, a write would put 8-bit lines after what the user
    // wrote; refused, nothing is written over it.
    lines_.clear();
    form_ = win::edited::Form::Plain;
    failure_ = Failure::NotText;
    return false;
  }
  lines_ = std::move(text.lines);
  form_ = text.form;
  return true;
}

std::string IniFile::Text() const { return win::edited::Encode(form_, lines_); }

bool IniFile::Save(const std::string& hostPath) const { return SaveText(hostPath, Text()); }

// Through the one door: a read-only file is refused (last error access
// denied), and the file holds the old or the whole new text.
bool IniFile::SaveText(const std::string& hostPath, const std::string& data) const {
  return win::files::ReplaceHostFileContents(hostPath, data.data(), data.size()) == ERROR_SUCCESS;
}

std::vector<IniFile::Range> IniFile::FindSections(std::string_view section) const {
  std::vector<Range> out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // Only a header starts with '[' (after blanks): the other lines, long
    // values among them, need no parsing here.
    const std::string_view text = lines_[i].text;
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos || text[first] != '[') continue;
    Parsed p = Parse(text);
    if (p.kind != Kind::Header) continue;
    if (!out.empty() && out.back().end == lines_.size()) out.back().end = i;
    if (SameName(p.name, Trim(section))) out.push_back({i, lines_.size()});
  }
  return out;
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> out;
  for (const auto& l : lines_) {
    Parsed p = Parse(l.text);
    if (p.kind == Kind::Header) out.emplace_back(p.name);
  }
  return out;
}

bool IniFile::HasSection(std::string_view section) const { return !FindSections(section).empty(); }

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
  std::vector<std::string> out;
  auto ranges = FindSections(section);
  if (ranges.empty()) return out;
  for (size_t i = ranges[0].header + 1; i < ranges[0].end; ++i) {
    Parsed p = Parse(lines_[i].text);
    if (p.kind == Kind::Entry && !p.name.empty()) out.emplace_back(p.name);
  }
  return out;
}

bool IniFile::Get(std::string_view section, std::string_view key, std::string* value) const {
  auto ranges = FindSections(section);
  if (ranges.empty()) return false;
  for (size_t i = ranges[0].header + 1; i < ranges[0].end; ++i) {
    Parsed p = Parse(lines_[i].text);
    if (p.kind == Kind::Entry && SameName(p.name, Trim(key))) {
      if (!p.hasValue) return false;
      value->assign(p.value);
      return true;
    }
  }
  return false;
}

std::vector<std::string> IniFile::SectionEntries(std::string_view section) const {
  std::vector<std::string> out;
  auto ranges = FindSections(section);
  if (ranges.empty()) return out;
  for (size_t i = ranges[0].header + 1; i < ranges[0].end; ++i) {
    Parsed p = Parse(lines_[i].text);
    if (p.kind != Kind::Entry) continue;
    std::string e(p.name);
    if (p.hasValue) {
      e += '=';
      e += p.value;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::string> IniFile::SectionLines(std::string_view section) const {
  std::vector<std::string> out;
  auto ranges = FindSections(section);
  if (ranges.empty()) return out;
  const size_t end = InsertPointAtEnd(ranges[0]);
  for (size_t i = ranges[0].header + 1; i < end; ++i) out.push_back(lines_[i].text);
  return out;
}

std::string IniFile::DefaultEol() const {
  if (!lines_.empty() && !lines_[0].eol.empty()) return lines_[0].eol;
  return "\r\n";
}

void IniFile::AppendLine(std::string text) {
  std::string eol = DefaultEol();
  if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol;
  lines_.push_back({std::move(text), eol, {}});
}

size_t IniFile::InsertPointAtEnd(const Range& r) const {
  size_t at = r.header + 1;
  for (size_t i = r.header + 1; i < r.end; ++i) {
    if (Parse(lines_[i].text).kind != Kind::Blank) at = i + 1;
  }
  return at;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string entry = std::string(Trim(key)) + "=" + std::string(value);
  auto ranges = FindSections(section);
  if (ranges.empty()) {
    if (!lines_.empty() && Parse(lines_.back().text).kind != Kind::Blank) AppendLine("");
    AppendLine(HeaderFor(section));
    AppendLine(std::move(entry));
    return;
  }
  const Range& r = ranges[0];
  for (size_t i = r.header + 1; i < r.end; ++i) {
    Parsed p = Parse(lines_[i].text);
    if (p.kind == Kind::Entry && SameName(p.name, Trim(key))) {
      // Keep the key as the file spells it.
      lines_[i].text = std::string(p.name) + "=" + std::string(value);
      return;
    }
  }
  size_t at = InsertPointAtEnd(r);
  std::string eol = DefaultEol();
  if (at == lines_.size()) {
    AppendLine(std::move(entry));
  } else {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(entry), eol, {}});
  }
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  auto ranges = FindSections(section);
  if (ranges.empty()) return;
  const Range& r = ranges[0];
  for (size_t i = r.end; i-- > r.header + 1;) {
    Parsed p = Parse(lines_[i].text);
    if (p.kind == Kind::Entry && SameName(p.name, Trim(key)))
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void IniFile::DeleteSection(std::string_view section) {
  auto ranges = FindSections(section);
  for (size_t k = ranges.size(); k-- > 0;) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(ranges[k].header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(ranges[k].end));
  }
}

void IniFile::ReplaceSection(std::string_view section, const std::vector<std::string>& body) {
  auto ranges = FindSections(section);
  if (ranges.empty()) {
    if (!lines_.empty() && Parse(lines_.back().text).kind != Kind::Blank) AppendLine("");
    AppendLine(HeaderFor(section));
    for (const auto& b : body) AppendLine(b);
    return;
  }
  const Range& r = ranges[0];
  // Blank lines that separate it from the next section stay.
  size_t bodyEnd = InsertPointAtEnd(r);
  std::string eol = DefaultEol();
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r.header + 1),
               lines_.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
  if (lines_[r.header].eol.empty()) lines_[r.header].eol = eol;
  std::vector<Line> add;
  for (const auto& b : body) add.push_back({b, eol, {}});
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(r.header + 1), add.begin(), add.end());
}

}  // namespace win::ini
