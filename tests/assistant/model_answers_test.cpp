// The assistant's facts about a network, on a small clean network and on
// the same network with one fault put in at a time: every kind of problem is
// found, and nothing is reported of a clean network.
#include <algorithm>
#include <functional>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../db_utils/model_test_support.h"
#include "assistant/assistant_commands.h"
#include "assistant/model_answers.h"
#include "assistant/model_facts.h"
#include "db_utils/attributes.h"
#include "db_utils/network_model.h"
#include "db_utils/timeseries_store.h"

namespace vt::test {
namespace {

using assistant::IssueKind;
using ::testing::HasSubstr;
using ::testing::Not;

// Makes n points 3600 seconds apart, the first at 2024-01-01 00:00:00 UTC, all with the same value
// and each with its position as the third member. With n = 24 the last point is at 23:00, which
// fits the 24 periods of the network's time axis; another n gives a series that does not fit.
std::vector<TimeseriesPoint> hourly(int n, double value) {
  std::vector<TimeseriesPoint> points;
  for (int i = 0; i < n; ++i) points.push_back({1704067200 + i * 3600, value, i});
  return points;
}

// Two AC buses joined by a line; a coal plant with a capacity, an
// extendable wind farm with a capacity factor series; a load with a demand
// series. Every check passes on it.
class AssistantFacts : public ModelDatabase {
 public:
  void SetUp() override {
    // The base class goes first because the lines below already work through conn().
    ModelDatabase::SetUp();
    // The last argument is the carrier. A bus without one would be reported, and the DC case later
    // works by changing this carrier on every bus.
    north = add_component(conn(), "BUS", "North", std::nullopt, std::nullopt, 1);
    south = add_component(conn(), "BUS", "South", std::nullopt, std::nullopt, 1);
    coal = add("GENERATOR", "Coal", north);
    wind = add("GENERATOR", "Wind", south);
    city = add("LOAD", "City", south);
    line = add("LINE", "North-South", north, south);
    // Coal gets a fixed capacity and Wind is extendable instead, so the capacity check passes in
    // both of its ways.
    number(coal, "p_nom", 100);
    flag(wind, "p_nom_extendable", true);
    series(wind, "p_max_pu", hourly(24, 0.4));
    series(city, "p_set", hourly(24, 80));
    // Only x is set here, not r. That is enough between AC buses, and the missing r is what the DC
    // case relies on to be reported.
    number(line, "x", 0.1);
    number(line, "s_nom", 50);
  }

  // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling test or
  // fault goes on. The same holds for the helpers below.
  void number(std::int64_t id, const char* name, double v) {
    auto r = set_static_attribute(conn(), id, name, StaticValue::Float(v), std::nullopt);
    ASSERT_TRUE(r.ok()) << std::string(r.error());
  }
  void flag(std::int64_t id, const char* name, bool v) {
    auto r = set_static_attribute(conn(), id, name, StaticValue::Boolean(v), std::nullopt);
    ASSERT_TRUE(r.ok()) << std::string(r.error());
  }
  // Also called for an attribute that already holds a series: the short demand case stores 20
  // points over City's 24 and expects 20 to be reported.
  void series(std::int64_t id, const char* name, const std::vector<TimeseriesPoint>& points) {
    auto r = store_timeseries_attribute(conn(), id, name, points, std::nullopt);
    ASSERT_TRUE(r.ok()) << std::string(r.error());
  }
  void sql(const std::string& script) { ASSERT_EQ(outcome(conn(), script), "ok") << script; }
  // For cases where only the number of points matters; the value is 1 throughout.
  void series_of(std::int64_t id, const char* name, int n) { series(id, name, hourly(n, 1)); }
  // The name goes into the SQL text as it stands, so it must not contain a single quote.
  std::int64_t id(const char* name) {
    return query_int(conn(), std::string("SELECT id FROM components WHERE name = '") + name + "'");
  }
  // Both buses are optional so that a fault can leave one or both out. Capacity and demand are not
  // set here; a case that needs them to avoid a second problem sets them itself.
  std::int64_t add_to(const char* type, const char* name, std::optional<std::int64_t> bus,
                      std::optional<std::int64_t> bus1 = std::nullopt, std::optional<std::int64_t> carrier = std::nullopt) {
    return add_component(conn(), type, name, bus, bus1, carrier);
  }

  assistant::ModelFacts facts() {
    // The network is loaded anew on each call, so a test may change the database between two calls
    // and see the change in the second.
    auto model = load_network_model(conn(), 1, std::nullopt);
    EXPECT_TRUE(model.ok()) << std::string(model.error());
    return assistant::examine_network(*model);
  }
  std::string answer(const char* question) {
    auto text = assistant::quick_answer_markdown(facts(), question);
    EXPECT_TRUE(text.ok());
    // A failed answer becomes an empty string, so the test goes on to report its own mismatch
    // instead of reading a value that is not there.
    return text.ok() ? *text : std::string();
  }

  // Ids of the components SetUp adds; they are 0 until it has run.
  std::int64_t north = 0, south = 0, coal = 0, wind = 0, city = 0, line = 0;
};

TEST_F(AssistantFacts, CleanNetworkHasNoProblems) {
  EXPECT_TRUE(facts().issues.empty());
  EXPECT_EQ(answer("validation_issues"), "**No problems found.** Every check passed.\n");
  // The axis ends at the following midnight because the end of the last period is given: 24 steps
  // of one hour from 00:00.
  EXPECT_EQ(answer("optimization_readiness"),
            "**Ready to solve.** 6 components over 24 time periods from 2024-01-01 00:00:00 to 2024-01-02 00:00:00 "
            "(step PT1H).\n");
}

TEST_F(AssistantFacts, CountsEveryTypeAndLeavesCompanionsOutOfTheTotal) {
  // The total is 2 + 2 + 1 + 1 = 6. The two unmet-load components are in the network although
  // SetUp never adds them by name, and they appear only in the closing sentence.
  EXPECT_EQ(answer("component_counts"),
            "The network has **6 components** of 4 types:\n\n"
            "| Type | Count |\n|---|---:|\n"
            "| Buses | 2 |\n| Generators | 2 |\n| Loads | 1 |\n| Lines | 1 |\n"
            "| **Total** | **6** |\n\n"
            "Not counted above: 2 unmet-load components (one per bus, serving demand that cannot be met).\n");
}

TEST_F(AssistantFacts, SaysWhereTimeseriesAreHeld) {
  // Wind has a series and Coal has none, hence 1 of 2 generators; the only load has one, hence 1
  // of 1.
  EXPECT_EQ(answer("has_timeseries"),
            "**Yes.** The network holds 2 timeseries on 2 attributes, over 24 time periods from 2024-01-01 00:00:00 "
            "to 2024-01-02 00:00:00 (step PT1H):\n\n"
            "| Type | Attribute | Components with a timeseries |\n|---|---|---:|\n"
            "| Generators | `p_max_pu` | 1 of 2 |\n| Loads | `p_set` | 1 of 1 |\n");
  // Removes just the rows stored as series. Static values such as Coal's p_nom stay, and they must
  // not count as timeseries.
  sql("DELETE FROM component_attributes WHERE storage_type = 'timeseries'");
  EXPECT_THAT(answer("has_timeseries"), HasSubstr("**No.** The network holds no timeseries"));
}

TEST_F(AssistantFacts, SummaryNamesTheNetworkAndItsState) {
  // The whole text is compared, so the order of the lines, the plural type names even for a count
  // of 1, and the number of carriers are all fixed here.
  EXPECT_EQ(assistant::model_summary_markdown(facts()),
            "### Network: Grid\n\n"
            "- **Time axis:** 24 time periods from 2024-01-01 00:00:00 to 2024-01-02 00:00:00 (step PT1H)\n"
            "- **Components:** 6 (2 Buses, 2 Generators, 1 Loads, 1 Lines)\n"
            "- **Carriers:** 17\n"
            "- **Timeseries:** 2 timeseries on 2 attributes\n"
            "- **Validation:** 0 errors, 0 warnings\n"
            "- **Ready to solve:** yes\n");
}

struct FaultCase {
  const char* name;
  // Takes the fixture as an argument because the table is built before any fixture exists. This is
  // also why the members of AssistantFacts are public.
  std::function<void(AssistantFacts&)> put_in;
  // The complete set of kinds expected, so a side effect of the fault has to be listed as well.
  std::set<IssueKind> found;
  const char* text;  // in the validation answer
};

// Inherits the clean network, so each case starts from a fresh copy and no fault carries over to
// the next.
class AssistantFault : public AssistantFacts, public ::testing::WithParamInterface<FaultCase> {};

// Each fault is shaped to cause no other problem: Orphan gets a demand so that only its missing
// bus is reported. NoTimePeriods is the one case with two kinds, because the two series of 24
// values no longer match an axis of zero periods once the solve is refused for having none.
const FaultCase kFaults[] = {
    {"LoadWithoutBus",
     [](AssistantFacts& f) { f.number(f.add_to("LOAD", "Orphan", std::nullopt), "p_set", 5); },
     {IssueKind::ComponentWithoutBus}, "Load 'Orphan' is not connected to a bus."},
    {"LinkWithOneBus",
     [](AssistantFacts& f) {
       // The capacity of 10 keeps the link from also being reported as a branch without capacity.
       f.number(f.add_to("LINK", "Half", f.id("North")), "p_nom", 10);
     },
     {IssueKind::BranchWithoutBus}, "Link 'Half' is missing bus1."},
    {"LineFromABusToItself",
     [](AssistantFacts& f) {
       const auto north = f.id("North");
       const auto loop = f.add_to("LINE", "Loop", north, north);
       // Reactance and capacity are both set so that the loop is the only thing wrong with this
       // line.
       f.number(loop, "x", 0.1);
       f.number(loop, "s_nom", 10);
     },
     {IssueKind::BranchLoop}, "Line 'Loop' connects a bus to itself."},
    {"LineWithZeroReactance",
     [](AssistantFacts& f) { f.number(f.id("North-South"), "x", 0); },
     {IssueKind::LineWithoutImpedance}, "Line 'North-South' has no reactance (`x` is 0 or not set)."},
    {"DcLineWithoutResistance",
     [](AssistantFacts& f) { f.sql("UPDATE components SET carrier_id = 2 WHERE component_type = 'BUS'"); },
     {IssueKind::LineWithoutImpedance}, "Line 'North-South' between DC buses has no resistance (`r` is 0 or not set)."},
    {"ShortDemandSeries", [](AssistantFacts& f) { f.series_of(f.id("City"), "p_set", 20); },
     {IssueKind::TimeseriesMisaligned},
     "Load 'City' attribute `p_set` holds 20 values that do not match the network's 24 time periods."},
    {"BusWithoutCarrier", [](AssistantFacts& f) { f.sql("UPDATE components SET carrier_id = NULL WHERE name = 'North'"); },
     {IssueKind::BusWithoutCarrier}, "Bus 'North' has no carrier."},
    {"LoadWithoutDemand", [](AssistantFacts& f) { f.sql("DELETE FROM component_attributes WHERE attribute_name = 'p_set'"); },
     {IssueKind::LoadWithoutDemand}, "Load 'City' has no demand (`p_set` is not set)."},
    {"GeneratorWithoutCapacity", [](AssistantFacts& f) { f.number(f.id("Coal"), "p_nom", 0); },
     {IssueKind::GeneratorWithoutCapacity},
     "Generator 'Coal' has no capacity (`p_nom` is 0 or not set and it is not extendable)."},
    {"LineWithoutCapacity", [](AssistantFacts& f) { f.number(f.id("North-South"), "s_nom", 0); },
     {IssueKind::BranchWithoutCapacity},
     "Line 'North-South' has no capacity (`s_nom` is 0 or not set and it is not extendable)."},
    {"StoreWithoutCapacity", [](AssistantFacts& f) { f.add_to("STORE", "Tank", f.id("North")); },
     {IssueKind::StorageWithoutCapacity},
     "Store 'Tank' has no capacity (`e_nom` is 0 or not set and it is not extendable)."},
    {"IsolatedBus", [](AssistantFacts& f) { f.add_to("BUS", "East", std::nullopt, std::nullopt, 1); },
     {IssueKind::IsolatedBus}, "Bus 'East' has nothing connected to it."},
    {"NoSupply", [](AssistantFacts& f) { f.sql("DELETE FROM components WHERE component_type = 'GENERATOR'"); },
     {IssueKind::NoSupply}, "The network has loads but no generator, storage unit or store"},
    {"NoBuses", [](AssistantFacts& f) { f.sql("DELETE FROM components"); }, {IssueKind::NoBuses},
     "The network has no buses."},
    {"NoTimePeriods", [](AssistantFacts& f) { f.sql("DELETE FROM network_time_periods"); },
     {IssueKind::SolveRefused, IssueKind::TimeseriesMisaligned}, "Network 1 has no time periods to solve"},
    {"ActiveConstraint", [](AssistantFacts& f) { f.add_to("CONSTRAINT", "Primary Energy Limit", std::nullopt); },
     {IssueKind::SolveRefused}, "The network has active constraints ('Primary Energy Limit') holding code"},
};

TEST_P(AssistantFault, IsFoundAloneAndNamed) {
  const FaultCase& c = GetParam();
  c.put_in(*this);
  // A set, because one fault may raise several issues of a kind: without time periods both series
  // are misaligned, yet the kind counts once.
  std::set<IssueKind> kinds;
  for (const auto& issue : facts().issues) kinds.insert(issue.kind);
  // Equality and not inclusion: a further kind fails the case just as a missing one does.
  EXPECT_EQ(kinds, c.found);
  EXPECT_THAT(answer("validation_issues"), HasSubstr(c.text));

  // One kind that is_error accepts is enough to block the solve. A case with warnings alone must
  // still be reported as ready.
  const bool blocking = std::any_of(c.found.begin(), c.found.end(), assistant::is_error);
  const std::string readiness = answer("optimization_readiness");
  if (blocking) {
    EXPECT_THAT(readiness, HasSubstr("**Not ready to solve.**"));
    // The readiness answer has to carry the reason itself, in the same words as the validation
    // answer.
    EXPECT_THAT(readiness, HasSubstr(c.text));
  } else {
    EXPECT_THAT(readiness, HasSubstr("**Ready to solve.**"));
  }
  // The summary states readiness too and must agree with the quick answer for the same network.
  EXPECT_THAT(assistant::model_summary_markdown(facts()),
              HasSubstr(blocking ? "- **Ready to solve:** no" : "- **Ready to solve:** yes"));
}

// The case name becomes part of the test's name, where gtest accepts only letters, digits and
// underscores and needs each name to be unique. Names in the table must keep to that.
INSTANTIATE_TEST_SUITE_P(EveryKind, AssistantFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssistantFacts, ListsAtMostTwentyOfOneKindAndCountsTheRest) {
  // Names run from Spare 100 to Spare 122, all with three digits, so they sort the same as text
  // and as numbers. The buses have a carrier and no connection, which gives 23 warnings of a
  // single kind.
  for (int i = 0; i < 23; ++i) add_component(conn(), "BUS", "Spare " + std::to_string(100 + i), std::nullopt, std::nullopt, 1);
  const std::string text = answer("validation_issues");
  EXPECT_THAT(text, HasSubstr("Found 0 errors and 23 warnings."));
  // Twenty are listed, 100 to 119, and 23 - 20 = 3 are left for the closing line.
  EXPECT_THAT(text, HasSubstr("- Bus 'Spare 119' has nothing connected to it.\n- … and 3 more of the same kind\n"));
  EXPECT_THAT(text, Not(HasSubstr("Spare 120")));
}

TEST_F(AssistantFacts, CommandsAnswerFromTheFile) {
  // The commands take the file's path and a network id instead of a loaded model; their text must
  // equal what the fixture works out through its own connection.
  EXPECT_EQ(*assistant::get_model_summary(path, 1), assistant::model_summary_markdown(facts()));
  EXPECT_EQ(*assistant::answer_quick_question({path, 1, "component_counts"}), answer("component_counts"));
  EXPECT_EQ(std::string(assistant::answer_quick_question({path, 1, "weather"}).error()),
            "Unknown question type: weather");
  // The file exists but holds no network 7, which is a different error from the missing file
  // below, where the message has to name the file.
  EXPECT_EQ(std::string(assistant::get_model_summary(path, 7).error()),
            "Validation error: Network with ID 7 not found");
  EXPECT_THAT(std::string(assistant::get_model_summary(dir.path() / "missing.db", 1).error()),
              HasSubstr("missing.db"));
}

}  // namespace
}  // namespace vt::test
