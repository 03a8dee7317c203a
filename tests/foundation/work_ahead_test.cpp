// Work done ahead of its use: results come in order, at most a window ahead
// of the caller, and an object dropped early stops its threads.
#include "foundation/work_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>

namespace vt {
namespace {

TEST(WorkAhead, GivesEveryResultInOrderNeverMoreThanAWindowAhead) {
  struct Case {
    std::size_t count, threads, window;
  };
  for (const Case c : {Case{0, 3, 4}, Case{1, 3, 4}, Case{100, 3, 4}, Case{100, 1, 1}, Case{7, 8, 64}}) {
    SCOPED_TRACE(testing::Message() << c.count << " pieces, " << c.threads << " threads, window " << c.window);
    std::atomic<std::size_t> furthest_started{0};
    WorkAhead<std::string> ahead(c.count, c.threads, c.window, [&](std::size_t i) {
      std::size_t seen = furthest_started.load();
      while (seen < i + 1 && !furthest_started.compare_exchange_weak(seen, i + 1)) {
      }
      return std::to_string(i * i);
    });
    for (std::size_t i = 0; i < c.count; ++i) {
      // Pieces 0 .. i-1 are taken: none at or beyond i + window has begun.
      EXPECT_LE(furthest_started.load(), i + c.window);
      EXPECT_EQ(ahead.take(i), std::to_string(i * i));
    }
  }
}

TEST(WorkAhead, DroppedBeforeItsResultsAreTakenStopsItsThreads) {
  std::atomic<std::size_t> done{0};
  {
    WorkAhead<std::size_t> ahead(10'000, 3, 8, [&](std::size_t i) {
      ++done;
      return i;
    });
    EXPECT_EQ(ahead.take(0), 0U);
    EXPECT_EQ(ahead.take(1), 1U);
  }
  // Back here only once every thread has ended: none ran past the window.
  EXPECT_LE(done.load(), 2U + 8U);
}

}  // namespace
}  // namespace vt
