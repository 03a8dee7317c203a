#include "foundation/text/os_error_text.h"

#include <system_error>
#include <unordered_map>

namespace vt::text {

namespace {

// The system's message of every error number below 256 (the numbers Linux
// uses), mapped back to its number; the first number of a message wins.
const std::unordered_map<std::string, int>& numbers_by_message() {
  static const std::unordered_map<std::string, int> table = [] {
    std::unordered_map<std::string, int> messages;
    for (int code = 1; code < 256; ++code) messages.emplace(std::generic_category().message(code), code);
    return messages;
  }();
  return table;
}

}  // namespace

std::string with_os_error_number(std::string cause) {
  const auto& numbers = numbers_by_message();
  if (auto it = numbers.find(cause); it != numbers.end()) cause += " (os error " + std::to_string(it->second) + ")";
  return cause;
}

}  // namespace vt::text
