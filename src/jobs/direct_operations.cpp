/*
 * Four commands build a JSON request, POST it to the analysis backend through BackendService and
 * turn the answer into a Result. Solve and NetCDF import keep only a job id and a message from the
 * answer, while the two Excel commands share one helper that hands the whole parsed answer on.
 * Each path tests in the same order: did an answer come, does its status say success, does its
 * body parse. A failure at any step returns at once with text naming that step.
 */
#include "jobs/direct_operations.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "backend_service/backend_http.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"
#include "foundation/json/relayed.h"
#include "foundation/records/job_records.h"
#include "foundation/text/os_error_text.h"
#include "jobs/job_commands.h"
#include "platform/file_queries.h"

namespace vt::jobs {

namespace {

using backend_service::BackendService;

// The member `key` of an answer when it is a string.
std::optional<std::string> string_member(const json::Json& answer, const char* key) {
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find(key);
  // A member of another type counts as absent: a numeric job_id of 7 fails the command, a numeric
  // message falls back to the default text.
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Result<JobSubmitResponse> solve_network_from_database(const AppHandle& app, std::string db_path,
                                                      std::int64_t network_id) {
  (void)app.emit("main-log", "Starting solve for network " + std::to_string(network_id) + " in " + db_path);
  auto& service = app.state<BackendService>();
  // The caller chooses only the database and the network; "optimization" and "highs" are fixed
  // here. The values are positional, so they must follow the field order of DirectSolveRequest.
  const json::Json body = job_body(DirectSolveRequest{json::Json(nullptr), db_path, network_id, "optimization",
                                                       std::nullopt, "highs"});
  auto answer = backend_service::send_to_backend(service, "POST", "/api/network/solve", &body);
  if (!answer) return fail("Failed to send solve request: " + answer.error().to_string());
  if (!answer->success()) return fail("Backend error: " + backend_service::failure_text(*answer, "Unknown error"));
  auto value = backend_service::json_body(*answer);
  if (!value) return fail("Failed to parse response: " + value.error().to_string());
  auto job_id = string_member(*value, "job_id");
  if (!job_id) return fail(std::string("Missing job_id in response"));
  JobSubmitResponse response{*job_id, string_member(*value, "message").value_or("Solve job started")};
  (void)app.emit("main-log", "Solve job started with ID: " + response.job_id);
  return response;
}

// The local checks and the folder creation come before the request, so a wrong path fails without
// contacting the backend.
Result<JobSubmitResponse> import_netcdf_network(const AppHandle& app, ImportNetCDFRequest request) {
  if (!platform::entry_exists(request.netcdf_path)) return fail("NetCDF file not found: " + request.netcdf_path);
  // Only this copy is lowercased: "Data.NC" passes the check, and the backend still gets the path
  // as it was spelled.
  std::string lower = request.netcdf_path;
  // std::tolower is undefined for negative values other than EOF, which a plain char of a
  // non-ASCII path can hold; hence the unsigned char.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!lower.ends_with(".nc")) return fail(std::string("File must have .nc extension"));
  // "grid" becomes "grid.db"; a path already ending in ".db" stays as it is.
  std::string db_path = request.db_path.ends_with(".db") ? request.db_path : request.db_path + ".db";
  const std::filesystem::path parent = std::filesystem::path(db_path).parent_path();
  // A bare name such as "grid.db" has an empty parent, so there is no folder to create.
  if (!parent.empty() && !platform::entry_exists(parent)) {
    if (auto made = platform::create_folders(parent); !made)
      return fail("Failed to create directory: " + text::with_os_error_number(made.error()));
  }

  auto& service = app.state<BackendService>();
  // Sends the completed db_path, not request.db_path, so the backend gets the name whose folder
  // was just ensured.
  const json::Json body =
      job_body(DirectNetcdfImportRequest{db_path, request.netcdf_path, request.network_description, request.network_name});
  auto answer = backend_service::send_to_backend(service, "POST", "/api/network/import-netcdf", &body);
  if (!answer) return fail("Failed to connect to backend service: " + answer.error().to_string());
  if (!answer->success())
    return fail("NetCDF import failed: HTTP " + platform::status_with_reason(answer->status) + " - " +
                backend_service::failure_text(*answer, "Unknown error"));
  auto value = backend_service::json_body(*answer);
  if (!value) return fail("Failed to parse import response: " + value.error().to_string());
  // A job the application cannot follow is a failed import, not one with a made-up identifier.
  auto job_id = string_member(*value, "job_id");
  if (!job_id) return fail(std::string("Missing job_id in response"));
  return JobSubmitResponse{*job_id, string_member(*value, "message").value_or("NetCDF import started")};
}

// The Excel transfers go through the service's request, which refuses while
// the backend is not running; the answer is passed on unchanged.
Result<json::Relayed<TransferFinished>> excel_transfer(BackendService& service, std::string_view path,
                                                       std::string_view prefix, const json::Json& body) {
  auto answer = backend_service::backend_service_request(service, "POST", path, &body,
                                                         backend_service::kExcelTransferTimeout);
  // The caller's prefix opens the message both when no answer came and when the status is a
  // failure; a parse failure below has its own text.
  if (!answer) return fail(std::string(prefix) + answer.error());
  if (!answer->success()) return fail(std::string(prefix) + backend_service::failure_text(*answer, "Unknown error"));
  auto value = backend_service::json_body(*answer);
  if (!value) return fail("Failed to parse response: " + value.error().to_string());
  // No field is checked here: any body that parses is relayed.
  return json::Relayed<TransferFinished>{std::move(*value)};
}

// The arguments are the requests the backend gets.
Result<json::Relayed<TransferFinished>> export_model_to_excel(BackendService& service, ExcelExportRequest a) {
  return excel_transfer(service, "/api/excel/export", "Excel export failed: ", job_body(a));
}

Result<json::Relayed<TransferFinished>> import_model_from_excel(BackendService& service, ExcelImportRequest a) {
  return excel_transfer(service, "/api/excel/import", "Excel import failed: ", job_body(a));
}

}  // namespace

void register_direct_operation_commands(CommandTable& table) {
  // The names stand in the order of the handler's parameters, so a changed signature needs its
  // list changed too.
  table.task("solve_network_from_database", {"appHandle", "dbPath", "networkId"}, &solve_network_from_database);
  table.task("import_netcdf_network", {"appHandle", "request"}, &import_netcdf_network);
  table.task("export_model_to_excel", {"service", kRecordFields}, &export_model_to_excel);
  table.task("import_model_from_excel", {"service", kRecordFields}, &import_model_from_excel);
}

}  // namespace vt::jobs
