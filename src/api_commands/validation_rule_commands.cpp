// Validation rule commands.
#include "api_commands/validation_rule_commands.h"

#include <fmt/format.h>

#include <string_view>

#include "db_utils/network_database.h"
#include "db_utils/validation_rules.h"
#include "foundation/command/dispatcher.h"
#include "foundation/records/component_kinds.h"

namespace vt::api_commands {

namespace {

// The setter command of each data type.
std::optional<std::string_view> setter_for(std::string_view data_type) {
  // The match is exact, case included. Any other data type gives nullopt, which
  // get_attribute_setter_info turns into an error.
  if (data_type == "int") return "set_integer_attribute";
  if (data_type == "float") return "set_float_attribute";
  if (data_type == "string") return "set_string_attribute";
  if (data_type == "boolean") return "set_boolean_attribute";
  return std::nullopt;
}

}  // namespace

// The tables are checked before the query, so a file that lacks them fails here with that reason.
// TRY hands the first failure straight back to the caller.
Result<std::vector<ValidationRule>> list_validation_rules(std::string db_path, std::string component_type) {
  auto db = TRY(db::open_network_database(db_path));
  TRY(db::check_required_tables(db));
  return TRY(db::load_validation_rules(db, component_type));
}

Result<ValidationRule> get_validation_rule(std::string db_path, std::string component_type, std::string attribute_name) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::load_validation_rule(db, component_type, attribute_name));
}

Result<std::map<std::string, std::vector<ValidationRule>>> get_all_validation_rules(std::string db_path) {
  auto db = TRY(db::open_network_database(db_path));
  TRY(db::check_required_tables(db));
  std::map<std::string, std::vector<ValidationRule>> rules;
  // Kinds not marked physical are skipped and get no key in the map. A physical kind whose list
  // comes back empty still gets its key, with an empty list.
  for (const ComponentKind& kind : component_kinds()) {
    if (!kind.physical) continue;
    const std::string_view type = kind.type;
    auto list = db::load_validation_rules(db, type);
    // One type that fails ends the whole call, with the type named in the error, so a caller never
    // gets a map with some types silently left out.
    if (!list) return fail(fmt::format("Failed to get validation rules for {}: {}", type, std::string(list.error())));
    rules.emplace(type, std::move(*list));
  }
  return rules;
}

// Loads the attribute's rule and derives the setter from its data type alone: a rule of type
// "float" gives "set_float_attribute". A rule that cannot be loaded comes back as the loader's own
// error.
Result<AttributeSetterInfo> get_attribute_setter_info(std::string db_path, std::string component_type,
                                                      std::string attribute_name) {
  auto db = TRY(db::open_network_database(db_path));
  ValidationRule rule = TRY(db::load_validation_rule(db, component_type, attribute_name));
  auto setter = setter_for(rule.data_type);
  // This test has to come before the setter is dereferenced below; a data type outside the four
  // known ones has no setter to name.
  if (!setter) return fail(fmt::format("Unknown data type: {}", rule.data_type));
  AttributeSetterInfo info;
  info.allows_static = rule.allows_static;
  info.allows_timeseries = rule.allows_timeseries;
  info.data_type = rule.data_type;
  info.default_value = rule.default_value_string;
  info.description = rule.description;
  info.function_name = std::string(*setter);
  info.is_required = rule.is_required;
  info.unit = rule.unit;
  return info;
}

// Each list of argument names follows the order of the function's parameters, so the two must be
// changed together.
void register_validation_rule_commands(CommandTable& table) {
  table.task("list_validation_rules", {"dbPath", "componentType"}, &list_validation_rules);
  table.task("get_validation_rule", {"dbPath", "componentType", "attributeName"}, &get_validation_rule);
  table.task("get_all_validation_rules", {"dbPath"}, &get_all_validation_rules);
  table.task("get_attribute_setter_info", {"dbPath", "componentType", "attributeName"}, &get_attribute_setter_info);
}

}  // namespace vt::api_commands
