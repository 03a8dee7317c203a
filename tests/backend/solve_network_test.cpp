// The solve job on small networks whose optimum is worked out by hand: each
// case builds a network, solves it in this process and compares the stored
// objective, dispatch, flows, capacities and prices with the hand answer.
#include <gtest/gtest.h>

#include <cmath>

#include "solve_test_support.h"

namespace vt::test {
namespace {

struct Case {
  const char* name;
  int hours;
  std::function<void(SolveNetwork&)> build;
  double objective;
  std::function<void(SolveNetwork&)> check;
};

// Ids of the components, in the order each case adds them.
struct Ids {
  std::int64_t b1 = 0, b2 = 0, b3 = 0, g1 = 0, g2 = 0, load = 0, other = 0, l12 = 0, l23 = 0, l13 = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SolveCases : public ::testing::TestWithParam<Case> {};

Ids ids;  // filled by the case's build, read by its check

// Three buses joined by three lines; a cheap generator at the first, a dear
// one and a 90 MW load at the third.
void triangle(SolveNetwork& n, const char* carrier) {
  ids.b1 = n.bus("One", carrier);
  ids.b2 = n.bus("Two", carrier);
  ids.b3 = n.bus("Three", carrier);
  ids.g1 = n.add("GENERATOR", "Cheap at one", ids.b1);
  ids.g2 = n.add("GENERATOR", "Dear at three", ids.b3);
  ids.load = n.add("LOAD", "Demand at three", ids.b3);
  ids.l12 = n.add("LINE", "1-2", ids.b1, ids.b2);
  ids.l23 = n.add("LINE", "2-3", ids.b2, ids.b3);
  ids.l13 = n.add("LINE", "1-3", ids.b1, ids.b3);
  n.set_all(ids.g1, {{"p_nom", 200}, {"marginal_cost", 10}});
  n.set_all(ids.g2, {{"p_nom", 200}, {"marginal_cost", 100}});
  n.set(ids.load, "p_set", 90);
}

// One bus with a 50 MW load, a generator of 200 MW at 10 available in hour 0
// only (ids.g1), one of 200 MW at 100 (ids.g2) and a storage component of
// `type` (ids.other).
void cheap_hour_then_dear(SolveNetwork& n, int hours, const char* type, const char* name) {
  ids.b1 = n.bus("Bus");
  ids.g1 = n.add("GENERATOR", "Cheap in hour 0", ids.b1);
  ids.g2 = n.add("GENERATOR", "Dear", ids.b1);
  ids.load = n.add("LOAD", "Demand", ids.b1);
  ids.other = n.add(type, name, ids.b1);
  n.set_all(ids.g1, {{"p_nom", 200}, {"marginal_cost", 10}});
  std::vector<double> available(hours, 0.0);
  available[0] = 1;
  n.set_series(ids.g1, "p_max_pu", available);
  n.set_all(ids.g2, {{"p_nom", 200}, {"marginal_cost", 100}});
  n.set(ids.load, "p_set", 50);
}

// One bus with a load of `demand`, a 200 MW generator (ids.g1) and a storage
// component of `type` (ids.other).
void generator_and_storage(SolveNetwork& n, double demand, const char* type, const char* name) {
  ids.b1 = n.bus("Bus");
  ids.g1 = n.add("GENERATOR", "Generator", ids.b1);
  ids.load = n.add("LOAD", "Demand", ids.b1);
  ids.other = n.add(type, name, ids.b1);
  n.set(ids.g1, "p_nom", 200);
  n.set(ids.load, "p_set", demand);
}

// One bus with a load of `demand`, a generator of 100 MW at 10 (ids.g1) and
// one of 100 MW at 100 (ids.g2).
void two_generators_and_demand(SolveNetwork& n, double demand) {
  ids.b1 = n.bus("Bus");
  ids.g1 = n.add("GENERATOR", "Cheap", ids.b1);
  ids.g2 = n.add("GENERATOR", "Dear", ids.b1);
  ids.load = n.add("LOAD", "Demand", ids.b1);
  n.set_all(ids.g1, {{"p_nom", 100}, {"marginal_cost", 10}});
  n.set_all(ids.g2, {{"p_nom", 100}, {"marginal_cost", 100}});
  n.set(ids.load, "p_set", demand);
}

// A cheap generator at bus A (ids.g1), a dear one and a load of `demand` at
// bus B (ids.g2), and a 30 MW link from A to B of efficiency 0.8 (ids.other).
void link_a_to_b(SolveNetwork& n, double demand) {
  ids.b1 = n.bus("A");
  ids.b2 = n.bus("B");
  ids.g1 = n.add("GENERATOR", "Cheap at A", ids.b1);
  ids.g2 = n.add("GENERATOR", "Dear at B", ids.b2);
  ids.load = n.add("LOAD", "Demand at B", ids.b2);
  ids.other = n.add("LINK", "A to B", ids.b1, ids.b2);
  n.set_all(ids.g1, {{"p_nom", 100}, {"marginal_cost", 10}});
  n.set_all(ids.g2, {{"p_nom", 100}, {"marginal_cost", 100}});
  n.set(ids.load, "p_set", demand);
  n.set_all(ids.other, {{"p_nom", 30}, {"efficiency", 0.8}});
}

const Case kCases[] = {
    {"merit_order_of_two_generators", 24,
     [](SolveNetwork& n) {
       ids.b1 = n.bus("Bus");
       ids.g1 = n.add("GENERATOR", "Cheap", ids.b1, {}, "coal");
       ids.g2 = n.add("GENERATOR", "Dear", ids.b1, {}, "gas");
       ids.load = n.add("LOAD", "Demand", ids.b1);
       n.set_all(ids.g1, {{"p_nom", 50}, {"marginal_cost", 10}});
       n.set_all(ids.g2, {{"p_nom", 100}, {"marginal_cost", 50}});
       n.set(ids.load, "p_set", 80);
     },
     24 * (50 * 10 + 30 * 50),
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.g1, "p"), repeat(50, 24), "cheap p");
       expect_near_all(n.series(ids.g2, "p"), repeat(30, 24), "dear p");
       expect_near_all(n.series(ids.load, "p"), repeat(80, 24), "load p");
       expect_near_all(n.series(ids.b1, "marginal_price"), repeat(50, 24), "price: the dear generator sets it");
       EXPECT_EQ(n.number(ids.g1, "p_nom_opt"), 50.0);
       auto stats = n.results_json()["network_statistics"];
       EXPECT_EQ(stats["core_summary"]["total_generation_mwh"], 1920.0);
       EXPECT_EQ(stats["custom_statistics"]["generation_by_carrier"],
                 json::Json::parse(R"({"coal":1200.0,"gas":720.0})"));
       EXPECT_EQ(stats["custom_statistics"]["capacity_by_carrier"], json::Json::parse(R"({"coal":50.0,"gas":100.0})"));
       // gas emits 0.2 t per MWh in the default carriers, coal 0.3
       EXPECT_NEAR(stats["custom_statistics"]["total_emissions_tons_co2"].get<double>(), 1200 * 0.3 + 720 * 0.2, 1e-6);
     }},
    {"unmet_load_takes_what_the_generators_cannot_serve", 24,
     [](SolveNetwork& n) {
       n.unmet_load(true);
       ids.b1 = n.bus("Bus");
       ids.g1 = n.add("GENERATOR", "Only", ids.b1);
       ids.load = n.add("LOAD", "Demand", ids.b1);
       n.set_all(ids.g1, {{"p_nom", 50}, {"marginal_cost", 10}});
       n.set(ids.load, "p_set", 80);
     },
     24 * (50 * 10 + 30 * 1e6),  // the companion's penalty: 1,000,000 per MWh
     [](SolveNetwork& n) {
       const std::int64_t unmet = ids.b1 + 1;  // the bus's companion, made with it
       expect_near_all(n.series(unmet, "p"), repeat(30, 24), "unmet p");
       expect_near_all(n.series(ids.g1, "p"), repeat(50, 24), "generator p");
       auto stats = n.results_json()["network_statistics"];
       EXPECT_NEAR(stats["custom_statistics"]["unmet_load_percentage"].get<double>(), 37.5, 1e-9);
       EXPECT_NEAR(stats["core_summary"]["total_unmet_load_mwh"].get<double>(), 720, 1e-6);
       EXPECT_NEAR(stats["core_summary"]["total_generation_mwh"].get<double>(), 1200, 1e-6);
     }},
    {"a_link_with_efficiency_at_its_limit", 2, [](SolveNetwork& n) { link_a_to_b(n, 40); },
     2 * (30 * 10 + 16 * 100),  // 30 sent, 24 arrive, 16 made at B
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "p0"), repeat(30, 2), "link p0");
       expect_near_all(n.series(ids.other, "p1"), repeat(-24, 2), "link p1");
       expect_near_all(n.series(ids.g2, "p"), repeat(16, 2), "dear p");
       expect_near_all(n.series(ids.b1, "marginal_price"), repeat(10, 2), "price at A");
       expect_near_all(n.series(ids.b2, "marginal_price"), repeat(100, 2), "price at B");
       // what the bus's components and the link inject, as PyPSA counts it
       expect_near_all(n.series(ids.b1, "p"), repeat(0, 2), "p at A");
       expect_near_all(n.series(ids.b2, "p"), repeat(0, 2), "p at B");
     }},
    {"a_storage_unit_shifts_energy_from_the_cheap_hour_to_the_dear_one", 2,
     [](SolveNetwork& n) {
       cheap_hour_then_dear(n, 2, "STORAGE_UNIT", "Battery");
       n.set_all(ids.other, {{"p_nom", 50}, {"max_hours", 2}, {"efficiency_store", 0.9}, {"efficiency_dispatch", 0.9}});
     },
     // hour 0: 50 for the load and 50 into the battery (45 stored); hour 1:
     // 40.5 out of it, 9.5 from the dear generator
     10 * 100 + 100 * 9.5,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "p"), {-50, 40.5}, "storage p");
       expect_near_all(n.series(ids.other, "state_of_charge"), {45, 0}, "state of charge");
       expect_near_all(n.series(ids.other, "p_store"), {50, 0}, "p_store");
       expect_near_all(n.series(ids.g2, "p"), {0, 9.5}, "dear p");
     }},
    {"a_cyclic_store_carries_energy_to_the_next_hour", 2,
     [](SolveNetwork& n) {
       cheap_hour_then_dear(n, 2, "STORE", "Tank");
       n.set(ids.other, "e_nom", 100);
       n.set_flag(ids.other, "e_cyclic", true);
     },
     10 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "e"), {50, 0}, "energy");
       expect_near_all(n.series(ids.other, "p"), {-50, 50}, "store p");
     }},
    {"a_state_of_charge_set_with_gaps_fixes_only_the_periods_it_holds_a_number_for", 3,
     [](SolveNetwork& n) {
       cheap_hour_then_dear(n, 3, "STORAGE_UNIT", "Battery");
       n.set_all(ids.other, {{"p_nom", 100}, {"max_hours", 2}});
       // no point for hour 0, NaN for hour 2: free there
       n.set_points(ids.other, "state_of_charge_set", {{1, 30}, {2, std::nan("")}});
     },
     // Free, the battery would take 100 in hour 0 and serve both later
     // hours. Held at 30 after hour 1, it takes 80 (50 out in hour 1), and
     // the 30 left serve hour 2 with 20 from the dear generator.
     130 * 10 + 20 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "state_of_charge"), {80, 30, 0}, "state of charge");
       expect_near_all(n.series(ids.other, "p"), {-80, 50, 30}, "storage p");
       expect_near_all(n.series(ids.g2, "p"), {0, 0, 20}, "dear p");
     }},
    {"a_ramp_limit_with_gaps_limits_only_the_periods_it_holds_a_number_for", 3,
     [](SolveNetwork& n) {
       ids.b1 = n.bus("Bus");
       ids.g1 = n.add("GENERATOR", "Slow", ids.b1);
       ids.g2 = n.add("GENERATOR", "Dear", ids.b1);
       ids.load = n.add("LOAD", "Demand", ids.b1);
       n.set_all(ids.g1, {{"p_nom", 100}, {"marginal_cost", 10}});
       n.set_all(ids.g2, {{"p_nom", 200}, {"marginal_cost", 100}});
       n.set_series(ids.load, "p_set", {10, 100, 100});
       n.set_points(ids.g1, "ramp_limit_up", {{1, 0.2}, {2, std::nan("")}});
     },
     // up by 20 at most into hour 1, freely into hour 2
     10 * 10 + 30 * 10 + 70 * 100 + 100 * 10,
     [](SolveNetwork& n) { expect_near_all(n.series(ids.g1, "p"), {10, 30, 100}, "slow p"); }},
    {"a_single_ramp_limit_above_one_binds_an_extendable_link_by_the_capacity_built", 2,
     [](SolveNetwork& n) {
       // 100 MW of load at A and at B; A is cheap in hour 0, B in hour 1.
       ids.b1 = n.bus("A");
       ids.b2 = n.bus("B");
       ids.g1 = n.add("GENERATOR", "At A", ids.b1);
       ids.g2 = n.add("GENERATOR", "At B", ids.b2);
       ids.load = n.add("LOAD", "Demand at A", ids.b1);
       const std::int64_t demand_b = n.add("LOAD", "Demand at B", ids.b2);
       ids.other = n.add("LINK", "A to B", ids.b1, ids.b2);
       n.set(ids.g1, "p_nom", 1000);
       n.set_series(ids.g1, "marginal_cost", {10, 50});
       n.set(ids.g2, "p_nom", 1000);
       n.set_series(ids.g2, "marginal_cost", {50, 10});
       n.set(ids.load, "p_set", 100);
       n.set(demand_b, "p_set", 100);
       n.set_all(ids.other, {{"p_min_pu", -1}, {"capital_cost", 30}, {"ramp_limit_up", 1.5}, {"ramp_limit_down", 1.5}});
       n.set_flag(ids.other, "p_nom_extendable", true);
     },
     // Sending 100 in hour 0 and -100 in hour 1 saves 40 × 200; the swing
     // of 200 needs 200 / 1.5 MW of link (without the ramp limit, 100).
     12000 - 40 * 200 + 30 * 200 / 1.5,
     [](SolveNetwork& n) {
       EXPECT_NEAR(*n.number(ids.other, "p_nom_opt"), 200 / 1.5, 1e-6);
       expect_near_all(n.series(ids.other, "p0"), {100, -100}, "link p0");
     }},
    {"a_storage_unit_spills_the_inflow_it_has_no_room_for", 2,
     [](SolveNetwork& n) {
       generator_and_storage(n, 30, "STORAGE_UNIT", "Reservoir");
       n.set(ids.g1, "marginal_cost", 100);
       n.set_all(ids.other, {{"p_nom", 50},
                             {"max_hours", 1},
                             {"spill_cost", 2},
                             {"standing_loss", 0.5},
                             {"state_of_charge_initial", 10}});
       n.set_series(ids.other, "inflow", {100, 0});
     },
     // Hour 0 starts from the 10 held, without standing loss on them: 10 +
     // 100 in, 30 out, room for 50, so 30 spilled. Hour 1 keeps half of the
     // 50: 25 out, 5 from the dear generator.
     30 * 2 + 5 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "spill"), {30, 0}, "spill");
       expect_near_all(n.series(ids.other, "state_of_charge"), {50, 0}, "state of charge");
       expect_near_all(n.series(ids.other, "p"), {30, 25}, "storage p");
       expect_near_all(n.series(ids.g1, "p"), {0, 5}, "dear p");
     }},
    {"a_stores_marginal_cost_is_paid_on_discharge_and_earned_back_on_charge", 2,
     [](SolveNetwork& n) {
       generator_and_storage(n, 50, "STORE", "Tank");
       n.set_series(ids.g1, "marginal_cost", {10, 30});
       n.set_all(ids.other, {{"e_nom", 40}, {"marginal_cost", 5}});
     },
     // 40 into the tank in hour 0 (earning 5 × 40 back), out in hour 1
     // (paying 5 × 40): only the generators' 90 × 10 + 10 × 30 remain.
     90 * 10 - 5 * 40 + 5 * 40 + 10 * 30,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "p"), {-40, 40}, "store p");
       expect_near_all(n.series(ids.other, "e"), {40, 0}, "energy");
       auto stats = n.results_json()["network_statistics"]["core_summary"];
       EXPECT_NEAR(stats["operating_cost"].get<double>(), 1200, 1e-6);
     }},
    {"charging_a_store_with_marginal_cost_earns_it_even_when_never_discharged", 1,
     [](SolveNetwork& n) {
       generator_and_storage(n, 50, "STORE", "Tank");
       n.set(ids.g1, "marginal_cost", 10);
       n.set_all(ids.other, {{"e_nom", 100}, {"e_initial", 60}, {"marginal_cost", 20}});
     },
     // Each MWh stored earns 20 and costs 10 to make: filled from 60 to 100.
     90 * 10 - 40 * 20,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "p"), {-40}, "store p");
       expect_near_all(n.series(ids.other, "e"), {100}, "energy");
     }},
    {"a_non_cyclic_store_loses_standing_loss_from_the_second_period_on", 2,
     [](SolveNetwork& n) {
       generator_and_storage(n, 50, "STORE", "Tank");
       n.set(ids.g1, "marginal_cost", 100);
       n.set_all(ids.other, {{"e_nom", 200}, {"e_initial", 100}, {"standing_loss", 0.1}});
     },
     // e0 = 100 - p0 (no loss on e_initial), e1 = 0.9·e0 - p1: the tank
     // gives 90 + 0.1·p0, most with p0 = 50: 45 in hour 1, 5 bought.
     5 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "e"), {50, 0}, "energy");
       expect_near_all(n.series(ids.other, "p"), {50, 45}, "store p");
       expect_near_all(n.series(ids.g1, "p"), {0, 5}, "dear p");
     }},
    {"a_loop_line_without_reactance_is_named_in_the_warnings_and_the_message", 1,
     [](SolveNetwork& n) {
       triangle(n, "AC");
       for (auto line : {ids.l12, ids.l23}) n.set_all(line, {{"x", 0.1}, {"s_nom", 1000}});
       n.set(ids.l13, "s_nom", 40);  // no x
       // a line outside any loop may lack reactance: it carries what its end needs
       const std::int64_t four = n.bus("Four");
       ids.other = n.add("LINE", "3-4", ids.b3, four);
       n.set(ids.other, "s_nom", 1000);
     },
     // Without reactance, 1-3 joins buses one and three as one point: the
     // loop through bus two carries nothing, 40 go direct and 50 are dear.
     40 * 10 + 50 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.l13, "p0"), {40}, "1-3");
       expect_near_all(n.series(ids.l12, "p0"), {0}, "1-2");
       const std::string warning =
           "1 AC line on closed loops has no reactance (x = 0 or missing): Kirchhoff's voltage law gives such a "
           "line no weight, so the flow around its loops is not split as a power flow would split it: '1-3'";
       EXPECT_EQ(json::Json::parse(*n.result()->metadata_json)["warnings"], json::Json::array({warning}));
       auto message = n.job_message();
       ASSERT_TRUE(message.ok()) << message.error();
       EXPECT_TRUE(message->ends_with("s; " + warning)) << *message;
     }},
    {"an_extendable_generator_is_built_as_far_as_its_capital_cost_pays", 24,
     [](SolveNetwork& n) {
       ids.b1 = n.bus("Bus");
       ids.g1 = n.add("GENERATOR", "Existing", ids.b1);
       ids.g2 = n.add("GENERATOR", "New", ids.b1);
       ids.load = n.add("LOAD", "Demand", ids.b1);
       n.set_all(ids.g1, {{"p_nom", 200}, {"marginal_cost", 100}});
       n.set_all(ids.g2, {{"marginal_cost", 10}, {"capital_cost", 1500}});
       n.set_flag(ids.g2, "p_nom_extendable", true);
       std::vector<double> demand(24, 50);
       std::fill(demand.begin(), demand.begin() + 12, 100);
       n.set_series(ids.load, "p_set", demand);
     },
     // A MW below 50 runs 24 h and saves 90 × 24 = 2160 > 1500; one above 50
     // runs 12 h and saves 1080 < 1500: 50 MW is built.
     1500 * 50 + 10 * 50 * 24 + 100 * 50 * 12,
     [](SolveNetwork& n) {
       EXPECT_NEAR(*n.number(ids.g2, "p_nom_opt"), 50, 1e-6);
       auto core = n.results_json()["network_statistics"]["core_summary"];
       EXPECT_NEAR(core["capital_cost"].get<double>(), 75000, 1e-6);
       EXPECT_NEAR(core["operating_cost"].get<double>(), 72000, 1e-6);
     }},
    {"kirchhoffs_law_splits_flow_on_an_ac_triangle_by_reactance", 1,
     [](SolveNetwork& n) {
       triangle(n, "AC");
       for (auto line : {ids.l12, ids.l23}) n.set_all(line, {{"x", 0.1}, {"s_nom", 1000}, {"r", 5}});
       n.set_all(ids.l13, {{"x", 0.1}, {"s_nom", 40}, {"r", 1}});
     },
     // The direct line carries 2/3 of what bus one sends: 40 at most, so 60
     // come from there and 30 from the dear generator.
     60 * 10 + 30 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.l13, "p0"), {40}, "1-3");
       expect_near_all(n.series(ids.l12, "p0"), {20}, "1-2");
       expect_near_all(n.series(ids.l23, "p0"), {20}, "2-3");
       expect_near_all(n.series(ids.l13, "p1"), {-40}, "1-3 at bus1");
       // with the direct line congested, bus two's price lies between
       expect_near_all(n.series(ids.b1, "marginal_price"), {10}, "price at one");
       expect_near_all(n.series(ids.b2, "marginal_price"), {55}, "price at two");
       expect_near_all(n.series(ids.b3, "marginal_price"), {100}, "price at three");
     }},
    {"between_dc_buses_the_split_follows_resistance", 1,
     [](SolveNetwork& n) {
       triangle(n, "DC");
       // resistance 1 + 1 around against 2 direct: half and half (the
       // reactances, which would give 2/3 direct, do not count here)
       for (auto line : {ids.l12, ids.l23}) n.set_all(line, {{"r", 1}, {"x", 0.1}, {"s_nom", 1000}});
       n.set_all(ids.l13, {{"r", 2}, {"x", 0.1}, {"s_nom", 40}});
     },
     80 * 10 + 10 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.l13, "p0"), {40}, "1-3");
       expect_near_all(n.series(ids.l12, "p0"), {40}, "1-2");
       expect_near_all(n.series(ids.g1, "p"), {80}, "cheap p");
     }},
    {"an_extendable_line_is_built_where_it_pays", 1,
     [](SolveNetwork& n) {
       ids.b1 = n.bus("One");
       ids.b2 = n.bus("Two");
       ids.g1 = n.add("GENERATOR", "Cheap at one", ids.b1);
       ids.g2 = n.add("GENERATOR", "Dear at two", ids.b2);
       ids.load = n.add("LOAD", "Demand at two", ids.b2);
       ids.l12 = n.add("LINE", "1-2", ids.b1, ids.b2);
       n.set_all(ids.g1, {{"p_nom", 200}, {"marginal_cost", 10}});
       n.set_all(ids.g2, {{"p_nom", 200}, {"marginal_cost", 100}});
       n.set(ids.load, "p_set", 70);
       n.set_all(ids.l12, {{"x", 0.1}, {"s_nom", 20}, {"s_nom_max", 50}, {"capital_cost", 30}});
       n.set_flag(ids.l12, "s_nom_extendable", true);
     },
     // each MW of line saves 90 and costs 30: built to its maximum of 50
     50 * 30 + 50 * 10 + 20 * 100,
     [](SolveNetwork& n) {
       EXPECT_NEAR(*n.number(ids.l12, "s_nom_opt"), 50, 1e-6);
       expect_near_all(n.series(ids.l12, "p0"), {50}, "flow");
     }},
    {"a_p_set_series_fixes_a_generator_in_each_hour", 3,
     [](SolveNetwork& n) {
       two_generators_and_demand(n, 50);
       n.set_series(ids.g2, "p_set", {20, 10, 20});
     },
     // the dear one runs as fixed, the cheap one serves the rest
     100 * 50 + 10 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.g2, "p"), {20, 10, 20}, "fixed p");
       expect_near_all(n.series(ids.g1, "p"), {30, 40, 30}, "cheap p");
     }},
    {"a_p_set_series_with_gaps_fixes_only_the_hours_it_holds_a_number_for", 3,
     [](SolveNetwork& n) {
       two_generators_and_demand(n, 50);
       n.set_points(ids.g2, "p_set", {{0, 20}, {2, std::nan("")}});
     },
     130 * 10 + 20 * 100,
     [](SolveNetwork& n) { expect_near_all(n.series(ids.g2, "p"), {20, 0, 0}, "dear p"); }},
    {"a_single_p_set_fixes_every_hour_and_the_default_fixes_none", 2,
     [](SolveNetwork& n) {
       two_generators_and_demand(n, 50);
       n.set(ids.g2, "p_set", 5);
       ids.other = n.add("GENERATOR", "Stored default", ids.b1);
       n.set_all(ids.other, {{"p_nom", 100}, {"marginal_cost", 1}, {"p_set", 0}});
     },
     // the stored 0 is the rule's default: that generator stays free and cheapest
     2 * (45 * 1 + 5 * 100),
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.g2, "p"), {5, 5}, "fixed p");
       expect_near_all(n.series(ids.other, "p"), {45, 45}, "free p");
     }},
    {"a_link_p_set_fixes_what_it_sends", 2,
     [](SolveNetwork& n) {
       link_a_to_b(n, 40);
       n.set(ids.other, "p_set", 20);
     },
     2 * (20 * 10 + 24 * 100),  // 20 sent, 16 arrive, 24 made at B
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "p0"), {20, 20}, "link p0");
       expect_near_all(n.series(ids.g2, "p"), {24, 24}, "dear p");
     }},
    {"a_storage_unit_p_set_fixes_its_net_power", 2,
     [](SolveNetwork& n) {
       cheap_hour_then_dear(n, 2, "STORAGE_UNIT", "Battery");
       n.set_all(ids.other, {{"p_nom", 50}, {"max_hours", 2}});
       n.set_series(ids.other, "p_set", {-20, 20});
     },
     // free, it would take 50 in the cheap hour; fixed, 20 in and 20 out
     70 * 10 + 30 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "p"), {-20, 20}, "storage p");
       expect_near_all(n.series(ids.other, "state_of_charge"), {20, 0}, "state of charge");
     }},
    {"a_store_p_set_fixes_its_power", 2,
     [](SolveNetwork& n) {
       cheap_hour_then_dear(n, 2, "STORE", "Tank");
       n.set(ids.other, "e_nom", 100);
       n.set_series(ids.other, "p_set", {-30, 30});
     },
     80 * 10 + 20 * 100,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.other, "p"), {-30, 30}, "store p");
       expect_near_all(n.series(ids.other, "e"), {30, 0}, "energy");
     }},
    {"a_bus_p_counts_one_port_components_and_links_but_not_lines", 1,
     [](SolveNetwork& n) {
       n.unmet_load(true);
       ids.b1 = n.bus("A");
       ids.b2 = n.bus("B");
       ids.b3 = n.bus("C");
       ids.g1 = n.add("GENERATOR", "Gen at A", ids.b1);
       ids.other = n.add("LINK", "A to B", ids.b1, ids.b2);
       ids.load = n.add("LOAD", "Demand at B", ids.b2);
       ids.l23 = n.add("LINE", "B-C", ids.b2, ids.b3);
       ids.g2 = n.add("LOAD", "Demand at C", ids.b3);
       n.set_all(ids.g1, {{"p_nom", 500}, {"marginal_cost", 10}});
       n.set_all(ids.other, {{"p_nom", 500}, {"efficiency", 0.8}});
       n.set(ids.load, "p_set", 100);
       n.set_all(ids.l23, {{"x", 0.1}, {"s_nom", 100}});
       n.set(ids.g2, "p_set", 20);
     },
     // 150 sent over the link, 120 arrive at B, 20 of them go on to C
     150 * 10,
     [](SolveNetwork& n) {
       expect_near_all(n.series(ids.b1, "p"), {0}, "A: the generator's 150 less the link's p0");
       expect_near_all(n.series(ids.b2, "p"), {20}, "B: the link's 120 less the load: what the line carries away");
       expect_near_all(n.series(ids.b3, "p"), {-20}, "C: the load the line serves");
       expect_near_all(n.series(ids.b2 + 1, "p"), {0}, "B's unmet-load companion, counted at its bus, stays idle");
     }},
};

TEST_P(SolveCases, StoresTheHandWorkedOptimum) {
  const Case& c = GetParam();
  SolveNetwork n(c.hours);
  ids = {};
  c.build(n);
  auto report = n.solve();
  ASSERT_TRUE(report.ok()) << report.error();
  auto stored = n.result();
  ASSERT_TRUE(stored);
  EXPECT_NEAR(*stored->objective_value, c.objective, 1e-6 * c.objective);
  EXPECT_NEAR(report->objective, c.objective, 1e-6 * c.objective);
  EXPECT_EQ(stored->solver_name, "clp");
  EXPECT_EQ(stored->status, "optimal");
  auto core = json::Json::parse(stored->results_json)["network_statistics"]["core_summary"];
  EXPECT_NEAR(core["total_cost"].get<double>(), c.objective, 1e-6 * c.objective);
  c.check(n);
}

INSTANTIATE_TEST_SUITE_P(Networks, SolveCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt::test
