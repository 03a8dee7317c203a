// Attribute values per scenario: the stored text, typed reads, the master
// fallback, setter checks that change nothing, atomic replacement, deletes,
// the stored names, symbology and scenario presence.
#include "db_utils/attributes.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using test::outcome;
using test::query_int;
using test::query_text;

// Checks how attribute values are stored, found and refused. The first two tests cover the text
// form alone: a value becomes a JSON scalar and is read back under the data type of its row. The
// others run on a fixture whose set and get turn results into plain text, so a test writes a
// value, perhaps alters the stored row with SQL, and compares the value or the error in the same
// way. Leaving out the scenario means the master. Where a write must fail without effect,
// snapshots of the database from before and after are compared.
TEST(StaticValueText, BareJsonScalars) {
  // A whole float keeps its ".0", so 100 is stored as 100.0 and remains distinct from an integer.
  // Small numbers change to exponent form between 0.00001 and 1e-6, and negative zero keeps its
  // sign. NaN and infinity have no JSON form and become 0. In strings, quotes and control
  // characters are escaped while é stays as it is.
  const std::pair<StaticValue, std::string> cases[] = {
      {StaticValue::Float(100), "100.0"},
      {StaticValue::Float(1.5), "1.5"},
      {StaticValue::Float(1e16), "1e16"},
      {StaticValue::Float(0.00001), "0.00001"},
      {StaticValue::Float(1e-6), "1e-6"},
      {StaticValue::Float(-0.0), "-0.0"},
      {StaticValue::Float(std::nan("")), "0"},
      {StaticValue::Float(-std::numeric_limits<double>::infinity()), "0"},
      {StaticValue::Integer(-5), "-5"},
      {StaticValue::Boolean(false), "false"},
      {StaticValue::String("say \"hi\"\n\x01 é"), "\"say \\\"hi\\\"\\n\\u0001 é\""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(static_value_text(value), text);
}

TEST(DecodeStaticValue, TypedByTheRowsDataType) {
  struct Case {
    const char* text;
    const char* data_type;
    std::string expected;  // JSON of the value, or the error text
  };
  // The conversion goes one way: 5 is accepted as a float, but 5.0 is not accepted as an int. The
  // integer range is that of 64 bits, so 9223372036854775808, one above the maximum, fails while
  // the minimum passes. The type name must be spelled "boolean"; "bool" is unknown even though the
  // text true would fit.
  const Case cases[] = {
      {"5", "float", R"({"Float":5.0})"},
      {"5", "int", R"({"Integer":5})"},
      {"5.0", "int", "Validation error: Expected integer value"},
      {"9223372036854775808", "int", "Validation error: Expected integer value"},
      {"-9223372036854775808", "int", R"({"Integer":-9223372036854775808})"},
      {"null", "float", "Validation error: Expected float value"},
      {"\"x\"", "boolean", "Validation error: Expected boolean value"},
      {"1", "string", "Validation error: Expected string value"},
      {"true", "bool", "Validation error: Unknown data type: bool"},
  };
  for (const Case& c : cases) {
    auto value = decode_static_value(c.text, c.data_type);
    EXPECT_EQ(value.ok() ? json::to_json(*value) : std::string(value.error()), c.expected) << c.text;
  }
  // A stored string needs its JSON quotes, so the bare letters AC do not parse. Just the start of
  // the error is compared, leaving the parser's own wording open.
  auto not_json = decode_static_value("AC", "string");
  ASSERT_FALSE(not_json.ok());
  EXPECT_TRUE(std::string(not_json.error()).starts_with("Validation error: Failed to parse JSON value: "));
}

class Attributes : public test::ModelDatabase {
 protected:
  // The order of creation fixes ids that tests below spell out: the generator is component 3 and
  // High is scenario 2. Adding a component or scenario ahead of them would break those expected
  // texts.
  void SetUp() override {
    ModelDatabase::SetUp();
    north = bus("North");
    generator = add("GENERATOR", "Gen", north);
    other = add_scenario("High");
  }
  // Gives the JSON of the value, wrapped as Static for a static one, or the error text, so that a
  // failed read shows up in the comparison instead of needing its own check.
  std::string get(std::int64_t component, const std::string& name, std::optional<std::int64_t> scenario = std::nullopt) {
    auto value = get_attribute_value(conn(), component, name, scenario);
    return value.ok() ? json::to_json(*value) : std::string(value.error());
  }
  // Returns "ok" or the error text. Setup steps assert on "ok", so a refused write stops the test
  // before later checks can mislead.
  std::string set(std::int64_t component, const std::string& name, const StaticValue& value,
                  std::optional<std::int64_t> scenario = std::nullopt) {
    auto r = set_static_attribute(conn(), component, name, value, scenario);
    return r.ok() ? "ok" : std::string(r.error());
  }
  std::int64_t north = 0, generator = 0, other = 0;
};

TEST_F(Attributes, WrittenWithTheRulesTypeUnitAndInputFlag) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(150)), "ok");
  // The caller passes a value and nothing else; type, unit and input flag come from the
  // attribute's rule. In SQL, joining with || gives NULL if one part is NULL, so a match also
  // shows that the five columns are filled.
  EXPECT_EQ(query_text(conn(), "SELECT static_value || '|' || data_type || '|' || unit || '|' || is_input || '|' || "
                               "storage_type FROM component_attributes WHERE attribute_name = 'p_nom' AND component_id = " +
                                   std::to_string(generator)),
            "150.0|float|MW|1|static");
  EXPECT_EQ(get(generator, "p_nom"), R"({"Static":{"Float":150.0}})");
  EXPECT_EQ(get(generator, "p_nom", master()), R"({"Static":{"Float":150.0}})");
  // NaN is not refused: it is stored as 0, which the row's float type then reads as 0.0.
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(std::nan(""))), "ok");
  EXPECT_EQ(get(generator, "p_nom"), R"({"Static":{"Float":0.0}})");
}

TEST_F(Attributes, ScenarioReadsFallBackToTheMasterForInputsOnly) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  // p_nom_opt is an output, so the value stored here for the master must stay invisible to the
  // other scenario, while the input p_nom is passed on.
  ASSERT_EQ(set(generator, "p_nom_opt", StaticValue::Float(80)), "ok");
  EXPECT_EQ(get(generator, "p_nom", other), R"({"Static":{"Float":100.0}})");
  EXPECT_EQ(get(generator, "p_nom_opt", other), "Attribute not found: component 3, attribute 'p_nom_opt'")
      << "an output is never taken from the master";
  // A scenario's own row takes precedence over the master's, and writing it leaves the master's
  // 100 alone.
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(120), other), "ok");
  EXPECT_EQ(get(generator, "p_nom", other), R"({"Static":{"Float":120.0}})");
  EXPECT_EQ(get(generator, "p_nom"), R"({"Static":{"Float":100.0}})");
  // With no row stored, the read fails; no default value is filled in.
  EXPECT_EQ(get(generator, "marginal_cost", master()), "Attribute not found: component 3, attribute 'marginal_cost'");
}

TEST_F(Attributes, AStoredRowIsTypedByItsOwnDataType) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(3)), "ok");
  // These updates bypass the setter to create rows it would not write. They set both the text and
  // the type, so no case depends on the one before. x'33' is the byte of the digit 3, yet it
  // fails, because a blob is not taken as text.
  const std::pair<std::string, std::string> cases[] = {
      {"UPDATE component_attributes SET static_value = '2.0', data_type = 'int'", "Validation error: Expected integer value"},
      {"UPDATE component_attributes SET static_value = '3', data_type = 'float'", R"({"Static":{"Float":3.0}})"},
      {"UPDATE component_attributes SET static_value = 'null', data_type = 'float'", "Validation error: Expected float value"},
      {"UPDATE component_attributes SET static_value = '1', data_type = 'decimal'", "Validation error: Unknown data type: decimal"},
      {"UPDATE component_attributes SET static_value = x'33', data_type = 'float'", "SQL error: "},
  };
  for (const auto& [change, expected] : cases) {
    ASSERT_EQ(outcome(conn(), change + " WHERE attribute_name = 'p_nom'"), "ok");
    // Compares the beginning, since the SQL error goes on with details that the table leaves out.
    EXPECT_TRUE(get(generator, "p_nom").starts_with(expected)) << change << " gives " << get(generator, "p_nom");
  }
}

TEST_F(Attributes, RefusedWritesChangeNothing) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  // A new network brings a scenario of its own, which exists but does not belong to the
  // generator's network.
  const std::int64_t foreign = query_int(conn(), "SELECT id FROM scenarios WHERE network_id = " +
                                                     std::to_string(add_network()));
  struct Case {
    std::int64_t component;
    const char* name;
    StaticValue value;
    std::optional<std::int64_t> scenario;
    std::string error;
  };
  // Writing is stricter than reading: an integer is refused for a float attribute, although a
  // stored 5 reads as 5.0. The other cases are an attribute that takes no static value, names
  // without a rule for this component type, an unknown component, an unknown scenario, and a
  // scenario of another network, which has its own message.
  const Case cases[] = {
      {generator, "p_nom", StaticValue::Integer(5), {}, "Invalid data type: expected float, got int"},
      {generator, "build_year", StaticValue::Float(2030), {}, "Invalid data type: expected int, got float"},
      {generator, "p", StaticValue::Float(1), {}, "Validation error: Attribute 'p' for GENERATOR does not allow static values"},
      {generator, "v_nom", StaticValue::Float(1), {}, "Validation error: No validation rule found for GENERATOR.v_nom"},
      {generator, "description", StaticValue::String("x"), {}, "Validation error: No validation rule found for GENERATOR.description"},
      {999, "p_nom", StaticValue::Float(1), {}, "Component not found: 999"},
      {generator, "p_nom", StaticValue::Float(1), 999, "Validation error: Scenario with ID 999 not found"},
      {generator, "p_nom", StaticValue::Float(1), foreign,
       "Validation error: Scenario " + std::to_string(foreign) + " does not belong to network 1"},
  };
  // Taken after the valid write and the second network, so a difference at the end can come from
  // the refused calls alone.
  const std::string before = snapshot();
  for (const Case& c : cases) EXPECT_EQ(set(c.component, c.name, c.value, c.scenario), c.error);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Attributes, AnotherNetworksScenarioReadsTheMasterAndADeleteThereLeavesIt) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  const std::int64_t foreign = query_int(conn(), "SELECT id FROM scenarios WHERE network_id = " +
                                                     std::to_string(add_network()));
  // A read with a foreign scenario is not refused as a write is; it finds no row there and falls
  // back to the master. The delete below has no such fallback, or it would remove the master's
  // value.
  EXPECT_EQ(get(generator, "p_nom", foreign), R"({"Static":{"Float":100.0}})");
  EXPECT_EQ(std::string(delete_attribute_value(conn(), generator, "p_nom", foreign).error()),
            "Attribute not found: component " + std::to_string(generator) + ", attribute 'p_nom'");
  EXPECT_EQ(get(generator, "p_nom"), R"({"Static":{"Float":100.0}})");
}

TEST_F(Attributes, AReplacementThatFailsKeepsThePreviousValue) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  // The condition compares the stored text, so it has to be '13.0', the form in which Float(13) is
  // written. The earlier 100.0 does not match.
  refuse("INSERT", "component_attributes", "NEW.static_value = '13.0'");
  const std::string before = snapshot();
  // Whatever happened to the old row before the refused insert must be undone with it, or the
  // attribute would be left without a value.
  EXPECT_EQ(set(generator, "p_nom", StaticValue::Float(13)), "SQL error: refused by test");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(get(generator, "p_nom"), R"({"Static":{"Float":100.0}})");
}

TEST_F(Attributes, AFileKeptBusyPastTheWaitFailsAndKeepsTheValue) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  // The lock needs a second connection, since a connection does not block itself. BEGIN IMMEDIATE
  // takes the write lock at once, without waiting for a first write.
  auto writer = test::open_existing(path);
  ASSERT_EQ(outcome(writer, "BEGIN IMMEDIATE"), "ok");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(set(generator, "p_nom", StaticValue::Float(7)), "SQL error: database is locked");
  // The setter must keep retrying for a while before it gives up, so this test takes at least 4.5
  // seconds. The steady clock is not affected by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
  ASSERT_EQ(outcome(writer, "ROLLBACK"), "ok");
  EXPECT_EQ(get(generator, "p_nom"), R"({"Static":{"Float":100.0}})");
}

TEST_F(Attributes, DeleteRemovesOnlyThatScenariosRow) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  // The scenario High has no row of its own, so there is nothing to delete, even though reading
  // p_nom there would show the master's 100.
  EXPECT_EQ(std::string(delete_attribute_value(conn(), generator, "p_nom", other).error()),
            "Attribute not found: component " + std::to_string(generator) + ", attribute 'p_nom'");
  EXPECT_EQ(get(generator, "p_nom"), R"({"Static":{"Float":100.0}})");
  // An unknown component has its own error, distinct from a known component without the attribute.
  EXPECT_EQ(std::string(delete_attribute_value(conn(), 999, "p_nom", std::nullopt).error()), "Component not found: 999");
  EXPECT_TRUE(delete_attribute_value(conn(), generator, "p_nom", std::nullopt).ok());
  EXPECT_EQ(get(generator, "p_nom"), "Attribute not found: component 3, attribute 'p_nom'");
}

TEST_F(Attributes, NamesAreListedOncePerStoredRow) {
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(90), other), "ok");
  ASSERT_EQ(set(generator, "capital_cost", StaticValue::Float(5)), "ok");
  // p_nom appears twice because the master and High both store it; a caller that wants distinct
  // names has to remove repeats. Names come sorted, whatever the order of writing.
  EXPECT_EQ(json::to_json(*load_attribute_names(conn(), generator)), R"(["capital_cost","p_nom","p_nom"])");
  // Unlike a delete, listing names for an unknown component is not an error.
  EXPECT_EQ(json::to_json(*load_attribute_names(conn(), 999)), "[]");
}

TEST_F(Attributes, ScenarioPresenceCountsStoredRowsOnly) {
  EXPECT_EQ(*count_attribute_scenarios(conn(), generator, "p_nom"), 0);
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  EXPECT_EQ(*count_attribute_scenarios(conn(), generator, "p_nom"), 1);
  // These two get ids 3 and 4 and store no value, so they leave the count alone but still appear
  // in the list, with has_value false.
  add_scenario("alpha");
  add_scenario("Zeta");
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(90), other), "ok");
  EXPECT_EQ(*count_attribute_scenarios(conn(), generator, "p_nom"), 2);
  auto scenarios = load_scenarios_for_attribute(conn(), generator, "p_nom", 1);
  ASSERT_TRUE(scenarios.ok());
  // The master leads although "High" sorts before "Main". Zeta precedes alpha despite its higher
  // id, as upper-case letters come before lower-case ones in byte order.
  EXPECT_EQ(json::to_json(*scenarios),
            R"([{"scenario_id":1,"scenario_name":"Main","is_master":true,"has_value":true},)"
            R"({"scenario_id":2,"scenario_name":"High","is_master":false,"has_value":true},)"
            R"({"scenario_id":4,"scenario_name":"Zeta","is_master":false,"has_value":false},)"
            R"({"scenario_id":3,"scenario_name":"alpha","is_master":false,"has_value":false}])");
}

TEST_F(Attributes, MultiScenarioAttributesOfManyComponentsAtOnce) {
  const std::int64_t second = add("GENERATOR", "Gen 2", north);
  const std::int64_t third = add_scenario("Low");
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(90), other), "ok");
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(80), third), "ok");
  ASSERT_EQ(set(generator, "marginal_cost", StaticValue::Float(5)), "ok");  // one scenario: left out
  ASSERT_EQ(set(second, "marginal_cost", StaticValue::Float(7), other), "ok");
  ASSERT_EQ(set(second, "marginal_cost", StaticValue::Float(8)), "ok");
  // A value written again in the same scenario still counts once.
  ASSERT_EQ(set(second, "marginal_cost", StaticValue::Float(9)), "ok");
  // The ids are given out of order, and 999 does not exist. The result comes back by component id,
  // and the unknown one adds nothing.
  const std::vector<std::int64_t> ids{second, generator, 999};
  EXPECT_EQ(json::to_json(*load_multi_scenario_attributes(conn(), ids)),
            R"([{"component_id":)" + std::to_string(generator) +
                R"(,"attribute_name":"p_nom","scenario_count":3},{"component_id":)" + std::to_string(second) +
                R"(,"attribute_name":"marginal_cost","scenario_count":2}])");
  EXPECT_EQ(json::to_json(*load_multi_scenario_attributes(conn(), {north})), "[]");
  // An empty list of ids is valid input and gives an empty result.
  EXPECT_EQ(json::to_json(*load_multi_scenario_attributes(conn(), {})), "[]");
}

TEST_F(Attributes, SymbologyKeepsInputsThatCarryInformation) {
  // Joins the names with a space after each, so the expected texts end in a space. An error
  // becomes the returned text and fails the comparison visibly.
  auto names = [&](std::optional<std::int64_t> scenario = std::nullopt) {
    auto rules = load_symbology_input_attributes(conn(), generator, scenario);
    if (!rules) return std::string(rules.error());
    std::string out;
    for (const auto& rule : *rules) out += rule.attribute_name + " ";
    return out;
  };
  // carrier is listed before a value has been stored for it.
  EXPECT_EQ(names(), "carrier ");
  ASSERT_EQ(set(generator, "p_nom", StaticValue::Float(100)), "ok");
  // A zero number and an empty string carry no information and drop out, whereas the false of
  // committable below counts as a value and stays.
  ASSERT_EQ(set(generator, "marginal_cost", StaticValue::Float(0)), "ok");
  ASSERT_EQ(set(generator, "committable", StaticValue::Boolean(false)), "ok");
  ASSERT_EQ(set(generator, "type", StaticValue::String("")), "ok");
  ASSERT_EQ(set(generator, "build_year", StaticValue::Integer(2030)), "ok");
  ASSERT_EQ(set(generator, "p_nom_opt", StaticValue::Float(5)), "ok");  // an output: never listed
  EXPECT_EQ(names(), "build_year carrier committable p_nom ");
  EXPECT_EQ(names(other), "build_year carrier committable p_nom ") << "inputs fall back to the master";
  // An empty carrier remains in the list, unlike the empty type, and sits at index 1 behind
  // build_year.
  ASSERT_EQ(set(generator, "carrier", StaticValue::String("")), "ok");
  auto rules = *load_symbology_input_attributes(conn(), generator, std::nullopt);
  EXPECT_EQ(rules[1].attribute_name, "carrier");
  EXPECT_EQ(rules[1].display_name, "Energy Carrier") << "the stored rule, not the added one";
  EXPECT_EQ(std::string(load_symbology_input_attributes(conn(), 999, std::nullopt).error()), "Component not found: 999");
}

}  // namespace
}  // namespace vt
