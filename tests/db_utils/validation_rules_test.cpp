// Reading validation rules and their typed defaults.
#include "db_utils/validation_rules.h"

#include <gtest/gtest.h>

#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using ValidationRules = test::ModelDatabase;

TEST_F(ValidationRules, OneRuleMapsEveryField) {
  auto rule = load_validation_rule(conn(), "BUS", "v_nom");
  ASSERT_TRUE(rule.ok()) << std::string(rule.error());
  // The description is free text, so the expected JSON takes it from the rule itself and fixes the
  // other fields. The stored default "1" appears twice, as the original string and as the typed
  // value 1.0.
  EXPECT_EQ(json::to_json(*rule),
            R"({"component_type":"BUS","attribute_name":"v_nom","display_name":"Nominal Voltage","data_type":"float",)"
            R"("unit":"kV","default_value_string":"1","allowed_storage_types":"static","allows_static":true,)"
            R"("allows_timeseries":false,"is_required":false,"is_input":true,"description":)" +
                json::to_json(rule->description) + R"(,"default_value":{"Float":1.0},"group_name":"power"})");
}

TEST_F(ValidationRules, StorageFlagsInputFlagAndDefaults) {
  struct Case {
    const char* type;
    const char* attribute;
    bool allows_static, allows_timeseries, is_input;
    std::string default_value;  // JSON of the typed default
  };
  // The rows differ in what may be stored: p_max_pu takes both kinds, BUS.p is an output that
  // takes only a series, and the others take only static values. Defaults such as False, inf and
  // n/a are not JSON, so they stay strings instead of becoming a boolean or a number.
  const Case cases[] = {
      {"GENERATOR", "p_max_pu", true, true, true, R"({"Float":1.0})"},
      {"BUS", "p", false, true, false, R"({"Float":0.0})"},
      {"GENERATOR", "p_nom_extendable", true, false, true, R"({"String":"False"})"},
      {"GENERATOR", "p_nom_max", true, false, true, R"({"String":"inf"})"},
      {"BUS", "type", true, false, true, R"({"String":"n/a"})"},
      {"LINE", "type", true, false, true, R"({"String":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.attribute);
    auto rule = load_validation_rule(conn(), c.type, c.attribute);
    ASSERT_TRUE(rule.ok()) << std::string(rule.error());
    EXPECT_EQ(rule->allows_static, c.allows_static);
    EXPECT_EQ(rule->allows_timeseries, c.allows_timeseries);
    EXPECT_EQ(rule->is_input, c.is_input);
    EXPECT_EQ(json::to_json(rule->default_value), c.default_value);
  }
}

TEST_F(ValidationRules, MissingRuleNamesTypeAndAttribute) {
  EXPECT_EQ(std::string(load_validation_rule(conn(), "BUS", "p_nom").error()),
            "Validation error: No validation rule found for BUS.p_nom");
  // Component types are matched by exact case, and the message repeats the type as the caller
  // wrote it.
  EXPECT_EQ(std::string(load_validation_rule(conn(), "bus", "v_nom").error()),
            "Validation error: No validation rule found for bus.v_nom");
}

TEST_F(ValidationRules, RulesOfATypeInInsertionOrder) {
  auto bus = load_validation_rules(conn(), "BUS");
  ASSERT_TRUE(bus.ok());
  // The size is asserted before front() is used, which would be undefined on an empty list.
  ASSERT_EQ(bus->size(), 17u);
  EXPECT_EQ(bus->front().attribute_name, "v_nom");
  auto generator = load_validation_rules(conn(), "GENERATOR");
  ASSERT_EQ(generator->size(), 44u);
  // Checking a rule near the start and the last one pins the order of the list, not just its
  // length.
  EXPECT_EQ((*generator)[2].attribute_name, "p_nom");
  EXPECT_EQ(generator->back().attribute_name, "mu_ramp_limit_down");
  // A type without rules gives an empty list and no error, unlike the lookup of a single rule,
  // which fails.
  EXPECT_TRUE(load_validation_rules(conn(), "bus")->empty());
}

TEST_F(ValidationRules, AStoredValueOfTheWrongKindFailsTheWholeList) {
  // SQLite lets a blob be stored in this column, but the reader expects text. Only one LOAD rule
  // is changed, yet the call must fail instead of returning the remaining rules.
  ASSERT_EQ(test::outcome(conn(), "UPDATE attribute_validation_rules SET description = x'00' "
                                  "WHERE component_type = 'LOAD' AND attribute_name = 'sign'"),
            "ok");
  auto rules = load_validation_rules(conn(), "LOAD");
  ASSERT_FALSE(rules.ok());
  EXPECT_TRUE(std::string(rules.error()).starts_with("SQL error: ")) << std::string(rules.error());
}

// Needs no database, since the parser works on the text alone. Text that is one complete JSON
// number, boolean or string becomes that type, so quoted "AC" loses its quotes and spaces around
// true are ignored. Text that is not JSON is kept whole: True has the wrong case, and "1 2" has
// something left after the first number. Valid JSON of another kind, such as null, an array or an
// object, gives null.
TEST(RuleDefaultValue, ReadAsJsonElseKeptAsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"1", R"({"Float":1.0})"},
      {"2.5e3", R"({"Float":2500.0})"},
      {" true ", R"({"Boolean":true})"},
      {"True", R"({"String":"True"})"},
      {R"("AC")", R"({"String":"AC"})"},
      {"AC", R"({"String":"AC"})"},
      {"1 2", R"({"String":"1 2"})"},
      {"", R"({"String":""})"},
      {"null", "null"},
      {"[1, 2]", "null"},
      {R"({"a":1})", "null"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(json::to_json(parse_rule_default_value(text)), expected) << text;
  }
}

}  // namespace
}  // namespace vt
