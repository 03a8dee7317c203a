// The checks a solve makes of a network before it builds its model, written
// once: what the solve refuses, each with the text it refuses with. The
// solve fails with the first of them; the assistant reports all of them, so
// that it never calls a network ready to solve that the solve would refuse.
//
//   auto model = TRY(db::load_network_model(db, network_id, scenario_id));
//   if (auto refusals = db::solve_refusals(model); !refusals.empty()) return fail(refusals.front());
#pragma once

#include <string>
#include <vector>

#include "db_utils/network_model.h"

namespace vt::db {

// In the order the solve meets them: active constraints (CONSTRAINT
// components whose is_active is true or unset hold code for another solver,
// which is never run), then a network without time periods. Empty when the
// solve goes on to build its model.
std::vector<std::string> solve_refusals(const NetworkModel& model);

}  // namespace vt::db
