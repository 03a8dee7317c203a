#include "pty/pty_session.h"

#include <cstring>
#include <span>

#include "foundation/console.h"
#include "foundation/json/writer.h"
#include "foundation/text/utf8.h"

namespace vt::pty {

namespace {

constexpr std::size_t kReadSize = 1024;

}  // namespace

PtySessionData::PtySessionData(std::string id, platform::TerminalSize size,
                               std::unique_ptr<platform::PseudoTerminal> terminal,
                               std::shared_ptr<EventSink> events)
    : cols(size.cols), rows(size.rows), id_(std::move(id)), terminal_(std::move(terminal)), events_(std::move(events)) {
  reader_ = std::thread([this] { read_output(); });
}

PtySessionData::~PtySessionData() { close(); }

void PtySessionData::read_output() {
  // Bytes of a sequence cut at the end of one read stay at the front of the
  // buffer, and the next read fills only the rest: no event carries more
  // than one read's worth.
  char buffer[kReadSize];
  std::size_t carried = 0;
  while (true) {
    auto n = terminal_->read(std::span<char>(buffer + carried, kReadSize - carried));
    if (!n) {
      console::print_err("Error reading from pty: " + n.error());
      break;
    }
    if (*n == 0) {
      if (carried > 0) (void)deliver(utf8::to_valid(std::string_view(buffer, carried)));
      break;
    }
    const std::string_view got(buffer, carried + *n);
    const std::size_t tail = utf8::unfinished_tail(got);
    std::string text = utf8::to_valid(got.substr(0, got.size() - tail));
    std::memmove(buffer, got.data() + got.size() - tail, tail);
    carried = tail;
    if (text.empty()) continue;
    if (auto sent = deliver(std::move(text)); !sent) {
      console::print_err("Failed to emit pty output: " + sent.error());
      break;
    }
  }
  // A shell that ended by itself is reaped now, not left a zombie until the
  // session is closed. The terminal closes as the shell exits, a moment
  // before the shell can be reaped.
  terminal_->reap_if_ended(std::chrono::seconds(1));
}

Result<void> PtySessionData::send(const std::string& text) { return events_->emit(event_name(), json::to_json(text)); }

Result<void> PtySessionData::deliver(std::string text) {
  std::lock_guard lock(output_mutex_);
  if (listening_) return send(text);
  held_bytes_ += text.size();
  held_.push_back(std::move(text));
  while (held_bytes_ > kHeldOutputLimit && held_.size() > 1) {
    held_bytes_ -= held_.front().size();
    held_.pop_front();
  }
  return {};
}

void PtySessionData::start_listening() {
  std::lock_guard lock(output_mutex_);
  if (listening_) return;
  listening_ = true;
  for (const auto& text : held_) {
    if (auto sent = send(text); !sent) {
      console::print_err("Failed to emit pty output: " + sent.error());
      break;
    }
  }
  held_.clear();
  held_bytes_ = 0;
}

Result<void> PtySessionData::write(std::string_view data) {
  start_listening();
  std::lock_guard lock(write_mutex_);
  return terminal_->write_all(data);
}

Result<void> PtySessionData::resize(platform::TerminalSize size) {
  start_listening();
  return terminal_->resize(size);
}

void PtySessionData::close() {
  std::call_once(closed_, [this] {
    terminal_->end();
    // The reader ends at the end of the output; a program that kept the
    // terminal open (one started in the background) does not hold it up.
    terminal_->interrupt();
    if (reader_.joinable()) reader_.join();
  });
}

}  // namespace vt::pty
