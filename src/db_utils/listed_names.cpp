// A few of many names, for messages.
#include "db_utils/listed_names.h"

#include <fmt/format.h>

namespace vt::db {

namespace {

// Joins the first few items with commas, each between the given quote marks, and counts the rest;
// both public functions go through it.
std::string listed(const std::vector<std::string>& items, std::size_t shown, std::string_view quote) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < shown; ++i)
    out += fmt::format("{}{}{}{}", i == 0 ? "" : ", ", quote, items[i], quote);
  // With 7 items and 5 shown this adds " and 2 more".
  if (items.size() > shown) out += fmt::format(" and {} more", items.size() - shown);
  return out;
}

}  // namespace

std::string listed_names(const std::vector<std::string>& names, std::size_t shown) { return listed(names, shown, "'"); }

std::string listed_items(const std::vector<std::string>& items, std::size_t shown) { return listed(items, shown, ""); }

}  // namespace vt::db
