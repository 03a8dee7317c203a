// Kirchhoff's voltage law in its two forms, the loops of lines and the
// voltage angles, gives the same optimum and the same line flows: on small
// networks whose cost turns on the law (a loaded line that a loop flow
// relieves), on lines the law leaves out, and on PyPSA's example networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "backend/solve/clp_solver.h"
#include "backend/solve/network_lp.h"
#include "backend/solve/power_network.h"
#include "backend/solve/solve_choices.h"
#include "db_utils/network_database.h"
#include "db_utils/network_model.h"
#include "pypsa_examples.h"
#include "support/temp_dir.h"

namespace vt::backend {
namespace {

struct Solved {
  double objective = 0.0;
  std::vector<Dispatch::Series> line_flow;
  std::size_t cycles = 0;
};

Solved solve(const PowerNetwork& network, KirchhoffForm form) {
  LpOptions options = lp_options_for(network);
  options.kirchhoff = form;
  const NetworkLp lp = build_network_lp(network, options);
  EXPECT_EQ(lp.kirchhoff, form);
  const LpSolution solution = solve_with_clp(lp.lp, {}, clp_settings_for(network, lp));
  EXPECT_EQ(solution.status, LpSolution::Status::Optimal) << solution.status_text;
  if (solution.status != LpSolution::Status::Optimal) return {};
  Dispatch dispatch = read_dispatch(lp, network, solution.columns, solution.row_duals);
  return {solution.objective, std::move(dispatch.line_flow), lp.cycles};
}

// Both forms solved; `flows` compares the line flows too (where the optimum
// fixes them).
void expect_same_optimum(const PowerNetwork& network, const std::string& name, bool flows = true) {
  const Solved cycles = solve(network, KirchhoffForm::Cycles);
  const Solved angles = solve(network, KirchhoffForm::Angles);
  EXPECT_NEAR(angles.objective, cycles.objective, 1e-7 * std::max(1.0, std::fabs(cycles.objective))) << name;
  EXPECT_EQ(angles.cycles, cycles.cycles) << name << ": the loops with the law on them, as the report counts them";
  if (!flows) return;
  ASSERT_EQ(angles.line_flow.size(), cycles.line_flow.size()) << name;
  for (std::size_t l = 0; l < cycles.line_flow.size(); ++l)
    for (std::size_t t = 0; t < cycles.line_flow[l].size(); ++t)
      EXPECT_NEAR(angles.line_flow[l][t], cycles.line_flow[l][t], 1e-6 * std::max(1.0, std::fabs(cycles.line_flow[l][t])))
          << name << ": line " << network.lines[l].name << ", period " << t;
}

// Buses "b0".. of `carrier` over two periods; a cheap generator at b0 and a
// dear one at the last bus, the demand at the last bus.
PowerNetwork buses(std::size_t count, const std::string& carrier = "AC") {
  PowerNetwork n;
  n.hours = {1.0, 2.0};
  for (std::size_t b = 0; b < count; ++b)
    n.buses.push_back(Bus{static_cast<std::int64_t>(b), "b" + std::to_string(b), carrier, 110});
  auto generator = [&](std::size_t bus, double cost) {
    Generator g;
    g.name = "g" + std::to_string(bus);
    g.bus = bus;
    g.capacity.nominal = 1000;
    g.p_max_pu = Profile(1.0);
    g.marginal_cost = Profile(cost);
    n.generators.push_back(g);
  };
  generator(0, 10);
  generator(count - 1, 50);
  Load load;
  load.bus = count - 1;
  load.p_set = Profile::of({100.0, 140.0});
  n.loads.push_back(load);
  return n;
}

struct LineSpec {
  std::size_t bus0, bus1;
  double x;
  double capacity = 1000;
  double r = 0.0;
};

void add_line(PowerNetwork& n, const LineSpec& spec) {
  Line l;
  l.name = "l" + std::to_string(n.lines.size());
  l.bus0 = spec.bus0;
  l.bus1 = spec.bus1;
  l.x = spec.x;
  l.r = spec.r;
  l.capacity.nominal = spec.capacity;
  l.s_max_pu = Profile(1.0);
  n.lines.push_back(l);
}

TEST(KirchhoffForms, SmallNetworksReachTheSameOptimum) {
  struct Case {
    const char* name;
    std::size_t buses;
    std::vector<LineSpec> lines;
    const char* carrier = "AC";
    bool flows = true;  // false where the optimum leaves a flow free
    bool second_part = false;  // a generator at b2 and a load at b3, apart from the rest
  } cases[] = {
      // The direct line b0-b2 is full; the loop through b1 relieves it only
      // in proportion to the impedances, so the law sets how much b0 supplies.
      {"a triangle with a full line", 3, {{0, 1, 2}, {1, 2, 3}, {0, 2, 1, 60}}},
      // Drawn against itself, over DC buses: the resistance is the impedance.
      {"a DC triangle of lines drawn against each other", 3, {{1, 0, 0, 1000, 2}, {2, 1, 0, 1000, 3}, {2, 0, 0, 60, 1}}, "DC"},
      {"two parallel lines, the shorter one full", 2, {{0, 1, 1, 40}, {1, 0, 4}}},
      {"a meshed square", 4, {{0, 1, 1}, {1, 2, 2}, {2, 3, 1, 70}, {3, 0, 3}, {0, 2, 2, 30}, {1, 3, 5}}},
      // A line without impedance ties its buses: the law runs over the others.
      {"a loop with one line without impedance", 3, {{0, 1, 0}, {1, 2, 3}, {0, 2, 1, 60}}},
      // No law on a loop without any impedance: a flow may circle it.
      {"a loop without impedance", 3, {{0, 1, 0}, {1, 2, 0}, {0, 2, 0, 60}}, "AC", false},
      {"a line from a bus to itself", 3, {{0, 1, 1}, {1, 1, 1}, {1, 2, 1, 500}}},
      // Two parts, each with its own reference angle.
      {"two separate parts", 5, {{0, 1, 2}, {1, 4, 3}, {0, 4, 1, 60}, {2, 3, 1}}, "AC", true, true},
  };
  for (const Case& c : cases) {
    PowerNetwork n = buses(c.buses, c.carrier);
    for (const LineSpec& spec : c.lines) add_line(n, spec);
    if (c.second_part) {
      Generator g = n.generators.front();
      g.name = "g2";
      g.bus = 2;
      n.generators.push_back(g);
      Load load = n.loads.front();
      load.bus = 3;
      n.loads.push_back(load);
    }
    expect_same_optimum(n, c.name, c.flows);
  }
}

PowerNetwork example_network(const std::string& name) {
  test::TempDir dir;
  const std::string path = (dir.path() / "example.db").string();
  test::import_example(test::pypsa_example(name), path);
  auto db = db::open_network_database(path);
  EXPECT_TRUE(db.ok());
  if (!db.ok()) return {};
  auto model = db::load_network_model(*db, 1, std::nullopt);
  EXPECT_TRUE(model.ok());
  if (!model.ok()) return {};
  auto network = prepare_power_network(*model);
  EXPECT_TRUE(network.ok()) << network.error();
  return network.ok() ? std::move(*network) : PowerNetwork{};
}

TEST(KirchhoffForms, PypsaExamplesReachTheSameOptimum) {
  // ac-dc-meshed: an AC mesh with extendable lines, a DC part joined by
  // converters; scigrid-de: the German transmission grid, hundreds of loops.
  for (const char* name : {"ac-dc-meshed", "scigrid-de"}) {
    const PowerNetwork network = example_network(name);
    ASSERT_FALSE(network.lines.empty()) << name;
    expect_same_optimum(network, name, false);
  }
}

}  // namespace
}  // namespace vt::backend
