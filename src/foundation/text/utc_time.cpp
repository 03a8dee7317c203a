/*
 * Floors the moment to whole seconds, also before 1970, and formats it in a 128-byte buffer; text
 * that does not fit comes back empty.
 */
#include "foundation/text/utc_time.h"

#include <ctime>

namespace vt::text {

std::string format_utc(std::chrono::system_clock::time_point when, const char* pattern) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char out[128];
  const std::size_t n = std::strftime(out, sizeof out, pattern, &parts);
  return std::string(out, n);
}

}  // namespace vt::text
