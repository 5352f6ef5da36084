// Spectra and data-review managers: the eight places of four spectrum
// controls, their markers, preferences, active place and MSP file.
#include "spectra/spectrum_managers.h"

#include <cstdio>
#include <cstring>

#include "common/library_state.h"
#include "fandor/search_groups.h"
#include "orvik32/orvik32.h"
#include "win/win_crt.h"
#include "win/win_profile.h"
#include "win/win_stored_paths.h"

namespace {

// The section and key of the preferences file under which the active MSP file path is kept.
const char kMspSection[] = "GroupActiveMSP";
const char kParamsKey[] = "Params";

// Place indexes are checked against DRM_CONTROLS and DRM_PLOTS before they index the block's
// spectrum and marker arrays.
bool ValidControl(int control) { return control >= 0 && control < DRM_CONTROLS; }
bool ValidPlot(int plot) { return plot >= 0 && plot < DRM_PLOTS; }
bool ValidPlace(int control, int plot) { return ValidControl(control) && ValidPlot(plot); }

bool WindowExists(HWND hwnd) { return hwnd && IsWindow(hwnd); }

// Two MS-data spectra of the same scans of the same file, shown alike.
bool SameSpectrum(const STRUCT_SPT_PLUS* a, const STRUCT_SPT_PLUS* b) {
  // Only records of the TOL kind with both spectrum records present can compare equal. The data
  // file paths are compared without regard to case, and the display decimals must match as well.
  if (a->kind != SPT_KIND_TOL || b->kind != SPT_KIND_TOL || !a->tolSpt || !b->tolSpt) return false;
  const STRUCT_TOL_SPT& x = *a->tolSpt;
  const STRUCT_TOL_SPT& y = *b->tolSpt;
  return x.header.time == y.header.time && x.header.scanNumber == y.header.scanNumber &&
         x.scansAveraged == y.scansAveraged && _stricmp(x.dataFilePath, y.dataFilePath) == 0 &&
         a->ownDecimals == b->ownDecimals && a->massDecimals == b->massDecimals;
}

// SPTM_SPTPLUSDATA with whatever the control's two places hold.
void SendSpectra(HWND control, STRUCT_SPT_PLUS* a, STRUCT_SPT_PLUS* b) {
  // Zero-initialised, so an absent place is sent with its present flag 0 and a null pointer.
  STRUCT_CCSPT_SPT_PLUS_DATA data{};
  if (a) {
    data.presentA = 1;
    data.sptA = a;
  }
  if (b) {
    data.presentB = 1;
    data.sptB = b;
  }
  // The data is on the stack, which is sound only because SendMessage returns after the control
  // has handled it.
  SendMessage(control, SPTM_SPTPLUSDATA, 0, reinterpret_cast<LPARAM>(&data));
}

}  // namespace

// ---- CSptManager -------------------------------------------------------------------

CSptManager::CSptManager()
    : m_pBlock(nullptr),
      m_ControlIndex(0),
      m_PlotIndex(0),
      m_hOwner(nullptr),
      m_hSptCtrl(nullptr),
      m_NewSptMessage(0),
      m_ChangeMessage(0) {}

// The manager has a usable place only once its block is attached and its control and plot indexes
// are in range.
bool CSptManager::ValidPlace() const { return m_pBlock && ::ValidPlace(m_ControlIndex, m_PlotIndex); }

// This dereferences m_pBlock, so it is called only after ValidPlace has passed. An empty control
// gets SPTM_NODATA; otherwise both of its places are sent together.
void CSptManager::ShowSpectraOfControl() const {
  if (!WindowExists(m_hSptCtrl)) return;
  STRUCT_SPT_PLUS* const* place = m_pBlock->spectra[m_ControlIndex];
  if (!place[0] && !place[1])
    SendMessage(m_hSptCtrl, SPTM_NODATA, 0, 0);
  else
    SendSpectra(m_hSptCtrl, place[0], place[1]);
}

// The spectrum's place is taken over by the new record, which this manager then owns. The owner is
// told of the change before the place is replaced. The control is shown the new pair before the
// old record is freed. The new-spectrum notice is posted last.
void CSptManager::NewSpectrum(STRUCT_SPT_PLUS* spt, const STRUCT_SPT_MARKER* marker) {
  if (!spt) return;
  // Without a place nothing happens: the spectrum stays the caller's.
  if (!ValidPlace()) return;
  STRUCT_SPT_PLUS*& place = m_pBlock->spectra[m_ControlIndex][m_PlotIndex];
  STRUCT_SPT_PLUS* old = place;
  // A spectrum equal to the one it replaces triggers neither the change message nor the
  // new-spectrum message.
  const bool same = old && SameSpectrum(old, spt);
  // SendMessage runs while the place still holds the old record, so the owner sees the spectrum
  // that is about to go.
  if (old && m_hOwner && m_ChangeMessage && !same && IsWindow(m_hOwner))
    SendMessage(m_hOwner, m_ChangeMessage, m_ControlIndex, m_PlotIndex);
  // An unnamed spectrum gets a default name from its place: control index 2 and plot 1 give
  // "Spectrum 3B".
  if (!spt->name[0])
    std::snprintf(spt->name, sizeof spt->name, "Spectrum %d%s", m_ControlIndex + 1, m_PlotIndex ? "B" : "A");
  place = spt;
  // A null marker resets the stored marker, so that no marker of the old spectrum survives.
  STRUCT_SPT_MARKER& stored = m_pBlock->markers[m_ControlIndex][m_PlotIndex];
  if (marker)
    stored = *marker;
  else
    stored = STRUCT_SPT_MARKER{};
  if (WindowExists(m_hSptCtrl))
    SendSpectra(m_hSptCtrl, m_pBlock->spectra[m_ControlIndex][0], m_pBlock->spectra[m_ControlIndex][1]);
  // The very record handed back in stays: freeing it would leave the place
  // pointing at freed memory.
  if (old && old != spt) PlusSpt_Free(old);
  // Posted rather than sent, so the owner handles it after this call has returned.
  if (m_hOwner && m_NewSptMessage && !same && IsWindow(m_hOwner))
    PostMessage(m_hOwner, m_NewSptMessage, m_ControlIndex, m_PlotIndex);
}

// The marker is cleared even when the place is empty. A stored spectrum is detached first, then
// the owner and the control are updated, and only then is the record freed, so no window is left
// holding a pointer to the freed record.
void CSptManager::DeleteSpectrum() {
  if (!ValidPlace()) return;
  m_pBlock->markers[m_ControlIndex][m_PlotIndex] = STRUCT_SPT_MARKER{};
  STRUCT_SPT_PLUS*& place = m_pBlock->spectra[m_ControlIndex][m_PlotIndex];
  STRUCT_SPT_PLUS* old = place;
  if (!old) return;
  place = nullptr;
  if (m_hOwner && m_ChangeMessage && IsWindow(m_hOwner))
    SendMessage(m_hOwner, m_ChangeMessage, m_ControlIndex, m_PlotIndex);
  ShowSpectraOfControl();
  PlusSpt_Free(old);
}

// When the owner has a new-spectrum message, the spectrum is passed to the owner (wParam 0)
// instead of being stored. If the owner window is gone, nothing is stored and the record stays the
// caller's.
void CSptManager::NewSptFromDialog(STRUCT_SPT_PLUS* spt, const STRUCT_SPT_MARKER* marker) {
  if (m_hOwner && m_NewSptMessage) {
    if (IsWindow(m_hOwner)) SendMessage(m_hOwner, m_NewSptMessage, 0, reinterpret_cast<LPARAM>(spt));
    return;
  }
  NewSpectrum(spt, marker);
}

// ---- CDataReviewManager: set-up ------------------------------------------------------

CDataReviewManager::CDataReviewManager(STRUCT_NIST_DEFS* nistDefs, STRUCT_MSP_FILE_DEFS* mspFileDefs,
                                       int16_t useListProfile)
    : m_pBlock(nullptr),
      m_hOwner(nullptr),
      m_hSptCtrls{},
      m_hPlotOwner(nullptr),
      m_hPlotCtrl(nullptr),
      m_ControlsAttached(0),
      m_UseListProfile(useListProfile),
      m_FollowNewSpectrum(0) {
  // If this allocation fails, m_pBlock stays null; the methods that check it then do nothing, and
  // the destructor skips its work.
  m_pBlock = static_cast<STRUCT_SEARCH_GROUP*>(AllocBlock(sizeof(STRUCT_SEARCH_GROUP)));
  if (!m_pBlock) return;
  // The block is zeroed, so that every spectrum and marker place starts empty and the active place
  // starts at 0,0.
  std::memset(m_pBlock, 0, sizeof *m_pBlock);
  m_pBlock->nistDefs = nistDefs;
  m_pBlock->mspFileDefs = mspFileDefs;
  // Each control's preferences start from the current defaults.
  for (STRUCT_SPTS_PREFS& prefs : m_pBlock->sptsPrefs) KELT_GetCurrDefSptsPrefs(&prefs);
  if (m_UseListProfile) ReadListProfileParams();
}

// The profile is written while the block still holds the active MSP path.
CDataReviewManager::~CDataReviewManager() {
  if (!m_pBlock) return;
  if (m_UseListProfile) WriteListProfileParams();
  // The spectra are the manager's: a control still showing them lets go
  // first, then they are freed.
  for (int c = 0; c < DRM_CONTROLS; ++c) {
    STRUCT_SPT_PLUS** place = m_pBlock->spectra[c];
    // A control that shows any spectrum is sent SPTM_NODATA before the records are freed, so it
    // stops using them first.
    if ((place[0] || place[1]) && WindowExists(m_hSptCtrls[c])) SendMessage(m_hSptCtrls[c], SPTM_NODATA, 0, 0);
    for (int p = 0; p < DRM_PLOTS; ++p) {
      PlusSpt_Free(place[p]);
      place[p] = nullptr;
    }
  }
  // SearchGroup_Free releases the search handles and the block; the spectra were freed above.
  SearchGroup_Free(m_pBlock);
  m_pBlock = nullptr;
}

// The plot is not range-checked: any nonzero plot selects the B manager.
CSptManager* CDataReviewManager::Manager(int16_t control, int16_t plot) {
  if (!ValidControl(control)) return nullptr;
  return plot ? &m_SptMgrB[control] : &m_SptMgrA[control];
}

// Every manager is bound to the block, its place, the owner and its control's window. m_hOwner and
// m_hSptCtrls must therefore be set before this runs, as SetupEx and SetSptsInfo do.
void CDataReviewManager::AttachManagers(UINT newSptMsgA, UINT changeMsgA, UINT newSptMsgB, UINT changeMsgB) {
  for (int i = 0; i < DRM_CONTROLS; ++i) {
    for (int p = 0; p < DRM_PLOTS; ++p) {
      CSptManager& m = p ? m_SptMgrB[i] : m_SptMgrA[i];
      m.m_pBlock = m_pBlock;
      m.m_ControlIndex = static_cast<uint16_t>(i);
      m.m_PlotIndex = static_cast<uint16_t>(p);
      m.m_hOwner = m_hOwner;
      m.m_hSptCtrl = m_hSptCtrls[i];
      m.m_NewSptMessage = p ? newSptMsgB : newSptMsgA;
      m.m_ChangeMessage = p ? changeMsgB : changeMsgA;
    }
  }
}

void CDataReviewManager::RedrawWhenAttached() {
  if (m_ControlsAttached) RedrawSpectraAndPlotControls();
}

// Only the two managers of control 0 are configured; the others keep what they had, and no redraw
// is sent.
void CDataReviewManager::Setup(HWND owner, HWND sptCtrl0, UINT newSptMsgA, UINT changeMsgA, UINT newSptMsgB,
                               UINT changeMsgB) {
  m_hOwner = m_hPlotOwner = owner;
  m_hSptCtrls[0] = sptCtrl0;
  for (int p = 0; p < DRM_PLOTS; ++p) {
    CSptManager& m = p ? m_SptMgrB[0] : m_SptMgrA[0];
    m.m_pBlock = m_pBlock;
    m.m_ControlIndex = 0;
    m.m_PlotIndex = static_cast<uint16_t>(p);
    m.m_hOwner = owner;
    m.m_hSptCtrl = sptCtrl0;
    m.m_NewSptMessage = p ? newSptMsgB : newSptMsgA;
    m.m_ChangeMessage = p ? changeMsgB : changeMsgA;
  }
}

void CDataReviewManager::SetupEx(HWND owner, HWND sptCtrl0, HWND sptCtrl1, HWND sptCtrl2, HWND sptCtrl3, HWND plotCtrl,
                                 UINT newSptMsgA, UINT changeMsgA, UINT newSptMsgB, UINT changeMsgB,
                                 uint16_t attached) {
  m_hOwner = m_hPlotOwner = owner;
  m_hSptCtrls[0] = sptCtrl0;
  m_hSptCtrls[1] = sptCtrl1;
  m_hSptCtrls[2] = sptCtrl2;
  m_hSptCtrls[3] = sptCtrl3;
  m_hPlotCtrl = plotCtrl;
  AttachManagers(newSptMsgA, changeMsgA, newSptMsgB, changeMsgB);
  // Any nonzero value of attached counts as attached; when it is set, the controls are handed the
  // manager at once.
  m_ControlsAttached = static_cast<int16_t>(attached ? 1 : 0);
  RedrawWhenAttached();
}

// The managers are rebound to the block and their places only; their windows and messages are left
// as they were.
void CDataReviewManager::SetPlotInfo(HWND plotOwner, HWND plotCtrl) {
  m_hPlotOwner = plotOwner;
  m_hPlotCtrl = plotCtrl;
  m_ControlsAttached = 1;
  for (int i = 0; i < DRM_CONTROLS; ++i) {
    for (int p = 0; p < DRM_PLOTS; ++p) {
      CSptManager& m = p ? m_SptMgrB[i] : m_SptMgrA[i];
      m.m_pBlock = m_pBlock;
      m.m_ControlIndex = static_cast<uint16_t>(i);
      m.m_PlotIndex = static_cast<uint16_t>(p);
    }
  }
  RedrawSpectraAndPlotControls();
}

void CDataReviewManager::RemovePlotInfo() {
  m_hPlotOwner = nullptr;
  m_hPlotCtrl = nullptr;
  RedrawSpectraAndPlotControls();
}

void CDataReviewManager::SetSptsInfo(HWND owner, HWND sptCtrl0, HWND sptCtrl1, HWND sptCtrl2, HWND sptCtrl3,
                                     UINT newSptMsgA, UINT changeMsgA, UINT newSptMsgB, UINT changeMsgB) {
  m_hOwner = m_hPlotOwner = owner;
  m_hSptCtrls[0] = sptCtrl0;
  m_hSptCtrls[1] = sptCtrl1;
  m_hSptCtrls[2] = sptCtrl2;
  m_hSptCtrls[3] = sptCtrl3;
  AttachManagers(newSptMsgA, changeMsgA, newSptMsgB, changeMsgB);
  m_ControlsAttached = 1;
  RedrawSpectraAndPlotControls();
}

// Every manager loses its owner, its control and its messages. Each marker is cleared, which also
// tells the plot control, if one is set.
void CDataReviewManager::RemoveSptsInfo() {
  m_hOwner = nullptr;
  for (HWND& h : m_hSptCtrls) h = nullptr;
  for (int i = 0; i < DRM_CONTROLS; ++i) {
    for (CSptManager* m : {&m_SptMgrA[i], &m_SptMgrB[i]}) {
      m->m_hOwner = nullptr;
      m->m_hSptCtrl = nullptr;
      m->m_NewSptMessage = 0;
      m->m_ChangeMessage = 0;
    }
    ClearMarker(static_cast<int16_t>(i), 0);
    ClearMarker(static_cast<int16_t>(i), 1);
  }
  RedrawSpectraAndPlotControls();
}

// ---- Active place and preferences ----------------------------------------------------------

// The controls index their arrays with the active place: one outside them is refused.
void CDataReviewManager::SetActiveSptControlIndex(int16_t index) {
  // An index outside the controls is ignored and leaves the active place unchanged.
  if (!m_pBlock || !ValidControl(index)) return;
  m_pBlock->activeControl = index;
  RedrawWhenAttached();
}

void CDataReviewManager::SetActiveSptPlotIndex(int16_t index) {
  if (!m_pBlock || !ValidPlot(index)) return;
  m_pBlock->activePlot = index;
  RedrawWhenAttached();
}

int16_t CDataReviewManager::GetActiveSptControlIndex() const { return m_pBlock ? m_pBlock->activeControl : 0; }
int16_t CDataReviewManager::GetActiveSptPlotIndex() const { return m_pBlock ? m_pBlock->activePlot : 0; }

void CDataReviewManager::SetSptsPrefs(const STRUCT_SPTS_PREFS* prefs, int16_t control) {
  if (!m_pBlock || !prefs || !ValidControl(control)) return;
  m_pBlock->sptsPrefs[control] = *prefs;
  RedrawWhenAttached();
}

// The controls other than the given one take the preferences, both in the block and in their
// local-preferences record. When the given control's record carries a nonzero flag, that flag is
// set on the others too. The given control's own entry is not changed.
void CDataReviewManager::UpdateOtherSptsPrefs(const STRUCT_SPTS_PREFS* prefs, int16_t control) {
  if (!m_pBlock || !prefs || !ValidControl(control)) return;
  STRUCT_SPT_LOCAL_PREFS record{};
  bool keep = false;
  if (m_hSptCtrls[control])
    keep = SendMessage(m_hSptCtrls[control], SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&record)) != 0 &&
           record.flag != 0;
  for (int i = 0; i < DRM_CONTROLS; ++i) {
    if (i == control) continue;
    m_pBlock->sptsPrefs[i] = *prefs;
    if (!m_hSptCtrls[i]) continue;
    STRUCT_SPT_LOCAL_PREFS other{};
    // A control that does not answer SPTM_GETLOCALPREFERENCES keeps its local record; only its
    // block entry was updated.
    if (!SendMessage(m_hSptCtrls[i], SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&other))) continue;
    other.prefs = *prefs;
    if (keep) other.flag = 1;
    SendMessage(m_hSptCtrls[i], SPTM_SETLOCALPREFERENCES, 1, reinterpret_cast<LPARAM>(&other));
  }
  RedrawWhenAttached();
}

// ---- Spectra ---------------------------------------------------------------------------------

bool CDataReviewManager::HeldElsewhere(const STRUCT_SPT_PLUS* spt, int16_t control, int16_t plot) const {
  // Records are compared by pointer over every place except the target one.
  for (int c = 0; c < DRM_CONTROLS; ++c)
    for (int p = 0; p < DRM_PLOTS; ++p)
      if ((c != control || p != plot) && m_pBlock->spectra[c][p] == spt) return true;
  return false;
}

void CDataReviewManager::NewSpectrum1(STRUCT_SPT_PLUS* spt, int16_t control) { NewSpectrum(spt, control, 0, nullptr); }
void CDataReviewManager::NewSpectrum2(STRUCT_SPT_PLUS* spt, int16_t control) { NewSpectrum(spt, control, 1, nullptr); }

void CDataReviewManager::NewSpectrum(STRUCT_SPT_PLUS* spt, int16_t control, int16_t plot,
                                     const STRUCT_SPT_MARKER* marker) {
  if (!spt) return;
  // The plot is reduced to 0 or 1, the same way Manager picks A or B.
  const int16_t place = plot ? 1 : 0;
  // Without a block or a place nothing happens: the spectrum stays the caller's.
  if (!m_pBlock || !ValidControl(control)) return;
  if (HeldElsewhere(spt, control, place)) {
    // One record in two places would be freed twice: the new place gets its own copy.
    spt = PlusSpt_Copy(spt);
    if (!spt) return;
  }
  // If the record already sits in the target place, it is kept there and not freed.
  Manager(control, plot)->NewSpectrum(spt, marker);
  // When following is on, the new place becomes the active one.
  if (m_FollowNewSpectrum) {
    m_pBlock->activeControl = control;
    m_pBlock->activePlot = place;
  }
  RedrawWhenAttached();
}

// The caller keeps its record; a copy takes the place. The old record is freed without any message
// to the owner or the controls.
void CDataReviewManager::ReplaceSpectrum(const STRUCT_SPT_PLUS* spt, int16_t control, int16_t plot) {
  if (!m_pBlock || !spt || !ValidPlace(control, plot)) return;
  STRUCT_SPT_PLUS* copy = PlusSpt_Copy(spt);
  if (!copy) return;
  STRUCT_SPT_PLUS*& place = m_pBlock->spectra[control][plot];
  PlusSpt_Free(place);
  place = copy;
}

// A stored spectrum alone is not enough: the result is the control's answer to
// SPTM_ISSPTDISPLAYED, and 0 when the control has no window handle.
int16_t CDataReviewManager::HaveSpectrum(int16_t control, int16_t plot) const {
  if (!m_pBlock || !ValidPlace(control, plot) || !m_pBlock->spectra[control][plot]) return 0;
  if (!m_hSptCtrls[control]) return 0;
  return static_cast<int16_t>(SendMessage(m_hSptCtrls[control], SPTM_ISSPTDISPLAYED, plot, 0));
}

void CDataReviewManager::UpdateSpectraControls() const {
  if (!m_pBlock) return;
  // Controls with no spectrum are skipped, not sent SPTM_NODATA.
  for (int c = 0; c < DRM_CONTROLS; ++c) {
    STRUCT_SPT_PLUS* const* place = m_pBlock->spectra[c];
    if ((place[0] || place[1]) && WindowExists(m_hSptCtrls[c])) SendSpectra(m_hSptCtrls[c], place[0], place[1]);
  }
}

int16_t CDataReviewManager::GetSpectraCount() const {
  if (!m_pBlock) return 0;
  int16_t n = 0;
  for (auto& control : m_pBlock->spectra)
    for (STRUCT_SPT_PLUS* spt : control)
      if (spt) ++n;
  return n;
}

STRUCT_SPT_PLUS* CDataReviewManager::GetSpectrum(int16_t control, int16_t plot) const {
  if (!m_pBlock || !ValidPlace(control, plot)) return nullptr;
  return m_pBlock->spectra[control][plot];
}

// This asks the control, so the pointer may differ from the one stored in the block; the plot is
// passed to the control unchecked.
STRUCT_SPT_PLUS* CDataReviewManager::GetSpectrumFromCtrl(int16_t control, int16_t plot) const {
  if (!ValidControl(control) || !m_hSptCtrls[control]) return nullptr;
  return reinterpret_cast<STRUCT_SPT_PLUS*>(SendMessage(m_hSptCtrls[control], SPTM_GETSPECTRUMPOINTER, plot, 0));
}

// This moves the active place to a displayed spectrum. It tries the current place, then the other
// plot of the same control, then the first displayed place in control-then-plot order, and
// otherwise falls back to 0,0. Example: active at 2,0 with only 2,1 displayed gives 2,1.
void CDataReviewManager::UpdateActiveSpectrumIndexes() {
  if (!m_pBlock) return;
  int16_t& control = m_pBlock->activeControl;
  int16_t& plot = m_pBlock->activePlot;
  if (!ValidPlace(control, plot)) control = plot = 0;
  if (HaveSpectrum(control, plot)) return;
  const int16_t other = plot ? 0 : 1;
  if (HaveSpectrum(control, other)) {
    plot = other;
    return;
  }
  for (int16_t c = 0; c < DRM_CONTROLS; ++c) {
    for (int16_t p = 0; p < DRM_PLOTS; ++p) {
      if (HaveSpectrum(c, p)) {
        control = c;
        plot = p;
        return;
      }
    }
  }
  control = plot = 0;
}

// Manager checks only the control; the chosen manager checks its own place before deleting.
void CDataReviewManager::DeleteSpectrum(int16_t control, int16_t plot) {
  CSptManager* m = Manager(control, plot);
  if (!m) return;
  m->DeleteSpectrum();
  UpdateActiveSpectrumIndexes();
  RedrawWhenAttached();
}

// The plot control and every spectrum control are handed a pointer to this manager, with wParam 1.
void CDataReviewManager::RedrawSpectraAndPlotControls() {
  const LPARAM self = reinterpret_cast<LPARAM>(this);
  if (m_hPlotCtrl) SendMessage(m_hPlotCtrl, OPM_SETDATAREVIEWMANAGER, 1, self);
  for (HWND h : m_hSptCtrls)
    if (h) SendMessage(h, SPTM_SETDATAREVIEWMANAGER, 1, self);
}

// ---- Markers ----------------------------------------------------------------------------------

int16_t CDataReviewManager::HaveMarker(int16_t control, int16_t plot) const {
  if (!m_pBlock || !ValidPlace(control, plot)) return -1;
  const STRUCT_SPT_MARKER& m = m_pBlock->markers[control][plot];
  // A marker that is not present, like a place that is out of range, gives -1.
  return m.present ? m.chroPlotIndex : static_cast<int16_t>(-1);
}

int16_t CDataReviewManager::GetChroPlotIndex(int16_t control, int16_t plot) const {
  if (!m_pBlock || !ValidPlace(control, plot)) return -1;
  // The index is returned whether or not the marker is present.
  return m_pBlock->markers[control][plot].chroPlotIndex;
}

void CDataReviewManager::ClearMarker(int16_t control, int16_t plot) {
  if (!m_pBlock || !ValidPlace(control, plot)) return;
  m_pBlock->markers[control][plot] = STRUCT_SPT_MARKER{};
  // The plot control is told to drop its marker for this place as well.
  if (m_hPlotCtrl) SendMessage(m_hPlotCtrl, OPM_CLEARMARKERINFO, control, plot);
}

int16_t CDataReviewManager::GetMarker(int16_t control, int16_t plot, STRUCT_SPT_MARKER* marker) const {
  if (!m_pBlock || !marker || !ValidPlace(control, plot)) return 0;
  const STRUCT_SPT_MARKER& m = m_pBlock->markers[control][plot];
  if (!m.present) return 0;
  *marker = m;
  return 1;
}

void CDataReviewManager::SetMarker(int16_t control, int16_t plot, const STRUCT_SPT_MARKER* marker) {
  if (!m_pBlock || !marker || !ValidPlace(control, plot)) return;
  // The marker is stored only; neither the plot control nor the spectrum control is told.
  m_pBlock->markers[control][plot] = *marker;
}

// ---- Active MSP file ----------------------------------------------------------------------------

void CDataReviewManager::SetActiveMSPFile(const char* path) {
  if (!m_pBlock) return;
  // A path the list's field cannot hold whole is not taken: cut, it would
  // name another list.
  const win::paths::StoredPathRead whole = win::paths::CheckStoredPath(path ? path : "");
  if (whole.refused()) return;
  // At most DRM_MSP_PATH_SIZE - 1 characters are copied, leaving room for the terminator.
  kelt::spectra::CopyText(m_pBlock->activeMSPFile, whole.path.c_str(), DRM_MSP_PATH_SIZE - 1);
}

int16_t CDataReviewManager::GetActiveMSPFile(char* path) {
  if (!m_pBlock || !m_pBlock->activeMSPFile[0]) return 0;
  // A stored path whose file no longer exists is forgotten, even when no output buffer is given.
  if (!FileExists(m_pBlock->activeMSPFile)) {
    m_pBlock->activeMSPFile[0] = 0;
    return 0;
  }
  if (!path) return 0;
  // The whole DRM_MSP_PATH_SIZE-byte field is copied, so the caller's buffer must hold that many
  // bytes.
  std::memcpy(path, m_pBlock->activeMSPFile, DRM_MSP_PATH_SIZE);
  return 1;
}

void CDataReviewManager::ReadListProfileParams() {
  if (!m_pBlock) return;
  // The path in memory is cleared first, so a failed or refused read leaves no active file.
  m_pBlock->activeMSPFile[0] = 0;
  char stored[DRM_MSP_PATH_SIZE] = {};
  // The record is bound to the preferences file, its section and key, and the path's field size.
  m_listProfileRecord.Name(kelt::lib::PreferencesIniPath(), kMspSection, kParamsKey, DRM_MSP_PATH_SIZE);
  // The path is one setting: taken or left whole.
  m_listProfileRecord.SetFields({{0, DRM_MSP_PATH_SIZE}});
  // Held as read: a stored path that is no list is forgotten at the write,
  // and one that could not be read is left as it is unless a list is made
  // active meanwhile.
  if (m_listProfileRecord.Read(stored) == kelt::settings::ReadOutcome::Read) {
    // A stored path without its end is no list (never the shorter name its
    // first characters spell): forgotten at the write, as a missing one.
    const win::paths::StoredPathRead path = win::paths::ReadStoredPath(stored, sizeof stored);
    // The path is taken only when it was read whole and CheckMSPFile accepts it; the copy includes
    // its terminator.
    if (path.whole() && CheckMSPFile(path.path.c_str()))
      std::memcpy(m_pBlock->activeMSPFile, path.path.c_str(), path.path.size() + 1);
  }
}

void CDataReviewManager::WriteListProfileParams() {
  if (!m_pBlock) return;
  // An empty path is written as it stands, which is how a forgotten list leaves the stored
  // setting.
  m_listProfileRecord.Write(m_pBlock->activeMSPFile);
}

// ---- Plain functions ------------------------------------------------------------------------------

KELT_API void KELT_DRM_NewSpectrum(CDataReviewManager* manager, STRUCT_SPT_PLUS* spt, int16_t control, int16_t plot,
                                   const STRUCT_SPT_MARKER* marker) {
  if (!manager) return;
  // Every exception stops here, so none crosses the exported function; the caller gets no sign
  // that one occurred.
  try {
    manager->NewSpectrum(spt, control, plot, marker);
  } catch (...) {
  }
}

KELT_API int16_t KELT_DRM_GetSpectraCount(CDataReviewManager* manager) {
  return manager ? manager->GetSpectraCount() : 0;
}

KELT_API STRUCT_SPT_PLUS* KELT_DRM_GetSpectrumFromCtrl(CDataReviewManager* manager, int16_t control, int16_t plot) {
  return manager ? manager->GetSpectrumFromCtrl(control, plot) : nullptr;
}

// The two search handles are released only when set. The block's spectra are not freed here, which
// is why the destructor frees them first.
KELT_API void SearchGroup_Free(STRUCT_SEARCH_GROUP* block) {
  if (!block) return;
  if (block->searchHandleA) ReleaseSearchGroupHandleA(block->searchHandleA);
  if (block->searchHandleB) ReleaseSearchGroupHandleB(block->searchHandleB);
  FreeBlock(block);
}
