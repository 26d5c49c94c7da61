// Building persistent graphs, sets and maps one update at a time, as the
// flattening does: each update costs O(log n), so building n elements should
// grow as n log n.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/graph.hpp"
#include "common/ordered_set.hpp"
#include "common/pmap.hpp"
#include "common/pset.hpp"

namespace {

using Ig = Graph::G<std::int64_t, std::int64_t>;

// n edges over n / 4 vertices in a scattered order, with some parallel edges.
std::vector<Ig::edge> edges_of(std::int64_t n) {
  std::mt19937_64 rng(42);
  const std::int64_t vertices = n / 4 + 1;
  std::vector<Ig::edge> edges;
  edges.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const auto s = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(vertices));
    const auto t = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(vertices));
    edges.push_back({s, i % 3, t});
  }
  return edges;
}

// n edges as the flattening makes them: vertices numbered in creation order,
// each new vertex fed by one or two recent ones.
std::vector<Ig::edge> chained_edges_of(std::int64_t n) {
  std::mt19937_64 rng(42);
  std::vector<Ig::edge> edges;
  edges.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; static_cast<std::int64_t>(edges.size()) < n; ++i) {
    const std::int64_t v = i + 1;
    const auto back = static_cast<std::int64_t>(rng() % 8);
    edges.push_back({std::max<std::int64_t>(0, v - 1 - back), 0, v});
    if (i % 2 == 0) edges.push_back({std::max<std::int64_t>(0, v - 16), 1, v});
  }
  edges.resize(static_cast<std::size_t>(n));
  return edges;
}

std::vector<std::int64_t> keys_of(std::int64_t n) {
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> keys(static_cast<std::size_t>(n));
  for (auto& k : keys) k = static_cast<std::int64_t>(rng() >> 1);
  return keys;
}

void BM_graph_build_and_iterate(benchmark::State& state) {
  const std::vector<Ig::edge> edges = edges_of(state.range(0));
  for (auto _ : state) {
    Ig g;
    for (const Ig::edge& e : edges) g = g.add_edge_e(e);
    std::int64_t sum = 0;
    g.iter_edges_e([&](const Ig::edge& e) { sum += e.src ^ e.dst; });
    g.iter_vertex([&](std::int64_t v) { sum += g.out_degree(v); });
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_graph_build_and_iterate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_graph_build_chained(benchmark::State& state) {
  const std::vector<Ig::edge> edges = chained_edges_of(state.range(0));
  for (auto _ : state) {
    Ig g;
    for (const Ig::edge& e : edges) g = g.add_edge_e(e);
    benchmark::DoNotOptimize(g.nb_edges());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_graph_build_chained)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_pset_insert(benchmark::State& state) {
  const std::vector<std::int64_t> keys = keys_of(state.range(0));
  for (auto _ : state) {
    Pset::pset<std::int64_t> s;
    for (std::int64_t k : keys) s = Pset::add(k, s);
    benchmark::DoNotOptimize(s);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_pset_insert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_pmap_insert(benchmark::State& state) {
  const std::vector<std::int64_t> keys = keys_of(state.range(0));
  for (auto _ : state) {
    Pmap::pmap<std::int64_t, std::int64_t> m;
    for (std::int64_t k : keys) m = m.add(k, k);
    benchmark::DoNotOptimize(m);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_pmap_insert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// A small set merged into a large one: O(m log(n/m + 1)), not O(n).
void BM_set_union_small_into_large(benchmark::State& state) {
  const std::vector<std::int64_t> keys = keys_of(state.range(0));
  const auto large = Utils::Make<std::int64_t>::from_list(keys);
  const auto small = Utils::Make<std::int64_t>::from_list(std::vector<std::int64_t>(keys.begin(), keys.begin() + 16));
  for (auto _ : state) benchmark::DoNotOptimize(large.union_(small.add(-1)));
}
BENCHMARK(BM_set_union_small_into_large)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
