#include "pty/pty_session.h"

#include <algorithm>
#include <span>

#include "foundation/console.h"
#include "foundation/json/writer.h"
#include "foundation/text/utf8.h"

namespace vt::pty {

namespace {

// A quiet terminal's output goes at once: a read is followed by another in
// the same event only while more output comes within this time.
constexpr std::chrono::milliseconds kQuietTime{1};

// The length of UTF-8 text as the page counts it: UTF-16 code units.
std::size_t page_length(std::string_view text) {
  std::size_t length = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++length;
    if (c >= 0xF0) ++length;  // a surrogate pair
  }
  return length;
}

}  // namespace

PtySessionData::PtySessionData(std::string id, platform::TerminalSize size,
                               std::unique_ptr<platform::PseudoTerminal> terminal,
                               std::shared_ptr<EventSink> events)
    : cols(size.cols), rows(size.rows), id_(std::move(id)), terminal_(std::move(terminal)), events_(std::move(events)) {
  reader_ = std::thread([this] { read_output(); });
}

PtySessionData::~PtySessionData() { close(); }

void PtySessionData::read_output() {
  // Bytes read and not sent yet: those of the event being gathered, and at
  // its front the start of a UTF-8 sequence the last event had to leave.
  std::string gathered;
  gathered.reserve(kEventLimit);
  // Reads what fits the event; false at the end of the output or on a failure.
  auto read_more = [&]() -> bool {
    const std::size_t had = gathered.size();
    gathered.resize(kEventLimit);
    auto n = terminal_->read(std::span<char>(gathered.data() + had, kEventLimit - had));
    gathered.resize(had + (n ? *n : 0));
    if (!n) console::print_err("Error reading from pty: " + n.error());
    return n && *n > 0;
  };
  bool more = true;
  while (more && wait_for_page()) {
    more = read_more();
    const auto gather_end = std::chrono::steady_clock::now() + kGatherTime;
    while (more && gathered.size() < kEventLimit) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(gather_end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      auto readable = terminal_->readable_within(std::min(left, kQuietTime));
      if (!readable || !*readable) break;
      more = read_more();
    }
    const std::size_t tail = more ? utf8::unfinished_tail(gathered) : 0;
    std::string text = utf8::to_valid(std::string_view(gathered).substr(0, gathered.size() - tail));
    gathered.erase(0, gathered.size() - tail);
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

bool PtySessionData::wait_for_page() {
  std::unique_lock lock(output_mutex_);
  auto may_read = [this] { return closing_ || !acknowledging_ || unacknowledged_ < kUnacknowledgedLimit; };
  while (!page_took_output_.wait_for(lock, kAcknowledgePatience, may_read)) {
    // No acknowledgement for that long: one was lost (a call that failed, a
    // page that reconnected). Waiting on would stop the terminal for good,
    // Ctrl+C and the prompt included; the page gets the next part instead.
    unacknowledged_ = 0;
  }
  return !closing_;
}

void PtySessionData::acknowledge(std::size_t length) {
  {
    std::lock_guard lock(output_mutex_);
    acknowledging_ = true;
    unacknowledged_ -= std::min(length, unacknowledged_);
  }
  page_took_output_.notify_all();
}

Result<void> PtySessionData::send(const std::string& text) {
  unacknowledged_ += page_length(text);
  return events_->emit(event_name(), json::to_json(text));
}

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
    {
      std::lock_guard lock(output_mutex_);
      closing_ = true;
    }
    page_took_output_.notify_all();
    terminal_->end();
    // The reader ends at the end of the output; a program that kept the
    // terminal open (one started in the background) does not hold it up.
    terminal_->interrupt();
    if (reader_.joinable()) reader_.join();
  });
}

}  // namespace vt::pty
