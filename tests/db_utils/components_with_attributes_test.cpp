// Bulk reads of components with their values: the listing of every stored
// value with its filters, and the scenario reads that match
// get_attribute_value.
#include "db_utils/components_with_attributes.h"

#include <gtest/gtest.h>

#include "db_utils/attributes.h"
#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using test::outcome;

// Checks two ways of reading components together with their values. Each test stores values with
// `set`, sometimes damages the rows by plain SQL, then compares the whole answer as one string
// from `filtered` or `in_scenario`. The listing behind `filtered` looks at the rows of all
// scenarios, while the read behind `in_scenario` answers for one scenario and falls back to the
// master for inputs. Because the string is compared whole, order, missing values and components
// without values are checked too.
class ComponentsWithAttributes : public test::ModelDatabase {
 protected:
  void SetUp() override {
    ModelDatabase::SetUp();
    north = bus("North");
    gen = add("GENERATOR", "Gen", north);
    load = add("LOAD", "Load", north);
    high = add_scenario("High");
  }
  // Without a scenario the value goes to the master one, as the reads below show.
  void set(std::int64_t component, const std::string& name, const StaticValue& value,
           std::optional<std::int64_t> scenario = std::nullopt) {
    auto r = set_static_attribute(conn(), component, name, value, scenario);
    ASSERT_TRUE(r.ok()) << std::string(r.error());
  }
  // "name:{attributes}" per component, in order.
  static std::string shown(const Result<std::vector<ComponentWithAttributes>, DbError>& list) {
    // An error becomes its text, so one string comparison covers both outcomes.
    if (!list) return std::string(list.error());
    std::string out;
    for (const auto& item : *list) out += item.component.name + ":" + json::to_json(item.attributes) + " ";
    return out;
  }
  // Empty `names` means no name filter. For the ids, both nullopt and an empty list leave the
  // listing unfiltered.
  std::string filtered(std::optional<std::string_view> type, std::vector<std::string> names = {},
                       std::optional<std::vector<std::int64_t>> ids = std::nullopt) {
    return shown(components_with_attributes_filtered(conn(), 1, type, names, ids));
  }
  // No scenario reads the master; a nullopt `type` lifts the default limit to generators.
  std::string in_scenario(std::optional<std::int64_t> scenario, std::vector<std::string> names,
                          std::optional<std::string> type = "GENERATOR") {
    ComponentSelection selection;
    selection.network_id = 1;
    selection.component_type = type;
    return shown(load_components_with_values_in_scenario(conn(), selection, names, scenario));
  }
  std::int64_t north = 0, gen = 0, load = 0, high = 0;
};

// The row of "High" wins with 150 only because it was written later, not because that scenario was
// asked for.
TEST_F(ComponentsWithAttributes, TheListingShowsTheValueWrittenLastThatCanBeRead) {
  set(gen, "p_nom", StaticValue::Float(100));
  set(gen, "p_nom", StaticValue::Float(150), high);
  EXPECT_EQ(filtered("GENERATOR"), R"(Gen:{"p_nom":{"Static":{"Float":150.0}}} )");
  // A later row whose value does not fit its data type leaves the earlier one.
  ASSERT_EQ(outcome(conn(), "UPDATE component_attributes SET static_value = 'null' WHERE scenario_id = " +
                                std::to_string(high)),
            "ok");
  EXPECT_EQ(filtered("GENERATOR"), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
}

TEST_F(ComponentsWithAttributes, FiltersByTypeIdsAndNames) {
  set(gen, "p_nom", StaticValue::Float(100));
  set(gen, "build_year", StaticValue::Integer(2030));
  set(load, "p_set", StaticValue::Float(5));
  // The type matches whatever its case: "generator" finds GENERATOR.
  EXPECT_EQ(filtered("generator", {"p_nom"}), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
  // A name filter trims the values, not the components, so those without a match stay with `{}`.
  // `unmet_load_North` is listed although the fixture never adds it by name.
  EXPECT_EQ(filtered(std::nullopt, {"p_set", "nothing"}), "North:{} Gen:{} Load:{\"p_set\":{\"Static\":{\"Float\":5.0}}} unmet_load_North:{} ");
  // The ids are a set: `load` given twice is listed once, and the listing keeps its own order, Gen
  // before Load.
  EXPECT_EQ(filtered(std::nullopt, {}, std::vector<std::int64_t>{load, gen, load}),
            R"(Gen:{"build_year":{"Static":{"Integer":2030}},"p_nom":{"Static":{"Float":100.0}}} Load:{"p_set":{"Static":{"Float":5.0}}} )");
  EXPECT_EQ(filtered("LOAD", {}, std::vector<std::int64_t>{}), R"(Load:{"p_set":{"Static":{"Float":5.0}}} )")
      << "an empty id list filters nothing";
  // Unlike an empty id list, an empty type is a real filter and matches no component.
  EXPECT_EQ(filtered("", {}), "");
  EXPECT_EQ(shown(components_with_attributes_filtered(conn(), 7, std::nullopt, {}, std::nullopt)), "");
}

TEST_F(ComponentsWithAttributes, FiltersOfAnySizeWork) {
  // Far more ids and names than the engine accepts as separate parameters.
  std::vector<std::int64_t> ids;
  // SQLite accepts 32766 bound parameters by default, so one parameter per id would fail at 40000.
  for (std::int64_t i = 1; i <= 40000; ++i) ids.push_back(i);
  std::vector<std::string> names(40000, "p_nom");
  set(gen, "p_nom", StaticValue::Float(100));
  EXPECT_EQ(filtered("GENERATOR", names, ids), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
  EXPECT_EQ(in_scenario(high, names), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
}

TEST_F(ComponentsWithAttributes, ValuesThatDoNotFitAreLeftOutButDamagedTextFails) {
  set(gen, "p_nom", StaticValue::Float(100));
  set(gen, "build_year", StaticValue::Integer(2030));
  set(gen, "type", StaticValue::String("gas"));
  ASSERT_EQ(outcome(conn(), "UPDATE component_attributes SET static_value = '5.0' WHERE attribute_name = 'build_year';"
                            "UPDATE component_attributes SET static_value = 'null' WHERE attribute_name = 'type'"),
            "ok");
  // Both edited texts are valid JSON, but 5.0 is no integer and null is no string, so only `p_nom`
  // remains.
  EXPECT_EQ(filtered("GENERATOR"), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
  ASSERT_EQ(outcome(conn(), "UPDATE component_attributes SET static_value = 'gas' WHERE attribute_name = 'type'"), "ok");
  // Bare `gas` without quotes is not JSON at all, and that one row fails the whole listing.
  EXPECT_TRUE(filtered("GENERATOR").starts_with("Validation error: Failed to parse JSON value: ")) << filtered("GENERATOR");
  EXPECT_EQ(in_scenario(std::nullopt, {}), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )")
      << "a scenario read leaves only the unreadable values out";
}

TEST_F(ComponentsWithAttributes, ScenarioReadsMatchSingleValueReads) {
  set(gen, "p_nom", StaticValue::Float(100));
  set(gen, "p_nom_opt", StaticValue::Float(90));  // an output
  set(gen, "marginal_cost", StaticValue::Float(20), high);
  const std::int64_t other = add_scenario("Other");
  set(gen, "capital_cost", StaticValue::Float(3), other);

  // "High" shows its own `marginal_cost` and inherits the input `p_nom`. The output `p_nom_opt` is
  // not inherited, and `capital_cost` belongs to another scenario.
  EXPECT_EQ(in_scenario(high, {}),
            R"(Gen:{"marginal_cost":{"Static":{"Float":20.0}},"p_nom":{"Static":{"Float":100.0}}} )");
  EXPECT_EQ(in_scenario(std::nullopt, {}),
            R"(Gen:{"p_nom":{"Static":{"Float":100.0}},"p_nom_opt":{"Static":{"Float":90.0}}} )");
  EXPECT_EQ(in_scenario(high, {"p_nom_opt", "p_nom", "missing"}), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
  // The same answers, value by value.
  for (const char* name : {"p_nom", "p_nom_opt", "marginal_cost", "capital_cost"}) {
    auto single = get_attribute_value(conn(), gen, name, high);
    // Asking for one name at a time matters: "p_nom" is also the start of "p_nom_opt", so a search
    // in the full list could match the wrong attribute.
    const bool listed = in_scenario(high, {name}).find(name) != std::string::npos;
    EXPECT_EQ(single.ok(), listed) << name;
  }
  EXPECT_EQ(in_scenario(high, {"p_nom"}, std::nullopt),
            R"(North:{} Gen:{"p_nom":{"Static":{"Float":100.0}}} Load:{} unmet_load_North:{"p_nom":{"Static":{"Float":1000000.0}}} )");
}

TEST_F(ComponentsWithAttributes, WithoutAMasterScenarioOnlyTheListingReads) {
  set(gen, "p_nom", StaticValue::Float(100));
  ASSERT_EQ(outcome(conn(), "UPDATE scenarios SET is_master = 0"), "ok");
  EXPECT_EQ(filtered("GENERATOR"), R"(Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
  // "High" has no value of its own, and with no master flagged there is nothing to fall back to.
  // The component is still listed.
  EXPECT_EQ(in_scenario(high, {}), "Gen:{} ");
}

TEST_F(ComponentsWithAttributes, OneAttributeForEveryComponentOfAType) {
  set(gen, "p_nom", StaticValue::Float(100));
  const std::int64_t second = add("GENERATOR", "Another", north);
  auto list = load_components_with_attribute_values(conn(), 1, "GENERATOR", "p_nom", high);
  // "Another" comes first although it was added last, so the order is not that of creation. Having
  // no value does not drop it.
  EXPECT_EQ(shown(list), R"(Another:{} Gen:{"p_nom":{"Static":{"Float":100.0}}} )");
  (void)second;
}

}  // namespace
}  // namespace vt
