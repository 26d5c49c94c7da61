// Planted task graphs shared by the benchmarks: on P operators, tasks of
// durations 1 to 10 tile [0, L] on every operator, so that a schedule of
// latency L exists when transfers cost nothing; a task reads one to three
// tasks that end before it starts (among the 3P latest ones, on any
// operator). The same n and P give the same graph.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Planted {

struct task {
  double start = 0.0, end = 0.0;
  std::int64_t duration = 0;
  std::vector<std::size_t> reads;  // tasks read, by index, one per input
};

struct tiling {
  std::vector<task> tasks;  // by start time
  double length = 0.0;      // L
};

// About n tasks on P operators.
inline tiling tile(std::int64_t n, std::int64_t operators) {
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(n * 131 + operators);
  const auto next = [&seed](std::uint64_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed % bound;
  };
  tiling t;
  // Durations average 5.5: L so that P operators hold about n tasks.
  t.length = static_cast<double>(n / operators * 11 / 2);
  std::vector<task>& tasks = t.tasks;
  for (std::int64_t p = 0; p < operators; ++p) {
    double at = 0.0;
    while (at < t.length) {
      std::int64_t d = 1 + static_cast<std::int64_t>(next(10));
      if (at + static_cast<double>(d) > t.length) d = static_cast<std::int64_t>(t.length - at);
      tasks.push_back({at, at + static_cast<double>(d), d, {}});
      at += static_cast<double>(d);
    }
  }
  std::sort(tasks.begin(), tasks.end(), [](const task& a, const task& b) { return a.start < b.start; });
  std::vector<std::size_t> by_end(tasks.size());
  for (std::size_t i = 0; i < by_end.size(); ++i) by_end[i] = i;
  std::sort(by_end.begin(), by_end.end(), [&](std::size_t a, std::size_t b) { return tasks[a].end < tasks[b].end; });

  std::size_t ended = 0;  // tasks of by_end[0 .. ended) end before the current start
  const std::size_t window = static_cast<std::size_t>(3 * operators);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    while (ended < by_end.size() && tasks[by_end[ended]].end <= tasks[i].start) ++ended;
    if (ended == 0) continue;
    const std::size_t from = ended > window ? ended - window : 0;
    const std::uint64_t readers = 1 + next(3);
    for (std::uint64_t k = 0; k < readers; ++k) tasks[i].reads.push_back(by_end[from + next(ended - from)]);
  }
  return t;
}

}  // namespace Planted
