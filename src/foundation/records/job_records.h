// What the application hands the analysis backend to start a job, declared
// once for both: the application's job commands (src/jobs) write these
// records, the backend's server and job runners read them.
//
// A job goes as a JobSubmission, {"job_type", "metadata", "name"}, to
// POST /api/jobs (queued) or /api/simple/start (started at once); its
// metadata is one of the records below, chosen by the job type and, for
// imports and exports, the format named in `import_type` or `export_type`.
// An import without one is known by its source key; an export without one
// is refused before its metadata is read. The runners know their kind, so
// both fields are optional here. The direct requests (/api/network/solve,
// /api/network/import-netcdf, /api/excel/export, /api/excel/import) carry
// their own bodies, which the backend turns into a job of the same metadata.
//
// On the wire an object's keys come in byte order and an absent optional
// field is left out (job_body), except a json::Nullable one, which the
// application has always sent as null; so the field order below is free.
// The backend reads each with FieldErrors::Named: a body that does not match
// is refused with a text that names the field.
//
// What the backend answers is declared here too: the backend writes these
// records, and the application relays its answers as they came
// (json::Relayed), described to the page as these records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json/json.h"
#include "foundation/json/record.h"
#include "foundation/json/relayed.h"
#include "foundation/records/network_records.h"

namespace vt {

// ---- the submission ----

struct JobSubmission {
  std::string job_type;  // "solve", "import", "export", "time_axis_modification"
  json::Json metadata;   // an object: one of the records below
  std::string name;      // what the job list shows
};
VT_RECORD(JobSubmission, job_type, metadata, name)

// ---- job metadata ----

// "solve". The application always names the solver ("highs" unless asked
// otherwise); a direct solve request may not. `write_model`, which the
// application never sends, names a file ("/path/model.mps" or ".lp") that the
// job writes the model to before solving it, for another solver.
struct SolveMetadata {
  std::string db_path;
  std::int64_t network_id = 0;
  std::optional<std::string> network_name;
  std::optional<std::int64_t> scenario_id;
  std::optional<std::string> solver_name;
  std::optional<std::string> write_model = std::nullopt;
};
VT_RECORD(SolveMetadata, db_path, network_id, network_name, scenario_id, solver_name, write_model)

// "import" of a PyPSA NetCDF file ("netcdf") or CSV folder ("csv") into a
// new network.
struct NetcdfImportMetadata {
  std::string db_path;
  std::optional<std::string> import_type;
  std::string netcdf_path;
  std::optional<std::string> network_description;
  std::string network_name;
};
VT_RECORD(NetcdfImportMetadata, db_path, import_type, netcdf_path, network_description, network_name)

struct CsvImportMetadata {
  std::string csv_directory;
  std::string db_path;
  std::optional<std::string> import_type;
  std::optional<std::string> network_description;
  std::string network_name;
};
VT_RECORD(CsvImportMetadata, csv_directory, db_path, import_type, network_description, network_name)

// "export" of a network to a PyPSA NetCDF file ("netcdf") or CSV folder
// ("csv"). The commands that queue them take the network's id as a 32-bit
// integer, and so does the job.
struct NetcdfExportMetadata {
  std::string db_path;
  std::optional<std::string> export_type;
  std::int32_t network_id = 0;
  std::string output_path;
};
VT_RECORD(NetcdfExportMetadata, db_path, export_type, network_id, output_path)

struct CsvExportMetadata {
  std::string db_path;
  std::optional<std::string> export_type;
  std::int32_t network_id = 0;
  std::string output_directory;
};
VT_RECORD(CsvExportMetadata, db_path, export_type, network_id, output_directory)

// "export" and "import" of an Excel workbook ("excel"). An export writes one
// scenario (none: the master's values); an import makes a network, fills
// `network_id`, or sets a scenario's values.
struct ExcelExportMetadata {
  std::string db_path;
  std::optional<std::string> export_type;
  std::int64_t network_id = 0;
  std::string output_path;
  std::optional<std::int64_t> scenario_id;
};
VT_RECORD(ExcelExportMetadata, db_path, export_type, network_id, output_path, scenario_id)

struct ExcelImportMetadata {
  std::string db_path;
  std::string excel_path;
  std::optional<std::string> import_type;
  std::optional<std::string> network_description;
  std::optional<std::int64_t> network_id;
  std::optional<std::string> network_name;
  std::optional<std::int64_t> scenario_id;
};
VT_RECORD(ExcelImportMetadata, db_path, excel_path, import_type, network_description, network_id, network_name,
          scenario_id)

// "time_axis_modification": the network saved into a new database file on a
// new start, end and resolution. Its fields are also the arguments of the
// command that queues it, in the page's order.
struct TimeAxisMetadata {
  std::string source_db_path;
  std::string target_db_path;
  std::int64_t network_id = 0;
  std::string network_name;
  std::string new_start;
  std::string new_end;
  std::int64_t new_resolution_minutes = 60;
  bool convert_timeseries = true;
};
VT_RECORD(TimeAxisMetadata, source_db_path, target_db_path, network_id, network_name, new_start, new_end,
          new_resolution_minutes, convert_timeseries)

// ---- the direct requests ----

// POST /api/network/solve: a solve started at once.
struct DirectSolveRequest {
  std::optional<json::Json> constraints_dsl;  // refused unless null: never run
  std::string db_path;
  std::int64_t network_id = 0;
  std::optional<std::string> run_type;  // "optimization", the only kind
  std::optional<std::int64_t> scenario_id;
  std::optional<std::string> solver_name;
};
VT_RECORD(DirectSolveRequest, constraints_dsl, db_path, network_id, run_type, scenario_id, solver_name)

// POST /api/network/import-netcdf: a NetCDF import started at once.
struct DirectNetcdfImportRequest {
  std::string db_path;
  std::string netcdf_path;
  json::Nullable<std::string> network_description;
  std::string network_name;
};
VT_RECORD(DirectNetcdfImportRequest, db_path, netcdf_path, network_description, network_name)

// POST /api/excel/export and /api/excel/import: an Excel job run to its end.
// The export request is also the arguments of export_model_to_excel.
struct ExcelExportRequest {
  std::string db_path;
  std::int64_t network_id = 0;
  std::string output_path;
  json::Nullable<std::int64_t> scenario_id;
};
VT_RECORD(ExcelExportRequest, db_path, network_id, output_path, scenario_id)

// Also the arguments of the commands that import a workbook, in the page's order.
struct ExcelImportRequest {
  std::string db_path;
  std::string excel_path;
  std::optional<std::int64_t> network_id;
  std::optional<std::string> network_name;
  std::optional<std::string> network_description;
  json::Nullable<std::int64_t> scenario_id;
};
VT_RECORD(ExcelImportRequest, db_path, excel_path, network_id, network_name, network_description, scenario_id)

// The job a direct Excel request runs.
inline ExcelExportMetadata excel_export_job(ExcelExportRequest r) {
  return {std::move(r.db_path), "excel", r.network_id, std::move(r.output_path), r.scenario_id};
}
inline ExcelImportMetadata excel_import_job(ExcelImportRequest r) {
  return {std::move(r.db_path), std::move(r.excel_path), "excel",
          std::move(r.network_description), r.network_id, std::move(r.network_name),
          r.scenario_id};
}

// ---- the backend's answers ----

// pending -> running -> completed | failed | cancelled; a pending job can
// also be cancelled before it starts. Written as its name.
enum class JobStatus { Pending, Running, Completed, Failed, Cancelled };

inline std::string_view status_name(JobStatus status) {
  switch (status) {
    case JobStatus::Pending: return "pending";
    case JobStatus::Running: return "running";
    case JobStatus::Completed: return "completed";
    case JobStatus::Failed: return "failed";
    case JobStatus::Cancelled: return "cancelled";
  }
  return "failed";
}
// Pending or running.
inline bool is_active(JobStatus status) { return status == JobStatus::Pending || status == JobStatus::Running; }
inline void write_json(json::JsonWriter& w, JobStatus status) { w.string(status_name(status)); }

// One job as the backend's job list shows it: what it is (`job_id`, `type`,
// `name`), where it stands (`status`, `progress` from 0 to 100, `message`),
// when it was made, started and finished (seconds since 1970, with
// fractions; null until then), and for a failed job the `error`. The front
// end polls these records and reads exactly these fields.
struct JobRecord {
  std::string job_id;
  std::string type;
  std::string name;
  JobStatus status = JobStatus::Pending;
  int progress = 0;
  std::optional<std::string> message;
  double created_at = 0;
  std::optional<double> started_at;
  std::optional<double> completed_at;
  std::optional<std::string> error;
  // The network an import made or changed, once it has.
  std::optional<std::int64_t> network_id;
};
VT_RECORD(JobRecord, job_id, type, name, status, progress, message, created_at, started_at, completed_at, error,
          network_id)

// POST /api/jobs and /api/simple/start, and the direct solve and NetCDF
// import: the job made, with its status.
struct JobSubmitted : JobSubmitResponse {
  JobStatus status = JobStatus::Pending;
};
VT_RECORD_EXTENDING(JobSubmitted, JobSubmitResponse, status)

// GET /api/jobs and /api/jobs/active.
struct JobList {
  std::vector<JobRecord> jobs;
};
VT_RECORD(JobList, jobs)

// DELETE /api/jobs/{id}. (POST /api/jobs/{id}/cancel answers a CancelJobResponse.)
struct JobDeleted {
  std::string message;
};
VT_RECORD(JobDeleted, message)

// DELETE /api/jobs/completed.
struct JobsCleared {
  std::size_t cleared = 0;
  std::string message;
};
VT_RECORD(JobsCleared, cleared, message)

// POST /api/excel/export and /api/excel/import, which answer when the job is
// done: for an import, the network it made or updated.
struct TransferFinished : JobSubmitted {
  std::optional<std::int64_t> network_id;
};
VT_RECORD_EXTENDING(TransferFinished, JobSubmitted, network_id)

// A record as the JSON object the backend gets: keys in byte order, absent
// optional fields left out.
template <class Record>
json::Json job_body(const Record& record) {
  json::JsonWriter w;
  json::write_present_fields(w, record);
  return json::Json::parse(w.text());
}

}  // namespace vt
