// The heuristic through the progress window of the interactive program, on
// a private virtual display, beside the same run through the batch
// program's silent box: what showing the progress costs a run. Planted
// graphs (planted_graph.hpp) of about 2,700 and 10,000 operations on 16
// operators sharing a broadcasting bus, three ways:
//
// - batch: the silent box in a process that never opened Tk, as the batch
//   program runs;
// - silent box, Tk open: the same in a process where Tk is open, as in the
//   interactive program (Tcl's notifier thread runs beside the heuristic);
// - progress window: the window's own share on top (the count at each
//   tick, the hundred or so redraws and the events Tk handles at each).
//
// Reported: the processor time of a run, and the processor time the X
// server spent meanwhile (drawing the redraws).
#include <benchmark/benchmark.h>

#include "adequations/latency_adequation.hpp"
#include "application/application.hpp"
#include "gui/common/progress_box.hpp"
#include "gui/common/tcltk.hpp"
#include "planted_graph.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

// The display and Tk, opened at the first GUI run and closed at exit.
struct gui_session {
  Test_support::virtual_display display{"bench_gui_progress_box_bench"};
  gui_session() {
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
  }
  ~gui_session() { Tcltk::close(); }
};

bool opened = false;

gui_session& session() {
  static gui_session s;
  opened = true;
  return s;
}
bool session_open() { return opened; }

// How a run reports its progress.
enum class mode {
  batch,   // the silent box, Tk never opened: the batch program
  silent,  // the silent box in a process where Tk is open
  window,  // the progress window
};

// Arguments: operations, mode.
void BM_progress(benchmark::State& state) {
  const auto m = static_cast<mode>(state.range(1));
  if (m != mode::batch && session().display.name().empty()) {
    state.SkipWithError("no X display");
    return;
  }
  Planted::network_architecture(Planted::network::bus, 16);
  const auto [graph, length] = Planted::planted_tiling(state.range(0), 16);
  Latency_adequation::progress_box box = Latency_adequation::silent_progress_box();
  if (m == mode::window) {
    box = Progress_box::box();
    *box.auto_close = true;
  }
  Latency_adequation::Make driver(box);
  const double server_before = session_open() ? session().display.server_cpu_seconds() : 0.0;
  double reached = 0.0;
  for (auto _ : state) {
    auto result = driver.adequation(Adequation_spec::copy_graph(graph));
    reached = Planted::latency(result.first);
    benchmark::DoNotOptimize(result);
  }
  state.counters["operations"] = static_cast<double>(Adequation_spec::graph_length(graph));
  state.counters["latency/L"] = reached / length;
  if (session_open())
    state.counters["server CPU ms"] = 1000.0 * (session().display.server_cpu_seconds() - server_before) /
                                      static_cast<double>(state.iterations());
  state.SetLabel(m == mode::batch ? "batch" : m == mode::silent ? "silent box, Tk open" : "progress window");
  Application::close();
}

// The batch runs first: once open, Tk stays open until the program ends.
BENCHMARK(BM_progress)
    ->Args({2700, static_cast<int>(mode::batch)})
    ->Args({10000, static_cast<int>(mode::batch)})
    ->Args({2700, static_cast<int>(mode::silent)})
    ->Args({10000, static_cast<int>(mode::silent)})
    ->Args({2700, static_cast<int>(mode::window)})
    ->Args({10000, static_cast<int>(mode::window)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
