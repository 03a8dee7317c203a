// The attributes whose rule default stands for PyPSA's "not set".
#include "db_utils/unset_inputs.h"

#include <cmath>

namespace vt::db {

namespace {

// Each number must equal the default the validation rules hold for that attribute: means_not_set
// compares with it exactly and does not look at the rules.
constexpr UnsetInput kUnset[] = {
    {"GENERATOR", "p_set", 0, "NaN"},
    {"GENERATOR", "ramp_limit_up", 1, "NaN"},
    {"GENERATOR", "ramp_limit_down", 1, "NaN"},
    // Not in PyPSA's files: read as a generator's.
    {"UNMET_LOAD", "p_set", 0, "NaN"},
    {"UNMET_LOAD", "ramp_limit_up", 1, "NaN"},
    {"UNMET_LOAD", "ramp_limit_down", 1, "NaN"},
    {"LINK", "p_set", 0, "NaN"},
    {"LINK", "ramp_limit_up", 1, "NaN"},
    {"LINK", "ramp_limit_down", 1, "NaN"},
    {"STORAGE_UNIT", "p_set", 0, "NaN"},
    {"STORAGE_UNIT", "state_of_charge_set", 1, "NaN"},
    {"STORE", "p_set", 0, "NaN"},
};

}  // namespace

const std::span<const UnsetInput> kUnsetInputs(kUnset);

// The match is exact, letter case included. The pointer leads into the static table, so it stays
// valid and the caller does not own it.
const UnsetInput* unset_input(std::string_view component_type, std::string_view attribute) {
  for (const UnsetInput& input : kUnset)
    if (input.component_type == component_type && input.attribute == attribute) return &input;
  return nullptr;
}

bool means_not_set(std::string_view component_type, std::string_view attribute, double value) {
  // NaN equals nothing, not even itself, so the comparison below could not find it.
  if (std::isnan(value)) return true;
  const UnsetInput* input = unset_input(component_type, attribute);
  // A GENERATOR ramp_limit_up of 1 is not set, while 0.99 is.
  return input != nullptr && value == input->rule_default;
}

bool means_not_set(std::string_view component_type, std::string_view attribute, const StaticValue& value) {
  if (value.is_float()) return means_not_set(component_type, attribute, value.as_float());
  if (value.is_integer()) return means_not_set(component_type, attribute, static_cast<double>(value.as_integer()));
  // Booleans end here as well as texts, and count as set.
  return false;
}

}  // namespace vt::db
