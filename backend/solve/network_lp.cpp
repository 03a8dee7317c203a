// Building the linear optimal power flow and reading its solution.
#include "backend/solve/network_lp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "backend/solve/line_cycles.h"

namespace vt::backend {

namespace {

class Builder {
 public:
  explicit Builder(const PowerNetwork& network) : n_(network), T_(network.periods()) {
    m_.periods = T_;
    reserve();
    // Balance rows first: every component adds to them. Their bounds come
    // from the loads.
    m_.balance_first = lp().add_rows(n_.buses.size() * T_, 0.0, 0.0);
    for (const Load& load : n_.loads)
      for (std::size_t t = 0; t < T_; ++t) {
        const int row = balance(load.bus, t);
        lp().row_lower[row] -= load.sign * load.p_set[t];
        lp().row_upper[row] -= load.sign * load.p_set[t];
      }
  }

  NetworkLp build() {
    for (const Generator& g : n_.generators) add_generator(g);
    for (const StorageUnit& s : n_.storage_units) add_storage_unit(s);
    for (const Store& s : n_.stores) add_store(s);
    for (const Link& l : n_.links) add_link(l);
    for (const Line& l : n_.lines) add_line(l);
    add_voltage_law();
    return std::move(m_);
  }

 private:
  LinearProgram& lp() { return m_.lp; }
  int balance(std::size_t bus, std::size_t t) const {
    return m_.balance_first + static_cast<int>(bus * T_ + t);
  }
  double w(std::size_t t) const { return n_.hours[t]; }

  // Adds factor_t times the columns from `first` to the bus's balance rows.
  template <class Factor>
  void inject(std::size_t bus, int first, Factor factor) {
    for (std::size_t t = 0; t < T_; ++t) lp().add(balance(bus, t), first + static_cast<int>(t), factor(t));
  }
  void inject(std::size_t bus, int first, double factor) {
    inject(bus, first, [factor](std::size_t) { return factor; });
  }

  void reserve() {
    std::size_t per_period = n_.generators.size() + n_.lines.size() + n_.links.size() + 4 * n_.storage_units.size() +
                             3 * n_.stores.size();
    lp().objective.reserve(per_period * T_ + 64);
    lp().column_lower.reserve(per_period * T_ + 64);
    lp().column_upper.reserve(per_period * T_ + 64);
    const std::size_t entries = (2 * n_.generators.size() + 8 * n_.lines.size() + 3 * n_.links.size() +
                                 8 * n_.storage_units.size() + 6 * n_.stores.size()) * T_;
    lp().entry_row.reserve(entries);
    lp().entry_column.reserve(entries);
    lp().entry_value.reserve(entries);
  }

  // The capacity variable of an extendable component, or -1 for a fixed one.
  int capacity_column(const Capacity& c) {
    return c.extendable ? lp().add_column(c.min, c.max, c.capital_cost) : -1;
  }

  // lower_pu·capacity ≤ x_t ≤ upper_pu·capacity: as bounds for a fixed
  // capacity, as rows for a variable one (a lower bound of 0 stays a bound).
  void bound_by_capacity(int first, int capacity, double nominal, const Profile& lower_pu, const Profile& upper_pu) {
    for (std::size_t t = 0; t < T_; ++t) {
      const int col = first + static_cast<int>(t);
      if (capacity < 0) {
        lp().column_lower[col] = lower_pu[t] * nominal;
        lp().column_upper[col] = upper_pu[t] * nominal;
        continue;
      }
      lp().column_lower[col] = lower_pu[t] == 0.0 ? 0.0 : -kInfinity;
      lp().column_upper[col] = kInfinity;
      const int upper = lp().add_row(-kInfinity, 0.0);
      lp().add(upper, col, 1.0);
      lp().add(upper, capacity, -upper_pu[t]);
      if (lower_pu[t] != 0.0) {
        const int lower = lp().add_row(0.0, kInfinity);
        lp().add(lower, col, 1.0);
        lp().add(lower, capacity, -lower_pu[t]);
      }
    }
  }

  // Columns over the periods costing w_t·cost_t.
  int period_columns(double lower, double upper, const Profile& cost) {
    const int first = lp().add_columns(T_, lower, upper, 0.0);
    for (std::size_t t = 0; t < T_; ++t) lp().objective[first + static_cast<int>(t)] = w(t) * cost[t];
    return first;
  }

  void add_generator(const Generator& g) {
    const int capacity = capacity_column(g.capacity);
    const int p = period_columns(0.0, 0.0, g.marginal_cost);
    bound_by_capacity(p, capacity, g.capacity.nominal, g.p_min_pu, g.p_max_pu);
    inject(g.bus, p, g.sign);
    for (auto [limit, direction] : {std::pair{&g.ramp_limit_up, 1.0}, {&g.ramp_limit_down, -1.0}}) {
      if (!*limit) continue;
      // direction·(p_t - p_{t-1}) ≤ limit_t·capacity
      for (std::size_t t = 1; t < T_; ++t) {
        const double allowed = (**limit)[t];
        if (std::isnan(allowed)) continue;
        const int row = lp().add_row(-kInfinity, capacity < 0 ? allowed * g.capacity.nominal : 0.0);
        lp().add(row, p + static_cast<int>(t), direction);
        lp().add(row, p + static_cast<int>(t) - 1, -direction);
        if (capacity >= 0) lp().add(row, capacity, -allowed);
      }
    }
    if (g.e_sum_min || g.e_sum_max) {
      const int row = lp().add_row(g.e_sum_min.value_or(-kInfinity), g.e_sum_max.value_or(kInfinity));
      for (std::size_t t = 0; t < T_; ++t) lp().add(row, p + static_cast<int>(t), w(t));
    }
    m_.generator_p.push_back(p);
    m_.generator_capacity.push_back(capacity);
  }

  // stock_t - keep_t·stock_{t-1} + w_t·(out_per_unit·out_t - in_per_unit·in_t ...) = rhs_t, for the
  // rows of a storage unit or store: the first row of each period is returned.
  int stock_rows(int stock, const Profile& standing_loss, bool cyclic, double initial) {
    const int first = lp().add_rows(T_, 0.0, 0.0);
    for (std::size_t t = 0; t < T_; ++t) {
      const int row = first + static_cast<int>(t);
      const double keep = std::pow(1.0 - standing_loss[t], w(t));
      lp().add(row, stock + static_cast<int>(t), 1.0);
      if (t > 0) {
        lp().add(row, stock + static_cast<int>(t) - 1, -keep);
      } else if (cyclic) {
        lp().add(row, stock + static_cast<int>(T_) - 1, -keep);
      } else {
        // The first period starts from the initial value as it is: the
        // standing loss runs from there on.
        lp().row_lower[row] = lp().row_upper[row] = initial;
      }
    }
    return first;
  }

  void add_storage_unit(const StorageUnit& s) {
    const int capacity = capacity_column(s.capacity);
    const Profile none(0.0);
    const int dispatch = period_columns(0.0, 0.0, s.marginal_cost);
    bound_by_capacity(dispatch, capacity, s.capacity.nominal, none, s.p_max_pu);
    const int charge = lp().add_columns(T_, 0.0, 0.0, 0.0);
    for (std::size_t t = 0; t < T_; ++t) {
      const int col = charge + static_cast<int>(t);
      if (capacity < 0) {
        lp().column_upper[col] = -s.p_min_pu[t] * s.capacity.nominal;
      } else {
        lp().column_upper[col] = kInfinity;
        const int row = lp().add_row(-kInfinity, 0.0);  // charge + p_min_pu·P ≤ 0
        lp().add(row, col, 1.0);
        lp().add(row, capacity, s.p_min_pu[t]);
      }
    }
    const int soc = period_columns(0.0, 0.0, s.marginal_cost_storage);
    bound_by_capacity(soc, capacity, s.capacity.nominal, none, Profile(s.max_hours));
    if (s.state_of_charge_set)
      for (std::size_t t = 0; t < T_; ++t) {
        const double v = (*s.state_of_charge_set)[t];
        if (std::isnan(v)) continue;
        const int col = soc + static_cast<int>(t);
        lp().column_lower[col] = lp().column_upper[col] = v;
      }
    const bool spills = !s.inflow.all([](double v) { return v <= 0.0; });
    const int spill = spills ? period_columns(0.0, 0.0, s.spill_cost) : -1;
    if (spills)
      for (std::size_t t = 0; t < T_; ++t) lp().column_upper[spill + static_cast<int>(t)] = std::max(0.0, s.inflow[t]);

    const int rows = stock_rows(soc, s.standing_loss, s.cyclic, s.state_of_charge_initial);
    for (std::size_t t = 0; t < T_; ++t) {
      const int row = rows + static_cast<int>(t);
      const int i = static_cast<int>(t);
      lp().add(row, charge + i, -w(t) * s.efficiency_store[t]);
      lp().add(row, dispatch + i, w(t) / s.efficiency_dispatch[t]);
      if (spills) lp().add(row, spill + i, w(t));
      lp().row_lower[row] += w(t) * s.inflow[t];
      lp().row_upper[row] += w(t) * s.inflow[t];
    }
    inject(s.bus, dispatch, s.sign);
    inject(s.bus, charge, -s.sign);
    m_.storage_dispatch.push_back(dispatch);
    m_.storage_charge.push_back(charge);
    m_.storage_soc.push_back(soc);
    m_.storage_spill.push_back(spill);
    m_.storage_capacity.push_back(capacity);
  }

  void add_store(const Store& s) {
    const int capacity = capacity_column(s.capacity);
    // The marginal cost applies to p = dispatch - charge with its sign:
    // charging earns it back.
    const int dispatch = period_columns(0.0, kInfinity, s.marginal_cost);
    const int charge = period_columns(0.0, kInfinity, s.marginal_cost);
    for (std::size_t t = 0; t < T_; ++t) lp().objective[charge + static_cast<int>(t)] *= -1.0;
    const int energy = period_columns(0.0, 0.0, s.marginal_cost_storage);
    bound_by_capacity(energy, capacity, s.capacity.nominal, s.e_min_pu, s.e_max_pu);
    const int rows = stock_rows(energy, s.standing_loss, s.cyclic, s.e_initial);
    for (std::size_t t = 0; t < T_; ++t) {
      const int i = static_cast<int>(t);
      lp().add(rows + i, dispatch + i, w(t));
      lp().add(rows + i, charge + i, -w(t));
    }
    inject(s.bus, dispatch, s.sign);
    inject(s.bus, charge, -s.sign);
    m_.store_dispatch.push_back(dispatch);
    m_.store_charge.push_back(charge);
    m_.store_energy.push_back(energy);
    m_.store_capacity.push_back(capacity);
  }

  void add_link(const Link& l) {
    const int capacity = capacity_column(l.capacity);
    const int p0 = period_columns(0.0, 0.0, l.marginal_cost);
    bound_by_capacity(p0, capacity, l.capacity.nominal, l.p_min_pu, l.p_max_pu);
    inject(l.bus0, p0, -1.0);
    inject(l.bus1, p0, [&](std::size_t t) { return l.efficiency[t]; });
    m_.link_p0.push_back(p0);
    m_.link_capacity.push_back(capacity);
  }

  void add_line(const Line& l) {
    const int capacity = capacity_column(l.capacity);
    const int flow = lp().add_columns(T_, 0.0, 0.0, 0.0);
    std::vector<double> negated(T_);
    for (std::size_t t = 0; t < T_; ++t) negated[t] = -l.s_max_pu[t];
    bound_by_capacity(flow, capacity, l.capacity.nominal, Profile::of(std::move(negated)), l.s_max_pu);
    inject(l.bus0, flow, -1.0);
    inject(l.bus1, flow, 1.0);
    m_.line_flow.push_back(flow);
    m_.line_capacity.push_back(capacity);
  }

  void add_voltage_law() {
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    std::vector<double> impedance;
    for (const Line& l : n_.lines) {
      ends.emplace_back(l.bus0, l.bus1);
      const Bus& bus0 = n_.buses[l.bus0];
      const double ohm = bus0.carrier == "DC" ? l.r : l.x;
      impedance.push_back(ohm / (bus0.v_nom * bus0.v_nom));
    }
    std::vector<bool> on_loop(n_.lines.size(), false);
    for (const auto& cycle : fundamental_cycles(n_.buses.size(), ends)) {
      double scale = 0.0;
      for (const CycleTerm& term : cycle) {
        scale = std::max(scale, std::fabs(impedance[term.line]));
        on_loop[term.line] = true;
      }
      if (scale == 0.0) continue;  // every line of the loop without impedance: nothing to require
      ++m_.cycles;
      const int first = lp().add_rows(T_, 0.0, 0.0);
      for (const CycleTerm& term : cycle)
        for (std::size_t t = 0; t < T_; ++t)
          lp().add(first + static_cast<int>(t), m_.line_flow[term.line] + static_cast<int>(t),
                   term.direction * impedance[term.line] / scale);
    }
    warn_loops_without_impedance(on_loop, impedance);
  }

  // A loop line without impedance takes no part in the voltage law: the flow
  // around its loops is then bounded by the capacities alone, as in a
  // transport model. Said once per kind, with the first few names.
  void warn_loops_without_impedance(const std::vector<bool>& on_loop, const std::vector<double>& impedance) {
    std::vector<std::string> ac, dc;
    for (std::size_t l = 0; l < n_.lines.size(); ++l)
      if (on_loop[l] && impedance[l] == 0.0)
        (n_.buses[n_.lines[l].bus0].carrier == "DC" ? dc : ac).push_back(n_.lines[l].name);
    auto warn = [&](const std::vector<std::string>& names, std::string_view kind, std::string_view what) {
      if (names.empty()) return;
      constexpr std::size_t kNamed = 5;
      std::string listed;
      for (std::size_t i = 0; i < std::min(names.size(), kNamed); ++i)
        listed += (i == 0 ? "'" : ", '") + names[i] + "'";
      if (names.size() > kNamed) listed += fmt::format(" and {} more", names.size() - kNamed);
      m_.warnings.push_back(fmt::format(
          "{} {} line{} on closed loops {} no {}: Kirchhoff's voltage law gives such a line no weight, so the flow "
          "around its loops is not split as a power flow would split it: {}",
          names.size(), kind, names.size() == 1 ? "" : "s", names.size() == 1 ? "has" : "have", what, listed));
    };
    warn(ac, "AC", "reactance (x = 0 or missing)");
    warn(dc, "DC", "resistance (r = 0 or missing)");
  }

  const PowerNetwork& n_;
  const std::size_t T_;
  NetworkLp m_;
};

// The T values of the columns from `first`.
std::vector<double> series(std::span<const double> columns, int first, std::size_t periods) {
  if (first < 0) return std::vector<double>(periods, 0.0);
  return std::vector<double>(columns.begin() + first, columns.begin() + first + static_cast<std::ptrdiff_t>(periods));
}

}  // namespace

NetworkLp build_network_lp(const PowerNetwork& network) { return Builder(network).build(); }

Dispatch read_dispatch(const NetworkLp& model, const PowerNetwork& network, std::span<const double> columns,
                       std::span<const double> row_duals) {
  const std::size_t T = model.periods;
  const LinearProgram& lp = model.lp;
  Dispatch d;
  d.operating_cost.assign(T, 0.0);
  // The cost of each period, from every column of it; capacities apart.
  auto cost_of = [&](int first) {
    if (first < 0) return;
    for (std::size_t t = 0; t < T; ++t) d.operating_cost[t] += lp.objective[first + t] * columns[first + t];
  };
  auto capacity = [&](int column, double nominal) {
    if (column < 0) return nominal;
    d.capital_cost += lp.objective[column] * columns[column];
    return columns[column];
  };
  for (std::size_t i = 0; i < network.generators.size(); ++i) {
    d.generator_p.push_back(series(columns, model.generator_p[i], T));
    d.generator_capacity.push_back(capacity(model.generator_capacity[i], network.generators[i].capacity.nominal));
    cost_of(model.generator_p[i]);
  }
  for (std::size_t i = 0; i < network.lines.size(); ++i) {
    d.line_flow.push_back(series(columns, model.line_flow[i], T));
    d.line_capacity.push_back(capacity(model.line_capacity[i], network.lines[i].capacity.nominal));
  }
  for (std::size_t i = 0; i < network.links.size(); ++i) {
    d.link_p0.push_back(series(columns, model.link_p0[i], T));
    d.link_capacity.push_back(capacity(model.link_capacity[i], network.links[i].capacity.nominal));
    cost_of(model.link_p0[i]);
  }
  for (std::size_t i = 0; i < network.storage_units.size(); ++i) {
    d.storage_dispatch.push_back(series(columns, model.storage_dispatch[i], T));
    d.storage_charge.push_back(series(columns, model.storage_charge[i], T));
    d.storage_soc.push_back(series(columns, model.storage_soc[i], T));
    d.storage_spill.push_back(series(columns, model.storage_spill[i], T));
    d.storage_capacity.push_back(capacity(model.storage_capacity[i], network.storage_units[i].capacity.nominal));
    for (int first : {model.storage_dispatch[i], model.storage_soc[i], model.storage_spill[i]}) cost_of(first);
  }
  for (std::size_t i = 0; i < network.stores.size(); ++i) {
    d.store_dispatch.push_back(series(columns, model.store_dispatch[i], T));
    d.store_charge.push_back(series(columns, model.store_charge[i], T));
    d.store_energy.push_back(series(columns, model.store_energy[i], T));
    d.store_capacity.push_back(capacity(model.store_capacity[i], network.stores[i].capacity.nominal));
    for (int first : {model.store_dispatch[i], model.store_charge[i], model.store_energy[i]}) cost_of(first);
  }
  for (std::size_t b = 0; b < network.buses.size(); ++b) {
    std::vector<double> price(T);
    for (std::size_t t = 0; t < T; ++t)
      price[t] = row_duals[model.balance_first + b * T + t] / network.hours[t];
    d.marginal_price.push_back(std::move(price));
  }
  return d;
}

}  // namespace vt::backend
