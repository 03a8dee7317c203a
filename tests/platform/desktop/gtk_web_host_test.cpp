// What the window may show, and how text reaches the page's script.
#include "platform/desktop/gtk_web_host.h"

#include <gtest/gtest.h>

namespace vt::platform {
namespace {

TEST(WindowNavigation, StaysOnTheApplicationAndLoopback) {
  struct Case {
    std::string_view uri;
    bool allowed;
  } cases[] = {
      {"voltaryne://app/index.html", true},
      {"voltaryne://app", true},
      {"about:blank", true},
      {"http://127.0.0.1:2718/", true},
      {"http://localhost:2718/notebook", true},
      {"voltaryne://application/index.html", false},
      {"voltaryne://app.evil/", false},
      {"https://example.org/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_allowed(c.uri), c.allowed) << c.uri;
}

// The result is a single-quoted literal, so double quotes stay and "it's" becomes "it\'s".
// Backslashes double: JSON's \" turns into \\", which the script reads back as \". U+2028 and
// U+2029 are escaped because older JavaScript treats them as line ends inside a string; other
// UTF-8 passes unchanged.
TEST(JsStringLiteral, KeepsTheTextExactly) {
  struct Case {
    std::string_view text, literal;
  } cases[] = {
      {R"({"a":"it's"})", R"('{"a":"it\'s"}')"},
      {R"("back\\slash \" quote")", R"('"back\\\\slash \\" quote"')"},
      {"line\nbreak\r", R"('line\nbreak\r')"},
      {"sep\xe2\x80\xa8par\xe2\x80\xa9", R"('sep\u2028par\u2029')"},
      {"caf\xc3\xa9 \xe2\x82\xac", "'caf\xc3\xa9 \xe2\x82\xac'"},
      {"</script>", "'</script>'"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

}  // namespace
}  // namespace vt::platform
