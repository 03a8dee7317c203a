// Reading and writing PyPSA NetCDF files with libnetcdf.
#include "backend/transfer/netcdf_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <hdf5.h>
#include <netcdf.h>
#include <netcdf_mem.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/network_tables_bytes.h"
#include "backend/transfer/pypsa_layout.h"
#include "backend/transfer/transfer_limits.h"
#include "foundation/sanitizers.h"
#include "platform/child_process.h"
#include "platform/descriptors.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

// An open NetCDF data set, closed when it goes.
class Dataset {
 public:
  explicit Dataset(int id) : id_(id) {}
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;
  ~Dataset() {
    if (id_ >= 0) nc_close(id_);
  }
  int id() const { return id_; }
  // Closes it, reporting a failure (a write that cannot be finished).
  int close() {
    int status = nc_close(id_);
    id_ = -1;
    return status;
  }
  // Closes a data set made with nc_create_mem, handing over its bytes
  // (malloc'd: the caller frees them).
  int close_to_memory(NC_memio& image) {
    int status = nc_close_memio(id_, &image);
    id_ = -1;
    return status;
  }

 private:
  int id_;
};

std::string nc_text(int status) { return nc_strerror(status); }

// NetCDF-4 probes optional HDF5 attributes that most files lack, and HDF5
// prints a diagnostic for each miss. Failures reach us as NetCDF status
// codes; the printout is only noise in the backend's output. The setting
// belongs to the calling thread, and jobs run on several.
void quiet_hdf5() {
  thread_local const bool quiet = [] { return H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0; }();
  (void)quiet;
}

// A text attribute (units, a name) longer than this is not one of ours.
constexpr std::size_t kMaxTextAttributeBytes = 1 << 20;

struct Variable {
  int id = 0;
  std::string name;
  nc_type type = NC_NAT;
  std::vector<std::string> dims;
  std::vector<std::size_t> lengths;
};

Result<std::string> text_attribute(int nc, int var, const char* name) {
  std::size_t length = 0;
  if (nc_inq_attlen(nc, var, name, &length) != NC_NOERR) return fail("missing");
  if (length > kMaxTextAttributeBytes) return fail("too long");
  nc_type type = NC_NAT;
  nc_inq_atttype(nc, var, name, &type);
  if (type == NC_CHAR) {
    std::string text(length, '\0');
    if (nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return fail("unreadable");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  if (type == NC_STRING && length == 1) {
    char* value = nullptr;
    if (nc_get_att_string(nc, var, name, &value) != NC_NOERR) return fail("unreadable");
    std::string text = value ? value : "";
    nc_free_string(1, &value);
    return text;
  }
  return fail("not text");
}

// The strings of a one-dimensional text variable (NC_STRING, or NC_CHAR
// with a second dimension for the characters).
Result<std::vector<std::string>> read_strings(int nc, const Variable& v) {
  std::vector<std::string> out;
  if (v.type == NC_STRING && v.dims.size() == 1) {
    std::vector<char*> values(v.lengths[0], nullptr);
    if (int s = nc_get_var_string(nc, v.id, values.data()); s != NC_NOERR) return fail(nc_text(s));
    for (char* p : values) out.emplace_back(p ? p : "");
    nc_free_string(values.size(), values.data());
    return out;
  }
  if (v.type == NC_CHAR && v.dims.size() == 2) {
    std::string chars(v.lengths[0] * v.lengths[1], '\0');  // within the sizes checked on opening
    if (int s = nc_get_var_text(nc, v.id, chars.data()); s != NC_NOERR) return fail(nc_text(s));
    for (std::size_t i = 0; i < v.lengths[0]; ++i) {
      std::string item = chars.substr(i * v.lengths[1], v.lengths[1]);
      item.resize(std::strlen(item.c_str()));
      out.push_back(std::move(item));
    }
    return out;
  }
  return fail("it does not hold texts");
}

bool is_numeric(nc_type t) { return t != NC_STRING && t != NC_CHAR && t != NC_NAT && t < NC_VLEN; }
bool is_integer(nc_type t) { return is_numeric(t) && t != NC_FLOAT && t != NC_DOUBLE; }

Result<std::vector<double>> read_numbers(int nc, const Variable& v) {
  std::size_t count = 1;
  for (std::size_t l : v.lengths) count *= l;
  std::vector<double> values(count);
  if (int s = nc_get_var_double(nc, v.id, values.data()); s != NC_NOERR) return fail(nc_text(s));
  double fill = 0;
  if (nc_get_att_double(nc, v.id, "_FillValue", &fill) == NC_NOERR && !std::isnan(fill))
    for (double& x : values)
      if (x == fill) x = NAN;
  return values;
}

// "hours since 2015-01-01 00:00:00" as seconds per step and the origin.
Result<std::pair<std::int64_t, db::DbTime>> time_units(std::string_view units) {
  const auto since = units.find(" since ");
  if (since == std::string_view::npos) return fail(fmt::format("units '{}' are not '<unit> since <date>'", units));
  const std::string_view unit = units.substr(0, since);
  static const std::map<std::string_view, std::int64_t> per_unit = {
      {"days", 86400}, {"day", 86400}, {"hours", 3600}, {"hour", 3600}, {"minutes", 60},
      {"minute", 60},  {"seconds", 1}, {"second", 1},   {"s", 1},       {"h", 3600}};
  std::int64_t seconds = 0;
  if (auto it = per_unit.find(unit); it != per_unit.end()) seconds = it->second;
  else if (unit == "milliseconds") seconds = -1000;
  else if (unit == "microseconds") seconds = -1000000;
  else if (unit == "nanoseconds") seconds = -1000000000;
  else return fail(fmt::format("unknown time unit '{}'", unit));
  const db::DbTime origin = TRY(parse_snapshot(units.substr(since + 7)));
  return std::pair{seconds, origin};
}

// The times a network may hold: those of four-digit years.
constexpr db::DbTime kFirstTime = std::chrono::sys_days(std::chrono::year(1) / 1 / 1);
constexpr db::DbTime kLastTime = std::chrono::sys_days(std::chrono::year(9999) / 12 / 31) + std::chrono::hours(24) -
                                 std::chrono::seconds(1);

// The time `count` units after the origin (`per` seconds a unit, or a unit of
// 1/-per seconds), checked to lie within four-digit years before it is
// converted, as the count may be any number the file holds.
Result<db::DbTime> time_after(db::DbTime origin, long double count, std::int64_t per, std::string_view units) {
  if (!std::isfinite(count)) return fail("a time is missing");
  const long double seconds = std::roundl(per > 0 ? count * per : count / -per);
  const long double earliest = static_cast<long double>((kFirstTime - origin).count());
  const long double latest = static_cast<long double>((kLastTime - origin).count());
  if (seconds < earliest || seconds > latest)
    return fail(fmt::format("the time {} {} lies outside the years 1 to 9999", static_cast<double>(count), units));
  return origin + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

Result<std::vector<db::DbTime>> read_snapshots(int nc, const Variable& v) {
  if (v.dims.size() != 1 || v.dims[0] != "snapshots") return fail("it is not a list over the dimension snapshots");
  if (v.lengths[0] > kMaxSnapshots)
    return fail(fmt::format("{} snapshots; at most {} are supported", v.lengths[0], kMaxSnapshots));
  std::vector<db::DbTime> out;
  if (v.type == NC_STRING || v.type == NC_CHAR) {
    for (const std::string& s : TRY(read_strings(nc, v))) out.push_back(TRY(parse_snapshot(s)));
    return out;
  }
  if (!is_numeric(v.type)) return fail("its type is neither a number nor a text");
  const std::string units = TRY(text_attribute(nc, v.id, "units").map_error([](std::string) {
    return std::string("it has no units attribute naming the time origin");
  }));
  const auto [per, origin] = TRY(time_units(units));
  if (origin < kFirstTime || origin > kLastTime) return fail(fmt::format("the origin of '{}' is out of range", units));
  std::vector<long long> integers(v.lengths[0]);
  std::vector<double> numbers;
  if (is_integer(v.type)) {
    if (int s = nc_get_var_longlong(nc, v.id, integers.data()); s != NC_NOERR) return fail(nc_text(s));
  } else {
    numbers = TRY(read_numbers(nc, v));
  }
  out.reserve(v.lengths[0]);
  for (std::size_t i = 0; i < v.lengths[0]; ++i) {
    if (is_integer(v.type)) {
      // Exact in integers once the time is known to be in range.
      const long long count = integers[i];
      TRY(time_after(origin, static_cast<long double>(count), per, units));
      out.push_back(origin + std::chrono::seconds(per > 0 ? count * per : count / -per));
    } else {
      out.push_back(TRY(time_after(origin, numbers[i], per, units)));
    }
  }
  return out;
}

Result<std::vector<db::TableCell>> read_cells(int nc, const Variable& v) {
  std::vector<db::TableCell> cells;
  if (v.type == NC_STRING || v.type == NC_CHAR) {
    for (std::string& s : TRY(read_strings(nc, v)))
      cells.push_back(s.empty() ? db::TableCell{} : db::TableCell{std::move(s)});
    return cells;
  }
  if (!is_numeric(v.type)) return fail("its type is neither a number nor a text");
  const bool flags = v.type == NC_BYTE || v.type == NC_UBYTE
                         ? text_attribute(nc, v.id, "dtype").ok() && *text_attribute(nc, v.id, "dtype") == "bool"
                         : false;
  for (double x : TRY(read_numbers(nc, v))) {
    if (std::isnan(x)) cells.emplace_back();
    else if (flags) cells.emplace_back(x != 0);
    else cells.emplace_back(x);
  }
  return cells;
}

// Checks the sizes the variables declare, before any is read: the
// snapshots and component lists against their limits, and what reading every
// variable takes (the values as read, then as table cells or strings)
// against the memory a file of this size may take. A small file may declare
// huge dimensions (a classic file's record count, a NetCDF-4 file's unwritten
// variables): nothing is allocated from them unchecked.
Result<void> check_declared_sizes(const std::map<std::string, Variable>& vars, std::uint64_t file_bytes) {
  std::uint64_t bytes = 0;
  for (const auto& [name, v] : vars) {
    std::uint64_t cells = 1;
    for (std::size_t d = 0; d < v.dims.size(); ++d) {
      const std::size_t length = v.lengths[d];
      if (v.dims[d] == "snapshots" && length > kMaxSnapshots)
        return fail(fmt::format("{} snapshots; at most {} are supported", length, kMaxSnapshots));
      if (v.dims[d].ends_with("_i") && length > kMaxComponents)
        return fail(fmt::format("{} declares {} components; at most {} are supported", v.dims[d], length,
                                kMaxComponents));
      cells = saturating_product(cells, length);
    }
    std::uint64_t per_cell = 8 + (v.dims.size() == 1 ? sizeof(db::TableCell) : 8);
    if (v.type == NC_STRING) per_cell = sizeof(char*) + 2 * sizeof(std::string);
    if (v.type == NC_CHAR) {
      per_cell = 2;
      if (!v.lengths.empty()) bytes = saturating_sum(bytes, saturating_product(v.lengths[0], 2 * sizeof(std::string)));
    }
    bytes = saturating_sum(bytes, saturating_product(cells, per_cell));
  }
  const std::uint64_t budget = read_memory_budget(file_bytes);
  if (bytes > budget)
    return fail(fmt::format("its variables declare values that take more than {} bytes of memory; a file of {} bytes "
                            "may take at most {}",
                            bytes == UINT64_MAX ? std::string("2^64") : std::to_string(bytes), file_bytes, budget));
  return {};
}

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
    return number(count_) && dimensions() && attributes() && variables();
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
      for (std::uint64_t d = 0; d < *dims; ++d) {
        const auto id = number(count_);
        if (!id || *id >= lengths_.size() || (d > 0 && lengths_[*id] == 0)) return false;
      }
      if (!attributes()) return false;
      const auto type = number(4);
      if (!type || type_size(*type) == 0 || !number(count_) || !number(offset_)) return false;
    }
    return count.has_value();
  }

  std::string_view h_;
  std::size_t count_, offset_, pos_ = 0;
  std::vector<std::uint64_t> lengths_;
};

// Headers are small; a classic file's is read up to this much to be checked.
constexpr std::uint64_t kMaxClassicHeaderBytes = 64ull << 20;

Result<void> check_file(const fs::path& path) {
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
    if (!ClassicHeader(header).valid())
      return fail(fmt::format("{} cannot be read as NetCDF: its header is cut short or declares more than it holds",
                              path.string()));
  }
  return {};
}

}  // namespace

bool looks_like_netcdf(std::string_view head) {
  return (head.size() >= 4 && head.substr(0, 3) == "CDF" && (head[3] == 1 || head[3] == 2 || head[3] == 5)) ||
         head.starts_with(std::string_view("\x89HDF\r\n\x1a\n", 8));
}

bool is_network_netcdf_file_here(const fs::path& path) {
  if (!check_file(path)) return false;
  quiet_hdf5();
  int id = -1;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return false;
  Dataset file(id);
  int var = 0;
  return nc_inq_varid(id, "snapshots", &var) == NC_NOERR;
}

Result<db::NetworkTables> read_netcdf_file_here(const fs::path& path) {
  TRY(check_file(path));
  quiet_hdf5();
  int id = -1;
  if (int s = nc_open(path.c_str(), NC_NOWRITE, &id); s != NC_NOERR)
    return fail(fmt::format("{} cannot be read as NetCDF: {}", path.string(), nc_text(s)));
  Dataset file(id);
  auto bad = [&](const std::string& what) { return fmt::format("{}: {}", path.string(), what); };

  int count = 0;
  if (int s = nc_inq_nvars(id, &count); s != NC_NOERR) return fail(bad(nc_text(s)));
  std::map<std::string, Variable> vars;
  for (int v = 0; v < count; ++v) {
    Variable var;
    var.id = v;
    char name[NC_MAX_NAME + 1] = {};
    int ndims = 0;
    int dimids[NC_MAX_VAR_DIMS];
    if (int s = nc_inq_var(id, v, name, &var.type, &ndims, dimids, nullptr); s != NC_NOERR) return fail(bad(nc_text(s)));
    var.name = name;
    for (int d = 0; d < ndims; ++d) {
      char dim[NC_MAX_NAME + 1] = {};
      std::size_t length = 0;
      if (int s = nc_inq_dim(id, dimids[d], dim, &length); s != NC_NOERR) return fail(bad(nc_text(s)));
      var.dims.push_back(dim);
      var.lengths.push_back(length);
    }
    vars.emplace(var.name, std::move(var));
  }
  const std::uint64_t file_bytes = TRY(platform::file_size(path).map_error(bad));
  TRY(check_declared_sizes(vars, file_bytes).map_error(bad));

  db::NetworkTables tables;
  if (auto name = text_attribute(id, NC_GLOBAL, "network_name")) tables.name = *name;
  auto snapshots = vars.find("snapshots");
  if (snapshots == vars.end()) return fail(bad("it has no snapshots variable"));
  // Files of PyPSA since 0.18 index by position and hold the times beside it
  // ("snapshots_snapshot", or "snapshots_period" and "snapshots_timestep");
  // older ones have the times in "snapshots" itself.
  auto times = vars.find("snapshots_snapshot");
  const auto period = vars.find("snapshots_period");
  const bool multi_period = period != vars.end() && vars.count("snapshots_timestep") > 0;
  if (multi_period) times = vars.find("snapshots_timestep");
  if (times == vars.end()) times = snapshots;
  if (times->second.lengths.size() == 1 && times->second.lengths[0] > kMaxSnapshots)
    return fail(bad(fmt::format("{} snapshots; at most {} are supported", times->second.lengths[0], kMaxSnapshots)));
  tables.snapshots = TRY(read_snapshots(id, times->second).map_error([&](std::string e) {
    return bad(fmt::format("the {} variable cannot be read: {}", times->first, e));
  }));
  if (tables.snapshots.size() > kMaxSnapshots)
    return fail(bad(fmt::format("{} snapshots; at most {} are supported", tables.snapshots.size(), kMaxSnapshots)));
  for (const char* weighting : {"objective", "stores", "generators", "weightings"}) {
    auto w = vars.find(std::string("snapshots_") + weighting);
    if (w == vars.end() || w->second.dims.size() != 1 || w->second.dims[0] != "snapshots" || !is_numeric(w->second.type))
      continue;
    tables.weightings.emplace_back(weighting, TRY(read_numbers(id, w->second).map_error([&](std::string e) {
      return bad(w->first + ": " + e);
    })));
  }
  if (multi_period) {
    std::set<double> periods;
    if (is_numeric(period->second.type)) {
      for (double p : TRY(read_numbers(id, period->second).map_error([&](std::string e) { return bad(period->first + ": " + e); })))
        periods.insert(p);
    }
    TRY(note_investment_periods(tables, periods.size()).map_error([&](std::string e) { return bad(e); }));
  }

  // Component lists: the coordinates "{list}_i" (not those of timeseries).
  std::map<std::string, std::size_t> list_index;
  for (const auto& entry : vars) {
    const std::string& name = entry.first;  // not a structured binding: lambdas below capture it
    const Variable& var = entry.second;
    if (!name.ends_with("_i") || name.find("_t_") != std::string::npos) continue;
    if (var.dims.size() != (var.type == NC_CHAR ? 2u : 1u) || var.dims[0] != name) continue;
    db::ComponentTable& table = tables.add_table(name.substr(0, name.size() - 2));
    table.names = TRY(read_strings(id, var).map_error([&](std::string e) { return bad(name + ": " + e); }));
    if (table.names.size() > kMaxComponents) return fail(bad(name + ": too many components"));
  }
  for (std::size_t i = 0; i < tables.tables.size(); ++i) list_index[tables.tables[i].list_name] = i;

  for (const auto& entry : vars) {
    const std::string& name = entry.first;  // not a structured binding: lambdas below capture it
    const Variable& var = entry.second;
    if (var.dims.empty()) continue;
    // A timeseries: "{list}_t_{attribute}" over snapshots and its own names.
    if (var.dims.size() == 2 && var.dims[0] == "snapshots" && var.dims[1] == name + "_i") {
      const auto t = name.find("_t_");
      if (t == std::string::npos) continue;
      auto list = list_index.find(name.substr(0, t));
      if (list == list_index.end()) {
        list_index[name.substr(0, t)] = tables.tables.size();
        tables.add_table(name.substr(0, t));
        list = list_index.find(name.substr(0, t));
      }
      auto names = vars.find(var.dims[1]);
      if (names == vars.end()) return fail(bad(var.dims[1] + ": the component names of " + name + " are missing"));
      db::SeriesTable series;
      series.attribute = name.substr(t + 3);
      series.components = TRY(read_strings(id, names->second).map_error([&](std::string e) {
        return bad(var.dims[1] + ": " + e);
      }));
      if (!is_numeric(var.type)) return fail(bad(name + ": a timeseries must hold numbers"));
      const std::vector<double> values = TRY(read_numbers(id, var).map_error([&](std::string e) { return bad(name + ": " + e); }));
      const std::size_t periods = var.lengths[0], columns = var.lengths[1];
      series.values.assign(columns, std::vector<double>(periods));
      for (std::size_t p = 0; p < periods; ++p)
        for (std::size_t c = 0; c < columns; ++c) series.values[c][p] = values[p * columns + c];
      tables.tables[list->second].series.push_back(std::move(series));
      continue;
    }
    // A static attribute: "{list}_{attribute}" over "{list}_i".
    const std::string& dim = var.dims[0];
    if (!dim.ends_with("_i") || name == dim) continue;
    auto list = list_index.find(dim.substr(0, dim.size() - 2));
    if (list == list_index.end() || !name.starts_with(list->first + "_")) continue;
    if (var.dims.size() != (var.type == NC_CHAR ? 2u : 1u)) continue;
    db::ComponentTable& table = tables.tables[list->second];
    db::StaticColumn column;
    column.attribute = name.substr(list->first.size() + 1);
    column.cells = TRY(read_cells(id, var).map_error([&](std::string e) { return bad(name + ": " + e); }));
    table.columns.push_back(std::move(column));
  }
  return tables;
}

namespace {

// Runs the reader program on the file ("read" or "probe") and hands back
// what it wrote: a first byte telling what follows, then the answer.
Result<std::string> run_reader(std::string_view mode, const fs::path& path) {
  const fs::path self = TRY(platform::current_executable().map_error([](std::string e) {
    return fmt::format("Cannot find the NetCDF reader: {}", e);
  }));
  platform::ChildOptions options;
  options.argv = {(self.parent_path() / kNetcdfReaderProgram).string(), std::string(mode), path.string()};
  options.stdout_pipe = true;
  options.own_process_group = false;
  // A fresh process touches every page of what it reads for the first time:
  // the C library's allocator asks for huge pages where the system gives them
  // on request, which takes the read of a large file from about 0.5 s to 0.15 s.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  options.environment = {
      {"GLIBC_TUNABLES", (tunables && *tunables ? std::string(tunables) + ":" : std::string()) + "glibc.malloc.hugetlb=1"}};
  auto child = TRY(platform::ChildProcess::spawn(options).map_error([&](std::string e) {
    return fmt::format("Cannot start the NetCDF reader {}: {}", options.argv[0], e);
  }));
  // The answer is about as large as the file (tens of megabytes for a year of
  // hourly series): room for it at once spares copying it at every doubling,
  // which took as long as the read itself.
  const auto file_bytes = platform::file_size(path);
  const std::size_t expected = file_bytes ? std::min<std::uint64_t>(*file_bytes + (1 << 20), 256ull << 20) : 0;
  auto output = platform::read_all(child.stdout_fd(), expected);
  const platform::ExitStatus status = child.wait().value_or(platform::ExitStatus{});
  if (status.signal)
    return fail(fmt::format("{} cannot be read as NetCDF: the NetCDF library failed on it (signal {}, {}); the file "
                            "is damaged or was not written as NetCDF",
                            path.string(), *status.signal, strsignal(*status.signal)));
  if (status.code != 0)
    return fail(fmt::format("{} cannot be read as NetCDF: the NetCDF library failed on it (exit status {}); the file "
                            "is damaged or was not written as NetCDF",
                            path.string(), status.code.value_or(-1)));
  if (!output) return fail(fmt::format("Cannot read the NetCDF reader's answer: {}", output.error()));
  if (output->empty()) return fail(fmt::format("The NetCDF reader gave no answer on {}", path.string()));
  return std::move(*output);
}

// Bounds the reader program: its memory to what the read of a file this size
// may take (see check_declared_sizes), the copy of the tables in the answer,
// and room for the libraries; its processor time to ten minutes, far beyond
// what reading the largest file takes. The HDF5 library allocates by the
// lengths a file's variable-length texts declare, and loops over the
// structures it finds: past a bound such an allocation fails, and the read
// with it, and a loop ends with the program, instead of taking the machine's
// memory or holding the import for good. (The memory not under
// AddressSanitizer, whose shadow takes more address space than any bound: the
// reader program bounds each allocation instead.)
void limit_reader(const fs::path& path) {
  const rlimit cpu{600, 600};
  ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef VT_ADDRESS_SANITIZER
  const auto file_bytes = platform::file_size(path);
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (!file_bytes || pages <= 0) return;
  const std::uint64_t now = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t bound = now + 3 * read_memory_budget(*file_bytes) + (512ull << 20);
  const rlimit memory{bound, bound};
  ::setrlimit(RLIMIT_AS, &memory);
#else
  (void)path;
#endif
}

}  // namespace

Result<db::NetworkTables> read_netcdf_file(const fs::path& path) {
  // Cheap checks here, so that most errors need no second process.
  TRY(check_file(path));
  const std::string answer = TRY(run_reader("read", path));
  const std::string_view rest = std::string_view(answer).substr(1);
  if (answer[0] == 'E') return fail(std::string(rest));
  if (answer[0] != 'T') return fail(fmt::format("The NetCDF reader gave an unknown answer on {}", path.string()));
  return network_tables_from_bytes(rest).map_error([&](std::string e) {
    return fmt::format("The NetCDF reader's answer on {} cannot be read: {}", path.string(), e);
  });
}

bool is_network_netcdf_file(const fs::path& path) {
  if (!check_file(path)) return false;
  auto answer = run_reader("probe", path);
  return answer && *answer == "Y";
}

int netcdf_reader_main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "read" && mode != "probe") {
    std::fprintf(stderr, "usage: %s read|probe FILE\n", argc > 0 ? argv[0] : kNetcdfReaderProgram);
    return 2;
  }
  limit_reader(argv[2]);
  std::string answer;
  if (mode == "probe") {
    answer = is_network_netcdf_file_here(argv[2]) ? "Y" : "N";
  } else if (auto tables = read_netcdf_file_here(argv[2])) {
    answer = "T" + network_tables_bytes(*tables);
  } else {
    answer = "E" + tables.error();
  }
  return platform::write_all(STDOUT_FILENO, answer) ? 0 : 1;
}

namespace {

class NetcdfWriter {
 public:
  NetcdfWriter(int id, const fs::path& path) : id_(id), path_(path) {}

  Result<void> check(int status, std::string_view what) {
    if (status == NC_NOERR) return {};
    return fail(fmt::format("Cannot write {} ({}): {}", path_.string(), what, nc_text(status)));
  }

  Result<int> dim(const std::string& name, std::size_t length) {
    int d = 0;
    TRY(check(nc_def_dim(id_, name.c_str(), length, &d), name));
    return d;
  }

  Result<int> var(const std::string& name, nc_type type, std::vector<int> dims) {
    int v = 0;
    TRY(check(nc_def_var(id_, name.c_str(), type, static_cast<int>(dims.size()), dims.data(), &v), name));
    if (type == NC_DOUBLE && !dims.empty()) {
      const double fill = NAN;
      TRY(check(nc_def_var_fill(id_, v, 0, &fill), name));
    }
    return v;
  }

  Result<void> text(int var, const char* name, const std::string& value) {
    return check(nc_put_att_text(id_, var, name, value.size(), value.c_str()), name);
  }

  Result<void> strings(int var, const std::vector<std::string>& values, std::string_view what) {
    std::vector<const char*> pointers;
    for (const std::string& s : values) pointers.push_back(s.c_str());
    if (pointers.empty()) return {};
    return check(nc_put_var_string(id_, var, pointers.data()), what);
  }

 private:
  int id_;
  const fs::path& path_;
};

enum class ColumnKind { Number, Text, Flag };

ColumnKind kind_of(const db::StaticColumn& column) {
  bool text = false, flag = false, number = false, gap = false;
  for (const db::TableCell& c : column.cells) {
    text = text || std::holds_alternative<std::string>(c);
    flag = flag || std::holds_alternative<bool>(c);
    number = number || std::holds_alternative<double>(c);
    gap = gap || std::holds_alternative<std::monostate>(c);
  }
  if (text) return ColumnKind::Text;
  // Flags with gaps go as numbers, so that a missing flag stays missing (NaN).
  if (flag && !number && !gap) return ColumnKind::Flag;
  return ColumnKind::Number;
}

}  // namespace

namespace {

// Writes the bytes over the file at `path`, closing it on every path; the
// error names the system's reason ("No space left on device").
Result<void> write_bytes(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(fmt::format("Cannot create {}: {}", path.string(), platform::errno_text(errno)));
  Result<void> written = platform::write_all(fd, bytes);
  if (written && ::fsync(fd) != 0 && errno != EINVAL) written = fail(platform::errno_text(errno));
  if (::close(fd) != 0 && written && errno != EINTR) written = fail(platform::errno_text(errno));
  if (!written) return fail(fmt::format("Cannot write {}: {}", path.string(), written.error()));
  return {};
}

}  // namespace

Result<void> write_netcdf_file(const db::NetworkTables& tables, const fs::path& path) {
  // The library keeps its open files in lists of its own, unguarded: one
  // write at a time in this process (reads run in the reader program).
  static std::mutex library;
  const std::lock_guard lock(library);
  quiet_hdf5();
  // The file is built in memory and written out whole with plain system
  // calls: HDF5 reports a full disk only as "NetCDF: HDF error" and keeps a
  // file whose writes failed open (its space taken until the process ends,
  // after the partial file is removed); written here, the error names the
  // cause and the descriptor is closed on every path.
  int id = -1;
  if (int s = nc_create_mem(path.c_str(), NC_NETCDF4, std::size_t{1} << 20, &id); s != NC_NOERR)
    return fail(fmt::format("Cannot create {}: {}", path.string(), nc_text(s)));
  Dataset file(id);
  NetcdfWriter w(id, path);

  TRY(w.text(NC_GLOBAL, "network_name", tables.name));
  TRY(w.text(NC_GLOBAL, "network_pypsa_version", kPypsaVersionWritten));
  TRY(w.text(NC_GLOBAL, "network_srid", "4326"));
  TRY(w.text(NC_GLOBAL, "meta", "{}"));
  // Positions as the index, the times and weightings beside them.
  const int snapshots_dim = TRY(w.dim("snapshots", tables.snapshots.size()));
  const int snapshots_var = TRY(w.var("snapshots", NC_INT64, {snapshots_dim}));
  const int times_var = TRY(w.var("snapshots_snapshot", NC_INT64, {snapshots_dim}));
  const db::DbTime origin = tables.snapshots.empty() ? db::DbTime{} : tables.snapshots.front();
  TRY(w.text(times_var, "units", "minutes since " + db::format_db_time(origin)));
  TRY(w.text(times_var, "calendar", "proleptic_gregorian"));
  std::vector<int> weighting_vars;
  for (const auto& [name, values] : tables.weightings)
    weighting_vars.push_back(TRY(w.var("snapshots_" + name, NC_DOUBLE, {snapshots_dim})));

  // Define everything, then write the values.
  struct Pending {
    int var;
    const db::StaticColumn* column = nullptr;
    ColumnKind kind = ColumnKind::Number;
    const std::vector<std::string>* names = nullptr;
    const db::SeriesTable* series = nullptr;
  };
  std::vector<Pending> pending;
  for (const db::ComponentTable& table : tables.tables) {
    const std::string coordinate = table.list_name + "_i";
    const int d = TRY(w.dim(coordinate, table.names.size()));
    pending.push_back({TRY(w.var(coordinate, NC_STRING, {d})), nullptr, ColumnKind::Text, &table.names});
    for (const db::StaticColumn& column : table.columns) {
      const ColumnKind kind = kind_of(column);
      const nc_type type = kind == ColumnKind::Text ? NC_STRING : kind == ColumnKind::Flag ? NC_BYTE : NC_DOUBLE;
      const int v = TRY(w.var(table.list_name + "_" + column.attribute, type, {d}));
      if (kind == ColumnKind::Flag) TRY(w.text(v, "dtype", "bool"));
      pending.push_back({v, &column, kind});
    }
    for (const db::SeriesTable& series : table.series) {
      const std::string name = table.list_name + "_t_" + series.attribute;
      const int sd = TRY(w.dim(name + "_i", series.components.size()));
      pending.push_back({TRY(w.var(name + "_i", NC_STRING, {sd})), nullptr, ColumnKind::Text, &series.components});
      pending.push_back({TRY(w.var(name, NC_DOUBLE, {snapshots_dim, sd})), nullptr, ColumnKind::Number, nullptr, &series});
    }
  }
  TRY(w.check(nc_enddef(id), "definitions"));

  std::vector<long long> minutes, positions;
  for (db::DbTime t : tables.snapshots) {
    positions.push_back(static_cast<long long>(positions.size()));
    minutes.push_back((t - origin).count() / 60);
  }
  if (!minutes.empty()) {
    TRY(w.check(nc_put_var_longlong(id, snapshots_var, positions.data()), "snapshots"));
    TRY(w.check(nc_put_var_longlong(id, times_var, minutes.data()), "snapshots_snapshot"));
    for (std::size_t i = 0; i < weighting_vars.size(); ++i) {
      std::vector<double> values = tables.weightings[i].second;
      values.resize(tables.snapshots.size(), NAN);
      TRY(w.check(nc_put_var_double(id, weighting_vars[i], values.data()), tables.weightings[i].first));
    }
  }
  for (const Pending& p : pending) {
    if (p.names) {
      TRY(w.strings(p.var, *p.names, "component names"));
    } else if (p.series) {
      const std::size_t columns = p.series->components.size(), periods = tables.snapshots.size();
      if (columns == 0 || periods == 0) continue;
      std::vector<double> values(periods * columns, NAN);
      for (std::size_t c = 0; c < columns; ++c)
        for (std::size_t t = 0; t < periods && t < p.series->values[c].size(); ++t)
          values[t * columns + c] = p.series->values[c][t];
      TRY(w.check(nc_put_var_double(id, p.var, values.data()), p.series->attribute));
    } else if (p.column) {
      const auto& cells = p.column->cells;
      if (cells.empty()) continue;
      if (p.kind == ColumnKind::Text) {
        std::vector<std::string> texts;
        for (const db::TableCell& c : cells) {
          if (const auto* s = std::get_if<std::string>(&c)) texts.push_back(*s);
          else if (const auto* d = std::get_if<double>(&c)) texts.push_back(fmt::format("{}", *d));
          else if (const auto* b = std::get_if<bool>(&c)) texts.push_back(*b ? "True" : "False");
          else texts.emplace_back();
        }
        TRY(w.strings(p.var, texts, p.column->attribute));
      } else if (p.kind == ColumnKind::Flag) {
        std::vector<signed char> flags;
        for (const db::TableCell& c : cells) flags.push_back(std::holds_alternative<bool>(c) && std::get<bool>(c) ? 1 : 0);
        TRY(w.check(nc_put_var_schar(id, p.var, flags.data()), p.column->attribute));
      } else {
        std::vector<double> numbers;
        for (const db::TableCell& c : cells) {
          if (const auto* d = std::get_if<double>(&c)) numbers.push_back(*d);
          else if (const auto* b = std::get_if<bool>(&c)) numbers.push_back(*b ? 1 : 0);
          else numbers.push_back(NAN);
        }
        TRY(w.check(nc_put_var_double(id, p.var, numbers.data()), p.column->attribute));
      }
    }
  }
  NC_memio image{};
  if (int s = file.close_to_memory(image); s != NC_NOERR)
    return fail(fmt::format("Cannot finish {}: {}", path.string(), nc_text(s)));
  const std::unique_ptr<void, void (*)(void*)> owned(image.memory, &std::free);
  return write_bytes(path, std::string_view(static_cast<const char*>(image.memory), image.size));
}

}  // namespace vt::backend
