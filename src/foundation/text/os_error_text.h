// How a command shows an operating-system error: the system's
// message, then its number, "No such file or directory (os error 2)". The
// platform layer hands up the message alone; the number is the one the
// message belongs to. Any other cause (one of our own words, such as a path
// that was not chosen in a dialog) is shown as it is.
//
//   return fail("Failed to write file: " + text::with_os_error_number(written.error()));
#pragma once

#include <string>

namespace vt::text {

std::string with_os_error_number(std::string cause);

}  // namespace vt::text
