// Writing the definition model of applications of growing size: each should
// grow linearly (up to a logarithm) with the number of items written.
#include <string>

#include <benchmark/benchmark.h>

#include "application/application.hpp"
#include "defmodel_texts.hpp"
#include "files/coord_mgr.hpp"
#include "files/write_v7.hpp"

namespace {

// Reads and converts the text, then writes the application from its
// definition model again and again.
void write_text(benchmark::State& state, const std::string& text) {
  Coord_mgr::coords_manager coords;
  if (!Defmodel_texts::read_and_convert(text, coords)) {
    state.SkipWithError("the text did not read cleanly");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = Write_v7::application_string(coords, Application::current());
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Defmodel_texts::clear();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetComplexityN(state.range(0));
}

// One algorithm of n references in a row, each repeated with a port pair.
void BM_write_v7_wide_algorithm(benchmark::State& state) {
  write_text(state, Defmodel_texts::wide_algorithm(state.range(0)));
}

// A chain of n definitions, each calling the one before.
void BM_write_v7_definition_chain(benchmark::State& state) {
  write_text(state, Defmodel_texts::definition_chain(state.range(0)));
}

// One definition of n ports, all used by its body.
void BM_write_v7_many_ports(benchmark::State& state) {
  write_text(state, Defmodel_texts::many_ports(state.range(0)));
}

// One algorithm of n references under n different conditions.
void BM_write_v7_conditioned_algorithm(benchmark::State& state) {
  std::string text = "def algorithm f :\n ? int i;\n ! int o;\ndef algorithm top :\n ? int c;\n";
  for (int i = 0; i < state.range(0); ++i)
    text += "conditions: c = " + std::to_string(i) + ";\nreferences:\n f r" + std::to_string(i) + ";\ndependences:\n";
  write_text(state, text + "main algorithm top;\n");
}

}  // namespace

BENCHMARK(BM_write_v7_wide_algorithm)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity();
BENCHMARK(BM_write_v7_definition_chain)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
BENCHMARK(BM_write_v7_many_ports)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity();
BENCHMARK(BM_write_v7_conditioned_algorithm)->RangeMultiplier(4)->Range(1 << 8, 1 << 12)->Complexity();
