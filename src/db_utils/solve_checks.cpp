// What stops a network from being solved.
#include "db_utils/solve_checks.h"

#include <fmt/format.h>

namespace vt::db {

namespace {

// Collects the reasons a loaded network model cannot be solved, as finished texts in a fixed
// order. A constraint is inactive only when its is_active value is a boolean false; a missing or
// non-boolean value counts as active.
bool is_active_constraint(const ComponentValues& c) {
  if (c.component.component_type != "CONSTRAINT") return false;
  auto active = c.statics.find("is_active");
  return active == c.statics.end() || !active->second.is_boolean() || active->second.as_boolean();
}

}  // namespace

std::vector<std::string> solve_refusals(const NetworkModel& model) {
  std::vector<std::string> refusals;
  std::string names;
  // Constraints A and B become 'A', 'B' within one refusal, not two.
  for (const auto& c : model.components)
    if (is_active_constraint(c)) names += (names.empty() ? "'" : ", '") + c.component.name + "'";
  if (!names.empty())
    refusals.push_back(
        fmt::format("The network has active constraints ({}) holding code for another solver, which "
                    "this backend never runs. Set them inactive to solve without them.",
                    names));
  if (model.periods.empty())
    refusals.push_back(fmt::format("Network {} has no time periods to solve", model.network.id));
  return refusals;
}

}  // namespace vt::db
