/*
 * Queues callables as sources on GLib's default main context, so that they run on the thread that
 * iterates its loop. Each source owns a heap copy of its callable and frees it through its destroy
 * notification, after a single run or when a destructor removes the source. Log messages take a
 * separate path: a writer function translates their level and hands them to the one stored
 * callable.
 */
#include "platform/desktop/main_thread.h"

#include <csignal>
#include <string_view>

#include <glib-unix.h>
#include <glib.h>

namespace vt::platform {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Returning this makes GLib destroy the source, which then calls delete_function; freeing here
  // as well would delete the callable twice.
  return G_SOURCE_REMOVE;
}

void delete_function(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A source that stays: a signal watch, a repeating timer.
gboolean run_again(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_CONTINUE;
}

std::function<void(int, const char*, const char*)>& library_writer() {
  static std::function<void(int, const char*, const char*)> writer;
  return writer;
}

GLogWriterOutput write_library_message(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < n_fields; ++i) {
    std::string_view key = fields[i].key;
    if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
    if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
  }
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  int ours = 3;
  // The level is a set of bits that can include flags such as the fatal one, so bits are tested,
  // the most severe first; message and info levels keep 3.
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
    ours = 5;
  else if (level & G_LOG_LEVEL_WARNING)
    ours = 4;
  else if (level & G_LOG_LEVEL_DEBUG)
    ours = 2;
  library_writer()(ours, domain != nullptr ? domain : "glib", message != nullptr ? message : "");
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void run_on_main_thread(std::function<void()> fn) {
  // Always queued, never run in place: a caller on the main thread gets the
  // same order of events as any other.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_once, new std::function<void()>(std::move(fn)), &delete_function);
}

RepeatingTimer::RepeatingTimer(unsigned seconds, std::function<void()> fn)
    : source_(g_timeout_add_seconds_full(G_PRIORITY_LOW, seconds, &run_again, new std::function<void()>(std::move(fn)),
                                         &delete_function)) {}

RepeatingTimer::~RepeatingTimer() { g_source_remove(source_); }

TerminationSignals::TerminationSignals(std::function<void()> fn) {
  // Each source frees its own callable, so each signal needs a separate copy of fn.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sources_.push_back(g_unix_signal_add_full(G_PRIORITY_HIGH, signal_number, &run_again,
                                              new std::function<void()>(fn), &delete_function));
}

TerminationSignals::~TerminationSignals() {
  for (unsigned source : sources_) g_source_remove(source);
}

void route_library_messages(std::function<void(int level, const char* domain, const char* text)> write) {
  // Stored before the writer is installed, because write_library_message calls it without checking
  // that it is set.
  library_writer() = std::move(write);
  g_log_set_writer_func(&write_library_message, nullptr, nullptr);
}

}  // namespace vt::platform
