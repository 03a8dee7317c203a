// Naming a few of many in a message: the first five, then how many more
// ("'A', 'B', 'C', 'D', 'E' and 7 more"). Every message that lists
// components, columns or carriers lists them this way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vt::db {

// The first `shown` names quoted, then how many more: "'a', 'b' and 4 more".
std::string listed_names(const std::vector<std::string>& names, std::size_t shown = 5);

// The same for items that carry their own quotes: "a, b and 4 more".
std::string listed_items(const std::vector<std::string>& items, std::size_t shown = 5);

}  // namespace vt::db
