// Which algorithm a network gets: the barrier for a large grid whose periods
// are nearly separate problems, the dual simplex where storage and
// extendable capacities tie the periods together, and for small models.
#include "backend/solve/solve_choices.h"

#include <gtest/gtest.h>

namespace vt::backend {
namespace {

// A ring of `buses` buses over a day, a generator and a load at each, and
// `storage` storage units.
PowerNetwork ring(std::size_t buses, std::size_t storage) {
  PowerNetwork n;
  n.hours.assign(24, 1.0);
  for (std::size_t b = 0; b < buses; ++b) {
    n.buses.push_back(Bus{static_cast<std::int64_t>(b), "b" + std::to_string(b), "AC", 380});
    Generator g;
    g.bus = b;
    g.capacity.nominal = 100;
    g.p_max_pu = Profile(1.0);
    n.generators.push_back(g);
    Load l;
    l.bus = b;
    l.p_set = Profile(50.0);
    n.loads.push_back(l);
    Line line;
    line.bus0 = b;
    line.bus1 = (b + 1) % buses;
    line.x = 10;
    line.capacity.nominal = 500;
    line.s_max_pu = Profile(1.0);
    n.lines.push_back(line);
  }
  for (std::size_t s = 0; s < storage; ++s) {
    StorageUnit unit;
    unit.bus = s % buses;
    unit.capacity.nominal = 10;
    unit.p_max_pu = Profile(1.0);
    unit.p_min_pu = Profile(-1.0);
    unit.efficiency_store = unit.efficiency_dispatch = Profile(1.0);
    n.storage_units.push_back(unit);
  }
  return n;
}

TEST(SolveChoices, TheBarrierForLargeGridsWithFewTiesBetweenPeriods) {
  struct Case {
    const char* name;
    std::size_t buses, storage;
    ClpSettings::Algorithm algorithm;
  } cases[] = {
      {"a large grid with little storage", 400, 40, ClpSettings::Algorithm::Barrier},
      {"a large grid with storage at every bus", 400, 400, ClpSettings::Algorithm::Dual},
      {"a small grid", 40, 0, ClpSettings::Algorithm::Dual},
  };
  for (const auto& c : cases) {
    const PowerNetwork network = ring(c.buses, c.storage);
    const NetworkLp lp = build_network_lp(network, lp_options_for(network));
    EXPECT_EQ(clp_settings_for(network, lp).algorithm, c.algorithm) << c.name << ": " << lp.lp.rows() << " rows";
  }
}

}  // namespace
}  // namespace vt::backend
