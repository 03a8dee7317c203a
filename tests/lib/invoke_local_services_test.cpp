// Terminal sessions and the notebook server through `voltaryne invoke
// --session`, the real executable: the shell's output read from the event
// lines on standard error, two sessions kept apart, a character split across
// reads arriving whole, and no shell or server left behind; the notebook
// server with a stand-in marimo on PATH, and without any marimo.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "foundation/json/json.h"
#include "support/invoke_session.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vt {
namespace {

using json::Json;

// Drives the application by command lines and reads two channels: the JSON answer that send()
// returns, and the event lines on standard error, where a shell's output appears. output_until()
// polls those lines until an expected text has arrived. Process ids are taken while a shell or
// server runs, so that its end can be checked after a close, a stop or the end of the session.
// session_answer() parses without exceptions, so a malformed line becomes a test failure and a
// null value.
Json session_answer(const std::string& line) {
  Json parsed = Json::parse(line, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << line;
  EXPECT_EQ(parsed.value("ok", false), true) << line;
  return parsed.is_object() ? parsed.value("answer", Json()) : Json();
}

// The text of every "event NAME PAYLOAD" line of standard error, joined.
std::string joined_event_text(const std::string& err, const std::string& name) {
  std::string text;
  std::istringstream lines(err);
  // The space after the name keeps one session's id from matching a longer id that begins with it.
  const std::string prefix = "event " + name + " ";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) text += Json::parse(line.substr(prefix.size())).get<std::string>();
  return text;
}

class TerminalSession : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env() const {
    auto e = home.env();
    e["SHELL"] = "/bin/sh";
    return e;
  }
  std::string open() {
    return session_answer(session.send(R"(create_pty {"cols":80,"rows":24})")).get<std::string>();
  }
  void write(const std::string& id, const std::string& data) {
    EXPECT_EQ(session.send("write_to_pty " + Json{{"ptyId", id}, {"data", data}}.dump()),
              R"({"ok":true,"answer":null})");
  }
  // The session's output so far, once it holds `needle` (or after ten seconds).
  std::string output_until(const std::string& id, const std::string& needle) {
    // On a timeout the text comes back without the needle, so callers must search it again. The
    // whole output is joined anew each round, which finds a needle that was split between two
    // events.
    std::string text;
    for (int i = 0; i < 1000; ++i, usleep(10'000)) {
      text = joined_event_text(session.err(), "pty-output-" + id);
      if (text.find(needle) != std::string::npos) break;
    }
    return text;
  }
  // The terminal echoes the typed command as well, but there a quote follows the last colon, so
  // waiting for a colon and a line end finds the shell's own output. Without a match the result is
  // 0, which callers must reject before using it as a process id.
  pid_t shell_pid(const std::string& id) {
    write(id, "echo \"pid:$$:\"\n");
    std::smatch m;
    const std::string text = output_until(id, ":\r\n");
    return std::regex_search(text, m, std::regex("pid:([0-9]+):\r\n")) ? std::stoi(m[1]) : 0;
  }

  // Must stay above session: env() reads home while session is being built, and the folder must
  // outlast the application that uses it.
  test::TempHome home;
  test::InvokeSession session{VOLTARYNE_BINARY, env()};
};

TEST_F(TerminalSession, OpenWriteReadResizeCloseLeavesNoShell) {
  const std::string a = open(), b = open();
  ASSERT_NE(a, b);
  const pid_t pid_a = shell_pid(a), pid_b = shell_pid(b);
  ASSERT_GT(pid_a, 0);
  ASSERT_GT(pid_b, 0);

  // The shell does the sum, so "from-21-a" can't come from the echo of the typed command, which
  // still shows $((20+1)).
  write(a, "echo from-$((20+1))-a\n");
  write(b, "echo from-$((20+2))-b\n");
  const std::string text_a = output_until(a, "from-21-a\r\n"), text_b = output_until(b, "from-22-b\r\n");
  EXPECT_NE(text_a.find("from-21-a\r\n"), std::string::npos) << text_a;
  EXPECT_NE(text_b.find("from-22-b\r\n"), std::string::npos) << text_b;
  EXPECT_EQ(text_a.find("from-22-b"), std::string::npos);
  EXPECT_EQ(text_b.find("from-21-a"), std::string::npos);

  // The euro sign's bytes in two writes with a pause between: two reads.
  write(a, "printf '[\\342\\202'; sleep 0.3; printf '\\254]\\n'\n");
  // The octal escapes 342, 202 and 254 are the bytes E2, 82 and AC. The echoed command shows them
  // as escapes, so the sign itself must come from printf.
  const std::string euro = output_until(a, "[\xE2\x82\xAC]");
  EXPECT_NE(euro.find("[\xE2\x82\xAC]\r\n"), std::string::npos) << euro;
  EXPECT_EQ(euro.find("\xEF\xBF\xBD"), std::string::npos);  // no replacement character

  EXPECT_EQ(session.send("resize_pty " + Json{{"ptyId", a}, {"cols", 100}, {"rows", 40}}.dump()),
            R"({"ok":true,"answer":null})");
  // stty prints rows before columns, so 100 columns and 40 rows read "40 100".
  write(a, "stty size | sed 's/^/size:/'\n");
  EXPECT_NE(output_until(a, "size:40 100\r\n").find("size:40 100\r\n"), std::string::npos);

  for (const auto& [id, pid] : {std::pair{a, pid_a}, std::pair{b, pid_b}}) {
    EXPECT_EQ(session.send("destroy_pty " + Json{{"ptyId", id}}.dump()), R"({"ok":true,"answer":null})");
    // With a wait of zero the shell must already be gone when destroy_pty answers.
    EXPECT_TRUE(test::process_gone(pid, std::chrono::milliseconds(0))) << id;
  }
  EXPECT_EQ(session.send("destroy_pty " + Json{{"ptyId", a}}.dump()), R"({"ok":false,"error":"PTY session not found"})");
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(TerminalSession, TheEndOfTheSessionLeavesNoShell) {
  const std::string id = open();
  const pid_t pid = shell_pid(id);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_TRUE(test::process_gone(pid));
}

class NotebookServerSession : public ::testing::Test {
 protected:
  NotebookServerSession() {
    std::filesystem::create_directory(home.path() / "bin");
    std::filesystem::create_symlink(MARIMO_STAND_IN, home.path() / "bin" / "marimo");
  }
  // The search path is replaced, not extended, so a marimo installed elsewhere on the machine's
  // own path can't be picked up in either case.
  std::map<std::string, std::string> env(bool with_marimo) const {
    auto e = home.env();
    e["PATH"] = (with_marimo ? (home.path() / "bin").string() + ":" : "") + "/usr/bin:/bin";
    return e;
  }
  test::TempHome home;
};

TEST_F(NotebookServerSession, StartStatusStopLeaveNoServer) {
  test::InvokeSession session(VOLTARYNE_BINARY, env(true));
  EXPECT_EQ(session.send("get_marimo_server_status"), R"({"ok":true,"answer":null})");
  const std::string url = session_answer(session.send("start_marimo_server")).get<std::string>();
  EXPECT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:\d+\?access_token=[0-9a-f]{48})"))) << url;
  Json status = session_answer(session.send("get_marimo_server_status"));
  EXPECT_EQ(status["url"], url);
  EXPECT_EQ(status["status"], "running");
  // Read before the stop, because afterwards the status is null and holds no process id.
  const pid_t pid = status["pid"].get<pid_t>();
  EXPECT_EQ(session.send("stop_marimo_server"), R"({"ok":true,"answer":null})");
  EXPECT_TRUE(test::process_gone(pid, std::chrono::milliseconds(0)));
  EXPECT_EQ(session.send("get_marimo_server_status"), R"({"ok":true,"answer":null})");

  // One left running is stopped with the session.
  ASSERT_TRUE(session_answer(session.send("start_marimo_server")).is_string());
  const pid_t second = session_answer(session.send("get_marimo_server_status"))["pid"].get<pid_t>();
  EXPECT_EQ(session.finish(), 0);
  EXPECT_TRUE(test::process_gone(second));
  // The token was answered, never printed or logged.
  EXPECT_EQ(session.err().find(url.substr(url.find('=') + 1)), std::string::npos);
}

TEST_F(NotebookServerSession, WithoutMarimoTheStartSaysHowToGetIt) {
  test::InvokeSession session(VOLTARYNE_BINARY, env(false));
  EXPECT_EQ(session.send("start_marimo_server"),
            R"({"ok":false,"error":"Marimo executable not found. Please install marimo with 'pip install marimo' or ensure it's in your PATH"})");
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace vt
