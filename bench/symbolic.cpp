// Expressions of growing size: a long sum, a chain of parameters, and the
// passes that walk them. Each should grow linearly with the size.
#include <string>

#include <benchmark/benchmark.h>

#include "common/symbolic.hpp"

using namespace Symbolic;

namespace {

// Times the building, evaluation, printing, renaming and comparison of expressions of growing
// size. The sum and the environment both take their parameter names from this function, so an
// environment built for n defines each parameter of a sum of n terms. Inputs are prepared before
// the timed loop, except where building is itself what is measured.
std::string name(int i) {
  std::string s = "p";
  s += std::to_string(i);
  return s;
}

// p0 + p1 + ... + p(n-1), left-nested as the grammar reads it.
expression long_sum(int n) {
  // Each term after the first is a product by 2: n = 3 gives (p0 + p1 * 2) + p2 * 2. The depth of
  // the tree grows with n.
  expression e = Var{"p0"};
  for (int i = 1; i < n; ++i) e = Binop{add_op, e, Binop{mul_op, Var{name(i)}, Float{2}}};
  return e;
}

// p(i) = p(i+1) + 1, the last one a number.
environment chain(int n) {
  environment env;
  for (int i = 0; i < n; ++i) env.emplace_back(name(i), Binop{add_op, Var{name(i + 1)}, Float{1}});
  // This entry ends the chain. For n = 3, p3 is 0, so p2, p1 and p0 come to 1, 2 and 3.
  env.emplace_back(name(n), Float{0});
  return env;
}

void BM_build(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(long_sum(static_cast<int>(state.range(0))));
  state.SetComplexityN(state.range(0));
}

void BM_evaluate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const expression e = long_sum(n);
  const environment env = chain(n);
  // For n = 3 the value is 3 + 2 * 2 + 1 * 2 = 9. The time can be linear only if each parameter is
  // worked out once, since p0 alone leads through the whole chain.
  for (auto _ : state) benchmark::DoNotOptimize(result_of_expression(env, e));
  state.SetComplexityN(state.range(0));
}

void BM_print(benchmark::State& state) {
  const expression e = long_sum(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(string_of_expression(e));
  state.SetComplexityN(state.range(0));
}

void BM_rename(benchmark::State& state) {
  const expression e = long_sum(static_cast<int>(state.range(0)));
  const substitution s{{"p1", "q"}, {"p3", "r"}};
  for (auto _ : state) benchmark::DoNotOptimize(renamevariables(e, s));
  state.SetComplexityN(state.range(0));
}

void BM_compare(benchmark::State& state) {
  // The two sums are equal but built separately, so the comparison meets no early difference.
  const expression a = long_sum(static_cast<int>(state.range(0)));
  const expression b = long_sum(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(compare(a, b));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_build)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
BENCHMARK(BM_evaluate)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
BENCHMARK(BM_print)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
BENCHMARK(BM_rename)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
BENCHMARK(BM_compare)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
