// Reading a record from a reply body: positions and the reader's own messages.
#include "foundation/json/text_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/records/network_records.h"

namespace vt::json {
namespace {

TEST(RecordFromText, CancelJobResponse) {
  struct Case {
    std::string text;
    const char* expected;  // the message, or "=" followed by the value read
  };
  const Case cases[] = {
      {R"({"message":"Job cancelled"})", "=Job cancelled"},
      {R"({"status":"ok","message":"done","extra":[1,{"a":null}]})", "=done"},
      {R"(["done"])", "=done"},
      {"  \n{\"message\":\"x\"}  \n", "=x"},
      {R"({})", "missing field `message` at line 1 column 2"},
      {R"({"status":"ok"})", "missing field `message` at line 1 column 15"},
      {R"({"message":"a","message":"b"})", "duplicate field `message` at line 1 column 24"},
      {R"({"message": 5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"("text")", "invalid type: string \"text\", expected struct CancelJobResponse at line 1 column 6"},
      {R"([])", "invalid length 0, expected struct CancelJobResponse with 1 element at line 1 column 2"},
      {R"(["a","b"])", "trailing characters at line 1 column 5"},
      {R"({"message":"x"} x)", "trailing characters at line 1 column 17"},
      {"Internal Server Error", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\n  \"message\": ", "EOF while parsing a value at line 2 column 13"},
      {R"({"message":"x",})", "trailing comma at line 1 column 16"},
      {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded at line 1 column 129"},
      {"{\"message\":\"caf\xC3\xA9 \xF0\x9F\x94\x8B\"}", "=caf\xC3\xA9 \xF0\x9F\x94\x8B"},
      {"{\"message\":\"ab\xFF\"}", "invalid unicode code point at line 1 column 15"},
      {"{\"message\":\"\xC0\x80\"}", "invalid unicode code point at line 1 column 13"},
      {"{\"message\":\"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 13"},
  };
  for (const auto& c : cases) {
    auto r = read_record_from_text<CancelJobResponse>(c.text);
    if (c.expected[0] == '=') {
      ASSERT_TRUE(r) << c.text << ": " << r.error();
      EXPECT_EQ(r->message, c.expected + 1);
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.expected) << c.text;
    }
  }
}

TEST(ParseText, EscapesAndNumbers) {
  auto v = parse_text(R"({"s":"a\u00e9\ud83d\ude00\n","i":-12,"u":18446744073709551615,"f":1.5e3})");
  ASSERT_TRUE(v);
  Json j = v->to_json();
  EXPECT_EQ(j["s"], "a\xC3\xA9\xF0\x9F\x98\x80\n");
  EXPECT_EQ(j["i"], -12);
  EXPECT_EQ(j["u"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(j["f"], 1500.0);
  EXPECT_FALSE(parse_text("1e999"));
  EXPECT_FALSE(parse_text("\"\x01\""));
  EXPECT_FALSE(parse_text("[01]"));
}

}  // namespace
}  // namespace vt::json

namespace vt::json {
namespace {

TEST(ParseJson, ReadsWhatTheJsonLibraryReads) {
  const char* texts[] = {
      R"({"b":[1,-2,3.5,1e16,-0.0,18446744073709551615,-9223372036854775808],"a":{"s":"x\"\\\/\b\f\n\r\t\u00e9"}})",
      R"([true,false,null,"",{},[],[[]],{"k":{"k":{}}}])",
      R"(  "plain text with ünïcode and a long run of ordinary characters"  )",
      R"(123456789012345678901234567890)",
      R"(1e-400)",
  };
  for (const char* text : texts) {
    auto ours = parse_json(text);
    ASSERT_TRUE(ours) << text << ": " << ours.error().to_string();
    EXPECT_EQ(*ours, Json::parse(text)) << text;
  }
  auto dup = parse_json(R"({"k":1,"k":2})");
  ASSERT_TRUE(dup);
  EXPECT_EQ((*dup)["k"], 2);
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "1e999", "\"\\q\"", "[1] x", "nul"}) {
    EXPECT_FALSE(parse_json(bad)) << bad;
  }
}

// Inputs the fuzzer once found wrong (fuzz/regressions/json): our reader
// accepts exactly what the JSON library accepts, with the same value.
TEST(ParseJson, PastFuzzFindingsAgreeWithTheJsonLibrary) {
  const std::filesystem::path dir = std::filesystem::path(VOLTARYNE_SOURCE_DIR) / "fuzz" / "regressions" / "json";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto ours = parse_json(text);
    ASSERT_EQ(ours.ok(), Json::accept(text));
    if (ours.ok()) EXPECT_EQ(*ours, Json::parse(text));
    ++inputs;
  }
  EXPECT_GT(inputs, 0u);
}

}  // namespace
}  // namespace vt::json
