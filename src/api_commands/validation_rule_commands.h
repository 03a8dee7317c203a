// Commands that read the attribute validation rules, and which typed setter
// fits an attribute.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command/command_table_fwd.h"
#include "foundation/records/component_records.h"
#include "foundation/result.h"

namespace vt::api_commands {

// What an editor of one attribute's value needs from its rule, and the name
// of the setter command for its data type. Keys in name order.
struct AttributeSetterInfo {
  bool allows_static = false;
  bool allows_timeseries = false;
  std::string data_type;
  std::optional<std::string> default_value;  // the stored default text, unparsed
  std::optional<std::string> description;
  std::string function_name;
  bool is_required = false;
  std::optional<std::string> unit;
};
VT_RECORD(AttributeSetterInfo, allows_static, allows_timeseries, data_type, default_value, description, function_name,
          is_required, unit)

Result<std::vector<ValidationRule>> list_validation_rules(std::string db_path, std::string component_type);
Result<ValidationRule> get_validation_rule(std::string db_path, std::string component_type, std::string attribute_name);
// The rules of every physical component kind (component_kinds.h), by type.
Result<std::map<std::string, std::vector<ValidationRule>>> get_all_validation_rules(std::string db_path);
Result<AttributeSetterInfo> get_attribute_setter_info(std::string db_path, std::string component_type,
                                                      std::string attribute_name);

void register_validation_rule_commands(CommandTable& table);

}  // namespace vt::api_commands
