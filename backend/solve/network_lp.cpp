// Building the linear optimal power flow and reading its solution.
#include "backend/solve/network_lp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "backend/solve/line_cycles.h"
#include "db_utils/listed_names.h"

namespace vt::backend {

namespace {

// Turns a network into a linear program made of blocks of consecutive columns and rows, one entry
// per period, and reads a solution back through the first index of each block. The constructor
// lays down the balance rows; build then lets each component add its columns, limits and own rows,
// and its share in the balance rows of its buses. The first indices are stored in network order,
// which read_dispatch relies on. The voltage law comes after the lines because it refers to their
// flow columns. build moves the result out, so a Builder serves for one call.
class Builder {
 public:
  // The network is held by reference and must outlive the Builder; the options are copied.
  Builder(const PowerNetwork& network, const LpOptions& options) : n_(network), T_(network.periods()), options_(options) {
    m_.periods = T_;
    m_.kirchhoff = options.kirchhoff;
    reserve();
    // Balance rows first: every component adds to them. Their bounds come
    // from the loads.
    m_.balance_first = lp().add_rows(n_.buses.size() * T_, 0.0, 0.0);
    for (std::size_t b = 0; b < n_.buses.size(); ++b)
      lp().name_rows(balance(b, 0), static_cast<int>(T_), "Bus-nodal_balance", n_.buses[b].name);
    for (const Load& load : n_.loads)
      for (std::size_t t = 0; t < T_; ++t) {
        const int row = balance(load.bus, t);
        // Loads are constants, so they move to the right-hand side with their sign turned. A load
        // with sign -1 and p_set 100 raises both bounds from 0 to 100, and the injections at the
        // bus must then sum to 100. Subtracting from the bound, rather than setting it, lets
        // several loads share a bus; changing both bounds alike keeps the row an equality.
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
    // This has to come after all components are added, because each of them writes its own costs
    // into the objective. With those cleared, the optimum is the smallest total deviation from the
    // fixed values, in which each period counts alike whatever its hours.
    if (options_.elastic_fixings) {
      // Only missing a fixing costs.
      std::fill(lp().objective.begin(), lp().objective.end(), 0.0);
      for (const FixedDispatch& fixed : m_.fixed)
        for (int miss : fixed.misses) lp().objective[miss] = 1.0;
    }
    // m_ is a member, so it would be copied without the explicit move.
    return std::move(m_);
  }

 private:
  LinearProgram& lp() { return m_.lp; }
  int balance(std::size_t bus, std::size_t t) const {
    // Rows run bus by bus, with the periods inside. With 24 periods, bus 2 in period 5 is 2 * 24 +
    // 5 = 53 rows after the first. read_dispatch repeats this formula to find the prices, so the
    // two must change together.
    return m_.balance_first + static_cast<int>(bus * T_ + t);
  }
  double w(std::size_t t) const { return n_.hours[t]; }
  int periods() const { return static_cast<int>(T_); }

  // Adds factor_t times the columns from `first` to the bus's balance rows.
  template <class Factor>
  void inject(std::size_t bus, int first, Factor factor) {
    // A positive factor brings power into the bus, a negative one takes it out.
    for (std::size_t t = 0; t < T_; ++t) lp().add(balance(bus, t), first + static_cast<int>(t), factor(t));
  }
  // Constant factors must be passed as double: an int would match the template above more closely,
  // which would then try to call it as a function.
  void inject(std::size_t bus, int first, double factor) {
    inject(bus, first, [factor](std::size_t) { return factor; });
  }

  void reserve() {
    // These are estimates to save reallocation, not limits. A storage unit counts four columns per
    // period (dispatch, charge, state of charge, spill) and a store three. Capacity columns and
    // those of elastic fixings have no share of their own beyond the spare 64.
    std::size_t per_period = n_.generators.size() + n_.lines.size() + n_.links.size() + 4 * n_.storage_units.size() +
                             3 * n_.stores.size();
    if (options_.kirchhoff == KirchhoffForm::Angles) per_period += n_.buses.size();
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
  int capacity_column(const Capacity& c, const char* kind, const std::string& component) {
    // The other methods test for a negative column to tell a fixed capacity from a variable one.
    if (!c.extendable) return -1;
    // The capital cost is charged once per unit of capacity and, unlike the costs per period, is
    // not weighted by hours.
    const int column = lp().add_column(c.min, c.max, c.capital_cost);
    lp().name_columns(column, 1, kind, component, false);
    return column;
  }

  // lower_pu·capacity ≤ x_t ≤ upper_pu·capacity: as bounds for a fixed
  // capacity, as rows "{kind}-upper" and "{kind}-lower" for a variable one (a
  // lower bound of 0 stays a bound).
  void bound_by_capacity(int first, int capacity, double nominal, const Profile& lower_pu, const Profile& upper_pu,
                         std::string_view kind, const std::string& component) {
    if (capacity < 0) {
      // These bounds replace whatever the columns were created with. A nominal capacity of 200
      // with 0.3 and 0.8 per unit gives the range 60 to 160.
      for (std::size_t t = 0; t < T_; ++t) {
        const int col = first + static_cast<int>(t);
        lp().column_lower[col] = lower_pu[t] * nominal;
        lp().column_upper[col] = upper_pu[t] * nominal;
      }
      return;
    }
    const bool lower_rows = !lower_pu.all([](double v) { return v == 0.0; });
    // The variable capacity moves to the left-hand side: x - upper_pu·P ≤ 0. With 0.8 per unit and
    // P chosen as 50, x may reach 40.
    const int upper = lp().add_rows(T_, -kInfinity, 0.0);
    lp().name_rows(upper, periods(), fmt::format("{}-upper", kind), component);
    const int lower = lower_rows ? lp().add_rows(T_, 0.0, kInfinity) : -1;
    if (lower_rows) lp().name_rows(lower, periods(), fmt::format("{}-lower", kind), component);
    for (std::size_t t = 0; t < T_; ++t) {
      const int col = first + static_cast<int>(t), i = static_cast<int>(t);
      // Where lower rows exist the column must be free below, since the limit may be negative, as
      // for a line's reverse flow; a bound of 0 would cut that off.
      lp().column_lower[col] = lower_rows ? -kInfinity : 0.0;
      lp().column_upper[col] = kInfinity;
      lp().add(upper + i, col, 1.0);
      lp().add(upper + i, capacity, -upper_pu[t]);
      if (!lower_rows) continue;
      lp().add(lower + i, col, 1.0);
      lp().add(lower + i, capacity, -lower_pu[t]);
    }
  }

  // Columns over the periods named `kind`, costing w_t·cost_t.
  int period_columns(double lower, double upper, const Profile& cost, const char* kind, const std::string& component) {
    const int first = lp().add_columns(T_, lower, upper, 0.0);
    // The cost is per unit and hour, so a period of 3 hours at cost 20 puts 60 into the objective.
    // Callers that pass 0 for both bounds set the real ones afterwards; left as they are, such
    // columns would be fixed at zero.
    for (std::size_t t = 0; t < T_; ++t) lp().objective[first + static_cast<int>(t)] = w(t) * cost[t];
    lp().name_columns(first, periods(), kind, component);
    return first;
  }

  // Σ coefficient·column_t = p_set_t in each period p_set holds a number.
  void fix_dispatch(const std::optional<Profile>& p_set, std::initializer_list<std::pair<int, double>> terms,
                    const char* kind, const std::string& component) {
    if (!p_set) return;
    FixedDispatch fixed{component, {}, {}};
    for (std::size_t t = 0; t < T_; ++t) {
      const double value = (*p_set)[t];
      // NaN leaves the period free: it gets no row, so fixed.rows can be shorter than the number
      // of periods.
      if (std::isnan(value)) continue;
      const int row = lp().add_row(value, value);
      lp().name_rows(row, 1, kind, component, true, static_cast<int>(t));
      for (const auto& [first, coefficient] : terms) lp().add(row, first + static_cast<int>(t), coefficient);
      fixed.rows.push_back(row);
      if (!options_.elastic_fixings) continue;
      // Two non-negative columns take up the deviation, so the row can be met within any limits.
      // For a value of 100 where only 80 is possible, 80 - above + below = 100 gives below = 20
      // and above = 0. As build charges 1 for each, the optimum does not raise both at once, and
      // their sum is the size of the miss.
      const int above = lp().add_columns(2, 0.0, kInfinity, 0.0);
      lp().name_columns(above, 1, fmt::format("{}-above", kind), component, true, static_cast<int>(t));
      lp().name_columns(above + 1, 1, fmt::format("{}-below", kind), component, true, static_cast<int>(t));
      lp().add(row, above, -1.0);
      lp().add(row, above + 1, 1.0);
      fixed.misses.insert(fixed.misses.end(), {above, above + 1});
    }
    m_.fixed.push_back(std::move(fixed));
  }

  // direction·(x_t - x_{t-1}) ≤ limit_t·capacity, for each period after the
  // first whose limit is a number.
  void add_ramp_limits(int first, int capacity, double nominal, const std::optional<Profile>& up,
                       const std::optional<Profile>& down, std::string_view kind, const std::string& component) {
    // One loop serves both limits by turning the sign. With a down limit of 0.1 and a capacity of
    // 500, x_{t-1} - x_t ≤ 50, so after 300 the next period cannot go below 250. The limit applies
    // from one period to the next, whatever their hours.
    for (auto [limit, direction, name] : {std::tuple{&up, 1.0, "ramp_limit_up"}, {&down, -1.0, "ramp_limit_down"}}) {
      if (!*limit) continue;
      const std::string row_kind = fmt::format("{}-{}", kind, name);
      for (std::size_t t = 1; t < T_; ++t) {
        const double allowed = (**limit)[t];
        if (std::isnan(allowed)) continue;
        // With a variable capacity the right-hand side is 0 and the capacity enters the row as a
        // column instead.
        const int row = lp().add_row(-kInfinity, capacity < 0 ? allowed * nominal : 0.0);
        lp().name_rows(row, 1, row_kind, component, true, static_cast<int>(t));
        lp().add(row, first + static_cast<int>(t), direction);
        lp().add(row, first + static_cast<int>(t) - 1, -direction);
        if (capacity >= 0) lp().add(row, capacity, -allowed);
      }
    }
  }

  void add_generator(const Generator& g) {
    const int capacity = capacity_column(g.capacity, "Generator-p_nom", g.name);
    // The zero bounds are placeholders that bound_by_capacity replaces on the next line.
    const int p = period_columns(0.0, 0.0, g.marginal_cost, "Generator-p", g.name);
    bound_by_capacity(p, capacity, g.capacity.nominal, g.p_min_pu, g.p_max_pu, "Generator-ext-p", g.name);
    inject(g.bus, p, g.sign);
    add_ramp_limits(p, capacity, g.capacity.nominal, g.ramp_limit_up, g.ramp_limit_down, "Generator-p", g.name);
    // One row over all periods limits the energy, the sum of hours times power. A side without a
    // limit becomes infinite, and without either limit there is no row.
    if (g.e_sum_min || g.e_sum_max) {
      const int row = lp().add_row(g.e_sum_min.value_or(-kInfinity), g.e_sum_max.value_or(kInfinity));
      lp().name_rows(row, 1, "Generator-e_sum", g.name, false);
      for (std::size_t t = 0; t < T_; ++t) lp().add(row, p + static_cast<int>(t), w(t));
    }
    fix_dispatch(g.p_set, {{p, 1.0}}, "Generator-p_set", g.name);
    // Each generator adds one entry to both lists, extendable or not, so that position i matches
    // generator i of the network.
    m_.generator_p.push_back(p);
    m_.generator_capacity.push_back(capacity);
  }

  // stock_t - keep_t·stock_{t-1} + w_t·(out_per_unit·out_t - in_per_unit·in_t ...) = rhs_t, for the
  // rows of a storage unit or store: the first row of each period is returned.
  int stock_rows(int stock, const Profile& standing_loss, bool cyclic, double initial, const char* kind,
                 const std::string& component) {
    const int first = lp().add_rows(T_, 0.0, 0.0);
    lp().name_rows(first, periods(), kind, component);
    for (std::size_t t = 0; t < T_; ++t) {
      const int row = first + static_cast<int>(t);
      // The loss is per hour and compounds over the period: 0.01 over 3 hours keeps 0.99^3 =
      // 0.970299 of the stock.
      const double keep = std::pow(1.0 - standing_loss[t], w(t));
      lp().add(row, stock + static_cast<int>(t), 1.0);
      if (t > 0) {
        lp().add(row, stock + static_cast<int>(t) - 1, -keep);
      } else if (cyclic) {
        // A cyclic stock takes the last period as the one before the first, so it ends where it
        // started; the initial value is then ignored.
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
    const int capacity = capacity_column(s.capacity, "StorageUnit-p_nom", s.name);
    const Profile none(0.0);
    const int dispatch = period_columns(0.0, 0.0, s.marginal_cost, "StorageUnit-p_dispatch", s.name);
    bound_by_capacity(dispatch, capacity, s.capacity.nominal, none, s.p_max_pu, "StorageUnit-ext-p_dispatch", s.name);
    // Charging carries no cost of its own here: the marginal cost of a storage unit falls on
    // dispatch alone.
    const int charge = period_columns(0.0, 0.0, none, "StorageUnit-p_store", s.name);
    // charge ≤ -p_min_pu·P
    std::vector<double> store_pu(T_);
    // p_min_pu is negative when the unit may charge, while the charge column counts upwards from
    // 0. A p_min_pu of -1 with a capacity of 50 thus allows charging up to 50.
    for (std::size_t t = 0; t < T_; ++t) store_pu[t] = -s.p_min_pu[t];
    bound_by_capacity(charge, capacity, s.capacity.nominal, none, Profile::of(std::move(store_pu)),
                      "StorageUnit-ext-p_store", s.name);
    const int soc = period_columns(0.0, 0.0, s.marginal_cost_storage, "StorageUnit-state_of_charge", s.name);
    // The energy limit follows from the power capacity: 6 max_hours at a capacity of 50 hold up to
    // 300.
    bound_by_capacity(soc, capacity, s.capacity.nominal, none, Profile(s.max_hours),
                      "StorageUnit-ext-state_of_charge", s.name);
    if (s.state_of_charge_set)
      for (std::size_t t = 0; t < T_; ++t) {
        const double v = (*s.state_of_charge_set)[t];
        if (std::isnan(v)) continue;
        const int col = soc + static_cast<int>(t);
        // This must follow bound_by_capacity, which would otherwise overwrite the fixed level. For
        // an extendable unit the upper row still holds, so a level of 300 at 6 max_hours needs a
        // capacity of at least 50.
        lp().column_lower[col] = lp().column_upper[col] = v;
      }
    // Spill columns exist only if some period has inflow. Otherwise -1 is recorded, which the
    // reading side turns into zeros without cost.
    const bool spills = !s.inflow.all([](double v) { return v <= 0.0; });
    const int spill = spills ? period_columns(0.0, 0.0, s.spill_cost, "StorageUnit-spill", s.name) : -1;
    if (spills)
      for (std::size_t t = 0; t < T_; ++t) lp().column_upper[spill + static_cast<int>(t)] = std::max(0.0, s.inflow[t]);

    const int rows =
        stock_rows(soc, s.standing_loss, s.cyclic, s.state_of_charge_initial, "StorageUnit-energy_balance", s.name);
    for (std::size_t t = 0; t < T_; ++t) {
      const int row = rows + static_cast<int>(t);
      const int i = static_cast<int>(t);
      // Losses fall on both ways through the store. Over 2 hours at efficiencies of 0.9, charging
      // at 10 adds 2 * 0.9 * 10 = 18 to the stock, and dispatching 9 takes 2 / 0.9 * 9 = 20 from
      // it.
      lp().add(row, charge + i, -w(t) * s.efficiency_store[t]);
      lp().add(row, dispatch + i, w(t) / s.efficiency_dispatch[t]);
      if (spills) lp().add(row, spill + i, w(t));
      // Inflow is added to the bounds, not assigned, because stock_rows may already have put the
      // initial state of charge into the first row.
      lp().row_lower[row] += w(t) * s.inflow[t];
      lp().row_upper[row] += w(t) * s.inflow[t];
    }
    inject(s.bus, dispatch, s.sign);
    inject(s.bus, charge, -s.sign);
    // p_set fixes the net output, dispatch less charge, so a negative value asks for charging.
    fix_dispatch(s.p_set, {{dispatch, 1.0}, {charge, -1.0}}, "StorageUnit-p_set", s.name);
    m_.storage_dispatch.push_back(dispatch);
    m_.storage_charge.push_back(charge);
    m_.storage_soc.push_back(soc);
    m_.storage_spill.push_back(spill);
    m_.storage_capacity.push_back(capacity);
  }

  void add_store(const Store& s) {
    const int capacity = capacity_column(s.capacity, "Store-e_nom", s.name);
    // The marginal cost applies to p = dispatch - charge with its sign:
    // charging earns it back.
    const int dispatch = period_columns(0.0, kInfinity, s.marginal_cost, "Store-p_dispatch", s.name);
    const int charge = period_columns(0.0, kInfinity, s.marginal_cost, "Store-p_store", s.name);
    // period_columns gave both directions the same positive cost; the sign of charging is turned
    // here, after the weighting by hours.
    for (std::size_t t = 0; t < T_; ++t) lp().objective[charge + static_cast<int>(t)] *= -1.0;
    const int energy = period_columns(0.0, 0.0, s.marginal_cost_storage, "Store-e", s.name);
    // Only the energy level is tied to the capacity. Dispatch and charge have no upper bound of
    // their own and are held by the level they draw on or fill.
    bound_by_capacity(energy, capacity, s.capacity.nominal, s.e_min_pu, s.e_max_pu, "Store-ext-e", s.name);
    const int rows = stock_rows(energy, s.standing_loss, s.cyclic, s.e_initial, "Store-energy_balance", s.name);
    for (std::size_t t = 0; t < T_; ++t) {
      const int i = static_cast<int>(t);
      // No efficiencies apply: an hour of dispatch at 1 lowers the stock by exactly 1. Only the
      // standing loss costs energy.
      lp().add(rows + i, dispatch + i, w(t));
      lp().add(rows + i, charge + i, -w(t));
    }
    inject(s.bus, dispatch, s.sign);
    inject(s.bus, charge, -s.sign);
    fix_dispatch(s.p_set, {{dispatch, 1.0}, {charge, -1.0}}, "Store-p_set", s.name);
    m_.store_dispatch.push_back(dispatch);
    m_.store_charge.push_back(charge);
    m_.store_energy.push_back(energy);
    m_.store_capacity.push_back(capacity);
  }

  void add_link(const Link& l) {
    const int capacity = capacity_column(l.capacity, "Link-p_nom", l.name);
    const int p0 = period_columns(0.0, 0.0, l.marginal_cost, "Link-p", l.name);
    bound_by_capacity(p0, capacity, l.capacity.nominal, l.p_min_pu, l.p_max_pu, "Link-ext-p", l.name);
    inject(l.bus0, p0, -1.0);
    // The variable is the power taken at bus0, and the limits and costs apply to that side. With
    // an efficiency of 0.9, 100 taken from bus0 arrives as 90 at bus1.
    inject(l.bus1, p0, [&](std::size_t t) { return l.efficiency[t]; });
    add_ramp_limits(p0, capacity, l.capacity.nominal, l.ramp_limit_up, l.ramp_limit_down, "Link-p", l.name);
    fix_dispatch(l.p_set, {{p0, 1.0}}, "Link-p_set", l.name);
    m_.link_p0.push_back(p0);
    m_.link_capacity.push_back(capacity);
  }

  void add_line(const Line& l) {
    const int capacity = capacity_column(l.capacity, "Line-s_nom", l.name);
    const int flow = period_columns(0.0, 0.0, Profile(0.0), "Line-s", l.name);
    std::vector<double> negated(T_);
    // The flow is signed, positive from bus0 to bus1, so the limit has to be mirrored: a capacity
    // of 100 at 0.7 per unit allows -70 to 70. For an extendable line this nonzero lower profile
    // also brings in the lower rows.
    for (std::size_t t = 0; t < T_; ++t) negated[t] = -l.s_max_pu[t];
    bound_by_capacity(flow, capacity, l.capacity.nominal, Profile::of(std::move(negated)), l.s_max_pu, "Line-ext-s",
                      l.name);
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
      // Dividing by the square of the voltage puts lines of different voltage levels on one scale,
      // as loops through transformers or links of levels need. The carrier and voltage are those
      // of bus0. The list keeps the order of the lines, so a cycle term's line number indexes it
      // directly.
      impedance.push_back(ohm / (bus0.v_nom * bus0.v_nom));
    }
    std::vector<bool> on_loop(n_.lines.size(), false);
    // The loops are found for either form of the law: even when angles carry it, they are needed
    // for the count and for the warning on lines without impedance.
    const auto cycles = fundamental_cycles(n_.buses.size(), ends);
    for (const auto& cycle : cycles) {
      double scale = 0.0;
      for (const CycleTerm& term : cycle) {
        // Dividing a loop's row by its largest impedance keeps its coefficients within -1 and 1,
        // and changes no solution because the right-hand side is 0. Impedances of 0.0002, 0.0004
        // and 0.0004 become 0.5, 1 and 1 before the direction gives the sign.
        scale = std::max(scale, std::fabs(impedance[term.line]));
        on_loop[term.line] = true;
      }
      if (scale == 0.0) continue;  // every line of the loop without impedance: nothing to require
      ++m_.cycles;
      if (options_.kirchhoff != KirchhoffForm::Cycles) continue;
      const int first = lp().add_rows(T_, 0.0, 0.0);
      lp().name_rows(first, periods(), "Kirchhoff-Voltage-Law", fmt::format("cycle {}", m_.cycles));
      for (const CycleTerm& term : cycle)
        for (std::size_t t = 0; t < T_; ++t)
          lp().add(first + static_cast<int>(t), m_.line_flow[term.line] + static_cast<int>(t),
                   term.direction * impedance[term.line] / scale);
    }
    if (options_.kirchhoff == KirchhoffForm::Angles) add_angle_rows(ends, impedance);
    warn_loops_without_impedance(on_loop, impedance);
  }

  // impedance·flow_t = angle(bus0)_t - angle(bus1)_t on every line, the
  // angles in units of a typical impedance (the median) so that the rows'
  // coefficients stay near 1; one bus of each connected part at angle 0.
  void add_angle_rows(const std::vector<std::pair<std::size_t, std::size_t>>& ends,
                      const std::vector<double>& impedance) {
    if (n_.lines.empty()) return;
    std::vector<double> sizes;
    for (double z : impedance)
      if (z != 0.0) sizes.push_back(std::fabs(z));
    double unit = 1.0;
    if (!sizes.empty()) {
      // Only the middle element is needed, so a full sort is spared. An even count takes the upper
      // of the two middle values: 1, 2, 3, 10 gives 3. Zeros were left out above, so the unit is
      // never 0.
      std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
      unit = sizes[sizes.size() / 2];
    }
    // Angle columns for the buses that lines touch; the first bus met in
    // each connected part is the reference.
    std::vector<int> angle(n_.buses.size(), -1);
    std::vector<std::size_t> part(n_.buses.size());
    for (std::size_t b = 0; b < part.size(); ++b) part[b] = b;
    // Finds the representative of a bus's connected part, shortening the chain on the way by
    // pointing each visited bus at its grandparent.
    auto root = [&](std::size_t b) {
      while (part[b] != b) b = part[b] = part[part[b]];
      return b;
    };
    // All parts must be joined before references are chosen. Otherwise two buses that a later line
    // connects could both be held at angle 0, which would force a flow pattern the network does
    // not have.
    for (const auto& [a, b] : ends) part[root(a)] = root(b);
    std::vector<bool> reference_taken(n_.buses.size(), false);
    for (const auto& [a, b] : ends)
      for (std::size_t bus : {a, b}) {
        if (angle[bus] >= 0) continue;
        const bool reference = !reference_taken[root(bus)];
        reference_taken[root(bus)] = true;
        // Only differences of angles matter, so without a fixed reference a whole part could shift
        // by any amount without changing a flow. The reference is fixed by giving it the bounds 0
        // and 0.
        angle[bus] = lp().add_columns(T_, reference ? 0.0 : -kInfinity, reference ? 0.0 : kInfinity, 0.0);
        lp().name_columns(angle[bus], periods(), "Bus-v_ang", n_.buses[bus].name);
      }
    for (std::size_t l = 0; l < n_.lines.size(); ++l) {
      const int first = lp().add_rows(T_, 0.0, 0.0);
      lp().name_rows(first, periods(), "Kirchhoff-Voltage-Law", n_.lines[l].name);
      const auto [bus0, bus1] = ends[l];
      for (std::size_t t = 0; t < T_; ++t) {
        const int row = first + static_cast<int>(t), i = static_cast<int>(t);
        // An impedance of twice the unit and a flow of 5 give an angle difference of 10. An
        // impedance of 0 makes the two angles equal and leaves the flow to its capacity.
        lp().add(row, m_.line_flow[l] + i, impedance[l] / unit);
        if (bus0 == bus1) continue;  // a line from a bus to itself carries nothing
        lp().add(row, angle[bus0] + i, -1.0);
        lp().add(row, angle[bus1] + i, 1.0);
      }
    }
  }

  // A loop line without impedance takes no part in the voltage law: the flow
  // around its loops is then bounded by the capacities alone, as in a
  // transport model. Said once per kind, with the first few names.
  void warn_loops_without_impedance(const std::vector<bool>& on_loop, const std::vector<double>& impedance) {
    // Lines on no loop are not named: the balance at their buses already settles their flow, so a
    // missing impedance changes nothing there.
    std::vector<std::string> ac, dc;
    for (std::size_t l = 0; l < n_.lines.size(); ++l)
      if (on_loop[l] && impedance[l] == 0.0)
        (n_.buses[n_.lines[l].bus0].carrier == "DC" ? dc : ac).push_back(n_.lines[l].name);
    auto warn = [&](const std::vector<std::string>& names, std::string_view kind, std::string_view what) {
      if (names.empty()) return;
      m_.warnings.push_back(fmt::format(
          "{} {} line{} on closed loops {} no {}: Kirchhoff's voltage law gives such a line no weight, so the flow "
          "around its loops is not split as a power flow would split it: {}",
          names.size(), kind, names.size() == 1 ? "" : "s", names.size() == 1 ? "has" : "have", what,
          db::listed_names(names)));
    };
    warn(ac, "AC", "reactance (x = 0 or missing)");
    warn(dc, "DC", "resistance (r = 0 or missing)");
  }

  const PowerNetwork& n_;
  const std::size_t T_;
  const LpOptions options_;
  NetworkLp m_;
};

// The T values of the columns from `first`.
std::vector<double> series(std::span<const double> columns, int first, std::size_t periods) {
  // A block that was never created, such as the spill of a unit without inflow, reads as zeros, so
  // each series has the full number of periods.
  if (first < 0) return std::vector<double>(periods, 0.0);
  return std::vector<double>(columns.begin() + first, columns.begin() + first + static_cast<std::ptrdiff_t>(periods));
}

}  // namespace

NetworkLp build_network_lp(const PowerNetwork& network, const LpOptions& options) {
  return Builder(network, options).build();
}

std::vector<std::string> missed_fixings(const NetworkLp& elastic, std::span<const double> columns) {
  std::vector<std::string> names;
  // This needs a model built with elastic fixings; without them no misses are recorded and the
  // list is empty. Deviations up to 1e-6 pass as rounding of the solver.
  for (const FixedDispatch& fixed : elastic.fixed)
    for (int miss : fixed.misses)
      if (columns[static_cast<std::size_t>(miss)] > 1e-6) {
        names.push_back(fixed.component);
        // One missed period is enough, so a component is named once per fixing, not once per
        // period.
        break;
      }
  return names;
}

// The network must be the one the model was built from, since components are matched by position
// alone, and columns and row_duals must be the solution of that same model.
Dispatch read_dispatch(const NetworkLp& model, const PowerNetwork& network, std::span<const double> columns,
                       std::span<const double> row_duals) {
  const std::size_t T = model.periods;
  const LinearProgram& lp = model.lp;
  Dispatch d;
  d.operating_cost.assign(T, 0.0);
  // The cost of each period, from every column of it; capacities apart.
  auto cost_of = [&](int first) {
    if (first < 0) return;
    // The objective already contains the hours, so they are not applied again. In an elastic model
    // the components' costs were cleared, and this sum stays 0.
    for (std::size_t t = 0; t < T; ++t) d.operating_cost[t] += lp.objective[first + t] * columns[first + t];
  };
  // Besides giving the capacity, this adds its cost to the total, so it must be called once per
  // component. Building 40 at a cost of 500 adds 20000; a fixed capacity returns its nominal value
  // and adds nothing.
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
  // The flow of a line has no cost in the objective, so only its capacity can add to the totals.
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
    // Charging is left out because its columns cost nothing.
    for (int first : {model.storage_dispatch[i], model.storage_soc[i], model.storage_spill[i]}) cost_of(first);
  }
  for (std::size_t i = 0; i < network.stores.size(); ++i) {
    d.store_dispatch.push_back(series(columns, model.store_dispatch[i], T));
    d.store_charge.push_back(series(columns, model.store_charge[i], T));
    d.store_energy.push_back(series(columns, model.store_energy[i], T));
    d.store_capacity.push_back(capacity(model.store_capacity[i], network.stores[i].capacity.nominal));
    // Charging is counted here because it has a negative cost: over one hour at a marginal cost of
    // 5, dispatching 10 adds 50 and charging 4 takes off 20.
    for (int first : {model.store_dispatch[i], model.store_charge[i], model.store_energy[i]}) cost_of(first);
  }
  for (std::size_t b = 0; b < network.buses.size(); ++b) {
    std::vector<double> price(T);
    // The dual of a balance row is the cost of one more unit of power through the whole period, so
    // it grows with the hours. A generator at cost 20 setting the price in a period of 3 hours
    // gives a dual of 60, and dividing by 3 returns 20. The hours must not be 0.
    for (std::size_t t = 0; t < T; ++t)
      price[t] = row_duals[model.balance_first + b * T + t] / network.hours[t];
    d.marginal_price.push_back(std::move(price));
  }
  return d;
}

}  // namespace vt::backend
