// Start-up and shut-down of the backend process.
#include "backend/app/run_backend.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "backend/app/job_kinds_list.h"
#include "backend/jobs/job_queue.h"
#include "backend/server/backend_server.h"
#include "foundation/log.h"
#include "platform/termination_signal.h"

namespace vt::backend {

// Sets up the process in order: signals blocked, options read, job kinds registered, then the
// queue's workers started and the server bound to its port. A second thread serves HTTP while this
// one sleeps until a termination signal. The result is 2 for a bad command line, 1 when the
// address cannot be bound and 0 after an orderly stop.
int run_backend(int argc, char** argv) {
  platform::block_termination_signals();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> token;
  if (const char* value = std::getenv(std::string(kTokenVariable).c_str())) token = value;
  auto options = parse_server_options(args, std::move(token));
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    return 2;
  }
  log::add_stdout_sink();

  JobKinds kinds;
  register_all_job_kinds(kinds);
  JobQueue queue(options->workers);
  BackendServer server(*options, kinds, queue);
  if (auto bound = server.bind(); !bound) {
    std::fprintf(stderr, "%s\n", bound.error().c_str());
    return 1;
  }
  const std::string host = options->host.find(':') == std::string::npos ? options->host : "[" + options->host + "]";
  std::fputs(fmt::format("Voltaryne backend listening on http://{}:{}\n", host, server.port()).c_str(), stdout);
  // Output to a pipe is buffered, so a parent waiting for this line needs the flush.
  std::fflush(stdout);

  std::thread serving([&] { server.serve(); });
  const int signal = platform::wait_for_termination_signal();
  log::info("voltaryne_backend", "Stopping on signal {}: cancelling running jobs", signal);
  server.stop();
  // Before the connections are waited for: an Excel transfer's request waits
  // for its job, which the queue's stop cancels.
  queue.stop();
  serving.join();
  log::flush();
  return 0;
}

}  // namespace vt::backend
