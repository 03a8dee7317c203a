// Long array arguments kept as text and read straight from it must give
// exactly what reading them as JSON values gives: the same values, and the
// same error texts.
#include <gtest/gtest.h>

#include "foundation/command/arguments.h"
#include "foundation/json/json.h"
#include "foundation/json/text_reader.h"
#include "foundation/records/network_records.h"

namespace vt {
namespace {

// Every array among the arguments deferred, however short.
constexpr json::DeferOptions kDeferAll{.array_depth = 2, .min_bytes = 0};

// Folds a reading into one string, "ok " plus the value written back as JSON or "error " plus its
// text, so that a single comparison covers values and failures alike and a success can never equal
// an error. The argument text must be valid JSON, since the parse result is unwrapped unchecked.
template <class T>
std::string take_as_text(const std::string& args_text, json::DeferOptions defer) {
  Payload payload;
  payload = Payload::of(json::parse_json(args_text, defer).value());
  auto r = Arguments("set_timeseries_attribute", payload).take<T>("timeseries");
  return r ? "ok " + json::to_json(*r) : "error " + r.error();
}

// Holds no expected text of its own: whatever the default options give is the standard, so a list
// that fails to read is as good a case as one that reads. The list is pasted in unquoted and has
// to be valid JSON itself.
template <class T>
void expect_same(const std::string& timeseries) {
  const std::string args = R"({"dbPath":"/m.db","timeseries":)" + timeseries + "}";
  std::string usual = take_as_text<T>(args, {});
  EXPECT_EQ(take_as_text<T>(args, kDeferAll), usual) << timeseries;
}

TEST(DeferredArguments, TimeseriesPointsReadAsTheirJsonValues) {
  // Several cases sit on a numeric edge: 2147483647 is the largest period_index and 2147483648 is
  // one too many; the first timestamp edge is the lowest 64-bit value, the later one is one past
  // the highest; 4.9e-330 is smaller than any nonzero double.
  for (const std::string series : {
           R"([{"timestamp":0,"value":1.5,"period_index":0},{"period_index":1,"value":-2,"timestamp":3600}])",
           R"([ { "timestamp" : 0 , "value" : 1e-7 , "period_index" : 2147483647 } ])",
           R"([{"timestamp":-9223372036854775808,"value":18446744073709551615,"period_index":-0}])",
           R"([{"timestamp":0,"value":123456789012345678901234567890,"period_index":0}])",
           R"([{"timestamp":0,"value":-0.0,"period_index":0},{"timestamp":0,"value":1E308,"period_index":0}])",
           R"([{"timestamp":0,"value":4.9e-330,"period_index":0}])",
           R"([])",
           // Each of these leaves the plain form; the usual reading decides.
           R"([{"timestamp":0,"value":1,"period_index":2147483648}])",
           R"([{"timestamp":0,"value":1,"period_index":1.0}])",
           R"([{"timestamp":0,"value":1}])",
           R"([{"timestamp":0,"value":1,"period_index":0,"extra":[1,2]}])",
           R"([{"timestamp":0,"value":1,"period_index":0,"value":2}])",
           R"([{"timestamp":0,"value":null,"period_index":0}])",
           R"([{"timestamp":0,"val\u0075e":7,"period_index":0}])",
           R"([[0,1.5,3]])",
           R"([{}])",
           R"([{"timestamp":"0","value":1,"period_index":0}])",
           R"([{"timestamp":9223372036854775808,"value":1,"period_index":0}])",
           R"([1,2])",
       }) {
    expect_same<std::vector<TimeseriesPoint>>(series);
    // The optional form is a separate target type, so it has to match on its own.
    expect_same<std::optional<std::vector<TimeseriesPoint>>>(series);
  }
}

// Comparing texts cannot tell which path produced them, so this calls the direct reader itself.
// Members may come in any order; writing the points back puts them in record order and turns -2
// into -2.0.
TEST(DeferredArguments, ThePlainFormIsReadDirectlyAndNothingElse) {
  auto points = json::read_direct<std::vector<TimeseriesPoint>>(
      R"([{"timestamp":0,"value":1.5,"period_index":0}, {"period_index":1,"value":-2,"timestamp":3600}])");
  ASSERT_TRUE(points.has_value());
  EXPECT_EQ(json::to_json(*points),
            R"([{"timestamp":0,"value":1.5,"period_index":0},{"timestamp":3600,"value":-2.0,"period_index":1}])");
  EXPECT_FALSE(json::read_direct<std::vector<TimeseriesPoint>>(R"([{"timestamp":0,"value":1}])"));
  EXPECT_FALSE(json::read_direct<std::vector<std::int32_t>>("[2147483648]"));
  EXPECT_FALSE(json::direct_readable<std::vector<std::string>>);
}

// Every list is read as every type, so mismatches are compared too: [1,-2,3] fits int64 but its -2
// does not fit uint8.
TEST(DeferredArguments, OtherListsReadAsTheirJsonValues) {
  for (const std::string list : {R"([1,-2,3])", R"([1.5,2])", R"([-1,18446744073709551615])", R"(["a",1])",
                                 R"([[1,2],[3,4.5]])", R"([null])", R"([])"}) {
    expect_same<std::vector<std::int64_t>>(list);
    expect_same<std::vector<std::uint8_t>>(list);
    expect_same<std::vector<double>>(list);
    expect_same<std::vector<std::string>>(list);
    expect_same<std::vector<std::vector<double>>>(list);
    expect_same<json::Json>(list);
  }
}

TEST(DeferredArguments, OnlyLongArraysAtTheGivenDepthAreKeptAsText) {
  const std::string args = R"({"a":[1,2,3],"b":{"c":[4,5,6]},"d":[7]})";
  // The outer object is level 1, so the array under "a" is at level 2 and its 7 bytes pass the
  // minimum of 6. The array under "c" is just as long but sits at level 3, so depth alone keeps it
  // from being deferred.
  auto parsed = json::parse_json(args, json::DeferOptions{.array_depth = 2, .min_bytes = 6}).value();
  EXPECT_TRUE(json::is_deferred(parsed["a"]));
  EXPECT_EQ(json::deferred_text(parsed["a"]), "[1,2,3]");
  EXPECT_EQ(json::materialize(parsed["a"]), json::Json::parse("[1,2,3]"));
  EXPECT_FALSE(json::is_deferred(parsed["b"]["c"]));
  EXPECT_EQ(parsed["d"], json::Json::parse("[7]"));  // shorter than 6 bytes: built as usual

  // The page's calls carry the arguments one level down.
  auto call = json::parse_json(R"({"id":1,"cmd":"x","args":{"a":[1,2,3]}})",
                               json::DeferOptions{.array_depth = 3, .min_bytes = 6})
                  .value();
  EXPECT_TRUE(json::is_deferred(call["args"]["a"]));
}

// Deferring an array must not put off finding its faults: the parse itself has to fail, with the
// same text as without options. One text breaks across a line before its fault, the others are
// wrong within or just after the array.
TEST(DeferredArguments, SyntaxErrorsAreReportedWhereTheyAre) {
  for (const std::string text : {R"({"a":[1,2,})", R"({"a":[1,
 {"x":tru}]})",
                                 R"({"a":[1,2] "b":1})", R"({"a":[1,"\q"]})", R"({"a":[1,2)"}) {
    auto usual = json::parse_json(text);
    auto deferred = json::parse_json(text, kDeferAll);
    ASSERT_FALSE(usual.ok()) << text;
    ASSERT_FALSE(deferred.ok()) << text;
    EXPECT_EQ(deferred.error().to_string(), usual.error().to_string()) << text;
  }
}

}  // namespace
}  // namespace vt
