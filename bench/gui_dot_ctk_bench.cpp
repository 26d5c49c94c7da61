// The Graphviz text of adequation graphs of about 1,000 and 10,000
// operations: planted graphs (planted_graph.hpp), every operation placed
// on one of 16 operators with its rank and carrying the condition that
// always holds, each reading up to three others. The text grows with the
// operations and their dependences; the time per operation should stay
// flat from one size to the other.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

#include "application/application.hpp"
#include "graphs/adequationtypes.hpp"
#include "gui/editors/dot_ctk.hpp"
#include "planted_graph.hpp"

namespace {

constexpr std::int64_t operators = 16;

// The graph of about n operations, placed round robin.
Adequation_spec::adequation_graph placed_graph(std::int64_t n) {
  Planted::network_architecture(Planted::network::bus, operators);
  auto g = Planted::planted_tiling(n, operators).first;
  const auto resources = Application::operators_list("", "arch");
  std::vector<Adequation_spec::adeq_id> ids;
  for (const auto [id, op] : g.operations) ids.push_back(id);
  std::map<std::size_t, std::int64_t> ranks;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::size_t r = i % resources.size();
    Adequationtypes::set_opn_operator(g, ids[i], resources[r]);
    Adequationtypes::set_opn_rank(g, ids[i], ranks[r]++);
  }
  return g;
}

void BM_string_of_graph(benchmark::State& state) {
  const auto g = placed_graph(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = Dot_ctk::string_of_graph(g);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["operations"] = static_cast<double>(g.operations.size());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["per_operation"] =
      benchmark::Counter(static_cast<double>(g.operations.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<std::int64_t>(g.operations.size()));
}
BENCHMARK(BM_string_of_graph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
