// Carrier figures for the charts and the map: per time period, the active
// power "p" that a solve stored for the network's components, summed by
// carrier, with unmet load and load demand apart; and every component with
// the name and colour of its carrier.
//
// Signs are read from the component's side: generators, stores and storage
// units add "p" with its sign (a charging storage unit lowers its carrier's
// value), unmet load adds its absolute value under "Unmet Load", and loads add
// their absolute value to the period's load demand, never to a carrier.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/query_stage.h"
#include "db_utils/sqlite.h"
#include "foundation/json/record.h"
#include "foundation/records/component_records.h"

namespace vt::db {

// The key under which unmet load is summed. A carrier of that name shares it.
inline constexpr std::string_view kUnmetLoadKey = "Unmet Load";

// One period's values by key (a carrier's name, or "Unmet Load"), in the byte
// order of the keys; written as a JSON object. A flat list rather than a tree:
// a year of hourly periods holds a few hundred thousand of these entries.
struct CarrierValues {
  std::vector<std::pair<std::string, double>> entries;

  // The value under the key; none when the key is absent.
  std::optional<double> find(std::string_view key) const;
};
void write_json(json::JsonWriter& w, const CarrierValues& values);

// The dispatch of one time period. Fields stand in the byte order of their
// keys, the order in which the charts receive them.
struct DispatchPoint {
  // Every carrier's name (0.0 when nothing was added), and "Unmet Load" in
  // periods where an unmet-load component has a point.
  CarrierValues carrier_values;
  std::string formatted_time;  // the stored time text
  std::int32_t period_index = 0;
  std::int64_t timestamp = 0;  // as TimePeriod gives it
};
VT_RECORD(DispatchPoint, carrier_values, formatted_time, period_index, timestamp)

struct CarrierDispatchTable {
  std::vector<Carrier> carriers;               // all of the network's, by name
  std::vector<DispatchPoint> dispatch_points;  // one per selected period, by period index
  std::map<std::int32_t, double> load_demand;  // one entry per selected period
};

// The sums over the network's periods whose stored time begins with the year
// and a dash ("2030-"), or over all of its periods. The scenario (none: the
// master) is the one "p" is read in; another scenario never borrows the
// master's values, since "p" is an output.
//
// A failed read of the carriers, of the periods, of a type's components or of
// a stored timeseries fails the call: a chart must not show a damaged file's
// share as zero. A component without a stored "p", with a static one, or
// without a carrier of the network contributes nothing. With no period
// selected, no component is read.
Result<CarrierDispatchTable, DbError> carrier_dispatch_by_year(sqlite::Connection& db, std::int64_t network_id,
                                                               std::int32_t year,
                                                               std::optional<std::int64_t> scenario_id);
Result<CarrierDispatchTable, DbError> carrier_dispatch_all_periods(sqlite::Connection& db, std::int64_t network_id,
                                                                   std::optional<std::int64_t> scenario_id);

// One component of the network with its carrier, for colouring the map. The
// carrier fields are null for a component without a carrier; the colour also
// when the carrier has none. Fields in the byte order of their keys.
struct ComponentCarrierColor {
  std::optional<std::string> carrier_color;
  std::optional<std::int64_t> carrier_id;
  std::optional<std::string> carrier_name;
  std::string component_type;
  std::int64_t id = 0;
  std::string name;
};
VT_RECORD(ComponentCarrierColor, carrier_color, carrier_id, carrier_name, component_type, id, name)

// Every component of the network by ascending id, with its carrier's name and
// colour.
Result<std::vector<ComponentCarrierColor>, StagedError> query_components_with_carrier_colors(sqlite::Connection& db,
                                                                                          std::int64_t network_id);

}  // namespace vt::db
