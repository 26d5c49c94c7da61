// The graph canvas on a private virtual display, with 1,000 and 10,000
// vertices (boxes with an input and an output, on a grid) and as many
// edges (each vertex's output to the next one's input): creating them,
// redrawing the whole canvas, selecting them all with a rubber band,
// dragging them all by ten motions of the mouse, zooming in and out with
// the slider (with nothing selected, and with every vertex selected, whose
// handles are drawn again at each step), and copying everything then
// pasting it (the editor makes the copies, each vertex renamed). Each
// figure includes Tk drawing what is visible (an update after the
// operation); the processor time the X server spent meanwhile is reported
// beside it.
//
//     bench_gui_graph_ctk_bench --benchmark_repetitions=3
//
// Growth: compare the 10,000 figure with ten times the 1,000 one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "tests/support/fake_graph_editor.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

using Test_support::shape;

// The display, Tk and a toplevel holding the editor's canvas, opened at the
// first run and closed at exit.
struct gui_session {
  Test_support::virtual_display display{"bench_gui_graph_ctk_bench"};
  std::unique_ptr<Test_support::fake_graph_editor> editor;
  gui_session() {
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
    Tcltk::call("toplevel", ".bench");
    Tcltk::call("wm", "geometry", ".bench", "800x600+0+0");
    editor = std::make_unique<Test_support::fake_graph_editor>(".bench");
    editor->logging = false;
    Tcltk::update();
    while (!Tcltk::call_bool("winfo", "ismapped", editor->canvas())) Tcltk::update();
  }
  ~gui_session() {
    editor.reset();
    Tcltk::close();
  }
};

gui_session& session() {
  static gui_session s;
  return s;
}

constexpr std::int64_t columns = 100;
constexpr std::int64_t step = 60;

Graph_ctk::point place(std::int64_t k) { return {20 + step * (k % columns), 20 + step * (k / columns)}; }
std::string name(std::int64_t k) { return "v" + std::to_string(k); }

void populate(Test_support::fake_graph_editor& ed, std::int64_t n) {
  Graph_ctk::reset(*ed.graph);
  for (std::int64_t k = 0; k < n; ++k) ed.vertex(name(k), shape::box, place(k));
  for (std::int64_t k = 0; k < n; ++k) ed.edge(name(k), "o", name((k + 1) % n), "i");
}

void mouse(const std::string& c, const char* event, std::int64_t x, std::int64_t y, std::int64_t state) {
  Tcltk::call("event", "generate", c, event, "-x", x, "-y", y, "-state", state);
}

// Runs the benchmark's body with the display checked, and reports the
// server's processor time per iteration.
template <class F>
void on_display(benchmark::State& state, F&& body) {
  if (!session().editor) {
    state.SkipWithError("no X display");
    return;
  }
  const double server_before = session().display.server_cpu_seconds();
  body(*session().editor);
  state.counters["vertices"] = static_cast<double>(state.range(0));
  state.counters["server CPU ms"] = 1000.0 * (session().display.server_cpu_seconds() - server_before) /
                                    static_cast<double>(state.iterations());
}

void BM_create(benchmark::State& state) {
  on_display(state, [&](Test_support::fake_graph_editor& ed) {
    for (auto _ : state) {
      populate(ed, state.range(0));
      Tcltk::update();
    }
  });
}

void BM_redraw(benchmark::State& state) {
  on_display(state, [&](Test_support::fake_graph_editor& ed) {
    populate(ed, state.range(0));
    for (auto _ : state) {
      Graph_ctk::refresh(*ed.graph);
      Tcltk::update();
    }
  });
}

void BM_rubber_band_all(benchmark::State& state) {
  on_display(state, [&](Test_support::fake_graph_editor& ed) {
    populate(ed, state.range(0));
    const std::string& c = ed.canvas();
    std::pair<std::size_t, std::size_t> selected;
    for (auto _ : state) {
      // From the background at the window's far corner to beyond the top
      // left, the view scrolled back to the corner first.
      Tcltk::call(c, "configure", "-scrollregion", Tcltk::list(0, 0, 20 + step * columns, 20 + step * columns));
      Tcltk::call(c, "xview", "moveto", 1.0);
      Tcltk::call(c, "yview", "moveto", 1.0);
      const std::int64_t w = Tcltk::call_int("winfo", "width", c), h = Tcltk::call_int("winfo", "height", c);
      mouse(c, "<Motion>", w - 2, h - 2, 0);
      mouse(c, "<ButtonPress-1>", w - 2, h - 2, 0);
      mouse(c, "<Motion>", w / 2, h / 2, 256);
      Tcltk::call(c, "xview", "moveto", 0.0);
      Tcltk::call(c, "yview", "moveto", 0.0);
      mouse(c, "<Motion>", 1, 1, 256);
      mouse(c, "<ButtonRelease-1>", 1, 1, 256);
      Tcltk::update();
      state.PauseTiming();
      const auto [vs, es] = Graph_ctk::selection_get(*ed.graph);
      selected = {vs.size(), es.size()};
      Graph_ctk::unselect_all(c);
      state.ResumeTiming();
    }
    const auto n = static_cast<std::size_t>(state.range(0));
    if (selected != std::pair{n, n})
      state.SkipWithError(("the band selected " + std::to_string(selected.first) + " vertices and " +
                           std::to_string(selected.second) + " edges")
                              .c_str());
  });
}

void BM_drag_all(benchmark::State& state) {
  on_display(state, [&](Test_support::fake_graph_editor& ed) {
    populate(ed, state.range(0));
    auto& g = *ed.graph;
    for (const auto& v : g.vertices) Graph_ctk::select(g, v.get());
    const std::string& c = ed.canvas();
    Tcltk::call(c, "xview", "moveto", 0.0);
    Tcltk::call(c, "yview", "moveto", 0.0);
    Tcltk::update();
    std::int64_t dx = 0;
    for (auto _ : state) {
      // Inside v0's frame, wherever earlier drags left it.
      const Graph_ctk::point p = Graph_ctk::find_vertex(g, "v0").position;
      const Graph_ctk::point at = Graph_ctk::conv_window_canvas(c, 0, 0);
      const std::int64_t x = p.x - at.x + 20, y = p.y - at.y + 30;
      dx = dx > 0 ? -5 : 5;  // back and forth
      mouse(c, "<Motion>", x, y, 0);
      mouse(c, "<ButtonPress-1>", x, y, 0);
      for (std::int64_t k = 1; k <= 10; ++k) mouse(c, "<Motion>", x + k * dx, y, 256);
      mouse(c, "<ButtonRelease-1>", x + 10 * dx, y, 256);
      Tcltk::update();
    }
  });
}

// What the user's move of the slider does: its command with the value.
void slide(const std::string& scale, double v) {
  Tcltk::eval(Tcltk::call(scale, "cget", "-command") + " " + Tcltk::call("format", "%g", v));
}

// One iteration: the slider to 2, then back to 1.
void zoom_in_out(benchmark::State& state, bool select_all) {
  on_display(state, [&](Test_support::fake_graph_editor& ed) {
    populate(ed, state.range(0));
    auto& g = *ed.graph;
    if (select_all)
      for (const auto& v : g.vertices) Graph_ctk::select(g, v.get());
    Tcltk::update();
    for (auto _ : state) {
      slide(g.vscale, 2.0);
      Tcltk::update();
      slide(g.vscale, 1.0);
      Tcltk::update();
    }
    const std::size_t selected = Graph_ctk::selection_get(g).first.size();
    if (selected != (select_all ? g.vertices.size() : 0)) state.SkipWithError("the zoom lost the selection");
  });
}

void BM_zoom_in_out(benchmark::State& state) { zoom_in_out(state, false); }
void BM_zoom_in_out_selected(benchmark::State& state) { zoom_in_out(state, true); }

void BM_copy_paste_all(benchmark::State& state) {
  on_display(state, [&](Test_support::fake_graph_editor& ed) {
    const std::int64_t n = state.range(0);
    auto& g = *ed.graph;
    std::size_t made = 0;
    for (auto _ : state) {
      state.PauseTiming();
      populate(ed, n);
      for (const auto& v : g.vertices) Graph_ctk::select(g, v.get());
      Tcltk::update();
      state.ResumeTiming();
      Graph_ctk::selection_copy(g);
      Graph_ctk::paste(g);
      Tcltk::update();
      made = g.vertices.size();
    }
    if (made != static_cast<std::size_t>(2 * n)) state.SkipWithError("the paste did not double the vertices");
  });
}

BENCHMARK(BM_create)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_redraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_rubber_band_all)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_drag_all)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_zoom_in_out)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_zoom_in_out_selected)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_copy_paste_all)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
