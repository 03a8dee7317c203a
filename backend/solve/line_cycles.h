// Kirchhoff's voltage law in cycle form: around every closed loop of lines,
// the flows weighted by the lines' per-unit impedances add up to zero. The
// loops used are the fundamental cycles of the graph of lines: one for each
// line outside a spanning forest (a tree per connected sub-network), closed
// through the tree. They span every cycle of the graph, so requiring the law
// on them requires it everywhere, with fewer rows and no voltage angles.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vt::backend {

// A line of a cycle and the direction the cycle runs it: +1 from bus0 to
// bus1, -1 the other way.
struct CycleTerm {
  std::size_t line = 0;
  double direction = 1.0;
};

// The fundamental cycles of the lines between `bus_count` buses, each
// line given as its (bus0, bus1).
std::vector<std::vector<CycleTerm>> fundamental_cycles(std::size_t bus_count,
                                                       const std::vector<std::pair<std::size_t, std::size_t>>& lines);

}  // namespace vt::backend
