// Filling the current application the way the file reader does, and the
// lookups the flattening and the adequation make per operation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"

namespace {

// prefix followed by i in decimal.
std::string numbered(const char* prefix, std::int64_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

// n algorithm definitions registered, then each looked up once.
void BM_algorithm_definitions(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    Application::close();
    for (std::int64_t i = 0; i < n; ++i) {
      auto d = std::make_shared<Types::algorithm_definition>();
      d->name = numbered("def", i);
      if (Application::algo_definition_exists("", d->name)) state.SkipWithError("duplicate");
      Application::algo_definition_add(d);
    }
    for (std::int64_t i = 0; i < n; ++i)
      benchmark::DoNotOptimize(Application::get_algo_definition("", numbered("def", i)));
  }
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_algorithm_definitions)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// n references attached to groups, then looked up without a type.
void BM_operation_groups(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    Application::close();
    for (int g = 0; g < 8; ++g) Og::create(numbered("g", g));
    for (std::int64_t i = 0; i < n; ++i)
      Application::og_attach_reference({"main", numbered("r", i)}, Types::attachtype::Reference,
                                       numbered("g", i % 8));
    for (std::int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(Og::get_og({"main", numbered("r", i)}));
  }
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_operation_groups)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// n operator and n medium definitions created the way the reader creates
// them (each first checked against those already there), then each looked
// up once.
void BM_architecture_definitions(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    Application::close();
    for (std::int64_t i = 0; i < n; ++i) {
      Architecture::medium_definition_create("", numbered("m", i), Types::bustype::SamPP, {}, "");
      Architecture::operator_definition_create("", numbered("cpu", i), {{numbered("m", i), "g0"}}, {}, "", {});
    }
    for (std::int64_t i = 0; i < n; ++i) {
      benchmark::DoNotOptimize(Application::operatordef("", numbered("cpu", i)));
      benchmark::DoNotOptimize(Application::mediadef("", numbered("m", i)));
    }
  }
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_architecture_definitions)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// n architectures of one operator each, then each looked up once and
// deleted.
void BM_architectures(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    Application::close();
    Architecture::operator_definition_create("", "cpu", {}, {}, "", {});
    for (std::int64_t i = 0; i < n; ++i)
      Architecture::architecture_create("", numbered("a", i), {{"P1", {"", "cpu"}, Types::No_coord{}}}, "P1", {}, {},
                                        Types::No_coord{}, "");
    for (std::int64_t i = 0; i < n; ++i)
      benchmark::DoNotOptimize(Architecture::operator_reference("", numbered("a", i), "P1"));
    for (std::int64_t i = 0; i < n; ++i) Architecture::architecture_delete("", numbered("a", i));
  }
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_architectures)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// n groups made the way the reader makes them (one member each), then each
// deleted, as the multi-period adequation does with its temporary groups.
void BM_groups_by_name(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    Application::close();
    for (std::int64_t i = 0; i < n; ++i)
      Og::xsc_define(numbered("g", i), {{{"main", numbered("r", i)}, Types::attachtype::All}});
    for (std::int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(Application::get_operation_group(numbered("g", i)));
    for (std::int64_t i = 0; i < n; ++i) Og::delete_(numbered("g", i));
  }
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_groups_by_name)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// An operator definition with n durations, each read back; n constraints.
void BM_durations_and_constraints(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<Architecture::duration_entry> durations;
  for (std::int64_t i = 0; i < n; ++i) durations.push_back({{"", numbered("op", i)}, 1.0});
  for (auto _ : state) {
    Application::close();
    Architecture::operator_definition_create("", "cpu", {}, durations, "", {});
    const auto cpu = Application::operatordef("", "cpu");
    for (std::int64_t i = 0; i < n; ++i)
      benchmark::DoNotOptimize(Architecture::operator_duration(*cpu, "", numbered("op", i)));
    for (std::int64_t i = 0; i < n; ++i) Application::add_constraint({{"main", numbered("r", i)}, {}});
  }
  Application::close();
  state.SetComplexityN(n);
}
BENCHMARK(BM_durations_and_constraints)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
