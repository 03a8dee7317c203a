// The clock of the job records.
#include "backend/jobs/job.h"

#include <chrono>

namespace vt::backend {

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vt::backend
