// The tokenizer of the entry dialogs and the duplicate test on long inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/utils.hpp"

namespace {

// "name0 = 0; name1 = 1; ..." with n settings.
std::string settings(std::int64_t n) {
  std::string text;
  for (std::int64_t i = 0; i < n; ++i) text += "name" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  return text;
}

// The complexity size is the number of settings, not of characters: the text grows a little
// faster, since longer numbers take more digits.
void BM_analyze_settings(benchmark::State& state) {
  const std::string text = settings(state.range(0));
  for (auto _ : state) {
    // In "name7 = 7; " the first group spans name7 and the second 7, because the value stops at a
    // space, a newline or a semicolon.
    auto r = Utils::analyze(text, "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ \n]*=[ \n]*\\([^; \n]*\\)");
    benchmark::DoNotOptimize(r);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_analyze_settings)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

void BM_analyze_identifiers(benchmark::State& state) {
  const std::string text = settings(state.range(0));
  for (auto _ : state) {
    // An identifier cannot start with a digit, so the values do not match and n settings hold n
    // names.
    auto r = Utils::analyze(text, "\\([a-zA-Z_][a-zA-Z0-9_]*\\)");
    benchmark::DoNotOptimize(r);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_analyze_identifiers)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

void BM_has_duplicates(benchmark::State& state) {
  std::vector<std::string> names;
  // The names are all distinct, so no early duplicate can cut the test short.
  for (std::int64_t i = 0; i < state.range(0); ++i) names.push_back("op" + std::to_string(i));
  for (auto _ : state) {
    bool d = Utils::has_duplicates([](const std::string& s) { return s; }, names);
    benchmark::DoNotOptimize(d);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_has_duplicates)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
