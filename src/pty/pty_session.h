// One terminal session: the user's shell on a pseudo-terminal, and the
// reader thread that sends what it prints to the page as "pty-output-{id}"
// events.
//
// Output is gathered into few, large events: what arrives within 16 ms of
// the first byte, up to 64 KiB, goes in one event, and a quiet terminal (a
// typed key's echo) is sent once nothing more comes for a millisecond.
//
// The page acknowledges the events it has written into its emulator
// (`acknowledge`). From the first acknowledgement on, at most 256 KiB of
// output is on its way unacknowledged: beyond that the reader stops reading,
// the terminal's buffer fills and the shell's program waits, as it would on
// any slow terminal, so a flood never piles up in the page. A caller that
// never acknowledges (a script on `invoke --session`) is sent everything.
//
// Output is text: a UTF-8 sequence cut by a read is held back and sent whole
// with the next one, and bytes that are not UTF-8 become U+FFFD. Output that
// arrives before the page listens (the page subscribes once `create_pty` has
// answered) is kept and sent, in order, when the page first writes to the
// session or resizes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/app_handle.h"
#include "foundation/result.h"
#include "platform/pseudo_terminal.h"

namespace vt::pty {

class PtySessionData {
 public:
  // Takes over the terminal and starts the reader thread, which sends the
  // output through `events` (the application's sink, not its handle: a
  // session must not keep alive the application that owns it).
  PtySessionData(std::string id, platform::TerminalSize size, std::unique_ptr<platform::PseudoTerminal> terminal,
                 std::shared_ptr<EventSink> events);
  PtySessionData(const PtySessionData&) = delete;
  PtySessionData& operator=(const PtySessionData&) = delete;
  ~PtySessionData();  // closes

  const std::string& id() const { return id_; }
  std::string event_name() const { return "pty-output-" + id_; }

  // The size last given; read and changed under the session map's lock.
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  // Sends the held output, if any, then writes the bytes as typed input.
  // Writes of one session are made one after another; they never wait for
  // another session.
  Result<void> write(std::string_view data);
  // Sends the held output, if any, then gives the terminal its new size.
  Result<void> resize(platform::TerminalSize size);
  // The page has written `length` more of the output into its emulator,
  // counted as the page counts text (UTF-16 code units); reading goes on
  // while what is still on its way fits the budget.
  void acknowledge(std::size_t length);
  // Ends the shell (hang-up, then kill), reaps it and stops the reader once
  // it has sent what the shell printed last. No event is sent afterwards.
  void close();

  // The output kept until the page listens is capped; the oldest goes first.
  static constexpr std::size_t kHeldOutputLimit = 1 << 20;
  // One event carries at most this much, gathered for at most kGatherTime.
  static constexpr std::size_t kEventLimit = 64 * 1024;
  static constexpr std::chrono::milliseconds kGatherTime{16};
  // Output sent and not acknowledged (in the page's length), once the page
  // acknowledges.
  static constexpr std::size_t kUnacknowledgedLimit = 256 * 1024;
  // How long reading waits for an acknowledgement before it goes on.
  static constexpr std::chrono::seconds kAcknowledgePatience{10};

 private:
  void read_output();
  // Waits while the page has more than its budget of output to take; false
  // once the session closes.
  bool wait_for_page();
  // Sends one piece of output, or holds it while the page does not listen yet.
  Result<void> deliver(std::string text);
  void start_listening();
  // Under output_mutex_.
  Result<void> send(const std::string& text);

  const std::string id_;
  const std::unique_ptr<platform::PseudoTerminal> terminal_;
  const std::shared_ptr<EventSink> events_;
  std::mutex write_mutex_;
  std::mutex output_mutex_;
  bool listening_ = false;
  std::deque<std::string> held_;
  std::size_t held_bytes_ = 0;
  // Output sent and not acknowledged, as the page counts its length.
  std::size_t unacknowledged_ = 0;
  bool acknowledging_ = false;  // the page has acknowledged once
  bool closing_ = false;
  std::condition_variable page_took_output_;
  std::once_flag closed_;
  std::thread reader_;
};

}  // namespace vt::pty
