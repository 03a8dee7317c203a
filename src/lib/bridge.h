// The bridge between the page and the native side, the same for every
// transport: it reads one call of the page ({"id", "cmd", "args"}), routes
// it to the application's command table or to a plugin of the shell, and
// answers through the transport's reply function, exactly once. Events go
// the other way through PageEvents.
//
// Plugin calls are named "plugin:NAME|COMMAND". The capability table decides
// which of them the page may make; the application's own commands are all
// open to it.
#pragma once

#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "foundation/app_handle.h"
#include "foundation/command/dispatcher.h"
#include "lib/app_config.h"
#include "platform/desktop/web_host.h"

namespace vt {

// The shell's plugins, each a command table of its own.
class PluginRegistry {
 public:
  CommandTable& plugin(std::string_view name);
  const CommandTable* find(std::string_view name) const;
  // Every registered command as "plugin|command".
  std::set<std::string, std::less<>> command_names() const;

 private:
  std::map<std::string, CommandTable, std::less<>> plugins_;
};

class Bridge {
 public:
  Bridge(const CommandTable& commands, const PluginRegistry& plugins, const CapabilityTable& capabilities,
         AppHandle app);

  // Handles one call; `reply` is called once, on this thread or a worker's.
  void handle(std::string_view message, platform::ReplyFn reply) const;

 private:
  void route_plugin(std::string_view target, Payload payload, Resolver resolve) const;

  const CommandTable& commands_;
  const PluginRegistry& plugins_;
  const CapabilityTable& capabilities_;
  AppHandle app_;
  mutable std::atomic<bool> first_answer_logged_{false};
};

// The form in which every transport carries an event: {"event": name, "payload": value}.
std::string event_envelope(std::string_view name, std::string_view payload_json);

// The application's event sink: hands each event to the host showing the
// page, once one is attached. Events sent while none is are dropped.
class PageEvents : public EventSink {
 public:
  void attach(platform::WebHost* host);
  void detach() { attach(nullptr); }
  Result<void> emit(std::string_view name, std::string payload_json) override;

 private:
  std::shared_mutex mutex_;
  platform::WebHost* host_ = nullptr;
};

}  // namespace vt
