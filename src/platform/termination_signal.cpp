// Blocking and awaiting the termination signals.
#include "platform/termination_signal.h"

#include <pthread.h>

#include <csignal>

namespace vt::platform {

namespace {

// Blocks SIGINT and SIGTERM and takes them with sigwait, both from this one set, since a signal
// must already be blocked when sigwait waits for it.
sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void block_termination_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int wait_for_termination_signal() {
  const sigset_t set = termination_signals();
  int signal = 0;
  // sigwait returns its error number directly.
  while (sigwait(&set, &signal) != 0) {
  }
  return signal;
}

}  // namespace vt::platform
