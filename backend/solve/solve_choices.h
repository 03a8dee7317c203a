// Which form of the model and which Clp settings each network gets, with the
// measurements behind each choice written beside it (solve_choices.cpp).
#pragma once

#include "backend/solve/clp_solver.h"
#include "backend/solve/network_lp.h"
#include "backend/solve/power_network.h"

namespace vt::backend {

LpOptions lp_options_for(const PowerNetwork& network);

ClpSettings clp_settings_for(const NetworkLp& lp);

}  // namespace vt::backend
