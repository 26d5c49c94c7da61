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

BENCHMARK(BM_read_durations)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_groups_and_constraints)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
