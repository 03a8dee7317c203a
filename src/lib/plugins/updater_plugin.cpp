/*
 * Takes a release from the manifest to the installed executables in three steps tied together by a
 * rid. check stores an offer under a new rid, download fetches and verifies that offer's package
 * and keeps it in memory, and install takes the kept package and writes it out, so the steps must
 * run in this order. work_mutex_ is held through a whole download or install, while mutex_ is held
 * only briefly around the shared maps, so a check need not wait for a running download. The
 * commands registered at the end pass calls on to one shared Updater.
 */
#include "lib/plugins/updater_plugin.h"

#include <sys/socket.h>

#include <arpa/inet.h>

#include <chrono>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "foundation/app_handle.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/record.h"
#include "foundation/log.h"
#include "lib/app_config.h"
#include "platform/child_process.h"
#include "platform/file_writes.h"
#include "platform/http_client.h"
#include "platform/minisign.h"

namespace vt {

VT_RECORD(UpdateHandle, rid, version, current_version, date, body)
VT_RECORD(InstallReport, version, folder, replaced, restart_required)
VT_RECORD(DownloadEvent, rid, event, chunk_length)

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDownloadEvent = "updater://download";
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr int kMaxRedirects = 5;

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr v4{};
  const std::string text(host);
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// The request for `url` under the channel's rules, or why the address is not allowed.
Result<platform::HttpRequest> channel_request(const UpdaterSettings& settings, const std::string& url) {
  auto parts = platform::parse_url(url);
  if (!parts) return fail(parts.error().to_string());
  platform::HttpRequest request;
  request.url = url;
  request.max_redirects = kMaxRedirects;
  if (settings.loopback_only) {
    if (!is_loopback_host(parts->host)) return fail("only the loopback interface is reached by this build's test channel");
    request.schemes = {"http", "https"};
    // A loopback address is not a public one, so the other branch's PublicOnly rule cannot be used
    // here; the host check above does the limiting.
    request.peers = platform::PeerRule::Any;
  } else {
    if (parts->scheme != "https") return fail("updates are fetched over https only");
    request.schemes = {"https"};
    request.peers = platform::PeerRule::PublicOnly;
  }
  return request;
}

// The body of a success, or the failure in words.
Result<std::string> fetch(const platform::HttpRequest& request) {
  auto answer = platform::http_send(request);
  if (!answer) return fail(answer.error().to_string());
  // A success status is not enough: the body is handed on only when it has no error of its own.
  if (answer->body_error) return fail(answer->body_error->to_string());
  if (!answer->success()) return fail("the server answered " + platform::status_with_reason(answer->status));
  return std::move(answer->body);
}

}  // namespace

// Returns a copy, so a long download can work with the offer without holding mutex_. It locks
// mutex_ itself and must not be called with that mutex held.
Result<ReleaseOffer> Updater::offer(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(rid);
  if (it == offers_.end()) return fail(fmt::format("No update with id {}: check for updates again", rid));
  return it->second;
}

Result<std::optional<UpdateHandle>> Updater::check() {
  if (settings_.endpoint.empty()) {
    log::info(log::kApp, "No update endpoint is configured in this build: there are no updates to check for");
    return std::optional<UpdateHandle>{};
  }
  auto request = channel_request(settings_, settings_.endpoint);
  if (!request) return fail("The update endpoint is not allowed: " + request.error());
  request->headers = {{"Accept", "application/json"}};
  request->timeout = 30s;
  request->max_body_bytes = kMaxManifestBytes;
  auto manifest = fetch(*request);
  if (!manifest) return fail("Could not read the release manifest: " + manifest.error());
  auto offered = TRY(read_release_manifest(*manifest, settings_.current_version, release_target()));
  if (!offered) return std::optional<UpdateHandle>{};
  // The request built here is dropped; only its verdict counts. An offer whose address download
  // would refuse gets no rid and never reaches the page.
  if (auto download = channel_request(settings_, offered->url); !download)
    return fail("The release manifest's download address is not allowed: " + download.error());

  // Locked only after the network work, so a slow server does not hold up other users of the maps.
  std::lock_guard lock(mutex_);
  // Each successful offer gets a new rid, even for a release already offered: 1, then 2. Earlier
  // offers stay usable until they are installed.
  const std::uint32_t rid = next_rid_++;
  // Copies from the offer, so it has to come before the move into the map.
  UpdateHandle handle{rid, offered->version, settings_.current_version, offered->pub_date, offered->notes};
  offers_.emplace(rid, std::move(*offered));
  return std::optional<UpdateHandle>(std::move(handle));
}

Result<void> Updater::download(std::uint32_t rid, const std::function<void(const DownloadEvent&)>& on_event) {
  // Held to the end of the download. Where both mutexes are needed, work_mutex_ is taken first;
  // the reverse order could deadlock.
  std::lock_guard work(work_mutex_);
  const ReleaseOffer offered = TRY(offer(rid));
  // Checked first: a build without a valid key downloads nothing.
  auto key = platform::MinisignPublicKey::parse(settings_.public_key);
  if (!key) return fail("The updater's public key is not valid: " + key.error());
  auto request = TRY(channel_request(settings_, offered.url));
  request.timeout = 30min;
  request.connect_timeout = 15s;
  request.max_body_bytes = settings_.max_package_bytes;
  // Bytes received but not yet reported. With pieces of 100000 bytes the count goes 100000,
  // 200000, 300000; the third passes 262144, so one event reports 300000 and the count returns to
  // 0.
  std::size_t unreported = 0;
  request.on_body_piece = [&](std::size_t n) {
    unreported += n;
    if (unreported < kProgressPieceBytes) return;
    on_event(DownloadEvent{rid, "Progress", unreported});
    unreported = 0;
  };

  // Sent after the key and address checks, so a call that fails on those emits no events.
  on_event(DownloadEvent{rid, "Started", std::nullopt});
  auto body = fetch(request);
  if (!body) return fail("Could not download the update: " + body.error());
  // Reports the remainder below the threshold, so that the Progress lengths add up to all bytes
  // counted.
  if (unreported > 0) on_event(DownloadEvent{rid, "Progress", unreported});
  // Means only that the transfer is over. The signature and contents are still unchecked, so
  // success shows in the command's result, not in this event.
  on_event(DownloadEvent{rid, "Finished", std::nullopt});

  // A view into body, which must stay alive and unchanged until the package has been read.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body->data()), body->size());
  // Must come before unpacking, so that the archive reader only ever gets bytes the configured key
  // has signed.
  if (auto verified = platform::verify_minisign(*key, bytes, offered.signature); !verified) {
    log::warn(log::kApp, "Update {} refused: its signature does not verify ({})", offered.version, verified.error());
    return fail(fmt::format("The signature of update {} does not verify ({}); it was not installed",
                            offered.version, verified.error()));
  }
  // The same limit serves twice: for the compressed download above and for each unpacked
  // executable here.
  auto package = read_update_package(bytes, settings_.max_package_bytes);
  if (!package) return fail("The update package is not valid: " + package.error());
  // Compares text, not version order: "0.2.3" and "0.2.3+1" rank as equal versions but do not
  // match here.
  if (package->version != offered.version)
    return fail(fmt::format("The update package holds version {}, not the offered {}", package->version,
                            offered.version));
  std::lock_guard lock(mutex_);
  // Downloading the same rid again replaces the package kept before.
  downloaded_.insert_or_assign(rid, std::move(*package));
  return {};
}

Result<InstallReport> Updater::install(std::uint32_t rid) {
  std::lock_guard work(work_mutex_);
  std::optional<UpdatePackage> package;
  {
    std::lock_guard lock(mutex_);
    auto it = downloaded_.find(rid);
    if (it == downloaded_.end())
      return fail(fmt::format("Update {} has not been downloaded: download it first", rid));
    package = std::move(it->second);
    // The rid is spent from here on, even if a later step fails: another attempt needs a new check
    // and download.
    downloaded_.erase(it);
    offers_.erase(rid);
  }
  if (settings_.install_folder.empty())
    return fail("Could not install the update: the application's folder is not known");
  const std::string folder = settings_.install_folder.string();

  std::vector<platform::FileReplacement> files;
  // The list of replaced files starts empty and is filled before the write, but the report is
  // returned only if the write succeeds.
  InstallReport report{package->version, folder, {}, true};
  for (const PackagedFile& file : package->files) {
    // Mode 0755 makes the new file executable for everyone and writable only by its owner.
    files.push_back({settings_.install_folder / file.name, file.bytes, 0755});
    report.replaced.push_back(file.name);
  }
  if (auto written = platform::replace_files(files); !written)
    return fail(fmt::format("Could not install the update into {}: {}", folder, written.error()));
  log::info(log::kApp, "Update {} installed into {}; it runs from the next start", report.version, folder);
  return report;
}

// max_package_bytes is not taken from the configuration and keeps its default of 512 MiB.
UpdaterSettings updater_settings_for(const AppConfig& config) {
  UpdaterSettings settings;
  settings.endpoint = config.updater.endpoint;
  settings.public_key = config.updater.public_key;
  settings.loopback_only = config.updater.loopback_only;
  settings.current_version = std::string(config.version);
  if (auto exe = platform::current_executable(); exe && exe->has_parent_path())
    settings.install_folder = exe->parent_path();
  return settings;
}

void register_updater_plugin(CommandTable& table, std::shared_ptr<Updater> updater) {
  auto sender = [](const AppHandle& app) {
    // The callback keeps its own copy of app. The result of emit is dropped on purpose: a lost
    // progress event must not stop a download.
    return [app](const DownloadEvent& event) { (void)app.emit(kDownloadEvent, event); };
  };
  // Each command holds a share of the updater, which keeps it alive as long as the commands exist.
  table.task("check", {}, [updater] { return updater->check(); });
  table.task("download", {"rid", "appHandle"}, [updater, sender](std::uint32_t rid, const AppHandle& app) {
    return updater->download(rid, sender(app));
  });
  table.task("install", {"rid"}, [updater](std::uint32_t rid) { return updater->install(rid); });
  table.task("download_and_install", {"rid", "appHandle"},
             [updater, sender](std::uint32_t rid, const AppHandle& app) -> Result<InstallReport> {
               // A failed download returns here, so install never runs after it. Each step locks
               // work_mutex_ itself; holding it around both would deadlock, as std::mutex cannot
               // be locked twice by one thread.
               TRY(updater->download(rid, sender(app)));
               return updater->install(rid);
             });
}

}  // namespace vt
