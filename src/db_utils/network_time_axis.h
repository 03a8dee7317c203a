// A network saved again on another time axis: a new database file holding a
// copy of one network (carriers, scenarios, components with their input
// values in every scenario, settings, notes, stored data such as map layers)
// whose periods run from a new start to
// a new end at a new resolution. Results are not copied: they belong to the
// old axis.
//
// Timeseries are carried over in one of two ways:
//   - converted (resampled): each new period takes the average of the old
//     periods that start within it (a coarser axis), else the value of the
//     old period that covers its start (a finer axis); before the old axis
//     the first value stands, after it the last;
//   - not converted: by position, the first value for the first new period
//     and so on; a series longer than the new axis is cut, a shorter one is
//     padded with its last value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db_utils/time_text.h"
#include "foundation/result.h"

namespace vt::db {

struct TimeAxisChange {
  std::string source_path;
  std::int64_t network_id = 0;
  std::string target_path;  // a new file; the caller checks it may be written
  std::string network_name;
  DbTime new_start;
  DbTime new_end;
  std::int32_t resolution_minutes = 60;
  bool convert_timeseries = true;
};

struct TimeAxisReport {
  std::size_t periods = 0;
  std::size_t components = 0;
  std::size_t timeseries = 0;
  std::size_t results_left_out = 0;
};

// Builds the target under a staged name and moves it into place only when
// complete; the source is only read.
Result<TimeAxisReport> change_time_axis(const TimeAxisChange& change);

// One series on the new axis. `values` are by old period index (NaN where
// the series has no point); `old_times` and `new_times` the periods' starts.
std::vector<double> resample_series(const std::vector<double>& values, const std::vector<DbTime>& old_times,
                                    const std::vector<DbTime>& new_times,
                                    std::chrono::seconds new_step, bool convert);

}  // namespace vt::db
