/*
 * Prepares the argument and environment arrays for execve ahead of the fork, then lets the child
 * start the program or send its errno back through a pipe. The constructor does all the
 * allocating, so exec only passes on finished pointers, while the parent turns what it reads from
 * the pipe into an error number.
 */
#include "platform/exec_image.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace vt::platform {

ExecImage::ExecImage(std::string program, const std::vector<std::string>& argv,
                     const std::vector<std::pair<std::string, std::string>>& environment)
    : program_(std::move(program)) {
  strings_ = argv;
  const std::size_t argc = strings_.size();
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [key, value] : environment)
      if (entry.size() > key.size() && entry.starts_with(key) && entry[key.size()] == '=') replaced = true;
    if (!replaced) strings_.emplace_back(entry);
  }
  for (const auto& [key, value] : environment) strings_.push_back(key + "=" + value);
  // Pointers only once the strings no longer move.
  for (std::size_t i = 0; i < strings_.size(); ++i) (i < argc ? argv_ : envp_).push_back(strings_[i].data());
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

void ExecImage::exec(int report_fd) const {
  ::execve(program_.c_str(), argv_.data(), envp_.data());
  report_exec_failure(report_fd, errno);
}

void report_exec_failure(int report_fd, int error) {
  (void)!::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

void reset_signals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // SIGKILL and SIGSTOP cannot be changed; those calls fail and are ignored.
  for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
}

int read_exec_report(int report_fd) {
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report_fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report_fd);
  // End of file reads 0 bytes, as when a successful exec closed the pipe, and gives 0.
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace vt::platform
