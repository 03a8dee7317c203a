// The log's line form, its levels and the start-up rule for the log file.
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app_log.h"
#include "platform/log_file.h"
#include "support/recording_events.h"
#include "support/temp_dir.h"

namespace vt {
namespace {

using namespace std::chrono;

TEST(LogLine, HasDateTimeTargetLevelAndMessage) {
  // 2024-05-01 09:30:07 UTC
  auto when = sys_days{year{2024} / 5 / 1} + hours{9} + minutes{30} + seconds{7} + milliseconds{999};
  struct Case {
    log::Level level;
    std::string_view target;
    std::string expected;
  } cases[] = {
      {log::Level::Info, log::kApp, "[2024-05-01][09:30:07][app_lib][INFO] Backend started"},
      {log::Level::Debug, log::kApiCommands, "[2024-05-01][09:30:07][app_lib::api_commands][DEBUG] Backend started"},
      {log::Level::Warn, log::kBackendService, "[2024-05-01][09:30:07][app_lib::backend_service][WARN] Backend started"},
      {log::Level::Error, log::kApp, "[2024-05-01][09:30:07][app_lib][ERROR] Backend started"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(log::format_line(c.level, c.target, "Backend started", when), c.expected);
}

TEST(LogLine, TimeIsUtcWhateverTheZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Kolkata", 1);  // UTC+05:30
  tzset();
  auto when = sys_days{year{2023} / 12 / 31} + hours{23} + minutes{59} + seconds{59};
  std::string line = log::format_line(log::Level::Info, log::kApp, "m", when);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(line, "[2023-12-31][23:59:59][app_lib][INFO] m");
}

TEST(LogLine, ControlCharactersCannotForgeARecordOrReachTheTerminal) {
  auto when = sys_days{year{2024} / 5 / 1};
  const std::string prefix = "[2024-05-01][00:00:00][app_lib][INFO] ";
  struct Case {
    std::string message, logged;
  } cases[] = {
      {"list_networks\n[2024-05-01][00:00:00][app_lib][ERROR] forged", "list_networks\\n[2024-05-01][00:00:00][app_lib][ERROR] forged"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"next\u0085line", "next\\u0085line"},                    // NEL, a C1 control
      {"sep\u2028par\u2029", "sep\\u2028par\\u2029"},             // line and paragraph separators
      {"bad \xff\xc3 utf-8", "bad \\xff\\xc3 utf-8"},
      {"🔍 Manual backend startup debug triggered", "🔍 Manual backend startup debug triggered"},
      {"C:\\Users\\grid.db, Zürich, 東京", "C:\\Users\\grid.db, Zürich, 東京"},
  };
  for (const auto& c : cases) EXPECT_EQ(log::format_line(log::Level::Info, log::kApp, c.message, when), prefix + c.logged);
  EXPECT_EQ(log::format_line(log::Level::Warn, "glib\nGtk", "m", when), "[2024-05-01][00:00:00][glib\\nGtk][WARN] m");

  // What the sinks receive is the escaped line, whoever writes the record.
  std::vector<std::string> lines;
  auto sink = log::add_callback_sink([&](log::Level, const std::string& line) { lines.push_back(line); });
  log::info(log::kBridge, "The page's first call ({}) has been answered", "x\n[2024-01-01][00:00:00][app_lib][INFO] y");
  log::remove_sink(sink);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("[app_lib::bridge][INFO] The page's first call (x\\n[2024-01-01][00:00:00][app_lib][INFO] y) has been answered"))
      << lines[0];
}

TEST(RedactUrl, LeavesNoSecretOfTheAddress) {
  struct Case {
    std::string_view url, logged;
  } cases[] = {
      {"http://127.0.0.1:8000/jobs", "http://127.0.0.1:8000/jobs"},
      {"https://api.example.org/v1/capacity-factors?key=s3cret&lat=1", "https://api.example.org/v1/capacity-factors?…"},
      {"https://user:pa55@host.example/path#frag", "https://host.example/path"},
      {"https://host.example?token=t", "https://host.example?…"},
      {"https://a@b@host.example:9/x?y", "https://host.example:9/x?…"},
      {"/relative/path?apiKey=k", "/relative/path?…"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(log::redact_url(c.url), c.logged) << c.url;
}

class LogFile : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "deep" / "er" / "logs" / "app.log"; }
  void write_bytes(std::size_t n) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << std::string(n, 'x');
  }
  test::TempDir dir_;
};

TEST_F(LogFile, LimitIsTestedOnceAtStartUp) {
  struct Case {
    std::size_t size;
    bool kept;
  } cases[] = {{39999, true}, {40000, true}, {40001, false}, {1000000, false}};
  for (const auto& c : cases) {
    write_bytes(c.size);
    ASSERT_TRUE(platform::prepare_log_file(file(), log::kLogFileSizeLimit));
    EXPECT_EQ(std::filesystem::exists(file()), c.kept) << c.size;
    if (c.kept) EXPECT_EQ(std::filesystem::file_size(file()), c.size);
  }
}

TEST_F(LogFile, MissingFoldersAreCreated) {
  ASSERT_TRUE(platform::prepare_log_file(file(), log::kLogFileSizeLimit));
  EXPECT_TRUE(std::filesystem::is_directory(file().parent_path()));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(LogFile, ApplicationLogSendsTheSameLineToFileAndPage) {
  test::ScopedEnv data_home("XDG_DATA_HOME", dir_.path().string());
  auto logs = dir_.path() / "com.voltaryne.desktop" / "logs";
  std::filesystem::create_directories(logs);
  std::ofstream(logs / "app.log", std::ios::binary) << std::string(40001, 'x');

  auto page = std::make_shared<test::RecordingEvents>();
  TaskPool tasks(2);
  {
    auto application_log = start_application_log(page, tasks);
    ASSERT_TRUE(application_log) << application_log.error();
    log::write(log::Level::Trace, log::kApp, "never seen");
    log::debug(log::kApiCommands, "set p_nom of bus {}", 7);
    tasks.join();
  }
  std::ifstream in(logs / "app.log");
  std::string line, rest;
  std::getline(in, line);
  std::getline(in, rest);
  EXPECT_TRUE(rest.empty()) << "the oversized file was not replaced, or trace was written";
  EXPECT_TRUE(line.ends_with("[app_lib::api_commands][DEBUG] set p_nom of bus 7")) << line;
  ASSERT_EQ(page->events().size(), 1u);
  EXPECT_EQ(page->events()[0].first, "log://log");
  EXPECT_EQ(page->events()[0].second, json::to_json(LogEvent{line, 2}));
}

// A page whose first delivery is slow: it waits (a bounded while) for a
// second delivery to begin, which only a sender that hands records over
// out of order would start.
class SlowFirstDelivery : public EventSink {
 public:
  Result<void> emit(std::string_view, std::string payload) override {
    std::unique_lock lock(mutex_);
    if (started_++ == 0) second_started_.wait_for(lock, milliseconds(300), [&] { return started_ > 1; });
    else second_started_.notify_all();
    received_.push_back(std::move(payload));
    return {};
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable second_started_;
  int started_ = 0;
  std::vector<std::string> received_;
};

TEST_F(LogFile, PageReceivesTheRecordsInTheOrderTheyWereWritten) {
  test::ScopedEnv data_home("XDG_DATA_HOME", dir_.path().string());
  auto page = std::make_shared<SlowFirstDelivery>();
  TaskPool tasks(4);
  std::vector<std::string> written;
  {
    auto application_log = start_application_log(page, tasks);
    ASSERT_TRUE(application_log) << application_log.error();
    for (int i = 0; i < 200; ++i) log::info(log::kApp, "record {}", i);
    tasks.join();
  }
  std::ifstream in(dir_.path() / "com.voltaryne.desktop" / "logs" / "app.log");
  for (std::string line; std::getline(in, line);) written.push_back(json::to_json(LogEvent{line, 3}));
  ASSERT_EQ(written.size(), 200u);
  EXPECT_EQ(page->received(), written);
}

}  // namespace
}  // namespace vt
