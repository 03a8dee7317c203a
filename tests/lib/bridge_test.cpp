// The bridge: reading the page's calls, routing them to commands and plugins
// under the capability table, and answering each once with its id.
#include "lib/bridge.h"

#include <gtest/gtest.h>

#include <future>

#include "foundation/json/json.h"
#include "foundation/records/network_records.h"
#include "lib/plugins/builtin_plugins.h"
#include "support/no_shell.h"
#include "support/recording_events.h"

namespace vt {
namespace {

// Puts a bridge over three small commands, the built-in plugins and the application's own
// capability table, with a recorder where the page's events would go. The tests pass a JSON
// message to call(), which waits for the reply, and then compare its id, its ok flag and its JSON
// text exactly. Events are read from the recorder instead, since they are no part of the reply.
// Googletest builds the fixture anew for each test, so the recorder starts empty.
class BridgeTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the bridge exists first and has to find
  // commands and plugins registered after it.
  BridgeTest() {
    commands_.sync("get_answer", {"value"}, [](std::int64_t value) { return value * 2; });
    commands_.task("fail_slowly", {}, []() -> Result<void> { return fail("it failed"); });
    commands_.task("sum_values", {"timeseries"}, [](std::vector<TimeseriesPoint> points) {
      double sum = 0;
      for (const auto& p : points) sum += p.value;
      return sum;
    });
    register_builtin_plugins(plugins_, generated_context(), std::make_shared<test::NoShell>());
    plugins_.plugin("dialog");  // granted, but nothing registered in it
  }

  // Waits on a promise, so the bridge may answer at once or from another thread. A second answer
  // before the wait ends would raise the count to 2, and set_value would throw, as a promise takes
  // one value.
  platform::BridgeReply call(std::string_view message) {
    std::promise<platform::BridgeReply> answered;
    int calls = 0;
    bridge_.handle(message, [&](platform::BridgeReply r) {
      ++calls;
      answered.set_value(std::move(r));
    });
    auto reply = answered.get_future().get();
    EXPECT_EQ(calls, 1);
    return reply;
  }

  std::shared_ptr<test::RecordingEvents> events_ = std::make_shared<test::RecordingEvents>();
  TaskPool tasks_{2};
  // The lambda runs during member initialisation and reads events_ and tasks_, so both must stay
  // declared above it. The context is given the pool's address, and this order also destroys
  // context_ before the pool.
  std::shared_ptr<AppContext> context_ = [this] {
    auto context = std::make_shared<AppContext>();
    context->events = events_;
    context->tasks = &tasks_;
    return context;
  }();
  CommandTable commands_;
  PluginRegistry plugins_;
  Bridge bridge_{commands_, plugins_, generated_context().capabilities, AppHandle(context_)};
};

TEST_F(BridgeTest, AnswersEveryCallOnceWithItsId) {
  // A number or string id comes back as its own JSON text. An object id becomes null, yet its
  // command still runs and answers 2. In the last case the id 6 is readable but the message as a
  // whole doesn't parse, so the answer has no id.
  struct Case {
    std::string_view message;
    std::string id_json;
    bool ok;
    std::string json;
  } cases[] = {
      {R"({"id":7,"cmd":"get_answer","args":{"value":21}})", "7", true, "42"},
      {R"({"id":"a\"b","cmd":"fail_slowly"})", R"("a\"b")", false, R"("it failed")"},
      {R"({"id":{"x":1},"cmd":"get_answer","args":{"value":1}})", "null", true, "2"},
      {R"({"id":3,"cmd":"Get_answer"})", "3", false, R"("Command Get_answer not found")"},
      {R"({"id":4,"cmd":"get_answer","args":{}})", "4", false,
       R"("invalid args `value` for command `get_answer`: command get_answer missing required key value")"},
      {R"({"id":5})", "5", false, R"("Malformed call from the page: no command name")"},
      {R"([1,2])", "null", false, R"("Malformed call from the page: not a JSON object")"},
      {R"({"id":6,"cmd":)", "null", false, R"("Malformed call from the page: not a JSON object")"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.message);
    EXPECT_EQ(reply.id_json, c.id_json) << c.message;
    EXPECT_EQ(reply.ok, c.ok) << c.message;
    EXPECT_EQ(reply.json, c.json) << c.message;
  }
}

TEST_F(BridgeTest, PluginCallsPassTheCapabilityTable) {
  // The two refusals show the order of the checks. A plugin that isn't registered is "not
  // allowed", so the table is asked first; dialog|open is granted, passes it and fails later as
  // "not available". Without a bar the command part is empty, hence "app|".
  struct Case {
    std::string_view cmd;
    bool ok;
    std::string json;
  } cases[] = {
      {"plugin:app|name", true, R"("Voltaryne")"},
      {"plugin:app|version", true, R"("0.2.2")"},
      {"plugin:app|identifier", true, R"("com.voltaryne.desktop")"},
      {"plugin:window|set_title", false, R"("Plugin command window|set_title is not allowed")"},
      {"plugin:shell|kill", false, R"("Plugin command shell|kill is not allowed")"},
      {"plugin:nothing|name", false, R"("Plugin command nothing|name is not allowed")"},
      {"plugin:app", false, R"("Plugin command app| is not allowed")"},
      {"plugin:dialog|open", false, R"("Plugin command dialog|open is not available")"},
  };
  for (const auto& c : cases) {
    auto reply = call(fmt::format(R"({{"id":1,"cmd":"{}"}})", c.cmd));
    EXPECT_EQ(reply.ok, c.ok) << c.cmd;
    EXPECT_EQ(reply.json, c.json) << c.cmd;
  }
}

TEST_F(BridgeTest, PageEventsGoToEveryPage) {
  auto reply =
      call(R"({"id":1,"cmd":"plugin:event|emit","args":{"event":"network-opened","payload":{"dbPath":"/a.db"}}})");
  EXPECT_TRUE(reply.ok) << reply.json;
  ASSERT_EQ(events_->events().size(), 1u);
  EXPECT_EQ(events_->events()[0].first, "network-opened");
  EXPECT_EQ(events_->events()[0].second, R"({"dbPath":"/a.db"})");

  // The space and the exclamation mark make the name invalid, and the count of 1 shows that the
  // refused event was not sent.
  reply = call(R"({"id":2,"cmd":"plugin:event|emit","args":{"event":"bad name!","payload":null}})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(events_->events().size(), 1u);
}

TEST(EventEnvelope, CarriesNameAndPayload) {
  // The payload is already JSON text and goes in unquoted, while the name is plain text and gets
  // escaped.
  EXPECT_EQ(event_envelope("log://log", R"({"message":"m","level":3})"),
            R"({"event":"log://log","payload":{"message":"m","level":3}})");
  EXPECT_EQ(event_envelope("pty-output-\"x\"", R"("text")"), R"({"event":"pty-output-\"x\"","payload":"text"})");
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// A year of points is far longer than the arguments the bridge builds as JSON
// values; what the command receives must not depend on that.
TEST_F(BridgeTest, LongArgumentsArriveWhole) {
  std::string points = "[";
  for (int i = 0; i < 8760; ++i)
    points += fmt::format(R"({}{{"timestamp":{},"value":{},"period_index":{}}})", i ? "," : "", i * 3600, i % 7, i);
  points += "]";
  auto reply = call(R"({"id":1,"cmd":"sum_values","args":{"timeseries":)" + points + "}}");
  EXPECT_TRUE(reply.ok) << reply.json;
  // The values repeat 0 to 6, which add up to 21. 8760 points are 1251 full rounds, 26271, and
  // three more points with 0, 1 and 2, which makes 26274.
  EXPECT_EQ(reply.json, "26274.0");

  // An odd point far down the list gets the error it gets in a short list.
  std::string odd = points.substr(0, points.size() - 1) + R"(,{"timestamp":0,"value":"x","period_index":0}])";
  reply = call(R"({"id":2,"cmd":"sum_values","args":{"timeseries":)" + odd + "}}");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json,
            R"("invalid args `timeseries` for command `sum_values`: invalid type: string \"x\", expected f64")");

  // A long list as an event's payload reaches the page as it was sent.
  reply = call(R"({"id":3,"cmd":"plugin:event|emit","args":{"event":"series","payload":)" + points + "}}");
  EXPECT_TRUE(reply.ok) << reply.json;
  ASSERT_EQ(events_->events().size(), 1u);
  EXPECT_EQ(json::Json::parse(events_->events()[0].second), json::Json::parse(points));
}

}  // namespace
}  // namespace vt
