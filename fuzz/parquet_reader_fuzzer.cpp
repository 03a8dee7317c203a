// libFuzzer entry over the timeseries blob reader: any input must end in
// points or an error text, never a crash, a hang or a sanitizer report. It
// also checks what must hold between the operations: a blob that loads has a
// count equal to its number of points, and its points written again load
// back bit for bit.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "db_utils/parquet/timeseries_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> blob(data, size);
  auto points = vt::parquet::decode_timeseries_blob(blob);
  auto count = vt::parquet::count_timeseries_blob_rows(blob);
  if (!points.ok()) return 0;
  if (!count.ok() || *count != static_cast<std::int64_t>(points->size())) std::abort();
  if (points->size() > 100000) return 0;
  const auto again = vt::parquet::encode_timeseries_blob(*points);
  auto reread = vt::parquet::decode_timeseries_blob(again);
  if (!reread.ok() || reread->size() != points->size()) std::abort();
  for (std::size_t i = 0; i < points->size(); ++i) {
    if ((*reread)[i].period_index != (*points)[i].period_index ||
        std::bit_cast<std::uint64_t>((*reread)[i].value) != std::bit_cast<std::uint64_t>((*points)[i].value)) {
      std::abort();
    }
  }
  return 0;
}
