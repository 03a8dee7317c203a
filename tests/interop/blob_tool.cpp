// Command-line bridge between our timeseries blob codec and the interop
// checks in check.mjs. Values travel as the hex text of their bits.
//
//   parquet_blob_tool encode OUT.parquet   reads [[period_index, "bits"], ...] on stdin
//   parquet_blob_tool decode IN.parquet    prints {"count": n, "points": [...]} or {"error": "..."}
#include <bit>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db_utils/parquet/timeseries_blob.h"

namespace {

int encode(const char* path) {
  const nlohmann::json input = nlohmann::json::parse(std::cin);
  std::vector<vt::TimeseriesPoint> points;
  points.reserve(input.size());
  for (const auto& row : input) {
    const auto bits = std::stoull(row[1].get<std::string>(), nullptr, 16);
    points.push_back(vt::TimeseriesPoint{0, std::bit_cast<double>(bits), row[0].get<std::int32_t>()});
  }
  const auto blob = vt::parquet::encode_timeseries_blob(points);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  return out ? 0 : 1;
}

int decode(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json result = nlohmann::json::object();
  auto count = vt::parquet::count_timeseries_blob_rows(blob);
  result["count"] = count.ok() ? nlohmann::json(*count) : nlohmann::json(count.error());
  auto points = vt::parquet::decode_timeseries_blob(blob);
  if (!points.ok()) {
    result["error"] = points.error();
  } else {
    auto& rows = result["points"] = nlohmann::json::array();
    for (const auto& p : *points) {
      rows.push_back({p.period_index, fmt::format("{:016x}", std::bit_cast<std::uint64_t>(p.value))});
    }
  }
  std::cout << result.dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "encode") return encode(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "decode") return decode(argv[2]);
  std::cerr << "usage: parquet_blob_tool encode OUT | decode IN\n";
  return 2;
}
