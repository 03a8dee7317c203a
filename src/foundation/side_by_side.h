// Independent pieces of one piece of work run side by side: the files of a
// folder read, or the series of a table encoded, on a few threads at once,
// the calling thread among them.
//
//   std::vector<Result<Blob>> blobs(series.size(), fail("not run"));
//   run_side_by_side(series.size(), 4, [&](std::size_t i) { blobs[i] = encode(series[i]); });
//
// `work` must not throw: an exception escaping a thread would end the
// process, so a piece that may run out of memory catches that itself.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace vt {

template <class Work>
void run_side_by_side(std::size_t count, std::size_t threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  const std::size_t helpers = std::min(count, std::max<std::size_t>(threads, 1)) - (count > 0 ? 1 : 0);
  std::vector<std::thread> started;
  started.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) started.emplace_back(worker);
  worker();
  for (std::thread& t : started) t.join();
}

}  // namespace vt
