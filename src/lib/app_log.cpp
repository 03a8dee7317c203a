#include "lib/app_log.h"

#include "lib/app_identity.h"
#include "platform/log_file.h"

namespace vt {

void ApplicationLog::stop() {
  for (auto& sink : sinks_) log::remove_sink(sink);
  sinks_.clear();
}

Result<std::unique_ptr<ApplicationLog>> start_application_log(std::shared_ptr<EventSink> page, TaskPool& tasks) {
  auto folder = log_dir();
  if (!folder) return fail("Could not determine log directory");
  auto result = std::make_unique<ApplicationLog>();
  result->file_ = *folder / "app.log";
  TRY(platform::prepare_log_file(result->file_, log::kLogFileSizeLimit));

  result->sinks_.push_back(log::add_stdout_sink());
  auto file_sink = log::add_file_sink(result->file_);
  if (!file_sink) {
    result->stop();
    return fail(fmt::format("cannot open the log file {}: {}", result->file_.string(), file_sink.error()));
  }
  result->sinks_.push_back(*file_sink);
  // One task per record, so that a slow page never holds up the writer.
  result->sinks_.push_back(log::add_callback_sink([page = std::move(page), &tasks](log::Level level,
                                                                                 const std::string& line) {
    tasks.spawn([page, event = LogEvent{line, static_cast<int>(level)}] {
      (void)page->emit(kLogEventName, json::to_json(event));
    });
  }));
  return result;
}

}  // namespace vt
