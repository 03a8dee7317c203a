/*
 * Runs the application as a child that is sent a line on standard input and answers with a line on
 * standard output, and lays out folders for it to run from. The caller's thread reads standard
 * output into a buffer without a lock, while a second thread collects standard error under the
 * mutex. finish() joins that thread, so err() is complete afterwards. The process count at the end
 * walks /proc.
 */
#include "support/invoke_session.h"

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/processes.h"

namespace vt::test {

LinkedApp::LinkedApp(const std::optional<std::filesystem::path>& backend) {
  // For build/bin/voltaryne the root is build/test-apps; staying near the executable favours a
  // hard link, which cannot cross file systems.
  const auto root = std::filesystem::path(VOLTARYNE_BINARY).parent_path().parent_path() / "test-apps";
  std::filesystem::create_directories(root);
  std::string pattern = (root / "app-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  folder_ = pattern;
  auto place = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    if (ec) std::filesystem::copy_file(from, to);
  };
  place(VOLTARYNE_BINARY, binary());
  if (backend) place(*backend, this->backend());
}

LinkedApp::~LinkedApp() {
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

InvokeSession::InvokeSession(const std::filesystem::path& binary, const std::map<std::string, std::string>& env) {
  platform::ChildOptions options;
  options.argv = {binary.string(), "invoke", "--session"};
  options.environment.assign(env.begin(), env.end());
  options.stdin_pipe = options.stdout_pipe = options.stderr_pipe = true;
  auto child = platform::ChildProcess::spawn(options);
  if (!child) throw std::runtime_error("cannot start the session: " + child.error());
  child_.emplace(std::move(*child));
  // Without this reader a session writing much to standard error could block on a full pipe while
  // send() waits for its answer.
  err_reader_ = std::thread([this] {
    char buf[4096];
    while (true) {
      ssize_t n = ::read(child_->stderr_fd(), buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      err_.append(buf, static_cast<std::size_t>(n));
    }
  });
}

InvokeSession::~InvokeSession() {
  if (child_ && !child_->try_wait()) finish();
  if (err_reader_.joinable()) err_reader_.join();
}

// Bytes past the line feed stay in the buffer for the next call: from "one", a line feed and "tw",
// the answer is "one" and "tw" waits. A failed write, the end of the output and the timeout all
// give an empty string.
std::string InvokeSession::send(const std::string& line) {
  if (!child_->write_stdin(line + "\n")) return "";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Only what came since the last look is searched: an answer may be
  // many MiB long.
  std::size_t searched = 0;
  while (true) {
    if (auto end = out_buffer_.find('\n', searched); end != std::string::npos) {
      std::string answer = out_buffer_.substr(0, end);
      out_buffer_.erase(0, end + 1);
      return answer;
    }
    searched = out_buffer_.size();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{child_->stdout_fd(), POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the deadline is checked.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[1 << 16];
    ssize_t n = ::read(child_->stdout_fd(), buf, sizeof buf);
    if (n <= 0) return "";
    out_buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

std::string InvokeSession::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

bool InvokeSession::wait_for_err(const std::string& text) const {
  for (int i = 0; i < 500; ++i) {
    if (err().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// End of input is the request to stop; a session still running after a minute is terminated. A
// death by signal 15 gives 128 + 15 = 143.
int InvokeSession::finish() {
  child_->close_stdin();
  auto status = child_->wait(std::chrono::minutes(1));
  if (!status) status = child_->terminate();
  if (err_reader_.joinable()) err_reader_.join();
  return status->code.value_or(128 + status->signal.value_or(0));
}

namespace {

// The parent's pid from /proc/PID/stat (the field after the command name,
// which is in parentheses and may itself hold spaces).
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The last closing parenthesis ends the name: "42 (a) b) S 7" leaves " S 7", so state is S and
  // parent is 7.
  const auto end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream rest(text.substr(end + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

}  // namespace

int count_processes_running(const std::filesystem::path& program, std::optional<pid_t> parent) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // /proc also holds entries that are not processes; names made of digits are pids.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    auto exe = platform::process_executable(pid);
    if (exe && *exe == program && !platform::process_is_zombie(pid) && (!parent || parent_of(pid) == *parent))
      ++count;
  }
  return count;
}

}  // namespace vt::test
