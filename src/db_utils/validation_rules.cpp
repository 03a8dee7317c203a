// Validation rule reads: one rule, or all rules of a component type.
#include "db_utils/validation_rules.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vt::db {

namespace {

constexpr std::string_view kRuleColumns =
    "SELECT component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, "
    "is_required, is_input, description, group_name FROM attribute_validation_rules";

Result<ValidationRule, sqlite::Error> validation_rule_row_mapper(const sqlite::Row& row) {
  ValidationRule rule;
  rule.allowed_storage_types = TRY(row.get<std::string>(6));
  rule.default_value_string = TRY(row.get<std::optional<std::string>>(5));
  rule.allows_static =
      rule.allowed_storage_types == "static" || rule.allowed_storage_types == "static_or_timeseries";
  rule.allows_timeseries =
      rule.allowed_storage_types == "timeseries" || rule.allowed_storage_types == "static_or_timeseries";
  if (rule.default_value_string) rule.default_value = parse_rule_default_value(*rule.default_value_string);
  rule.component_type = TRY(row.get<std::string>(0));
  rule.attribute_name = TRY(row.get<std::string>(1));
  rule.display_name = TRY(row.get<std::optional<std::string>>(2));
  rule.data_type = TRY(row.get<std::string>(3));
  rule.unit = TRY(row.get<std::optional<std::string>>(4));
  rule.is_required = TRY(row.get<bool>(7));
  rule.is_input = TRY(row.get<bool>(8));
  rule.description = TRY(row.get<std::optional<std::string>>(9));
  rule.group_name = TRY(row.get<std::optional<std::string>>(10));
  return rule;
}

}  // namespace

std::optional<StaticValue> parse_rule_default_value(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return StaticValue::String(std::string(text));
  if (value.is_boolean()) return StaticValue::Boolean(value.get<bool>());
  if (value.is_number()) return StaticValue::Float(value.get<double>());
  if (value.is_string()) return StaticValue::String(value.get<std::string>());
  return std::nullopt;
}

Result<ValidationRule, DbError> load_validation_rule(sqlite::Connection& db, std::string_view component_type,
                                                     std::string_view attribute_name) {
  auto stmt = TRY(db.prepare(fmt::format("{} WHERE component_type = ?1 AND attribute_name = ?2", kRuleColumns)));
  TRY(stmt.bind_all(component_type, attribute_name));
  auto rule = TRY(stmt.query_optional(validation_rule_row_mapper));
  if (!rule)
    return fail(DbError::validation(fmt::format("No validation rule found for {}.{}", component_type, attribute_name)));
  return std::move(*rule);
}

Result<std::vector<ValidationRule>, DbError> load_validation_rules(sqlite::Connection& db,
                                                                   std::string_view component_type) {
  auto stmt = TRY(db.prepare(fmt::format("{} WHERE component_type = ?1 ORDER BY id", kRuleColumns)));
  TRY(stmt.bind_all(component_type));
  return TRY(stmt.query_all(validation_rule_row_mapper));
}

}  // namespace vt::db
