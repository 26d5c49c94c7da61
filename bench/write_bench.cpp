// Writing applications of growing size: each should grow linearly (or
// n log n) with the number of items written.
#include <string>
#include <variant>

#include <benchmark/benchmark.h>

#include "application/application.hpp"
#include "files/cvn_parser.hpp"
#include "files/parsing.hpp"
#include "files/write.hpp"

namespace {

// Reads the text into an emptied application, then writes it again and
// again.
void write_text(benchmark::State& state, const std::string& text) {
  Application::close();
  Parsing::lexbuf buf(text);
  const Cvn_parser::file_step s = Cvn_parser::file(buf);
  if (!std::holds_alternative<Cvn_parser::Finished>(s) || !std::get<Cvn_parser::Finished>(s).errors.empty()) {
    state.SkipWithError("the text did not read cleanly");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = Write::application_string();
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Application::close();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetComplexityN(state.range(0));
}

// A chain of n algorithm definitions, each calling the one before, given
// in the reverse of the order they are written in.
void BM_write_definition_chain(benchmark::State& state) {
  std::string text = "def sensor f0 :\n ! int o;\n";
  for (int i = 1; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += "def algorithm f" + n + " :\n ! int o;\nconditions: true;\nreferences:\n f" + std::to_string(i - 1) +
            " r;\ndependences:\n strong_precedence_data r.o -> o;\n";
  }
  write_text(state, text);
}

// One algorithm of n references under n different conditions.
void BM_write_conditioned_algorithm(benchmark::State& state) {
  std::string text = "def algorithm f :\n ? int i;\n ! int o;\ndef algorithm top :\n ? int c;\n";
  for (int i = 0; i < state.range(0); ++i)
    text += "conditions: c = " + std::to_string(i) + ";\nreferences:\n f r" + std::to_string(i) +
            ";\ndependences:\n";
  write_text(state, text);
}

// n operation groups, each with an absolute constraint, and n operator
// definitions with a duration each.
void BM_write_groups_and_operators(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += "def operator p" + n + " :\n f" + n + " = 2;\n";
    text += "operation_group g" + n + " :\n[\\top\\r" + n + ",attach_all]\n;\n";
    text += "absolute constraint : g" + n + " on arch.P" + n + " ;\n";
  }
  write_text(state, text);
}

BENCHMARK(BM_write_definition_chain)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_write_conditioned_algorithm)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_write_groups_and_operators)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

}  // namespace
