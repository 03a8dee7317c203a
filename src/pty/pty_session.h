// One terminal session: the user's shell on a pseudo-terminal, and the
// reader thread that sends what it prints to the page as "pty-output-{id}"
// events, one event per read of at most 1024 bytes.
//
// Output is text: a UTF-8 sequence cut by a read is held back and sent whole
// with the next one, and bytes that are not UTF-8 become U+FFFD. Output that
// arrives before the page listens (the page subscribes once `create_pty` has
// answered) is kept and sent, in order, when the page first writes to the
// session or resizes it.
#pragma once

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
  // Ends the shell (hang-up, then kill), reaps it and stops the reader once
  // it has sent what the shell printed last. No event is sent afterwards.
  void close();

  // The output kept until the page listens is capped; the oldest goes first.
  static constexpr std::size_t kHeldOutputLimit = 1 << 20;

 private:
  void read_output();
  // Sends one piece of output, or holds it while the page does not listen yet.
  Result<void> deliver(std::string text);
  void start_listening();
  Result<void> send(const std::string& text);

  const std::string id_;
  const std::unique_ptr<platform::PseudoTerminal> terminal_;
  const std::shared_ptr<EventSink> events_;
  std::mutex write_mutex_;
  std::mutex output_mutex_;
  bool listening_ = false;
  std::deque<std::string> held_;
  std::size_t held_bytes_ = 0;
  std::once_flag closed_;
  std::thread reader_;
};

}  // namespace vt::pty
