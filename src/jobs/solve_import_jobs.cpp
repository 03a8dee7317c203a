/*
 * Turns the page's solve and import requests into backend jobs, either queued or started at once.
 * Each command builds a job name and a metadata record from its arguments and passes them to
 * submit_job; the queued and immediate forms of a solve or NetCDF import share a job kind and
 * differ in JobStart, name and metadata. Arguments are mostly moved into the metadata, so a name
 * that uses them is built first.
 */
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/records/network_records.h"
#include "jobs/job_commands.h"
#include "jobs/job_submission.h"

namespace vt::jobs {

namespace {

// Applies only when the page leaves solver_name out; a name that is given, even an empty one, is
// passed on unchanged.
constexpr std::string_view kDefaultSolver = "highs";

// The page's arguments of each command: the fields are its keys (dbPath, ...).

struct QueueSolveArguments {
  std::string db_path;
  std::int64_t network_id = 0;
  std::string network_name;
  std::optional<std::int64_t> scenario_id;
  std::optional<std::string> solver_name;
};
VT_RECORD(QueueSolveArguments, db_path, network_id, network_name, scenario_id, solver_name)

struct SimpleSolveArguments {
  std::string db_path;
  std::int64_t network_id = 0;
  std::optional<std::int64_t> scenario_id;
  std::optional<std::string> solver_name;
};
VT_RECORD(SimpleSolveArguments, db_path, network_id, scenario_id, solver_name)

struct CsvImportArguments {
  std::string csv_directory;
  std::string db_path;
  std::string network_name;
  std::optional<std::string> network_description;
};
VT_RECORD(CsvImportArguments, csv_directory, db_path, network_name, network_description)

Result<SubmitAnswer> queue_solve_network(const AppHandle& app, QueueSolveArguments a) {
  // Has to precede the metadata, which moves network_name away.
  std::string job_name = "Solve Network: " + a.network_name;
  // The values are matched to SolveMetadata's members by position, so a change to that record's
  // order must be repeated here and in simple_solve_network.
  SolveMetadata metadata{std::move(a.db_path), a.network_id, std::move(a.network_name), a.scenario_id,
                         a.solver_name.value_or(std::string(kDefaultSolver))};
  return submit_job(app, JobStart::Queued, "solve", std::move(job_name), metadata);
}

Result<SubmitAnswer> simple_solve_network(const AppHandle& app, SimpleSolveArguments a) {
  // This command takes no network name, so that metadata member stays absent and the job gets a
  // fixed title.
  SolveMetadata metadata{std::move(a.db_path), a.network_id, std::nullopt, a.scenario_id,
                         a.solver_name.value_or(std::string(kDefaultSolver))};
  return submit_job(app, JobStart::AtOnce, "solve", "Simple Network Solve", metadata);
}

// Shared by both NetCDF imports, which differ in import_type. The values follow the record's
// member order; as nearly all are strings, two in the wrong places would compile and send, say, a
// path as the name.
NetcdfImportMetadata netcdf_import_metadata(ImportNetCDFRequest a, std::optional<std::string> import_type) {
  return {std::move(a.db_path), std::move(import_type), std::move(a.netcdf_path), std::move(a.network_description),
          std::move(a.network_name)};
}

Result<SubmitAnswer> queue_import_netcdf(const AppHandle& app, ImportNetCDFRequest a) {
  // A separate statement because the order in which call arguments are evaluated is not fixed:
  // built inside the call, the name could read `a` after it was moved from.
  std::string job_name = "Import NetCDF: " + a.network_name;
  return submit_job(app, JobStart::Queued, "import", std::move(job_name),
                    netcdf_import_metadata(std::move(a), "netcdf"));
}

// Started at once, the import is known by its source: no `import_type`.
Result<SubmitAnswer> simple_import_netcdf(const AppHandle& app, ImportNetCDFRequest a) {
  std::string job_name = "Importing " + a.network_name;
  return submit_job(app, JobStart::AtOnce, "import", std::move(job_name),
                    netcdf_import_metadata(std::move(a), std::nullopt));
}

Result<SubmitAnswer> queue_import_csv(const AppHandle& app, CsvImportArguments a) {
  std::string job_name = "Import PyPSA CSV: " + a.network_name;
  // The literal "csv" sits between the paths and the description because the members are filled by
  // position.
  CsvImportMetadata metadata{std::move(a.csv_directory), std::move(a.db_path), "csv",
                             std::move(a.network_description), std::move(a.network_name)};
  return submit_job(app, JobStart::Queued, "import", std::move(job_name), metadata);
}

Result<SubmitAnswer> queue_import_excel(const AppHandle& app, ExcelImportRequest a) {
  // Unlike the other queued imports, the title is fixed and does not tell two Excel imports apart.
  return submit_job(app, JobStart::Queued, "import", "Import Excel", excel_import_job(std::move(a)));
}

}  // namespace

void register_solve_import_commands(CommandTable& table) {
  table.task("queue_solve_network", {"appHandle", kRecordFields}, &queue_solve_network);
  table.task("queue_import_netcdf", {"appHandle", kRecordFields}, &queue_import_netcdf);
  table.task("queue_import_csv", {"appHandle", kRecordFields}, &queue_import_csv);
  table.task("queue_import_excel", {"appHandle", kRecordFields}, &queue_import_excel);
  table.task("simple_solve_network", {"appHandle", kRecordFields}, &simple_solve_network);
  table.task("simple_import_netcdf", {"appHandle", kRecordFields}, &simple_import_netcdf);
}

}  // namespace vt::jobs
