// Inputs are read through symbolic links, whatever their format, as a
// database is: a link to a NetCDF file, a CSV folder or a workbook imports
// like the file itself. (Outputs never follow one: round_trip_test.)
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/jobs/job_kinds.h"
#include "backend/transfer/transfer_jobs.h"
#include "foundation/json/json.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"
#include "transfer_job_runner.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;

using test::QuietContext;
using test::run_job;

// Builds its own inputs in a chain, so no binary sample files are needed. A CSV folder is imported
// through a link into model.db, that database is exported through a link to NetCDF and Excel, and
// each export is then imported through a link into a fresh database. Steps whose output a later
// one needs use ASSERT and stop the test.
TEST(TransferInputLinks, ALinkToAnInputIsReadAsTheInput) {
  test::TempDir dir;
  const fs::path d = dir.path();
  test::write_pypsa_csv_fixture(d / "source");
  fs::create_directory_symlink(d / "source", d / "source-link");
  ASSERT_TRUE(run_job({"import", "csv"}, {{"csv_directory", (d / "source-link").string()},
                                          {"db_path", (d / "model.db").string()}, {"network_name", "three buses"}})
                  .ok());
  fs::create_symlink(d / "model.db", d / "model-link.db");
  // Network 1 is the one the CSV import has just put into the new model.db. The output path is a
  // plain one: only the database is reached through a link.
  auto nc = run_job({"export", "netcdf"},
                    {{"db_path", (d / "model-link.db").string()}, {"network_id", 1}, {"output_path", (d / "model.nc").string()}});
  ASSERT_TRUE(nc.ok()) << nc.error();
  auto xlsx = run_job({"export", "excel"}, {{"export_type", "excel"}, {"db_path", (d / "model-link.db").string()},
                                            {"network_id", 1}, {"output_path", (d / "model.xlsx").string()}});
  ASSERT_TRUE(xlsx.ok()) << xlsx.error();
  fs::create_symlink(d / "model.nc", d / "model-link.nc");
  fs::create_symlink(d / "model.xlsx", d / "model-link.xlsx");

  // Each import gets its own new database, so the two results are independent and EXPECT lets the
  // workbook be tried even if this one fails.
  auto from_nc = run_job({"import", "netcdf"}, {{"netcdf_path", (d / "model-link.nc").string()},
                                                {"db_path", (d / "from-nc.db").string()}, {"network_name", "nc"}});
  EXPECT_TRUE(from_nc.ok()) << from_nc.error();
  auto from_xlsx = run_job({"import", "excel"}, {{"import_type", "excel"}, {"excel_path", (d / "model-link.xlsx").string()},
                                                 {"db_path", (d / "from-xlsx.db").string()}, {"network_name", "xlsx"}});
  EXPECT_TRUE(from_xlsx.ok()) << from_xlsx.error();

  // A link to nothing is still refused by name.
  fs::create_symlink(d / "gone.nc", d / "dangling.nc");
  auto dangling = run_job({"import", "netcdf"}, {{"netcdf_path", (d / "dangling.nc").string()},
                                                 {"db_path", (d / "x.db").string()}, {"network_name", "x"}});
  ASSERT_FALSE(dangling.ok());
  // The message holds the link's own path, dangling.nc, and not gone.nc, which it points to.
  EXPECT_EQ(dangling.error(), (d / "dangling.nc").string() + " is not a file");
}

}  // namespace
}  // namespace vt::backend
