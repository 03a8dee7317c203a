// The limits every model file read is checked against before use.
#pragma once

#include <algorithm>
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

// The memory a read may take for what it holds of one file: 16 times the
// file's size, at least 256 MiB (a compressed NetCDF file or workbook holds
// more than its size) and at most 2 GiB. Every size a file declares is
// checked against it before anything of that size is allocated.
inline constexpr std::uint64_t kReadMemoryPerFileByte = 16;
#ifndef VOLTARYNE_MIN_READ_MEMORY_MIB
#define VOLTARYNE_MIN_READ_MEMORY_MIB 256  // the fuzz targets take less, to reach the bound quickly
#endif
inline constexpr std::uint64_t kMinReadMemoryBytes = std::uint64_t{VOLTARYNE_MIN_READ_MEMORY_MIB} << 20;
inline constexpr std::uint64_t kMaxReadMemoryBytes = 2ull << 30;

inline std::uint64_t read_memory_budget(std::uint64_t file_bytes) {
  const std::uint64_t scaled =
      file_bytes > kMaxReadMemoryBytes / kReadMemoryPerFileByte ? kMaxReadMemoryBytes : file_bytes * kReadMemoryPerFileByte;
  return std::clamp(scaled, kMinReadMemoryBytes, kMaxReadMemoryBytes);
}

// a * b, or the largest value where that overflows: declared sizes are
// multiplied this way before they are compared with a limit.
inline std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

inline std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

// What a read may still allocate for one file's contents: each allocation
// sized by the file takes its share first, and fails the read when the
// budget cannot cover it.
class ReadMemory {
 public:
  explicit ReadMemory(std::uint64_t bytes) : total_(bytes), left_(bytes) {}
  bool take(std::uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }
  // Memory given back (a part read and done with).
  void give(std::uint64_t bytes) { left_ = std::min(total_, saturating_sum(left_, bytes)); }
  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t total_, left_;
};

// Makes room in `items` (a vector or string that a read fills entry by
// entry, and that only this function grows) for `more` entries. A larger buffer is paid for from `memory`
// before it is allocated, the old one given back once it is gone, so that
// a part holding millions of tiny entries (empty shared texts, fields of
// one comma) runs out of budget instead of memory. Growth doubles, as a
// vector's own would. False when the budget cannot cover the larger buffer.
template <class Items>
bool reserve_counted(Items& items, std::size_t more, ReadMemory& memory) {
  using Item = typename Items::value_type;
  const std::uint64_t needed = saturating_sum(items.size(), more);
  if (needed <= items.capacity()) return true;
  const std::uint64_t grown = std::max<std::uint64_t>({needed, std::uint64_t{items.capacity()} * 2, 64});
  if (grown > items.max_size() || !memory.take(saturating_product(grown, sizeof(Item)))) return false;
  const std::uint64_t old_bytes = std::uint64_t{items.capacity()} * sizeof(Item);
  items.reserve(static_cast<std::size_t>(grown));
  memory.give(old_bytes);
  return true;
}

}  // namespace vt::backend
