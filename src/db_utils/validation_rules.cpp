// Validation rule reads: one rule, or all rules of a component type.
#include "db_utils/validation_rules.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db_utils/column_reader.h"

namespace vt::db {

namespace {

// Both reads share this list and append their own WHERE. Its columns stand in the order of
// StoredRule's members, so a new column needs a member and an entry in VT_RECORD too.
constexpr std::string_view kRuleColumns =
    "SELECT component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, "
    "is_required, is_input, description, group_name FROM attribute_validation_rules";

// A rule as stored; the rest of a ValidationRule follows from it.
struct StoredRule {
  std::string component_type;
  std::string attribute_name;
  std::optional<std::string> display_name;
  std::string data_type;
  std::optional<std::string> unit;
  std::optional<std::string> default_value;
  std::string allowed_storage_types;
  bool is_required = false;
  bool is_input = false;
  std::optional<std::string> description;
  std::optional<std::string> group_name;
};
VT_RECORD(StoredRule, component_type, attribute_name, display_name, data_type, unit, default_value,
          allowed_storage_types, is_required, is_input, description, group_name)

ValidationRule to_rule(StoredRule stored) {
  ValidationRule rule;
  // Moved first, because the two flags below are worked out from the rule's own copy; the stored
  // one must not be read after the move.
  rule.allowed_storage_types = std::move(stored.allowed_storage_types);
  rule.default_value_string = std::move(stored.default_value);
  // "static_or_timeseries" sets both flags. A text that is none of the three known ones sets
  // neither, and no error is raised.
  rule.allows_static =
      rule.allowed_storage_types == "static" || rule.allowed_storage_types == "static_or_timeseries";
  rule.allows_timeseries =
      rule.allowed_storage_types == "timeseries" || rule.allowed_storage_types == "static_or_timeseries";
  // A NULL default leaves both fields empty. The stored text "null" also leaves default_value
  // empty, but default_value_string still holds it.
  if (rule.default_value_string) rule.default_value = parse_rule_default_value(*rule.default_value_string);
  rule.component_type = std::move(stored.component_type);
  rule.attribute_name = std::move(stored.attribute_name);
  rule.display_name = std::move(stored.display_name);
  rule.data_type = std::move(stored.data_type);
  rule.unit = std::move(stored.unit);
  rule.is_required = stored.is_required;
  rule.is_input = stored.is_input;
  rule.description = std::move(stored.description);
  rule.group_name = std::move(stored.group_name);
  return rule;
}

// Reads a row into a StoredRule, then passes it through to_rule, so both loads build their rules
// the same way.
const auto kRuleRow = sqlite::record<StoredRule>().then(to_rule);

}  // namespace

std::optional<StaticValue> parse_rule_default_value(std::string_view text) {
  // With exceptions off, text that is not JSON comes back as a discarded value instead of
  // throwing.
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return StaticValue::String(std::string(text));
  if (value.is_boolean()) return StaticValue::Boolean(value.get<bool>());
  // Integers come through here too: the text "100" becomes the Float 100.0.
  if (value.is_number()) return StaticValue::Float(value.get<double>());
  if (value.is_string()) return StaticValue::String(value.get<std::string>());
  return std::nullopt;
}

Result<ValidationRule, DbError> load_validation_rule(sqlite::Connection& db, std::string_view component_type,
                                                     std::string_view attribute_name) {
  auto stmt = TRY(db.prepare(fmt::format("{} WHERE component_type = ?1 AND attribute_name = ?2", kRuleColumns)));
  TRY(stmt.bind_all(component_type, attribute_name));
  auto rule = TRY(stmt.query_optional(kRuleRow));
  // A failing query has already returned through TRY, so an empty result here means that no row
  // matched.
  if (!rule)
    return fail(DbError::validation(fmt::format("No validation rule found for {}.{}", component_type, attribute_name)));
  return std::move(*rule);
}

Result<std::vector<ValidationRule>, DbError> load_validation_rules(sqlite::Connection& db,
                                                                   std::string_view component_type) {
  // Without ORDER BY, SQL promises no order of the rows.
  auto stmt = TRY(db.prepare(fmt::format("{} WHERE component_type = ?1 ORDER BY id", kRuleColumns)));
  TRY(stmt.bind_all(component_type));
  return TRY(stmt.query_all(kRuleRow));
}

}  // namespace vt::db
