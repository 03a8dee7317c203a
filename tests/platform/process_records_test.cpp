// Pid records of children that must not outlive their application: only a
// process that is really the one recorded, of an application that is gone,
// is ever ended. Look-alikes (same name, another program, another
// instance's child, a reused pid) survive.
#include "platform/process_records.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "platform/child_process.h"
#include "platform/processes.h"
#include "support/temp_dir.h"

namespace vt::platform {
namespace {

using namespace std::chrono_literals;

bool alive(pid_t pid) { return process_start_time(pid).has_value() && !process_is_zombie(pid); }

// A copy of sleep under `name` that is not our child (its parent exits at
// once), as a backend left behind by an application that ended looks.
pid_t start_detached(const std::filesystem::path& program) {
  ChildOptions options;
  options.argv = {"/bin/sh", "-c", "\"$0\" 30 >/dev/null 2>&1 & echo $!", program.string()};
  options.stdout_pipe = true;
  options.end_with_parent = false;
  auto sh = ChildProcess::spawn(options);
  EXPECT_TRUE(sh) << sh.error();
  std::string out;
  read_output_lines(*sh, [&](ChildOutput o) { out += o.text; });
  sh->wait();
  return static_cast<pid_t>(std::stol(out));
}

// A pid and start time of an application that has ended.
std::pair<pid_t, std::uint64_t> ended_application() {
  ChildOptions options;
  options.argv = {"/bin/true"};
  auto child = ChildProcess::spawn(options);
  const pid_t pid = child->pid();
  child->wait();
  return {pid, 12345};
}

void write_record(const std::filesystem::path& file, pid_t child, std::uint64_t child_start, pid_t owner,
                  std::uint64_t owner_start) {
  std::ofstream(file) << child << ' ' << child_start << ' ' << owner << ' ' << owner_start << '\n';
}

class ProcessRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "app");
    std::filesystem::create_directories(dir.path() / "elsewhere");
    std::filesystem::copy_file("/bin/sleep", backend);
    std::filesystem::copy_file("/bin/sleep", decoy);
  }
  void TearDown() override {
    for (pid_t pid : started)
      if (alive(pid)) ::kill(pid, SIGKILL);
  }
  pid_t detached(const std::filesystem::path& program) {
    pid_t pid = start_detached(program);
    started.push_back(pid);
    return pid;
  }

  test::TempDir dir;
  std::filesystem::path backend = dir.path() / "app" / "voltaryne-backend";
  std::filesystem::path decoy = dir.path() / "elsewhere" / "voltaryne-backend";
  ProcessRecords records{dir.path() / "data", "voltaryne-backend"};
  std::vector<pid_t> started;
};

TEST_F(ProcessRecordsTest, RecordNamesTheChildAndThisApplication) {
  pid_t child = detached(backend);
  ASSERT_TRUE(records.record(child));
  EXPECT_EQ(records.own_file().filename(), "voltaryne-backend-" + std::to_string(::getpid()) + ".pid");
  std::ifstream in(records.own_file());
  pid_t c = 0, o = 0;
  std::uint64_t cs = 0, os = 0;
  in >> c >> cs >> o >> os;
  EXPECT_EQ(c, child);
  EXPECT_EQ(cs, *process_start_time(child));
  EXPECT_EQ(o, ::getpid());
  EXPECT_EQ(os, *process_start_time(::getpid()));
  // Our own child is never an orphan.
  EXPECT_EQ(records.end_orphans(backend, 2s), 0);
  EXPECT_TRUE(alive(child));
  records.forget();
  EXPECT_FALSE(std::filesystem::exists(records.own_file()));
}

TEST_F(ProcessRecordsTest, OnlyTheRecordedBackendOfAGoneApplicationIsEnded) {
  std::filesystem::create_directories(records.folder);
  const auto [gone, gone_start] = ended_application();
  pid_t orphan = detached(backend);
  pid_t lookalike = detached(decoy);           // same name, another program
  pid_t unrecorded = detached(backend);        // the program, but in no record
  pid_t other_instance = detached(backend);    // the child of an application that runs
  pid_t other_app = detached(decoy);
  pid_t reused = detached(backend);            // a pid whose start time differs from the record

  const auto dir_ = records.folder;
  write_record(dir_ / "voltaryne-backend-1.pid", orphan, *process_start_time(orphan), gone, gone_start);
  write_record(dir_ / "voltaryne-backend-2.pid", lookalike, *process_start_time(lookalike), gone, gone_start);
  write_record(dir_ / "voltaryne-backend-3.pid", other_instance, *process_start_time(other_instance), other_app,
               *process_start_time(other_app));
  write_record(dir_ / "voltaryne-backend-4.pid", reused, *process_start_time(reused) + 1, gone, gone_start);
  std::ofstream(dir_ / "voltaryne-backend-5.pid") << "not a record";
  std::ofstream(dir_ / "marimo-6.pid") << "1 2 3 4";  // another program's records are not ours to judge

  EXPECT_EQ(records.end_orphans(backend, 2s), 1);
  EXPECT_FALSE(alive(orphan));
  for (pid_t survivor : {lookalike, unrecorded, other_instance, reused}) EXPECT_TRUE(alive(survivor)) << survivor;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "voltaryne-backend-1.pid"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "voltaryne-backend-2.pid"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "voltaryne-backend-3.pid"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "voltaryne-backend-4.pid"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "voltaryne-backend-5.pid"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "marimo-6.pid"));
}

TEST_F(ProcessRecordsTest, AnOrphanThatIgnoresSigtermIsKilled) {
  std::filesystem::create_directories(records.folder);
  ChildOptions options;
  // The shell ignores SIGTERM and so does the sleep it leaves behind.
  options.argv = {"/bin/sh", "-c", "trap '' TERM; \"$0\" 30 >/dev/null 2>&1 & echo $!", backend.string()};
  options.stdout_pipe = true;
  options.end_with_parent = false;
  auto sh = ChildProcess::spawn(options);
  std::string out;
  read_output_lines(*sh, [&](ChildOutput o) { out += o.text; });
  sh->wait();
  pid_t stubborn = static_cast<pid_t>(std::stol(out));
  started.push_back(stubborn);
  const auto [gone, gone_start] = ended_application();
  write_record(records.folder / "voltaryne-backend-1.pid", stubborn, *process_start_time(stubborn), gone, gone_start);
  EXPECT_EQ(records.end_orphans(backend, 200ms), 1);
  EXPECT_FALSE(alive(stubborn));
}

}  // namespace
}  // namespace vt::platform
