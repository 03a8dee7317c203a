// Runs a transfer job kind (or a solve) as the queue would, with a context
// that ignores progress and is never cancelled: for the transfer tests.
#pragma once

#include "backend/jobs/job_kinds.h"
#include "backend/solve/solve_job.h"
#include "backend/transfer/transfer_jobs.h"
#include "foundation/json/json.h"

namespace vt::test {

using backend::JobContext;
using backend::JobKind;
using backend::JobKindEntry;
using backend::JobKinds;

class QuietContext : public JobContext {
 public:
  void progress(int, std::string_view) override {}
  bool cancel_requested() const override { return false; }
};

inline Result<std::string> run_job(const JobKind& kind, const json::Json& metadata) {
  JobKinds kinds;
  backend::register_import_jobs(kinds);
  backend::register_export_jobs(kinds);
  backend::register_excel_jobs(kinds);
  backend::register_time_axis_job(kinds);
  backend::register_solve_job(kinds);
  const JobKindEntry* entry = kinds.find(kind);
  if (entry == nullptr) return fail("no runner");
  TRY(entry->check(metadata));
  QuietContext context;
  return entry->run(metadata, context);
}

}  // namespace vt::test
