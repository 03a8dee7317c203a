// The main thread's event loop (GLib's default main context), which both
// hosts run: work handed over from other threads, and the signals that ask
// the process to end.
#pragma once

#include <functional>

namespace vt::platform {

// Runs `fn` on the main thread's event loop, soon; from any thread. Work
// handed over after the loop has ended never runs.
void run_on_main_thread(std::function<void()> fn);

// Calls `fn` on the main thread when the process receives SIGINT or SIGTERM.
void on_termination_signal(std::function<void()> fn);

// Sends the messages of GLib, GTK and WebKit to `write(level, domain, text)`,
// with GLib's own rule of which to drop (debug messages unless
// G_MESSAGES_DEBUG names their domain). Level: 2 debug, 3 info, 4 warn, 5 error.
void route_library_messages(std::function<void(int level, const char* domain, const char* text)> write);

}  // namespace vt::platform
