// The schema scripts and the default carriers of a new network database,
// built into the executable from the files in schema/ (a source generated at
// build time defines these).
#pragma once

#include <string_view>

namespace vt::schema {

extern const std::string_view kCoreSchemaSql;         // schema/core_schema.sql
extern const std::string_view kDataStorageSchemaSql;  // schema/data_storage_schema.sql
extern const std::string_view kValidationRulesSql;    // schema/validation_rules.sql
extern const std::string_view kScenarioSchemaSql;     // schema/scenario_schema.sql
extern const std::string_view kDefaultCarriersJson;   // schema/default_carriers.json

}  // namespace vt::schema
