// Times as the network database stores them: text "%Y-%m-%d %H:%M:%S" read as
// UTC, with no zone, fraction or anything else around it.
#pragma once

#include <chrono>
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

}  // namespace vt::db
