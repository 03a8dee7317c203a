// A small solved network for the dispatch tests: four periods over two years,
// three carriers, and "p" stored on components of every kind that counts (and
// on some that must not).
//
//   periods   0 "2030-01-01 00:00:00"   1 "2030-07-01 12:00:00"
//             2 "2031-01-01 00:00:00"   3 "2031-07-01 12:00:00"
//   carriers  1 wind ("Wind", no colour), 2 gas (no nice name, "#aa0000"),
//             3 solar ("Solar", "#ffcc00"); carrier 4 "gas" of network 2
//   scenarios 1 "Main" (master), 3 "High"; network 2 has "Main" 2
//
//   component        carrier  p by period index
//   1 g_gas GEN      gas      0:8 1:1 2:2 3:3 99:1000 (no such period); High 0:1.25
//   2 g_wind GEN     wind     0:5 2:4
//   3 battery SU     gas      0:-5 1:2
//   4 tank STORE     wind     1:-1.5
//   5 g_none GEN     -        0:100
//   6 g_foreign GEN  net 2    0:100
//   7 unmet UNMET    wind     1:-2 3:0
//   8 l_wind LOAD    wind     0:-4 1:6
//   9 l_none LOAD    -        0:1
//   10 b BUS         gas      0:50
//   11 g_static GEN  wind     static 7.0
//
// Summed: gas 3, 3, 2, 3; wind 5, -1.5, 4, 0; "Unmet Load" 2 in period 1 and
// 0 in period 3 (absent elsewhere); load demand 5, 6, 0, 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db_test_support.h"
#include "db_utils/timeseries_store.h"

namespace vt::test {
using namespace vt::db;

class DispatchNetworkTest : public ::testing::Test {
 public:
  static constexpr std::int64_t kHigh = 3;  // the "High" scenario

 protected:
  void SetUp() override {
    sql("DELETE FROM network_time_periods WHERE network_id = 1;"
        "INSERT INTO network_time_periods (network_id, timestamp, period_index) VALUES"
        " (1, '2030-01-01 00:00:00', 0), (1, '2030-07-01 12:00:00', 1),"
        " (1, '2031-01-01 00:00:00', 2), (1, '2031-07-01 12:00:00', 3);"
        "INSERT INTO carriers (id, network_id, name, nice_name, color) VALUES"
        " (1, 1, 'wind', 'Wind', NULL), (2, 1, 'gas', NULL, '#aa0000'), (3, 1, 'solar', 'Solar', '#ffcc00');"
        "INSERT INTO networks (name, time_start, time_end, time_interval) VALUES"
        " ('Other', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 'PT1H');"
        "INSERT INTO carriers (id, network_id, name) VALUES (4, 2, 'gas');"
        "INSERT INTO scenarios (network_id, name) VALUES (1, 'High');"
        "INSERT INTO components (id, network_id, component_type, name, carrier_id) VALUES"
        " (1, 1, 'GENERATOR', 'g_gas', 2), (2, 1, 'GENERATOR', 'g_wind', 1),"
        " (3, 1, 'STORAGE_UNIT', 'battery', 2), (4, 1, 'STORE', 'tank', 1),"
        " (5, 1, 'GENERATOR', 'g_none', NULL), (6, 1, 'GENERATOR', 'g_foreign', 4),"
        " (7, 1, 'UNMET_LOAD', 'unmet', 1), (8, 1, 'LOAD', 'l_wind', 1), (9, 1, 'LOAD', 'l_none', NULL),"
        " (10, 1, 'BUS', 'b', 2), (11, 1, 'GENERATOR', 'g_static', 1);"
        // Written by another program, which did not keep "p" a timeseries.
        "DROP TRIGGER validate_storage_type_insert;"
        "INSERT INTO component_attributes (component_id, attribute_name, scenario_id, storage_type, static_value,"
        " data_type) VALUES (11, 'p', 1, 'static', '7.0', 'float')");
    auto db = open_existing(path);
    const std::pair<std::int64_t, std::vector<std::pair<std::int32_t, double>>> series[] = {
        {1, {{0, 8}, {1, 1}, {2, 2}, {3, 3}, {99, 1000}}},
        {2, {{0, 5}, {2, 4}}},
        {3, {{0, -5}, {1, 2}}},
        {4, {{1, -1.5}}},
        {5, {{0, 100}}},
        {6, {{0, 100}}},
        {7, {{1, -2}, {3, 0}}},
        {8, {{0, -4}, {1, 6}}},
        {9, {{0, 1}}},
        {10, {{0, 50}}},
    };
    for (const auto& [component, points] : series) store_p(db, component, points, std::nullopt);
    store_p(db, 1, {{0, 1.25}}, kHigh);
  }

  void store_p(sqlite::Connection& db, std::int64_t component, const std::vector<std::pair<std::int32_t, double>>& points,
               std::optional<std::int64_t> scenario) {
    std::vector<TimeseriesPoint> series;
    for (auto [index, value] : points) series.push_back(TimeseriesPoint{0, value, index});
    auto stored = store_timeseries_attribute(db, component, "p", series, scenario);
    ASSERT_TRUE(stored.ok()) << std::string(stored.error());
  }

  // Runs a script on the file; fails the test when the engine refuses it.
  void sql(const std::string& script) {
    auto db = open_existing(path);
    ASSERT_EQ(outcome(db, script), "ok") << script;
  }

  TempHome home;
  std::string path = create_test_database(home.path(), day_config(false));
};

}  // namespace vt::test
