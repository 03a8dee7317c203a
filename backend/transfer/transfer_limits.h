// The limits every model file read is checked against before use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vt::backend {

// One CSV file of a folder (a year of hourly values for a thousand
// components is about 150 MB).
inline constexpr std::uint64_t kMaxCsvFileBytes = 1ull << 30;
// A NetCDF file.
inline constexpr std::uint64_t kMaxNetcdfFileBytes = 4ull << 30;
// A workbook, and any one part of it once unpacked.
inline constexpr std::uint64_t kMaxWorkbookBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxWorkbookPartBytes = 1ull << 30;
// Snapshots of one network (ten years of quarter hours).
inline constexpr std::size_t kMaxSnapshots = 350'640;
// Components of one list.
inline constexpr std::size_t kMaxComponents = 1'000'000;

}  // namespace vt::backend
