// The job kinds this backend runs: one registration per kind, each in the
// file of its runner.
#pragma once

#include "backend/jobs/job_kinds.h"

namespace vt::backend {

void register_all_job_kinds(JobKinds& kinds);

}  // namespace vt::backend
