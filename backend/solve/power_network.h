// The network as the power flow model reads it: the components that take
// part (the active ones; every bus), each with the inputs the model uses. An
// input the scenario does not hold takes the default of the data model (the
// validation rules' default, see model_inputs.h), and every input that may
// vary over time is a Profile over the network's periods.
//
// What the model does not represent (unit commitment, quadratic costs,
// modular capacities, power flow quantities: kUnmodelledInputs) is listed in
// `warnings` when a component that takes part sets it to anything but its
// default, so that the solve can say which inputs it left aside.
//
// The inputs PyPSA leaves "not set" unless given (db::kUnsetInputs: a fixed
// dispatch, a fixed state of charge, ramp limits) are held as Profiles whose
// NaN periods are free: a stored series applies in each period holding a
// number, a stored single value in every period, unless it is the rule's
// default, which means "not set". A ramp limit applies whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db_utils/network_model.h"
#include "foundation/result.h"

namespace vt::backend {

// A value per period: one for all, or one each.
class Profile {
 public:
  Profile(double constant = 0.0) : constant_(constant) {}
  static Profile of(std::vector<double> values) {
    Profile p;
    p.values_ = std::move(values);
    return p;
  }
  double operator[](std::size_t t) const { return values_.empty() ? constant_ : values_[t]; }
  // The profile of f(value).
  template <class F>
  Profile map(F f) const {
    if (values_.empty()) return Profile(f(constant_));
    std::vector<double> out(values_.size());
    for (std::size_t t = 0; t < out.size(); ++t) out[t] = f(values_[t]);
    return of(std::move(out));
  }
  // Whether every period's value satisfies `test`.
  template <class Test>
  bool all(Test test) const {
    if (values_.empty()) return test(constant_);
    for (double v : values_)
      if (!test(v)) return false;
    return true;
  }

 private:
  double constant_ = 0.0;
  std::vector<double> values_;
};

// A component's capacity: fixed at `nominal`, or chosen by the solve between
// `min` and `max` at `capital_cost` per unit.
struct Capacity {
  double nominal = 0.0;
  bool extendable = false;
  double min = 0.0;
  double max = 0.0;
  double capital_cost = 0.0;
};

struct Bus {
  std::int64_t id = 0;
  std::string name;
  std::string carrier;  // the carrier's name; empty without one
  double v_nom = 1.0;
};

// Generators and unmet-load components alike.
struct Generator {
  std::int64_t id = 0;
  std::string name;
  bool unmet_load = false;
  std::size_t bus = 0;
  std::optional<std::int64_t> carrier_id;
  double sign = 1.0;
  Capacity capacity;
  Profile p_min_pu, p_max_pu, marginal_cost;
  double efficiency = 1.0;  // primary energy per unit of output, for emissions
  std::optional<Profile> ramp_limit_up, ramp_limit_down;  // per unit of capacity; none or NaN: no limit
  std::optional<double> e_sum_min, e_sum_max;             // MWh over the horizon
  std::optional<Profile> p_set;                           // fixed dispatch; NaN: free
};

struct Load {
  std::int64_t id = 0;
  std::string name;
  std::size_t bus = 0;
  double sign = -1.0;
  Profile p_set;
};

struct Line {
  std::int64_t id = 0;
  std::string name;
  std::size_t bus0 = 0, bus1 = 0;
  double x = 0.0, r = 0.0;  // Ohm
  Capacity capacity;        // s_nom
  Profile s_max_pu;
};

struct Link {
  std::int64_t id = 0;
  std::string name;
  std::size_t bus0 = 0, bus1 = 0;
  std::optional<std::int64_t> carrier_id;
  Capacity capacity;
  Profile p_min_pu, p_max_pu, efficiency, marginal_cost;
  std::optional<Profile> ramp_limit_up, ramp_limit_down;  // of p0, per unit of capacity; none or NaN: no limit
  std::optional<Profile> p_set;                           // fixed p0; NaN: free
};

struct StorageUnit {
  std::int64_t id = 0;
  std::string name;
  std::size_t bus = 0;
  std::optional<std::int64_t> carrier_id;
  double sign = 1.0;
  Capacity capacity;  // p_nom
  double max_hours = 1.0;
  Profile p_min_pu, p_max_pu, efficiency_store, efficiency_dispatch, standing_loss, inflow;
  Profile marginal_cost, marginal_cost_storage, spill_cost;
  std::optional<Profile> state_of_charge_set;  // NaN in a period: free
  bool cyclic = false;
  double state_of_charge_initial = 0.0;
  std::optional<Profile> p_set;  // fixed net power, dispatch - charge; NaN: free
};

struct Store {
  std::int64_t id = 0;
  std::string name;
  std::size_t bus = 0;
  std::optional<std::int64_t> carrier_id;
  double sign = 1.0;
  Capacity capacity;  // e_nom
  Profile e_min_pu, e_max_pu, standing_loss, marginal_cost, marginal_cost_storage;
  bool cyclic = false;
  double e_initial = 0.0;
  std::optional<Profile> p_set;  // fixed power, dispatch - charge; NaN: free
};

struct PowerNetwork {
  std::vector<double> hours;  // length of each period
  std::vector<Bus> buses;
  std::vector<Generator> generators;  // unmet load included
  std::vector<Load> loads;
  std::vector<Line> lines;
  std::vector<Link> links;
  std::vector<StorageUnit> storage_units;
  std::vector<Store> stores;
  std::vector<std::string> warnings;

  std::size_t periods() const { return hours.size(); }
};

// The network as the model sees it, for a network that passes the solve's
// checks (db::solve_refusals). Fails with a text naming the component and
// input for a timeseries that misses a period or a value that is not a number
// (except where either means "not set": state_of_charge_set, p_set and the
// ramp limits), a fixed dispatch that is infinite, a component without its
// bus, or a storage unit that cannot dispatch (efficiency_dispatch 0 or less).
Result<PowerNetwork> prepare_power_network(const db::NetworkModel& model);

}  // namespace vt::backend
