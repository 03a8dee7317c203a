// Naming a few of many in a message: the first five, quoted, and how many
// more ("'A', 'B', 'C', 'D', 'E' and 7 more").
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vt::backend {

inline std::string first_names(const std::vector<std::string>& names, std::size_t shown = 5) {
  std::string listed;
  for (std::size_t i = 0; i < std::min(names.size(), shown); ++i) listed += (i == 0 ? "'" : ", '") + names[i] + "'";
  if (names.size() > shown) listed += fmt::format(" and {} more", names.size() - shown);
  return listed;
}

}  // namespace vt::backend
