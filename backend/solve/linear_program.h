// A linear program as the solve builds it: columns (variables) with bounds
// and objective coefficients, rows (constraints) with bounds, and the
// matrix as a list of (row, column, coefficient) entries. Minimised.
// Infinite bounds are written as +-infinity.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace vt::backend {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct LinearProgram {
  std::vector<double> column_lower, column_upper, objective;
  std::vector<double> row_lower, row_upper;
  std::vector<int> entry_row, entry_column;
  std::vector<double> entry_value;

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
};

}  // namespace vt::backend
