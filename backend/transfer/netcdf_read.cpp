// Reading a PyPSA NetCDF file with the NetCDF library, in this process: the
// reader program's work (netcdf_reader_program.cpp runs it in a process of
// its own for the backend).
#include "backend/transfer/netcdf_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/netcdf_file_check.h"
#include "backend/transfer/netcdf_library.h"
#include "backend/transfer/pypsa_layout.h"
#include "backend/transfer/transfer_limits.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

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

Result<db::NetworkTables> read_netcdf_file_here(const fs::path& path) {
  TRY(check_netcdf_file(path));
  quiet_hdf5();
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

}  // namespace vt::backend
