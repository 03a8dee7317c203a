// Progress lines printed to the application's standard output, and failure
// lines to its standard error: one line each, written whole and flushed at
// once so that lines of different threads never mix. These are for whoever
// watches the process; the log is log.h.
#pragma once

#include <string_view>

namespace vt::console {

void print_out(std::string_view line);
void print_err(std::string_view line);

}  // namespace vt::console
