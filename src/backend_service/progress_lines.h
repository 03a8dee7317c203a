// The service's progress lines: plain lines on the application's standard
// output or standard error, written whole, whether or not anyone reads them.
#pragma once

#include <cstdio>
#include <string>

namespace vt::backend_service {

inline void print_line(std::FILE* stream, std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace vt::backend_service
