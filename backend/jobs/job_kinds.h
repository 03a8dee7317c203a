// The kinds of work a job can do, and the runner of each.
//
// A kind is a job type ("solve", "import", "export",
// "time_axis_modification") and, for imports and exports, the format their
// metadata names ("netcdf", "csv", "excel"). Adding a kind is one file: a
// record of the metadata it reads and a runner, registered by a function that
// backend/job_kinds_list.cpp calls:
//
//   struct SolveMetadata {
//     std::string db_path;
//     std::int64_t network_id = 0;
//   };
//   VT_RECORD(SolveMetadata, db_path, network_id)
//
//   Result<std::string> run_solve(const SolveMetadata& metadata, JobContext& context) {
//     context.progress(10, "Reading the network");
//     TRY(context.check_cancelled());
//     ...
//     return std::string("Solved");  // the job's last message
//   }
//
//   void register_solve_job(JobKinds& kinds) { kinds.add<SolveMetadata>({"solve", ""}, &run_solve); }
//
// The records of the application's job kinds are declared in
// foundation/records/job_records.h, which the application writes them from.
// A submission whose metadata does not read as the record is refused before
// it is queued, with a text that names the field; the runner gets the record. An error the runner returns
// fails the job with that text; after a cancel request, it cancels it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/json/json_fwd.h"
#include "foundation/json/record.h"
#include "foundation/result.h"

namespace vt::backend {

// The text of a job that stopped because it was asked to.
inline constexpr std::string_view kJobCancelledText = "Job cancelled";

// A job's turn to write to one database file: held from write_turn() until
// it goes. The backend's own writes to a file take turns, so a finished
// solve waits for the others' writes instead of meeting SQLite's lock.
class WriteTurn {
 public:
  WriteTurn() = default;
  explicit WriteTurn(std::shared_ptr<std::mutex> file) : file_(std::move(file)), held_(*file_) {}
  WriteTurn(WriteTurn&&) noexcept = default;
  WriteTurn& operator=(WriteTurn&& other) noexcept {
    held_ = std::move(other.held_);  // gives up our own turn first
    file_ = std::move(other.file_);
    return *this;
  }

 private:
  std::shared_ptr<std::mutex> file_;  // declared first: outlives the lock
  std::unique_lock<std::mutex> held_;
};

// What a running job may tell and ask of the queue.
class JobContext {
 public:
  virtual ~JobContext() = default;
  // Sets the job's progress (0 to 100) and message.
  virtual void progress(int percent, std::string_view message) = 0;
  // Whether a cancel was asked for; the runner stops at its next check.
  virtual bool cancel_requested() const = 0;
  // Names the network the job made or changed (an import's).
  virtual void set_network_id(std::int64_t network_id) { (void)network_id; }
  // Waits until no other job of this backend writes to the database file at
  // `path` (however it is spelled), and holds that turn while the answer
  // lives. Take it around the write only, never around reading or solving.
  virtual WriteTurn write_turn(const std::string& path) {
    (void)path;
    return {};
  }

  // Fails with kJobCancelledText once a cancel was asked for.
  Result<void> check_cancelled() const;
};

struct JobKind {
  std::string type;
  std::string format;  // empty for types without formats

  auto operator<=>(const JobKind&) const = default;
};

// "solve", "import (netcdf)".
std::string kind_label(const JobKind& kind);

// The kind a submission asks for. Imports and exports name their format
// with `import_type` or `export_type`; an import without `import_type` is
// known by its source (`netcdf_path`, `csv_directory`, `excel_path`).
// Unknown types and formats are refused with a text that names them.
Result<JobKind> kind_of_submission(std::string_view job_type, const json::Json& metadata);

using JobRunner = std::function<Result<std::string>(const json::Json& metadata, JobContext& context)>;

struct JobKindEntry {
  JobKind kind;
  std::function<Result<void>(const json::Json& metadata)> check;
  JobRunner run;
};

class JobKinds {
 public:
  // `run` is callable as Result<std::string>(const Metadata&, JobContext&).
  template <class Metadata, class Run>
  void add(JobKind kind, Run run) {
    JobKindEntry entry;
    entry.kind = kind;
    entry.check = [](const json::Json& metadata) -> Result<void> {
      TRY(json::read_record<Metadata>(metadata, json::FieldErrors::Named));
      return {};
    };
    entry.run = [run = std::move(run)](const json::Json& metadata, JobContext& context) -> Result<std::string> {
      const Metadata typed = TRY(json::read_record<Metadata>(metadata));
      return run(typed, context);
    };
    entries_.insert_or_assign(std::move(kind), std::move(entry));
  }

  // The entry of a kind, or null when no runner is registered for it.
  const JobKindEntry* find(const JobKind& kind) const;

 private:
  std::map<JobKind, JobKindEntry> entries_;
};

}  // namespace vt::backend
