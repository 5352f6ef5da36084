// The general open and save-as dialogs.
#include "reportpages/file_selection_dialogs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/data_file_utils.h"
#include "common/last_files.h"
#include "common/library_state.h"
#include "common/mass_lists.h"
#include "common/results_access.h"
#include "common/results_facts.h"
#include "common/work_file.h"
#include "fandor/list_file_checks.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "reportpages/msr_functions.h"
#include "ulbrec32/file_paths.h"
#include "win/win_commdlg.h"
#include "win/win_crt.h"
#include "win/win_resources.h"
#include "win/win_user.h"

// Registers CKEFileDialog with the framework's run-time class information as a kind of
// CFileDialog.
IMPLEMENT_DYNAMIC(CKEFileDialog, CFileDialog)

namespace {

// One filter text keyed by a string id. AddStrings registers it under that id, and FileKindFilter
// returns it as it stands.
struct FilterText {
  int id;
  const char* text;
};
// Each text alternates descriptions and patterns, separated by "|" and ending with "|". Prepare
// takes that last character as the separator, so the trailing "|" must stay.
const FilterText kFilters[] = {
    {500, "MS Files (*.MS )|*.MS|All Files (*.*)|*.*|"},
    {502, "Data Files (*.KMS, *.XMS, *.RUN, *.MS)|*.KMS;*.XMS;*.RUN;*.MS|XMS Files (*.XMS)|*.XMS|KMS Files "
          "(*.KMS)|*.KMS|MS Files (*.MS)|*.MS|RUN Files (*.RUN)|*.RUN|All Files (*.*)|*.*|"},
    {504, "MSP Files (*.MSP )|*.MSP|All Files (*.*)|*.*|"},
    {506, "DB* Files (*.DB* )|*.DB*|All Files (*.*)|*.*|"},
    {507, "Text Files (*.TXT )|*.TXT|All Files (*.*)|*.*|"},
    {508, "MSR Files (*.MSR )|*.MSR|All Files (*.*)|*.*|"},
    {509, "MTH Files (*.MTH )|*.MTH|All Files (*.*)|*.*|"},
    {510, "?MS Files (*.?MS )|*.?MS|XMS Files (*.XMS )|*.XMS|KMS Files (*.KMS )|*.KMS|MS Files (*.MS )|*.MS|All "
          "Files (*.*)|*.*|"},
    {511, "?MS Files (*.?MS )|*.?MS|XMS Files (*.XMS )|*.XMS|KMS Files (*.KMS )|*.KMS|All Files (*.*)|*.*|"},
    {512, "CSV Files (*.CSV)  (Regional List Separator)|*.CSV|TXT Files (*.TXT)  (Tab delimited)|*.TXT|PRN Files "
          "(*.PRN)  (Space delimited)|*.PRN|All Files (*.*)|*.*|"},
    {513, "PRN Files (*.PRN)  (Space delimited)|*.PRN|TXT Files (*.TXT)  (Tab delimited)|*.TXT|CSV Files (*.CSV)  "
          "(Regional List Separator)|*.CSV|All Files (*.*)|*.*|"},
    {514, "TXT Files (*.TXT)  (Tab delimited)|*.TXT|CSV Files (*.CSV)  (Regional List Separator)|*.CSV|PRN Files "
          "(*.PRN)  (Space delimited)|*.PRN|All Files (*.*)|*.*|"},
    {515, "MSL Files (*.MSL )|*.MSL|All Files (*.*)|*.*|"},
    {516, "MSP Files (*.MSP )|*.MSP|MSL Files (*.MSL )|*.MSL|All Files (*.*)|*.*|"},
    {517, "XMS Files (*.XMS )|*.XMS|KMS Files (*.KMS )|*.KMS|All Files (*.*)|*.*|"},
    {518, "KMS Files (*.KMS )|*.KMS|XMS Files (*.XMS )|*.XMS|All Files (*.*)|*.*|"},
    {519, "RCL Files (*.RCL )|*.RCL|All Files (*.*)|*.*|"},
    {520, "BMP Files (*.BMP )|*.BMP|All Files (*.*)|*.*|"},
    {521, "BMP Files (*.BMP )|*.BMP|WMF Files (*.WMF )|*.WMF|All Files (*.*)|*.*|"},
    {522, "BIN Files (*.BIN )|*.BIN|All Files (*.*)|*.*|"},
};

// The open and save-as filter ids and titles of one file kind.
struct KindRow {
  int16_t kind;
  int open;
  const char* openTitle;
  int save;  // 0: cannot be saved
  const char* saveTitle;
};
// Kind 14 opens with filter 511 but saves with 517, which lists XMS first. The save-as path
// switches to 518, which lists KMS first, when the given path ends in ".kms".
const KindRow kKinds[] = {
    {1, 500, "Select MS Tolmar File", 0, nullptr},
    {3, 502, "Select Workstation File", 0, nullptr},
    {5, 504, "Select Spectrum List (MSP) File", 504, "Create Spectrum List (MSP) File"},
    {7, 506, "Select NIST Library File", 0, nullptr},
    {8, 507, "Select Text File", 507, "Create Text File"},
    {9, 506, "Select NIST Top Directory", 0, nullptr},
    {10, 506, "Select NIST Sub Directory", 0, nullptr},
    {11, 508, "Select Reports File", 508, "Create Reports File"},
    {12, 509, "Select Methods File", 509, "Create Method File"},
    {13, 510, "Select Data File", 0, nullptr},
    {14, 511, "Select Data File", 517, "Create Data File"},
    {15, 512, "Select ASCII File", 512, "Create ASCII File"},
    {16, 513, "Select ASCII File", 513, "Create ASCII File"},
    {17, 514, "Select ASCII File", 514, "Create ASCII File"},
    {18, 515, "Select Spectrum List (MSL) Library", 515, "Create Spectrum List (MSL) Library"},
    {19, 511, "Select Data File", 0, nullptr},
    {20, 502, "Select Workstation File", 516, "Create Spectrum List"},
    {21, 502, "Select Workstation File", 519, "Create Recalc File"},
    {22, 520, "Select Bitmap File", 520, "Create Bitmap File"},
    {23, 521, "Select Bitmap or Picture File", 521, "Create Bitmap or Picture File"},
    {24, 522, "Select BIN File", 0, nullptr},
};
// The row for any kind that is not in kKinds: the workstation open filter and no save form, so
// save-as returns 0 for such a kind.
const KindRow kOther = {0, 502, "Select Workstation File", 0, nullptr};

// A linear search in which the first matching row wins.
const KindRow& Row(int16_t kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return r;
  return kOther;
}

// Makes every filter id loadable by Prepare's LoadStringA. An id already present in the module is
// left as found, so that text is used instead of the kFilters one.
void AddStrings() {
  const HMODULE module = kelt::lib::ModuleHandle();
  for (const FilterText& f : kFilters)
    if (!win::resources::FindString(module, static_cast<UINT>(f.id))) win::resources::AddString(module, static_cast<UINT>(f.id), f.text);
}

// A case-insensitive suffix test. A tail longer than s gives false rather than reading before the
// string.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && _stricmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string Lower(std::string s) {
  // Casting to unsigned char first keeps tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Copies into a 260-byte buffer; false when it does not fit.
bool Put(char* to, const std::string& from) {
  // Allows 259 characters plus the terminator. On false the destination is left as it was.
  if (from.size() > 259) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

// Reads at most 260 bytes, so an unterminated slot is not read past its end. Null gives an empty
// string.
std::string Bounded(const char* s) { return s ? std::string(s, strnlen(s, 260)) : std::string(); }

// The per-call work block: initial folder, file name, file title, filter,
// default extension and title.
#pragma pack(push, 1)
struct WorkBlock {
  // The dialog's initial folder. The dialog points into this block, so the block is freed only
  // after DoModal returns.
  char folder[260];
  char file[260];
  char fileTitle[260];
  // Holds the "|" form produced by Prepare. LoadStringA is given one byte less than the buffer.
  char filter[260];
  // Three characters plus a zero. "MSP Files (*.MSP )" gives "MSP", "MS Files (*.MS )" gives "MS
  // ".
  char defExt[4];
  char title[70];
};
#pragma pack(pop)

// Loads the filter text, cuts the save-as form at "All" and takes the
// default extension from after the first point. The text keeps its "|"
// separators (the framework's file dialog takes that form).
bool Prepare(WorkBlock* w, int filterId, bool saveAs) {
  // LoadStringA returns 0 for an id the module lacks, and then the calling dialog returns 0
  // without opening.
  if (LoadStringA(kelt::lib::ModuleHandle(), static_cast<UINT>(filterId), w->filter, sizeof w->filter - 1) <= 0)
    return false;
  std::string f = w->filter;
  if (f.empty()) return false;
  // Every occurrence of the text's last character becomes "|". With the kFilters texts that
  // character already is "|".
  const char separator = f.back();
  for (char& c : f)
    if (c == separator) c = '|';
  // Cutting at "All" drops "All Files (*.*)|*.*|", so the save-as list offers only the kind's own
  // types. Filter 504 becomes "MSP Files (*.MSP )|*.MSP|".
  if (saveAs) {
    const size_t all = f.find("All");
    if (all != std::string::npos) f = f.substr(0, all);
  }
  Put(w->filter, f);
  // The default extension is the three characters after the first point, which lies in the first
  // description: "Data Files (*.KMS, ..." gives "KMS". Without a point, defExt is left empty.
  const size_t dot = f.find('.');
  std::string ext = dot == std::string::npos ? std::string() : f.substr(dot + 1, 3);
  while (ext.size() < 3 && dot != std::string::npos) ext += ' ';
  std::memcpy(w->defExt, ext.c_str(), ext.size() < 3 ? ext.size() : 3);
  w->defExt[3] = 0;
  return true;
}

// The extension as SplitFilePath gives it, with its point, as the comparisons with ".kms" and
// ".bmp" rely on. A path over 259 characters gives an empty extension.
std::string ExtensionOf(const std::string& path) {
  char folder[260], name[260], ext[260];
  if (path.size() > 259) return {};
  SplitFilePath(path.c_str(), folder, name, ext);
  return ext;
}

bool Ask(HWND parent, const char* text, const char* caption) {
  // True only for Yes.
  return MessageBoxA(parent, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// A file whose kind could not be read is said so, never one of another kind.
void Unread(const char* file, const char** question, const char** caption) {
  *question = "The file could not be read.\n\rDo you want to select another file?";
  *caption = file;
}

// Whether the chosen file suits the kind; a refusal asks whether to choose
// again (*again).
bool Accept(HWND parent, int16_t kind, const char* file, bool* again) {
  *again = false;
  const char* question = nullptr;
  const char* caption = "Wrong File";
  // Kinds without a case here are accepted unchecked.
  switch (kind) {
    case 3:
    case 13:
    case 14:
    case 19: {
      STRUCT_WORK_FILE* wf = nullptr;
      // A data file that could not be read is said so, never "not a Data File".
      if (MakeWorkFileStructRead(file, 0, &wf) < 0) {
        Unread(file, &question, &caption);
        break;
      }
      bool ok = false;
      if (wf) {
        // The work file's flags decide suitability. Kind 3 needs a direct header or sections, kind
        // 13 a direct header, centroid or profile, and kinds 14 and 19 centroid data.
        const bool f1 = wf->directHeader != 0, f2 = wf->sectioned != 0, f3 = wf->centroid != 0, f4 = wf->profile != 0;
        switch (kind) {
          case 3: ok = f1 || f2; break;
          case 13: ok = f1 || f3 || f4; break;
          case 19: ok = f3; break;
          default: ok = f3; break;
        }
        if (kind == 14 && ok) {
          uint8_t header[2700] = {};
          RPTS_ReadResultsFromFile(file, header, 1);
          // Results there that could not be read are not said to be missing.
          const int results = kelt::results::CurrentResultsState(file);
          if (results != 1) {
            // Freed here because this early return skips the free below.
            FreeWorkFileStruct(wf);
            *again = Ask(parent, "Do you want to select another file?",
                         results < 0 ? "The file's results could not be read." : "No current results.");
            return false;
          }
        }
        // Only an accepted centroid or profile file moves the "run" default folder.
        if (ok && (f3 || f4)) SetDefaultFolderForType(file, "run");
        FreeWorkFileStruct(wf);
      }
      if (ok) return true;
      // Also reached when the read succeeded but gave no work file. That case counts as the wrong
      // kind, not as unreadable.
      question = kind == 14 ? "This is not a KMS Centroid Data File.\n\rDo you want to select another file?"
                            : "This is not a Data File.\n\rDo you want to select another file?";
      break;
    }
    case 12: {
      // A positive value is a methods file, a negative value an unreadable file, and zero another
      // kind.
      const int32_t method = KELT_MethodFileTypeThere(file);
      if (method > 0) {
        SetDefaultFolderForType(file, "mth");
        return true;
      }
      if (method < 0) Unread(file, &question, &caption);
      else question = "This is not a Methods File.\n\rDo you want to select another file?";
      break;
    }
    case 5:
    case 18: {
      // A list that could not be read is said so, never "not a Spectrum List".
      const int32_t list = CheckSpectrumListFileEx(file);
      // The MSP format is checked only for a file that is a spectrum list.
      const int32_t msp = list > 0 ? CheckMSPFormatEx(file) : 0;
      if (list < 0 || msp < 0) {
        Unread(file, &question, &caption);
        break;
      }
      // Kind 5 needs the MSP format and kind 18 needs it absent. A list with msp 1 suits 5 and is
      // refused for 18.
      if (list > 0 && (kind == 5) == (msp > 0)) return true;
      question = kind == 5 ? "This is not a Spectrum List (MSP) File.\n\rDo you want to select another file?"
                           : "This is not a Spectrum List (MSL) Library.\n\rDo you want to select another file?";
      break;
    }
    case 11: {
      const int32_t reports = MSR_IsValidFileEx(file);
      if (reports > 0) return true;
      if (reports < 0) Unread(file, &question, &caption);
      else question = "This is not a Reports File.\n\rDo you want to select another file?";
      break;
    }
    default: return true;
  }
  *again = Ask(parent, question, caption);
  return false;
}

// The slot a kind starts from (open dialog), empty when none.
std::string OpenSlot(int16_t kind) {
  const STRUCT_LAST_FILES* l = KELT_GetKeltLastFiles();
  // A slot is used only when it has a terminator within 260 bytes and names an existing file.
  // Otherwise the dialog starts from the folder alone.
  auto exists = [](const char* p) { return p[0] && std::memchr(p, 0, 260) && FileExists(p) ? Bounded(p) : std::string(); };
  switch (kind) {
    case 5: return exists(l->mspFiles[0]);
    case 7: return exists(l->libraryFiles[0]);
    case 8: return exists(l->textFile);
    case 11: return exists(l->reportsFiles[0]);
    case 12: return exists(l->methodFile);
    case 14:
    case 19: return exists(l->dataFile);
    case 15: return exists(l->csvFile);
    case 16: return exists(l->prnFile);
    case 17: return exists(l->txtFile);
    case 18: return exists(l->mslFiles[0]);
    case 22: return exists(l->bmpFile);
    case 23: {
      const std::string b = exists(l->bmpFile);
      // The picture kind prefers the bitmap slot and falls back to the metafile slot.
      return b.empty() ? exists(l->wmfFile) : b;
    }
    default: return {};
  }
}

// Records an accepted opened path. Reports, MSP and MSL paths go through the KELT_AddLast
// functions, the rest overwrite one slot. Kinds 15 to 17 and 23 store only into the slot matching
// the extension, so a CSV picked under kind 16 leaves the PRN slot alone.
void StoreOpened(int16_t kind, const std::string& path) {
  STRUCT_LAST_FILES* l = KELT_GetKeltLastFiles();
  const std::string ext = Lower(ExtensionOf(path));
  switch (kind) {
    case 11: KELT_AddLastFile(path.c_str()); break;
    case 5: KELT_AddLastMSPFile(path.c_str()); break;
    case 18: KELT_AddLastMSLFile(path.c_str()); break;
    case 7: Put(l->libraryFiles[0], path); break;
    case 8: Put(l->textFile, path); break;
    case 12: Put(l->methodFile, path); break;
    case 14: Put(l->dataFile, path); break;
    case 22: Put(l->bmpFile, path); break;
    case 23:
      if (ext == ".bmp") Put(l->bmpFile, path);
      else if (ext == ".wmf") Put(l->wmfFile, path);
      break;
    case 15:
      if (ext == ".csv") Put(l->csvFile, path);
      break;
    case 16:
      if (ext == ".prn") Put(l->prnFile, path);
      break;
    case 17:
      if (ext == ".txt") Put(l->txtFile, path);
      break;
    default: break;
  }
}

// Like StoreOpened, but reports, MSP and MSL paths overwrite slot 0 directly, and kind 20 chooses
// the MSP or MSL slot by extension.
void StoreSaved(int16_t kind, const std::string& path) {
  STRUCT_LAST_FILES* l = KELT_GetKeltLastFiles();
  const std::string ext = Lower(ExtensionOf(path));
  switch (kind) {
    case 5: Put(l->mspFiles[0], path); break;
    case 18: Put(l->mslFiles[0], path); break;
    case 11: Put(l->reportsFiles[0], path); break;
    case 20:
      if (ext == ".msp") Put(l->mspFiles[0], path);
      else if (ext == ".msl") Put(l->mslFiles[0], path);
      break;
    case 8: Put(l->textFile, path); break;
    case 12: Put(l->methodFile, path); break;
    case 14: Put(l->dataFile, path); break;
    case 22: Put(l->bmpFile, path); break;
    case 23:
    case 15:
    case 16:
    case 17: StoreOpened(kind, path); break;
    default: break;
  }
}

// Unlike OpenSlot, a slot here need not name an existing file, since save-as proposes a new name.
// Kind 23 is the exception and checks existence. Kind 20 uses the MSP slot whenever it is
// non-empty.
std::string SaveSlot(int16_t kind) {
  const STRUCT_LAST_FILES* l = KELT_GetKeltLastFiles();
  auto b = [](const char* p) { return Bounded(p); };
  switch (kind) {
    case 5: return b(l->mspFiles[0]);
    case 18: return b(l->mslFiles[0]);
    case 11: return b(l->reportsFiles[0]);
    case 20: return l->mspFiles[0][0] ? b(l->mspFiles[0]) : b(l->mslFiles[0]);
    case 8: return b(l->textFile);
    case 12: return b(l->methodFile);
    case 14: return b(l->dataFile);
    case 15: return b(l->csvFile);
    case 16: return b(l->prnFile);
    case 17: return b(l->txtFile);
    case 22: return b(l->bmpFile);
    case 23: {
      if (l->bmpFile[0] && FileExists(l->bmpFile)) return b(l->bmpFile);
      if (l->wmfFile[0] && FileExists(l->wmfFile)) return b(l->wmfFile);
      return {};
    }
    default: return {};
  }
}

}  // namespace

CKEFileDialog::CKEFileDialog(LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* parent)
    : CFileDialog(FALSE, defExt, fileName, flags, filter, parent) {}

CKEFileDialog::~CKEFileDialog() = default;

void CKEFileDialog::OnTypeChange() {
  // The window's parent is the common dialog that holds cmb1, the type list, and edt1, the name
  // box.
  HWND common = ::GetParent(m_hWnd);
  HWND types = ::GetDlgItem(common, cmb1);
  const LRESULT sel = ::SendMessageA(types, CB_GETCURSEL, 0, 0);
  char text[260] = {};
  // Gives up on no selection or on text too long for the buffer.
  if (sel < 0 || ::SendMessageA(types, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) >= 260) return;
  ::SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  // The type's extension is the text after its last point, cut to three characters: "TXT Files
  // (*.TXT)  (Tab delimited)" gives "TXT".
  const char* dot = std::strrchr(text, '.');
  if (!dot) return;
  std::memset(m_Extension, 0, sizeof m_Extension);
  std::memcpy(m_Extension, dot + 1, strnlen(dot + 1, 3));
  SetDefExt(m_Extension);
  char typed[260] = {};
  ::GetDlgItemTextA(common, edt1, typed, sizeof typed);
  // An empty name box is left alone.
  if (!typed[0]) return;
  char folder[260], name[260], ext[260];
  SplitFilePath(typed, folder, name, ext);
  // The typed folder and base name with the new extension: "run1.csv" becomes "run1.PRN" after
  // picking the PRN type. A result over 259 characters leaves the box unchanged.
  const std::string renamed = std::string(folder) + name + "." + m_Extension;
  if (renamed.size() < 260) ::SetDlgItemTextA(common, edt1, renamed.c_str());
}

namespace kelt::dlg {

// Returns the kFilters text, not Prepare's cut form. A kind with no save filter gives id 0 and so
// "".
const char* FileKindFilter(int16_t kind, bool saveAs, const char* givenPath) {
  const KindRow& r = Row(kind);
  int id = saveAs ? r.save : r.open;
  if (saveAs && kind == 14 && givenPath && givenPath[0] && EndsWithNoCase(Bounded(givenPath), ".kms")) id = 518;
  for (const FilterText& f : kFilters)
    if (f.id == id) return f.text;
  return "";
}

const char* FileKindTitle(int16_t kind, bool saveAs) {
  const KindRow& r = Row(kind);
  // Every row has an open title, so only the save-as form can need "".
  return saveAs ? (r.saveTitle ? r.saveTitle : "") : r.openTitle;
}

}  // namespace kelt::dlg

int16_t Dlg_SelectFile(HWND parent, int16_t kind, char* path, const char* initialFolder) {
  if (!path) return 0;
  // Must come before Prepare so that LoadStringA finds the filter id.
  AddStrings();
  auto* w = static_cast<WorkBlock*>(AllocBlock(sizeof(WorkBlock)));
  if (!w) return 0;
  const KindRow& row = Row(kind);
  if (!Prepare(w, row.open, false)) {
    FreeBlock(w);
    return 0;
  }
  // The given folder, else the program directory. An initial file below then replaces it with its
  // own folder.
  if (initialFolder) Put(w->folder, Bounded(initialFolder));
  else GetProgramDirectory(w->folder);
  std::string initial = Bounded(path);
  // The caller's path is used only when it names an existing file; otherwise the kind's last-used
  // file is used.
  if (initial.empty() || !FileExists(initial.c_str())) initial = OpenSlot(kind);
  if (!initial.empty()) {
    char folder[260], name[260], ext[260];
    SplitFilePath(initial.c_str(), folder, name, ext);
    if (folder[0]) Put(w->folder, folder);
    // A path with no name proposes "x". A path with no extension gets the default one, as in
    // "x.KMS".
    std::string n = name[0] ? name : "x";
    n += ext[0] ? std::string(ext) : std::string(".") + w->defExt;
    Put(w->file, n);
  }
  Put(w->title, kelt::dlg::FileKindTitle(kind, false));
  int16_t result = 0;
  // Reopens each time Accept refuses and the user answers Yes. Cancel, or No, leaves result 0.
  for (;;) {
    // Built afresh on each pass from the unchanged work block.
    CFileDialog dialog(TRUE, w->defExt, w->file, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, w->filter,
                       nullptr);
    dialog.m_ofn.hwndOwner = parent;
    dialog.m_ofn.nFilterIndex = 1;
    dialog.m_ofn.lpstrInitialDir = w->folder;
    dialog.m_ofn.lpstrTitle = w->title;
    dialog.m_ofn.FlagsEx = OFN_EX_NOPLACESBAR;
    if (dialog.DoModal() != IDOK) break;
    const std::string chosen = dialog.GetPathName();
    bool again = false;
    if (Accept(parent, kind, chosen.c_str(), &again)) {
      const std::string lower = Lower(chosen);
      // A lower-cased path over 259 characters is neither stored nor returned, and the result
      // stays 0.
      if (Put(path, lower)) {
        StoreOpened(kind, lower);
        result = 1;
      }
      break;
    }
    if (!again) break;
  }
  FreeBlock(w);
  return result;
}

int16_t Dlg_SelectSaveAsFileExEx(HWND parent, int16_t kind, char* path, int16_t overwritePrompt,
                                 const char* initialFolder, const char* suffix, char* extension) {
  if (!path) return 0;
  const KindRow& row = Row(kind);
  // A kind that cannot be saved returns before anything is allocated.
  if (!row.save) return 0;
  AddStrings();
  auto* w = static_cast<WorkBlock*>(AllocBlock(sizeof(WorkBlock)));
  if (!w) return 0;
  int filterId = row.save;
  const std::string given = Bounded(path);
  // A data kind given a .kms path lists KMS first, which makes "KMS" the default extension.
  if (kind == 14 && !given.empty() && _stricmp(ExtensionOf(given).c_str(), ".kms") == 0) filterId = 518;
  if (!Prepare(w, filterId, true)) {
    FreeBlock(w);
    return 0;
  }
  // The caller's path first, then the kind's last-used name.
  const std::string initial = given.empty() ? SaveSlot(kind) : given;
  char folder[260] = {}, name[260] = {}, ext[260] = {};
  if (!initial.empty()) SplitFilePath(initial.c_str(), folder, name, ext);
  // The initial path's folder wins over initialFolder. With neither, lpstrInitialDir stays null.
  if (folder[0]) Put(w->folder, folder);
  else if (initialFolder) Put(w->folder, Bounded(initialFolder));
  std::string suggested = name[0] ? name : "xxxxx";
  // Characters not allowed in names become blanks: "a/b" gives "a b". The suffix is added
  // afterwards, uncleaned. "run1" with "_sum" and "CSV" gives "run1_sum.CSV".
  for (char& c : suggested)
    if (std::strchr("\"/\\:|><*?", c)) c = ' ';
  if (suffix) suggested += Bounded(suffix);
  suggested += std::string(".") + w->defExt;
  if (!Put(w->file, suggested)) w->file[0] = 0;  // a name too long to offer is not offered
  Put(w->title, kelt::dlg::FileKindTitle(kind, true));
  DWORD flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (overwritePrompt) flags |= OFN_OVERWRITEPROMPT;
  if (kind == 20) flags |= OFN_EXTENSIONDIFFERENT;
  int16_t result = 0;
  {
    CKEFileDialog dialog(w->defExt, w->file, flags, w->filter, nullptr);
    // Seeds the current extension with the filter's default. OnTypeChange replaces it when the
    // user picks another type.
    std::memcpy(dialog.m_Extension, w->defExt, sizeof dialog.m_Extension);
    dialog.m_ofn.hwndOwner = parent;
    dialog.m_ofn.nFilterIndex = 1;
    dialog.m_ofn.lpstrInitialDir = w->folder[0] ? w->folder : nullptr;
    dialog.m_ofn.lpstrTitle = w->title;
    dialog.m_ofn.FlagsEx = OFN_EX_NOPLACESBAR;
    if (dialog.DoModal() == IDOK) {
      std::string chosen = dialog.GetPathName();
      const std::string chosenExt = ExtensionOf(chosen);
      const std::string current = dialog.m_Extension;
      if (kind == 15 || kind == 16 || kind == 17) {
        // Separated-export kinds keep any typed extension that has a character after the point:
        // "out.dat" stays as it is, and "out" becomes "out.TXT".
        if (chosenExt.size() < 2) chosen += (chosenExt.empty() ? "." : "") + current;
      } else if (chosenExt.empty() || _stricmp(chosenExt.c_str() + 1, current.c_str()) != 0) {
        chosen += "." + current;
      }
      const std::string lower = Lower(chosen);
      // A name that no longer fits the caller's buffer is refused whole.
      if (Put(path, lower)) {
        StoreSaved(kind, lower);
        if (extension) {
          // Always writes 4 bytes: up to three characters of the current extension, in the
          // filter's case, then zeros.
          std::memset(extension, 0, 4);
          std::memcpy(extension, current.c_str(), current.size() < 3 ? current.size() : 3);
        }
        result = 1;
      } else {
        // The caller's path is left untouched and 0 is returned.
        MessageBoxA(parent, "The file name is too long.", kelt::dlg::FileKindTitle(kind, true), MB_OK | MB_ICONWARNING);
      }
    }
  }
  FreeBlock(w);
  return result;
}

int16_t Dlg_SelectSaveAsFileEx(HWND parent, int16_t kind, char* path, int16_t overwritePrompt,
                               const char* initialFolder, const char* suffix) {
  // The save-as dialog with a suffix but without reporting the extension.
  return Dlg_SelectSaveAsFileExEx(parent, kind, path, overwritePrompt, initialFolder, suffix, nullptr);
}

int16_t Dlg_SelectSaveAsFile(HWND parent, int16_t kind, char* path, int16_t overwritePrompt,
                             const char* initialFolder) {
  // The save-as dialog with neither a suffix nor the extension output.
  return Dlg_SelectSaveAsFileExEx(parent, kind, path, overwritePrompt, initialFolder, nullptr, nullptr);
}
