/*
 * Sends invocations through a command table and checks the answers, emitted events, log records
 * and the table's description of itself. The fixture registers a small set of task and sync
 * commands whose bodies leave traces in a shared event list and run counter. Most tests use a
 * helper that routes one invocation and blocks until its answer arrives, after which those traces
 * can be read. Two tests call the dispatcher directly instead, because they need to know on which
 * thread the answer was given.
 */
#include "foundation/command/dispatcher.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/json/json.h"
#include "foundation/log.h"
#include "foundation/records/job_records.h"
#include "foundation/records/network_records.h"

namespace vt {
namespace {

// Task bodies emit from worker threads, so adding an event takes the lock. Tests read the list
// without it, which works because they do so after the answer has come back and the bodies emit
// before they return.
class RecordingEvents : public EventSink {
 public:
  Result<void> emit(std::string_view name, std::string payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(name), std::move(payload));
    return {};
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

// Reaches a body from the managed state and not from the payload. The counter is atomic because
// the command using it runs as a task on a worker.
struct CountingService {
  static constexpr bool kManagedState = true;
  std::atomic<int> calls{0};
};

// Builds everything anew for each test, so counts and events start from zero. The context holds a
// plain pointer to the fixture's pool and is usable only as long as the fixture lives.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : tasks(2) {
    auto ctx = std::make_shared<AppContext>();
    ctx->events = events;
    ctx->tasks = &tasks;
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and so cannot be
    // used in a constructor.
    EXPECT_TRUE(ctx->state.manage(std::make_shared<CountingService>()).ok());
    app = AppHandle(ctx);

    // Keys pair with the body's parameters by position: "request" is read from the payload, while
    // "appHandle" is filled in by the shell.
    table.task("list_networks_for_test", {"request", "appHandle"},
               [this](ListNetworksRequest request, const AppHandle& handle) -> Result<std::string> {
                 // Counted before anything can fail, so a count of zero proves that the body was
                 // never entered. The event also goes out ahead of the "bad" check, so a failing
                 // call leaves one too.
                 body_runs++;
                 (void)handle.emit("main-log", std::string("listing ") + request.db_path);
                 if (request.db_path == "bad") return fail("Failed to open database at bad: no");
                 return request.db_path;
               });
    table.task("count_service_calls", {"service"}, [](CountingService& service) { return ++service.calls; });
    table.task("nothing_to_return", {}, []() -> Result<void> { return {}; });
    table.sync("synchronous_echo", {"value"}, [](std::optional<double> v) { return v; });
    // One body throws as a task and one as a sync command, since each kind runs on a different
    // thread and both must turn the exception into an answer.
    table.task("throws_in_task", {}, []() -> Result<void> { throw std::bad_alloc(); });
    table.sync("throws_inline", {}, []() -> Result<void> { throw std::runtime_error("library failure"); });
  }

  // Blocks until the answer arrives, for task and sync commands alike. The callback refers to the
  // local promise, which waiting on the future keeps alive until the answer is set; a command that
  // never answered would hang the test here.
  Answer call(const std::string& name, const char* payload) {
    std::promise<Answer> p;
    auto f = p.get_future();
    Payload pl;
    pl = Payload::of(json::Json::parse(payload));
    route_invocation(table, Invocation{name, pl, app, [&p](Answer a) { p.set_value(std::move(a)); }});
    return f.get();
  }

  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  TaskPool tasks;
  AppHandle app;
  CommandTable table;
  std::atomic<int> body_runs{0};
};

TEST_F(DispatcherTest, UnknownNamesAreNotFoundExactlyAsSent) {
  // Names are matched whole and byte for byte: a capital letter, a trailing space or a mere prefix
  // of a registered name does not match, and the answer repeats the name unchanged.
  for (std::string name : {"List_networks_for_test", "list_networks_for_test ", "list_networks", "call_claude_api", ""}) {
    Answer a = call(name, "{}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, json::to_json("Command " + name + " not found"));
  }
  EXPECT_EQ(body_runs, 0);
}

// Arguments are read before the body starts, so a missing one leaves neither a count nor an event.
// The error text is itself sent as a JSON string, hence the to_json around the expected text.
TEST_F(DispatcherTest, ArgumentErrorRunsNoBody) {
  Answer a = call("list_networks_for_test", "{}");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, json::to_json("invalid args `request` for command `list_networks_for_test`: command "
                                  "list_networks_for_test missing required key request"));
  EXPECT_EQ(body_runs, 0);
  EXPECT_TRUE(events->events.empty());
}

TEST_F(DispatcherTest, SuccessFailureAndEvents) {
  // The value sent under "appHandle" is not used. The second call gives the request as an array,
  // which fills the record's fields by position, so "bad" becomes db_path.
  Answer ok = call("list_networks_for_test", R"({"request":{"db_path":"a.db"},"appHandle":"ignored"})");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.json, "\"a.db\"");
  Answer bad = call("list_networks_for_test", R"({"request":["bad"]})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json, "\"Failed to open database at bad: no\"");
  // Two events, because the failing call emitted as well. The payload is already JSON, so the
  // string carries its own quotes.
  ASSERT_EQ(events->events.size(), 2u);
  EXPECT_EQ(events->events[0], std::make_pair(std::string("main-log"), std::string("\"listing a.db\"")));
}

// The 5 sent as "service" is never read as a number. The count going from 1 to 2 shows that both
// calls reached the same managed object.
TEST_F(DispatcherTest, ManagedStateAndVoidResults) {
  EXPECT_EQ(call("count_service_calls", R"({"service":5})").json, "1");
  EXPECT_EQ(call("count_service_calls", "{}").json, "2");
  EXPECT_EQ(call("nothing_to_return", "{}").json, "null");
}

// Nothing waits here: the flag must already be set when the dispatcher returns. Plain locals
// suffice because the callback runs on the calling thread. The integer 7 is read as a double and
// so comes back as 7.0.
TEST_F(DispatcherTest, SynchronousCommandsAnswerBeforeReturning) {
  bool answered = false;
  Payload pl;
  pl = Payload::of(json::Json::parse(R"({"value":7})"));
  std::string json_text;
  std::thread::id answered_on;
  bool handled = command_dispatcher(table, Invocation{"synchronous_echo", pl, app, [&](Answer a) {
                                                        answered = true;
                                                        json_text = a.json;
                                                        answered_on = std::this_thread::get_id();
                                                      }});
  EXPECT_TRUE(handled);
  EXPECT_TRUE(answered);
  EXPECT_EQ(json_text, "7.0");
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST_F(DispatcherTest, AnExceptionEscapingABodyIsAnErrorAnswerAndTheApplicationGoesOn) {
  const struct {
    const char* command;
    const char* answer;
  } cases[] = {
      {"throws_in_task", "\"Internal error in command throws_in_task: std::bad_alloc\""},
      {"throws_inline", "\"Internal error in command throws_inline: library failure\""},
  };
  std::mutex mutex;
  std::vector<std::string> records;
  // The sink can be called from a worker, so it locks. It refers to locals of this test and is
  // removed before they are read or go out of scope.
  auto sink = log::add_callback_sink([&](log::Level level, const std::string& line) {
    std::lock_guard lock(mutex);
    if (level == log::Level::Error) records.push_back(line);
  });
  for (const auto& c : cases) {
    Answer a = call(c.command, "{}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, c.answer);
  }
  log::remove_sink(sink);
  ASSERT_EQ(records.size(), 2u);
  // Only the end of the line is compared, leaving whatever precedes the tag free to vary.
  EXPECT_TRUE(records[0].ends_with("[app_lib][ERROR] Internal error in command throws_in_task: std::bad_alloc"))
      << records[0];
  // The same workers still answer.
  EXPECT_EQ(call("nothing_to_return", "{}").json, "null");
}

// The counterpart of the synchronous case: the answer must come from another thread, so the test
// has to wait on a future. The payload stays empty since the command takes no arguments.
TEST_F(DispatcherTest, TaskCommandsRunOnWorkers) {
  std::promise<std::thread::id> p;
  auto f = p.get_future();
  Payload pl;
  bool handled = command_dispatcher(table, Invocation{"nothing_to_return", pl, app, [&](Answer) {
                                                        p.set_value(std::this_thread::get_id());
                                                      }});
  EXPECT_TRUE(handled);
  EXPECT_NE(f.get(), std::this_thread::get_id());
}

// The description is derived from the parameter and result types: keys the
// shell supplies are marked and carry no type, Result<void> answers null, a
// record is named and its fields listed once however often it is used.
TEST_F(DispatcherTest, DescriptionFollowsTheRegisteredTypes) {
  table.sync("typed_for_description", {"ids", "byName", "pair", "again"},
             [](std::vector<std::int64_t>, std::map<std::string, std::optional<bool>>,
                std::pair<std::string, double>, std::optional<ListNetworksRequest>) {
               return std::vector<ListNetworksRequest>{};
             });
  auto described = json::Json::parse(table.describe());
  const auto& commands = described["commands"];
  // Six commands from the fixture plus the one registered just above.
  EXPECT_EQ(commands.size(), 7u);
  EXPECT_EQ(commands["list_networks_for_test"].dump(),
            R"({"args":[{"key":"request","supplied":false,"type":{"record":"ListNetworksRequest"}},)"
            R"({"key":"appHandle","supplied":true,"type":null}],"mode":"task","result":"string"})");
  EXPECT_EQ(commands["count_service_calls"]["args"][0]["supplied"], true);
  EXPECT_EQ(commands["count_service_calls"]["result"], "integer");
  EXPECT_EQ(commands["nothing_to_return"].dump(), R"({"args":[],"mode":"task","result":"null"})");
  EXPECT_EQ(commands["synchronous_echo"].dump(),
            R"({"args":[{"key":"value","supplied":false,"type":{"nullable":"number"}}],"mode":"sync","result":{"nullable":"number"}})");
  EXPECT_EQ(commands["typed_for_description"]["args"].dump(),
            R"([{"key":"ids","supplied":false,"type":{"array":"integer"}},)"
            R"({"key":"byName","supplied":false,"type":{"map":{"nullable":"boolean"}}},)"
            R"({"key":"pair","supplied":false,"type":{"tuple":["string","number"]}},)"
            R"({"key":"again","supplied":false,"type":{"nullable":{"record":"ListNetworksRequest"}}}])");
  // The record occurs as a request, inside an optional argument and as the element of a result
  // list, yet has a single entry here.
  EXPECT_EQ(described["records"].dump(),
            R"({"ListNetworksRequest":{"fields":[{"key":"db_path","optional":false,"type":"string"}]}})");
}

// A relayed answer goes out as it came (members in byte order, unknown ones
// kept) and is described as the record its sender writes, that record's
// enum as a string.
TEST_F(DispatcherTest, ARelayedAnswerIsWrittenAsItCameAndDescribedAsItsRecord) {
  table.task("relay_for_test", {}, [] {
    // The object lacks "message", which the record requires, and has an extra member. It still
    // goes out, so a relayed answer is not checked against its record; only the description relies
    // on the record.
    return json::Relayed<JobSubmitted>{json::Json::parse(R"({"status":"pending","job_id":"j","extra":[1]})")};
  });
  EXPECT_EQ(call("relay_for_test", "{}").json, R"({"extra":[1],"job_id":"j","status":"pending"})");
  auto described = json::Json::parse(table.describe());
  EXPECT_EQ(described["commands"]["relay_for_test"]["result"].dump(), R"({"record":"JobSubmitted"})");
  EXPECT_EQ(described["records"]["JobSubmitted"].dump(),
            R"({"fields":[{"key":"status","optional":false,"type":"string"},)"
            R"({"key":"job_id","optional":false,"type":"string"},{"key":"message","optional":false,"type":"string"}]})");
}

}  // namespace
}  // namespace vt
