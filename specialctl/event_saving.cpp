// Writing the edited time events and peak events back into the data file.
// Every save claims the file, reads what it holds now, makes this
// control's own edits on that and commits the sections as one batch: a
// failure or an interrupted process leaves the old set of events, never a
// part of the new one, and another program's save in between is kept.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/value_scale.h"
#include "common/window_watch.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "holbrin/dh_event_edit.h"
#include "holbrin/peak_detection.h"
#include "holbrin/time_event_review.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "plotengine/event_marks.h"
#include "specialctl/event_edit_control.h"

namespace {

struct Section {
  explicit Section(HSECTION s) : h(s) {}
  ~Section() {
    if (h) AbandonSection(h);
  }
  bool Close() {
    const bool ok = h && CloseSection(h);
    h = nullptr;
    return ok;
  }
  HSECTION h;
};

struct Table {
  explicit Table(HDHTABLE t) : h(t) {}
  ~Table() {
    if (h) AbandonSection(h);
  }
  bool Close() {
    const bool ok = h && CloseSection(h);
    h = nullptr;
    return ok;
  }
  HDHTABLE h;
};

// What a data file holds of one integration: its events, baseline
// segments (and skims) naming them by number, and the peaks between them.
struct StoredIntegration {
  std::vector<DH_PEAK_EVENT> events;
  std::vector<DH_BASELINE> baselines;
  std::vector<DH_PEAK> peaks;
};

bool StoredSectionPresent(const char* path, const char* base, uint16_t id, uint16_t address) {
  char name[160] = {};
  // One that cannot be told is taken as there: its read then fails the save.
  return BuildDHSectionName(name, base, id, address, "1") && SectionThere(path, name) != 0;
}

// The integration as the file holds it now. The events must be there; a
// run without baselines or peaks has none, but one that cannot be read
// fails the save.
bool ReadStoredIntegration(const char* path, uint16_t id, uint16_t address, float scale, StoredIntegration* run) {
  {
    Table t(OpenDHEventListReadOnly(path, id, address, "1"));
    const int16_t n = t.h ? CountDHEvents(t.h) : -1;
    if (n < 0) return false;
    run->events.resize(size_t(n));
    for (int16_t i = 0; i < n; ++i)
      if (!ReadDHEvent(t.h, i, &run->events[size_t(i)], 1, scale)) return false;
    if (!t.Close()) return false;
  }
  if (StoredSectionPresent(path, "Baselines", id, address)) {
    Table t(OpenDHBaselineList(path, id, address, "1"));
    const int16_t n = t.h ? CountDHBaselines(t.h) : -1;
    if (n < 0) return false;
    run->baselines.resize(size_t(n));
    for (int16_t i = 0; i < n; ++i)
      if (!ReadDHBaseline(t.h, i, &run->baselines[size_t(i)], 1)) return false;
    if (!t.Close()) return false;
  }
  if (StoredSectionPresent(path, "Peaks", id, address)) {
    Table t(OpenDHPeakList(path, id, address, "1"));
    const int16_t n = t.h ? CountDHPeaks(t.h) : -1;
    if (n < 0) return false;
    run->peaks.resize(size_t(n));
    for (int16_t i = 0; i < n; ++i)
      if (!ReadDHPeak(t.h, i, &run->peaks[size_t(i)], 1)) return false;
    if (!t.Close()) return false;
  }
  return true;
}

// The rows of integration the file keeps for segments the user edited;
// none when it keeps none. *there says whether the list is stored.
bool ReadKeptPeaks(const char* path, uint16_t id, uint16_t address, std::vector<DH_PEAK>* rows, bool* there) {
  rows->clear();
  *there = StoredSectionPresent(path, "IntegratedPeaks", id, address);
  if (!*there) return true;
  Table t(OpenDHIntegratedPeakList(path, id, address, "1"));
  const int16_t n = t.h ? CountDHPeaks(t.h) : -1;
  if (n < 0) return false;
  rows->resize(size_t(n));
  if (n > 0 && !ReadDHPeak(t.h, 0, rows->data(), n)) return false;
  return t.Close();
}

bool IsBoundary(const DH_PEAK_EVENT& e) { return (e.code & OPLOT_EVENT_APEX_BITS) == 0; }
bool IsSkim(const DH_BASELINE& b) { return b.code == holbrin::kBaselineTangent; }

// The control's own edits made on the integration the file holds now: each
// event it moved or deleted found by where it read it (its time, value and
// kind as read), its new ones put in time order, the baselines renumbered.
// False, and nothing to write, when an event it changed is not stored
// there any longer. The raw times of everything changed go into touched.
bool ApplyPeakEventEdits(const STRUCT_OPLOT_DRAW_EVENTS& r, StoredIntegration* run, std::vector<uint32_t>* touched) {
  std::vector<DH_PEAK_EVENT>& items = run->events;
  const size_t n = items.size();
  std::vector<bool> taken(n, false), removed(n, false);
  for (int i = 0; i < r.eventCount; ++i) {
    const STRUCT_OPLOT_PEAK_EVENT& e = r.events[i];
    if (e.controlFlag) continue;
    const bool moved = e.rawTime != e.readRawTime || e.value != e.readValue;
    if (!e.hidden && !moved) continue;
    size_t k = 0;
    while (k < n && (taken[k] || items[k].rawTime != e.readRawTime || items[k].value != e.readValue ||
                     items[k].code != e.code))
      ++k;
    if (k == n) return false;
    taken[k] = true;
    DH_PEAK_EVENT& item = items[k];
    touched->push_back(uint32_t{item.rawTime});
    if (e.hidden) {
      removed[k] = true;
      continue;
    }
    if (item.edited == DH_EVENT_ADDED) {
      // The user's own event stays the user's wherever it goes.
      item.originalRawTime = e.rawTime;
      item.originalValue = e.value;
    } else if (item.edited == DH_EVENT_MOVED && e.rawTime == item.originalRawTime && e.value == item.originalValue) {
      // Back where integration put it.
      item.originalRawTime = 0;
      item.originalValue = 0;
      item.edited = DH_EVENT_AS_INTEGRATED;
    } else if (item.edited != DH_EVENT_MOVED) {
      item.originalRawTime = item.rawTime;
      item.originalValue = item.value;
      item.edited = DH_EVENT_MOVED;
    }
    item.rawTime = e.rawTime;
    item.value = e.value;
    touched->push_back(uint32_t{e.rawTime});
  }
  // New events go in before the first stored event that lies later.
  std::vector<int> added;
  for (int i = 0; i < r.eventCount; ++i)
    if (r.events[i].controlFlag && !r.events[i].hidden) added.push_back(i);
  std::stable_sort(added.begin(), added.end(),
                   [&r](int a, int b) { return r.events[a].rawTime < r.events[b].rawTime; });
  std::vector<DH_PEAK_EVENT> out;
  std::vector<size_t> at(n + 1, 0);  // each stored event's new index; a deleted one's is its follower's
  size_t next = 0;
  auto insertNew = [&](const DH_PEAK_EVENT* before) {
    while (next < added.size() && (!before || r.events[added[next]].rawTime < before->rawTime)) {
      const STRUCT_OPLOT_PEAK_EVENT& e = r.events[added[next]];
      DH_PEAK_EVENT item{};
      item.rawTime = e.rawTime;
      item.value = e.value;
      item.code = e.code;
      item.edited = DH_EVENT_ADDED;
      item.originalRawTime = e.rawTime;
      item.originalValue = e.value;
      out.push_back(item);
      touched->push_back(uint32_t{e.rawTime});
      ++next;
    }
  };
  for (size_t k = 0; k < n; ++k) {
    at[k] = out.size();
    if (removed[k]) continue;
    insertNew(&items[k]);
    at[k] = out.size();
    out.push_back(items[k]);
  }
  insertNew(nullptr);
  at[n] = out.size();
  if (out.size() >= size_t(INT16_MAX)) return false;
  // An event integration made and the user deleted leaves nothing behind
  // to say the segment is the user's: the boundary that now closes its
  // peak (else the one that opens it) is marked so. The user's own added
  // event deleted again needs no mark: the segment is integration's again.
  for (size_t k = 0; k < n; ++k) {
    if (!removed[k] || items[k].edited == DH_EVENT_ADDED) continue;
    size_t mark = out.size();
    for (size_t j = at[k]; j < out.size() && mark == out.size(); ++j)
      if (IsBoundary(out[j])) mark = j;
    for (size_t j = std::min(at[k], out.size()); j-- > 0 && mark == out.size();)
      if (IsBoundary(out[j])) mark = j;
    if (mark < out.size() && out[mark].edited == DH_EVENT_AS_INTEGRATED) {
      out[mark].edited = DH_EVENT_SEGMENT_CUT;
      out[mark].originalRawTime = out[mark].rawTime;
      out[mark].originalValue = out[mark].value;
    }
  }
  // The stored baselines follow the events' new numbers. A segment whose
  // end was deleted runs on to the end of the segment listed after it.
  const std::vector<DH_BASELINE>& stored = run->baselines;
  std::vector<bool> merged(stored.size(), false);
  std::vector<DH_BASELINE> table;
  auto valid = [n](int16_t number) { return number >= 1 && size_t(number) <= n; };
  for (size_t b = 0; b < stored.size(); ++b) {
    if (merged[b]) continue;
    DH_BASELINE bl = stored[b];
    if (!valid(bl.startEvent) || !valid(bl.endEvent)) continue;
    if (IsSkim(bl)) {
      // A skim bounded by a deleted event goes with it.
      if (removed[size_t(bl.startEvent - 1)] || removed[size_t(bl.endEvent - 1)]) continue;
    } else {
      for (size_t b2 = b + 1; removed[size_t(bl.endEvent - 1)] && b2 < stored.size(); ++b2) {
        if (merged[b2] || IsSkim(stored[b2]) || !valid(stored[b2].endEvent)) continue;
        bl.endEvent = stored[b2].endEvent;
        merged[b2] = true;
      }
    }
    const size_t s = at[size_t(bl.startEvent - 1)], e = at[size_t(bl.endEvent - 1)];
    if (s >= out.size() || e >= out.size()) continue;
    table.push_back({static_cast<int16_t>(s + 1), static_cast<int16_t>(e + 1), bl.code});
  }
  items.swap(out);
  run->baselines.swap(table);
  return true;
}

// A stored segment's span in raw time, its first and last event by index.
struct Span {
  size_t first = 0, last = 0;
  uint32_t from = 0, to = 0;
};

bool SpanOf(const std::vector<DH_PEAK_EVENT>& ev, const DH_BASELINE& bl, Span* out) {
  if (IsSkim(bl) || bl.startEvent < 1 || bl.endEvent < 1 || size_t(bl.startEvent) > ev.size() ||
      size_t(bl.endEvent) > ev.size())
    return false;
  out->first = size_t(bl.startEvent - 1), out->last = size_t(bl.endEvent - 1);
  if (out->first > out->last) std::swap(out->first, out->last);
  out->from = ev[out->first].rawTime, out->to = ev[out->last].rawTime;
  if (out->from > out->to) std::swap(out->from, out->to);
  return true;
}

bool UsersSegment(const std::vector<DH_PEAK_EVENT>& ev, const DH_BASELINE& bl) {
  return DHSegmentIsUsers(ev.data(), int32_t(ev.size()), &bl) != FALSE;
}

bool PeakIn(const DH_PEAK& p, uint32_t from, uint32_t to) {
  return p.retentionTime >= float(DHRawToMinutes(from)) && p.retentionTime <= float(DHRawToMinutes(to));
}

// The peaks of one segment of the user's, measured on the shown trace from
// its boundaries: one peak between two neighbouring boundaries, at its
// highest apex, above the segment's baseline. A part without an apex holds
// no peak. Where the trace cannot measure a part, the peak the file held
// there (from) stays.
std::vector<DH_PEAK> MeasureSegment(const STRUCT_NE_DATA_POINTS* trace, const std::vector<DH_PEAK_EVENT>& ev,
                                    const DH_BASELINE& bl, const Span& sp, const std::vector<DH_PEAK>& from) {
  std::vector<DH_PEAK> made;
  const size_t s = sp.first, e = sp.last;
  const double ts = DHRawToMinutes(ev[s].rawTime), te = DHRawToMinutes(ev[e].rawTime);
  const double vs = ev[s].value, ve = ev[e].value;
  std::vector<size_t> bounds = {s};
  for (size_t k = s + 1; k < e; ++k)
    if (IsBoundary(ev[k])) bounds.push_back(k);
  bounds.push_back(e);
  for (size_t j = 0; j + 1 < bounds.size(); ++j) {
    const size_t a = bounds[j], b = bounds[j + 1];
    size_t apex = e;
    for (size_t k = a + 1; k < b; ++k)
      if (!IsBoundary(ev[k]) && (apex == e || ev[k].value > ev[apex].value)) apex = k;
    if (apex == e) continue;
    const double ta = DHRawToMinutes(ev[a].rawTime), tb = DHRawToMinutes(ev[b].rawTime);
    const double area = trace ? EventAreaAboveLine(*trace, ta, tb, ts, vs, te, ve) : std::nan("");
    if (!std::isfinite(area) || std::fabs(area) > 3.0e38) {
      for (const DH_PEAK& p : from)
        if (PeakIn(p, ev[a].rawTime, ev[b].rawTime)) {
          made.push_back(p);
          break;
        }
      continue;
    }
    const double apexTime = DHRawToMinutes(ev[apex].rawTime);
    const double baseAtApex = te > ts ? vs + (ve - vs) * (apexTime - ts) / (te - ts) : vs;
    DH_PEAK pk{};
    pk.retentionTime = float(apexTime);
    pk.area = float(area);
    pk.height = float(ev[apex].value - baseAtApex);
    pk.startRawTime = ev[a].rawTime;
    pk.endRawTime = ev[b].rawTime;
    pk.width = ev[apex].width;
    pk.flags = uint16_t(a != s || b != e ? int(holbrin::kBaselineValley) : int(bl.code));
    made.push_back(pk);
  }
  return made;
}

// The peaks of every segment this save changed, made again from what the
// segment now is. A segment the user edits is measured from its events;
// integration's rows it held go to the kept list (once: the rows of a
// segment already the user's were measured). A segment that is
// integration's again gets its kept rows back as they were. Segments this
// save left alone keep their rows. The rows of a changed segment take the
// place its old rows held in the list.
void RemakeTouchedPeaks(const STRUCT_NE_DATA_POINTS* trace, const std::vector<uint32_t>& touched,
                        const StoredIntegration& read, StoredIntegration* run, std::vector<DH_PEAK>* kept) {
  // Whether a row of the file was integration's: the segment holding it,
  // as the file held it, was not the user's.
  auto integrations = [&](const DH_PEAK& p) {
    for (const DH_BASELINE& bl : read.baselines) {
      Span sp;
      if (SpanOf(read.events, bl, &sp) && PeakIn(p, sp.from, sp.to)) return !UsersSegment(read.events, bl);
    }
    return true;
  };
  const std::vector<DH_PEAK>& rows = run->peaks;
  const size_t n = rows.size();
  std::vector<bool> removed(n, false);
  // Rows to put in before row k (k == n: at the end).
  std::vector<std::vector<DH_PEAK>> before(n + 1);
  bool changed = false;
  for (const DH_BASELINE& bl : run->baselines) {
    Span sp;
    if (!SpanOf(run->events, bl, &sp)) continue;
    if (std::none_of(touched.begin(), touched.end(), [&](uint32_t t) { return sp.from <= t && t <= sp.to; })) continue;
    std::vector<size_t> in;
    for (size_t k = 0; k < n; ++k)
      if (!removed[k] && PeakIn(rows[k], sp.from, sp.to)) in.push_back(k);
    std::vector<DH_PEAK> now, old;
    for (size_t k : in) old.push_back(rows[k]);
    bool measured = false;
    if (UsersSegment(run->events, bl)) {
      for (const DH_PEAK& p : old)
        if (integrations(p)) kept->push_back(p);
      now = MeasureSegment(trace, run->events, bl, sp, old);
      measured = true;
    } else {
      // Integration's rows the segment still holds stay; its kept rows come back.
      for (const DH_PEAK& p : old)
        if (integrations(p)) now.push_back(p);
      const size_t had = now.size();
      for (auto it = kept->begin(); it != kept->end();)
        if (PeakIn(*it, sp.from, sp.to)) {
          now.push_back(*it);
          it = kept->erase(it);
        } else {
          ++it;
        }
      // A segment whose integration's rows were not kept (edited before
      // they were) has only the measure to go by.
      if (now.size() == had && now.size() < old.size()) {
        now = MeasureSegment(trace, run->events, bl, sp, old);
        measured = true;
      }
      std::stable_sort(now.begin(), now.end(),
                       [](const DH_PEAK& x, const DH_PEAK& y) { return x.retentionTime < y.retentionTime; });
    }
    if (!measured && now.size() == old.size() &&
        std::equal(now.begin(), now.end(), old.begin(),
                   [](const DH_PEAK& x, const DH_PEAK& y) { return std::memcmp(&x, &y, sizeof x) == 0; }))
      continue;
    changed = true;
    size_t at = in.empty() ? n : in.front();
    if (in.empty())
      for (size_t k = 0; k < n && at == n; ++k)
        if (!removed[k] && rows[k].retentionTime > float(DHRawToMinutes(sp.from))) at = k;
    for (size_t k : in) removed[k] = true;
    std::vector<DH_PEAK>& slot = before[at];
    slot.insert(slot.end(), now.begin(), now.end());
  }
  if (!changed) return;
  std::vector<DH_PEAK> out;
  for (size_t k = 0; k <= n; ++k) {
    for (const DH_PEAK& p : before[k]) out.push_back(p);
    if (k < n && !removed[k]) out.push_back(rows[k]);
  }
  for (size_t k = 0; k < out.size(); ++k) out[k].number = uint16_t(k + 1);
  run->peaks.swap(out);
}

// The time events the section holds now; none when the method has no section yet.
bool ReadStoredTimeEvents(const char* path, uint16_t id, uint16_t address, const char* tag,
                          std::vector<DH_TIME_EVENT>* items) {
  items->clear();
  // A method without the section yet holds no events.
  const std::string name = [&] {
    char built[160] = {};
    return BuildDHSectionName(built, "TimeEvents", id, address, tag) ? std::string(built) : std::string();
  }();
  if (name.empty()) return false;
  const int32_t there = SectionThere(path, name.c_str());
  if (there <= 0) return there == 0;
  Section s(OpenDHSection(path, id, address, tag));
  if (!s.h) return false;
  const int16_t n = CountDHItems(s.h);
  if (n < 0) return false;
  items->resize(size_t(n));
  for (int16_t i = 0; i < n; ++i)
    if (!ReadDHItem(s.h, i, &(*items)[size_t(i)], 1)) return false;
  return s.Close();
}

// The window's own edits made on the stored list: the events it changed or
// deleted found by what it read of them, its new ones appended. False when
// an event it changed is no longer stored (nothing is written then).
bool ApplyTimeEventEdits(const STRUCT_OPLOT_TIME_EVENT* events, int count,
                         const std::vector<STRUCT_OPLOT_TIME_EVENT>& read, std::vector<DH_TIME_EVENT>* items) {
  auto same = [](const DH_TIME_EVENT& a, const STRUCT_OPLOT_TIME_EVENT& b) {
    return a.time == b.time && a.type == b.type && a.endTime == b.endTime;
  };
  std::vector<bool> taken(items->size(), false), gone(items->size(), false);
  std::vector<DH_TIME_EVENT> added;
  for (int i = 0; i < count; ++i) {
    STRUCT_OPLOT_TIME_EVENT e = events[i];
    const bool deleted = TimeEventDeleted(e) != 0;
    if (TimeEventNew(e)) {
      if (!deleted) added.push_back(DH_TIME_EVENT{e.time, e.type, e.endTime});
      continue;
    }
    // Without what was read of it, the record is not one of this file's.
    if (size_t(i) >= read.size()) return false;
    const STRUCT_OPLOT_TIME_EVENT& was = read[size_t(i)];
    if (!deleted && e.time == was.time && e.type == was.type && e.endTime == was.endTime) continue;
    // The stored event this window read, by what it read of it.
    size_t k = 0;
    while (k < items->size() && (taken[k] || !same((*items)[k], was))) ++k;
    if (k == items->size()) {
      // Deleted meanwhile: a deletion is done; a change has no event to land on.
      if (deleted) continue;
      return false;
    }
    taken[k] = true;
    if (deleted) gone[k] = true;
    else (*items)[k] = DH_TIME_EVENT{e.time, e.type, e.endTime};
  }
  std::vector<DH_TIME_EVENT> out;
  for (size_t k = 0; k < items->size(); ++k)
    if (!gone[k]) out.push_back((*items)[k]);
  out.insert(out.end(), added.begin(), added.end());
  if (out.size() >= size_t(INT16_MAX)) return false;
  items->swap(out);
  return true;
}

// The list saved puts back the list it replaced when the user does not keep
// it: under a new claim, and only while the file holds what was saved (a
// save another program made meanwhile is newer than both and stays).
bool PutBackTimeEvents(const char* path, uint16_t id, uint16_t address, const char* tag,
                       const std::vector<DH_TIME_EVENT>& saved, const std::vector<DH_TIME_EVENT>& before) {
  auto same = [](const std::vector<DH_TIME_EVENT>& a, const std::vector<DH_TIME_EVENT>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
  };
  orvik::FileChange batch(path);
  std::vector<DH_TIME_EVENT> now;
  if (!batch.held() || !ReadStoredTimeEvents(path, id, address, tag, &now) || !same(now, saved)) return false;
  Section s(CreateDHSection(path, id, address, tag));
  bool ok = s.h != nullptr;
  for (size_t i = 0; ok && i < before.size(); ++i) ok = WriteDHItem(s.h, static_cast<int16_t>(i), &before[i], 1);
  ok = s.Close() && ok;
  return ok && batch.Commit();
}

}  // namespace

int CCtlOPlot2::SaveTimeEvents() {
  if (!m_timeEventFile[0]) return 0;
  uint16_t id = 0, address = 0;
  char tag[OP2_SECTION_SIZE] = {};
  if (!KELT_FromSectionGetModuleIDAddressChannel(m_timeEventSection, &id, &address, tag)) return 0;
  // The file's name on the stack: the error dialogs below may outlive the control.
  const std::string file = m_timeEventFile;
  const char* path = file.c_str();
  bool ok = true, errorsFound = false;
  // What the file held before the save and what the save left in it; the
  // errors found in that.
  std::vector<DH_TIME_EVENT> before, saved;
  STRUCT_TIME_EVENT_ERRORS errors{};
  bool hasErrors = false;
  {
    // The file claimed for the whole save: another program's save of the
    // list waits, and this window's edits are made on what the file holds
    // now, never on the list it read earlier.
    orvik::FileChange batch(path);
    ok = batch.held();
    std::vector<DH_TIME_EVENT> items;
    if (ok) ok = ReadStoredTimeEvents(path, id, address, tag, &items);
    before = items;
    if (ok) ok = ApplyTimeEventEdits(m_timeEvents, m_timeEventCount, m_timeEventsRead, &items);
    if (ok) {
      Section s(CreateDHSection(path, id, address, tag));
      ok = s.h != nullptr;
      for (size_t i = 0; ok && i < items.size(); ++i) ok = WriteDHItem(s.h, static_cast<int16_t>(i), &items[i], 1);
      ok = s.Close() && ok;
    }
    if (ok) {
      Section s(OpenDHSectionForUpdate(path, id, address, tag));
      int32_t changed = 0;
      ok = s.h && SortDHItems(s.h, &changed);
      ok = s.Close() && ok;
    }
    if (ok) ok = ReadStoredTimeEvents(path, id, address, tag, &saved);
    if (ok) {
      if (STRUCT_TIME_EVENT_ERRORS* found = OPLOT_CheckForTimeEventErrors(path, id, address, tag)) {
        errors = *found;
        hasErrors = true;
        OPLOT_FreeTimeEventErrors(found);
      }
    }
    if (ok) ok = batch.Commit();
  }
  if (ok && hasErrors) {
    // The errors are shown and the user asked holding nothing: other
    // programs' saves go on meanwhile.
    const kelt::ui::WindowWatch alive(this);
    Dlg_ViewTimeEventErrors(&errors);
    // A window gone meanwhile keeps nobody's answer: what it saved goes.
    const int32_t keep = alive ? ReviewTimeEventErrors(m_hWnd, path, path, id, address, tag, 1) : 0;
    if (!keep) {
      // Put back only over what this save left; the section then holds
      // what it held before.
      const bool putBack = PutBackTimeEvents(path, id, address, tag, saved, before);
      if (!alive) return 0;
      errorsFound = putBack;
      ok = false;
    }
    if (!alive) return 0;
  }
  if (!ok) {
    // The section kept what it held before the save; the display shows it again.
    if (errorsFound) Notify(OP2N_TIMEEVENTSRESTORED);
    ReloadTimeEvents();
    RepaintIfAllowed2();
    return 0;
  }
  // The window shows what the file now holds: its own edits and what
  // other programs saved meanwhile.
  ReloadTimeEvents();
  RepaintIfAllowed2();
  return 1;
}

int CCtlOPlot2::SavePeakEvents(short slot) {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(slot);
  if (!m_pOverlay || slot != m_editSlot || !r || !r->events) return 0;
  STRUCT_WORK_FILE* wf = m_pOverlay->slots[slot].workFile;
  if (!wf) return 0;
  const char* path = wf->filePath;
  // A factor that could not be read stores nothing at another scale.
  double factor = 1.0;
  if (!WorkFileValueFactorEx(wf, &factor)) return 0;
  const float scale = static_cast<float>(factor);
  bool ok = true;
  {
    // Claimed for the whole save: another program's save waits, and this
    // control's edits are made on what the file holds now.
    orvik::FileChange batch(path);
    ok = batch.held();
    StoredIntegration run;
    if (ok) ok = ReadStoredIntegration(path, wf->fileType, wf->module, scale, &run);
    std::vector<DH_PEAK> kept;
    bool keptThere = false;
    if (ok) ok = ReadKeptPeaks(path, wf->fileType, wf->module, &kept, &keptThere);
    const StoredIntegration read = run;
    std::vector<uint32_t> touched;
    if (ok) ok = ApplyPeakEventEdits(*r, &run, &touched);
    if (ok) {
      const STRUCT_NE_DATA_POINTS* trace = m_pOverlay->slots[slot].trace;
      RemakeTouchedPeaks(trace, touched, read, &run, &kept);
    }
    if (ok) {
      Table events(CreateDHEventList(path, wf->fileType, wf->module, "1"));
      ok = events.h && (run.events.empty() || WriteDHEvent(events.h, 0, run.events.data(),
                                                           static_cast<int16_t>(run.events.size()), scale));
      ok = events.Close() && ok;
    }
    if (ok) {
      Table peaks(CreateDHBaselineList(path, wf->fileType, wf->module, "1"));
      ok = peaks.h && (run.baselines.empty() || WriteDHBaseline(peaks.h, 0, run.baselines.data(),
                                                               static_cast<int16_t>(run.baselines.size())));
      ok = peaks.Close() && ok;
    }
    if (ok) {
      Table peaks(CreateDHPeakList(path, wf->fileType, wf->module, "1"));
      ok = peaks.h &&
           (run.peaks.empty() || WriteDHPeak(peaks.h, 0, run.peaks.data(), static_cast<int16_t>(run.peaks.size())));
      ok = peaks.Close() && ok;
    }
    if (ok && !kept.empty()) {
      Table list(CreateDHIntegratedPeakList(path, wf->fileType, wf->module, "1"));
      ok = list.h && kept.size() < size_t(INT16_MAX) &&
           WriteDHPeak(list.h, 0, kept.data(), static_cast<int16_t>(kept.size()));
      ok = list.Close() && ok;
    } else if (ok && keptThere) {
      // Every segment is integration's or measured: nothing more to keep.
      char name[160] = {};
      ok = BuildDHSectionName(name, "IntegratedPeaks", wf->fileType, wf->module, "1") &&
           DeleteSectionIfThere(path, name);
    }
    if (ok) ok = batch.Commit();
  }
  if (!ok) return 0;
  // The record is read again so that it stands for what the file now holds,
  // through the work file it was written by (a new one would read the whole
  // run's data again).
  // What the host set for the slot's drawing stays as it was.
  const STRUCT_OPLOT_DRAW_EVENTS shown = *r;
  OPLOT_FreeDrawEvents(r);
  if (!OPLOT_ReadDrawEventsOf(wf, slot, r)) {
    FreeSlotEvents(slot);
  } else {
    r->hasEvents = 1;
    r->showAreaLabels = shown.showAreaLabels;
    r->selectedApexValid = shown.selectedApexValid;
    r->selectedApexRaw = shown.selectedApexRaw;
    r->focusTime = shown.focusTime;
    r->groupValid = shown.groupValid;
    r->groupStart = shown.groupStart;
    r->groupEnd = shown.groupEnd;
    r->markEnabled = shown.markEnabled;
    r->markMode = shown.markMode;
    r->markThresholdA = shown.markThresholdA;
    r->markThresholdB = shown.markThresholdB;
    r->highlightEnabled = shown.highlightEnabled;
    r->callerValue = shown.callerValue;
    r->highlightIndex = shown.highlightIndex;
    r->fillSelectedMark = shown.fillSelectedMark;
    r->showPeakStrip = shown.showPeakStrip;
    r->showTimeStrip = shown.showTimeStrip;
    RelabelEditedPeaks(slot);
  }
  RepaintIfAllowed2();
  return 1;
}
