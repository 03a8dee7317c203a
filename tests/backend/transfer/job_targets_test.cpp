// Where the jobs that write a network database write, and what their last
// message says: a path that would land in the backend's working folder, or
// on something that is not a file, is refused before anything is read; a
// finished job names the file it wrote after "saved to" (the page follows
// that); a failure names its real cause, a lock another program holds or a
// full disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "queued_jobs.h"
#include "support/pypsa_csv_fixture.h"
#include "support/temp_dir.h"
#include "transfer_job_runner.h"

namespace vt::backend {
namespace {

namespace fs = std::filesystem;

using test::run_job;
using test::TempDir;

// The network of the CSV fixture imported into `db`.
void import_fixture(const TempDir& dir, const fs::path& db) {
  test::write_pypsa_csv_fixture(dir.path() / "csv");
  auto imported = run_job({"import", "csv"}, {{"import_type", "csv"}, {"csv_directory", (dir.path() / "csv").string()},
                                              {"db_path", db.string()}, {"network_name", "three buses"}});
  ASSERT_TRUE(imported.ok()) << imported.error();
}

json::Json time_axis_metadata(const fs::path& source, const std::string& target) {
  return {{"source_db_path", source.string()}, {"target_db_path", target}, {"network_id", 1},
          {"network_name", "three-hourly"}, {"new_start", "2030-01-01 00:00:00"}, {"new_end", "2030-01-01 23:59:59"},
          {"new_resolution_minutes", 180}, {"convert_timeseries", true}};
}

TEST(JobTargets, PathsThatAreNotAFullPathToAFileAreRefusedBeforeAnythingIsRead) {
  TempDir dir;
  const fs::path folder = dir.path() / "a folder";
  fs::create_directories(folder);
  const fs::path dangling = dir.path() / "gone.db";
  fs::create_symlink(dir.path() / "never made.db", dangling);
  // The kinds that write a database, each with sources that need not exist:
  // the target is checked first.
  const std::vector<std::pair<JobKind, std::function<json::Json(const std::string&)>>> kinds = {
      {{"import", "csv"},
       [&](const std::string& t) {
         return json::Json{{"import_type", "csv"}, {"csv_directory", "/nowhere"}, {"db_path", t}, {"network_name", "n"}};
       }},
      {{"import", "netcdf"},
       [&](const std::string& t) {
         return json::Json{{"import_type", "netcdf"}, {"netcdf_path", "/nowhere.nc"}, {"db_path", t}, {"network_name", "n"}};
       }},
      {{"import", "excel"},
       [&](const std::string& t) {
         return json::Json{{"import_type", "excel"}, {"excel_path", "/nowhere.xlsx"}, {"db_path", t}};
       }},
      {{"time_axis_modification", ""}, [&](const std::string& t) { return time_axis_metadata("/nowhere.db", t); }},
  };
  const std::vector<std::pair<std::string, std::string>> targets = {
      {"", "No database path was given"},
      {"net.db", "net.db is a relative path: give the full path, from the root folder"},
      {"models/net", "models/net is a relative path: give the full path, from the root folder"},
      {"/dev/zero",
       "Will not write the database to /dev/zero: it is a device or other special file, not a database file"},
      {folder.string(),
       fmt::format("Will not write the database to {}: it is a folder, not a database file", folder.string())},
      {dangling.string(), fmt::format("Will not write the database to {}: it is a link to nothing (what it names "
                                      "does not exist), not a database file",
                                      dangling.string())},
  };
  for (const auto& [kind, metadata] : kinds) {
    for (const auto& [target, error] : targets) {
      SCOPED_TRACE(fmt::format("{} {} into '{}'", kind.type, kind.format, target));
      auto run = run_job(kind, metadata(target));
      ASSERT_FALSE(run.ok());
      EXPECT_EQ(run.error(), error);
    }
  }
  EXPECT_FALSE(fs::exists("/dev/zero.db"));
  EXPECT_FALSE(fs::exists(".db"));
  EXPECT_FALSE(fs::exists(folder.string() + ".db"));
  // The exports' targets are full paths too.
  auto exported = run_job({"export", "netcdf"}, {{"export_type", "netcdf"}, {"db_path", "/nowhere.db"},
                                                 {"network_id", 1}, {"output_path", "model.nc"}});
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error(), "model.nc is a relative path: give the full path, from the root folder");
  // So is the file a solve writes its results into.
  auto solved = run_job({"solve", ""}, {{"db_path", "models/net.db"}, {"network_id", 1}});
  ASSERT_FALSE(solved.ok());
  EXPECT_EQ(solved.error(), "models/net.db is a relative path: give the full path, from the root folder");
}

// A new file's schema is made while the source is read: a source that cannot
// be read leaves nothing of it behind, neither the staged file nor the
// folders made for it.
TEST(JobTargets, AnImportWhoseSourceCannotBeReadLeavesNothingBehind) {
  TempDir dir;
  const fs::path target = dir.path() / "new" / "deeper" / "net.db";
  const std::vector<std::pair<JobKind, json::Json>> imports = {
      {{"import", "csv"}, {{"import_type", "csv"}, {"csv_directory", (dir.path() / "no csv").string()}}},
      {{"import", "netcdf"}, {{"import_type", "netcdf"}, {"netcdf_path", (dir.path() / "none.nc").string()}}},
      {{"import", "excel"}, {{"import_type", "excel"}, {"excel_path", (dir.path() / "none.xlsx").string()}}},
  };
  for (auto [kind, metadata] : imports) {
    SCOPED_TRACE(kind.format);
    metadata["db_path"] = target.string();
    metadata["network_name"] = "n";
    auto run = run_job(kind, metadata);
    ASSERT_FALSE(run.ok());
    EXPECT_FALSE(fs::exists(dir.path() / "new")) << run.error();
  }
}

// The file a finished job names, as the page's file browser finds it.
std::string followed_file(const std::string& message) {
  static const std::regex followed(R"((?:saved to|created at|output:)\s*(\S+\.db)\b)", std::regex::icase);
  std::smatch m;
  return std::regex_search(message, m, followed) ? m[1].str() : "";
}

TEST(JobTargets, EveryJobThatWritesADatabaseNamesItAfterSavedTo) {
  TempDir dir;
  const fs::path first = dir.path() / "first.db";
  import_fixture(dir, first);
  for (const auto& [kind, metadata] : std::vector<std::pair<JobKind, json::Json>>{
           {{"export", "netcdf"},
            {{"export_type", "netcdf"}, {"db_path", first.string()}, {"network_id", 1},
             {"output_path", (dir.path() / "model.nc").string()}}},
           {{"export", "excel"},
            {{"export_type", "excel"}, {"db_path", first.string()}, {"network_id", 1},
             {"output_path", (dir.path() / "model.xlsx").string()}}}})
    ASSERT_TRUE(run_job(kind, metadata).ok());

  struct Case {
    const char* what;
    JobKind kind;
    json::Json metadata;
    std::string file;     // the file written
    std::string starts;  // how the message begins
  };
  const std::string csv_db = (dir.path() / "csv.db").string(), nc_db = (dir.path() / "nc").string();
  const std::vector<Case> cases = {
      {"a CSV folder into a new file", {"import", "csv"},
       {{"import_type", "csv"}, {"csv_directory", (dir.path() / "csv").string()}, {"db_path", csv_db},
        {"network_name", "n"}},
       csv_db, "Imported network 1, saved to " + csv_db + ": 3 buses, 3 generators"},
      {"a NetCDF file into a path without .db", {"import", "netcdf"},
       {{"import_type", "netcdf"}, {"netcdf_path", (dir.path() / "model.nc").string()}, {"db_path", nc_db},
        {"network_name", "n"}},
       nc_db + ".db", "Imported network 1, saved to " + nc_db + ".db: 3 buses"},
      {"a workbook into an existing file", {"import", "excel"},
       {{"import_type", "excel"}, {"excel_path", (dir.path() / "model.xlsx").string()}, {"db_path", csv_db}},
       csv_db, "Imported network 2, saved to " + csv_db + ": 3 buses"},
      {"a workbook into the network it came from", {"import", "excel"},
       {{"import_type", "excel"}, {"excel_path", (dir.path() / "model.xlsx").string()}, {"db_path", csv_db},
        {"network_id", 1}},
       csv_db, "Updated network 1, saved to " + csv_db + ": 3 buses"},
      {"a new time axis", {"time_axis_modification", ""},
       time_axis_metadata(first, (dir.path() / "axis.db").string()), (dir.path() / "axis.db").string(),
       "Copied network 'three-hourly' onto the new time axis, saved to " + (dir.path() / "axis.db").string() +
           ": 8 periods, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = run_job(c.kind, c.metadata);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(run->starts_with(c.starts)) << *run;
    EXPECT_EQ(followed_file(*run), c.file) << *run;
    EXPECT_TRUE(fs::is_regular_file(c.file));
  }
}

// Another program's connection to a file (the sqlite3 shell, say), holding
// a transaction for as long as it lives: outside this process's own turns
// among writers, so the jobs meet the engine's lock itself.
class OtherProgramsTransaction {
 public:
  OtherProgramsTransaction(const fs::path& file, const char* begin) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, begin, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }
  ~OtherProgramsTransaction() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

// A lock another program holds past the engine's busy wait (5 s) is named
// as a lock, with the file.
TEST(JobTargets, ALockAnotherProgramHoldsIsNamedAsALock) {
  TempDir dir;
  const fs::path held = dir.path() / "held.db";
  import_fixture(dir, held);
  const std::string locked = fmt::format(
      "The database {} is locked by another program: try again once that program has finished with it", held.string());
  struct Case {
    const char* what;
    const char* begin;  // what the other program holds
    JobKind kind;
    json::Json metadata;
  };
  const std::vector<Case> cases = {
      {"an import into a file another program writes", "BEGIN IMMEDIATE", {"import", "csv"},
       {{"import_type", "csv"}, {"csv_directory", (dir.path() / "csv").string()}, {"db_path", held.string()},
        {"network_name", "second"}}},
      {"a new time axis from a file another program holds whole", "BEGIN EXCLUSIVE", {"time_axis_modification", ""},
       time_axis_metadata(held, (dir.path() / "axis.db").string())},
      {"a solve of a file another program holds whole", "BEGIN EXCLUSIVE", {"solve", ""},
       {{"db_path", held.string()}, {"network_id", 1}, {"solver_name", "highs"}}},
      {"a NetCDF export", "BEGIN EXCLUSIVE", {"export", "netcdf"},
       {{"export_type", "netcdf"}, {"db_path", held.string()}, {"network_id", 1},
        {"output_path", (dir.path() / "out.nc").string()}}},
      {"a CSV export", "BEGIN EXCLUSIVE", {"export", "csv"},
       {{"export_type", "csv"}, {"db_path", held.string()}, {"network_id", 1},
        {"output_directory", (dir.path() / "out").string()}}},
      {"an Excel export", "BEGIN EXCLUSIVE", {"export", "excel"},
       {{"export_type", "excel"}, {"db_path", held.string()}, {"network_id", 1},
        {"output_path", (dir.path() / "out.xlsx").string()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OtherProgramsTransaction other(held, c.begin);
    auto run = run_job(c.kind, c.metadata);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), locked);
  }
}

// A series file that cannot be read fails the import (while the static
// tables are written) with a text that names the file and what was wrong.
TEST(JobTargets, ASeriesFileThatCannotBeReadIsNamedInTheImportsFailure) {
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  std::string bad_value = "snapshot,city\n", extra_field = "snapshot,city\n";
  for (int h = 0; h < test::kFixtureSnapshots; ++h) {
    const std::string t = fmt::format("2030-01-01 {:02}:00:00", h);
    bad_value += t + (h == 3 ? ",abc\n" : ",1\n");
    extra_field += t + (h == 3 ? ",1,2\n" : ",1\n");
  }
  const std::vector<Case> cases = {
      {"fewer rows than snapshots", "snapshot,city\n2030-01-01 00:00:00,1\n2030-01-01 01:00:00,2\n",
       "has 2 rows of values for 24 snapshots"},
      {"a value that is not a number", bad_value, "line 5: 'abc' is not a number"},
      {"a row with an extra field", extra_field, "line 5: 3 fields where the header has 2"},
      {"a header without rows", "snapshot,city\n", "has 0 rows of values for 24 snapshots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::write_pypsa_csv_fixture(dir.path() / "csv");
    const fs::path file = dir.path() / "csv" / "loads-p_set.csv";
    test::write_text_file(file, c.text);
    auto run = run_job({"import", "csv"}, {{"import_type", "csv"}, {"csv_directory", (dir.path() / "csv").string()},
                                           {"db_path", (dir.path() / "model.db").string()}, {"network_name", "n"}});
    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().find(file.string()), std::string::npos) << run.error();
    EXPECT_NE(run.error().find(c.expected), std::string::npos) << run.error();
  }
}

// The real backend, started in a mount namespace of its own in which
// `folder` is a small file system (one page, 4 KiB, unless `size` says
// otherwise): whatever it writes there meets a full disk. Between fork and
// exec the child makes system calls only (this process has threads). Not
// started where the system lets no process make such a namespace.
class BackendOnAFullDisk {
 public:
  BackendOnAFullDisk(const fs::path& folder, const fs::path& log, const char* size = "size=4k") {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string uid_map = fmt::format("0 {} 1", getuid()), gid_map = fmt::format("0 {} 1", getgid());
    const char* argv[] = {VOLTARYNE_BACKEND_BINARY, "--host", "127.0.0.1", "--port", "0", nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      const auto write_file = [](const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY);
        if (fd >= 0) {
          (void)!::write(fd, text.data(), text.size());
          ::close(fd);
        }
      };
      if (unshare(CLONE_NEWNS) != 0) {
        // Without the right to, as the user's own root in a user namespace.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(97);
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", uid_map);
        write_file("/proc/self/gid_map", gid_map);
      }
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", folder.c_str(), "tmpfs", 0, size) != 0)
        _exit(97);
      dup2(out, 1);
      dup2(out, 2);
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(98);
    }
    ::close(out);
    static const std::regex listening(R"(Voltaryne backend listening on http://127\.0\.0\.1:(\d+)\n)");
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::smatch m;
      if (std::regex_search(text, m, listening)) port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~BackendOnAFullDisk() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  BackendOnAFullDisk(const BackendOnAFullDisk&) = delete;
  BackendOnAFullDisk& operator=(const BackendOnAFullDisk&) = delete;

  bool started() const { return port_ != 0; }
  pid_t pid() const { return pid_; }
  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    return client;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// What the backend holds open on `folder` (deleted files show with
// " (deleted)"), and the blocks taken on the file system there, as the
// backend sees it.
std::vector<std::string> held_open(pid_t pid, const fs::path& folder) {
  std::vector<std::string> open;
  std::error_code ec;
  for (fs::directory_iterator it(fmt::format("/proc/{}/fd", pid), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    const std::string target = fs::read_symlink(it->path(), link_ec).string();
    if (!link_ec && target.starts_with(folder.string() + "/")) open.push_back(target);
  }
  return open;
}
std::optional<std::uint64_t> blocks_taken(pid_t pid, const fs::path& folder) {
  struct statvfs fs_info{};
  if (::statvfs(fmt::format("/proc/{}/root{}", pid, folder.string()).c_str(), &fs_info) != 0) return std::nullopt;
  return fs_info.f_blocks - fs_info.f_bfree;
}

// Every kind of write that fails on a full disk names the file that did not
// fit, and gives back what it took: nothing of the backend stays open
// there, the disk is as empty as before, and the next write finds all of it.
TEST(JobTargets, AFullDiskIsNamedWithTheFileThatDidNotFitAndGivenBack) {
  TempDir dir;
  const fs::path source = dir.path() / "source.db";
  import_fixture(dir, source);
  const fs::path full = dir.path() / "full";
  fs::create_directories(full);
  // Room for the writers' first files, not for their whole output.
  BackendOnAFullDisk backend(full, dir.path() / "backend.log", "size=8k");
  if (!backend.started()) GTEST_SKIP() << "this system lets no process mount a file system of its own";
  httplib::Client client = backend.client();
  const auto empty = blocks_taken(backend.pid(), full);
  const auto given_back = [&] {
    EXPECT_EQ(held_open(backend.pid(), full), std::vector<std::string>{});
    if (empty) EXPECT_EQ(blocks_taken(backend.pid(), full), empty);
  };
  const std::string no_space = "No space left on device";
  struct Case {
    const char* what;
    std::string type;
    json::Json metadata;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"an Excel export", "export",
       {{"export_type", "excel"}, {"db_path", source.string()}, {"network_id", 1},
        {"output_path", (full / "model.xlsx").string()}},
       "Cannot write " + (full / "model.xlsx").string() + ": " + no_space},
      {"a NetCDF export", "export",
       {{"export_type", "netcdf"}, {"db_path", source.string()}, {"network_id", 1},
        {"output_path", (full / "model.nc").string()}},
       "Cannot write " + (full / "model.nc").string() + ": " + no_space},
      {"a CSV export", "export",
       {{"export_type", "csv"}, {"db_path", source.string()}, {"network_id", 1},
        {"output_directory", (full / "model").string()}},
       "Cannot write " + (full / "model").string() + "/"},
      {"a new time axis", "time_axis_modification", time_axis_metadata(source, (full / "axis.db").string()),
       "Cannot write " + (full / "axis.db").string() + ": "},
      {"an import into a new file", "import",
       {{"import_type", "csv"}, {"csv_directory", (dir.path() / "csv").string()},
        {"db_path", (full / "imported.db").string()}, {"network_name", "n"}},
       "Cannot write " + (full / "imported.db").string() + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json::Json job = queued_jobs::run_queued(client, c.type, c.what, c.metadata, std::chrono::seconds(60));
    ASSERT_EQ(job.value("status", ""), "failed") << job.dump();
    const std::string error = job.value("error", "");
    std::printf("%s: %s\n", c.what, error.c_str());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find("ZIP_ERRNO"), std::string::npos) << error;
    given_back();
  }
  // The direct route of the Excel export, as the page's export dialog takes
  // it, again and again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto r = client.Post("/api/excel/export",
                         json::Json{{"db_path", source.string()}, {"network_id", 1},
                                    {"output_path", (full / "book0.xlsx").string()}, {"scenario_id", nullptr}}
                             .dump(),
                         "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500) << r->body;
    EXPECT_NE(r->body.find("Cannot write " + (full / "book0.xlsx").string() + ": No space left on device"),
              std::string::npos)
        << r->body;
    given_back();
  }
}


}  // namespace
}  // namespace vt::backend
