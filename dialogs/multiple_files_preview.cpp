// The multiple-files dialog's preview of the file under the cursor: its
// facts, its plot and the plot's texts.
#include "common/usable_numbers.h"
#include "dialogs/multiple_files_parts.h"
#include "ulbrec32/ulbrec32_messages.h"

namespace kelt::multfiles {

constexpr char kPreviewFileUnread[] = "The file could not be read.";
// Shown for 2000 ms over the empty preview plot when DrawPreview cannot read the file's scan
// functions.
constexpr char kPreviewScanFunsUnread[] = "The file's scan functions could not be read: nothing is plotted.";

// ---- Preview ------------------------------------------------------------------------

void ShowPlotTexts(Ctx* s) {
  // Both texts stay empty unless the preview is shown with both a file and a selection. A detector
  // file shows "Absorbance" with its channel name, or the channel's 1-based number when there is
  // no table or the channel lies beyond it. An MS file's type comes from the mass list kind. For
  // example, data type 5 names the second extra column (index 5 - 4 = 1), and a type beyond the
  // file's named columns leaves the text empty.
  std::string type, scans;
  const STRUCT_PS* ps = s->previewSelection;
  const STRUCT_WORK_FILE* wf = s->previewFile;
  if (s->showPreview && ps && wf) {
    if (!s->previewIsMs) {
      type = "Absorbance";
      const int ch = ps->selection2;
      if (wf->channelTable && ch < ChannelCount(wf)) scans = Printf("%.*s", DETECTOR_TEXT_SIZE, DetectorChannelAt(wf->channelTable, ch)->name);
      else scans = Printf("%d", ch + 1);
    } else {
      const int dataType = KELT_GetDataTypeFromMassType(ps->massList.kind);
      if (dataType == 1) {
        char text[420] = {};
        if (FormatMassListText(text, &ps->massList, kelt::wff::MassDecimals(wf))) type = std::string(text) + " Ions";
      } else if (dataType == 0) {
        type = "RIC";
      } else if (dataType == 2) {
        type = "Intensity of Base Peak";
      } else if (dataType == 3) {
        type = "Base Peak Ion";
      } else if (dataType >= 4 && dataType - 4 < NamedChannels(wf)) {
        type = Narrow(wf->msInfo.extraColumnNames[dataType - 4], 14);
      }
      // Scan-function selections are titled by their functions, and all others by their channel
      // list.
      if (ps->selection1 == MULT_FILES_DATA_TYPE_SCAN_FUNS && ps->scanFuns) {
        char title[121] = {};
        SCAN_FUN_GetPlotTitle(wf, &ps->massList, ps->scanFuns, title, 120);
        scans = title;
      } else {
        char text[400] = {};
        if (FormatChanList(text, &ps->chanList)) scans = text;
      }
    }
  }
  SetText(s, IDC_MF_PLOT_TYPE_TEXT, type);
  SetText(s, IDC_MF_PLOT_SCANS_TEXT, scans);
}

void UpdatePlotButtons(Ctx* s) {
  // Plot type applies only to MS files. Detector files still get the scans button, which picks the
  // channel.
  const bool shown = s->showPreview && s->pending;
  Enable(s, IDC_MF_PLOT_TYPE, shown && s->previewIsMs);
  Enable(s, IDC_MF_PLOT_SCANS, shown);
  Enable(s, IDC_MF_KEEP_RANGE, shown);
}

// Reads the patterns from the parentheses of the file type selected in the open dialog. For
// example, "XMS Files (*.XMS)" gives "*.XMS". A text without "(" gives "*.*", and so does a text
// of 260 characters or more, which is never read into the buffer. A missing ")" keeps the rest of
// the text.
std::string FileTypePattern(Ctx* s) {
  char filter[260] = {};
  HWND types = GetDlgItem(s->fileDialog, cmb1);
  const LRESULT sel = SendMessageA(types, CB_GETCURSEL, 0, 0);
  if (sel >= 0 && SendMessageA(types, CB_GETLBTEXTLEN, WPARAM(sel), 0) < 260)
    SendMessageA(types, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(filter));
  const std::string f = filter;
  const size_t open = f.find('(');
  if (open == std::string::npos) return "*.*";
  const size_t close = f.find(')', open);
  return f.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// Forgets the previewed file and empties every value, plot text and the plot itself. The selection
// survives for the next file.
void ClearPreview(Ctx* s, bool force) {
  s->previewPath[0] = 0;
  if (s->previewFile) FreeWorkFileStruct(s->previewFile);
  s->previewFile = nullptr;
  s->pending = 0;
  s->writingName = 1;
  Enable(s, IDC_MF_ADD, false);
  SendMessageA(Item(s, IDC_MF_PLOT), OPM_NOPLOTDATA, 0, 0);
  for (int id : kValueFields) SetText(s, id, "");
  SetText(s, IDC_MF_PLOT_TYPE_TEXT, "");
  SetText(s, IDC_MF_PLOT_SCANS_TEXT, "");
  UpdatePlotButtons(s);
  // A focused name box keeps the user's text unless force is set. Otherwise it gets the type
  // pattern back, with writingName raised around the write.
  if (!s->nameBoxFocused || force)
    SendMessageA(s->fileDialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(FileTypePattern(s).c_str()));
  s->writingName = 0;
}

// Needs previewFile set and previewIsMs already matching it. Preview calls this only after both
// are set.
void FillInfo(Ctx* s) {
  STRUCT_WORK_FILE* wf = s->previewFile;
  char buf[300] = {};
  // Shortened to fit 20, and the display name is preferred over the path.
  KELT_TruncateFilenameString(wf->displayName[0] ? wf->displayName : wf->filePath, 20, buf);
  SetText(s, IDC_MF_FILE, buf);
  std::string type;
  char name[260] = {};
  if (HMODULECONFIG config = GetModuleConfig(MODULE_CONFIG_INSTRUMENT, wf->fileType)) {
    if (GetModuleConfigString(config, MODULE_CONFIG_NAME_ITEM, name)) type = name;
  }
  // Used when no module configuration names the instrument type.
  if (type.empty()) type = Printf("Module %d Type %d", wf->module, wf->fileType);
  if (IsMSKind(wf)) type += wf->profile ? " PROFILE" : " CENTROID";
  SetText(s, IDC_MF_DATA_TYPE, type);
  char date[40] = {}, time[40] = {};
  KELT_FormatDateTime(int16_t(wf->month), int16_t(wf->day), int16_t(wf->year), int16_t(wf->hour),
                      int16_t(wf->minute), date, time);
  SetText(s, IDC_MF_INJECT_DATE, std::string(date) + " " + time);
  SetText(s, IDC_MF_RUN_TIME, kelt::numbers::FormatPlainNumber("%.3f", wf->startTime) + " - " +
                                 kelt::numbers::FormatPlainNumber("%.3f", wf->endTime) + " min");
  // The results fields and their labels are emptied first, so detector files and profile MS files
  // leave them blank. Only centroid MS files write them below.
  for (int id : {IDC_MF_RESULTS1, IDC_MF_RESULTS2, IDC_MF_RESULTS1_LABEL, IDC_MF_RESULTS2_LABEL}) SetText(s, id, "");
  if (s->previewIsMs) {
    SetText(s, IDC_MF_SAMPLE_LABEL, "Sample:");
    SetText(s, IDC_MF_SAMPLE, std::string(wf->sampleName, strnlen(wf->sampleName, sizeof wf->sampleName)));
    SetText(s, IDC_MF_SCAN_LABEL, "Scan Range:");
    SetText(s, IDC_MF_SCAN_RANGE, Printf("%lu - %lu", static_cast<unsigned long>(wf->msInfo.firstScan),
                                         static_cast<unsigned long>(wf->msInfo.lastScan)));
    SetText(s, IDC_MF_OPERATOR_LABEL, "Operator:");
    SetText(s, IDC_MF_OPERATOR, std::string(wf->operatorName, strnlen(wf->operatorName, sizeof wf->operatorName)));
    SetText(s, IDC_MF_NOTES_LABEL, "Sample Notes:");
    SetText(s, IDC_MF_NOTES, kelt::dlg::SampleNotesShown(wf));
    SetText(s, IDC_MF_MAX_RIC_LABEL, "Max RIC:");
    char tic[64] = {};
    KELT_FormatIntensityI64(int64_t(wf->msInfo.maxTic), tic);
    SetText(s, IDC_MF_MAX_RIC, Printf("%s at %lu", tic, static_cast<unsigned long>(wf->msInfo.maxTicScan)));
    if (wf->centroid) {
      SetText(s, IDC_MF_RESULTS1_LABEL, "ID/Miss/Fail:");
      SetText(s, IDC_MF_RESULTS2_LABEL, "TIC/Unkn/Dup:");
      int counts[6] = {};
      const kelt::dlg::ResultCountsState results = kelt::dlg::ReadResultCountsState(wf, counts);
      if (results == kelt::dlg::kOlderResults) {
        SetText(s, IDC_MF_RESULTS1, "NEED UPDATE");
        SetText(s, IDC_MF_RESULTS2, "NEED UPDATE");
      } else if (results == kelt::dlg::kResultsRead) {
        SetText(s, IDC_MF_RESULTS1, Printf("%d,  %d,  %d", counts[0], counts[1], counts[2]));
        // The second line follows its label: TIC, unknown and duplicate counts come from indexes
        // 3, 5 and 4 in that order.
        SetText(s, IDC_MF_RESULTS2, Printf("%d,  %d,  %d", counts[3], counts[5], counts[4]));
      } else {
        const char* said = results == kelt::dlg::kResultsUnread ? kelt::dlg::kResultsUnreadable : "NO RESULTS";
        SetText(s, IDC_MF_RESULTS1, said);
        SetText(s, IDC_MF_RESULTS2, said);
      }
    }
  } else {
    // A detector file reuses the same fields under detector labels: detector, points, channels,
    // scan rate and bunch.
    const STRUCT_DETECTOR_HEADER& h = wf->detectorHeader;
    SetText(s, IDC_MF_SAMPLE_LABEL, "Detector:");
    SetText(s, IDC_MF_SAMPLE, std::string(h.detectorName, strnlen(h.detectorName, sizeof h.detectorName)));
    SetText(s, IDC_MF_SCAN_LABEL, "Points:");
    SetText(s, IDC_MF_SCAN_RANGE, Printf("%lu", static_cast<unsigned long>(wf->pointCount)));
    SetText(s, IDC_MF_OPERATOR_LABEL, "Channels:");
    SetText(s, IDC_MF_OPERATOR, Printf("%d", ChannelCount(wf)));
    SetText(s, IDC_MF_NOTES_LABEL, "Scan Rate:");
    SetText(s, IDC_MF_NOTES, kelt::numbers::FormatPlainNumber("%5.3f", double(h.scanRateHz)) + " Hz");
    SetText(s, IDC_MF_MAX_RIC_LABEL, "Bunch:");
    SetText(s, IDC_MF_MAX_RIC, Printf("%d", h.bunch));
  }
}

// Previews path; false when it could not be.
bool Preview(Ctx* s, const char* path, bool writeName) {
  // An empty path is never previewed. The same path again, ignoring case, is not reread, and the
  // result is whether a file is still pending.
  if (!path || !path[0]) return false;
  if (_stricmp(path, s->previewPath) == 0) return s->pending != 0;
  STRUCT_WORK_FILE* wf = nullptr;
  // Only an existing file that passes verification is read. A negative result marks a file that is
  // there but could not be read.
  const int32_t made =
      KELT_DoesFileExist(path) && VerifyDataFile(nullptr, path, 1) ? MakeWorkFileStructRead(path, 0, &wf) : 0;
  if (!wf) {
    if (s->pending) ClearPreview(s, false);
    // A file that could not be read says so where its name would stand,
    // never shown as no data file.
    SetText(s, IDC_MF_FILE, made < 0 ? kPreviewFileUnread : "");
    return false;
  }
  // SDS files are refused here, and the previous preview stays as it was.
  if (kelt::dlg::openkit::IsSdsFile(wf)) {
    FreeWorkFileStruct(wf);
    char title[260] = {};
    GetFileNameFromPath(path, title);
    MessageBoxA(s->child, "You cannot select a SDS file in this dialog.", title, MB_OK | MB_ICONINFORMATION);
    return false;
  }
  // The new work file is now owned by the context, which frees the old one only after the new one
  // has been accepted.
  if (s->previewFile) FreeWorkFileStruct(s->previewFile);
  s->previewFile = wf;
  CopyPath(s->previewPath, wf->filePath);
  s->pending = 1;
  Enable(s, IDC_MF_OPEN, true);
  Enable(s, IDC_MF_ADD, true);
  if (writeName) {
    s->writingName = 1;
    char name[260] = {};
    GetFileNameFromPath(s->previewPath, name);
    SendMessageA(s->fileDialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name));
    s->writingName = 0;
  }
  s->previewIsMs = IsMSKind(wf) ? 1 : 0;
  // A channel kept from another detector file may not exist in this one, so it falls back to the
  // first channel.
  if (!s->previewIsMs && s->previewSelection && s->previewSelection->selection2 >= ChannelCount(wf))
    s->previewSelection->selection2 = 0;
  UpdatePlotButtons(s);
  FillInfo(s);
  ShowPlotTexts(s);
  // Drawing is left to the child's OFDM_MF_REFRESH handling rather than done here.
  PostMessageA(s->child, OFDM_MF_REFRESH, 0, 0);
  return true;
}

// The plot's current time range is saved first, even when nothing is drawn, so keepTimeRange
// carries the range the user last looked at.
void DrawPreview(Ctx* s) {
  HWND plot = Item(s, IDC_MF_PLOT);
  double range[3] = {};
  if (SendMessageA(plot, OPM_GETTIMERANGE, 1, reinterpret_cast<LPARAM>(range))) {
    s->keptStart = range[0];
    s->keptEnd = range[1];
  }
  // Without a pending, shown file the plot is only emptied.
  if (!s->pending || !s->showPreview || !s->previewFile) {
    SendMessageA(plot, OPM_NOPLOTDATA, 0, 0);
    return;
  }
  // Redraws are held off until the new data is set, then released at the end.
  SendMessageA(plot, OPM_DISPLAYNOREPAINT, 1, 0);
  SendMessageA(plot, OPM_NOPLOTDATA, 0, 0);
  STRUCT_PS* ps = s->previewSelection;
  int16_t dataType = 0;
  if (!s->previewIsMs) {
    dataType = MULT_FILES_DATA_TYPE_CHANNEL;
    if (ps->selection2 >= ChannelCount(s->previewFile)) ps->selection2 = 0;
  } else if (ps->selection1 == MULT_FILES_DATA_TYPE_SCAN_FUNS && ps->scanFuns) {
    ScanFuns funs(s->previewFile);
    if (funs.failed) {
      // Not known to be gone: the selection stays, and no plot is given for
      // it; the plot says why it is empty.
      SendMessageA(plot, OPM_DISPLAYNOREPAINT, 0, 0);
      ShowTimedMessage(plot, kPreviewScanFunsUnread, 2000);
      return;
    }
    bool known = false;
    // The selection survives if any one of its functions is still found in this file by identity;
    // if none is found, it becomes a TIC.
    for (int i = 0; i < ps->scanFuns->count && !known; ++i) known = funs.Find(ps->scanFuns->entries[i].identity) >= 0;
    dataType = known ? MULT_FILES_DATA_TYPE_SCAN_FUNS : 0;
    if (!known) {
      if (STRUCT_PS* tic = KELT_PS_MakeTIC()) {
        KELT_PS_Free(s->previewSelection);
        s->previewSelection = ps = tic;
      }
      dataType = KELT_GetDataTypeFromMassType(ps->massList.kind);
    }
  } else if (ps->selection1 != MULT_FILES_DATA_TYPE_SCAN_FUNS && (ps->chanList.kind == 0 || ps->chanList.kind == 2)) {
    dataType = KELT_GetDataTypeFromMassType(ps->massList.kind);
  } else {
    if (STRUCT_PS* tic = KELT_PS_MakeTIC()) {
      KELT_PS_Free(s->previewSelection);
      s->previewSelection = ps = tic;
    }
    dataType = KELT_GetDataTypeFromMassType(ps->massList.kind);
  }
  // A detector file's channel goes as the plot's sub-kind.
  const int16_t subKind = dataType == MULT_FILES_DATA_TYPE_CHANNEL ? int16_t(ps->selection2) : 0;
  // The request is built from the (possibly replaced) selection, and it is freed once the plot has
  // taken it.
  if (auto* request = kelt::dlg::MakePreviewPlotRequest(s->previewPath, ps, dataType, subKind, s->keepTimeRange,
                                                        s->keptStart, s->keptEnd)) {
    // The plot takes its own scans of the selection through the list: a
    // selection of masses keeps them as its plot kind.
    if (dataType == MULT_FILES_DATA_TYPE_SCAN_FUNS && ps->massList.kind != 0 && ps->massList.kind != 4) {
      FreeBlock(ps->scanFuns);
      ps->scanFuns = nullptr;
      ps->selection1 = uint16_t(request->plotKind);
    }
    SendMessageA(plot, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(request));
    FreeBlock(request);
  }
  SendMessageA(plot, OPM_DISPLAYNOREPAINT, 0, 0);
}

// The base size comes from laidOut, and the preview group adds 8 pixels of spacing plus its
// height. The child is then stretched over the dialog's new client area.
void ResizeForPreview(Ctx* s) {
  const int width = s->laidOut.right - s->laidOut.left;
  int height = s->laidOut.bottom - s->laidOut.top;
  if (s->showPreview) height += 8 + s->previewGroupHeight;
  for (int id : {IDC_MF_PLOT_GROUP, IDC_MF_PLOT, IDC_MF_PLOT_TYPE, IDC_MF_PLOT_SCANS, IDC_MF_PLOT_TYPE_TEXT,
                 IDC_MF_PLOT_SCANS_TEXT})
    ShowWindow(Item(s, id), s->showPreview ? SW_SHOW : SW_HIDE);
  SetWindowPos(s->fileDialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  RECT client{};
  GetClientRect(s->fileDialog, &client);
  SetWindowPos(s->child, nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace kelt::multfiles
