// Which carriers buses and lines may use, and the carrier table's columns.
#include <fmt/format.h>

#include "carrier_commands/carrier_commands.h"
#include "db_utils/carriers.h"
#include "db_utils/network_database.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/json.h"

namespace vt::carrier_commands {

namespace {

// Holds all that differs between buses and lines, so that validate_carrier and valid_carriers can
// each serve both. The two message texts are used as format strings with the carrier's name as the
// only argument, so neither may ask for a second one.
struct RuleTexts {
  db::CarrierRule rule;
  const char* valid;    // "Carrier '{}' is valid for ..."
  const char* invalid;  // "Carrier '{}' is not valid for ..."
  db::StagePrefixes listing;
};

// The refusal spells the rule out in words, but db::carrier_allowed and the query decide by the
// enum value. A change of the rule there needs a change of this text as well.
constexpr RuleTexts kBus{db::CarrierRule::Bus,
                         "Carrier '{}' is valid for buses",
                         "Carrier '{}' is not valid for buses. Buses can only use AC, DC, heat, or gas carriers",
                         {"Failed to prepare valid bus carriers query: ",
                          "Failed to execute valid bus carriers query: ", "Failed to collect valid bus carriers: "}};
// Narrower than the bus rule: going by the two texts, a carrier for heat suits a bus but not a
// line.
constexpr RuleTexts kLine{db::CarrierRule::Line,
                          "Carrier '{}' is valid for lines",
                          "Carrier '{}' is not valid for lines. Lines can only use AC carriers",
                          {"Failed to prepare valid line carriers query: ",
                           "Failed to execute valid line carriers query: ", "Failed to collect valid line carriers: "}};

// A carrier that breaks the rule is still a successful result, with is_valid false and a message
// that says why. An error is returned only when the database does not open or the name cannot be
// loaded.
Result<CarrierValidation> validate_carrier(const RuleTexts& texts, const std::string& db_path,
                                           std::int64_t network_id, std::int64_t carrier_id) {
  auto db = TRY(db::open_network_database(db_path));
  // Kept as a result and not unwrapped with TRY, because its own error text is dropped in favour
  // of the one below.
  auto name = db::load_carrier_name(db, carrier_id, network_id);
  // Whatever went wrong (no row, no carriers table), the carrier is not there.
  if (!name) return fail(fmt::format("Carrier with ID {} not found in network {}", carrier_id, network_id));
  CarrierValidation v;
  // The verdict rests on the carrier's name alone; the id and the network serve only to find that
  // name.
  v.is_valid = db::carrier_allowed(texts.rule, *name);
  // The text is picked while the program runs, so it needs fmt::runtime; fmt otherwise expects a
  // format string that it can check at compile time.
  v.message = fmt::format(fmt::runtime(v.is_valid ? texts.valid : texts.invalid), *name);
  // Moved last, since the two steps above still read the name.
  v.carrier_name = std::move(*name);
  return v;
}

// The rule goes into the query, so nothing is filtered here. It is the same enum value that
// validate_carrier tests, which ties the list and the single check to one rule.
Result<std::vector<Carrier>> valid_carriers(const RuleTexts& texts, const std::string& db_path,
                                            std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  return TRY(db::query_valid_carriers(db, network_id, texts.rule).map_error(texts.listing));
}

// Describes one column. Each one is marked as an input, while isRequired varies by column.
json::Json schema_column(const char* key, const char* header, const char* data_type, bool required,
                         const char* description, const char* unit = nullptr) {
  json::Json column = {{"accessorKey", key}, {"header", header},   {"dataType", data_type},
                       {"isRequired", required}, {"isInput", true}, {"description", description}};
  // Without a unit the key is left out altogether; it is not written as null.
  if (unit != nullptr) column["unit"] = unit;
  return column;
}

}  // namespace

// The four public functions only bind a rule to a shared helper, which gives each command a plain
// signature that the command table can take.
Result<CarrierValidation> validate_bus_carrier(std::string db_path, std::int64_t network_id,
                                               std::int64_t carrier_id) {
  return validate_carrier(kBus, db_path, network_id, carrier_id);
}

Result<CarrierValidation> validate_line_carrier(std::string db_path, std::int64_t network_id,
                                                std::int64_t carrier_id) {
  return validate_carrier(kLine, db_path, network_id, carrier_id);
}

Result<std::vector<Carrier>> get_valid_bus_carriers(std::string db_path, std::int64_t network_id) {
  return valid_carriers(kBus, db_path, network_id);
}

Result<std::vector<Carrier>> get_valid_line_carriers(std::string db_path, std::int64_t network_id) {
  return valid_carriers(kLine, db_path, network_id);
}

json::Json get_carrier_schema() {
  return json::Json::array({
      schema_column("name", "Name", "string", true, "Carrier name (unique identifier)"),
      schema_column("nice_name", "Display Name", "string", false, "Human-readable name for the carrier"),
      schema_column("color", "Color", "string", false, "Color for plotting and visualization"),
      schema_column("co2_emissions", "CO\u2082 Emissions", "float", false, "CO\u2082 emissions in tonnes per MWh",
                    "t/MWh"),
      schema_column("max_growth", "Max Growth", "float", false, "Maximum new installed capacity per investment period",
                    "MW"),
      schema_column("max_relative_growth", "Max Relative Growth", "float", false,
                    "Maximum capacity ratio for new installed capacity", "MW"),
  });
}

// As in the other tables, the names follow the order of the parameters, and the two listing
// commands take no carrierId.
void register_carrier_validity_commands(CommandTable& table) {
  table.task("validate_bus_carrier", {"dbPath", "networkId", "carrierId"}, &validate_bus_carrier);
  table.task("validate_line_carrier", {"dbPath", "networkId", "carrierId"}, &validate_line_carrier);
  table.task("get_valid_bus_carriers", {"dbPath", "networkId"}, &get_valid_bus_carriers);
  table.task("get_valid_line_carriers", {"dbPath", "networkId"}, &get_valid_line_carriers);
}

}  // namespace vt::carrier_commands
