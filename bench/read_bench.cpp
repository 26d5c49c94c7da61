// Reading application files of growing size through the file grammar into
// the model: each should grow linearly with the number of lines.
#include <string>
#include <variant>

#include <benchmark/benchmark.h>

#include "application/application.hpp"
#include "files/cvn_parser.hpp"
#include "files/parsing.hpp"

namespace {

void read_text(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    Application::close();
    state.ResumeTiming();
    Parsing::lexbuf buf(text);
    const Cvn_parser::file_step s = Cvn_parser::file(buf);
    if (!std::holds_alternative<Cvn_parser::Finished>(s) || !std::get<Cvn_parser::Finished>(s).errors.empty())
      state.SkipWithError("the text did not read cleanly");
  }
  Application::close();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

// One operator definition with n duration lines.
void BM_read_durations(benchmark::State& state) {
  std::string text = "def operator cpu :\n gate link l0;\n";
  for (int i = 0; i < state.range(0); ++i) text += " lib/f" + std::to_string(i) + " = 2.5;\n";
  read_text(state, text + "description : \"cpu\"\n");
}

// One operation group of n members, then n constraints.
void BM_read_groups_and_constraints(benchmark::State& state) {
  std::string text = "operation_group g :\n";
  for (int i = 0; i < state.range(0); ++i) text += "[\\top\\r" + std::to_string(i) + ",attach_all]\n";
  text += ";\n";
  for (int i = 0; i < state.range(0); ++i) text += "constraint : \\top\\r" + std::to_string(i) + " on arch.P1 ;\n";
  read_text(state, text);
}

// A chain of n algorithm definitions, each calling the one before, the
// first a sensor.
void BM_read_definition_chain(benchmark::State& state) {
  std::string text = "def sensor f0 :\n ! int o;\n";
  for (int i = 1; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += "def algorithm f" + n + " :\n ! int o;\nconditions: true;\nreferences:\n f" + std::to_string(i - 1) +
            " r;\ndependences:\n strong_precedence_data r.o -> o;\n";
  }
  read_text(state, text);
}

// One algorithm of n references, each fed by the one before.
void BM_read_wide_algorithm(benchmark::State& state) {
  std::string text = "def algorithm f :\n ? int i;\n ! int o;\ndef sensor s :\n ! int o;\n";
  text += "def algorithm main_f :\nconditions: true;\nreferences:\n s r0;\n";
  for (int i = 1; i < state.range(0); ++i) text += " f r" + std::to_string(i) + " @10,20 \"a reference\" 0;\n";
  text += "dependences:\n";
  for (int i = 1; i < state.range(0); ++i)
    text += " strong_precedence_data r" + std::to_string(i - 1) + ".o -> r" + std::to_string(i) + ".i;\n";
  read_text(state, text);
}

// n operator definitions and n medium definitions, each operator
// definition given extra durations afterwards (a lookup by name each).
void BM_read_architecture_definitions(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += "def media m" + n + " : sampp;\n int = 1;\n";
    text += "def operator cpu" + n + " :\ngate m" + n + " g0;\n";
  }
  for (int i = 0; i < state.range(0); ++i) text += "extra_durations_operator cpu" + std::to_string(i) + " :\n f = 2;\n";
  read_text(state, text);
}

// n architectures of two operators and a medium, over one operator and one
// medium definition.
void BM_read_architectures(benchmark::State& state) {
  std::string text = "def media link : sampp;\ndef operator cpu :\ngate link l0;\n";
  for (int i = 0; i < state.range(0); ++i)
    text += "def architecture a" + std::to_string(i) +
            " :\noperators:\n cpu P1;\n cpu P2;\n main operator P1;\nmedias:\n link L no_broadcast;\n"
            "connections:\n P1.l0 L;\n P2.l0 L;\n";
  read_text(state, text);
}

// n operation groups of one member each, each with an absolute constraint.
void BM_read_groups(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i)
    text += "operation_group g" + std::to_string(i) + " :\n[\\top\\r" + std::to_string(i) + ",attach_all]\n;\n";
  for (int i = 0; i < state.range(0); ++i)
    text += "absolute constraint : g" + std::to_string(i) + " on arch.P1 ;\n";
  read_text(state, text);
}

// One architecture of n operators, each linked to the next by a
// point-to-point medium of its own.
void BM_read_wide_architecture(benchmark::State& state) {
  std::string text = "def media link : sampp;\ndef operator cpu :\ngate link l0;gate link l1;\n";
  text += "def architecture a :\noperators:\n";
  for (int i = 0; i < state.range(0); ++i) text += " cpu P" + std::to_string(i) + ";\n";
  text += " main operator P0;\nmedias:\n";
  for (int i = 1; i < state.range(0); ++i) text += " link L" + std::to_string(i) + " no_broadcast;\n";
  text += "connections:\n";
  for (int i = 1; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += " P" + std::to_string(i - 1) + ".l1 L" + n + ";\n P" + n + ".l0 L" + n + ";\n";
  }
  read_text(state, text);
}

// An algorithm of n input and n output ports, each input fed to the output
// of the same number through a reference.
void BM_read_many_ports(benchmark::State& state) {
  std::string text = "def algorithm f :\n ? int i;\n ! int o;\ndef algorithm top :\n";
  for (int i = 0; i < state.range(0); ++i) text += " ? int i" + std::to_string(i) + ";\n";
  for (int i = 0; i < state.range(0); ++i) text += " ! int o" + std::to_string(i) + ";\n";
  text += "conditions: true;\nreferences:\n f r;\ndependences:\n";
  for (int i = 0; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += " strong_precedence_data i" + n + " -> o" + n + ";\n";
  }
  read_text(state, text);
}

// Two operation groups of the same n members: the second takes each member
// from the first.
void BM_read_moved_members(benchmark::State& state) {
  std::string members;
  for (int i = 0; i < state.range(0); ++i) members += "[\\top\\r" + std::to_string(i) + "]\n";
  read_text(state, "operation_group a :\n" + members + ";\noperation_group b :\n" + members + ";\n");
}

BENCHMARK(BM_read_definition_chain)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_wide_algorithm)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_durations)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_groups_and_constraints)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_architecture_definitions)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_architectures)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_wide_architecture)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_many_ports)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_moved_members)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_groups)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
