// The steps of a macro-executive generation on a large scheduled graph: the
// generator's view of every operation, the architecture model with the
// support, memory and downloader of every operation, the input model and the
// output model.
//
// The graph is made in code: a chain of computations spread round-robin over
// 16 operators, each value crossing to the next operator by a Send and a
// Receive on a broadcasting multipoint bus or by a Write and a Read on a
// shared memory, one after the other; about three operations per
// computation. The architecture is the same at every size (16 operators, the
// bus, the memory and a ring of point-to-point links), so both passes grow
// linearly with the graph: every look-up in the architecture model costs the
// size of the architecture, never that of the graph.
//
// From 10^3 to 10^4 operations the cost per operation of the view rises
// (about 0.5 to 1.1 us here) and stays flat from 10^4 to 10^5: the records
// of the small graph stay in the processor's caches, those of the larger
// ones do not. A bare read of one field of every record (the rank) shows the
// same step, so it is the memory, not the work per operation.
//
// The two models answer every "first record such that" and "records such
// that" of their rules from indexes built once per table, and build their
// tables in one pass, so their work grows as n log n at most (the log is the
// depth of the entity tables); counted in instructions (callgrind) it grows
// tenfold from 10^3 to 10^4 and from 10^4 to 10^5 operations. Their time
// per operation rises more than that with the size, for the same reason as
// above: the tables of the large graphs leave the caches, and each look-up
// by id in a table walks a tree of separately allocated nodes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gencode/gen_adeq.hpp"
#include "application/application.hpp"
#include "gencode/gen_archi.hpp"
#include "gencode/gen_gui.hpp"
#include "gencode/gen_archi_dbg.hpp"
#include "gencode/gen_check.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_in_dbg.hpp"
#include "gencode/gen_out.hpp"
#include "gencode/gen_out_dbg.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
namespace AT = Adequationtypes;

constexpr int operators = 16;

// prefix followed by the number.
std::string numbered(const char* prefix, std::int64_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

Types::int_port_ptr port(const char* name, Types::direction dir) {
  return Port::create<std::int64_t>(name, dir, "int", 4, Types::port_class::Data_Port, 0,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

struct scheduled {
  Types::architecture archi;
  adequation_graph g = Adequation_spec::create_graph();
};

// The architecture: P0 (main) .. P15 on the bus B, the memory M and a ring
// of links L0 .. L15 (Li joins Pi and Pi+1).
Types::architecture architecture() {
  Types::architecture a;
  a.name = "bench";
  auto cpu = std::make_shared<Types::operator_definition>();
  cpu->name = "cpu";
  const auto medium = [&](const std::string& name, const char* def, Types::bustype bus, bool broadcast) {
    auto d = std::make_shared<Types::medium_definition>();
    d->name = def;
    d->bus = bus;
    auto r = std::make_shared<Types::medium_reference>();
    r->name = name;
    r->definition = d;
    r->broadcast = broadcast;
    a.media.push_back(r);
    return r;
  };
  const auto bus = medium("B", "bus", Types::bustype::SamMP, true);
  const auto shm = medium("M", "shm", Types::bustype::Ram, false);
  for (int i = 0; i < operators; ++i) {
    auto r = std::make_shared<Types::operator_reference>();
    r->name = numbered("P", i);
    r->definition = cpu;
    a.operators.push_back(r);
  }
  a.main_operator = a.operators[0];
  for (int i = 0; i < operators; ++i) {
    const auto link = medium(numbered("L", i), "link", Types::bustype::SamPP, false);
    a.connections.push_back({a.operators[i], {"b0", "bus"}, bus});
    a.connections.push_back({a.operators[i], {"s0", "shm"}, shm});
    a.connections.push_back({a.operators[i], {"l0", "link"}, link});
    a.connections.push_back({a.operators[(i + 1) % operators], {"l1", "link"}, link});
  }
  return a;
}

// About n operations.
scheduled graph_of(std::int64_t n) {
  scheduled s;
  s.archi = architecture();
  adequation_graph& g = s.g;
  std::vector<std::int64_t> ranks(s.archi.operators.size() + s.archi.media.size(), 0);
  const auto add = [&](std::vector<std::string> path, AT::operation_class cls, Types::operator_class resource,
                       std::size_t rank_slot, std::int64_t k) {
    std::vector<Types::int_port_ptr> ports{port("i", Types::direction::In), port("o", Types::direction::Out)};
    for (auto& p : AT::precedence_ports()) ports.push_back(p);
    const std::vector<std::string> origin_path = path;
    const adeq_id id = Adequation_spec::operation_add(
        g, AT::create_operation(std::move(path), std::move(cls), {Symbolic::Float{static_cast<double>(k % 7)}},
                                std::move(ports), std::nullopt, std::nullopt, {}, {}, {}, std::move(resource),
                                ranks[rank_slot]++, static_cast<double>(k), true,
                                AT::origin{AT::origin_kind::Ihm, origin_path, ""}, std::nullopt, "", "", "",
                                {Types::code_generation_phase::Loop}));
    AT::set_opn_eefs(g, id, static_cast<double>(k) + 1.0);
    return id;
  };
  const auto link = [&](adeq_id from, adeq_id to) {
    AT::dependence_add(g, AT::new_dependence(from, AT::port_get(g, from, "o", Types::direction::Out), to,
                                             AT::port_get(g, to, "i", Types::direction::In),
                                             {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {},
                                             true));
  };
  const auto& oprs = s.archi.operators;
  const std::size_t bus_slot = oprs.size(), shm_slot = oprs.size() + 1;
  adeq_id previous = -1;
  for (std::int64_t k = 0; Adequation_spec::graph_length(g) < n; ++k) {
    const auto& here = oprs[static_cast<std::size_t>(k % operators)];
    const adeq_id c = add({"main", numbered("c", k)}, AT::Calcul{Types::Operation{}, "", "f"}, Types::Operator{here},
                          static_cast<std::size_t>(k % operators), k);
    if (previous >= 0) {
      const auto& there = oprs[static_cast<std::size_t>((k - 1) % operators)];
      const AT::adeq_data d{previous, AT::port_get(g, previous, "o", Types::direction::Out)};
      adeq_id first, second;
      if (k % 2 == 0) {
        const Types::operator_class bus = Types::Medium{s.archi.media[0]};
        first = add({numbered("Send", k)}, AT::Communication{AT::Send{d, there, {here}}}, bus, bus_slot, k);
        second = add({numbered("Receive", k)}, AT::Communication{AT::Receive{d, there, {here}, here}}, bus, bus_slot, k);
      } else {
        const Types::operator_class shm = Types::Medium{s.archi.media[1]};
        first = add({numbered("Write", k)}, AT::Communication{AT::Write{d, there}}, shm, shm_slot, k);
        second = add({numbered("Read", k)}, AT::Communication{AT::Read{d, here}}, shm, shm_slot, k);
      }
      link(previous, first);
      link(first, second);
      link(second, c);
    }
    previous = c;
  }
  return s;
}

// What the input model reads of every operation.
void view_of_every_operation(const adequation_graph& g) {
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation&) {
        benchmark::DoNotOptimize(Gen_adeq::get_def_name(g, id));
        benchmark::DoNotOptimize(Gen_adeq::get_suffix(g, id));
        benchmark::DoNotOptimize(Gen_adeq::get_gen_phases(g, id));
        benchmark::DoNotOptimize(Gen_adeq::get_args_val(g, id));
        benchmark::DoNotOptimize(Gen_adeq::get_conds(g, id));
        benchmark::DoNotOptimize(Gen_adeq::get_operator_class(g, id));
        for (const Gen_adeq::data_link& l : Gen_adeq::get_datas(g, id))
          benchmark::DoNotOptimize(Gen_adeq::get_data_name(g, l.data));
        if (Gen_adeq::is_comm(g, id)) benchmark::DoNotOptimize(Gen_adeq::get_comm_operators(g, id));
        if (Gen_adeq::is_comm_cons(g, id) && !Gen_adeq::is_shared_prod(g, id))
          benchmark::DoNotOptimize(Gen_adeq::get_receivers(g, id));
        if (Gen_adeq::is_shared_prod(g, id)) benchmark::DoNotOptimize(Gen_adeq::get_reader(g, id));
        if (Gen_adeq::is_shared_cons(g, id)) benchmark::DoNotOptimize(Gen_adeq::get_writer(g, id));
        if (Gen_adeq::is_comm_prod(g, id) && !Gen_adeq::is_shared_cons(g, id))
          benchmark::DoNotOptimize(Gen_adeq::get_sender(g, id));
      },
      g);
}

// The architecture model, then the support of every operation with its
// memory and, for a communication, its downloader.
void archi_of_every_operation(const scheduled& s) {
  const Gen_archi::archi a = Gen_archi::create_archi(s.archi);
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation&) {
        const Gen_archi::support sp = Gen_archi::create_support(a, s.g, id);
        benchmark::DoNotOptimize(Gen_archi::get_support_memory(a, sp));
        if (std::holds_alternative<Gen_archi::Cnx>(sp)) benchmark::DoNotOptimize(Gen_archi::get_downloader(a, sp));
      },
      s.g);
}

void BM_gencode_view(benchmark::State& state) {
  const scheduled s = graph_of(state.range(0));
  for (auto _ : state) view_of_every_operation(s.g);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_view)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_gencode_architecture_model(benchmark::State& state) {
  const scheduled s = graph_of(state.range(0));
  for (auto _ : state) archi_of_every_operation(s);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_architecture_model)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Both, as a generation runs them.
void BM_gencode_view_and_architecture_model(benchmark::State& state) {
  const scheduled s = graph_of(state.range(0));
  for (auto _ : state) {
    view_of_every_operation(s.g);
    archi_of_every_operation(s);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_view_and_architecture_model)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The input model of the graph: data, in-operations and the waits of the
// transient phase.
void BM_gencode_input_model(benchmark::State& state) {
  const scheduled s = graph_of(state.range(0));
  const Gen_archi::archi a = Gen_archi::create_archi(s.archi);
  for (auto _ : state) benchmark::DoNotOptimize(Gen_in::create_gencode_in("/tmp/bench.cvn", {}, a, s.g));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_input_model)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// The output model from the input model, as a generation builds it (the
// optimised sequences on, the chronometers on).
void BM_gencode_output_model(benchmark::State& state) {
  const scheduled s = graph_of(state.range(0));
  const Gen_archi::archi a = Gen_archi::create_archi(s.archi);
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/tmp/bench.cvn", {}, a, s.g);
  const std::vector<std::pair<Gen_options::option_kind, bool>> settings{
      {Gen_options::option_kind::Chronos, true}, {Gen_options::option_kind::Optim_seq, true}};
  for (auto _ : state) benchmark::DoNotOptimize(Gen_out::create_gencode_out(a, m, settings));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_output_model)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// The optimisation tree of the loop sequence of one processor whose n
// computations all run under one condition. Each grouping pass of the tree
// adds one node per remaining pair of neighbours and the passes go on until
// one node is left: the tree holds about n^2/2 nodes, and this benchmark
// shows that growth (it is the tree's definition, not a look-up).
void BM_gencode_optim_tree_of_one_conditioned_run(benchmark::State& state) {
  scheduled s;
  s.archi = architecture();
  adequation_graph& g = s.g;
  const Types::operator_class here = Types::Operator{s.archi.operators[0]};
  const auto add = [&](const std::string& name, AT::operation_class cls, std::vector<Types::int_port_ptr> ports,
                       std::vector<AT::adeq_condition> conds, std::int64_t rank) {
    for (auto& p : AT::precedence_ports()) ports.push_back(p);
    return Adequation_spec::operation_add(
        g, AT::create_operation({name}, std::move(cls), {}, std::move(ports), std::nullopt, std::nullopt, {}, {},
                                std::move(conds), here, rank, static_cast<double>(rank), true,
                                AT::origin{AT::origin_kind::Ihm, {name}, ""}, std::nullopt, "", "", "",
                                {Types::code_generation_phase::Loop}));
  };
  const adeq_id k = add("main/k", AT::Calcul{Types::Constant{}, "", "k"}, {port("o", Types::direction::Out)}, {}, 0);
  const AT::adeq_data v{k, AT::port_get(g, k, "o", Types::direction::Out)};
  for (std::int64_t i = 1; i <= state.range(0); ++i)
    add(numbered("main/c", i), AT::Calcul{Types::Operation{}, "", "f"}, {}, {AT::adeq_condition{v, 1}}, i);
  const Gen_archi::archi a = Gen_archi::create_archi(s.archi);
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/tmp/bench.cvn", {}, a, g);
  const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, {});
  const std::vector<Tmap::key>& seq = Gen_out::get_gcout_thr_opns(o, Gen_out::find_gcout_thr_main(a, o, 1));
  for (auto _ : state)
    benchmark::DoNotOptimize(Gen_out::create_optim_tree(Gen_in::phase_kind::Loop, m, o.opns, seq));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_optim_tree_of_one_conditioned_run)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A whole generation, as the programs run it: the copy of the graph, the
// synchronisation of the media (a Sync for each of the 14 operators of the
// broadcasting bus that neither sends nor receives a value), the three
// models and the 17 files written into a scratch directory. The
// architecture is made the main one of the current application.
//
// About 14 Syncs are added per send on the bus, so the graph of 10^4
// operations holds about 3.3 x 10^4 when the models are built (3.3 x 10^3
// for 10^3). Measured here (a loaded machine, processor time): 96 ms for
// 10^3 and 2.2 s for 10^4. The synchronisation sets every rank of the bus
// once (moving the later operations at each Sync took 30 s at 10^4); what
// grows faster than the graph now is the building of the two models, whose
// records leave the caches (see the figures of the model benchmarks above).
// With the look-ups by id through the tables' arrays and the shared blocks
// made once: 0.97 s for 10^4 and 15.6 s for 10^5 (16 times more for 10
// times the operations).
void BM_gencode_generation(benchmark::State& state) {
  scheduled s = graph_of(state.range(0));
  auto archi = std::make_shared<Types::architecture>(s.archi);
  const Types::medium_reference_ptr& bus = archi->media[0];
  for (const auto& o : archi->operators)
    bus->links.push_back({{Types::Medium{bus}, std::nullopt}, {Types::Operator{o}, Types::gate{"b0", "bus"}}});
  for (const auto& m : archi->media)
    if (!Application::current().medium_definitions.contains({m->definition->library, m->definition->name}))
      Application::current().medium_definitions.push_front(m->definition);
  Application::current().architectures.push_back(archi);
  Application::current().main_architecture = archi;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvane_gencode_bench";
  std::filesystem::create_directories(dir);
  const std::string app = (dir / "bench.cvn").string();
  for (auto _ : state) Gen_gui::launch_gencode(app, s.g, false, false, false);
  state.counters["operations"] = static_cast<double>(Adequation_spec::graph_length(s.g));
  state.SetComplexityN(state.range(0));
  bus->links.clear();
  Application::close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_gencode_generation)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// The point-to-point rule of a multipoint bus that does not broadcast, on
// the graph above with the bus made non-broadcasting: the senders of the
// bus follow each other round the 16 operators, so every send but the last
// passes the turn (a Send_Synchro and a Receive_Synchro). The Send_Synchros
// are made in one batch, then the Receive_Synchros, every rank of the bus
// being set once (moving the later operations of the bus at each one took
// 79 s of processor time at 10^5 operations when the Receive_Synchros
// still moved them, 1.2 s now). The transfers are first made whole, as the
// generation does (one pass over the bus; nothing moves here).
void BM_gencode_nobroadcast_turns(benchmark::State& state) {
  scheduled s = graph_of(state.range(0));
  s.archi.media[0]->broadcast = false;
  const Types::operator_class bus = Types::Medium{s.archi.media[0]};
  std::vector<adeq_id> sends, receives;
  for (const adeq_id id : AT::operations_on_operator(s.g, bus)) {
    const AT::adeq_operation& op = Adequation_spec::operation_get(s.g, id);
    if (AT::is_send_communication(op)) sends.push_back(id);
    if (AT::is_receive_communication(op)) receives.push_back(id);
  }
  const auto pairs =
      Gen_gui::send_recv_list(s.g, AT::sort_by_rank(s.g, sends), AT::sort_by_rank(s.g, std::move(receives)));
  for (auto _ : state) {
    state.PauseTiming();
    adequation_graph g = Adequation_spec::copy_graph(s.g);
    state.ResumeTiming();
    Gen_gui::keep_exclusive_transfers_apart(g, bus);
    Gen_gui::synchronize_sammp_nobroadcast(g, pairs);
    benchmark::DoNotOptimize(Adequation_spec::graph_length(g));
  }
  state.counters["turns"] = static_cast<double>(pairs.size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_nobroadcast_turns)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The texts of the debug dumps of the three models (the nine files a
// generation at debug level 1 writes), and the three rules of the sequence
// checker with their reports. Both walk each table once and look every
// short form up by id, so they grow as the models do; the checker groups
// equal calls by key instead of comparing each call with the ones after it.
struct models {
  Gen_archi::archi a;
  Gen_in::gencode_in m;
  Gen_out::gencode_out o;
};
models models_of(const scheduled& s) {
  models x{Gen_archi::create_archi(s.archi), {}, {}};
  x.m = Gen_in::create_gencode_in("/tmp/bench.cvn", {}, x.a, s.g);
  x.o = Gen_out::create_gencode_out(x.a, x.m, {{Gen_options::option_kind::Optim_seq, true}});
  return x;
}

void BM_gencode_debug_dumps(benchmark::State& state) {
  const models x = models_of(graph_of(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Gen_archi_dbg::string_archi(x.a));
    benchmark::DoNotOptimize(Gen_in_dbg::string_datas(x.m));
    benchmark::DoNotOptimize(Gen_in_dbg::string_in_opns(x.a, x.m));
    benchmark::DoNotOptimize(Gen_out_dbg::string_bufs(x.a, x.o));
    benchmark::DoNotOptimize(Gen_out_dbg::string_sems(x.a, x.o));
    benchmark::DoNotOptimize(Gen_out_dbg::string_out_opns(x.a, x.o));
    benchmark::DoNotOptimize(Gen_out_dbg::string_thrs(x.a, x.o));
    benchmark::DoNotOptimize(Gen_out_dbg::string_procs(x.a, x.o));
    benchmark::DoNotOptimize(Gen_out_dbg::string_optim_trees(x.a, x.o));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_debug_dumps)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_gencode_sequence_check(benchmark::State& state) {
  const models x = models_of(graph_of(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Gen_check::diag_check_gcout_uniqueness_sem_call(x.a, x.o));
    benchmark::DoNotOptimize(Gen_check::diag_check_gcout_intra_seq(x.a, x.o));
    benchmark::DoNotOptimize(Gen_check::diag_check_gcout_inter_seq(x.a, x.o));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_gencode_sequence_check)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
