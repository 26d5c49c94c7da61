// The adequation graph under the heuristic's use: a copy of the whole graph
// for every trial placement, a few records changed in the copy, the copy
// dropped. A copy shares the records, so copy plus one change should cost
// microseconds and grow only slowly (the chunk pointers) with the graph.
// Building the graph, and a fan-out of one operation to all others, should
// grow linearly (times log n for the path index).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"

namespace {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
namespace AT = Adequationtypes;

Types::int_port_ptr port(const std::string& name, Types::direction dir) {
  return Port::create<std::int64_t>(name, dir, "int", 1, Types::port_class::Data_Port, 0,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

AT::adeq_operation operation(const std::string& name) {
  std::vector<std::string> path{"main", "block", name};
  AT::origin org{AT::origin_kind::Ihm, path, ""};
  return AT::create_operation(path, AT::Calcul{Types::Operation{}, "", "f"}, {},
                              {port("i", Types::direction::In), port("o", Types::direction::Out)}, 0, 0, {}, {}, {},
                              std::nullopt, 0, 0.0, true, org, std::nullopt, "", "", "f",
                              {Types::code_generation_phase::Loop});
}

void link(adequation_graph& g, adeq_id s, adeq_id d) {
  AT::dependence_add(g, AT::new_dependence(s, AT::port_get(g, s, "o", Types::direction::Out), d,
                                           AT::port_get(g, d, "i", Types::direction::In),
                                           {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {}, true));
}

// n operations, each fed by the previous one and by one 16 places back.
adequation_graph chain(std::int64_t n) {
  adequation_graph g;
  for (std::int64_t i = 0; i < n; ++i) {
    const adeq_id id = Adequation_spec::operation_add(g, operation("op" + std::to_string(i)));
    if (id > 0) link(g, id - 1, id);
    if (id >= 16) link(g, id - 16, id);
  }
  return g;
}

void BM_copy_graph_and_change_one_record(benchmark::State& state) {
  const adequation_graph g = chain(state.range(0));
  const adeq_id middle = state.range(0) / 2;
  std::int64_t rank = 0;
  for (auto _ : state) {
    adequation_graph c = Adequation_spec::copy_graph(g);
    AT::set_opn_rank(c, middle, ++rank);
    benchmark::DoNotOptimize(c.operations.find(middle));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_copy_graph_and_change_one_record)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// A trial placement changes a handful of records and adds a communication.
void BM_copy_graph_trial_placement(benchmark::State& state) {
  const adequation_graph g = chain(state.range(0));
  const adeq_id middle = state.range(0) / 2;
  for (auto _ : state) {
    adequation_graph c = Adequation_spec::copy_graph(g);
    for (adeq_id id = middle; id < middle + 8; ++id) AT::set_opn_esfs(c, id, 1.0);
    const adeq_id comm = Adequation_spec::operation_add(c, operation("comm"));
    link(c, middle, comm);
    benchmark::DoNotOptimize(Adequation_spec::graph_length(c));
  }
}
BENCHMARK(BM_copy_graph_trial_placement)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_build_chain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Adequation_spec::graph_length(chain(state.range(0))));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_build_chain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// One operation feeding every other: its successor lists grow one
// dependence at a time.
void BM_fan_out(benchmark::State& state) {
  for (auto _ : state) {
    adequation_graph g;
    for (std::int64_t i = 0; i < state.range(0); ++i)
      Adequation_spec::operation_add(g, operation("op" + std::to_string(i)));
    for (adeq_id id = 1; id < state.range(0); ++id) link(g, 0, id);
    Adequation_spec::operation_remove(g, 0);
    benchmark::DoNotOptimize(Adequation_spec::graph_length(g));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_fan_out)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
