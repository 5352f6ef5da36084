#pragma once
// The values of one group of summary rows that its figures take: the
// summary's statistics and the control chart's centre, limits, points and
// note all come from this one selection, so that a chart never disagrees
// with the summary of its group.
#include <cstddef>
#include <string>
#include <vector>

#include "common/kelt_export.h"
#include "reportmakers/summary_report.h"

namespace kelt::reports {

// How a row's value counts in its group's figures.
enum class GroupValueUse {
  kTaken,       // counted in the statistics and drawn
  kNone,        // no value: a compound the run missed, a row without an amount
  kDamaged,     // not finite: shown as it is, counted in nothing
  kOtherUnits,  // an amount in units other than the group's
  kFailed,      // a failed compound's amount, which is its raw response
};

struct GroupValues {
  std::string units;               // amounts: the units the group's statistics are in
  std::vector<double> values;      // per row of the group; 0 where it has none
  std::vector<GroupValueUse> uses; // per row of the group
  int otherUnits = 0, failed = 0;  // amounts left out, to be named

  bool Taken(size_t i) const { return i < uses.size() && uses[i] == GroupValueUse::kTaken; }
  // A value the figures show: taken, or damaged and shown as what it is.
  bool Shown(size_t i) const {
    return i < uses.size() && (uses[i] == GroupValueUse::kTaken || uses[i] == GroupValueUse::kDamaged);
  }
  std::vector<double> TakenValues() const;
  // "Amount statistics leave out 1 row in other units and 1 failed row";
  // empty when none was left out.
  std::string Note() const;
};

// The value (retention time, amount, area or height: which = 0 to 3) of
// every row of a group and whether it counts. Amounts count in the units
// most of the group's rows carry (the first met of equals), failed
// compounds not counted in choosing them; rows in other units and failed
// rows are left out and counted.
KELT_CLASS GroupValues SelectGroupValues(const std::vector<const STRUCT_SUMMARY_ROW*>& group, int which);

}  // namespace kelt::reports
