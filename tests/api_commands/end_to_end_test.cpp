// The network, note, carrier, scenario, result and GeoJSON commands through
// `voltaryne invoke`: the real dispatcher, argument keys and answer texts.
#include <fstream>

#include <gtest/gtest.h>

#include "db_utils/network_file_fixture.h"
#include "support/text.h"

namespace vt {
using namespace vt::db;
namespace {


// Drives one network file through a fixed sequence of commands, each by way of
// test::expect_invoke, and compares exit code and answer text. The commands share nothing but that
// file and its folder, so a row sees what the rows before it wrote: created ids, renamed networks,
// a changed master scenario. Rows therefore form one story and cannot be reordered or removed
// without adjusting the expected answers after them. A last call outside the table looks at
// standard error instead of the answer.
class EndToEndTest : public test::NetworkFileTest {};

// Created ids are what ties the rows together. create_network answers 2, create_carrier answers 18
// and create_scenario answers 3, and later rows name those numbers. Scenario 3 is created as
// master, so scenario 1 is then read with is_master false, deleting 3 is refused and deleting 1
// succeeds. The final two rows delete the same GeoJSON entry twice to show that the second attempt
// is an error, not a silent success.
TEST_F(EndToEndTest, EveryCommandAnswersThroughInvoke) {
  // The import row reads this file, and get_geojson_data later expects exactly this text back as
  // one JSON string with its quotes escaped. Changing the text here means changing that row too.
  std::ofstream(file("layer.geojson")) << R"({"type":"FeatureCollection","features":[]})";
  // The result belongs to scenario 1, which the table deletes before it asks for results. The
  // later reads of year 2030 and of the year listing therefore expect null and an empty list
  // although a row was stored here.
  sql("INSERT INTO network_solve_results_by_year (network_id, scenario_id, year, results_json, created_at)"
      " VALUES (1, 1, 2030, '{}', '2024-05-01 12:00:00')");
  // One command with the outcome it must have. Results and error texts are both compared as JSON,
  // so an expected error keeps its surrounding quotes.
  struct Case {
    std::string command;
    std::string args;  // DB and DIR stand for the file and its folder
    // 0 when the command answers a result, 1 when it answers an error text. A negative finding is
    // still a result: validate_network_database on a file that does not exist answers false with
    // 0, while leaving out its path key gives 1.
    int exit_code;
    std::string out;  // a trailing "..." compares the beginning only
  };
  // Updates and deletes differ on an unknown id: update_carrier with carrier 99 answers null,
  // while delete_geojson_entry for a missing entry is an error. Numbers are checked against the
  // width the command declares, so network_id 7.5 is refused as not an i64 and year 2147483648,
  // one more than the largest i32, is refused before results are looked up.
  const Case cases[] = {
      {"validate_database", R"({"dbPath":"DB"})", 0, "true"},
      {"validate_network_database", R"({"path":"DIR/none.db"})", 0, "false"},
      {"validate_network_database", R"({"dbPath":"DB"})", 1,
       R"("invalid args `path` for command `validate_network_database`: command validate_network_database missing )"
       R"(required key path")"},
      {"create_network", R"({"request":{"db_path":"DB","name":"Second","start_time":"2024-01-01 00:00:00",)"
                         R"("end_time":"2024-01-02 00:00:00","time_resolution":"PT1H"}})",
       0, "2"},
      {"update_network_name", R"({"dbPath":"DB","networkId":2,"newName":"  Renamed "})", 0, "null"},
      {"list_networks", R"({"request":["DB"]})", 0, R"([{"id":...)"},
      {"get_network_info", R"({"request":{"db_path":"DB","network_id":2}})", 0, R"({"id":2,"name":"Renamed",...)"},
      {"get_network_info", R"({"request":{"db_path":"DB","network_id":7.5}})", 1,
       R"("invalid args `request` for command `get_network_info`: invalid type: floating point `7.5`, expected i64")"},
      {"get_network_time_periods", R"({"request":{"db_path":"DB","network_id":1}})", 0,
       R"([{"timestamp":1704067200,"period_index":0,"formatted_time":"2024-01-01 00:00:00"},...)"},
      {"validate_timeseries_alignment",
       R"({"request":{"db_path":"DB","network_id":2,"timeseries":[[0,1,0],{"timestamp":0,"value":2,"period_index":4}]}})",
       0, R"({"is_valid":false,"missing_periods":[],"extra_periods":[0,4],"total_network_periods":0,)"
          R"("provided_periods":2})"},
      {"save_network_note", R"({"dbPath":"DB","networkId":1,"title":"To do","content":"Check loads","noteType":"todo"})",
       0, "null"},
      {"get_network_notes", R"({"dbPath":"DB","networkId":1})", 0, R"([{"content":"Check loads","created_at":...)"},
      {"list_carriers", R"({"dbPath":"DB","networkId":1})", 0,
       R"([{"id":1,"network_id":1,"name":"AC","nice_name":"AC","color":"#3498db","co2_emissions":0.0,...)"},
      {"create_carrier", R"({"request":{"db_path":"DB","network_id":1,"name":"biogas","co2_emissions":1}})", 0, "18"},
      {"create_carrier", R"({"request":{"db_path":"DB","network_id":1,"name":null}})", 1,
       R"("invalid args `request` for command `create_carrier`: invalid type: null, expected a string")"},
      {"update_carrier", R"({"request":{"db_path":"DB","carrier_id":18,"nice_name":"Biogas"}})", 0, "null"},
      {"update_carrier", R"({"request":{"db_path":"DB","carrier_id":99,"nice_name":"Biogas"}})", 0, "null"},
      {"check_carrier_usage", R"({"dbPath":"DB","networkId":1,"carrierId":18})", 0,
       R"({"can_delete":true,"carrier_id":18,"carrier_name":"biogas","message":"Carrier 'biogas' can be safely )"
       R"(deleted","total_components":0,"usage_by_type":{}})"},
      {"delete_carrier", R"({"request":{"db_path":"DB","network_id":1,"carrier_id":18}})", 0, "null"},
      {"validate_bus_carrier", R"({"dbPath":"DB","networkId":1,"carrierId":3})", 0,
       R"({"carrier_name":"heat","is_valid":true,"message":"Carrier 'heat' is valid for buses"})"},
      {"validate_line_carrier", R"({"dbPath":"DB","networkId":2,"carrierId":3})", 1,
       R"("Carrier with ID 3 not found in network 2")"},
      {"get_valid_bus_carriers", R"({"dbPath":"DB","networkId":2})", 0, "[]"},
      {"get_valid_line_carriers", R"({"dbPath":"DB","networkId":1})", 0, R"([{"id":1,...)"},
      {"get_carrier_schema", "{}", 0, R"([{"accessorKey":"name","dataType":"string",...)"},
      {"create_scenario", R"({"dbPath":"DB","networkId":1,"name":"High","isMaster":true})", 0, "3"},
      {"get_master_scenario", R"({"dbPath":"DB","networkId":1})", 0,
       R"({"id":3,"network_id":1,"name":"High","description":null,"is_master":true,...)"},
      {"list_scenarios", R"({"dbPath":"DB","networkId":2})", 0, R"([{"id":2,"network_id":2,"name":"Main",...)"},
      {"update_scenario", R"({"dbPath":"DB","scenarioId":1,"description":"Base case"})", 0, "null"},
      {"get_scenario", R"({"dbPath":"DB","scenarioId":1})", 0,
       R"({"id":1,"network_id":1,"name":"Main","description":"Base case","is_master":false,...)"},
      {"delete_scenario", R"({"dbPath":"DB","scenarioId":3})", 1, R"("Validation error: Cannot delete master scenario")"},
      {"delete_scenario", R"({"dbPath":"DB","scenarioId":1})", 0, "null"},
      {"get_solve_results", R"({"dbPath":"DB","networkId":1})", 0, "null"},
      {"get_solve_results_for_year", R"({"dbPath":"DB","networkId":1,"year":2030})", 0, "null"},
      {"get_solve_results_by_year", R"({"dbPath":"DB","networkId":1,"scenarioId":null})", 0, "[]"},
      {"get_solve_results_for_year", R"({"dbPath":"DB","networkId":1,"year":2147483648})", 1,
       R"("invalid args `year` for command `get_solve_results_for_year`: invalid value: integer `2147483648`, )"
       R"(expected i32")"},
      {"get_optimization_results", R"({"dbPath":"DB","networkId":1})", 1,
       R"("Failed to prepare optimization results query: no such table: optimization_results")"},
      {"import_geojson_file",
       R"({"dbPath":"DB","networkId":1,"geojsonPath":"DIR/layer.geojson","name":"Zones","description":"Zones"})", 0,
       "1"},
      {"list_geojson_entries", R"({"dbPath":"DB","networkId":1})", 0,
       R"([{"id":1,"name":"Zones","description":"Zones","created_at":...)"},
      {"get_geojson_data", R"({"dbPath":"DB","entryId":1})", 0,
       R"("{\"type\":\"FeatureCollection\",\"features\":[]}")"},
      {"delete_geojson_entry", R"({"dbPath":"DB","entryId":1})", 0, "null"},
      {"delete_geojson_entry", R"({"dbPath":"DB","entryId":1})", 1, R"("GeoJSON entry not found")"},
  };
  // Runs strictly in table order, since the file is not reset between rows.
  for (const auto& c : cases) {
    // The rows hold placeholders because the folder and file path are known only once the fixture
    // exists. Only the arguments are filled in here, so an expected answer in this table cannot
    // mention DB or DIR.
    const std::string args = test::fill(c.args, {{"DIR", home.path().string()}, {"DB", path}});
    // Names the row in a failure message. A failed row does not end the loop, so when several rows
    // fail the first one is the place to start: the others may only be missing what it should have
    // written.
    SCOPED_TRACE(c.command + " " + args);
    // Compares both the exit code and the answer, with the "..." rule of the table applied to the
    // latter.
    test::expect_invoke(home, c.command, args, c.exit_code, c.out);
  }
  // The year listing's progress lines stay off the answer's line.
  auto listing = test::invoke(home, "get_solve_results_by_year", R"({"dbPath":")" + path + R"(","networkId":1})");
  // The count of 0 agrees with the empty list the same command answered in the table, and holds
  // only because this call comes after the table's deletion of scenario 1.
  EXPECT_NE(listing.err.find("✅ [NATIVE] Found 0 year-based results"), std::string::npos);
}

}  // namespace
}  // namespace vt
