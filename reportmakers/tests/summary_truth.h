#pragma once
// Test support: the amounts a summary group's statistics take, worked out
// apart from the report: those in the units most of the group's rows carry
// (the first met of equals), failed compounds' raw responses left out.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "holbrin/dh_results_records.h"

namespace summary_truth {

struct Amounts {
  std::vector<std::pair<std::string, double>> rows;  // units, amount
  // A step's amount, when it has one and is no failed compound.
  void Add(const STRUCT_RESULT_STEP& s) {
    if (s.amount >= 0 && s.kind != RESULT_KIND_FAILED && s.kind != RESULT_KIND_MISSING)
      rows.push_back({std::string(s.units, strnlen(s.units, sizeof s.units)), double(s.amount)});
  }
  std::vector<double> Averaged() const {
    std::map<std::string, int> count;
    for (const auto& r : rows) ++count[r.first];
    std::string most;
    int n = 0;
    for (const auto& r : rows)
      if (count[r.first] > n) {
        n = count[r.first];
        most = r.first;
      }
    std::vector<double> out;
    for (const auto& r : rows)
      if (r.first == most) out.push_back(r.second);
    return out;
  }
};

}  // namespace summary_truth
