#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/log.h"
#include "jobs/job_commands.h"
#include "jobs/job_submission.h"

namespace vt::jobs {

namespace {

// The target of an export: a file ("output_path") or a folder ("output_directory").
JobMetadata export_metadata(std::string_view format, std::string db_path, std::int64_t network_id,
                            std::string_view target_key, std::string target) {
  JobMetadata metadata;
  metadata["export_type"] = std::string(format);
  metadata["db_path"] = std::move(db_path);
  metadata["network_id"] = network_id;
  metadata[std::string(target_key)] = std::move(target);
  return metadata;
}

// The NetCDF and CSV exports take the network's identifier as a 32-bit integer.
Result<json::Json> queue_export_netcdf(const AppHandle& app, std::string db_path, std::int32_t network_id,
                                       std::string network_name, std::string output_path) {
  return queue_create_job(app, "export", "Export NetCDF: " + network_name,
                          export_metadata("netcdf", std::move(db_path), network_id, "output_path",
                                          std::move(output_path)));
}

Result<json::Json> queue_export_csv(const AppHandle& app, std::string db_path, std::int32_t network_id,
                                    std::string network_name, std::string output_directory) {
  return queue_create_job(app, "export", "Export CSV: " + network_name,
                          export_metadata("csv", std::move(db_path), network_id, "output_directory",
                                          std::move(output_directory)));
}

Result<json::Json> queue_export_excel(const AppHandle& app, std::string db_path, std::int64_t network_id,
                                      std::string network_name, std::string output_path,
                                      std::optional<std::int64_t> scenario_id) {
  JobMetadata metadata =
      export_metadata("excel", std::move(db_path), network_id, "output_path", std::move(output_path));
  if (scenario_id) metadata["scenario_id"] = *scenario_id;
  return queue_create_job(app, "export", "Export Excel: " + network_name, std::move(metadata));
}

Result<json::Json> queue_time_axis_modification(const AppHandle& app, std::string source_db_path,
                                                std::string target_db_path, std::int64_t network_id,
                                                std::string network_name, std::string new_start, std::string new_end,
                                                std::int64_t new_resolution_minutes, bool convert_timeseries) {
  const std::string announcement = fmt::format(
      "Queueing time axis modification with: source={}, target={}, network_id={}, new_name={}, start={}, end={}, "
      "resolution_minutes={}, convert_timeseries={}",
      source_db_path, target_db_path, network_id, network_name, new_start, new_end, new_resolution_minutes,
      convert_timeseries);
  (void)app.emit("main-log", announcement);
  log::info(log::kApiCommands, "{}", announcement);

  JobMetadata metadata;
  metadata["source_db_path"] = std::move(source_db_path);
  metadata["target_db_path"] = std::move(target_db_path);
  metadata["network_id"] = network_id;
  metadata["network_name"] = network_name;
  metadata["new_start"] = std::move(new_start);
  metadata["new_end"] = std::move(new_end);
  metadata["new_resolution_minutes"] = new_resolution_minutes;
  metadata["convert_timeseries"] = convert_timeseries;
  return queue_create_job(app, "time_axis_modification", "Modify Time Axis: " + network_name, std::move(metadata));
}

}  // namespace

void register_export_commands(CommandTable& table) {
  table.task("queue_export_netcdf", {"appHandle", "dbPath", "networkId", "networkName", "outputPath"},
             &queue_export_netcdf);
  table.task("queue_export_csv", {"appHandle", "dbPath", "networkId", "networkName", "outputDirectory"},
             &queue_export_csv);
  table.task("queue_export_excel", {"appHandle", "dbPath", "networkId", "networkName", "outputPath", "scenarioId"},
             &queue_export_excel);
  table.task("queue_time_axis_modification",
             {"appHandle", "sourceDbPath", "targetDbPath", "networkId", "networkName", "newStart", "newEnd",
              "newResolutionMinutes", "convertTimeseries"},
             &queue_time_axis_modification);
}

}  // namespace vt::jobs
