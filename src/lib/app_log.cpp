/*
 * Connects the log facility to its sinks and passes records on to the page. Each record reaches
 * OrderedPageSender through the callback sink, waits in a queue guarded by a mutex, and is emitted
 * as JSON by a task of the pool. The pool is held by reference, so it has to outlive the sender.
 */
#include "lib/app_log.h"

#include <deque>
#include <mutex>

#include "lib/app_identity.h"
#include "platform/log_file.h"

namespace vt {

namespace {

// Hands the records to the page in the order they were written, from the
// worker pool, one task at a time: the writer only queues a record, and a
// task is started only when none is running.
class OrderedPageSender : public std::enable_shared_from_this<OrderedPageSender> {
 public:
  OrderedPageSender(std::shared_ptr<EventSink> page, TaskPool& tasks) : page_(std::move(page)), tasks_(tasks) {}

  void send(LogEvent event) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
    // A running drain() picks up the new record itself; a second task could overtake it and break
    // the order.
    if (sending_) return;
    sending_ = true;
    // The task owns a reference to the sender, so the queue survives even when the sink is removed
    // first.
    tasks_.spawn([self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      LogEvent event;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          // Cleared under the lock that saw the queue empty; otherwise a record queued in between
          // would start no task and wait.
          sending_ = false;
          return;
        }
        event = std::move(queue_.front());
        queue_.pop_front();
      }
      (void)page_->emit(kLogEventName, json::to_json(event));
    }
  }

  std::shared_ptr<EventSink> page_;
  TaskPool& tasks_;
  std::mutex mutex_;
  std::deque<LogEvent> queue_;
  bool sending_ = false;
};

}  // namespace

void ApplicationLog::stop() {
  for (auto& sink : sinks_) log::remove_sink(sink);
  sinks_.clear();
}

Result<std::unique_ptr<ApplicationLog>> start_application_log(std::shared_ptr<EventSink> page, TaskPool& tasks) {
  auto folder = log_dir();
  if (!folder) return fail("Could not determine log directory");
  auto result = std::make_unique<ApplicationLog>();
  result->file_ = *folder / "app.log";
  // Runs before the file sink opens the file, since an oversized one is replaced here.
  TRY(platform::prepare_log_file(result->file_, log::kLogFileSizeLimit));

  result->sinks_.push_back(log::add_stdout_sink());
  auto file_sink = log::add_file_sink(result->file_);
  if (!file_sink) {
    result->stop();
    return fail(fmt::format("cannot open the log file {}: {}", result->file_.string(), file_sink.error()));
  }
  result->sinks_.push_back(*file_sink);
  auto sender = std::make_shared<OrderedPageSender>(std::move(page), tasks);
  result->sinks_.push_back(log::add_callback_sink([sender](log::Level level, const std::string& line) {
    sender->send(LogEvent{line, static_cast<int>(level)});
  }));
  return result;
}

}  // namespace vt
