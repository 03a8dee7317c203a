// The backend's HTTP interface, served in this process with test job kinds:
// what each endpoint answers, bad requests, admission and CORS.
#include "backend/server/backend_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/json/json.h"
#include "support/slow_callers.h"

namespace vt::backend {
namespace {

using namespace std::chrono_literals;

// What a test job can be told to do: fail with the given text, or wait at the gate. Both members
// are optional, so a request that names neither gives a job that finishes at once.
struct GateMetadata {
  std::optional<std::string> error;
  std::optional<bool> wait;
};
// The member names are the JSON keys the requests use, and the types are checked on submission: a
// string for wait is refused with 400 before a job exists.
VT_RECORD(GateMetadata, error, wait)

class BackendHttpTest : public ::testing::Test {
 protected:
  BackendHttpTest() {
    // Runs on the queue's side while the test thread goes on, so everything it shares with the
    // test is either atomic or guarded by mutex_.
    auto run = [this](const GateMetadata& m, JobContext& context) -> Result<std::string> {
      context.progress(10, "Waiting");
      // The direct Excel requests have no field for wait, so hold_transfers_ is the way to hold
      // their jobs.
      if (m.wait.value_or(false) || hold_transfers_) {
        std::unique_lock lock(mutex_);
        while (!open_ && !context.cancel_requested()) gate_.wait_for(lock, 1ms);
      }
      // The loop ends on release or on cancellation, and this tells them apart: a cancelled job
      // leaves here and never reaches "Finished".
      TRY(context.check_cancelled());
      if (m.error) return fail(*m.error);
      return std::string("Finished");
    };
    // Only these two kinds get a runner. Other known kinds, such as a netCDF import or a CSV
    // export, stay without one, and the tests expect 501 for them.
    kinds_.add<GateMetadata>({"time_axis_modification", ""}, run);
    kinds_.add<GateMetadata>({"export", "excel"}, run);
  }

  void SetUp() override { start({}); }
  void TearDown() override { stop(); }

  void start(ServerOptions options) {
    // Port 0 lets the system choose a free port, so test runs do not collide. The number is known
    // only after bind(), and it changes with each start.
    options.port = 0;
    server_ = std::make_unique<BackendServer>(std::move(options), kinds_, queue_);
    ASSERT_TRUE(server_->bind().ok());
    // serve() gets a thread of its own because the test thread has to send the requests.
    serving_ = std::thread([this] { server_->serve(); });
    // A new client for each start, since the old one points at the previous server's port.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(10, 0);
    client_->set_connection_timeout(10, 0);
  }
  void stop() {
    // Waiting jobs are let go first; otherwise a request still open on one of them could hold up
    // the shutdown. The gate stays open afterwards, so a test that needs it closed after a restart
    // must close it again.
    release();
    if (server_) server_->stop();
    // The serving thread uses server_, so it has to end before the server is destroyed. The two
    // checks let TearDown call stop() again after a test that already did.
    if (serving_.joinable()) serving_.join();
    server_.reset();
  }
  void release() {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a job cannot test the flag and then miss the notification.
    open_ = true;
    gate_.notify_all();
  }

  httplib::Result send(const std::string& method, const std::string& path, const std::string& body = "",
                       httplib::Headers headers = {}) {
    // The body is used for PUT and POST only, and a method not named here is sent as POST.
    if (method == "GET") return client_->Get(path.c_str(), headers);
    if (method == "DELETE") return client_->Delete(path.c_str(), headers);
    if (method == "OPTIONS") return client_->Options(path.c_str(), headers);
    if (method == "PUT") return client_->Put(path.c_str(), headers, body, "application/json");
    return client_->Post(path.c_str(), headers, body, "application/json");
  }
  json::Json json_of(const httplib::Result& r) {
    EXPECT_TRUE(r);
    // Without a response this gives a null value, so the caller's comparison fails instead of
    // reading a missing answer.
    return r ? json::Json::parse(r->body) : json::Json();
  }
  // Polls the job until it has the status.
  json::Json await(const std::string& id, const std::string& status) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    json::Json job;
    while (std::chrono::steady_clock::now() < until) {
      job = json_of(send("GET", "/api/jobs/" + id));
      // A status that lasts less than the 2 ms between polls can be missed, so wait only for a
      // final one or for that of a job held at the gate.
      if (job.value("status", "") == status) return job;
      std::this_thread::sleep_for(2ms);
    }
    // After ten seconds the test is marked as failed and the last state seen is returned, so the
    // caller's checks still run on something.
    ADD_FAILURE() << "job " << id << " is " << job.dump() << ", not " << status;
    return job;
  }
  std::string queue_gate(bool wait) {
    json::Json body = {{"job_type", "time_axis_modification"}, {"name", "Modify Time Axis: N"},
                       {"metadata", {{"wait", wait}}}};
    auto r = send("POST", "/api/jobs", body.dump());
    // Submitting answers 201 at once with the job's id, even while an earlier job is running.
    EXPECT_EQ(r ? r->status : 0, 201);
    return json_of(r).value("job_id", "");
  }

  JobKinds kinds_;
  // With 1 here, a job held at the gate keeps later ones pending, which the queue test depends on.
  JobQueue queue_{1};
  std::unique_ptr<BackendServer> server_;
  std::thread serving_;
  std::unique_ptr<httplib::Client> client_;
  std::mutex mutex_;
  std::condition_variable gate_;
  // Guarded by mutex_. It starts closed, so a job that asks to wait is held until release() or a
  // cancellation.
  bool open_ = false;
  // Every job waits for release(), the direct Excel transfers' included.
  std::atomic<bool> hold_transfers_{false};
};

// A second backend of the same user on a port already served (another
// instance, a leftover) must fail to start rather than share the port and
// take half of the first one's callers.
TEST_F(BackendHttpTest, ASecondBackendCannotListenOnAPortAlreadyServed) {
  ServerOptions options;
  options.host = "127.0.0.1";
  // The port the fixture's server already holds. Kinds and queue are shared too, so the address is
  // the only thing the two compete for.
  options.port = server_->port();
  BackendServer second(options, kinds_, queue_);
  auto bound = second.bind();
  ASSERT_FALSE(bound.ok());
  EXPECT_NE(bound.error().find("the address is taken"), std::string::npos) << bound.error();
  // The failed attempt must leave the first server answering.
  EXPECT_EQ(send("GET", "/health")->status, 200);
}

TEST_F(BackendHttpTest, BadRequestsAreRefusedWithAStatusAndAText) {
  // 2 << 20 is 2097152 bytes, twice the limit of 1048576 that the answer names.
  const std::string big(2 << 20, ' ');
  // The cases separate two sorts of refusal: 400 for a request that is malformed or names
  // something unknown, and 501 for a well-formed one this backend has nothing to run with. The
  // solve request with constraint code uses R"x(...)x" because its text contains a parenthesis
  // followed by a quote, which would end a plain raw string.
  struct Case {
    std::string method, path, body;
    int status;
    std::string text;  // the start of the answer
  } cases[] = {
      {"GET", "/nope", "", 404, "Not found: GET /nope"},
      {"PUT", "/api/jobs", "{}", 404, "Not found: PUT /api/jobs"},
      {"GET", "/api/jobs/", "", 404, "Not found: GET /api/jobs/"},
      {"GET", "/api/jobs/no-such-job", "", 404, "Job not found: no-such-job"},
      {"DELETE", "/api/jobs/no-such-job", "", 404, "Job not found: no-such-job"},
      {"POST", "/api/jobs/no-such-job/cancel", "", 404, "Job not found: no-such-job"},
      {"POST", "/api/jobs", "", 400, "The request needs a JSON object as its body"},
      {"POST", "/api/jobs", "{", 400, "The body is not valid JSON: "},
      {"POST", "/api/jobs", "[1]", 400, "The body must be a JSON object"},
      {"POST", "/api/jobs", R"({"job_type":"solve"})", 400, "Invalid job submission: missing field `metadata`"},
      {"POST", "/api/jobs", R"({"job_type":7,"metadata":{},"name":"n"})", 400, "Invalid job submission: invalid type"},
      {"POST", "/api/jobs", R"({"job_type":"solve","metadata":[],"name":"n"})", 400,
       "Invalid job submission: metadata must be a JSON object"},
      {"POST", "/api/jobs", R"({"job_type":"optimize","metadata":{},"name":"n"})", 400, "Unknown job type: optimize"},
      {"POST", "/api/jobs", R"({"job_type":"time_axis_modification","metadata":{"wait":"yes"},"name":"n"})", 400,
       "Invalid metadata for a time_axis_modification job: invalid type: string \"yes\", expected a boolean"},
      {"POST", "/api/jobs", R"({"job_type":"import","metadata":{"import_type":"netcdf"},"name":"n"})", 501,
       "This backend cannot run import (netcdf) jobs: no runner is registered for them"},
      {"POST", "/api/simple/start", R"({"job_type":"export","metadata":{"export_type":"csv"},"name":"n"})", 501,
       "This backend cannot run export (csv) jobs: no runner is registered for them"},
      {"POST", "/api/network/solve", R"({"db_path":"a.db"})", 400, "Invalid solve request: missing field `network_id`"},
      {"POST", "/api/network/solve",
       R"x({"constraints_dsl":"n.model.add_constraints(...)","db_path":"a.db","network_id":1,"run_type":"optimization","solver_name":"highs"})x",
       400, "constraints_dsl is not supported: this backend never runs constraint code"},
      {"POST", "/api/network/solve", R"({"db_path":"a.db","network_id":1,"run_type":"monte_carlo"})", 400,
       "Unknown run_type: monte_carlo (known: optimization)"},
      {"POST", "/api/network/import-netcdf",
       R"({"db_path":"a.db","netcdf_path":"a.nc","network_description":null,"network_name":"N"})", 501,
       "This backend cannot run import (netcdf) jobs"},
      {"POST", "/api/excel/import", R"({"db_path":"a.db","excel_path":"a.xlsx","scenario_id":null})", 501,
       "This backend cannot run import (excel) jobs"},
      {"POST", "/api/excel/export", R"({"db_path":"a.db"})", 400, "Invalid Excel export request: missing field `network_id`"},
      {"GET", "/api/climate/variables?dataset_type=forecast", "", 501, "Climate data is not offered by this backend"},
      {"POST", "/api/climate/data", "{}", 501, "Climate data is not offered by this backend"},
      {"POST", "/api/climate/timeseries", "{}", 501, "Climate data is not offered by this backend"},
      {"POST", "/api/jobs", big, 413, "The body is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    auto r = send(c.method, c.path, c.body);
    ASSERT_TRUE(r) << c.method << " " << c.path;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path << ": " << r->body;
    // Only the start is compared, as some answers go on with details such as the parser's own
    // message.
    EXPECT_TRUE(r->body.starts_with(c.text)) << c.method << " " << c.path << ": " << r->body;
    if (r->status >= 400) EXPECT_TRUE(r->get_header_value("Content-Type").starts_with("text/plain"));
  }
  // The HTTP library reads a form-encoded body of 8 KB at most: the text says so.
  auto form = client_->Post("/api/jobs", std::string(9000, 'a'), "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 413);
  EXPECT_EQ(form->body, "The form-encoded body is larger than 8192 bytes: send the request as JSON");
  // The job list stays empty after all the refusals, the 501 ones included.
  EXPECT_EQ(json_of(send("GET", "/api/jobs")), json::Json::parse(R"({"jobs":[]})")) << "no refused body made a job";
}

TEST_F(BackendHttpTest, AJobIsQueuedFollowedCancelledAndForgotten) {
  // The order matters: the first job takes the only place and waits at the gate, so the second
  // stays pending although it would finish at once.
  const std::string running = queue_gate(true);
  const std::string pending = queue_gate(false);
  await(running, "running");

  auto health = send("GET", "/health");  // answered while the worker is busy
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(json_of(health)["status"], "healthy");

  // Jobs are listed in the order they were submitted, which the indexes below rely on.
  auto all = json_of(send("GET", "/api/jobs"));
  ASSERT_EQ(all["jobs"].size(), 2u);
  const json::Json& first = all["jobs"][0];
  EXPECT_EQ(first["job_id"], running);
  EXPECT_EQ(first["type"], "time_axis_modification");
  EXPECT_EQ(first["name"], "Modify Time Axis: N");
  EXPECT_EQ(first["progress"], 10);
  EXPECT_EQ(first["message"], "Waiting");
  EXPECT_TRUE(first["created_at"].is_number() && first["started_at"].is_number());
  EXPECT_TRUE(first["completed_at"].is_null() && first["error"].is_null());
  EXPECT_EQ(all["jobs"][1]["status"], "pending");
  // A pending job counts as active, so both are in this list.
  EXPECT_EQ(json_of(send("GET", "/api/jobs/active"))["jobs"].size(), 2u);

  auto refused = send("DELETE", "/api/jobs/" + running);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(refused->body, "Job " + running + " is still active: cancel it first");

  // A pending job has not started, so it is cancelled on the spot. The running one below is merely
  // asked to stop and ends at its next check, which is why the test then waits for its status.
  EXPECT_EQ(json_of(send("POST", "/api/jobs/" + pending + "/cancel")),
            json::Json::parse(R"({"message":"Job )" + pending + R"( cancelled"})"));
  auto cancel = json_of(send("POST", "/api/jobs/" + running + "/cancel"));
  EXPECT_EQ(cancel["message"], "Cancellation requested: job " + running + " stops at its next check");
  auto cancelled = await(running, "cancelled");
  EXPECT_EQ(cancelled["message"], "Job cancelled");
  EXPECT_TRUE(cancelled["completed_at"].is_number());
  auto again = send("POST", "/api/jobs/" + running + "/cancel");
  // A job that has ended, even by cancellation, cannot be cancelled again.
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(again->body, "Job " + running + " has already finished");

  // The cancelled job has freed the queue's place, so this one runs and completes without the gate
  // being opened.
  const std::string done = queue_gate(false);
  await(done, "completed");
  EXPECT_TRUE(json_of(send("GET", "/api/jobs/active"))["jobs"].empty());
  EXPECT_EQ(json_of(send("DELETE", "/api/jobs/" + done)), json::Json::parse(R"({"message":"Job )" + done + R"( deleted"})"));
  // The last path segment is a command here and not a job's id. It covers every finished job, not
  // just completed ones: the job above is already deleted, so the two cleared are the cancelled
  // ones.
  EXPECT_EQ(json_of(send("DELETE", "/api/jobs/completed")), json::Json::parse(R"({"cleared":2,"message":"Cleared 2 finished jobs"})"));
  EXPECT_EQ(json_of(send("GET", "/api/jobs")), json::Json::parse(R"({"jobs":[]})"));
}

TEST_F(BackendHttpTest, AnExcelTransferAnswersWhenItIsDone) {
  // The answer comes only when the job has ended. The gate is closed, but this job does not ask to
  // wait and hold_transfers_ is false, so it is not held.
  auto ok = send("POST", "/api/excel/export", R"({"db_path":"a.db","network_id":1,"output_path":"a.xlsx","scenario_id":null})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  auto answer = json_of(ok);
  EXPECT_EQ(answer["status"], "completed");
  EXPECT_EQ(answer["message"], "Finished");
  // The request gives no name; this one is the backend's own, and it shows that a direct transfer
  // also passes through the queue.
  EXPECT_EQ(json_of(send("GET", "/api/jobs"))["jobs"][0]["name"], "Export Excel");

  // The metadata carries what the request gave, and a failure its text.
  auto failed = send("POST", "/api/simple/start",
                     R"({"job_type":"export","metadata":{"export_type":"excel","error":"Cannot write a.xlsx"},"name":"x"})");
  ASSERT_TRUE(failed);
  // This endpoint reports that the job was started, so the answer is 200 although the job fails.
  // The failure has to be read from the job itself.
  EXPECT_EQ(failed->status, 200);
  auto failed_job = await(json_of(failed)["job_id"], "failed");
  EXPECT_EQ(failed_job["error"], "Cannot write a.xlsx");
}

TEST_F(BackendHttpTest, OnlyTheApplicationsPageGetsCrossOriginAnswers) {
  auto page = send("GET", "/api/jobs", "", {{"Origin", "voltaryne://app"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Access-Control-Allow-Origin"), "voltaryne://app");

  // No job abc exists, and none is needed: a preflight asks about methods and headers and does not
  // touch the job.
  auto preflight = send("OPTIONS", "/api/jobs/abc", "",
                        {{"Origin", "voltaryne://app"}, {"Access-Control-Request-Method", "DELETE"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "voltaryne://app");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("DELETE"), std::string::npos);

  // A foreign origin gets 403 for the preflight and for the request itself, and no allow header in
  // either case.
  for (const char* method : {"GET", "OPTIONS"}) {
    auto other = send(method, "/api/jobs", "", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 403) << method;
    EXPECT_EQ(other->body, "Forbidden: requests from other sites are refused");
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
  }
  // No Origin is sent, so this refusal rests on the Host header alone: the name is not one of the
  // server's own, although the connection did reach it.
  auto rebound = send("GET", "/health", "", {{"Host", "evil.example:8000"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);

  auto plain = send("GET", "/api/jobs");  // the application's own commands send no Origin
  EXPECT_FALSE(plain->has_header("Access-Control-Allow-Origin"));
}

TEST_F(BackendHttpTest, WithATokenEveryCallerNeedsItThePageToo) {
  // The token is part of the options a server is built with, so the one from SetUp has to be
  // replaced.
  stop();
  ServerOptions options;
  options.token = "launch-token";
  start(options);
  const httplib::Headers page = {{"Origin", "voltaryne://app"}};
  EXPECT_EQ(send("GET", "/api/jobs")->status, 401);
  EXPECT_EQ(send("GET", "/api/jobs", "", {{"X-Voltaryne-Token", "wrong"}})->status, 401);
  EXPECT_EQ(send("GET", "/api/jobs", "", {{"X-Voltaryne-Token", "launch-token"}})->status, 200);
  EXPECT_EQ(send("GET", "/api/jobs", "", page)->status, 401) << "an allowed Origin is no token";
  EXPECT_EQ(send("POST", "/api/excel/export", R"({"db_path":"a.db","network_id":1,"output_path":"/tmp/x.xlsx"})", page)->status,
            401);
  // The page needs both: its origin to get the allow header and the token to be let in.
  auto with_token = send("GET", "/api/jobs", "", {{"Origin", "voltaryne://app"}, {"X-Voltaryne-Token", "launch-token"}});
  EXPECT_EQ(with_token->status, 200);
  EXPECT_EQ(with_token->get_header_value("Access-Control-Allow-Origin"), "voltaryne://app");

  // The browser's preflight carries no token and runs nothing: the page's
  // own origin gets its answer, no other.
  auto preflight = send("OPTIONS", "/api/jobs", "",
                        {{"Origin", "voltaryne://app"}, {"Access-Control-Request-Method", "GET"},
                         {"Access-Control-Request-Headers", "x-voltaryne-token"}});
  EXPECT_EQ(preflight->status, 204);
  // A browser sends a custom header across origins only if the preflight answer lists it, so
  // without this the page could never present its token.
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("X-Voltaryne-Token"), std::string::npos);
  EXPECT_EQ(send("OPTIONS", "/api/jobs", "", {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "GET"}})
                ->status,
            403);
  // What sets a preflight apart is its Origin and requested method. A bare OPTIONS request has
  // neither and is treated like any other call.
  EXPECT_EQ(send("OPTIONS", "/api/jobs")->status, 401) << "an OPTIONS request that is no preflight needs the token";
}

TEST_F(BackendHttpTest, HealthAnswersWhileSlowCallersTrickleAndTheyAreCutOff) {
  stop();
  ServerOptions options;
  // Both limits are far below the 120 s for which the callers keep trickling, so a caller that is
  // cut off was cut off by the server.
  options.limits.header_timeout = 5s;
  options.limits.body_timeout = 2s;
  start(options);
  constexpr int kSlow = 64;
  // Built after start() because the port is new.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";
  std::atomic<int> started{0}, cut_off{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < kSlow; ++i)
    slow.emplace_back([&, i] {
      test::RawConnection c(server_->port());
      // A caller that cannot get this far is not counted in started, which the check after the
      // joins then reports.
      if (!c.connected() || !c.send("GET /api/jobs HTTP/1.1\r\n")) return;
      ++started;
      // One header line at a time, never the end of the header; half of
      // them then send a body the same way.
      if (i % 2 == 0) {
        // Something keeps arriving, so a limit that begins anew with each read would not end this
        // caller; the time for the whole header has to be bounded.
        if (c.trickle_until_closed("X-Slow: 1\r\n", 120s)) ++cut_off;
      } else if (c.send(host + "Content-Length: 1000\r\nContent-Type: application/json\r\n\r\n")) {
        // The header is complete here and 1000 bytes are announced, so this half is under the
        // limit for the body instead.
        if (c.trickle_until_closed(" ", 120s)) ++cut_off;
      }
    });
  // Health is asked for once all 64 callers have sent their request line. The deadline keeps a
  // caller that failed to connect from blocking the test.
  for (auto until = std::chrono::steady_clock::now() + 60s; started < kSlow && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  for (int i = 0; i < 10; ++i) {
    auto health = send("GET", "/health");
    ASSERT_TRUE(health) << "no answer to /health while " << kSlow << " callers trickle";
    EXPECT_EQ(health->status, 200);
  }
  // The callers count themselves in cut_off at their very end, so the number is final only after
  // the joins.
  for (auto& t : slow) t.join();
  EXPECT_EQ(started.load(), kSlow);
  EXPECT_EQ(cut_off.load(), kSlow) << "every slow caller is cut off, however steadily it sends";
  EXPECT_EQ(json_of(send("GET", "/api/jobs")), json::Json::parse(R"({"jobs":[]})"));
}

TEST_F(BackendHttpTest, IdleCallersGiveWayAndOnlyRequestsUnderWayKeepTheirPlaces) {
  stop();
  ServerOptions options;
  options.limits.header_timeout = 120s;  // only the cap closes the connections below
  // Short, so that the answered connection in the first block is closed soon while it waits for
  // another request.
  options.limits.idle_timeout = 200ms;
  options.limits.max_connections = 4;
  start(options);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n";

  {
    // The block closes this connection at its end, so it holds none of the four places in the next
    // step.
    test::RawConnection c(server_->port());
    ASSERT_TRUE(c.send("GET /health HTTP/1.1\r\n" + host + "\r\n"));
    EXPECT_TRUE(c.closed_within(60s)) << "an idle connection stays open";
    // The answer was collected while waiting for the close, which shows that the connection was
    // served first and then closed for being idle.
    EXPECT_NE(c.received.find("\"healthy\""), std::string::npos) << c.received;
  }

  // Four silent callers hold every place; a newcomer takes the place of the
  // one that has waited longest, and is answered.
  std::vector<std::unique_ptr<test::RawConnection>> silent;
  for (int i = 0; i < 4; ++i) {
    silent.push_back(std::make_unique<test::RawConnection>(server_->port()));
    std::this_thread::sleep_for(20ms);  // the order they came in, as the server sees it
  }
  // The fifth connection against a cap of four, so one of the silent callers has to go.
  auto health = send("GET", "/health");
  ASSERT_TRUE(health) << "a caller with a whole header is refused while silent ones hold every place";
  EXPECT_EQ(health->status, 200);
  EXPECT_TRUE(silent[0]->closed_within(60s)) << "the oldest silent caller keeps its place";
  // Only one place was needed, so the other three must still be open.
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(silent[i]->read_for(100ms)) << "silent caller " << i << " was closed";
  // Closes the three that are left so that the transfers below can take all four places.
  silent.clear();

  // Four requests under way keep their places: a newcomer is closed at once.
  {
    // The flag is shared with the jobs, so it is changed under the same lock they read it with.
    std::lock_guard lock(mutex_);
    open_ = false;  // the stop() above opened the gate
  }
  hold_transfers_ = true;
  std::vector<std::thread> transfers;
  for (int i = 0; i < 4; ++i)
    transfers.emplace_back([&] {
      // Each transfer has its own client and so its own connection; four requests through a shared
      // one would not fill four places.
      httplib::Client c("127.0.0.1", server_->port());
      // The answer comes only after release(), so the client has to be patient for as long as the
      // checks in between may take.
      c.set_read_timeout(120, 0);
      c.Post("/api/excel/export", R"({"db_path":"a.db","network_id":1,"output_path":"a.xlsx","scenario_id":null})",
             "application/json");
    });
  for (auto until = std::chrono::steady_clock::now() + 60s;
       queue_.active_jobs().size() < 4 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(queue_.active_jobs().size(), 4u);
  // A raw connection shows the difference between being closed without a byte and receiving an
  // error answer.
  test::RawConnection beyond(server_->port());
  ASSERT_TRUE(beyond.send("GET /health HTTP/1.1\r\n" + host + "\r\n"));
  EXPECT_TRUE(beyond.closed_within(60s)) << "a connection beyond the cap is served";
  EXPECT_TRUE(beyond.received.empty()) << beyond.received;

  // The gate stays open from here, so the three pending transfers also run through, one after the
  // other.
  release();
  for (auto& t : transfers) t.join();
  int status = 0;
  // A place may be given back slightly after the client has its answer, so a request without a
  // response is tried again until the deadline.
  for (auto until = std::chrono::steady_clock::now() + 60s; status == 0 && std::chrono::steady_clock::now() < until;)
    if (auto r = send("GET", "/health")) status = r->status;
  EXPECT_EQ(status, 200) << "the finished requests' places are not given back";
}

}  // namespace
}  // namespace vt::backend
