// Starting a program in a forked child, shared by child processes and
// pseudo-terminals. Everything exec needs is built before fork, since after
// it only async-signal-safe calls are allowed. A child that cannot start the
// program reports the reason through a close-on-exec pipe, which a successful
// exec closes unread.
//
//   ExecImage image(program, argv, {{"TERM", "xterm-256color"}});
//   int report[2]; pipe2(report, O_CLOEXEC);
//   if (fork() == 0) { ...; image.exec(report[1]); }
//   close(report[1]);
//   if (int error = read_exec_report(report[0])) ...  // the child has exited
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vt::platform {

class ExecImage {
 public:
  // `environment` is added to (or replaces entries of) the application's own.
  ExecImage(std::string program, const std::vector<std::string>& argv,
            const std::vector<std::pair<std::string, std::string>>& environment);
  ExecImage(const ExecImage&) = delete;
  ExecImage& operator=(const ExecImage&) = delete;

  // In the child: starts the program, or reports why not and exits.
  [[noreturn]] void exec(int report_fd) const;

 private:
  std::string program_;
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// In the child: writes the reason to the report pipe and exits with 127.
[[noreturn]] void report_exec_failure(int report_fd, int error);

// In the child: signals the application blocks or ignores are not the
// program's business; every disposition goes back to the default.
void reset_signals();

// In the parent, with its copy of the pipe's write end closed: the reason the
// child could not start the program, or 0 when it did. Closes `report_fd`.
int read_exec_report(int report_fd);

}  // namespace vt::platform
