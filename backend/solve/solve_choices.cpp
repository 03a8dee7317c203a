// The choices: the line cycles for both (angles never won); the dual simplex
// from an all-slack basis with full perturbation where many components tie
// the periods together, and the barrier where few do and each period is
// nearly a problem of its own, which is what the barrier's factorization
// thrives on. Small models (under 5,000 rows, well under a second either way)
// keep the dual simplex.
//
// What was measured for each choice (iterations and times of every setting
// tried, on scigrid-de and the benchmark's week) is in bench/README.md, "The
// choice of Clp's algorithm"; bench/backend/solve_bench.cpp measures it.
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
