// The choices, and what was measured for them.
#include "backend/solve/solve_choices.h"

namespace vt::backend {

// Kirchhoff's voltage law on the cycles of the lines: fewer rows than voltage
// angles, and what the benchmark network was tuned on (clp_solver.cpp).
LpOptions lp_options_for(const PowerNetwork&) { return LpOptions{}; }

// Dual simplex after presolve, from a crash basis, with full cost
// perturbation: power flow models are highly degenerate (generators of equal
// cost, storage that may shift energy either way), and on the week of the
// benchmark network this is several times faster than Clp's defaults,
// barrier included.
ClpSettings clp_settings_for(const NetworkLp&) { return ClpSettings{}; }

}  // namespace vt::backend
