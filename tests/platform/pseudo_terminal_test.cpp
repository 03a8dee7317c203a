// Pseudo-terminals: the program sees a terminal of the given size and
// environment, gets what is written as typed input, is told of a new size,
// and is hung up on, killed if it must be, and always reaped.
#include "platform/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/process.h"

namespace vt::platform {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<PseudoTerminal> start_sh(const std::string& script, TerminalSize size = {80, 24}) {
  auto started = PseudoTerminal::start({.argv = {"/bin/sh", "-c", script}, .environment = {{"TERM", "xterm-256color"}}},
                                       size);
  EXPECT_TRUE(started) << (started ? "" : started.error().reason);
  return started ? std::move(*started) : nullptr;
}

// Everything the program prints until `needle` shows up, the output ends, or
// `patience` runs out (then the read is interrupted).
std::string read_terminal_until(PseudoTerminal& terminal, const std::string& needle, std::chrono::milliseconds patience = 10s) {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done_cv.wait_for(lock, patience, [&] { return done; })) terminal.interrupt();
  });
  std::string out;
  char buffer[256];
  while (out.find(needle) == std::string::npos) {
    auto n = terminal.read(buffer);
    if (!n || *n == 0) break;
    out.append(buffer, *n);
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_cv.notify_one();
  watchdog.join();
  return out;
}

TEST(PseudoTerminal, TheProgramSeesATerminalOfTheGivenSizeAndTypedInput) {
  auto terminal = start_sh("stty size; echo \"term=$TERM\"; read line; echo \"got:$line\"; "
                           "trap 'stty size; exit' WINCH; echo armed; while :; do sleep 0.05; done",
                           {100, 30});
  ASSERT_TRUE(terminal);
  std::string out = read_terminal_until(*terminal, "term=xterm-256color");
  EXPECT_NE(out.find("30 100"), std::string::npos) << out;
  ASSERT_TRUE(terminal->write_all("héllo\n"));
  // The new size is given only once the program listens for it: a resize
  // before its trap is set would be ignored, as a terminal program would.
  const std::string answered = read_terminal_until(*terminal, "armed");
  EXPECT_NE(answered.find("got:héllo"), std::string::npos) << answered;
  ASSERT_NE(answered.find("armed"), std::string::npos) << answered;
  ASSERT_TRUE(terminal->resize({120, 40}));
  EXPECT_NE(read_terminal_until(*terminal, "40 120").find("40 120"), std::string::npos);
  // The program ends by itself: the output ends, and it is reaped.
  EXPECT_EQ(read_terminal_until(*terminal, "never printed"), "");
  const pid_t pid = terminal->pid();
  EXPECT_TRUE(terminal->reap_if_ended(1s));
  EXPECT_TRUE(test::process_gone(pid, 0ms));
}

TEST(PseudoTerminal, EndHangsUpAndKillsWhatIgnoresTheHangUp) {
  struct Case {
    std::string script;
  } cases[] = {
      {"echo ready; while :; do sleep 0.05; done"},
      {"trap '' HUP; echo ready; while :; do sleep 0.05; done"},  // killed after the grace
  };
  for (const auto& c : cases) {
    auto terminal = start_sh(c.script);
    ASSERT_TRUE(terminal);
    read_terminal_until(*terminal, "ready");
    const pid_t pid = terminal->pid();
    terminal->end(200ms);
    EXPECT_TRUE(test::process_gone(pid, 0ms)) << c.script;
    // Ending twice, and then the destructor's end, signal nothing.
    terminal->end();
  }
}

TEST(PseudoTerminal, InterruptEndsAReadThatAStrayProgramKeepsWaiting) {
  // The background program keeps the terminal open after the shell is gone,
  // so its output never ends by itself.
  auto terminal = start_sh("setsid sleep 3 & echo ready; exec sleep 30");
  ASSERT_TRUE(terminal);
  read_terminal_until(*terminal, "ready");
  terminal->end(100ms);
  std::thread interrupter([&] {
    std::this_thread::sleep_for(50ms);
    terminal->interrupt();
  });
  char buffer[64];
  auto n = terminal->read(buffer);
  interrupter.join();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  EXPECT_FALSE(terminal->write_all("late"));
}

TEST(PseudoTerminal, AProgramThatCannotStartIsReportedAsSuch) {
  auto started = PseudoTerminal::start({.argv = {"/no/such/shell"}}, {80, 24});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().stage, PseudoTerminal::StartError::Stage::Spawn);
  EXPECT_EQ(started.error().reason, "No such file or directory");
}

}  // namespace
}  // namespace vt::platform
