// A process's memory as Linux counts it (/proc/PID/status), for the tests
// that hold a reader to the memory a file of its size may take: the peak
// resident memory (VmHWM) of this process over a call, or of a child.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/sanitizers.h"

namespace vt::test {

inline constexpr std::uint64_t kMiB = 1 << 20;

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MiB
// and every block carries red zones, so a peak there says little of the
// program's own: the bounds on whole jobs hold in the plain build.
#if defined(VT_ADDRESS_SANITIZER)
inline constexpr bool kJobPeaksAreMeasured = false;
#else
inline constexpr bool kJobPeaksAreMeasured = true;
#endif

// One field of a process's status ("VmHWM", "VmRSS"), as written there.
inline std::string status_field(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return line.substr(key.size() + 1);
  return {};
}

// A field of a process's status that counts kilobytes, in bytes.
inline std::uint64_t status_bytes(pid_t pid, const std::string& key) {
  const std::string kib = status_field(pid, key);
  return kib.empty() ? 0 : std::stoull(kib) * 1024;
}

// A process's peak resident memory (VmHWM), in bytes.
inline std::uint64_t peak_resident_bytes(pid_t pid) { return status_bytes(pid, "VmHWM"); }

// How far this process's peak resident memory rose above the memory in use
// before `f` ran.
template <class F>
std::uint64_t peak_growth_bytes(F&& f) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is resident now
  const std::uint64_t before = status_bytes(::getpid(), "VmRSS");
  f();
  const std::uint64_t peak = peak_resident_bytes(::getpid());
  const std::uint64_t growth = peak > before ? peak - before : 0;
  std::printf("peak memory: %.1f MiB above the %.1f MiB in use before\n", static_cast<double>(growth) / kMiB,
              static_cast<double>(before) / kMiB);
  return growth;
}

}  // namespace vt::test
