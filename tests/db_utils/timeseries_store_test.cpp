// Timeseries values: storing and loading through the Parquet blob, the
// zero-length blob of an empty series, the rule checks, the scenario
// fallback, atomic replacement and unreadable blobs.
#include "db_utils/timeseries_store.h"

#include <gtest/gtest.h>

#include "db_utils/attributes.h"
#include "db_utils/components_with_attributes.h"
#include "model_test_support.h"

namespace vt {
using namespace vt::db;
namespace {

using test::outcome;
using test::query_text;

// The pairs are given as index and value, while a point is built as timestamp, value and index.
// The fixed non-zero timestamp makes it visible that loading returns 0 in its place.
std::vector<TimeseriesPoint> series(std::initializer_list<std::pair<std::int32_t, double>> points) {
  std::vector<TimeseriesPoint> out;
  for (auto [index, value] : points) out.push_back(TimeseriesPoint{1700000000, value, index});
  return out;
}

// Starts each test with a bus, a generator on it and a scenario besides the master. The helpers
// turn a result into "ok", its JSON or its error text, so success and failure are both checked by
// comparing strings. load asks for the points themselves, get for the attribute as a whole, which
// is either a static value or a short description of a series.
class Timeseries : public test::ModelDatabase {
 protected:
  void SetUp() override {
    // The base class has to run first, since the helpers below write to the database it prepares.
    ModelDatabase::SetUp();
    north = bus("North");
    // The order of creation fixes the ids that the expected messages contain: the generator is
    // component 3, and components added later by a test go on from 4.
    gen = add("GENERATOR", "Gen", north);
    high = add_scenario("High");
  }
  std::string store(std::int64_t component, const std::string& name, const std::vector<TimeseriesPoint>& points,
                    std::optional<std::int64_t> scenario = std::nullopt) {
    auto r = store_timeseries_attribute(conn(), component, name, points, scenario);
    return r.ok() ? "ok" : std::string(r.error());
  }
  std::string load(std::int64_t component, const std::string& name, std::optional<std::int64_t> scenario = std::nullopt) {
    auto r = load_timeseries_attribute(conn(), component, name, scenario);
    return r.ok() ? json::to_json(*r) : std::string(r.error());
  }
  std::string get(std::int64_t component, const std::string& name, std::optional<std::int64_t> scenario = std::nullopt) {
    auto r = get_attribute_value(conn(), component, name, scenario);
    return r.ok() ? json::to_json(*r) : std::string(r.error());
  }
  std::int64_t north = 0, gen = 0, high = 0;
};

TEST_F(Timeseries, PointsComeBackInStoredOrderWithoutTimestamps) {
  // Period 2 appears twice and before period 0, so sorting or merging by period would change the
  // expected list.
  ASSERT_EQ(store(gen, "p_max_pu", series({{2, 0.5}, {0, 1.0}, {2, 0.25}})), "ok");
  EXPECT_EQ(load(gen, "p_max_pu"), R"([{"timestamp":0,"value":0.5,"period_index":2},)"
                                   R"({"timestamp":0,"value":1.0,"period_index":0},)"
                                   R"({"timestamp":0,"value":0.25,"period_index":2}])");
  // The attribute read gives only the length, type and unit of a series, not its points; those
  // come from load.
  EXPECT_EQ(get(gen, "p_max_pu"), R"({"TimeseriesLazy":{"length":3,"data_type":"float","unit":"per unit"}})");
  // A Parquet file begins with the bytes PAR1, so the first four bytes show the format, and the
  // last column shows that a series leaves static_value NULL.
  EXPECT_EQ(query_text(conn(), "SELECT substr(CAST(timeseries_data AS TEXT), 1, 4) || '|' || storage_type || '|' || "
                               "(static_value IS NULL) FROM component_attributes WHERE attribute_name = 'p_max_pu'"),
            "PAR1|timeseries|1");
}

TEST_F(Timeseries, AnEmptySeriesIsAZeroLengthBlob) {
  ASSERT_EQ(store(gen, "p_max_pu", {}), "ok");
  // typeof tells a blob of length 0 from NULL. That difference lets load answer with an empty list
  // instead of "Attribute not found".
  EXPECT_EQ(query_text(conn(), "SELECT typeof(timeseries_data) || length(timeseries_data) FROM component_attributes "
                               "WHERE attribute_name = 'p_max_pu'"),
            "blob0");
  EXPECT_EQ(load(gen, "p_max_pu"), "[]");
  EXPECT_EQ(get(gen, "p_max_pu"), R"({"TimeseriesLazy":{"length":0,"data_type":"float","unit":"per unit"}})");
}

TEST_F(Timeseries, RefusedStoresChangeNothing) {
  const std::string before = snapshot();
  // The four refusals have different causes: an attribute that takes only static values, one
  // without a rule for this type, an unknown component and an unknown scenario.
  EXPECT_EQ(store(gen, "p_nom", series({{0, 1}})),
            "Validation error: Attribute 'p_nom' for GENERATOR does not allow timeseries values");
  EXPECT_EQ(store(gen, "v_nom", series({{0, 1}})), "Validation error: No validation rule found for GENERATOR.v_nom");
  EXPECT_EQ(store(999, "p", series({{0, 1}})), "Component not found: 999");
  EXPECT_EQ(store(gen, "p", series({{0, 1}}), 999), "Validation error: Scenario with ID 999 not found");
  EXPECT_EQ(snapshot(), before);

  ASSERT_EQ(store(gen, "p_max_pu", series({{0, 0.5}})), "ok");
  // From here on the database rejects inserts of timeseries rows, so the second store fails in the
  // middle of its work and not in the checks before it.
  refuse("INSERT", "component_attributes", "NEW.storage_type = 'timeseries'");
  // Taken after the first store, so it holds the 0.5 series. Replacing it with 0.9 must fail as a
  // whole: if the old row is removed before the insert, that removal has to be undone as well.
  const std::string stored = snapshot();
  EXPECT_EQ(store(gen, "p_max_pu", series({{0, 0.9}})), "SQL error: refused by test");
  EXPECT_EQ(snapshot(), stored) << "the previous series stays";
}

TEST_F(Timeseries, StaticAndTimeseriesReplaceEachOther) {
  // An attribute holds one value per scenario, static or series, and the later write wins: 0.8
  // gives way to the series, and the series to 0.7.
  ASSERT_TRUE(set_static_attribute(conn(), gen, "p_max_pu", StaticValue::Float(0.8), std::nullopt).ok());
  ASSERT_EQ(store(gen, "p_max_pu", series({{0, 0.5}})), "ok");
  EXPECT_EQ(get(gen, "p_max_pu"), R"({"TimeseriesLazy":{"length":1,"data_type":"float","unit":"per unit"}})");
  ASSERT_TRUE(set_static_attribute(conn(), gen, "p_max_pu", StaticValue::Float(0.7), std::nullopt).ok());
  EXPECT_EQ(get(gen, "p_max_pu"), R"({"Static":{"Float":0.7}})");
  EXPECT_EQ(load(gen, "p_max_pu"), "Attribute not found: component 3, attribute 'p_max_pu'")
      << "a static value is no timeseries";
}

TEST_F(Timeseries, ScenarioFallbackForInputsOnly) {
  ASSERT_EQ(store(gen, "p_max_pu", series({{0, 0.5}})), "ok");
  ASSERT_TRUE(set_static_attribute(conn(), gen, "p_max_pu", StaticValue::Float(0.9), high).ok());
  EXPECT_EQ(load(gen, "p_max_pu", high), R"([{"timestamp":0,"value":0.5,"period_index":0}])")
      << "the scenario's static row is no timeseries, so the master's series answers";
  // The two reads choose differently: get takes the scenario's own row of either kind and so finds
  // 0.9, while load looks only for a series and goes on to the master.
  EXPECT_EQ(get(gen, "p_max_pu", high), R"({"Static":{"Float":0.9}})");

  // p is an output, so the master's 42 must not be passed off as a result of the other scenario.
  ASSERT_EQ(store(gen, "p", series({{0, 42}})), "ok");
  EXPECT_EQ(load(gen, "p"), R"([{"timestamp":0,"value":42.0,"period_index":0}])");
  EXPECT_EQ(load(gen, "p", high), "Attribute not found: component 3, attribute 'p'") << "an output never falls back";
}

TEST_F(Timeseries, UnreadableBlobsAreSerializationErrors) {
  ASSERT_EQ(store(gen, "p_max_pu", series({{0, 0.5}})), "ok");
  // Written by plain SQL because store would only produce a readable blob.
  ASSERT_EQ(outcome(conn(), "UPDATE component_attributes SET timeseries_data = x'0102030405' WHERE attribute_name = 'p_max_pu'"), "ok");
  EXPECT_TRUE(load(gen, "p_max_pu").starts_with("Timeseries serialization error: Failed to create Parquet reader: "))
      << load(gen, "p_max_pu");
  // get fails as well, although it returns no points, because the length it reports has to come
  // out of the blob.
  EXPECT_TRUE(get(gen, "p_max_pu").starts_with("Timeseries serialization error: Failed to create Parquet reader: "));
  // One unreadable series fails the listing of the whole type instead of being skipped.
  auto listing = components_with_attributes_filtered(conn(), 1, "GENERATOR", {}, std::nullopt);
  ASSERT_FALSE(listing.ok());
  EXPECT_TRUE(std::string(listing.error()).starts_with("Timeseries serialization error: "));
}

TEST_F(Timeseries, ComponentsWithTheirSeriesForDispatch) {
  const std::int64_t second = add("GENERATOR", "Second", north);
  const std::int64_t third = add("GENERATOR", "Third", north);
  ASSERT_EQ(store(gen, "p", series({{0, 1}, {1, 2}})), "ok");
  ASSERT_EQ(store(gen, "p", series({{0, 5}}), high), "ok");
  ASSERT_EQ(store(second, "p", series({{1, 3}})), "ok");
  // Scenario 1 is the master, which a read without a scenario uses. The single byte x'00' is not a
  // Parquet file and gives Third a damaged series there.
  ASSERT_EQ(outcome(conn(), "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, "
                            "timeseries_data, data_type) VALUES (" +
                                std::to_string(third) + ", 'p', 1, 'timeseries', x'00', 'float')"),
            "ok");
  auto shown = [&](std::optional<std::int64_t> scenario) {
    // The type is passed in lower case and still finds the GENERATOR components.
    auto list = load_components_with_timeseries(conn(), 1, "generator", "p", scenario);
    if (!list) return std::string(list.error());
    std::string out;
    for (const auto& item : *list) out += item.component.name + "=" + (item.points ? json::to_json(*item.points) : "none") + " ";
    return out;
  };
  // Only Gen has a series for this scenario. Output series do not fall back, so Third's damaged
  // master blob is not read and causes no error, and components without a series stay in the list.
  EXPECT_EQ(shown(high), R"(Gen=[{"timestamp":0,"value":5.0,"period_index":0}] Second=none Third=none )");
  EXPECT_EQ(shown(std::nullopt), "Timeseries serialization error: Failed to create Parquet reader: 1 bytes are too "
                                 "few for a Parquet file (component 5, attribute 'p')")
      << "a damaged series is reported, not read as no series";
  // With the damaged row gone the master's list can be read again, and Third appears without
  // points.
  ASSERT_EQ(outcome(conn(), "DELETE FROM component_attributes WHERE component_id = " + std::to_string(third)), "ok");
  EXPECT_EQ(shown(std::nullopt), R"(Gen=[{"timestamp":0,"value":1.0,"period_index":0},{"timestamp":0,"value":2.0,)"
                                 R"("period_index":1}] Second=[{"timestamp":0,"value":3.0,"period_index":1}] Third=none )");
}

}  // namespace
}  // namespace vt
