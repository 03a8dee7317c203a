// What PyPSA's files mean beyond their tables, shared by the CSV and NetCDF
// readers and writers: investment periods, snapshot weightings, and the
// conversions that make a file's lines and transformers what the database
// holds (standard types applied, transformers as lines).
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db_utils/network_tables.h"
#include "foundation/result.h"

namespace vt::backend {

// The PyPSA version whose layout the exports write (positions as the
// snapshots' index, the times beside them, weightings).
inline constexpr const char* kPypsaVersionWritten = "0.25.0";

// Snapshots that were (period, timestep) pairs: the timesteps become the
// time axis when they are distinct and evenly spaced, and a note says the
// periods were not kept; otherwise a clear error.
Result<void> note_investment_periods(db::NetworkTables& tables, std::size_t periods);

// Each snapshot's length in hours as the three weightings PyPSA writes
// ("objective", "stores", "generators"): the weights the solve gives.
std::vector<std::pair<std::string, std::vector<double>>> period_length_weightings(std::size_t snapshots, double hours);

// Before an import: a note when the file's weightings differ from the
// period lengths (with the first differing value); standard line types
// applied (x and r = per-length value x length / num_parallel); transformers
// turned into lines of the same per-unit impedance (the table
// "transformers" written as LINE components), those with a phase shift
// skipped. Each conversion is noted.
void prepare_for_database(db::NetworkTables& tables);

// Before an export: a single value equal to the rule's default of an
// attribute PyPSA leaves "not set" (db::kUnsetInputs) becomes an empty cell,
// which PyPSA reads as "not set"; a column left without a value goes.
void leave_unset_empty(db::NetworkTables& tables);

// A series table and the list it belongs to.
struct ListSeries {
  std::string list;
  db::SeriesTable series;
};

// The series of a file still being read on threads of their own, so that an
// import can write the static tables meanwhile: a result per series, in the
// file's order. Dropping it first raises `abandoned` (when given), which
// the reading looks at to end early, then waits for the reading.
class SeriesReading {
 public:
  SeriesReading() = default;
  explicit SeriesReading(std::future<std::vector<Result<ListSeries>>> reading,
                         std::shared_ptr<std::atomic<bool>> abandoned = {})
      : reading_(std::move(reading)), abandoned_(std::move(abandoned)) {}
  SeriesReading(SeriesReading&&) = default;
  SeriesReading& operator=(SeriesReading&&) = default;
  ~SeriesReading() {
    if (abandoned_) *abandoned_ = true;
  }

  // The series, in the file's order, once every one is read; or the failure
  // of the first that failed, in that order. Callable once.
  Result<std::vector<ListSeries>> take();
  // Waits for the reading; the failure of the first series that failed, if any.
  std::optional<std::string> failure();

 private:
  std::vector<Result<ListSeries>>& read();

  std::future<std::vector<Result<ListSeries>>> reading_;
  std::optional<std::vector<Result<ListSeries>>> read_;
  std::shared_ptr<std::atomic<bool>> abandoned_;
};

// The tables with every series once read, each in its list's table as the
// file gives it (for a read that needs no overlap).
Result<db::NetworkTables> with_series_read(db::NetworkTables tables, SeriesReading& series);

// Series that reach the tables after prepare_for_database (a CSV folder's,
// read while the import writes the rest): each goes to its list's table, a
// list of transformers that became lines keeping what the conversion keeps.
void add_prepared_series(db::NetworkTables& tables, std::vector<ListSeries> series);

}  // namespace vt::backend
