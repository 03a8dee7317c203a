// Series blobs encoded ahead of an import's writing.
#include "db_utils/import_series.h"

#include <cmath>
#include <new>

#include <fmt/format.h>

#include "db_utils/timeseries_store.h"

namespace vt::db {

namespace {

// Three threads beside the writer; 64 blobs of a year of hours are about 9 MB.
constexpr std::size_t kThreads = 3;
constexpr std::size_t kWindow = 64;

// Flattens the tables into one queue: a series of 2 columns followed by one of 3 gives five
// entries, columns 0 and 1 of the first, then 0 to 2 of the second. Only pointers are kept, so the
// tables must outlive the queue.
std::vector<std::pair<const SeriesTable*, std::size_t>> columns_of(const std::vector<const SeriesTable*>& series) {
  std::vector<std::pair<const SeriesTable*, std::size_t>> columns;
  for (const SeriesTable* s : series)
    for (std::size_t c = 0; c < s->values.size(); ++c) columns.emplace_back(s, c);
  return columns;
}

}  // namespace

Result<sqlite::Blob, DbError> encode_series_values(const std::vector<double>& values,
                                                   const std::vector<DbTime>& snapshots) {
  if (values.size() != snapshots.size())
    return fail(DbError::validation(fmt::format("{} values for {} snapshots", values.size(), snapshots.size())));
  try {
    std::vector<TimeseriesPoint> points;
    points.reserve(values.size());
    // The index stored with a point is its position among the snapshots, so a NaN leaves a gap: 5,
    // NaN, 7 gives points at 0 and 2.
    for (std::size_t p = 0; p < values.size(); ++p)
      if (!std::isnan(values[p]))
        points.push_back(
            TimeseriesPoint{snapshots[p].time_since_epoch().count(), values[p], static_cast<std::int32_t>(p)});
    return encode_timeseries(points);
  } catch (const std::bad_alloc&) {
    return fail(DbError::validation("out of memory"));
  }
}

// The worker function reads `columns_` and the caller's `snapshots` by reference, so `columns_`
// has to be filled before `ahead_` starts and the snapshots must outlive this object.
SeriesBlobs::SeriesBlobs(const std::vector<const SeriesTable*>& series, const std::vector<DbTime>& snapshots)
    : columns_(columns_of(series)),
      ahead_(columns_.size(), kThreads, kWindow, [this, &snapshots](std::size_t i) {
        const auto& [s, column] = columns_[i];
        return encode_series_values(s->values[column], snapshots);
      }) {}

Result<sqlite::Blob, DbError> SeriesBlobs::take(const SeriesTable& series, std::size_t column) {
  // Tables are compared by address. A refusal leaves `next_` where it was.
  if (next_ >= columns_.size() || columns_[next_].first != &series || columns_[next_].second != column)
    return fail(DbError::validation(fmt::format("the series '{}' was not encoded for writing here", series.attribute)));
  return ahead_.take(next_++);
}

}  // namespace vt::db
