// LB_DIR and CB_DIR list the workstation root's real entries.
#include "controls_test_support.h"
#include "win_faults.h"

namespace {
class DirectoryListingTest : public ControlParentTest {};
}  // namespace

// WriteHostFile paths under "c/" appear as drive C: to the listing.
TEST_F(DirectoryListingTest, ListBoxAndComboListFilesFoldersAndDrives) {
  WriteHostFile("c/MONITOR/b.log", "x");
  WriteHostFile("c/MONITOR/a.log", "x");
  WriteHostFile("c/MONITOR/notes.txt", "x");
  WriteHostFile("c/MONITOR/OLD/x.log", "x");
  HWND list = Child("ListBox", LBS_SORT, 0, 0, 200, 200, 1);
  // DDL_READWRITE lists plain files only, so the folder OLD is left out. The result is the index
  // the last added entry got in the sorted list.
  EXPECT_EQ(SendMessageA(list, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>("C:\\MONITOR\\*.log")), 1);
  EXPECT_EQ(win::script::ListItems(parent, 1), (std::vector<std::string>{"a.log", "b.log"}));
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // "[..]" still appears because folders are handled before ".." is skipped; only "." is dropped.
  SendMessageA(list, LB_DIR, DDL_DIRECTORY | DDL_DRIVES, reinterpret_cast<LPARAM>("C:\\MONITOR\\*.*"));
  auto items = win::script::ListItems(parent, 1);
  EXPECT_NE(std::find(items.begin(), items.end(), "[OLD]"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "[..]"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "[-c-]"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "notes.txt"), items.end());
  // A missing folder without DDL_DRIVES gives -1, which is LB_ERR.
  EXPECT_EQ(SendMessageA(list, LB_DIR, 0, reinterpret_cast<LPARAM>("C:\\NOWHERE\\*.*")), LB_ERR);
  // A null pattern is rejected before any search.
  EXPECT_EQ(SendMessageA(list, LB_DIR, 0, 0), LB_ERR);
  HWND combo = Child("ComboBox", CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 200, 200, 2);
  // The upper-case pattern still matches notes.txt, and 0 is its index as the only entry.
  EXPECT_EQ(SendMessageA(combo, CB_DIR, 0, reinterpret_cast<LPARAM>("C:\\MONITOR\\*.TXT")), 0);
  EXPECT_EQ(win::script::ListItems(parent, 2), (std::vector<std::string>{"notes.txt"}));
}

// A folder that cannot be listed gives LB_ERR, never an empty listing (nor
// the drives alone). The listing fails by a plan: permissions do not stop
// the superuser.
TEST_F(DirectoryListingTest, AFolderThatCannotBeListedIsAnError) {
  WriteHostFile("c/MONITOR/a.log", "x");
  HWND list = Child("ListBox", LBS_SORT, 0, 0, 200, 200, 1);
  // The second kind checks that DDL_DRIVES does not turn a failed listing into a listing of drives
  // alone.
  for (const UINT kinds : {UINT{DDL_READWRITE}, UINT{DDL_DIRECTORY | DDL_DRIVES}}) {
    SCOPED_TRACE(kinds);
    win::faults::PlanListingFailure(1);
    const LRESULT r = SendMessageA(list, LB_DIR, kinds, reinterpret_cast<LPARAM>("C:\\MONITOR\\*.*"));
    // Cleared right away so that later listings in this and other tests are not affected.
    win::faults::PlanListingFailure(0);
    EXPECT_EQ(r, LB_ERR);
    EXPECT_TRUE(win::script::ListItems(parent, 1).empty());
  }
}
