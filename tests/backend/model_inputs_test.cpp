// Every input attribute of the validation rules has its place in the solve:
// read by the model, named when set although not modelled, or without
// bearing on it; and a network that sets an input the model leaves aside
// hears of it.
#include "backend/solve/model_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "solve_test_support.h"

namespace vt::test {
namespace {

using backend::kInputsWithoutBearing;
using backend::kModelInputs;
using backend::kUnmodelledInputs;

// Holds the three input lists of the model against the attribute_validation_rules table, then
// checks the warnings one of them leads to. rule_inputs() reads the rules once per test: the first
// test compares their default texts, turned into numbers by stated(), with the fallbacks in the
// lists, and the second uses their data types to store values of the right kind. The second test
// goes through a whole solve on a database. The third calls unmodelled_input_warnings() on
// components built in memory, so it needs neither database nor solver.
struct RuleInput {
  std::string data_type;
  // A NULL default arrives as an empty text, which stated() cannot turn into a number.
  std::string default_text;
};

// Keyed by component type and attribute name, since the same attribute name can occur under
// several types.
std::map<std::pair<std::string, std::string>, RuleInput> rule_inputs(sqlite::Connection& db) {
  std::map<std::pair<std::string, std::string>, RuleInput> inputs;
  auto rows = db.prepare(
      "SELECT component_type, attribute_name, data_type, coalesce(default_value, '') FROM attribute_validation_rules "
      "WHERE is_input = 1");
  EXPECT_TRUE(rows.ok());
  while (*rows->step()) {
    const auto row = rows->row();
    // The column numbers follow the order of the SELECT: 0 and 1 make the key, 2 and 3 the value.
    inputs[{*row.get<std::string>(0), *row.get<std::string>(1)}] = {*row.get<std::string>(2), *row.get<std::string>(3)};
  }
  return inputs;
}

// Brings a default text to the form of the lists' fallbacks, in which a boolean is 1 or 0. A text
// that is no number makes std::stod throw, which fails the test.
double stated(const std::string& text) {
  if (text == "True") return 1.0;
  if (text == "False") return 0.0;
  if (text == "inf") return INFINITY;
  if (text == "-inf") return -INFINITY;
  return std::stod(text);
}

TEST(ModelInputs, EveryInputOfTheRulesIsReadLeftAsideOrWithoutBearingAndFallsBackOnItsDefault) {
  SolveNetwork n(1);
  const auto inputs = rule_inputs(n.conn());
  // With no rules the last loop would have nothing to check and the test could pass for nothing.
  ASSERT_FALSE(inputs.empty());
  std::map<std::pair<std::string, std::string>, int> placed;
  // ASSERT_NE in here leaves only the lambda, so the remaining entries are still checked after an
  // unknown one.
  auto place = [&](std::string_view type, std::string_view attribute, std::optional<double> fallback) {
    const std::pair<std::string, std::string> key{std::string(type), std::string(attribute)};
    ++placed[key];
    auto rule = inputs.find(key);
    ASSERT_NE(rule, inputs.end()) << type << " '" << attribute << "' is listed but is no input of the rules";
    // Exact comparison is meant: it also holds for infinite defaults, where a tolerance would not
    // work.
    if (fallback) EXPECT_EQ(*fallback, stated(rule->second.default_text)) << type << " '" << attribute << "'";
  };
  for (const auto& input : kModelInputs) place(input.component_type, input.attribute, input.fallback);
  for (const auto& input : kUnmodelledInputs) place(input.component_type, input.attribute, input.fallback);
  for (const auto& input : kInputsWithoutBearing) place(input.component_type, input.attribute, std::nullopt);
  // operator[] adds a zero for an input found in no list, so a forgotten input reads 0 and one
  // listed twice reads 2; both fail.
  for (const auto& [key, rule] : inputs)
    EXPECT_EQ(placed[key], 1) << key.first << " '" << key.second
                              << "' must be in exactly one of kModelInputs, kUnmodelledInputs and "
                                 "kInputsWithoutBearing (backend/solve/model_inputs.cpp)";
}

// One component of each type, each of which sets every input the model
// leaves aside to another value than its default; a second generator holds
// the defaults as stored values, and an inactive one sets them too: neither
// is named.
TEST(ModelInputs, EachInputLeftAsideIsNamedWhenAComponentThatTakesPartSetsIt) {
  SolveNetwork n(2);
  // Has to come before the buses, because the UNMET_LOAD entry below counts on a companion made
  // along with "North", under the next id.
  n.unmet_load(true);
  const auto bus = n.bus("North"), other_bus = n.bus("South");
  std::map<std::string, std::pair<std::int64_t, std::string>> of_type = {
      {"BUS", {bus, "North"}},
      {"UNMET_LOAD", {bus + 1, ""}},  // the companion made with the bus
      {"GENERATOR", {n.add("GENERATOR", "Gas", bus), "Gas"}},
      {"LOAD", {n.add("LOAD", "Town", bus), "Town"}},
      {"LINE", {n.add("LINE", "North-South", bus, other_bus), "North-South"}},
      {"LINK", {n.add("LINK", "Cable", bus, other_bus), "Cable"}},
      {"STORAGE_UNIT", {n.add("STORAGE_UNIT", "Battery", bus), "Battery"}},
      {"STORE", {n.add("STORE", "Tank", bus), "Tank"}},
  };
  // The companion's name is not chosen by this test, so it is read back for the expected warning.
  of_type["UNMET_LOAD"].second =
      query_text(n.conn(), fmt::format("SELECT name FROM components WHERE id = {}", of_type["UNMET_LOAD"].first));
  const auto defaults = n.add("GENERATOR", "Defaults stored", bus);
  const auto inactive = n.add("GENERATOR", "Switched off", bus);
  n.set_flag(inactive, "active", false);
  n.set_all(of_type["GENERATOR"].first, {{"p_nom", 100}, {"marginal_cost", 5}});
  n.set(of_type["LOAD"].first, "p_set", 10);
  n.set_all(of_type["LINE"].first, {{"x", 0.1}, {"s_nom", 10}});

  const auto inputs = rule_inputs(n.conn());
  // Stores the fallback itself or a value that surely differs from it: infinity becomes 100, 0
  // becomes 1, and any other number, such as 1, becomes 0.
  auto set_value = [&](std::int64_t id, const backend::UnmodelledInput& input, bool as_default) {
    const std::string& type = inputs.at({std::string(input.component_type), std::string(input.attribute)}).data_type;
    const double fallback = input.fallback;
    const double away = std::isinf(fallback) ? 100.0 : fallback == 0.0 ? 1.0 : 0.0;
    const double v = as_default ? fallback : away;
    StaticValue value = type == "boolean" ? StaticValue::Boolean(v != 0.0)
                        : type == "int"   ? StaticValue::Integer(static_cast<std::int64_t>(v))
                                          : StaticValue::Float(v);
    auto r = db::set_static_attribute(n.conn(), id, std::string(input.attribute), value, std::nullopt);
    EXPECT_TRUE(r.ok()) << input.component_type << " '" << input.attribute << "': " << std::string(r.error());
  };
  for (const auto& input : kUnmodelledInputs) {
    set_value(of_type.at(std::string(input.component_type)).first, input, false);
    if (input.component_type != "GENERATOR") continue;
    // An infinite default is not stored; the attribute then stays unset on this generator.
    if (!std::isinf(input.fallback)) set_value(defaults, input, true);
    // If inactive components counted, the warning would speak of 2 components and the exact match
    // below would fail.
    set_value(inactive, input, false);
  }

  auto report = n.solve();
  ASSERT_TRUE(report.ok()) << report.error();
  std::size_t named = 0;
  for (const auto& input : kUnmodelledInputs) {
    const std::string expected = fmt::format("{} '{}' ({}) is not modelled and was left aside: 1 component sets it: '{}'",
                                             input.component_type, input.attribute, input.what,
                                             of_type.at(std::string(input.component_type)).second);
    const bool found = std::find(report->warnings.begin(), report->warnings.end(), expected) != report->warnings.end();
    EXPECT_TRUE(found) << expected;
    named += found ? 1 : 0;
  }
  // Compared with the warnings found, not with the length of the list, so that an absent warning
  // is not reported a second time here.
  EXPECT_EQ(report->warnings.size(), named) << "no other warning: " << ::testing::PrintToString(report->warnings);
}

TEST(ModelInputs, AWarningNamesTheFirstFiveComponentsAndCountsTheRest) {
  // Sized once and never grown, so the pointers in taking_part stay valid.
  std::vector<db::ComponentValues> generators(7);
  std::vector<const db::ComponentValues*> taking_part;
  for (std::size_t i = 0; i < generators.size(); ++i) {
    generators[i].component.component_type = "GENERATOR";
    generators[i].component.name = fmt::format("G{}", i + 1);
    generators[i].statics.emplace("committable", StaticValue::Boolean(true));
    // a series counts when any of its numbers differs from the default
    generators[i].series["q_set"] = {{0, 0.0, 0}, {0, i == 6 ? 3.0 : 0.0, 1}};
    taking_part.push_back(&generators[i]);
  }
  // 'q_set' comes first although 'committable' was set first, so the order does not follow that of
  // setting. Only G7 has a number other than 0 in its series; of the 7 committable generators 5
  // are named and 7 - 5 = 2 counted.
  EXPECT_EQ(backend::unmodelled_input_warnings(taking_part),
            (std::vector<std::string>{
                "GENERATOR 'q_set' (AC power flow: reactive power and voltage magnitudes) is not modelled and was left "
                "aside: 1 component sets it: 'G7'",
                "GENERATOR 'committable' (unit commitment) is not modelled and was left aside: 7 components set it: "
                "'G1', 'G2', 'G3', 'G4', 'G5' and 2 more"}));
}

}  // namespace
}  // namespace vt::test
