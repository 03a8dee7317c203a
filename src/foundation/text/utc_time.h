// A moment written in UTC with a strftime pattern, whatever the local time
// zone: "%Y%m%d_%H%M%S" gives 20250804_153012.
#pragma once

#include <chrono>
#include <string>

namespace vt::text {

std::string format_utc(std::chrono::system_clock::time_point when, const char* pattern);

}  // namespace vt::text
