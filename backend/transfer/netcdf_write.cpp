// Writing a network as a NetCDF-4 file in PyPSA's current layout.
#include "backend/transfer/netcdf_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "backend/transfer/netcdf_library.h"
#include "backend/transfer/pypsa_layout.h"
#include "platform/descriptors.h"

namespace vt::backend {

namespace fs = std::filesystem;

namespace {

// A thin layer over one open dataset. Its methods turn the library's status into a Result whose
// error names the file and the item, so that TRY can leave at the first failure. It does not close
// the dataset.
class NetcdfWriter {
 public:
  NetcdfWriter(int id, const fs::path& path) : id_(id), path_(path) {}

  Result<void> check(int status, std::string_view what) {
    if (status == NC_NOERR) return {};
    return fail(fmt::format("Cannot write {} ({}): {}", path_.string(), what, nc_text(status)));
  }

  // A length of 0 is the library's NC_UNLIMITED, so an empty table or series gets a growable
  // dimension that holds no records yet. NetCDF-4 allows several of these in one file, where the
  // classic format allows one.
  Result<int> dim(const std::string& name, std::size_t length) {
    int d = 0;
    TRY(check(nc_def_dim(id_, name.c_str(), length, &d), name));
    return d;
  }

  Result<int> var(const std::string& name, nc_type type, std::vector<int> dims) {
    int v = 0;
    TRY(check(nc_def_var(id_, name.c_str(), type, static_cast<int>(dims.size()), dims.data(), &v), name));
    // NaN becomes the fill value, so a number variable that is never written reads as missing. It
    // is set here, with the definition, because the library refuses a fill value once the
    // definitions have ended.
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
    // The pointers borrow from `values`, which must stay unchanged until the library returns.
    std::vector<const char*> pointers;
    for (const std::string& s : values) pointers.push_back(s.c_str());
    if (pointers.empty()) return {};
    return check(nc_put_var_string(id_, var, pointers.data()), what);
  }

 private:
  int id_;
  // Only a reference: the path must outlive the writer.
  const fs::path& path_;
};

enum class ColumnKind { Number, Text, Flag };

// Picks one storage type for a column whose cells may differ. A single text makes the whole column
// text: {"a", 2.5} is Text, {true, false} is Flag, {true, 2.5} and {true, empty} are Number. A
// column with no cells, or with empty ones only, is Number.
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
  // O_TRUNC empties an existing file at once, so its old content is gone even if a later step
  // fails.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(fmt::format("Cannot create {}: {}", path.string(), platform::errno_text(errno)));
  Result<void> written = platform::write_all(fd, bytes);
  // Syncing brings out errors the system had put off, such as a failed write to the disk. EINVAL
  // means that the target cannot be synced, as with a pipe, and does not count as a failure.
  if (written && ::fsync(fd) != 0 && errno != EINVAL) written = fail(platform::errno_text(errno));
  // close() stands first in the condition so that it runs even after a failed write; its error is
  // kept only if none came before. After EINTR Linux has already released the descriptor, so it is
  // not closed again.
  if (::close(fd) != 0 && written && errno != EINTR) written = fail(platform::errno_text(errno));
  if (!written) return fail(fmt::format("Cannot write {}: {}", path.string(), written.error()));
  return {};
}

}  // namespace

// Works in four steps: define the variables, write their values, close the dataset into a memory
// image, put the image on disk. The file at `path` is opened only in the last step, so a failure
// before it leaves an existing file as it was.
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
  // The 1 MiB is an advisory starting size for the image, not a limit.
  if (int s = nc_create_mem(path.c_str(), NC_NETCDF4, std::size_t{1} << 20, &id); s != NC_NOERR)
    return fail(fmt::format("Cannot create {}: {}", path.string(), nc_text(s)));
  NetcdfDataset file(id);
  NetcdfWriter w(id, path);

  TRY(w.text(NC_GLOBAL, "network_name", tables.name));
  TRY(w.text(NC_GLOBAL, "network_pypsa_version", kPypsaVersionWritten));
  TRY(w.text(NC_GLOBAL, "network_srid", "4326"));
  TRY(w.text(NC_GLOBAL, "meta", "{}"));
  // Positions as the index, the times and weightings beside them.
  const int snapshots_dim = TRY(w.dim("snapshots", tables.snapshots.size()));
  const int snapshots_var = TRY(w.var("snapshots", NC_INT64, {snapshots_dim}));
  const int times_var = TRY(w.var("snapshots_snapshot", NC_INT64, {snapshots_dim}));
  // Times are stored as offsets from the first snapshot. Without snapshots the default time merely
  // completes the units text.
  const db::DbTime origin = tables.snapshots.empty() ? db::DbTime{} : tables.snapshots.front();
  TRY(w.text(times_var, "units", "minutes since " + db::format_db_time(origin)));
  TRY(w.text(times_var, "calendar", "proleptic_gregorian"));
  // Kept in the order of tables.weightings, because the values are matched to their variables by
  // index further down.
  std::vector<int> weighting_vars;
  for (const auto& [name, values] : tables.weightings)
    weighting_vars.push_back(TRY(w.var("snapshots_" + name, NC_DOUBLE, {snapshots_dim})));

  // Define everything, then write the values.
  struct Pending {
    // A defined variable waiting for its values. One of `names`, `series` and `column` is set, and
    // the write loop goes by which one it is. They point into `tables`, which stays alive for the
    // whole call.
    int var;
    const db::StaticColumn* column = nullptr;
    ColumnKind kind = ColumnKind::Number;
    const std::vector<std::string>* names = nullptr;
    const db::SeriesTable* series = nullptr;
  };
  std::vector<Pending> pending;
  for (const db::ComponentTable& table : tables.tables) {
    // With the list "generators", the names go to "generators_i", a column "p_nom" to
    // "generators_p_nom" and a series "p_max_pu" to "generators_t_p_max_pu".
    const std::string coordinate = table.list_name + "_i";
    const int d = TRY(w.dim(coordinate, table.names.size()));
    pending.push_back({TRY(w.var(coordinate, NC_STRING, {d})), nullptr, ColumnKind::Text, &table.names});
    for (const db::StaticColumn& column : table.columns) {
      const ColumnKind kind = kind_of(column);
      const nc_type type = kind == ColumnKind::Text ? NC_STRING : kind == ColumnKind::Flag ? NC_BYTE : NC_DOUBLE;
      const int v = TRY(w.var(table.list_name + "_" + column.attribute, type, {d}));
      // A byte variable with this attribute is how xarray marks booleans; without it the column
      // would read back as plain integers.
      if (kind == ColumnKind::Flag) TRY(w.text(v, "dtype", "bool"));
      pending.push_back({v, &column, kind});
    }
    for (const db::SeriesTable& series : table.series) {
      const std::string name = table.list_name + "_t_" + series.attribute;
      // A series has a component dimension of its own, since it may cover fewer components than
      // the table lists.
      const int sd = TRY(w.dim(name + "_i", series.components.size()));
      pending.push_back({TRY(w.var(name + "_i", NC_STRING, {sd})), nullptr, ColumnKind::Text, &series.components});
      pending.push_back({TRY(w.var(name, NC_DOUBLE, {snapshots_dim, sd})), nullptr, ColumnKind::Number, nullptr, &series});
    }
  }
  // Dimensions, attributes and fill values belong above this line, values below it.
  TRY(w.check(nc_enddef(id), "definitions"));

  std::vector<long long> minutes, positions;
  for (db::DbTime t : tables.snapshots) {
    positions.push_back(static_cast<long long>(positions.size()));
    // Seconds to whole minutes, to match the units above: snapshots at 00:00, 01:00 and 02:30
    // become 0, 60 and 150.
    minutes.push_back((t - origin).count() / 60);
  }
  if (!minutes.empty()) {
    TRY(w.check(nc_put_var_longlong(id, snapshots_var, positions.data()), "snapshots"));
    TRY(w.check(nc_put_var_longlong(id, times_var, minutes.data()), "snapshots_snapshot"));
    for (std::size_t i = 0; i < weighting_vars.size(); ++i) {
      std::vector<double> values = tables.weightings[i].second;
      // The library reads one value per snapshot from the buffer, whatever the vector's size, so a
      // short weighting is padded with NaN and a long one cut.
      values.resize(tables.snapshots.size(), NAN);
      TRY(w.check(nc_put_var_double(id, weighting_vars[i], values.data()), tables.weightings[i].first));
    }
  }
  std::vector<double> rows;
  for (const Pending& p : pending) {
    if (p.names) {
      TRY(w.strings(p.var, *p.names, "component names"));
    } else if (p.series) {
      // One buffer, as large as the largest series, serves them all: the
      // library takes a variable whole fastest.
      const std::size_t columns = p.series->components.size(), periods = tables.snapshots.size();
      if (columns == 0 || periods == 0) continue;
      // The buffer only grows. Values left at its end by a larger series do no harm, as the
      // library reads just periods * columns of them.
      rows.resize(std::max(rows.size(), periods * columns));
      for (std::size_t c = 0; c < columns; ++c) {
        const std::vector<double>& column = p.series->values[c];
        // Turns columns into rows, with the snapshot varying slowest as the dimensions were
        // defined: with 2 components, component 1 at snapshot 2 lands at 2 * 2 + 1 = 5. Periods
        // past the end of a column become NaN.
        for (std::size_t t = 0; t < periods; ++t) rows[t * columns + c] = t < column.size() ? column[t] : NAN;
      }
      TRY(w.check(nc_put_var_double(id, p.var, rows.data()), p.series->attribute));
    } else if (p.column) {
      const auto& cells = p.column->cells;
      // A column without cells was defined as Number, so leaving it unwritten makes it read as NaN
      // throughout. Otherwise there must be one cell per name in the table, the length the library
      // reads.
      if (cells.empty()) continue;
      if (p.kind == ColumnKind::Text) {
        // Numbers and flags in a text column are spelled out, 2.5 as "2.5" and true as "True". An
        // empty cell becomes an empty string, so the two can't be told apart afterwards.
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
        // No text can turn up here, since one would have made the column Text. Flags count as 1
        // and 0.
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
  // The image now belongs to this function and is released with free() on return, after
  // write_bytes has used the view of it.
  const std::unique_ptr<void, void (*)(void*)> owned(image.memory, &std::free);
  return write_bytes(path, std::string_view(static_cast<const char*>(image.memory), image.size));
}

}  // namespace vt::backend
