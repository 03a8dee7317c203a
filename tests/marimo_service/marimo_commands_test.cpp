// The notebook server through the dispatcher, with a stand-in marimo on
// PATH: the start answers a URL with the launch's token, the status follows
// the server, a stop (or the server's own end) leaves no process behind; the
// port search, a missing marimo and a marimo that fails at once.
#include "marimo_service/marimo_commands.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "foundation/json/json.h"
#include "foundation/log.h"
#include "marimo_service/marimo_service.h"
#include "platform/http_client.h"
#include "support/command_harness.h"
#include "support/held_port.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vt::marimo_service {
namespace {

namespace fs = std::filesystem;
using json::Json;

using test::HeldPort;

// The first of ten ports for one test's servers: one the system hands out
// as free, so that tests running at once, here or in another run on the
// machine, each search ports of their own rather than the application's.
std::uint16_t own_ports() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  const bool got = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                   ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
  ::close(fd);
  return got ? std::min<std::uint16_t>(ntohs(addr.sin_port), 65526) : kFirstPort;
}

class MarimoCommands : public ::testing::Test {
 protected:
  MarimoCommands() {
    fs::create_directory(bin());
    fs::create_symlink(MARIMO_STAND_IN, bin() / "marimo");
    service->first_port = own_ports();
    service->last_port = static_cast<std::uint16_t>(service->first_port + 9);
    harness.manage(service);
    register_marimo_commands(harness.table);
  }
  ~MarimoCommands() override { (void)marimo_service_stop(*service); }

  fs::path bin() const { return home.path() / "bin"; }
  fs::path record() const { return home.path() / "marimo-runs.jsonl"; }
  std::vector<Json> runs() const {
    std::vector<Json> out;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  Json status() { return Json::parse(harness.call("get_marimo_server_status").json); }
  // The status once a start has recorded its server (null if none did).
  Json first_status() {
    Json seen;
    for (int i = 0; i < 300 && seen.is_null(); ++i, usleep(5'000)) seen = status();
    return seen;
  }

  test::TempDir home;
  test::ScopedEnv home_env{"HOME", home.path().string()};
  test::ScopedEnv data_env{"XDG_DATA_HOME", (home.path() / "data").string()};
  test::ScopedEnv path_env{"PATH", bin().string() + ":/usr/bin:/bin"};
  test::ScopedEnv record_env{"MARIMO_STAND_IN_RECORD", record().string()};
  std::shared_ptr<MarimoService> service = std::make_shared<MarimoService>();
  test::CommandHarness harness;
};

TEST_F(MarimoCommands, StartAnswersTheUrlWithItsTokenAndStopLeavesNoProcess) {
  EXPECT_TRUE(status().is_null());
  Answer started = harness.call("start_marimo_server");
  ASSERT_TRUE(started.ok) << started.json;
  const std::string url = Json::parse(started.json).get<std::string>();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)\?access_token=([0-9a-f]{48}))"))) << url;
  const std::string port = m[1], token = m[2];

  auto seen = runs();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["argv"], (Json{(bin() / "marimo").string(), "edit", "--headless", "--port", port, "--host",
                                   "127.0.0.1", "--token", "--token-password-file", "-"}));
  EXPECT_EQ(seen[0]["cwd"], (home.path() / "data/com.voltaryne.desktop/notebooks").string());
  // The token is on no command line: the server read it from its input, and
  // admits the answered URL alone.
  for (const auto& [address, admitted] : {std::pair{url, 200}, std::pair{url.substr(0, url.find('?')), 401}}) {
    platform::HttpRequest request;
    request.url = address;
    auto answer = platform::http_send(request);
    ASSERT_TRUE(answer) << answer.error().to_string();
    EXPECT_EQ(answer->status, admitted) << address;
  }

  Json running = status();
  EXPECT_EQ(running["url"], url);
  EXPECT_EQ(running["port"], std::stoi(port));
  EXPECT_EQ(running["status"], "running");
  const pid_t pid = running["pid"].get<pid_t>();

  // A second start finds the running server and starts none.
  EXPECT_EQ(harness.call("start_marimo_server").json, started.json);
  EXPECT_EQ(runs().size(), 1u);

  EXPECT_EQ(harness.call("stop_marimo_server").json, "null");
  EXPECT_TRUE(test::process_gone(pid, std::chrono::milliseconds(0)));
  EXPECT_TRUE(status().is_null());
  EXPECT_EQ(harness.call("stop_marimo_server").json, "null");
}

TEST_F(MarimoCommands, TheServerIsStartingUntilItListens) {
  test::ScopedEnv slow("MARIMO_STAND_IN_DELAY_MS", "400");
  auto started = harness.start("start_marimo_server");
  EXPECT_EQ(first_status()["status"], "starting");
  ASSERT_TRUE(started.get().ok);
  EXPECT_EQ(status()["status"], "running");
}

TEST_F(MarimoCommands, OverlappingStartsStartOneServer) {
  auto first = harness.start("start_marimo_server");
  auto second = harness.start("start_marimo_server");
  Answer a = first.get(), b = second.get();
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, b.json);
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(MarimoCommands, AServerThatEndsByItselfIsReapedAndForgotten) {
  ASSERT_TRUE(harness.call("start_marimo_server").ok);
  const pid_t pid = status()["pid"].get<pid_t>();
  ::kill(pid, SIGKILL);
  for (int i = 0; i < 200 && !status().is_null(); ++i) usleep(10'000);
  EXPECT_TRUE(status().is_null());
  EXPECT_TRUE(test::process_gone(pid, std::chrono::milliseconds(0)));
  // The next start starts a new one.
  ASSERT_TRUE(harness.call("start_marimo_server").ok);
  EXPECT_EQ(runs().size(), 2u);
}

// Another program takes the port while the server is about to listen there:
// the start does not answer that program's address, but starts the server
// again on the next free port.
TEST_F(MarimoCommands, APortTakenWhileTheServerStartsIsLeftToItsTaker) {
  // The test takes the port while the stand-in waits: a wait long enough
  // for a busy machine to get there first.
  test::ScopedEnv slow("MARIMO_STAND_IN_DELAY_MS", "3000");
  auto started = harness.start("start_marimo_server");
  const Json seen = first_status();
  ASSERT_EQ(seen["status"], "starting");
  const int taken = seen["port"].get<int>();
  HeldPort other(static_cast<std::uint16_t>(taken));
  ASSERT_TRUE(other.held());
  Answer a = started.get();
  ASSERT_TRUE(a.ok) << a.json;
  const Json running = status();
  EXPECT_NE(running["port"], taken);
  EXPECT_EQ(running["status"], "running");
  EXPECT_EQ(Json::parse(a.json), running["url"]);
  const auto seen_runs = runs();
  ASSERT_EQ(seen_runs.size(), 1u);  // the start that found its port taken never listened
  EXPECT_EQ(seen_runs[0]["argv"][4], std::to_string(running["port"].get<int>()));
}

TEST_F(MarimoCommands, TheServerTakesTheFirstFreePort) {
  // Whatever else holds ports here, the first free one is taken away.
  std::optional<std::uint16_t> first_free;
  for (std::uint16_t p = service->first_port; p <= service->last_port && !first_free; ++p)
    if (HeldPort(p).held()) first_free = p;
  ASSERT_TRUE(first_free);
  HeldPort held(*first_free);
  Answer a = harness.call("start_marimo_server");
  ASSERT_TRUE(a.ok) << a.json;
  const int port = status()["port"].get<int>();
  EXPECT_GT(port, *first_free);
  EXPECT_LE(port, service->last_port);
}

TEST_F(MarimoCommands, WithEveryPortTakenNoServerStarts) {
  std::vector<std::unique_ptr<HeldPort>> held;
  for (std::uint16_t p = service->first_port; p <= service->last_port; ++p) held.push_back(std::make_unique<HeldPort>(p));
  EXPECT_EQ(harness.call("start_marimo_server").json, R"("No available ports found")");
  EXPECT_TRUE(runs().empty());
}

TEST_F(MarimoCommands, MissingOrFailingMarimoIsReported) {
  {
    fs::remove(bin() / "marimo");
    Answer a = harness.call("start_marimo_server");
    EXPECT_EQ(a.json,
              R"("Marimo executable not found. Please install marimo with 'pip install marimo' or ensure it's in your PATH")");
  }
  fs::create_symlink(MARIMO_STAND_IN, bin() / "marimo");
  {
    test::ScopedEnv fails("MARIMO_STAND_IN_EXIT", "3");
    Answer a = harness.call("start_marimo_server");
    EXPECT_EQ(a.json,
              R"x("Failed to start Marimo server: it ended with exit code 3. Make sure Marimo is installed (pip install marimo)")x");
  }
  EXPECT_TRUE(status().is_null());
}

TEST_F(MarimoCommands, TheTokenNeverReachesTheLog) {
  std::mutex mutex;
  std::vector<std::string> lines;
  auto sink = log::add_callback_sink([&](log::Level, const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  Answer a = harness.call("start_marimo_server");
  ASSERT_TRUE(a.ok) << a.json;
  const std::string url = Json::parse(a.json).get<std::string>();
  const std::string token = url.substr(url.find('=') + 1);
  bool forwarded = false;
  for (int i = 0; i < 500 && !forwarded; ++i) {
    usleep(10'000);
    std::lock_guard lock(mutex);
    for (const auto& line : lines) forwarded = forwarded || line.find("URL: http://127.0.0.1:") != std::string::npos;
  }
  log::remove_sink(sink);
  EXPECT_TRUE(forwarded);  // the server's own output reaches the log...
  for (const auto& line : lines) EXPECT_EQ(line.find(token), std::string::npos) << line;  // ...without the token
}

}  // namespace
}  // namespace vt::marimo_service
