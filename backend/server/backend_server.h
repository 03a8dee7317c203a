// The HTTP interface of the analysis backend, on a loopback address.
//
//   GET    /health                      {"status":"healthy"} at once, whatever the workers do
//   GET    /api/jobs                    {"jobs":[job, ...]} every job kept, in the order made
//   GET    /api/jobs/active             {"jobs":[...]} the pending and running ones
//   GET    /api/jobs/{id}               one job
//   DELETE /api/jobs/{id}               forgets a finished job
//   DELETE /api/jobs/completed          forgets every completed, failed and cancelled job
//   POST   /api/jobs/{id}/cancel        {"message":...}
//   POST   /api/jobs                    {job_type, metadata, name}: queues a job
//   POST   /api/simple/start            the same, started at once
//   POST   /api/network/solve           {db_path, network_id, solver_name, run_type, constraints_dsl}: a solve, at once
//   POST   /api/network/import-netcdf   {db_path, netcdf_path, network_name, network_description}: at once
//   POST   /api/excel/export            {db_path, network_id, output_path, scenario_id}: answers when done
//   POST   /api/excel/import            {db_path, excel_path, network_id?, network_name?, ...}: answers when done
//   GET    /api/climate/variables, POST /api/climate/data, POST /api/climate/timeseries
//                                       501: not offered by this backend
//
// {id} is one path segment, percent-decoded, read from the path as sent: an
// encoded slash stays in the id, and "active" or "completed" sent as they
// are name the routes above, encoded (as the application sends every id,
// each byte encoded) a job.
//
// A job's record is backend/jobs/job.h's. Submissions answer
// {"job_id","message","status"}. Failures answer a status of 400 and above
// with one line of plain text: 400 for a body that is not what the endpoint
// reads, 404 for an unknown path or job, 409 for a job in the wrong state,
// 501 for work no runner is registered for.
//
// Admission, before any route: the Host header must name our own address
// (a rebound DNS name of another site is refused), a request that names an
// Origin must name one of the application's own, and with a token set every
// request must carry it, the page's too (server_options.h): Host and Origin
// only ever refuse. Answers to an allowed origin carry the CORS headers; so
// do its preflights, the one kind of request answered without the token, as
// browsers send none with them and they run nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "backend/jobs/job_kinds.h"
#include "backend/jobs/job_queue.h"
#include "backend/server/server_options.h"
#include "foundation/result.h"
#include "platform/loopback_guard.h"

namespace vt::backend {

class BackendServer {
 public:
  BackendServer(ServerOptions options, const JobKinds& kinds, JobQueue& queue);
  ~BackendServer();
  BackendServer(const BackendServer&) = delete;
  BackendServer& operator=(const BackendServer&) = delete;

  // Binds the host and port (any free port for 0); port() is known afterwards.
  Result<void> bind();
  std::uint16_t port() const;
  // Serves until stop().
  void serve();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Host and Origin: a request that names another address than ours, or an
// Origin other than the application's own, is refused. These checks only
// refuse; they never admit.
std::optional<platform::Refusal> refuse_foreign_request(const ServerOptions& options, std::uint16_t port,
                                                       std::string_view host_header,
                                                       std::optional<std::string_view> origin_header);

// The admission rule of one request; none when it may proceed. Past the
// checks above, the token (when the backend has one) is required of every
// caller, the page included.
std::optional<platform::Refusal> admit_request(const ServerOptions& options, std::uint16_t port,
                                               std::string_view host_header,
                                               std::optional<std::string_view> origin_header,
                                               std::optional<std::string_view> token_header);

bool is_allowed_origin(const ServerOptions& options, std::string_view origin);

}  // namespace vt::backend
