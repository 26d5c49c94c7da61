// Synchronisations as the code generator adds them, in-out chains and
// extensible arrays.
//
// - One `send_synchro` per operation of a placed graph: each shifts the
//   ranks of the later operations on the operator, so the pass is quadratic
//   by construction; `send_synchros` makes the same in one batch. The graph indexes its
//   operations by resource, so a call costs the operations on that operator
//   (the ranks it moves), not the whole graph; a visit of the whole graph
//   per call made the pass about 85 ns times the square of the graph.
// - Synchronisations that share a path (the same two operators): each takes
//   the first free copy index, which the graph remembers per path; trying
//   0, 1, 2, ... on every call made this quadratic too.
// - The look-up of the few operations on one resource (a medium) in a large
//   graph after a change, by the graph's index and, for comparison, by a
//   visit of every operation as before the index.
// - A forward walk along an in-out chain, and appends to an extensible array
//   that grows by one slot at a time (geometric growth underneath).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "application/architecture.hpp"
#include "application/earray.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_io.hpp"

namespace {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
namespace AT = Adequationtypes;

// prefix followed by the number (appended, which keeps GCC 12's -Wrestrict
// quiet at -O2).
std::string numbered(const char* prefix, std::int64_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

Types::int_port_ptr port(const std::string& name, Types::direction dir) {
  return Port::create<std::int64_t>(name, dir, "int", 1, Types::port_class::Data_Port, 0,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

Types::operator_reference_ptr opr(const std::string& name) {
  auto d = std::make_shared<Types::operator_definition>();
  d->name = "cpu";
  auto r = std::make_shared<Types::operator_reference>();
  r->name = name;
  r->definition = d;
  return r;
}

AT::adeq_operation operation(const std::string& name, std::vector<Types::int_port_ptr> ports,
                             std::optional<Types::operator_class> resource, std::int64_t rank) {
  std::vector<std::string> path{"main", name};
  AT::origin org{AT::origin_kind::Ihm, path, ""};
  return AT::create_operation(path, AT::Calcul{Types::Operation{}, "", "f"}, {}, std::move(ports), 0, 0, {}, {}, {},
                              std::move(resource), rank, 0.0, true, org, std::nullopt, "", "", "f",
                              {Types::code_generation_phase::Loop});
}

// n operations spread over 8 operators, ranks in order on each.
adequation_graph placed(std::int64_t n, std::vector<Types::operator_reference_ptr>& oprs) {
  for (int k = 0; k < 8; ++k) oprs.push_back(opr(numbered("P", k)));
  adequation_graph g;
  for (std::int64_t i = 0; i < n; ++i)
    Adequation_spec::operation_add(
        g, operation(numbered("op", i), {port("i", Types::direction::In), port("o", Types::direction::Out)},
                     Types::Operator{oprs[static_cast<std::size_t>(i % 8)]}, i / 8));
  return g;
}

void BM_send_synchro_after_every_operation(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Types::operator_reference_ptr> oprs;
    adequation_graph g = placed(state.range(0), oprs);
    state.ResumeTiming();
    for (adeq_id id = 0; id < state.range(0); ++id) AT::send_synchro(g, id, oprs[0], oprs[1]);
    benchmark::DoNotOptimize(g.next_id);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_send_synchro_after_every_operation)
    ->RangeMultiplier(4)
    ->Range(1024, 16384)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// The same synchronisations as one batch: the ranks of each operator are
// worked out once, so the batch grows linearly (after a sort).
void BM_send_synchros_as_one_batch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Types::operator_reference_ptr> oprs;
    adequation_graph g = placed(state.range(0), oprs);
    std::vector<AT::synchro_request> requests;
    for (adeq_id id = 0; id < state.range(0); ++id) requests.push_back({id, oprs[0], oprs[1]});
    state.ResumeTiming();
    benchmark::DoNotOptimize(AT::send_synchros(g, requests).size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_send_synchros_as_one_batch)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_synchronisations_sharing_a_path(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Types::operator_reference_ptr> oprs;
    adequation_graph g = placed(1, oprs);
    state.ResumeTiming();
    for (std::int64_t i = 0; i < state.range(0); ++i)
      AT::add_synchronization_operation(g, 0, AT::Send_Synchro{oprs[0], oprs[1]}, AT::synchro_out_port(),
                                        {AT::adeq_condition{}}, i, 0.0);
    benchmark::DoNotOptimize(g.next_id);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_synchronisations_sharing_a_path)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// n operations on 8 operators and 8 on a medium B0; each round changes the
// rank of one operation and lists the operations on the medium.
struct medium_graph {
  std::vector<Types::operator_reference_ptr> oprs;
  Types::operator_class bus;
  adequation_graph g;
  explicit medium_graph(std::int64_t n) : g(placed(n, oprs)) {
    auto m = std::make_shared<Types::medium_reference>();
    m->name = numbered("B", 0);
    m->definition = std::make_shared<Types::medium_definition>();
    bus = Types::Medium{m};
    for (std::int64_t i = 0; i < 8; ++i)
      Adequation_spec::operation_add(g, operation(numbered("comm", i), {}, bus, i));
  }
};

// The operations on a resource by a visit of every operation, as the
// look-up was made before the graph indexed them.
std::vector<adeq_id> on_resource_by_full_visit(const adequation_graph& g, const Types::operator_class& r) {
  std::vector<adeq_id> out;
  for (const auto [id, op] : g.operations) {
    if (!op.t_opn_operator) throw Failure("Adequationtypes.operations_on_operator error");
    if (Architecture::operator_equal(*op.t_opn_operator, r)) out.push_back(id);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Rounds of one changed rank and one look-up on the medium by `lookup`.
template <class Lookup>
void lookup_rounds(benchmark::State& state, Lookup lookup) {
  medium_graph m(state.range(0));
  adeq_id id = 0;
  for (auto _ : state) {
    AT::set_opn_rank(m.g, id, AT::get_opn_rank(m.g, id));
    id = (id + 1) % state.range(0);
    benchmark::DoNotOptimize(lookup(m.g, m.bus).size());
  }
  state.SetComplexityN(state.range(0));
}

void BM_lookup_on_a_medium_indexed(benchmark::State& state) { lookup_rounds(state, AT::operations_on_operator); }
BENCHMARK(BM_lookup_on_a_medium_indexed)->RangeMultiplier(4)->Range(1024, 65536)->Complexity(benchmark::o1);

void BM_lookup_on_a_medium_by_full_visit(benchmark::State& state) { lookup_rounds(state, on_resource_by_full_visit); }
BENCHMARK(BM_lookup_on_a_medium_by_full_visit)->RangeMultiplier(4)->Range(1024, 65536)->Complexity(benchmark::oN);

void BM_io_chain_forward(benchmark::State& state) {
  adequation_graph g;
  const auto o = port("o", Types::direction::Out);
  Adequation_spec::operation_add(g, operation("a", {o}, std::nullopt, 0));
  Types::int_port_ptr prev = o;
  for (std::int64_t i = 1; i <= state.range(0); ++i) {
    const auto x = port("x", Types::direction::InOut);
    const adeq_id id = Adequation_spec::operation_add(g, operation(numbered("b", i), {x}, std::nullopt, 0));
    AT::dependence_add(g, AT::new_dependence(id - 1, prev, id, x,
                                             {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {},
                                             true));
    prev = x;
  }
  const AT::adeq_dependence first = AT::get_opn_succ_dependences(g, 0).to_vector()[0];
  for (auto _ : state) benchmark::DoNotOptimize(AT::indirect_io_succ_dpds(g, first).size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_io_chain_forward)->RangeMultiplier(4)->Range(1024, 65536)->Complexity();

void BM_earray_appends_with_step_one(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Earray::create<std::int64_t>(1);
    for (std::int64_t i = 0; i < state.range(0); ++i) Earray::add(a, i);
    benchmark::DoNotOptimize(Earray::length(a));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_earray_appends_with_step_one)->RangeMultiplier(8)->Range(1024, 1 << 17)->Complexity();

}  // namespace
