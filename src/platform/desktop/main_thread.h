// The main thread's event loop (GLib's default main context), which both
// hosts run: work handed over from other threads, and the signals that ask
// the process to end.
#pragma once

#include <functional>
#include <vector>

namespace vt::platform {

// Runs `fn` on the main thread's event loop, soon; from any thread. Work
// handed over after the loop has ended never runs.
void run_on_main_thread(std::function<void()> fn);

// Calls `fn` on the main thread every `seconds` while it lives.
class RepeatingTimer {
 public:
  RepeatingTimer(unsigned seconds, std::function<void()> fn);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

 private:
  unsigned source_ = 0;
};

// Watches the signals that ask the process to end: SIGINT (Ctrl+C), SIGTERM
// and SIGHUP (the terminal was closed). While the watch lives, `fn` is
// called on the main thread for each of them, in place of the default end
// without any clean-up.
class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> fn);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  std::vector<unsigned> sources_;
};

// Sends the messages of GLib, GTK and WebKit to `write(level, domain, text)`,
// with GLib's own rule of which to drop (debug messages unless
// G_MESSAGES_DEBUG names their domain). Level: 2 debug, 3 info, 4 warn, 5 error.
void route_library_messages(std::function<void(int level, const char* domain, const char* text)> write);

}  // namespace vt::platform
