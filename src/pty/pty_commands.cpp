/*
 * Carries out the terminal commands by finding a session in the manager's map and then calling it.
 * The slow parts, starting a shell, writing, resizing and closing, run outside the map's lock, on
 * a shared pointer taken while the lock was held. A session can be reached from the moment
 * create_pty stores it until destroy_pty takes it out. An identifier that is not in the map gives
 * the same error from every command that takes one.
 */
#include "pty/pty_commands.h"

#include "foundation/command/dispatcher.h"
#include "foundation/text/os_error_text.h"
#include "platform/known_folders.h"
#include "platform/random_text.h"
#include "pty/pty_session.h"

namespace vt::pty {

namespace {

constexpr const char* kNotFound = "PTY session not found";

// Answers a copy of the shared pointer, or null for an unknown identifier. The copy keeps the
// session alive after the lock is released, even if destroy_pty removes it from the map meanwhile.
std::shared_ptr<PtySessionData> find_session(PtyManager& manager, const std::string& id) {
  std::lock_guard lock(manager.mutex);
  auto it = manager.sessions.find(id);
  return it == manager.sessions.end() ? nullptr : it->second;
}

}  // namespace

Result<std::string> create_pty(const AppHandle& app, PtyManager& manager, std::uint16_t cols, std::uint16_t rows) {
  platform::TerminalCommand shell;
  shell.argv = {platform::user_shell().string()};
  shell.working_directory = platform::home_dir().value_or("");
  shell.environment = {{"TERM", "xterm-256color"}};
  const platform::TerminalSize size{cols, rows};
  auto terminal = platform::PseudoTerminal::start(shell, size);
  if (!terminal) {
    const auto& error = terminal.error();
    // Only the Open stage is worded as a pty failure; a failure at any other stage is reported as
    // the shell not starting.
    return fail((error.stage == platform::PseudoTerminal::StartError::Stage::Open ? "Failed to create pty: "
                                                                                  : "Failed to spawn shell: ") +
                text::with_os_error_number(error.reason));
  }
  std::string id = platform::random_uuid();
  // The constructor starts the reader thread, so output may be read before the session is in the
  // map; the session holds it until the first write or resize.
  auto session = std::make_shared<PtySessionData>(id, size, std::move(*terminal), app.context().events);
  std::lock_guard lock(manager.mutex);
  manager.sessions[id] = std::move(session);
  return id;
}

Result<void> write_to_pty(PtyManager& manager, const std::string& pty_id, const std::string& data) {
  auto session = find_session(manager, pty_id);
  if (!session) return fail(kNotFound);
  if (auto written = session->write(data); !written)
    return fail("Failed to write to pty: " + text::with_os_error_number(written.error()));
  return {};
}

Result<void> resize_pty(PtyManager& manager, const std::string& pty_id, std::uint16_t cols, std::uint16_t rows) {
  std::shared_ptr<PtySessionData> session;
  {
    std::lock_guard lock(manager.mutex);
    auto it = manager.sessions.find(pty_id);
    if (it == manager.sessions.end()) return fail(kNotFound);
    session = it->second;
    // These fields belong to the map's lock, so they are set here and not after the call below.
    // They therefore keep the requested size even when the terminal refuses it.
    session->cols = cols;
    session->rows = rows;
  }
  if (auto resized = session->resize({cols, rows}); !resized)
    return fail("Failed to resize pty: " + text::with_os_error_number(resized.error()));
  return {};
}

Result<void> ack_pty_output(PtyManager& manager, const std::string& pty_id, std::uint64_t length) {
  auto session = find_session(manager, pty_id);
  if (!session) return fail(kNotFound);
  // The session caps the length at what is outstanding: with 300 units unacknowledged, a length of
  // 500 leaves 0 and does not wrap round.
  session->acknowledge(static_cast<std::size_t>(length));
  return {};
}

Result<void> destroy_pty(PtyManager& manager, const std::string& pty_id) {
  std::shared_ptr<PtySessionData> session;
  {
    std::lock_guard lock(manager.mutex);
    auto it = manager.sessions.find(pty_id);
    if (it == manager.sessions.end()) return fail(kNotFound);
    // Moved out before the erase, so that erasing cannot run the destructor, which closes the
    // session and joins its reader, while the map is locked.
    session = std::move(it->second);
    manager.sessions.erase(it);
  }
  // Called outright because another command may still hold the session, which would put off the
  // destructor. A second destroy_pty finds no entry and fails.
  session->close();
  return {};
}

void register_pty_commands(CommandTable& table) {
  table.task("create_pty", {"appHandle", "ptyManager", "cols", "rows"}, &create_pty);
  table.task("write_to_pty", {"ptyManager", "ptyId", "data"}, &write_to_pty);
  table.task("resize_pty", {"ptyManager", "ptyId", "cols", "rows"}, &resize_pty);
  table.task("ack_pty_output", {"ptyManager", "ptyId", "length"}, &ack_pty_output);
  table.task("destroy_pty", {"ptyManager", "ptyId"}, &destroy_pty);
}

}  // namespace vt::pty
