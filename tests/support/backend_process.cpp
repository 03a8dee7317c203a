/*
 * Starts the backend as a child, learns its port from the listening line on a pipe, and ends it
 * with a signal. The collected text has no lock: the constructor fills it first, then the drain
 * thread, and terminate() again once that thread is joined.
 */
#include "support/backend_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>

#include "support/process.h"

namespace vt::test {

BackendProcess::BackendProcess(std::vector<std::string> extra_args, std::map<std::string, std::string> env) {
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> args = {VOLTARYNE_BACKEND_BINARY, "--host", "127.0.0.1", "--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = spawn_process(args, env, out_pipe[1], -1);
  close(out_pipe[1]);
  out_fd_ = out_pipe[0];

  // The pattern takes in the line feed, so a line that has arrived only up to ":80" of ":8080"
  // does not match yet.
  static const std::regex listening(R"(Voltaryne backend listening on http://127\.0\.0\.1:(\d+)\n)");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::smatch match;
  while (!std::regex_search(output_, match, listening) && std::chrono::steady_clock::now() < until) read_available(100);
  // ADD_FAILURE does not throw, so the object is complete with port 0 and pid_ set, and the
  // destructor still ends the child.
  if (match.empty()) {
    ADD_FAILURE() << "the backend did not say where it listens: " << output_;
    return;
  }
  // match points into output_, so it must be read before the thread appends there.
  port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
  // Its log keeps coming: read it as it comes, or a full pipe stops it.
  draining_ = true;
  drain_ = std::thread([this] {
    while (draining_) read_available(100);
  });
}

BackendProcess::~BackendProcess() {
  stop_draining();
  if (pid_ > 0) terminate();
  if (out_fd_ >= 0) close(out_fd_);
}

std::string BackendProcess::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

httplib::Client BackendProcess::client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(60, 0);
  return client;
}

void BackendProcess::read_available(int timeout_ms) {
  pollfd fd{out_fd_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char buf[4096];
  ssize_t n = read(out_fd_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
}

void BackendProcess::stop_draining() {
  draining_ = false;
  if (drain_.joinable()) drain_.join();
}

int BackendProcess::terminate() {
  stop_draining();
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reading goes on here because a child blocked on a full pipe could not finish its shutdown.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    read_available(10);
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "the backend did not end on SIGTERM";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
  }
  // Bytes left in the pipe outlive the child; up to 100 reads of 4096 bytes, 409,600 in all,
  // collect them.
  for (int i = 0; i < 100; ++i) read_available(0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vt::test
