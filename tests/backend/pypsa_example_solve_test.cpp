// PyPSA's own example networks, as PyPSA writes them, imported as the import
// job imports them and solved to the optimum PyPSA's linear model reaches:
// - "ac-dc-meshed" (a CSV folder and a NetCDF file), without its CO2 limit:
//   objective 1,274,483.15, "Frankfurt Gas" built to 4,229.6 MW. Extendable
//   generators, lines and links, an AC and a DC sub-network joined by
//   converters, wind profiles and loads over ten hours; the loads share their
//   buses' names and arrive renamed.
// - "scigrid-de" (a CSV folder), the German transmission grid with an
//   unmet-load companion at each bus: objective 6,684,817.3. 585 buses, typed
//   lines and transformers (turned into lines of the same impedance), 1,423
//   generators, 38 storage units over 24 hours: solved with the barrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "backend/solve/solve_job.h"
#include "db_utils/attributes.h"
#include "db_utils/components.h"
#include "db_utils/network_database.h"
#include "db_utils/db_test_support.h"
#include "pypsa_examples.h"
#include "solve_test_support.h"
#include "support/temp_dir.h"

namespace vt::test {
namespace {

Result<backend::SolveReport> solve_example(const std::string& path) {
  backend::SolveMetadata metadata;
  metadata.db_path = path;
  metadata.network_id = 1;
  RecordingContext context;
  return backend::solve_network(metadata, context);
}

class PypsaExample : public ::testing::TestWithParam<const char*> {};

TEST_P(PypsaExample, AcDcMeshedSolvesToPypsasOptimum) {
  const auto source = pypsa_example(GetParam());
  TempDir dir;
  const std::string path = (dir.path() / "ac-dc-meshed.db").string();
  import_example(source, path);
  auto report = solve_example(path);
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

TEST(PypsaScigridDe, SolvesToPypsasOptimum) {
  TempDir dir;
  const std::string path = (dir.path() / "scigrid-de.db").string();
  import_example(pypsa_example("scigrid-de"), path);
  auto report = solve_example(path);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_NEAR(report->objective, 6'684'817.3, 1e-6 * 6'684'817.3);
  EXPECT_TRUE(report->warnings.empty()) << report->warnings.front();
  auto db = db::open_network_database(path);
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM components WHERE component_type = 'LINE'"), 852 + 96);
  auto solved = db::load_solve_result(*db, 1, 1);
  ASSERT_TRUE(solved.ok() && *solved);
  EXPECT_EQ(json::Json::parse((*solved)->results_json)["solver_info"]["method"], "barrier and crossover");
}

}  // namespace
}  // namespace vt::test
