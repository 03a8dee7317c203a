// Spelling out the labels of a linear program's rows and columns.
#include "backend/solve/linear_program.h"

#include <fmt/format.h>

namespace vt::backend {

namespace {

// Fills in the labels block by block, then gives those left empty a letter and their index. Each
// block must lie within `count`, as its positions are not checked; where two blocks overlap, the
// later one wins.
std::vector<std::string> names(const std::vector<NameBlock>& blocks, int count, char unnamed,
                               std::span<const std::string> period_labels) {
  std::vector<std::string> out(static_cast<std::size_t>(count));
  for (const NameBlock& block : blocks)
    for (int i = 0; i < block.count; ++i) {
      std::string& name = out[static_cast<std::size_t>(block.first + i)];
      if (!block.per_period) {
        name = fmt::format("{}[{}]", block.kind, block.component);
        continue;
      }
      // With first 40 and first_period 12, row 42 is the block's i = 2 and belongs to period 14.
      const auto period = static_cast<std::size_t>(block.first_period + i);
      // A period beyond the given labels is written as its number, so an empty list of labels
      // numbers them all.
      const std::string label = period < period_labels.size() ? period_labels[period] : std::to_string(period);
      name = block.component.empty() ? fmt::format("{}[{}]", block.kind, label)
                                     : fmt::format("{}[{},{}]", block.kind, block.component, label);
    }
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].empty()) out[i] = fmt::format("{}{}", unnamed, i);
  return out;
}

}  // namespace

std::vector<std::string> row_names(const LinearProgram& lp, std::span<const std::string> period_labels) {
  return names(lp.row_blocks, lp.rows(), 'r', period_labels);
}

std::vector<std::string> column_names(const LinearProgram& lp, std::span<const std::string> period_labels) {
  return names(lp.column_blocks, lp.columns(), 'c', period_labels);
}

}  // namespace vt::backend
