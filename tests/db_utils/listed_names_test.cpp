// A few of many names in a message.
#include "db_utils/listed_names.h"

#include <gtest/gtest.h>

namespace vt::db {
namespace {

// Checks that a list is cut to its first `shown` names and the rest counted: seven names with 2
// shown end in "and 5 more". A list exactly as long as the limit gets no such ending, and an empty
// one gives empty text.
TEST(ListedNames, TheFirstFewThenHowManyMore) {
  const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
  const struct {
    std::vector<std::string> names;
    std::size_t shown;
    const char* quoted;
    const char* as_given;
  } cases[] = {
      {{}, 5, "", ""},
      {{"North"}, 5, "'North'", "North"},
      {{"a", "b", "c", "d", "e"}, 5, "'a', 'b', 'c', 'd', 'e'", "a, b, c, d, e"},
      {{"a", "b", "c", "d", "e", "f"}, 5, "'a', 'b', 'c', 'd', 'e' and 1 more", "a, b, c, d, e and 1 more"},
      {seven, 2, "'a', 'b' and 5 more", "a, b and 5 more"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listed_names(c.names, c.shown), c.quoted);
    EXPECT_EQ(listed_items(c.names, c.shown), c.as_given);
  }
}

}  // namespace
}  // namespace vt::db
