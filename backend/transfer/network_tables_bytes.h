// A network's tables as bytes, for handing them from one process to another
// (the NetCDF reader program to the backend): every field of NetworkTables,
// length-prefixed, numbers in this machine's own byte order. Not a file
// format: both ends are built from the same sources.
//
// A timeseries travels as a file holds it, a row per snapshot and a column
// per component, row after row: the reader program sends the values the
// library read without rearranging them, and the receiving end sorts them
// into a column per component as they arrive (the one transposition there
// is, into the shape the import takes).
//
//   write_network_tables(fd, tables, rows);            // the sending end
//   ReadMemory memory(budget);
//   auto tables = read_network_tables(source, length, memory);   // the receiving end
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

// The series of `tables` whose values are held as rows instead: one entry per
// series, in the order of the tables and of their series (their
// SeriesTable::values are then left empty). With no entries, every series
// holds its own values.
using SeriesRowsList = std::span<const SeriesRows>;

// The number of bytes the tables take.
std::uint64_t network_tables_size(const db::NetworkTables& tables, SeriesRowsList rows = {});

std::string network_tables_bytes(const db::NetworkTables& tables, SeriesRowsList rows = {});

// Writes the bytes to a descriptor as they are made, through a small buffer
// (large values go straight from where they are); the error is the system's.
Result<void> write_network_tables(int fd, const db::NetworkTables& tables, SeriesRowsList rows = {});

// Where the receiving end takes the bytes from: all `size` bytes asked for,
// or an error that ends the reading (the stream cut short, a cancel).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual Result<void> read(char* out, std::size_t size) = 0;
};

// Reads tables of `length` bytes. Every count is checked against the bytes
// still to come, and everything kept is counted against `memory` before it is
// allocated. Fails on bytes cut short, on bytes left over, and on tables that
// take more memory than `memory` holds.
Result<db::NetworkTables> read_network_tables(ByteSource& in, std::uint64_t length, ReadMemory& memory);

// The same from bytes in memory, with no bound but their own length.
Result<db::NetworkTables> network_tables_from_bytes(std::string_view bytes);

}  // namespace vt::backend
