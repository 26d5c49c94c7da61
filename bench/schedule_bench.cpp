// Schedules under the heuristic's use, with 10^3 to 10^5 entries on a
// medium and an operator.
//
// - Earliest start of a transfer in a context whose gaps are not computed
//   yet (a condition value never placed on the medium): the free gaps come
//   from every entry of the contexts not exclusive with it, once; later
//   queries read them from the cache, so a query should cost about the
//   same whatever the number of entries.
// - One trial placement: save the gaps, place a few transfers, take them
//   out, restore the gaps. Should stay flat as the medium fills up.
// - Filling an operator and a medium: linear (times log n).
// - Ranking: n log n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/schedule.hpp"

namespace {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
namespace AT = Adequationtypes;

// prefix followed by the number (appended, which keeps GCC 12 from a false
// -Wrestrict warning on "text" + std::string).
std::string numbered(const char* prefix, std::int64_t i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

template <class R, class D>
std::shared_ptr<R> reference(std::string name, D definition) {
  auto r = std::make_shared<R>();
  r->name = std::move(name);
  r->definition = std::move(definition);
  return r;
}

struct Setup {
  Types::operator_reference_ptr p1, p2;
  Types::medium_reference_ptr bus_ref;
  Types::operator_class cpu, bus;
  AT::adeq_data var;  // the condition variable
  adequation_graph g;
  Schedule::scheduler s;

  Setup() {
    auto od = std::make_shared<Types::operator_definition>();
    od->name = "cpu";
    od->durations.replace({"", "f"}, 2.0);
    p1 = reference<Types::operator_reference>("P1", od);
    p2 = reference<Types::operator_reference>("P2", od);
    auto md = std::make_shared<Types::medium_definition>();
    md->name = "bus";
    md->durations.replace("int", Types::medium_duration{1.0, ""});
    bus_ref = reference<Types::medium_reference>("Bus", md);
    cpu = Types::Operator{p1};
    bus = Types::Medium{bus_ref};
    const adeq_id c = add({"main", "cond"}, AT::Calcul{Types::Operation{}, "", "f"}, {AT::adeq_condition{}});
    var = AT::adeq_data{c, port("o", 1)};
    Schedule::add_operator(cpu, s);
    Schedule::add_operator(bus, s);
  }

  static Types::int_port_ptr port(const std::string& name, std::int64_t dim) {
    return Port::create<std::int64_t>(name, Types::direction::Out, "int", dim, Types::port_class::Data_Port, 0,
                                      Types::coord2d{Types::No_coord{}}, 0);
  }
  adeq_id add(std::vector<std::string> path, AT::operation_class cls, std::vector<AT::adeq_condition> conditions) {
    AT::origin org{AT::origin_kind::Ihm, path, ""};
    return Adequation_spec::operation_add(
        g, AT::create_operation(std::move(path), std::move(cls), {}, {}, 0, 0, {}, {}, std::move(conditions),
                                std::nullopt, 0, 0.0, true, org, std::nullopt, "", "", "f",
                                {Types::code_generation_phase::Loop}));
  }
  // A transfer of `size` ints (lasting `size` on the bus) under the conditions.
  adeq_id transfer(const std::string& name, std::int64_t size, std::vector<AT::adeq_condition> conditions) {
    const adeq_id id = add({"main", name}, AT::Communication{AT::Send{AT::adeq_data{0, port("o", size)}, p1, {p2}}},
                           conditions);
    AT::set_opn_operator(g, id, bus);
    Schedule::initialize_cond_schedule(bus, AT::get_opn_conditions(g, id), s);
    return id;
  }
  adeq_id computation(const std::string& name) {
    const adeq_id id = add({"main", name}, AT::Calcul{Types::Operation{}, "", "f"}, {AT::adeq_condition{}});
    AT::set_opn_operator(g, id, cpu);
    Schedule::initialize_cond_schedule(cpu, AT::get_opn_conditions(g, id), s);
    return id;
  }
  // n unconditioned transfers of length 2 with a hole of 1 after each.
  void fill_medium(std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
      const adeq_id t = transfer(numbered("t", i), 2, {AT::adeq_condition{}});
      Schedule::schedule(g, t, bus, 3.0 * static_cast<double>(i), 3.0 * static_cast<double>(i) + 2.0, s);
    }
  }
};

void BM_medium_start_in_a_fresh_context(benchmark::State& state) {
  Setup st;
  st.fill_medium(state.range(0));
  const adeq_id q = st.transfer("q", 1, {AT::adeq_condition{st.var, 1}});
  // Ready near the end: the walk back through the gaps stays short.
  const double ready = 3.0 * static_cast<double>(state.range(0)) - 5.0;
  for (auto _ : state) benchmark::DoNotOptimize(Schedule::esfs_cond(st.g, q, st.bus, ready, st.s));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_medium_start_in_a_fresh_context)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_trial_placement_on_a_full_medium(benchmark::State& state) {
  Setup st;
  st.fill_medium(state.range(0));
  const adeq_id fresh = st.transfer("fresh", 1, {AT::adeq_condition{st.var, 1}});
  std::vector<adeq_id> trial;
  for (int i = 0; i < 4; ++i) trial.push_back(st.transfer(numbered("trial", i), 1, {AT::adeq_condition{}}));
  const double late = 3.0 * static_cast<double>(state.range(0)) - 10.0;
  for (auto _ : state) {
    Schedule::create_gaps_backups(st.s);
    double ready = late;
    for (const adeq_id t : trial) {
      const double start = Schedule::esfs_cond(st.g, t, st.bus, ready, st.s);
      Schedule::schedule(st.g, t, st.bus, start, start + 1.0, st.s);
      ready = start + 1.0;
    }
    benchmark::DoNotOptimize(Schedule::esfs_cond(st.g, fresh, st.bus, late, st.s));
    for (const adeq_id t : trial) Schedule::deschedule(st.g, t, st.bus, st.s);
    Schedule::restore_gaps(st.s);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_trial_placement_on_a_full_medium)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_fill_operator_and_medium(benchmark::State& state) {
  for (auto _ : state) {
    Setup st;
    double t = 0.0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      const adeq_id c = st.computation(numbered("c", i));
      const double start = Schedule::esfs_cond(st.g, c, st.cpu, t, st.s);
      Schedule::schedule(st.g, c, st.cpu, start, start + 2.0, st.s);
      const adeq_id x = st.transfer(numbered("x", i), 1, {AT::adeq_condition{}});
      const double xs = Schedule::esfs_cond(st.g, x, st.bus, start + 2.0, st.s);
      Schedule::schedule(st.g, x, st.bus, xs, xs + 1.0, st.s);
      t = start + 1.0;
    }
    benchmark::DoNotOptimize(st.s.order);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_fill_operator_and_medium)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_rank_and_text(benchmark::State& state) {
  Setup st;
  st.fill_medium(state.range(0));
  for (auto _ : state) {
    Schedule::rank_sched_operations(st.g, st.s, false);
    benchmark::DoNotOptimize(Schedule::to_string(st.g, st.s).size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_rank_and_text)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

}  // namespace
