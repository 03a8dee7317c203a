// Turning the network database's view of a network into the model's inputs.
#include "backend/solve/power_network.h"

#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "backend/solve/model_inputs.h"
#include "db_utils/unset_inputs.h"

namespace vt::backend {

namespace {

// Reads one component's inputs: its stored values, else the defaults.
class InputReader {
 public:
  // Maps each period_index to its position on the time axis, so the points of a series can be
  // placed whatever their order. With periods indexed 3, 4 and 5, a point for period 5 goes to
  // position 2. The reader keeps a reference to the model and copies nothing else from it, so the
  // model must outlive it.
  explicit InputReader(const db::NetworkModel& model) : model_(model) {
    for (std::size_t i = 0; i < model.periods.size(); ++i) position_.emplace(model.periods[i].period_index, i);
  }

  // Every non-static read below works on the component given here, so this comes before any of
  // them. The pointer is kept, not a copy.
  void start(const db::ComponentValues& component) { c_ = &component; }

  static double fallback(std::string_view type, std::string_view attribute) {
    return model_input_fallback(type, attribute);
  }

  // Tells a value the scenario holds from one that would come from the defaults, a difference
  // number() and profile() hide from their callers.
  bool stored(std::string_view attribute) const {
    return c_->statics.contains(attribute) || c_->series.contains(attribute);
  }

  Result<double> number(std::string_view attribute) const {
    // A series is looked for first and refused even when a single value is stored beside it, so a
    // varying input is never silently cut down to one number.
    if (c_->series.contains(attribute))
      return fail(fmt::format("{} '{}': '{}' must be a single value, not a timeseries", type(), name(), attribute));
    auto stored = c_->statics.find(attribute);
    // The default is handed back without the NaN test that stored floats go through; profile()
    // makes that test itself.
    if (stored == c_->statics.end()) return fallback(type(), attribute);
    const StaticValue& v = stored->second;
    if (v.is_float()) return TRY(finite_or_infinite(attribute, v.as_float()));
    if (v.is_integer()) return static_cast<double>(v.as_integer());
    if (v.is_boolean()) return v.as_boolean() ? 1.0 : 0.0;
    return fail(fmt::format("{} '{}': '{}' holds the text \"{}\" where a number belongs", type(), name(), attribute,
                            v.as_string()));
  }

  // Any number but 0 counts as true, so a stored boolean, integer or float serves alike.
  Result<bool> flag(std::string_view attribute) const { return TRY(number(attribute)) != 0.0; }

  // A profile over the periods. Where NaN is allowed it means "not set" in
  // that period, and so does a period the stored series has no point for;
  // elsewhere both are refused.
  Result<Profile> profile(std::string_view attribute, bool nan_allowed = false) const {
    // A stored series takes precedence over a stored single value; without a series, the single
    // value or the default holds for all periods.
    auto series = c_->series.find(attribute);
    if (series == c_->series.end()) {
      const double v = TRY(number(attribute));
      if (std::isnan(v) && !nan_allowed) return fail(not_a_number(attribute));
      return Profile(v);
    }
    // Starting from NaN makes a period without a point read as "not set". `seen` keeps such a gap
    // apart from a stored NaN, so that each gets its own error text.
    std::vector<double> values(model_.periods.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<bool> seen(values.size(), false);
    for (const TimeseriesPoint& point : series->second) {
      auto at = position_.find(point.period_index);
      if (at == position_.end()) continue;  // beyond the network's time axis
      // If two points name the same period, the later one in the series wins.
      values[at->second] = point.value;
      seen[at->second] = true;
    }
    // With periods 3, 4, 5 and points for 3 and 5 only, period 4 is left free where NaN is allowed
    // and otherwise fails by name. The gap is tested before the NaN, because an unfilled period
    // holds NaN too and would get the wrong message.
    for (std::size_t t = 0; t < values.size(); ++t) {
      if (!seen[t] && !nan_allowed)
        return fail(fmt::format("{} '{}': the timeseries '{}' has no value for period {} ({})", type(), name(),
                                attribute, model_.periods[t].period_index, model_.periods[t].formatted_time));
      if (std::isnan(values[t]) && !nan_allowed) return fail(not_a_number(attribute));
    }
    return Profile::of(std::move(values));
  }

  // The attribute names are passed in because they differ by component (p_nom, s_nom, e_nom),
  // while capital_cost is shared. The bounds are read even when the capacity is fixed, so a
  // timeseries in one of them fails either way.
  Result<Capacity> capacity(std::string_view nominal, std::string_view extendable, std::string_view min,
                            std::string_view max) const {
    Capacity c;
    c.nominal = TRY(number(nominal));
    c.extendable = TRY(flag(extendable));
    c.min = TRY(number(min));
    c.max = TRY(number(max));
    c.capital_cost = TRY(number("capital_cost"));
    return c;
  }

  // An input PyPSA leaves "not set" unless given (db::kUnsetInputs): none
  // when it is not stored, or stored as one value that means "not set"
  // (the rule's default, NaN); else its profile, NaN in the periods it
  // leaves free. Where it fixes a value, that value must be finite; an
  // infinite ramp limit limits nothing.
  enum class Kind { Fixing, RampLimit };
  Result<std::optional<Profile>> where_set(std::string_view attribute, Kind kind) const {
    if (!stored(attribute)) return std::optional<Profile>();
    // The series test has to come first: number() fails on a series, and the short circuit keeps
    // it from being called on one.
    if (!c_->series.contains(attribute) && db::means_not_set(type(), attribute, TRY(number(attribute))))
      return std::optional<Profile>();
    Profile p = TRY(profile(attribute, true));
    if (kind == Kind::RampLimit) {
      // Gives "no limit" a single form for the model to look for: limits of 0.5, infinity and NaN
      // become 0.5, NaN and NaN. A negative infinity is left as it is.
      p = p.map([](double v) { return std::isinf(v) && v > 0 ? std::numeric_limits<double>::quiet_NaN() : v; });
    } else if (!p.all([](double v) { return std::isnan(v) || std::isfinite(v); })) {
      return fail(fmt::format("{} '{}': '{}' must be a finite number where it fixes {}", type(), name(), attribute,
                              attribute == "p_set" ? "the dispatch" : "a value"));
    }
    // Has to follow the step that turns infinities into NaN, so that a ramp limit infinite in
    // every period also ends as none.
    if (p.all([](double v) { return std::isnan(v); })) return std::optional<Profile>();
    return std::optional<Profile>(std::move(p));
  }
  Result<std::optional<Profile>> fixed(std::string_view attribute) const { return where_set(attribute, Kind::Fixing); }
  Result<std::optional<Profile>> ramp_limit(std::string_view attribute) const {
    return where_set(attribute, Kind::RampLimit);
  }

  const std::string& type() const { return c_->component.component_type; }
  const std::string& name() const { return c_->component.name; }

 private:
  // Refuses NaN alone. An infinity passes, since it can stand for a missing bound, as with
  // e_sum_max.
  Result<double> finite_or_infinite(std::string_view attribute, double v) const {
    if (std::isnan(v)) return fail(not_a_number(attribute));
    return v;
  }
  std::string not_a_number(std::string_view attribute) const {
    return fmt::format("{} '{}': '{}' is not a number", type(), name(), attribute);
  }

  const db::NetworkModel& model_;
  // Not owned, and null until start() is called; the reading methods follow it without a check.
  const db::ComponentValues* c_ = nullptr;
  std::unordered_map<std::int32_t, std::size_t> position_;
};

// Serves for one build: build() moves the network out at its end. The bus pass fills bus_index_,
// the second pass looks buses up in it, and in_ points at whichever component is being read.
class NetworkBuilder {
 public:
  // The hours set PowerNetwork::periods(), while profiles read from a series are sized by
  // model.periods, so the two lists must have the same length and order.
  explicit NetworkBuilder(const db::NetworkModel& model) : model_(model), in_(model) {
    network_.hours = model.period_hours;
    for (const Carrier& carrier : model.carriers) carrier_names_.emplace(carrier.id, carrier.name);
  }

  Result<PowerNetwork> build() {
    // Buses first: the other components refer to them.
    std::vector<const db::ComponentValues*> taking_part;
    for (const auto& c : model_.components)
      if (c.component.component_type == "BUS") {
        // A bus is added without reading its "active" input, so components attached to it can
        // still find it.
        TRY(add_bus(c));
        taking_part.push_back(&c);
      }
    for (const auto& c : model_.components) {
      const std::string& type = c.component.component_type;
      // Buses were added in the first pass. Constraints are left out before any input is read, so
      // they add nothing to the warnings either.
      if (type == "BUS" || type == "CONSTRAINT") continue;
      if (type == "UNMET_LOAD" && !model_.unmet_load_active) continue;  // the network's switch is off
      in_.start(c);
      // An inactive component stops here, before its add method runs, so a missing bus or a bad
      // profile on it does not fail the build.
      if (!TRY(in_.flag("active"))) continue;
      taking_part.push_back(&c);
      if (type == "GENERATOR" || type == "UNMET_LOAD") TRY(add_generator(c));
      else if (type == "LOAD") TRY(add_load(c));
      else if (type == "LINE") TRY(add_line(c));
      else if (type == "LINK") TRY(add_link(c));
      else if (type == "STORAGE_UNIT") TRY(add_storage_unit(c));
      else if (type == "STORE") TRY(add_store(c));
    }
    network_.warnings = unmodelled_input_warnings(taking_part);
    // The move is written out because network_ is a member, which a plain return would copy.
    return std::move(network_);
  }

 private:
  Result<void> add_bus(const db::ComponentValues& c) {
    in_.start(c);
    Bus bus;
    bus.id = c.component.id;
    bus.name = c.component.name;
    if (c.component.carrier_id) {
      auto carrier = carrier_names_.find(*c.component.carrier_id);
      // A carrier id without a match leaves the name empty and does not fail.
      if (carrier != carrier_names_.end()) bus.carrier = carrier->second;
    }
    bus.v_nom = TRY(in_.number("v_nom"));
    // Written as a negation so that NaN fails as well; `v_nom <= 0` would let it through. The
    // model divides line impedances by v_nom², which rules out 0.
    if (!(bus.v_nom > 0)) return fail(fmt::format("BUS '{}': v_nom must be above 0", bus.name));
    // The size before the push is the position this bus is about to take, 0 for the first. After
    // the push it would point one too far.
    bus_index_.emplace(bus.id, network_.buses.size());
    network_.buses.push_back(std::move(bus));
    return {};
  }

  // A missing id and an id that is no bus of the network end in the same error. The text takes its
  // type and name from in_, so start() must already have been called for this component. `role` is
  // appended to it, as in " at bus0".
  Result<std::size_t> bus_of(const std::optional<std::int64_t>& bus_id, std::string_view role) const {
    if (bus_id) {
      auto it = bus_index_.find(*bus_id);
      if (it != bus_index_.end()) return it->second;
    }
    return fail(fmt::format("{} '{}' is not connected to a bus of the network{}", in_.type(), in_.name(), role));
  }

  // The fields every component attached to one bus has.
  template <class OnePort>
  Result<void> one_port(OnePort& x, const db::ComponentValues& c) {
    x.id = c.component.id;
    x.name = c.component.name;
    x.bus = TRY(bus_of(c.component.bus_id, ""));
    x.sign = TRY(in_.number("sign"));
    // Load has no carrier_id field, so for it this assignment drops out at compile time.
    if constexpr (requires { x.carrier_id; }) x.carrier_id = c.component.carrier_id;
    return {};
  }

  // The fields of a line or link, between bus0 and bus1.
  template <class Branch>
  Result<void> two_port(Branch& x, const db::ComponentValues& c) {
    x.id = c.component.id;
    x.name = c.component.name;
    x.bus0 = TRY(bus_of(c.component.bus0_id, " at bus0"));
    x.bus1 = TRY(bus_of(c.component.bus1_id, " at bus1"));
    // Link has a carrier_id and Line has none, so this compiles to nothing for lines.
    if constexpr (requires { x.carrier_id; }) x.carrier_id = c.component.carrier_id;
    return {};
  }

  Result<void> add_generator(const db::ComponentValues& c) {
    Generator g;
    TRY(one_port(g, c));
    g.unmet_load = c.component.component_type == "UNMET_LOAD";
    g.capacity = TRY(in_.capacity("p_nom", "p_nom_extendable", "p_nom_min", "p_nom_max"));
    g.p_min_pu = TRY(in_.profile("p_min_pu"));
    g.p_max_pu = TRY(in_.profile("p_max_pu"));
    g.marginal_cost = TRY(in_.profile("marginal_cost"));
    g.efficiency = TRY(in_.number("efficiency"));
    g.ramp_limit_up = TRY(in_.ramp_limit("ramp_limit_up"));
    g.ramp_limit_down = TRY(in_.ramp_limit("ramp_limit_down"));
    g.p_set = TRY(in_.fixed("p_set"));
    // Energy sums are read for real generators only, so unmet load keeps both limits empty.
    if (!g.unmet_load) {
      const double e_min = TRY(in_.number("e_sum_min")), e_max = TRY(in_.number("e_sum_max"));
      // An infinite sum limits nothing and is left as none, so the model sees a limit only where
      // there is a finite one.
      if (std::isfinite(e_min)) g.e_sum_min = e_min;
      if (std::isfinite(e_max)) g.e_sum_max = e_max;
    }
    network_.generators.push_back(std::move(g));
    return {};
  }

  Result<void> add_load(const db::ComponentValues& c) {
    Load l;
    TRY(one_port(l, c));
    // Read with profile() and not fixed(), unlike p_set elsewhere: demand cannot be left free, so
    // each period needs a number.
    l.p_set = TRY(in_.profile("p_set"));
    network_.loads.push_back(std::move(l));
    return {};
  }

  Result<void> add_line(const db::ComponentValues& c) {
    Line l;
    TRY(two_port(l, c));
    // Both impedances are kept, as the choice between x and r depends on the buses the line joins.
    l.x = TRY(in_.number("x"));
    l.r = TRY(in_.number("r"));
    l.capacity = TRY(in_.capacity("s_nom", "s_nom_extendable", "s_nom_min", "s_nom_max"));
    l.s_max_pu = TRY(in_.profile("s_max_pu"));
    network_.lines.push_back(std::move(l));
    return {};
  }

  Result<void> add_link(const db::ComponentValues& c) {
    Link l;
    TRY(two_port(l, c));
    l.capacity = TRY(in_.capacity("p_nom", "p_nom_extendable", "p_nom_min", "p_nom_max"));
    l.p_min_pu = TRY(in_.profile("p_min_pu"));
    l.p_max_pu = TRY(in_.profile("p_max_pu"));
    // May vary over time here, whereas a generator's efficiency must be a single value.
    l.efficiency = TRY(in_.profile("efficiency"));
    l.marginal_cost = TRY(in_.profile("marginal_cost"));
    l.ramp_limit_up = TRY(in_.ramp_limit("ramp_limit_up"));
    l.ramp_limit_down = TRY(in_.ramp_limit("ramp_limit_down"));
    l.p_set = TRY(in_.fixed("p_set"));
    network_.links.push_back(std::move(l));
    return {};
  }

  Result<void> add_storage_unit(const db::ComponentValues& c) {
    StorageUnit s;
    TRY(one_port(s, c));
    s.capacity = TRY(in_.capacity("p_nom", "p_nom_extendable", "p_nom_min", "p_nom_max"));
    s.max_hours = TRY(in_.number("max_hours"));
    s.p_min_pu = TRY(in_.profile("p_min_pu"));
    s.p_max_pu = TRY(in_.profile("p_max_pu"));
    s.efficiency_store = TRY(in_.profile("efficiency_store"));
    s.efficiency_dispatch = TRY(in_.profile("efficiency_dispatch"));
    s.standing_loss = TRY(in_.profile("standing_loss"));
    s.inflow = TRY(in_.profile("inflow"));
    s.marginal_cost = TRY(in_.profile("marginal_cost"));
    s.marginal_cost_storage = TRY(in_.profile("marginal_cost_storage"));
    s.spill_cost = TRY(in_.profile("spill_cost"));
    s.state_of_charge_set = TRY(in_.fixed("state_of_charge_set"));
    s.cyclic = TRY(in_.flag("cyclic_state_of_charge"));
    // Read even for a cyclic unit, so a stored value that is not a single number fails there too.
    s.state_of_charge_initial = TRY(in_.number("state_of_charge_initial"));
    // The state of charge falls by dispatch divided by this efficiency: 90 MW for one hour at 0.9
    // takes 100 MWh out. A single period at 0 would divide by zero, so each one is tested.
    if (!s.efficiency_dispatch.all([](double v) { return v > 0; }))
      return fail(fmt::format("STORAGE_UNIT '{}': efficiency_dispatch must be above 0", s.name));
    s.p_set = TRY(in_.fixed("p_set"));
    network_.storage_units.push_back(std::move(s));
    return {};
  }

  Result<void> add_store(const db::ComponentValues& c) {
    Store s;
    TRY(one_port(s, c));
    // The capacity of a store is energy, so e_min_pu and e_max_pu scale its energy level and not
    // its power.
    s.capacity = TRY(in_.capacity("e_nom", "e_nom_extendable", "e_nom_min", "e_nom_max"));
    s.e_min_pu = TRY(in_.profile("e_min_pu"));
    s.e_max_pu = TRY(in_.profile("e_max_pu"));
    s.standing_loss = TRY(in_.profile("standing_loss"));
    s.marginal_cost = TRY(in_.profile("marginal_cost"));
    s.marginal_cost_storage = TRY(in_.profile("marginal_cost_storage"));
    s.cyclic = TRY(in_.flag("e_cyclic"));
    s.e_initial = TRY(in_.number("e_initial"));
    s.p_set = TRY(in_.fixed("p_set"));
    network_.stores.push_back(std::move(s));
    return {};
  }

  const db::NetworkModel& model_;
  PowerNetwork network_;
  InputReader in_;
  // From a bus's database id to its position in network_.buses. Positions stay valid because buses
  // are only ever appended.
  std::unordered_map<std::int64_t, std::size_t> bus_index_;
  std::unordered_map<std::int64_t, std::string> carrier_names_;
};

}  // namespace

// The result owns its strings and values, so it does not depend on the model once this returns.
Result<PowerNetwork> prepare_power_network(const db::NetworkModel& model) {
  return NetworkBuilder(model).build();
}

}  // namespace vt::backend
