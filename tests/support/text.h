// Small text helpers for building expected answers in tests.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace vt::test {

// Every occurrence of `from` in `text` replaced by `to`.
inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// `text` with each placeholder replaced by its value, in one pass: a value
// is never searched for the other placeholders (a temporary folder's random
// name may well contain one).
inline std::string fill(const std::string& text,
                        std::initializer_list<std::pair<std::string, std::string>> placeholders) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [name, value] : placeholders) {
      if (text.compare(at, name.size(), name) == 0) {
        out += value;
        at += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

// An expected answer may end in "..." to say that only its beginning is
// compared: both sides cut to that beginning, for EXPECT_EQ.
inline std::pair<std::string, std::string> compared(const std::string& got, const std::string& expected) {
  if (!expected.ends_with("...")) return {got, expected};
  const std::size_t n = expected.size() - 3;
  return {got.substr(0, n), expected.substr(0, n)};
}

}  // namespace vt::test
