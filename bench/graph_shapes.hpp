// Synthetic graph shapes shared by the benchmarks: vertices 0..n-1, each with
// its successor list.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace Bench_shapes {

using Adjacency = std::vector<std::vector<std::int64_t>>;

// 0 -> 1 -> ... -> n-1.
inline Adjacency chain(std::int64_t n) {
  Adjacency succ(n);
  for (std::int64_t i = 0; i + 1 < n; ++i) succ[i] = {i + 1};
  return succ;
}

// A square grid of about n vertices, each with an edge to its right and its
// lower neighbour: every vertex is reached along many paths.
inline Adjacency lattice(std::int64_t n) {
  const std::int64_t w = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  Adjacency succ(w * w);
  for (std::int64_t r = 0; r < w; ++r)
    for (std::int64_t c = 0; c < w; ++c) {
      if (c + 1 < w) succ[r * w + c].push_back(r * w + c + 1);
      if (r + 1 < w) succ[r * w + c].push_back((r + 1) * w + c);
    }
  return succ;
}

}  // namespace Bench_shapes
