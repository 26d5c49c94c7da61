// Converting applications of growing size into the definition model: each
// should grow linearly (up to a logarithm) with the number of references.
#include <string>
#include <variant>

#include <benchmark/benchmark.h>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/undo_manager.hpp"
#include "common/version.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_parser.hpp"
#include "files/fromalgo.hpp"
#include "files/parsing.hpp"

namespace {

void convert_text(benchmark::State& state, const std::string& text) {
  Definition::init();
  Algorithm::init();
  Application::close();
  Version::old_file_format() = false;
  Parsing::lexbuf buf(text);
  const Cvn_parser::file_step s = Cvn_parser::file(buf);
  if (!std::holds_alternative<Cvn_parser::Finished>(s) || !std::get<Cvn_parser::Finished>(s).errors.empty()) {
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
  UndoManager::get() = UndoManager::create();
  CodeManager::clear();
  Application::close();
  state.SetComplexityN(state.range(0));
}

// One algorithm of n references, each fed by the one before and repeated
// with a port pair.
void BM_convert_wide_algorithm(benchmark::State& state) {
  std::string text = "def algorithm f :\n ? int i;\n ? int j;\n ! int o;\ndef sensor s :\n ! int o;\n";
  text += "def algorithm main_f :\nconditions: true;\nreferences:\n s r0;\n";
  for (int i = 1; i < state.range(0); ++i) text += " f [2:o<-j] r" + std::to_string(i) + " @10,20 0;\n";
  text += "dependences:\n";
  for (int i = 1; i < state.range(0); ++i)
    text += " strong_precedence_data r" + std::to_string(i - 1) + ".o -> r" + std::to_string(i) + ".i;\n";
  convert_text(state, text + "main algorithm main_f;\n");
}

// A chain of n algorithm definitions, each calling the one before.
void BM_convert_definition_chain(benchmark::State& state) {
  std::string text = "def sensor f0 :\n ! int o;\n";
  for (int i = 1; i < state.range(0); ++i) {
    text += "def algorithm f" + std::to_string(i) + " :\n ! int o;\nconditions: true;\nreferences:\n f" +
            std::to_string(i - 1) + " r;\ndependences:\n strong_precedence_data r.o -> o;\n";
  }
  convert_text(state, text + "main algorithm f" + std::to_string(state.range(0) - 1) + ";\n");
}

// One definition of n ports, all used by its body.
void BM_convert_many_ports(benchmark::State& state) {
  std::string text = "def algorithm f :\n";
  for (int i = 0; i < state.range(0); ++i) text += " ? int i" + std::to_string(i) + ";\n";
  text += " ! int o;\ndef algorithm g :\n";
  for (int i = 0; i < state.range(0); ++i) text += " ? int i" + std::to_string(i) + ";\n";
  text += "conditions: true;\nreferences:\n f r;\ndependences:\n";
  for (int i = 0; i < state.range(0); ++i)
    text += " strong_precedence_data i" + std::to_string(i) + " -> r.i" + std::to_string(i) + ";\n";
  convert_text(state, text + "main algorithm g;\n");
}

}  // namespace

BENCHMARK(BM_convert_wide_algorithm)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
BENCHMARK(BM_convert_definition_chain)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
BENCHMARK(BM_convert_many_ports)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();
