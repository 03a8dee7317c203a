// The managed state of the notebook server: the server process and the
// server information, each behind its own mutex. Both are empty until a
// server is started; the shell registers one instance at start-up and stops
// it when the window closes.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "foundation/records/network_records.h"
#include "foundation/result.h"

namespace vt::marimo_service {

// A running notebook server process; ending it is the process's own business.
class MarimoProcess {
 public:
  virtual ~MarimoProcess() = default;
  // Kills the process and waits for it to end.
  virtual Result<void> kill_and_wait() = 0;
};

struct MarimoService {
  static constexpr bool kManagedState = true;

  std::mutex process_mutex;
  std::unique_ptr<MarimoProcess> process;
  std::mutex info_mutex;
  std::optional<MarimoServerStatus> info;
};

std::shared_ptr<MarimoService> marimo_service_new();

// Kills the server process, if there is one, and forgets the server information.
Result<void> marimo_service_stop(MarimoService& service);

}  // namespace vt::marimo_service
