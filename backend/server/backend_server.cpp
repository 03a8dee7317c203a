// The backend's routes, admission and CORS over cpp-httplib.
#include "backend/server/backend_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "backend/server/bounded_server.h"
#include "foundation/json/json.h"
#include "foundation/json/record.h"
#include "foundation/json/text_reader.h"
#include "foundation/log.h"
#include "foundation/records/job_records.h"

namespace vt::backend {

namespace {

// Answers the HTTP interface: checks who is calling, reads the body as a record, hands work to the
// JobQueue and sends back JSON or plain text. A request passes the pre-routing handler (host,
// origin, token), then its route's handler, then the post-routing handler, which adds CORS and
// cache headers. Endpoint methods return an Outcome, an Answer or an ApiError, which the wrapper
// made by handler writes to the response. The kinds and the queue are held by reference and must
// outlive the server. The calls go in order: bind, serve on one thread, stop from another.
constexpr std::size_t kMaxBodyBytes = 1 << 20;
constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kJsonType = "application/json";
constexpr std::string_view kClimateNotOffered =
    "Climate data is not offered by this backend: it has no source of weather or climate data";

// A refusal of a request: its status and one line of text.
struct ApiError {
  int status;
  std::string text;
};
ApiError bad_request(std::string text) { return {400, std::move(text)}; }

// An answer: a status and a JSON text.
struct Answer {
  int status = 200;
  std::string json;
};
template <class T>
Answer json_answer(const T& value, int status = 200) {
  return Answer{status, json::to_json(value)};
}

using Outcome = Result<Answer, ApiError>;

// ---- what the endpoints answer besides the job records (job_records.h) ----

JobSubmitted submitted(const JobRecord& job, std::string message) {
  JobSubmitted answer;
  answer.job_id = job.job_id;
  answer.message = std::move(message);
  answer.status = job.status;
  return answer;
}

struct HealthAnswer {
  std::string service = "voltaryne-backend";
  std::string status = "healthy";
};
VT_RECORD(HealthAnswer, service, status)

// The body as a JSON object.
Result<json::Json, ApiError> body_object(const httplib::Request& request) {
  if (request.body.empty()) return fail(bad_request("The request needs a JSON object as its body"));
  auto parsed = json::parse_json(request.body);
  if (!parsed) return fail(bad_request("The body is not valid JSON: " + parsed.error().to_string()));
  if (!parsed->is_object()) return fail(bad_request("The body must be a JSON object"));
  return std::move(*parsed);
}

template <class T>
Result<T, ApiError> read_body(const httplib::Request& request, std::string_view what) {
  const json::Json body = TRY(body_object(request));
  // body_object has already refused what is not an object, so what fails here is a field, and
  // Named makes the error text say which one.
  auto record = json::read_record<T>(body, json::FieldErrors::Named);
  if (!record) return fail(bad_request(fmt::format("Invalid {}: {}", what, record.error())));
  return std::move(*record);
}

// Keeps an absent header (none) apart from an empty one. The view points into the request's own
// headers, so it may be used only while the request lives.
std::optional<std::string_view> header(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  return std::string_view(request.headers.find(name)->second);
}

// The path as the caller sent it, before any percent-decoding, without its query.
std::string_view path_as_sent(const httplib::Request& request) {
  std::string_view target = request.target;
  return target.substr(0, target.find('?'));
}

std::string percent_decoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the sign; anything else is kept as sent. So a%2Fb
    // becomes a/b, while 50% and %zz stay as they are. The bound lets an escape end the text
    // without reading past it.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The job id of /api/jobs/{id}{suffix} as sent: one segment, percent-decoded.
// Read from the request as sent, so that an encoded slash stays inside the
// id; none when the path has no such segment.
std::optional<std::string> job_id_in(const httplib::Request& request, std::string_view suffix) {
  constexpr std::string_view kPrefix = "/api/jobs/";
  const std::string_view path = path_as_sent(request);
  // The path must be longer than prefix and suffix together, so the id has at least one character
  // and the length computed below cannot wrap round. /api/jobs/7/cancel has 18 characters against
  // 10 + 7, which leaves the segment 7.
  if (!path.starts_with(kPrefix) || !path.ends_with(suffix) || path.size() <= kPrefix.size() + suffix.size())
    return std::nullopt;
  const std::string_view segment = path.substr(kPrefix.size(), path.size() - kPrefix.size() - suffix.size());
  // Tested before decoding: a%2Fb passes and becomes the id a/b, while a/b as sent is two segments
  // and gives none.
  if (segment.find('/') != std::string_view::npos) return std::nullopt;
  return percent_decoded(segment);
}

ApiError route_not_found(const httplib::Request& request) {
  return {404, fmt::format("Not found: {} {}", request.method, request.path)};
}

// The text of a 413: the HTTP library reads a form-encoded body of at most
// CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH bytes, any other of at most
// kMaxBodyBytes.
std::string too_large(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  // Compares only the start, because a Content-Type may go on with parameters such as a charset.
  if (type.starts_with("application/x-www-form-urlencoded"))
    return fmt::format("The form-encoded body is larger than {} bytes: send the request as JSON",
                       CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH);
  return fmt::format("The body is larger than {} bytes", kMaxBodyBytes);
}

}  // namespace

std::optional<platform::Refusal> refuse_foreign_request(const ServerOptions& options, std::uint16_t port,
                                                       std::string_view host_header,
                                                       std::optional<std::string_view> origin_header) {
  // Besides what is_own_host accepts, the configured host passes with the port, and ::1 also in
  // brackets, the way a Host header writes an IPv6 address. The port must be the one really bound,
  // so this check depends on bind having run first.
  const bool own_host = platform::is_own_host(port, host_header) ||
                        host_header == fmt::format("{}:{}", options.host, port) ||
                        (options.host == "::1" && host_header == fmt::format("[::1]:{}", port));
  if (!own_host) return platform::Refusal{403, "Forbidden: this server answers only to its own address"};
  // A request without an Origin passes this test, since programs other than browsers usually send
  // none; admit_request still asks them for the token.
  if (origin_header && !is_allowed_origin(options, *origin_header))
    return platform::Refusal{403, "Forbidden: requests from other sites are refused"};
  return std::nullopt;
}

std::optional<platform::Refusal> admit_request(const ServerOptions& options, std::uint16_t port,
                                               std::string_view host_header,
                                               std::optional<std::string_view> origin_header,
                                               std::optional<std::string_view> token_header) {
  // Host and origin come first, so a foreign request gets 403 whether or not its token is right.
  // Where the options hold no token, this check alone decides.
  if (auto refusal = refuse_foreign_request(options, port, host_header, origin_header)) return refusal;
  // Whatever Origin and Host say, only the token admits: any program of this
  // machine can send those headers.
  if (options.token && !(token_header && platform::equal_in_constant_time(*token_header, *options.token)))
    return platform::Refusal{401, fmt::format("Unauthorized: the {} header is missing or wrong", kTokenHeader)};
  return std::nullopt;
}

bool is_allowed_origin(const ServerOptions& options, std::string_view origin) {
  // Origins are compared as exact text: scheme, host and port must all match, and a trailing slash
  // makes a difference.
  for (const std::string& allowed : options.allowed_origins)
    if (allowed == origin) return true;
  return false;
}

// The state behind BackendServer, shared by its handlers. port stays 0 until bind fills it in.
// stop_requested and serving are used under serve_mutex, while served is atomic because stop polls
// it without that lock.
struct BackendServer::Impl {
  ServerOptions options;
  const JobKinds& kinds;
  JobQueue& queue;
  BoundedServer server;
  std::uint16_t port = 0;
  std::mutex serve_mutex;
  bool stop_requested = false;
  bool serving = false;
  std::atomic<bool> served{false};

  Impl(ServerOptions o, const JobKinds& k, JobQueue& q)
      : options(std::move(o)), kinds(k), queue(q), server(options.limits) {}

  // ---- submissions ----

  Result<const JobKindEntry*, ApiError> entry_for(std::string_view job_type, const json::Json& metadata) {
    // The checks go from coarse to fine and the first failure answers: the shape of the metadata,
    // the kind, a registered runner, then the fields. A kind that cannot be told is the caller's
    // mistake (400); a known kind without a runner is a limit of this backend (501).
    if (!metadata.is_object()) return fail(bad_request("Invalid job submission: metadata must be a JSON object"));
    auto kind = kind_of_submission(job_type, metadata);
    if (!kind) return fail(bad_request(kind.error()));
    const JobKindEntry* entry = kinds.find(*kind);
    if (entry == nullptr)
      return fail(ApiError{501, fmt::format("This backend cannot run {} jobs: no runner is registered for them",
                                            kind_label(*kind))});
    if (auto checked = entry->check(metadata); !checked)
      return fail(bad_request(fmt::format("Invalid metadata for a {} job: {}", kind_label(*kind), checked.error())));
    return entry;
  }

  Result<JobRecord, ApiError> submit(std::string job_type, std::string name, json::Json metadata,
                                     JobQueue::Start start) {
    // Comes before the moves below, since the check reads the type and the metadata. A refused
    // submission thus never enters the job list.
    const JobKindEntry* entry = TRY(entry_for(job_type, metadata));
    return queue.submit(*entry, std::move(job_type), std::move(name), std::move(metadata), start);
  }

  Outcome submission(const httplib::Request& request, JobQueue::Start start) {
    JobSubmission s = TRY(read_body<JobSubmission>(request, "job submission"));
    JobRecord job = TRY(submit(std::move(s.job_type), std::move(s.name), std::move(s.metadata), start));
    const bool queued = start == JobQueue::Start::Queued;
    return json_answer(submitted(job, queued ? "Job queued" : "Job started"), queued ? 201 : 200);
  }

  Outcome direct_solve(const httplib::Request& request) {
    DirectSolveRequest r = TRY(read_body<DirectSolveRequest>(request, "solve request"));
    // A JSON null counts as not given. A real value is refused rather than ignored, so the caller
    // does not take the result for a constrained one.
    if (r.constraints_dsl && !r.constraints_dsl->is_null())
      return fail(bad_request("constraints_dsl is not supported: this backend never runs constraint code"));
    if (r.run_type && *r.run_type != "optimization")
      return fail(bad_request(fmt::format("Unknown run_type: {} (known: optimization)", *r.run_type)));
    // The request is rewritten as the metadata of a solve job, so it goes through the same check
    // and runner as a submitted one. A request that names no solver gets highs.
    SolveMetadata metadata{std::move(r.db_path), r.network_id, std::nullopt, r.scenario_id,
                           r.solver_name.value_or("highs")};
    JobRecord job = TRY(submit("solve", "Simple Network Solve", job_body(metadata), JobQueue::Start::AtOnce));
    return json_answer(submitted(job, "Solve job started"));
  }

  Outcome direct_netcdf_import(const httplib::Request& request) {
    DirectNetcdfImportRequest r = TRY(read_body<DirectNetcdfImportRequest>(request, "NetCDF import request"));
    // Built before network_name is moved into the metadata below; in the other order the job's
    // name would lose it.
    std::string name = fmt::format("Importing {}", r.network_name);
    NetcdfImportMetadata metadata{std::move(r.db_path), "netcdf", std::move(r.netcdf_path),
                                  std::move(r.network_description), std::move(r.network_name)};
    JobRecord job = TRY(submit("import", std::move(name), job_body(metadata), JobQueue::Start::AtOnce));
    return json_answer(submitted(job, "NetCDF import started"));
  }

  // An Excel transfer answers when it is done: the workbook is there (or the
  // network imported) when the caller hears back.
  Outcome run_to_end(std::string job_type, std::string name, json::Json metadata) {
    // The thread handling the request stays in this method until the job ends. The job goes to the
    // direct lane, so a long solve in the queue does not hold it up.
    JobRecord started = TRY(submit(std::move(job_type), std::move(name), std::move(metadata), JobQueue::Start::AtOnce));
    std::optional<JobRecord> done = queue.wait_until_finished(started.job_id);
    // queue.stop wakes the wait, and a job still running then has no last record, so a shut-down
    // does not leave this connection waiting.
    if (!done) return fail(ApiError{503, "The backend is stopping"});
    if (done->status == JobStatus::Failed) return fail(ApiError{500, done->error.value_or("Failed")});
    if (done->status == JobStatus::Cancelled) return fail(ApiError{409, std::string(kJobCancelledText)});
    TransferFinished finished;
    // Fills the part that TransferFinished shares with JobSubmitted; the network id, which a
    // runner reports through its context, is added after it.
    static_cast<JobSubmitted&>(finished) = submitted(*done, done->message.value_or(""));
    finished.network_id = done->network_id;
    return json_answer(finished);
  }

  Outcome excel_export(const httplib::Request& request) {
    ExcelExportRequest r = TRY(read_body<ExcelExportRequest>(request, "Excel export request"));
    return run_to_end("export", "Export Excel", job_body(excel_export_job(std::move(r))));
  }

  Outcome excel_import(const httplib::Request& request) {
    ExcelImportRequest r = TRY(read_body<ExcelImportRequest>(request, "Excel import request"));
    return run_to_end("import", "Import Excel", job_body(excel_import_job(std::move(r))));
  }

  // ---- the job list ----

  // /api/jobs/active and /api/jobs/completed are routes when sent as they
  // are; percent-encoded ("%61ctive"), they are job ids like any other.
  static bool is_route_word(const httplib::Request& request, std::string_view path) {
    return path_as_sent(request) == path;
  }

  template <class F>
  static Outcome with_job_id(const httplib::Request& request, std::string_view suffix, F f) {
    auto id = job_id_in(request, suffix);
    // The route matched the decoded path, so a path the pattern accepts may still hold no single
    // id as sent, as with /api/jobs/a/b. It is answered like an unknown route.
    if (!id) return fail(route_not_found(request));
    return f(*id);
  }

  Outcome one_job(const std::string& id) {
    auto job = queue.job(id);
    if (!job) return fail(ApiError{404, fmt::format("Job not found: {}", id)});
    return json_answer(*job);
  }

  Outcome delete_job(const std::string& id) {
    switch (queue.remove(id)) {
      case JobQueue::RemoveOutcome::Removed: return json_answer(JobDeleted{fmt::format("Job {} deleted", id)});
      case JobQueue::RemoveOutcome::NotFound: return fail(ApiError{404, fmt::format("Job not found: {}", id)});
      case JobQueue::RemoveOutcome::Active: break;
    }
    return fail(ApiError{409, fmt::format("Job {} is still active: cancel it first", id)});
  }

  Outcome clear_finished() {
    const std::size_t n = queue.clear_finished();
    return json_answer(JobsCleared{n, fmt::format("Cleared {} finished job{}", n, n == 1 ? "" : "s")});
  }

  Outcome cancel_job(const std::string& id) {
    switch (queue.cancel(id)) {
      case JobQueue::CancelOutcome::Cancelled: return json_answer(CancelJobResponse{fmt::format("Job {} cancelled", id)});
      // Only a request: the job can still complete if its runner finishes without another check.
      case JobQueue::CancelOutcome::Requested:
        return json_answer(CancelJobResponse{fmt::format("Cancellation requested: job {} stops at its next check", id)});
      case JobQueue::CancelOutcome::NotFound: return fail(ApiError{404, fmt::format("Job not found: {}", id)});
      case JobQueue::CancelOutcome::Finished: break;
    }
    return fail(ApiError{409, fmt::format("Job {} has already finished", id)});
  }

  // ---- wiring ----

  template <class F>
  httplib::Server::Handler handler(F f) {
    // The endpoint is moved into the lambda, because the server calls it long after routes has
    // returned. A value goes out as JSON with its own status, an error as plain text with a body,
    // which the error handler set in routes then leaves alone.
    return [f = std::move(f)](const httplib::Request& request, httplib::Response& response) {
      BoundedServer::handling_started();
      Outcome outcome = f(request);
      if (outcome) {
        response.status = outcome->status;
        response.set_content(std::move(outcome->json), kJsonType);
      } else {
        response.status = outcome.error().status;
        response.set_content(outcome.error().text, kPlainText);
      }
    };
  }

  static httplib::Server::Handler not_offered() {
    return [](const httplib::Request&, httplib::Response& response) {
      response.status = 501;
      response.set_content(std::string(kClimateNotOffered), kPlainText);
    };
  }

  void routes() {
    // 1 << 20 is 1048576 bytes. The library answers a longer body with 413, and the error handler
    // below gives that answer its text.
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      BoundedServer::header_received();
      const std::string_view host = header(request, "Host").value_or("");
      const auto origin = header(request, "Origin");
      // A preflight carries no token (the browser sends none) and runs
      // nothing: it only tells the page which methods and headers it may use.
      const bool preflight = request.method == "OPTIONS" && origin && request.has_header("Access-Control-Request-Method");
      auto refusal = preflight ? refuse_foreign_request(options, port, host, origin)
                               : admit_request(options, port, host, origin, header(request, std::string(kTokenHeader).c_str()));
      if (refusal) {
        response.status = refusal->status;
        response.set_content(refusal->text, kPlainText);
        return httplib::Server::HandlerResponse::Handled;
      }
      // Reached by preflights and by other OPTIONS requests that passed the token check. Both end
      // here with 204, so no route needs an OPTIONS handler.
      if (request.method == "OPTIONS") {
        response.status = 204;
        response.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
        // The token header has to be listed, or the browser would not let a page of another origin
        // send it.
        response.set_header("Access-Control-Allow-Headers", fmt::format("Content-Type, {}", kTokenHeader));
        response.set_header("Access-Control-Max-Age", "600");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      BoundedServer::answer_started();
      auto origin = header(request, "Origin");
      // Names the caller's own origin instead of a wildcard, and Vary tells caches that the answer
      // depends on it. An origin that is not on the list gets no such header, so its browser keeps
      // the answer from the page.
      if (origin && is_allowed_origin(options, *origin)) {
        response.set_header("Access-Control-Allow-Origin", std::string(*origin));
        response.set_header("Vary", "Origin");
      }
      // Job states change from one request to the next, so no cache may keep an answer.
      response.set_header("Cache-Control", "no-store");
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& request,
                                                                     httplib::Response& response) {
      // A body means that a handler or the admission check has already written its reason, which
      // must not be replaced. Errors with an empty body come from the library itself, such as an
      // unmatched route (404).
      if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      std::string text = response.status == 404 ? fmt::format("Not found: {} {}", request.method, request.path)
                         : response.status == 413 ? too_large(request)
                                                   : fmt::format("Request refused ({})", response.status);
      response.set_content(text, kPlainText);
      return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
      std::string text = "Internal error";
      try {
        // The content of an exception_ptr is reached by throwing it again. What is not a
        // std::exception keeps the bare text.
        if (error) std::rethrow_exception(error);
      } catch (const std::exception& e) {
        text += std::string(": ") + e.what();
      } catch (...) {
      }
      response.status = 500;
      response.set_content(text, kPlainText);
    });

    server.Get("/health", handler([](const httplib::Request&) -> Outcome { return json_answer(HealthAnswer{}); }));
    server.Get("/api/jobs", handler([this](const httplib::Request&) -> Outcome { return json_answer(JobList{queue.jobs()}); }));
    // The job routes match the decoded path; each reads its job id from the
    // path as sent.
    auto one = [this](const std::string& id) { return one_job(id); };
    auto forget = [this](const std::string& id) { return delete_job(id); };
    // Registered before the pattern /api/jobs/(.+), which matches this path too: the library takes
    // the first route that fits. The same holds for completed below.
    server.Get("/api/jobs/active", handler([this, one](const httplib::Request& r) -> Outcome {
                 if (is_route_word(r, "/api/jobs/active")) return json_answer(JobList{queue.active_jobs()});
                 return with_job_id(r, "", one);
               }));
    server.Delete("/api/jobs/completed", handler([this, forget](const httplib::Request& r) {
                    if (is_route_word(r, "/api/jobs/completed")) return clear_finished();
                    return with_job_id(r, "", forget);
                  }));
    // The pattern takes slashes as well, so an id sent with an encoded slash, which is decoded
    // before the match, still arrives here.
    server.Get(R"(/api/jobs/(.+))", handler([one](const httplib::Request& r) { return with_job_id(r, "", one); }));
    server.Delete(R"(/api/jobs/(.+))", handler([forget](const httplib::Request& r) { return with_job_id(r, "", forget); }));
    server.Post(R"(/api/jobs/(.+)/cancel)", handler([this](const httplib::Request& r) {
                  return with_job_id(r, "/cancel", [this](const std::string& id) { return cancel_job(id); });
                }));
    server.Post("/api/jobs",
                handler([this](const httplib::Request& r) { return submission(r, JobQueue::Start::Queued); }));
    server.Post("/api/simple/start",
                handler([this](const httplib::Request& r) { return submission(r, JobQueue::Start::AtOnce); }));
    server.Post("/api/network/solve", handler([this](const httplib::Request& r) { return direct_solve(r); }));
    server.Post("/api/network/import-netcdf",
                handler([this](const httplib::Request& r) { return direct_netcdf_import(r); }));
    server.Post("/api/excel/export", handler([this](const httplib::Request& r) { return excel_export(r); }));
    server.Post("/api/excel/import", handler([this](const httplib::Request& r) { return excel_import(r); }));
    server.Get("/api/climate/variables", not_offered());
    server.Post("/api/climate/data", not_offered());
    server.Post("/api/climate/timeseries", not_offered());
  }
};

BackendServer::BackendServer(ServerOptions options, const JobKinds& kinds, JobQueue& queue)
    : impl_(std::make_unique<Impl>(std::move(options), kinds, queue)) {
  // The handlers capture the Impl's address, which stays fixed because the Impl lives behind a
  // pointer. They are in place before bind can open the port.
  impl_->routes();
}

BackendServer::~BackendServer() { stop(); }

Result<void> BackendServer::bind() {
  const ServerOptions& o = impl_->options;
  auto port = impl_->server.bind_listener(o.host, o.port);
  if (!port) return fail(fmt::format("Cannot listen on {}:{}: the address is taken or not available", o.host, o.port));
  // Taken from the listener and not from the options, because with port 0 the system chooses. The
  // host check compares against this number.
  impl_->port = static_cast<std::uint16_t>(*port);
  return {};
}

std::uint16_t BackendServer::port() const { return impl_->port; }

void BackendServer::serve() {
  {
    std::lock_guard lock(impl_->serve_mutex);
    // A stop that came first is honoured by not entering the loop. Both sides use serve_mutex, so
    // either this test sees stop_requested or stop sees serving.
    if (impl_->stop_requested) return;
    impl_->serving = true;
  }
  impl_->server.listen_after_bind();
  // Set once the loop has ended for whatever reason, so that a stop waiting for is_running does
  // not wait forever on a loop already gone.
  impl_->served = true;
}

void BackendServer::stop() {
  {
    std::lock_guard lock(impl_->serve_mutex);
    impl_->stop_requested = true;
    // No loop to end: a serve that comes later sees stop_requested and returns at once.
    if (!impl_->serving) return;
  }
  // The loop may not have started yet: a stop before it would be lost.
  while (!impl_->server.is_running() && !impl_->served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
}

}  // namespace vt::backend
