// The overlay control's context menu: built afresh at each right press from
// the place under the cursor and the state of the control, tracked at the
// cursor, and the commands that belong to it alone (scales of one plot,
// hiding and showing plots, the searches and exports of one plot's scan,
// quick integration).
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/number_format.h"
#include "common/window_watch.h"
#include "dialogs/plot_range_dialogs.h"
#include "overlayctl/overlay_plot_control.h"
#include "spectra/segment_checks.h"
#include "spectra/spectrum_managers.h"

namespace {

// Command ids of the menu and of the toolbar commands it offers.
enum : UINT {
  // Each per-plot command family starts at a base from kEditScales onward and covers base to
  // base+OPLOT_SLOTS-1, where the id minus the base is the plot. The bases lie at least 20 apart,
  // and OnContextCommand tells the families apart only by these ranges. Two bases closer than
  // OPLOT_SLOTS would let one id fall into two families.
  kPrintAll = 2800,
  kDeleteLabel = 2801,
  kEditLabel = 2802,
  kChroPrefs = 2803,
  kNewLabel = 2806,
  kSelectReference = 2811,
  kUnselectReference = 2812,
  kSaveUserDescriptor = 2815,
  kPaneToClipboard = 2816,
  kPaneToPicture = 2817,
  // kDeleteUserAll to kDeleteAllAll must stay consecutive and in this order. OnContextCommand
  // indexes its family table by id minus kDeleteUserAll, mapping them to kDeleteUser,
  // kDeleteNoise, kDeleteArea and kDeleteAll in turn.
  kDeleteUserAll = 2818,
  kDeleteNoiseAll = 2819,
  kDeleteAreaAll = 2820,
  kDeleteAllAll = 2821,
  kIntegrateAll = 2822,
  kGeneralPrefs = 2823,
  kReportPrefs = 2824,
  kShowAll = 2825,
  kPrintReview = 2827,
  kStacked = 2745,
  kOverlaid = 2746,
  kNormalized = 2747,
  kShowAllPlots = 2737,  // the toolbar's show-all command
  kEditScales = 2900,
  kHide = 2920,
  kShow = 2940,
  kPrintPlot = 2960,
  kSignalToNoise = 2980,
  kTextFile = 3000,
  kDeleteUser = 3020,
  kLibrarySearch = 3040,
  kTargetListSearch = 3060,
  kExportScan = 3080,
  kListSearch = 3120,
  kAmdis = 3140,
  kAmdisSecond = 3160,
  kDeleteArea = 3220,
  kIntegratePlot = 3240,
  kDeleteNoise = 3300,
  kDeleteAll = 3320,
};

// The first help context of the data-review navigation row, whose controls
// are taken in the row's order.
constexpr uint32_t kNavigationHelp = 6970;
// The k-th id here gets help context kNavigationHelp + k: id 105, at index 3, shows topic 6973.
// Reordering the array changes which topic each control shows.
constexpr int kNavigationIds[] = {103, 104, 102, 105, 106, 110, 108, 109, 107, 111, 112};

// True only for the ids of one family, for example kHide to kHide+OPLOT_SLOTS-1 when base is
// kHide.
bool InRange(UINT id, UINT base) { return id >= base && id < base + OPLOT_SLOTS; }

// Data kinds in their order of precedence.
enum DataKind { kNoKind, kMsFirst, kMsSecond, kThird };
// The first flag found decides, so a file with both directHeader and centroid set is kMsFirst. A
// file with none of the three flags is kNoKind and gets no spectrum, reference-descriptor, area or
// AMDIS items.
DataKind KindOf(const STRUCT_WORK_FILE* wf) {
  if (!wf) return kNoKind;
  if (wf->directHeader) return kMsFirst;
  if (wf->profile) return kMsSecond;
  if (wf->centroid) return kThird;
  return kNoKind;
}

// Plots are numbered from 1 for the user, so slot 0 formats as "Plot 1". Longer text is cut to the
// 95 characters the buffer holds.
std::string PlotText(const char* format, int slot) {
  char text[96];
  std::snprintf(text, sizeof text, format, slot + 1);
  return text;
}

// Appends items, a separator going before a group only when an earlier
// group added something.
struct MenuBuilder {
  // any records whether the menu holds an item yet, and started whether the current group has
  // already put its separator. Group() clears started, so only the first item of a non-empty group
  // adds a separator, and only after earlier items. Empty groups therefore leave no leading or
  // doubled separators.
  CMenu& menu;
  bool any = false;
  bool started = false;
  void Group() { started = false; }
  void Separate() {
    if (started) return;
    if (any) menu.AppendMenu(MF_SEPARATOR);
    started = any = true;
  }
  void Item(UINT id, const std::string& text, bool checked = false) {
    Separate();
    menu.AppendMenu(MF_STRING | (checked ? MF_CHECKED : 0u), id, text.c_str());
  }
  // A pop-up made by fill; left out when it cannot be made or stays empty.
  template <class Fill>
  void Popup(CMenu& parent, const std::string& text, Fill fill) {
    CMenu sub;
    // If sub never gets a handle or stays empty, its destructor takes the empty menu with it.
    // After Detach the handle belongs to the parent menu.
    if (!sub.CreatePopupMenu()) return;
    fill(sub);
    if (sub.GetMenuItemCount() == 0) return;
    // Only a pop-up added to the main menu opens a group there; a pop-up placed inside a submenu
    // must not put a separator into the main menu.
    if (&parent == &menu) Separate();
    parent.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), text.c_str());
  }
};

}  // namespace

// The right press takes the focus and ends any tracking in progress. When the parent takes right
// clicks, only the point is stored and notification 5 is posted, with no menu shown.
void CCtlOPlot::OnRButtonDown(UINT, CPoint point) {
  SetFocus();
  OnEscapeTracking(0, 0);
  if (m_giveParentRightClick) {
    m_rightClickPending = 1;
    m_rightClickX = point.x;
    m_rightClickY = point.y;
    PostNotification(5, OPLOT_ROUTE_PARENT);
    return;
  }
  // The cursor's screen position is read here because point is in client coordinates and the menu
  // opens at screen coordinates.
  POINT screen{};
  GetCursorPos(&screen);
  // The menu of the previous press is kept in m_pMenu until now, and is destroyed and freed here.
  if (m_pMenu) {
    m_pMenu->DestroyMenu();
    delete m_pMenu;
    m_pMenu = nullptr;
  }
  // Below the drawing area the navigation row answers with its help topics.
  if (m_bSizesValid && point.y >= m_plotTop + m_plotHeight) {
    for (size_t k = 0; k < std::size(kNavigationIds); ++k) {
      HWND child = ::GetDlgItem(m_hWnd, kNavigationIds[k]);
      RECT r{};
      if (!child || !::IsWindowVisible(child) || !::GetWindowRect(child, &r)) continue;
      POINT tl{r.left, r.top}, br{r.right, r.bottom};
      ::ScreenToClient(m_hWnd, &tl);
      ::ScreenToClient(m_hWnd, &br);
      if (point.x >= tl.x && point.x < br.x && point.y >= tl.y && point.y < br.y) {
        KELT_ShowHelpTopic(kNavigationHelp + static_cast<uint32_t>(k), 8);
        return;
      }
    }
  }

  // m_noFileAcquiring ends as 1 only when no attached slot's work file is live.
  m_noFileAcquiring = 1;
  if (m_pOverlay)
    for (int i = 0; i < OPLOT_SLOTS; ++i)
      if (m_pOverlay->tail.attached[i] && m_pOverlay->slots[i].workFile && m_pOverlay->slots[i].workFile->live)
        m_noFileAcquiring = 0;
  // The pending click: what the menu commands act on; the flag stays as it was.
  m_rightClickX = point.x;
  m_rightClickY = point.y;
  // -1 means the click missed the plots. In stacked mode the slot under the cursor is kept, while
  // other modes store OPLOT_SLOTS because their plots share one area. BuildContextMenu tests
  // against -1 for onPlots.
  m_rightClickSlot = -1;
  double t = 0, v = 0;
  short slot = -1;
  if (GetTimeFromXPixel(static_cast<short>(point.x), &t, 0) &&
      GetValueFromYPixel(static_cast<short>(point.y), &slot, &v, 0)) {
    m_rightClickTime = t;
    m_rightClickValue = v;
    m_rightClickSlot = m_pOverlay->head.displayMode == OVERLAY_MODE_STACKED ? slot : OPLOT_SLOTS;
  }
  ClearClickMarker();

  // If allocation or creation fails the press shows no menu. A CMenu without a handle may be left
  // in m_pMenu, and it is deleted at the next press.
  m_pMenu = new (std::nothrow) CMenu;
  if (!m_pMenu || !m_pMenu->CreatePopupMenu()) return;
  CMenu& menu = *m_pMenu;
  short label = -1, type = 0;
  // A label hit needs valid sizes and a click on the plots. The label's index is kept so that the
  // Delete Label and Properties commands know their target.
  if (m_bSizesValid && m_rightClickSlot != -1 && m_pLabels && m_pLabels->CanUseRBDown(point, &label, &type)) {
    m_rightClickedLabel = label;
    menu.AppendMenu(MF_STRING, kDeleteLabel, "Delete Label");
    // Only user labels have properties to edit.
    if (type == LABEL_TYPE_USER) {
      menu.AppendMenu(MF_SEPARATOR);
      menu.AppendMenu(MF_STRING, kEditLabel, "Properties...");
    }
  } else {
    BuildContextMenu(menu);
  }
  // A menu with no items is not shown. TPM_RIGHTBUTTON lets the right button choose items, and the
  // chosen command goes to this control.
  if (menu.GetMenuItemCount() > 0) menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// The eight groups are built in this order, each behind its own Group() call so that the builder
// can place separators. The plot is the clicked slot when that is a real index. In overlaid or
// normalised modes the click holds OPLOT_SLOTS, so the active plot is used.
void CCtlOPlot::BuildContextMenu(CMenu& menu) {
  MenuBuilder b{menu};
  SVW_OVERLAY* o = m_pOverlay;
  const short click = m_rightClickSlot;
  const bool onPlots = click != -1;
  const bool valid = m_bSizesValid != 0;
  const int layout = m_toolbarLayout;
  const bool reviewLayout = layout == 1 || layout == 4;
  const int kind = m_controlKind;
  auto* drm = static_cast<CDataReviewManager*>(m_pDataReview);

  // The menu's plot: the one under the cursor, else the active one.
  int plot = OverlaySlotIndex(click) ? click : GetActivePlotIndex();
  const STRUCT_WORK_FILE* wf = o && OverlaySlotIndex(plot) ? o->slots[plot].workFile : nullptr;
  const DataKind dataKind = KindOf(wf);
  const bool acquiring = wf && wf->live;
  const bool amdisExport = wf && wf->amdis;
  bool inSegment = false;
  // inSegment tells whether the clicked time falls in a segment of the plot's trace, and it needs
  // a trace with points. It gates the spectrum, S/N and single-plot integration items.
  if (wf && dataKind != kNoKind && o->slots[plot].trace && o->slots[plot].trace->pointCount > 0)
    inSegment = KELT_CheckPlotInSegmentByTime(o->slots[plot].trace, m_rightClickTime) != 0;
  const bool hasPlot = OverlaySlotIndex(plot);

  // 1. Spectra at the clicked time.
  b.Group();
  // Spectrum items appear only in the review layouts 1 and 4, with a data review manager and a
  // click inside a segment.
  if (valid && drm && onPlots && reviewLayout && dataKind != kNoKind && inSegment && hasPlot) {
    b.Item(kLibrarySearch + plot, "Library Search Spectrum");
    // A window counts as holding a spectrum when either its A or its B side does. If windows 0 and
    // 2 hold one, firstFree is 1 and New Spectrum Window uses OPLOT_CMD_SPECTRUM_A0 + 1.
    int holding = 0, firstFree = -1;
    for (int16_t k = 0; k < OPLOT_SPT_WINDOWS; ++k) {
      const bool held = drm->HaveSpectrum(k, 0) || drm->HaveSpectrum(k, 1);
      holding += held;
      if (!held && firstFree < 0) firstFree = k;
    }
    if (holding < OPLOT_SPT_WINDOWS) b.Item(OPLOT_CMD_SPECTRUM_A0 + firstFree, "New Spectrum Window");
    if (holding > 0)
      b.Popup(menu, "Update Spectrum Plot", [&](CMenu& sub) {
        for (int16_t k = 0; k < OPLOT_SPT_WINDOWS; ++k) {
          if (!(drm->HaveSpectrum(k, 0) || drm->HaveSpectrum(k, 1))) continue;
          const std::string a = std::to_string(k + 1) + "A", bb = std::to_string(k + 1) + "B";
          sub.AppendMenu(MF_STRING, OPLOT_CMD_SPECTRUM_A0 + k, a.c_str());
          // The B command of window k lies 4 past its A command.
          sub.AppendMenu(MF_STRING, OPLOT_CMD_SPECTRUM_A0 + 4 + k, bb.c_str());
        }
      });
    if (layout == 4) b.Item(kExportScan + plot, "Export Spectrum...");
  }

  // 2. The reference file.
  b.Group();
  // Reference items appear only for kinds 1 and 2 with reference selection on. The item offered
  // toggles with the plot's current reference flag.
  if ((kind == 1 || kind == 2) && m_referenceSelection && reviewLayout && onPlots && hasPlot) {
    if (o->slots[plot].reference)
      b.Item(kUnselectReference, PlotText("Unselect As Reference File (Plot %d)", plot));
    else
      b.Item(kSelectReference, PlotText("Select As Reference File (Plot %d)", plot));
    if (KELT_GetIsQUIB5() && (dataKind == kMsFirst || dataKind == kMsSecond) && !acquiring)
      b.Item(kSaveUserDescriptor, PlotText("Save As User Descriptor (Plot %d)", plot));
  }

  // 3. Display types of the derived kinds 3 and 4.
  b.Group();
  if (kind == 3 || kind == 4) {
    const int mode = o ? o->head.displayMode : -1;
    b.Item(kStacked, "Stacked Plots", mode == OVERLAY_MODE_STACKED);
    b.Item(kOverlaid, "Overlaid Plots", mode == OVERLAY_MODE_OVERLAID);
    b.Item(kNormalized, "Normalized Plots", mode == OVERLAY_MODE_NORMALISED);
  }

  // 4. Signal to noise and integration.
  b.Group();
  // "Plot N" is offered for a click inside a segment of a raw MS plot that is not acquiring. "All
  // Plots..." needs two or more attached raw MS files that are not live: three attached raw files
  // with one live count 2, so it appears.
  if (kind != 3 && kind != 4 && valid && drm && reviewLayout && hasPlot) {
    const bool markerHere = m_newSptSet && m_newSptSlot == plot;
    if ((inSegment || markerHere) && dataKind != kThird)
      b.Item(kSignalToNoise + plot, PlotText("Calculate S/N (Plot %d)", plot));
    int integrable = 0;
    for (int i = 0; o && i < OPLOT_SLOTS; ++i) {
      const STRUCT_WORK_FILE* f = o->tail.attached[i] ? o->slots[i].workFile : nullptr;
      if (f && KindOf(f) == kMsFirst && !f->live) ++integrable;
    }
    const bool one = inSegment && dataKind == kMsFirst && !acquiring;
    if (one || integrable >= 2)
      b.Popup(menu, "Integrate", [&](CMenu& sub) {
        if (one) sub.AppendMenu(MF_STRING, kIntegratePlot + plot, PlotText("Plot %d", plot).c_str());
        if (integrable >= 2) sub.AppendMenu(MF_STRING, kIntegrateAll, "All Plots...");
      });
  }

  // 5. Labels.
  b.Group();
  if (valid && onPlots && hasPlot) {
    // New Label is not offered in normalised mode.
    if (o->head.displayMode != OVERLAY_MODE_NORMALISED) b.Item(kNewLabel, PlotText("New Label for Plot %d...", plot));
    const char* noise = kind == 4 ? "Max" : "Noise";
    const bool areas = drm && reviewLayout && dataKind != kNoKind;
    // present counts attached slots; the "All Plots" deletion submenu needs more than one.
    int present = 0;
    for (int i = 0; i < OPLOT_SLOTS; ++i) present += o->tail.attached[i] ? 1 : 0;
    b.Popup(menu, "Delete Labels", [&](CMenu& sub) {
      CMenu one;
      if (one.CreatePopupMenu()) {
        one.AppendMenu(MF_STRING, kDeleteNoise + plot, noise);
        if (areas) one.AppendMenu(MF_STRING, kDeleteArea + plot, "Integration");
        one.AppendMenu(MF_STRING, kDeleteUser + plot, "User");
        one.AppendMenu(MF_STRING, kDeleteAll + plot, "All");
        sub.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(one.Detach()), PlotText("Plot %d", plot).c_str());
      }
      CMenu all;
      if (present > 1 && all.CreatePopupMenu()) {
        all.AppendMenu(MF_STRING, kDeleteNoiseAll, noise);
        if (areas) all.AppendMenu(MF_STRING, kDeleteAreaAll, "Integration");
        all.AppendMenu(MF_STRING, kDeleteUserAll, "User");
        all.AppendMenu(MF_STRING, kDeleteAllAll, "All");
        sub.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(all.Detach()), "All Plots");
      }
    });
  }

  // 6. Hiding and showing plots.
  b.Group();
  if (m_enableHideDelete && kind != 3 && o) {
    // In layout 3 slot 0 is never offered for hiding or showing.
    const int from = layout == 3 ? 1 : 0;
    std::vector<int> shown, hidden;
    for (int i = from; i < OPLOT_SLOTS; ++i) {
      if (!o->tail.attached[i]) continue;
      (o->head.shown[i] ? shown : hidden).push_back(i);
    }
    // Outside stacked mode hiding offers every shown plot, as a single item when only one is
    // shown. Stacked mode offers only the plot under the cursor.
    if (valid && onPlots) {
      if (o->head.displayMode != OVERLAY_MODE_STACKED) {
        if (shown.size() == 1) {
          b.Item(kHide + shown[0], PlotText("Hide Plot %d", shown[0]));
        } else if (shown.size() > 1) {
          b.Popup(menu, "Hide Plot", [&](CMenu& sub) {
            for (int s : shown) sub.AppendMenu(MF_STRING, kHide + s, PlotText("Hide Plot %d", s).c_str());
          });
        }
      } else if (hasPlot && plot >= from) {
        b.Item(kHide + plot, PlotText("Hide Plot %d", plot));
      }
    }
    // Showing lists hidden plots whether or not the click hit a plot. With two or more, "Show All"
    // follows them.
    if (hidden.size() == 1) {
      b.Item(kShow + hidden[0], PlotText("Show Plot %d", hidden[0]));
    } else if (hidden.size() > 1) {
      b.Popup(menu, "Show Plot", [&](CMenu& sub) {
        for (int s : hidden) sub.AppendMenu(MF_STRING, kShow + s, PlotText("Plot %d", s).c_str());
        sub.AppendMenu(MF_STRING, kShowAll, "Show All");
      });
    }
  }

  // 7. Printing and exports.
  b.Group();
  if (valid && onPlots && hasPlot) {
    if (layout == 4) {
      b.Item(kPrintReview, "Print...");
    } else {
      // Printing one plot is a command of the derived kind 1 only; elsewhere it would do nothing.
      if (kind == 1) b.Item(kPrintPlot + plot, PlotText("Print Plot %d...", plot));
      int present = 0;
      for (int i = 0; i < OPLOT_SLOTS; ++i) present += o->tail.attached[i] ? 1 : 0;
      if (present > 1) b.Item(kPrintAll, "Print All Plots...");
    }
    b.Popup(menu, "Export", [&](CMenu& sub) {
      CMenu one;
      if (one.CreatePopupMenu()) {
        one.AppendMenu(MF_STRING, kTextFile + plot, "ASCII File...");
        if ((dataKind == kMsFirst || dataKind == kThird) && amdisExport && kind != 3 && kind != 4)
          one.AppendMenu(MF_STRING, kAmdis + plot, "AMDIS Program...");
        sub.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(one.Detach()), PlotText("Plot %d", plot).c_str());
      }
      CMenu pane;
      if (pane.CreatePopupMenu()) {
        pane.AppendMenu(MF_STRING, kPaneToClipboard, "Clipboard");
        pane.AppendMenu(MF_STRING, kPaneToPicture, "Picture File...");
        sub.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(pane.Detach()), "Chromatogram Pane");
      }
    });
  }

  // 8. Preferences.
  b.Group();
  // For kind 4 the caption follows m_kind4PlotKind: 1 original, 2 deconvoluted, anything else
  // optimization.
  const char* prefs = "Chromatogram Plot Preferences...";
  if (kind == 4)
    prefs = m_kind4PlotKind == 1   ? "Original Plot Preferences..."
            : m_kind4PlotKind == 2 ? "Deconvoluted Plot Preferences..."
                                   : "Optimization Plot Preferences...";
  b.Item(kChroPrefs, prefs);
  if (kind == 3) {
    b.Item(kReportPrefs, "Report Preferences...");
    b.Item(kGeneralPrefs, "General Preferences...");
  }
}

// Returns false for ids that belong to none of this menu's commands.
bool CCtlOPlot::OnContextCommand(UINT id) {
  auto slotOf = [](UINT id, UINT base) { return static_cast<short>(id - base); };
  short selection = 0;
  if (id == kDeleteLabel) {
    OnDeleteLabel();
  } else if (id == kEditLabel) {
    OnEditLabel();
  } else if (id == kNewLabel) {
    OnNewLabelAtRightClick();
  } else if (id >= kDeleteUserAll && id <= kDeleteAllAll) {
    static const UINT kFamily[] = {kDeleteUser, kDeleteNoise, kDeleteArea, kDeleteAll};
    // Each all-plots deletion runs its per-plot family for every slot. kDeleteNoiseAll (2819) is
    // index 1, so it runs kDeleteNoise for slots 0 to OPLOT_SLOTS-1.
    for (short s = 0; s < OPLOT_SLOTS; ++s) DeleteLabelFamily(kFamily[id - kDeleteUserAll], s);
  } else if (InRange(id, kDeleteUser) || InRange(id, kDeleteArea) || InRange(id, kDeleteNoise) ||
             InRange(id, kDeleteAll)) {
    // The family ranges do not overlap, so exactly one base matches here.
    for (UINT base : {kDeleteUser, kDeleteArea, kDeleteNoise, kDeleteAll})
      if (InRange(id, base)) DeleteLabelFamily(base, slotOf(id, base));
  } else if (id == kIntegrateAll) {
    // OPLOT_SLOTS as the plot index opens the dialog for every plot.
    QuickInt_OpenDialog(OPLOT_SLOTS, 0);
  } else if (InRange(id, kIntegratePlot)) {
    QuickInt_OpenDialog(slotOf(id, kIntegratePlot), 0);
  } else if (id == kShowAll) {
    SendMessage(WM_COMMAND, kShowAllPlots, 0);
  } else if (InRange(id, kEditScales)) {  // 2920 is the first plot's hide
    OnEditScales(id);
  } else if (InRange(id, kHide)) {
    // Hide posts 120 + plot and show posts 160 + plot, so hiding slot 2 (shown as "Plot 3") posts
    // 122.
    PostNotification(static_cast<unsigned short>(120 + (id - kHide)), OPLOT_ROUTE_DEFAULT);
  } else if (InRange(id, kShow)) {
    PostNotification(static_cast<unsigned short>(160 + (id - kShow)), OPLOT_ROUTE_DEFAULT);
  } else if (InRange(id, kLibrarySearch) || InRange(id, kTargetListSearch) || InRange(id, kExportScan)) {
    // The selection (nearest point or apex) as it is now, held keys counting.
    GetSingleClickStatus(nullptr, &selection, nullptr, nullptr, nullptr);
    // The notification code depends on the family and the selection. Library search posts 180 +
    // plot, or 340 + plot when selection is set, so slot 1 with selection posts 341.
    const UINT base = InRange(id, kLibrarySearch) ? kLibrarySearch : InRange(id, kTargetListSearch) ? kTargetListSearch
                                                                                                     : kExportScan;
    const unsigned code = base == kLibrarySearch ? (selection ? 340 : 180)
                          : base == kTargetListSearch ? (selection ? 360 : 200)
                                                      : (selection ? 380 : 220);
    PostNotification(static_cast<unsigned short>(code + (id - base)), OPLOT_ROUTE_PARENT);
  } else if (InRange(id, kListSearch)) {
    PostNotification(static_cast<unsigned short>(240 + (id - kListSearch)), OPLOT_ROUTE_PARENT);
  } else if (InRange(id, kAmdis) || InRange(id, kAmdisSecond)) {
    OnExportChroToAMDIS(id);
  } else {
    return false;
  }
  return true;
}

void CCtlOPlot::OnExportChroToAMDIS(UINT id) {
  const bool second = InRange(id, kAmdisSecond);
  // The slot is the id minus the base of whichever AMDIS family matched.
  const short slot = static_cast<short>(id - (second ? kAmdisSecond : kAmdis));
  const SVW_OVERLAY* o = m_pOverlay;
  const STRUCT_WORK_FILE* wf = o && OverlaySlotIndex(slot) ? o->slots[slot].workFile : nullptr;
  if (!wf || !(wf->directHeader || wf->centroid) || wf->live) return;
  // The hand-over to the deconvolution program comes with the exports; until then the command stops here.
}

void CCtlOPlot::OnEditScales(UINT id) {
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || id < kEditScales) return;
  const short slot = static_cast<short>(id - kEditScales);
  // 20 stands for all plots, and only where they share a scale.
  if (slot > OPLOT_SLOTS - 1 && (slot != OPLOT_SLOTS || o->head.displayMode == OVERLAY_MODE_STACKED)) return;
  const bool dual = o->head.displayMode == OVERLAY_MODE_TWO_SCALES;
  // The dialog edits a copy, so a cancelled dialog leaves the control's overlay unchanged. Only
  // the values it returns are applied afterwards.
  auto copy = std::make_unique<SVW_OVERLAY>(*o);
  CPlotRangesDlg dlg(this, dual ? PLOT_RANGES_DUAL_DIALOG_ID : PLOT_RANGES_DIALOG_ID, copy.get(), slot);
  const kelt::ui::WindowWatch alive(this);
  const INT_PTR answer = dlg.DoModal();
  // The control can be destroyed while the modal dialog runs. When alive reads false afterwards,
  // nothing of the control is touched.
  if (!alive) return;
  if (answer != IDOK) {
    // A cancel still repaints, because the dialog may have covered the plots.
    RepaintUnlessSuspended();
    return;
  }
  // The time range is requested first. The value scales then go to the control as
  // OPM_SETPLOTSCALES for the plot, or for OPLOT_SLOTS meaning all plots.
  RequestTimeRange(dlg.m_start, dlg.m_end, 1);
  STRUCT_OPLOT_SET_SCALES scales{};
  scales.plot = slot;
  scales.low1 = dlg.m_low1;
  scales.low2 = dlg.m_low2;
  scales.high1 = dlg.m_high1;
  scales.high2 = dlg.m_high2;
  SendMessage(OPM_SETPLOTSCALES, 0, reinterpret_cast<LPARAM>(&scales));
}
