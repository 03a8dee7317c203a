// The choices, and what was measured for them.
//
// Measured with bench/backend/solve_bench.cpp (BM_SolveAgainstClp: the job,
// and the clp program on the model the job wrote) on this machine while
// other builds ran (load 5 to 30 on 8 cores: times vary by up to 2x from run
// to run; the iteration counts do not), Clp 1.17.6:
//
// scigrid-de, 23,688 rows, 73,680 columns (line cycles)
//   dual, full perturbation, crash basis (the earlier setting)  82,760 it.  250-365 s
//   dual, automatic perturbation, crash basis                   86,776 it.  334 s
//   dual, automatic perturbation, all-slack basis               29,789 it.  29 s
//   dual, full perturbation, all-slack basis                    31,125 it.  14-25 s
//   primal, all-slack basis or Clp's own start                  40,171 it.  38-44 s
//   dual as above, voltage angles in place of cycles            35,808 it.  27 s
//   barrier with crossover                                      620 it.     3.4 s
//   the clp program: -dualsimplex 27 s, -primalsimplex 50 s, -barrier 5 s of
//   CPU (cycles); with angles 26 s, 77 s, 5 s
//
// the benchmark's week, 63,168 rows, 176,425 columns (line cycles)
//   dual, full perturbation, crash basis                        106,792 it. 74 s
//   dual, full perturbation, all-slack basis                    106,213 it. 60-68 s
//   barrier with crossover                                      1,950 it.   176 s
//   the clp program: -dualsimplex 89 s, -primalsimplex 252 s, -barrier
//   stopped after 600 s
//   Earlier, on the same week and not faster than the dual: automatic
//   perturbation (several times slower), other scaling modes and dual
//   pricings, Dantzig pricing, more or fewer presolve passes; sprint and
//   idiot; barrier without crossover (Clp's own Cholesky fills to over 4
//   million entries, as storage ties every period of a bus to the next and
//   the ring of lines ties the buses); voltage angles in place of cycles
//   (presolve substitutes them away and the dual takes longer); starting
//   from the optimal bases of the days solved one by one.
//
// So: the line cycles for both (angles never won); the dual simplex from an
// all-slack basis with full perturbation where many components tie the
// periods together, and the barrier where few do and each period is nearly
// a problem of its own, which is what the barrier's factorization thrives
// on. Small models (under 5,000 rows, well under a second either way) keep
// the dual simplex.
#include "backend/solve/solve_choices.h"

namespace vt::backend {

namespace {

constexpr int kSmallModelRows = 5'000;
// scigrid-de has one per 15 buses, the benchmark's week more than one per bus.
constexpr std::size_t kBusesPerCouplingForBarrier = 4;

bool ramps(const std::optional<Profile>& up, const std::optional<Profile>& down) { return up || down; }

}  // namespace

std::size_t time_coupling_components(const PowerNetwork& network) {
  std::size_t count = network.storage_units.size() + network.stores.size();
  for (const Generator& g : network.generators)
    if (g.capacity.extendable || ramps(g.ramp_limit_up, g.ramp_limit_down) || g.e_sum_min || g.e_sum_max) ++count;
  for (const Link& l : network.links)
    if (l.capacity.extendable || ramps(l.ramp_limit_up, l.ramp_limit_down)) ++count;
  for (const Line& l : network.lines)
    if (l.capacity.extendable) ++count;
  return count;
}

LpOptions lp_options_for(const PowerNetwork&) { return LpOptions{}; }

ClpSettings clp_settings_for(const PowerNetwork& network, const NetworkLp& lp) {
  ClpSettings settings;  // the dual simplex, all-slack basis, full perturbation
  if (lp.lp.rows() >= kSmallModelRows &&
      time_coupling_components(network) * kBusesPerCouplingForBarrier <= network.buses.size())
    settings.algorithm = ClpSettings::Algorithm::Barrier;
  return settings;
}

}  // namespace vt::backend
