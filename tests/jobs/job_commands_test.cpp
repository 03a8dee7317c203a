// The job commands against a scripted backend: the submission record each
// command builds (kind, name, metadata keys in byte order, optional keys
// left out, the "highs" default), the argument errors that send nothing,
// and how each command words the backend's failures.
#include <gtest/gtest.h>

#include "backend/jobs/job_queue.h"
#include "backend/server/backend_server.h"
#include "support/backend_fixture.h"
#include "support/command_call.h"
#include "support/scripted_server.h"

namespace vt::jobs {
namespace {

class JobCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { app.point_at(server.port(), false); }
  test::ScriptedServer server;
  test::BackendApp app;
};

TEST_F(JobCommandsTest, SubmissionRecordsOfEveryJobCommand) {
  server.set_default(test::reply(201, R"({"status":"pending","job_id":"j1"})"));
  struct Case {
    const char* command;
    std::string args;
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"queue_solve_network", R"({"dbPath":"a.db","networkId":1,"networkName":"N"})", "/api/jobs",
       R"({"job_type":"solve","metadata":{"db_path":"a.db","network_id":1,"network_name":"N","solver_name":"highs"},"name":"Solve Network: N"})"},
      {"queue_solve_network",
       R"({"dbPath":"a.db","networkId":-1,"networkName":"","scenarioId":0,"solverName":null})", "/api/jobs",
       R"({"job_type":"solve","metadata":{"db_path":"a.db","network_id":-1,"network_name":"","scenario_id":0,"solver_name":"highs"},"name":"Solve Network: "})"},
      {"queue_solve_network", R"({"dbPath":"a.db","networkId":1,"networkName":"N","solverName":""})", "/api/jobs",
       R"({"job_type":"solve","metadata":{"db_path":"a.db","network_id":1,"network_name":"N","solver_name":""},"name":"Solve Network: N"})"},
      {"simple_solve_network", R"({"dbPath":"a.db","networkId":2,"solverName":"cbc"})", "/api/simple/start",
       R"({"job_type":"solve","metadata":{"db_path":"a.db","network_id":2,"solver_name":"cbc"},"name":"Simple Network Solve"})"},
      {"queue_import_netcdf", R"({"netcdfPath":"m.nc","dbPath":"a.db","networkName":"N","networkDescription":""})",
       "/api/jobs",
       R"({"job_type":"import","metadata":{"db_path":"a.db","import_type":"netcdf","netcdf_path":"m.nc","network_description":"","network_name":"N"},"name":"Import NetCDF: N"})"},
      {"simple_import_netcdf",
       R"({"netcdfPath":"m.nc","dbPath":"a.db","networkName":"N","networkDescription":null})", "/api/simple/start",
       R"({"job_type":"import","metadata":{"db_path":"a.db","netcdf_path":"m.nc","network_name":"N"},"name":"Importing N"})"},
      {"queue_import_csv", R"({"csvDirectory":"csv","dbPath":"a.db","networkName":"N","networkDescription":"d"})",
       "/api/jobs",
       R"({"job_type":"import","metadata":{"csv_directory":"csv","db_path":"a.db","import_type":"csv","network_description":"d","network_name":"N"},"name":"Import PyPSA CSV: N"})"},
      {"queue_import_excel", R"({"dbPath":"a.db","excelPath":"b.xlsx","networkName":null})", "/api/jobs",
       R"({"job_type":"import","metadata":{"db_path":"a.db","excel_path":"b.xlsx","import_type":"excel"},"name":"Import Excel"})"},
      {"queue_import_excel",
       R"({"dbPath":"a.db","excelPath":"b.xlsx","networkId":0,"networkName":"N","networkDescription":"d","scenarioId":4})",
       "/api/jobs",
       R"({"job_type":"import","metadata":{"db_path":"a.db","excel_path":"b.xlsx","import_type":"excel","network_description":"d","network_id":0,"network_name":"N","scenario_id":4},"name":"Import Excel"})"},
      {"queue_export_netcdf", R"({"dbPath":"a.db","networkId":-1,"networkName":"","outputPath":"o.nc"})", "/api/jobs",
       R"({"job_type":"export","metadata":{"db_path":"a.db","export_type":"netcdf","network_id":-1,"output_path":"o.nc"},"name":"Export NetCDF: "})"},
      {"queue_export_csv", R"({"dbPath":"a.db","networkId":3,"networkName":"N","outputDirectory":"out"})", "/api/jobs",
       R"({"job_type":"export","metadata":{"db_path":"a.db","export_type":"csv","network_id":3,"output_directory":"out"},"name":"Export CSV: N"})"},
      {"queue_export_excel",
       R"({"dbPath":"a.db","networkId":2147483648,"networkName":"N","outputPath":"o.xlsx","scenarioId":null})",
       "/api/jobs",
       R"({"job_type":"export","metadata":{"db_path":"a.db","export_type":"excel","network_id":2147483648,"output_path":"o.xlsx"},"name":"Export Excel: N"})"},
      {"queue_export_excel", R"({"dbPath":"a.db","networkId":3,"networkName":"N","outputPath":"o.xlsx","scenarioId":0})",
       "/api/jobs",
       R"({"job_type":"export","metadata":{"db_path":"a.db","export_type":"excel","network_id":3,"output_path":"o.xlsx","scenario_id":0},"name":"Export Excel: N"})"},
      {"queue_create_job", R"({"jobType":"","name":"","metadata":{"b":1,"a":{"d":1,"c":[{"z":0,"y":null}]}}})",
       "/api/jobs", R"({"job_type":"","metadata":{"a":{"c":[{"y":null,"z":0}],"d":1},"b":1},"name":""})"},
      {"simple_start_job", R"({"jobType":"solve","name":"S","metadata":{}})", "/api/simple/start",
       R"({"job_type":"solve","metadata":{},"name":"S"})"},
  };
  app.service->shared()->token = "t0k";
  for (const auto& c : cases) {
    const std::size_t before = server.requests().size();
    auto r = test::call_command(app.app, c.command, c.args);
    ASSERT_TRUE(r.ok) << c.command << ": " << r.error;
    EXPECT_EQ(r.json, R"({"job_id":"j1","status":"pending"})");
    ASSERT_EQ(server.requests().size(), before + 1) << c.command;
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, c.path) << c.command;
    EXPECT_EQ(seen.headers["content-type"], "application/json");
    EXPECT_EQ(seen.headers["x-voltaryne-token"], "t0k");
    EXPECT_EQ(seen.body, c.body) << c.command << " " << c.args;
  }
}

TEST_F(JobCommandsTest, TimeAxisChangeIsAnnouncedBeforeItIsSubmitted) {
  app.point_at(test::free_port(), false);  // nothing listens there
  auto r = test::call_command(app.app, "queue_time_axis_modification",
                              R"({"sourceDbPath":"a.db","targetDbPath":"b.db","networkId":7,"networkName":"N",)"
                              R"("newStart":"S","newEnd":"E","newResolutionMinutes":60,"convertTimeseries":false})");
  ASSERT_FALSE(r.ok);
  EXPECT_TRUE(r.error.starts_with("error sending request for url (")) << r.error;
  auto events = app.events->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "main-log");
  EXPECT_EQ(events[0].second,
            R"("Queueing time axis modification with: source=a.db, target=b.db, network_id=7, new_name=N, start=S, )"
            R"(end=E, resolution_minutes=60, convert_timeseries=false")");

  app.point_at(server.port(), false);
  ASSERT_TRUE(test::call_command(app.app, "queue_time_axis_modification",
                                 R"({"sourceDbPath":"a.db","targetDbPath":"b.db","networkId":7,"networkName":"N",)"
                                 R"("newStart":"S","newEnd":"E","newResolutionMinutes":60,"convertTimeseries":true})")
                  .ok);
  EXPECT_EQ(server.requests().back().body,
            R"({"job_type":"time_axis_modification","metadata":{"convert_timeseries":true,"network_id":7,)"
            R"("network_name":"N","new_end":"E","new_resolution_minutes":60,"new_start":"S","source_db_path":"a.db",)"
            R"("target_db_path":"b.db"},"name":"Modify Time Axis: N"})");
}

TEST_F(JobCommandsTest, ArgumentErrorsSendNothing) {
  struct Case {
    const char* command;
    std::string args;
    std::string error_start;
  };
  const Case cases[] = {
      {"queue_export_netcdf", R"({"dbPath":"a.db","networkId":2147483648,"networkName":"N","outputPath":"o"})",
       "invalid args `networkId` for command `queue_export_netcdf`: "},
      {"queue_export_csv", R"({"dbPath":"a.db","networkId":-2147483649,"networkName":"N","outputDirectory":"o"})",
       "invalid args `networkId` for command `queue_export_csv`: "},
      {"queue_solve_network", R"({"dbPath":"a.db","networkId":3.5,"networkName":"N"})",
       "invalid args `networkId` for command `queue_solve_network`: "},
      {"queue_solve_network", R"({"dbPath":"a.db","networkId":"3","networkName":"N"})",
       "invalid args `networkId` for command `queue_solve_network`: "},
      {"queue_create_job", R"({"jobType":"solve","name":"n","metadata":[]})",
       "invalid args `metadata` for command `queue_create_job`: "},
      {"queue_create_job", R"({"jobType":"solve","name":"n"})",
       "invalid args `metadata` for command `queue_create_job`: command queue_create_job missing required key metadata"},
      {"simple_start_job", R"({})",
       "invalid args `jobType` for command `simple_start_job`: command simple_start_job missing required key jobType"},
      {"queue_time_axis_modification",
       R"({"sourceDbPath":"a","targetDbPath":"b","networkId":7,"networkName":"N","newStart":"S","newEnd":"E",)"
       R"("newResolutionMinutes":60,"convertTimeseries":"true"})",
       "invalid args `convertTimeseries` for command `queue_time_axis_modification`: "},
      {"queue_get_job", R"({"jobId":5})", "invalid args `jobId` for command `queue_get_job`: "},
      {"http_request", R"({"method":"POST","url":"http://x","headers":{},"body":{"a":1}})",
       "invalid args `body` for command `http_request`: "},
      {"http_request", R"({"method":"POST","url":"http://x","headers":{"a":1}})",
       "invalid args `headers` for command `http_request`: "},
      // Headers are required, an empty object when there are none.
      {"http_request", R"({"method":"GET","url":"http://x"})",
       "invalid args `headers` for command `http_request`: command http_request missing required key headers"},
      {"http_request", R"({"method":"GET","url":"http://x","headers":null})",
       "invalid args `headers` for command `http_request`: "},
  };
  for (const auto& c : cases) {
    auto r = test::call_command(app.app, c.command, c.args);
    ASSERT_FALSE(r.ok) << c.command;
    EXPECT_TRUE(r.error.starts_with(c.error_start)) << r.error;
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(app.events->events().empty());  // no announcement of a refused time-axis change
}

TEST_F(JobCommandsTest, SubmissionAnswers) {
  struct Case {
    const char* command;
    test::ScriptedReply reply;
    bool ok;
    std::string expected;  // the answer, or the start of the error text
  };
  const std::string args = R"({"jobType":"solve","name":"n","metadata":{}})";
  const Case cases[] = {
      {"queue_create_job", test::reply(201, R"({"status":"pending","job_id":"x"})"), true,
       R"({"job_id":"x","status":"pending"})"},
      {"queue_create_job", test::reply(200, "42", "text/plain"), true, "42"},
      {"queue_create_job", test::reply(200, ""), false, "error decoding response body: "},
      {"queue_create_job", test::reply(204, ""), false, "error decoding response body: "},
      {"queue_create_job", test::reply(200, "queued", "text/plain"), false, "error decoding response body: "},
      {"queue_create_job", test::reply(500, "boom", "text/plain"), false, "Failed to create job: boom"},
      {"queue_create_job", test::reply(500, ""), false, "Failed to create job: "},
      {"queue_create_job", test::reply(404, R"({"detail":"Not Found"})"), false,
       R"(Failed to create job: {"detail":"Not Found"})"},
      {"simple_start_job", test::reply(404, "nope", "text/plain"), false, "Failed to start job: nope"},
      {"queue_create_job", test::broken_body(200), false, "request or response body error"},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    auto r = test::call_command(app.app, c.command, args);
    EXPECT_EQ(r.ok, c.ok) << c.expected;
    if (c.ok)
      EXPECT_EQ(r.json, c.expected);
    else if (c.expected.starts_with("Failed"))
      EXPECT_EQ(r.error, c.expected);
    else
      EXPECT_TRUE(r.error.starts_with(c.expected)) << r.error;
  }
  // Before any start nothing listens at the address the service holds.
  const auto port = test::free_port();
  app.point_at(port, false);
  auto r = test::call_command(app.app, "queue_create_job", args);
  EXPECT_TRUE(r.error.starts_with("error sending request for url (http://127.0.0.1:" + std::to_string(port) +
                                  "/api/jobs): "))
      << r.error;
}

TEST_F(JobCommandsTest, QueueCommandsWordTheirFailures) {
  struct Case {
    const char* command;
    std::string args;
    test::ScriptedReply reply;
    std::string method_and_path;
    bool ok;
    std::string expected;  // answer, exact error, or error start ending in "…"
  };
  const Case cases[] = {
      {"queue_get_active_jobs", "{}", test::reply(200, R"({"jobs":[{"status":"running","job_id":"a"}]})"),
       "GET /api/jobs/active", true, R"({"jobs":[{"job_id":"a","status":"running"}]})"},
      {"queue_get_active_jobs", "{}", test::reply(200, ""), "GET /api/jobs/active", false,
       "error decoding response body: …"},
      {"queue_get_active_jobs", "{}", test::reply(500, "down"), "GET /api/jobs/active", false,
       "Failed to get active jobs: down"},
      {"queue_get_job", R"({"jobId":"j-1"})", test::reply(404, R"({"detail":"nf"})"), "GET /api/jobs/j-1", false,
       R"(Failed to get job: {"detail":"nf"})"},
      {"queue_get_job", R"({"jobId":"a/b?c"})", test::reply(200, "{}"), "GET /api/jobs/a%2Fb%3Fc", true, "{}"},
      {"queue_get_job", R"({"jobId":"Az09-_.~ %üx"})", test::reply(200, "{}"), "GET /api/jobs/Az09-_.~%20%25%C3%BCx",
       true, "{}"},
      {"queue_get_job", R"({"jobId":".."})", test::reply(200, "{}"), "GET /api/jobs/%2E%2E", true, "{}"},
      {"queue_get_job", R"({"jobId":"..."})", test::reply(200, "{}"), "GET /api/jobs/...", true, "{}"},
      {"queue_get_job", R"({"jobId":""})", test::reply(200, "{}"), "GET /api/jobs/", true, "{}"},
      {"queue_get_job", R"({"jobId":"j"})", test::broken_body(500), "GET /api/jobs/j", false,
       "Failed to get job: request or response body error…"},
      {"queue_get_job", R"({"jobId":"j"})", test::reply(300, "moved"), "GET /api/jobs/j", false,
       "Failed to get job: moved"},
      {"queue_get_job", R"({"jobId":"j"})", test::reply(299, "{}"), "GET /api/jobs/j", true, "{}"},
      {"queue_delete_job", R"({"jobId":"j"})", test::reply(200, ""), "DELETE /api/jobs/j", false,
       "Failed to parse delete response: error decoding response body: …"},
      {"queue_delete_job", R"({"jobId":"j"})", test::broken_body(500), "DELETE /api/jobs/j", false,
       "Failed to delete job: Unknown error"},
      {"queue_delete_job", R"({"jobId":"j"})", test::reply(404, "gone"), "DELETE /api/jobs/j", false,
       "Failed to delete job: gone"},
      {"queue_clear_completed_jobs", "{}", test::reply(500, ""), "DELETE /api/jobs/completed", false,
       "Failed to clear completed jobs: "},
      {"queue_clear_completed_jobs", "{}", test::reply(200, "nope"), "DELETE /api/jobs/completed", false,
       "Failed to parse clear response: error decoding response body: …"},
      {"queue_clear_completed_jobs", "{}", test::reply(200, R"({"deleted":2})"), "DELETE /api/jobs/completed", true,
       R"({"deleted":2})"},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    auto r = test::call_command(app.app, c.command, c.args);
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method + " " + seen.target, c.method_and_path) << c.command;
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(r.ok, c.ok) << c.command << " " << c.expected;
    if (c.ok)
      EXPECT_EQ(r.json, c.expected);
    else if (c.expected.ends_with("…"))
      EXPECT_TRUE(r.error.starts_with(c.expected.substr(0, c.expected.size() - 3))) << r.error;
    else
      EXPECT_EQ(r.error, c.expected);
  }

  // Stopped backend: the request still goes to the last address.
  app.point_at(test::free_port(), false);
  EXPECT_TRUE(test::call_command(app.app, "queue_get_active_jobs", "{}").error.starts_with("error sending request"));
  EXPECT_TRUE(test::call_command(app.app, "queue_clear_completed_jobs", "{}")
                  .error.starts_with("Failed to clear completed jobs: error sending request"));
  EXPECT_TRUE(test::call_command(app.app, "queue_delete_job", R"({"jobId":"j"})")
                  .error.starts_with("Failed to delete job: error sending request"));
}

TEST_F(JobCommandsTest, CancelJob) {
  const std::string args = R"({"jobId":"j 1"})";
  EXPECT_EQ(test::call_command(app.app, "cancel_job", args).error, "Backend service is not running");
  EXPECT_TRUE(server.requests().empty());

  app.point_at(server.port(), true);
  struct Case {
    test::ScriptedReply reply;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {test::reply(200, R"({"message":"Job cancelled","job_id":"j 1"})"), true, R"("Job cancelled")"},
      {test::reply(200, R"({"job_id":"j 1"})"), false, "error decoding response body: "},
      {test::reply(200, R"({"message":"a","message":"b"})"), false, "error decoding response body: "},
      {test::reply(200, ""), false, "error decoding response body: "},
      {test::reply(500, ""), false, "Failed to cancel job: "},
      {test::reply(409, "already done", "text/plain"), false, "Failed to cancel job: already done"},
      {test::broken_body(500), false, "Failed to cancel job: Unknown error"},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    auto r = test::call_command(app.app, "cancel_job", args);
    EXPECT_EQ(server.requests().back().method + " " + server.requests().back().target, "POST /api/jobs/j%201/cancel");
    EXPECT_EQ(r.ok, c.ok) << c.expected;
    if (c.ok)
      EXPECT_EQ(r.json, c.expected);
    else if (c.expected.starts_with("Failed"))
      EXPECT_EQ(r.error, c.expected);
    else
      EXPECT_TRUE(r.error.starts_with(c.expected)) << r.error;
  }
  server.push(test::reply(200, R"({"message":"ok"})"));
  test::call_command(app.app, "cancel_job", R"({"jobId":""})");
  EXPECT_EQ(server.requests().back().target, "/api/jobs//cancel");
}

// Job ids that spell a step of the path, a query or an escape reach the real
// backend whole: each names a job (here none), never a route, and the
// finished job is still there. (The backend's own ids are never one of its
// route words, "completed" or "active".)
struct NoMetadata {
  std::optional<std::string> note;
};
VT_RECORD(NoMetadata, note)

TEST(JobIds, ReachTheBackendAsJobIdsNeverAsRoutes) {
  backend::JobKinds kinds;
  kinds.add<NoMetadata>({"time_axis_modification", ""},
                        [](const NoMetadata&, backend::JobContext&) -> Result<std::string> { return std::string("done"); });
  backend::JobQueue queue(1);
  backend::ServerOptions options;
  options.port = 0;
  options.token = "t0k";
  backend::BackendServer server(options, kinds, queue);
  ASSERT_TRUE(server.bind().ok());
  std::thread serving([&] { server.serve(); });
  test::BackendApp app;
  app.point_at(server.port(), true);
  app.service->shared()->token = "t0k";

  auto queued = test::call_command(app.app, "queue_create_job", R"({"jobType":"time_axis_modification","name":"n","metadata":{}})");
  ASSERT_TRUE(queued.ok) << queued.error;
  const std::string job_id = json::Json::parse(queued.json)["job_id"].get<std::string>();
  ASSERT_TRUE(queue.wait_until_finished(job_id));

  for (std::string id : {".", "..", "a/b", "x/cancel", "a?b#c", "a b", "%41", "\xC3\xBC", "-_.~"}) {
    SCOPED_TRACE(id);
    const std::string args = json::Json{{"jobId", id}}.dump();
    EXPECT_EQ(test::call_command(app.app, "queue_get_job", args).error, "Failed to get job: Job not found: " + id);
    EXPECT_EQ(test::call_command(app.app, "queue_delete_job", args).error, "Failed to delete job: Job not found: " + id);
    EXPECT_EQ(test::call_command(app.app, "cancel_job", args).error, "Failed to cancel job: Job not found: " + id);
  }
  auto kept = test::call_command(app.app, "queue_get_job", json::Json{{"jobId", job_id}}.dump());
  ASSERT_TRUE(kept.ok) << kept.error;
  EXPECT_EQ(json::Json::parse(kept.json)["status"], "completed");
  // Sent as they are, the route words still are the routes.
  EXPECT_EQ(test::call_command(app.app, "queue_clear_completed_jobs", "{}").json, R"({"cleared":1,"message":"Cleared 1 finished job"})");

  server.stop();
  serving.join();
}

}  // namespace
}  // namespace vt::jobs
