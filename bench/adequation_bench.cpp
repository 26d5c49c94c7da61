// The mono-period driver on planted graphs of 10^3 to 10^5 operations, all
// on one operator (the graphs need no transfer), each operation also
// reading a constant:
//
// - chain: one schedulable operation at a time; should be linear.
// - layers of 64: every operation reads two of the layer before it; about
//   64 schedulable operations at every step, each evaluated at every step
//   (the selection rule looks at all of them), so about 64 n evaluations.
// - fan: one source, n operations, one sink reading them all: n schedulable
//   operations at once, so n^2 / 2 evaluations however cheap each one is;
//   the sink's n inputs are checked once each, not once per placement.
// - the same layers with the trial memo off (every trial made the plain
//   way, with a copy of the graph): what the memo saves.
//
// Planted graphs with transfers (bench/planted.hpp): on P operators, tasks
// of durations 1 to 10 tile [0, L] on every operator, so that a schedule of
// latency L exists when transfers cost nothing; a task reads one to three
// tasks that end before it starts (among the 3P latest ones, on any
// operator). Every task runs in its duration on every operator (one
// operator definition). The networks: one RAM whose transfers cost 0, a
// broadcasting SAM multipoint bus, and a ring of SAM point-to-point links,
// the last two moving a datum in 1.0. Reported: the time of a run, the
// latency reached over L, and how the trials with transfers were answered
// (estimated, remembered, made). The cases of 1,000 and 2,700 tasks on 16
// operators also run with estimates off, every such trial made the plain way;
// 100,000 tasks run on 16 operators only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "adequations/latency_adequation.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "planted_graph.hpp"

namespace {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Planted::latency;
using Planted::network;
using Planted::network_architecture;
using Planted::planted_tiling;
using Planted::port;
namespace AT = Adequationtypes;

// The main architecture: one operator P1 running "f" in 1.0.
void architecture() {
  Application::close();
  Architecture::medium_definition_create("", "bus", Types::bustype::SamMP, {{{"", "int"}, 1.0}}, "");
  Architecture::operator_definition_create("", "cpu", {{"bus", "b0"}}, {{{"", "f"}, 1.0}}, "",
                                           {Types::code_generation_phase::Loop});
  Architecture::architecture_create("", "arch", {{"P1", {"", "cpu"}, Types::No_coord{}}}, "P1",
                                    {{"B", {"", "bus"}, false, Types::No_coord{}}}, {{"P1", "b0", "B"}},
                                    Types::No_coord{}, "");
  Architecture::archi_main_set({"", "arch"});
}

struct planted {
  adequation_graph g;
  Types::int_port_ptr in = port("i", Types::direction::In);
  Types::int_port_ptr k_in = port("k", Types::direction::In);
  Types::int_port_ptr out = port("o", Types::direction::Out);
  adeq_id constant = 0;

  planted() {
    constant = add("k", AT::Calcul{Types::Constant{}, "", "k"}, {out});
  }
  adeq_id add(const std::string& name, AT::operation_class cls, std::vector<Types::int_port_ptr> ports) {
    std::vector<std::string> path{"main", name};
    AT::origin org{AT::origin_kind::Ihm, path, ""};
    return Adequation_spec::operation_add(
        g, AT::create_operation(std::move(path), std::move(cls), {}, std::move(ports), 0, 0, {}, {}, {AT::adeq_condition{}},
                                std::nullopt, 0, 0.0, true, org, std::nullopt, "", "", "f",
                                {Types::code_generation_phase::Loop}));
  }
  // An operation of "f" reading the constant.
  adeq_id op(std::int64_t i) {
    std::string name = "x";
    name += std::to_string(i);
    const adeq_id x = add(name, AT::Calcul{Types::Operation{}, "", "f"}, {in, k_in, out});
    link(constant, x, k_in);
    return x;
  }
  void link(adeq_id a, adeq_id b, const Types::int_port_ptr& to) {
    AT::dependence_add(g, AT::new_dependence(a, out, b, to, {std::nullopt, Types::dependence_class::Strong_Precedence_Data},
                                             {AT::adeq_condition{}}, true));
  }
};

adequation_graph chain(std::int64_t n) {
  planted p;
  adeq_id previous = p.op(0);
  for (std::int64_t i = 1; i < n; ++i) {
    const adeq_id x = p.op(i);
    p.link(previous, x, p.in);
    previous = x;
  }
  return std::move(p.g);
}

adequation_graph layers(std::int64_t n) {
  const std::int64_t width = 64;
  planted p;
  std::vector<adeq_id> before, now;
  for (std::int64_t i = 0; i < n; ++i) {
    const adeq_id x = p.op(i);
    if (!before.empty()) {
      const auto w = static_cast<std::size_t>(width);
      const auto j = static_cast<std::size_t>(i % width);
      p.link(before[j], x, p.in);
      p.link(before[(j * 7 + 3) % w], x, p.in);
    }
    now.push_back(x);
    if (static_cast<std::int64_t>(now.size()) == width) {
      before.swap(now);
      now.clear();
    }
  }
  return std::move(p.g);
}

adequation_graph fan(std::int64_t n) {
  planted p;
  const adeq_id source = p.op(-1);
  const adeq_id sink = p.op(-2);
  for (std::int64_t i = 0; i < n; ++i) {
    const adeq_id x = p.op(i);
    p.link(source, x, p.in);
    p.link(x, sink, p.in);
  }
  return std::move(p.g);
}

template <adequation_graph (*Shape)(std::int64_t), bool Memo>
void BM_adequation(benchmark::State& state) {
  architecture();
  const adequation_graph graph = Shape(state.range(0));
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  driver.set_trial_memo(Memo);
  for (auto _ : state) {
    auto result = driver.adequation(Adequation_spec::copy_graph(graph));
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Application::close();
}

// ---------------------------------------------------------------------------
// Planted graphs with transfers

// Arguments: operations, operators, network, and 0 to make the trials with
// transfers rather than estimate them.
void BM_planted(benchmark::State& state) {
  const auto kind = static_cast<network>(state.range(2));
  network_architecture(kind, state.range(1));
  const auto [graph, length] = planted_tiling(state.range(0), state.range(1));
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  driver.set_trial_estimate(state.range(3) != 0);
  double reached = 0.0;
  for (auto _ : state) {
    auto result = driver.adequation(Adequation_spec::copy_graph(graph));
    reached = latency(result.first);
    benchmark::DoNotOptimize(result);
  }
  state.counters["latency/L"] = reached / length;
  state.counters["operations"] = static_cast<double>(Adequation_spec::graph_length(graph));
  state.counters["made"] = static_cast<double>(driver.last_counts().made);
  state.counters["estimated"] = static_cast<double>(driver.last_counts().estimated);
  state.counters["remembered"] = static_cast<double>(driver.last_counts().remembered);
  state.SetLabel(kind == network::ram ? "RAM, cost 0" : kind == network::bus ? "bus" : "ring");
  Application::close();
}

BENCHMARK(BM_planted)
    ->ArgsProduct({{1000, 2700, 10000},
                   {4, 16},
                   {static_cast<std::int64_t>(network::ram), static_cast<std::int64_t>(network::bus),
                    static_cast<std::int64_t>(network::ring)},
                   {1}})
    ->ArgsProduct({{100000},
                   {16},
                   {static_cast<std::int64_t>(network::ram), static_cast<std::int64_t>(network::bus),
                    static_cast<std::int64_t>(network::ring)},
                   {1}})
    ->ArgsProduct({{1000, 2700},
                   {16},
                   {static_cast<std::int64_t>(network::ram), static_cast<std::int64_t>(network::bus),
                    static_cast<std::int64_t>(network::ring)},
                   {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_TEMPLATE(BM_adequation, chain, true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_adequation, layers, true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_adequation, fan, true)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_adequation, layers, false)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
