/*
 * Queues the NetCDF, CSV and Excel exports and the time-axis change as backend jobs. Each command
 * receives its arguments as one record, turns them into the job's metadata and a readable job
 * name, and hands both to submit_job with JobStart::Queued. A successful answer therefore means
 * that the backend accepted the job, not that any output has been written.
 */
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

// The page's arguments of each export: the job's metadata (or the Excel
// export's request) less its format, which the command sets, and the
// network's name, which names the job. The fields are the command's keys
// (dbPath, ...), in the order the page's arguments are read.

struct NetcdfExportArguments : NetcdfExportMetadata {
  std::string network_name;
};
VT_RECORD(NetcdfExportArguments, db_path, network_id, network_name, output_path)

struct CsvExportArguments : CsvExportMetadata {
  std::string network_name;
};
VT_RECORD(CsvExportArguments, db_path, network_id, network_name, output_directory)

struct ExcelExportArguments : ExcelExportRequest {
  std::string network_name;
};
VT_RECORD(ExcelExportArguments, db_path, network_id, network_name, output_path, scenario_id)

template <class Metadata>
Result<SubmitAnswer> queue_export(const AppHandle& app, std::string_view format, const std::string& network_name,
                                  Metadata metadata) {
  // With format "CSV" and network "Grid A" the job is named "Export CSV: Grid A".
  return submit_job(app, JobStart::Queued, "export", fmt::format("Export {}: {}", format, network_name), metadata);
}

Result<SubmitAnswer> queue_export_netcdf(const AppHandle& app, NetcdfExportArguments a) {
  // The copy keeps only the base part of the arguments, so the network_name added by the derived
  // struct stays out of the metadata and serves the job's name alone.
  NetcdfExportMetadata metadata = a;
  metadata.export_type = "netcdf";
  return queue_export(app, "NetCDF", a.network_name, std::move(metadata));
}

Result<SubmitAnswer> queue_export_csv(const AppHandle& app, CsvExportArguments a) {
  CsvExportMetadata metadata = a;
  metadata.export_type = "csv";
  return queue_export(app, "CSV", a.network_name, std::move(metadata));
}

Result<SubmitAnswer> queue_export_excel(const AppHandle& app, ExcelExportArguments a) {
  return queue_export(app, "Excel", a.network_name, excel_export_job(a));
}

Result<SubmitAnswer> queue_time_axis_modification(const AppHandle& app, TimeAxisMetadata a) {
  // Built before the submission, so the text is emitted and logged even when the backend then
  // refuses the job.
  const std::string announcement = fmt::format(
      "Queueing time axis modification with: source={}, target={}, network_id={}, new_name={}, start={}, end={}, "
      "resolution_minutes={}, convert_timeseries={}",
      a.source_db_path, a.target_db_path, a.network_id, a.network_name, a.new_start, a.new_end,
      a.new_resolution_minutes, a.convert_timeseries);
  (void)app.emit("main-log", announcement);
  // The text is passed as an argument, not as the format: a network name holding braces would
  // otherwise be read as a placeholder.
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
