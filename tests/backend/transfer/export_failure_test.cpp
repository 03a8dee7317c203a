// A NetCDF export that cannot be written: the error names the system's
// reason, the partial file is gone, no descriptor stays open on it, and an
// earlier export at the same place is left as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backend/jobs/job_kinds.h"
#include "backend/transfer/csv_folder.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/transfer_jobs.h"
#include "foundation/json/json.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"
#include "transfer_job_runner.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;

using test::JobKind;
using test::QuietContext;
using test::run_job;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The files this process holds open inside `folder`.
std::vector<std::string> open_files_in(const fs::path& folder) {
  std::vector<std::string> open;
  const std::string prefix = fs::canonical(folder).string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with(prefix)) open.push_back(target.string());
  }
  return open;
}

std::vector<std::string> entries_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The file size limit of this process, for the length of a scope; writes
// past it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(NetcdfExportFailure, AFullDeviceIsNamedAsSuch) {
  test::TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  auto tables = read_csv_folder(dir.path() / "source");
  ASSERT_TRUE(tables.ok()) << tables.error();
  auto written = write_netcdf_file(*tables, "/dev/full");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Cannot write /dev/full: No space left on device");
}

TEST(NetcdfExportFailure, ARefusedWriteLeavesNoPartialFileNothingOpenAndTheOldOutput) {
  test::TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  const fs::path db = dir.path() / "model.db", out_dir = dir.path() / "out", target = out_dir / "model.nc";
  ASSERT_TRUE(run_job({"import", "csv"}, {{"csv_directory", (dir.path() / "source").string()},
                                          {"db_path", db.string()}, {"network_name", "three buses"}})
                  .ok());
  const json::Json export_nc = {{"db_path", db.string()}, {"network_id", 1}, {"output_path", target.string()}};
  ASSERT_TRUE(run_job({"export", "netcdf"}, export_nc).ok());
  const std::string earlier = bytes_of(target);
  ASSERT_GT(earlier.size(), 4096u);

  Result<std::string> failed = std::string();
  {
    FileSizeLimit limit(4096);  // the disk "fills" at 4 KB
    failed = run_job({"export", "netcdf"}, export_nc);
  }
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().ends_with(": File too large")) << failed.error();
  EXPECT_EQ(open_files_in(out_dir), std::vector<std::string>{}) << "a descriptor stays open on the partial file";
  EXPECT_EQ(entries_in(out_dir), std::vector<std::string>{"model.nc"});
  EXPECT_EQ(bytes_of(target), earlier);

  ASSERT_TRUE(run_job({"export", "netcdf"}, export_nc).ok()) << "a later export works again";
}

// Each export kind that meets a file size limit (as a full disk or a quota
// would stop it) fails naming the reason, and holds nothing open in the
// folder, deleted or not: the space it took comes back at once.
TEST(ExportFailure, EachKindThatCannotWriteHoldsNothingOpen) {
  test::TempDir dir;
  test::write_pypsa_csv_fixture(dir.path() / "source");
  const fs::path db = dir.path() / "model.db", out_dir = dir.path() / "out";
  ASSERT_TRUE(run_job({"import", "csv"}, {{"csv_directory", (dir.path() / "source").string()},
                                          {"db_path", db.string()}, {"network_name", "three buses"}})
                  .ok());
  fs::create_directories(out_dir);
  const std::vector<std::pair<JobKind, json::Json>> exports = {
      {{"export", "excel"}, {{"db_path", db.string()}, {"network_id", 1}, {"output_path", (out_dir / "book0.xlsx").string()}}},
      {{"export", "netcdf"}, {{"db_path", db.string()}, {"network_id", 1}, {"output_path", (out_dir / "model.nc").string()}}},
      {{"export", "csv"}, {{"db_path", db.string()}, {"network_id", 1}, {"output_directory", (out_dir / "csv").string()}}},
  };
  for (const auto& [kind, metadata] : exports) {
    SCOPED_TRACE(kind.format);
    for (int attempt = 0; attempt < 3; ++attempt) {
      Result<std::string> failed = std::string();
      {
        FileSizeLimit limit(512);
        failed = run_job(kind, metadata);
      }
      ASSERT_FALSE(failed.ok());
      EXPECT_TRUE(failed.error().ends_with(": File too large")) << failed.error();
      EXPECT_EQ(open_files_in(out_dir), std::vector<std::string>{});
      EXPECT_EQ(entries_in(out_dir), std::vector<std::string>{}) << "the partial output stays";
    }
  }
}

}  // namespace
}  // namespace vt::backend
