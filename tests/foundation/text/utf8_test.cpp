// Well-formed UTF-8, by the strict rules, and the encoding of code points.
#include "foundation/text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vt::utf8 {
namespace {

TEST(Utf8, FirstInvalidByte) {
  struct Case {
    std::string text;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"plain", std::nullopt},
      {"Gen\xC3\xA9rateur \xE2\x82\xAC \xF0\x9F\x94\x8B", std::nullopt},  // é € 🔋
      {"\xFF\xC0\x80", 0},                                            // bytes that never begin a sequence
      {"ab\xC0\x80", 2},                                              // overlong NUL
      {"ab\xE0\x80\xAF", 2},                                          // overlong three-byte form
      {"\xED\xA0\x80", 0},                                            // a surrogate
      {"\xF4\x90\x80\x80", 0},                                        // past U+10FFFF
      {"ok\xE2\x82", 2},                                              // cut short at the end
      {"\xC3\xA9\x80", 2},                                            // a stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(first_invalid(c.text), c.at) << c.text;
}

TEST(Utf8, AppendEncodesEachLength) {
  std::string out;
  for (std::uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F50Bu}) append(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8B");
  EXPECT_TRUE(is_valid(out));
}

// "\xEF\xBF\xBD" is U+FFFD, the replacement character.
TEST(Utf8, ToValidReplacesEachIllFormedPart) {
  const std::pair<std::string, std::string> cases[] = {
      {"ready\n", "ready\n"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"a\xFF\xFE" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"cut\xE2\x82", "cut\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                       // one mark for a sequence cut short
      {"\xE2\x82z", "\xEF\xBF\xBDz"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // an overlong form is two bad bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // so is each byte of a surrogate
      {"\xF0\x9F\x94", "\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_valid(in), out) << in;
}

TEST(Utf8, UnfinishedTailIsTheStartOfASequenceStillToCome) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 0},
      {"\xC3\xA9", 0},                 // complete
      {"x\xC3", 1},
      {"x\xE2\x82", 2},
      {"x\xF0\x9F\x94", 3},
      {"x\xF0\x9F\x94\x8B", 0},
      {"x\xFF", 0},                     // never a sequence: nothing to wait for
      {"x\xE0\x80", 0},                // an overlong start cannot be completed
      {"x\x82", 0},                     // a stray continuation byte
  };
  for (const auto& [text, tail] : cases) EXPECT_EQ(unfinished_tail(text), tail) << text;
}

}  // namespace
}  // namespace vt::utf8
