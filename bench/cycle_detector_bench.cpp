// The cycle detector on long chains and on lattices of 10^4 and 10^5
// vertices; each vertex must be explored once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/cycle_detector.hpp"
#include "graph_shapes.hpp"

namespace {

// Vertices are indices from 0 into both vectors, so status must hold one entry per entry of
// successors.
struct Graph {
  Bench_shapes::Adjacency successors;
  std::vector<std::int64_t> status;
};

// The static hooks through which the detector reaches a Graph; it keeps its marks in the graph
// itself, so a search needs a mutable graph.
struct Description {
  using graph = Graph;
  using vertex = std::int64_t;
  static std::int64_t visit_status(graph& g, vertex v) { return g.status[v]; }
  static void set_visit_status(graph& g, vertex v, std::int64_t s) { g.status[v] = s; }
  template <class F>
  static void iter_vertex(graph& g, F f) {
    for (vertex v = 0; v < static_cast<vertex>(g.successors.size()); ++v) f(g, v);
  }
  // Returned by reference, so asking for a vertex's successors copies no list.
  static const std::vector<vertex>& successors(graph& g, vertex v) { return g.successors[v]; }
};

using Detector = Cycle_detector::Make<Description>;

void run(benchmark::State& state, Bench_shapes::Adjacency succ) {
  Graph g{std::move(succ), {}};
  // Sized from g.successors because succ has been moved from; the hooks index status without a
  // bounds check.
  g.status.assign(g.successors.size(), 0);
  for (auto _ : state) {
    Detector::assert_no_cycle(g);
    benchmark::DoNotOptimize(g.status.data());
  }
  // Counts vertices, not searches, so the reported rate can be compared between 10000 and 100000.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g.successors.size()));
}

void BM_chain(benchmark::State& state) { run(state, Bench_shapes::chain(state.range(0))); }
void BM_lattice(benchmark::State& state) { run(state, Bench_shapes::lattice(state.range(0))); }

// A chain closed into one cycle through every vertex: the search and the
// extraction of the whole path.
void BM_closed_chain(benchmark::State& state) {
  Bench_shapes::Adjacency succ = Bench_shapes::chain(state.range(0));
  // Replaces the last vertex's whole successor list, and needs a non-empty chain.
  succ.back() = {0};
  Graph g{std::move(succ), {}};
  g.status.assign(g.successors.size(), 0);
  for (auto _ : state) {
    // Caught inside the loop, so each iteration also times the throw and the unwinding.
    try {
      Detector::assert_no_cycle(g);
    } catch (const Detector::Cycle_detected& e) {
      benchmark::DoNotOptimize(e.cycle().data());
    }
  }
}

BENCHMARK(BM_chain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lattice)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_closed_chain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
