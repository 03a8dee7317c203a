// Running the voltaryne executable from tests, the way a script would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vt::test {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell) and extra environment variables;
// collects standard output and error.
ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

// Starts a program with arguments (no shell) and extra environment
// variables, its standard output and error on the descriptors given (-1:
// this process's own); answers its pid. Nothing waits for it.
int spawn_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int out_fd,
                  int err_fd);

// True once no process has this id any more: ended and reaped (a zombie,
// ended but not reaped, still has it). Waits up to `patience` for that.
bool process_gone(pid_t pid, std::chrono::milliseconds patience = std::chrono::seconds(5));

// A temporary HOME with XDG folders inside, removed when it goes out of scope.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& path() const { return path_; }
  std::map<std::string, std::string> env() const;

 private:
  std::filesystem::path path_;
};

// `voltaryne invoke NAME ARGS` in the given home.
ProcessResult invoke(const TempHome& home, const std::string& name, const std::string& args_json = "{}");

// Invokes the command and checks its exit status and its answer line against
// `expected` (which may end in "...", see compared()); gives back the whole
// result for further checks.
ProcessResult expect_invoke(const TempHome& home, const std::string& name, const std::string& args_json, int exit_code,
                            const std::string& expected);

}  // namespace vt::test
