// One writer at a time per database file in this process, served in the order
// they asked.
//
// Every command opens its own connection, and the page sends writes side by
// side. Left to the engine, connections of one process compete for a file's
// write lock by sleeping and retrying, with no order, and on a busy machine
// one can lose every round for the whole busy wait and fail with "database is
// locked" though nothing but its own siblings held the file. So the writers
// of this process queue here first: the engine's busy wait is then only ever
// spent on other processes (the analysis backend, another program).
//
// The queue belongs to the file, not to the path's spelling: connections to
// the same file by another name (a link, "./", "..") share it. Like the
// engine's own table of open files, it is kept for the whole process; a
// queue lives while a connection to its file is open.
//
// The access layer (sqlite.cpp) takes a turn before BEGIN IMMEDIATE and
// before a write statement outside a transaction, and gives it back when the
// transaction ends; nothing else needs to know about it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vt::sqlite {

class WriterTurns {
 public:
  // The queue of the file at `path`, or null when the file cannot be
  // examined (its writers then meet in the engine, as without a queue).
  static std::shared_ptr<WriterTurns> of_file(const std::string& path);

  // Waits for this caller's turn; callers are served first come, first
  // served. False, at once and without a turn, when this thread holds the
  // turn already (through another connection to the file): waiting would
  // never end, so that write meets the other in the engine instead.
  bool take();
  // The turn, only when nobody holds or waits for it.
  bool try_take();
  // Ends the current turn; the next caller in line goes on.
  void give_back();

 private:
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;  // given to the next caller
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
  std::thread::id holder_;         // the thread whose turn it is, if any
};

}  // namespace vt::sqlite
