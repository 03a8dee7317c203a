// The unmet-load companion every bus has: a component of its own type
// (UNMET_LOAD) on the bus, which supplies what nothing else can at a penalty,
// so that a network short of supply still solves and shows where. Its name
// and the values a new one is made with, for every place that makes or
// renames one (a bus made in the application, an import).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/records/component_records.h"

namespace vt::db {

// "unmet_load_" and the bus's name.
inline constexpr std::string_view kUnmetLoadPrefix = "unmet_load_";
inline std::string unmet_load_name(std::string_view bus_name) { return std::string(kUnmetLoadPrefix) + std::string(bus_name); }

// A new companion's capacity (MW) and penalty (per MWh): one million, not the
// rule defaults (ten and a hundred million), so that its cost stays finite in
// the solver's scaling.
inline constexpr double kUnmetLoadCapacity = 1.0e6;
inline constexpr double kUnmetLoadMarginalCost = 1.0e6;

// The static values a new companion gets: its penalty, its capacity, and
// whether it takes part (the network's unmet-load switch).
inline std::array<std::pair<std::string_view, StaticValue>, 3> unmet_load_values(bool active) {
  return {{{"marginal_cost", StaticValue::Float(kUnmetLoadMarginalCost)},
           {"p_nom", StaticValue::Float(kUnmetLoadCapacity)},
           {"active", StaticValue::Boolean(active)}}};
}

}  // namespace vt::db
