// Display texts of DbError.
#include "db_utils/db_error.h"

#include <fmt/format.h>

namespace vt::db {

namespace {

// Turns a DbError into its display text: display_db_error visits the error's kind with a set of
// lambdas that overloaded merges into one callable, and the conversion to std::string gives the
// same text.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace

std::string display_db_error(const DbError& error) {
  // std::visit compiles only when each alternative of DbError::Kind has a lambda accepting it and
  // all of them return the same type, so a new kind needs its text here, as a std::string.
  return std::visit(
      overloaded{
          [](const DbError::ConnectionFailed& e) { return "Database connection failed: " + e.message; },
          [](const DbError::Validation& e) { return "Validation error: " + e.message; },
          [](const DbError::ComponentNotFound& e) { return fmt::format("Component not found: {}", e.component_id); },
          [](const DbError::AttributeNotFound& e) {
            return fmt::format("Attribute not found: component {}, attribute '{}'", e.component_id, e.attribute_name);
          },
          [](const DbError::InvalidDataType& e) {
            return fmt::format("Invalid data type: expected {}, got {}", e.expected, e.got);
          },
          [](const DbError::TimeseriesSerialization& e) { return "Timeseries serialization error: " + e.message; },
          [](const DbError::Sql& e) { return "SQL error: " + e.error.message; },
      },
      error.kind());
}

DbError::operator std::string() const { return display_db_error(*this); }

}  // namespace vt::db
