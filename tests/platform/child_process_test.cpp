// Child processes: started from argv, their output read line by line,
// ended and reaped; the /proc facts used to recognise a recorded process;
// the loopback port search.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback_port.h"
#include "platform/processes.h"
#include "support/temp_dir.h"

namespace vt::platform {
namespace {

// Gone, or ended and waiting for its new parent to reap it.
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::vector<ChildOutput> run_sh(const std::string& script) {
  ChildOptions options;
  options.argv = {"/bin/sh", "-c", script};
  options.stdout_pipe = options.stderr_pipe = true;
  auto child = ChildProcess::spawn(options);
  EXPECT_TRUE(child) << child.error();
  std::vector<ChildOutput> events;
  read_output_lines(*child, [&](ChildOutput e) { events.push_back(std::move(e)); });
  child->wait();
  return events;
}

TEST(ChildProcess, OutputArrivesLineByLineWithItsEndings) {
  using K = ChildOutput::Kind;
  struct Case {
    std::string script;
    std::vector<std::pair<K, std::string>> lines;
  };
  const Case cases[] = {
      {"printf 'ready\\n'", {{K::Stdout, "ready\n"}}},
      {"printf 'a\\nb'", {{K::Stdout, "a\n"}, {K::Stdout, "b"}}},        // a last line without ending
      {"printf 'progress\\r'", {{K::Stdout, "progress\r"}}},             // a carriage return ends a line
      {"printf 'oops\\n' >&2", {{K::Stderr, "oops\n"}}},
      {"printf '\\377bad\\n' >&2", {{K::Stderr, "\xFF" "bad\n"}}},        // bytes as written
      {"true", {}},
  };
  for (const auto& c : cases) {
    auto events = run_sh(c.script);
    ASSERT_EQ(events.size(), c.lines.size()) << c.script;
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, c.lines[i].first) << c.script;
      EXPECT_EQ(events[i].text, c.lines[i].second) << c.script;
    }
  }
}

TEST(ChildProcess, ExitCodeSignalAndMissingProgram) {
  ChildOptions options;
  options.argv = {"/bin/sh", "-c", "exit 3"};
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child);
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 3);
  EXPECT_FALSE(status->signal);

  options.argv = {"/nonexistent/voltaryne-backend"};
  auto missing = ChildProcess::spawn(options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  options.argv = {"sh", "-c", "exit 0"};
  options.search_path = true;
  auto by_name = ChildProcess::spawn(options);
  ASSERT_TRUE(by_name) << by_name.error();
  EXPECT_EQ(by_name->wait()->code, 0);
}

// The test process keeps SIGPIPE's default action, which ends it: the write
// to a child that has gone must fail without raising it.
TEST(ChildProcess, AWriteToAChildThatHasEndedFailsWithoutEndingTheCaller) {
  ChildOptions options;
  options.argv = {"/bin/sh", "-c", "exit 0"};
  options.stdin_pipe = true;
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child);
  ASSERT_EQ(child->wait()->code, 0);
  auto written = child->write_stdin("token");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Broken pipe");
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left waiting";
}

TEST(ChildProcess, WorkingFolderAndEnvironment) {
  test::TempDir dir;
  ChildOptions options;
  options.argv = {"/bin/sh", "-c", "pwd; printf '%s\\n' \"$VT_TEST_VALUE\""};
  options.working_directory = dir.path();
  options.environment = {{"VT_TEST_VALUE", "a b;c"}};
  options.stdout_pipe = true;
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child);
  std::vector<std::string> lines;
  read_output_lines(*child, [&](ChildOutput e) { lines.push_back(e.text); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_EQ(lines[1], "a b;c\n");  // an argument, never shell text
}

TEST(ChildProcess, TerminateEndsTheWholeGroupAndReapsIt) {
  ChildOptions options;
  // The shell starts a grandchild and waits; both must end.
  options.argv = {"/bin/sh", "-c", "sleep 60 & echo $!; wait"};
  options.stdout_pipe = true;
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child);
  char buf[32] = {};
  ASSERT_GT(::read(child->stdout_fd(), buf, sizeof buf - 1), 0);
  const pid_t grandchild = std::stoi(buf);
  auto status = child->terminate(std::chrono::seconds(2));
  EXPECT_EQ(status.signal, SIGTERM);
  EXPECT_EQ(::waitpid(child->pid(), nullptr, WNOHANG), -1);  // already reaped
  for (int i = 0; i < 200 && !ended(grandchild); ++i) ::usleep(10000);
  EXPECT_TRUE(ended(grandchild));
}

TEST(ChildProcess, AChildThatIgnoresTerminationIsKilledAfterTheGrace) {
  ChildOptions options;
  options.argv = {"/bin/sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"};
  options.stdout_pipe = true;
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child);
  char buf[8];
  ASSERT_GT(::read(child->stdout_fd(), buf, sizeof buf), 0);  // the trap is set
  EXPECT_EQ(child->terminate(std::chrono::milliseconds(200)).signal, SIGKILL);
}

// Linux sends the parent-death signal when the thread that forked a child
// ends: a child started from a thread that ends before the application (a
// start run on std::async) must run on until its own end.
TEST(ChildProcess, AChildOutlivesTheThreadThatStartedIt) {
  ChildOptions options;
  options.argv = {"/bin/cat"};  // runs until its input ends
  options.stdin_pipe = true;
  std::optional<ChildProcess> child;
  pid_t starter = 0;
  std::thread([&] {
    starter = ::gettid();
    auto spawned = ChildProcess::spawn(options);
    ASSERT_TRUE(spawned) << spawned.error();
    child.emplace(std::move(*spawned));
  }).join();
  ASSERT_TRUE(child);
  // A thread's children have had its signal once the thread has left /proc.
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(starter);
  for (int i = 0; i < 3000 && std::filesystem::exists(task); ++i) ::usleep(10000);
  ASSERT_FALSE(std::filesystem::exists(task));
  child->close_stdin();
  const auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, std::nullopt);
  EXPECT_EQ(status->code, 0);
}

TEST(Processes, RecogniseTheRunningProgram) {
  auto self = current_executable();
  ASSERT_TRUE(self);
  EXPECT_EQ(process_executable(::getpid()), *self);
  EXPECT_EQ(process_owner(::getpid()), ::getuid());
  auto start = process_start_time(::getpid());
  ASSERT_TRUE(start);
  EXPECT_EQ(process_start_time(::getpid()), start);
  EXPECT_FALSE(process_executable(0));
  EXPECT_FALSE(process_start_time(-1));
}

TEST(Processes, FindProgramInPath) {
  EXPECT_TRUE(find_program_in_path("sh"));
  EXPECT_FALSE(find_program_in_path("no-such-program-voltaryne"));
  EXPECT_FALSE(find_program_in_path("/bin/sh"));  // a path is not a name
  EXPECT_FALSE(find_program_in_path(""));
}

TEST(LoopbackPort, TheFirstFreePortIsTaken) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const auto held = ntohs(addr.sin_port);
  EXPECT_FALSE(loopback_port_free(held));
  auto next = first_free_loopback_port(held, static_cast<std::uint16_t>(held + 20));
  ASSERT_TRUE(next);
  EXPECT_GT(*next, held);
  EXPECT_FALSE(first_free_loopback_port(held, held));

  // The listener is this process's: it listens there, and so does the
  // process that started it (ctest or a shell); a child of its own that
  // does not listen does not, and nothing listens on a free port.
  EXPECT_TRUE(process_listens_on(static_cast<std::uint32_t>(::getpid()), held));
  EXPECT_TRUE(process_listens_on(static_cast<std::uint32_t>(::getppid()), held));
  ChildOptions options;
  options.argv = {"/bin/sleep", "30"};
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_FALSE(process_listens_on(child->pid(), held));
  EXPECT_FALSE(process_listens_on(static_cast<std::uint32_t>(::getpid()), *next));
  child->terminate();
  ::close(fd);
}

}  // namespace
}  // namespace vt::platform
