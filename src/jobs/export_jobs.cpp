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

// The page's arguments of each command: the fields are its keys (dbPath, ...).
// The NetCDF and CSV exports take the network's identifier as a 32-bit integer.

struct NetcdfExportArguments {
  std::string db_path;
  std::int32_t network_id = 0;
  std::string network_name;
  std::string output_path;
};
VT_RECORD(NetcdfExportArguments, db_path, network_id, network_name, output_path)

struct CsvExportArguments {
  std::string db_path;
  std::int32_t network_id = 0;
  std::string network_name;
  std::string output_directory;
};
VT_RECORD(CsvExportArguments, db_path, network_id, network_name, output_directory)

struct ExcelExportArguments {
  std::string db_path;
  std::int64_t network_id = 0;
  std::string network_name;
  std::string output_path;
  std::optional<std::int64_t> scenario_id;
};
VT_RECORD(ExcelExportArguments, db_path, network_id, network_name, output_path, scenario_id)

Result<json::Json> queue_export_netcdf(const AppHandle& app, NetcdfExportArguments a) {
  NetcdfExportMetadata metadata{std::move(a.db_path), "netcdf", a.network_id, std::move(a.output_path)};
  return submit_job(app, JobStart::Queued, "export", "Export NetCDF: " + a.network_name, metadata);
}

Result<json::Json> queue_export_csv(const AppHandle& app, CsvExportArguments a) {
  CsvExportMetadata metadata{std::move(a.db_path), "csv", a.network_id, std::move(a.output_directory)};
  return submit_job(app, JobStart::Queued, "export", "Export CSV: " + a.network_name, metadata);
}

Result<json::Json> queue_export_excel(const AppHandle& app, ExcelExportArguments a) {
  ExcelExportMetadata metadata{std::move(a.db_path), "excel", a.network_id, std::move(a.output_path), a.scenario_id};
  return submit_job(app, JobStart::Queued, "export", "Export Excel: " + a.network_name, metadata);
}

Result<json::Json> queue_time_axis_modification(const AppHandle& app, TimeAxisMetadata a) {
  const std::string announcement = fmt::format(
      "Queueing time axis modification with: source={}, target={}, network_id={}, new_name={}, start={}, end={}, "
      "resolution_minutes={}, convert_timeseries={}",
      a.source_db_path, a.target_db_path, a.network_id, a.network_name, a.new_start, a.new_end,
      a.new_resolution_minutes, a.convert_timeseries);
  (void)app.emit("main-log", announcement);
  log::info(log::kApiCommands, "{}", announcement);
  return submit_job(app, JobStart::Queued, "time_axis_modification", "Modify Time Axis: " + a.network_name, a);
}

}  // namespace

void register_export_commands(CommandTable& table) {
  table.task("queue_export_netcdf", {"appHandle", kRecordFields}, &queue_export_netcdf);
  table.task("queue_export_csv", {"appHandle", kRecordFields}, &queue_export_csv);
  table.task("queue_export_excel", {"appHandle", kRecordFields}, &queue_export_excel);
  table.task("queue_time_axis_modification", {"appHandle", kRecordFields}, &queue_time_axis_modification);
}

}  // namespace vt::jobs
