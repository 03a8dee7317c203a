// The import and export dialogs' jobs as the application starts them: the
// queue_* commands and the direct Excel operations through
// `voltaryne invoke --session` with the real backend beside it. Each job
// completes, and what it wrote opens with the network commands.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "support/invoke_session.h"
#include "support/process.h"
#include "support/pypsa_csv_fixture.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

class DialogJobs {
 public:
  explicit DialogJobs(test::InvokeSession& session) : session_(session) {}

  json::Json ok(const std::string& name, const json::Json& args) {
    const std::string line = name + " " + args.dump();
    auto parsed = json::parse_json(session_.send(line));
    EXPECT_TRUE(parsed) << line;
    if (!parsed) return {};
    EXPECT_EQ((*parsed)["ok"], true) << line << "\n" << parsed->dump() << "\n" << session_.err();
    return (*parsed)["answer"];
  }

  // Queues through the command and follows the job until it ends.
  json::Json run(const std::string& name, const json::Json& args) {
    const json::Json queued = ok(name, args);
    const std::string id = queued.value("job_id", "");
    json::Json job;
    for (int i = 0; i < 600; ++i) {
      job = ok("queue_get_job", {{"jobId", id}});
      if (job["status"] != "pending" && job["status"] != "running") break;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(job["status"], "completed") << name << ": " << job.dump();
    return job;
  }

  // The networks of a database file, as the network commands list them.
  std::vector<std::string> networks(const std::filesystem::path& db) {
    std::vector<std::string> names;
    for (const json::Json& n : ok("list_networks", {{"request", {{"db_path", db.string()}}}})) names.push_back(n["name"]);
    return names;
  }

 private:
  test::InvokeSession& session_;
};

TEST(TransferDialogs, EachDialogsJobCompletesThroughInvokeAndItsOutputOpens) {
  const auto real = std::filesystem::path(VOLTARYNE_BINARY).parent_path() / "voltaryne-backend";
  ASSERT_TRUE(std::filesystem::exists(real));
  test::TempHome home;
  const auto dir = home.path();
  test::write_pypsa_csv_fixture(dir / "pypsa_export");
  test::InvokeSession session(VOLTARYNE_BINARY, home.env());
  DialogJobs jobs(session);
  jobs.ok("start_backend_service", json::Json::object());
  const auto db = dir / "pypsa_export.db";

  auto csv = jobs.run("queue_import_csv", {{"csvDirectory", (dir / "pypsa_export").string()}, {"dbPath", db.string()},
                                           {"networkName", "pypsa_export"}});
  EXPECT_NE(csv["message"].get<std::string>().find("Imported network 1: 3 buses"), std::string::npos) << csv.dump();
  EXPECT_EQ(jobs.networks(db), std::vector<std::string>{"pypsa_export"});
  auto info = jobs.ok("get_network_info", {{"request", {{"db_path", db.string()}, {"network_id", 1}}}});
  EXPECT_EQ(info["time_resolution"], "PT1H");
  EXPECT_EQ(jobs.ok("get_network_time_periods", {{"request", {{"db_path", db.string()}, {"network_id", 1}}}}).size(),
            static_cast<std::size_t>(test::kFixtureSnapshots));

  jobs.run("queue_export_netcdf", {{"dbPath", db.string()}, {"networkId", 1}, {"networkName", "pypsa_export"},
                                   {"outputPath", (dir / "pypsa_export.nc").string()}});
  jobs.run("queue_export_csv", {{"dbPath", db.string()}, {"networkId", 1}, {"networkName", "pypsa_export"},
                                {"outputDirectory", (dir / "pypsa_export_csv").string()}});
  jobs.run("queue_import_netcdf", {{"netcdfPath", (dir / "pypsa_export.nc").string()},
                                   {"dbPath", (dir / "europe.db").string()}, {"networkName", "europe"}});
  EXPECT_EQ(jobs.networks(dir / "europe.db"), std::vector<std::string>{"europe"});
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
  EXPECT_EQ(modified["time_resolution"], "PT3H");

  // The Excel dialogs call the backend directly and hear back when done.
  const auto xlsx = dir / "pypsa_export_export_2030-01-01.xlsx";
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
  auto imported = jobs.ok("import_model_from_excel", {{"dbPath", created}, {"excelPath", xlsx.string()},
                                                      {"networkName", "from excel"}, {"scenarioId", nullptr}});
  EXPECT_EQ(imported["network_id"], 1) << imported.dump();
  EXPECT_EQ(jobs.networks(dir / "from_excel.db"), std::vector<std::string>{"from excel"});
  auto filled = jobs.ok("get_network_info", {{"request", {{"db_path", (dir / "from_excel.db").string()}, {"network_id", 1}}}});
  EXPECT_EQ(filled["start_time"], "2030-01-01 00:00:00") << "the time axis comes from the workbook";
  // The update mode: the same network again, its values replaced.
  auto updated = jobs.ok("import_model_from_excel", {{"dbPath", db.string()}, {"excelPath", xlsx.string()},
                                                     {"networkId", 1}, {"scenarioId", nullptr}});
  EXPECT_EQ(updated["network_id"], 1) << updated.dump();
  EXPECT_EQ(jobs.networks(db), std::vector<std::string>{"pypsa_export"});

  jobs.ok("stop_backend_service", json::Json::object());
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace vt
