// PyPSA's "ac-dc-meshed" example, as PyPSA writes it (a CSV folder and a
// NetCDF file), imported and solved: the optimum is the one PyPSA's own linear
// model reaches on the same data without the CO2 limit (objective
// 1,274,483.15; "Frankfurt Gas" built to 4,229.6 MW). Extendable generators,
// lines and links, an AC and a DC sub-network joined by converters, wind
// profiles and loads over ten hours; the loads share their buses' names and
// arrive renamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "backend/solve/solve_job.h"
#include "backend/transfer/csv_folder.h"
#include "backend/transfer/netcdf_file.h"
#include "db_utils/attributes.h"
#include "db_utils/components.h"
#include "db_utils/network_database.h"
#include "db_utils/network_import.h"
#include "solve_test_support.h"
#include "support/temp_dir.h"

namespace vt::test {
namespace {

class PypsaExample : public ::testing::TestWithParam<const char*> {};

TEST_P(PypsaExample, AcDcMeshedSolvesToPypsasOptimum) {
  const auto source = std::filesystem::path(VOLTARYNE_SOURCE_DIR) / "tests/fixtures/pypsa" / GetParam();
  auto tables = source.extension() == ".nc" ? backend::read_netcdf_file(source) : backend::read_csv_folder(source);
  ASSERT_TRUE(tables.ok()) << tables.error();
  TempDir dir;
  const std::string path = (dir.path() / "ac-dc-meshed.db").string();
  db::ImportOptions options;
  options.network_name = "AC-DC-Meshed";
  auto imported = db::import_network_tables_into_file(path, *tables, options);
  ASSERT_TRUE(imported.ok()) << imported.error();

  backend::SolveMetadata metadata;
  metadata.db_path = path;
  metadata.network_id = 1;
  RecordingContext context;
  auto report = backend::solve_network(metadata, context);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_NEAR(report->objective, 1'274'483.15, 1e-4 * 1'274'483.15);
  EXPECT_TRUE(report->warnings.empty()) << report->warnings.front();

  auto db = db::open_network_database(path);
  ASSERT_TRUE(db.ok());
  auto components = db::load_network_components(*db, 1, std::nullopt);
  ASSERT_TRUE(components.ok());
  auto gas = std::find_if(components->begin(), components->end(),
                          [](const Component& c) { return c.name == "Frankfurt Gas"; });
  ASSERT_NE(gas, components->end());
  auto built = db::get_attribute_value(*db, gas->id, "p_nom_opt", std::nullopt);
  ASSERT_TRUE(built.ok() && built->is_static());
  EXPECT_NEAR(built->as_static().as_float(), 4229.6, 0.05);
}

INSTANTIATE_TEST_SUITE_P(AsPypsaWritesIt, PypsaExample, ::testing::Values("ac-dc-meshed", "ac-dc-meshed.nc"),
                         [](const auto& info) { return std::string(info.param).find(".nc") != std::string::npos
                                                           ? std::string("NetCdf")
                                                           : std::string("CsvFolder"); });

}  // namespace
}  // namespace vt::test
