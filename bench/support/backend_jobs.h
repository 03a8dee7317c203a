// The analysis backend as users run it: the `voltaryne-backend` program of
// this build, started as the application starts it (a loopback address, a
// free port, a token in its environment), jobs posted to its queue over HTTP
// as the application posts them and timed from submission to completion by
// the job's own record (created_at to completed_at), with the program's
// memory read from the system.
//
//   bench::Backend backend;
//   auto job = backend.run("export", "Export NetCDF: n", {{"export_type", "netcdf"}, ...});
//   job.seconds, job.message, job.peak_bytes
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "foundation/json/json.h"
#include "platform/child_process.h"

namespace vt::bench {

struct FinishedJob {
  double seconds = 0;        // submission to completion, by the job's record
  std::string message;       // the job's closing message
  std::uint64_t peak_bytes = 0;   // the program's peak resident memory during the job
  std::uint64_t start_bytes = 0;  // its resident memory when the job was posted
};

class Backend {
 public:
  // Starts the program; throws when it does not say where it listens.
  Backend();
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // Posts the job and waits for it; throws when it fails.
  FinishedJob run(const std::string& job_type, const std::string& name, const json::Json& metadata);

 private:
  platform::ChildProcess child_;
  std::uint16_t port_ = 0;
  std::string token_;
  std::thread drain_;  // reads the program's log so that its pipe never fills
};

// The peak resident memory of a process since the last reset, and the reset
// (Linux: /proc/PID/status VmHWM, /proc/PID/clear_refs).
std::uint64_t resident_bytes(int pid);
std::uint64_t peak_resident_bytes(int pid);
void reset_peak_resident(int pid);

}  // namespace vt::bench
