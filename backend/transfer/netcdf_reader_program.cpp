// The reader program: the NetCDF library's reads of a user's file run in a
// process of their own, bounded in memory and processor time, and the
// backend turns its answer, or its end, into the tables or an error.
#include "backend/transfer/netcdf_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/transfer/netcdf_file_check.h"
#include "backend/transfer/network_tables_bytes.h"
#include "backend/transfer/transfer_limits.h"
#include "foundation/sanitizers.h"
#include "platform/child_process.h"
#include "platform/descriptors.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

// Runs the reader program on the file ("read" or "probe") and hands back
// what it wrote: a first byte telling what follows, then the answer.
Result<std::string> run_reader(std::string_view mode, const fs::path& path) {
  const fs::path self = TRY(platform::current_executable().map_error([](std::string e) {
    return fmt::format("Cannot find the NetCDF reader: {}", e);
  }));
  platform::ChildOptions options;
  options.argv = {(self.parent_path() / kNetcdfReaderProgram).string(), std::string(mode), path.string()};
  options.stdout_pipe = true;
  options.own_process_group = false;
  // A fresh process touches every page of what it reads for the first time:
  // the C library's allocator asks for huge pages where the system gives them
  // on request, which takes the read of a large file from about 0.5 s to 0.15 s.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  options.environment = {
      {"GLIBC_TUNABLES", (tunables && *tunables ? std::string(tunables) + ":" : std::string()) + "glibc.malloc.hugetlb=1"}};
  auto child = TRY(platform::ChildProcess::spawn(options).map_error([&](std::string e) {
    return fmt::format("Cannot start the NetCDF reader {}: {}", options.argv[0], e);
  }));
  // The answer is about as large as the file (tens of megabytes for a year of
  // hourly series): room for it at once spares copying it at every doubling,
  // which took as long as the read itself.
  const auto file_bytes = platform::file_size(path);
  const std::size_t expected = file_bytes ? std::min<std::uint64_t>(*file_bytes + (1 << 20), 256ull << 20) : 0;
  auto output = platform::read_all(child.stdout_fd(), expected);
  const platform::ExitStatus status = child.wait().value_or(platform::ExitStatus{});
  if (status.signal)
    return fail(fmt::format("{} cannot be read as NetCDF: the NetCDF library failed on it (signal {}, {}); the file "
                            "is damaged or was not written as NetCDF",
                            path.string(), *status.signal, strsignal(*status.signal)));
  if (status.code != 0)
    return fail(fmt::format("{} cannot be read as NetCDF: the NetCDF library failed on it (exit status {}); the file "
                            "is damaged or was not written as NetCDF",
                            path.string(), status.code.value_or(-1)));
  if (!output) return fail(fmt::format("Cannot read the NetCDF reader's answer: {}", output.error()));
  if (output->empty()) return fail(fmt::format("The NetCDF reader gave no answer on {}", path.string()));
  return std::move(*output);
}

// Bounds the reader program: its memory to what the read of a file this size
// may take (see check_declared_sizes), the copy of the tables in the answer,
// and room for the libraries; its processor time to ten minutes, far beyond
// what reading the largest file takes. The HDF5 library allocates by the
// lengths a file's variable-length texts declare, and loops over the
// structures it finds: past a bound such an allocation fails, and the read
// with it, and a loop ends with the program, instead of taking the machine's
// memory or holding the import for good. (The memory not under
// AddressSanitizer, whose shadow takes more address space than any bound: the
// reader program bounds each allocation instead.)
void limit_reader(const fs::path& path) {
  const rlimit cpu{600, 600};
  ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef VT_ADDRESS_SANITIZER
  const auto file_bytes = platform::file_size(path);
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (!file_bytes || pages <= 0) return;
  const std::uint64_t now = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t bound = now + 3 * read_memory_budget(*file_bytes) + (512ull << 20);
  const rlimit memory{bound, bound};
  ::setrlimit(RLIMIT_AS, &memory);
#else
  (void)path;
#endif
}

}  // namespace

Result<db::NetworkTables> read_netcdf_file(const fs::path& path) {
  // Cheap checks here, so that most errors need no second process.
  TRY(check_netcdf_file(path));
  const std::string answer = TRY(run_reader("read", path));
  const std::string_view rest = std::string_view(answer).substr(1);
  if (answer[0] == 'E') return fail(std::string(rest));
  if (answer[0] != 'T') return fail(fmt::format("The NetCDF reader gave an unknown answer on {}", path.string()));
  return network_tables_from_bytes(rest).map_error([&](std::string e) {
    return fmt::format("The NetCDF reader's answer on {} cannot be read: {}", path.string(), e);
  });
}

bool is_network_netcdf_file(const fs::path& path) {
  if (!check_netcdf_file(path)) return false;
  auto answer = run_reader("probe", path);
  return answer && *answer == "Y";
}

int netcdf_reader_main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "read" && mode != "probe") {
    std::fprintf(stderr, "usage: %s read|probe FILE\n", argc > 0 ? argv[0] : kNetcdfReaderProgram);
    return 2;
  }
  limit_reader(argv[2]);
  std::string answer;
  if (mode == "probe") {
    answer = is_network_netcdf_file_here(argv[2]) ? "Y" : "N";
  } else if (auto tables = read_netcdf_file_here(argv[2])) {
    answer = "T" + network_tables_bytes(*tables);
  } else {
    answer = "E" + tables.error();
  }
  return platform::write_all(STDOUT_FILENO, answer) ? 0 : 1;
}

}  // namespace vt::backend
