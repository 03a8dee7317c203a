// Reading the attribute validation rules: which attributes each component
// type has, their data type, unit, default and storage kinds, and whether
// they are inputs or solve outputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/records/component_records.h"

namespace vt::db {

// The rule of one component type and attribute; none fails with Validation
// "No validation rule found for {type}.{attribute}". Types compare exactly.
Result<ValidationRule, DbError> load_validation_rule(sqlite::Connection& db, std::string_view component_type,
                                                     std::string_view attribute_name);

// Every rule of one component type, in the order the rules were inserted;
// empty for a type without rules.
Result<std::vector<ValidationRule>, DbError> load_validation_rules(sqlite::Connection& db,
                                                                   std::string_view component_type);

// A rule's stored default text as a typed value: a JSON boolean, number
// (always Float) or string; null, arrays and objects give none; text that is
// not JSON (n/a, inf, True, the empty text) is kept whole as a String.
std::optional<StaticValue> parse_rule_default_value(std::string_view text);

}  // namespace vt::db
