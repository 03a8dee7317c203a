// Markdown answers about a network.
#include "assistant/model_answers.h"

#include <vector>

#include <fmt/format.h>

#include "foundation/records/component_kinds.h"

namespace vt::assistant {
namespace {

// The physical component types in the order a modeller reads them.
const std::vector<std::string>& physical_types() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The order is that of component_kinds.
  static const std::vector<std::string> types = [] {
    std::vector<std::string> out;
    for (const ComponentKind& kind : component_kinds())
      if (kind.physical) out.emplace_back(kind.type);
    return out;
  }();
  return types;
}

// Only 1 takes the singular: "0 errors", "1 error", "2 errors".
std::string plural(std::int64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::int64_t count_of(const ModelFacts& facts, const std::string& type) {
  auto it = facts.counts.find(type);
  // A type missing from the counts is the same as a count of 0, so callers need not check for it
  // first.
  return it == facts.counts.end() ? 0 : it->second;
}

std::string time_axis_line(const ModelFacts& facts) {
  std::string line = plural(facts.periods, "time period", "time periods");
  // The range needs both ends, so one alone is not shown, while the step is added independently.
  // With 24 periods, ends A and B and step S the line reads "24 time periods from A to B (step
  // S)".
  if (!facts.time_start.empty() && !facts.time_end.empty())
    line += fmt::format(" from {} to {}", facts.time_start, facts.time_end);
  if (!facts.time_resolution.empty()) line += fmt::format(" (step {})", facts.time_resolution);
  return line;
}

// "3 Buses, 2 Generators" over the types present; "none" without any.
std::string type_breakdown(const ModelFacts& facts) {
  std::string out;
  for (const std::string& type : physical_types()) {
    const auto n = count_of(facts, type);
    if (n == 0) continue;
    if (!out.empty()) out += ", ";
    out += fmt::format("{} {}", n, type_label_plural(type));
  }
  // Only physical types are looked at, so a network that holds nothing but constraints also reads
  // "none".
  return out.empty() ? "none" : out;
}

std::string component_counts(const ModelFacts& facts) {
  // The total leaves out constraints and unmet loads, so a network with only those stops here and
  // the closing note about them is not written.
  if (facts.total == 0) return "The network has **no components** yet.\n";
  std::string out = fmt::format("The network has **{}** of {}:\n\n| Type | Count |\n|---|---:|\n",
                                plural(facts.total, "component", "components"),
                                plural(static_cast<std::int64_t>(std::count_if(
                                           physical_types().begin(), physical_types().end(),
                                           [&](const std::string& t) { return count_of(facts, t) > 0; })),
                                       "type", "types"));
  for (const std::string& type : physical_types())
    if (const auto n = count_of(facts, type); n > 0) out += fmt::format("| {} | {} |\n", type_label_plural(type), n);
  out += fmt::format("| **Total** | **{}** |\n", facts.total);
  // These two types are not part of facts.total, so they are named in a note of their own below
  // the table.
  const auto unmet = count_of(facts, "UNMET_LOAD");
  const auto constraints = count_of(facts, "CONSTRAINT");
  if (unmet > 0 || constraints > 0) {
    out += "\nNot counted above:";
    if (unmet > 0) out += fmt::format(" {} (one per bus, serving demand that cannot be met);", plural(unmet, "unmet-load component", "unmet-load components"));
    if (constraints > 0) out += fmt::format(" {};", plural(constraints, "user-defined constraint", "user-defined constraints"));
    // Each part above ends in a semicolon, and the last one becomes the full stop. The enclosing
    // condition ensures at least one part was written. With one constraint and no unmet load the
    // note ends " 1 user-defined constraint."
    out.back() = '.';
    out += '\n';
  }
  return out;
}

// The first figure counts single series, the second the pairs of type and attribute. `p_set`
// series on 3 loads and 2 generators are 5 timeseries on 2 attributes, with one table row for each
// type.
std::string timeseries_answer(const ModelFacts& facts) {
  if (facts.series_total == 0)
    return fmt::format("**No.** The network holds no timeseries: every attribute is a single value over its {}.\n",
                       plural(facts.periods, "time period", "time periods"));
  std::string out = fmt::format("**Yes.** The network holds {} on {}, over {}:\n\n"
                                "| Type | Attribute | Components with a timeseries |\n|---|---|---:|\n",
                                plural(facts.series_total, "timeseries", "timeseries"),
                                plural(static_cast<std::int64_t>(facts.timeseries.size()), "attribute", "attributes"),
                                time_axis_line(facts));
  for (const auto& use : facts.timeseries)
    out += fmt::format("| {} | `{}` | {} of {} |\n", type_label_plural(use.component_type), use.attribute,
                       use.components, use.of_type);
  return out;
}

// The issues of one severity as a list, at most kListedPerKind per kind.
std::string issue_list(const ModelFacts& facts, bool errors) {
  std::string out;
  // Both counters belong to the current run of one kind: run counts its issues so far, hidden
  // those past the limit.
  std::size_t run = 0, hidden = 0;
  const Issue* previous = nullptr;
  auto close_run = [&] {
    if (hidden > 0) out += fmt::format("- … and {} more of the same kind\n", hidden);
    run = hidden = 0;
  };
  // Relies on issues of one kind standing together, as examine_network sorts them. Were they
  // mixed, a kind would split into several runs, each with its own limit and its own "more" line.
  for (const auto& issue : facts.issues) {
    if (is_error(issue.kind) != errors) continue;
    // The kind has changed, so the previous run's hidden count must be written before the first
    // line of the new kind.
    if (previous && previous->kind != issue.kind) close_run();
    previous = &issue;
    // With a limit of 20, a kind with 23 issues gives 20 lines and then "… and 3 more of the same
    // kind".
    if (run++ < kListedPerKind)
      out += fmt::format("- {}\n", issue.text);
    else
      ++hidden;
  }
  // The last run has no later kind to close it, so its hidden count would be lost without this
  // call.
  close_run();
  return out;
}

std::string validation_answer(const ModelFacts& facts) {
  if (facts.issues.empty()) return "**No problems found.** Every check passed.\n";
  // The opening line gives both counts even when one is 0; a section follows only for a severity
  // that has issues.
  std::string out = fmt::format("Found {} and {}.\n", plural(facts.blocking(), "error", "errors"),
                                plural(facts.warnings(), "warning", "warnings"));
  if (facts.blocking() > 0) out += fmt::format("\n### Errors\n\n{}", issue_list(facts, true));
  if (facts.warnings() > 0) out += fmt::format("\n### Warnings\n\n{}", issue_list(facts, false));
  return out;
}

std::string readiness_answer(const ModelFacts& facts) {
  // Errors alone decide readiness. Warnings are still listed, but under the "ready" answer.
  if (facts.blocking() == 0) {
    std::string out = fmt::format("**Ready to solve.** {} over {}.", plural(facts.total, "component", "components"),
                                  time_axis_line(facts));
    if (facts.warnings() > 0)
      out += fmt::format(" {} may still make the results less meaningful:\n\n{}",
                         plural(facts.warnings(), "warning", "warnings"), issue_list(facts, false));
    else
      out += '\n';
    return out;
  }
  // Only the errors are listed here; warnings are left to the "validation_issues" answer.
  return fmt::format("**Not ready to solve.** {} must be fixed first:\n\n{}",
                     plural(facts.blocking(), "error", "errors"), issue_list(facts, true));
}

}  // namespace

// Uses the same helpers and the same test on blocking() as the quick answers, so the summary and
// those answers agree for the same facts.
std::string model_summary_markdown(const ModelFacts& facts) {
  return fmt::format(
      "### Network: {}\n\n"
      "- **Time axis:** {}\n"
      "- **Components:** {} ({})\n"
      "- **Carriers:** {}\n"
      "- **Timeseries:** {}\n"
      "- **Validation:** {}, {}\n"
      "- **Ready to solve:** {}\n",
      facts.network_name, time_axis_line(facts), facts.total, type_breakdown(facts), facts.carriers,
      facts.series_total == 0
          ? std::string("none")
          : fmt::format("{} on {}", plural(facts.series_total, "timeseries", "timeseries"),
                        plural(static_cast<std::int64_t>(facts.timeseries.size()), "attribute", "attributes")),
      plural(facts.blocking(), "error", "errors"), plural(facts.warnings(), "warning", "warnings"),
      facts.blocking() == 0 ? "yes" : "no");
}

// The question type is matched exactly, and an unknown one is an error rather than an empty
// answer.
Result<std::string> quick_answer_markdown(const ModelFacts& facts, std::string_view question_type) {
  if (question_type == "component_counts") return component_counts(facts);
  if (question_type == "has_timeseries") return timeseries_answer(facts);
  if (question_type == "validation_issues") return validation_answer(facts);
  if (question_type == "optimization_readiness") return readiness_answer(facts);
  return fail(fmt::format("Unknown question type: {}", question_type));
}

}  // namespace vt::assistant
