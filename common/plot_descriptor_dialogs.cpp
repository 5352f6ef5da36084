// The two descriptor dialogs: the scan functions of a descriptor, and the
// saving of a descriptor as a user plot.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/edit_field_helpers.h"
#include "common/library_state.h"
#include "common/plot_descriptor_texts.h"
#include "common/plot_descriptors.h"
#include "framework/framework_dialog.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "win/win_kernel.h"
#include "win/win_resources.h"

namespace {

// Longest name the save dialog takes: it is the edit box's EM_LIMITTEXT and also the length OnSave
// reads back from that box.
constexpr uint16_t kNameLength = 99;

// Each template is added to the library module only when it is not already found there, so later
// calls reuse the first one; both dialog constructors name these ids, so this must run before
// either dialog is shown.
void EnsureTemplates() {
  using namespace win::resources;
  HMODULE module = kelt::lib::ModuleHandle();
  if (!FindDialog(module, PD_DLG_SCAN_FUNCTIONS)) {
    DialogTemplate t;
    t.caption = "Scan Functions";
    t.cx = 408;
    t.cy = 150;
    t.items = {
        {PD_IDC_SF_TEXT, "Static", "", SS_LEFT | WS_VISIBLE, 0, 7, 7, 394, 10},
        {PD_IDC_SF_NAME, "Static", "", SS_LEFT | WS_VISIBLE, 0, 7, 20, 394, 10},
        {PD_IDC_SF_LIST, "ListBox", "", WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, 0,
         7, 34, 394, 109},
    };
    AddDialog(module, PD_DLG_SCAN_FUNCTIONS, t);
  }
  if (!FindDialog(module, PD_DLG_SAVE_USER_PD)) {
    DialogTemplate t;
    t.caption = "Save User Plot Descriptor";
    t.cx = 308;
    t.cy = 60;
    t.items = {
        {PD_IDC_SAVE_GROUP, "Button", "Enter Name of User Plot Descriptor", BS_GROUPBOX | WS_VISIBLE, 0, 7, 3, 230,
         28},
        {PD_IDC_SAVE_NAME, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 14, 14, 216, 12},
        {PD_IDC_SAVE_RECALC, "Button", "Save to all data files in recalc file",
         BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 7, 35, 230, 10},
        {PD_IDC_SAVE_DIRECTORY, "Button", "Save to all data files in directory",
         BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 7, 47, 230, 10},
        {PD_IDC_SAVE, "Button", "Save", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 251, 7, 50, 14},
        {IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 251, 25, 50, 14},
    };
    AddDialog(module, PD_DLG_SAVE_USER_PD, t);
  }
}

// A path argument that may be a work file (whose first field is its path).
std::string PathText(const char* path) { return path ? std::string(path, strnlen(path, MAX_PATH)) : std::string(); }

class CScanFunctionsDlg : public CDialog {
 public:
  // A null text leaves the top line of the dialog empty.
  CScanFunctionsDlg(const STRUCT_PLOT_DESCRIPTOR* pd, const char* text)
      : CDialog(PD_DLG_SCAN_FUNCTIONS), pd_(pd), text_(text ? text : "") {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // With no descriptor the dialog ends at once with 0, before anything is listed.
    if (!pd_) {
      EndDialog(0);
      return TRUE;
    }
    if (!text_.empty()) SetDlgItemText(PD_IDC_SF_TEXT, text_.c_str());
    SetDlgItemText(PD_IDC_SF_NAME, std::string(pd_->name, strnlen(pd_->name, sizeof pd_->name)).c_str());
    // The list depends on the data type: three lines and a blank line for each scan function; for
    // a detector, its index plus one; for any other type, the text of its channel list.
    if (pd_->dataType == PD_TYPE_SCAN_FUNCTIONS) {
      for (int i = 0; i < pd_->scanFuns.count; ++i) {
        const SCAN_FUN_ENTRY& e = pd_->scanFuns.entries[i];
        Add("Scan Function: " + Field(e.name, sizeof e.name) + (pd_->invalid ? "  INVALID" : ""));
        Add("Segments: " + Field(e.segments, sizeof e.segments));
        Add("Long Scan Function: " + Field(e.identity, sizeof e.identity));
        Add(" ");
      }
    } else if (pd_->dataType == PD_TYPE_DETECTOR) {
      Add("Channel = " + std::to_string(pd_->index + 1));
    } else {
      Add(kelt::pd::ChanListText(&pd_->chanList));
    }
    PositionDialog(m_hWnd, ::GetParent(m_hWnd));
    return TRUE;
  }

 private:
  static std::string Field(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }
  void Add(const std::string& line) {
    SendDlgItemMessage(PD_IDC_SF_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }

  const STRUCT_PLOT_DESCRIPTOR* pd_;
  std::string text_;
};

class CSaveUserPDDlg : public CDialog {
 public:
  // The dialog owns pd from construction on. Release frees it on Save, on Cancel and in the
  // destructor, then nulls it so that the later calls free nothing.
  CSaveUserPDDlg(STRUCT_PLOT_DESCRIPTOR* pd, const char* dataPath, const char* recalcPath)
      : CDialog(PD_DLG_SAVE_USER_PD), pd_(pd), dataPath_(PathText(dataPath)), recalcPath_(PathText(recalcPath)) {}
  ~CSaveUserPDDlg() override { Release(); }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Without a descriptor or a data path there is nothing to save into, so the dialog ends with
    // 0; the destructor still frees pd.
    if (!pd_ || dataPath_.empty()) {
      EndDialog(0);
      return TRUE;
    }
    SendDlgItemMessage(PD_IDC_SAVE_NAME, EM_LIMITTEXT, kNameLength);
    SetDlgItemText(PD_IDC_SAVE_NAME, std::string(pd_->name, strnlen(pd_->name, sizeof pd_->name)).c_str());
    // With no recalc path the recalc box is disabled, so recalc_ can only be set when there is a
    // recalc file to save to.
    if (recalcPath_.empty())
      if (CWnd* box = GetDlgItem(PD_IDC_SAVE_RECALC)) box->EnableWindow(FALSE);
    PositionDialog(m_hWnd, ::GetParent(m_hWnd));
    return TRUE;
  }
  // Enter alone saves nothing: "Save" is the only way.
  void OnOK() override {}
  void OnCancel() override {
    Release();
    EndDialog(IDCANCEL);
  }

  // The two boxes exclude each other: checking one clears the other box and its flag, so at most
  // one of recalc_ and directory_ is 1 when Save is pressed.
  void OnRecalc() {
    recalc_ = IsDlgButtonChecked(PD_IDC_SAVE_RECALC) ? 1 : 0;
    directory_ = 0;
    CheckDlgButton(PD_IDC_SAVE_DIRECTORY, BST_UNCHECKED);
  }
  void OnDirectory() {
    directory_ = IsDlgButtonChecked(PD_IDC_SAVE_DIRECTORY) ? 1 : 0;
    recalc_ = 0;
    CheckDlgButton(PD_IDC_SAVE_RECALC, BST_UNCHECKED);
  }
  // The target is chosen in order: the files of the recalc list, then the folder holding the data
  // file, and otherwise the data file alone.
  void OnSave() {
    if (pd_) {
      char name[PD_NAME_SIZE * 2] = "";
      HandleKillEditString(this, PD_IDC_SAVE_NAME, kNameLength, name);
      // An empty name keeps the descriptor's own name. A typed name replaces it, cut so that
      // pd_->name still ends in a zero.
      if (name[0]) {
        std::memset(pd_->name, 0, sizeof pd_->name);
        std::memcpy(pd_->name, name, strnlen(name, sizeof pd_->name - 1));
      }
      if (recalc_) PD_SaveUserPD_RecalcFile(recalcPath_.c_str(), pd_);
      else if (directory_) SaveIntoFolder();
      else PD_SaveUserPD_DataFile(dataPath_.c_str(), pd_);
    }
    Release();
    EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()

 private:
  void Release() {
    PD_FreePD(pd_);
    pd_ = nullptr;
  }
  // A folder that cannot be listed is said so: saved in none of its runs,
  // never as if it held none.
  void SaveIntoFolder() {
    // Only a negative result, the one for a folder that cannot be listed, shows a message; 0 and 1
    // return quietly.
    if (PD_SaveUserPD_DirectoryEx(dataPath_.c_str(), pd_) >= 0) return;
    char drive[MAX_PATH] = "", dir[MAX_PATH] = "";
    _splitpath(dataPath_.c_str(), drive, dir, nullptr, nullptr);
    const std::string text = std::string("The folder ") + drive + dir +
                             " could not be listed.\nThe plot was saved in none of its data files.";
    ::MessageBoxA(m_hWnd, text.c_str(), "Save User Plot", MB_OK | MB_ICONWARNING);
  }

  STRUCT_PLOT_DESCRIPTOR* pd_;
  std::string dataPath_;
  std::string recalcPath_;
  int16_t recalc_ = 0;
  int16_t directory_ = 0;
};

BEGIN_MESSAGE_MAP(CSaveUserPDDlg, CDialog)
ON_BN_CLICKED(PD_IDC_SAVE_RECALC, OnRecalc)
ON_BN_CLICKED(PD_IDC_SAVE_DIRECTORY, OnDirectory)
ON_BN_CLICKED(PD_IDC_SAVE, OnSave)
END_MESSAGE_MAP()

}  // namespace

// Any exception from building or showing the dialog is swallowed, so a caller never sees one.
void PD_Dlg_ScanFunctions(const STRUCT_PLOT_DESCRIPTOR* pd, const char* text) {
  try {
    EnsureTemplates();
    CScanFunctionsDlg dlg(pd, text);
    dlg.DoModal();
  } catch (...) {
  }
}

void PD_Dlg_SaveUserPD(STRUCT_PLOT_DESCRIPTOR* pd, const char* dataFilePath, const char* recalcPath) {
  bool handed = false;  // from then on the dialog frees pd
  try {
    EnsureTemplates();
    // Until the dialog exists this function still owns pd, and an exception thrown by
    // EnsureTemplates or the constructor frees it below. After that point the dialog's destructor
    // frees it.
    CSaveUserPDDlg dlg(pd, dataFilePath, recalcPath);
    handed = true;
    dlg.DoModal();
  } catch (...) {
    if (!handed) PD_FreePD(pd);
  }
}
