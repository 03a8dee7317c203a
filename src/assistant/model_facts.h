// What the assistant knows of a network, read from its database: how many
// components of each type it has, which attributes hold timeseries, and the
// problems a modeller would want to hear of before a solve. Everything here
// is worked out from the network as its master scenario reads it (the data
// layer's whole-network read), so the figures are exact and the same for
// the same file every time. What the solve itself refuses comes from the
// solve's own checks (db::solve_refusals), so a network is never called
// ready that the solve would refuse.
//
//   auto model = TRY(db::load_network_model(db, network_id, std::nullopt));
//   ModelFacts facts = examine_network(model);
//   if (facts.blocking() == 0) ... ready to solve
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db_utils/network_model.h"

namespace vt::assistant {

// The kinds of problem looked for. An error stops the model from solving (or
// from solving into anything meaningful); a warning is worth a look.
enum class IssueKind {
  SolveRefused,             // error: one of the solve's own refusals (db::solve_refusals), in its words
  NoBuses,                  // error: nothing to balance
  ComponentWithoutBus,      // error: a generator, load, storage or store on no bus
  BranchWithoutBus,         // error: a line or link missing bus0 or bus1
  BranchLoop,               // error: a line or link from a bus to itself
  LineWithoutImpedance,     // error: a line with no or zero reactance x (resistance r between DC buses)
  TimeseriesMisaligned,     // error: a series whose periods are not the network's
  BusWithoutCarrier,        // warning
  LoadWithoutDemand,        // warning: a load with no p_set at all
  GeneratorWithoutCapacity, // warning: p_nom 0 or missing, not extendable
  BranchWithoutCapacity,    // warning: a line (s_nom) or link (p_nom) of 0, not extendable
  StorageWithoutCapacity,   // warning: a storage unit (p_nom) or store (e_nom) of 0, not extendable
  IsolatedBus,              // warning: a bus nothing is connected to
  NoSupply,                 // warning: demand but no generator, storage unit or store
};

bool is_error(IssueKind kind);

struct Issue {
  IssueKind kind;
  std::string text;  // one Markdown sentence naming the component(s)
};

// Where one attribute holds timeseries: "GENERATOR" "p_max_pu" on 3 of 5.
struct TimeseriesUse {
  std::string component_type;
  std::string attribute;
  std::int64_t components = 0;  // holding a series of it
  std::int64_t of_type = 0;     // components of that type
};

struct ModelFacts {
  std::string network_name;
  std::int64_t periods = 0;
  std::string time_start, time_end, time_resolution;  // empty when not set
  std::int64_t carriers = 0;
  // Stored type ("BUS", ...) to number; every type of the network, also constraints.
  std::map<std::string, std::int64_t> counts;
  std::int64_t total = 0;  // physical components: constraints and unmet-load companions left out
  std::vector<TimeseriesUse> timeseries;  // by type, then attribute
  std::int64_t series_total = 0;
  std::vector<Issue> issues;  // errors first, then warnings; each kind in component order

  std::int64_t blocking() const;
  std::int64_t warnings() const;
};

ModelFacts examine_network(const db::NetworkModel& model);

// "Generators", "Storage Units", ... ; the type itself for one not known.
std::string type_label_plural(const std::string& component_type);

}  // namespace vt::assistant
