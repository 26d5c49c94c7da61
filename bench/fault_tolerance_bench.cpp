// Services of the fault-tolerant adequation:
//
// - routes on full meshes of SAM point-to-point links: every simple path
//   between two operators is enumerated, so the count (and the time) grows
//   as (n-2)! e; reported with the number of routes.
// - start time of one consumer of n data items, each arriving from its
//   producer and as a share from another transfer: linear in n.
// - redirection of n arriving dependences to replicas and its undo: linear
//   in n.
// - constants: n constants, each read on two operators: linear in n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"

namespace {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
namespace AT = Adequationtypes;
namespace FT = Fault_tolerance_adequation;

// A full mesh of n operators "cpu" (f runs in 1.0, k in 0.0) on SAM
// point-to-point links Lij.
void mesh(std::int64_t n) {
  Application::close();
  Architecture::medium_definition_create("", "link", Types::bustype::SamPP, {{{"", "int"}, 1.0}}, "");
  std::vector<Types::gate_spec> gates;
  for (std::int64_t i = 0; i < n; ++i) gates.push_back({"link", "l" + std::to_string(i)});
  Architecture::operator_definition_create("", "cpu", gates, {{{"", "f"}, 1.0}, {{"", "k"}, 0.0}}, "",
                                           {Types::code_generation_phase::Loop});
  std::vector<Architecture::operator_reference_spec> oprs;
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::connection_spec> connections;
  const auto p = [](std::int64_t i) { return "P" + std::to_string(i); };
  std::vector<std::int64_t> used(static_cast<std::size_t>(n + 1), 0);
  for (std::int64_t i = 1; i <= n; ++i) oprs.push_back({p(i), {"", "cpu"}, Types::No_coord{}});
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = i + 1; j <= n; ++j) {
      const std::string l = "L" + std::to_string(i) + "_" + std::to_string(j);
      media.push_back({l, {"", "link"}, false, Types::No_coord{}});
      connections.push_back({p(i), "l" + std::to_string(used[static_cast<std::size_t>(i)]++), l});
      connections.push_back({p(j), "l" + std::to_string(used[static_cast<std::size_t>(j)]++), l});
    }
  Architecture::architecture_create("", "arch", oprs, "P1", media, connections, Types::No_coord{}, "");
  Architecture::archi_main_set({"", "arch"});
}

Types::operator_class opr(const std::string& name) {
  return Types::Operator{Architecture::operator_reference("", "arch", name)};
}

Types::int_port_ptr port(const std::string& name, Types::direction dir) {
  return Port::create<std::int64_t>(name, dir, "int", 1, Types::port_class::Data_Port, 0,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

adeq_id add(adequation_graph& g, const std::string& name, std::vector<Types::int_port_ptr> ports,
            Types::algorithm_class cls = Types::Operation{}, const std::string& def = "f") {
  return Adequation_spec::operation_add(
      g, AT::create_operation({"main", name}, AT::Calcul{std::move(cls), "", def}, {}, std::move(ports), 1, 0, {}, {},
                              {}, std::nullopt, 0, 0.0, true, AT::origin{}, std::nullopt, "", "", def, {}));
}

// The input ports i0 .. i<n-1>.
std::vector<Types::int_port_ptr> inputs_of(std::int64_t n) {
  std::vector<Types::int_port_ptr> inputs;
  for (std::int64_t i = 0; i < n; ++i) inputs.push_back(port("i" + std::to_string(i), Types::direction::In));
  return inputs;
}

// A dependence from the producer's port "o" to the consumer's port.
void depend(adequation_graph& g, adeq_id from, adeq_id to, const Types::int_port_ptr& to_port) {
  AT::dependence_add(g, AT::new_dependence(from, AT::port_get(g, from, "o", Types::direction::Out), to, to_port,
                                           {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {}, true));
}

void place(adequation_graph& g, adeq_id x, const Types::operator_class& o, double start, double end,
           Adequation_core::adequation_state& s) {
  Schedule::initialize_cond_schedule(o, {}, s.schedules);
  FT::Make::schedule(g, x, o, start, end, s.schedules);
  AT::set_opn_eefs(g, x, end);
}

void BM_ft_routes_mesh(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  mesh(n);
  adequation_graph g;
  auto s = Adequation_core::create(g);
  FT::Make ft(Latency_adequation::silent_progress_box());
  ft.route_limit = 100000000;
  std::size_t count = 0;
  for (auto _ : state) {
    ft.fault_architecture_init();
    benchmark::DoNotOptimize(ft.routes(opr("P1"), opr("P2"), {}));
    count = ft.routes_cache.at({opr("P1"), opr("P2")}).size();
  }
  state.counters["routes"] = static_cast<double>(count);
  Application::close();
}
BENCHMARK(BM_ft_routes_mesh)->DenseRange(4, 9)->Unit(benchmark::kMillisecond);

// The consumer X on P2 of n data items: "T(i)" ending at i, and its share
// "T(i_1#)" ending earlier.
void BM_ft_compute_esfs(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  mesh(3);
  adequation_graph g;
  const std::vector<Types::int_port_ptr> inputs = inputs_of(n);
  const adeq_id x = add(g, "X", inputs);
  auto s = Adequation_core::create(g);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string t = "T(" + std::to_string(i);
    const adeq_id a = add(g, t + ")", {port("o", Types::direction::Out)});
    const adeq_id b = add(g, t + "_1#)", {port("o", Types::direction::Out)});
    place(g, a, opr("P1"), 0.0, static_cast<double>(i), s);
    place(g, b, opr("P3"), 0.0, static_cast<double>(i) / 2, s);
    depend(g, a, x, inputs[static_cast<std::size_t>(i)]);
    depend(g, b, x, inputs[static_cast<std::size_t>(i)]);
  }
  Schedule::initialize_cond_schedule(opr("P2"), {}, s.schedules);
  Adequation_spec::set_operation_operator(g, x, opr("P2"));
  FT::Make ft(Latency_adequation::silent_progress_box());
  for (auto _ : state) benchmark::DoNotOptimize(ft.compute_esfs(g, x, s));
  state.SetItemsProcessed(state.iterations() * n);
  Application::close();
}
BENCHMARK(BM_ft_compute_esfs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// X on P2 reads n producers on P1, each with a replica on P2: every
// dependence is redirected, then given back.
void BM_ft_change_dpds(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  mesh(3);
  adequation_graph g;
  const std::vector<Types::int_port_ptr> inputs = inputs_of(n);
  const adeq_id x = add(g, "X", inputs);
  auto s = Adequation_core::create(g);
  FT::Make ft(Latency_adequation::silent_progress_box());
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string a = "A" + std::to_string(i);
    const adeq_id producer = add(g, a, {port("o", Types::direction::Out)});
    const adeq_id replica = add(g, a + "_1#", {port("o", Types::direction::Out)});
    place(g, producer, opr("P1"), 0.0, 1.0, s);
    place(g, replica, opr("P2"), 0.0, 1.0, s);
    ft.update_replicas(g, replica);
    depend(g, producer, x, inputs[static_cast<std::size_t>(i)]);
  }
  for (auto _ : state) {
    ft.change_dpds_pred(g, x, opr("P2"), false);
    ft.delete_change_dpds_pred(g, x);
  }
  state.SetItemsProcessed(state.iterations() * n);
  Application::close();
}
BENCHMARK(BM_ft_change_dpds)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n constants, each read by one consumer on P1 and one on P2.
void BM_ft_place_constant(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  mesh(3);
  for (auto _ : state) {
    state.PauseTiming();
    adequation_graph g;
    auto s = Adequation_core::create(g);
    for (std::int64_t i = 0; i < n; ++i) {
      const std::string k = "K" + std::to_string(i);
      const adeq_id c = add(g, k, {port("o", Types::direction::Out)}, Types::Constant{}, "k");
      for (const char* p : {"P1", "P2"}) {
        const Types::int_port_ptr input = port("i", Types::direction::In);
        const adeq_id x = add(g, k + "_reader_" + p, {input});
        depend(g, c, x, input);
        place(g, x, opr(p), 0.0, 1.0, s);
      }
    }
    FT::Make ft(Latency_adequation::silent_progress_box());
    state.ResumeTiming();
    ft.place_constant(g, std::any(), s.schedules, s.manager);
    benchmark::DoNotOptimize(g);
  }
  state.SetItemsProcessed(state.iterations() * n);
  Application::close();
}
BENCHMARK(BM_ft_place_constant)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
