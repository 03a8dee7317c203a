// Examining a network for the assistant: counts, timeseries and problems.
#include "assistant/model_facts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "db_utils/solve_checks.h"
#include "foundation/records/component_kinds.h"

namespace vt::assistant {
namespace {

using db::ComponentValues;

// A type that component_kinds does not know is shown by its raw name, so the issue text still says
// what it is about.
std::string singular(const std::string& type) {
  const ComponentKind* kind = component_kind(type);
  return kind ? std::string(kind->singular) : type;
}

// "Generator 'Coal 1'"
std::string named(const ComponentValues& c) {
  return fmt::format("{} '{}'", singular(c.component.component_type), c.component.name);
}


// A capacity counts when stored above 0 or when the model may build it.
bool has_capacity(const ComponentValues& c, const char* nominal, const char* extendable) {
  // An extendable component passes whatever its stored value. Otherwise a missing, zero or
  // negative value counts as no capacity.
  if (c.flag(extendable).value_or(false)) return true;
  const auto value = c.number(nominal);
  return value && *value > 0;
}

// A value that is not set counts as zero, while a negative one passes.
bool is_nonzero(std::optional<double> value) { return value && *value != 0; }

// A series is aligned when it holds one value for each period of the
// network's axis and nothing else.
bool aligned(const std::vector<TimeseriesPoint>& points, std::int64_t periods) {
  // With the count equal to the number of periods, every index in range and none repeated, each
  // period must appear exactly once. For 3 periods the indices 2, 0, 1 pass, since order does not
  // matter; 0, 1, 1 fail at the repeat.
  if (static_cast<std::int64_t>(points.size()) != periods) return false;
  std::vector<bool> seen(static_cast<std::size_t>(periods), false);
  for (const auto& p : points) {
    if (p.period_index < 0 || p.period_index >= periods || seen[static_cast<std::size_t>(p.period_index)]) return false;
    seen[static_cast<std::size_t>(p.period_index)] = true;
  }
  return true;
}

// Works in two passes: the constructor indexes the components and the buses they touch, then run
// checks each one, so a bus may come before or after what connects to it. It keeps a reference and
// pointers into the model, which must outlive it. run moves the collected issues out, so an
// Examiner serves for one run.
class Examiner {
 public:
  explicit Examiner(const db::NetworkModel& model) : model_(model) {
    // If several carriers are named "DC", the last one is used; with none, no bus counts as DC.
    for (const auto& carrier : model.carriers)
      if (carrier.name == "DC") dc_carrier_ = carrier.id;
    for (const auto& c : model.components) {
      by_id_.emplace(c.component.id, &c);
      const std::string& type = c.component.component_type;
      if (type == "UNMET_LOAD") continue;  // every bus has one; it connects nothing
      // One reference is enough to make a bus connected, whether it comes from a component with
      // one bus or from either end of a branch.
      for (auto bus : {c.component.bus_id, c.component.bus0_id, c.component.bus1_id})
        if (bus) connected_.insert(*bus);
    }
  }

  ModelFacts run() {
    ModelFacts facts;
    facts.network_name = model_.network.name;
    facts.periods = static_cast<std::int64_t>(model_.periods.size());
    // A missing time becomes an empty text, which time_axis_line takes as a sign to leave that
    // part out.
    facts.time_start = model_.network.start_time.value_or("");
    facts.time_end = model_.network.end_time.value_or("");
    facts.time_resolution = model_.network.time_resolution.value_or("");
    facts.carriers = static_cast<std::int64_t>(model_.carriers.size());

    // An ordered map keyed by type and attribute, so the timeseries list comes out in the same
    // order each time.
    std::map<std::pair<std::string, std::string>, std::int64_t> series_use;
    bool demand = false, supply = false;
    for (const auto& c : model_.components) {
      const std::string& type = c.component.component_type;
      ++facts.counts[type];
      // Constraints and unmet loads are still in counts, where the answers look them up, but not
      // in the total.
      if (type != "CONSTRAINT" && type != "UNMET_LOAD") ++facts.total;
      for (const auto& [attribute, points] : c.series) {
        ++series_use[{type, attribute}];
        ++facts.series_total;
        if (!aligned(points, facts.periods))
          add(IssueKind::TimeseriesMisaligned,
              fmt::format("{} attribute `{}` holds {} values that do not match the network's {} time periods.",
                          named(c), attribute, points.size(), facts.periods));
      }
      // These two flags look only at the types present: a load without demand still sets demand,
      // and a generator without capacity still sets supply. Such components get their own issues
      // in check.
      if (type == "LOAD") demand = true;
      if (type == "GENERATOR" || type == "STORAGE_UNIT" || type == "STORE") supply = true;
      check(c);
    }
    // Must wait until the loop is over, because the last field is the final count of that type. If
    // 3 of 5 generators have a series for an attribute, the entry holds 3 and 5.
    for (const auto& [key, n] : series_use)
      facts.timeseries.push_back({key.first, key.second, n, facts.counts[key.first]});

    // The solver's own refusals are taken over as they are worded, so the assistant's verdict
    // includes what the solve checks would reject.
    for (std::string& refusal : db::solve_refusals(model_)) add(IssueKind::SolveRefused, std::move(refusal));
    // The lookup adds a zero entry when there is no bus, which count_of reads the same as a
    // missing one.
    if (facts.counts["BUS"] == 0) add(IssueKind::NoBuses, "The network has no buses.");
    if (demand && !supply)
      add(IssueKind::NoSupply,
          "The network has loads but no generator, storage unit or store: only unmet load can serve them.");

    // Errors go first, then kinds in the order of the enum; issue_list needs the grouping by kind.
    // The stable sort keeps issues of one kind in the order they were found, so the text does not
    // vary between runs.
    std::stable_sort(found_.begin(), found_.end(), [](const Issue& a, const Issue& b) {
      if (is_error(a.kind) != is_error(b.kind)) return is_error(a.kind);
      return a.kind < b.kind;
    });
    facts.issues = std::move(found_);
    return facts;
  }

 private:
  void add(IssueKind kind, std::string text) { found_.push_back({kind, std::move(text)}); }

  bool bus_is_dc(std::optional<std::int64_t> bus) const {
    // An unset bus or a network without a "DC" carrier gives false, so the line is then checked as
    // AC. This test also keeps a bus without a carrier from matching an unset dc_carrier_ below.
    if (!bus || !dc_carrier_) return false;
    auto it = by_id_.find(*bus);
    return it != by_id_.end() && it->second->component.carrier_id == dc_carrier_;
  }

  // Looks at one component by itself, first its bus connections and then the values its type
  // needs. The two parts are independent, so a line may be reported for a missing bus and for a
  // missing reactance as well.
  void check(const ComponentValues& c) {
    const auto& component = c.component;
    const std::string& type = component.component_type;
    if (connects_one_bus(type) && !component.bus_id)
      add(IssueKind::ComponentWithoutBus, fmt::format("{} is not connected to a bus.", named(c)));
    if (connects_two_buses(type)) {
      // Both ends must be known before they are compared, since the next branch dereferences them.
      if (!component.bus0_id || !component.bus1_id)
        add(IssueKind::BranchWithoutBus,
            fmt::format("{} is missing {}.", named(c),
                        !component.bus0_id && !component.bus1_id ? "both buses"
                        : !component.bus0_id                     ? "bus0"
                                                                 : "bus1"));
      else if (*component.bus0_id == *component.bus1_id)
        add(IssueKind::BranchLoop, fmt::format("{} connects a bus to itself.", named(c)));
    }

    if (type == "BUS") {
      if (!component.carrier_id) add(IssueKind::BusWithoutCarrier, fmt::format("{} has no carrier.", named(c)));
      // Uses the set filled by the constructor. Unmet loads were left out of it, so a bus with
      // nothing else on it is still reported.
      if (!connected_.contains(component.id))
        add(IssueKind::IsolatedBus, fmt::format("{} has nothing connected to it.", named(c)));
    } else if (type == "LOAD") {
      // A single value or a series is enough. Only a missing value is reported, so a demand stored
      // as 0 passes.
      if (!c.number("p_set") && !c.timeseries("p_set"))
        add(IssueKind::LoadWithoutDemand, fmt::format("{} has no demand (`p_set` is not set).", named(c)));
    } else if (type == "GENERATOR") {
      if (!has_capacity(c, "p_nom", "p_nom_extendable"))
        add(IssueKind::GeneratorWithoutCapacity,
            fmt::format("{} has no capacity (`p_nom` is 0 or not set and it is not extendable).", named(c)));
    } else if (type == "LINE") {
      // A line counts as DC only when both its buses do, and then needs `r`; every other line
      // needs `x`. One DC and one AC end, or an end that is not set, therefore leads to the
      // reactance check.
      const bool dc = bus_is_dc(component.bus0_id) && bus_is_dc(component.bus1_id);
      if (dc && !is_nonzero(c.number("r")))
        add(IssueKind::LineWithoutImpedance,
            fmt::format("{} between DC buses has no resistance (`r` is 0 or not set).", named(c)));
      if (!dc && !is_nonzero(c.number("x")))
        add(IssueKind::LineWithoutImpedance, fmt::format("{} has no reactance (`x` is 0 or not set).", named(c)));
      if (!has_capacity(c, "s_nom", "s_nom_extendable"))
        add(IssueKind::BranchWithoutCapacity,
            fmt::format("{} has no capacity (`s_nom` is 0 or not set and it is not extendable).", named(c)));
    } else if (type == "LINK") {
      if (!has_capacity(c, "p_nom", "p_nom_extendable"))
        add(IssueKind::BranchWithoutCapacity,
            fmt::format("{} has no capacity (`p_nom` is 0 or not set and it is not extendable).", named(c)));
    } else if (type == "STORAGE_UNIT") {
      if (!has_capacity(c, "p_nom", "p_nom_extendable"))
        add(IssueKind::StorageWithoutCapacity,
            fmt::format("{} has no capacity (`p_nom` is 0 or not set and it is not extendable).", named(c)));
    } else if (type == "STORE") {
      // A store's capacity is read from `e_nom`, where the storage unit above uses `p_nom`; both
      // report the same kind of issue.
      if (!has_capacity(c, "e_nom", "e_nom_extendable"))
        add(IssueKind::StorageWithoutCapacity,
            fmt::format("{} has no capacity (`e_nom` is 0 or not set and it is not extendable).", named(c)));
    }
  }

  const db::NetworkModel& model_;
  std::optional<std::int64_t> dc_carrier_;
  std::unordered_map<std::int64_t, const ComponentValues*> by_id_;
  std::set<std::int64_t> connected_;
  std::vector<Issue> found_;
};

}  // namespace

// Severity rests on the order of the enum: kinds up to and including TimeseriesMisaligned are
// errors, later ones warnings. Where a new kind is placed decides whether it blocks solving.
bool is_error(IssueKind kind) { return kind <= IssueKind::TimeseriesMisaligned; }

std::int64_t ModelFacts::blocking() const {
  return std::count_if(issues.begin(), issues.end(), [](const Issue& i) { return is_error(i.kind); });
}
// Every issue is either an error or a warning, so 5 issues with 2 errors leave 3 warnings.
std::int64_t ModelFacts::warnings() const { return static_cast<std::int64_t>(issues.size()) - blocking(); }

// The Examiner lasts only for this expression, so its pointers into the model do not outlive the
// call.
ModelFacts examine_network(const db::NetworkModel& model) { return Examiner(model).run(); }

// An unknown type is returned unchanged, so a table row still has a label.
std::string type_label_plural(const std::string& component_type) {
  const ComponentKind* kind = component_kind(component_type);
  return kind ? std::string(kind->plural) : component_type;
}

}  // namespace vt::assistant
