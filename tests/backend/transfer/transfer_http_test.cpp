// The data-transfer jobs through the real voltaryne-backend over HTTP, as the
// application's queue commands and direct operations submit them: each job
// completes, names the network it made, and its output opens.
#include <gtest/gtest.h>

#include "db_utils/network_database.h"
#include "db_utils/networks.h"
#include "foundation/json/json.h"
#include "queued_jobs.h"
#include "support/backend_process.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"

namespace vt::backend {
namespace {

using queued_jobs::post;
using queued_jobs::run_queued;
using test::BackendProcess;
using test::TempDir;

// Reports with EXPECT and returns, since ASSERT can be used only in functions returning void. A
// file that does not open gives an empty list, which then also fails the comparison of the caller.
std::vector<std::string> network_names(const std::filesystem::path& db_path) {
  std::vector<std::string> names;
  auto db = db::open_network_database(db_path.string());
  EXPECT_TRUE(db.ok()) << db_path;
  if (!db.ok()) return names;
  auto networks = db::load_networks(*db);
  EXPECT_TRUE(networks.ok());
  for (const NetworkInfo& n : *networks) names.push_back(n.name);
  return names;
}

// The jobs build on one another: the CSV import makes the database that the exports and the time
// axis job read, and the NetCDF export makes the file that two imports read. run_queued returns
// when a job has ended, so the next one finds finished files.
TEST(TransferJobsOverHttp, EachDialogsJobCompletesAndItsOutputOpens) {
  TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "pypsa_export");
  BackendProcess backend;
  httplib::Client client = backend.client();
  // The direct Excel operations answer when their work is done, so a single request can stay
  // silent for as long as an export or import takes.
  client.set_read_timeout(60, 0);
  const auto db_path = dir.path() / "pypsa_export.db";

  json::Json csv = run_queued(client, "import", "Import PyPSA CSV: pypsa_export",
                              {{"import_type", "csv"}, {"csv_directory", (dir.path() / "pypsa_export").string()},
                               {"db_path", db_path.string()}, {"network_name", "pypsa_export"}});
  ASSERT_EQ(csv["status"], "completed") << csv.dump();
  EXPECT_EQ(csv["network_id"], 1);
  // The import changes the model where the database has no matching type, and the message has to
  // tell the user so, with the name of the component concerned.
  EXPECT_NE(csv["message"].get<std::string>().find("1 transformers were converted into lines of the same per-unit "
                                                    "impedance: 'T1'"),
            std::string::npos)
      << csv["message"];

  json::Json nc = run_queued(client, "export", "Export NetCDF: pypsa_export",
                             {{"export_type", "netcdf"}, {"db_path", db_path.string()}, {"network_id", 1},
                              {"output_path", (dir.path() / "pypsa_export.nc").string()}});
  ASSERT_EQ(nc["status"], "completed") << nc.dump();
  json::Json csv_out = run_queued(client, "export", "Export CSV: pypsa_export",
                                  {{"export_type", "csv"}, {"db_path", db_path.string()}, {"network_id", 1},
                                   {"output_directory", (dir.path() / "pypsa_export_csv").string()}});
  ASSERT_EQ(csv_out["status"], "completed") << csv_out.dump();
  // A time-dependent attribute gets a file of its own, named after the list and the attribute.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "pypsa_export_csv" / "generators-p_max_pu.csv"));

  json::Json imported_nc = run_queued(client, "import", "Import NetCDF: europe",
                                      {{"import_type", "netcdf"}, {"netcdf_path", (dir.path() / "pypsa_export.nc").string()},
                                       {"db_path", (dir.path() / "europe.db").string()}, {"network_name", "europe"},
                                       {"network_description", "from NetCDF"}});
  ASSERT_EQ(imported_nc["status"], "completed") << imported_nc.dump();
  EXPECT_EQ(network_names(dir.path() / "europe.db"), std::vector<std::string>{"europe"});

  json::Json axis = run_queued(client, "time_axis_modification", "Modify Time Axis: pypsa_export_modified",
                               {{"source_db_path", db_path.string()},
                                {"target_db_path", (dir.path() / "pypsa_export_modified.db").string()},
                                {"network_id", 1}, {"network_name", "pypsa_export_modified"},
                                {"new_start", "2030-01-01T00:00:00.000Z"}, {"new_end", "2030-01-01T23:59:59.000Z"},
                                {"new_resolution_minutes", 180}, {"convert_timeseries", true}});
  ASSERT_EQ(axis["status"], "completed") << axis.dump();
  // Opening the result shows that the new database holds the one network under its new name, and
  // not the name of the source.
  EXPECT_EQ(network_names(dir.path() / "pypsa_export_modified.db"), std::vector<std::string>{"pypsa_export_modified"});

  // The direct operations: the NetCDF import starts at once; the Excel ones
  // answer when done, the import with the network it made.
  json::Json direct = post(client, "/api/network/import-netcdf",
                           {{"db_path", (dir.path() / "direct.db").string()},
                            {"netcdf_path", (dir.path() / "pypsa_export.nc").string()},
                            {"network_description", nullptr}, {"network_name", "direct"}},
                           200);
  // This answer says that the import has begun and not that it is complete, so direct.db is not
  // opened here.
  EXPECT_EQ(direct["message"], "NetCDF import started");
  json::Json excel_out = post(client, "/api/excel/export",
                              {{"db_path", db_path.string()}, {"network_id", 1},
                               {"output_path", (dir.path() / "pypsa_export_export_2030-01-01.xlsx").string()},
                               {"scenario_id", nullptr}},
                              200);
  EXPECT_EQ(excel_out["status"], "completed") << excel_out.dump();
  // Goes into the database the workbook was exported from. A name and no network_id asks for a new
  // network, so the import answers with id 2 beside the existing 1, and the file then lists two.
  json::Json excel_in = post(client, "/api/excel/import",
                             {{"db_path", db_path.string()},
                              {"excel_path", (dir.path() / "pypsa_export_export_2030-01-01.xlsx").string()},
                              {"network_name", "from excel"}, {"scenario_id", nullptr}},
                             200);
  EXPECT_EQ(excel_in["network_id"], 2) << excel_in.dump();
  EXPECT_EQ(network_names(db_path).size(), 2u);

  // The database is named as its own export file. The operation answers within the request, so the
  // refusal arrives as status 500 and not as a failed job.
  json::Json refused = post(client, "/api/excel/export",
                            {{"db_path", db_path.string()}, {"network_id", 1}, {"output_path", db_path.string()},
                             {"scenario_id", nullptr}},
                            500);
  // post returns the text of the error as a JSON string, whether or not the body was JSON itself,
  // so it is compared with a JSON string here. The message is the one the queued Excel export
  // gives for a file of another kind.
  EXPECT_EQ(refused, json::Json(fmt::format("Will not write over {}: it is another kind of file, not an Excel "
                                            "workbook this job may replace",
                                            db_path.string())));
}

}  // namespace
}  // namespace vt::backend
