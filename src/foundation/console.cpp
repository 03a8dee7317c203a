/*
 * Both printers pass through one helper that joins text and newline in a single buffer, so one
 * fwrite call carries both.
 */
#include "foundation/console.h"

#include <cstdio>
#include <string>

namespace vt::console {

namespace {

void print(std::FILE* stream, std::string_view line) {
  std::string whole(line);
  whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), stream);
  std::fflush(stream);
}

}  // namespace

void print_out(std::string_view line) { print(stdout, line); }
void print_err(std::string_view line) { print(stderr, line); }

}  // namespace vt::console
