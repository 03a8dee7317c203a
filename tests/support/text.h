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

}  // namespace vt::test
