// The language-model call against a loopback stand-in of the service: what
// is sent, the reply's text, and failures that never show the key.
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assistant/claude_client.h"
#include "foundation/json/json.h"
#include "support/scripted_server.h"

namespace vt::test {
namespace {

using assistant::ChatMessage;
using assistant::ClaudeEndpoint;
using assistant::ClaudeRequest;
using ::testing::HasSubstr;
using ::testing::Not;

// One constant serves both as the key that is sent and as the text searched for in error messages,
// so a message that repeats the key fails on a plain substring match.
constexpr const char* kKey = "sk-test-0123456789";

class ClaudeCall : public ::testing::Test {
 protected:
  ClaudeEndpoint endpoint() {
    ClaudeEndpoint e;
    e.base_url = server.base_url();
    e.model = "test-model";
    // Bounds how long the case with a server that never answers can hold the test up.
    e.timeout = std::chrono::seconds(2);
    return e;
  }
  // The list opens with a system prompt and an assistant turn that comes before any user turn, so
  // one chat covers both rules: of its five messages, three are expected as turns, the prompt
  // moves to its own field and the early answer is dropped.
  ClaudeRequest chat() {
    return {kKey,
            {{"system", "You are an expert."},
             {"assistant", "An earlier answer that opens the window."},
             {"user", "How many buses?"},
             {"assistant", "Two."},
             {"user", "And lines?"}}};
  }
  ScriptedServer server;
};

TEST_F(ClaudeCall, SendsTheChatAndAnswersTheReplyText) {
  // A block of another type sits between the two text blocks. The expected answer skips it and
  // joins the two texts with a blank line.
  server.push(reply(200, R"({"content":[{"type":"text","text":"One line."},{"type":"tool_use"},)"
                         R"({"type":"text","text":"Anything else?"}]})"));
  auto answer = assistant::send_messages(endpoint(), chat());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "One line.\n\nAnything else?");

  const auto sent = server.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/messages");
  EXPECT_EQ(sent.headers.at("x-api-key"), kKey);
  EXPECT_EQ(sent.headers.at("anthropic-version"), "2023-06-01");
  const auto body = json::Json::parse(sent.body);
  EXPECT_EQ(body["model"], "test-model");
  EXPECT_EQ(body["system"], "You are an expert.");
  // The turns open with the user's; the system prompt travels apart.
  EXPECT_EQ(body["messages"], json::Json::parse(R"([{"role":"user","content":"How many buses?"},
    {"role":"assistant","content":"Two."},{"role":"user","content":"And lines?"}])"));
}

TEST_F(ClaudeCall, FailuresNameTheCauseAndNeverTheKey) {
  struct Case {
    const char* name;
    // The scripted reply is the only thing that varies; endpoint and chat are the same in each
    // case.
    ScriptedReply answer;
    const char* expected;
  } cases[] = {
      {"refused key", reply(401, std::string(R"({"type":"error","error":{"type":"authentication_error",)") +
                                     R"("message":"invalid x-api-key )" + kKey + R"("}})"),
       "Assistant service error: HTTP 401 Unauthorized - invalid x-api-key [key]"},
      {"overloaded without a body", reply(529, "", "text/plain"), "Assistant service error: HTTP 529"},
      {"not JSON", reply(200, "<html>", "text/html"), "Failed to read the assistant service's answer: it holds no content"},
      {"no text", reply(200, R"({"content":[]})"), "Failed to read the assistant service's answer: it holds no text"},
      {"broken off", broken_body(200), "Failed to read the assistant service's answer: "},
      {"never answers", silence(), "Failed to reach the assistant service: "},
  };
  for (auto& c : cases) {
    // One reply is pushed for one call, so cases and replies stay paired only while a call makes a
    // single request.
    server.push(c.answer);
    auto answer = assistant::send_messages(endpoint(), chat());
    ASSERT_FALSE(answer.ok()) << c.name;
    // A substring is enough because the last two expected texts stop at the colon, where the
    // detail of the transport failure follows.
    EXPECT_THAT(answer.error(), HasSubstr(c.expected)) << c.name;
    // The first case gives this check its weight: the server's own message repeats the key, and
    // the error is expected to show [key] in its place.
    EXPECT_THAT(answer.error(), Not(HasSubstr(kKey))) << c.name;
  }
}

TEST_F(ClaudeCall, AnAnswerPastTheCapIsRefused) {
  // The text alone is 4096 bytes against the cap of 1024 set below, so a well-formed reply has to
  // end in an error and not in a shortened answer.
  server.push(reply(200, R"({"content":[{"type":"text","text":")" + std::string(4096, 'a') + R"("}]})"));
  auto e = endpoint();
  e.max_answer_bytes = 1024;
  auto answer = assistant::send_messages(e, chat());
  ASSERT_FALSE(answer.ok());
  EXPECT_THAT(answer.error(), HasSubstr("Failed to read the assistant service's answer: "));
}

TEST_F(ClaudeCall, NothingIsSentWithoutAKeyOrAQuestion) {
  EXPECT_EQ(assistant::send_messages(endpoint(), {"", {{"user", "Hi"}}}).error(), "API key is required");
  // A key is given here, but a prompt and an assistant turn leave no turn to send once the turns
  // must open with the user's.
  EXPECT_EQ(assistant::send_messages(endpoint(), {kKey, {{"system", "S"}, {"assistant", "A"}}}).error(),
            "No messages to send");
  // Shows that both refusals came before any request reached the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(ClaudeEndpointChoice, TheEnvironmentMayNameOnlyALoopbackStandIn) {
  const std::string built = [] {
    // With the variable unset this reads the endpoint's own default, so the refused values below
    // are compared with that default and not with a copy of it.
    unsetenv("VOLTARYNE_ASSISTANT_API_URL");
    return assistant::configured_endpoint().base_url;
  }();
  struct Case {
    const char* value;
    std::string expected;
  } cases[] = {
      {"http://127.0.0.1:9123", "http://127.0.0.1:9123"},
      {"http://localhost:9123/", "http://localhost:9123"},
      {"https://attacker.example", built},
      {"http://10.0.0.1:80", built},
      {"http://127.0.0.1:9123/steal?x=", built},
      {"http://127.0.0.1.example.com:80", built},
  };
  // The first two values are taken, the second without its trailing slash. The others fall back to
  // the default: another host, an address that is not loopback, a path with a query, and a host
  // name that merely begins like a loopback address.
  for (const auto& c : cases) {
    setenv("VOLTARYNE_ASSISTANT_API_URL", c.value, 1);
    EXPECT_EQ(assistant::configured_endpoint().base_url, c.expected) << c.value;
  }
  // The environment belongs to the whole process, so the last value must not reach tests that run
  // later.
  unsetenv("VOLTARYNE_ASSISTANT_API_URL");
}

}  // namespace
}  // namespace vt::test
