// A read through the reader program that does not finish: each way the
// program can end early has a text of its own, naming the file and what a
// modeller can do, and no wait on the program outlasts a moment.
//
// The read's first look at its cancel check holds it until the reader
// program is running and has had the case's signal: the program's answer (2
// MB) is more than the pipe holds, so it cannot have finished by then.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/netcdf_test_files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(NetcdfReaderEnd, EachWayTheReaderEndsEarlyIsNamed) {
  TempDir dir;
  const fs::path nc = dir.path() / "series.nc";
  test_files::write_series_file(nc, 8760, 30);
  struct Case {
    const char* what;
    int signal;  // 0: none
    bool cancel;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"killed, as the system does when memory runs out", SIGKILL, false,
       "could not be read: the NetCDF reader was ended by signal 9 (Killed) before it finished, as when the machine "
       "runs out of memory or another program stops it; nothing was found wrong with the file, and the import can be run "
       "again"},
      {"terminated by another program", SIGTERM, false, "the NetCDF reader was ended by signal 15 (Terminated)"},
      {"a fault the library raised on the file's content", SIGSEGV, false,
       "cannot be read as NetCDF: the NetCDF library failed on it (signal 11, Segmentation fault); the file is damaged "
       "or was not written as NetCDF"},
      {"out of processor time", SIGXCPU, false, "the NetCDF reader was ended after 10 minutes of processor time"},
      {"stopped and left so", SIGSTOP, false,
       "could not be read: the NetCDF reader was stopped by a signal from another program and has been ended"},
      {"the job cancelled", 0, true, std::string(kNetcdfReadCancelledText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<pid_t> reader;
    bool first = true;
    const CancelCheck check = [&] {
      if (std::exchange(first, false)) {
        reader = test_files::wait_for_child(::getpid(), kNetcdfReaderProgram);
        if (reader && c.signal != 0) ::kill(*reader, c.signal);
      }
      return c.cancel;
    };
    const auto started = std::chrono::steady_clock::now();
    auto read = read_netcdf_file(nc, check);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: the read ended after %.2f s\n", c.what, seconds);
    ASSERT_TRUE(reader.has_value()) << "the reader program was not seen running";
    ASSERT_FALSE(read.ok());
    if (!c.cancel) EXPECT_TRUE(read.error().starts_with(nc.string())) << read.error();
    EXPECT_NE(read.error().find(c.expected), std::string::npos) << read.error();
    EXPECT_TRUE(test::process_gone(*reader, std::chrono::seconds(1))) << "the reader program was ended and reaped";
    // A second or two at most where nothing is loaded; far more slack here.
    EXPECT_LT(seconds, 30.0);
  }
}

}  // namespace
}  // namespace vt::backend
