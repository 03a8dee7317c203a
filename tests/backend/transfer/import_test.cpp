// Importing PyPSA CSV folders and NetCDF files into network databases: what
// arrives, what is skipped and reported, and that a failed import leaves
// nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "backend/transfer/csv_folder.h"
#include "db_utils/column_reader.h"
#include "db_utils/components.h"
#include "db_utils/create_network_database.h"
#include "db_utils/network_database.h"
#include "db_utils/network_import.h"
#include "db_utils/timeseries_store.h"
#include "support/temp_dir.h"
#include "support/pypsa_csv_fixture.h"
#include "backend/transfer/transfer_test_files.h"

namespace vt::backend {
namespace {

using test::TempDir;
using test::kFixtureSnapshots;
using test::write_pypsa_csv_fixture;

// Reads in binary so that two calls can be compared byte for byte, before and after an import.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using test_files::scalar;

// Writes the fixture afresh on each call and reads it back, so a test may call it again for
// unaltered tables after changing an earlier result. A failed read is recorded with EXPECT, since
// a function that returns a value cannot use ASSERT, and empty tables come back in its place.
db::NetworkTables fixture_tables(const TempDir& dir) {
  write_pypsa_csv_fixture(dir.path() / "csv");
  auto tables = read_csv_folder(dir.path() / "csv");
  EXPECT_TRUE(tables.ok()) << tables.error();
  return tables.ok() ? std::move(*tables) : db::NetworkTables{};
}

TEST(NetworkImport, CsvFolderIntoNewFileHoldsComponentsValuesAndSeries) {
  TempDir dir;
  db::ImportOptions options;
  options.network_name = "Imported";
  // The folder out is not created here, so the import has to make the missing parent folder before
  // it can create the file.
  auto report = db::import_network_tables_into_file((dir.path() / "out" / "model.db").string(), fixture_tables(dir), options);
  ASSERT_TRUE(report.ok()) << report.error();
  const std::string summary = report->details();
  EXPECT_NE(summary.find("3 buses, 3 generators, 2 loads, 2 lines, 1 links, 1 storage_units, 1 stores"),
            std::string::npos)
      << summary;
  // Skipped input is gathered by kind with a count: two generators with an unusable p_nom_max give
  // one entry ending in x2, not two entries.
  for (const char* skipped : {"generators: result attribute 'p_nom_opt' (results come from solving) x1",
                              "generators: result attribute 'p' (results come from solving) x1",
                              "generators: attribute 'capital_cost' as a timeseries (the database holds it only as a "
                              "single value) x1","transformers (no such component type in the database) x1",
                              "global_constraints (no such component type in the database) x1",
                              "links: attribute 'bus2' (no such attribute in the database) x1",
                              "links: attribute 'efficiency2' (no such attribute in the database) x1",
                              "generators: 'p_nom_max' values that are infinite or NaN (the attribute's default stands) x2"})
    EXPECT_NE(summary.find(skipped), std::string::npos) << skipped << " in " << summary;

  auto db = db::open_network_database((dir.path() / "out" / "model.db").string());
  ASSERT_TRUE(db.ok());
  // The stored end is the last second of the last period, not the last snapshot: hourly snapshots
  // from 00:00 to 23:00 give 23:59:59.
  EXPECT_EQ(scalar<std::string>(*db, "SELECT name || '|' || time_start || '|' || time_end || '|' || time_interval FROM networks"),
            "Imported|2030-01-01 00:00:00|2030-01-01 23:59:59|PT1H");
  EXPECT_EQ(scalar<std::int64_t>(*db, "SELECT COUNT(*) FROM network_time_periods"), kFixtureSnapshots);
  // Coordinates, connections and carriers, including one only a generator names.
  EXPECT_EQ(scalar<std::string>(*db, "SELECT longitude || ',' || latitude FROM components WHERE name = 'north'"), "10.5,54.25");
  // Each bus has its unmet-load companion, as one made in the application has.
  EXPECT_EQ(scalar<std::string>(*db, "SELECT group_concat(u.name, '|') FROM components u JOIN components b ON "
                                     "b.id = u.bus_id WHERE u.component_type = 'UNMET_LOAD' ORDER BY u.name"),
            "unmet_load_north|unmet_load_south|unmet_load_east, coast");
  // The bus name itself contains a comma, so this also shows that a quoted field stays whole both
  // in the list of buses and in the generator's reference to it.
  EXPECT_EQ(scalar<std::string>(*db, "SELECT b.name FROM components g JOIN components b ON b.id = g.bus_id "
                                     "WHERE g.name = 'gas east'"),
            "east, coast");
  EXPECT_EQ(scalar<std::string>(*db, "SELECT c.name FROM components g JOIN carriers c ON c.id = g.carrier_id "
                                     "WHERE g.name = 'solar south'"),
            "solar");
  EXPECT_EQ(scalar<std::string>(*db, "SELECT color || '|' || nice_name FROM carriers WHERE name = 'wind'"),
            "#3498db|Onshore wind");
  // Static values are kept as text whatever their type, so the number is compared as the string
  // 62.5 and the boolean below as the word true.
  EXPECT_EQ(scalar<std::string>(*db, "SELECT static_value FROM component_attributes a JOIN components c ON c.id = "
                                     "a.component_id WHERE c.name = 'gas east' AND attribute_name = 'marginal_cost'"),
            "62.5");
  EXPECT_EQ(scalar<std::string>(*db, "SELECT static_value FROM component_attributes a JOIN components c ON c.id = "
                                     "a.component_id WHERE c.name = 'solar south' AND attribute_name = 'p_nom_extendable'"),
            "true");
  // Zero means that the attribute has no row at all for this generator, not that a row holds
  // false.
  EXPECT_EQ(scalar<std::int64_t>(*db, "SELECT COUNT(*) FROM component_attributes a JOIN components c ON c.id = "
                                      "a.component_id WHERE c.name = 'solar south' AND attribute_name = 'committable'"),
            0);
  // A value that varies over time sits in timeseries_data as an encoded blob, which has to be
  // decoded before its points can be compared.
  auto blob = scalar<sqlite::Blob>(*db, "SELECT timeseries_data FROM component_attributes a JOIN components c ON "
                                        "c.id = a.component_id WHERE c.name = 'wind north' AND attribute_name = 'p_max_pu'");
  auto points = db::decode_timeseries(blob);
  ASSERT_TRUE(points.ok());
  ASSERT_EQ(points->size(), static_cast<std::size_t>(kFixtureSnapshots));
  EXPECT_EQ((*points)[4].value, 0.375);
  // Period indexes count from zero, so the fifth point carries index 4, the same as its place in
  // the vector.
  EXPECT_EQ((*points)[4].period_index, 4);
}

// The schema as a file holds it: every table, index, trigger and view with
// its text.
std::vector<std::string> schema_of(const std::filesystem::path& path) {
  auto db = db::open_network_database(path.string());
  EXPECT_TRUE(db.ok()) << path;
  std::vector<std::string> out;
  // EXPECT records the failure but does not stop the function, so this return keeps the code below
  // from using a connection that never opened. The caller then gets an empty list.
  if (!db.ok()) return out;
  // SQLite stores NULL as the text of the indexes it makes itself, and joining NULL to a string
  // gives NULL, so COALESCE keeps those entries readable. Sorting by type and name makes two files
  // comparable even when their objects were created in a different order.
  auto stmt = db->prepare("SELECT type || ' ' || name || ' on ' || tbl_name || ': ' || COALESCE(sql, '') AS entry "
                          "FROM sqlite_master ORDER BY type, name");
  EXPECT_TRUE(stmt.ok());
  auto rows = stmt->query_all(sqlite::column<std::string>("entry"));
  EXPECT_TRUE(rows.ok());
  return rows.ok() ? *rows : out;
}

// A new file is filled before the triggers and indexes of its components,
// attributes and periods exist, and they are made once it is full: the file
// then holds the whole schema, as a file created in the application does, and
// its triggers work again.
TEST(NetworkImport, ANewFileCarriesTheWholeSchemaOfAFreshlyCreatedOne) {
  TempDir dir;
  db::ImportOptions options;
  options.network_name = "Imported";
  const auto imported = dir.path() / "imported.db";
  ASSERT_TRUE(db::import_network_tables_into_file(imported.string(), fixture_tables(dir), options).ok());
  // The two files differ in the network's name and contents, which does not matter here: only the
  // schema entries are compared, not the rows.
  NetworkConfig config;
  config.name = "Fresh";
  config.timeResolutionMinutes = 60;
  config.startDateTime = "2030-01-01 00:00:00";
  config.endDateTime = "2030-01-01 23:59:59";
  const auto fresh = dir.path() / "fresh.db";
  ASSERT_TRUE(db::create_network_database(fresh.string(), config).ok());
  const std::vector<std::string> schema = schema_of(fresh);
  // Guards the comparison below: schema_of returns an empty list when a file cannot be opened, and
  // two empty lists would compare as equal.
  EXPECT_GT(schema.size(), 100u);
  EXPECT_EQ(schema_of(imported), schema);

  auto db = db::open_network_database(imported.string());
  ASSERT_TRUE(db.ok());
  // The component id comes from a SELECT. Had the bus north been absent, the statement would
  // insert nothing and succeed, so the refusal shows both that the row was tried and that the
  // attribute trigger is in place.
  auto refused = db->execute("INSERT INTO component_attributes (component_id, attribute_name, scenario_id, "
                             "storage_type, static_value, data_type) SELECT id, 'no_such_attribute', 1, 'static', "
                             "'1', 'float' FROM components WHERE name = 'north'");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("Attribute is not defined for this component type"), std::string::npos);
  // A second trigger, this time on components: wind is a carrier that exists in the imported file,
  // but not one a bus may use.
  auto bus_refused = db->execute("INSERT INTO components (network_id, component_type, name, carrier_id) SELECT 1, "
                                 "'BUS', 'windy', id FROM carriers WHERE name = 'wind'");
  ASSERT_FALSE(bus_refused.ok());
  EXPECT_NE(bus_refused.error().message.find("Buses can only use AC, DC, heat, or gas carriers"), std::string::npos);
}

TEST(NetworkImport, FailedImportLeavesNoFileAndAnExistingFileAsItWas) {
  TempDir dir;
  // The fault is put into these tables in memory only. The CSV files stay good, so later calls of
  // fixture_tables still give tables that import.
  db::NetworkTables tables = fixture_tables(dir);
  // A generator on a bus the file does not list: found only after the buses
  // and carriers have been written.
  for (db::StaticColumn& c : tables.table("generators")->columns)
    if (c.attribute == "bus") c.cells[2] = std::string("nowhere");
  db::ImportOptions options;
  options.network_name = "Broken";

  const auto target = dir.path() / "new.db";
  auto failed = db::import_network_tables_into_file(target.string(), tables, options);
  ASSERT_FALSE(failed.ok());
  // Cell 2 is the third generator, gas east, so the message has to name that component along with
  // the bus it asks for.
  EXPECT_EQ(failed.error(), "generators: 'gas east' names bus 'nowhere', which is not among the buses");
  EXPECT_FALSE(std::filesystem::exists(target));
  // Counts whatever is in the folder rather than looking for known names, so a temporary or
  // journal file left by the import would fail the test too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the csv folder";

  const auto existing = dir.path() / "existing.db";
  options.network_name = "First";
  // The target does not exist yet, so this import creates it with one network. That file is the
  // state the failing import below has to preserve.
  ASSERT_TRUE(db::import_network_tables_into_file(existing.string(), fixture_tables(dir), options).ok());
  const std::string before = file_bytes(existing);
  options.network_name = "Second";
  ASSERT_FALSE(db::import_network_tables_into_file(existing.string(), tables, options).ok());
  EXPECT_EQ(file_bytes(existing), before);
  // SQLite keeps the undo data of a transaction in a file of this name beside the database; in its
  // default journal mode the file is removed when the transaction ends, so one that remains points
  // to unfinished work.
  EXPECT_FALSE(std::filesystem::exists(existing.string() + "-journal"));

  // The same tables, mended, go into the existing file as a second network.
  options.network_name = "Third";
  auto second = db::import_network_tables_into_file(existing.string(), fixture_tables(dir), options);
  ASSERT_TRUE(second.ok()) << second.error();
  // The first network has id 1 and the refused one used up no id, so the third attempt gets 2.
  EXPECT_EQ(second->network_id, 2);
}

// A bus's unmet-load companion as its rows hold it (ids and times aside): its
// carrier, its bus's type, and each value with its scenario and rule columns.
std::string companion_rows(sqlite::Connection& db, const std::string& bus) {
  // Gives one line of text per companion. Its attributes are sorted by name before they are joined
  // so that equal companions give equal text, and a missing unit becomes a dash because a NULL
  // would blank out the attribute's whole entry.
  auto stmt = db.prepare(
      "SELECT u.component_type || ' ' || c.name || ' on a ' || b.component_type || ': ' || (SELECT "
      "group_concat(attribute_name || '=' || static_value || ' (' || storage_type || ', scenario ' || scenario_id || "
      "', ' || data_type || ', ' || COALESCE(unit, '-') || ', ' || is_input || ')', '; ') FROM (SELECT * FROM "
      "component_attributes WHERE component_id = u.id ORDER BY attribute_name)) FROM components u JOIN components b "
      "ON b.id = u.bus_id JOIN carriers c ON c.id = u.carrier_id WHERE b.name = ?1 AND u.component_type = 'UNMET_LOAD'");
  EXPECT_TRUE(stmt.ok());
  if (!stmt.ok() || !stmt->bind_all(bus)) return "";
  auto rows = stmt->query_all([](const sqlite::Row& r) { return r.get<std::string>(0); });
  EXPECT_TRUE(rows.ok());
  // Anything but exactly one companion comes back as a count, such as "0 companions" or "2
  // companions", so a failed comparison shows what was found. A query that fails also reads as 0.
  return rows.ok() && rows->size() == 1 ? rows->front() : fmt::format("{} companions", rows.ok() ? rows->size() : 0);
}

// The import makes a bus's companion itself, many at a time: each must be
// the one a bus made in the application gets, whichever scenario the import
// writes into and with the network's unmet-load switch off.
TEST(NetworkImport, AnImportedBusGetsTheCompanionABusMadeInTheApplicationGets) {
  TempDir dir;
  NetworkConfig config;
  config.name = "Grid";
  config.timeResolutionMinutes = 60;
  config.startDateTime = "2030-01-01 00:00:00";
  config.endDateTime = "2030-01-01 23:59:59";
  config.initializeWithDefaultCarriers = true;
  const auto path = db::create_network_database((dir.path() / "grid.db").string(), config);
  ASSERT_TRUE(path.ok()) << path.error();
  // Declared outside the block because the import needs the scenario's id after the connection
  // that made it has been closed at the block's end.
  std::int64_t high = 0;
  {
    auto db = db::open_network_database(*path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->execute("UPDATE networks SET unmet_load_active = 0").ok());
    ASSERT_TRUE(db->execute("INSERT INTO scenarios (network_id, name) VALUES (1, 'High')").ok());
    // Has to be read before the next insert on this connection, since last_insert_rowid gives the
    // id of the latest row only.
    high = db->last_insert_rowid();
    CreateComponentRequest bus;
    bus.network_id = 1;
    bus.component_type = "BUS";
    bus.name = "made here";
    ASSERT_TRUE(db::insert_component(*db, bus).ok());
  }
  db::ImportOptions options;
  // With a network id and a scenario id the import adds to what the file already holds, instead of
  // making a network of its own as the tests that set network_name do.
  options.network_id = 1;
  options.scenario_id = high;
  auto report = db::import_network_tables_into_file(*path, fixture_tables(dir), options);
  ASSERT_TRUE(report.ok()) << report.error();

  auto db = db::open_network_database(*path);
  ASSERT_TRUE(db.ok());
  const std::string made_here = companion_rows(*db, "made here");
  // The values stand in scenario 1 although the import wrote into High, and active is false
  // because the switch was turned off before either kind of bus was made. The full text is checked
  // once here, so the comparison below cannot pass on two equally wrong companions.
  EXPECT_EQ(made_here,
            "UNMET_LOAD electricity on a BUS: active=false (static, scenario 1, boolean, n/a, 1); marginal_cost=1000000.0 "
            "(static, scenario 1, float, currency/MWh, 1); p_nom=1000000.0 (static, scenario 1, float, MW, 1)");
  for (const char* bus : {"north", "south", "east, coast"}) EXPECT_EQ(companion_rows(*db, bus), made_here) << bus;
}

TEST(CsvFolder, MalformedFilesFailNamingTheFile) {
  struct Case {
    const char* file;
    std::string text;
    const char* expected;
  };
  std::string bad_value = "snapshot,wind north\n";
  for (int h = 0; h < kFixtureSnapshots; ++h) bad_value += fmt::format("2030-01-01 {:02}:00:00,{}\n", h, h == 0 ? "abc" : "1");
  const std::vector<Case> cases = {
      {"buses.csv", "name,v_nom\n\"north,380\n", "buses.csv is not valid CSV: line 2: a quoted field is never closed"},
      {"buses.csv", "name,v_nom\nnorth,380,1\n", "buses.csv line 2: 3 fields where the header has 2"},
      {"generators-p_max_pu.csv", bad_value, "line 2: 'abc' is not a number"},
      {"generators-p_max_pu.csv", "snapshot,wind north\n2030-01-01 00:00:00,1\n", "has 1 rows of values for 24 snapshots"},
      {"snapshots.csv", "snapshot\nyesterday\n", "snapshots.csv line 2: snapshot 'yesterday': not a date and time"},
      {"loads.csv", std::string("name,p_set\0\x01\x02", 13), "loads.csv is not a CSV file: it holds binary data"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_pypsa_csv_fixture(dir.path());
    // One file of a complete, valid folder is replaced, so the error can only come from that file.
    // Its full path is checked below as well as the fault.
    test::write_text_file(dir.path() / c.file, c.text);
    auto read = read_csv_folder(dir.path());
    ASSERT_FALSE(read.ok()) << c.file;
    EXPECT_NE(read.error().find(c.expected), std::string::npos) << read.error();
    EXPECT_NE(read.error().find((dir.path() / c.file).string()), std::string::npos) << read.error();
  }
  // In an empty folder the missing snapshots are what gets reported, and the message is compared
  // whole.
  TempDir empty;
  auto read = read_csv_folder(empty.path());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), (empty.path() / "snapshots.csv").string() +
                              " is missing: a PyPSA CSV folder lists its snapshots there");
}

// The count takes sixteen bytes at a time and tallies up to 255 rounds per
// byte before summing: texts that end either side of those edges, made
// wholly of what it counts or mixed with other bytes.
TEST(CsvFolder, CommasAndBreaksAreCountedAsOneByOne) {
  std::string mixed;
  // Stepping by 7 through ten characters visits each of them once before repeating, so every ten
  // bytes hold three commas and two line feeds in scattered places. The carriage return and the
  // quote are there to be left out of both counts.
  for (std::size_t i = 0; i < 9000; ++i) mixed += ",\n\rab\"1,,\n"[i * 7 % 10];
  // 255 rounds of 16 bytes are 4080, hence the lengths 4079 to 4081, and 8161 is one byte past two
  // full tallies. 15, 16 and 17 do the same for a single round, and 0 is the empty text.
  for (const std::size_t length : {0, 1, 15, 16, 17, 4079, 4080, 4081, 4096, 8161, 9000}) {
    for (const std::string& text : {std::string(length, ','), std::string(length, '\n'), mixed.substr(0, length)}) {
      const auto [commas, breaks] = count_commas_and_breaks(text);
      EXPECT_EQ(commas, static_cast<std::size_t>(std::count(text.begin(), text.end(), ','))) << length;
      EXPECT_EQ(breaks, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))) << length;
    }
  }
}

// A long series file is converted in blocks of rows side by side: of two bad
// rows far apart, the first is the one reported, whichever block finishes
// first.
TEST(CsvFolder, ALongSeriesFileReportsItsFirstBadRow) {
  TempDir dir;
  constexpr int kHours = 3000;
  std::string snapshots = "snapshot\n", series = "snapshot,north\n";
  for (int h = 0; h < kHours; ++h) {
    // The last step, 2999, is minute 29990, which falls on 21 January at 19:50, so the day number
    // never leaves the month.
    const int minute = h * 10;  // ten-minute steps: all within January
    const std::string time = fmt::format("2030-01-{:02} {:02}:{:02}:00", 1 + minute / 1440, minute % 1440 / 60, minute % 60);
    snapshots += time + "\n";
    series += time + (h == 1999 ? ",first bad\n" : h == 2900 ? ",second bad\n" : ",0.5\n");
  }
  test::write_text_file(dir.path() / "snapshots.csv", snapshots);
  // The generator names a bus but no buses.csv is written. Reading the folder does not look the
  // bus up, as the successful read below shows; the import into a database does.
  test::write_text_file(dir.path() / "generators.csv", "name,bus\nnorth,b\n");
  test::write_text_file(dir.path() / "generators-p_max_pu.csv", series);
  auto read = read_csv_folder(dir.path());
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("line 2001: 'first bad' is not a number"), std::string::npos) << read.error();

  // Without them, every row lands in its place.
  series.replace(series.find("first bad"), 9, "1.5");
  series.replace(series.find("second bad"), 10, "2.5");
  test::write_text_file(dir.path() / "generators-p_max_pu.csv", series);
  read = read_csv_folder(dir.path());
  ASSERT_TRUE(read.ok()) << read.error();
  // Values are held by column and then by snapshot: the first series of the generators, its only
  // column north, with one number per row of the file.
  const std::vector<double>& values = read->table("generators")->series.at(0).values.at(0);
  ASSERT_EQ(values.size(), static_cast<std::size_t>(kHours));
  EXPECT_EQ(values[0], 0.5);
  // The two mended values differ from each other and from the 0.5 of the other rows, so a block
  // stored in the wrong place or shifted by a row would show here.
  EXPECT_EQ(values[1999], 1.5);
  EXPECT_EQ(values[2900], 2.5);
  EXPECT_EQ(values[kHours - 1], 0.5);
}

}  // namespace
}  // namespace vt::backend
