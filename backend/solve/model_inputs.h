// Every input attribute of the validation rules, as the solve treats it. Each
// is in exactly one of three lists:
//   kModelInputs           read by the model, with the default it falls back on
//                          when the scenario holds no value
//   kUnmodelledInputs      not modelled (unit commitment, quadratic costs,
//                          modular capacities, power flow quantities, ...): a
//                          component that takes part and holds another value
//                          than the default is named in the result's warnings
//   kInputsWithoutBearing  no bearing on a linear optimal power flow: labels,
//                          map positions, values the import already turned
//                          into the model's own (a line's type into x and r)
// A new attribute in the rules must be placed in one of them: the solve's
// tests fail until it is.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/network_model.h"

namespace vt::backend {

struct ModelInput {
  std::string_view component_type;
  std::string_view attribute;
  double fallback;  // the validation rules' default
};

struct UnmodelledInput {
  std::string_view component_type;
  std::string_view attribute;
  double fallback;        // the validation rules' default: a value other than this is named
  std::string_view what;  // what the model would need for it: "unit commitment"
};

struct InputWithoutBearing {
  std::string_view component_type;
  std::string_view attribute;
  std::string_view why;
};

extern const std::span<const ModelInput> kModelInputs;
extern const std::span<const UnmodelledInput> kUnmodelledInputs;
extern const std::span<const InputWithoutBearing> kInputsWithoutBearing;

// The default of an input the model reads (0 for one it does not).
double model_input_fallback(std::string_view component_type, std::string_view attribute);

// One warning per type and attribute of kUnmodelledInputs that any of
// `components` holds with another value than its default (a series: in any
// period), naming the first five components and the count.
std::vector<std::string> unmodelled_input_warnings(const std::vector<const db::ComponentValues*>& components);

}  // namespace vt::backend
