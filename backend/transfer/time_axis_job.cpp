// The time-axis job: a network saved into a new database file on a new
// start, end and resolution.
#include <fmt/format.h>

#include "backend/transfer/csv_folder.h"
#include "backend/transfer/output_target.h"
#include "backend/transfer/transfer_jobs.h"
#include "db_utils/network_time_axis.h"
#include "foundation/records/job_records.h"
#include "platform/transfer_files.h"

namespace vt::backend {

namespace {

// Target, resolution and both times are checked before anything is copied, so a bad request ends
// with its own message; db::change_time_axis then does the whole copy.
Result<std::string> run_time_axis(const TimeAxisMetadata& m, JobContext& context) {
  const std::string target = TRY(database_target(m.target_db_path));
  // Equal text settles the plain case; platform::same_file is asked about paths that are spelled
  // differently, since one file can have several.
  if (target == m.source_db_path || platform::same_file(target, m.source_db_path))
    return fail(fmt::format("The new database must be another file than the source {}", m.source_db_path));
  TRY(check_output_target(target, OutputKind::NetworkDatabase));
  // The upper bound keeps the cast to int32_t below exact: 2147483647 passes, 2147483648 is
  // refused.
  if (m.new_resolution_minutes <= 0 || m.new_resolution_minutes > INT32_MAX)
    return fail(fmt::format("The new resolution must be a positive number of minutes, not {}", m.new_resolution_minutes));
  db::TimeAxisChange change;
  change.source_path = m.source_db_path;
  change.network_id = m.network_id;
  change.target_path = target;
  change.network_name = m.network_name;
  // The prefix tells which of the two times failed to parse and repeats the text given for it.
  change.new_start = TRY(parse_snapshot(m.new_start).map_error([&](std::string e) { return "New start " + m.new_start + ": " + e; }));
  change.new_end = TRY(parse_snapshot(m.new_end).map_error([&](std::string e) { return "New end " + m.new_end + ": " + e; }));
  change.resolution_minutes = static_cast<std::int32_t>(m.new_resolution_minutes);
  change.convert_timeseries = m.convert_timeseries;
  context.progress(10, "Copying the network onto the new time axis");
  // Last look at cancellation in this function; once the copy below starts, it is not asked again.
  TRY(context.check_cancelled());
  const db::TimeAxisReport report = TRY(db::change_time_axis(change));
  // The clause on left-out results appears only when their count is not zero.
  return saved_to_message(
      fmt::format("Copied network '{}' onto the new time axis", m.network_name), target,
      fmt::format("{} periods, {} components, {} timeseries {}{}", report.periods, report.components, report.timeseries,
                  m.convert_timeseries ? "resampled" : "cut or padded by position",
                  report.results_left_out ? fmt::format("; {} result values left out", report.results_left_out) : ""));
}

}  // namespace

void register_time_axis_job(JobKinds& kinds) {
  kinds.add<TimeAxisMetadata>({"time_axis_modification", ""}, &run_time_axis);
}

}  // namespace vt::backend
