// `voltaryne invoke --session`: one answer line per command, the managed
// backend kept between commands and stopped at the end of input; the
// backend's whole life through the real executable, with the stand-in
// backend beside it (and with the real one, once it is built).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "platform/child_process.h"
#include "support/invoke_session.h"
#include "support/process.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

// Runs the application as a child process and follows its managed backend from outside, through
// answer lines, standard error, the process count and the record file with the backend's process
// id. The first test needs no backend; the fixture's tests start one beside a linked copy of the
// application, then stop it, clean it up or kill it. Another starts the application with no
// backend to find, and the last solves a small network whose result can be worked out by hand.
// answer_of() records an unreadable line as a failure and returns null.
json::Json answer_of(const std::string& line) {
  auto parsed = json::parse_json(line);
  EXPECT_TRUE(parsed) << line;
  return parsed ? *parsed : json::Json();
}

TEST(InvokeSession, AnswersEachLineAndEndsWithItsInput) {
  test::TempHome home;
  test::InvokeSession session(VOLTARYNE_BINARY, home.env());
  // Before a start the address is built on the default port 8000, though nothing is running there.
  EXPECT_EQ(session.send("get_backend_base_url"), R"({"ok":true,"answer":"http://127.0.0.1:8000"})");
  // Spaces before the command, between it and its arguments, and after them are ignored.
  EXPECT_EQ(session.send("  get_backend_service_status   {}  "),
            R"({"ok":true,"answer":{"is_running":false,"port":8000,"base_url":"http://127.0.0.1:8000","last_health_check":null}})");
  // A blank line is no command; the next answer is the next command's.
  EXPECT_EQ(session.send("\nGet_log_directory {}"), R"({"ok":false,"error":"Command Get_log_directory not found"})");
  EXPECT_EQ(session.send("cancel_job {\"jobId\":\"j\"}"), R"({"ok":false,"error":"Backend service is not running"})");
  // Arguments that aren't JSON get "usage":true in the answer, while a missing key, as in the next
  // command, does not. Neither ends the session.
  EXPECT_EQ(session.send("get_log_directory {not json"),
            R"({"ok":false,"error":"ARGS_JSON is not valid JSON: key must be a string at line 1 column 2","usage":true})");
  EXPECT_EQ(session.send("queue_get_job {}"),
            R"({"ok":false,"error":"invalid args `jobId` for command `queue_get_job`: command queue_get_job missing required key jobId"})");
  // Refused commands don't count against the exit code; a session that reads its input to the end
  // exits with 0.
  EXPECT_EQ(session.finish(), 0);
  EXPECT_NE(session.err().find("Backend service stopped successfully"), std::string::npos) << session.err();
}

class BackendThroughTheApplication : public ::testing::Test {
 protected:
  test::TempHome home;
  test::LinkedApp app{std::filesystem::path(VOLTARYNE_TEST_BACKEND)};

  // The name carries the application's process id, so two copies sharing one data folder keep
  // separate records.
  std::filesystem::path record_of(const test::InvokeSession& session) const {
    return home.path() / ".local/share/com.voltaryne.desktop" /
           ("voltaryne-backend-" + std::to_string(session.pid()) + ".pid");
  }
};

TEST_F(BackendThroughTheApplication, StartFollowAJobStop) {
  test::InvokeSession session(app.binary(), home.env());
  EXPECT_EQ(test::count_processes_running(app.backend()), 0);

  auto started = answer_of(session.send("start_backend_service"));
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump() << session.err();
  // The port is taken from the answer because it isn't fixed: the start may choose one from 8000
  // to 8199, and the later checks need the one it chose.
  const int port = started["answer"]["port"].get<int>();
  EXPECT_GE(port, 8000);
  EXPECT_LE(port, 8199);
  EXPECT_TRUE(started["answer"]["is_running"].get<bool>());
  EXPECT_EQ(test::count_processes_running(app.backend()), 1);
  EXPECT_TRUE(std::filesystem::exists(record_of(session)));

  auto status = answer_of(session.send("get_backend_service_status"));
  EXPECT_EQ(status["answer"]["base_url"], "http://127.0.0.1:" + std::to_string(port));

  auto queued = answer_of(session.send(R"(queue_solve_network {"dbPath":"a.db","networkId":1,"networkName":"N"})"));
  ASSERT_TRUE(queued["ok"].get<bool>()) << queued.dump();
  const std::string job_id = queued["answer"]["job_id"].get<std::string>();
  std::string job_status;
  // Up to 100 rounds with a pause of 100 ms, so about ten seconds. If the job ends otherwise, the
  // loop runs out and the check below shows its last status.
  for (int i = 0; i < 100 && job_status != "completed"; ++i) {
    auto job = answer_of(session.send(R"(queue_get_job {"jobId":")" + job_id + R"("})"));
    job_status = job["answer"]["status"].get<std::string>();
    if (job_status != "completed") std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(job_status, "completed");

  auto stopped = answer_of(session.send("stop_backend_service"));
  EXPECT_FALSE(stopped["answer"]["is_running"].get<bool>());
  EXPECT_TRUE(stopped["answer"]["last_health_check"].is_null());
  // The session is still open here, so the stop command itself must have ended the process and
  // removed its record, not the end of input.
  EXPECT_EQ(test::count_processes_running(app.backend()), 0);
  EXPECT_FALSE(std::filesystem::exists(record_of(session)));
  EXPECT_EQ(session.finish(), 0);

  // The backend's output reached the page as events and the application's own output as lines.
  const std::string err = session.err();
  // The event's payload is JSON, so the line end shows as a backslash and an n. The log line below
  // holds the backend's own line end followed by the log's.
  EXPECT_NE(err.find("event backend-log \"ready\\n\"\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Backend stdout: ready\n\n"), std::string::npos);
  EXPECT_NE(err.find("Backend service started successfully on port " + std::to_string(port)), std::string::npos);
}

TEST_F(BackendThroughTheApplication, AnotherCopyAndALookAlikeSurvive) {
  // A program named like the backend that is nobody's backend.
  const auto decoy_dir = home.path() / "elsewhere";
  std::filesystem::create_directories(decoy_dir);
  // A copy of sleep under the backend's file name runs from another folder, so a clean-up that
  // went by name alone would end it too.
  std::filesystem::copy_file("/bin/sleep", decoy_dir / "voltaryne-backend");
  platform::ChildOptions options;
  options.argv = {(decoy_dir / "voltaryne-backend").string(), "60"};
  auto decoy = platform::ChildProcess::spawn(options);
  ASSERT_TRUE(decoy);

  // Two copies of the application with the same data folder.
  test::InvokeSession first(app.binary(), home.env());
  test::InvokeSession second(app.binary(), home.env());
  ASSERT_EQ(answer_of(first.send("start_backend_service"))["ok"], true) << first.err();
  ASSERT_EQ(answer_of(second.send("start_backend_service"))["ok"], true) << second.err();
  // The count follows both copies: 2 here, 1 after the first one's clean-up, 2 once it starts
  // again, 1 when it stops and 0 after the second session ends.
  EXPECT_EQ(test::count_processes_running(app.backend()), 2);

  EXPECT_EQ(first.send("cleanup_backend_processes"), R"({"ok":true,"answer":"Backend processes cleaned up"})");
  // The clean-up ended the first copy's own backend, and only that one.
  EXPECT_TRUE(first.wait_for_err("event backend-terminated"));
  EXPECT_EQ(test::count_processes_running(app.backend()), 1);
  ASSERT_EQ(answer_of(first.send("start_backend_service"))["ok"], true) << first.err();
  EXPECT_EQ(test::count_processes_running(app.backend()), 2);
  first.send("stop_backend_service");
  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(test::count_processes_running(app.backend()), 1);
  // Asked after the first copy has finished, so it shows that the second one's backend still
  // answers and isn't merely present.
  EXPECT_EQ(answer_of(second.send("backend_health_check")), json::Json::parse(R"({"ok":true,"answer":true})"));
  EXPECT_EQ(second.finish(), 0);
  EXPECT_EQ(test::count_processes_running(app.backend()), 0);

  // No exit status yet means that the look-alike is still running; its 60 seconds are meant to
  // outlast the test.
  EXPECT_FALSE(decoy->try_wait().has_value());
  decoy->terminate(100ms);
}

TEST_F(BackendThroughTheApplication, AKilledBackendIsReportedAndStartedAgain) {
  test::InvokeSession session(app.binary(), home.env());
  ASSERT_EQ(answer_of(session.send("start_backend_service"))["ok"], true) << session.err();
  pid_t backend = 0;
  std::ifstream(record_of(session)) >> backend;
  // An unreadable record leaves 0 here, and kill() with 0 would signal the test's whole process
  // group, so the test must stop before that.
  ASSERT_GT(backend, 0);
  ::kill(backend, SIGKILL);
  // A process ended by a signal has no exit code, hence null beside signal 9. Waiting for this
  // event also makes sure that the application has noticed the death before the next commands rely
  // on it.
  EXPECT_TRUE(session.wait_for_err(R"(event backend-terminated {"code":null,"signal":9})")) << session.err();
  EXPECT_EQ(session.send(R"(cancel_job {"jobId":"j"})"), R"({"ok":false,"error":"Backend service is not running"})");
  EXPECT_EQ(answer_of(session.send("get_backend_service_status"))["answer"]["is_running"], false);
  auto again = answer_of(session.send("start_backend_service"));
  EXPECT_EQ(again["ok"], true) << session.err();
  EXPECT_EQ(test::count_processes_running(app.backend()), 1);
  EXPECT_EQ(session.finish(), 0);  // the end of input stops it
  EXPECT_EQ(test::count_processes_running(app.backend()), 0);
}

TEST(InvokeSession, DebugBackendStartupReportsWhyTheStartFailed) {
  test::TempHome home;
  test::LinkedApp app(std::nullopt);  // no backend beside the application
  // A single command without a session: the failure shows in the exit code, and standard output
  // holds the message as one JSON string.
  auto r = test::run_process({app.binary().string(), "invoke", "debug_backend_startup"}, home.env());
  EXPECT_EQ(r.exit_code, 1);
  const std::string reason = "Failed to spawn backend sidecar: No such file or directory (os error 2)";
  EXPECT_EQ(r.out, "\"Backend startup failed: " + reason + "\"\n");
  const std::string expected[] = {
      "[app_lib][INFO] 🔍 Manual backend startup debug triggered",
      "[app_lib][INFO] Current backend status: is_running=false, port=8000",
      "[app_lib::backend_service][INFO] 🔍 SIDECAR DEBUG INFO:",
      "  Expected sidecar path: \"" + app.backend().string() + "\"\n  Sidecar exists: false",
      "❌ SIDECAR SPAWN FAILED: " + reason,
      "[app_lib][ERROR] Backend startup failed: " + reason,
  };
  // Each search starts where the last match ended, so the records must appear in this order, while
  // other text may stand between them.
  std::size_t at = 0;
  for (const auto& record : expected) {
    auto found = r.err.find(record, at);
    ASSERT_NE(found, std::string::npos) << record << "\nin:\n" << r.err;
    at = found + record.size();
  }
}

// The real analysis backend, when the build has it beside the application.
TEST(InvokeSession, RealBackendSolvesASmallNetwork) {
  const auto real = std::filesystem::path(VOLTARYNE_BINARY).parent_path() / "voltaryne-backend";
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "build/bin/voltaryne-backend is not built yet";
  test::TempHome home;
  const std::string db = (home.path() / "small.db").string();
  test::InvokeSession session(VOLTARYNE_BINARY, home.env());
  // Other tests run this backend at the same time: only the session's own children count.
  auto ok = [&](const std::string& line) {
    // A failure is recorded but doesn't stop the test, since the ASSERT macros can't be used in a
    // function that returns a value.
    auto a = answer_of(session.send(line));
    EXPECT_EQ(a["ok"], true) << line << "\n" << a.dump() << "\n" << session.err();
    return a["answer"];
  };
  // One day in steps of 60 minutes gives the 24 periods expected below. The default carriers must
  // be created here, because the components refer to them by number.
  ok(R"(create_network_database {"filePath":")" + db +
     R"(","networkConfig":{"name":"small","description":"","timeResolutionMinutes":60,)"
     R"("startDateTime":"2024-01-01 00:00:00","endDateTime":"2024-01-02 00:00:00","initializeWithDefaultCarriers":true}})");
  const auto bus = ok(R"(create_component {"request":{"db_path":")" + db +
                      R"(","network_id":1,"component_type":"BUS","name":"North","carrier_id":1}})");
  // Two generators, 50 MW at 10 and 100 MW at 50, for an 80 MW load: the
  // cheap one runs full and the dear one takes the rest, 2000 an hour.
  auto generator = [&](const std::string& name, double p_nom, double cost, const std::string& carrier) {
    // The attributes are set by component id, so the generator has to exist first. dump() writes
    // the ids as bare JSON numbers.
    const auto id = ok(R"(create_component {"request":{"db_path":")" + db +
                       R"(","network_id":1,"component_type":"GENERATOR","name":")" + name +
                       R"(","bus_id":)" + bus.dump() + R"(,"carrier_id":)" + carrier + "}}");
    ok(R"(set_float_attribute {"dbPath":")" + db + R"(","componentId":)" + id.dump() +
       R"(,"attributeName":"p_nom","value":)" + fmt::format("{}", p_nom) + "}");
    ok(R"(set_float_attribute {"dbPath":")" + db + R"(","componentId":)" + id.dump() +
       R"(,"attributeName":"marginal_cost","value":)" + fmt::format("{}", cost) + "}");
  };
  generator("Cheap", 50, 10, "6");  // the default carriers: 6 is coal, 4 gas
  generator("Dear", 100, 50, "4");
  const auto load = ok(R"(create_component {"request":{"db_path":")" + db +
                       R"(","network_id":1,"component_type":"LOAD","name":"Town","bus_id":)" + bus.dump() + "}}");
  ok(R"(set_float_attribute {"dbPath":")" + db + R"(","componentId":)" + load.dump() +
     R"(,"attributeName":"p_set","value":80})");

  auto started = ok("start_backend_service");
  EXPECT_GE(started["port"].get<int>(), 8000);
  EXPECT_LE(started["port"].get<int>(), 8199);
  auto status = ok("get_backend_service_status");
  EXPECT_EQ(status["is_running"], true);
  EXPECT_EQ(test::count_processes_running(real, session.pid()), 1);
  auto queued = answer_of(
      session.send(R"(queue_solve_network {"dbPath":")" + db + R"(","networkId":1,"networkName":"small"})"));
  // A backend that cannot solve yet refuses the job with its reason.
  std::string cannot_solve;
  // One particular refusal leads to a skip; with another error cannot_solve stays empty and the
  // check of "ok" below fails. The skip itself waits until the end, so starting and stopping the
  // backend are tested either way.
  if (queued["ok"] == false && queued["error"].get<std::string>().find("no runner is registered") != std::string::npos)
    cannot_solve = queued["error"].get<std::string>();
  if (cannot_solve.empty()) {
    ASSERT_EQ(queued["ok"], true) << queued.dump();
    const std::string job_id = queued["answer"]["job_id"].get<std::string>();
    std::string job_status;
    // Allows 600 rounds of 200 ms, about two minutes, and leaves early when the job has failed.
    for (int i = 0; i < 600 && job_status != "completed" && job_status != "failed"; ++i) {
      job_status = ok(R"(queue_get_job {"jobId":")" + job_id + R"("})")["status"].get<std::string>();
      if (job_status != "completed") std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(job_status, "completed");
    const auto result = ok(R"(get_solve_results {"dbPath":")" + db + R"(","networkId":1})");
    // 50 MW at 10 and 30 MW at 50 cost 500 + 1500 = 2000 an hour, and 24 hours make 48000.
    EXPECT_EQ(result["objective_value"], 48000.0) << result.dump();
    const auto by_year = ok(R"(get_solve_results_by_year {"dbPath":")" + db + R"(","networkId":1})");
    // The modelled day lies within 2024, so there is one year to report.
    ASSERT_EQ(by_year.size(), 1u) << by_year.dump();
    const auto dispatch = ok(R"(get_carrier_dispatch_data_all_periods {"dbPath":")" + db + R"(","networkId":1})");
    ASSERT_EQ(dispatch["dispatch_points"].size(), 24u) << dispatch.dump();
    for (const auto& point : dispatch["dispatch_points"]) {
      // Coal is the cheap generator at its full 50 MW, and gas supplies the 30 MW left of the load
      // of 80.
      EXPECT_EQ(point["carrier_values"]["coal"], 50.0) << point.dump();
      EXPECT_EQ(point["carrier_values"]["gas"], 30.0) << point.dump();
    }
  }
  ok("stop_backend_service");
  EXPECT_EQ(test::count_processes_running(real, session.pid()), 0);
  EXPECT_EQ(session.finish(), 0);
  if (!cannot_solve.empty()) GTEST_SKIP() << "the backend does not solve yet: " << cannot_solve;
}

}  // namespace
}  // namespace vt
