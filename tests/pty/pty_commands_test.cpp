// Terminal sessions through the dispatcher: the shell's output as
// "pty-output-{id}" events (held until the page first writes or resizes,
// UTF-8 kept whole across reads, gathered into events of at most 64 KiB, and
// paused while the page has not taken it), writes, resizes, several sessions
// at once, and no shell left behind.
#include "pty/pty_commands.h"

#include <gtest/gtest.h>

#include <regex>

#include "foundation/json/json.h"
#include "foundation/text/utf8.h"
#include "pty/pty_session.h"
#include "support/command_harness.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vt::pty {
namespace {

using namespace std::chrono_literals;

class PtyCommands : public ::testing::Test {
 protected:
  PtyCommands() {
    harness.manage(manager);
    register_pty_commands(harness.table);
  }
  ~PtyCommands() override {
    for (const auto& id : opened) harness.call("destroy_pty", R"({"ptyId":)" + test::json_text(id) + "}");
  }

  std::string create(int cols = 80, int rows = 24) {
    Answer a = harness.call("create_pty", "{\"cols\":" + std::to_string(cols) + ",\"rows\":" + std::to_string(rows) + "}");
    EXPECT_TRUE(a.ok) << a.json;
    std::string id = json::Json::parse(a.json).get<std::string>();
    opened.push_back(id);
    return id;
  }
  Answer write(const std::string& id, const std::string& data) {
    return harness.call("write_to_pty", R"({"ptyId":)" + test::json_text(id) + R"(,"data":)" + test::json_text(data) + "}");
  }
  std::string output_until(const std::string& id, const std::string& needle) {
    return harness.wait_for_text("pty-output-" + id,
                                 [&](const std::string& text) { return text.find(needle) != std::string::npos; });
  }
  // The shell's process id, as it says itself.
  pid_t shell_pid(const std::string& id) {
    EXPECT_TRUE(write(id, "echo \"pid:$$:\"\n").ok);
    std::smatch m;
    std::string text = output_until(id, ":\r\n");
    std::regex_search(text, m, std::regex("pid:([0-9]+):\r\n"));
    return m.empty() ? 0 : std::stoi(m[1]);
  }

  test::TempDir home;
  test::ScopedEnv home_env{"HOME", home.path().string()};
  test::ScopedEnv shell_env{"SHELL", "/bin/sh"};
  test::ScopedEnv prompt_env{"PS1", "prompt> "};
  std::shared_ptr<PtyManager> manager = std::make_shared<PtyManager>();
  test::CommandHarness harness;
  std::vector<std::string> opened;
};

TEST_F(PtyCommands, ASessionRunsTheShellUntilItIsDestroyed) {
  const std::string id = create(80, 24);
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  const std::string event = "pty-output-" + id;
  EXPECT_EQ(event.size(), 47u);

  // The prompt printed at once waits for the page, which listens from its first write on.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(harness.payloads(event).empty());
  ASSERT_EQ(write(id, "").json, "null");
  EXPECT_NE(output_until(id, "prompt> ").find("prompt> "), std::string::npos);

  ASSERT_TRUE(write(id, "echo marker-$((40+2)); pwd\n").ok);
  std::string text = output_until(id, home.path().string());
  EXPECT_NE(text.find("marker-42"), std::string::npos) << text;
  EXPECT_NE(text.find(home.path().string()), std::string::npos) << text;  // started in the home folder

  ASSERT_EQ(harness.call("resize_pty", R"({"ptyId":)" + test::json_text(id) + R"(,"cols":132,"rows":43})").json, "null");
  {
    std::lock_guard lock(manager->mutex);
    EXPECT_EQ(manager->sessions.at(id)->cols, 132);
    EXPECT_EQ(manager->sessions.at(id)->rows, 43);
  }
  ASSERT_TRUE(write(id, "stty size; echo $TERM\n").ok);
  text = output_until(id, "xterm-256color\r\n");
  EXPECT_NE(text.find("43 132\r\n"), std::string::npos) << text;

  const pid_t pid = shell_pid(id);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(harness.call("destroy_pty", R"({"ptyId":)" + test::json_text(id) + "}").json, "null");
  opened.clear();
  EXPECT_TRUE(test::process_gone(pid, 0ms));  // ended and reaped by the time destroy answered
  const std::size_t events_then = harness.payloads(event).size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(harness.payloads(event).size(), events_then);  // nothing after the answer
}

TEST_F(PtyCommands, UnknownSessionsAreNotFound) {
  const std::string id = create();
  ASSERT_EQ(harness.call("destroy_pty", R"({"ptyId":)" + test::json_text(id) + "}").json, "null");
  opened.clear();
  for (const std::string& gone : {id, std::string("00000000-0000-4000-8000-000000000000")}) {
    const std::string key = R"({"ptyId":)" + test::json_text(gone);
    for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
             {"write_to_pty", key + R"(,"data":"ls\n"})"},
             {"resize_pty", key + R"(,"cols":80,"rows":24})"},
             {"destroy_pty", key + "}"}}) {
      Answer a = harness.call(command, args);
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.json, R"("PTY session not found")") << command;
    }
  }
  Answer a = harness.call("create_pty", R"({"cols":70000,"rows":24})");
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.json.find("invalid args `cols` for command `create_pty`"), std::string::npos) << a.json;
}

TEST_F(PtyCommands, OutputIsTextKeptWholeAcrossReadsInEventsOfAtMost64KiB) {
  const std::string id = create();
  ASSERT_TRUE(write(id, "").ok);
  // The euro sign's three bytes in two writes, a pause between them; a byte
  // that is no UTF-8; then 5000 bytes in one go.
  ASSERT_TRUE(write(id, "printf 'A\\342\\202'; sleep 0.3; printf '\\254B\\377C\\n'; "
                        "head -c 5000 /dev/zero | tr '\\0' x; echo E$((1))ND\n")
                  .ok);
  std::string text = output_until(id, "E1ND\r\n");
  EXPECT_NE(text.find("A\xE2\x82\xAC" "B\xEF\xBF\xBD" "C"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(5000, 'x')), std::string::npos);
  // Events of at most 64 KiB read; the one byte that is no UTF-8 became the
  // three of U+FFFD.
  for (const auto& payload : harness.payloads("pty-output-" + id)) {
    std::string piece = json::Json::parse(payload).get<std::string>();
    std::size_t replaced = 0;
    for (auto at = piece.find("\xEF\xBF\xBD"); at != std::string::npos; at = piece.find("\xEF\xBF\xBD", at + 3)) ++replaced;
    EXPECT_LE(piece.size() - 2 * replaced, PtySessionData::kEventLimit);
    EXPECT_TRUE(utf8::is_valid(piece));
  }
}

TEST_F(PtyCommands, AFloodComesInLargeEventsAndWaitsForThePageToTakeThem) {
  const std::string id = create();
  const std::string event = "pty-output-" + id;
  ASSERT_TRUE(write(id, "").ok);
  output_until(id, "prompt> ");

  // What the page has been sent, and what it has taken (the output is ASCII
  // here: its length as the page counts it is its size).
  std::string text;
  std::size_t events_seen = 0, taken = 0;
  auto catch_up = [&] {
    const auto payloads = harness.payloads(event);
    for (; events_seen < payloads.size(); ++events_seen) text += json::Json::parse(payloads[events_seen]).get<std::string>();
  };
  auto take_all = [&] {
    catch_up();
    Answer a = harness.call("ack_pty_output",
                            R"({"ptyId":)" + test::json_text(id) + R"(,"length":)" + std::to_string(text.size() - taken) + "}");
    ASSERT_EQ(a.json, "null");
    taken = text.size();
  };
  take_all();  // from here on the page acknowledges what it takes

  ASSERT_TRUE(write(id, "yes flood-line\n").ok);
  // Nothing taken: the output stops once the budget is on its way.
  for (auto give_up = std::chrono::steady_clock::now() + 20s;
       text.size() - taken < PtySessionData::kUnacknowledgedLimit && std::chrono::steady_clock::now() < give_up;
       std::this_thread::sleep_for(10ms))
    catch_up();
  ASSERT_GE(text.size() - taken, PtySessionData::kUnacknowledgedLimit);
  std::this_thread::sleep_for(300ms);
  catch_up();
  EXPECT_LE(text.size() - taken, PtySessionData::kUnacknowledgedLimit + PtySessionData::kEventLimit);
  const std::size_t paused_at = events_seen;
  std::this_thread::sleep_for(300ms);
  catch_up();
  EXPECT_EQ(events_seen, paused_at);

  // Taken: the flood goes on, in events larger than one read of the terminal.
  take_all();
  for (auto give_up = std::chrono::steady_clock::now() + 20s;
       events_seen == paused_at && std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(10ms))
    catch_up();
  EXPECT_GT(events_seen, paused_at);
  std::size_t largest = 0;
  for (const auto& payload : harness.payloads(event)) {
    const std::size_t size = json::Json::parse(payload).get<std::string>().size();
    EXPECT_LE(size, PtySessionData::kEventLimit);
    largest = std::max(largest, size);
  }
  EXPECT_GT(largest, 4096u);

  // Ctrl+C ends the flood and the prompt comes back, as the page keeps taking.
  const std::size_t before_interrupt = text.size();
  ASSERT_TRUE(write(id, "\x03").ok);
  for (auto give_up = std::chrono::steady_clock::now() + 30s;
       text.find("prompt> ", before_interrupt) == std::string::npos && std::chrono::steady_clock::now() < give_up;
       std::this_thread::sleep_for(10ms))
    take_all();
  EXPECT_NE(text.find("prompt> ", before_interrupt), std::string::npos);
  // Acknowledging an unknown session is refused like every other command.
  EXPECT_EQ(harness.call("ack_pty_output", R"({"ptyId":"00000000-0000-4000-8000-000000000000","length":1})").json,
            R"("PTY session not found")");
}

TEST_F(PtyCommands, SessionsKeepTheirOutputsApartAndNeverWaitForEachOther) {
  const std::string a = create(), b = create();
  ASSERT_TRUE(write(a, "echo from-$((1+1))-a\n").ok);
  ASSERT_TRUE(write(b, "echo from-$((2+2))-b\n").ok);
  std::string text_a = output_until(a, "from-2-a\r\n"), text_b = output_until(b, "from-4-b\r\n");
  EXPECT_NE(text_a.find("from-2-a"), std::string::npos);
  EXPECT_EQ(text_a.find("from-4-b"), std::string::npos);
  EXPECT_NE(text_b.find("from-4-b"), std::string::npos);
  EXPECT_EQ(text_b.find("from-2-a"), std::string::npos);

  // A's shell reads nothing while it sleeps: a long write to A waits for
  // room, and B is answered meanwhile.
  ASSERT_TRUE(write(a, "sleep 30\n").ok);
  std::this_thread::sleep_for(100ms);
  std::string lines;
  while (lines.size() < 512 * 1024) lines += std::string(63, 'z') + "\n";
  auto stuck = harness.start("write_to_pty", R"({"ptyId":)" + test::json_text(a) + R"(,"data":)" + test::json_text(lines) + "}");
  EXPECT_EQ(stuck.wait_for(200ms), std::future_status::timeout);
  ASSERT_TRUE(write(b, "echo still-$((3+3))\n").ok);
  EXPECT_NE(output_until(b, "still-6\r\n").find("still-6"), std::string::npos);
  EXPECT_EQ(stuck.wait_for(0ms), std::future_status::timeout);
  // Destroying A ends the waiting write.
  ASSERT_EQ(harness.call("destroy_pty", R"({"ptyId":)" + test::json_text(a) + "}").json, "null");
  opened.erase(opened.begin());
  ASSERT_EQ(stuck.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(stuck.get().json, R"("Failed to write to pty: the terminal has been closed")");
}

TEST_F(PtyCommands, AShellThatExitsIsReapedWhileItsSessionStays) {
  const std::string id = create();
  const pid_t pid = shell_pid(id);
  ASSERT_TRUE(write(id, "exit\n").ok);
  EXPECT_TRUE(test::process_gone(pid));
  ASSERT_EQ(harness.call("destroy_pty", R"({"ptyId":)" + test::json_text(id) + "}").json, "null");
  opened.clear();
}

}  // namespace
}  // namespace vt::pty
