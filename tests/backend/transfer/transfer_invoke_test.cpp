// The import and export dialogs' jobs as the application starts them: the
// queue_* commands and the direct Excel operations through
// `voltaryne invoke --session` with the real backend beside it. Each job
// completes, and what it wrote opens with the network commands.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "backend/transfer/model_tables.h"
#include "db_utils/network_database.h"
#include "db_utils/network_model.h"
#include "db_utils/networks.h"
#include "db_utils/timeseries_store.h"
#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "support/invoke_session.h"
#include "support/process.h"
#include "support/pypsa_csv_fixture.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

// Speaks to the application through one invoke session, as the dialogs do. ok() sends a command
// and returns its answer, and run() and networks() are built on it, so a command that fails is
// reported in one place with its full text. It keeps a reference to the session, which has to
// outlive it.
class DialogJobs {
 public:
  explicit DialogJobs(test::InvokeSession& session) : session_(session) {}

  json::Json ok(const std::string& name, const json::Json& args) {
    // A command is one line: its name, a space and the arguments as JSON. dump() without an indent
    // writes no line breaks, and breaks inside texts are escaped, so the arguments cannot split
    // the line.
    const std::string line = name + " " + args.dump();
    auto parsed = json::parse_json(session_.send(line));
    EXPECT_TRUE(parsed) << line;
    if (!parsed) return {};
    // A failed check does not end the test, so the failure text carries the command, the whole
    // answer and what the session wrote to its error output, to be understood without a second
    // run.
    EXPECT_EQ((*parsed)["ok"], true) << line << "\n" << parsed->dump() << "\n" << session_.err();
    return (*parsed)["answer"];
  }

  // Queues through the command and follows the job until it ends.
  json::Json run(const std::string& name, const json::Json& args) {
    const json::Json queued = ok(name, args);
    const std::string id = queued.value("job_id", "");
    json::Json job;
    // Followed until it ends, however long a busy machine makes it take.
    for (;;) {
      job = ok("queue_get_job", {{"jobId", id}});
      // Whatever is neither pending nor running ends the loop, a failed job included, and the
      // check below then reports it. A lookup that brings no status ends it as well and does not
      // leave the loop turning.
      if (job["status"] != "pending" && job["status"] != "running") break;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(job["status"], "completed") << name << ": " << job.dump();
    // Returned so that callers can look at the message of the job.
    return job;
  }

  // The networks of a database file, as the network commands list them.
  std::vector<std::string> networks(const std::filesystem::path& db) {
    std::vector<std::string> names;
    // The network commands take their arguments inside "request" and with names such as db_path,
    // while the queue commands take them directly and with names such as dbPath.
    for (const json::Json& n : ok("list_networks", {{"request", {{"db_path", db.string()}}}})) names.push_back(n["name"]);
    return names;
  }

 private:
  test::InvokeSession& session_;
};

// Runs the dialogs in the order a user might: import, look at the network, export, import the
// exports, change the time axis, then the three ways of using a workbook. Each run() waits for its
// job, so later commands can read what earlier ones wrote.
TEST(TransferDialogs, EachDialogsJobCompletesThroughInvokeAndItsOutputOpens) {
  const auto real = std::filesystem::path(VOLTARYNE_BINARY).parent_path() / "voltaryne-backend";
  // The real backend has to lie beside the application's program; without it the commands below
  // would have nothing to talk to.
  ASSERT_TRUE(std::filesystem::exists(real));
  test::TempHome home;
  const auto dir = home.path();
  test::write_pypsa_csv_fixture(dir / "pypsa_export");
  test::InvokeSession session(VOLTARYNE_BINARY, home.env());
  DialogJobs jobs(session);
  // Has to come first, since the queue commands hand their jobs to this backend. The command takes
  // no arguments but still gets an empty object, so that the line sent ends in valid JSON.
  jobs.ok("start_backend_service", json::Json::object());
  const auto db = dir / "pypsa_export.db";

  auto csv = jobs.run("queue_import_csv", {{"csvDirectory", (dir / "pypsa_export").string()}, {"dbPath", db.string()},
                                           {"networkName", "pypsa_export"}});
  EXPECT_TRUE(csv["message"].get<std::string>().starts_with("Imported network 1, saved to " + db.string() + ": 3 buses"))
      << csv.dump();
  EXPECT_EQ(jobs.networks(db), std::vector<std::string>{"pypsa_export"});
  auto info = jobs.ok("get_network_info", {{"request", {{"db_path", db.string()}, {"network_id", 1}}}});
  EXPECT_EQ(info["time_resolution"], "PT1H");
  // One period for each snapshot of the fixture: the import took over the whole time axis and not
  // just its start and resolution.
  EXPECT_EQ(jobs.ok("get_network_time_periods", {{"request", {{"db_path", db.string()}, {"network_id", 1}}}}).size(),
            static_cast<std::size_t>(test::kFixtureSnapshots));

  jobs.run("queue_export_netcdf", {{"dbPath", db.string()}, {"networkId", 1}, {"networkName", "pypsa_export"},
                                   {"outputPath", (dir / "pypsa_export.nc").string()}});
  jobs.run("queue_export_csv", {{"dbPath", db.string()}, {"networkId", 1}, {"networkName", "pypsa_export"},
                                {"outputDirectory", (dir / "pypsa_export_csv").string()}});
  jobs.run("queue_import_netcdf", {{"netcdfPath", (dir / "pypsa_export.nc").string()},
                                   {"dbPath", (dir / "europe.db").string()}, {"networkName", "europe"}});
  EXPECT_EQ(jobs.networks(dir / "europe.db"), std::vector<std::string>{"europe"});
  // Takes the folder that the export above wrote and not the fixture, so it shows that our own CSV
  // layout can be read back.
  jobs.run("queue_import_csv", {{"csvDirectory", (dir / "pypsa_export_csv").string()},
                                {"dbPath", (dir / "again.db").string()}, {"networkName", "again"}});
  EXPECT_EQ(jobs.networks(dir / "again.db"), std::vector<std::string>{"again"});

  jobs.run("queue_time_axis_modification",
           {{"sourceDbPath", db.string()}, {"targetDbPath", (dir / "pypsa_export_modified.db").string()},
            {"networkId", 1}, {"networkName", "pypsa_export_modified"}, {"newStart", "2030-01-01T00:00:00.000Z"},
            {"newEnd", "2030-01-01T23:59:59.000Z"}, {"newResolutionMinutes", 180}, {"convertTimeseries", true}});
  auto modified = jobs.ok("get_network_info", {{"request", {{"db_path", (dir / "pypsa_export_modified.db").string()},
                                                            {"network_id", 1}}}});
  EXPECT_EQ(modified["name"], "pypsa_export_modified");
  // 180 minutes come back in the ISO 8601 form, as three hours.
  EXPECT_EQ(modified["time_resolution"], "PT3H");

  // The Excel dialogs call the backend directly and hear back when done.
  const auto xlsx = dir / "pypsa_export_export_2030-01-01.xlsx";
  // Goes through ok() and not run(): there is no job to follow, and the answer itself says that
  // the export is complete.
  auto exported = jobs.ok("export_model_to_excel", {{"dbPath", db.string()}, {"networkId", 1},
                                                    {"outputPath", xlsx.string()}, {"scenarioId", nullptr}});
  EXPECT_EQ(exported["status"], "completed") << exported.dump();
  // The create mode: a new database made first, then filled from the workbook.
  const auto created = jobs.ok("create_network_database",
                               {{"filePath", (dir / "from_excel.db").string()},
                                {"networkConfig", {{"name", "from excel"}, {"description", ""}, {"timeResolutionMinutes", 60},
                                                   {"startDateTime", "2024-01-01 00:00:00"},
                                                   {"endDateTime", "2024-12-31 23:59:59"},
                                                   {"initializeWithDefaultCarriers", true}}}});
  // The answer of the create command is used as the path of the database. The file already holds a
  // network named "from excel", and the import fills it: the id stays 1 and the list below has one
  // name, not two.
  auto imported = jobs.ok("import_model_from_excel", {{"dbPath", created}, {"excelPath", xlsx.string()},
                                                      {"networkName", "from excel"}, {"scenarioId", nullptr}});
  EXPECT_EQ(imported["network_id"], 1) << imported.dump();
  EXPECT_EQ(jobs.networks(dir / "from_excel.db"), std::vector<std::string>{"from excel"});
  auto filled = jobs.ok("get_network_info", {{"request", {{"db_path", (dir / "from_excel.db").string()}, {"network_id", 1}}}});
  // The network was created with an axis starting in 2024, so a start in 2030 can only have come
  // with the workbook.
  EXPECT_EQ(filled["start_time"], "2030-01-01 00:00:00") << "the time axis comes from the workbook";
  // The update mode: the same network again, its values replaced.
  auto updated = jobs.ok("import_model_from_excel", {{"dbPath", db.string()}, {"excelPath", xlsx.string()},
                                                     {"networkId", 1}, {"scenarioId", nullptr}});
  EXPECT_EQ(updated["network_id"], 1) << updated.dump();
  // No networkName was sent with the update, and the network keeps the name it had. A second entry
  // here would mean that the import had added a network.
  EXPECT_EQ(jobs.networks(db), std::vector<std::string>{"pypsa_export"});

  jobs.ok("stop_backend_service", json::Json::object());
  // An exit code of 0 shows that the session itself also ended in order once the backend was
  // stopped.
  EXPECT_EQ(session.finish(), 0);
}

// The tables of a network as the exports see them.
db::NetworkTables network_tables(const std::filesystem::path& path) {
  // Failures are reported with EXPECT and answered with empty tables. Two networks that both fail
  // to load would then compare equal, but the test has failed by that point.
  auto db = db::open_network_database(path.string());
  EXPECT_TRUE(db.ok()) << path;
  if (!db.ok()) return {};
  // Reads network 1 without a scenario, which fits the databases of this test: each is made by a
  // single import.
  auto model = db::load_network_model(*db, 1, std::nullopt);
  EXPECT_TRUE(model.ok()) << path;
  return model.ok() ? backend::tables_of_model(*model).tables : db::NetworkTables{};
}

// Stricter than a comparison by name: tables, columns, components and series must also come in the
// same order, as they are matched by index. The sizes are asserted before each loop, because the
// loops index both sides by the size of the first.
void expect_same_tables(const db::NetworkTables& a, const db::NetworkTables& b, const std::string& what) {
  EXPECT_EQ(a.snapshots, b.snapshots) << what;
  EXPECT_EQ(a.weightings, b.weightings) << what;
  ASSERT_EQ(a.tables.size(), b.tables.size()) << what;
  for (std::size_t t = 0; t < a.tables.size(); ++t) {
    const db::ComponentTable& x = a.tables[t];
    const db::ComponentTable& y = b.tables[t];
    EXPECT_EQ(x.list_name, y.list_name) << what;
    EXPECT_EQ(x.names, y.names) << what << " " << x.list_name;
    ASSERT_EQ(x.columns.size(), y.columns.size()) << what << " " << x.list_name;
    for (std::size_t c = 0; c < x.columns.size(); ++c) {
      EXPECT_EQ(x.columns[c].attribute, y.columns[c].attribute) << what << " " << x.list_name;
      // A cell is a variant, so its type counts as well as its value: the text "100" and the
      // number 100 are different here, although they would print alike.
      EXPECT_EQ(x.columns[c].cells, y.columns[c].cells) << what << " " << x.list_name << " " << x.columns[c].attribute;
    }
    ASSERT_EQ(x.series.size(), y.series.size()) << what << " " << x.list_name;
    for (std::size_t s = 0; s < x.series.size(); ++s) {
      EXPECT_EQ(x.series[s].attribute, y.series[s].attribute) << what << " " << x.list_name;
      EXPECT_EQ(x.series[s].components, y.series[s].components) << what << " " << x.list_name;
      // Compared exactly, without a tolerance: CSV and NetCDF have to bring back the very same
      // doubles.
      EXPECT_EQ(x.series[s].values, y.series[s].values) << what << " " << x.list_name << " " << x.series[s].attribute;
    }
  }
}

// PyPSA's own example network, written by PyPSA 1.x as a CSV folder and as
// NetCDF, imports through the dialogs' jobs; our exports of it import again
// to the same tables, and xarray reads the NetCDF export's times and
// weightings as PyPSA would.
TEST(TransferDialogs, PypsaExampleNetworkImportsExportsAndReadsInXarray) {
  const std::filesystem::path fixtures = std::filesystem::path(VOLTARYNE_SOURCE_DIR) / "tests" / "fixtures" / "pypsa";
  test::TempHome home;
  const auto dir = home.path();
  test::InvokeSession session(VOLTARYNE_BINARY, home.env());
  DialogJobs jobs(session);
  jobs.ok("start_backend_service", json::Json::object());

  const auto from_csv = dir / "from_csv.db";
  const auto from_nc = dir / "from_nc.db";
  const json::Json csv = jobs.run("queue_import_csv", {{"csvDirectory", (fixtures / "ac-dc-meshed").string()},
                                                       {"dbPath", from_csv.string()}, {"networkName", "meshed"}});
  const json::Json nc = jobs.run("queue_import_netcdf", {{"netcdfPath", (fixtures / "ac-dc-meshed.nc").string()},
                                                         {"dbPath", from_nc.string()}, {"networkName", "meshed"}});
  // Both formats hold the same network, so both imports must report the same counts, the same
  // renamed components and the same part left out. The list of new names is cut short in the
  // message, which is why it ends in a count of the rest.
  for (const json::Json* job : {&csv, &nc}) {
    const std::string message = (*job)["message"];
    for (const char* text :
         {"9 buses, 6 generators, 6 loads, 7 lines, 4 links",
          "Renamed 6 components whose names other components have: 'London' (load) as 'London (load)', "
          "'Frankfurt' (load) as 'Frankfurt (load)', ",
          " and 1 more", "global_constraints (no such component type in the database) x1"})
      EXPECT_NE(message.find(text), std::string::npos) << message;
  }
  // Looks into the stored rows directly, and not through the export tables, so that a mistake made
  // alike in writing and reading them would still be seen.
  for (const auto& db_path : {from_csv, from_nc}) {
    auto db = db::open_network_database(db_path.string());
    ASSERT_TRUE(db.ok());
    auto count = [&](const std::string& sql) {
      auto stmt = db->prepare(sql);
      return stmt->query_one([](const sqlite::Row& r) { return r.get<std::int64_t>(0); }).value();
    };
    for (const auto& [type, expected] : std::vector<std::pair<std::string, int>>{
             {"BUS", 9}, {"GENERATOR", 6}, {"LINE", 7}, {"LINK", 4}, {"LOAD", 6}})
      EXPECT_EQ(count("SELECT COUNT(*) FROM components WHERE component_type = '" + type + "'"), expected) << type;
    // Confirms in the database what the message said: the load is stored under its new name, once,
    // and as a load.
    EXPECT_EQ(count("SELECT COUNT(*) FROM components WHERE name = 'London (load)' AND component_type = 'LOAD'"), 1);
    auto periods = db::load_network_time_periods(*db, 1);
    ASSERT_TRUE(periods.ok());
    ASSERT_EQ(periods->size(), 10u);
    EXPECT_EQ(periods->front().formatted_time, "2015-01-01 00:00:00");
    auto stmt = db->prepare(
        "SELECT a.timeseries_data FROM component_attributes a JOIN components c ON c.id = a.component_id "
        "WHERE c.name = 'Manchester Wind' AND a.attribute_name = 'p_max_pu'");
    auto blob = stmt->query_one([](const sqlite::Row& r) { return r.get<sqlite::Blob>(0); });
    ASSERT_TRUE(blob.ok());
    // The series is stored as a blob, which has to be decoded before its points can be checked.
    // The first point must have the period index 0 and the exact first value of "Manchester Wind".
    auto points = db::decode_timeseries(*blob);
    ASSERT_TRUE(points.ok());
    ASSERT_FALSE(points->empty());
    EXPECT_EQ(points->front().period_index, 0);
    EXPECT_DOUBLE_EQ(points->front().value, 0.930019875);
  }
  // The two source files were written in different formats, but they must lead to identical
  // databases as far as an export can see.
  expect_same_tables(network_tables(from_csv), network_tables(from_nc), "CSV and NetCDF imports");

  // Exports in the current layout, imported again.
  jobs.run("queue_export_csv", {{"dbPath", from_csv.string()}, {"networkId", 1}, {"networkName", "meshed"},
                                {"outputDirectory", (dir / "export_csv").string()}});
  jobs.run("queue_export_netcdf", {{"dbPath", from_csv.string()}, {"networkId", 1}, {"networkName", "meshed"},
                                   {"outputPath", (dir / "export.nc").string()}});
  {
    // Reads the exported file as plain text, since importing it again would not show whether its
    // layout is the one expected. The first column has no name and counts the snapshots from 0;
    // the three weightings are 1 because the network is hourly.
    std::ifstream in(dir / "export_csv" / "snapshots.csv");
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header, ",snapshot,objective,stores,generators");
    EXPECT_EQ(first, "0,2015-01-01 00:00:00,1,1,1");
  }
  jobs.run("queue_import_csv", {{"csvDirectory", (dir / "export_csv").string()}, {"dbPath", (dir / "again_csv.db").string()},
                                {"networkName", "meshed"}});
  jobs.run("queue_import_netcdf", {{"netcdfPath", (dir / "export.nc").string()}, {"dbPath", (dir / "again_nc.db").string()},
                                   {"networkName", "meshed"}});
  // Both exports were made from from_csv.db, so its tables are what the two new imports are
  // measured against.
  const db::NetworkTables original = network_tables(from_csv);
  expect_same_tables(original, network_tables(dir / "again_csv.db"), "CSV export imported again");
  expect_same_tables(original, network_tables(dir / "again_nc.db"), "NetCDF export imported again");

  // A 3-hourly network: xarray reads each period's weight as 3 hours.
  const auto three_hourly = dir / "three_hourly";
  std::filesystem::create_directories(three_hourly);
  // The step of three hours is given nowhere but in the distance between these times; the import
  // has to work it out from them.
  test::write_text_file(three_hourly / "snapshots.csv", "snapshot\n2030-06-01 00:00\n2030-06-01 03:00\n2030-06-01 06:00\n");
  test::write_text_file(three_hourly / "buses.csv", "name,v_nom\nb,110\n");
  jobs.run("queue_import_csv", {{"csvDirectory", three_hourly.string()}, {"dbPath", (dir / "three.db").string()},
                                {"networkName", "three"}});
  jobs.run("queue_export_netcdf", {{"dbPath", (dir / "three.db").string()}, {"networkId", 1}, {"networkName", "three"},
                                   {"outputPath", (dir / "three.nc").string()}});
  jobs.ok("stop_backend_service", json::Json::object());
  // The session is over before the files are examined. The exports are complete by then, as run()
  // waited for their jobs.
  EXPECT_EQ(session.finish(), 0);

  const std::string peer = std::string(VOLTARYNE_SOURCE_DIR) + "/tests/interop/netcdf_peer.py";
  // Runs a Python script on the file and compares its whole output, so that a reader which shares
  // no code with our NetCDF writer has the last word. The ASSERT leaves the lambda and not the
  // test, so the second file is checked even when the first fails.
  auto xarray_reads = [&](const std::filesystem::path& nc, const std::string& expected) {
    auto read = test::run_process({"/usr/bin/python3", peer, nc.string()});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(read.out, expected) << nc;
  };
  // The times line gives the first time, the last time and their number: 10 hourly snapshots run
  // from 00:00 to 09:00. The three weightings follow, with one value for each snapshot.
  xarray_reads(dir / "export.nc",
               "units minutes since 2015-01-01 00:00:00\n"
               "times 2015-01-01T00:00:00 2015-01-01T09:00:00 10\n"
               "objective 1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0\n"
               "stores 1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0\n"
               "generators 1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0\n"
               "version 0.25.0 meta {}\n");
  // The last snapshot weighs 3 hours like the others, although no later one follows to measure it
  // by.
  xarray_reads(dir / "three.nc",
               "units minutes since 2030-06-01 00:00:00\n"
               "times 2030-06-01T00:00:00 2030-06-01T06:00:00 3\n"
               "objective 3.0,3.0,3.0\nstores 3.0,3.0,3.0\ngenerators 3.0,3.0,3.0\n"
               "version 0.25.0 meta {}\n");
}

}  // namespace
}  // namespace vt
