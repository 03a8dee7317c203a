// The loops of Kirchhoff's voltage law are the fundamental cycles of the
// graph of lines.
#include "backend/solve/line_cycles.h"

#include <gtest/gtest.h>

#include <map>

namespace vt::backend {
namespace {

// Every cycle closes: at each bus, what the cycle runs in equals what it
// runs out.
void expect_closed(const std::vector<CycleTerm>& cycle, const std::vector<std::pair<std::size_t, std::size_t>>& lines,
                   std::size_t buses) {
  std::vector<double> balance(buses, 0.0);
  for (const CycleTerm& term : cycle) {
    balance[lines[term.line].first] -= term.direction;
    balance[lines[term.line].second] += term.direction;
  }
  for (double b : balance) EXPECT_EQ(b, 0.0);
}

TEST(LineCycles, OneLoopForEachLineBeyondASpanningForest) {
  using Lines = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    const char* name;
    std::size_t buses;
    Lines lines;
    std::size_t cycles;  // lines - buses + connected parts
  } cases[] = {
      {"a tree", 4, {{0, 1}, {1, 2}, {1, 3}}, 0},
      {"a triangle", 3, {{0, 1}, {1, 2}, {0, 2}}, 1},
      {"lines drawn against each other", 3, {{1, 0}, {2, 1}, {0, 2}}, 1},
      {"two parallel lines", 2, {{0, 1}, {1, 0}}, 1},
      {"a square with a diagonal", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}}, 2},
      {"two separate triangles", 6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}}, 2},
      {"a line from a bus to itself", 2, {{0, 1}, {1, 1}}, 1},
      {"buses without lines", 5, {{0, 1}}, 0},
  };
  for (const auto& c : cases) {
    auto cycles = fundamental_cycles(c.buses, c.lines);
    EXPECT_EQ(cycles.size(), c.cycles) << c.name;
    for (const auto& cycle : cycles) expect_closed(cycle, c.lines, c.buses);
  }
  // The loop of a ring runs every line once, each in its own direction.
  auto ring = fundamental_cycles(4, {{0, 1}, {1, 2}, {3, 2}, {3, 0}});
  ASSERT_EQ(ring.size(), 1u);
  std::map<std::size_t, double> direction;
  for (const CycleTerm& term : ring[0]) direction[term.line] = term.direction;
  ASSERT_EQ(direction.size(), 4u);
  EXPECT_EQ(direction[0] * direction[1], 1.0);
  EXPECT_EQ(direction[1] * direction[2], -1.0) << "line 2 is drawn against the others";
}

}  // namespace
}  // namespace vt::backend
