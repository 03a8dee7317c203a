// The application configuration compiled into the executable: identity and
// version, the one window, the capability table that says which plugin
// commands the page may call, and the page's content-security policy. Nothing
// here is read from disk or changes while the application runs.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace vt {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Voltaryne";
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 600;
  bool resizable = true;
};

// Which plugin commands the page of the main window may call, as
// "plugin|command". The application's own commands are not listed: every
// registered command may be called.
class CapabilityTable {
 public:
  explicit CapabilityTable(std::set<std::string, std::less<>> granted) : granted_(std::move(granted)) {}
  bool allows(std::string_view plugin, std::string_view command) const;
  const std::set<std::string, std::less<>>& granted() const { return granted_; }

 private:
  std::set<std::string, std::less<>> granted_;
};

// Where updates come from: build settings, the CMake cache variables
// VOLTARYNE_UPDATE_ENDPOINT (the release manifest's https address) and
// VOLTARYNE_UPDATE_PUBLIC_KEY (the minisign public key of the packages). A
// build made with VOLTARYNE_UPDATER_TEST_OVERRIDE (the default where the
// tests are built) takes both from the environment variables of the same
// names when VOLTARYNE_UPDATE_ENDPOINT is set there, and then reaches only
// the loopback interface: the test servers.
struct UpdaterConfig {
  std::string endpoint;  // empty: no update channel
  std::string public_key;
  bool loopback_only = false;
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  WindowConfig window;
  CapabilityTable capabilities;
  UpdaterConfig updater;
  // Sent with every page response of both transports.
  std::string content_security_policy;
};

// The compiled-in configuration (built once, on first use).
const AppConfig& generated_context();

// The map view's tile service: with the user's key the map reads its
// styles, tiles, glyphs and sprites from this origin (its workers too).
inline constexpr std::string_view kMapServiceOrigin = "https://api.maptiler.com";

// The page's policy: scripts and styles only from the page's own origin,
// connections to its own origin and to loopback HTTP (the analysis backend,
// the notebook server), and connections and images from the outside
// services listed in `external_origins`.
std::string content_security_policy(std::initializer_list<std::string_view> external_origins);

}  // namespace vt
