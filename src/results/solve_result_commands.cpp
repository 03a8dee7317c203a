// Solve and optimisation result commands.
#include "results/solve_result_commands.h"

#include <cstdio>

#include <fmt/format.h>

#include "db_utils/network_database.h"
#include "db_utils/scenarios.h"

namespace vt::results {

namespace {

// The scenario asked for, or the network's master.
Result<std::int64_t> chosen_scenario(sqlite::Connection& db, std::int64_t network_id,
                                     std::optional<std::int64_t> scenario_id) {
  // A given identifier is used as it stands, without a query; network_id matters only when the
  // master has to be looked up.
  if (scenario_id) return *scenario_id;
  // The first prefix is for preparing the query and the other two for the stages after it, which
  // share one wording here.
  static constexpr db::StagePrefixes kPrefixes{"Failed to prepare master scenario query: ",
                                               "Failed to get master scenario: ", "Failed to get master scenario: "};
  return TRY(db::load_master_scenario_id(db, network_id).map_error(kPrefixes));
}

// Progress lines of the year listing, on standard output as the front end's
// developers read them beside the log.
template <class... A>
void progress(fmt::format_string<A...> f, A&&... args) {
  // The message is formatted first and then passed as an argument, so braces in its text are not
  // read as placeholders.
  fmt::print(stdout, "{}\n", fmt::format(f, std::forward<A>(args)...));
  // Standard output is usually block-buffered when it goes to a pipe or a file; without the flush
  // the lines could appear long after the step they report.
  std::fflush(stdout);
}

}  // namespace

// The database is opened first because the master lookup and the result query share the
// connection. A failed lookup ends the call before the result query runs, and its own prefix tells
// the two failures apart.
Result<std::optional<db::SolveResult>> get_solve_results(std::string db_path, std::int64_t network_id,
                                                         std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  const auto scenario = TRY(chosen_scenario(db, network_id, scenario_id));
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare solve results query: ", "Failed to get solve results: ", "Failed to get solve results: "};
  return TRY(db::load_solve_result(db, network_id, scenario).map_error(kPrefixes));
}

Result<std::vector<db::SolveResultByYear>> get_solve_results_by_year(std::string db_path, std::int64_t network_id,
                                                                     std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  const auto scenario = TRY(chosen_scenario(db, network_id, scenario_id));
  // Printed after the scenario is settled, so it shows the one really read: for network 3 with
  // master 7 and no scenario given, it says network_id=3, scenario_id=7.
  progress("🔍 [NATIVE] Getting year-based results for network_id={}, scenario_id={}", network_id, scenario);
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare year-based solve results query: ", "Failed to execute year-based solve results query: ",
      "Failed to collect year-based solve results: "};
  auto results = TRY(db::load_solve_results_by_year(db, network_id, scenario).map_error(kPrefixes));
  // Reached only when the query succeeded, so a failure leaves the first progress line without
  // this one. An empty list prints a count of 0 and no year lines, and is answered as a success.
  progress("✅ [NATIVE] Found {} year-based results", results.size());
  for (const auto& r : results) progress("📊 [NATIVE] Year: {}", r.year);
  return results;
}

Result<std::optional<db::SolveResultByYear>> get_solve_results_for_year(std::string db_path, std::int64_t network_id,
                                                                        std::int32_t year,
                                                                        std::optional<std::int64_t> scenario_id) {
  auto db = TRY(db::open_network_database(db_path));
  const auto scenario = TRY(chosen_scenario(db, network_id, scenario_id));
  // Built at run time because it names the year, so these prefixes cannot be constexpr as in the
  // other functions. For 2030 a read error starts with "Failed to get solve results for year 2030:
  // ". The string is declared before the prefixes made from it and so outlives them.
  const std::string read_prefix = fmt::format("Failed to get solve results for year {}: ", year);
  const db::StagePrefixes prefixes{"Failed to prepare specific year solve results query: ", read_prefix, read_prefix};
  return TRY(db::load_solve_result_for_year(db, network_id, scenario, year).map_error(prefixes));
}

// Takes no scenario and never looks up the master, so it also works for a network that has none.
Result<std::vector<db::OptimizationResult>> get_optimization_results(std::string db_path, std::int64_t network_id) {
  auto db = TRY(db::open_network_database(db_path));
  static constexpr db::StagePrefixes kPrefixes{
      "Failed to prepare optimization results query: ", "Failed to execute optimization results query: ",
      "Failed to collect optimization results: "};
  return TRY(db::load_optimization_results(db, network_id).map_error(kPrefixes));
}

void register_results_commands(CommandTable& table) {
  table.task("get_solve_results", {"dbPath", "networkId", "scenarioId"}, &get_solve_results);
  table.task("get_solve_results_by_year", {"dbPath", "networkId", "scenarioId"}, &get_solve_results_by_year);
  // The names follow the order of the function's parameters, with the year before the optional
  // scenario.
  table.task("get_solve_results_for_year", {"dbPath", "networkId", "year", "scenarioId"},
             &get_solve_results_for_year);
  table.task("get_optimization_results", {"dbPath", "networkId"}, &get_optimization_results);
}

}  // namespace vt::results
