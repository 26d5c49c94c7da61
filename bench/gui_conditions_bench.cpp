// A conditioned definition of 1,000, 10,000 and 100,000 conditions in the
// interactive program, on a private virtual display:
//
//  - BM_open_conditions: opening the application through the main window
//    (`Ihm_ctk::open_file_name`: the reader, the definition model, the
//    editor on the main definition, which references the conditioned one);
//  - BM_editor_conditions: a definition-editor window on the conditioned
//    definition itself, which draws one condition tab per condition.
//
// The conditioned definition `big` has an input `c` that selects the body;
// every other body is empty, the others hold one reference.
//
//     bench_gui_conditions_bench --benchmark_repetitions=3
//
// Growth: compare the figure of the larger case with the ratio of sizes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "application/application.hpp"
#include "common/napp_v.hpp"
#include "gui/browser/browser.hpp"
#include "gui/browser/view.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_bench_session.hpp"

namespace {

Gui_bench::gui_session& session() {
  static Gui_bench::gui_session s("bench_gui_conditions_bench");
  return s;
}

std::string conditioned_application(std::int64_t n) {
  std::ostringstream o;
  o << "corvane_version : \"7.0.8\"\n\n"
       "def sensor s :\n ! int m 0 ;\n\n"
       "def algorithm f :\n ? int i 0 ;\n ! int o 0 ;\n\n"
       "def actuator a :\n ? int i 0 ;\n\n"
       "def algorithm big :\n ? int c 0 ;\n ? int x 0 ;\n ! int y 0 ;\n";
  for (std::int64_t i = 0; i < n; ++i) {
    o << "conditions: c = " << i << ";\nreferences:\n";
    if (i % 2 == 0)
      o << " f g" << i << " 0;\ndependences:\n strong_precedence_data x -> g" << i << ".i;\n"
        << " strong_precedence_data g" << i << ".o -> y;\n";
    else
      o << "dependences:\n";
  }
  o << "\ndef algorithm top :\nconditions: true;\nreferences:\n s k 0;\n s v 0;\n big b 0;\n a z 0;\n"
       "dependences:\n strong_precedence_data k.m -> b.c;\n strong_precedence_data v.m -> b.x;\n"
       " strong_precedence_data b.y -> z.i;\n\n"
       "def operator cpu :\n s = 1;\n f = 1;\n a = 1;\n CondI = 0;\n CondO = 0;\n\n"
       "def architecture arch :\noperators:\n cpu P;\n main operator P;\nmedias:\nconnections:\n\n"
       "main algorithm top;\nmain architecture arch;\n";
  return o.str();
}

// The application of n conditions, written once per size.
std::string conditioned_file(std::int64_t n) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvane_gui_conditions_bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / ("conditions" + std::to_string(n) + ".cvn");
  if (!std::filesystem::exists(file)) std::ofstream(file, std::ios::binary) << conditioned_application(n);
  return file.string();
}

void BM_open_conditions(benchmark::State& state) {
  Gui_bench::gui_session& s = session();
  if (!s.records) {
    state.SkipWithError("no X display");
    return;
  }
  const std::string file = conditioned_file(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Ihm_ctk::close_application(s.records->mw, s.records->session);
    state.ResumeTiming();
    Ihm_ctk::open_file_name(s.records->mw, s.records->top, s.records->session, file);
    Tcltk::update();
  }
  Ihm_ctk::close_application(s.records->mw, s.records->session);
  state.SetComplexityN(state.range(0));
}

void BM_editor_conditions(benchmark::State& state) {
  Gui_bench::gui_session& s = session();
  if (!s.records) {
    state.SkipWithError("no X display");
    return;
  }
  Ihm_ctk::close_application(s.records->mw, s.records->session);
  Ihm_ctk::open_file_name(s.records->mw, s.records->top, s.records->session, conditioned_file(state.range(0)));
  const std::shared_ptr<Napp_v::t> app = Application::current().napp_object;
  for (auto _ : state) {
    auto b = Browser::create(app);
    Browser::browse_def(*b, Napp_v::find_def("", "big", *app));
    const std::string w = View::top_draw(s.records->mw, s.records->top, app, b, Graphic_tools::get());
    Tcltk::update();
    state.PauseTiming();
    Tcltk::call("destroy", w);
    Tcltk::update();
    state.ResumeTiming();
  }
  Ihm_ctk::close_application(s.records->mw, s.records->session);
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_open_conditions)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_editor_conditions)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
