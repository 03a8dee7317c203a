// Per-component figures of one timeseries attribute over all its periods, for
// every component of a type in one pass: how many values it holds, their mean
// and their root mean square. The map reads these for the flow on lines and
// links (the attribute "p0") and for any timeseries attribute it colours or
// sizes by, instead of fetching each component's series into the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"
#include "foundation/json/record.h"

namespace vt::db {

struct TimeseriesStatistics {
  std::int64_t component_id = 0;
  std::string component_type;
  // The finite values of the series; NaN and infinite points are left out.
  std::int64_t count = 0;
  // Null when the series holds no finite value.
  std::optional<double> mean;
  std::optional<double> rms;
};
VT_RECORD(TimeseriesStatistics, component_id, component_type, count, mean, rms)

// One entry per component of the network and type (compared in upper case) whose value
// of the attribute, read in the scenario as get_attribute_value reads it
// (none: the master), is a stored timeseries; components holding a static
// value or nothing are left out. In name order. A blob that cannot be decoded
// fails the call, naming the component and attribute.
Result<std::vector<TimeseriesStatistics>, DbError> timeseries_statistics(sqlite::Connection& db,
                                                                         std::int64_t network_id,
                                                                         std::string_view component_type,
                                                                         std::string_view attribute_name,
                                                                         std::optional<std::int64_t> scenario_id);

}  // namespace vt::db
