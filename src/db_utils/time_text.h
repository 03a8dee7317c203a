// Times as the network database stores them: text "%Y-%m-%d %H:%M:%S" read as
// UTC, with no zone, fraction or anything else around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace vt::db {

using DbTime = std::chrono::sys_seconds;

// Parses the whole text; the error is the reason ("input contains invalid
// characters", "premature end of input", "trailing input", "input is out of
// range").
Result<DbTime> parse_db_time(std::string_view text);

// Appends the time in the stored form.
void append_db_time(std::string& out, DbTime time);
std::string format_db_time(DbTime time);

// The length of one period in seconds from a network's time_interval, an
// ISO 8601 duration of whole days, hours or minutes ("P1D", "PT1H",
// "PT30M"). Fails with "Unsupported duration format: {}", "Unsupported time
// duration format: {}", "Invalid {hours} in duration: {reason}" or "Time
// step must be positive: {}".
Result<std::int64_t> parse_time_step(std::string_view interval);

}  // namespace vt::db
