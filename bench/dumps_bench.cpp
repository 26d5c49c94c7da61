// The debug texts of large graphs: the dump and the Graphviz text of an
// adequation graph, the Graphviz text of a flat graph. Each should grow
// linearly with the graph (times log n for the flat graph's maps).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/definition.hpp"
#include "graphs/adeq_dbg.hpp"
#include "graphs/adequation_graph_debug.hpp"
#include "graphs/conditions.hpp"
#include "graphs/dot.hpp"
#include "graphs/operation.hpp"

namespace {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
namespace AT = Adequationtypes;

// Called twice for every operation of adequation_chain, so each operation gets its own pair of
// ports; flat_chain instead reuses one pair for its whole graph.
Types::int_port_ptr port(const std::string& name, Types::direction dir) {
  return Port::create<std::int64_t>(name, dir, "int", 1, Types::port_class::Data_Port, 0,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

// n operations, each fed by the previous one and by one 16 places back.
adequation_graph adequation_chain(std::int64_t n) {
  adequation_graph g;
  for (std::int64_t i = 0; i < n; ++i) {
    // The index makes each path distinct, and the same path is also given to the origin record.
    std::vector<std::string> path{"main", "block", "op" + std::to_string(i)};
    AT::origin org{AT::origin_kind::Ihm, path, ""};
    const adeq_id id = Adequation_spec::operation_add(
        g, AT::create_operation(path, AT::Calcul{Types::Operation{}, "", "f"}, {},
                                {port("i", Types::direction::In), port("o", Types::direction::Out)}, 0, 0, {}, {}, {},
                                std::nullopt, 0, 0.0, true, org, std::nullopt, "", "", "f",
                                {Types::code_generation_phase::Loop}));
    // The subtraction relies on ids being consecutive from 0 in the order of insertion. Operation
    // 0 gives -1 and -16 and gets no dependence, operation 15 gives 14 and -1 and gets one,
    // operation 16 gives 15 and 0 and gets both. For n of at least 16 that makes (n - 1) + (n -
    // 16) dependences, so the edges grow linearly too.
    for (adeq_id from : {id - 1, id - 16}) {
      if (from < 0) continue;
      // Both dependences of an operation end on its single port "i".
      AT::dependence_add(g, AT::new_dependence(from, AT::port_get(g, from, "o", Types::direction::Out), id,
                                               AT::port_get(g, id, "i", Types::direction::In),
                                               {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {},
                                               true));
    }
  }
  return g;
}

void BM_adeq_dump(benchmark::State& state) {
  // Built once before the loop, so only the making of the text is timed.
  const adequation_graph g = adequation_chain(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Adeq_dbg::string_adeq_operations(g));
  // Gives the n against which Complexity fits the measured times.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_adeq_dump)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_adeq_graphviz(benchmark::State& state) {
  const adequation_graph g = adequation_chain(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Adequation_spec_debug::string_of_adequation_graph(g));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_adeq_graphviz)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// n flat operations in a chain, each under one condition on the first.
Transform::flat_graph flat_chain(std::int64_t n) {
  Definition::init();
  const Adeqtypes::path where = Adeqtypes::path().cons({"", std::nullopt}).cons({"main", std::nullopt});
  const auto in = Nport::create("i", Nport::nport_dir::In, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
  const auto out = Nport::create("o", Nport::nport_dir::Out, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
  Transform::flat_graph g;
  std::vector<Adeqtypes::operation> ops;
  // Still empty when operation 0 is created, because the condition refers to that operation; from
  // operation 1 on, every operation and edge carries the same set.
  Adeqtypes::condition_set when;
  for (std::int64_t i = 0; i < n; ++i) {
    auto r = Operation::create(where.cons({"op" + std::to_string(i), std::nullopt}),
                               {Adeqtypes::flat_kind::Function}, when, Env::empty());
    Operation::add_port(out, *r);
    Operation::add_port(in, *r);
    ops.push_back(Adeqtypes::operation::opn(r));
    if (i == 0) when = Conditions::more(Conditions::empty(), {ops[0], out}, 1, 0);
    // The result is assigned back to g, which carries the graph from one turn to the next. Only
    // operation 0 is added as a lone vertex; each later one enters through the edge from its
    // predecessor, so n = 3 gives op0 -> op1 -> op2 with two edges.
    g = i == 0 ? g.add_vertex(ops[0]) : g.add_edge(ops[i - 1], Transform::create_data(when, out, in), ops[i]);
  }
  return g;
}

void BM_flat_graphviz(benchmark::State& state) {
  const Transform::flat_graph g = flat_chain(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Dot::string_of_graph(g));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_flat_graphviz)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
