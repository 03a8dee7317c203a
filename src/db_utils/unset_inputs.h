// The inputs PyPSA leaves "not set" (NaN) unless a value is given, where the
// validation rules give a number as the default: a fixed dispatch (p_set), a
// fixed state of charge, ramp limits. A component made in the application
// stores the rule's default for them, so for these attributes a single value
// equal to the rule's default stands for PyPSA's "not set". One rule, applied
// in three places:
//   solve   such a value is not set; every other number applies as PyPSA
//           applies it (a ramp limit whatever its size), and a series in each
//           period holding a number;
//   import  a PyPSA file's single number equal to the rule's default binds in
//           PyPSA, so it is written as a series of that value in every period
//           (NaN or no value stays not set);
//   export  such a value is written as PyPSA's "not set": an empty CSV cell,
//           NaN in NetCDF.
// The other attributes whose default differs between PyPSA and the rules
// have none of this meaning.
#pragma once

#include <span>
#include <string_view>

#include "foundation/records/component_records.h"

namespace vt::db {

struct UnsetInput {
  std::string_view component_type;
  std::string_view attribute;
  double rule_default;             // the validation rules' default, which means "not set"
  std::string_view pypsa_default;  // PyPSA's default, as its attribute tables give it
};

extern const std::span<const UnsetInput> kUnsetInputs;

// The entry of an attribute, or none when the rule does not cover it.
const UnsetInput* unset_input(std::string_view component_type, std::string_view attribute);

// Whether one stored value of the attribute means "not set": NaN, or for an
// attribute of kUnsetInputs its rule default. A value of another attribute
// (or a text) always counts as set.
bool means_not_set(std::string_view component_type, std::string_view attribute, double value);
bool means_not_set(std::string_view component_type, std::string_view attribute, const StaticValue& value);

}  // namespace vt::db
