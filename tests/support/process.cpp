/*
 * Starts programs with a merged environment, gathers their output and exit status, and gives tests
 * a throwaway home. invoke() passes that home's variables to run_process(), which opens the pipes
 * and has spawn_process() start the child; expect_invoke() adds the checks. A caller of
 * spawn_process() has to reap the child itself, as run_process() does with waitpid.
 */
#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "support/text.h"

extern char** environ;

namespace vt::test {

int spawn_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int out_fd,
                  int err_fd) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Applied second, so the caller's values replace inherited ones of the same name.
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : merged) env_strings.push_back(k + "=" + v);
  // These pointers lead into env_strings, so they are taken once it has stopped growing; a
  // reallocation would leave them dangling.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on 1 or 2 does not carry close-on-exec, so it survives into the program while
  // run_process()'s own pipe descriptors close.
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn failed for " + argv[0]);
  return pid;
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = spawn_process(argv, env, out_pipe[1], err_pipe[1]);
  // While this process held a write end, read() would never report the end and the loop below
  // would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProcessResult result;
  // Both pipes are watched together: a child blocked on a full error pipe would never close its
  // output if that were read to the end first.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe no longer wakes it.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool process_gone(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Signal 0 sends nothing and just tests the id. Errors other than ESRCH, such as EPERM, mean
  // that a process still has it.
  while (::kill(pid, 0) == 0 || errno != ESRCH) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(10'000);
  }
  return true;
}

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "voltaryne-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempHome::~TempHome() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::map<std::string, std::string> TempHome::env() const {
  // The XDG variables are set too, because values from the test's own environment would otherwise
  // be inherited and lead out of this folder.
  return {{"HOME", path_.string()},
          {"XDG_DATA_HOME", (path_ / ".local/share").string()},
          {"XDG_CONFIG_HOME", (path_ / ".config").string()},
          {"XDG_CACHE_HOME", (path_ / ".cache").string()},
          {"XDG_STATE_HOME", (path_ / ".local/state").string()}};
}

ProcessResult invoke(const TempHome& home, const std::string& name, const std::string& args_json) {
  return run_process({VOLTARYNE_BINARY, "invoke", name, args_json}, home.env());
}

ProcessResult expect_invoke(const TempHome& home, const std::string& name, const std::string& args_json, int exit_code,
                            const std::string& expected) {
  ProcessResult r = invoke(home, name, args_json);
  // EXPECT checks do not return early, so the result reaches the caller even after a failure.
  EXPECT_EQ(r.exit_code, exit_code) << r.err;
  EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
  const std::string out = r.out.ends_with("\n") ? r.out.substr(0, r.out.size() - 1) : r.out;
  auto [got, want] = compared(out, expected);
  EXPECT_EQ(got, want) << out;
  return r;
}

}  // namespace vt::test
