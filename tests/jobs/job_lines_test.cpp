// The backend's job lines through the application: a queued import's whole
// report reaches the page as a "backend-log" event, the application's
// forwarding of the backend's standard output.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "support/invoke_session.h"
#include "support/process.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

// A session's suite name: these tests take turns with the others that start a
// backend in the application's port range.
TEST(InvokeSession, AnImportsReportReachesThePageAsABackendLogLine) {
  test::TempHome home;
  const std::string db = (home.path() / "meshed.db").string();
  const std::string csv = std::string(VOLTARYNE_SOURCE_DIR) + "/tests/fixtures/pypsa/ac-dc-meshed";
  test::InvokeSession session(VOLTARYNE_BINARY, home.env());
  auto ok = [&](const std::string& line) {
    auto answer = json::parse_json(session.send(line));
    EXPECT_TRUE(answer && (*answer)["ok"] == true) << line << "\n" << session.err();
    return answer ? (*answer)["answer"] : json::Json();
  };
  ok("start_backend_service");
  const auto queued = ok(R"(queue_import_csv {"csvDirectory":")" + csv + R"(","dbPath":")" + db +
                         R"(","networkName":"meshed"})");
  const std::string job_id = queued.value("job_id", "");
  ASSERT_FALSE(job_id.empty()) << queued.dump();

  json::Json job;
  for (auto until = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < until;) {
    job = ok(R"(queue_get_job {"jobId":")" + job_id + R"("})");
    if (job.value("status", "") != "pending" && job.value("status", "") != "running") break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(job.value("status", ""), "completed") << job.dump();
  const std::string report = job.value("message", "");
  EXPECT_NE(report.find("Imported network"), std::string::npos) << report;

  // The line as the page receives it: the event's payload is the line as JSON text.
  std::string line = json::Json("Job " + job_id + " (Import PyPSA CSV: meshed) completed: " + report + "\n").dump();
  line = line.substr(1, line.size() - 2);
  EXPECT_TRUE(session.wait_for_err(line)) << "no backend-log line holds the whole report:\n"
                                           << report << "\n"
                                           << session.err();
  ok("stop_backend_service");
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace vt
