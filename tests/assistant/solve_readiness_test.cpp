// The assistant's readiness comes from the solve's own checks: on the same
// file, the facts say "ready" exactly when those checks let the real solve
// go on, and where the solve refuses they carry its words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "../backend/solve_test_support.h"
#include "assistant/assistant_commands.h"
#include "support/command_harness.h"

namespace vt::test {
namespace {

using ::testing::HasSubstr;

// One bus, a generator and a load: it solves.
class SolveReadiness : public ::testing::Test {
 protected:
  SolveReadiness() : n(4) {
    assistant::register_assistant_commands(harness.table);
    const auto bus = n.bus("Bus");
    const auto gen = n.add("GENERATOR", "Coal", bus, {}, "coal");
    n.set_all(gen, {{"p_nom", 100}, {"marginal_cost", 10}});
    n.set(n.add("LOAD", "Demand", bus), "p_set", 50);
  }
  std::string answer(const std::string& command, const std::string& args) {
    Answer a = harness.call(command, args);
    EXPECT_TRUE(a.ok) << a.json;
    return json::Json::parse(a.json).get<std::string>();
  }
  std::string summary() {
    return answer("get_model_summary", R"({"dbPath":)" + json_text(n.path) + R"(,"networkId":1})");
  }
  std::string readiness() {
    return answer("answer_quick_question", R"({"request":{"dbPath":)" + json_text(n.path) +
                                               R"(,"networkId":1,"questionType":"optimization_readiness"}})");
  }

  SolveNetwork n;
  CommandHarness harness;
};

TEST_F(SolveReadiness, ReadyExactlyWhenTheSolveGoesOn) {
  struct Case {
    const char* name;
    std::function<void(SolveNetwork&)> change;
    const char* refusal;  // the solve's error, or empty when it solves
  };
  const Case cases[] = {
      {"as built", [](SolveNetwork&) {}, ""},
      {"an inactive constraint",
       [](SolveNetwork& n) { n.set_flag(n.add("CONSTRAINT", "Old rule", std::nullopt), "is_active", false); }, ""},
      {"an active constraint", [](SolveNetwork& n) { n.add("CONSTRAINT", "Primary Energy Limit", std::nullopt); },
       "The network has active constraints ('Primary Energy Limit') holding code for another solver, "
       "which this backend never runs. Set them inactive to solve without them."},
      {"no time periods",
       [](SolveNetwork& n) {
         ASSERT_EQ(outcome(n.conn(),
                           "DELETE FROM components WHERE component_type = 'CONSTRAINT'; "
                           "DELETE FROM network_time_periods"),
                   "ok");
       },
       "Network 1 has no time periods to solve"},
  };
  for (const Case& c : cases) {  // each on the network as the cases before it left it
    SCOPED_TRACE(c.name);
    c.change(n);
    auto solved = n.solve();
    EXPECT_EQ(solved.ok() ? std::string() : solved.error(), c.refusal);
    if (*c.refusal == '\0') {
      EXPECT_THAT(summary(), HasSubstr("- **Ready to solve:** yes"));
      EXPECT_THAT(readiness(), HasSubstr("**Ready to solve.**"));
    } else {
      EXPECT_THAT(summary(), HasSubstr("- **Ready to solve:** no"));
      EXPECT_THAT(readiness(), HasSubstr("**Not ready to solve.**"));
      EXPECT_THAT(readiness(), HasSubstr("- " + std::string(c.refusal) + "\n"));
    }
  }
}

}  // namespace
}  // namespace vt::test
