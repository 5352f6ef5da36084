// The last look at what the main job printed: every PDF under the
// workstation's folders is read back as words, and a page on which two
// words print over each other fails the job, naming both.
#include <cstdio>
#include <string>
#include <vector>

#include "host/printed_words.h"
#include "win/win_kernel.h"

namespace {

// The PDFs under a folder (workstation path, no trailing "\"), depth first;
// false when a folder could not be listed.
bool FindPdfs(const std::string& folder, std::vector<std::string>* out) {
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  std::vector<std::string> folders;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      folders.push_back(folder + "\\" + name);
    else if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".pdf") == 0 ||
                                 name.compare(name.size() - 4, 4, ".PDF") == 0))
      out->push_back(folder + "\\" + name);
  } while (FindNextFileA(find, &found));
  bool listed = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  for (const std::string& f : folders) listed = FindPdfs(f, out) && listed;
  return listed;
}

}  // namespace

// 0 when no page of any PDF the job printed has words over each other.
int CheckPrintedPages() {
  std::vector<std::string> pdfs;
  int rc = 0, pages = 0;
  if (!FindPdfs("C:", &pdfs)) {
    std::fprintf(stderr, "kelt_host: a folder under C:\\ could not be listed; its PDFs are not checked\n");
    rc = 1;
  }
  for (const std::string& pdf : pdfs) {
    std::vector<printed_words::Page> read;
    std::string why;
    if (!printed_words::Read(pdf, &read, &why)) {
      std::fprintf(stderr, "kelt_host: %s: %s\n", pdf.c_str(), why.c_str());
      rc = 1;
      continue;
    }
    pages += int(read.size());
    for (const printed_words::Clash& c : printed_words::Clashes(read)) {
      std::fprintf(stderr, "kelt_host: %s page %d: \"%s\" (%.1f, %.1f to %.1f, %.1f pt) prints over \"%s\" "
                   "(%.1f, %.1f to %.1f, %.1f pt)\n",
                   pdf.c_str(), c.page, c.a.text.c_str(), c.a.left, c.a.top, c.a.right, c.a.bottom,
                   c.b.text.c_str(), c.b.left, c.b.top, c.b.right, c.b.bottom);
      rc = 1;
    }
  }
  std::printf("\nPrinted pages read back: %zu PDF files, %d pages, %s\n", pdfs.size(), pages,
              rc ? "words print over each other (see above)" : "no two words print over each other");
  return rc;
}
