// The one selection of a group's values for its summary statistics and its
// control chart.
#include "reportmakers/group_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kelt::reports {

std::vector<double> GroupValues::TakenValues() const {
  std::vector<double> taken;
  for (size_t i = 0; i < values.size(); ++i)
    if (Taken(i)) taken.push_back(values[i]);
  return taken;
}

// Returns early when nothing was left out; otherwise each count adds its own phrase with a plural
// "s" past one, and the phrases are joined by " and". For example, otherUnits 2 and failed 0 give
// "Amount statistics leave out 2 rows in other units".
std::string GroupValues::Note() const {
  if (!otherUnits && !failed) return "";
  char t[64];
  std::string note = "Amount statistics leave out";
  if (otherUnits) {
    std::snprintf(t, sizeof t, " %d row%s in other units", otherUnits, otherUnits == 1 ? "" : "s");
    note += t;
  }
  if (otherUnits && failed) note += " and";
  if (failed) {
    std::snprintf(t, sizeof t, " %d failed row%s", failed, failed == 1 ? "" : "s");
    note += t;
  }
  return note;
}

GroupValues SelectGroupValues(const std::vector<const STRUCT_SUMMARY_ROW*>& group, int which) {
  GroupValues g;
  // Every row starts as 0 and kNone, so a null row, or one for which SummaryRowValue gives no
  // value, keeps that state through both passes below.
  g.values.assign(group.size(), 0);
  g.uses.assign(group.size(), GroupValueUse::kNone);
  for (size_t i = 0; i < group.size(); ++i) {
    double v = 0;
    if (!group[i] || !SummaryRowValue(*group[i], which, &v)) continue;
    g.values[i] = v;
    g.uses[i] = std::isfinite(v) ? GroupValueUse::kTaken : GroupValueUse::kDamaged;
  }
  if (which != 1) return g;

  // Amounts: the units most rows carry, a failed compound's raw response
  // not counted; the others are never added to them.
  auto units = [&](size_t i) { return SummaryText(group[i]->units, sizeof group[i]->units); };
  std::vector<std::pair<std::string, int>> seen;
  for (size_t i = 0; i < group.size(); ++i) {
    // Only taken rows that are not failed vote, and units are compared as whole strings, so units
    // spelled or cased differently count as separate entries.
    if (!g.Taken(i) || group[i]->resultType == 2) continue;
    const std::string u = units(i);
    auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == u; });
    if (it == seen.end()) seen.push_back({u, 1});
    else ++it->second;
  }
  int most = 0;
  for (const auto& [u, count] : seen)
    if (count > most) {
      most = count;
      g.units = u;
    }
  for (size_t i = 0; i < group.size(); ++i) {
    if (!g.Taken(i)) continue;
    // Failed is tested first, so a failed row is counted as failed even when its units match the
    // chosen ones; each left-out row goes into exactly one of the two counts.
    if (group[i]->resultType == 2) {
      g.uses[i] = GroupValueUse::kFailed;
      ++g.failed;
    } else if (units(i) != g.units) {
      g.uses[i] = GroupValueUse::kOtherUnits;
      ++g.otherUnits;
    }
  }
  return g;
}

}  // namespace kelt::reports
