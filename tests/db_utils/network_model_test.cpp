// Reading a whole network for one scenario: the master standing in for
// inputs only, outputs only on request and never borrowed, the length of
// each period, and the errors of a damaged or wrong request.
#include "db_utils/network_model.h"

#include <gtest/gtest.h>

#include "db_utils/attributes.h"
#include "db_utils/timeseries_store.h"
#include "model_test_support.h"

namespace vt::test {
namespace {

// Loads networks from a test database and checks the model that comes back. The helpers write
// attribute values and timeseries through the store functions, for the master when no scenario is
// named, and the tests then read them back with load_network_model. Expected values rest on the
// fixture's network 1 with its 24 hourly periods. Tests that change rows with plain SQL do so
// after their other setup, because the loader is meant to see exactly that state.
class NetworkModelTest : public ModelDatabase {
 protected:
  void set(std::int64_t id, const char* name, double v, std::optional<std::int64_t> scenario = {}) {
    ASSERT_TRUE(set_static_attribute(conn(), id, name, StaticValue::Float(v), scenario).ok());
  }
  // Stores one point for each of the 24 periods, with value 0.5 + t at period t, so a test can
  // tell from a value which period it came from: period 3 holds 3.5.
  void series(std::int64_t id, const char* name, std::optional<std::int64_t> scenario = {}) {
    std::vector<TimeseriesPoint> points;
    for (int t = 0; t < 24; ++t) points.push_back({0, 0.5 + t, t});
    ASSERT_TRUE(store_timeseries_attribute(conn(), id, name, points, scenario).ok());
  }
  // The reference points into the model passed in, so that model must outlive its use. An unknown
  // name throws because there is nothing to refer to, and gtest reports the exception as a
  // failure.
  const ComponentValues& component(const NetworkModel& model, const std::string& name) {
    for (const auto& c : model.components)
      if (c.component.name == name) return c;
    throw std::runtime_error("no component " + name);
  }
};

TEST_F(NetworkModelTest, AScenarioReadsItsOwnValuesAndTheMastersInputs) {
  const auto b = bus("North");
  const auto g = add("GENERATOR", "Gas", b);
  const auto s = add_scenario("High");
  set(g, "p_nom", 100);
  set(g, "marginal_cost", 40);
  set(g, "marginal_cost", 80, s);
  series(g, "p_max_pu");
  series(g, "p");  // an output of an earlier solve of the master

  // The scenario has its own marginal_cost but no p_nom, so one load shows both the override and
  // the fallback.
  auto in_scenario = load_network_model(conn(), 1, s);
  ASSERT_TRUE(in_scenario.ok()) << std::string(in_scenario.error());
  EXPECT_EQ(in_scenario->scenario_id, s);
  EXPECT_EQ(in_scenario->master_scenario_id, master());
  const auto& gas = component(*in_scenario, "Gas");
  EXPECT_EQ(gas.number("p_nom"), 100.0) << "the master's input";
  EXPECT_EQ(gas.number("marginal_cost"), 80.0) << "the scenario's own";
  ASSERT_TRUE(gas.timeseries("p_max_pu"));
  EXPECT_EQ(gas.timeseries("p_max_pu")->size(), 24u);
  EXPECT_EQ(gas.timeseries("p_max_pu")->at(3).value, 3.5);
  EXPECT_FALSE(gas.timeseries("p")) << "outputs are left out";
  // The temporary model lives until the whole expression ends, which is long enough for the
  // reference component returns.
  EXPECT_FALSE(component(*load_network_model(conn(), 1, s, {.outputs = true}), "Gas").timeseries("p"))
      << "and never borrowed from the master";
  // The same request on the master does find the series, which proves that it was stored and that
  // the scenario's result is not just a missing row.
  EXPECT_TRUE(component(*load_network_model(conn(), 1, std::nullopt, {.outputs = true}), "Gas").timeseries("p"));

  EXPECT_EQ(in_scenario->periods.size(), 24u);
  EXPECT_EQ(in_scenario->period_hours, std::vector<double>(24, 1.0));
  EXPECT_FALSE(in_scenario->carriers.empty());
  // every component, the bus's unmet-load companion included, by type and name
  std::vector<std::string> names;
  for (const auto& c : in_scenario->components) names.push_back(c.component.component_type + " " + c.component.name);
  EXPECT_EQ(names, (std::vector<std::string>{"BUS North", "GENERATOR Gas", "UNMET_LOAD unmet_load_North"}));
}

TEST_F(NetworkModelTest, EachPeriodLastsUntilTheNextAndTheLastOneStep) {
  struct Case {
    int minutes;
    std::string end;
    std::vector<double> hours;
  } cases[] = {
      {30, "2024-01-01 02:00:00", {0.5, 0.5, 0.5, 0.5}},
      {1440, "2024-01-04 00:00:00", {24, 24, 24}},
      {180, "2024-01-01 09:00:00", {3, 3, 3}},
  };
  // The expected counts follow from a start at midnight and an exclusive end: 30-minute steps up
  // to 02:00 give four periods of 0.5 hours.
  for (const auto& c : cases) {
    TempDir folder;
    auto config = day_config();
    config.timeResolutionMinutes = c.minutes;
    config.endDateTime = c.end;
    auto db = open_existing(create_test_database(folder.path(), config));
    auto model = load_network_model(db, 1, std::nullopt);
    ASSERT_TRUE(model.ok());
    EXPECT_EQ(model->period_hours, c.hours) << c.minutes;
  }
  // A gap in the stored periods lengthens the one before it.
  ASSERT_EQ(outcome(conn(), "DELETE FROM network_time_periods WHERE network_id = 1 AND period_index = 5"), "ok");
  auto model = load_network_model(conn(), 1, std::nullopt);
  ASSERT_TRUE(model.ok());
  // With period 5 gone, period 4 runs from 04:00 to 06:00, two hours. The last period has no
  // successor and keeps the one-hour step.
  EXPECT_EQ(model->period_hours[4], 2.0);
  EXPECT_EQ(model->period_hours.back(), 1.0);
}

TEST_F(NetworkModelTest, WrongRequestsAndDamagedValuesFailWithTheirCause) {
  const auto g = add("GENERATOR", "Gas", bus("North"));
  set(g, "p_nom", 100);
  // A second network supplies a scenario id that exists but belongs elsewhere, which must give a
  // different error from an id that is not found at all.
  const auto other = add_network();
  const auto foreign = query_int(conn(), fmt::format("SELECT id FROM scenarios WHERE network_id = {}", other));
  struct Case {
    std::int64_t network;
    std::optional<std::int64_t> scenario;
    std::string error;
  } cases[] = {
      {9, std::nullopt, "Validation error: Network with ID 9 not found"},
      {1, foreign, fmt::format("Validation error: Scenario {} does not belong to network 1", foreign)},
      {1, 999, "Validation error: Scenario with ID 999 not found"},
  };
  for (const auto& c : cases) {
    auto model = load_network_model(conn(), c.network, c.scenario);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(std::string(model.error()), c.error);
  }
  // The new value is still valid JSON, a string where a number belongs, so the failure comes from
  // the type check.
  ASSERT_EQ(outcome(conn(), "UPDATE component_attributes SET static_value = '\"a lot\"' WHERE attribute_name = 'p_nom'"),
            "ok");
  auto damaged = load_network_model(conn(), 1, std::nullopt);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(std::string(damaged.error()), "Validation error: Component 'Gas' attribute 'p_nom': Expected float value");
}

}  // namespace
}  // namespace vt::test
