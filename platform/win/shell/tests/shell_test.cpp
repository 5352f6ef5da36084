// Starting programs and waiting for them, opening documents, deleting
// trees, and shell links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing/workstation_root.h"
#include "win/win_shell.h"
#include "win/win_threads.h"

namespace {

using ShellTest = WorkstationRootTest;

// The script records its working folder and its first two arguments, then exits with 3.
TEST_F(ShellTest, AProgramRunsInItsFolderWithMappedArgumentsAndCanBeWaitedFor) {
  WriteHostFile("c/WINDOWS/SYSTEM32/reg.exe", "#!/bin/sh\npwd > ran.txt\necho \"$1|$2\" >> ran.txt\nexit 3\n");
  chmod(Host("c/WINDOWS/SYSTEM32/reg.exe").c_str(), 0755);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // None of these strings holds a variable, so substitution must leave them unchanged.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_DOENVSUBST;
  // A bare name, so it is looked up in lpDirectory.
  info.lpFile = "reg.exe";
  info.lpParameters = "/s \"C:\\Program Files\\a b.dll\"";
  info.lpDirectory = "C:\\WINDOWS\\SYSTEM32";
  info.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExA(&info));
  EXPECT_GT(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
  ASSERT_NE(info.hProcess, nullptr);
  // The wait ends once the waiter thread marks the process as ended.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  CloseReadHandle(info.hProcess);
  const std::string ran = ReadHostFile("c/WINDOWS/SYSTEM32/ran.txt");
  EXPECT_NE(ran.find("/c/WINDOWS/SYSTEM32\n"), std::string::npos) << ran;
  // The quoted parameter stays one argument with its blank, and is mapped to a host path, while
  // `/s` is passed unchanged.
  EXPECT_NE(ran.find("/s|" + Host("c/Program Files/a b.dll")), std::string::npos) << ran;
}

TEST_F(ShellTest, AProgramCopiedUnderAProgramNameCanBeStarted) {
  // Written without any permission to run, as a file expanded or
  // extracted is; its copy named .exe is a program.
  WriteHostFile("c/TEMP/STP1.TMP", "#!/bin/sh\necho started > started.txt\n");
  // Starting the copy depends on CopyFileA giving the .exe copy execute bits, since
  // ShellExecuteExA judges a program only by its mode.
  ASSERT_TRUE(CopyFileA("C:\\TEMP\\STP1.TMP", "C:\\Workstation\\tool.exe", FALSE));
  ASSERT_TRUE(CopyFileA("C:\\TEMP\\STP1.TMP", "C:\\Workstation\\notes.txt", FALSE));
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "C:\\Workstation\\tool.exe";
  info.lpDirectory = "C:\\Workstation";
  ASSERT_TRUE(ShellExecuteExA(&info));
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseReadHandle(info.hProcess);
  EXPECT_EQ(ReadHostFile("c/Workstation/started.txt"), "started\n");
  struct stat st {};
  ASSERT_EQ(stat(Host("c/Workstation/notes.txt").c_str(), &st), 0);
  // The copy named .txt must still have no execute bit at all.
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(ShellTest, DocumentsAreOpenedAndMissingFilesFail) {
  WriteHostFile("c/TEMP/setup.txt", "log");
  // The list is process-wide and persists across tests, so only its growth is checked.
  const size_t before = win::shell::OpenedDocuments().size();
  EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "C:\\TEMP\\setup.txt", nullptr, nullptr, 1)), 32u);
  ASSERT_EQ(win::shell::OpenedDocuments().size(), before + 1);
  EXPECT_EQ(win::shell::OpenedDocuments().back(), "C:\\TEMP\\setup.txt");
  EXPECT_LE(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "C:\\TEMP\\none.txt", nullptr, nullptr, 1)), 32u);
}

TEST_F(ShellTest, ADeleteRemovesWholeTreesButNeverARoot) {
  WriteHostFile("c/TEMP/stp1/bin/a.dll", "a");
  WriteHostFile("c/TEMP/stp1/b.txt", "b");
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  // The list of names ends with an empty name: the written `\0` plus the string literal's own
  // terminator.
  op.pFrom = "C:\\TEMP\\stp1\0";
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  EXPECT_EQ(SHFileOperationA(&op), 0);
  EXPECT_FALSE(HostExists("c/TEMP/stp1"));
  // `C:\` has a full path of three characters, which SHFileOperationA always refuses.
  op.pFrom = "C:\\\0";
  EXPECT_NE(SHFileOperationA(&op), 0);
  EXPECT_TRUE(HostExists("c/TEMP"));
}

TEST_F(ShellTest, AShellLinkIsSavedAndReadBack) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  link->SetPath("C:\\Workstation\\bin\\app.exe");
  link->SetWorkingDirectory("C:\\Workstation\\bin");
  link->SetDescription("App");
  link->SetArguments("-q");
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  char folder[MAX_PATH];
  // Creating the folder here is what lets Save write the link into it.
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_PROGRAMS, TRUE));
  const std::string path = std::string(folder) + "\\App.lnk";
  // Widened byte by byte, which only suits this ASCII path.
  std::u16string wide(path.begin(), path.end());
  EXPECT_EQ(file->Save(wide.c_str(), TRUE), S_OK);
  // The two Releases drop the references held by file and link, which frees the object.
  file->Release();
  link->Release();
  CoUninitialize();
  win::shell::LinkFacts facts;
  ASSERT_TRUE(win::shell::ReadLink(path.c_str(), &facts));
  EXPECT_EQ(facts.path, "C:\\Workstation\\bin\\app.exe");
  EXPECT_EQ(facts.workingDirectory, "C:\\Workstation\\bin");
  EXPECT_EQ(facts.description, "App");
  EXPECT_EQ(facts.arguments, "-q");
  // Without COM set up on the thread nothing is made.
  void* none = nullptr;
  // CoUninitialize brought the thread's count back to zero, so creation fails with a negative
  // HRESULT.
  EXPECT_LT(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &none), 0);
}

}  // namespace
