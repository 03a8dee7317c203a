// Encoding and decoding of timeseries blobs: a year of hourly points (8,760)
// and a full row group (1,048,576). BM_DecodeParquetFile decodes the file named
// by VOLTARYNE_BENCH_PARQUET_FILE, for the side-by-side comparison with the
// peer implementation (bench/parquet_peer_compare.sh).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "db_utils/parquet/timeseries_blob.h"

namespace {

// A load profile: daily and weekly shape plus noise, in steps of 0.01 MW.
std::vector<vt::TimeseriesPoint> load_profile(std::size_t n) {
  std::vector<vt::TimeseriesPoint> points(n);
  // The fixed seed gives the same series for the same n, so runs are comparable; the unsigned
  // arithmetic wraps modulo 2^64 by definition.
  std::uint64_t seed = 42;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Shifting right by 40 leaves the top 24 bits; dividing by 2^24 puts the noise in [0, 1).
    const double noise = static_cast<double>(seed >> 40) / static_cast<double>(1ull << 24);
    // Values stay between 620 and 1430: 1000 plus or minus 300 and 80, plus less than 50 of noise.
    const double mw = 1000 + 300 * std::sin(2 * M_PI * static_cast<double>(i) / 24) +
                      80 * std::sin(2 * M_PI * static_cast<double>(i) / 168) + 50 * noise;
    // Rounding works in hundredths: 1000.128 becomes 100012.8, then 100013, stored as 1000.13.
    points[i] = vt::TimeseriesPoint{0, std::round(mw * 100) / 100, static_cast<std::int32_t>(i)};
  }
  return points;
}

void BM_EncodeTimeseries(benchmark::State& state) {
  // Built before the loop, so only encoding is timed.
  const auto points = load_profile(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto blob = vt::parquet::encode_timeseries_blob(points);
    bytes = blob.size();
    benchmark::DoNotOptimize(blob.data());
  }
  state.counters["blob_bytes"] = static_cast<double>(bytes);
  // Counts points rather than calls, which makes the rates of the two sizes comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeTimeseries)->Arg(8760)->Arg(1048576)->Unit(benchmark::kMicrosecond);

void BM_DecodeTimeseries(benchmark::State& state) {
  // Encoded once up front; the loop times decoding alone.
  const auto blob = vt::parquet::encode_timeseries_blob(load_profile(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto points = vt::parquet::decode_timeseries_blob(blob);
    if (!points.ok()) state.SkipWithError(points.error().c_str());
    benchmark::DoNotOptimize(points->data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeTimeseries)->Arg(8760)->Arg(1048576)->Unit(benchmark::kMicrosecond);

void BM_DecodeParquetFile(benchmark::State& state) {
  const char* path = std::getenv("VOLTARYNE_BENCH_PARQUET_FILE");
  if (!path) {
    state.SkipWithError("VOLTARYNE_BENCH_PARQUET_FILE is not set");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // The whole file is in memory before timing starts, which keeps disk reads out of the result.
  // The extra parentheses stop this from parsing as a function declaration.
  const std::vector<std::uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t rows = 0;
  for (auto _ : state) {
    auto points = vt::parquet::decode_timeseries_blob(blob);
    if (!points.ok()) {
      state.SkipWithError(points.error().c_str());
      break;
    }
    rows = points->size();
    benchmark::DoNotOptimize(points->data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
// Takes no size argument, since the file decides the row count.
BENCHMARK(BM_DecodeParquetFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
