/*
 * Feeds commands to the dispatcher with a context wired up here, takes each answer through a
 * promise, and reads the recorded events back by name.
 */
#include "support/command_harness.h"

#include <thread>

#include "foundation/json/json.h"

namespace vt::test {

std::string json_text(const std::string& text) { return json::Json(text).dump(); }

CommandHarness::CommandHarness(std::size_t threads) : tasks_(threads) {
  context_->events = events_;
  context_->tasks = &tasks_;
}

std::future<Answer> CommandHarness::start(const std::string& command, std::string_view args_json) {
  // The callback shares ownership of the promise, since start() may return before the answer
  // comes.
  auto answered = std::make_shared<std::promise<Answer>>();
  auto future = answered->get_future();
  route_invocation(table, Invocation{command, Payload::of(json::Json::parse(args_json)), app(),
                                     [answered](Answer a) { answered->set_value(std::move(a)); }});
  return future;
}

Answer CommandHarness::call(const std::string& command, std::string_view args_json) {
  return start(command, args_json).get();
}

std::vector<std::string> CommandHarness::payloads(std::string_view event) const {
  std::vector<std::string> out;
  for (auto& [name, payload] : events_->events())
    if (name == event) out.push_back(payload);
  return out;
}

std::string CommandHarness::wait_for_text(std::string_view event, const std::function<bool(const std::string&)>& done,
                                          std::chrono::milliseconds patience) const {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // The text is rebuilt from all events on each round, because it may come in pieces: "he" and
  // "llo" satisfy a wait for "hello". After the deadline the text so far is returned, so the
  // caller must check it.
  while (true) {
    std::string text;
    for (const auto& payload : payloads(event)) text += json::Json::parse(payload).get<std::string>();
    if (done(text) || std::chrono::steady_clock::now() >= deadline) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vt::test
