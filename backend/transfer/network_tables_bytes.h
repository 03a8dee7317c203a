// A network's tables as bytes, for handing them from one process to another
// (the NetCDF reader program to the backend): every field of NetworkTables,
// length-prefixed, numbers in this machine's own byte order. Not a file
// format: both ends are built from the same sources.
//
// The tables go first, each timeseries in them with its attribute, its
// component names and its shape (rows and columns) but not its values, so
// that the receiving end can start on the tables while the values are still
// being read. Each series' values follow on their own, in the order of the
// tables and their series, as a file holds them: a row per snapshot and a
// column per component, row after row. The receiving end sorts them into a
// column per component as they arrive (the one transposition there is, into
// the shape the import takes).
//
//   write_network_tables(fd, tables, shapes);         // the sending end
//   write_series_values(fd, rows);                    // each series, in turn
//   ReadMemory memory(budget);
//   auto ahead = read_network_tables(source, length, memory);   // the receiving end
//   read_series_values(source, shape, series, memory);          // each series, in turn
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/transfer/transfer_limits.h"
#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

// The values of one timeseries as a file holds them.
struct SeriesRows {
  std::size_t rows = 0;     // one per snapshot
  std::size_t columns = 0;  // one per component
  std::vector<double> values;  // rows * columns, row after row
};

// The shapes of the series of `tables`, whose values are held as rows
// elsewhere: one entry per series, in the order of the tables and of their
// series, its `values` left empty. With no entries, each series' shape is
// that of its own values.
using SeriesRowsList = std::span<const SeriesRows>;

// The number of bytes the tables take (without the series' values).
std::uint64_t network_tables_size(const db::NetworkTables& tables, SeriesRowsList shapes = {});

// Writes the tables (without the series' values) to a descriptor as the
// bytes are made, through a small buffer; the error is the system's.
Result<void> write_network_tables(int fd, const db::NetworkTables& tables, SeriesRowsList shapes = {});

// Writes one series' values, row after row, as its shape announced them.
Result<void> write_series_values(int fd, const SeriesRows& rows);

// Every byte of the tables, then each series' values in turn: what the two
// writes above send, for comparing two reads.
std::string network_tables_bytes(const db::NetworkTables& tables);

// Where the receiving end takes the bytes from: all `size` bytes asked for,
// or an error that ends the reading (the stream cut short, a cancel).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual Result<void> read(char* out, std::size_t size) = 0;
};

// The tables as read from their bytes: each series in place with its
// attribute and component names, its values still to come (empty), and its
// shape in `shapes` (in the order of the tables and their series).
struct TablesAhead {
  db::NetworkTables tables;
  std::vector<SeriesRows> shapes;
};

// Reads tables of `length` bytes. Every count is checked against the bytes
// still to come, and everything kept is counted against `memory` before it is
// allocated. Fails on bytes cut short, on bytes left over, and on tables that
// take more memory than `memory` holds.
Result<TablesAhead> read_network_tables(ByteSource& in, std::uint64_t length, ReadMemory& memory);

// Reads one series' values of the shape its tables announced into its
// columns, the memory they take counted against `memory` first.
Result<void> read_series_values(ByteSource& in, const SeriesRows& shape, db::SeriesTable& series, ReadMemory& memory);

}  // namespace vt::backend
