// Converting applications of growing size into the definition model: each
// should grow linearly (up to a logarithm) with the number of references.
#include <string>

#include <benchmark/benchmark.h>

#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/undo_manager.hpp"
#include "defmodel_texts.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"

namespace {

void convert_text(benchmark::State& state, const std::string& text) {
  if (!Defmodel_texts::read(text)) {
    state.SkipWithError("the text did not read cleanly");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    UndoManager::get() = UndoManager::create();
    CodeManager::clear();
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    state.ResumeTiming();
    benchmark::DoNotOptimize(Fromalgo::convert_application(Application::current(), coords));
  }
  Defmodel_texts::clear();
  state.SetComplexityN(state.range(0));
}

// One algorithm of n references, each fed by the one before and repeated
// with a port pair.
void BM_convert_wide_algorithm(benchmark::State& state) {
  convert_text(state, Defmodel_texts::wide_algorithm(state.range(0)));
}

// A chain of n algorithm definitions, each calling the one before.
void BM_convert_definition_chain(benchmark::State& state) {
  convert_text(state, Defmodel_texts::definition_chain(state.range(0)));
}

// One definition of n ports, all used by its body.
void BM_convert_many_ports(benchmark::State& state) {
  convert_text(state, Defmodel_texts::many_ports(state.range(0)));
}

}  // namespace

BENCHMARK(BM_convert_wide_algorithm)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
BENCHMARK(BM_convert_definition_chain)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
BENCHMARK(BM_convert_many_ports)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
