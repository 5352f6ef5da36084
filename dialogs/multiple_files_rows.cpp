// The multiple-files dialog's rows: their cells in the grid, the selection
// and the insertion row, and the edits of rows (add, replace, clear, move,
// fill down, ions, scans, the type and scans lists and typed keys).
#include "dialogs/multiple_files_parts.h"

namespace kelt::multfiles {

// ---- Rows ----------------------------------------------------------------------

void SetUnits(STRUCT_MULT_FILES_ROW& r, const STRUCT_WORK_FILE* wf) {
  // The units come from the row's data type, mass kind and file. CopyPath keeps at most 20
  // characters, the room in the row.
  char units[KELT_UNITS_SIZE] = {};
  KELT_GetUnitsForDataType(r.dataType, r.massList.kind, 0, wf, units);
  CopyPath(r.units, units, sizeof r.units);
}

void FreeScanFuns(STRUCT_MULT_FILES_ROW& r) {
  if (r.scanFuns) FreeBlock(r.scanFuns);
  r.scanFuns = nullptr;
}

// Plot settings back to RIC over merged scan functions.
void ResetPlot(STRUCT_MULT_FILES_ROW& r, const STRUCT_WORK_FILE* wf) {
  // Also frees any scan functions. A null file is not a channel file, so it gets data type 0.
  FreeScanFuns(r);
  KELT_InitRICMassList(&r.massList);
  KELT_InitMergedChanList(&r.chanList);
  r.channel = 0;
  r.dataType = IsChannelFile(wf) ? MULT_FILES_DATA_TYPE_CHANNEL : 0;
  SetUnits(r, wf);
}

void EmptyRow(Ctx* s, int i) {
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  if (s->rowFiles[i]) FreeWorkFileStruct(s->rowFiles[i]);
  s->rowFiles[i] = nullptr;
  r.inUse = 0;
  r.path[0] = 0;
  FreeScanFuns(r);
  // The other plot settings stay in the row. A scan-function type cannot stay, because its
  // functions were just freed, so it turns into RIC.
  if (r.dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS) {
    r.dataType = 0;
    KELT_InitRICMassList(&r.massList);
  }
}

// Returns a new block holding one function that the caller owns, or null when allocation fails.
// Each text is cut to its field's room.
STRUCT_SCAN_FUN_ARRAY* OneScanFun(const STRUCT_SCAN_FUN_INFO& info) {
  auto* a = static_cast<STRUCT_SCAN_FUN_ARRAY*>(AllocBlock(sizeof(STRUCT_SCAN_FUN_ARRAY)));
  if (!a) return nullptr;
  a->count = 1;
  CopyPath(a->entries[0].segments, info.segmentList, sizeof a->entries[0].segments);
  CopyPath(a->entries[0].name, info.shortName, sizeof a->entries[0].name);
  CopyPath(a->entries[0].identity, info.longName, sizeof a->entries[0].identity);
  return a;
}


// Only explicit lists (kind 1) are written, and channels are shown 1-based. For example, entries
// {0,0} and {2,4} give "1+3:5", while a single entry {3,3} gives "Channel 4". Other kinds give "",
// and at most CHAN_LIST_MAX_ENTRIES entries are read.
std::string ChanListText(const STRUCT_CHAN_LIST& c) {
  if (c.kind != 1 || c.count == 0) return "";
  if (c.count == 1 && c.entries[0].low == c.entries[0].high) return Printf("Channel %d", c.entries[0].low + 1);
  std::string out;
  for (int i = 0; i < c.count && i < CHAN_LIST_MAX_ENTRIES; ++i) {
    if (i) out += "+";
    out += c.entries[i].low == c.entries[i].high ? Printf("%d", c.entries[i].low + 1)
                                                 : Printf("%d:%d", c.entries[i].low + 1, c.entries[i].high + 1);
  }
  return out;
}

int SetCellById(Ctx* s, int columnId, int row, const std::string& text) {
  return SetGridCellTextById(s->grid, columnId, row, text.c_str());
}

int Column(Ctx* s, int id) { return int(SendMessageA(s->grid, SSM_GETCOLFROMID, 0, id)); }

// Builds and sets one list cell; 0 or an error code.
int SetList(Ctx* s, int columnId, int row, const std::string& items, int value) {
  // Error codes: 2 when the column id is not found, 6 when the cell type cannot be allocated, 3
  // when the list or cell type is refused, and otherwise SetCellById's result. A negative value
  // leaves the cell without a chosen item.
  const int col = Column(s, columnId);
  if (col <= 0) return 2;
  ResetGridCell(s->grid, col, row, SS_RESET_ALL, 0, 0);
  auto* type = static_cast<SS_CELLTYPE*>(AllocBlock(sizeof(SS_CELLTYPE)));
  if (!type) return 6;
  int code = 0;
  if (!SetGridListType(s->grid, type, 2, items.c_str()) || !SetGridCellType(s->grid, col, row, type)) code = 3;
  FreeBlock(type);
  if (!code && value >= 0) code = SetCellById(s, columnId, row, std::to_string(value));
  return code;
}

int FillTypeCell(Ctx* s, int i) {
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  const STRUCT_WORK_FILE* wf = s->rowFiles[i];
  // Resets the type indexes (0 to 5), so an item absent from this list can never match a stale
  // index.
  for (int k = 0; k < 6; ++k) r.listIndexes[k] = -1;
  // A detector file has the single "Channel" item.
  if (IsChannelFile(wf)) {
    r.listIndexes[MF_TYPE_COUNT] = 1;
    return SetList(s, MF_COL_TYPE, i + 1, "Channel\t", 0);
  }
  const int decimals = kelt::wff::MassDecimals(wf);
  std::string items;
  char ranges[KELT_ION_RANGES_TEXT_SIZE] = {};
  // The RIC item shows the channel formula's ion ranges when there are any. Otherwise it shows the
  // file's mass limits with the file's decimals, for example "RIC (50.0 - 650.0)" at one decimal.
  if (KELT_GetIonRangesStringForChannelFormula(wf, &r.chanList, ranges) && ranges[0]) {
    items = Printf("RIC (%s)", ranges);
  } else {
    char format[40];
    std::snprintf(format, sizeof format, "RIC (%%.%df - %%.%df)", decimals, decimals);
    double low = kelt::wff::LowestMass(wf), high = kelt::wff::HighestMass(wf);
    if (high <= low) {
      // No limits in the type descriptor: those the acquisition recorded.
      low = wf->msInfo.lowerMassLimit;
      high = wf->msInfo.upperMassLimit;
    }
    char text[80];
    std::snprintf(text, sizeof text, format, low, high);
    items = text;
  }
  // Items 0 to 3 are always RIC, Ion(s), Intensity of Base Peak and Base Peak Ion, and the named
  // columns follow from item 4. For example, with two named columns, FIRST_CHANNEL is 4 and
  // LAST_CHANNEL is 5.
  items += "\tIon(s)\tIntensity of Base Peak\tBase Peak Ion\t";
  int n = 4;
  for (int c = 0; c < NamedChannels(wf); ++c) {
    if (c == 0) r.listIndexes[MF_TYPE_FIRST_CHANNEL] = int16_t(n);
    items += Narrow(wf->msInfo.extraColumnNames[c], 14) + "\t";
    r.listIndexes[MF_TYPE_LAST_CHANNEL] = int16_t(n);
    ++n;
  }
  // An ion row, including scan functions over a kind 4 mass list, gets an extra item with its
  // formula, and that item becomes the chosen one.
  const bool ions = r.dataType == 1 || (r.dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS && r.massList.kind == 4 && r.scanFuns);
  if (ions) {
    char text[420] = {};
    FormatMassListText(text, &r.massList, decimals);
    items += std::string(text) + "\t";
    r.listIndexes[MF_TYPE_ION_FORMULA] = int16_t(n++);
  }
  r.listIndexes[MF_TYPE_COUNT] = int16_t(n);
  int value = 0;
  if (ions) value = r.listIndexes[MF_TYPE_ION_FORMULA];
  else if (r.dataType != MULT_FILES_DATA_TYPE_SCAN_FUNS && r.dataType >= 0 && r.dataType < n) value = r.dataType;
  return SetList(s, MF_COL_TYPE, i + 1, items, value);
}

int FillScansCell(Ctx* s, int i) {
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  const STRUCT_WORK_FILE* wf = s->rowFiles[i];
  // Resets the scans indexes (6 to 13) before the list is rebuilt.
  for (int k = 6; k < 14; ++k) r.listIndexes[k] = -1;
  std::string items;
  int n = 0;
  if (IsChannelFile(wf)) {
    for (int c = 0; c < ChannelCount(wf); ++c) {
      const STRUCT_DETECTOR_CHANNEL* ch = DetectorChannelAt(wf->channelTable, c);
      items += Printf("%.*s %.*s %.*s", DETECTOR_TEXT_SIZE, ch->name, DETECTOR_TEXT_SIZE, ch->label, DETECTOR_TEXT_SIZE,
                      ch->yUnit) + "\t";
      ++n;
    }
    r.listIndexes[MF_SCANS_COUNT] = int16_t(n);
    // A detector file lists one item per channel. A stored channel outside the list sets no chosen
    // item.
    return SetList(s, MF_COL_SCANS, i + 1, items, r.channel >= 0 && r.channel < n ? r.channel : -1);
  }
  // Items 0 and 1 are always "all" and "merged". Then come "scan function(s)..." (only for files
  // that are not live), the unreadable notice, each scan function with its segments, and last the
  // row's current setting.
  items = "all\tmerged\t";
  r.listIndexes[MF_SCANS_MERGED] = 1;
  n = 2;
  // Flag 9 of the record: the MS data library's own kind of file.
  if (!wf->live) {
    items += "scan function(s)...\t";
    r.listIndexes[MF_SCANS_SCAN_FUNS] = int16_t(n++);
  }
  ScanFuns funs(wf);
  if (funs.failed) {
    items += std::string(kelt::dlg::kScanFunsUnreadable) + "\t";
    r.listIndexes[MF_SCANS_UNREADABLE] = int16_t(n++);
  }
  for (size_t k = 0; k < funs.list.size(); ++k) {
    if (k == 0) r.listIndexes[MF_SCANS_FIRST_FUN] = int16_t(n);
    items += Printf("%s (%s)", funs.list[k]->shortName, funs.list[k]->segmentList) + "\t";
    r.listIndexes[MF_SCANS_LAST_FUN] = int16_t(n++);
  }
  std::string current;
  if (r.dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS && r.scanFuns) {
    char title[KELT_PLOT_TITLE_SIZE + 1] = {};
    SCAN_FUN_GetPlotTitle(wf, &r.massList, r.scanFuns, title, KELT_PLOT_TITLE_SIZE);
    current = title;
  } else if (r.chanList.kind == 1) {
    current = ChanListText(r.chanList);
  }
  if (!current.empty()) {
    items += current + "\t";
    r.listIndexes[MF_SCANS_CURRENT] = int16_t(n++);
  }
  r.listIndexes[MF_SCANS_COUNT] = int16_t(n);
  int value = 0;
  // The current item wins. Otherwise chanList kind 0 selects "merged" unless the row plots scan
  // functions, and anything else selects "all".
  if (r.listIndexes[MF_SCANS_CURRENT] >= 0) value = r.listIndexes[MF_SCANS_CURRENT];
  else if (r.chanList.kind == 0 && r.dataType != MULT_FILES_DATA_TYPE_SCAN_FUNS) value = 1;
  return SetList(s, MF_COL_SCANS, i + 1, items, value);
}

int FileColumnWidth(Ctx* s) {
  int32_t w = 0;
  GetGridColumnWidthPixels(s->grid, 1, &w);
  return w;
}

// The path is lowercased and shortened to the file column's width less 5 pixels, and 40 more when
// the locked first row's "LOCKED " prefix is added. The font is that of the row's own cell. Any
// failing cell blanks the file cell and returns its code, and the callers then empty the row.
int FillRow(Ctx* s, int i) {
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  std::string path = r.path;
  for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
  HDC dc = GetDC(s->grid);
  HGDIOBJ old = SelectObject(dc, GetGridCellFont(s->grid, 1, i + 1));
  const std::string prefix = i == 0 && s->firstRowFixed ? "LOCKED " : "";
  std::string shown = kelt::dlg::ShortenPathForDc(path, FileColumnWidth(s) - 5 - (prefix.empty() ? 0 : 40), dc);
  SelectObject(dc, old);
  ReleaseDC(s->grid, dc);
  int code = SetCellById(s, MF_COL_FILE, i + 1, prefix + shown);
  if (!code) code = FillTypeCell(s, i);
  if (!code) code = FillScansCell(s, i);
  if (code) SetCellById(s, MF_COL_FILE, i + 1, "");
  return code;
}

void ClearRowCells(Ctx* s, int i) {
  ResetGridCell(s->grid, Column(s, MF_COL_TYPE), i + 1, SS_RESET_ALL, 0, 0);
  ResetGridCell(s->grid, Column(s, MF_COL_SCANS), i + 1, SS_RESET_ALL, 0, 0);
  ClearGridRange(s->grid, -1, i + 1, -1, i + 1);
}

// ---- Selection, buttons, insertion row -------------------------------------------------


Block Selection(Ctx* s) {
  // Column or row -1 means whole rows or whole columns. For example, a whole-column selection
  // gives rows 1 to count. Rows are clamped to 1..count, with bottom never above top.
  Block b;
  SS_CELLCOORD a{}, z{};
  if (!GetGridSelectedBlock(s->grid, &a, &z)) return b;
  b.any = true;
  b.col1 = a.col == -1 ? 1 : a.col;
  b.col2 = z.col == -1 ? SS_COLUMNS : z.col;
  b.top = a.row == -1 ? 1 : a.row;
  b.bottom = z.row == -1 ? s->count : z.row;
  b.top = std::clamp(b.top, 1, int(s->count));
  b.bottom = std::clamp(b.bottom, b.top, int(s->count));
  return b;
}

void SelectRow(Ctx* s, int row) {
  SS_CELLCOORD a{-1, row}, z{-1, row};
  SetGridSelectedBlock(s->grid, &a, &z);
  SetGridActiveCell(s->grid, 1, row);
}

void UpdateButtons(Ctx* s) {
  const Block b = Selection(s);
  bool anyFile = false;
  // Clear needs at least one selected row holding a file.
  for (int r = b.top; b.any && r <= b.bottom; ++r) anyFile = anyFile || s->rows[r - 1].inUse;
  const bool oneRow = b.any && b.top == b.bottom;
  Enable(s, IDC_MF_CLEAR, anyFile);
  Enable(s, IDC_MF_MOVE_UP, s->count > 1 && oneRow);
  Enable(s, IDC_MF_MOVE_DOWN, s->count > 1 && oneRow);
  Enable(s, IDC_MF_EDIT_IONS, oneRow && s->rows[b.top - 1].inUse);
  Enable(s, IDC_MF_EDIT_SCANS, oneRow && s->rows[b.top - 1].inUse);
  // Fill Down needs a used top row and at least one row below it in the selection.
  Enable(s, IDC_MF_FILL_DOWN, b.any && s->rows[b.top - 1].inUse && b.bottom > b.top);
  InvalidateRect(Item(s, IDC_MF_STRIP), nullptr, TRUE);
}

void ChooseInsertRow(Ctx* s) {
  // With one row or none, row 1 is taken and nothing is selected.
  if (s->count <= 1) {
    s->insertRow = 1;
    return;
  }
  const int first = s->firstRowFixed ? 2 : 1;
  int chosen = first;
  char text[SS_MAX_TEXT];
  // Takes the first row whose file cell is empty, skipping a locked first row. When every row is
  // filled, the first row that may be edited is taken.
  for (int r = first; r <= s->count; ++r) {
    if (GetGridCellText(s->grid, Column(s, MF_COL_FILE), r, text) <= 0) {
      chosen = r;
      break;
    }
  }
  s->insertRow = int16_t(chosen);
  SelectRow(s, chosen);
}

// ---- Row edits ---------------------------------------------------------------------------

bool Refused(Ctx* s, int row) {
  // Only a locked row 1 is refused, and the refusal is a beep.
  if (row == 1 && s->firstRowFixed) {
    MessageBeep(0);
    return true;
  }
  return false;
}

void Refill(Ctx* s, int i) {
  // A row whose cells cannot be filled is emptied and its error reported, so a row with a file
  // never shows blank cells.
  if (const int code = FillRow(s, i)) {
    EmptyRow(s, i);
    ClearRowCells(s, i);
    ReportGridError(code);
  }
  UpdateButtons(s);
}

bool PlotSettingsFit(const STRUCT_WORK_FILE* oldFile, const STRUCT_WORK_FILE* newFile, const STRUCT_MULT_FILES_ROW& r) {
  // Two MS files fit when the new file has at least as many scan functions and named columns as
  // the old one. Two detector files fit when the row's channel exists in the new file. A mix of
  // kinds never fits, so its settings are reset.
  if (IsMSKind(oldFile) && IsMSKind(newFile))
    return kelt::wff::MostScanFunctions(oldFile) <= kelt::wff::MostScanFunctions(newFile) &&
           NamedChannels(oldFile) <= NamedChannels(newFile);
  if (IsChannelFile(oldFile) && IsChannelFile(newFile)) return r.channel < ChannelCount(newFile);
  return false;
}

// Puts the pending file into the insertion row (and, stepping through its
// scan functions, the rows after it).
void AddReplace(Ctx* s, bool fromFileOk) {
  // Nothing happens without an insertion row, or into a locked first row.
  if (s->insertRow < 1) return;
  if (Refused(s, s->insertRow)) return;
  STRUCT_WORK_FILE* wf = nullptr;
  int32_t made = 0;
  // The preview keeps its own work file: a row gets a copy, or a fresh read when nothing is
  // previewed.
  if (s->previewFile) wf = CopyWorkFileStruct(s->previewFile);
  else made = MakeWorkFileStructRead(s->previewPath, 0, &wf);
  if (!wf) {
    char name[260] = {};
    if (made < 0) GetFileNameFromPath(s->previewPath, name);
    ClearPreview(s, false);
    // Never a file left out of the rows unsaid because it could not be read.
    if (made < 0) MessageBoxA(s->child, kRowFileUnread, name, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Live files do not become the last data file or set the default folder.
  if (!wf->live) {
    CopyPath(s->lastDataFile, wf->filePath);
    SetDefaultFolderForType(wf->filePath, "run");
  }
  ScanFuns funs(wf);
  // Unread scan functions put the file in once, said so: never fewer rows as if it had no others.
  if (s->autoSelect && fromFileOk && funs.failed) kelt::dlg::SayScanFunsUnreadable(s->child, wf);
  // Stepping, only from the file dialog's OK with auto-select on, puts one scan function into each
  // row from insertRow onwards and stops at the last row. For example, three functions with
  // insertRow 2 fill rows 2, 3 and 4 and leave insertRow at 5.
  const bool stepping = s->autoSelect && fromFileOk && IsMSKind(wf) && !funs.list.empty();
  const int steps = stepping ? int(funs.list.size()) : 1;
  for (int k = 0; k < steps && s->insertRow >= 1 && s->insertRow <= s->count; ++k) {
    const int i = s->insertRow - 1;
    STRUCT_MULT_FILES_ROW& r = s->rows[i];
    // Earlier steps take copies, and the last step takes wf itself, so wf needs no freeing after
    // the loop.
    STRUCT_WORK_FILE* rowFile = k == steps - 1 ? wf : CopyWorkFileStruct(wf);
    if (!rowFile) break;
    // The old settings are judged against the row's old file before that file is freed.
    const bool keep = r.inUse && PlotSettingsFit(s->rowFiles[i], rowFile, r);
    if (s->rowFiles[i]) FreeWorkFileStruct(s->rowFiles[i]);
    s->rowFiles[i] = rowFile;
    CopyPath(r.path, rowFile->filePath);
    r.inUse = 1;
    FreeScanFuns(r);
    if (r.dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS) {
      r.dataType = 0;
      KELT_InitRICMassList(&r.massList);
    }
    if (!keep) ResetPlot(r, rowFile);
    if (stepping) {
      r.scanFuns = OneScanFun(*funs.list[size_t(k)]);
      if (r.scanFuns) r.dataType = MULT_FILES_DATA_TYPE_SCAN_FUNS;
    }
    SetUnits(r, rowFile);
    if (const int code = FillRow(s, i)) {
      EmptyRow(s, i);
      ClearRowCells(s, i);
      ReportGridError(code);
      // When the failing step is not the last one, wf has not been handed to a row yet and is
      // freed here.
      if (k != steps - 1) FreeWorkFileStruct(wf);
      UpdateButtons(s);
      return;
    }
    ++s->insertRow;
  }
  if (s->count > 1) {
    bool allUsed = true;
    for (int i = 0; i < s->count; ++i) allUsed = allUsed && s->rows[i].inUse;
    if (allUsed) {
      // When every row is used, an insertion row past the end wraps to the first row that may be
      // edited.
      if (s->insertRow > s->count) s->insertRow = s->firstRowFixed ? 2 : 1;
      SelectRow(s, s->insertRow);
    } else {
      ChooseInsertRow(s);
    }
  }
  UpdateButtons(s);
}

void ClearRows(Ctx* s) {
  const Block b = Selection(s);
  if (!b.any) return;
  // A selection that includes a locked row 1 is refused whole, and no row in it is cleared.
  if (b.top == 1 && Refused(s, 1)) return;
  for (int r = b.top; r <= b.bottom; ++r) {
    EmptyRow(s, r - 1);
    ClearRowCells(s, r - 1);
  }
  ChooseInsertRow(s);
  UpdateButtons(s);
}

void MoveRow(Ctx* s, bool up) {
  const Block b = Selection(s);
  if (!b.any || b.top != b.bottom || s->count < 2) return;
  const int row = b.top;
  // A locked first row can neither move nor be swapped with, which is why row 2 cannot move up and
  // the last row cannot move down.
  if (s->firstRowFixed && (row == 1 || (up && row == 2) || (!up && row == s->count))) {
    MessageBeep(0);
    return;
  }
  const int first = s->firstRowFixed ? 2 : 1;
  int other = up ? row - 1 : row + 1;
  // Moves wrap at the ends, so without a lock, row 1 moved up swaps with the last row.
  if (other < first) other = s->count;
  if (other > s->count) other = first;
  SwapGridRows(s->grid, -1, row, -1, row, 1, other);
  // The grid, the records and the work files are swapped together, so each index still pairs a row
  // with its file.
  std::swap(s->rows[row - 1], s->rows[other - 1]);
  std::swap(s->rowFiles[row - 1], s->rowFiles[other - 1]);
  RefreshGrid(s->grid);
  SelectRow(s, other);
  s->insertRow = int16_t(other);
  UpdateButtons(s);
}

void AfterIonsEdited(STRUCT_MULT_FILES_ROW& r, const STRUCT_WORK_FILE* wf) {
  const uint32_t kind = r.massList.kind;
  // Kinds 2 and 3 take the ignored channel list, while kind 1 and kinds above 4 take the merged
  // list. All of these drop any scan functions, which only kinds 0 and 4 keep.
  if (kind == 2 || kind == 3) {
    KELT_InitIgnoredChanList(&r.chanList);
    FreeScanFuns(r);
  } else if (kind == 1 || kind > 4) {
    KELT_InitMergedChanList(&r.chanList);
    FreeScanFuns(r);
  }
  // Scan functions still held keep the scan-function type, and otherwise the type follows the mass
  // kind.
  r.dataType = r.scanFuns ? MULT_FILES_DATA_TYPE_SCAN_FUNS : KELT_GetDataTypeFromMassType(kind);
  SetUnits(r, wf);
}

void EditIons(Ctx* s, int i) {
  if (Refused(s, i + 1)) return;
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  int16_t code = 1;
  if (!Dlg_EditDataType(&r.massList, &code, s->rowFiles[i])) return;
  AfterIonsEdited(r, s->rowFiles[i]);
  Refill(s, i);
}

void EditScans(Ctx* s, int i) {
  if (Refused(s, i + 1)) return;
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  // The dialog works on a TIC selection loaded with the row's settings and its own copy of the
  // row's functions, and that selection is freed at the end in every case.
  STRUCT_PS* ps = KELT_PS_MakeTIC();
  if (!ps) return;
  ps->selection1 = MULT_FILES_DATA_TYPE_SCAN_FUNS;
  ps->selection2 = uint16_t(r.channel);
  ps->massList = r.massList;
  ps->chanList = r.chanList;
  ps->scanFuns = r.scanFuns ? SCAN_FUN_Copy(r.scanFuns) : nullptr;
  STRUCT_PS* chosen = nullptr;
  if (Dlg_SelectScanFuns(s->rowFiles[i], ps, &chosen) && chosen) {
    r.dataType = int16_t(chosen->selection1);
    const uint32_t kind = r.massList.kind;
    if (r.dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS) {
      FreeScanFuns(r);
      // The row takes over the chosen functions, and the pointer is nulled so KELT_PS_Free leaves
      // them to the row.
      r.scanFuns = chosen->scanFuns;
      chosen->scanFuns = nullptr;
      // Only mass kinds 0 and 4 go with scan functions, and the others become RIC.
      if (kind == 1 || kind == 2 || kind == 3 || kind > 4) KELT_InitRICMassList(&r.massList);
    } else {
      FreeScanFuns(r);
      r.chanList = chosen->chanList;
      // Channel list kind 0 does not go with kinds 2 and 3, and kind 2 does not go with kind 1 or
      // kinds above 4. Either mismatch falls back to RIC.
      if ((r.chanList.kind == 0 && (kind == 2 || kind == 3)) || (r.chanList.kind == 2 && (kind == 1 || kind > 4))) {
        KELT_InitRICMassList(&r.massList);
        r.dataType = 0;
      }
    }
    SetUnits(r, s->rowFiles[i]);
    KELT_PS_Free(chosen);
    Refill(s, i);
  }
  KELT_PS_Free(ps);
}

// The plot settings of a row still suit the file that replaces its own.
bool SettingsSuitNewFile(const STRUCT_WORK_FILE* oldFile, const STRUCT_WORK_FILE* newFile,
                         const STRUCT_MULT_FILES_ROW& r, const STRUCT_MULT_FILES_ROW& top) {
  // Between MS files, settings suit when both rows plot scan functions, or when neither does and
  // the row's channel and mass lists are valid in the new file. Between detector files, they suit
  // when the channel index is valid. Any other mix does not suit.
  const int16_t scans = MULT_FILES_DATA_TYPE_SCAN_FUNS;
  if (IsMSKind(oldFile) && IsMSKind(newFile)) {
    if (r.dataType == scans && top.dataType == scans) return true;
    return r.dataType != scans && top.dataType != scans && KELT_IsChanListValidForScanFun(newFile, &r.chanList) &&
           KELT_IsMassListValidForDataType(newFile, r.dataType, &r.massList);
  }
  return IsChannelFile(oldFile) && IsChannelFile(newFile) && KELT_IsChannelIndexValid(newFile, r.channel);
}

// Covers the data types of named columns, from 4 to 99. It excludes the detector channel type
// (100) and the scan-function type (301).
bool IsChannelType(int16_t type) { return type >= 4 && type <= 99; }

// Fill Down into a row in use, by the columns the selection covers: the
// file (column 1), the plot type (column 2) and the scans (column 3).
// newFile: the top row's file opened again for this row when the selection
// starts in column 1 (taken over here), else null.
void FillRowByColumns(Ctx* s, int i, const STRUCT_MULT_FILES_ROW& top, const STRUCT_WORK_FILE* topFile,
                      STRUCT_WORK_FILE* newFile, const Block& b) {
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  const int16_t scanType = MULT_FILES_DATA_TYPE_SCAN_FUNS;
  // The type is filled when the selection starts in column 2, and the scans when it reaches column
  // 3 from any starting column. For example, columns 2 to 3 fill both.
  bool doType = b.col1 == 2, doScans = b.col1 <= 3 && b.col2 >= 3;
  if (b.col1 == 1) {
    // A file that could not be read again leaves the row untouched.
    if (!newFile) return;
    const STRUCT_WORK_FILE* oldFile = s->rowFiles[i];
    // Only a selection of the file column alone copies the top row's settings, and only when the
    // row's own settings do not suit the new file.
    if (b.col2 == 1 && !SettingsSuitNewFile(oldFile, newFile, r, top)) {
      FreeScanFuns(r);
      r.dataType = top.dataType;
      r.massList = top.massList;
      r.chanList = top.chanList;
      r.channel = top.channel;
      if (top.scanFuns) r.scanFuns = SCAN_FUN_Copy(top.scanFuns);
      std::memcpy(r.units, top.units, sizeof r.units);
      std::memcpy(r.secondText, top.secondText, sizeof r.secondText);
    }
    if (s->rowFiles[i]) FreeWorkFileStruct(s->rowFiles[i]);
    s->rowFiles[i] = newFile;
    CopyPath(r.path, top.path);
    // Starting in column 1, the type is filled only if the selection also covers column 2.
    doType = b.col2 >= 2;
  }
  const STRUCT_WORK_FILE* wf = s->rowFiles[i];
  if (doType) {
    if (IsMSKind(wf)) {
      const int16_t t = top.dataType;
      // From an MS top row, scan-function, base-peak and named-column types carry their scans with
      // them, so the scans are refilled too.
      if (IsMSKind(topFile) && (t == scanType || t == 2 || t == 3 || IsChannelType(t))) {
        r.dataType = t;
        r.massList = top.massList;
        doScans = true;
      } else if (KELT_IsMassListValidForDataType(wf, t, &top.massList)) {
        if (r.dataType == scanType) doScans = true;
        r.dataType = t;
        r.massList = top.massList;
      } else {
        KELT_InitRICMassList(&r.massList);
        r.dataType = 0;
      }
    } else if (IsChannelFile(wf)) {
      r.dataType = MULT_FILES_DATA_TYPE_CHANNEL;
      std::memset(&r.massList, 0, sizeof r.massList);
    }
  }
  if (doScans) {
    r.channel = 0;
    if (IsMSKind(wf)) {
      FreeScanFuns(r);
      bool set = false;
      if (IsMSKind(topFile)) {
        const int16_t t = top.dataType;
        if (t == 2 || t == 3) {
          KELT_InitIgnoredChanList(&r.chanList);
          r.massList = top.massList;
          set = true;
        } else if (t == scanType) {
          if (top.scanFuns) r.scanFuns = SCAN_FUN_Copy(top.scanFuns);
          if (r.massList.kind != 0 && r.massList.kind != 4) KELT_InitRICMassList(&r.massList);
          set = true;
        } else if (t == 0 || t == 1) {
          if (KELT_IsChanListValidForScanFun(wf, &top.chanList)) {
            r.chanList = top.chanList;
            set = true;
          }
        } else if (IsChannelType(t)) {
          KELT_InitMergedChanList(&r.chanList);
          r.massList = top.massList;
          set = true;
        }
      }
      // Whatever the top row's scans give nothing valid here becomes merged scans.
      if (!set) KELT_InitMergedChanList(&r.chanList);
      if (!(r.dataType == scanType && r.scanFuns)) r.dataType = KELT_GetDataTypeFromMassType(r.massList.kind);
    } else if (IsChannelFile(wf)) {
      // A detector row takes the top row's channel only when this file has it, and otherwise keeps
      // the first channel.
      if (IsChannelFile(topFile) && KELT_IsChannelIndexValid(wf, top.channel)) r.channel = top.channel;
      std::memset(&r.chanList, 0, sizeof r.chanList);
    }
  }
}

// The top row copied down the selection.
void FillDown(Ctx* s) {
  const Block b = Selection(s);
  if (!b.any || b.bottom <= b.top || !s->rows[b.top - 1].inUse) return;
  if (b.top == 1 && s->firstRowFixed) {
    MessageBeep(0);
    return;
  }
  // The top row is taken by value, so refilling rows below cannot change what is copied. Its
  // scanFuns pointer stays shared, and each row is given its own copy below.
  const STRUCT_MULT_FILES_ROW top = s->rows[b.top - 1];
  const STRUCT_WORK_FILE* topFile = s->rowFiles[b.top - 1];
  ScanFuns funs(topFile);
  int step = -1;
  // Stepping applies when auto-select is on and the top row plots a single scan function: each row
  // below then gets the next function.
  if (s->autoSelect && IsMSKind(topFile) && top.dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS && top.scanFuns &&
      top.scanFuns->count == 1) {
    // Stepping needs the functions after the top one: without them nothing is filled.
    if (funs.failed) {
      kelt::dlg::SayScanFunsUnreadable(s->child, topFile);
      return;
    }
    const int at = funs.Find(top.scanFuns->entries[0].identity);
    // Stepping needs a function after the top row's function. For example, with the top function
    // at index 1 of 3, the rows below get index 2, and any further rows repeat index 2.
    if (at >= 0 && at + 1 < int(funs.list.size())) step = at;
  }
  const bool wholeRows = b.col1 == 1 && b.col2 == SS_COLUMNS;
  // Rows left without the top row's file because it could not be read again.
  bool unread = false;
  for (int row = b.top + 1; row <= b.bottom; ++row) {
    const int i = row - 1;
    STRUCT_MULT_FILES_ROW& r = s->rows[i];
    // When the selection starts past the file column, it stops at the first empty row.
    if (b.col1 >= 2 && !r.inUse) break;
    // Unused rows, stepping and whole-row selections replace the entire row. Other selections fill
    // only their columns.
    const bool full = !r.inUse || step >= 0 || wholeRows;
    STRUCT_WORK_FILE* wf = nullptr;
    if (full || b.col1 == 1) {
      // Each row reads the top row's file again rather than sharing it.
      unread = MakeWorkFileStructRead(top.path, 0, &wf) < 0 || unread;
    }
    if (full) {
      const int16_t slot = r.slot;
      const uint32_t colour = r.colour;
      FreeScanFuns(r);
      // The row's own slot and colour survive the copy.
      r = top;
      r.slot = slot;
      r.colour = colour;
      r.scanFuns = nullptr;
      if (step >= 0) {
        step = std::min(step + 1, int(funs.list.size()) - 1);
        r.scanFuns = OneScanFun(*funs.list[size_t(step)]);
        r.dataType = MULT_FILES_DATA_TYPE_SCAN_FUNS;
      } else if (top.scanFuns) {
        r.scanFuns = SCAN_FUN_Copy(top.scanFuns);
      }
      // A row whose file or functions could not be got is emptied, though its slot and colour are
      // kept.
      if (!wf || (top.scanFuns && !r.scanFuns)) {
        if (wf) FreeWorkFileStruct(wf);
        EmptyRow(s, i);
        std::memset(&r, 0, sizeof r);
        r.slot = slot;
        r.colour = colour;
        ClearRowCells(s, i);
        continue;
      }
      if (s->rowFiles[i]) FreeWorkFileStruct(s->rowFiles[i]);
      s->rowFiles[i] = wf;
    } else {
      FillRowByColumns(s, i, top, topFile, wf, b);
      wf = nullptr;
    }
    SetUnits(r, s->rowFiles[i]);
  }
  // The cells are rebuilt only after every row is set, and only for rows in use.
  for (int row = b.top + 1; row <= b.bottom; ++row)
    if (s->rows[row - 1].inUse) Refill(s, row - 1);
  SendMessageA(s->grid, SSM_REFRESHROWS, 0, 0);
  UpdateButtons(s);
  // A single message covers every row that could not read the file.
  if (unread) {
    char name[260] = {};
    GetFileNameFromPath(top.path, name);
    MessageBoxA(s->child, kRowFileUnread, name, MB_OK | MB_ICONINFORMATION);
  }
}

// A plot-type item chosen in row i.
void TypeChosen(Ctx* s, int i, int item) {
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  const STRUCT_WORK_FILE* wf = s->rowFiles[i];
  if (!wf) return;
  if (Refused(s, i + 1)) {
    FillTypeCell(s, i);
    FillScansCell(s, i);
    return;
  }
  // Detector rows have only one type, and the formula item already shows the current ions, so
  // neither changes anything.
  if (IsChannelFile(wf) || item == r.listIndexes[MF_TYPE_ION_FORMULA]) return;
  // Ion(s) reparses the row's mass list from its own text before the ions dialog opens. Existing
  // scan functions keep the scan-function type.
  if (item == 1) {
    char text[420] = {};
    FormatMassListText(text, &r.massList, kelt::wff::MassDecimals(wf));
    STRUCT_MASS_LIST parsed{};
    if (ParseMassList(text, &parsed)) r.massList = parsed;
    int16_t code = 1;
    if (Dlg_EditDataType(&r.massList, &code, s->rowFiles[i])) r.dataType = r.scanFuns ? MULT_FILES_DATA_TYPE_SCAN_FUNS : 1;
  } else if (item == 0) {
    KELT_InitRICMassList(&r.massList);
    r.dataType = r.scanFuns ? MULT_FILES_DATA_TYPE_SCAN_FUNS : 0;
  } else if (item == 2 || item == 3 ||
             (item >= r.listIndexes[MF_TYPE_FIRST_CHANNEL] && item <= r.listIndexes[MF_TYPE_LAST_CHANNEL] &&
              r.listIndexes[MF_TYPE_FIRST_CHANNEL] >= 0)) {
    std::memset(&r.massList, 0, sizeof r.massList);
    // Item 2 maps to mass kind 3, item 3 to kind 2, and named columns map to 5 plus their offset.
    // For example, with the first named column at 4, item 5 gives kind 6.
    r.massList.kind = item == 2 ? 3 : item == 3 ? 2 : uint32_t(5 + item - r.listIndexes[MF_TYPE_FIRST_CHANNEL]);
    FreeScanFuns(r);
    if (item == 2 || item == 3) KELT_InitIgnoredChanList(&r.chanList);
    else KELT_InitMergedChanList(&r.chanList);
    r.dataType = KELT_GetDataTypeFromMassType(r.massList.kind);
  }
  SetUnits(r, wf);
  Refill(s, i);
}

// A scans item chosen in row i.
void ScansChosen(Ctx* s, int i, int item) {
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  const STRUCT_WORK_FILE* wf = s->rowFiles[i];
  if (!wf) return;
  if (Refused(s, i + 1)) {
    FillTypeCell(s, i);
    FillScansCell(s, i);
    return;
  }
  if (IsChannelFile(wf)) {
    // A detector channel is stored, and the cell needs no refill because it already shows that
    // choice.
    if (item >= 0 && item < ChannelCount(wf)) r.channel = int16_t(item);
    return;
  }
  if (item == r.listIndexes[MF_SCANS_CURRENT]) return;
  // Choosing the unreadable notice changes nothing, and the list is rebuilt.
  if (item == r.listIndexes[MF_SCANS_UNREADABLE]) {
    FillScansCell(s, i);
    return;
  }
  if (item == r.listIndexes[MF_SCANS_SCAN_FUNS]) {
    EditScans(s, i);
    return;
  }
  const int first = r.listIndexes[MF_SCANS_FIRST_FUN], last = r.listIndexes[MF_SCANS_LAST_FUN];
  if (first >= 0 && item >= first && item <= last) {
    ScanFuns funs(wf);
    // Read again: a list that cannot be read now (or reads shorter) has not the function chosen.
    if (funs.failed || size_t(item - first) >= funs.list.size()) {
      kelt::dlg::SayScanFunsUnreadable(s->child, wf);
      FillScansCell(s, i);
      return;
    }
    if (STRUCT_SCAN_FUN_ARRAY* one = OneScanFun(*funs.list[size_t(item - first)])) {
      FreeScanFuns(r);
      r.scanFuns = one;
      r.dataType = MULT_FILES_DATA_TYPE_SCAN_FUNS;
    }
  } else {
    // Merged drops kinds 2 and 3 to RIC, while "all" drops kinds above 4. Either choice ends any
    // scan-function plot.
    if (item == r.listIndexes[MF_SCANS_MERGED]) {
      KELT_InitMergedChanList(&r.chanList);
      if (r.massList.kind == 2 || r.massList.kind == 3) KELT_InitRICMassList(&r.massList);
    } else {
      KELT_InitIgnoredChanList(&r.chanList);
      if (r.massList.kind > 4) KELT_InitRICMassList(&r.massList);
    }
    FreeScanFuns(r);
    r.dataType = KELT_GetDataTypeFromMassType(r.massList.kind);
  }
  SetUnits(r, wf);
  Refill(s, i);
}

char KeyChar(int vk, bool shift) {
  // Only the low seven bits of the key code count. Codes 0x60 to 0x69 give digits, so 0x61 gives
  // "1".
  const int code = vk % 128;
  if (code == 0x3B || code == 0x6B) return '+';
  if (code == 0x3D || code == 0x6D) return '-';
  if (code == 0x3E || code == 0x6E) return '.';
  if (code == 0x3C) return ',';
  if (code >= 0x60 && code <= 0x69) return char('0' + code - 0x60);
  // Shifted digit codes index this text, so code 0x32 with shift gives "@". Any other code is
  // taken as its own character.
  if (shift && code >= 0x30 && code <= 0x39) return ")!@#$%^&*("[code - 0x30];
  return char(code);
}

void KeyTyped(Ctx* s, int vk, bool shift) {
  // Keys that move or end the edit, and modifier keys, add nothing.
  if (vk == VK_RETURN || vk == VK_TAB || vk == VK_SHIFT || vk == VK_CONTROL) return;
  if (s->editColumn == 0) return;
  if (vk == VK_BACK) {
    if (s->typedLength > 0) s->typed[--s->typedLength] = 0;
    return;
  }
  if (s->typedLength >= 200) return;
  s->typed[s->typedLength++] = KeyChar(vk, shift);
  s->typed[s->typedLength] = 0;
}

void EditEnded(Ctx* s) {
  const int column = s->editColumn, row = s->editRow;
  s->editColumn = 0;
  // The edit state is cleared before anything else, so a later key cannot extend a finished edit.
  // An empty or out-of-range edit does nothing.
  if (!column || s->typedLength == 0 || row < 1 || row > s->count) {
    s->typedLength = 0;
    return;
  }
  const int i = row - 1;
  STRUCT_MULT_FILES_ROW& r = s->rows[i];
  const std::string text(s->typed, size_t(s->typedLength));
  s->typedLength = 0;
  s->typed[0] = 0;
  // A row without a file, or a locked row, drops the typed text, and a locked row's cells are
  // rebuilt.
  if (!s->rowFiles[i] || Refused(s, row)) {
    if (s->rowFiles[i]) Refill(s, i);
    return;
  }
  bool ok = false;
  if (column == MF_COL_TYPE) {
    STRUCT_MASS_LIST list{};
    // The typed mass list starts with a window of 0.5 before it is converted.
    list.window = 0.5;
    if (KELT_ConvertStringToMassList(text.c_str(), s->rowFiles[i], 1, &list)) {
      ok = true;
      r.massList = list;
      // Scan functions are kept only under mass kinds 0 and 4, and otherwise the type follows the
      // new kind.
      if (!r.scanFuns || (list.kind != 0 && list.kind != 4)) {
        FreeScanFuns(r);
        r.dataType = KELT_GetDataTypeFromMassType(list.kind);
      }
    }
  } else {
    STRUCT_CHAN_LIST list{};
    if (KELT_ConvertStringToChanList(text.c_str(), s->rowFiles[i], 0, &list)) {
      ok = true;
      r.chanList = list;
    }
  }
  // Text that cannot be converted sends the user back to the cell, and the refill shows the
  // unchanged settings.
  if (!ok) {
    SetGridActiveCell(s->grid, Column(s, column), row);
    SetFocus(s->grid);
    Refill(s, i);
    return;
  }
  SetUnits(r, s->rowFiles[i]);
  Refill(s, i);
}

}  // namespace kelt::multfiles
