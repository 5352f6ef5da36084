// Result annotations of the overlay control: per slot, texts from the data
// file's quantitation results, its deconvolution result file or a target-
// list match, made by the drawing engine and kept across paints while their
// source file stays as it was.
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fandor/identification_files.h"
#include "fandor/target_list_results.h"
#include "orvik32/orvik32.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/label_room.h"
#include "plotengine/result_annotations.h"
#include "common/work_file.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_resolved_file.h"
#include "win/win_stored_paths.h"

namespace {

STRUCT_ANNOTATIONS* Record(void* p) { return static_cast<STRUCT_ANNOTATIONS*>(p); }

void FreeRecord(void*& p) {
  OPLOT_FreeAnnotationStrings(Record(p));
  p = nullptr;
}

void FreeAll(void* (&list)[OPLOT_SLOTS]) {
  for (void*& p : list) FreeRecord(p);
}

bool LastWriteTime(const char* path, FILETIME* time) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return false;
  const BOOL ok = GetFileTime(h, nullptr, nullptr, time);
  CloseReadHandle(h);
  return ok != 0;
}

// Whether a record still stands for its source: it names the slot's data
// file and carries the source's time of writing behind its texts. A source
// that cannot be opened counts as changed.
bool StillCurrent(const STRUCT_ANNOTATIONS* a, const char* dataPath, const char* sourcePath) {
  if (!a || !a->texts || _strnicmp(a->dataFile, dataPath, ANNOTATION_DATA_FILE_SIZE) != 0) return false;
  const uint32_t size = GetBlockSize(a->texts);
  if (size < ANNOTATION_TEXTS_TAIL) return false;
  FILETIME kept{}, now{};
  std::memcpy(&kept, a->texts + size - ANNOTATION_TEXTS_TAIL, sizeof kept);
  return LastWriteTime(sourcePath, &now) && CompareFileTime(&kept, &now) == 0;
}

// The deconvolution component file beside a data file.
std::string ComponentFile(const char* dataPath) {
  std::string path = dataPath;
  const size_t slash = path.find_last_of("\\/:"), dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".ELU";
}

// The host's match results (a target-list search's list) as the drawing
// engine reads them; a block that is no such list, or a damaged one, builds
// no annotations.
static_assert(TARGET_LIST_PATH_SIZE == ANNOTATION_DATA_FILE_SIZE);

bool TargetResults(void* block, STRUCT_TARGET_SEARCH_RESULT* out) {
  if (!block || GetBlockSize(block) < sizeof(STRUCT_TARGET_LIST_RESULTS)) return false;
  const auto* list = static_cast<const STRUCT_TARGET_LIST_RESULTS*>(block);
  if (list->magic != TARGET_LIST_MAGIC || list->count < 0 || list->count > 65535 || list->libraryCount < 0 ||
      list->libraryCount > TARGET_LIST_MOST_LIBRARIES || list->libraryCount > TARGET_MOST_LIBRARIES)
    return false;
  if (list->count > 0 &&
      (!list->entries || GetBlockSize(list->entries) < static_cast<uint32_t>(list->count) * sizeof(TARGET_LIST_MATCH)))
    return false;
  out->count = list->count;
  out->entries = list->entries;
  out->libraryCount = list->libraryCount;
  for (int k = 0; k < list->libraryCount; ++k) {
    // A library path without its end is none, never the shorter name of
    // another library.
    win::paths::CopyStoredPath(out->libraryPaths[k], sizeof out->libraryPaths[k], list->libraryPaths[k],
                               sizeof list->libraryPaths[k]);
  }
  return true;
}

// Whether two records were made from one run: its acquisition and the
// header texts, never what grows while it is acquired (nor the kind marks a
// host may set on its record).
bool SameRunHeader(const STRUCT_WORK_FILE* a, const STRUCT_WORK_FILE* b) {
  return a->fileType == b->fileType && a->module == b->module && a->acquisitionTime == b->acquisitionTime &&
         a->year == b->year && a->month == b->month && a->day == b->day && a->hour == b->hour &&
         a->minute == b->minute && a->second == b->second && a->msInfo.firstScan == b->msInfo.firstScan &&
         a->msInfo.acquisitionTime == b->msInfo.acquisitionTime &&
         std::memcmp(a->msInfo.title, b->msInfo.title, sizeof a->msInfo.title) == 0 &&
         a->detectorHeader.acquisitionTime == b->detectorHeader.acquisitionTime &&
         std::memcmp(a->sampleName, b->sampleName, sizeof a->sampleName) == 0 &&
         std::memcmp(a->description, b->description, sizeof a->description) == 0 &&
         std::memcmp(a->operatorName, b->operatorName, sizeof a->operatorName) == 0;
}

}  // namespace

CCtlOPlot::RunAtPath CCtlOPlot::ShowsRunAtItsPath(int slot) {
  const STRUCT_WORK_FILE* wf = m_pOverlay && OverlaySlotIndex(slot) ? m_pOverlay->slots[slot].workFile : nullptr;
  if (!wf) return RunAtPath::kCannotTell;
  ShownRun& run = m_shownRuns[slot];
  // First asked for a record: the file it was made from is the one there,
  // and the record is what it holds (read again, a look failing once would
  // leave a run just read without its results).
  if (run.file != wf || run.serial != wf->serialNumber) {
    run = {wf, wf->serialNumber, win::paths::Resolve(wf->filePath)};
    return RunAtPath::kSame;
  }
  const win::paths::ResolvedFile now = win::paths::Resolve(wf->filePath);
  if (!now.found || !now.Same(run.where)) return RunAtPath::kOther;
  STRUCT_WORK_FILE* fresh = nullptr;
  if (MakeWorkFileStructRead(wf->filePath, 1, &fresh) <= 0 || !fresh) {
    FreeWorkFileStruct(fresh);
    return RunAtPath::kCannotTell;
  }
  const bool same = SameRunHeader(wf, fresh);
  FreeWorkFileStruct(fresh);
  return same ? RunAtPath::kSame : RunAtPath::kOther;
}

bool CCtlOPlot::ReadRunAgain(int slot) {
  if (!m_pOverlay || !m_ownOverlay || !OverlaySlotIndex(slot)) return false;
  OVERLAY_SLOT& s = m_pOverlay->slots[slot];
  STRUCT_WORK_FILE* wf = s.workFile;
  STRUCT_WORK_FILE* fresh = nullptr;
  if (!wf || MakeWorkFileStructRead(wf->filePath, 0, &fresh) <= 0 || !fresh) return false;
  const bool copied = CopyWorkFileInPlace(wf, fresh, false);
  FreeWorkFileStruct(fresh);
  if (!copied) return false;
  if (s.dataPresent) FreeDataPointsStruct(s.trace);
  s.trace = nullptr;
  s.dataPresent = 0;
  return true;
}

void CCtlOPlot::MakeOrKeepOrFreeAnnotations() {
  SVW_OVERLAY* o = m_pOverlay;
  if (m_controlKind == 3 || m_controlKind == 4 || !m_hasData || !o) return;
  const STRUCT_RESULT_ANNOTATIONS& dh = m_prefs.resultAnnotations;
  const STRUCT_AMDIS_ANNOTATIONS& amdis = m_prefs.amdisAnnotations;
  const STRUCT_TCHRO_ANNOTATIONS& tchro = m_prefs.tchroAnnotations;
  if (!dh.show) {
    FreeAll(m_dhAnnotations);
    for (bool& f : m_dhAnnotationsFailed) f = false;
  }
  if (!amdis.show) FreeAll(m_amdisAnnotations);
  if (!tchro.show) FreeAll(m_tchroAnnotations);
  if (!dh.show && !amdis.show && !tchro.show) return;
  // Characters per line and the name on a line of its own.
  const int16_t lineWidth = m_prefs.drawing.charactersPerLine, breakAtName = m_prefs.drawing.flag100;
  const int16_t processed = m_filtering[0] == 1 || m_filtering[0] == 2 ? 1 : 0;

  for (int16_t i = 0; i < OPLOT_SLOTS; ++i) {
    const STRUCT_WORK_FILE* wf = o->slots[i].workFile;
    // Raw MS files and the further MS form take every kind; centroid MS
    // files take the quantitation results only; other files none.
    const bool allKinds = wf && (wf->directHeader || wf->type61);
    const bool resultsOnly = wf && !allKinds && wf->centroid;
    if (!allKinds && !resultsOnly) {
      FreeOneSlotAnnotations(i);
      m_dhAnnotationsFailed[i] = false;
      continue;
    }
    if (dh.show) {
      void*& a = m_dhAnnotations[i];
      if (a && StillCurrent(Record(a), wf->filePath, wf->filePath)) {
        OPLOT_InitAnnotationPlotValues(o, Record(a), i, processed, 0);
      } else {
        FreeRecord(a);
        m_dhAnnotationsFailed[i] = false;
        // Results of another run put at the path never stand over this
        // run's trace: the plot is read again first (on its notice).
        // One that cannot tell is results that could not be read: the plot says so.
        const RunAtPath at = ShowsRunAtItsPath(i);
        if (at == RunAtPath::kSame) {
          STRUCT_ANNOTATIONS* made = nullptr;
          m_dhAnnotationsFailed[i] =
              KELT_CreateDHAnnotations(o, i, processed, &dh, lineWidth, breakAtName, &made) == ANNOTATIONS_FAILED;
          a = made;
        } else {
          m_dhAnnotationsFailed[i] = at == RunAtPath::kCannotTell;
        }
      }
    } else {
      m_dhAnnotationsFailed[i] = false;
    }
    if (amdis.show && allKinds) {
      std::string source;
      if (amdis.useELU) {
        source = ComponentFile(wf->filePath);
      } else {
        CAccessFINFile fin;
        char path[MAX_PATH + 1] = {};
        fin.GetFINFileFromKMSFile(wf->filePath, path);
        source = path;
      }
      void*& a = m_amdisAnnotations[i];
      if (a && !source.empty() && StillCurrent(Record(a), wf->filePath, source.c_str())) {
        OPLOT_InitAnnotationPlotValues(o, Record(a), i, processed, 0);
      } else {
        FreeRecord(a);
        a = amdis.useELU ? OPLOT_CreateELUAnnotationStrings(o, i, processed, &amdis, lineWidth, breakAtName)
                         : OPLOT_CreateFINAnnotationStrings(o, i, processed, &amdis, lineWidth, breakAtName);
      }
    }
    if (tchro.show) {
      void*& a = m_tchroAnnotations[i];
      if (a)
        OPLOT_InitAnnotationPlotValues(o, Record(a), i, processed, 0);
      else if (auto results = std::make_unique<STRUCT_TARGET_SEARCH_RESULT>();
               TargetResults(m_tchroResults[i], results.get()))
        a = OPLOT_CreateTCHROAnnotationStrings(o, i, processed, &tchro, results.get(), lineWidth, breakAtName);
    }
  }
}


int CCtlOPlot::AnnotationRoom(int slot) {
  if (!OverlaySlotIndex(slot) || !m_hWnd) return 0;
  const STRUCT_ANNOTATIONS* lists[] = {Record(m_dhAnnotations[slot]), Record(m_amdisAnnotations[slot]),
                                       Record(m_tchroAnnotations[slot])};
  if (!lists[0] && !lists[1] && !lists[2]) return 0;
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return 0;
  HFONT font = CreateFontIndirectA(&m_prefs.ctrlFont);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE plus{};
  ::GetTextExtentPoint32A(dc, " + ", 3, &plus);
  // Written upright, the widest line is the height the texts take.
  const int widest = kelt::plot::WidestAnnotationLine(dc, lists, 3);
  if (old) SelectObject(dc, old);
  if (font) DeleteObject(font);
  ::ReleaseDC(m_hWnd, dc);
  if (widest <= 0) return 0;
  const int gap = 2 * (m_charHeight / 3) + std::max(2, m_charHeight / 8);
  return m_charHeight + widest + plus.cx + gap;
}

bool CCtlOPlot::AnyAnnotationRoom() {
  for (int i = 0; m_pOverlay && i < OPLOT_SLOTS; ++i)
    if (m_pOverlay->head.shown[i] && m_pOverlay->tail.inView[i] && AnnotationRoom(i) > 0) return true;
  return false;
}

double CCtlOPlot::RaiseForAnnotations(double low, double high, double dataMax, int slot, bool overlaid) {
  const SVW_OVERLAY* o = m_pOverlay;
  if (!o || !OverlaySlotIndex(slot)) return high;
  const int room = AnnotationRoom(slot);
  if (room <= 0) return high;
  // The strips the plots held now get, never those of an earlier paint: a
  // plot added since would find no strip of its own there, and the others
  // the heights they had before it came.
  const STRUCT_OVER_SIZES sizes = ScreenLayout();
  const double pixels = overlaid ? sizes.overlaidPlotHeight : sizes.plotHeights[slot];
  // An upright time is long against a screen strip: the trace keeps at least 30 % of it.
  return kelt::plot::HighWithRoom(low, high, dataMax, pixels, room, 0.7);
}
