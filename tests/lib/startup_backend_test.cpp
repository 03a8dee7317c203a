// The application starts its backend at start-up and stops it when it is
// closed; without one it goes on and its log says why.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "support/backend_fixture.h"
#include "support/invoke_session.h"
#include "support/process.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

// `voltaryne serve` with its output collected until it ends.
class ServedApp {
 public:
  // The reader thread starts in the body, when the mutex and text declared after it already exist.
  // Both streams go into one text, so a test need not know which of them carried a line.
  ServedApp(const std::filesystem::path& binary, const std::map<std::string, std::string>& env) {
    platform::ChildOptions options;
    options.argv = {binary.string(), "serve", "--port", std::to_string(test::free_port())};
    options.environment.assign(env.begin(), env.end());
    options.stdout_pipe = options.stderr_pipe = true;
    child_.emplace(std::move(*platform::ChildProcess::spawn(options)));
    reader_ = std::thread([this] {
      platform::read_output_lines(*child_, [this](platform::ChildOutput o) {
        std::lock_guard lock(mutex_);
        output_ += o.text;
      });
    });
  }
  // Ending the child first closes its pipes, which lets the reader finish and the join return.
  // After interrupt() the thread is no longer joinable, and the join is skipped.
  ~ServedApp() {
    if (!child_->try_wait()) child_->terminate();
    if (reader_.joinable()) reader_.join();
  }
  // Polls up to 1000 times, 20 ms apart: about 20 seconds plus the time the conditions take, then
  // false.
  bool wait_until(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Returns a copy taken under the lock, since the reader may be appending meanwhile.
  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }
  // Ctrl+C: the application closes as its window would.
  std::optional<platform::ExitStatus> interrupt() {
    ::kill(child_->pid(), SIGINT);
    // Call this once per object: a second join of the same thread would throw. Joining after the
    // wait means output() is complete when this returns.
    auto status = child_->wait(30s);
    reader_.join();
    return status;
  }

 private:
  std::optional<platform::ChildProcess> child_;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

TEST(ApplicationStartUp, StartedAtStartUpAndStoppedOnClose) {
  test::TempHome home;
  test::LinkedApp app{std::filesystem::path(VOLTARYNE_TEST_BACKEND)};
  ServedApp served(app.binary(), home.env());
  EXPECT_TRUE(served.wait_until([&] { return test::count_processes_running(app.backend()) == 1; }))
      << served.output();
  // Polled separately, because the process can be seen before its success line has been read.
  EXPECT_TRUE(served.wait_until(
      [&] { return served.output().find("Backend service started successfully\n") != std::string::npos; }));
  auto status = served.interrupt();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // Needs no polling, as interrupt() has already joined the reader.
  EXPECT_NE(served.output().find("Backend service stopped successfully"), std::string::npos) << served.output();
  EXPECT_EQ(test::count_processes_running(app.backend()), 0);
}

TEST(ApplicationStartUp, StartUpGoesOnWithoutABackend) {
  test::TempHome home;
  test::LinkedApp app(std::nullopt);
  ServedApp served(app.binary(), home.env());
  // Looked for twice: in the live output, then in app.log behind its module and level prefix.
  const std::string reason =
      "Failed to start backend service: Failed to spawn backend sidecar: No such file or directory (os error 2)";
  EXPECT_TRUE(served.wait_until([&] { return served.output().find(reason) != std::string::npos; }))
      << served.output();
  auto status = served.interrupt();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // Read only after the exit, when the application can write no more to it.
  std::ifstream log(home.path() / ".local/share/com.voltaryne.desktop/logs/app.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("[app_lib::backend_service][WARN] " + reason), std::string::npos) << text.str();
}

}  // namespace
}  // namespace vt
