// The solve's place for every input attribute, and the warnings for those it
// leaves aside.
#include "backend/solve/model_inputs.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "db_utils/listed_names.h"

namespace vt::backend {

namespace {

// Constant tables sort input attributes by what the solve does with them, and two functions draw
// on them. One scans the first table for a default; the other holds each given component against
// the second table and words one warning per table row that some component departs from. The third
// table is only exposed, through a span like the other two. Nothing here changes after start-up,
// so the functions may be called in any order and as often as needed.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Type and attribute together are the key, because the same attribute can have another default
// elsewhere: sign is -1 for a LOAD but 1 for a GENERATOR, and p_min_pu is -1 for a STORAGE_UNIT
// but 0 for a LINK. Switches such as active are held as 0 or 1, and a missing limit as plus or
// minus infinity. The lookup stops at the first match, so a second row for the same pair would
// have no effect.
constexpr ModelInput kRead[] = {
    {"BUS", "v_nom", 1},
    {"GENERATOR", "active", 1},
    {"GENERATOR", "p_nom", 0},
    {"GENERATOR", "p_nom_extendable", 0},
    {"GENERATOR", "p_nom_min", 0},
    {"GENERATOR", "p_nom_max", kInf},
    {"GENERATOR", "p_min_pu", 0},
    {"GENERATOR", "p_max_pu", 1},
    // p_set, the ramp limits and state_of_charge_set apply only where
    // stored, a single value only when it is not this default, which means
    // PyPSA's "not set" (db::kUnsetInputs).
    {"GENERATOR", "p_set", 0},
    {"GENERATOR", "marginal_cost", 0},
    {"GENERATOR", "capital_cost", 0},
    {"GENERATOR", "sign", 1},
    {"GENERATOR", "efficiency", 1},
    {"GENERATOR", "ramp_limit_up", 1},
    {"GENERATOR", "ramp_limit_down", 1},
    {"GENERATOR", "e_sum_min", -kInf},
    {"GENERATOR", "e_sum_max", kInf},
    // The rule defaults, as for every input: a companion is made holding its
    // own capacity and penalty (db::unmet_load_values), so these serve only
    // one stored without them.
    {"UNMET_LOAD", "active", 1},
    {"UNMET_LOAD", "p_nom", 10000000},
    {"UNMET_LOAD", "p_nom_extendable", 0},
    {"UNMET_LOAD", "p_nom_min", 0},
    {"UNMET_LOAD", "p_nom_max", kInf},
    {"UNMET_LOAD", "p_min_pu", 0},
    {"UNMET_LOAD", "p_max_pu", 1},
    {"UNMET_LOAD", "p_set", 0},
    {"UNMET_LOAD", "marginal_cost", 100000000},
    {"UNMET_LOAD", "capital_cost", 0},
    {"UNMET_LOAD", "sign", 1},
    {"UNMET_LOAD", "efficiency", 1},
    {"UNMET_LOAD", "ramp_limit_up", 1},
    {"UNMET_LOAD", "ramp_limit_down", 1},
    {"LOAD", "active", 1},
    {"LOAD", "p_set", 0},
    {"LOAD", "sign", -1},
    {"LINE", "active", 1},
    {"LINE", "x", 0},
    {"LINE", "r", 0},
    {"LINE", "s_nom", 0},
    {"LINE", "s_nom_extendable", 0},
    {"LINE", "s_nom_min", 0},
    {"LINE", "s_nom_max", kInf},
    {"LINE", "s_max_pu", 1},
    {"LINE", "capital_cost", 0},
    {"LINK", "active", 1},
    {"LINK", "p_nom", 0},
    {"LINK", "p_nom_extendable", 0},
    {"LINK", "p_nom_min", 0},
    {"LINK", "p_nom_max", kInf},
    {"LINK", "p_set", 0},
    {"LINK", "p_min_pu", 0},
    {"LINK", "p_max_pu", 1},
    {"LINK", "efficiency", 1},
    {"LINK", "marginal_cost", 0},
    {"LINK", "capital_cost", 0},
    {"LINK", "ramp_limit_up", 1},
    {"LINK", "ramp_limit_down", 1},
    {"STORAGE_UNIT", "active", 1},
    {"STORAGE_UNIT", "p_nom", 0},
    {"STORAGE_UNIT", "p_nom_extendable", 0},
    {"STORAGE_UNIT", "p_nom_min", 0},
    {"STORAGE_UNIT", "p_nom_max", kInf},
    {"STORAGE_UNIT", "p_min_pu", -1},
    {"STORAGE_UNIT", "p_max_pu", 1},
    {"STORAGE_UNIT", "p_set", 0},
    {"STORAGE_UNIT", "sign", 1},
    {"STORAGE_UNIT", "marginal_cost", 0},
    {"STORAGE_UNIT", "marginal_cost_storage", 0},
    {"STORAGE_UNIT", "spill_cost", 0},
    {"STORAGE_UNIT", "capital_cost", 0},
    {"STORAGE_UNIT", "max_hours", 1},
    {"STORAGE_UNIT", "efficiency_store", 1},
    {"STORAGE_UNIT", "efficiency_dispatch", 1},
    {"STORAGE_UNIT", "standing_loss", 0},
    {"STORAGE_UNIT", "inflow", 0},
    {"STORAGE_UNIT", "cyclic_state_of_charge", 0},
    {"STORAGE_UNIT", "state_of_charge_initial", 0},
    {"STORAGE_UNIT", "state_of_charge_set", 1},
    {"STORE", "active", 1},
    {"STORE", "e_nom", 0},
    {"STORE", "e_nom_extendable", 0},
    {"STORE", "e_nom_min", 0},
    {"STORE", "e_nom_max", kInf},
    {"STORE", "e_min_pu", 0},
    {"STORE", "e_max_pu", 1},
    {"STORE", "e_initial", 0},
    {"STORE", "e_cyclic", 0},
    {"STORE", "p_set", 0},
    {"STORE", "sign", 1},
    {"STORE", "marginal_cost", 0},
    {"STORE", "marginal_cost_storage", 0},
    {"STORE", "capital_cost", 0},
    {"STORE", "standing_loss", 0},
    {"CONSTRAINT", "is_active", 1},
};

// These texts end up in parentheses in the middle of a warning, so each has to read as a noun
// phrase there: "GENERATOR 'committable' (unit commitment) is not modelled".
constexpr const char* kUnitCommitment = "unit commitment";
constexpr const char* kInvestmentPeriods = "multi-period investment";
constexpr const char* kPowerFlow = "AC power flow: reactive power and voltage magnitudes";

// The order of the rows is the order of the warnings. A fallback that does not match the real
// default would be costly in noise: each component that stores the real default would then be
// named as departing from it. The address of a row also serves as its key while warnings are
// gathered, so the rows must stay in one array.
constexpr UnmodelledInput kUnmodelled[] = {
    {"BUS", "v_mag_pu_set", 1, kPowerFlow},
    {"BUS", "v_mag_pu_min", 0, kPowerFlow},
    {"BUS", "v_mag_pu_max", kInf, kPowerFlow},
    {"GENERATOR", "p_nom_mod", 0, "modular capacity"},
    {"GENERATOR", "q_set", 0, kPowerFlow},
    {"GENERATOR", "marginal_cost_quadratic", 0, "quadratic cost"},
    {"GENERATOR", "build_year", 0, kInvestmentPeriods},
    {"GENERATOR", "lifetime", kInf, kInvestmentPeriods},
    {"GENERATOR", "committable", 0, kUnitCommitment},
    {"GENERATOR", "start_up_cost", 0, kUnitCommitment},
    {"GENERATOR", "shut_down_cost", 0, kUnitCommitment},
    {"GENERATOR", "stand_by_cost", 0, kUnitCommitment},
    {"GENERATOR", "min_up_time", 0, kUnitCommitment},
    {"GENERATOR", "min_down_time", 0, kUnitCommitment},
    {"GENERATOR", "up_time_before", 1, kUnitCommitment},
    {"GENERATOR", "down_time_before", 0, kUnitCommitment},
    {"GENERATOR", "ramp_limit_start_up", 1, kUnitCommitment},
    {"GENERATOR", "ramp_limit_shut_down", 1, kUnitCommitment},
    {"UNMET_LOAD", "q_set", 0, kPowerFlow},
    {"UNMET_LOAD", "build_year", 0, kInvestmentPeriods},
    {"UNMET_LOAD", "lifetime", kInf, kInvestmentPeriods},
    {"UNMET_LOAD", "committable", 0, kUnitCommitment},
    {"UNMET_LOAD", "start_up_cost", 0, kUnitCommitment},
    {"UNMET_LOAD", "shut_down_cost", 0, kUnitCommitment},
    {"UNMET_LOAD", "min_up_time", 0, kUnitCommitment},
    {"UNMET_LOAD", "min_down_time", 0, kUnitCommitment},
    {"UNMET_LOAD", "up_time_before", 1, kUnitCommitment},
    {"UNMET_LOAD", "down_time_before", 0, kUnitCommitment},
    {"UNMET_LOAD", "ramp_limit_start_up", 1, kUnitCommitment},
    {"UNMET_LOAD", "ramp_limit_shut_down", 1, kUnitCommitment},
    {"LOAD", "q_set", 0, kPowerFlow},
    {"LINE", "g", 0, kPowerFlow},
    {"LINE", "b", 0, kPowerFlow},
    {"LINE", "s_nom_mod", 0, "modular capacity"},
    {"LINE", "build_year", 0, kInvestmentPeriods},
    {"LINE", "lifetime", kInf, kInvestmentPeriods},
    {"LINE", "v_ang_min", -kInf, "limits on the voltage angle difference"},
    {"LINE", "v_ang_max", kInf, "limits on the voltage angle difference"},
    {"LINK", "build_year", 0, kInvestmentPeriods},
    {"LINK", "lifetime", kInf, kInvestmentPeriods},
    {"LINK", "p_nom_mod", 0, "modular capacity"},
    {"LINK", "marginal_cost_quadratic", 0, "quadratic cost"},
    {"LINK", "stand_by_cost", 0, kUnitCommitment},
    {"LINK", "committable", 0, kUnitCommitment},
    {"LINK", "start_up_cost", 0, kUnitCommitment},
    {"LINK", "shut_down_cost", 0, kUnitCommitment},
    {"LINK", "min_up_time", 0, kUnitCommitment},
    {"LINK", "min_down_time", 0, kUnitCommitment},
    {"LINK", "up_time_before", 1, kUnitCommitment},
    {"LINK", "down_time_before", 0, kUnitCommitment},
    {"LINK", "ramp_limit_start_up", 1, kUnitCommitment},
    {"STORAGE_UNIT", "p_nom_mod", 0, "modular capacity"},
    {"STORAGE_UNIT", "q_set", 0, kPowerFlow},
    {"STORAGE_UNIT", "marginal_cost_quadratic", 0, "quadratic cost"},
    {"STORAGE_UNIT", "build_year", 0, kInvestmentPeriods},
    {"STORAGE_UNIT", "lifetime", kInf, kInvestmentPeriods},
    {"STORAGE_UNIT", "state_of_charge_initial_per_period", 0, kInvestmentPeriods},
    {"STORAGE_UNIT", "cyclic_state_of_charge_per_period", 1, kInvestmentPeriods},
    {"STORE", "e_nom_mod", 0, "modular capacity"},
    {"STORE", "e_initial_per_period", 0, kInvestmentPeriods},
    {"STORE", "e_cyclic_per_period", 1, kInvestmentPeriods},
    {"STORE", "q_set", 0, kPowerFlow},
    {"STORE", "marginal_cost_quadratic", 0, "quadratic cost"},
    {"STORE", "build_year", 0, kInvestmentPeriods},
};

constexpr const char* kLabel = "a label";
constexpr const char* kCarrier = "the carrier is read from the component itself";
constexpr const char* kControl = "the control strategy of an AC power flow";
constexpr const char* kResolvedOnImport =
    "a line's type, length and parallel circuits are turned into its x, r and s_nom when it is imported";

// There is no default in these rows because their values are never compared: a component can hold
// anything here without a warning. The type matters here too: x of a BUS is a map position, while
// x of a LINE is read by the model and stands in kRead.
constexpr InputWithoutBearing kWithoutBearing[] = {
    {"BUS", "type", kLabel},
    {"BUS", "x", "a position on the map"},
    {"BUS", "y", "a position on the map"},
    {"BUS", "carrier", kCarrier},
    {"BUS", "unit", kLabel},
    {"CONSTRAINT", "constraint_code", "code for another solver stack: an active constraint stops the solve"},
    {"CONSTRAINT", "description", kLabel},
    {"CONSTRAINT", "priority", "the order of constraints that are never run"},
    {"GENERATOR", "control", kControl},
    {"GENERATOR", "type", kLabel},
    {"GENERATOR", "carrier", kCarrier},
    {"GENERATOR", "weight", "a weight for clustering networks"},
    {"UNMET_LOAD", "control", kControl},
    {"UNMET_LOAD", "type", kLabel},
    {"UNMET_LOAD", "carrier", kCarrier},
    {"LOAD", "carrier", kCarrier},
    {"LOAD", "type", kLabel},
    {"LINE", "type", kResolvedOnImport},
    {"LINE", "length", kResolvedOnImport},
    {"LINE", "num_parallel", kResolvedOnImport},
    {"LINE", "terrain_factor", kResolvedOnImport},
    {"LINE", "carrier", kCarrier},
    {"LINK", "type", kLabel},
    {"LINK", "carrier", kCarrier},
    {"LINK", "length", "a length, for the capital cost already given"},
    {"LINK", "terrain_factor", "a length factor, for the capital cost already given"},
    {"STORAGE_UNIT", "control", kControl},
    {"STORAGE_UNIT", "type", kLabel},
    {"STORAGE_UNIT", "carrier", kCarrier},
    {"STORE", "type", kLabel},
    {"STORE", "carrier", kCarrier},
};

// Whether any value of the attribute differs from `fallback`.
bool differs(const db::ComponentValues& c, std::string_view attribute, double fallback) {
  // A series takes the place of the single value. Once one exists the static value is not looked
  // at, even when the whole series equals the default.
  if (const auto* series = c.timeseries(attribute)) {
    // NaN marks a period without a value and has to be skipped explicitly, since NaN compares
    // unequal to every number. With a fallback of 0, the series NaN, 0, 0 does not differ, while
    // 0, 0, 5 does.
    for (const TimeseriesPoint& point : *series)
      if (!std::isnan(point.value) && point.value != fallback) return true;
    return false;
  }
  auto stored = c.statics.find(attribute);
  // An attribute that is not stored falls back on the default, so it cannot differ from it.
  if (stored == c.statics.end()) return false;
  const StaticValue& v = stored->second;
  // The comparison is exact, with no tolerance. Infinity equals infinity, so a lifetime stored as
  // infinite matches its default and stays quiet.
  if (v.is_float()) return !std::isnan(v.as_float()) && v.as_float() != fallback;
  if (v.is_integer()) return static_cast<double>(v.as_integer()) != fallback;
  // A boolean is compared as 1 or 0: committable stored as true differs from its fallback 0, while
  // e_cyclic_per_period stored as true equals its fallback 1.
  if (v.is_boolean()) return (v.as_boolean() ? 1.0 : 0.0) != fallback;
  return true;  // text where a number belongs: not the default either
}

}  // namespace

// The extern declarations in the header give these const objects external linkage; without them a
// const at namespace scope would be private to this file. The spans do not copy: they view the
// arrays above, which live as long as the program.
const std::span<const ModelInput> kModelInputs(kRead);
const std::span<const UnmodelledInput> kUnmodelledInputs(kUnmodelled);
const std::span<const InputWithoutBearing> kInputsWithoutBearing(kWithoutBearing);

double model_input_fallback(std::string_view component_type, std::string_view attribute) {
  // A plain scan in table order. A pair that is not found gives 0, which looks the same as a real
  // default of 0, so a misspelled attribute goes unnoticed: p_min_pu of a STORAGE_UNIT gives -1,
  // but a typo in that name would give 0.
  for (const ModelInput& input : kRead)
    if (input.component_type == component_type && input.attribute == attribute) return input.fallback;
  return 0.0;
}

std::vector<std::string> unmodelled_input_warnings(const std::vector<const db::ComponentValues*>& components) {
  // Grouping the rows by type means a component is compared only with the rows of its own type.
  // The keys view the string literals of the table, so they stay valid.
  std::multimap<std::string_view, const UnmodelledInput*> by_type;
  for (const UnmodelledInput& input : kUnmodelled) by_type.emplace(input.component_type, &input);
  // In the order of the list, for the same network the same text.
  std::map<const UnmodelledInput*, std::vector<std::string>> setting;
  // The first pass gathers names under each row, in the order the components were given. The
  // pointers are followed without a check, so none may be null, and a component passed twice is
  // counted twice.
  for (const db::ComponentValues* c : components) {
    // A type without rows in the table, such as CONSTRAINT, gives an empty range, and the
    // component passes without a comparison.
    auto [begin, end] = by_type.equal_range(c->component.component_type);
    for (auto it = begin; it != end; ++it)
      if (differs(*c, it->second->attribute, it->second->fallback)) setting[it->second].push_back(c->component.name);
  }
  std::vector<std::string> warnings;
  // The second pass walks the table by reference, so that &input is the same address the first
  // pass stored as key. A copy of each row would have another address, and no warning would be
  // found.
  for (const UnmodelledInput& input : kUnmodelled) {
    auto found = setting.find(&input);
    if (found == setting.end()) continue;
    const std::vector<std::string>& names = found->second;
    // Noun and verb take opposite endings: one name gives "1 component sets it", three names give
    // "3 components set it". The count covers all the names, however many of them the list at the
    // end shows.
    warnings.push_back(fmt::format("{} '{}' ({}) is not modelled and was left aside: {} component{} set{} it: {}",
                                   input.component_type, input.attribute, input.what, names.size(),
                                   names.size() == 1 ? "" : "s", names.size() == 1 ? "s" : "", db::listed_names(names)));
  }
  return warnings;
}

}  // namespace vt::backend
