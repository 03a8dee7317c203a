#include <cstdint>
#include <optional>
#include <string>

#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "jobs/job_commands.h"
#include "jobs/job_submission.h"

namespace vt::jobs {

namespace {

constexpr std::string_view kDefaultSolver = "highs";

// Adds the key only for a value that was given.
template <class T>
void add_given(JobMetadata& metadata, const char* key, std::optional<T> value) {
  if (value) metadata[key] = std::move(*value);
}

Result<json::Json> queue_solve_network(const AppHandle& app, std::string db_path, std::int64_t network_id,
                                       std::string network_name, std::optional<std::int64_t> scenario_id,
                                       std::optional<std::string> solver_name) {
  JobMetadata metadata;
  metadata["db_path"] = std::move(db_path);
  metadata["network_id"] = network_id;
  metadata["network_name"] = network_name;
  metadata["solver_name"] = solver_name.value_or(std::string(kDefaultSolver));
  add_given(metadata, "scenario_id", scenario_id);
  return queue_create_job(app, "solve", "Solve Network: " + network_name, std::move(metadata));
}

JobMetadata netcdf_import_metadata(std::string netcdf_path, std::string db_path, std::string network_name,
                                   std::optional<std::string> network_description) {
  JobMetadata metadata;
  metadata["netcdf_path"] = std::move(netcdf_path);
  metadata["db_path"] = std::move(db_path);
  metadata["network_name"] = std::move(network_name);
  add_given(metadata, "network_description", std::move(network_description));
  return metadata;
}

Result<json::Json> queue_import_netcdf(const AppHandle& app, std::string netcdf_path, std::string db_path,
                                       std::string network_name, std::optional<std::string> network_description) {
  std::string job_name = "Import NetCDF: " + network_name;
  JobMetadata metadata = netcdf_import_metadata(std::move(netcdf_path), std::move(db_path), std::move(network_name),
                                                std::move(network_description));
  metadata["import_type"] = "netcdf";
  return queue_create_job(app, "import", std::move(job_name), std::move(metadata));
}

Result<json::Json> queue_import_csv(const AppHandle& app, std::string csv_directory, std::string db_path,
                                    std::string network_name, std::optional<std::string> network_description) {
  std::string job_name = "Import PyPSA CSV: " + network_name;
  JobMetadata metadata;
  metadata["import_type"] = "csv";
  metadata["csv_directory"] = std::move(csv_directory);
  metadata["db_path"] = std::move(db_path);
  metadata["network_name"] = std::move(network_name);
  add_given(metadata, "network_description", std::move(network_description));
  return queue_create_job(app, "import", std::move(job_name), std::move(metadata));
}

Result<json::Json> queue_import_excel(const AppHandle& app, std::string db_path, std::string excel_path,
                                      std::optional<std::int64_t> network_id, std::optional<std::string> network_name,
                                      std::optional<std::string> network_description,
                                      std::optional<std::int64_t> scenario_id) {
  JobMetadata metadata;
  metadata["import_type"] = "excel";
  metadata["db_path"] = std::move(db_path);
  metadata["excel_path"] = std::move(excel_path);
  add_given(metadata, "network_id", network_id);
  add_given(metadata, "network_name", std::move(network_name));
  add_given(metadata, "network_description", std::move(network_description));
  add_given(metadata, "scenario_id", scenario_id);
  return queue_create_job(app, "import", "Import Excel", std::move(metadata));
}

Result<json::Json> simple_solve_network(const AppHandle& app, std::string db_path, std::int64_t network_id,
                                        std::optional<std::int64_t> scenario_id,
                                        std::optional<std::string> solver_name) {
  JobMetadata metadata;
  metadata["db_path"] = std::move(db_path);
  metadata["network_id"] = network_id;
  metadata["solver_name"] = solver_name.value_or(std::string(kDefaultSolver));
  add_given(metadata, "scenario_id", scenario_id);
  return simple_start_job(app, "solve", "Simple Network Solve", std::move(metadata));
}

Result<json::Json> simple_import_netcdf(const AppHandle& app, std::string netcdf_path, std::string db_path,
                                        std::string network_name, std::optional<std::string> network_description) {
  std::string job_name = "Importing " + network_name;
  return simple_start_job(app, "import", std::move(job_name),
                          netcdf_import_metadata(std::move(netcdf_path), std::move(db_path), std::move(network_name),
                                                 std::move(network_description)));
}

}  // namespace

void register_solve_import_commands(CommandTable& table) {
  table.task("queue_solve_network", {"appHandle", "dbPath", "networkId", "networkName", "scenarioId", "solverName"},
             &queue_solve_network);
  table.task("queue_import_netcdf", {"appHandle", "netcdfPath", "dbPath", "networkName", "networkDescription"},
             &queue_import_netcdf);
  table.task("queue_import_csv", {"appHandle", "csvDirectory", "dbPath", "networkName", "networkDescription"},
             &queue_import_csv);
  table.task("queue_import_excel",
             {"appHandle", "dbPath", "excelPath", "networkId", "networkName", "networkDescription", "scenarioId"},
             &queue_import_excel);
  table.task("simple_solve_network", {"appHandle", "dbPath", "networkId", "scenarioId", "solverName"},
             &simple_solve_network);
  table.task("simple_import_netcdf", {"appHandle", "netcdfPath", "dbPath", "networkName", "networkDescription"},
             &simple_import_netcdf);
}

}  // namespace vt::jobs
