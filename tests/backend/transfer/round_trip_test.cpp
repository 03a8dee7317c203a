// The formats against one another: a PyPSA CSV folder imported, exported to
// NetCDF, imported again and exported to CSV gives back the same tables.
#include <gtest/gtest.h>

#include <cmath>

#include "backend/jobs/job_kinds.h"
#include "backend/transfer/csv_folder.h"
#include "backend/transfer/model_tables.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/transfer_jobs.h"
#include "db_utils/network_database.h"
#include "db_utils/network_import.h"
#include "db_utils/network_time_axis.h"
#include "foundation/json/json.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"
#include "transfer_job_runner.h"

namespace vt::backend {
namespace {

using test::TempDir;

using test::QuietContext;
using test::run_job;

// A table's cells by component name and attribute, as text, for comparison
// whatever the column and row order.
std::map<std::string, std::string> cells_of(const db::NetworkTables& tables, const std::string& list) {
  std::map<std::string, std::string> out;
  const db::ComponentTable* t = tables.table(list);
  // A missing table gives an empty map, just as a table without rows does. A caller that must tell
  // the two apart has to look at table() itself.
  if (t == nullptr) return out;
  // Brings a cell to one spelling whatever type holds it: the text "100" and the number 100.0 both
  // become "100", and the text "True" and the flag true both become "true". That lets tables read
  // from CSV be compared with tables read from a database.
  auto text = [](const db::TableCell& c) -> std::string {
    if (const auto* s = std::get_if<std::string>(&c)) {
      // Numbers and flags read back from CSV are texts: compare by value.
      char* end = nullptr;
      double d = std::strtod(s->c_str(), &end);
      // strtod stops at the terminating zero when the whole text is a number, so "2030-01-01"
      // stops at the first dash and stays text. For an empty text it stops there too, and without
      // the empty() check a blank cell would turn into "0".
      if (!s->empty() && *end == '\0') return fmt::format("{}", d);
      if (*s == "True" || *s == "true") return "true";
      if (*s == "False" || *s == "false") return "false";
      return *s;
    }
    if (const auto* d = std::get_if<double>(&c)) return fmt::format("{}", *d);
    if (const auto* b = std::get_if<bool>(&c)) return *b ? "true" : "false";
    return "";
  };
  for (const db::StaticColumn& column : t->columns)
    for (std::size_t r = 0; r < t->names.size(); ++r) {
      // The cells run parallel to the names: cells[r] belongs to the component names[r].
      std::string v = text(column.cells[r]);
      // Blank cells leave no key, so a column that is present but empty compares equal to a column
      // that is not there.
      if (!v.empty()) out[t->names[r] + "." + column.attribute] = v;
    }
  // Series values are keyed with their position, as in "wind north.p_max_pu[3]", so a series and a
  // static value of the same attribute on one component do not overwrite each other. Zeros are
  // entered as well, and a series of another length shows up as missing or extra keys.
  for (const db::SeriesTable& s : t->series)
    for (std::size_t c = 0; c < s.components.size(); ++c)
      for (std::size_t p = 0; p < s.values[c].size(); ++p)
        out[fmt::format("{}.{}[{}]", s.components[c], s.attribute, p)] = fmt::format("{}", s.values[c][p]);
  return out;
}

// Follows one model through four jobs: the folder source into first.db, that into model.nc, that
// into second.db, and that into the folder back. The two folders are then compared, so a loss in
// one of the four steps shows in the last comparison. Each step is asserted before the next, which
// reads its output.
TEST(TransferRoundTrip, CsvToNetcdfToCsvGivesBackTheSameTables) {
  TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  // The expectation is read straight from the CSV files and not from first.db; otherwise something
  // lost by the first import would be missing on both sides and go unnoticed.
  auto source = read_csv_folder(dir.path() / "source");
  ASSERT_TRUE(source.ok()) << source.error();

  json::Json import_csv = {{"import_type", "csv"}, {"csv_directory", (dir.path() / "source").string()},
                           {"db_path", (dir.path() / "first.db").string()}, {"network_name", "three buses"}};
  auto imported = run_job({"import", "csv"}, import_csv);
  ASSERT_TRUE(imported.ok()) << imported.error();

  json::Json export_nc = {{"export_type", "netcdf"}, {"db_path", (dir.path() / "first.db").string()},
                          {"network_id", 1}, {"output_path", (dir.path() / "model.nc").string()}};
  auto exported = run_job({"export", "netcdf"}, export_nc);
  ASSERT_TRUE(exported.ok()) << exported.error();
  // The counts are those of the database and not of the folder: the 3 lines include the
  // transformer T1, which the import turned into a line. The 3 unmet-load generators, one for each
  // of the 3 buses, are reported apart and not among the 3 generators.
  EXPECT_EQ(*exported, fmt::format("Exported network 'three buses' to {}: 3 buses, 3 generators, 2 loads, 3 lines, "
                                   "1 links, 1 storage_units, 1 stores; left out 3 unmet-load generators (they come "
                                   "with every bus)",
                                   (dir.path() / "model.nc").string()));

  json::Json import_nc = {{"import_type", "netcdf"}, {"netcdf_path", (dir.path() / "model.nc").string()},
                          {"db_path", (dir.path() / "second.db").string()}, {"network_name", "again"}};
  auto reimported = run_job({"import", "netcdf"}, import_nc);
  ASSERT_TRUE(reimported.ok()) << reimported.error();

  json::Json export_csv = {{"export_type", "csv"}, {"db_path", (dir.path() / "second.db").string()},
                           {"network_id", 1}, {"output_directory", (dir.path() / "back").string()}};
  auto exported_csv = run_job({"export", "csv"}, export_csv);
  ASSERT_TRUE(exported_csv.ok()) << exported_csv.error();

  auto back = read_csv_folder(dir.path() / "back");
  ASSERT_TRUE(back.ok()) << back.error();
  // The time axis is compared on its own, because the keys from cells_of hold positions and no
  // times: a shifted axis with the same values would otherwise pass.
  EXPECT_EQ(back->snapshots, source->snapshots);
  for (const char* list : {"buses", "generators", "loads", "lines", "links", "storage_units", "stores", "carriers"}) {
    // Starts as the cells of the source and is then adjusted, step by step, to what the trip
    // through the database is known to change. A new difference between the formats has to be
    // entered here or the comparison below fails.
    std::map<std::string, std::string> expected = cells_of(*source, list);
    // What the database cannot hold does not come back; the rest does.
    for (const char* gone : {"hvdc.bus2", "hvdc.efficiency2", "wind north.p_nom_max", "gas east.p_nom_max",
                             "wind north.p_nom_opt"})
      expected.erase(gone);
    // The transformer comes back as a line (without x and r of its own, the
    // line has none either).
    if (std::string(list) == "lines")
      expected.insert({{"T1.bus0", "north"}, {"T1.bus1", "south"}, {"T1.s_nom", "100"}, {"T1.x", "0"}, {"T1.r", "0"}});
    // Two series of "gas east" do not come back. The bracket in the prefix limits this to series
    // cells: "gas east.p[0]" goes, while "gas east.p_nom" stays and is still compared. erase
    // returns the next valid iterator, so the loop has no increment of its own; stepping on from
    // an erased element would be undefined.
    for (auto it = expected.begin(); it != expected.end();)
      it = it->first.starts_with("gas east.p[") || it->first.starts_with("gas east.capital_cost[") ? expected.erase(it)
                                                                                                    : std::next(it);
    // The database gives every carrier its defaults, also the one that only
    // a generator names.
    if (std::string(list) == "carriers")
      for (const char* carrier : {"AC", "gas", "hydro", "solar", "wind"}) {
        // try_emplace leaves a value that the source gives as it is and adds the default just
        // where there is none. Plain assignment would overwrite the emissions a carrier came with.
        expected.try_emplace(fmt::format("{}.co2_emissions", carrier), "0");
        expected.try_emplace(fmt::format("{}.max_relative_growth", carrier), "0");
      }
    // Comparing whole maps catches cells that appeared as well as cells that were lost or changed.
    EXPECT_EQ(cells_of(*back, list), expected) << list;
  }
  // Asked of the table itself, since cells_of would give the same empty map for a transformers
  // table without rows.
  EXPECT_EQ(back->table("transformers"), nullptr);
}

// An export may replace what an earlier export of its kind wrote, and must refuse other files and
// folders. The test tries both for NetCDF, CSV and Excel in one folder, so the order matters:
// later steps count or trip over what earlier ones left there. Imports of unreadable files follow
// at the end.
TEST(TransferRoundTrip, ExportsWriteOnlyOverTheirOwnKindOfOutput) {
  TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  ASSERT_TRUE(run_job({"import", "csv"}, {{"csv_directory", (dir.path() / "source").string()},
                                           {"db_path", (dir.path() / "model.db").string()},
                                           {"network_name", "n"}})
                  .ok());
  test::write_text_file(dir.path() / "notes.txt", "keep me");
  auto export_nc = [&](const std::filesystem::path& out) {
    return run_job({"export", "netcdf"}, {{"export_type", "netcdf"}, {"db_path", (dir.path() / "model.db").string()},
                                          {"network_id", 1}, {"output_path", out.string()}});
  };
  auto refused = export_nc(dir.path() / "notes.txt");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), fmt::format("Will not write over {}: it is another kind of file, not a NetCDF file this "
                                         "job may replace",
                                         (dir.path() / "notes.txt").string()));
  // The path is both source and output of this job, so writing here would destroy the model being
  // exported.
  EXPECT_FALSE(export_nc(dir.path() / "model.db").ok()) << "the database itself";
  ASSERT_TRUE(export_nc(dir.path() / "model.nc").ok());
  // The same path twice: the first export creates the file, the second meets a NetCDF file and may
  // replace it.
  ASSERT_TRUE(export_nc(dir.path() / "model.nc").ok()) << "an earlier export is replaced";

  auto export_csv = [&](const std::filesystem::path& out) {
    return run_job({"export", "csv"}, {{"export_type", "csv"}, {"db_path", (dir.path() / "model.db").string()},
                                       {"network_id", 1}, {"output_directory", out.string()}});
  };
  // The test folder itself is the output here. It holds model.db, and the refusal names that file
  // so that the user can see what stands in the way.
  auto not_csv = export_csv(dir.path());
  ASSERT_FALSE(not_csv.ok());
  EXPECT_NE(not_csv.error().find("it is a folder holding 'model.db'"), std::string::npos) << not_csv.error();
  ASSERT_TRUE(export_csv(dir.path() / "csv").ok());
  ASSERT_TRUE(export_csv(dir.path() / "csv").ok()) << "an earlier export is replaced";
  std::filesystem::create_directory(dir.path() / "data");
  // The extension alone does not make a folder an earlier export: this one holds nothing but a CSV
  // file and is still refused, because snapshots.csv is what marks a network folder.
  test::write_text_file(dir.path() / "data" / "prices.csv", "hour,price\n0,40\n");
  auto other_csv = export_csv(dir.path() / "data");
  ASSERT_FALSE(other_csv.ok());
  EXPECT_NE(other_csv.error().find("it is a folder of CSV files without snapshots.csv"), std::string::npos);
  // A zip archive that is not a workbook.
  auto export_excel = [&](const std::filesystem::path& out) {
    return run_job({"export", "excel"}, {{"export_type", "excel"}, {"db_path", (dir.path() / "model.db").string()},
                                         {"network_id", 1}, {"output_path", out.string()}});
  };
  test::write_text_file(dir.path() / "letter.docx", "PK\x03\x04 not a workbook");
  EXPECT_FALSE(export_excel(dir.path() / "letter.docx").ok());
  ASSERT_TRUE(export_excel(dir.path() / "model.xlsx").ok());
  ASSERT_TRUE(export_excel(dir.path() / "model.xlsx").ok()) << "an earlier export is replaced";
  // A default-constructed directory_iterator is the end, so this counts the entries of the folder
  // itself, without those of its subfolders. It has to come before broken.nc is written, which
  // would be the ninth. Leftovers of the refused exports would be counted as well as those of the
  // successful ones.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 8)
      << "source, model.db, notes.txt, model.nc, csv, data, letter.docx, model.xlsx: nothing staged is left";

  // The file begins as a NetCDF file does, so it fails when it is read and gets another error than
  // notes.txt below, which is turned away by its beginning. The space after \x01 matters: a hex
  // escape takes every hex digit that follows, and "\x01but" would swallow the b.
  test::write_text_file(dir.path() / "broken.nc", "CDF\x01 but nothing more");
  auto broken = run_job({"import", "netcdf"}, {{"netcdf_path", (dir.path() / "broken.nc").string()},
                                               {"db_path", (dir.path() / "b.db").string()}, {"network_name", "b"}});
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().find((dir.path() / "broken.nc").string() + " cannot be read as NetCDF"), std::string::npos)
      << broken.error();
  auto not_nc = run_job({"import", "netcdf"}, {{"netcdf_path", (dir.path() / "notes.txt").string()},
                                               {"db_path", (dir.path() / "b.db").string()}, {"network_name", "b"}});
  ASSERT_FALSE(not_nc.ok());
  EXPECT_EQ(not_nc.error(), (dir.path() / "notes.txt").string() + " is not a NetCDF file");
  // Both failed imports were given b.db as their database, and neither may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.db"));
}

// The workbook carries numbers with 16 significant digits: the same cells,
// numbers equal to within that.
void expect_same_values(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& expected, const std::string& what) {
  // Equal sizes, together with finding every expected key below, mean that the two key sets are
  // the same. An ASSERT here leaves this function but not the calling test, which goes on with its
  // next list.
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (const auto& [key, value] : expected) {
    auto it = got.find(key);
    // Has to stop the function, since the lines below read through the iterator.
    ASSERT_NE(it, got.end()) << what << ": " << key;
    char* end_a = nullptr;
    char* end_b = nullptr;
    const double a = std::strtod(it->second.c_str(), &end_a), b = std::strtod(value.c_str(), &end_b);
    // The tolerance is relative. Rounding to 16 significant digits moves a number by at most 5e-16
    // of its size, so 1e-15 leaves room for the conversion back: for 100 the two may differ by
    // 1e-13. Two zeros give a bound of 0, which is why the check is "less or equal". Texts that
    // are not numbers must match exactly.
    if (!value.empty() && *end_a == '\0' && *end_b == '\0')
      EXPECT_LE(std::fabs(a - b), 1e-15 * std::max(std::fabs(a), std::fabs(b))) << what << ": " << key;
    else
      EXPECT_EQ(it->second, value) << what << ": " << key;
  }
}

// One workbook is imported twice, into a file that does not exist yet and into the database it
// came from. Both results are compared with the original network, which the second import must
// leave as network 1.
TEST(TransferRoundTrip, ExcelExportImportedAgainGivesTheSameValues) {
  TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  ASSERT_TRUE(run_job({"import", "csv"}, {{"csv_directory", (dir.path() / "source").string()},
                                           {"db_path", (dir.path() / "model.db").string()},
                                           {"network_name", "three buses"}})
                  .ok());
  auto exported = run_job({"export", "excel"}, {{"export_type", "excel"}, {"db_path", (dir.path() / "model.db").string()},
                                                {"network_id", 1}, {"output_path", (dir.path() / "model.xlsx").string()}});
  ASSERT_TRUE(exported.ok()) << exported.error();
  EXPECT_TRUE(exported->starts_with(fmt::format("Exported network 'three buses' to {}: 3 buses, 3 generators, 2 loads",
                                                (dir.path() / "model.xlsx").string())))
      << *exported;

  // Into a new file, then as a second network of the same file.
  for (const char* db : {"copy.db", "model.db"}) {
    auto imported = run_job({"import", "excel"}, {{"import_type", "excel"}, {"db_path", (dir.path() / db).string()},
                                                  {"excel_path", (dir.path() / "model.xlsx").string()},
                                                  {"network_name", "from excel"}});
    ASSERT_TRUE(imported.ok()) << imported.error();
  }
  QuietContext context;
  // copy.db was made by the import, so its network has id 1, while in model.db the id 1 is the
  // original and the imported network is the second. All three are read by the same function, so
  // the comparison is free of differences in reading.
  auto first = read_model_tables((dir.path() / "model.db").string(), 1, std::nullopt, context);
  auto copy = read_model_tables((dir.path() / "copy.db").string(), 1, std::nullopt, context);
  auto second = read_model_tables((dir.path() / "model.db").string(), 2, std::nullopt, context);
  ASSERT_TRUE(first.ok() && copy.ok() && second.ok());
  EXPECT_EQ(copy->network.time_resolution, first->network.time_resolution);
  EXPECT_EQ(copy->network.start_time, first->network.start_time);
  EXPECT_EQ(second->network.name, "from excel");
  for (const char* list : {"buses", "generators", "loads", "lines", "links", "storage_units", "stores", "carriers"}) {
    expect_same_values(cells_of(copy->tables, list), cells_of(first->tables, list), list);
    expect_same_values(cells_of(second->tables, list), cells_of(first->tables, list), list);
  }
  // Two missing tables would compare equal above, so this makes sure that there was something to
  // compare.
  EXPECT_FALSE(cells_of(first->tables, "generators").empty());
}

// With a network_id the import changes an existing network, and with a scenario_id too it writes
// the values for that scenario. The workbook comes from the same network, so the scenario read
// afterwards must show the values of the network read without one.
TEST(TransferRoundTrip, ExcelImportUpdatesANetworkOrFillsAScenario) {
  TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  const std::string db_path = (dir.path() / "model.db").string();
  ASSERT_TRUE(run_job({"import", "csv"}, {{"csv_directory", (dir.path() / "source").string()}, {"db_path", db_path},
                                           {"network_name", "n"}})
                  .ok());
  ASSERT_TRUE(run_job({"export", "excel"}, {{"export_type", "excel"}, {"db_path", db_path}, {"network_id", 1},
                                            {"output_path", (dir.path() / "model.xlsx").string()}})
                  .ok());
  {
    // The block closes this connection before the import job opens the same file.
    auto db = db::open_network_database(db_path);
    ASSERT_TRUE(db.ok());
    // The steps below count on this row getting the id 2.
    ASSERT_TRUE(db->execute("INSERT INTO scenarios (network_id, name, is_master) VALUES (1, 'High', 0)").ok());
  }
  auto into_scenario = run_job({"import", "excel"}, {{"db_path", db_path}, {"excel_path", (dir.path() / "model.xlsx").string()},
                                                     {"network_id", 1}, {"scenario_id", 2}});
  ASSERT_TRUE(into_scenario.ok()) << into_scenario.error();
  EXPECT_TRUE(into_scenario->starts_with("Updated network 1, saved to " + db_path + ": 3 buses")) << *into_scenario;
  QuietContext context;
  auto master = read_model_tables(db_path, 1, std::nullopt, context);
  // The third argument selects the scenario: 2 is the one just filled, nullopt above asks for the
  // network without one.
  auto high = read_model_tables(db_path, 1, 2, context);
  ASSERT_TRUE(master.ok() && high.ok());
  expect_same_values(cells_of(high->tables, "generators"), cells_of(master->tables, "generators"), "generators");

  auto wrong_scenario = run_job({"import", "excel"}, {{"db_path", db_path}, {"excel_path", (dir.path() / "model.xlsx").string()},
                                                      {"network_id", 1}, {"scenario_id", 99}});
  ASSERT_FALSE(wrong_scenario.ok());
  EXPECT_EQ(wrong_scenario.error(), "Scenario 99 does not belong to network 1");

  // Two ways of not being a workbook, with an error each: this file starts like a zip archive but
  // has no readable contents, while buses.csv below does not even start like one.
  test::write_text_file(dir.path() / "not.xlsx", "PK\x03\x04 and then nothing of a zip archive");
  auto broken = run_job({"import", "excel"}, {{"db_path", db_path}, {"excel_path", (dir.path() / "not.xlsx").string()}});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), (dir.path() / "not.xlsx").string() + " is not a readable zip archive");
  auto csv_as_xlsx = run_job({"import", "excel"}, {{"db_path", db_path}, {"excel_path", (dir.path() / "source" / "buses.csv").string()}});
  ASSERT_FALSE(csv_as_xlsx.ok());
  EXPECT_EQ(csv_as_xlsx.error(), (dir.path() / "source" / "buses.csv").string() + " is not an Excel workbook (.xlsx)");
}

// Changes a day of hourly values to three-hourly ones in a new database, once by averaging and
// once by cutting, and checks that whatever has no time axis is carried over unchanged.
TEST(TimeAxisChange, HourlyToThreeHourlyAveragesOrCutsTheSeries) {
  TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  const std::string source = (dir.path() / "hourly.db").string();
  ASSERT_TRUE(run_job({"import", "csv"}, {{"csv_directory", (dir.path() / "source").string()}, {"db_path", source},
                                           {"network_name", "hourly"}})
                  .ok());
  {
    auto db = db::open_network_database(source);
    ASSERT_TRUE(db.ok());
    // Rows that do not belong to a component, written by hand so that the loop below can check
    // that they reach the new file.
    ASSERT_TRUE(db->execute("INSERT INTO network_notes (network_id, title, content) VALUES (1, 'Network Notes', 'keep')").ok());
    ASSERT_TRUE(db->execute("INSERT INTO network_data_store (network_id, category, name, data) "
                            "VALUES (1, 'geojson', 'regions', '{\"type\":\"FeatureCollection\"}')")
                    .ok());
  }
  // The axis runs from 00:00 to 23:59:59 in steps of 180 minutes, which gives the periods 00:00,
  // 03:00 and so on to 21:00: 8 of them.
  auto change = [&](const std::string& target, bool convert) {
    return run_job({"time_axis_modification", ""},
                   {{"source_db_path", source}, {"target_db_path", target}, {"network_id", 1},
                    {"network_name", "three-hourly"}, {"new_start", "2030-01-01T00:00:00.000Z"},
                    {"new_end", "2030-01-01T23:59:59.000Z"}, {"new_resolution_minutes", 180},
                    {"convert_timeseries", convert}});
  };
  QuietContext context;
  auto hourly = read_model_tables(source, 1, std::nullopt, context);
  ASSERT_TRUE(hourly.ok());
  const db::SeriesTable* pmax = nullptr;
  for (const auto& s : hourly->tables.table("generators")->series) if (s.attribute == "p_max_pu") pmax = &s;
  ASSERT_NE(pmax, nullptr);
  // Pins the position of "wind north", because the loop below picks the series by index 1. wind
  // refers into hourly, which therefore has to stay alive until the end of the test.
  ASSERT_EQ(pmax->components[1], "wind north");
  const std::vector<double>& wind = pmax->values[1];

  for (bool convert : {true, false}) {
    const std::string target = (dir.path() / (convert ? "converted.db" : "cut.db")).string();
    auto changed = change(target, convert);
    ASSERT_TRUE(changed.ok()) << changed.error();
    auto coarse = read_model_tables(target, 1, std::nullopt, context);
    ASSERT_TRUE(coarse.ok()) << coarse.error();
    EXPECT_EQ(coarse->network.name, "three-hourly");
    EXPECT_EQ(coarse->network.time_resolution, "PT3H");
    ASSERT_EQ(coarse->tables.snapshots.size(), 8u);
    const std::vector<double>* values = nullptr;
    for (const auto& s : coarse->tables.table("generators")->series)
      if (s.attribute == "p_max_pu") values = &s.values[1];
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) {
      // For j = 2 averaging takes the hours 6, 7 and 8, which is the period from 06:00. Cutting
      // takes wind[2], the value of 02:00, and places it at 06:00: the values keep their position
      // and not their time. The last average reads up to wind[23].
      const double expected = convert ? (wind[3 * j] + wind[3 * j + 1] + wind[3 * j + 2]) / 3 : wind[j];
      EXPECT_DOUBLE_EQ((*values)[j], expected) << j << (convert ? " averaged" : " by position");
    }
    EXPECT_EQ(cells_of(coarse->tables, "lines"), cells_of(hourly->tables, "lines"));
    auto db = db::open_network_database(target);
    ASSERT_TRUE(db.ok());
    // In SQL a NULL joined with || makes the whole result NULL, so a note or data row that was not
    // copied cannot give the expected text. typeof shows that the data is still stored as text and
    // did not become a blob on the way.
    auto copied = db->prepare("SELECT (SELECT content FROM network_notes) || '|' || "
                              "(SELECT typeof(data) || ':' || data FROM network_data_store WHERE name = 'regions')");
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied->query_one([](const sqlite::Row& r) { return r.get<std::string>(0); }),
              "keep|text:{\"type\":\"FeatureCollection\"}");
  }

  // Naming the source as its own target must fail before the source is touched.
  auto same = change(source, true);
  ASSERT_FALSE(same.ok());
  EXPECT_EQ(same.error(), "The new database must be another file than the source " + source);
  test::write_text_file(dir.path() / "notes.db", "not a database");
  auto other = change((dir.path() / "notes.db").string(), true);
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().find("Will not write over"), std::string::npos) << other.error();
}

// Calls the resampling directly, for axes that the job above does not reach: steps finer than the
// old ones, and times before the first and after the last old value.
TEST(TimeAxisChange, ResamplingCoversFinerAxesAndBothEnds) {
  using std::chrono::hours;
  const db::DbTime t0{std::chrono::seconds(0)};
  const std::vector<db::DbTime> old_times = {t0, t0 + hours(2), t0 + hours(4)};
  const std::vector<double> values = {1, 2, 4};
  const std::vector<db::DbTime> finer = {t0 - hours(1), t0, t0 + hours(1), t0 + hours(2), t0 + hours(3),
                                         t0 + hours(4), t0 + hours(5), t0 + hours(6)};
  // With one-hour steps a period without an old value of its own takes the latest one before it:
  // 01:00 gets the 1 of 00:00 and 03:00 gets the 2 of 02:00. The hour before the axis begins takes
  // the first value, and the hours after its end keep the last.
  EXPECT_EQ(db::resample_series(values, old_times, finer, hours(1), true),
            (std::vector<double>{1, 1, 1, 2, 2, 4, 4, 4}));
  // The first period covers 00:00 to 04:00 and averages 1 and 2 to 1.5. The value at 04:00 belongs
  // to the second period, so the end of a period is not part of it.
  EXPECT_EQ(db::resample_series(values, old_times, {t0, t0 + hours(4)}, hours(4), true),
            (std::vector<double>{1.5, 4}));
  // Without conversion the times play no part: the three values fill the first three places and
  // the last one is repeated for the other five.
  EXPECT_EQ(db::resample_series(values, old_times, finer, hours(1), false),
            (std::vector<double>{1, 2, 4, 4, 4, 4, 4, 4}));
}

}  // namespace
}  // namespace vt::backend
