// Noise, signal-to-noise and area of the overlay plot control: which noise
// function measures, on which data, and the labels that show the result.
#include "overlayctl/overlay_noise_labels.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "common/mass_lists.h"
#include "common/scan_fun_info.h"
#include "common/segment_plots.h"
#include "common/usable_numbers.h"
#include "common/window_watch.h"
#include "common/work_file.h"
#include "dialogs/noise_calc_dialog.h"
#include "orvik32/orvik32.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/overlay_internal.h"
#include "plotengine/zoom_area.h"
#include "spectra/pp_noise.h"
#include "spectra/rms_noise.h"

namespace {

constexpr char kFunctionsUnread[] = "The plot's scan functions could not be read.";
constexpr char kFactorUnread[] = "The plot's data scale factor could not be read.";

// Methods 2 and 4 are the peak-to-peak measurements, while 0, 1 and 3 take the RMS branch of
// CalRMSNoise. The same test picks the label title and the "too few points" message.
bool IsPeakToPeak(short method) { return method == 2 || method == 4; }

// The points a measurement reads: the filtered block when it is used.
const STRUCT_NE_POINT_BLOCK* MeasuredBlock(const STRUCT_NE_DATA_POINTS* dp, bool filtered, uint32_t* count) {
  // The filtered block is read only when it is asked for and exists; otherwise the raw points are
  // used, so the caller always gets a block.
  if (filtered && dp->filtered) {
    *count = dp->filteredCount;
    return dp->filtered;
  }
  *count = dp->pointCount;
  return dp->points;
}

// The point nearest a time: the first not before it, or the one before
// that when it lies strictly closer; the last point when none reaches it.
uint32_t NearestPoint(const STRUCT_NE_POINT_BLOCK* block, uint32_t count, double time) {
  // The scan is linear and takes the first time not before the one sought. With times 1.0, 2.0,
  // 3.0 and a sought time of 2.4, it stops at 3.0 and returns index 1, because 0.4 < 0.6. With 2.5
  // the distances tie, so index 2 is kept: ties go to the later point.
  for (uint32_t i = 0; i < count; ++i) {
    const double t = NePointAt(block, i)->time;
    if (t < time) continue;
    if (t != time && i > 0 && time - NePointAt(block, i - 1)->time < t - time) return i - 1;
    return i;
  }
  // Callers pass a nonzero count (CalRMSNoise checks both the raw and the filtered count), so this
  // is the last valid index.
  return count - 1;
}

// The fields are set in order: first time, last time, low value, high value, middle time, middle
// value. Later code reads them as lowValue, highValue, middleTime and middleValue.
STRUCT_NOISE_REGION RegionFromBox(double first, double last, double low, double high, double midTime,
                                  double midValue) {
  return {first, last, low, high, midTime, midValue};
}

// Counts are shown whole below a million; a ratio there is rounded too.
double RoundCount(double v) { return std::floor(v + 0.5); }
std::string CountText(const char* head, double v) {
  // A value of 999999.6 still takes "%.0f", while 1000000 and above take three significant digits.
  return head + kelt::numbers::FormatPlainNumber(v < 1000000.0 ? "%.0f" : "%.3g", v);
}

// The fit flag only changes the RMS title; peak-to-peak ignores it.
const char* Title(short method, int16_t fit) {
  if (IsPeakToPeak(method)) return "S/N (PP): ";
  return fit ? "S/N (RMS Drift Corrected): " : "S/N (RMS): ";
}

}  // namespace

// The label text of a measurement; realValues: the trace holds real
// numbers (or detector data), so values keep their units.
static std::string NoiseLabelText(const STRUCT_NOISE_RESULT& r, short method, int16_t fit, bool realValues,
                                  const char* units) {
  // The signal is measured from the baseline only when one was found, so a missing baseline leaves
  // the raw signal value.
  const double b = r.baselinePresent ? r.baseline : 0.0;
  double s = r.signalValue - b;
  double n = r.noise;
  if (realValues) {
    if (s < 0) s = 0;
    // The noise is floored at FLT_MIN and the ratio divides only above it, so zero noise shows the
    // ratio as the signal itself. For example, S = 5 and N = 0 show a ratio of 5.
    if (n < FLT_MIN) n = FLT_MIN;
    const double ratio = n > FLT_MIN && s > 0 ? s / n : s;
    const auto real = [](double v) { return kelt::numbers::FormatPlainNumber("%.3g", v); };
    return Title(method, fit) + real(ratio) + " " + units + "\r\nS: " + real(s) + " " + units + "\r\nN: " + real(n) +
           " " + units;
  }
  // In count form, values under a million are rounded and clamped: the signal is not below 0 and
  // the noise is not below 1. Larger values are shown as they are.
  if (s < 1000000.0) {
    s = RoundCount(s);
    if (s < 0) s = 0;
  }
  if (n < 1000000.0) {
    n = RoundCount(n);
    if (n < 1) n = 1;
  }
  double ratio = s;
  // Count example: S = 1000 and N = 3 give 333.33, rounded to 333. A noise of 1 leaves the ratio
  // equal to S. The ratio is rounded only while both the noise and the ratio stay under a million.
  if (n > 1 && s > 0) {
    ratio = s / n;
    if (n < 1000000.0 && ratio < 1000000.0) ratio = RoundCount(ratio);
  }
  std::string title = Title(method, fit);
  title.pop_back();  // the count form puts no blank before its number
  // The count form carries no units. Each part comes from CountText, so large values switch to the
  // three-digit format on their own.
  return CountText((title + " ").c_str(), ratio) + CountText("\r\nS: ", s) + CountText("\r\nN: ", n);
}

// Command ids fall into three slot-indexed ranges. For example, OPLOT_CMD_PP_SIGNAL_TO_NOISE0 + 2
// gives slot 2. The prefs flag then picks the method: plain S/N gives 3 or 4, the old S/N gives 0,
// and the PP command gives 1 or 2.
bool CCtlOPlot::OnNoiseCommand(UINT id) {
  auto slotOf = [&](UINT base) { return static_cast<short>(id - base); };
  short slot = -1, method = -1;
  // When flag0 is nonzero, the RMS variant of each command is used.
  const bool rms = m_prefs.noise.flag0 != 0;
  if (id >= OPLOT_CMD_SIGNAL_TO_NOISE0 && id < OPLOT_CMD_SIGNAL_TO_NOISE0 + OPLOT_SLOTS) {
    slot = slotOf(OPLOT_CMD_SIGNAL_TO_NOISE0);
    method = rms ? 3 : 4;
  } else if (id >= OPLOT_CMD_OLD_SIGNAL_TO_NOISE0 && id < OPLOT_CMD_OLD_SIGNAL_TO_NOISE0 + OPLOT_SLOTS) {
    slot = slotOf(OPLOT_CMD_OLD_SIGNAL_TO_NOISE0);
    method = 0;
  } else if (id >= OPLOT_CMD_PP_SIGNAL_TO_NOISE0 && id < OPLOT_CMD_PP_SIGNAL_TO_NOISE0 + OPLOT_SLOTS) {
    slot = slotOf(OPLOT_CMD_PP_SIGNAL_TO_NOISE0);
    method = rms ? 1 : 2;
  } else if (id == OPLOT_CMD_RMS_FIT_TO_LINE) {
    // Toggling the drift-correction fit measures nothing. It affects only the next measurement and
    // its title.
    m_bRMSFitToLine = m_bRMSFitToLine ? 0 : 1;
    return true;
  } else {
    // Returning false tells the caller the id is not a noise command.
    return false;
  }
  // The command still counts as handled when no overlay or valid sizes exist; nothing is measured
  // in that case.
  if (!m_pOverlay || !m_bSizesValid) return true;
  CalRMSNoise(slot, method);
  return true;
}

void CCtlOPlot::CalRMSNoise(short slot, short method) {
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || method < 0 || method > 4) return;
  // Passing OPLOT_SLOTS means the active plot. A -1 from GetActivePlotIndex then goes through the
  // OverlaySlotIndex check below.
  if (slot == OPLOT_SLOTS) slot = GetActivePlotIndex();
  if (!OverlaySlotIndex(slot)) return;
  OVERLAY_SLOT& s = o->slots[slot];
  STRUCT_NE_DATA_POINTS* dp = s.trace;
  if (!dp || !dp->points || dp->pointCount == 0 || !s.workFile) return;
  // Only filter kinds 1 and 2 measure the filtered block, and only when it holds points. The same
  // flag later goes into the apex search, the noise call and the label mark.
  const bool filtered = (m_filtering[0] == 1 || m_filtering[0] == 2) && dp->filtered && dp->filteredCount > 0;

  kelt::plot::PlotUnits units;
  // A failed unit read is reported only after tellUnread exists. Until then the units only convert
  // the click time.
  const bool unitsRead = kelt::plot::SlotUnitsEx(o, slot, &units);
  double time = units.FileTime(m_rightClickTime);
  short selection = 0;
  GetSingleClickStatus(nullptr, &selection, nullptr, nullptr, nullptr);
  // With selection 1, the signal snaps to the closest apex in the same raw or filtered data. If no
  // apex is found, the clicked time stays.
  if (selection == 1) {
    double apex = time;
    if (OPLOT_FindClosestApex(o, slot, filtered ? 1 : 0, time, &apex)) time = apex;
  }
  uint32_t count = 0;
  const STRUCT_NE_POINT_BLOCK* block = MeasuredBlock(dp, filtered, &count);
  const uint32_t at = NearestPoint(block, count, time);
  const double signalTime = NePointAt(block, at)->time;
  const double signalValue = units.ShownValue(NePointValue(block, at));

  // A copy is used so the toolbar's filtering and smoothing reach the measurement without changing
  // the control's own preferences.
  STRUCT_CHRO_PREFS prefs = m_prefs;
  prefs.plotData.filterKind = m_filtering[0];
  prefs.plotData.smooth = m_filtering[1];
  prefs.plotData.smoothingPoints = m_filtering[2];

  // The data measured: the slot's own, or for a scan-function plot the
  // channels of the segment that holds the signal.
  STRUCT_WORK_FILE* wf = s.workFile;
  uint16_t dataType = s.plotKind;
  STRUCT_MASS_LIST massList = s.massList;
  STRUCT_CHAN_LIST chanList = s.chanList;
  // The alternate MS file, when it serves the slot, is measured with the
  // record's own data type and lists.
  struct Alternate {
    STRUCT_WORK_FILE* wf = nullptr;
    ~Alternate() {
      if (wf) FreeWorkFileStruct(wf);
    }
  } alternate;
  // No label is made from data that could not be read; that is said.
  const auto tellUnread = [&](const char* text) {
    // The message is titled with the slot's own file name, even when the alternate file was being
    // read.
    MessageBox(text, s.workFile->displayName, MB_OK | MB_ICONINFORMATION);
  };
  if (!unitsRead) {
    tellUnread(kFactorUnread);
    return;
  }
  // The alternate file is used only when a path is set and it was made for this very slot.
  if (m_SpecialSNFile.path[0] && m_SpecialSNFile.slot == slot) {
    bool unread = false;
    alternate.wf = MakeSpecialSNWorkFile(slot, &unread);
    if (!alternate.wf) {
      // A missing alternate file is reported only when it could not be read; other failures return
      // silently.
      if (unread) tellUnread("The alternate MS file could not be read.");
      return;
    }
    wf = alternate.wf;
    dataType = static_cast<uint16_t>(m_SpecialSNFile.dataType);
    massList = m_SpecialSNFile.massList;
    chanList = m_SpecialSNFile.chanList;
  } else if (s.plotKind == DATA_TYPE_SCAN_FUN_PLOT && s.scanFunArray) {
    // Only SCAN_FUN_INFO_FAILED is reported. Any other result that is not SCAN_FUN_INFO_FOUND
    // returns without a message.
    const int32_t info = FillSlotScanFunInfo(s);
    if (info == SCAN_FUN_INFO_FAILED) tellUnread(kFunctionsUnread);
    if (info != SCAN_FUN_INFO_FOUND) return;
    int segment = -1;
    // Both segment ends are inclusive, so a signal on a shared boundary belongs to the earlier
    // segment.
    for (int k = 0; wf->segmentBlocks && k < static_cast<int>(wf->msInfo.segmentCount); ++k) {
      const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[k];
      if (b.startTime <= signalTime && signalTime <= b.endTime) {
        segment = k;
        break;
      }
    }
    if (segment < 0 || !SCAN_FUN_GetChanListForSegment(s.scanFunArray, static_cast<int16_t>(segment), s.scanFunInfo,
                                                       static_cast<int16_t>(s.scanFunInfoCount), &chanList))
      return;
    // For a scan-function plot, the data type follows the mass list's kind instead of the slot's
    // plot kind.
    dataType = static_cast<uint16_t>(KELT_GetDataTypeFromMassType(massList.kind));
  }
  // The noise is measured with the plot's functions where the file has
  // them: measured without those it has, it would be another noise.
  if (wf == s.workFile && FillSlotScanFunInfo(s) == SCAN_FUN_INFO_FAILED) {
    tellUnread(kFunctionsUnread);
    return;
  }

  STRUCT_NOISE_RESULT r{};
  const uint16_t channel = dp->detectorChannel;
  const uint16_t filter = filtered ? 1 : 0;
  BOOL ok = 0;
  // Method 0 uses the old RMS routine and 1 the current one. Method 3 also passes the trace, the
  // scan functions and, for the slot's own file only, their info.
  if (method == 0 || method == 1 || method == 3) {
    STRUCT_RMS_NOISE rms{};
    if (method == 0)
      ok = KELT_OldWay_CalRMSNoiseForDisplay(wf, signalTime, dataType, &massList, &chanList, channel, m_bRMSFitToLine,
                                             0, filter, &prefs, &rms);
    else if (method == 1)
      ok = KELT_CalRMSNoiseForDisplay(wf, signalTime, dataType, &massList, &chanList, channel, m_bRMSFitToLine, 0,
                                      filter, &prefs, &rms);
    else
      ok = KELT_NewCalRMSNoiseForDisplay(wf, dp, signalTime, dataType, &massList, &chanList, channel,
                                         s.scanFunArray, m_bRMSFitToLine, 0, filter, &prefs,
                                         wf == s.workFile ? s.scanFunInfo : nullptr,
                                         wf == s.workFile ? s.scanFunInfoCount : 0, &rms);
    // The RMS result can yield up to two noise boxes, one left and one right of the signal, each
    // with its own found flag.
    if (ok) {
      r.signalTime = signalTime;
      r.signalValue = signalValue;
      r.signalPresent = 1;
      r.noise = rms.noise;
      r.baselinePresent = rms.baselineFound ? 1 : 0;
      r.baseline = rms.baseline;
      r.region1Present = rms.leftBoxFound;
      r.region1 = RegionFromBox(rms.leftBoxFirstTime, rms.leftBoxLastTime, rms.leftBoxMinimum, rms.leftBoxMaximum,
                                rms.leftBoxMiddleTime, rms.leftBoxMiddleValue);
      r.region2Present = rms.rightBoxFound;
      r.region2 = RegionFromBox(rms.rightBoxFirstTime, rms.rightBoxLastTime, rms.rightBoxMinimum,
                                rms.rightBoxMaximum, rms.rightBoxMiddleTime, rms.rightBoxMiddleValue);
    }
  } else {
    double times[5] = {}, values[5] = {}, noise = 0;
    if (method == 2) {
      // Only the noise and the five stretch points are kept from this call; the signal, tail and
      // centre are dropped.
      double signal = 0, tail = 0;
      uint32_t centre = 0;
      ok = KELT_GetSignalAndNoiseAndTail(wf, dp, static_cast<int16_t>(dataType), &chanList, &massList,
                                         s.scanFunArray, filter, &prefs, signalTime, &signal, &noise, &tail, &centre,
                                         times, values);
    } else {
      STRUCT_PP_NOISE pp{};
      ok = KELT_CalPPNoiseForDisplay(wf, dp, signalTime, dataType, &chanList, &massList, s.scanFunArray, filter,
                                     &prefs, wf == s.workFile ? s.scanFunInfo : nullptr,
                                     wf == s.workFile ? s.scanFunInfoCount : 0, &pp);
      if (ok) {
        noise = pp.noise;
        std::memcpy(times, pp.stretchTimes, sizeof times);
        std::memcpy(values, pp.stretchValues, sizeof values);
      }
    }
    if (ok) {
      r.signalTime = signalTime;
      r.signalValue = signalValue;
      r.signalPresent = 1;
      r.noise = noise;
      // For peak-to-peak, one box spans the first to the fifth stretch time and the extremes of
      // the five values. Its middle value becomes the baseline. Values 2, 5, 3, 1, 4 give low 1,
      // high 5 and baseline 3.
      double low = values[0], high = values[0];
      for (double v : values) low = std::fmin(low, v), high = std::fmax(high, v);
      r.region1Present = 1;
      r.region1 = RegionFromBox(times[0], times[4], low, high, times[0] + (times[4] - times[0]) / 2,
                                low + (high - low) / 2);
      r.baselinePresent = 1;
      r.baseline = r.region1.middleValue;
    }
  }
  if (ok) {
    // The noise, its baseline and boxes as the plot shows them, like the
    // signal (the file measured may be another's).
    kelt::plot::PlotUnits measured{1.0, units.offset};
    if (!WorkFileValueFactorEx(wf, &measured.factor)) {
      tellUnread(kFactorUnread);
      return;
    }
    // The noise is a spread, so it is converted with ShownSpread, not as a point value.
    r.noise = measured.ShownSpread(r.noise);
    r.baseline = measured.ShownValue(r.baseline);
    for (STRUCT_NOISE_REGION* region : {&r.region1, &r.region2}) {
      region->lowValue = measured.ShownValue(region->lowValue);
      region->highValue = measured.ShownValue(region->highValue);
      region->middleValue = measured.ShownValue(region->middleValue);
      // The conversion can reverse the order of low and high, so they are swapped back to keep low
      // not above high.
      if (region->lowValue > region->highValue) std::swap(region->lowValue, region->highValue);
    }
  }
  if (!ok) {
    const std::string text = "Too few points at " + kelt::numbers::FormatPlainNumber("%.3f", signalTime) +
                             (IsPeakToPeak(method) ? " minutes to determine a Peak to Peak noise region."
                                                   : " minutes to determine a RMS noise region.");
    MessageBox(text.c_str(), s.workFile->displayName, MB_OK | MB_ICONINFORMATION);
    return;
  }

  // Real values keep their units and decimals. This applies when the first point is stored as a
  // double or the file is not an MS kind.
  const bool realValues = dp->points->isDouble == 1 || !IsMSKind(s.workFile);
  const std::string text = NoiseLabelText(r, method, m_bRMSFitToLine, realValues, s.units);
  STRUCT_MARKER_PARAMS params = prefs.noise.signalNoiseMarker;
  // Placed by the data, with a pointer to the signal and the noise box drawn.
  params.positionMode = 1;
  params.pointerMode = 1;
  params.peakBoxStyle = 1;
  const double baseline = r.baselinePresent ? r.baseline : 0.0;
  // Without a noise region the single label's box sits on the signal's
  // baseline, not on values never measured.
  const STRUCT_NOISE_REGION none = {r.signalTime, r.signalTime, baseline, baseline, r.signalTime, baseline};
  const STRUCT_NOISE_REGION* regions[2] = {r.region1Present ? &r.region1 : nullptr,
                                           r.region2Present ? &r.region2 : nullptr};
  if (!regions[0] && !regions[1]) regions[0] = &none;
  bool added = false;
  // One label is made per found region. Each label gets its own mark block and its own copy of the
  // text.
  for (const STRUCT_NOISE_REGION* region : regions) {
    if (!region) continue;
    auto* mark = static_cast<STRUCT_NOISE_LABEL_DATA*>(AllocBlock(sizeof(STRUCT_NOISE_LABEL_DATA)));
    // An allocation failure stops further labels, but labels already added stay.
    if (!mark) break;
    mark->region = *region;
    mark->signalTime = r.signalTime;
    mark->signalValue = r.signalValue;
    mark->baseline = baseline;
    mark->filtered = filtered ? 1 : 0;
    auto* label = new (std::nothrow) CLabelInfo();
    if (!label) {
      FreeBlock(mark);
      break;
    }
    std::string copy = text;
    // The text is copied into a mutable buffer because SetTextLabel takes a non-const pointer.
    label->SetTextLabel(copy.data(), &params, 1);
    // The label is anchored at the signal point and placed at the region's middle.
    label->SetTextLabelPosition(LABEL_TYPE_VALUE, r.signalTime, r.signalValue, region->middleTime,
                                region->middleValue);
    // If the manager is missing or refuses the label, both allocations are released and the next
    // region is tried.
    if (!m_pLabels || m_pLabels->AddLabel(label, OPLOT_LABEL_KIND_NOISE, slot, 0) == -1) {
      FreeBlock(mark);
      delete label;
      continue;
    }
    // The mark is attached only after the manager has accepted the label.
    label->m_mark = mark;
    added = true;
  }
  // The plot is repainted only when at least one label was added.
  if (added) RepaintUnlessSuspended();
}

void CCtlOPlot::GetSignalToNoiseFromZoom() {
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || !OverlaySlotIndex(m_lineSlot)) return;
  // The dialog measures with the filtering the toolbar shows now.
  STRUCT_CHRO_PREFS prefs = m_prefs;
  // Only the filter kind is taken from the toolbar here. Smoothing stays as in the preferences,
  // unlike CalRMSNoise.
  prefs.plotData.filterKind = m_filtering[0];
  CNoiseCalcDlg dlg(&o->slots[m_lineSlot], &prefs, m_lineStart, m_lineEnd, m_lineSlot, this);
  // The zoom is in plot times and values: the dialog converts with the plot's units.
  if (!kelt::plot::SlotUnitsEx(o, m_lineSlot, &dlg.m_units)) {
    const STRUCT_WORK_FILE* wf = o->slots[m_lineSlot].workFile;
    MessageBox(kFactorUnread, wf ? wf->displayName : nullptr, MB_OK | MB_ICONINFORMATION);
    return;
  }
  char title[OPLOT_IDENTITY_TITLE_SIZE] = {};
  OPLOT_MakeSlotPlotTitle(o, m_lineSlot, title);
  dlg.m_description = title;
  // The watch is checked after the modal loop, so the repaint happens only if it still reports the
  // control.
  const kelt::ui::WindowWatch alive(this);
  dlg.DoModal();
  if (alive) RepaintUnlessSuspended();
}

void CCtlOPlot::GetAreaCountFromZoom() {
  if (!m_pOverlay) return;
  CZoomAreaCount area;
  // Each step runs only if the one before it succeeded. A failed step adds no label, but the plot
  // is repainted anyway.
  if (area.Init(m_pOverlay, m_pLabels, m_lineStart, m_lineEnd, m_lineStartValue, m_lineEndValue, m_lineSlot,
                static_cast<uint16_t>(m_pressAtLeft), static_cast<uint16_t>(m_pressAtBottom), m_filtering, &m_prefs) &&
      area.OrderRange() && area.FindStretchesAboveLine() && area.SumAreas())
    area.AddApexAreaLabel(1);
  RepaintUnlessSuspended();
}
