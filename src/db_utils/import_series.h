// The series an import writes, encoded ahead of their writing.
//
// A series' blob (a Parquet file of its points) costs more to encode than to
// write, and encoding needs nothing of the database: so a few threads encode
// the blobs in the order the import will write them, from the start of the
// import, while it writes the components and static values before them, at
// most a window of blobs ahead (a wide table never holds all of its blobs).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "db_utils/db_error.h"
#include "db_utils/network_tables.h"
#include "db_utils/sqlite.h"
#include "foundation/work_ahead.h"

namespace vt::db {

// A column's values as a blob: a point per period with a number, none where
// it has none (NaN: an empty cell or a missing value).
Result<sqlite::Blob, DbError> encode_series_values(const std::vector<double>& values,
                                                   const std::vector<DbTime>& snapshots);

class SeriesBlobs {
 public:
  // Every column of each series, in the order given, which is the order the
  // blobs are taken in.
  SeriesBlobs(const std::vector<const SeriesTable*>& series, const std::vector<DbTime>& snapshots);

  // The blob of a column, which must be the next in order: a column taken
  // out of order is refused, never answered with another's blob.
  Result<sqlite::Blob, DbError> take(const SeriesTable& series, std::size_t column);

 private:
  std::vector<std::pair<const SeriesTable*, std::size_t>> columns_;  // in order
  std::size_t next_ = 0;
  WorkAhead<Result<sqlite::Blob, DbError>> ahead_;
};

}  // namespace vt::db
