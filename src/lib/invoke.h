// `voltaryne invoke NAME [ARGS_JSON]`: calls one command through the same
// dispatcher and argument rules as the page, for tests, scripts and benchmarks.
//
// Standard output gets exactly one line: the answer as JSON (the result, or
// the error text as a JSON string). Events go to standard error as
// "event NAME PAYLOAD_JSON" lines, and so do log records. Exit status: 0 for
// a success, 1 for an error answer, 2 for a usage error.
#pragma once

namespace vt {

int run_invoke(int argc, char** argv);

}  // namespace vt
