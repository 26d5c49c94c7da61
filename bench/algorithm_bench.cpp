// The algorithm model as the file reader fills it: one flat definition of n
// references joined in a chain of n dependences; the ordering of n
// definitions that call one another in a chain; the global context of a
// wide main algorithm.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"

namespace {

using Types::direction;

// prefix followed by i in decimal.
std::string numbered(const char* prefix, std::int64_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

Types::port_ptr data_port(const char* name, direction dir) {
  return Port::create<Symbolic::expression>(name, dir, "int", Symbolic::Float{1.0}, Types::port_class::Data_Port, 0,
                                            Types::No_coord{}, 0);
}

void library() {
  Application::close();
  Algorithm::init();
  Algorithm::definition_create("", "f", Types::Operation{}, {"a"},
                               {data_port("i", direction::In), data_port("o", direction::Out)}, {}, {},
                               Types::No_coord{}, "", {Types::code_generation_phase::Loop});
}

// n references F0 .. F(n-1) of f, Fi.o feeding F(i+1).i, with periods that
// keep the period checks busy.
void BM_flat_definition(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<Algorithm::reference_description> refs;
  std::vector<Algorithm::dependence_description> deps;
  for (std::int64_t i = 0; i < n; ++i) {
    const Algorithm::reference_description r{
        numbered("F", i),  "",           "f", {Symbolic::Float{1.0}}, Types::Constant_condition{1},
        Types::No_coord{}, std::nullopt, "",  i % 2 == 0 ? 2 : 4,     false};
    refs.push_back(r);
    if (i > 0)
      deps.push_back(
          {{numbered("F", i - 1), "o"}, {r.name, "i"}, Types::dependence_class::Data, Types::Constant_condition{1}});
  }
  for (auto _ : state) {
    state.PauseTiming();
    library();
    state.ResumeTiming();
    Algorithm::definition_create("", "main", Types::Operation{}, {}, {}, refs, deps, Types::No_coord{}, "",
                                 {Types::code_generation_phase::Loop});
  }
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_flat_definition)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// n definitions, each calling the next: n passes of one definition each.
void BM_sort_definitions(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<Types::name_pair> defs;
  std::vector<std::pair<Types::name_pair, std::vector<Types::name_pair>>> calls;
  for (std::int64_t i = 0; i < n; ++i) {
    defs.push_back({"", numbered("d", i)});
    calls.push_back({defs.back(), {{"", numbered("d", i + 1)}}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(Algorithm::sort_definitions(defs, calls));
  state.SetComplexityN(n);
}
BENCHMARK(BM_sort_definitions)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// The global context of a main algorithm of n references.
void BM_context_global(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  library();
  std::vector<Algorithm::reference_description> refs;
  for (std::int64_t i = 0; i < n; ++i) {
    refs.push_back({numbered("F", i),
                    "",
                    "f",
                    {Symbolic::Var{"k"}},
                    Types::Constant_condition{1},
                    Types::No_coord{},
                    std::nullopt,
                    "",
                    0,
                    false});
  }
  Algorithm::definition_create("", "main", Types::Operation{}, {"k"}, {}, refs, {}, Types::No_coord{}, "", {});
  Algorithm::algo_main_set({"", "main"}, {Symbolic::Float{3.0}});
  for (auto _ : state) benchmark::DoNotOptimize(Algorithm::context_global());
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_context_global)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
