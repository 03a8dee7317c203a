// The application log: one facility for every module. A record has a level,
// a target (the module that wrote it, such as "app_lib::api_commands") and a
// message; each sink receives the same formatted line:
//
//   [2024-05-01][09:30:00][app_lib][INFO] message
//
// Times are UTC. Trace records go nowhere; Debug and above reach every sink.
// Records written before any sink is attached are dropped.
//
// A record is always one line: control characters in the target or the
// message are written as escapes ("\n", "\x1b"), so a text that came from
// outside (a command name, a path) can neither end its record and forge the
// next one nor send commands to a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "foundation/result.h"

namespace spdlog::sinks {
class sink;
}

namespace vt::log {

enum class Level { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

inline constexpr std::string_view kApp = "app_lib";
inline constexpr std::string_view kApiCommands = "app_lib::api_commands";
inline constexpr std::string_view kBackendService = "app_lib::backend_service";
inline constexpr std::string_view kBridge = "app_lib::bridge";

// The log file is replaced at start-up when it has grown past this size.
inline constexpr std::uintmax_t kLogFileSizeLimit = 40000;

void write(Level level, std::string_view target, std::string_view message);

template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  write(Level::Debug, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  write(Level::Info, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  write(Level::Warn, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  write(Level::Error, target, fmt::format(f, std::forward<A>(args)...));
}

// An address as it may be logged: without user name and password, query
// and fragment, which may carry keys and tokens ("https://h/p?key=x" becomes
// "https://h/p?…"). Header values and API keys are never logged at all.
std::string redact_url(std::string_view url);

// A text as it is logged: line feed, carriage return and tab as "\n", "\r"
// and "\t"; every other control character (C0, DEL, C1), the line and
// paragraph separators U+2028 and U+2029, and bytes that are not UTF-8 as
// "\xHH" or "\uHHHH". Anything else is kept as it is.
std::string printable(std::string_view text);

// The line a record becomes, without a line feed.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point when);

using SinkPtr = std::shared_ptr<spdlog::sinks::sink>;

// Attaches a sink; every record written afterwards reaches it.
void add_sink(SinkPtr sink);
// A sink that writes each line to standard error.
SinkPtr add_stderr_sink();
// A sink that writes each line to standard output.
SinkPtr add_stdout_sink();
// A sink that appends each line to the file, creating it when missing.
Result<SinkPtr> add_file_sink(const std::filesystem::path& file);
// A sink that hands each line (without line feed) and its level to a function.
SinkPtr add_callback_sink(std::function<void(Level, const std::string& line)> callback);
// Detaches a sink.
void remove_sink(const SinkPtr& sink);
// Writes out what the sinks hold.
void flush();

}  // namespace vt::log
