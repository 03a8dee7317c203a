/*
 * Starts the backend program as a child process, learns its port from its standard output, then
 * submits jobs over loopback HTTP and polls each one until it ends. The constructor reads the pipe
 * itself until the port is known, then hands it to a thread that discards the rest. Memory figures
 * come from /proc under the child's pid, so they cover the backend and not the benchmark.
 */
#include "support/backend_jobs.h"

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>

namespace vt::bench {

namespace {

// For "VmRSS:   1234 kB", stoull skips the blanks and stops at the unit, giving 1234. A missing
// process or field gives 0.
std::uint64_t status_kib(int pid, const std::string& field) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1));
  return 0;
}

}  // namespace

std::uint64_t resident_bytes(int pid) { return status_kib(pid, "VmRSS") * 1024; }
std::uint64_t peak_resident_bytes(int pid) { return status_kib(pid, "VmHWM") * 1024; }
void reset_peak_resident(int pid) {
  // Writing 5 sets VmHWM back to the current resident size. The temporary stream flushes and
  // closes at the end of the statement, so the reset is done on return.
  std::ofstream(fmt::format("/proc/{}/clear_refs", pid)) << "5";
}

Backend::Backend() : child_([] {
    platform::ChildOptions options;
    // Port 0 lets the system pick a free port, hence the need to read it back below.
    options.argv = {VOLTARYNE_BACKEND_BINARY, "--host", "127.0.0.1", "--port", "0"};
    options.stdout_pipe = true;
    options.environment = {{"VOLTARYNE_BACKEND_TOKEN", "bench-token"}};
    auto child = platform::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("cannot start " + std::string(VOLTARYNE_BACKEND_BINARY) + ": " + child.error());
    return std::move(*child);
  }()),
  token_("bench-token") {
  // The first line says where it listens; the rest is its log.
  std::string output;
  static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
  std::smatch match;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  // The match points into output, so output must not change between a successful search and the
  // use of match[1].
  while (!std::regex_search(output, match, listening)) {
    if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the backend did not listen: " + output);
    const ssize_t n = ::read(child_.stdout_fd(), buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("the backend ended: " + output);
    output.append(buffer, static_cast<std::size_t>(n));
  }
  port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
  // Captures the descriptor by value; the loop ends when read reports end of file or an error.
  drain_ = std::thread([fd = child_.stdout_fd()] {
    char sink[4096];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
  });
}

Backend::~Backend() {
  // Terminating comes before joining: the drain thread leaves its read once the child's end of the
  // pipe closes.
  child_.terminate();
  if (drain_.joinable()) drain_.join();
}

FinishedJob Backend::run(const std::string& job_type, const std::string& name, const json::Json& metadata) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(600, 0);
  const httplib::Headers headers = {{"X-Voltaryne-Token", token_}};
  FinishedJob out;
  const int pid = child_.pid();
  out.start_bytes = resident_bytes(pid);
  // Reset before posting, so that earlier jobs' peaks don't count towards this one.
  reset_peak_resident(pid);
  const json::Json body = {{"job_type", job_type}, {"name", name}, {"metadata", metadata}};
  auto posted = client.Post("/api/jobs", headers, body.dump(), "application/json");
  if (!posted || posted->status != 201)
    throw std::runtime_error("the backend refused the job: " + (posted ? posted->body : std::string("no answer")));
  const std::string id = json::Json::parse(posted->body).at("job_id").get<std::string>();
  for (;;) {
    // The polling interval delays the return but not the measured time, which comes from the job's
    // own record.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto got = client.Get(("/api/jobs/" + id).c_str(), headers);
    if (!got || got->status != 200) throw std::runtime_error("the job list did not answer");
    const json::Json job = json::Json::parse(got->body);
    const std::string status = job.at("status").get<std::string>();
    if (status == "pending" || status == "running") continue;
    // Read as soon as the job has left the pending and running states, before a failure can throw.
    out.peak_bytes = peak_resident_bytes(pid);
    if (status != "completed") throw std::runtime_error(fmt::format("{} {}: {}", job_type, status, job.dump()));
    // Includes time spent queued: created at 100.0 and completed at 102.5 gives 2.5 seconds.
    out.seconds = job.at("completed_at").get<double>() - job.at("created_at").get<double>();
    if (job.contains("message") && job.at("message").is_string()) out.message = job.at("message").get<std::string>();
    return out;
  }
}

}  // namespace vt::bench
