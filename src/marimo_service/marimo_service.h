// The managed state of the notebook server: the server process and the
// server information, each behind its own mutex, and a start lock that makes
// starts run one after another. Both slots are empty until a server is
// started; the shell registers one instance at start-up and stops it when
// the window closes.
//
// The server is marimo, found on the user's machine (marimo_executable.h),
// started in its "edit" mode on 127.0.0.1 with a token made for this launch:
// only whoever holds the URL with the token can use it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::marimo_service {

// The ports the server may take, the first free one in order.
inline constexpr std::uint16_t kFirstPort = 2718;
inline constexpr std::uint16_t kLastPort = 2817;

class MarimoProcess;

struct MarimoService {
  static constexpr bool kManagedState = true;

  MarimoService();
  ~MarimoService();

  // The ports the server may take (a test gives a range of its own).
  std::uint16_t first_port = kFirstPort;
  std::uint16_t last_port = kLastPort;

  std::mutex start_mutex;
  std::mutex process_mutex;
  std::unique_ptr<MarimoProcess> process;
  std::mutex info_mutex;
  std::optional<MarimoServerStatus> info;
};

std::shared_ptr<MarimoService> marimo_service_new();

// "notebooks" in the application data folder, created with any missing parents.
Result<std::filesystem::path> notebooks_folder();

// Starts the server unless one is running, and answers its URL (with the
// token). Waits until the server listens, or has ended, or for at most
// `ready_timeout`; a server still starting then is answered as it is.
Result<std::string> marimo_service_start(MarimoService& service,
                                         std::chrono::milliseconds ready_timeout = std::chrono::seconds(30));

// The recorded server, or none. A server that has ended by itself is reaped
// and forgotten; one that was starting and now listens is marked running.
Result<std::optional<MarimoServerStatus>> marimo_service_server_info(MarimoService& service);

// Ends the server process (its whole process group), if there is one, waits
// for it and forgets the server information.
Result<void> marimo_service_stop(MarimoService& service);

}  // namespace vt::marimo_service
