#pragma once
// CCtlSpt: the spectrum control (window class "KELT_Spt"). It shows up to
// two spectra (A and B) and their difference, stacked, through the
// stacked-spectra drawing, with an information list, a mass scroll bar, two
// arrow buttons and a gain slider per pane. Hosts and managers drive it
// with the private SPTM_* messages; it reports to its parent with
// WM_COMMAND notifications carrying the control id and a code.
#include <cstddef>
#include <cstdint>

#include "common/kelt_export.h"
#include "common/preference_records.h"
#include "common/settings_records.h"
#include "framework/framework_controls.h"
#include "framework/framework_menu.h"
#include "framework/framework_wnd.h"
#include "quorna/quorna.h"
#include "spectra/spectrum_managers.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/spectrum_record.h"
#include "uikit/spectrum_messages.h"
#include "win/win_types.h"

class CCtlVScroll;
class CLabelInfo;
class CLabelManager;
class CDataReviewManager;
class CDrawStackedSpectra;
struct STRUCT_CCSPT_KEPT_PREFS;
class CWrapCtlSptInfo;
class CWrapSptToolBar;

class KELT_CLASS CCtlSpt : public CWnd {
  DECLARE_DYNAMIC(CCtlSpt)
 public:
  static constexpr const char* kClassName = "KELT_Spt";
  // RegisterClass's result (0 on failure).
  static ATOM Register();
  static BOOL Unregister();

  CCtlSpt();
  ~CCtlSpt() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override;

  // ---- Own virtual operations, in their fixed order -----------------------
  virtual void HandleMouse(unsigned int message, short x, short y, short act);
  virtual void HandleDBLCLK(short x, short y);
  virtual void DrawLabels(CDC* dc, short a, short b, short c, short d, short e, short f, short g, short h, short i,
                          short j, short k, short l);
  virtual void InitLabelAreas(short a, short b, short c, short d, short e, short f, short g, short h, short i,
                              short j, short k);
  virtual void InitScaleRanges();
  virtual void DrawOutline(CDC* dc);
  virtual void UpdateToolBar();
  virtual void AutoScaleVertScales(short first, short last);
  virtual void AutoScaleHorzScale();
  virtual void MakeDifferenceSpectrum();
  virtual void MakeResearchSmoothSpectrum(short slot);
  virtual void CreateToolBar();
  virtual void DestroyToolBar();
  virtual void InitSizes();
  virtual void SetHorzBar();
  virtual int GetHorzAutoScaleValues(double* low, double* high);
  virtual void FreeClearSpectrum(short slot);
  virtual void FreeClearDifferenceSpectrum();
  virtual void FreeClearAllSpectra();
  virtual void KeepPreferences();
  // The record kept under a name as a control takes it: false when there is
  // none to take (no name, missing, damaged, of another size, or not marked
  // stored). A record out of range is put right; *rewrite tells that what is
  // taken differs from what is stored, which is then to be stored again.
  static bool TakeKeptPreferences(const char* name, STRUCT_CCSPT_KEPT_PREFS* record, bool* rewrite);
  // The same for a record already read.
  static bool TakeKeptRecord(STRUCT_CCSPT_KEPT_PREFS* record, bool* rewrite);
  // A host's local record as a control takes it: false when it is out of
  // range, for such a record is refused whole.
  static bool TakeLocalPreferences(const void* hostRecord, STRUCT_CCSPT_LOCAL_PREFS* in);
  virtual void SetVertBars();
  virtual void CloseCentroidDialog(short slot);
  virtual void CloseCentroidDialogs();
  virtual void CloseSelChroPlotDialog();
  virtual void CloseSelSptsPlotDialog();
  virtual void AdjustSeparateMargin(short pane);
  virtual void HandleNewSptPlusData(STRUCT_CCSPT_PLUS_DATA* copyForm, STRUCT_CCSPT_SPT_PLUS_DATA* pointerForm);
  virtual void DoInternalTransforms(short slot);
  virtual void OnToolBarChange(unsigned int command);
  virtual void SetToolbarTransientsFromPrefs();
  virtual void SaveCurrentScales();
  virtual void InitDrawClass(void* drawer);
  virtual void UpdateAfterPreferenceChange(STRUCT_SPTS_PREFS* prefs);
  virtual void UpdateFont();
  virtual void ExportReportToQuibell(char* file, short temporary);
  virtual void GetClickDragStatus(short* zoom, short* chromatogram, short* bitmap);
  virtual void GetSingleClickStatus(short* librarySearch, short* listSearch, short* exportSpectrum, short* selectMass);

  // ---- Helpers ---------------------------------------------------------------
  // Posts WM_COMMAND (control id, code) to the parent.
  void Notify(unsigned short code);
  // The stacked pane (0 A, 1 B, 2 difference) under y, walking the pane
  // heights from top; never past the last pane.
  short PaneAt(int top, int y, bool inclusive) const;
  bool AnyProfileShown() const;
  int16_t ShownCount() const;

  // ---- State ------------------------------------------------------------------
  // identity
  uint32_t m_id = 0;
  char m_name[SPT_NAME_SIZE] = {};
  int16_t m_drawerWord = 0;
  int16_t m_reviewIndex = 0;
  // children
  CWrapCtlSptInfo* m_pInfo = nullptr;
  int16_t m_infoInUse = 0;
  CWrapSptToolBar* m_pToolBar = nullptr;
  int16_t m_toolbarHeight = 0;
  int16_t m_toolbarShown = 0;
  // modes
  int16_t m_windowMode = SPT_WINDOW_PLAIN;
  int16_t m_showToolbar = 0;
  int16_t m_clickDragMode = SPT_DRAG_ZOOM;
  int16_t m_singleClickMode = SPT_CLICK_EXPORT;
  int16_t m_pageMode = SPT_PAGE_PLOT;
  int16_t m_backgroundCorrection = 0;
  int16_t m_horzMode = SPT_HORZ_LEARN;
  int16_t m_vertMode = SPT_VERT_AUTOSCALE;
  int16_t m_savedClickDragMode = 0;
  int16_t m_savedSingleClickMode = 0;
  int16_t m_horzSetByUser = 0;
  int16_t m_vertSetByUser = 0;
  int16_t m_averaging = 0;
  // sliders, scroll bar and arrow buttons
  CCtlVScroll* m_pSliders[SPT_SLOTS] = {};
  int16_t m_slidersVisible = 0;
  CScrollBar* m_pHScroll = nullptr;
  int16_t m_scrollShown = 0;
  int16_t m_scrollPos = 0, m_scrollPage = 10000, m_scrollLine = 2000;
  CButton* m_pDown = nullptr;
  CButton* m_pUp = nullptr;
  int16_t m_scrollHeight = 0, m_scrollWidth = 0, m_thumbWidth2 = 0;
  // attached objects
  CLabelManager* m_pLabels = nullptr;
  int16_t m_labelEditing = 0;
  int16_t m_labelHit = -1;  // the label under the last right click, or -1
  CMenu* m_pMenu = nullptr;
  HFONT m_font = nullptr;
  void* m_pComparisonLink = nullptr;
  CWnd* m_pCentroidDlg[2] = {};
  CWnd* m_pSelChroPlotDlg = nullptr;
  CMS_CentroidEngine* m_pEngine = nullptr;  // smoothing for display, made on first use
  HWND m_hIonListPopup = nullptr;  // the mass-limits popup while open
  // drawing
  int16_t m_showDifference = 1;
  COLORREF m_outline[4] = {0x404040, 0x808080, 0xC0C0C0, 0xFFFFFF};
  int16_t m_cx = 0, m_cy = 0;
  int16_t m_charWidth = 8, m_charHeight = 11;
  int16_t m_plotLeft = 0, m_plotTop = 0, m_plotWidth = 0, m_plotHeight = 0;
  int16_t m_live = 0;
  // spectrum slots
  int16_t m_shown[SPT_SLOTS] = {};
  int16_t m_owned[SPT_SLOTS] = {};
  STRUCT_SPT_PLUS* m_display[SPT_SLOTS] = {};
  STRUCT_SPT_PLUS* m_input[2] = {};
  STRUCT_SPT_PLUS* m_smoothed[2] = {};
  STRUCT_SPT_PLUS* m_centroid[2] = {};
  int16_t m_options[5] = {};
  int16_t m_boundariesSet[2] = {};
  uint8_t m_boundaries[2][SPT_BOUNDARIES_SIZE] = {};
  // vertical ranges (percent of the base peak) and the mass range
  double m_vertMin[SPT_SLOTS] = {};
  double m_vertMax[SPT_SLOTS] = {};
  double m_lastBase[SPT_SLOTS] = {};
  double m_massLow = 0, m_massHigh = 0;
  double m_fullLow = 0, m_fullHigh = 0;
  int16_t m_massListSet = 0;
  uint8_t m_massList[SPT_MASS_LIST_SIZE] = {};
  // drawn state: what the last paint found
  int16_t m_scalesValid = 0;
  int16_t m_vertScaleWidth = 0, m_drawnPlotWidth = 0, m_horzScaleHeight = 0, m_totalPlotHeight = 0;
  int16_t m_paneHeight[SPT_SLOTS] = {};
  int16_t m_paneTitleLines[SPT_SLOTS][2] = {};
  int16_t m_overlaid = 0;
  int16_t m_activeShown[2] = {};
  RECT m_activeRect[2] = {};
  int16_t m_deleteShown[SPT_SLOTS] = {};
  RECT m_deleteRect[SPT_SLOTS] = {};
  int16_t m_maxShown[SPT_SLOTS] = {};
  RECT m_maxRect[SPT_SLOTS] = {};
  int16_t m_comparisonSet = 0;
  STRUCT_CCSPT_SEARCH_PARAMS m_comparison{};
  int16_t m_differenceExport = 0;
  // mouse
  int16_t m_tracking = 0;
  int16_t m_trackArea = SPT_AREA_NONE;
  int16_t m_trackPane = 0;
  int16_t m_pressX = 0, m_pressY = 0;
  int16_t m_clampLeft = 0, m_clampRight = 0, m_clampTop = 0, m_clampBottom = 0;
  int16_t m_busy = 0;
  int16_t m_labelsLocked = 0;
  int16_t m_moduleWindow = 0;
  int16_t m_rightClickSlot = -1;
  double m_rightClickMass = 0, m_rightClickIntensity[2] = {};
  // persistence
  int16_t m_keep = 0, m_stored = 0;
  char m_iniSection[37] = {};
  // How the named record's read went, and what the control held then.
  kelt::settings::StoredRecord m_keptRecord;
  // preferences and print settings
  STRUCT_SPTS_PREFS m_prefs{};
  STRUCT_AXIS_PARAMS m_printScales[2] = {};
  int16_t m_printScalesSet = 0;
  STRUCT_SPTS_RPTS_COLORS m_printColors{};
  int16_t m_printColorsSet = 0;
  // data review
  int16_t m_managerIndex = 0;
  CDataReviewManager* m_pManager = nullptr;
  // previous scales
  int16_t m_previousKept[SPT_SLOTS] = {};
  int16_t m_historyCount = 0, m_historyNext = 0, m_historyCurrent = 0;
  STRUCT_CCSPT_SCALE_STATE m_history[SPT_HISTORY] = {};
  // plot state
  int16_t m_activeCandidate = -1;
  int16_t m_plotsSelectable = 1;
  int16_t m_dataReview = 0;
  int16_t m_savedShown[SPT_SLOTS] = {};
  int16_t m_maximised = 0;
  int16_t m_maximisedSlot = 0;
  // plot descriptor and the rest
  char m_pdDataFile[260] = {};
  char m_pdThirdPath[260] = {};
  void* m_pPlotDescriptor = nullptr;
  int16_t m_msmsPending = 0;
  double m_msmsMass = 0;
  double m_previousLiveBase = 0;
  int16_t m_exportToCompoundTable = 0;
  bool* m_deletedFlag = nullptr;
  double m_chroRequestLow = 0, m_chroRequestHigh = 0;  // the last mass range asked for  // set while CreateSpectraControl waits on the window

 protected:
  int OnCreate(CREATESTRUCTA* cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnDrawItem(int id, DRAWITEMSTRUCT* item);
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* item);
  void OnHScroll(UINT code, UINT position, CWnd* bar);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  void OnTimer(UINT_PTR id);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 public:
  // Private messages.
  LRESULT OnNoData(WPARAM, LPARAM);
  LRESULT OnPrint(WPARAM, LPARAM);
  LRESULT OnPlusData(WPARAM, LPARAM);
  LRESULT OnGetDifferenceSpectrum(WPARAM, LPARAM);
  LRESULT OnSetShowDifferenceMode(WPARAM, LPARAM);
  LRESULT OnGetMassRange(WPARAM, LPARAM);
  LRESULT OnGetVertRanges(WPARAM, LPARAM);
  LRESULT OnEscapeTracking(WPARAM, LPARAM);
  LRESULT OnNewUserLabel(WPARAM, LPARAM);
  LRESULT OnGetSptCount(WPARAM, LPARAM);
  LRESULT OnDisplayComparison(WPARAM, LPARAM);
  LRESULT OnPreventDeletes(WPARAM, LPARAM);
  LRESULT OnShowToolBar(WPARAM, LPARAM);
  LRESULT OnShowSpectrum(WPARAM, LPARAM);
  LRESULT OnFixMassRange(WPARAM, LPARAM);
  LRESULT OnSetScreenScaleParams(WPARAM, LPARAM);
  LRESULT OnSetMetaScaleParams(WPARAM, LPARAM);
  LRESULT OnSetMetaPlotColors(WPARAM, LPARAM);
  LRESULT OnShowDiffSptFullScale(WPARAM, LPARAM);
  LRESULT OnGetLocalPreferences(WPARAM, LPARAM);
  LRESULT OnSetLocalPreferences(WPARAM, LPARAM);
  LRESULT OnKeepPreferences(WPARAM, LPARAM);
  LRESULT OnLiveSpectrumEx(WPARAM, LPARAM);
  LRESULT OnSpectrumRequest(WPARAM, LPARAM);
  LRESULT OnSetModuleWindowMode(WPARAM, LPARAM);
  LRESULT OnClosedCentroidDialog(WPARAM, LPARAM);
  LRESULT OnMakeCentroidSpectrum(WPARAM, LPARAM);
  LRESULT OnSptPlusData(WPARAM, LPARAM);
  LRESULT OnSetNameOfControl(WPARAM, LPARAM);
  LRESULT OnSetDataReviewManager(WPARAM, LPARAM);
  LRESULT OnGetUseBackgroundCorrectionStatus(WPARAM, LPARAM);
  LRESULT OnLetUserEditSpectrum(WPARAM, LPARAM);
  LRESULT OnMakeCentroidSpectrumFromProfileSpectrum(WPARAM, LPARAM);
  LRESULT OnPrintSpectrum(WPARAM, LPARAM);
  LRESULT OnSendSpectrumToNIST(WPARAM, LPARAM);
  LRESULT OnPutSpectrumIntoTextFile(WPARAM, LPARAM);
  LRESULT OnChangeBackgroundCorrectedSpectraStatus(WPARAM, LPARAM);
  LRESULT OnChangePageMode(WPARAM, LPARAM);
  LRESULT OnLetUserEditSpectraPreferences(WPARAM, LPARAM);
  LRESULT OnChangeNewSptHorzMassRangeMode(WPARAM, LPARAM);
  LRESULT OnChangeNewSptVertRangeMode(WPARAM, LPARAM);
  LRESULT OnCloseSelChroPlotDlg(WPARAM, LPARAM);
  LRESULT OnGetSpectrumPointer(WPARAM, LPARAM);
  LRESULT OnGetInputSpectrumPointer(WPARAM, LPARAM);
  LRESULT OnSetNISTComparisonParams(WPARAM, LPARAM);
  LRESULT OnSetBoundaries(WPARAM, LPARAM);
  LRESULT OnNewActiveIndex(WPARAM, LPARAM);
  LRESULT OnIsSptDisplayed(WPARAM, LPARAM);
  LRESULT OnGetRealSptFromDiffSpt(WPARAM, LPARAM);
  LRESULT OnSendBitmapOfWindowToClipboard(WPARAM, LPARAM);
  LRESULT OnCloseSelSptsPlotDlg(WPARAM, LPARAM);
  LRESULT OnUpdateFromSelSptsPlotDlg(WPARAM, LPARAM);
  LRESULT OnGetNewMassLimits(WPARAM, LPARAM);
  LRESULT OnSetNewMassLimits(WPARAM, LPARAM);
  LRESULT OnControlToBipmap(WPARAM, LPARAM);
  LRESULT OnControlToWMFFile(WPARAM, LPARAM);
  LRESULT OnShowAllPlots(WPARAM, LPARAM);
  LRESULT OnPressAverageTBButton(WPARAM, LPARAM);
  LRESULT OnGetAllRangeInfo(WPARAM, LPARAM);
  LRESULT OnSetAllRangeInfo(WPARAM, LPARAM);
  LRESULT OnGetMSMSStep(WPARAM, LPARAM);
  LRESULT OnGetNewPD(WPARAM, LPARAM);
  LRESULT OnGiveNewPD(WPARAM, LPARAM);
  LRESULT OnEnableExportToCompoundTable(WPARAM, LPARAM);

  // Commands.
  void OnTTFullScale();
  void OnTTShowPrevious();
  // Opens the mass-limits popup (command 8208) unless it is open.
  void OnSelectMassLimits();
  // The ten layout values of the label areas, as the last paint found them.
  void LabelLayout(short* values) const;
  // A "New Label" with the label preferences, or null.
  CLabelInfo* MakeNewLabel();
  // Commands 8197-8199: a new label for A, B or the difference at the right click.
  void OnNewLabelAtRightClick(short pane);
  // Commands 8102 and 8101 on the label under the last right click.
  void OnEditOrDeleteLabel(bool edit);
  // Commands 8140-8142 (one pane) and 8206 (pane -1: all).
  void OnDeleteLabelsForPlot(short pane);
  // Commands 8115 and 8116: centroiding a profile spectrum A or B.
  void OnCentroidProfileSpt(short slot);
  // Commands 8132 and 8133: spectrum A or B edited in the Edit Spectrum dialog.
  void OnEditSpectrum(UINT id);
  void OnHorzDown();
  void OnHorzUp();
  void OnVScale(short pane);
  void SetHorzMode(int16_t mode);
  void SetVertMode(int16_t mode);
  void SetPageMode(int16_t mode);
  void HideSpectrum(short slot);
  void DeleteSpectrum(short slot);
  void ShowAllHidden();
  // The context menu's items for the slot under the last right click.
  void BuildContextMenu(CMenu& menu);
  // The drop-down menu of a mode button (8006, 8012, 8016, 8020), the current mode checked.
  void TrackModeMenu(unsigned int command);
  // A chromatogram of a mass range (or of the pair nearest one mass) of a pane's data file.
  void RequestChromatogram(short pane, double lowMass, double highMass, bool singleMass);
  // Fixed vertical ranges keep their absolute intensities when a slot's base peak changes.
  void CarryVerticalRanges();
  // Copies a piece of the window (client pixels) to the clipboard as a
  // bitmap and shows the outcome; false when nothing was copied.
  bool CopyAreaToClipboard(int left, int top, int width, int height);
  // Kind 0 around an MS-data record of one scan, with its information lines.
  void FormatSpectrumInfoLines(STRUCT_SPT_PLUS* spt, STRUCT_TOL_SPT* tol);

  // ---- Preferences and the rest of the commands -------------------------------
  // Commands 8033/8113: the local preference sheet; Cancel keeps the old preferences.
  void OnTTEditSpectraPrefs();
  // Commands 8034/8114.
  void OnTTEditReportPrefs();
  // The toolbar's drop-down arrows open the menu of the pressed button.
  void OnTTDropDownButtons(NMHDR* hdr, LRESULT* result);
  // The page-mode menu of button 8029, the current page checked.
  void TrackPageModeMenu();
  // Whether a page mode is offered for the spectra held now.
  bool PageModeOffered(int16_t mode) const;
  // Commands of the toolbar and the context menu not handled in OnCommand; false when unknown.
  bool OnMoreCommand(UINT id);
  void OnTTChangeBackgoundCorrectionStatus();
  void OnTTTellParentToAverageSpectra();
  void OnExportSpectrumToDataReviewManager(UINT id);
  void OnExportDifferenceSpectrum(UINT id);
  void OnSelectMSMSStepMass();
  // The control drawn into a picture, saved where the user chooses.
  void OnPictureToFile();
  // Sends a notification with SendMessage rather than posting it.
  void NotifyNow(unsigned short code);
  void UpdateToolTips();
  // Creates or destroys the toolbar to match the shown-toolbar setting.
  void SyncToolBarToTransient();
  // Command 8005: the shown spectra on a page of the reports file, then viewed.
  void OnTTPrint();
  // The default report preferences with the control's own print colours and scales.
  void ReportPrefsForOutput(STRUCT_REPORT_PREFS* prefs) const;
  // Draws the plot page and stores it; a temporary file's path comes back in file.
  bool MakePlotPage(STRUCT_REPORT_PREFS* prefs, char* file, int16_t temporary);
  // ---- Report commands, general preferences, ion selection, library comparison ----
  // Commands 8104-8106: a report of A, B or both, as the report preferences choose.
  void DoPrintInfo(UINT id);
  // Commands 8212/8213: the MS/MS report of A or B.
  void OnMSMSReport(short slot);
  // Command 8207.
  void OnGlobalPrefs();
  // Command 8031: the modeless select-ions-to-plot dialog.
  void OnTTSelectMassList();
  // Commands 8128-8131.
  void OnSendSpectrumToNIST(UINT id);
  // The commands above; false for any other id.
  bool OnReportCommand(UINT id);
  void CreateLibraryComparisonLink();
  void FreeLibraryComparisonLink();
  int16_t m_bgCorrectedState = 0;  // cleared whenever the switch or the spectra change
  int16_t m_reportBusy = 0;

  DECLARE_MESSAGE_MAP()
};

// The deconvolution program's path (program folder, a backslash when the folder is
// not empty, "Dravik.exe") into buffer (MAX_PATH + 16 bytes); nonzero when
// that file exists.
KELT_CLASS BOOL GetDeconvolutionProgramPath(char* buffer);

// The automatic threshold count of a profile record: factor times the
// median of its nonzero intensities; 0 without such intensities.
KELT_CLASS uint16_t ComputeThresholdCountOf(const STRUCT_TOL_SPT* tol, double factor);

// The class's window procedure: makes the object on WM_NCCREATE.
LRESULT CALLBACK CtlSptWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Makes a spectrum control as a child of parent; the last three values are
// ignored. Null when it cannot be made.
KELT_API CCtlSpt* CreateSpectraControl(CWnd* parent, short id, short left, short top, short right,
                                      short bottom, int32_t, int32_t, int32_t);
