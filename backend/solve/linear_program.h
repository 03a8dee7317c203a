// A linear program as the solve builds it: columns (variables) with bounds
// and objective coefficients, rows (constraints) with bounds, and the
// matrix as a list of (row, column, coefficient) entries. Minimised.
// Infinite bounds are written as +-infinity.
//
// Rows and columns are labelled in blocks, as the model names them: a block
// is a run of rows or columns of one kind and one component, one per period
// ("Generator-p" of "Gas North" gives "Generator-p[Gas North,12]" for period
// 12), or a single one without a period ("Generator-p_nom[Gas North]"). The
// blocks cost a few strings per component; the names themselves are spelled
// out only when asked for (writing the model to a file).
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vt::backend {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A run of rows or columns named after one component.
struct NameBlock {
  int first = 0;
  int count = 0;
  std::string kind;       // "Bus-nodal_balance"
  std::string component;  // "London"
  bool per_period = true;  // the i-th of the block belongs to period first_period + i
  int first_period = 0;
};

struct LinearProgram {
  std::vector<double> column_lower, column_upper, objective;
  std::vector<double> row_lower, row_upper;
  std::vector<int> entry_row, entry_column;
  std::vector<double> entry_value;
  std::vector<NameBlock> row_blocks, column_blocks;

  int columns() const { return static_cast<int>(objective.size()); }
  int rows() const { return static_cast<int>(row_lower.size()); }
  std::size_t entries() const { return entry_value.size(); }

  // The first of `count` new columns with the same bounds and cost.
  int add_columns(std::size_t count, double lower, double upper, double cost) {
    const int first = columns();
    column_lower.insert(column_lower.end(), count, lower);
    column_upper.insert(column_upper.end(), count, upper);
    objective.insert(objective.end(), count, cost);
    return first;
  }
  int add_column(double lower, double upper, double cost) { return add_columns(1, lower, upper, cost); }
  int add_rows(std::size_t count, double lower, double upper) {
    const int first = rows();
    row_lower.insert(row_lower.end(), count, lower);
    row_upper.insert(row_upper.end(), count, upper);
    return first;
  }
  int add_row(double lower, double upper) { return add_rows(1, lower, upper); }
  void add(int row, int column, double value) {
    if (value == 0.0) return;
    entry_row.push_back(row);
    entry_column.push_back(column);
    entry_value.push_back(value);
  }

  // Labels rows or columns [first, first + count): one per period from
  // `first_period`, or (per_period false) without a period.
  void name_rows(int first, int count, std::string kind, std::string component, bool per_period = true,
                 int first_period = 0) {
    row_blocks.push_back({first, count, std::move(kind), std::move(component), per_period, first_period});
  }
  void name_columns(int first, int count, std::string kind, std::string component, bool per_period = true,
                    int first_period = 0) {
    column_blocks.push_back({first, count, std::move(kind), std::move(component), per_period, first_period});
  }
};

// The label of every row or column, `kind[component,period]`, the period
// written as `period_labels` gives it; one not in any block is "r12" or "c12".
std::vector<std::string> row_names(const LinearProgram& lp, std::span<const std::string> period_labels);
std::vector<std::string> column_names(const LinearProgram& lp, std::span<const std::string> period_labels);

}  // namespace vt::backend
