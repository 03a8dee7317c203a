// The dispatch chart commands and the component carrier colours: the JSON
// the page receives (keys sorted, non-finite numbers as null), the error
// texts, and the three commands through `voltaryne invoke`.
#include "carrier_commands/dispatch_commands.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "db_utils/dispatch_fixture.h"
#include "db_utils/network_file_fixture.h"
#include "support/text.h"

namespace vt {
using namespace vt::carrier_commands;
using namespace vt::db;
namespace {

using test::answer;
using test::replace_all;

// Compares, as exact text, what the dispatch chart commands and the component colour command
// return on success and on failure. The tests call the command functions directly and pass the
// result to answer, which yields the JSON or the error text, so one string comparison covers both
// outcomes; the last test sends the same commands through invoke with JSON arguments. The dispatch
// tests work on a solved network from their fixture, the colour tests on components they seed
// beside the default carriers. Some tests damage the file with SQL, so the order of steps within
// them matters.
class DispatchCommandsTest : public test::DispatchNetworkTest {
 protected:
  // Names a file in the test's own directory. The tests here create no none.db, so asking for it
  // gives the failure of a missing database.
  std::string file(const std::string& name) const { return (home.path() / name).string(); }
};

// Carriers come sorted by name, so their ids run 2, 3, 1. Period 2 has no Unmet Load key while
// period 3 has one with 0.0: a missing key and a zero are different answers. Timestamps are Unix
// seconds in UTC: 1924992000 is the start of 2031, and 181.5 days of 86400 seconds later is
// 1940673600, noon on 1 July.
TEST_F(DispatchCommandsTest, ChartDataOfOneYear) {
  EXPECT_EQ(answer(get_carrier_dispatch_data_by_year(path, 1, 2031, std::nullopt)),
            R"({"carriers":[{"color":"#aa0000","id":2,"name":"gas","nice_name":null},)"
            R"({"color":"#ffcc00","id":3,"name":"solar","nice_name":"Solar"},)"
            R"({"color":null,"id":1,"name":"wind","nice_name":"Wind"}],)"
            R"("dispatch_points":[{"carrier_values":{"gas":2.0,"solar":0.0,"wind":4.0},)"
            R"("formatted_time":"2031-01-01 00:00:00","period_index":2,"timestamp":1924992000},)"
            R"({"carrier_values":{"Unmet Load":0.0,"gas":3.0,"solar":0.0,"wind":0.0},)"
            R"("formatted_time":"2031-07-01 12:00:00","period_index":3,"timestamp":1940673600}],)"
            R"("load_demand":{"2":0.0,"3":0.0}})");
}

TEST_F(DispatchCommandsTest, AnswersAndFailures) {
  struct Case {
    std::string name;
    // Holds a finished result: the commands run while the array of cases is built, before the SQL
    // further down damages the file.
    Result<CarrierDispatchData> result;
    std::string answer;  // a trailing "..." compares the beginning only
  };
  // A year that matches no period still returns the network's carriers, with empty points and
  // demand. A network that does not exist has an empty carrier list as well, and neither is an
  // error.
  const std::string carriers_only =
      R"({"carriers":[{"color":"#aa0000","id":2,"name":"gas","nice_name":null},{"color":"#ffcc00","id":3,)"
      R"("name":"solar","nice_name":"Solar"},{"color":null,"id":1,"name":"wind","nice_name":"Wind"}],)"
      R"("dispatch_points":[],"load_demand":{}})";
  const Case cases[] = {
      {"all periods", get_carrier_dispatch_data_all_periods(path, 1, std::nullopt),
       R"({"carriers":[{"color":"#aa0000",...)"},
      {"year without periods", get_carrier_dispatch_data_by_year(path, 1, 2029, std::nullopt), carriers_only},
      {"network that does not exist", get_carrier_dispatch_data_all_periods(path, 9, std::nullopt),
       R"({"carriers":[],"dispatch_points":[],"load_demand":{}})"},
      {"missing file", get_carrier_dispatch_data_by_year(file("none.db"), 1, 2030, std::nullopt),
       "Failed to open database: Database connection failed: Failed to open database at " + file("none.db") + ": ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = answer(c.result);
    auto [compared_got, expected] = test::compared(got, c.answer);
    // The message prints the uncut answer, because for an expectation ending in dots the compared
    // text covers just the beginning.
    EXPECT_EQ(compared_got, expected) << got;
  }

  // The blob holds two bytes, which is where the 2 in the error comes from. The error also names
  // the component and the attribute, so the bad series can be found in the file.
  sql("UPDATE component_attributes SET timeseries_data = x'0102' WHERE component_id = 8");
  EXPECT_EQ(answer(get_carrier_dispatch_data_all_periods(path, 1, std::nullopt)),
            "Failed to get carrier dispatch data: Timeseries serialization error: Failed to create Parquet reader: 2 "
            "bytes are too few for a Parquet file (component 8, attribute 'p')");
  // This has to come last, since later dispatch reads would fail on the missing table. The broken
  // series of component 8 is still in place, yet the table is what gets reported, so periods are
  // read before series.
  sql("DROP TABLE network_time_periods");
  EXPECT_EQ(answer(get_carrier_dispatch_data_by_year(path, 1, 2030, std::nullopt)),
            "Failed to get carrier dispatch data: SQL error: no such table: network_time_periods");
}

// Twelve periods are needed because text order departs from numeric order once an index has two
// digits: "10" and "11" come before "2".
TEST_F(DispatchCommandsTest, LoadDemandKeysSortAsText) {
  std::string periods;
  for (int i = 0; i < 12; ++i)
    periods += fmt::format("{}(1, '2030-01-01 {:02}:00:00', {})", i == 0 ? "" : ", ", i, i);
  // The old periods go first, so that indexes 0 to 11 occur once. Index 1 now stands for 01:00 on
  // 1 January instead of noon on 1 July, but its demand stays 6.0, because series values are
  // matched by period index and not by time.
  sql("DELETE FROM network_time_periods; INSERT INTO network_time_periods (network_id, timestamp, period_index) VALUES " +
      periods);
  const std::string got = answer(get_carrier_dispatch_data_by_year(path, 1, 2030, std::nullopt));
  EXPECT_TRUE(got.ends_with(R"("load_demand":{"0":5.0,"1":6.0,"10":0.0,"11":0.0,"2":0.0,"3":0.0,"4":0.0,"5":0.0,)"
                            R"("6":0.0,"7":0.0,"8":0.0,"9":0.0}})"))
      << got;
}

// JSON has no notation for infinity or NaN, so both must leave as null. The table is built by hand
// and needs no database.
TEST(DispatchRecords, NonFiniteValuesAreNullAndLoadKeysText) {
  CarrierDispatchTable table;
  // The network id 1 and the 0.5 must not reach the page: the expected carrier has just color, id,
  // name and nice_name.
  table.carriers.push_back(Carrier{5, 1, "wind", std::nullopt, std::nullopt, 0.5, std::nullopt, std::nullopt});
  // period_index is not assigned below, so the expected 0 is its default.
  DispatchPoint point;
  point.carrier_values.entries = {
      {"Unmet Load", 0.0}, {"gas", std::numeric_limits<double>::infinity()}, {"oil", std::nan("")}, {"wind", 12.5}};
  point.formatted_time = "2030-01-01 00:00:00";
  point.timestamp = 1893456000;
  table.dispatch_points.push_back(point);
  // The negative index shows that a key keeps its sign. As text "-1" sorts before "0", because the
  // minus sign precedes the digits.
  table.load_demand = {{0, std::nan("")}, {-1, 2.5}};
  EXPECT_EQ(json::to_json(carrier_dispatch_data(std::move(table))),
            R"({"carriers":[{"color":null,"id":5,"name":"wind","nice_name":null}],)"
            R"("dispatch_points":[{"carrier_values":{"Unmet Load":0.0,"gas":null,"oil":null,"wind":12.5},)"
            R"("formatted_time":"2030-01-01 00:00:00","period_index":0,"timestamp":1893456000}],)"
            R"("load_demand":{"-1":2.5,"0":null}})");
}

class CarrierColorsTest : public test::NetworkFileTest {
 protected:
  // Order matters: carrier 20 exists before 'town' refers to it, and 'Other' before component 5,
  // whose network_id of 2 relies on the new network receiving that id.
  void SetUp() override {
    // The default carriers (AC 1 "#3498db", gas 4) and one without a colour.
    sql("INSERT INTO carriers (id, network_id, name, color) VALUES (20, 1, 'plain', NULL);"
        "INSERT INTO components (id, network_id, component_type, name, carrier_id, bus_id) VALUES"
        " (1, 1, 'BUS', 'north', 1, NULL), (2, 1, 'GENERATOR', 'ccgt', 4, 1), (3, 1, 'CONSTRAINT', 'cap', NULL, NULL),"
        " (4, 1, 'LOAD', 'town', 20, 1);"
        "INSERT INTO networks (name, time_start, time_end, time_interval) VALUES"
        " ('Other', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 'PT1H');"
        "INSERT INTO components (id, network_id, component_type, name) VALUES (5, 2, 'GENERATOR', 'elsewhere')");
  }
  std::string colors(std::int64_t network_id, std::vector<std::string> attributes = {}) {
    return answer(get_components_with_carrier_colors({path, network_id, std::move(attributes)}));
  }
};

// Component 3 has no carrier and still appears, with null for the carrier's id, name and colour; a
// join that dropped unmatched rows would lose it. Component 4 has a carrier without a colour, so
// just the colour is null.
TEST_F(CarrierColorsTest, ComponentsByIdWithTheirCarrier) {
  const std::string network_1 =
      R"([{"carrier_color":"#3498db","carrier_id":1,"carrier_name":"AC","component_type":"BUS","id":1,"name":"north"},)"
      R"({"carrier_color":"#4169E1","carrier_id":4,"carrier_name":"gas","component_type":"GENERATOR","id":2,)"
      R"("name":"ccgt"},)"
      R"({"carrier_color":null,"carrier_id":null,"carrier_name":null,"component_type":"CONSTRAINT","id":3,)"
      R"("name":"cap"},)"
      R"({"carrier_color":null,"carrier_id":20,"carrier_name":"plain","component_type":"LOAD","id":4,"name":"town"}])";
  EXPECT_EQ(colors(1), network_1);
  EXPECT_EQ(colors(1, {"p_nom"}), network_1) << "the attribute list changes nothing";
  EXPECT_EQ(colors(2), R"([{"carrier_color":null,"carrier_id":null,"carrier_name":null,"component_type":"GENERATOR",)"
                       R"("id":5,"name":"elsewhere"}])");
  // An unknown network gives an empty list, not an error.
  EXPECT_EQ(colors(77), "[]");
}

TEST_F(CarrierColorsTest, FailuresNameTheStep) {
  struct Case {
    std::string name;
    std::string setup;
    std::string answer;
  };
  // The setups add up, as nothing restores the file between cases. After the second one the name
  // of component 2 is still unreadable, but component 1 is read first and uses carrier 1, so that
  // colour is reported. The view goes before the column because SQLite refuses to drop a column
  // that a view uses. Foreign keys are switched off because components still refer to the carriers
  // table being dropped.
  const Case cases[] = {
      {"unreadable name", "UPDATE components SET name = x'00' WHERE id = 2",
       "Failed to collect components with carriers: Invalid column type Blob at index: 1, name: name"},
      {"carrier colour of another kind", "UPDATE carriers SET color = x'00' WHERE id = 1",
       "Failed to collect components with carriers: Invalid column type Blob at index: 4, name: color"},
      {"carrier table without colours", "DROP VIEW network_analysis_summary; ALTER TABLE carriers DROP COLUMN color",
       "Failed to prepare components with carriers query: no such column: carr.color"},
      {"no carrier table", "PRAGMA foreign_keys = OFF; DROP TABLE carriers",
       "Validation error: Required table 'carriers' not found in database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql(c.setup);
    EXPECT_EQ(colors(1), c.answer);
  }
  // rfind from position 0 returns 0 just when the text begins with the prefix. Unlike the dispatch
  // commands, this one puts no "Failed to open database: " before the connection error.
  EXPECT_EQ(answer(get_components_with_carrier_colors({file("none.db"), 1, {}})).rfind("Database connection failed: ", 0),
            0u);
}

TEST_F(DispatchCommandsTest, ThroughInvoke) {
  struct Case {
    std::string command;
    std::string args;  // DB stands for the file
    // 0 goes with an answer, 1 with an error, which is printed as a quoted JSON string.
    int exit_code;
    std::string out;  // a trailing "..." compares the beginning only
  };
  // The dispatch commands take camelCase keys at the top level, the colour command snake_case keys
  // inside request. scenarioId may be absent or null, while year is required. 203 is a valid i32
  // that matches no year, so the call succeeds; 2147483648 is one above the largest i32 and is
  // refused as an argument. DB/none.db lies below a file instead of a directory, so it cannot be
  // opened.
  const Case cases[] = {
      {"get_carrier_dispatch_data_all_periods", R"({"dbPath":"DB","networkId":1})", 0,
       R"({"carriers":[{"color":"#aa0000","id":2,"name":"gas","nice_name":null},...)"},
      {"get_carrier_dispatch_data_by_year", R"({"dbPath":"DB","networkId":1,"year":2030,"scenarioId":3})", 0,
       R"({"carriers":[{"color":"#aa0000","id":2,"name":"gas","nice_name":null},)"
       R"({"color":"#ffcc00","id":3,"name":"solar","nice_name":"Solar"},)"
       R"({"color":null,"id":1,"name":"wind","nice_name":"Wind"}],)"
       R"("dispatch_points":[{"carrier_values":{"gas":1.25,"solar":0.0,"wind":0.0},)"
       R"("formatted_time":"2030-01-01 00:00:00","period_index":0,"timestamp":1893456000},)"
       R"({"carrier_values":{"gas":0.0,"solar":0.0,"wind":0.0},)"
       R"("formatted_time":"2030-07-01 12:00:00","period_index":1,"timestamp":1909137600}],)"
       R"("load_demand":{"0":0.0,"1":0.0}})"},
      {"get_carrier_dispatch_data_by_year", R"({"dbPath":"DB","networkId":1,"year":203,"scenarioId":null})", 0,
       R"({"carriers":[...)"},
      {"get_carrier_dispatch_data_by_year", R"({"dbPath":"DB","networkId":1})", 1,
       R"("invalid args `year` for command `get_carrier_dispatch_data_by_year`: command )"
       R"(get_carrier_dispatch_data_by_year missing required key year")"},
      {"get_carrier_dispatch_data_by_year", R"({"dbPath":"DB","networkId":1,"year":2147483648})", 1,
       R"("invalid args `year` for command `get_carrier_dispatch_data_by_year`: invalid value: integer )"
       R"(`2147483648`, expected i32")"},
      {"get_carrier_dispatch_data_all_periods", R"({"dbPath":"DB/none.db","networkId":1})", 1,
       R"("Failed to open database: Database connection failed: Failed to open database at DB/none.db: ...)"},
      {"get_components_with_carrier_colors", R"({"request":{"db_path":"DB","network_id":1,"attributes":[]}})", 0,
       R"([{"carrier_color":"#aa0000","carrier_id":2,"carrier_name":"gas","component_type":"GENERATOR","id":1,)"
       R"("name":"g_gas"},...)"},
      {"get_components_with_carrier_colors", R"({"request":{"db_path":"DB","network_id":1}})", 1,
       R"("invalid args `request` for command `get_components_with_carrier_colors`: missing field `attributes`")"},
  };
  for (const auto& c : cases) {
    // The path goes into the arguments and the expected text alike, since the open error quotes
    // it. The placeholder is upper case, so the keys dbPath and db_path stay intact.
    const std::string args = replace_all(c.args, "DB", path);
    SCOPED_TRACE(c.command + " " + args);
    test::expect_invoke(home, c.command, args, c.exit_code, replace_all(c.out, "DB", path));
  }
}

}  // namespace
}  // namespace vt
