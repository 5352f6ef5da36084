// The version history of a file under version control, its print, and the
// extraction of a version into a temporary, new or current data file.
#include "dialogs/version_info_dialog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/data_file_utils.h"
#include "common/library_state.h"
#include "dialogs/audit_trail_writer.h"
#include "dialogs/version_reason_dialog.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "orvik32/orvik32_documents.h"
#include "plotengine/overlay.h"
#include "uikit/dialog_frame.h"
#include "uikit/overlay_messages.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// Style shared by every push button of both templates.
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Builds both dialog templates in memory and registers each under the library module only when it
// is missing. Both DoModal methods call this first, because DialogBoxParamA needs the template to
// exist. Sizes and positions are in dialog units.
void AddTemplates() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (!FindDialog(module, VERSION_INFO_DIALOG_ID)) {
    DialogTemplate t;
    t.caption = "Version Info";
    t.cx = 356;
    t.cy = 214;
    // The control IDs here are the ones FillVersionDialog fills and VersionProc handles.
    t.items = {
        {-1, "Static", "&Data File:", WS_VISIBLE | SS_LEFT, 0, 6, 8, 50, 10},
        {VER_DATA_FILE_ID, "Static", "", WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, 60, 7, 200, 11},
        {-1, "Static", "Archive File:", WS_VISIBLE | SS_LEFT, 0, 6, 24, 50, 10},
        {VER_ARCHIVE_FILE_ID, "Static", "", WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, 60, 23, 200, 11},
        {-1, "Static", "Version History", WS_VISIBLE | SS_LEFT, 0, 6, 40, 100, 10},
        {VER_HISTORY_ID, "Edit", "", WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 6, 52, 254,
         136},
        {VER_VERSIONS_ID, "ComboBox", "", WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, 0, 6, 194, 150, 80},
        {VER_EXTRACT_ID, "Button", "&Extract Version", kPush, 0, 266, 6, 84, 14},
        {VER_PRINT_ID, "Button", "&Print Version History", kPush, 0, 266, 24, 84, 14},
        {VER_HELP_ID, "Button", "&Help", kPush, 0, 266, 42, 84, 14},
        {IDCANCEL, "Button", "&Close", kPush | BS_DEFPUSHBUTTON, 0, 266, 194, 84, 14},
    };
    // Registered once per module; later calls find it and skip the build.
    AddDialog(module, VERSION_INFO_DIALOG_ID, t);
  }
  if (!FindDialog(module, EXTRACT_VERSION_DIALOG_ID)) {
    DialogTemplate t;
    t.caption = "Extract Version";
    t.cx = 300;
    t.cy = 96;
    // WS_GROUP on the first radio makes the three radios one group. ExtractProc maps them to
    // choices by their offset from IDC_EXV_TEMPORARY, so their IDs must stay consecutive in the
    // order of the EXTRACT_TO_ values.
    const DWORD radio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
    t.items = {
        {IDC_EXV_TEMPORARY, "Button", "Extract to a temporary data file", radio | WS_GROUP, 0, 6, 8, 150, 10},
        {IDC_EXV_NEW, "Button", "Extract to a new data file and save", radio, 0, 6, 22, 150, 10},
        {IDC_EXV_CURRENT, "Button", "Extract to the current data file and save", radio, 0, 6, 36, 150, 10},
        {IDC_EXV_DESCRIPTION, "Static", "", WS_VISIBLE | SS_LEFT | SS_SUNKEN, 0, 6, 52, 226, 38},
        {IDOK, "Button", "OK", kPush | BS_DEFPUSHBUTTON, 0, 238, 6, 56, 14},
        {IDCANCEL, "Button", "Cancel", kPush, 0, 238, 24, 56, 14},
        {KELT_HELP_BUTTON_ID, "Button", "&Help", kPush, 0, 238, 42, 56, 14},
    };
    AddDialog(module, EXTRACT_VERSION_DIALOG_ID, t);
  }
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 1024-byte buffer; vsnprintf truncates a longer result and keeps it
// zero-terminated.
std::string Printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The history shown when the archive could not be read: never one with
// versions left out, nor "no history".
std::string UnreadArchiveText(const std::string& archive) {
  // The archive path is named so that the user can find the file that failed.
  return Printf("(Cannot read the version archive, %s)", archive.c_str());
}

std::string TitleOf(const std::string& path) {
  char title[MAX_PATH] = "";
  // GetFileTitleA returns 0 on success. Any other result, or an empty title, falls back to the
  // full path.
  if (GetFileTitleA(path.c_str(), title, sizeof title) != 0 || !title[0]) return path;
  return title;
}

// "C:\Data\run 7.kms" -> folder "C:\Data\", name "run 7", extension ".kms".
void SplitPath(const std::string& path, std::string* folder, std::string* name, std::string* ext) {
  // Only a backslash counts as a folder separator. The dot is searched in the name part alone, so
  // a dot in a folder name never splits there. A name with no dot gets an empty extension.
  const size_t slash = path.find_last_of('\\');
  *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string rest = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = rest.rfind('.');
  *ext = dot == std::string::npos ? "" : rest.substr(dot);
  *name = dot == std::string::npos ? rest : rest.substr(0, dot);
}

// A null caption gives the system's default "Error" title.
void StopBox(HWND owner, const std::string& text) { MessageBoxA(owner, text.c_str(), nullptr, MB_OK | MB_ICONSTOP); }
void ExclaimBox(HWND owner, const std::string& text) {
  MessageBoxA(owner, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// One help handler per dialog, each with its own help context.
kelt::dlg::DialogHelp g_versionHelp{VERSION_INFO_HELP_CONTEXT};
kelt::dlg::DialogHelp g_extractHelp{EXTRACT_VERSION_HELP_CONTEXT};

INT_PTR CALLBACK ExtractProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The dialog object travels as the window property "D". Messages that come before WM_INITDIALOG
  // find no property and return FALSE.
  auto* d = reinterpret_cast<CExtractVersionDlg*>(GetPropA(hwnd, "D"));
  if (msg == WM_INITDIALOG) {
    d = reinterpret_cast<CExtractVersionDlg*>(lParam);
    SetPropA(hwnd, "D", d);
    // The initial radio button follows the choice stored in the object.
    CheckRadioButton(hwnd, IDC_EXV_TEMPORARY, IDC_EXV_CURRENT, IDC_EXV_TEMPORARY + d->m_choice);
    SetDlgItemTextA(hwnd, IDC_EXV_DESCRIPTION, d->Description(d->m_choice).c_str());
    PositionDialog(hwnd, nullptr);
    return TRUE;
  }
  if (!d) return FALSE;
  // Help is offered before any command is handled.
  if (g_extractHelp.Handle(CWnd::FromHandle(hwnd), msg, wParam, lParam)) return TRUE;
  if (msg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (id >= IDC_EXV_TEMPORARY && id <= IDC_EXV_CURRENT) {
      // Clicking a radio updates the choice and its description at once.
      d->m_choice = id - IDC_EXV_TEMPORARY;
      SetDlgItemTextA(hwnd, IDC_EXV_DESCRIPTION, d->Description(d->m_choice).c_str());
      return TRUE;
    }
    if (id == IDOK) {
      // A current-file extraction of a non-tip version from a write-protected file becomes a
      // new-file extraction, matching the wording Description gives that case. m_description then
      // records the final wording.
      if (d->m_choice == EXTRACT_TO_CURRENT && d->m_writeProtected && d->m_chosen != d->m_tip)
        d->m_choice = EXTRACT_TO_NEW;
      d->m_description = d->Description(d->m_choice);
      // The property is removed before EndDialog, so no later message reaches the object.
      RemovePropA(hwnd, "D");
      EndDialog(hwnd, IDOK);
      return TRUE;
    }
    if (id == IDCANCEL) {
      RemovePropA(hwnd, "D");
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
    }
  }
  return FALSE;
}

// When BuildHistory left the numbers at -1, the combo box and the Extract and Print buttons are
// disabled. Otherwise, with first 1 and last 4, the items read "Version 1 of 4" up to "Version 4
// (Tip) of 4", and the chosen version is selected by its offset from the first.
void FillVersionDialog(HWND hwnd, const CVersionInfoDlg* d) {
  SetDlgItemTextA(hwnd, VER_DATA_FILE_ID, d->m_filePath.c_str());
  SetDlgItemTextA(hwnd, VER_ARCHIVE_FILE_ID, d->m_archiveText.c_str());
  SetDlgItemTextA(hwnd, VER_HISTORY_ID, d->m_historyText.c_str());
  HWND combo = GetDlgItem(hwnd, VER_VERSIONS_ID);
  // Cleared first so that a refill after an extraction does not duplicate entries.
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  const bool known = d->m_firstVersion >= 0 && d->m_lastVersion >= d->m_firstVersion;
  if (known) {
    for (int v = d->m_firstVersion; v <= d->m_lastVersion; ++v) {
      const std::string item = Printf("Version %d%s of %d", v, v == d->m_lastVersion ? " (Tip)" : "", d->m_lastVersion);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    // The template has no CBS_SORT, so item indexes follow version order and the offset from the
    // first version is the index.
    SendMessageA(combo, CB_SETCURSEL, WPARAM(d->m_chosenVersion - d->m_firstVersion), 0);
  }
  EnableWindow(combo, known ? TRUE : FALSE);
  EnableWindow(GetDlgItem(hwnd, VER_EXTRACT_ID), known ? TRUE : FALSE);
  EnableWindow(GetDlgItem(hwnd, VER_PRINT_ID), known ? TRUE : FALSE);
}

INT_PTR CALLBACK VersionProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* d = reinterpret_cast<CVersionInfoDlg*>(GetPropA(hwnd, "D"));
  if (msg == WM_INITDIALOG) {
    d = reinterpret_cast<CVersionInfoDlg*>(lParam);
    if (d->m_filePath.empty()) {
      // An empty file path ends the dialog with -1, which DoModal passes on.
      EndDialog(hwnd, -1);
      return TRUE;
    }
    SetPropA(hwnd, "D", d);
    d->BuildHistory();
    FillVersionDialog(hwnd, d);
    PositionDialog(hwnd, nullptr);
    return TRUE;
  }
  if (!d) return FALSE;
  if (g_versionHelp.Handle(CWnd::FromHandle(hwnd), msg, wParam, lParam)) return TRUE;
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case VER_VERSIONS_ID:
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        const LRESULT i = SendDlgItemMessageA(hwnd, VER_VERSIONS_ID, CB_GETCURSEL, 0, 0);
        // The selected index is mapped back to a version number.
        if (i >= 0) d->m_chosenVersion = int16_t(d->m_firstVersion + i);
      }
      return TRUE;
    case VER_PRINT_ID:
      if (kelt::arch::CheckRight(KELT_RIGHT_VIEW_DATA, KELT_RIGHT_MSG_PRINT_HISTORY))
        PrintTextDocument(d->m_historyText.c_str(), TitleOf(d->m_filePath).c_str(), GetParent(hwnd));
      return TRUE;
    case VER_EXTRACT_ID: {
      const LRESULT i = SendDlgItemMessageA(hwnd, VER_VERSIONS_ID, CB_GETCURSEL, 0, 0);
      // With no selection, the first version is used.
      const int version = d->m_firstVersion + int(i < 0 ? 0 : i);
      CExtractVersionDlg ex(d->m_filePath, d->m_writeProtected, d->m_lastVersion, version);
      if (ex.DoModal(hwnd) != IDOK) return TRUE;
      const bool done = d->Extract(hwnd, version, ex.m_choice);
      // The history is rebuilt and the dialog refilled after any current-file attempt, even a
      // failed one, so the list shows the archive as it now stands.
      if (ex.m_choice == EXTRACT_TO_CURRENT) {
        d->BuildHistory();
        FillVersionDialog(hwnd, d);
      }
      // The dialog closes only after an extraction that succeeded; after a failure it stays open
      // for another try.
      if (done) {
        RemovePropA(hwnd, "D");
        EndDialog(hwnd, IDOK);
      }
      return TRUE;
    }
    // Close ends with IDCANCEL. DoModal reports IDOK only after an extraction.
    case IDOK:
    case IDCANCEL:
      RemovePropA(hwnd, "D");
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

// Plots of the owner's overlay that show path (its data file or the name shown for it).
bool OverlayShows(const SVW_OVERLAY* overlay, const std::string& path) {
  // Each slot is checked by file identity and by its shown name, compared without regard to case.
  if (!overlay) return false;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    const OVERLAY_SLOT& s = overlay->slots[i];
    if (!s.filePresent || !s.workFile) continue;
    // The buffer is one byte longer than the field and zero-filled, so a name that fills the field
    // is still terminated.
    char shown[sizeof s.displayFileName + 1] = {};
    std::memcpy(shown, s.displayFileName, sizeof s.displayFileName);
    if (win::paths::SameFile(s.workFile->filePath, path) || _stricmp(shown, path.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

// ---- Extract-version dialog ------------------------------------------------

CExtractVersionDlg::CExtractVersionDlg(const std::string& file, int16_t writeProtected, int tip, int chosen)
    : m_filePath(file), m_writeProtected(writeProtected), m_tip(tip), m_chosen(chosen) {}

// The default branch serves EXTRACT_TO_CURRENT. Example: chosen 3 and tip 5, not write protected,
// gives "Version 3 of the data file will be extracted as Version 6 of …".
std::string CExtractVersionDlg::Description(int choice) const {
  const std::string title = TitleOf(m_filePath);
  const char* tipMark = m_chosen == m_tip ? " (Tip)" : "";
  switch (choice) {
    case EXTRACT_TO_TEMPORARY:
      return Printf("Version %d%s of %s will be extracted to a temporary data file.", m_chosen, tipMark, title.c_str());
    case EXTRACT_TO_NEW:
      return Printf("Version %d%s of %s will be extracted to a new data file and saved.", m_chosen, tipMark,
                    title.c_str());
    default:
      if (m_chosen == m_tip)
        return Printf("Extracting the tip (Version %d) will restore %s to its unedited state.", m_chosen,
                      title.c_str());
      if (m_writeProtected)
        return Printf("The data file is write protected. Version %d of %s will be extracted to a new data file and saved.",
                      m_chosen, title.c_str());
      return Printf("Version %d of the data file will be extracted as Version %d of %s and saved.", m_chosen, m_tip + 1,
                    title.c_str());
  }
}

int CExtractVersionDlg::DoModal(HWND owner) {
  AddTemplates();
  // this is passed as lParam and stored by ExtractProc at WM_INITDIALOG.
  return int(DialogBoxParamA(kelt::lib::ModuleHandle(), MAKEINTRESOURCEA(EXTRACT_VERSION_DIALOG_ID), owner,
                             ExtractProc, reinterpret_cast<LPARAM>(this)));
}

// ---- Version-information dialog ----------------------------------------------

CVersionInfoDlg::CVersionInfoDlg(CWnd* parent) : m_parent(parent) {}

void CVersionInfoDlg::SetFileInfo(const char* filePath, const char* archivePath, int16_t version,
                                  int16_t writeProtected) {
  // Null paths become empty ones; an empty data path makes VersionProc end the dialog with -1.
  m_filePath = filePath ? filePath : "";
  m_archivePath = archivePath ? archivePath : "";
  m_version = version;
  m_writeProtected = writeProtected ? 1 : 0;
}

void CVersionInfoDlg::SetVersionNumbers(CWnd* control, SVW_OVERLAY* overlay, int16_t slot) {
  m_pControl = control;
  m_pOverlay = overlay;
  // An out-of-range slot is stored as -1, and Extract then skips copying that slot's plot settings
  // and text.
  m_slot = slot >= 0 && slot < OVERLAY_SLOTS ? slot : -1;
}

// Resets the version numbers to -1 first, so any early return leaves the version controls
// disabled. It then reads, in order: whether the archive exists, the archive info, the project
// name, the tip record and each archived version.
void CVersionInfoDlg::BuildHistory() {
  m_firstVersion = m_lastVersion = m_chosenVersion = -1;
  if (m_archivePath.empty() || !FileExists(m_archivePath.c_str())) {
    m_archiveText = VER_NO_ARCHIVE_TEXT;
    m_historyText = VER_NO_HISTORY_TEXT;
    return;
  }
  m_archiveText = m_archivePath;
  CAuditTrailWriter writer(m_filePath.c_str(), m_archivePath.c_str(), m_fileType);
  VERSION_ARCHIVE_INFO info;
  const int32_t archive = writer.ReadArchiveInfo(&info);
  // Zero means the archive holds no history. A negative value means it could not be read.
  if (archive <= 0) {
    m_historyText = archive == 0 ? std::string(VER_NO_HISTORY_TEXT) : UnreadArchiveText(m_archivePath);
    return;
  }
  std::string history;
  if (HSECTION s = OpenSectionReadOnly(m_filePath.c_str(), "ProjectInfo", nullptr)) {
    // Sixteen bytes that need not end in a zero: read into seventeen.
    char project[17] = {};
    // A project line is added only when the section is exactly 16 bytes; a section of any other
    // size adds nothing.
    if (GetSectionSize(s) == 16) {
      if (ReadSection(s, project, 16) == 16) history += Printf("Created in Project %s\r\n", project);
      else history += "(The project name could not be read.)\r\n";
    }
    CloseReadSection(s);
  } else if (SectionThere(m_filePath.c_str(), "ProjectInfo") != 0) {  // there, or cannot tell
    history += "(The project name could not be read.)\r\n";
  }
  VERSION_INFO_RECORD tip;
  std::string tipText;
  const int32_t tipRead = writer.ReadTipInfo(&tip, &tipText);
  // An unreadable tip replaces the whole history, including any project line built so far.
  if (tipRead < 0) {
    m_historyText = Printf("(Cannot read tip version info in the version archive, %s)", m_archivePath.c_str());
    return;
  }
  if (tipRead == 0) {  // an archive made over an empty file, before its first save
    m_historyText = VER_NO_HISTORY_TEXT;
    return;
  }
  // The tip is numbered one past the last archived version. Example: archived versions 1 to 3 give
  // "Versions 1 to 4" with the tip as 4. With none archived, first and last are both the tip's own
  // number.
  const bool archived = info.lastVersion > 0;
  const int first = archived ? info.firstVersion : tip.version;
  const int last = archived ? info.lastVersion + 1 : tip.version;
  // The file is its own archive: named where it is now, not where the
  // archive was made.
  history += Printf("%s, Versions %d to %d", m_filePath.c_str(), first, last);
  if (archived) {
    VERSION_INFO_RECORD rec;
    std::string text;
    // Every archived version the archive counts: one that does not come is
    // one that could not be read, never the end of the history.
    for (int32_t v = 1; v <= info.lastVersion; ++v) {
      // Each call must return exactly the next number; any other result replaces the whole history
      // with the unreadable-archive text.
      if (writer.NextVersion(v - 1, &rec, &text) != v) {
        m_historyText = UnreadArchiveText(m_archivePath);
        return;
      }
      // One whose record could not be read says so, in place of its facts.
      if (std::strcmp(rec.user, VNK_UNREAD_VERSION_USER) == 0)
        history += "\r\n\r\n" + Printf("Version %d %s", rec.version, rec.user) + "\r\n" + text;
      else
        history += "\r\n\r\n" + Printf("Version %d saved on %s by %s", rec.version, rec.date, rec.user) + "\r\n" + text;
    }
  }
  // The tip is labelled with last, which is the computed number and not necessarily tip.version.
  history += "\r\n\r\n" + Printf("Version %d (Tip) saved on %s by %s", last, tip.date, tip.user) + "\r\n" + tipText;
  m_historyText = history;
  // The numbers are set only when the whole history was read, so only then does FillVersionDialog
  // enable the version controls.
  m_firstVersion = int16_t(first);
  m_lastVersion = int16_t(last);
  m_chosenVersion = int16_t(last);
}

// Example: "C:\Data\run 7.kms" with version 2 gives "C:\Data\run 7 Version 2.kms". If a plot
// already shows that name, the candidates become "C:\Data\copy 1 of run 7 Version 2.kms" up to
// copy 19. After 20 candidates the result is empty. Only the overlay is checked, not the disk.
std::string CVersionInfoDlg::SuggestedName(int version) const {
  std::string folder, name, ext;
  SplitPath(m_filePath, &folder, &name, &ext);
  const std::string base = Printf("%s Version %d", name.c_str(), version);
  for (int k = 0; k < 20; ++k) {
    const std::string candidate = folder + (k == 0 ? base : Printf("copy %d of %s", k, base.c_str())) + ext;
    if (!OverlayShows(m_pOverlay, candidate)) return candidate;
  }
  return "";
}

// Steps run in order: name a scratch file, check rights, write the version into the scratch file,
// check that it is a data file of the type, compose the comment, then save or display it. Every
// failure path deletes the scratch file.
bool CVersionInfoDlg::Extract(HWND owner, int version, int choice) {
  const std::string suggested = SuggestedName(version);
  char tempFolder[MAX_PATH] = "", scratch[MAX_PATH] = "";
  GetTempPathA(sizeof tempFolder, tempFolder);
  if (!GetTempFileNameA(tempFolder, "MS~", 0, scratch)) return false;
  // GetTempFileNameA created the file. Deleting it keeps only the unique name for the extraction
  // to write.
  DeleteFileA(scratch);
  // Only the saving choices need the save right; a temporary extraction does not.
  if (choice == EXTRACT_TO_NEW && !kelt::arch::CheckRight(KELT_RIGHT_SAVE_RESULTS, KELT_RIGHT_MSG_EXTRACT_NEW))
    return false;
  if (choice == EXTRACT_TO_CURRENT && !kelt::arch::CheckRight(KELT_RIGHT_SAVE_RESULTS, KELT_RIGHT_MSG_EXTRACT_TIP))
    return false;
  // When no type was given, it is taken from the data file.
  const int16_t type = m_fileType ? m_fileType : kelt::arch::FileTypeCode(m_filePath.c_str());
  CAuditTrailWriter writer(m_filePath.c_str(), m_archivePath.c_str(), type);
  bool extracted = false;
  // Older versions come out of the archive. The tip is copied into a freshly created, empty
  // section file of the same type; OpenSectionFile returns -1 on failure.
  if (version < m_lastVersion) {
    extracted = writer.ExtractVersion(version, scratch);
  } else {
    SECTION_FILE_RECORD record{};
    CreateSectionFile(&record, type, 0, 0);
    const HSECTFILE h = OpenSectionFile(scratch, &record, SECTION_FILE_READ_WRITE, 2);
    if (h != -1) {
      CloseSectionFile(h);
      extracted = writer.CopyTipToFile(scratch);
    }
  }
  const std::string closing =
      "To ensure the integrity of the data file, the data file is being closed. Re-open the data file to continue "
      "viewing the data file.";
  // Used on current-file failures: plots of this data file are cleared from the overlay, matching
  // the closing message. Repainting is held off while the slots are cleared and allowed again
  // afterwards.
  auto removePlots = [&] {
    HWND control = m_pControl ? m_pControl->GetSafeHwnd() : nullptr;
    if (!control || !m_pOverlay) return;
    SendMessageA(control, OPM_DISPLAYNOREPAINT, 1, 0);
    for (int i = 0; i < OVERLAY_SLOTS; ++i) {
      const OVERLAY_SLOT& s = m_pOverlay->slots[i];
      if (s.filePresent && s.workFile && win::paths::SameFile(s.workFile->filePath, m_filePath))
        SendMessageA(control, OPM_DISPLAYCLEARFILE, WPARAM(i), 0);
    }
    SendMessageA(control, OPM_DISPLAYNOREPAINT, 0, 0);
  };
  // The message depends on the choice. Only the current-file choice also removes the plots.
  if (!extracted) {
    if (choice == EXTRACT_TO_NEW) ExclaimBox(owner, Printf("Version %d of the Data file could not be extracted!", version));
    else if (choice == EXTRACT_TO_TEMPORARY)
      ExclaimBox(owner, Printf("Version %d of the data file could not be extracted from the archive!", version));
    else {
      StopBox(owner, Printf("Version %d of the data file could not be extracted! ", version) + closing);
      removePlots();
    }
    DeleteFileA(scratch);
    return false;
  }
  // Positive means a data file of the type, zero means not one, negative means its head could not
  // be read; the branches below follow these three cases.
  const int32_t ofType = KELT_SectionFileOfTypeThere(scratch, type);
  if (ofType <= 0) {
    // An extracted version whose head could not be read is said so, never
    // called no data file.
    if (ofType < 0) {
      if (choice == EXTRACT_TO_NEW) ExclaimBox(owner, Printf("Version %d of the Data file could not be read!", version));
      else if (choice == EXTRACT_TO_TEMPORARY)
        ExclaimBox(owner, Printf("Version %d of the data file could not be read!", version));
      else {
        StopBox(owner, Printf("Version %d of the data file could not be read! ", version) + closing);
        removePlots();
      }
    } else if (choice == EXTRACT_TO_NEW) ExclaimBox(owner, "The selected version of the Data file does not respresent a valid Data file!");
    else if (choice == EXTRACT_TO_TEMPORARY)
      ExclaimBox(owner, "The selected version of the data file in the archive does not represent a valid data file!");
    else {
      StopBox(owner, "The selected version of the data file is not a valid data file! " + closing);
      removePlots();
    }
    DeleteFileA(scratch);
    return false;
  }
  // What the comment of the saved file says of where it came from.
  // Facts that could not be read are said so, never left out as if the
  // file had come from nowhere in particular.
  std::string text = "Data file extracted.";
  VERSION_INFO_RECORD rec;
  std::string ignored;
  bool found = false, unread = false;
  if (version < m_lastVersion) {
    int32_t v = 0;
    // Walks versions from the first until the wanted one or the end. Example: for version 3, the
    // calls return 1, 2, then 3 and stop.
    do v = writer.NextVersion(v, &rec, &ignored);
    while (v > 0 && v != version);
    // A version whose record could not be read, or did not parse, is
    // listed by the archive's marker in place of its user.
    const bool marked = v == version && (std::strcmp(rec.user, VNK_UNREAD_VERSION_USER) == 0 ||
                                         std::strcmp(rec.user, VNK_DAMAGED_VERSION_USER) == 0);
    // found needs the version reached with a real record. unread is set by a read error or by a
    // marker user.
    found = v == version && !marked;
    unread = v < 0 || marked;
  } else {
    // The tip was just copied: facts of it that do not come could not be read.
    const int32_t tip = writer.ReadTipInfo(&rec, &ignored);
    found = tip > 0;
    unread = tip < 0;
  }
  VERSION_ARCHIVE_INFO info;
  // The archive info is read only for a found version. A positive result gives the full sentence
  // with date and user; an unread version or an unreadable archive gives the unreadable-archive
  // text instead.
  const int32_t archive = found ? writer.ReadArchiveInfo(&info) : 0;
  if (archive > 0)
    text = Printf("Data file extracted from %s, Version %d,\r\n    saved on %s by %s.", m_filePath.c_str(), version,
                  rec.date, rec.user);
  else if (unread || archive < 0)
    text = Printf("Data file extracted, Version %d.\r\n    ", version) + UnreadArchiveText(m_archivePath);

  HWND control = m_pControl ? m_pControl->GetSafeHwnd() : nullptr;
  // Asks the overlay control to show path in its first free slot. The plot kind and the channel
  // and mass lists are copied from the slot the dialog was opened from, so the new plot looks like
  // it. snprintf truncates each text to its field.
  auto show = [&](const std::string& path, const std::string& shownName, const std::string& plotText) {
    if (!control) return false;
    STRUCT_OPLOT_DISPLAY_FILE request{};
    request.useFirstFreeSlot = 1;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    if (m_pOverlay && m_slot >= 0) {
      const OVERLAY_SLOT& s = m_pOverlay->slots[m_slot];
      request.plotKind = int16_t(s.plotKind);
      request.plotSubKind = int16_t(s.plotSubKind);
      request.chanList = s.chanList;
      request.massList = s.massList;
    }
    std::snprintf(request.displayFileName, sizeof request.displayFileName, "%s", shownName.c_str());
    std::snprintf(request.plotText, sizeof request.plotText, "%s", plotText.c_str());
    return SendMessageA(control, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&request)) != 0;
  };

  bool ok = false;
  // saveAs of 1 makes WSA_SaveDataFile ask for a name, starting from the suggested one. The path
  // actually saved is the one displayed.
  if (choice == EXTRACT_TO_NEW) {
    char saved[MAX_PATH] = "";
    ok = WSA_SaveDataFile(suggested.c_str(), scratch, saved, text.c_str(), 1) != 0;
    if (!ok) {
      ExclaimBox(owner, "The new data file was not saved.");
    } else if (control && !show(saved, "", "")) {
      ExclaimBox(owner, "The new data file could not be displayed");
    }
    DeleteFileA(scratch);
  } else if (choice == EXTRACT_TO_CURRENT) {
    char saved[MAX_PATH] = "";
    ok = WSA_SaveDataFile(m_filePath.c_str(), scratch, saved, text.c_str(), 0) != 0;
    if (!ok) ExclaimBox(owner, "The current data file was not saved.");
    DeleteFileA(scratch);
  } else {
    std::string plotText;
    if (m_pOverlay && m_slot >= 0) {
      const OVERLAY_SLOT& s = m_pOverlay->slots[m_slot];
      plotText.assign(s.plotText, strnlen(s.plotText, sizeof s.plotText));
    }
    // The comment is appended to the plot text only while the total stays under 256 characters;
    // otherwise the slot's text is shown alone.
    if (plotText.size() + text.size() < 256) plotText += text;
    ok = show(scratch, suggested, plotText);
    if (!ok) DeleteFileA(scratch);
  }
  return ok;
}

int CVersionInfoDlg::DoModal() {
  AddTemplates();
  const INT_PTR r = DialogBoxParamA(kelt::lib::ModuleHandle(), MAKEINTRESOURCEA(VERSION_INFO_DIALOG_ID),
                                    m_parent ? m_parent->GetSafeHwnd() : nullptr, VersionProc,
                                    reinterpret_cast<LPARAM>(this));
  // DialogBoxParamA also returns -1 when the dialog cannot be created; every other result becomes
  // IDCANCEL.
  return r == IDOK ? IDOK : r == -1 ? -1 : IDCANCEL;
}

void Dlg_VersionInfo(const char* filePath, int16_t fileType, CWnd* ownerControl, SVW_OVERLAY* overlay, int16_t slot) {
  try {
    CVersionInfoDlg dlg(ownerControl);
    // The data file is passed as its own archive path, and write protection is read from the file
    // itself.
    dlg.SetFileInfo(filePath, filePath, -1, filePath && IsFileWriteProtected(filePath) ? 1 : 0);
    dlg.m_fileType = fileType;
    dlg.SetVersionNumbers(ownerControl, overlay, slot);
    dlg.DoModal();
  } catch (...) {
  }
}
