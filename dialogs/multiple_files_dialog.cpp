// The multiple-files dialog: entry, settings, the hook on the open dialog,
// the strip of plot numbers beside the grid, the set-up, layout and close of
// the dialog's child. Its rows and its preview are in files of their own.
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "common/settings_records.h"
#include "dialogs/multiple_files_parts.h"
#include "win/win_host_text.h"
#include "win/win_stored_paths.h"

namespace kelt::multfiles {

// ---- Resources and settings --------------------------------------------------

void AddResources() {
  // Nothing is added when BeginTemplate fails, and the template is then not ended.
  win::resources::DialogTemplate t;
  if (!kelt::dlg::openkit::BeginTemplate(MULT_FILES_FILTER_STRING, kFilter, MULT_FILES_TEMPLATE, 440, &t)) return;
  const DWORD field = WS_VISIBLE | SS_LEFT | SS_SUNKEN;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  t.items.push_back({IDC_MF_INFO_GROUP, "Button", "Preview Data File Information", WS_VISIBLE | BS_GROUPBOX, 0, 288,
                     4, 200, 152});
  // Each row pairs a label id, a field id and the label text; AddPreviewRows lays them out inside
  // the information group.
  const kelt::dlg::openkit::PreviewRow rows[] = {{3502, IDC_MF_FILE, "File:"},
              {3522, IDC_MF_DATA_TYPE, "Data Type:"},
              {IDC_MF_SAMPLE_LABEL, IDC_MF_SAMPLE, "Sample:"},
              {3506, IDC_MF_INJECT_DATE, "Inject Date:"},
              {3508, IDC_MF_RUN_TIME, "Run Time:"},
              {IDC_MF_SCAN_LABEL, IDC_MF_SCAN_RANGE, "Scan Range:"},
              {IDC_MF_OPERATOR_LABEL, IDC_MF_OPERATOR, "Operator:"},
              {IDC_MF_NOTES_LABEL, IDC_MF_NOTES, "Sample Notes:"},
              {IDC_MF_MAX_RIC_LABEL, IDC_MF_MAX_RIC, "Max RIC:"},
              {IDC_MF_RESULTS1_LABEL, IDC_MF_RESULTS1, "ID/Miss/Fail:"},
              {IDC_MF_RESULTS2_LABEL, IDC_MF_RESULTS2, "TIC/Unkn/Dup:"}};
  kelt::dlg::openkit::AddPreviewRows(&t, rows, std::size(rows), 16, 293, 60, 355, 128);
  t.items.push_back({IDC_MF_RECENT, "Button", "&Recent Files...", push, 0, 6, 144, 70, 14});
  kelt::dlg::openkit::AddButtonRow(&t, IDC_MF_OPEN, "&Open File(s)", false, IDC_MF_CANCEL_PLACE, 160);
  // Vertical position shared by the row-editing buttons, all created disabled; UpdateButtons
  // enables them as the grid selection allows.
  const short by = 180;
  t.items.push_back({IDC_MF_ADD, "Button", "&Add\\Replace", push | WS_DISABLED, 0, 6, by, 58, 14});
  t.items.push_back({IDC_MF_CLEAR, "Button", "&Clear Row(s)", push | WS_DISABLED, 0, 68, by, 58, 14});
  t.items.push_back({IDC_MF_FILL_DOWN, "Button", "&Fill Down", push | WS_DISABLED, 0, 130, by, 50, 14});
  t.items.push_back({IDC_MF_MOVE_UP, "Button", "Move &Up", push | WS_DISABLED, 0, 184, by, 46, 14});
  t.items.push_back({IDC_MF_MOVE_DOWN, "Button", "Move &Down", push | WS_DISABLED, 0, 234, by, 50, 14});
  t.items.push_back({IDC_MF_EDIT_IONS, "Button", "&Edit Ions", push | WS_DISABLED, 0, 288, by, 48, 14});
  t.items.push_back({IDC_MF_EDIT_SCANS, "Button", "Edit Scan&s", push | WS_DISABLED, 0, 340, by, 50, 14});
  // The row-number strip sits left of the grid; SetUpGrid later moves it to line up with the
  // grid's rows and subclasses it with StripProc.
  t.items.push_back({IDC_MF_STRIP, "Static", "", WS_VISIBLE | SS_NOTIFY, 0, 6, 198, 14, 100});
  t.items.push_back({IDC_MF_GRID, SS_GRID_CLASS, "OpenMultipleFiles", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 20,
                     198, 468, 100});
  t.items.push_back({IDC_MF_SHOW_PREVIEW, "Button", "Show Preview of Data File Plot",
                     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 6, 304, 130, 11});
  t.items.push_back({IDC_MF_KEEP_RANGE, "Button", "&Keep Time Range", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                     140, 304, 80, 11});
  t.items.push_back({IDC_MF_PLOT_GROUP, "Button", "Preview of Data File Plot", WS_VISIBLE | BS_GROUPBOX, 0, 6, 318,
                     482, 118});
  // Both plot buttons start disabled; UpdatePlotButtons decides when they apply.
  t.items.push_back({IDC_MF_PLOT_TYPE, "Button", "Plot Type:", push | WS_DISABLED, 0, 12, 330, 48, 13});
  t.items.push_back({IDC_MF_PLOT_TYPE_TEXT, "Static", "", field, 0, 64, 331, 170, 11});
  t.items.push_back({IDC_MF_PLOT_SCANS, "Button", "Plot Scans:", push | WS_DISABLED, 0, 244, 330, 48, 13});
  t.items.push_back({IDC_MF_PLOT_SCANS_TEXT, "Static", "", field, 0, 296, 331, 186, 11});
    // The overlay plot control draws the preview; its specialised kinds share its class.
  t.items.push_back({IDC_MF_PLOT, "KELT_OP1", "", WS_VISIBLE | WS_BORDER, 0, 12, 346, 470, 84});
  kelt::dlg::openkit::EndTemplate(MULT_FILES_TEMPLATE, t);
}

// Used whenever the stored record cannot be read: every field zero except the preview shown.
STRUCT_MULT_FILES_PARAMS DefaultParams() {
  STRUCT_MULT_FILES_PARAMS p{};
  p.showPreview = 1;
  return p;
}

// The stored fields as offset and size pairs, so the record is described field by field.
kelt::settings::Fields ParamsFields() {
  using R = STRUCT_MULT_FILES_PARAMS;
  return {{offsetof(R, showPreview), sizeof(R::showPreview)},
          {offsetof(R, keepTimeRange), sizeof(R::keepTimeRange)},
          {offsetof(R, keptStart), sizeof(R::keptStart)},
          {offsetof(R, keptEnd), sizeof(R::keptEnd)},
          {offsetof(R, lastDataFile), sizeof(R::lastDataFile)}};
}

// The record lives under "ZO_OpenFiles", key "Params", in the preferences file, sized to the whole
// structure.
void NameParams(kelt::settings::StoredRecord& stored) {
  stored.Name(kelt::lib::PreferencesIniPath(), "ZO_OpenFiles", "Params", sizeof(STRUCT_MULT_FILES_PARAMS));
  stored.SetFields(ParamsFields());
}

// Reads into the caller's record when one is given, so that record can later be written back;
// otherwise into a local one discarded on return. A record not read whole falls back to the
// defaults.
STRUCT_MULT_FILES_PARAMS ReadParams(kelt::settings::StoredRecord* holder) {
  kelt::settings::StoredRecord local;
  kelt::settings::StoredRecord& stored = holder ? *holder : local;
  NameParams(stored);
  STRUCT_MULT_FILES_PARAMS p{};
  if (stored.Read(&p) != kelt::settings::ReadOutcome::Read) p = DefaultParams();
  // A stored path without its end is no file (never the shorter name its
  // first characters spell), as one that is not there.
  const win::paths::StoredPathRead last = win::paths::ReadStoredPath(p.lastDataFile, sizeof p.lastDataFile);
  // A last data file that is cut off or missing is cleared here, so a nonempty lastDataFile names
  // a file that existed when read.
  if (!last.whole() || !KELT_DoesFileExist(last.path.c_str())) p.lastDataFile[0] = 0;
  stored.Hold(&p);
  return p;
}

// Copies field by field into a zeroed structure so the bytes written never depend on the source's
// padding.
void WriteParams(kelt::settings::StoredRecord& stored, const STRUCT_MULT_FILES_PARAMS& p) {
  STRUCT_MULT_FILES_PARAMS out{};  // padding written as zeros
  out.showPreview = p.showPreview;
  out.keepTimeRange = p.keepTimeRange;
  out.keptStart = p.keptStart;
  out.keptEnd = p.keptEnd;
  CopyPath(out.lastDataFile, p.lastDataFile);
  stored.Write(&out);
}

// Each open dialog's stored settings, from its start to its close.
std::mutex g_paramsLock;
// Keyed by each dialog's Ctx: the entry is made when the dialog starts, written and erased by
// CloseChild, and erased again by freeAll in case CloseChild never ran. g_paramsLock guards every
// access.
std::map<const Ctx*, kelt::settings::StoredRecord> g_params;

// The auto-select flag of the default global preferences; CloseChild writes the preferences back
// only when the dialog changed it.
int16_t AutoSelectDefault() { return kelt::prefs::DefaultGlobalPrefs().features.flag0; }

// ---- Row strip --------------------------------------------------------------------------

int HighlightedRow(Ctx* s) {
  // Rows count from 1. A selection whose top row is in use wins; otherwise the row held down on
  // the strip, 0 when none.
  const Block b = Selection(s);
  if (b.any && s->rows[b.top - 1].inUse) return b.top;
  return s->stripPressed;
}

// Paints a numbered, coloured box beside each visible grid row and turns a press on it into a row
// selection. The state is found through the strip's parent, the child dialog.
LRESULT CALLBACK StripProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Ctx* s = Of(GetParent(hwnd));
  if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // 18 pixels stays when the grid reports no row height.
  int32_t rowHeight = 18;
  GetGridRowHeightPixels(s->grid, 1, &rowHeight);
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH face = CreateSolidBrush(RGB(212, 208, 200));
    FillRect(dc, &client, face);
    DeleteObject(face);
    // With one visible row the strip is only filled with the face colour.
    if (s->visibleRows > 1) {
      LOGFONTA lf{};
      // A bold copy of the global font; without one, a zeroed LOGFONT with bold weight is used.
      // Both fonts are deleted after painting.
      HFONT base = KELT_CreateGlobalFont();
      if (base) GetObjectA(base, sizeof lf, &lf);
      lf.lfWeight = FW_BOLD;
      HFONT bold = CreateFontIndirectA(&lf);
      HGDIOBJ old = SelectObject(dc, bold);
      SetBkMode(dc, TRANSPARENT);
      const int top = GetGridTopRow(s->grid);
      const int pressed = HighlightedRow(s);
      // Strip slot k stands for grid row top + k and stops past the last row: top 4, three
      // visible, five rows gives rows 4 and 5 only.
      for (int k = 0; k < s->visibleRows && top + k <= s->count; ++k) {
        const int row = top + k;
        RECT cell{0, k * rowHeight, client.right, (k + 1) * rowHeight};
        // The highlighted row is drawn grey and sunken, the others white and raised.
        HBRUSH back = CreateSolidBrush(row == pressed ? RGB(128, 128, 128) : RGB(255, 255, 255));
        FillRect(dc, &cell, back);
        DeleteObject(back);
        DrawEdge(dc, &cell, row == pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        const COLORREF colour = s->rows[row - 1].colour;
        RECT box{cell.left + 3, cell.top + 3, cell.right - 3, cell.bottom - 3};
        HBRUSH fill = CreateSolidBrush(colour);
        FillRect(dc, &box, fill);
        DeleteObject(fill);
        HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        // White digits on a black row colour, black on any other.
        SetTextColor(dc, colour == RGB(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0));
        const std::string number = Printf("%d", row);
        DrawTextA(dc, number.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
      SelectObject(dc, old);
      DeleteObject(bold);
      if (base) DeleteObject(base);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Presses count only with two rows or more. The row is the grid's top row plus y over the row
  // height (kept at least 1): top 3, y 40, height 18 gives 3 + 2 = 5. Rows outside 1..count are
  // ignored.
  if (msg == WM_LBUTTONDOWN && s->count >= 2) {
    const int y = short(HIWORD(lParam));
    const int row = GetGridTopRow(s->grid) + y / std::max(1, int(rowHeight));
    if (row < 1 || row > s->count) return 0;
    // Capture lets the button-up reach the strip even off it, so the pressed look always clears;
    // MFM_STRIPPICK is posted so the hook updates buttons and insert row after the selection
    // settles.
    SetCapture(hwnd);
    s->stripPressed = int16_t(row);
    SelectRow(s, row);
    PostMessageA(s->child, MFM_STRIPPICK, 0, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  }
  if (msg == WM_LBUTTONUP) {
    if (GetCapture() == hwnd) ReleaseCapture();
    s->stripPressed = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  }
  // Everything else goes to the static control's own procedure, saved in SetUpGrid.
  return CallWindowProcA(s->stripProc, hwnd, msg, wParam, lParam);
}

// ---- Set-up, layout, close --------------------------------------------------------------

void FitFileTexts(Ctx* s) {
  // Shows each used row's path lower-cased and shortened to the file column width less 5 pixels,
  // measured in the cell's font; a locked first row gets "LOCKED " with 40 more pixels kept for
  // it.
  for (int i = 0; i < s->count; ++i)
    if (s->rows[i].inUse && s->rowFiles[i]) {
      std::string path = s->rows[i].path;
      for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
      HDC dc = GetDC(s->grid);
      HGDIOBJ old = SelectObject(dc, GetGridCellFont(s->grid, 1, i + 1));
      const std::string prefix = i == 0 && s->firstRowFixed ? "LOCKED " : "";
      const std::string shown = kelt::dlg::ShortenPathForDc(path, FileColumnWidth(s) - 5 - (prefix.empty() ? 0 : 40), dc);
      SelectObject(dc, old);
      ReleaseDC(s->grid, dc);
      SetCellById(s, MF_COL_FILE, i + 1, prefix + shown);
    }
}

// Column ids run from 101 upward; each row is checked, its file opened and its cells filled, grid
// errors being reported rather than ending the set-up.
void SetUpGrid(Ctx* s) {
  HWND g = s->grid;
  for (int c = 1; c <= SS_COLUMNS; ++c) SetGridColumnId(g, c, 100 + c);
  if (const LRESULT code = SendMessageA(g, SSM_SETMAXROWS, 0, s->count)) ReportGridError(int32_t(code));
  RECT area{};
  GetGridCellArea(g, &area);
  const int width = area.right - area.left;
  // Widths are a half, a quarter and the remainder, so they add up exactly: 467 gives 233, 116 and
  // 118.
  SetGridColumnWidthPixels(g, 1, width / 2);
  SetGridColumnWidthPixels(g, 2, width / 4);
  SetGridColumnWidthPixels(g, 3, width - width / 2 - width / 4);
  s->fileFont = KELT_CreateGlobalFont();
  for (int i = 0; i < s->count; ++i) {
    ResetGridCell(g, Column(s, MF_COL_TYPE), i + 1, SS_RESET_ALL, 0, 0);
    ResetGridCell(g, Column(s, MF_COL_SCANS), i + 1, SS_RESET_ALL, 0, 0);
    STRUCT_MULT_FILES_ROW& r = s->rows[i];
    // A path without its end in the row is refused, never cut to the
    // name its first characters spell.
    const win::paths::StoredPathRead held = win::paths::ReadStoredPath(r.path, sizeof r.path);
    // A stored path that is refused is reported, zeroed and its row emptied.
    if (held.refused()) {
      const std::string why = win::paths::StoredPathRefusal(held, "row " + std::to_string(i + 1));
      MessageBoxA(s->child, why.c_str(), "File may be missing.", MB_OK | MB_ICONINFORMATION);
      std::memset(r.path, 0, sizeof r.path);
      EmptyRow(s, i);
      continue;
    }
    // A path an older build stored in UTF-8 names its file in the code page.
    const std::string stored = win::paths::StoredPathText(held.path);
    std::snprintf(r.path, sizeof r.path, "%s", stored.c_str());
    // A file that could not be read is not a missing one, nor is one that
    // is there and holds no data a file that could not be read.
    const int32_t made = r.inUse && r.path[0] ? MakeWorkFileStructRead(r.path, 0, &s->rowFiles[i]) : 0;
    // A used row without a work file, or an unused row still holding a path, is reported and
    // emptied; for the unused case made is 0, so the message is "File may be missing."
    if ((r.inUse && !s->rowFiles[i]) || (!r.inUse && r.path[0])) {
      char name[260] = {};
      GetFileNameFromPath(r.path, name);
      MessageBoxA(s->child, made < 0 ? kRowFileUnread : "File may be missing.", name, MB_OK | MB_ICONINFORMATION);
      EmptyRow(s, i);
      continue;
    }
    if (r.inUse) {
      // A scan-function data type without scan functions falls back to type 0 before filling; a
      // row that fails to fill is emptied and its cells cleared.
      if (r.dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS && !r.scanFuns) r.dataType = 0;
      if (const int code = FillRow(s, i)) {
        EmptyRow(s, i);
        ClearRowCells(s, i);
        ReportGridError(code);
      }
    }
  }
  // The strip beside the visible rows.
  HWND strip = Item(s, IDC_MF_STRIP);
  RECT gr{};
  GetWindowRect(g, &gr);
  // The grid's rectangle in the child's coordinates; the strip goes 26 pixels to its left, just
  // under the header, one row height per visible row, so strip slots match grid rows.
  MapWindowPoints(nullptr, s->child, reinterpret_cast<POINT*>(&gr), 2);
  int32_t header = 20, rowHeight = 18;
  GetGridRowHeightPixels(g, SS_HEADER_ROW, &header);
  GetGridRowHeightPixels(g, 1, &rowHeight);
  const int stripWidth = 26;
  MoveWindow(strip, gr.left - stripWidth, gr.top + header + 1, stripWidth, rowHeight * s->visibleRows, TRUE);
  // The previous procedure is kept for StripProc to pass other messages on.
  s->stripProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(strip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StripProc)));
  ChooseInsertRow(s);
  UpdateButtons(s);
}

// Sets the title, hides and disables OK (Open File(s) takes its place), moves Cancel onto its
// placeholder and fits the name box, type box and file list to the child's controls, then records
// the window size without the plot preview.
void Layout(Ctx* s) {
  HWND dlg = s->fileDialog;
  if (s->title[0]) SetWindowTextA(dlg, s->title);
  auto rectIn = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  if (HWND ok = GetDlgItem(dlg, IDOK)) {
    EnableWindow(ok, FALSE);
    MoveWindow(ok, 0, 0, 0, 0, FALSE);
  }
  HWND place = Item(s, IDC_MF_CANCEL_PLACE);
  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  if (place && cancel) {
    const RECT r = rectIn(place);
    EnableWindow(place, FALSE);
    MoveWindow(place, 0, 0, 0, 0, FALSE);
    MoveWindow(cancel, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    SetWindowPos(cancel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  const RECT recent = rectIn(Item(s, IDC_MF_RECENT));
  // The name and type boxes are narrowed to end 10 pixels left of Recent Files, only when they
  // start left of it and sit no more than 40 pixels above it.
  for (int id : {edt1, cmb1}) {
    if (HWND box = GetDlgItem(dlg, id)) {
      const RECT r = rectIn(box);
      if (recent.left - 10 > r.left && r.top >= recent.top - 40)
        MoveWindow(box, r.left, r.top, recent.left - 10 - r.left, r.bottom - r.top, TRUE);
    }
  }
  if (HWND list = GetDlgItem(dlg, lst2)) {
    const RECT l = rectIn(list), gbox = rectIn(Item(s, IDC_MF_INFO_GROUP));
    // The file list is narrowed to end 10 pixels left of the information group.
    if (gbox.left - 10 > l.left) MoveWindow(list, l.left, l.top, gbox.left - 10 - l.left, l.bottom - l.top, TRUE);
    // With the standard buttons moved away, the name and type boxes reach
    // the list's right edge: the type filter reads whole.
    for (int id : {edt1, cmb1}) {
      HWND box = GetDlgItem(dlg, id);
      const RECT r = box ? rectIn(box) : RECT{};
      if (box && gbox.left - 10 > r.right) MoveWindow(box, r.left, r.top, gbox.left - 10 - r.left, r.bottom - r.top, TRUE);
    }
  }
  // The window without the plot preview, and the preview's own height.
  GetWindowRect(dlg, &s->laidOut);
  const RECT group = rectIn(Item(s, IDC_MF_PLOT_GROUP));
  const RECT check = rectIn(Item(s, IDC_MF_SHOW_PREVIEW));
  // The preview's height is its group plus a third of the check box; laidOut keeps the window
  // without it and 8 pixels more, for ResizeForPreview to work from.
  s->previewGroupHeight = (group.bottom - group.top) + (check.bottom - check.top) / 3;
  s->laidOut.bottom -= 8 + s->previewGroupHeight;
  ResizeForPreview(s);
  InvalidateRect(dlg, nullptr, TRUE);
}

// Saves the settings into this dialog's stored record when it still has one, then releases what
// the child made. Freed pointers are nulled, so the cleanup after GetOpenFileNameA skips them.
void CloseChild(Ctx* s, HWND child) {
  STRUCT_MULT_FILES_PARAMS p{};
  p.showPreview = s->showPreview;
  p.keepTimeRange = s->keepTimeRange;
  p.keptStart = s->keptStart;
  p.keptEnd = s->keptEnd;
  CopyPath(p.lastDataFile, s->lastDataFile);
  {
    std::lock_guard<std::mutex> lock(g_paramsLock);
    auto it = g_params.find(s);
    if (it != g_params.end()) {
      WriteParams(it->second, p);
      g_params.erase(it);
    }
  }
  if (s->autoSelect != AutoSelectDefault()) {
    kelt::prefs::DefaultGlobalPrefs().features.flag0 = s->autoSelect;
    KELT_WriteDefGlobalPrefs(&kelt::prefs::DefaultGlobalPrefs(), "KELTDefGlobalPrefs");
  }
  for (auto*& wf : s->rowFiles)
    if (wf) {
      FreeWorkFileStruct(wf);
      wf = nullptr;
    }
  if (s->previewFile) FreeWorkFileStruct(s->previewFile);
  s->previewFile = nullptr;
  if (s->recentMenu) DestroyMenu(s->recentMenu);
  s->recentMenu = nullptr;
  if (s->previewSelection) KELT_PS_Free(s->previewSelection);
  s->previewSelection = nullptr;
  if (s->fileFont) DeleteObject(s->fileFont);
  s->fileFont = nullptr;
  RemovePropA(child, kProp);
}

std::string RecentPath(int n) { return kelt::dlg::openkit::RecentPath("run", n); }

// The first recent run that still exists, or "".
std::string FirstRecentRun() {
  // The "run" history count from the workstation file; with three entries of which the first is
  // gone, the second path is returned.
  const int count = int(GetPrivateProfileIntA("File History", "run-Count", 0, GetWorkstationIniPath()));
  for (int n = 1; n <= count; ++n) {
    const std::string p = RecentPath(n);
    if (!p.empty() && KELT_DoesFileExist(p.c_str())) return p;
  }
  return "";
}

void ShowRecentMenu(Ctx* s) {
  kelt::dlg::openkit::ShowRecentMenu(&s->recentMenu, s->child, "run", MF_RECENT_MOST, IDC_MF_RECENT_FIRST);
}

// Sets a result of 1 in every case. A pending preview is added first, unless the insert row is a
// locked first row: from OK while any row is free, from Open File(s) only while no row is used.
// With one of three rows used, OK adds it and Open does not.
void OpenStep(Ctx* s, bool okForm) {
  bool anyFile = false, allFiles = true;
  for (int i = 0; i < s->count; ++i) {
    anyFile = anyFile || s->rows[i].inUse;
    allFiles = allFiles && s->rows[i].inUse;
  }
  if (s->pending && !(s->count >= 1 && s->firstRowFixed && s->insertRow == 1)) {
    if (okForm ? !allFiles : !anyFile) AddReplace(s, false);
  }
  s->result = 1;
}

// The typed name checked, completed and previewed.
void NameChanged(Ctx* s) {
  // writingName marks a name this code writes itself, which is not previewed again.
  if (s->writingName) return;
  char typed[260] = {}, folder[260] = {};
  SendMessageA(s->fileDialog, CDM_GETSPEC, sizeof typed, reinterpret_cast<LPARAM>(typed));
  SendMessageA(s->fileDialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
  // Both buffers are terminated at their last byte whatever the dialog wrote.
  typed[259] = folder[259] = 0;
  std::string p = typed;
  while (!p.empty() && p.back() == ' ') p.pop_back();
  // An empty or wildcard name is no file: a pending preview is cleared.
  if (p.empty() || p[0] == '*') {
    if (s->pending) ClearPreview(s, false);
    return;
  }
  // A name with neither a drive nor a leading backslash is taken relative to the dialog's folder.
  if (!(p.size() > 1 && p[1] == ':') && p[0] != '\\') {
    std::string f = folder;
    if (!f.empty() && f.back() != '\\') f += '\\';
    p = f + p;
  }
  // Longer paths are ignored, leaving the preview as it was.
  if (p.size() > 255) return;
  char dir[260], name[260], ext[260];
  SplitFilePath(p.c_str(), dir, name, ext);
  // The type filter's index chooses completion. completes holds when the typed extension is a
  // strict, case-blind prefix of the candidate, the empty one included: "run1.x" or "run1" may
  // become "run1.xms".
  const int type = int(SendMessageA(GetDlgItem(s->fileDialog, cmb1), CB_GETCURSEL, 0, 0));
  auto completes = [&](const char* candidate) {
    const size_t n = std::strlen(ext);
    return n < std::strlen(candidate) && _strnicmp(ext, candidate, n) == 0;
  };
  // First filter: ".xms" then ".kms" are tried, and a completion is kept only when that file
  // exists; it also sets the default extension.
  if (type == 0) {
    for (const char* candidate : {".xms", ".kms"}) {
      if (!completes(candidate)) continue;
      const std::string whole = p + (candidate + std::strlen(ext));
      if (FileExists(whole.c_str())) {
        p = whole;
        SendMessageA(s->fileDialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(candidate + 1));
        break;
      }
    }
  } else if (type >= 1 && type <= 4) {
    // Filters 1 to 4 complete to their one extension without checking that the file exists.
    static const char* const kTyped[] = {".xms", ".kms", ".ms", ".run"};
    const char* candidate = kTyped[type - 1];
    if (completes(candidate)) p += candidate + std::strlen(ext);
  }
  // Previewed without writing the name box, since the user is typing there.
  Preview(s, p.c_str(), false);
}

void ChildCommand(Ctx* s, int id) {
  // Recent ids map to the nth "run" entry; a file that previews is added to the rows at once.
  if (id > IDC_MF_RECENT_FIRST && id <= IDC_MF_RECENT_FIRST + MF_RECENT_MOST) {
    const std::string path = RecentPath(id - IDC_MF_RECENT_FIRST);
    if (!path.empty() && Preview(s, path.c_str(), true)) AddReplace(s, true);
    return;
  }
  const Block b = Selection(s);
  switch (id) {
    case IDC_MF_RECENT: ShowRecentMenu(s); break;
    case IDC_MF_ADD:
      if (s->pending) AddReplace(s, false);
      break;
    case IDC_MF_CLEAR: ClearRows(s); break;
    case IDC_MF_FILL_DOWN: FillDown(s); break;
    case IDC_MF_MOVE_UP: MoveRow(s, true); break;
    case IDC_MF_MOVE_DOWN: MoveRow(s, false); break;
    case IDC_MF_EDIT_IONS:
      // Editing ions or scans needs exactly one selected row that is in use; Selection rows count
      // from 1.
      if (b.any && b.top == b.bottom && s->rows[b.top - 1].inUse) EditIons(s, b.top - 1);
      break;
    case IDC_MF_EDIT_SCANS:
      if (b.any && b.top == b.bottom && s->rows[b.top - 1].inUse) EditScans(s, b.top - 1);
      break;
    case IDC_MF_OPEN:
      // result is set before IDCANCEL is posted, so cancelling the common dialog ends it while the
      // caller still gets 1.
      OpenStep(s, false);
      s->pending = 0;
      PostMessageA(s->fileDialog, WM_COMMAND, IDCANCEL, 0);
      break;
    case IDC_MF_SHOW_PREVIEW:
      // Showing or hiding the preview resizes the dialog, then updates the plot buttons, texts and
      // drawing.
      s->showPreview = IsDlgButtonChecked(s->child, IDC_MF_SHOW_PREVIEW) == BST_CHECKED ? 1 : 0;
      ResizeForPreview(s);
      UpdatePlotButtons(s);
      ShowPlotTexts(s);
      DrawPreview(s);
      break;
    case IDC_MF_KEEP_RANGE:
      s->keepTimeRange = IsDlgButtonChecked(s->child, IDC_MF_KEEP_RANGE) == BST_CHECKED ? 1 : 0;
      // Unchecking forgets the kept range (0 to 0) and redraws, when the preview is shown.
      if (!s->keepTimeRange && s->showPreview) {
        s->keptStart = s->keptEnd = 0.0;
        DrawPreview(s);
      }
      break;
    case IDC_MF_PLOT_TYPE: {
      // Only for a pending MS preview with a selection; code starts at 1 for Dlg_EditDataType.
      if (!s->pending || !s->previewIsMs || !s->previewSelection) break;
      STRUCT_PS* ps = s->previewSelection;
      int16_t code = 1;
      if (!Dlg_EditDataType(&ps->massList, &code, s->previewFile)) break;
      const uint32_t kind = ps->massList.kind;
      // Kinds 2 and 3 need the ignored channel list, kinds 1 and above 4 the merged one, each made
      // only if another list is in place; all those kinds drop the scan functions, while kinds 0
      // and 4 keep them.
      if (kind == 2 || kind == 3) {
        if (ps->chanList.kind != 2) KELT_InitIgnoredChanList(&ps->chanList);
      } else if (kind == 1 || kind > 4) {
        if (ps->chanList.kind != 0) KELT_InitMergedChanList(&ps->chanList);
      }
      if (kind == 2 || kind == 3 || kind == 1 || kind > 4) {
        if (ps->scanFuns) FreeBlock(ps->scanFuns);
        ps->scanFuns = nullptr;
      }
      // Scan functions still present make the selection the scan-function type; otherwise the type
      // follows the mass kind.
      ps->selection1 = ps->scanFuns ? MULT_FILES_DATA_TYPE_SCAN_FUNS : uint16_t(KELT_GetDataTypeFromMassType(kind));
      DrawPreview(s);
      ShowPlotTexts(s);
      break;
    }
    case IDC_MF_PLOT_SCANS: {
      if (!s->pending || !s->previewSelection) break;
      // A non-MS file picks a channel; an MS file picks scan functions.
      if (!s->previewIsMs) {
        CSelectChannelDlg dlg;
        CopyPath(dlg.m_path, s->previewPath);
        dlg.m_channel = int16_t(s->previewSelection->selection2);
        if (dlg.Run() == IDOK) s->previewSelection->selection2 = uint16_t(dlg.m_channel);
      } else {
        STRUCT_PS* chosen = nullptr;
        if (Dlg_SelectScanFuns(s->previewFile, s->previewSelection, &chosen) && chosen) {
          // A new selection replaces the old one only when it differs; an equal one is freed.
          if (!KELT_PS_Compare(s->previewSelection, chosen)) {
            KELT_PS_Free(s->previewSelection);
            s->previewSelection = chosen;
            STRUCT_PS* ps = chosen;
            const uint32_t kind = ps->massList.kind;
            // A scan-function selection gets the RIC mass list for kinds 1, 2, 3 and above 4;
            // otherwise a mass kind clashing with the channel list (2 or 3 with list 0, 1 or above
            // 4 with list 2) resets the mass list and the data type to 0.
            if (ps->selection1 == MULT_FILES_DATA_TYPE_SCAN_FUNS) {
              if (kind == 1 || kind == 2 || kind == 3 || kind > 4) KELT_InitRICMassList(&ps->massList);
            } else if ((ps->chanList.kind == 0 && (kind == 2 || kind == 3)) ||
                       (ps->chanList.kind == 2 && (kind == 1 || kind > 4))) {
              KELT_InitRICMassList(&ps->massList);
              ps->selection1 = 0;
            }
          } else {
            KELT_PS_Free(chosen);
          }
        }
      }
      DrawPreview(s);
      ShowPlotTexts(s);
      break;
    }
    case KELT_HELP_BUTTON_ID: KELT_ShowHelpTopic(101, 1); break;
    default: break;
  }
}

// The common dialog's commands: the name box's focus and edits, going up a
// folder, Cancel ending a drag on the preview plot, and OK taking the rows
// (the name box then shows the last data file).
void CommonDialogCommand(Ctx* c, HWND d, int id, int code) {
  if (id == edt1 && code == EN_SETFOCUS) c->nameBoxFocused = 1;
  else if (id == edt1 && code == EN_KILLFOCUS) c->nameBoxFocused = 0;
  else if ((id == edt1 && code == EN_CHANGE) || (id == cmb2 && code == CBN_SELCHANGE))
    PostMessageA(c->child, OFDM_MF_SELCHANGE, 0, 0);
  else if (id == ID_FILEDLG_UPFOLDER) ClearPreview(c, true);
  else if (id == IDCANCEL) SendMessageA(GetDlgItem(c->child, IDC_MF_PLOT), OPM_ESCAPETRACKING, 0, 0);
  else if (id == IDOK && (c->pending || c->result || !c->nameBoxFocused)) {
    // Taken only when a preview is pending, a result is set, or the name box lacks focus. forcedOk
    // lets the following folder change and file-OK pass; the name box gets the last data file that
    // still exists, else the first recent run, written under writingName so it is not previewed.
    OpenStep(c, true);
    c->forcedOk = 1;
    ClearPreview(c, true);
    std::string name =
        c->lastDataFile[0] && KELT_DoesFileExist(c->lastDataFile) ? c->lastDataFile : FirstRecentRun();
    c->writingName = 1;
    SendMessageA(d, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name.c_str()));
    c->writingName = 0;
  }
}

// Subclass of the common dialog; its commands go to CommonDialogCommand.
LRESULT CALLBACK MultFilesParentProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  Ctx* c = Of(d);
  return kelt::dlg::openkit::ParentProc(d, m, w, l, c ? c->previousProc : nullptr, kProp, true,
                                        [c, d](int id, int code) { CommonDialogCommand(c, d, id, code); });
}

// lCustData is the Ctx. The common dialog is subclassed directly and both windows carry the
// property Of reads. The grid is set up before the preview is cleared, and layout is posted to run
// after WM_INITDIALOG returns.
void InitChild(HWND child, OPENFILENAMEA* ofn) {
  auto* s = reinterpret_cast<Ctx*>(ofn->lCustData);
  s->child = child;
  s->fileDialog = GetParent(child);
  s->grid = GetDlgItem(child, IDC_MF_GRID);
  s->previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(s->fileDialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MultFilesParentProc)));
  SetPropA(child, kProp, s);
  SetPropA(s->fileDialog, kProp, s);
  SendMessageA(Item(s, IDC_MF_PLOT), OPM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("MultiFileDlgChroChroPrefs"));
  CheckDlgButton(child, IDC_MF_SHOW_PREVIEW, s->showPreview ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(child, IDC_MF_KEEP_RANGE, s->keepTimeRange ? BST_CHECKED : BST_UNCHECKED);
  SetUpGrid(s);
  ClearPreview(s, false);
  PostMessageA(child, OFDM_MF_LAYOUT, 0, 0);
}

}  // namespace kelt::multfiles

using namespace kelt::multfiles;

UINT_PTR CALLBACK SelectMultipleFilesHookProc(HWND hook, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitChild(hook, reinterpret_cast<OPENFILENAMEA*>(lParam));
    return 1;
  }
  Ctx* s = Of(hook);
  if (!s) return 0;
  switch (msg) {
    case OFDM_MF_LAYOUT: Layout(s); return 1;
    case OFDM_MF_REFRESH:
      DrawPreview(s);
      ShowPlotTexts(s);
      return 1;
    case OFDM_MF_SELCHANGE: NameChanged(s); return 1;
    // Fill-down requested by the grid becomes the button's command.
    case MFM_FILLDOWN: PostMessageA(hook, WM_COMMAND, IDC_MF_FILL_DOWN, 0); return 1;
    case MFM_STRIPPICK: {
      UpdateButtons(s);
      const Block b = Selection(s);
      // The insert row follows the top of the selection.
      if (b.any) s->insertRow = int16_t(b.top);
      return 1;
    }
    case SSN_ACTIVECELL: {
      int32_t col = 0, row = 0;
      // Activating a cell in a used row previews that row's file, writing its name into the name
      // box.
      if (GetGridActiveCell(s->grid, &col, &row) && row >= 1 && row <= s->count && s->rows[row - 1].inUse)
        Preview(s, s->rows[row - 1].path, true);
      return 1;
    }
    case SSN_EDITSTART: {
      int32_t col = 0, row = 0;
      GetGridActiveCell(s->grid, &col, &row);
      const int id = int(SendMessageA(s->grid, SSM_GETIDFROMCOL, 0, col));
      // Typing in the type or scans column starts an empty typed buffer tied to that cell.
      if (id == MF_COL_TYPE || id == MF_COL_SCANS) {
        s->editColumn = int16_t(id);
        s->editRow = int16_t(row);
        s->typedLength = 0;
        s->typed[0] = 0;
      }
      return 1;
    }
    // LOWORD holds the key and bit 0 of HIWORD a flag passed on to KeyTyped.
    case SSN_KEY: KeyTyped(s, LOWORD(wParam), (HIWORD(wParam) & 1) != 0); return 1;
    case SSN_EDITEND: EditEnded(s); return 1;
    case SSN_COLWIDTH: FitFileTexts(s); return 1;
    case SSN_LISTPICK: {
      const auto* pick = reinterpret_cast<const SS_LISTPICK*>(lParam);
      // Picks during an edit, or outside 1..count, are ignored; an unreadable cell value is
      // restored by Refill with a beep, otherwise the value is the item number chosen.
      if (!pick || s->editColumn || pick->row < 1 || pick->row > s->count) return 1;
      char value[SS_MAX_TEXT] = {};
      const int col = Column(s, pick->columnId);
      const bool readable = GetGridCellValueText(s->grid, col, pick->row, value) > 0;
      if (!readable) {
        Refill(s, pick->row - 1);
        MessageBeep(0);
        return 1;
      }
      const int item = std::atoi(value);
      if (pick->columnId == MF_COL_TYPE) TypeChosen(s, pick->row - 1, item);
      else if (pick->columnId == MF_COL_SCANS) ScansChosen(s, pick->row - 1, item);
      return 1;
    }
    case SSN_SELCHANGE: {
      UpdateButtons(s);
      const Block b = Selection(s);
      if (b.any) s->insertRow = int16_t(b.top);
      return 1;
    }
    case SSN_SELCHANGING: UpdateButtons(s); return 1;
    case SSN_MODULE:
      // The grid asks for the module handle, returned through DWLP_MSGRESULT.
      SetWindowLongPtrA(hook, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(kelt::lib::ModuleHandle()));
      return 1;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const OFNOTIFYA*>(lParam);
      if (!nm) return 0;
      // A folder change clears the preview unless OK was forced. A file-OK not forced adds the
      // pending file and answers 1 through DWLP_MSGRESULT, which keeps the common dialog open; a
      // forced one falls through with 0 and the dialog closes. forcedOk is cleared after every
      // notification.
      if (nm->hdr.code == CDN_FOLDERCHANGE) {
        if (!s->forcedOk) ClearPreview(s, true);
      } else if (nm->hdr.code == CDN_SELCHANGE) {
        PostMessageA(hook, OFDM_MF_SELCHANGE, 0, 0);
      } else if (nm->hdr.code == CDN_FILEOK) {
        if (!s->forcedOk) {
          if (s->pending) AddReplace(s, true);
          SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
          s->forcedOk = 0;
          return 1;
        }
      }
      s->forcedOk = 0;
      return 0;
    }
    case WM_COMMAND:
      // Button clicks and menu picks go to ChildCommand; a few grid notifications only refresh the
      // buttons.
      if (HIWORD(wParam) == 0 || HIWORD(wParam) == BN_CLICKED) ChildCommand(s, LOWORD(wParam));
      else if (LOWORD(wParam) == IDC_MF_GRID && (HIWORD(wParam) == 54 || HIWORD(wParam) == 55 || HIWORD(wParam) == 64))
        UpdateButtons(s);
      return 1;
    case WM_CONTEXTMENU:
      kelt::dlg::openkit::ContextHelp(hook, lParam, 101);
      return 1;
    case WM_CHAR:
      // Escape ends any drag on the preview plot.
      if (wParam == 27) SendMessageA(Item(s, IDC_MF_PLOT), OPM_ESCAPETRACKING, 0, 0);
      return 1;
    case WM_DESTROY: CloseChild(s, hook); return 0;
    default: return 0;
  }
}

namespace kelt::dlg {

// ShortenPathToWidth measures each candidate text in the font selected into dc.
std::string ShortenPathForDc(const std::string& path, int width, HDC dc) {
  return ShortenPathToWidth(path, width, [dc](const std::string& t) {
    SIZE size{};
    GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &size);
    return int(size.cx);
  });
}

// Reads the settings without keeping the record.
STRUCT_MULT_FILES_PARAMS ReadMultFilesParams() { return ReadParams(); }

}  // namespace kelt::dlg

// At most MULT_FILES_MOST_ROWS rows are used; 0 on bad arguments, failed set-up, no result or any
// exception.
int16_t KELT_New_SelectMultipleFiles(HWND owner, STRUCT_MULT_FILES_ROW* rows, int16_t count, const char* title,
                                     char* lastFile, const char* startFolder, int16_t firstRowFixed) {
  try {
    if (!rows || count < 1) return 0;
    if (count > MULT_FILES_MOST_ROWS) count = MULT_FILES_MOST_ROWS;
    AddResources();
    auto* scratch = static_cast<kelt::dlg::openkit::OpenNames*>(AllocBlock(sizeof(kelt::dlg::openkit::OpenNames)));
    auto* ofn = static_cast<OPENFILENAMEA*>(AllocBlock(sizeof(OPENFILENAMEA)));
    auto* s = static_cast<Ctx*>(AllocBlock(sizeof(Ctx)));
    STRUCT_PS* ps = KELT_PS_MakeTIC();
    auto freeAll = [&] {
      if (ps) KELT_PS_Free(ps);
      if (scratch) FreeBlock(scratch);
      if (ofn) FreeBlock(ofn);
      if (s) {
        std::lock_guard<std::mutex> lock(g_paramsLock);
        g_params.erase(s);
        FreeBlock(s);
      }
    };
    if (!scratch || !ofn || !s || !ps) {
      freeAll();
      return 0;
    }
    STRUCT_MULT_FILES_PARAMS params;
    {
      std::lock_guard<std::mutex> lock(g_paramsLock);
      // The record is kept in g_params under the new Ctx so CloseChild writes back to the same
      // one.
      params = ReadParams(&g_params[s]);
    }
    s->showPreview = params.showPreview;
    s->keepTimeRange = params.keepTimeRange;
    s->keptStart = params.keptStart;
    s->keptEnd = params.keptEnd;
    CopyPath(s->lastDataFile, params.lastDataFile);
    s->autoSelect = AutoSelectDefault();
    std::string start;
    // Start file: the caller's lastFile if terminated within 260 bytes and existing, else the
    // stored last data file (ReadParams cleared a missing one), else the first used row whose
    // whole stored path exists.
    if (lastFile && strnlen(lastFile, 260) < 260 && lastFile[0] && KELT_DoesFileExist(lastFile)) start = lastFile;
    if (start.empty() && s->lastDataFile[0]) start = s->lastDataFile;
    for (int i = 0; start.empty() && i < count; ++i) {
      const win::paths::StoredPathRead held = win::paths::ReadStoredPath(rows[i].path, sizeof rows[i].path);
      if (rows[i].inUse && held.whole() && KELT_DoesFileExist(held.path.c_str())) start = held.path;
    }
    if (!start.empty()) {
      char name[260], ext[260];
      SplitFilePath(start.c_str(), scratch->folder, name, ext);
      const size_t n = std::strlen(scratch->folder);
      // The folder's trailing backslash is removed; without any start file the folder is
      // startFolder or the program directory and the pattern "*.?ms".
      if (n > 0 && scratch->folder[n - 1] == '\\') scratch->folder[n - 1] = 0;
      CopyPath(scratch->file, (std::string(name) + ext).c_str());
    } else {
      if (startFolder) CopyPath(scratch->folder, startFolder);
      else GetProgramDirectory(scratch->folder);
      CopyPath(scratch->file, "*.?ms");
    }
    CopyPath(scratch->caption, count == 1 ? "Select File" : "Select Overlay Plots", sizeof scratch->caption);
    CopyPath(scratch->defExt, "xms", sizeof scratch->defExt);
    if (!kelt::dlg::openkit::PrepareOpen(ofn, scratch, owner, MULT_FILES_FILTER_STRING, SelectMultipleFilesHookProc, MULT_FILES_TEMPLATE,
                                         reinterpret_cast<LPARAM>(s), 0x85464)) {
      freeAll();
      return 0;
    }
    s->owner = owner;
    s->rows = rows;
    s->count = count;
    // At most MULT_FILES_MOST_VISIBLE rows show; insertRow -1 leaves the choice to
    // ChooseInsertRow.
    s->visibleRows = int16_t(std::min<int>(count, MULT_FILES_MOST_VISIBLE));
    s->firstRowFixed = firstRowFixed ? 1 : 0;
    s->insertRow = -1;
    if (title) CopyPath(s->title, title, sizeof s->title);
    // The selection now belongs to the child.
    s->previewSelection = ps;
    ps = nullptr;  // the child frees it when it closes
    if (!BeginGridUse()) {
      s->previewSelection = nullptr;
      freeAll();
      return 0;
    }
    // Grid use spans the whole dialog. Whatever the child did not release, because it never
    // started, is freed after; then the result and, with it, the last data file go back to the
    // caller.
    GetOpenFileNameA(ofn);
    EndGridUse();
    if (s->previewSelection) KELT_PS_Free(s->previewSelection);  // the child never started
    s->previewSelection = nullptr;
    for (auto*& wf : s->rowFiles)
      if (wf) FreeWorkFileStruct(wf);
    if (s->previewFile) FreeWorkFileStruct(s->previewFile);
    const int16_t result = s->result;
    if (result && lastFile) CopyPath(lastFile, s->lastDataFile);
    freeAll();
    return result;
  } catch (...) {
    return 0;
  }
}

// Records path (empty for null) as the last data file, other settings kept as read; the record
// read is the one written.
void KELT_New_LastDataFileForSelMultFiles(const char* path) {
  auto* block = static_cast<STRUCT_MULT_FILES_PARAMS*>(AllocBlock(sizeof(STRUCT_MULT_FILES_PARAMS)));
  if (!block) return;
  kelt::settings::StoredRecord stored;
  *block = ReadParams(&stored);
  CopyPath(block->lastDataFile, path ? path : "");
  WriteParams(stored, *block);
  FreeBlock(block);
}

