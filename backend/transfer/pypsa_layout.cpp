// Investment periods, weightings and the line and transformer conversions of
// PyPSA files.
#include "backend/transfer/pypsa_layout.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "backend/transfer/pypsa_standard_types.h"
#include "db_utils/listed_names.h"
#include "db_utils/unset_inputs.h"

namespace vt::backend {

namespace {

// Reshapes tables read from a PyPSA file into what the network database holds, and leaves notes in
// tables.notes about what was changed or dropped. prepare_for_database runs the conversions of
// weightings, line types and transformers. Converted transformers stay under the list name
// "transformers" with written_as set, and that mark later makes leave_unset_empty skip them and
// add_prepared_series convert their series. Series may arrive apart from the tables:
// with_series_read attaches them unconverted, for tables not yet prepared, and add_prepared_series
// serves tables already prepared. Cells are read through number_of and text_of, which give nothing
// for an unusable value, so the caller picks the default.
std::optional<double> number_of(const db::TableCell& cell) {
  if (const auto* d = std::get_if<double>(&cell)) return std::isnan(*d) ? std::nullopt : std::optional(*d);
  if (const auto* b = std::get_if<bool>(&cell)) return *b ? 1.0 : 0.0;
  if (const auto* s = std::get_if<std::string>(&cell)) {
    if (s->empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s->c_str(), &end);
    // The whole text has to be a number: "12.5" gives 12.5, while "12.5 MW" gives nothing.
    if (end == s->c_str() || *end != '\0' || std::isnan(v)) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

std::string text_of(const db::TableCell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  return "";
}

// A column's value of one row as a number, `otherwise` where it has none.
double number_in(const db::ComponentTable& table, std::string_view column, std::size_t row, double otherwise) {
  const db::StaticColumn* c = table.column(column);
  if (c == nullptr) return otherwise;
  return number_of(c->cells[row]).value_or(otherwise);
}

std::string text_in(const db::ComponentTable& table, std::string_view column, std::size_t row) {
  const db::StaticColumn* c = table.column(column);
  return c == nullptr ? std::string() : text_of(c->cells[row]);
}

// The first gap stands for the length of every period: snapshots at 00:00 and 00:30 give 1800 /
// 3600 = 0.5. Fewer than two snapshots have no gap and count as one hour.
double period_hours(const std::vector<db::DbTime>& snapshots) {
  if (snapshots.size() < 2) return 1.0;
  return static_cast<double>((snapshots[1] - snapshots[0]).count()) / 3600.0;
}

std::string hours_text(double hours) { return fmt::format("{} h", hours); }

void note_weightings(db::NetworkTables& tables) {
  if (tables.snapshots.empty()) return;
  const double hours = period_hours(tables.snapshots);
  // Snapshots are the outer loop, so the one difference that is reported is the earliest in time,
  // whichever weighting it belongs to.
  for (std::size_t p = 0; p < tables.snapshots.size(); ++p) {
    for (const auto& [name, values] : tables.weightings) {
      if (p >= values.size() || std::isnan(values[p])) continue;
      // The tolerance grows with the period above one hour and is fixed below it: 3e-9 for 3 h,
      // 1e-9 for 0.5 h.
      if (std::fabs(values[p] - hours) <= 1e-9 * std::max(1.0, hours)) continue;
      tables.notes.push_back(fmt::format(
          "The file's snapshot weightings were not kept: each period is weighted by its length ({}); the first that "
          "differs is {} = {} at {}",
          hours_text(hours), name, values[p], db::format_db_time(tables.snapshots[p])));
      return;
    }
  }
}

void apply_line_types(db::NetworkTables& tables) {
  db::ComponentTable* lines = tables.table("lines");
  if (lines == nullptr || lines->column("type") == nullptr) return;
  std::vector<std::string> applied, unknown;
  // Values are gathered before anything is written, so x and r columns are added only if some line
  // really takes them from a type.
  std::vector<std::pair<std::size_t, std::pair<double, double>>> values;  // row, (x, r)
  for (std::size_t row = 0; row < lines->names.size(); ++row) {
    const std::string type = text_in(*lines, "type", row);
    if (type.empty()) continue;
    const LineType* found = nullptr;
    for (const LineType& t : standard_line_types())
      if (t.name == type) found = &t;
    if (found == nullptr) {
      unknown.push_back(lines->names[row]);
      continue;
    }
    const double length = number_in(*lines, "length", row, 0.0);
    const double parallel = number_in(*lines, "num_parallel", row, 1.0);
    if (parallel <= 0) {
      unknown.push_back(lines->names[row]);
      continue;
    }
    // With 0.3 per unit of length, a length of 10 and 2 parallel circuits, x is 0.3 * 10 / 2 =
    // 1.5.
    values.push_back({row, {found->x_per_length * length / parallel, found->r_per_length * length / parallel}});
    applied.push_back(lines->names[row]);
  }
  if (!values.empty()) {
    db::StaticColumn* x = nullptr;
    db::StaticColumn* r = nullptr;
    for (const char* name : {"x", "r"})
      if (lines->column(name) == nullptr) lines->add_column(name);
    // The pointers are taken once both columns exist, since adding a column may move the ones
    // already there.
    for (db::StaticColumn& c : lines->columns) {
      if (c.attribute == "x") x = &c;
      if (c.attribute == "r") r = &c;
    }
    for (const auto& [row, xr] : values) {
      x->cells[row] = xr.first;
      r->cells[row] = xr.second;
    }
    tables.notes.push_back(fmt::format("{} lines took x and r from PyPSA's standard line types: {}", applied.size(),
                                       db::listed_names(applied)));
  }
  if (!unknown.empty())
    tables.notes.push_back(fmt::format(
        "{} lines have a type that is not among PyPSA's standard line types and kept their own x and r: {}",
        unknown.size(), db::listed_names(unknown)));
}

// The columns of a transformer that a line holds as they are.
constexpr std::string_view kCarriedTransformerColumns[] = {
    "bus0", "bus1", "s_nom_extendable", "s_nom_min", "s_nom_max", "s_max_pu", "capital_cost",
    "active", "build_year", "lifetime"};

// The series of transformers that became `lines`: s_max_pu for those that
// were converted; the others are named in a note.
void convert_transformer_series(db::NetworkTables& tables, db::ComponentTable& lines,
                                std::vector<db::SeriesTable> series) {
  std::set<std::string> dropped_series;
  // Only converted transformers are in `lines`, so this set filters out the series of those that
  // were skipped.
  const std::set<std::string> names(lines.names.begin(), lines.names.end());
  for (db::SeriesTable& transformer_series : series) {
    if (transformer_series.attribute != "s_max_pu") {
      dropped_series.insert(transformer_series.attribute);
      continue;
    }
    db::SeriesTable& s = lines.series.emplace_back();
    s.attribute = transformer_series.attribute;
    for (std::size_t i = 0; i < transformer_series.components.size(); ++i) {
      if (names.count(transformer_series.components[i]) == 0) continue;
      // Names and values are paired by position, so both are pushed together or not at all.
      s.components.push_back(std::move(transformer_series.components[i]));
      s.values.push_back(std::move(transformer_series.values[i]));
    }
  }
  if (!dropped_series.empty())
    tables.notes.push_back(fmt::format("Timeseries of transformers not kept: {}",
                                       db::listed_names({dropped_series.begin(), dropped_series.end()})));
}

// Works in two passes: the first decides row by row which transformers can become lines and
// computes their numbers, the second builds the new table from the rows in `kept`. The old table
// is moved out first and an empty one put in its slot, so the lines take over the place and list
// name of the transformers.
void convert_transformers(db::NetworkTables& tables) {
  db::ComponentTable* found = tables.table("transformers");
  if (found == nullptr || found->names.empty()) return;
  db::ComponentTable transformers = std::move(*found);
  *found = db::ComponentTable{};
  found->list_name = "transformers";
  found->written_as = "LINE";
  db::ComponentTable& lines = *found;

  const db::ComponentTable* buses = tables.table("buses");
  // A bus that is not found, or has no v_nom, counts as 1, which leaves the impedance unscaled by
  // voltage.
  auto v_nom = [&](const std::string& bus) {
    if (buses != nullptr)
      for (std::size_t i = 0; i < buses->names.size(); ++i)
        if (buses->names[i] == bus) return number_in(*buses, "v_nom", i, 1.0);
    return 1.0;
  };

  std::vector<std::size_t> kept;
  std::vector<double> x_line, r_line, s_nom_line;
  std::vector<std::string> converted, typed, unknown_type, phase_shifted, no_rating;
  for (std::size_t row = 0; row < transformers.names.size(); ++row) {
    const std::string& name = transformers.names[row];
    double x = number_in(transformers, "x", row, 0.0);
    double r = number_in(transformers, "r", row, 0.0);
    double s_nom = number_in(transformers, "s_nom", row, 0.0);
    double tap_ratio = number_in(transformers, "tap_ratio", row, 1.0);
    double phase_shift = number_in(transformers, "phase_shift", row, 0.0);
    if (const std::string type = text_in(transformers, "type", row); !type.empty()) {
      const TransformerType* t = nullptr;
      for (const TransformerType& candidate : standard_transformer_types())
        if (candidate.name == type) t = &candidate;
      if (t == nullptr) {
        unknown_type.push_back(name);
      } else {
        // As PyPSA applies a type: impedances per unit of the type's rating,
        // parallel units dividing them, the tap position moving the ratio.
        const double parallel = number_in(transformers, "num_parallel", row, 1.0);
        r = t->vscr / 100.0 / parallel;
        // vsc is the whole impedance in percent and vscr its resistive part, so x is the remaining
        // side of the right triangle: vsc 5 and vscr 3 give r = 0.03 and x = sqrt(0.0025 - 0.0009)
        // = 0.04. The max keeps the root from a negative number where vscr exceeds vsc.
        x = std::sqrt(std::max(0.0, std::pow(t->vsc / 100.0, 2) - std::pow(t->vscr / 100.0, 2))) / parallel;
        s_nom = t->s_nom;
        phase_shift = t->phase_shift;
        // Position 2 with neutral 0 and a step of 1.5 percent gives 1 + 2 * 1.5 / 100 = 1.03.
        tap_ratio = 1.0 + (number_in(transformers, "tap_position", row, 0.0) - t->tap_neutral) * t->tap_step / 100.0;
        typed.push_back(name);
      }
    }
    // Tested after the type is applied, because a type replaces the row's own phase shift and may
    // bring one itself.
    if (phase_shift != 0) {
      phase_shifted.push_back(name);
      continue;
    }
    // Written as negated comparisons so that a NaN is refused too. s_nom is a divisor below and
    // must not be zero.
    if (!(s_nom > 0) || !(tap_ratio > 0)) {
      no_rating.push_back(name);
      continue;
    }
    // x and r are per unit of the transformer's own rating; a line's are
    // ohms, per unit on 1 MVA once divided by v_nom(bus0) squared.
    const double base = std::pow(v_nom(text_in(transformers, "bus0", row)), 2);
    // For x = 0.1, s_nom = 100, a tap ratio of 1 and 380 at bus0, this gives 0.1 / 100 * 380² =
    // 144.4 ohms; divided by 380² again it is 0.001 per unit on 1 MVA.
    x_line.push_back(x / s_nom * tap_ratio * base);
    r_line.push_back(r / s_nom * tap_ratio * base);
    s_nom_line.push_back(s_nom);
    // Entry i of `kept`, x_line, r_line and s_nom_line belongs to line i of the new table, so they
    // are pushed together, after the last `continue`.
    kept.push_back(row);
    converted.push_back(name);
  }

  // The names go in before any column: the code below writes cells[i] straight after add_column,
  // so a column has to have its rows from the start.
  for (std::size_t row : kept) lines.names.push_back(transformers.names[row]);
  auto add_numbers = [&](const char* attribute, const std::vector<double>& values) {
    db::StaticColumn& c = lines.add_column(attribute);
    for (std::size_t i = 0; i < values.size(); ++i) c.cells[i] = values[i];
  };
  add_numbers("x", x_line);
  add_numbers("r", r_line);
  add_numbers("s_nom", s_nom_line);
  for (std::string_view attribute : kCarriedTransformerColumns) {
    const db::StaticColumn* source = transformers.column(attribute);
    // A column the file did not have stays absent instead of being filled with defaults.
    if (source == nullptr) continue;
    db::StaticColumn& c = lines.add_column(std::string(attribute));
    for (std::size_t i = 0; i < kept.size(); ++i) c.cells[i] = source->cells[kept[i]];
  }
  if (!converted.empty())
    tables.notes.push_back(fmt::format("{} transformers were converted into lines of the same per-unit impedance: {}",
                                       converted.size(), db::listed_names(converted)));
  if (!typed.empty())
    tables.notes.push_back(fmt::format("{} transformers took their values from PyPSA's standard transformer types: {}",
                                       typed.size(), db::listed_names(typed)));
  if (!unknown_type.empty())
    tables.notes.push_back(fmt::format(
        "{} transformers have a type that is not among PyPSA's standard transformer types and kept their own values: {}",
        unknown_type.size(), db::listed_names(unknown_type)));
  if (!phase_shifted.empty())
    tables.notes.push_back(fmt::format(
        "{} transformers were skipped: a phase shift cannot be held by a line: {}", phase_shifted.size(),
        db::listed_names(phase_shifted)));
  if (!no_rating.empty())
    tables.notes.push_back(fmt::format(
        "{} transformers were skipped: without a positive s_nom (and tap ratio) their impedance has no base: {}",
        no_rating.size(), db::listed_names(no_rating)));
  // Has to follow the filling of lines.names, by which the series are picked. Series that arrive
  // later take the same path through add_prepared_series.
  convert_transformer_series(tables, lines, std::move(transformers.series));
}

}  // namespace

Result<void> note_investment_periods(db::NetworkTables& tables, std::size_t periods) {
  const auto& s = tables.snapshots;
  // Each step is compared with the first one. Hours 0, 1, 2, 0, 1, 2 fail at the second 0, where
  // the step is -2 instead of 1. The second test catches steps that are equal but zero or
  // negative, as in 0, 0, 0.
  for (std::size_t i = 2; i < s.size(); ++i)
    if (s[i] - s[i - 1] != s[1] - s[0] || s[i] <= s[i - 1])
      return fail(fmt::format(
          "the network has {} investment periods, and their timesteps are not distinct and evenly spaced ({} follows "
          "{}), so they cannot be one time axis",
          periods, db::format_db_time(s[i]), db::format_db_time(s[i - 1])));
  // Two snapshots never enter the loop above, so their order is checked here.
  if (s.size() == 2 && s[1] <= s[0])
    return fail(fmt::format("the network has {} investment periods, and their timesteps are not distinct", periods));
  tables.notes.push_back(fmt::format(
      "The file's {} investment periods were not kept: their timesteps are the network's time axis", periods));
  return {};
}

std::vector<std::pair<std::string, std::vector<double>>> period_length_weightings(std::size_t snapshots, double hours) {
  std::vector<std::pair<std::string, std::vector<double>>> out;
  for (const char* name : {"objective", "stores", "generators"}) out.emplace_back(name, std::vector<double>(snapshots, hours));
  return out;
}

// Run this once per set of tables. A second run would take the converted lines for transformers
// and scale their x and r by v_nom² / s_nom again.
void prepare_for_database(db::NetworkTables& tables) {
  note_weightings(tables);
  apply_line_types(tables);
  convert_transformers(tables);
}

void leave_unset_empty(db::NetworkTables& tables) {
  for (db::ComponentTable& table : tables.tables) {
    const auto type = db::component_type_of_list(table.list_name);
    // The rules for unset values are looked up by list name, which does not tell what the rows are
    // once written_as is set, so converted tables are left alone.
    if (!type || table.written_as) continue;
    // The predicate also edits: it empties cells whose number means "not set", then drops the
    // column if no cell holds a value. Columns without such a rule are kept untouched, even when
    // empty.
    std::erase_if(table.columns, [&](db::StaticColumn& column) {
      if (db::unset_input(*type, column.attribute) == nullptr) return false;
      bool any = false;
      for (db::TableCell& cell : column.cells) {
        const std::optional<double> v = number_of(cell);
        if (v && db::means_not_set(*type, column.attribute, *v)) cell = std::monostate{};
        any = any || !std::holds_alternative<std::monostate>(cell);
      }
      return !any;
    });
  }
}

void add_prepared_series(db::NetworkTables& tables, std::vector<ListSeries> series) {
  // Gathered and converted in one call, so that the dropped attributes end up in a single note.
  std::vector<db::SeriesTable> of_converted_transformers;
  for (ListSeries& s : series) {
    db::ComponentTable* table = tables.table(s.list);
    if (table == nullptr) table = &tables.add_table(s.list);
    // A transformers table without the mark was not converted, and its series are attached as they
    // are.
    if (s.list == "transformers" && table->written_as) of_converted_transformers.push_back(std::move(s.series));
    else table->series.push_back(std::move(s.series));
  }
  // The table is looked up afresh, since adding a table for another list may have moved it.
  if (!of_converted_transformers.empty())
    convert_transformer_series(tables, *tables.table("transformers"), std::move(of_converted_transformers));
}

std::vector<Result<ListSeries>>& SeriesReading::read() {
  // The result is fetched on the first call only and kept in read_, so failure() and take() look
  // at the same list, and failure() may come first.
  if (!read_) read_ = reading_.get();
  return *read_;
}

// A failure is copied, not moved out: failure() still names it afterwards.
Result<std::vector<ListSeries>> SeriesReading::take() {
  // Checked before anything is moved, so one failed series fails the whole and leaves the others
  // in place.
  if (auto failed = failure()) return fail(std::move(*failed));
  std::vector<ListSeries> out;
  out.reserve(read().size());
  // Moves the contents out of read_, so only the first successful take() yields the series.
  for (Result<ListSeries>& series : read()) out.push_back(std::move(*series));
  return out;
}

std::optional<std::string> SeriesReading::failure() {
  for (const Result<ListSeries>& series : read())
    if (!series) return series.error();
  return std::nullopt;
}

// Attaches transformer series unconverted, so convert_transformers has to run afterwards, not
// before. The tables are taken by value and come back only if every series was read.
Result<db::NetworkTables> with_series_read(db::NetworkTables tables, SeriesReading& series) {
  for (ListSeries& read : TRY(series.take())) {
    db::ComponentTable* table = tables.table(read.list);
    if (table == nullptr) table = &tables.add_table(read.list);
    table->series.push_back(std::move(read.series));
  }
  return tables;
}

}  // namespace vt::backend
