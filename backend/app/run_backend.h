// The backend process: reads its command line, serves the HTTP interface and
// runs jobs until SIGINT or SIGTERM, then cancels what runs and ends.
//
// Its first line on standard output is "Voltaryne backend listening on
// http://HOST:PORT" (with the port actually taken, for --port 0); log lines
// follow on standard output, which the application forwards to its page.
#pragma once

namespace vt::backend {

int run_backend(int argc, char** argv);

}  // namespace vt::backend
