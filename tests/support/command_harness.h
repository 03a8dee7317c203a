// Calling commands through the real dispatcher in-process, the way the page
// does: a command table, an application context with its managed state and
// a worker pool, and the events the commands send, kept in order.
//
//   test::CommandHarness h;
//   h.manage(std::make_shared<pty::PtyManager>());
//   pty::register_pty_commands(h.table);
//   Answer a = h.call("create_pty", R"({"cols":80,"rows":24})");
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/app_handle.h"
#include "foundation/command/dispatcher.h"
#include "support/recording_events.h"

namespace vt::test {

// A text as a JSON string, for building arguments.
std::string json_text(const std::string& text);

class CommandHarness {
 public:
  explicit CommandHarness(std::size_t threads = 4);

  template <class T>
  void manage(std::shared_ptr<T> state) {
    (void)context_->state.manage(std::move(state));
  }

  // Invokes the command and waits for its answer.
  Answer call(const std::string& command, std::string_view args_json = "{}");
  // Invokes the command; the answer comes later.
  std::future<Answer> start(const std::string& command, std::string_view args_json = "{}");

  // The payloads (JSON texts) of the events of that name so far.
  std::vector<std::string> payloads(std::string_view event) const;
  // The events' payloads read as JSON strings and joined, once `done` holds
  // for them or `patience` has run out.
  std::string wait_for_text(std::string_view event, const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds patience = std::chrono::seconds(10)) const;

  AppHandle app() const { return AppHandle(context_); }
  CommandTable table;

 private:
  TaskPool tasks_;
  std::shared_ptr<RecordingEvents> events_ = std::make_shared<RecordingEvents>();
  std::shared_ptr<AppContext> context_ = std::make_shared<AppContext>();
};

}  // namespace vt::test
