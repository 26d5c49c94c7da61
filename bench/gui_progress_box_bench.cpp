// The heuristic through the progress window of the interactive program, on
// a private virtual display, beside the same run through the batch
// program's silent box: what showing the progress costs a run. Planted
// graphs (planted_graph.hpp) of about 2,700 and 10,000 operations on 16
// operators sharing a broadcasting bus.
//
// Reported: the processor time of a run; for the window, the time spent
// opening it and in its ticks (the count, the redraws and the events Tk
// handles at them), and the processor time the X server spent meanwhile.
// The window's share is small beside what the machine's load does to a
// run: compare the medians of interleaved repetitions,
//
//     bench_gui_progress_box_bench --benchmark_repetitions=5
//         --benchmark_enable_random_interleaving=true
//
// (Tk being open in the process, as it is in the interactive program,
// changes nothing measurable to the batch figure.)
#include <benchmark/benchmark.h>

#include <any>
#include <chrono>
#include <memory>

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

gui_session& session() {
  static gui_session s;
  return s;
}

// Runs f, adding the time it took to the total.
template <class F>
auto timed(std::chrono::steady_clock::duration& total, F&& f) {
  struct add {
    std::chrono::steady_clock::duration& total;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~add() { total += std::chrono::steady_clock::now() - start; }
  } on_exit{total};
  return f();
}

// Arguments: operations, and 1 to run through the progress window.
void BM_progress(benchmark::State& state) {
  const bool window = state.range(1) != 0;
  if (window && session().display.name().empty()) {
    state.SkipWithError("no X display");
    return;
  }
  Planted::network_architecture(Planted::network::bus, 16);
  const auto [graph, length] = Planted::planted_tiling(state.range(0), 16);
  Latency_adequation::progress_box box = Latency_adequation::silent_progress_box();
  // The time spent in the box's calls, on a clock cheap enough to read
  // at each tick.
  auto in_create = std::make_shared<std::chrono::steady_clock::duration>();
  auto in_ticks = std::make_shared<std::chrono::steady_clock::duration>();
  if (window) {
    const Latency_adequation::progress_box gui = Progress_box::box();
    *gui.auto_close = true;
    box = gui;
    box.create = [gui, in_create](std::int64_t total) { return timed(*in_create, [&] { return gui.create(total); }); };
    box.tick = [gui, in_ticks](const std::any& h) { timed(*in_ticks, [&] { gui.tick(h); }); };
  }
  Latency_adequation::Make driver(box);
  const double server_before = window ? session().display.server_cpu_seconds() : 0.0;
  double reached = 0.0;
  for (auto _ : state) {
    auto result = driver.adequation(Adequation_spec::copy_graph(graph));
    reached = Planted::latency(result.first);
    benchmark::DoNotOptimize(result);
  }
  state.counters["operations"] = static_cast<double>(Adequation_spec::graph_length(graph));
  state.counters["latency/L"] = reached / length;
  if (window) {
    const double runs = static_cast<double>(state.iterations());
    const auto ms = [runs](std::chrono::steady_clock::duration d) {
      return std::chrono::duration<double, std::milli>(d).count() / runs;
    };
    state.counters["opening ms"] = ms(*in_create);
    state.counters["ticks ms"] = ms(*in_ticks);
    state.counters["server CPU ms"] = 1000.0 * (session().display.server_cpu_seconds() - server_before) / runs;
  }
  state.SetLabel(window ? "progress window" : "batch");
  Application::close();
}

BENCHMARK(BM_progress)
    ->ArgsProduct({{2700, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
