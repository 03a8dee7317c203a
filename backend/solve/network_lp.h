// The linear optimal power flow of a network over all its periods, as one
// linear program, and the reading of its solution.
//
// Per period t, weighted by its length w_t in hours:
//   generators (and unmet load)  p within p_min_pu·P and p_max_pu·P; cost w·marginal_cost·p;
//                                ramp limits and energy sums where set
//   loads                        p_set, a fixed demand
//   storage units                dispatch ≤ p_max_pu·P, charge ≤ -p_min_pu·P, 0 ≤ soc ≤ max_hours·P,
//                                soc_t = (1-standing_loss)^w·soc_{t-1} + w·(efficiency_store·charge
//                                - dispatch/efficiency_dispatch + inflow - spill), cyclic or from the
//                                initial state of charge (soc_{-1} = state_of_charge_initial, no standing
//                                loss on it); 0 ≤ spill ≤ inflow, costing spill_cost; soc fixed where
//                                state_of_charge_set is a number
//   stores                       e within e_min_pu·E and e_max_pu·E, e_t = (1-standing_loss)^w·e_{t-1} - w·p,
//                                cyclic or from e_{-1} = e_initial (no standing loss on it); cost
//                                w·marginal_cost·p with p's sign (charging, p < 0, earns it back)
//   links                        p0 within p_min_pu·P and p_max_pu·P; bus1 receives efficiency·p0;
//                                ramp limits where set
//   lines                        |flow| ≤ s_max_pu·S; Kirchhoff's voltage law with the impedance
//                                x/v_nom² (r/v_nom² between DC buses), v_nom of bus0, in one of two
//                                forms (KirchhoffForm); a loop line without impedance is listed in
//                                `warnings`
//   buses                        supply equals demand; the dual is the marginal price (divided by w)
//   fixed dispatch               generator p, link p0, storage unit and store dispatch - charge equal
//                                p_set in each period it holds a number (a row each, which presolve
//                                turns into bounds)
// A capacity P, S or E is fixed, or a variable within its bounds costing
// capital_cost per unit. The objective is the operating cost plus the
// capital cost of extendable capacity.
//
// Rows and columns are named as PyPSA names its model's (linear_program.h):
// "Bus-nodal_balance[London,12]", "Generator-p[Gas North,12]",
// "Line-s_nom[North-South]", "Kirchhoff-Voltage-Law[cycle 3,12]", ... with
// the period's index in the network.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "backend/solve/linear_program.h"
#include "backend/solve/power_network.h"

namespace vt::backend {

// Kirchhoff's voltage law as rows of line flows around each fundamental
// cycle of the graph of lines (line_cycles.h), or through a voltage angle
// per bus: impedance·flow = angle(bus0) - angle(bus1) on every line.
enum class KirchhoffForm { Cycles, Angles };

struct LpOptions {
  KirchhoffForm kirchhoff = KirchhoffForm::Cycles;
  // Each fixed dispatch may be missed at a cost of 1 per MW, and nothing
  // else costs: the optimum shows which fixings the rest of the model
  // cannot meet (zero when it can meet them all).
  bool elastic_fixings = false;
};

// The rows that fix one component's dispatch, and in the elastic form the
// two columns that miss each (above, below).
struct FixedDispatch {
  std::string component;  // its name
  std::vector<int> rows;
  std::vector<int> misses;
};

// Where each component's variables are: the first of its columns, one per
// period in order; -1 where it has none (a fixed capacity, no spill).
struct NetworkLp {
  LinearProgram lp;
  std::size_t periods = 0;
  std::vector<int> generator_p, generator_capacity;
  std::vector<int> line_flow, line_capacity;
  std::vector<int> link_p0, link_capacity;
  std::vector<int> storage_dispatch, storage_charge, storage_soc, storage_spill, storage_capacity;
  std::vector<int> store_dispatch, store_charge, store_energy, store_capacity;
  int balance_first = 0;  // the balance row of bus b in period t is balance_first + b·periods + t
  KirchhoffForm kirchhoff = KirchhoffForm::Cycles;
  std::size_t cycles = 0;  // loops of lines with the voltage law on them
  std::vector<FixedDispatch> fixed;
  std::vector<std::string> warnings;  // what the model could not represent as given
};

NetworkLp build_network_lp(const PowerNetwork& network, const LpOptions& options = {});

// The names of the fixed dispatches that the elastic form's solution misses.
std::vector<std::string> missed_fixings(const NetworkLp& elastic, std::span<const double> columns);

// The solved values, per component and period.
struct Dispatch {
  using Series = std::vector<double>;
  std::vector<Series> generator_p;
  std::vector<double> generator_capacity;
  std::vector<Series> line_flow;
  std::vector<double> line_capacity;
  std::vector<Series> link_p0;
  std::vector<double> link_capacity;
  std::vector<Series> storage_dispatch, storage_charge, storage_soc, storage_spill;
  std::vector<double> storage_capacity;
  std::vector<Series> store_dispatch, store_charge, store_energy;
  std::vector<double> store_capacity;
  std::vector<Series> marginal_price;  // per bus, currency per MWh
  Series operating_cost;               // per period
  double capital_cost = 0.0;           // of extendable capacity
};

// `columns` is the primal solution, `row_duals` the dual values of the rows.
Dispatch read_dispatch(const NetworkLp& model, const PowerNetwork& network, std::span<const double> columns,
                       std::span<const double> row_duals);

}  // namespace vt::backend
