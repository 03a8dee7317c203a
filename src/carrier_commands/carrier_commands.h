// The carrier commands: listing a network's carriers, adding and changing
// one, reporting which components use one and deleting one that none uses;
// whether a carrier suits a bus or a line, the carriers that do, and the
// description of the carrier fields for the front end's tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/command/dispatcher.h"
#include "foundation/json/record.h"
#include "foundation/records/component_records.h"

namespace vt::carrier_commands {

// What check_carrier_usage reports; fields in the byte order of their keys.
struct CarrierUsage {
  bool can_delete = false;
  std::int64_t carrier_id = 0;
  std::string carrier_name;
  std::string message;
  std::int64_t total_components = 0;
  std::map<std::string, std::int64_t> usage_by_type;
};
VT_RECORD(CarrierUsage, can_delete, carrier_id, carrier_name, message, total_components, usage_by_type)

// What validate_bus_carrier and validate_line_carrier report.
struct CarrierValidation {
  std::string carrier_name;
  bool is_valid = false;
  std::string message;
};
VT_RECORD(CarrierValidation, carrier_name, is_valid, message)

Result<std::vector<Carrier>> list_carriers(std::string db_path, std::int64_t network_id);
Result<std::int64_t> create_carrier(CreateCarrierRequest request);
// A carrier id that names no carrier succeeds and changes nothing.
Result<void> update_carrier(UpdateCarrierRequest request);
Result<void> delete_carrier(DeleteCarrierRequest request);
// Counts every component that uses the carrier, exactly the ones that would
// make delete_carrier refuse.
Result<CarrierUsage> check_carrier_usage(std::string db_path, std::int64_t network_id, std::int64_t carrier_id);

Result<CarrierValidation> validate_bus_carrier(std::string db_path, std::int64_t network_id,
                                               std::int64_t carrier_id);
Result<CarrierValidation> validate_line_carrier(std::string db_path, std::int64_t network_id,
                                                std::int64_t carrier_id);
Result<std::vector<Carrier>> get_valid_bus_carriers(std::string db_path, std::int64_t network_id);
Result<std::vector<Carrier>> get_valid_line_carriers(std::string db_path, std::int64_t network_id);
// The six editable carrier fields, described for a table's columns.
json::Json get_carrier_schema();

// Also registers the dispatch and carrier-colour commands (dispatch_commands.h).
void register_carrier_commands(CommandTable& table);
// validate_bus_carrier, validate_line_carrier, get_valid_bus_carriers and
// get_valid_line_carriers (carrier_validity.cpp).
void register_carrier_validity_commands(CommandTable& table);

}  // namespace vt::carrier_commands
