// Small NetCDF files whose contents outgrow their size many times over: each
// is refused or imported with the reader program and the backend within the
// memory a file of its size may take (read_memory_budget; the reader program
// has kNetcdfReaderMemoryMargin more for its libraries). The peaks measured:
// the reader program's run on its own, the backend's read of its answer in
// this process, and the whole import through the real backend.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/netcdf_test_files.h"
#include "backend/transfer/transfer_limits.h"
#include "foundation/json/json.h"
#include "support/backend_process.h"
#include "support/peak_memory.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::kMiB;

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / kMiB; }

// The reader program's peak resident memory over a read of the file: an
// upper bound, as the system counts this process's resident memory at the
// fork in it too.
std::uint64_t reader_program_peak(const fs::path& nc) {
  const fs::path reader = fs::path(VOLTARYNE_BACKEND_BINARY).parent_path() / kNetcdfReaderProgram;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int pid = test::spawn_process({reader.string(), "read", nc.string()}, {}, null, -1);
  ::close(null);
  int status = 0;
  rusage usage{};
  EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader program answered";
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Runs the import through the real backend: its last record, and how far the
// backend's peak rose above what it held before.
std::pair<json::Json, std::uint64_t> import_through_backend(const fs::path& nc, const fs::path& db) {
  test::BackendProcess backend;
  httplib::Client client = backend.client();
  const std::uint64_t before = test::peak_resident_bytes(backend.pid());
  const json::Json body = {{"job_type", "import"},
                           {"name", "Import NetCDF: crafted"},
                           {"metadata",
                            {{"import_type", "netcdf"}, {"netcdf_path", nc.string()}, {"db_path", db.string()},
                             {"network_name", "crafted"}}}};
  auto submitted = client.Post("/api/jobs", body.dump(), "application/json");
  EXPECT_TRUE(submitted && submitted->status == 201);
  if (!submitted) return {};
  const std::string id = json::Json::parse(submitted->body).value("job_id", "");
  // Followed until it ends, however long a busy machine makes it take (a
  // hung import is stopped by the test run's own bound).
  for (;;) {
    auto r = client.Get(("/api/jobs/" + id).c_str());
    if (!r) break;
    json::Json job = json::Json::parse(r->body);
    if (job["status"] != "pending" && job["status"] != "running")
      return {job, test::peak_resident_bytes(backend.pid()) - before};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the backend stopped answering before the import finished";
  return {};
}

TEST(DeclaredSizes, NetcdfContentsFarBeyondTheFileSizeStayWithinTheBound) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::uint64_t file_below;
    const char* status;
    std::string text;
    // The whole import's rise in the backend's peak (the read, and for an
    // imported file the database write, which holds no name twice); none:
    // the budget of the file's size.
    std::optional<std::uint64_t> backend_below;
  };
  const std::vector<Case> cases = {
      {"one compressed chunk of 2^27 numbers holding three",
       [](const fs::path& p) { test_files::write_one_big_chunk_file(p, std::size_t{1} << 27); }, 2 * kMiB, "failed",
       "generators_t_p_max_pu: it is stored in chunks that take 2147483648 bytes to read, more than the 268435456 "
       "bytes of memory a file of its size may take",
       64 * kMiB},
      {"100 names of a megabyte each",
       [](const fs::path& p) { test_files::write_long_names_file(p, 100, kMiB); }, 256 * 1024, "completed",
       ": 100 buses", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path nc = dir.path() / "crafted.nc";
    c.make(nc);
    const std::uint64_t size = fs::file_size(nc);
    ASSERT_LT(size, c.file_below) << "the crafted file is small";
    const std::uint64_t budget = read_memory_budget(size);

    const std::uint64_t reader = reader_program_peak(nc);
    Result<db::NetworkTables> read = fail(std::string());
    const std::uint64_t here = test::peak_growth_bytes([&] { read = read_netcdf_file(nc); });
    const auto [job, backend] = import_through_backend(nc, dir.path() / "crafted.db");
    std::printf("%s (%llu bytes, a budget of %.0f MiB): the reader program's peak at most %.1f MiB, the backend's read %.1f "
                "MiB above what it held, the whole import through the backend %.1f MiB\n",
                c.what, static_cast<unsigned long long>(size), mib(budget), mib(reader), mib(here), mib(backend));

    EXPECT_LT(here, budget) << "the backend's read of the reader program's answer";
    if (test::kJobPeaksAreMeasured) {
      EXPECT_LT(reader, budget + kNetcdfReaderMemoryMargin) << "the reader program's peak";
      EXPECT_LT(backend, c.backend_below.value_or(budget)) << "the backend's peak over the whole import";
    }
    EXPECT_EQ(read.ok(), std::string(c.status) == "completed") << (read.ok() ? "" : read.error());
    ASSERT_TRUE(job.is_object());
    EXPECT_EQ(job["status"], c.status) << job.dump().substr(0, 1000);
    const std::string said = job["message"].get<std::string>() + (job["error"].is_string() ? job["error"].get<std::string>() : "");
    EXPECT_NE(said.find(c.text), std::string::npos) << said.substr(0, 1000);
    // A series that fails after the tables arrived (and were being written)
    // leaves no database behind.
    EXPECT_EQ(fs::exists(dir.path() / "crafted.db"), std::string(c.status) == "completed");
    fs::remove(nc);
    fs::remove(dir.path() / "crafted.db");
  }
}

}  // namespace
}  // namespace vt::backend
