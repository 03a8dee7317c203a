// A PyPSA CSV folder: one file per component list ("buses.csv", first column
// the component's name, a column per static attribute), one per timeseries
// attribute ("generators-p_max_pu.csv", a column per component),
// "snapshots.csv" and "network.csv". The index of snapshots.csv and of the
// timeseries files is the snapshot's position (PyPSA since 0.18: the times
// in the column "snapshot", or "period" and "timestep", beside it) or, in
// older files, the time itself; exports write positions. Files of lists the
// database does not hold are read all the same, so that the import can count
// and report them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/transfer/pypsa_layout.h"
#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

// Every CSV file is size-checked before it is read and must parse as CSV;
// errors name the file and what was wrong.
Result<db::NetworkTables> read_csv_folder(const std::filesystem::path& folder);

// A folder's snapshots, network name and static tables read (with an empty
// table for each list that only has series files), its series still being
// read.
struct CsvFolderStart {
  db::NetworkTables tables;
  SeriesReading series;
};
Result<CsvFolderStart> start_reading_csv_folder(const std::filesystem::path& folder);

// Writes the files into `folder`, which must exist and be empty.
Result<void> write_csv_folder(const db::NetworkTables& tables, const std::filesystem::path& folder);

// The rows of one CSV text, each field a view of the text (quoted fields are
// unquoted in place, which only ever shortens them): 8 bytes a field beside
// the text itself, rather than a string per field.
class CsvRows {
 public:
  class Row {
   public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t c) const { return rows_->field(first_ + c); }

   private:
    friend class CsvRows;
    Row(const CsvRows* rows, std::size_t first, std::size_t count) : rows_(rows), first_(first), count_(count) {}
    const CsvRows* rows_;
    std::size_t first_, count_;
  };

  std::size_t size() const { return row_ends_.size(); }
  bool empty() const { return row_ends_.empty(); }
  Row operator[](std::size_t r) const {
    const std::size_t first = r == 0 ? 0 : row_ends_[r - 1];
    return Row(this, first, row_ends_[r] - first);
  }
  Row front() const { return (*this)[0]; }
  // What each field takes beside the text: its place, and a row's end.
  static constexpr std::size_t bytes_per_field() { return sizeof(Field) + sizeof(std::size_t); }

 private:
  friend Result<CsvRows> parse_csv(std::string text, std::size_t commas, std::size_t line_breaks);
  struct Field {
    std::uint32_t start, length;
  };
  std::string_view field(std::size_t i) const { return std::string_view(text_).substr(fields_[i].start, fields_[i].length); }

  std::string text_;
  std::vector<Field> fields_;
  std::vector<std::size_t> row_ends_;  // past each row's last field
};

// The commas and line breaks ('\n') of a text, counted in one pass (sixteen
// bytes at a time where the processor compares that many at once).
std::pair<std::size_t, std::size_t> count_commas_and_breaks(std::string_view text);

// One CSV text (of at most 4 GiB) as rows of fields (RFC 4180: quoted fields
// may hold commas, quotes doubled, line breaks). Fails on an unterminated
// quote or text after a closing quote.
Result<CsvRows> parse_csv(std::string text);
// As above, with the text's commas and line breaks counted already (by a
// reader that counted them as the bytes came in).
Result<CsvRows> parse_csv(std::string text, std::size_t commas, std::size_t line_breaks);

// Parses a snapshot as the files write it: "YYYY-MM-DD", "YYYY-MM-DD HH:MM",
// "YYYY-MM-DD HH:MM:SS" (or with "T"), with fractions of a second, a closing
// "Z" or "+00:00" allowed.
Result<db::DbTime> parse_snapshot(std::string_view text);

}  // namespace vt::backend
