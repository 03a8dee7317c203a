// Waiting for the end of a server process without a window: SIGINT (Ctrl+C)
// and SIGTERM (the application stopping its child) are blocked in every
// thread and taken by one waiting call instead of interrupting whatever a
// thread is doing.
#pragma once

namespace vt::platform {

// Blocks SIGINT and SIGTERM in the calling thread and in every thread it
// starts afterwards, and ignores SIGPIPE (a caller that hangs up is an error
// of its own request, not the end of the process). Call first in main.
void block_termination_signals();

// Waits until SIGINT or SIGTERM arrives; answers the signal's number.
int wait_for_termination_signal();

}  // namespace vt::platform
