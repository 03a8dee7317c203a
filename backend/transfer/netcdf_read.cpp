// Reading a PyPSA NetCDF file with the NetCDF library, in this process: the
// reader program's work (netcdf_reader_program.cpp runs it in a process of
// its own for the backend).
#include "backend/transfer/netcdf_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/netcdf_file.h"
#include "backend/transfer/netcdf_file_check.h"
#include "backend/transfer/netcdf_library.h"
#include "backend/transfer/pypsa_layout.h"
#include "backend/transfer/transfer_limits.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

// What the library may cache of each variable's chunks.
constexpr std::size_t kChunkCacheBytes = 1 << 20;

// Character arrays of texts are read this many bytes at a time.
constexpr std::size_t kTextBlockBytes = 1 << 20;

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

bool is_numeric(nc_type t) { return t != NC_STRING && t != NC_CHAR && t != NC_NAT && t < NC_VLEN; }
bool is_integer(nc_type t) { return is_numeric(t) && t != NC_FLOAT && t != NC_DOUBLE; }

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

// The library keeps a cache of chunks for every variable it has read, until
// the file is closed: 16 MiB each by default, however many variables a file
// has. A variable is read whole, once, straight into our buffer where its
// chunks are whole; the cache serves only the chunks at its edges. Set for
// the files opened from here on, in this process (the reader program's).
void keep_chunk_caches_small() {
  static const bool set = [] {
    nc_set_chunk_cache(kChunkCacheBytes, 61, 0.75f);
    return true;
  }();
  (void)set;
}

// The variables of one open file, read with what they take counted against
// the memory the file may take: what is kept is taken for good, what is
// only passed through (numbers turned into cells, the library's own copies
// of texts, its buffers for a variable's chunks) is given back once done.
// Errors are short texts; the caller names the variable.
class Reading {
 public:
  Reading(int nc, std::uint64_t budget) : nc_(nc), memory_(budget) {}

  // Memory for what is about to be allocated.
  Result<void> take(std::uint64_t bytes) {
    if (!memory_.take(bytes))
      return fail(fmt::format("reading it takes more than the {} bytes of memory a file of its size may take",
                              memory_.total()));
    return {};
  }
  void give(std::uint64_t bytes) { memory_.give(bytes); }

  // The strings of a one-dimensional text variable (NC_STRING, or NC_CHAR
  // with a second dimension for the characters).
  Result<std::vector<std::string>> strings(const Variable& v) {
    const std::size_t count = v.lengths.empty() ? 0 : v.lengths[0];
    std::vector<std::string> out;
    if (v.type == NC_STRING && v.dims.size() == 1) {
      const std::uint64_t buffers = TRY(library_buffers(v));
      TRY(take(saturating_sum(buffers, saturating_product(count, sizeof(char*) + sizeof(std::string)))));
      std::vector<char*> values(count, nullptr);
      const int s = nc_get_var_string(nc_, v.id, values.data());
      give(buffers);
      if (s != NC_NOERR) return fail(nc_text(s));
      // The library has made its copies by the lengths the file gives:
      // counted now, with ours, before ours are made.
      std::uint64_t text_bytes = 0;
      for (const char* p : values) text_bytes = saturating_sum(text_bytes, p ? std::strlen(p) + 1 : 0);
      auto taken = take(saturating_product(text_bytes, 2));
      if (taken) {
        out.reserve(count);
        for (const char* p : values) out.emplace_back(p ? p : "");
      }
      nc_free_string(values.size(), values.data());
      give(saturating_sum(taken ? text_bytes : 0, count * sizeof(char*)));
      TRY(std::move(taken));
      return out;
    }
    if (v.type == NC_CHAR && v.dims.size() == 2) {
      // Read a block of rows at a time: the texts are kept, the characters
      // as the file holds them (each row as long as the longest) are not.
      const std::size_t width = v.lengths[1];
      const std::size_t block_rows = std::max<std::size_t>(1, std::min(count, kTextBlockBytes / std::max<std::size_t>(1, width)));
      const std::uint64_t block_bytes = saturating_product(block_rows, width);
      const std::uint64_t buffers = TRY(library_buffers(v));
      TRY(take(saturating_sum(saturating_sum(buffers, block_bytes), saturating_product(count, sizeof(std::string)))));
      std::string block(width == 0 ? 0 : block_bytes, '\0');
      out.reserve(count);
      Result<void> read_all;
      for (std::size_t first = 0; first < count && read_all; first += block_rows) {
        const std::size_t rows = std::min(block_rows, count - first);
        const std::size_t start[2] = {first, 0}, edges[2] = {rows, width};
        if (width > 0) {
          if (int s = nc_get_vara_text(nc_, v.id, start, edges, block.data()); s != NC_NOERR) {
            read_all = fail(nc_text(s));
            break;
          }
        }
        for (std::size_t i = 0; i < rows && read_all; ++i) {
          const std::string_view item(block.data() + i * width, width);
          const std::string_view text = item.substr(0, std::min(item.find('\0'), item.size()));
          if (text.size() >= sizeof(std::string)) read_all = take(text.size() + 1);
          if (read_all) out.emplace_back(text);
        }
      }
      give(saturating_sum(buffers, block_bytes));
      TRY(std::move(read_all));
      return out;
    }
    return fail("it does not hold texts");
  }

  // A numeric variable's values as numbers, its fill value as NaN: kept
  // unless the caller gives them back.
  Result<std::vector<double>> numbers(const Variable& v) {
    std::uint64_t count = 1;
    for (std::size_t l : v.lengths) count = saturating_product(count, l);
    const std::uint64_t buffers = TRY(library_buffers(v));
    TRY(take(saturating_sum(buffers, saturating_product(count, sizeof(double)))));
    std::vector<double> values(count);
    const int s = nc_get_var_double(nc_, v.id, values.data());
    give(buffers);
    if (s != NC_NOERR) {
      give(count * sizeof(double));
      return fail(nc_text(s));
    }
    double fill = 0;
    if (nc_get_att_double(nc_, v.id, "_FillValue", &fill) == NC_NOERR && !std::isnan(fill))
      for (double& x : values)
        if (x == fill) x = NAN;
    return values;
  }

  Result<std::vector<db::TableCell>> cells(const Variable& v) {
    std::vector<db::TableCell> cells;
    if (v.type == NC_STRING || v.type == NC_CHAR) {
      std::vector<std::string> texts = TRY(strings(v));
      TRY(take(saturating_product(texts.size(), sizeof(db::TableCell))));
      cells.reserve(texts.size());
      for (std::string& s : texts) {
        if (s.empty()) cells.emplace_back();
        else cells.emplace_back(std::move(s));
      }
      give(texts.size() * sizeof(std::string));
      return cells;
    }
    if (!is_numeric(v.type)) return fail("its type is neither a number nor a text");
    const bool flags = v.type == NC_BYTE || v.type == NC_UBYTE
                           ? text_attribute(nc_, v.id, "dtype").ok() && *text_attribute(nc_, v.id, "dtype") == "bool"
                           : false;
    const std::vector<double> values = TRY(numbers(v));
    if (auto taken = take(saturating_product(values.size(), sizeof(db::TableCell))); !taken) {
      give(values.size() * sizeof(double));
      return fail(taken.error());
    }
    cells.reserve(values.size());
    for (double x : values) {
      if (std::isnan(x)) cells.emplace_back();
      else if (flags) cells.emplace_back(x != 0);
      else cells.emplace_back(x);
    }
    give(values.size() * sizeof(double));
    return cells;
  }

  Result<std::vector<db::DbTime>> snapshots(const Variable& v) {
    if (v.dims.size() != 1 || v.dims[0] != "snapshots") return fail("it is not a list over the dimension snapshots");
    if (v.lengths[0] > kMaxSnapshots)
      return fail(fmt::format("{} snapshots; at most {} are supported", v.lengths[0], kMaxSnapshots));
    std::vector<db::DbTime> out;
    if (v.type == NC_STRING || v.type == NC_CHAR) {
      for (const std::string& s : TRY(strings(v))) out.push_back(TRY(parse_snapshot(s)));
      return out;
    }
    if (!is_numeric(v.type)) return fail("its type is neither a number nor a text");
    const std::string units = TRY(text_attribute(nc_, v.id, "units").map_error([](std::string) {
      return std::string("it has no units attribute naming the time origin");
    }));
    const auto [per, origin] = TRY(time_units(units));
    if (origin < kFirstTime || origin > kLastTime) return fail(fmt::format("the origin of '{}' is out of range", units));
    // At most kMaxSnapshots: a few megabytes, whatever the file's size.
    std::vector<long long> integers(v.lengths[0]);
    std::vector<double> numbers;
    if (is_integer(v.type)) {
      if (int s = nc_get_var_longlong(nc_, v.id, integers.data()); s != NC_NOERR) return fail(nc_text(s));
    } else {
      numbers = TRY(this->numbers(v));
      give(numbers.size() * sizeof(double));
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

 private:
  // What the library allocates to read a chunked variable: a chunk, and as
  // much again to unpack one that is compressed. A file may declare a chunk
  // far larger than its values (a chunk of a billion numbers holding three).
  Result<std::uint64_t> library_buffers(const Variable& v) {
    int storage = NC_CONTIGUOUS;
    std::vector<std::size_t> chunks(std::max<std::size_t>(1, v.dims.size()));
    if (nc_inq_var_chunking(nc_, v.id, &storage, chunks.data()) != NC_NOERR || storage != NC_CHUNKED) return 0;
    std::size_t type_bytes = 0;
    if (nc_inq_type(nc_, v.type, nullptr, &type_bytes) != NC_NOERR) type_bytes = 8;
    std::uint64_t bytes = type_bytes;
    for (std::size_t d = 0; d < v.dims.size(); ++d) bytes = saturating_product(bytes, chunks[d]);
    std::size_t filters = 0;
    if (nc_inq_var_filter_ids(nc_, v.id, &filters, nullptr) == NC_NOERR && filters > 0)
      bytes = saturating_product(bytes, 2);
    if (bytes > memory_.total())
      return fail(fmt::format("it is stored in chunks that take {} bytes to read, more than the {} bytes of memory a "
                              "file of its size may take",
                              bytes == UINT64_MAX ? std::string("2^64") : std::to_string(bytes), memory_.total()));
    return bytes;
  }

  int nc_;
  ReadMemory memory_;
};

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

}  // namespace

bool is_network_netcdf_file_here(const fs::path& path) {
  if (!check_netcdf_file(path)) return false;
  quiet_hdf5();
  int id = -1;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return false;
  NetcdfDataset file(id);
  int var = 0;
  return nc_inq_varid(id, "snapshots", &var) == NC_NOERR;
}

Result<void> read_netcdf_in_turn(const fs::path& path, const TablesRead& tables_read, const SeriesRead& series_read) {
  TRY(check_netcdf_file(path));
  quiet_hdf5();
  keep_chunk_caches_small();
  int id = -1;
  if (int s = nc_open(path.c_str(), NC_NOWRITE, &id); s != NC_NOERR)
    return fail(fmt::format("{} cannot be read as NetCDF: {}", path.string(), nc_text(s)));
  NetcdfDataset file(id);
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
  // PyPSA's stochastic networks hold every component once per scenario:
  // their lists run over a "scenario" dimension.
  for (const auto& [name, var] : vars)
    if (std::find(var.dims.begin(), var.dims.end(), "scenario") != var.dims.end())
      return fail(bad(fmt::format("it holds a stochastic network ({} runs over scenarios): stochastic networks are not "
                                  "supported; import a network without scenarios",
                                  name)));
  const std::uint64_t file_bytes = TRY(platform::file_size(path).map_error(bad));
  TRY(check_declared_sizes(vars, file_bytes).map_error(bad));
  Reading read(id, read_memory_budget(file_bytes));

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
  // A network whose snapshots were never set to times (PyPSA numbers them).
  if (is_numeric(times->second.type) && !text_attribute(id, times->second.id, "units"))
    return fail(bad(fmt::format("its snapshots are numbers, not dates ({} has no units such as \"hours since "
                                "2015-01-01\"); give the network dates as its snapshots before saving it",
                                times->first)));
  tables.snapshots = TRY(read.snapshots(times->second).map_error([&](std::string e) {
    return bad(fmt::format("the {} variable cannot be read: {}", times->first, e));
  }));
  if (tables.snapshots.size() > kMaxSnapshots)
    return fail(bad(fmt::format("{} snapshots; at most {} are supported", tables.snapshots.size(), kMaxSnapshots)));
  for (const char* weighting : {"objective", "stores", "generators", "weightings"}) {
    auto w = vars.find(std::string("snapshots_") + weighting);
    if (w == vars.end() || w->second.dims.size() != 1 || w->second.dims[0] != "snapshots" || !is_numeric(w->second.type))
      continue;
    tables.weightings.emplace_back(weighting, TRY(read.numbers(w->second).map_error([&](std::string e) {
      return bad(w->first + ": " + e);
    })));
  }
  if (multi_period) {
    std::set<double> periods;
    if (is_numeric(period->second.type)) {
      const std::vector<double> values =
          TRY(read.numbers(period->second).map_error([&](std::string e) { return bad(period->first + ": " + e); }));
      periods.insert(values.begin(), values.end());
      read.give(values.size() * sizeof(double));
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
    table.names = TRY(read.strings(var).map_error([&](std::string e) { return bad(name + ": " + e); }));
    if (table.names.size() > kMaxComponents) return fail(bad(name + ": too many components"));
  }
  for (std::size_t i = 0; i < tables.tables.size(); ++i) list_index[tables.tables[i].list_name] = i;

  // Each series' variable and shape, by list, in the order of the list's
  // series: the values are read once the tables have been handed on.
  std::vector<std::vector<std::pair<const Variable*, SeriesRows>>> series_by_list(tables.tables.size());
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
        series_by_list.emplace_back();
        list = list_index.find(name.substr(0, t));
      }
      auto names = vars.find(var.dims[1]);
      if (names == vars.end()) return fail(bad(var.dims[1] + ": the component names of " + name + " are missing"));
      db::SeriesTable series;
      series.attribute = name.substr(t + 3);
      // Kept as the file names them, a name given twice included: the
      // import refuses such a list by name.
      series.components = TRY(read.strings(names->second).map_error([&](std::string e) {
        return bad(var.dims[1] + ": " + e);
      }));
      if (!is_numeric(var.type)) return fail(bad(name + ": a timeseries must hold numbers"));
      SeriesRows shape;
      shape.rows = var.lengths[0];
      shape.columns = var.lengths[1];
      tables.tables[list->second].series.push_back(std::move(series));
      series_by_list[list->second].emplace_back(&var, shape);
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
    column.cells = TRY(read.cells(var).map_error([&](std::string e) { return bad(name + ": " + e); }));
    table.columns.push_back(std::move(column));
  }
  std::vector<SeriesRows> shapes;
  for (const auto& list : series_by_list)
    for (const auto& [var, shape] : list) shapes.push_back(shape);
  TRY(tables_read(std::move(tables), shapes));
  // Each series' values, given back once handed on.
  for (const auto& list : series_by_list)
    for (const auto& entry : list) {
      const Variable& var = *entry.first;  // not a structured binding: the lambda below captures it
      SeriesRows rows = entry.second;
      rows.values = TRY(read.numbers(var).map_error([&](std::string e) { return bad(var.name + ": " + e); }));
      TRY(series_read(rows));
      read.give(rows.values.size() * sizeof(double));
    }
  return {};
}

Result<NetcdfContents> read_netcdf_contents(const fs::path& path) {
  NetcdfContents contents;
  TRY(read_netcdf_in_turn(
      path,
      [&](db::NetworkTables tables, SeriesRowsList) -> Result<void> {
        contents.tables = std::move(tables);
        return {};
      },
      [&](SeriesRows& rows) -> Result<void> {
        contents.series_rows.push_back(std::move(rows));
        return {};
      }));
  return contents;
}

Result<db::NetworkTables> read_netcdf_file_here(const fs::path& path) {
  NetcdfContents contents = TRY(read_netcdf_contents(path));
  std::size_t next = 0;
  for (db::ComponentTable& table : contents.tables.tables) {
    for (db::SeriesTable& series : table.series) {
      const SeriesRows& rows = contents.series_rows[next++];
      series.values.assign(rows.columns, std::vector<double>(rows.rows));
      for (std::size_t r = 0; r < rows.rows; ++r)
        for (std::size_t c = 0; c < rows.columns; ++c) series.values[c][r] = rows.values[r * rows.columns + c];
    }
  }
  return std::move(contents.tables);
}

}  // namespace vt::backend
