// The carrier data of the charts and the map: the dispatch of a network's
// components summed by carrier per time period (for one year, or for every
// period), and every component with its carrier's name and colour.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db_utils/carrier_dispatch.h"
#include "foundation/command/dispatcher.h"
#include "foundation/json/record.h"
#include "foundation/records/component_records.h"

namespace vt::carrier_commands {

// One carrier as a series of the dispatch chart; fields in the byte order of
// their keys.
struct DispatchCarrier {
  std::optional<std::string> color;
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> nice_name;
};
VT_RECORD(DispatchCarrier, color, id, name, nice_name)

// What both dispatch commands answer. The keys of load_demand are the period
// indexes in decimal, so they sort as text: "0", "1", "10", ... before "2".
struct CarrierDispatchData {
  std::vector<DispatchCarrier> carriers;
  std::vector<db::DispatchPoint> dispatch_points;
  std::map<std::string, double> load_demand;
};
VT_RECORD(CarrierDispatchData, carriers, dispatch_points, load_demand)

// The chart's series, one per carrier, in the same order.
std::vector<DispatchCarrier> carrier_dispatch_carrier_entries(std::vector<Carrier> carriers);
// The chart data of a dispatch table; its lists are taken over.
CarrierDispatchData carrier_dispatch_data(db::CarrierDispatchTable table);

// "Failed to open database: {}" or "Failed to get carrier dispatch data: {}"
// around the data layer's error text.
Result<CarrierDispatchData> get_carrier_dispatch_data_by_year(std::string db_path, std::int64_t network_id,
                                                              std::int32_t year,
                                                              std::optional<std::int64_t> scenario_id);
Result<CarrierDispatchData> get_carrier_dispatch_data_all_periods(std::string db_path, std::int64_t network_id,
                                                                  std::optional<std::int64_t> scenario_id);

// Every component of the network by ascending id with its carrier; the
// request's attribute list is required but not used.
Result<std::vector<db::ComponentCarrierColor>> get_components_with_carrier_colors(
    GetComponentsWithAttributesRequest request);

void register_carrier_dispatch_commands(CommandTable& table);

}  // namespace vt::carrier_commands
