// The application log of a running application: one facility (lib/log.h)
// with three sinks, in this order — standard output, the file "app.log" in
// the log folder, and the page, which gets each record as a "log://log"
// event {message, level}, sent from the worker pool in the order the records
// were written. Debug and above.
//
// The file is checked once, here: when it is larger than 40000 bytes it is
// deleted and a new one begun.
#pragma once

#include <filesystem>
#include <memory>

#include "foundation/app_handle.h"
#include "foundation/json/record.h"
#include "foundation/log.h"

namespace vt {

// The payload of a "log://log" event.
struct LogEvent {
  std::string message;  // the formatted line, without line feed
  int level = 0;        // 1 trace, 2 debug, 3 info, 4 warn, 5 error
};
VT_RECORD(LogEvent, message, level)

inline constexpr std::string_view kLogEventName = "log://log";

// Sinks attached by start_application_log; stop() detaches them.
class ApplicationLog {
 public:
  ApplicationLog() = default;
  ApplicationLog(const ApplicationLog&) = delete;
  ApplicationLog& operator=(const ApplicationLog&) = delete;
  ~ApplicationLog() { stop(); }

  const std::filesystem::path& file() const { return file_; }
  void stop();

 private:
  friend Result<std::unique_ptr<ApplicationLog>> start_application_log(std::shared_ptr<EventSink>, TaskPool&);
  std::filesystem::path file_;
  std::vector<log::SinkPtr> sinks_;
};

// Creates the log folder, replaces an oversized file and attaches the three
// sinks. Fails when the folder cannot be determined or made, or the file opened.
Result<std::unique_ptr<ApplicationLog>> start_application_log(std::shared_ptr<EventSink> page, TaskPool& tasks);

}  // namespace vt
