// The real executable: where it listens, what it refuses to start with, and
// that SIGTERM ends it in order.
#include <gtest/gtest.h>

#include "support/backend_process.h"
#include "support/process.h"

namespace vt::test {
namespace {

// A test of the whole life of one process. The port check is fatal because a zero port leaves
// nothing to connect to. `terminate()` comes last, since it ends the process that answers
// `/health`, and its result of 0 stands for an orderly end.
TEST(BackendProcessTest, ListensOnTheLoopbackPortItNamesAndEndsOnSigterm) {
  BackendProcess backend;
  ASSERT_NE(backend.port(), 0);
  auto client = backend.client();
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, R"({"service":"voltaryne-backend","status":"healthy"})");
  EXPECT_EQ(backend.terminate(), 0);
}

// The first case is refused for its host although its port is a number; the second gives no host
// and fails on the port text, which also brings the usage line.
TEST(BackendProcessTest, RefusesToStartOnAnAddressOtherMachinesReach) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--host", "0.0.0.0", "--port", "0"},
       "Refusing to listen on 0.0.0.0: the backend listens on a loopback address only (127.0.0.1, ::1 or localhost)\n"},
      {{"--port", "http"}, "Invalid port: http\nUsage: voltaryne-backend --host 127.0.0.1 --port PORT [--workers N] "
                           "[--allow-origin ORIGIN]...\n"},
  };
  for (const auto& c : cases) {
    // The program's path goes first, and the case's arguments follow it.
    std::vector<std::string> argv = {VOLTARYNE_BACKEND_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = run_process(argv);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace vt::test
