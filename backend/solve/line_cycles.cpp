// Fundamental cycles of the graph of lines, from a breadth-first forest.
#include "backend/solve/line_cycles.h"

#include <deque>
#include <limits>

namespace vt::backend {

std::vector<std::vector<CycleTerm>> fundamental_cycles(std::size_t bus_count,
                                                       const std::vector<std::pair<std::size_t, std::size_t>>& lines) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::vector<std::size_t>> lines_at(bus_count);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    lines_at[lines[l].first].push_back(l);
    if (lines[l].second != lines[l].first) lines_at[lines[l].second].push_back(l);
  }

  // The forest: each bus's parent line and depth.
  std::vector<std::size_t> parent_line(bus_count, kNone), depth(bus_count, kNone);
  std::vector<bool> in_tree(lines.size(), false);
  for (std::size_t root = 0; root < bus_count; ++root) {
    if (depth[root] != kNone) continue;
    depth[root] = 0;
    std::deque<std::size_t> queue{root};
    while (!queue.empty()) {
      const std::size_t bus = queue.front();
      queue.pop_front();
      for (std::size_t l : lines_at[bus]) {
        const std::size_t other = lines[l].first == bus ? lines[l].second : lines[l].first;
        if (depth[other] != kNone) continue;
        depth[other] = depth[bus] + 1;
        parent_line[other] = l;
        in_tree[l] = true;
        queue.push_back(other);
      }
    }
  }
  auto parent_of = [&](std::size_t bus) {
    const auto& [a, b] = lines[parent_line[bus]];
    return a == bus ? b : a;
  };
  // +1 when the line runs from `from` to `to` as bus0 to bus1.
  auto direction = [&](std::size_t line, std::size_t from) { return lines[line].first == from ? 1.0 : -1.0; };

  std::vector<std::vector<CycleTerm>> cycles;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (in_tree[l]) continue;
    // Out along the line from bus0 to bus1, then back through the tree:
    // up from bus1 to the meeting point, down from there to bus0.
    std::vector<CycleTerm> cycle{{l, 1.0}};
    std::size_t up = lines[l].second, down = lines[l].first;
    std::vector<CycleTerm> descent;
    while (up != down) {
      if (depth[up] >= depth[down]) {
        cycle.push_back({parent_line[up], direction(parent_line[up], up)});
        up = parent_of(up);
      } else {
        const std::size_t parent = parent_of(down);
        descent.push_back({parent_line[down], direction(parent_line[down], parent)});
        down = parent;
      }
    }
    cycle.insert(cycle.end(), descent.rbegin(), descent.rend());
    cycles.push_back(std::move(cycle));
  }
  return cycles;
}

}  // namespace vt::backend
