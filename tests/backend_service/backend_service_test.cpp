// The backend service against the stand-in backend: start, output and exit
// forwarded as events, stop, the failures of a start, a killed backend, a
// hung or failing one replaced, the rule that an older child's exit or
// answer never marks a newer one not running, and the end of every child of
// ours that is left.
#include "backend_service/backend_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <signal.h>

#include <fstream>

#include "backend_service/backend_http.h"
#include "backend_service/backend_process.h"
#include "platform/child_process.h"
#include "platform/processes.h"
#include "support/backend_fixture.h"
#include "support/held_port.h"
#include "support/command_call.h"
#include "support/scripted_server.h"
#include "support/slow_callers.h"
#include "support/temp_dir.h"

namespace vt::backend_service {
namespace {

using namespace std::chrono_literals;

bool alive(pid_t pid) { return platform::process_start_time(pid) && !platform::process_is_zombie(pid); }

bool wait_gone(pid_t pid) {
  for (int i = 0; i < 500 && alive(pid); ++i) std::this_thread::sleep_for(10ms);
  return !alive(pid);
}

class BackendServiceTest : public ::testing::Test {
 protected:
  // Ten ports from one the system hands out: another program (a client of a
  // test running at once holds ports of that range for its connections) may
  // take the first before the backend binds it, and the start goes on to the
  // next, as it does from the application's own range.
  BackendConfig config(std::uint16_t first = test::free_port(), std::uint16_t ports = 10) {
    BackendConfig c;
    c.executable = VOLTARYNE_TEST_BACKEND;
    c.records_folder = dir.path() / "data";
    c.first_port = std::min<std::uint16_t>(first, static_cast<std::uint16_t>(65536 - ports));
    c.last_port = static_cast<std::uint16_t>(c.first_port + ports - 1);
    return c;
  }
  std::filesystem::path record_file() const {
    return dir.path() / "data" / ("voltaryne-backend-" + std::to_string(::getpid()) + ".pid");
  }

  test::TempDir dir;
};

TEST_F(BackendServiceTest, StartsForwardsItsOutputAndStops) {
  const BackendConfig c = config();
  test::BackendApp app(c);
  BackendService& service = *app.service;

  ASSERT_TRUE(backend_service_start(service, app.app));
  BackendStatus running = backend_service_status(service);
  EXPECT_TRUE(running.is_running);
  const auto port = running.port;
  EXPECT_TRUE(port >= c.first_port && port <= c.last_port) << port;
  EXPECT_EQ(running.base_url, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(running.last_health_check.has_value());
  const pid_t pid = service.process()->pid();
  EXPECT_TRUE(app.wait_for_event("backend-log", "\"ready\\n\""));
  // Bytes that are not UTF-8 arrive as U+FFFD.
  EXPECT_TRUE(app.wait_for_event("backend-error", "\"bad bytes \xEF\xBF\xBD\xEF\xBF\xBD here\\n\""));
  {
    std::ifstream in(record_file());
    pid_t recorded = 0;
    in >> recorded;
    EXPECT_EQ(recorded, pid);
  }

  // Running and healthy: nothing restarted.
  ASSERT_TRUE(backend_service_start(service, app.app));
  EXPECT_EQ(service.process()->pid(), pid);

  // The clean-up of a stop names the backend it ended; a stop with none
  // left writes nothing.
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(backend_service_stop(service));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Found 1 orphaned voltaryne-backend processes, cleaning up...\n");
  BackendStatus stopped = backend_service_status(service);
  EXPECT_FALSE(stopped.is_running);
  EXPECT_FALSE(stopped.last_health_check.has_value());
  EXPECT_EQ(stopped.port, port);
  EXPECT_EQ(stopped.base_url, running.base_url);
  EXPECT_TRUE(wait_gone(pid));
  EXPECT_FALSE(std::filesystem::exists(record_file()));
  // A stop aborts the forwarding first: its kill is not reported.
  std::this_thread::sleep_for(200ms);
  for (const auto& [name, payload] : app.events->events()) EXPECT_NE(name, "backend-terminated");

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(backend_service_stop(service));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(json::to_json(backend_service_status(service)), json::to_json(stopped));
}

// Another program takes the port between the search and the backend's own
// bind: the backend cannot listen and exits, and the start goes on to the
// next free port of its range.
TEST_F(BackendServiceTest, APortTakenBeforeTheBackendListensIsLeftToItsTaker) {
  test::ScopedEnv mode("FAKE_BACKEND_MODE", "late_bind");
  const BackendConfig c = config();
  test::BackendApp app(c);
  ::testing::internal::CaptureStdout();
  auto started = std::async(std::launch::async, [&] { return backend_service_start(*app.service, app.app); });
  std::uint16_t tried = 0;
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(5ms))
    if (const auto port = backend_service_status(*app.service).port; port >= c.first_port && port <= c.last_port) {
      tried = port;
      break;
    }
  ASSERT_NE(tried, 0) << "the start never chose a port";
  test::HeldPort other(tried);
  ASSERT_TRUE(other.held());
  auto done = started.get();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done) << done.error();
  const BackendStatus running = backend_service_status(*app.service);
  EXPECT_TRUE(running.is_running);
  EXPECT_GT(running.port, tried);
  EXPECT_LE(running.port, c.last_port);
  EXPECT_NE(out.find("Port " + std::to_string(tried) + " was taken by another program; trying the next one"),
            std::string::npos)
      << out;
  ASSERT_TRUE(backend_service_stop(*app.service));
}

TEST_F(BackendServiceTest, ABackendThatExitsEndsTheWaitWithItsExitStatus) {
  test::ScopedEnv mode("FAKE_BACKEND_MODE", "exit");
  test::BackendApp app(config());
  auto started = backend_service_start(*app.service, app.app);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("Backend service exited before it was ready (exit code 3). Last error: "))
      << started.error();
  EXPECT_TRUE(app.wait_for_event("backend-terminated", R"({"code":3,"signal":null})"));
  EXPECT_FALSE(backend_service_status(*app.service).is_running);
  // Its last words came before its exit.
  auto events = app.events->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), std::make_pair(std::string("backend-log"), std::string("\"giving up\\n\"")));
  EXPECT_EQ(events.back().first, "backend-terminated");
}

TEST_F(BackendServiceTest, StartFailures) {
  {
    BackendConfig missing = config();
    missing.executable = dir.path() / "no-such-backend";
    test::BackendApp app(missing);
    auto started = backend_service_start(*app.service, app.app);
    EXPECT_EQ(started.error(), "Failed to spawn backend sidecar: No such file or directory (os error 2)");
    BackendStatus s = backend_service_status(*app.service);
    EXPECT_FALSE(s.is_running);
    EXPECT_TRUE(s.port >= missing.first_port && s.port <= missing.last_port) << "the port tried: " << s.port;
  }
  {
    test::ScriptedServer holder;  // holds the one port of the range
    test::BackendApp app(config(holder.port(), 1));
    auto started = backend_service_start(*app.service, app.app);
    EXPECT_EQ(started.error(), "No available ports found in range " + std::to_string(holder.port()) + "-" +
                                   std::to_string(holder.port()));
    EXPECT_EQ(backend_service_status(*app.service).port, 8000);
  }
}

TEST_F(BackendServiceTest, AKilledBackendIsReportedAndNotRunning) {
  test::BackendApp app(config());
  ASSERT_TRUE(backend_service_start(*app.service, app.app));
  const pid_t pid = app.service->process()->pid();
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(app.wait_for_event("backend-terminated", R"({"code":null,"signal":9})"));
  EXPECT_FALSE(backend_service_status(*app.service).is_running);
  EXPECT_EQ(backend_service_request(*app.service, "POST", "/api/jobs/x/cancel", nullptr).error(),
            "Backend service is not running");
  // The next start launches a new one.
  ASSERT_TRUE(backend_service_start(*app.service, app.app));
  EXPECT_NE(app.service->process()->pid(), pid);
  EXPECT_TRUE(backend_service_status(*app.service).is_running);
  (void)backend_service_stop(*app.service);
}

TEST_F(BackendServiceTest, OnlyTheLatestStartsChildMarksTheServiceNotRunning) {
  for (bool latest : {true, false}) {
    test::BackendApp app;
    auto shared = app.service->shared();
    {
      std::lock_guard lock(shared->mutex);
      shared->status.is_running = true;
      shared->generation = 2;
    }
    platform::ChildOptions options;
    options.argv = {"/bin/true"};
    options.stdout_pipe = options.stderr_pipe = true;
    auto child = platform::ChildProcess::spawn(options);
    ASSERT_TRUE(child);
    auto process = BackendProcess::watch(std::move(*child), latest ? 2 : 1, shared, app.events, nullptr);
    EXPECT_TRUE(app.wait_for_event("backend-terminated", R"({"code":0,"signal":null})"));
    EXPECT_EQ(backend_service_status(*app.service).is_running, !latest) << latest;
  }
}

TEST_F(BackendServiceTest, HealthCheckRecordsAnswersAndAFailureClearsRunning) {
  test::ScriptedServer server;
  test::BackendApp app;
  app.point_at(server.port(), true);
  struct Case {
    test::ScriptedReply reply;
    std::optional<bool> healthy;  // none: no answer
  };
  const Case cases[] = {
      {test::reply(204, ""), true},
      {test::reply(503, "busy"), false},
      {test::silence(), std::nullopt},  // a hung backend
  };
  for (const auto& c : cases) {
    app.service->update_status([](BackendStatus& s) {
      s.last_health_check.reset();
      s.is_running = true;
    });
    server.push(c.reply);
    auto healthy = backend_service_health_check(*app.service);
    BackendStatus s = backend_service_status(*app.service);
    EXPECT_EQ(s.is_running, c.healthy == true);
    if (c.healthy) {
      ASSERT_TRUE(healthy) << healthy.error();
      EXPECT_EQ(*healthy, *c.healthy);
      EXPECT_TRUE(s.last_health_check.has_value());
    } else {
      ASSERT_FALSE(healthy);
      EXPECT_TRUE(healthy.error().starts_with("Health check failed: error sending request for url (" +
                                              server.base_url() + "/health): "))
          << healthy.error();
      EXPECT_FALSE(s.last_health_check.has_value());
    }
  }
  EXPECT_EQ(server.requests().at(0).target, "/health");

  // Nobody listening at all.
  app.point_at(test::free_port(), true);
  auto refused = backend_service_health_check(*app.service);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Health check failed: error sending request for url (")) << refused.error();
  EXPECT_FALSE(backend_service_status(*app.service).is_running);

  // The answer of a backend that a start has replaced meanwhile leaves the
  // new one running. (A server of its own: the first one still holds the
  // silent connection.)
  test::ScriptedServer replaced;
  app.point_at(replaced.port(), false);
  test::ScriptedReply late = test::reply(503, "busy");
  late.delay = 2s;
  replaced.push(late);
  std::optional<Result<bool>> old_answer;
  std::thread checking([&] { old_answer.emplace(backend_service_health_check(*app.service)); });
  for (auto until = std::chrono::steady_clock::now() + 10s;
       replaced.requests().empty() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  {
    std::lock_guard lock(app.service->shared()->mutex);
    ++app.service->shared()->generation;
    app.service->shared()->status.is_running = true;
  }
  checking.join();
  ASSERT_TRUE(old_answer && *old_answer);
  EXPECT_FALSE(**old_answer);
  EXPECT_TRUE(backend_service_status(*app.service).is_running);
}

// A start that finds the backend running but failing its health check (an
// answer of 503, or none because the process hangs) ends that child and
// launches a new one.
TEST_F(BackendServiceTest, AStartReplacesARunningBackendThatFailsItsHealthCheck) {
  for (const char* how : {"answers 503", "hangs"}) {
    SCOPED_TRACE(how);
    const bool hangs = std::string_view(how) == "hangs";
    test::ScopedEnv mode("FAKE_BACKEND_MODE", hangs ? "" : "healthy_once");
    BackendConfig c = config();
    c.stop_grace = 300ms;  // a stopped process ignores SIGTERM: SIGKILL follows
    test::BackendApp app(c);
    ASSERT_TRUE(backend_service_start(*app.service, app.app));
    const pid_t old_pid = app.service->process()->pid();
    if (hangs) ::kill(old_pid, SIGSTOP);

    ::testing::internal::CaptureStdout();
    auto restarted = backend_service_start(*app.service, app.app);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(restarted) << restarted.error();
    // The clean-up names the backend it ended (the old child's exit may be
    // reported between the two lines).
    const auto restarting = out.find("Backend service health check failed, restarting...\n");
    ASSERT_NE(restarting, std::string::npos) << out;
    EXPECT_NE(out.find("Found 1 orphaned voltaryne-backend processes, cleaning up...\n", restarting), std::string::npos)
        << out;
    EXPECT_TRUE(wait_gone(old_pid));
    const pid_t new_pid = app.service->process()->pid();
    EXPECT_NE(new_pid, old_pid);
    EXPECT_TRUE(alive(new_pid));
    EXPECT_TRUE(backend_service_status(*app.service).is_running);

    if (!hangs) {
      // The new child answers 503 from now on: the health check clears the
      // flag, and requests are refused until the next start.
      auto healthy = backend_service_health_check(*app.service);
      ASSERT_TRUE(healthy) << healthy.error();
      EXPECT_FALSE(*healthy);
      EXPECT_FALSE(backend_service_status(*app.service).is_running);
      EXPECT_EQ(backend_service_request(*app.service, "POST", "/api/jobs/x/cancel", nullptr).error(),
                "Backend service is not running");
    }
    (void)backend_service_stop(*app.service);
    EXPECT_TRUE(wait_gone(new_pid));
  }
}

// The real backend, with 300 callers trickling their headers a byte at a
// time and coming back whenever it closes them: every health check and every
// look at the job list the application makes is answered.
TEST_F(BackendServiceTest, TheApplicationIsAnsweredWhileCallersTrickleTheirHeaders) {
  BackendConfig c = config();
  c.executable = VOLTARYNE_BACKEND_BINARY;
  test::BackendApp app(c);
  ASSERT_TRUE(backend_service_start(*app.service, app.app));
  test::Tricklers crowd(backend_service_status(*app.service).port, 300);
  for (int round = 0; round < 20; ++round) {
    crowd.step();
    auto healthy = test::call_command(app.app, "backend_health_check", "{}");
    EXPECT_TRUE(healthy.ok && healthy.json == "true") << round << ": " << healthy.error << healthy.json;
    auto jobs = test::call_command(app.app, "queue_get_active_jobs", "{}");
    EXPECT_TRUE(jobs.ok && jobs.json == R"({"jobs":[]})") << round << ": " << jobs.error << jobs.json;
    std::this_thread::sleep_for(250ms);  // the callers' pace: a byte each, four times a second
  }
  EXPECT_GT(crowd.reconnected(), 0) << "the backend never had to close a slow caller";
  (void)backend_service_stop(*app.service);
}

TEST_F(BackendServiceTest, StopEndsTheChildOfAStartThatTimedOut) {
  test::ScopedEnv mode("FAKE_BACKEND_MODE", "unhealthy");
  BackendConfig c = config();
  c.ready_timeout = 1s;
  test::BackendApp app(c);
  auto started = backend_service_start(*app.service, app.app);
  EXPECT_EQ(started.error(), "Backend service failed to start within 1 seconds. Last error: Health check returned false");
  const pid_t pid = app.service->process()->pid();
  EXPECT_TRUE(alive(pid));
  EXPECT_FALSE(backend_service_status(*app.service).is_running);
  (void)backend_service_stop(*app.service);
  EXPECT_TRUE(wait_gone(pid));
}

TEST_F(BackendServiceTest, AStopDuringTheReadinessWaitEndsTheStart) {
  test::ScopedEnv mode("FAKE_BACKEND_MODE", "unhealthy");
  BackendConfig c = config();
  c.ready_timeout = 30s;
  test::BackendApp app(c);
  Result<void> started;
  std::thread starting([&] { started = backend_service_start(*app.service, app.app); });
  while (app.service->process() == nullptr) std::this_thread::sleep_for(10ms);
  const pid_t pid = app.service->process()->pid();
  (void)backend_service_stop(*app.service);
  starting.join();
  EXPECT_EQ(started.error(), "Backend service was stopped while it was starting");
  EXPECT_TRUE(wait_gone(pid));
  EXPECT_FALSE(backend_service_status(*app.service).is_running);
}

TEST_F(BackendServiceTest, ABackendThatIgnoresSigtermIsKilled) {
  test::ScopedEnv mode("FAKE_BACKEND_MODE", "stubborn");
  BackendConfig c = config();
  c.stop_grace = 300ms;
  test::BackendApp app(c);
  ASSERT_TRUE(backend_service_start(*app.service, app.app));
  auto process = app.service->process();
  (void)backend_service_stop(*app.service);
  EXPECT_TRUE(process->ended());
  EXPECT_EQ(process->exit_status()->signal, SIGKILL);
}

TEST_F(BackendServiceTest, ALookAlikeOfTheBackendSurvivesStartStopAndCleanUp) {
  std::filesystem::create_directories(dir.path() / "elsewhere");
  const auto decoy_path = dir.path() / "elsewhere" / "voltaryne-backend";
  std::filesystem::copy_file("/bin/sleep", decoy_path);
  platform::ChildOptions options;
  options.argv = {decoy_path.string(), "30"};
  auto decoy = platform::ChildProcess::spawn(options);
  ASSERT_TRUE(decoy);

  test::BackendApp app(config());
  ASSERT_TRUE(backend_service_start(*app.service, app.app));
  cleanup_orphaned_backend_processes(*app.service);
  (void)backend_service_stop(*app.service);
  EXPECT_FALSE(decoy->try_wait().has_value());
  decoy->terminate(100ms);
}

TEST_F(BackendServiceTest, RequestChecksRunningAndMethodBeforeSending) {
  test::ScriptedServer server;
  server.set_default(test::reply(500, "boom", "text/plain"));
  test::BackendApp app;
  app.point_at(server.port(), false);
  EXPECT_EQ(backend_service_request(*app.service, "GET", "/x", nullptr).error(), "Backend service is not running");
  app.point_at(server.port(), true);
  for (std::string method : {"get", "PATCH", ""})
    EXPECT_EQ(backend_service_request(*app.service, method, "/x", nullptr).error(), "Unsupported HTTP method: " + method);
  EXPECT_TRUE(server.requests().empty());
  auto answer = backend_service_request(*app.service, "DELETE", "/x", nullptr);
  ASSERT_TRUE(answer);  // a 500 is an answer
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(answer->body, "boom");
}

}  // namespace
}  // namespace vt::backend_service
