// Results, year results, metadata and output attributes of a solve.
#include "backend/solve/solve_report.h"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "db_utils/time_text.h"
#include "foundation/json/json.h"

namespace vt::backend {

namespace {

using json::Json;

// Used when a component has no carrier or when its carrier id is not in the model, so its capacity
// and energy still appear in the figures by carrier.
constexpr const char* kNoCarrier = "Unassigned";

// Solver noise below this is written as 0.
double clean(double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; }

// Turns one solved model into rows to store: statistics sums figures over a set of periods,
// add_values lists the attributes of the components, and outputs puts both together. It holds
// references to its inputs and pointers into the model's carriers, so all of them must outlive it.
class Report {
 public:
  Report(const db::NetworkModel& model, const PowerNetwork& network, const NetworkLp& lp, const LpSolution& solution,
         const Dispatch& dispatch, const SolveFacts& facts)
      : model_(model), n_(network), lp_(lp), solution_(solution), d_(dispatch), facts_(facts) {
    for (const Carrier& c : model.carriers) carriers_.emplace(c.id, &c);
    // The weighted length of the horizon, over which the capital cost is spread when a year takes
    // its share.
    for (std::size_t t = 0; t < n_.periods(); ++t) total_hours_ += n_.hours[t];
  }

  // Calls statistics once per calendar year and once for the whole horizon, so both kinds of
  // result have the same layout and differ in their periods and in the extra entries added here.
  db::SolveOutputs outputs() {
    db::SolveOutputs out;
    out.network_id = model_.network.id;
    out.scenario_id = model_.scenario_id;
    std::vector<std::string> warnings = n_.warnings;
    warnings.insert(warnings.end(), lp_.warnings.begin(), lp_.warnings.end());

    // Keyed by year in an ordered map, so the year rows come out in ascending order. A period
    // whose time cannot be parsed joins no year but still counts in the figures of the whole
    // horizon.
    std::map<int, std::vector<std::size_t>> years;
    for (std::size_t t = 0; t < n_.periods(); ++t)
      if (auto when = db::parse_db_time(model_.periods[t].formatted_time)) {
        // floor rounds towards the earlier day, which matters before 1970: 23:00 on 31 December
        // 1969 is one hour before the epoch and stays in 1969, where a truncating cast would move
        // it to 1 January 1970.
        const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(*when)};
        years[static_cast<int>(day.year())].push_back(t);
      }
    for (const auto& [year, periods] : years) {
      // Leaves out the year row alone: these periods remain in the totals of the horizon and in
      // the output attributes.
      if (year < 1900 || year > 2100) {
        warnings.push_back(fmt::format("No results by year for {}: the file holds years 1900 to 2100 only", year));
        continue;
      }
      Json results = statistics(periods);
      results["year"] = year;
      out.years.push_back(db::SolveYearRow{year, results.dump(), Json{{"year", year}, {"periods", periods.size()}}.dump()});
    }

    // The indices of all periods, 0 to n-1, so the horizon goes through the same code as a year.
    std::vector<std::size_t> all(n_.periods());
    for (std::size_t t = 0; t < all.size(); ++t) all[t] = t;
    Json results = statistics(all);
    // Added to the horizon's results alone; the year rows carry no solver or runtime entries.
    results["solver_info"] = {{"name", kSolverName},
                              {"version", clp_version()},
                              {"status", solution_.status_text},
                              {"method", solution_.method},
                              {"iterations", solution_.iterations},
                              {"objective_value", solution_.objective}};
    results["runtime_info"] = {{"periods", n_.periods()},
                               {"hours", total_hours_},
                               {"read_seconds", facts_.read_seconds},
                               {"build_seconds", facts_.build_seconds},
                               {"solve_seconds", solution_.seconds}};

    out.result.solver_name = kSolverName;
    out.result.solve_type = kSolveType;
    // A constant, because solve_network returns before it makes outputs unless the status is
    // Optimal.
    out.result.solve_status = "optimal";
    out.result.objective_value = solution_.objective;
    out.result.solve_time_seconds = solution_.seconds;
    out.result.results_json = results.dump();
    // Must follow the loop over the years, which can still add warnings; metadata made earlier
    // would lack them.
    out.result.metadata_json = metadata(warnings).dump();
    add_values(out.values);
    return out;
  }

 private:
  // The figures by carrier are keyed by this name and not by the id, so carriers that share a name
  // are added together.
  std::string carrier_name(const std::optional<std::int64_t>& id) const {
    if (id)
      if (auto it = carriers_.find(*id); it != carriers_.end()) return it->second->name;
    return kNoCarrier;
  }
  // A missing carrier, an unknown id and a carrier without an emission value all give 0, so such a
  // generator adds energy but no emissions.
  double co2(const std::optional<std::int64_t>& id) const {
    if (id)
      if (auto it = carriers_.find(*id); it != carriers_.end()) return it->second->co2_emissions.value_or(0.0);
    return 0.0;
  }
  // Σ w_t·values_t over the periods.
  double energy(const std::vector<double>& values, const std::vector<std::size_t>& periods) const {
    // Power times the hours its period stands for: 100 MW in a period of 3 h and 50 MW in one of 1
    // h give 350 MWh.
    double sum = 0.0;
    for (std::size_t t : periods) sum += n_.hours[t] * values[t];
    return sum;
  }

  // Energies, load, emissions and operating cost are sums over the given periods. Capacities do
  // not depend on the periods, so each year shows them in full and they must not be added up over
  // years.
  Json statistics(const std::vector<std::size_t>& periods) const {
    double hours = 0.0, operating = 0.0;
    for (std::size_t t : periods) {
      hours += n_.hours[t];
      operating += d_.operating_cost[t];
    }
    // Shared out by hours: a capital cost of 1000 over a horizon of 96 h gives a year holding 24 h
    // of it 250. For the whole horizon the ratio is 1. A horizon of zero hours gives 0 and not a
    // division by zero.
    const double capital = total_hours_ > 0 ? d_.capital_cost * hours / total_hours_ : 0.0;

    double generation = 0.0, unmet = 0.0, load = 0.0, emissions = 0.0;
    Json generation_by_carrier = Json::object(), emissions_by_carrier = Json::object();
    Json capacity_by_carrier = Json::object(), energy_capacity_by_carrier = Json::object();
    // A key not yet in the map counts as 0, so the first component of a carrier creates the entry
    // and later ones add to it.
    auto add = [](Json& map, const std::string& key, double v) { map[key] = map.value(key, 0.0) + v; };
    for (std::size_t i = 0; i < n_.generators.size(); ++i) {
      const Generator& g = n_.generators[i];
      const double e = energy(d_.generator_p[i], periods);
      // Generators that stand for unmet load are counted as such and then skipped; otherwise the
      // shortfall would appear as generation and their capacity as installed capacity.
      if (g.unmet_load) {
        unmet += e;
        continue;
      }
      const std::string carrier = carrier_name(g.carrier_id);
      generation += e;
      add(generation_by_carrier, carrier, e);
      add(capacity_by_carrier, carrier, d_.generator_capacity[i]);
      // The carrier's factor applies to the fuel burnt, not to the electricity made: 100 MWh at
      // efficiency 0.5 is 200 MWh of fuel, and at 0.2 t per MWh that is 40 t. An efficiency of 0
      // gives no emissions and avoids the division.
      const double t_co2 = g.efficiency > 0 ? e / g.efficiency * co2(g.carrier_id) : 0.0;
      emissions += t_co2;
      add(emissions_by_carrier, carrier, t_co2);
    }
    // Storage enters with its capacities alone; what it discharges is not counted as generation.
    // The energy capacity follows from the power: 50 MW with max_hours of 4 is 200 MWh.
    for (std::size_t i = 0; i < n_.storage_units.size(); ++i) {
      const std::string carrier = carrier_name(n_.storage_units[i].carrier_id);
      add(capacity_by_carrier, carrier, d_.storage_capacity[i]);
      add(energy_capacity_by_carrier, carrier, d_.storage_capacity[i] * n_.storage_units[i].max_hours);
    }
    // A store's capacity is an energy already, so it needs no hours and adds nothing to the
    // capacity in MW.
    for (std::size_t i = 0; i < n_.stores.size(); ++i)
      add(energy_capacity_by_carrier, carrier_name(n_.stores[i].carrier_id), d_.store_capacity[i]);
    // A load's sign says how it acts on its bus, so it is turned round to count consumption as
    // positive: with sign -1, 80 MW over 2 h adds 160 MWh.
    for (const Load& l : n_.loads)
      for (std::size_t t : periods) load += n_.hours[t] * -l.sign * l.p_set[t];

    Json core = {{"total_cost", operating + capital},
                 {"operating_cost", operating},
                 {"capital_cost", capital},
                 {"total_generation_mwh", generation},
                 {"total_load_mwh", load},
                 {"total_unmet_load_mwh", unmet}};
    // Unmet load is a share of the demand: 5 MWh of 200 MWh is 2.5 %. With no load, or a negative
    // sum, the share is written as 0.
    Json custom = {{"unmet_load_percentage", load > 0 ? unmet / load * 100.0 : 0.0},
                   {"total_emissions_tons_co2", emissions},
                   {"capacity_by_carrier", capacity_by_carrier},
                   {"energy_capacity_by_carrier", energy_capacity_by_carrier},
                   {"generation_by_carrier", generation_by_carrier},
                   {"emissions_by_carrier", emissions_by_carrier}};
    return Json{{"network_statistics", {{"core_summary", core}, {"custom_statistics", custom}}}};
  }

  // Takes the warnings as an argument because the list in outputs holds more than the network's
  // and the model's: it also names the years left out.
  Json metadata(const std::vector<std::string>& warnings) const {
    return Json{{"network_id", model_.network.id},
                {"scenario_id", model_.scenario_id},
                {"requested_solver", facts_.requested_solver},
                {"solver", {{"name", kSolverName}, {"version", clp_version()}}},
                {"solve_type", kSolveType},
                {"objective", "operating cost plus capital cost of extendable capacity"},
                {"periods", n_.periods()},
                {"model",
                 {{"columns", lp_.lp.columns()},
                  {"rows", lp_.lp.rows()},
                  {"nonzeros", lp_.lp.entries()},
                  {"kirchhoff_cycles", lp_.cycles},
                  {"kirchhoff_form", lp_.kirchhoff == KirchhoffForm::Angles ? "voltage angles" : "line cycles"}}},
                {"warnings", warnings}};
  }

  // ---- output attributes ----

  void series(std::vector<db::OutputValue>& out, std::int64_t id, const char* name, const std::vector<double>& v) const {
    // Values are matched to periods by position, so v must follow the order of model_.periods and
    // be no longer than it. Index and timestamp are copied from there into each point.
    db::OutputValue value;
    value.component_id = id;
    value.attribute_name = name;
    value.points.resize(v.size());
    for (std::size_t t = 0; t < v.size(); ++t) {
      value.points[t].period_index = model_.periods[t].period_index;
      value.points[t].timestamp = model_.periods[t].timestamp;
      value.points[t].value = clean(v[t]);
    }
    out.push_back(std::move(value));
  }
  // For values that hold for the whole horizon, such as a capacity: static_value is set and the
  // points stay empty.
  static void number(std::vector<db::OutputValue>& out, std::int64_t id, const char* name, double v) {
    db::OutputValue value;
    value.component_id = id;
    value.attribute_name = name;
    value.static_value = clean(v);
    out.push_back(std::move(value));
  }
  template <class F>
  std::vector<double> per_period(F f) const {
    std::vector<double> v(n_.periods());
    for (std::size_t t = 0; t < v.size(); ++t) v[t] = f(t);
    return v;
  }

  // Writes the components first and adds up on the way what they feed into their buses. The buses
  // come last because their p is complete only after the links.
  void add_values(std::vector<db::OutputValue>& out) const {
    std::vector<std::vector<double>> bus_p(n_.buses.size(), std::vector<double>(n_.periods(), 0.0));
    // Adds a component's series to its bus with the given sign, so a positive product is power fed
    // into the bus.
    auto inject = [&](std::size_t bus, double sign, const std::vector<double>& p) {
      for (std::size_t t = 0; t < p.size(); ++t) bus_p[bus][t] += sign * p[t];
    };
    // Generators for unmet load are not skipped here as they are in statistics: they get their
    // attributes and count in the bus balance like the others.
    for (std::size_t i = 0; i < n_.generators.size(); ++i) {
      const Generator& g = n_.generators[i];
      series(out, g.id, "p", d_.generator_p[i]);
      number(out, g.id, "p_nom_opt", d_.generator_capacity[i]);
      inject(g.bus, g.sign, d_.generator_p[i]);
    }
    for (const Load& l : n_.loads) {
      const auto p = per_period([&](std::size_t t) { return l.p_set[t]; });
      series(out, l.id, "p", p);
      inject(l.bus, l.sign, p);
    }
    // The net power is positive when the unit discharges: a dispatch of 10 and a charge of 3 give
    // p = 7. This net series is also what the bus receives.
    for (std::size_t i = 0; i < n_.storage_units.size(); ++i) {
      const StorageUnit& s = n_.storage_units[i];
      const auto p = per_period([&](std::size_t t) { return d_.storage_dispatch[i][t] - d_.storage_charge[i][t]; });
      series(out, s.id, "p", p);
      series(out, s.id, "p_dispatch", d_.storage_dispatch[i]);
      series(out, s.id, "p_store", d_.storage_charge[i]);
      series(out, s.id, "state_of_charge", d_.storage_soc[i]);
      // A negative entry marks a unit without spill in the model; it gets no spill attribute,
      // rather than a series of zeros.
      if (lp_.storage_spill[i] >= 0) series(out, s.id, "spill", d_.storage_spill[i]);
      number(out, s.id, "p_nom_opt", d_.storage_capacity[i]);
      inject(s.bus, s.sign, p);
    }
    for (std::size_t i = 0; i < n_.stores.size(); ++i) {
      const Store& s = n_.stores[i];
      const auto p = per_period([&](std::size_t t) { return d_.store_dispatch[i][t] - d_.store_charge[i][t]; });
      series(out, s.id, "p", p);
      series(out, s.id, "e", d_.store_energy[i]);
      number(out, s.id, "e_nom_opt", d_.store_capacity[i]);
      inject(s.bus, s.sign, p);
    }
    for (std::size_t i = 0; i < n_.lines.size(); ++i) {
      const Line& l = n_.lines[i];
      series(out, l.id, "p0", d_.line_flow[i]);
      // The flow arrives at the far end undiminished, so p1 is exactly -p0: the lines carry no
      // losses here.
      series(out, l.id, "p1", per_period([&](std::size_t t) { return -d_.line_flow[i][t]; }));
      number(out, l.id, "s_nom_opt", d_.line_capacity[i]);
    }
    // A bus's p is what its one-port components and links inject, as PyPSA
    // counts it: -p0 at bus0 and -p1 at bus1 of each link. Lines are not
    // part of it: p is what the lines carry away.
    for (std::size_t i = 0; i < n_.links.size(); ++i) {
      const Link& l = n_.links[i];
      // With an efficiency of 0.9, a p0 of 100 gives p1 = -90. The two calls of inject below then
      // take 100 from bus0 and give 90 to bus1; the missing 10 is the link's loss.
      const auto p1 = per_period([&](std::size_t t) { return -l.efficiency[t] * d_.link_p0[i][t]; });
      series(out, l.id, "p0", d_.link_p0[i]);
      series(out, l.id, "p1", p1);
      number(out, l.id, "p_nom_opt", d_.link_capacity[i]);
      inject(l.bus0, -1.0, d_.link_p0[i]);
      inject(l.bus1, -1.0, p1);
    }
    for (std::size_t b = 0; b < n_.buses.size(); ++b) {
      series(out, n_.buses[b].id, "p", bus_p[b]);
      series(out, n_.buses[b].id, "marginal_price", d_.marginal_price[b]);
    }
  }

  // References and not copies: the series can be large, and the report reads them without changing
  // them.
  const db::NetworkModel& model_;
  const PowerNetwork& n_;
  const NetworkLp& lp_;
  const LpSolution& solution_;
  const Dispatch& d_;
  const SolveFacts& facts_;
  std::unordered_map<std::int64_t, const Carrier*> carriers_;
  double total_hours_ = 0.0;
};

}  // namespace

// The Report lives for this one expression, so its references cannot outlast the arguments; what
// it returns is a value of its own.
db::SolveOutputs make_solve_outputs(const db::NetworkModel& model, const PowerNetwork& network, const NetworkLp& lp,
                                    const LpSolution& solution, const Dispatch& dispatch, const SolveFacts& facts) {
  return Report(model, network, lp, solution, dispatch, facts).outputs();
}

}  // namespace vt::backend
