#include "lib/app_config.h"

#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

#include "lib/app_identity.h"

namespace vt {

namespace {

constexpr std::string_view kVersion = "0.2.2";

// Outside services the page reaches directly: the map's tile service. It is
// admitted whether or not a key is stored, so that a key given while the
// application runs counts at once; without a key the map sends it nothing.
constexpr std::initializer_list<std::string_view> kExternalOrigins = {kMapServiceOrigin};

// Exactly the plugin commands that exist, each granted on purpose: a new
// plugin command is refused until it is added here (a test compares this
// list with the registered plugins). The file-system plugin renames and
// removes inside the user's folders only; the shell plugin opens http(s)
// addresses in the browser and runs nothing.
std::set<std::string, std::less<>> granted_plugin_commands() {
  std::set<std::string, std::less<>> granted;
  auto grant = [&](std::string_view plugin, std::initializer_list<std::string_view> commands) {
    for (auto c : commands) granted.insert(fmt::format("{}|{}", plugin, c));
  };
  grant("app", {"name", "version", "identifier"});
  grant("event", {"emit"});
  grant("window", {"set_theme"});
  grant("dialog", {"ask", "confirm", "message", "open", "save"});
  grant("fs", {"remove", "rename"});
  grant("process", {"exit", "restart"});
  grant("shell", {"open"});
  grant("updater", {"check", "download", "install", "download_and_install"});
  return granted;
}

#ifndef VOLTARYNE_UPDATE_ENDPOINT
#define VOLTARYNE_UPDATE_ENDPOINT ""
#endif
#ifndef VOLTARYNE_UPDATE_PUBLIC_KEY
#define VOLTARYNE_UPDATE_PUBLIC_KEY ""
#endif

UpdaterConfig updater_config() {
  UpdaterConfig config{VOLTARYNE_UPDATE_ENDPOINT, VOLTARYNE_UPDATE_PUBLIC_KEY, false};
#ifdef VOLTARYNE_UPDATER_TEST_OVERRIDE
  if (const char* endpoint = std::getenv("VOLTARYNE_UPDATE_ENDPOINT"); endpoint != nullptr && *endpoint != '\0') {
    const char* key = std::getenv("VOLTARYNE_UPDATE_PUBLIC_KEY");
    config = UpdaterConfig{endpoint, key != nullptr ? key : "", true};
  }
#endif
  return config;
}

}  // namespace

bool CapabilityTable::allows(std::string_view plugin, std::string_view command) const {
  return granted_.contains(fmt::format("{}|{}", plugin, command));
}

std::string content_security_policy(std::initializer_list<std::string_view> external_origins) {
  std::string external;
  for (auto origin : external_origins) fmt::format_to(std::back_inserter(external), " {}", origin);
  constexpr std::string_view kLoopback = "http://127.0.0.1:* http://localhost:*";
  constexpr std::string_view kLoopbackSockets = "ws://127.0.0.1:* ws://localhost:*";
  return fmt::format(
      "default-src 'self'; "
      "script-src 'self'; "
      "style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: {0}{2}; "
      "font-src 'self' data:; "
      "connect-src 'self' {0} {1}{2}; "
      "frame-src 'self' {0}; "
      "worker-src 'self' blob:; "
      "object-src 'none'; "
      "base-uri 'self'; "
      "form-action 'self'; "
      "frame-ancestors 'none'",
      kLoopback, kLoopbackSockets, external);
}

const AppConfig& generated_context() {
  static const AppConfig config{
      .product_name = kProductName,
      .version = kVersion,
      .identifier = kAppIdentifier,
      .window = WindowConfig{},
      .capabilities = CapabilityTable(granted_plugin_commands()),
      .updater = updater_config(),
      .content_security_policy = content_security_policy(kExternalOrigins),
  };
  return config;
}

}  // namespace vt
