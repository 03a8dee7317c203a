// Writers of one process take turns per database file: many writes sent side
// by side all land, whatever the load; the queue is the file's, however its
// path is spelled; a thread that holds the turn is never made to wait for it.
#include "db_utils/writer_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "api_commands/component_commands.h"
#include "db_utils/network_file_fixture.h"
#include "support/command_harness.h"

namespace vt::sqlite {
namespace {

namespace fs = std::filesystem;

class WriterTurnsTest : public test::NetworkFileTest {};

// Every core kept busy while the writes run, as on a loaded machine.
class BusyCores {
 public:
  BusyCores() {
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
      spinners_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (auto& t : spinners_) t.join();
  }

 private:
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> spinners_;
};

// 32 callers writing side by side for much longer than the busy wait: left
// to the engine's retries, some writers lost every round for 5 s and failed
// with "database is locked" (about one write in eight here).
TEST_F(WriterTurnsTest, ParallelWritesThroughTheDispatcherAllLand) {
  constexpr int kCallers = 32, kWritesEach = 32;
  test::CommandHarness harness(kCallers);
  api_commands::register_component_commands(harness.table);
  const std::int64_t before = count("SELECT COUNT(*) FROM components WHERE component_type = 'BUS'");
  std::vector<std::string> failures;
  {
    BusyCores busy;
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < kCallers * kWritesEach; ++i) {
      answers.push_back(harness.start(
          "create_component", R"({"request":{"db_path":)" + test::json_text(path) +
                                  R"(,"network_id":1,"component_type":"BUS","name":"bus )" + std::to_string(i) +
                                  R"("}})"));
    }
    for (auto& a : answers) {
      Answer answer = a.get();
      if (!answer.ok) failures.push_back(answer.json);
    }
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
  EXPECT_EQ(count("SELECT COUNT(*) FROM components WHERE component_type = 'BUS'"), before + kCallers * kWritesEach);
}

TEST_F(WriterTurnsTest, TheQueueIsTheFilesWhateverThePathsSpelling) {
  fs::create_directory_symlink(fs::path(path).parent_path(), home.path() / "link");
  const auto by_name = WriterTurns::of_file(path);
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(WriterTurns::of_file((home.path() / "link" / fs::path(path).filename()).string()), by_name);
  EXPECT_EQ(WriterTurns::of_file(fs::path(path).parent_path().string() + "/./" + fs::path(path).filename().string()),
            by_name);
  EXPECT_NE(WriterTurns::of_file(file("other.db") + "-missing"), by_name);
  std::ofstream(file("other.db")) << "";
  EXPECT_NE(WriterTurns::of_file(file("other.db")), by_name);
}

TEST_F(WriterTurnsTest, AThreadHoldingTheTurnIsNotMadeToWaitForItAgain) {
  const auto turns = WriterTurns::of_file(path);
  ASSERT_TRUE(turns->take());
  EXPECT_FALSE(turns->take());  // the same thread again: at once, without a turn
  EXPECT_FALSE(turns->try_take());
  // Another thread waits, and goes on once the turn is given back.
  auto other = std::async(std::launch::async, [&] {
    const bool took = turns->take();
    if (took) turns->give_back();
    return took;
  });
  turns->give_back();
  EXPECT_TRUE(other.get());
  EXPECT_TRUE(turns->try_take());
  turns->give_back();
}

}  // namespace
}  // namespace vt::sqlite
