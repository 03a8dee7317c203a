#include "backend/transfer/netcdf_file_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/transfer_limits.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

// The header of a classic NetCDF file (CDF-1, CDF-2 or CDF-5), walked before
// the library opens it: the library allocates by the counts a header declares
// (dimensions, variables, attributes, values), so each count must fit in the
// bytes of the header that follow it.
class ClassicHeader {
 public:
  explicit ClassicHeader(std::string_view bytes)
      : h_(bytes), count_(bytes[3] == 5 ? 8 : 4), offset_(bytes[3] == 1 ? 4 : 8) {}

  bool valid() {
    pos_ = 4;
    const auto records = number(count_);
    if (!records) return false;
    records_ = *records;
    return dimensions() && attributes() && variables();
  }

  // Where the variables' data ends, as the header places it (after valid()).
  // The library reads what lies beyond a file's end as if it were zeros.
  std::uint64_t data_end() const {
    std::uint64_t record_bytes = 0;
    std::size_t record_variables = 0;
    for (const Data& d : data_)
      if (d.record) {
        record_bytes = saturating_sum(record_bytes, saturating_sum(d.bytes, 3) / 4 * 4);
        ++record_variables;
      }
    // A single record variable's records are not padded.
    if (record_variables == 1)
      for (const Data& d : data_)
        if (d.record) record_bytes = d.bytes;
    // A file being written by a stream does not count its records yet.
    const bool streaming = records_ == (count_ == 4 ? 0xFFFFFFFFull : UINT64_MAX);
    std::uint64_t end = 0;
    for (const Data& d : data_) {
      std::uint64_t bytes = d.bytes;
      if (d.record) {
        if (streaming || records_ == 0) continue;
        bytes = saturating_sum(saturating_product(records_ - 1, record_bytes), d.bytes);
      }
      if (bytes > 0) end = std::max(end, saturating_sum(d.begin, bytes));
    }
    return end;
  }

 private:
  std::optional<std::uint64_t> number(std::size_t bytes) {
    if (h_.size() - pos_ < bytes) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(h_[pos_ + i]);
    pos_ += bytes;
    return v;
  }
  bool skip(std::uint64_t bytes) {
    const std::uint64_t padded = saturating_sum(bytes, 3) / 4 * 4;
    if (padded > h_.size() - pos_) return false;
    pos_ += padded;
    return true;
  }
  bool name() {
    const auto length = number(count_);
    return length && skip(*length);
  }
  // A list's count, if the list is there and its entries of at least
  // `entry_bytes` each fit in what is left.
  std::optional<std::uint64_t> list(std::uint32_t tag, std::size_t entry_bytes) {
    const auto kind = number(4);
    const auto count = number(count_);
    if (!kind || !count || (*kind != 0 && *kind != tag) || (*kind == 0 && *count != 0)) return std::nullopt;
    if (*count > (h_.size() - pos_) / entry_bytes) return std::nullopt;
    return count;
  }
  static std::size_t type_size(std::uint64_t type) {
    switch (type) {
      case 1: case 2: case 7: return 1;
      case 3: case 8: return 2;
      case 4: case 5: case 9: return 4;
      case 6: case 10: case 11: return 8;
      default: return 0;
    }
  }
  // A dimension of length 0 is the record dimension: there is at most one.
  bool dimensions() {
    const auto count = list(10, 2 * count_);
    for (std::uint64_t i = 0; count && i < *count; ++i) {
      if (!name()) return false;
      const auto length = number(count_);
      if (!length) return false;
      lengths_.push_back(*length);
    }
    return count.has_value() && std::count(lengths_.begin(), lengths_.end(), 0u) <= 1;
  }
  bool attributes() {
    const auto count = list(12, 2 * count_ + 4);
    for (std::uint64_t i = 0; count && i < *count; ++i) {
      if (!name()) return false;
      const auto type = number(4);
      const auto values = number(count_);
      if (!type || !values || type_size(*type) == 0 || !skip(saturating_product(*values, type_size(*type)))) return false;
    }
    return count.has_value();
  }
  bool variables() {
    const auto count = list(11, 3 * count_ + 4 + 8 + offset_);
    for (std::uint64_t i = 0; count && i < *count; ++i) {
      if (!name()) return false;
      const auto dims = number(count_);
      if (!dims || saturating_product(*dims, count_) > h_.size() - pos_) return false;
      // Each dimension must exist, and the record dimension may only come
      // first: the library divides by the sizes of the others.
      Data data;
      std::uint64_t values = 1;
      for (std::uint64_t d = 0; d < *dims; ++d) {
        const auto id = number(count_);
        if (!id || *id >= lengths_.size() || (d > 0 && lengths_[*id] == 0)) return false;
        if (d == 0 && lengths_[*id] == 0) data.record = true;
        else values = saturating_product(values, lengths_[*id]);
      }
      if (!attributes()) return false;
      const auto type = number(4);
      if (!type || type_size(*type) == 0 || !number(count_)) return false;
      const auto begin = number(offset_);
      if (!begin) return false;
      data.begin = *begin;
      data.bytes = saturating_product(values, type_size(*type));
      data_.push_back(data);
    }
    return count.has_value();
  }

  // Where a variable's data lies: from `begin`, `bytes` (a record's, for a
  // variable over the record dimension).
  struct Data {
    std::uint64_t begin = 0;
    std::uint64_t bytes = 0;
    bool record = false;
  };

  std::string_view h_;
  std::size_t count_, offset_, pos_ = 0;
  std::uint64_t records_ = 0;
  std::vector<std::uint64_t> lengths_;
  std::vector<Data> data_;
};

// Headers are small; a classic file's is read up to this much to be checked.
constexpr std::uint64_t kMaxClassicHeaderBytes = 64ull << 20;

}  // namespace

Result<void> check_netcdf_file(const fs::path& path) {
  if (platform::input_kind(path) != platform::EntryKind::File)
    return fail(fmt::format("{} is not a file", path.string()));
  const std::uint64_t size = TRY(platform::file_size(path).map_error([&](std::string e) {
    return fmt::format("Cannot read {}: {}", path.string(), e);
  }));
  if (size > kMaxNetcdfFileBytes)
    return fail(fmt::format("{} is {} bytes; at most {} are read", path.string(), size, kMaxNetcdfFileBytes));
  const std::string head = TRY(platform::file_head(platform::resolved_input(path), 8).map_error([&](std::string e) {
    return fmt::format("Cannot read {}: {}", path.string(), e);
  }));
  if (!looks_like_netcdf(head)) return fail(fmt::format("{} is not a NetCDF file", path.string()));
  if (head.starts_with("CDF")) {
    const std::string header = TRY(platform::file_head(path, std::min(size, kMaxClassicHeaderBytes)).map_error([&](std::string e) {
      return fmt::format("Cannot read {}: {}", path.string(), e);
    }));
    ClassicHeader classic(header);
    if (!classic.valid())
      return fail(fmt::format("{} cannot be read as NetCDF: its header is cut short or declares more than it holds",
                              path.string()));
    if (const std::uint64_t end = classic.data_end(); end > size)
      return fail(fmt::format("{} cannot be read as NetCDF: the file is cut short (its header places data up to byte "
                              "{}, but the file ends at byte {}); it was not copied or saved whole",
                              path.string(), end, size));
  }
  return {};
}

bool looks_like_netcdf(std::string_view head) {
  return (head.size() >= 4 && head.substr(0, 3) == "CDF" && (head[3] == 1 || head[3] == 2 || head[3] == 5)) ||
         head.starts_with(std::string_view("\x89HDF\r\n\x1a\n", 8));
}

}  // namespace vt::backend
