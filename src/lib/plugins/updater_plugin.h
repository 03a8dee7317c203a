// Updates of the application, as the page's update banner uses them:
// "check" reads the release manifest at the configured endpoint and answers
// the newer release (or null), "download" fetches its package and checks the
// package's minisign signature against the configured public key,
// "install" writes the package's executables over the application's own,
// and "download_and_install" does both. Nothing unverified is ever kept:
// the download stays in memory until its signature has verified, and is
// dropped at once when it does not.
//
// Install replaces exactly `voltaryne` and `voltaryne-backend` in the folder
// of the running executable (as it was at start-up): each new file is
// written and flushed beside its target under a temporary name, and only
// when both are complete are they renamed over the old ones (the backend
// first). The running processes keep their old files open, so nothing
// changes for them; a restart of the application (which starts the backend
// anew) runs the new version.
//
// Progress reaches the page as "updater://download" events:
//   {"rid": 1, "event": "Started"}
//   {"rid": 1, "event": "Progress", "chunk_length": 262144}   (many)
//   {"rid": 1, "event": "Finished"}
//
// Addresses: a shipped build reaches only https addresses of public hosts
// (redirects followed, at most 5, also https only). A build with the test
// override reaches http or https on the loopback interface only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/command/command_table_fwd.h"
#include "foundation/result.h"
#include "lib/app_config.h"
#include "lib/plugins/update_manifest.h"
#include "lib/plugins/update_package.h"

namespace vt {

struct UpdaterSettings {
  // The release manifest's address; empty: this build has no update channel,
  // and every check answers that there is no update.
  std::string endpoint;
  // The minisign public key that signs every package (see platform/minisign.h).
  std::string public_key;
  std::string current_version;
  // Where the executables are replaced: the running executable's folder.
  // Empty when it could not be found; installing then fails.
  std::filesystem::path install_folder;
  // A test server on the loopback interface instead of public https hosts.
  bool loopback_only = false;
  std::size_t max_package_bytes = std::size_t{512} << 20;
};

// What check answers to the page: the update's handle.
struct UpdateHandle {
  std::uint32_t rid = 0;
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
};

struct InstallReport {
  std::string version;
  std::string folder;
  std::vector<std::string> replaced;  // in the order they were replaced
  // Always true: the running application and backend keep their old files
  // until the application is restarted.
  bool restart_required = true;
};

struct DownloadEvent {
  std::uint32_t rid = 0;
  std::string event;  // "Started", "Progress" or "Finished"
  std::optional<std::uint64_t> chunk_length;
};

// Progress is reported in pieces of at least this many bytes (the last may be smaller).
inline constexpr std::size_t kProgressPieceBytes = 256 * 1024;

class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  Result<std::optional<UpdateHandle>> check();
  Result<void> download(std::uint32_t rid, const std::function<void(const DownloadEvent&)>& on_event);
  Result<InstallReport> install(std::uint32_t rid);

 private:
  Result<ReleaseOffer> offer(std::uint32_t rid) const;

  const UpdaterSettings settings_;
  mutable std::mutex mutex_;  // guards the maps and next_rid_
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, ReleaseOffer> offers_;
  std::map<std::uint32_t, UpdatePackage> downloaded_;
  // One download or install at a time.
  std::mutex work_mutex_;
};

// The settings of the configuration (lib/app_config.h) with the running
// executable's folder.
UpdaterSettings updater_settings_for(const AppConfig& config);

// "check", "download" {rid}, "install" {rid}, "download_and_install" {rid}.
void register_updater_plugin(CommandTable& table, std::shared_ptr<Updater> updater);

}  // namespace vt
