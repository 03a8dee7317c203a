// The cells of a network's tables as the import reads them.
#include "db_utils/import_cells.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace vt::db {

namespace {

// Interprets table cells for an import. typed_cell_value first reduces a cell to a number or a
// flag, sending texts other than true and false through parse_import_number, and then fits the
// result to the requested data type. Its errors quote the cell through cell_text. An empty result
// means a number the store cannot hold, while a failure means the cell does not suit the type.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<double> parse_import_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const std::string l = lower(text);
  if (l == "inf" || l == "+inf" || l == "infinity") return HUGE_VAL;
  if (l == "-inf" || l == "-infinity") return -HUGE_VAL;
  if (l == "nan") return NAN;
  double v = 0;
  const char* begin = text.data();
  if (!text.empty() && text.front() == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), v);
  // The whole text must be used up, so "5 MW" gives none. A number outside the range of a double,
  // such as "1e999", also gives none rather than infinity.
  if (ec != std::errc() || end != text.data() + text.size() || begin == end) return std::nullopt;
  return v;
}

std::string cell_text(const TableCell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  if (const auto* d = std::get_if<double>(&cell)) return fmt::format("{}", *d);
  if (const auto* b = std::get_if<bool>(&cell)) return *b ? "True" : "False";
  return "";
}

bool is_empty_cell(const TableCell& cell) {
  if (std::holds_alternative<std::monostate>(cell)) return true;
  if (const auto* s = std::get_if<std::string>(&cell)) return s->empty();
  if (const auto* d = std::get_if<double>(&cell)) return std::isnan(*d);
  return false;
}

Result<std::optional<StaticValue>> typed_cell_value(const TableCell& cell, std::string_view data_type) {
  // Strings are answered before any parsing, so an empty cell becomes an empty string here; for
  // the other types it fails, so callers test is_empty_cell first if emptiness is allowed.
  if (data_type == "string") return std::optional(StaticValue::String(cell_text(cell)));
  std::optional<double> number;
  std::optional<bool> flag;
  if (const auto* d = std::get_if<double>(&cell)) number = *d;
  if (const auto* b = std::get_if<bool>(&cell)) flag = *b;
  if (const auto* s = std::get_if<std::string>(&cell)) {
    const std::string l = lower(*s);
    if (l == "true") flag = true;
    else if (l == "false") flag = false;
    else number = parse_import_number(*s);
  }
  if (data_type == "boolean") {
    if (flag) return std::optional(StaticValue::Boolean(*flag));
    if (number && (*number == 0 || *number == 1)) return std::optional(StaticValue::Boolean(*number == 1));
    return fail(fmt::format("'{}' is not a boolean", cell_text(cell)));
  }
  if (flag) number = *flag ? 1.0 : 0.0;
  if (!number) return fail(fmt::format("'{}' is not a number", cell_text(cell)));
  if (!std::isfinite(*number)) return std::optional<StaticValue>();
  if (data_type == "int") {
    // Up to 9.0e15, below 2^53, a double holds every whole number exactly and the cast cannot
    // overflow. "3.0" gives 3, while "2.5" fails.
    if (*number != std::floor(*number) || std::fabs(*number) > 9.0e15)
      return fail(fmt::format("'{}' is not a whole number", cell_text(cell)));
    return std::optional(StaticValue::Integer(static_cast<std::int64_t>(*number)));
  }
  return std::optional(StaticValue::Float(*number));
}

}  // namespace vt::db
