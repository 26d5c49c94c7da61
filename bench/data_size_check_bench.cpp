// The data-size check of applications of growing size: it should grow
// linearly (up to a logarithm) with the number of calls and dependences
// visited.
#include <string>

#include <benchmark/benchmark.h>

#include "defmodel_texts.hpp"
#include "files/coord_mgr.hpp"
#include "files/data_size_check.hpp"

namespace {

// Reads and converts the text, then checks its definition model again and
// again; every size fits.
void check_text(benchmark::State& state, const std::string& text) {
  Coord_mgr::coords_manager coords;
  if (!Defmodel_texts::read_and_convert(text, coords)) {
    state.SkipWithError("the text did not read cleanly");
    return;
  }
  for (auto _ : state) Data_size_check::check_sizes_of_application();
  Defmodel_texts::clear();
  state.SetComplexityN(state.range(0));
}

// One algorithm of n references in a row, each repeated with a port pair.
void BM_check_sizes_wide_algorithm(benchmark::State& state) {
  check_text(state, Defmodel_texts::wide_algorithm(state.range(0)));
}

// A chain of n definitions, each calling the one before: n levels of calls.
void BM_check_sizes_definition_chain(benchmark::State& state) {
  check_text(state, Defmodel_texts::definition_chain(state.range(0)));
}

// One definition with n parameters and n ports sized by them, called by n
// references of the main algorithm: n calls of n dependences each.
void BM_check_sizes_parameterised_calls(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string params, args;
  for (int i = 0; i < n; ++i) {
    params += (i ? ";p" : "p") + std::to_string(i);
    args += (i ? ";" : "") + std::to_string(i + 1);
  }
  std::string text = "def algorithm leaf <n> :\n ? int[n] i;\ndef algorithm g <" + params + "> :\n";
  for (int i = 0; i < n; ++i) text += " ? int[p" + std::to_string(i) + "] i" + std::to_string(i) + ";\n";
  text += "conditions: true;\nreferences:\n";
  for (int i = 0; i < n; ++i) text += " leaf<p" + std::to_string(i) + "> r" + std::to_string(i) + ";\n";
  text += "dependences:\n";
  for (int i = 0; i < n; ++i)
    text += " strong_precedence_data i" + std::to_string(i) + " -> r" + std::to_string(i) + ".i;\n";
  text += "def algorithm main_g :\nconditions: true;\nreferences:\n";
  for (int i = 0; i < n; ++i) text += " g<" + args + "> c" + std::to_string(i) + ";\n";
  check_text(state, text + "dependences:\nmain algorithm main_g;\n");
}

}  // namespace

BENCHMARK(BM_check_sizes_wide_algorithm)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity();
BENCHMARK(BM_check_sizes_definition_chain)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
BENCHMARK(BM_check_sizes_parameterised_calls)->RangeMultiplier(2)->Range(1 << 4, 1 << 8)->Complexity();
