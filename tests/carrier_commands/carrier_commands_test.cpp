// Carrier listing, creation, update, usage, deletion and validity, on a
// network file with the default carriers (AC 1, DC 2, heat 3, gas 4, coal 6,
// solar 8) and a few components inserted as rows.
#include "carrier_commands/carrier_commands.h"

#include <gtest/gtest.h>

#include "db_utils/network_file_fixture.h"
#include "foundation/json/json.h"

namespace vt {
using namespace vt::carrier_commands;
using namespace vt::db;
namespace {

using test::answer;

// Every test starts from the same rows: network 1 keeps its 17 default carriers and gains seven
// components, while network 2 owns a single carrier, id 18. The ids in the expectations build on
// this, so the next carrier inserted gets 19.
class CarrierCommandsTest : public test::NetworkFileTest {
 protected:
  // The carrier row refers to network 2 by number although the network insert names no id, so the
  // new network has to be the second one in the file. Adding a carrier or network here shifts the
  // ids that later tests spell out.
  void SetUp() override {
    // DC: two buses; heat: one bus; AC: two generators and a line; solar: only
    // the unmet-load companion of a bus.
    sql("INSERT INTO components (id, network_id, component_type, name, carrier_id, bus_id, bus0_id, bus1_id) VALUES"
        " (1, 1, 'BUS', 'b1', 2, NULL, NULL, NULL), (2, 1, 'BUS', 'b2', 2, NULL, NULL, NULL),"
        " (3, 1, 'BUS', 'b3', 3, NULL, NULL, NULL),"
        " (4, 1, 'GENERATOR', 'g1', 1, 1, NULL, NULL), (5, 1, 'GENERATOR', 'g2', 1, 2, NULL, NULL),"
        " (6, 1, 'LINE', 'l1', 1, NULL, 1, 2), (7, 1, 'UNMET_LOAD', 'unmet_load_b1', 8, 1, NULL, NULL);"
        // A second network with a carrier of its own (id 18).
        "INSERT INTO networks (name, time_start, time_end, time_interval) VALUES"
        " ('Other', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 'PT1H');"
        "INSERT INTO carriers (id, network_id, name) VALUES (18, 2, 'AC')");
  }
};

TEST_F(CarrierCommandsTest, UsageCountsWhatDeletionCounts) {
  // Both expectations are the text that answer() makes of a result: the JSON of the value on
  // success, the bare error message on failure. A deletion has no value to return, so its success
  // reads "null".
  struct Case {
    std::int64_t carrier_id;
    std::string usage;
    std::string deletion;
  };
  const Case cases[] = {
      {6,
       R"({"can_delete":true,"carrier_id":6,"carrier_name":"coal","message":"Carrier 'coal' can be safely deleted",)"
       R"("total_components":0,"usage_by_type":{}})",
       "null"},
      {3,
       R"({"can_delete":false,"carrier_id":3,"carrier_name":"heat","message":"Carrier 'heat' is used by 1 components",)"
       R"("total_components":1,"usage_by_type":{"BUS":1}})",
       "Cannot delete carrier: 1 components are still using this carrier. Please reassign or delete these components "
       "first."},
      {1,
       R"({"can_delete":false,"carrier_id":1,"carrier_name":"AC","message":"Carrier 'AC' is used by 3 components",)"
       R"("total_components":3,"usage_by_type":{"GENERATOR":2,"LINE":1}})",
       "Cannot delete carrier: 3 components are still using this carrier. Please reassign or delete these components "
       "first."},
      // Used only by an unmet-load companion: never reported as deletable.
      {8,
       R"({"can_delete":false,"carrier_id":8,"carrier_name":"solar","message":"Carrier 'solar' is used by 1 )"
       R"(components","total_components":1,"usage_by_type":{"UNMET_LOAD":1}})",
       "Cannot delete carrier: 1 components are still using this carrier. Please reassign or delete these components "
       "first."},
      {18, "Carrier not found: 18", "Carrier not found: 18"},  // another network's carrier
      {999, "Carrier not found: 999", "Carrier not found: 999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.carrier_id);
    EXPECT_EQ(answer(check_carrier_usage(path, 1, c.carrier_id)), c.usage);
    // Deletion has to come after the usage check of the same carrier: for coal it succeeds, and a
    // usage check made afterwards would answer "Carrier not found: 6".
    EXPECT_EQ(answer(delete_carrier({path, 1, c.carrier_id})), c.deletion);
  }
  // There were 18 rows before the loop. The five refused deletions must leave theirs in place,
  // including carrier 18, which was asked for through the wrong network.
  EXPECT_EQ(count("SELECT COUNT(*) FROM carriers"), 17);  // 16 + the other network's; coal is gone
  EXPECT_EQ(answer(delete_carrier({path, 1, 6})), "Carrier not found: 6");
}

TEST_F(CarrierCommandsTest, MissingTableStopsBeforeAnyCarrierStatement) {
  // With foreign keys enforced, SQLite's DROP TABLE first deletes the table's rows implicitly,
  // which runs into the components that refer to them. Enforcement is therefore switched off
  // before the drop.
  sql("PRAGMA foreign_keys = OFF; DROP TABLE carriers");
  // Shared by the four commands that look for the table before running a statement of their own.
  // The three further down have no such check, and each reports the missing table in its own way.
  const std::string missing = "Validation error: Required table 'carriers' not found in database";
  EXPECT_EQ(answer(list_carriers(path, 1)), missing);
  EXPECT_EQ(answer(check_carrier_usage(path, 1, 1)), missing);
  EXPECT_EQ(answer(delete_carrier({path, 1, 1})), missing);
  EXPECT_EQ(answer(create_carrier({{1, "x"}, path})), missing);
  // The validity check does not tell a failed lookup from an absent row: with the whole table gone
  // it still answers that the carrier was not found.
  EXPECT_EQ(answer(validate_bus_carrier(path, 1, 1)), "Carrier with ID 1 not found in network 1");
  EXPECT_EQ(answer(get_valid_bus_carriers(path, 1)),
            "Failed to prepare valid bus carriers query: no such table: carriers");
  EXPECT_EQ(answer(update_carrier({{1, "x"}, path})), "Failed to update carrier: no such table: carriers");
}

TEST_F(CarrierCommandsTest, ListingByNameWithNullsAndFloats) {
  // 9e999 is beyond the range of a double, so SQLite stores infinity. JSON has no number for that,
  // and Zeta's max_growth is expected as null, just like wind's real NULL.
  sql("INSERT INTO carriers (network_id, name, nice_name, color, co2_emissions, max_growth, max_relative_growth)"
      " VALUES (2, 'wind', NULL, NULL, 3, NULL, NULL), (2, 'Zeta', 'Z', '#000', 0.25, 9e999, 1.5)");
  // Names sort by byte value, so 'Z' comes before 'w' and the ids run 18, 20, 19; a sort that
  // ignored case would put wind before Zeta. AC's zeros are column defaults, since the fixture
  // gives that row only an id, a network and a name.
  EXPECT_EQ(answer(list_carriers(path, 2)),
            R"([{"id":18,"network_id":2,"name":"AC","nice_name":null,"color":null,"co2_emissions":0.0,)"
            R"("max_growth":null,"max_relative_growth":0.0},)"
            R"({"id":20,"network_id":2,"name":"Zeta","nice_name":"Z","color":"#000","co2_emissions":0.25,)"
            R"("max_growth":null,"max_relative_growth":1.5},)"
            R"({"id":19,"network_id":2,"name":"wind","nice_name":null,"color":null,"co2_emissions":3.0,)"
            R"("max_growth":null,"max_relative_growth":null}])");
  EXPECT_EQ(answer(list_carriers(path, 55)), "[]");
  // SQLite keeps text it can't convert even in a numeric column. One such row fails the whole
  // listing instead of being skipped; index 5 counts from zero, starting at id.
  sql("UPDATE carriers SET co2_emissions = 'lots' WHERE id = 19");
  EXPECT_EQ(answer(list_carriers(path, 2)),
            "Failed to collect carriers: Invalid column type Text at index: 5, name: co2_emissions");
}

TEST_F(CarrierCommandsTest, CreateStoresNullsAndKeepsNamesUniquePerNetwork) {
  EXPECT_EQ(answer(create_carrier({{1, "biogas"}, path})), "19");
  // Fields left out are written as explicit NULLs, which override column defaults such as the 0.0
  // seen in the listing test. quote() turns each NULL into the word NULL; without it, one NULL
  // would make the whole concatenation NULL.
  EXPECT_EQ(text("SELECT quote(nice_name) || quote(color) || quote(co2_emissions) || quote(max_growth) || "
                 "quote(max_relative_growth) FROM carriers WHERE id = 19"),
            "NULLNULLNULLNULLNULL");
  EXPECT_EQ(answer(create_carrier({{1, "biogas", "Bio", "#0f0", 0.1, 5.0, 0.5}, path})),
            "Failed to create carrier: UNIQUE constraint failed: carriers.network_id, carriers.name");
  // The same name is accepted in another network, because uniqueness covers the pair of network
  // and name. The id is 20, so the refused insert before it used none up.
  EXPECT_EQ(answer(create_carrier({{2, "biogas", "Bio", "#0f0", 0.1, 5.0, 0.5}, path})), "20");
  // An unknown network is caught by the foreign key alone, so this message depends on the
  // command's connection enforcing foreign keys.
  EXPECT_EQ(answer(create_carrier({{404, "biogas"}, path})), "Failed to create carrier: FOREIGN KEY constraint failed");
}

TEST_F(CarrierCommandsTest, UpdateChangesOnlyTheGivenFields) {
  // An old, fixed timestamp makes the change visible even if the update runs within the same
  // second as the row's creation.
  sql("UPDATE carriers SET updated_at = '2000-01-01 00:00:00' WHERE id = 4");
  UpdateCarrierRequest change{{4}, path};
  change.name = "natural gas";
  change.color = "#123456";
  EXPECT_EQ(answer(update_carrier(change)), "null");
  // nice_name and co2_emissions were not set in the request and keep their stored values; only
  // name and color differ.
  EXPECT_EQ(text("SELECT name || '|' || nice_name || '|' || color || '|' || co2_emissions FROM carriers WHERE id = 4"),
            "natural gas|Natural Gas|#123456|0.2");
  EXPECT_NE(text("SELECT updated_at FROM carriers WHERE id = 4"), "2000-01-01 00:00:00");

  struct Case {
    std::string name;
    UpdateCarrierRequest request;
    std::string answer;
  };
  UpdateCarrierRequest taken{{4}, path};
  taken.name = "AC";
  UpdateCarrierRequest unknown{{999}, path};
  // One field has to be set here, otherwise the request would stop at "No fields provided to
  // update" and never reach the unknown id.
  unknown.co2_emissions = 1.0;
  const Case cases[] = {
      {"nothing given", {{4}, path}, "No fields provided to update"},
      {"nothing given, unknown id", {{999}, path}, "No fields provided to update"},
      {"name taken in the network", taken, "Failed to update carrier: UNIQUE constraint failed: carriers.network_id, "
                                           "carriers.name"},
      {"carrier that does not exist", unknown, "null"},
  };
  // updated_at is part of the snapshot so that a refused update that still touched the timestamp
  // would show. The unknown id also has to leave everything unchanged: its update matches no row,
  // yet it answers "null" like a success.
  const std::string carriers_before = text("SELECT group_concat(id || name || updated_at) FROM carriers");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(update_carrier(c.request)), c.answer);
  }
  EXPECT_EQ(text("SELECT group_concat(id || name || updated_at) FROM carriers"), carriers_before);
  // rfind with position 0 tests for a prefix, leaving the rest of the message open. The request
  // sets no field, yet the connection error is what comes back, so the file is opened before the
  // fields are checked.
  EXPECT_EQ(answer(update_carrier({{4}, file("none.db")})).rfind("Database connection failed: ", 0), 0u);
}

TEST_F(CarrierCommandsTest, ValidityForBusesAndLines) {
  // Carrier names are compared with case: 'ac' can stand beside 'AC' in the same network, and
  // neither 'ac' nor 'Heat' counts as an allowed carrier.
  sql("INSERT INTO carriers (id, network_id, name) VALUES (30, 1, 'ac'), (31, 1, 'Heat')");
  // A carrier of the wrong kind is a successful answer with is_valid false; only a carrier that
  // the network does not have, such as 18, gives an error.
  struct Case {
    std::int64_t carrier_id;
    std::string bus;
    std::string line;
  };
  const Case cases[] = {
      {4, R"({"carrier_name":"gas","is_valid":true,"message":"Carrier 'gas' is valid for buses"})",
       R"({"carrier_name":"gas","is_valid":false,"message":"Carrier 'gas' is not valid for lines. Lines can only use )"
       R"(AC carriers"})"},
      {1, R"({"carrier_name":"AC","is_valid":true,"message":"Carrier 'AC' is valid for buses"})",
       R"({"carrier_name":"AC","is_valid":true,"message":"Carrier 'AC' is valid for lines"})"},
      {30,
       R"({"carrier_name":"ac","is_valid":false,"message":"Carrier 'ac' is not valid for buses. Buses can only use )"
       R"(AC, DC, heat, or gas carriers"})",
       R"({"carrier_name":"ac","is_valid":false,"message":"Carrier 'ac' is not valid for lines. Lines can only use )"
       R"(AC carriers"})"},
      {31,
       R"({"carrier_name":"Heat","is_valid":false,"message":"Carrier 'Heat' is not valid for buses. Buses can only )"
       R"(use AC, DC, heat, or gas carriers"})",
       R"({"carrier_name":"Heat","is_valid":false,"message":"Carrier 'Heat' is not valid for lines. Lines can only )"
       R"(use AC carriers"})"},
      {18, "Carrier with ID 18 not found in network 1", "Carrier with ID 18 not found in network 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.carrier_id);
    EXPECT_EQ(answer(validate_bus_carrier(path, 1, c.carrier_id)), c.bus);
    EXPECT_EQ(answer(validate_line_carrier(path, 1, c.carrier_id)), c.line);
  }
}

TEST_F(CarrierCommandsTest, ValidCarrierListings) {
  sql("INSERT INTO carriers (network_id, name) VALUES (2, 'gas'), (2, 'wind'), (2, 'heat'), (2, 'DC'), (2, 'Gas')");
  // Dereferences the result without a check, so it is meant for listings that succeed. Each name
  // is followed by a space, the last one too.
  auto names = [](const Result<std::vector<Carrier>>& carriers) {
    std::string out;
    for (const auto& c : *carriers) out += c.name + " ";
    return out;
  };
  // The allowed carriers come in a fixed order, AC, DC, heat, gas, which is neither alphabetical
  // nor the order of insertion. 'wind' and the capitalised 'Gas' are left out.
  EXPECT_EQ(names(get_valid_bus_carriers(path, 2)), "AC DC heat gas ");
  EXPECT_EQ(names(get_valid_line_carriers(path, 2)), "AC ");
  // Without its own AC, network 2 gets an empty list: network 1's AC is not offered in its place,
  // and having no valid carrier is not an error.
  sql("DELETE FROM carriers WHERE id = 18");
  EXPECT_EQ(answer(get_valid_line_carriers(path, 2)), "[]");
  EXPECT_EQ(answer(get_valid_bus_carriers(path, 77)), "[]");
  EXPECT_EQ(answer(get_valid_line_carriers(path, 1)),
            R"([{"id":1,"network_id":1,"name":"AC","nice_name":"AC","color":"#3498db","co2_emissions":0.0,)"
            R"("max_growth":null,"max_relative_growth":0.0}])");
}

TEST(CarrierSchema, DescribesTheSixFields) {
  // The raw strings need the delimiter j because the first description ends in a parenthesis
  // followed by a quote, which would close a plain raw string early. Fields without a unit leave
  // the key out instead of giving null, and name alone is required.
  EXPECT_EQ(
      json::to_json(get_carrier_schema()),
      R"j([{"accessorKey":"name","dataType":"string","description":"Carrier name (unique identifier)",)j"
      R"j("header":"Name","isInput":true,"isRequired":true},)j"
      R"j({"accessorKey":"nice_name","dataType":"string","description":"Human-readable name for the carrier",)j"
      R"j("header":"Display Name","isInput":true,"isRequired":false},)j"
      R"j({"accessorKey":"color","dataType":"string","description":"Color for plotting and visualization",)j"
      R"j("header":"Color","isInput":true,"isRequired":false},)j"
      R"j({"accessorKey":"co2_emissions","dataType":"float","description":"CO₂ emissions in tonnes per MWh",)j"
      R"j("header":"CO₂ Emissions","isInput":true,"isRequired":false,"unit":"t/MWh"},)j"
      R"j({"accessorKey":"max_growth","dataType":"float",)j"
      R"j("description":"Maximum new installed capacity per investment period","header":"Max Growth",)j"
      R"j("isInput":true,"isRequired":false,"unit":"MW"},)j"
      R"j({"accessorKey":"max_relative_growth","dataType":"float",)j"
      R"j("description":"Maximum capacity ratio for new installed capacity","header":"Max Relative Growth",)j"
      R"j("isInput":true,"isRequired":false,"unit":"MW"}])j");
}

}  // namespace
}  // namespace vt
