// Timeseries figures per component, summed while each series is visited.
#include "db_utils/timeseries_statistics.h"

#include <cmath>

#include "db_utils/components_with_attributes.h"

namespace vt::db {

Result<std::vector<TimeseriesStatistics>, DbError> timeseries_statistics(sqlite::Connection& db,
                                                                         std::int64_t network_id,
                                                                         std::string_view component_type,
                                                                         std::string_view attribute_name,
                                                                         std::optional<std::int64_t> scenario_id) {
  std::vector<TimeseriesStatistics> result;
  // The callback runs once per visited component and keeps only its sums, so the result grows by
  // one small entry per series, not by its points.
  TRY(visit_components_with_timeseries(
      db, network_id, component_type, attribute_name, scenario_id,
      [&](const Component& component, std::vector<TimeseriesPoint>* points) {
        // No points means the component has no stored timeseries to sum, so it gets no entry at
        // all.
        if (!points) return;
        TimeseriesStatistics s;
        s.component_id = component.id;
        s.component_type = component.component_type;
        double sum = 0.0;
        double squares = 0.0;
        for (const TimeseriesPoint& p : *points) {
          // A single NaN or infinity would spoil both sums, so such points count neither in them
          // nor in the divisor.
          if (!std::isfinite(p.value)) continue;
          sum += p.value;
          squares += p.value * p.value;
          ++s.count;
        }
        // Guards the division. A series without finite values still gets an entry, with count 0
        // and both figures null.
        if (s.count > 0) {
          const auto n = static_cast<double>(s.count);
          s.mean = sum / n;
          // For the values 3 and -4 the mean is -0.5 and the root mean square is sqrt(25 / 2),
          // about 3.54: opposite signs cancel in the first only.
          s.rms = std::sqrt(squares / n);
        }
        result.push_back(std::move(s));
      }));
  return result;
}

}  // namespace vt::db
