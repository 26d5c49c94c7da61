// The drawing of a definition in a definition-editor window, on a private
// virtual display:
//
//  - BM_redraw: a full redraw (every item deleted and drawn again, every
//    object registered) of a main definition of 1,000 or 10,000 references
//    with twice as many dependences (each reference feeds the next one and
//    the one after), one reference selected so that its marker is drawn
//    again.
//
//     bench_gui_cvs_draw_bench --benchmark_repetitions=3
//
// Growth: compare the 10,000 figure with ten times the 1,000 one.
#include <benchmark/benchmark.h>

#include "definition_window_bench.hpp"
#include "gui/browser/cvs_draw.hpp"

namespace {

using namespace Definition_window_bench;

void BM_redraw(benchmark::State& state) {
  if (!session("bench_gui_cvs_draw_bench").open) {
    state.SkipWithError("no X display");
    return;
  }
  window w(state.range(0));
  w.info->selection.insert(
      Cvs_info::ref_id_str(Definition::get_references(std::nullopt, Napp_v::get_main_def_or_fail(*w.app)).front()));
  for (auto _ : state) Cvs_draw::redraw(*w.info, false);
  state.counters["references"] = static_cast<double>(state.range(0));
  state.counters["items"] = static_cast<double>(Tcltk::call_list(w.info->canvas, "find", "all").size());
}

BENCHMARK(BM_redraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
