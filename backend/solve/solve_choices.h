// Which form of the model and which Clp algorithm each network gets, with
// the rule behind each choice written beside it (solve_choices.cpp) and the
// measurements behind them in bench/README.md ("The choice of Clp's algorithm").
//
// Two kinds of network were measured, and no one setting serves both:
//   a transmission grid over a day (PyPSA's scigrid-de: 585 buses, 948
//   lines, 38 storage units, 24 periods), where each period is nearly a
//   problem of its own: the barrier wins by far;
//   a network rich in storage over a week (the benchmark's generated one:
//   150 buses, 150 storage units, extendable gas, 168 periods), where the
//   storage ties every period of a bus to the next: the dual simplex wins.
#pragma once

#include <cstddef>

#include "backend/solve/clp_solver.h"
#include "backend/solve/network_lp.h"
#include "backend/solve/power_network.h"

namespace vt::backend {

// The components whose rows tie periods together: storage units and stores
// (each period's energy follows from the one before), extendable capacities
// (one column in the limits of every period), and generators and links with
// ramp limits or energy sums.
std::size_t time_coupling_components(const PowerNetwork& network);

LpOptions lp_options_for(const PowerNetwork& network);

ClpSettings clp_settings_for(const PowerNetwork& network, const NetworkLp& lp);

}  // namespace vt::backend
