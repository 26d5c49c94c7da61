// Dependency ranking of chains and lattices of 10^4 and 10^5 nodes: the
// cycle breaking and the layering stay near linear.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/deps.hpp"
#include "graph_shapes.hpp"

namespace {

void run(benchmark::State& state, const Bench_shapes::Adjacency& succ) {
  std::vector<std::int64_t> nodes(succ.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i] = static_cast<std::int64_t>(i);
  const auto dep = [&succ](std::int64_t x) -> const std::vector<std::int64_t>& { return succ[x]; };
  for (auto _ : state) {
    auto layers = Deps::Make<std::int64_t>::sort(dep, nodes);
    benchmark::DoNotOptimize(layers.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes.size()));
}

void BM_chain(benchmark::State& state) { run(state, Bench_shapes::chain(state.range(0))); }
void BM_lattice(benchmark::State& state) { run(state, Bench_shapes::lattice(state.range(0))); }

// A chain closed into one cycle: one edge dropped, then one node per layer.
void BM_closed_chain(benchmark::State& state) {
  Bench_shapes::Adjacency succ = Bench_shapes::chain(state.range(0));
  succ.back() = {0};
  run(state, succ);
}

BENCHMARK(BM_chain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lattice)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_closed_chain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
