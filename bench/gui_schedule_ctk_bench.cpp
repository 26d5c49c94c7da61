// The Gantt chart on a private virtual display.
//
// BM_full_redraw: generated schedules of 2,500 and 5,000 operations on 16
// operators (back to back, every tenth operation beside an alternative of
// the same start and a shorter one overlapping it, so that lanes are
// computed), each operation linked to the next one on its operator and to
// one on the next operator, drawn vertically with labels and arrows on. The
// figure is one `refresh` (layout, items, label fit, arrows) and Tk drawing
// what is visible; the processor time the X server spent meanwhile is
// reported beside it.
//
// BM_display_schedule: Display Schedule (F4) from the main window on the
// stored result of an adequation of a planted application (planted_app.hpp)
// of 885 and 1,730 tasks on 16 operators sharing a bus, whose results hold
// about 2,500 and 5,000 operations (the tasks and their transfers): the
// copy of the result, its conversion, the window and its first drawing.
// BM_hover_every_operation: in that window, the pointer entering and
// leaving every operation once (text, colours, Tk drawing them).
//
//     bench_gui_schedule_ctk_bench --benchmark_repetitions=3
//
// Growth: compare the 5,000 figures with twice the 2,500 ones.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "application/application.hpp"
#include "application/types.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "gui/editors/schedule_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_bench_session.hpp"
#include "planted_app.hpp"

namespace {

namespace S = Schedule_ctk;

// The main window, and a chart of its own beside it for the redraws.
struct gui_session {
  Gui_bench::gui_session main{"bench_gui_schedule_ctk_bench"};
  std::shared_ptr<Graph_ctk::canvas_graph> graph;
  S::chart_widgets widgets;
  gui_session() {
    if (!main.records) return;
    Tcltk::call("toplevel", ".chart");
    Tcltk::call("wm", "geometry", ".chart", "800x600+0+0");
    widgets = {".chart.chart", ".chart.header.canvas", ".chart.header"};
    Tcltk::call("frame", widgets.header_frame);
    Tcltk::call("canvas", widgets.header_canvas, "-highlightthickness", 0);
    Tcltk::call("frame", widgets.chart_frame);
    graph = Graph_ctk::create({.parent = widgets.chart_frame,
                               .key_window = ".chart",
                               .vertex_kinds = {{"Operator", S::vertex_kind::Operator},
                                                {"Operation", S::vertex_kind::Operation}},
                               .two_sliders = true});
    Tcltk::update();
  }
  ~gui_session() { close(); }
  void close() {
    graph.reset();
    if (main.records) Ihm_ctk::close_application(main.records->mw, main.records->session);
    Application::close();
    main.records.reset();
    Tcltk::close();
  }
};

gui_session& session() {
  static gui_session s;
  return s;
}

constexpr int operators = 16;

Schedule::display generated(int n) {
  Schedule::by_operator l;
  Schedule::link_table pred, succ;
  std::vector<std::vector<Schedule::display_operation_ptr>> per(operators);
  for (int i = 0; i < n; ++i) {
    const int o = i % operators;
    const auto k = static_cast<std::int64_t>(per[o].size());
    double start = static_cast<double>(k) * 2.0;
    double end = start + 2.0;
    if (k % 10 == 9) {  // an alternative beside the previous one
      start -= 2.0;
      end = start + 1.0;
    }
    per[o].push_back(Schedule::create_display_operation(0, "/main", "op" + std::to_string(i), start, end, std::nullopt,
                                                        0, {{"", 1}}, k, false));
  }
  for (int o = 0; o < operators; ++o) {
    auto r = std::make_shared<Types::operator_reference>();
    r->name = "P" + std::to_string(o);
    l.emplace_back(Types::Operator{r}, Schedule::create_operator_display({}, per[o]));
    for (std::size_t k = 0; k + 1 < per[o].size(); ++k) {
      const auto a = per[o][k]->display_id, b = per[o][k + 1]->display_id;
      succ[a].emplace_back(b, Types::dependence_class::Precedence);
      pred[b].emplace_back(a, Types::dependence_class::Precedence);
      if (o + 1 < operators && k + 1 < per[o + 1].size()) {
        const auto c = per[o + 1][k + 1]->display_id;
        succ[a].emplace_back(c, Types::dependence_class::Strong_Precedence_Data);
        pred[c].emplace_back(a, Types::dependence_class::Strong_Precedence_Data);
      }
    }
  }
  return Schedule::create_display(std::move(l), std::move(pred), std::move(succ),
                                  [](std::int64_t) -> Schedule::display_operation_ptr { return nullptr; });
}

void BM_full_redraw(benchmark::State& state) {
  if (!session().graph) {
    state.SkipWithError("no X display");
    return;
  }
  const Schedule::display d = generated(static_cast<int>(state.range(0)));
  S::schedule_window w;
  w.show_arrows = true;
  const double server_before = session().main.display.server_cpu_seconds();
  for (auto _ : state) {
    S::refresh(w, *session().graph, session().widgets, d);
    Tcltk::update();
  }
  state.counters["server CPU ms"] = 1000.0 * (session().main.display.server_cpu_seconds() - server_before) /
                                    static_cast<double>(state.iterations());
  state.counters["vertices"] = static_cast<double>(session().graph->vertices.size());
}
BENCHMARK(BM_full_redraw)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The main window holding the adequation result of the planted
// application of about n operations; false when there is no display or no
// result.
bool adequation_of(std::int64_t n) {
  static std::int64_t done = -1;
  Ihm_ctk::main_records& r = *session().main.records;
  if (done == n) return r.session.adequation_result.second.has_value();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvane_gui_schedule_bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / ("planted" + std::to_string(n) + ".cvn");
  std::ofstream(file, std::ios::binary) << Planted_app::application(Planted::tile(n, Planted_app::operators),
                                                                    Planted_app::network::bus);
  Ihm_ctk::close_application(r.mw, r.session);
  Ihm_ctk::open_file_name(r.mw, r.top, r.session, file.string());
  // The application opened made objects that statics of the program,
  // made meanwhile, keep track of: the windows go before those statics do
  // at exit.
  static const bool closed_at_exit = [] { return std::atexit([] { session().close(); }) == 0; }();
  (void)closed_at_exit;
  // The warnings of the checks of the run come in a box, answered.
  auto stop = std::make_shared<bool>(false);
  Gui_bench::answer_message_boxes(r.mw.frame, stop);
  Ihm_ctk::adequation(r.mw, r.top, r.session);
  *stop = true;
  done = n;
  return r.session.adequation_result.second.has_value();
}

// The main window holding the result of the benchmark's size; skipped
// when there is none.
bool ready(benchmark::State& state) {
  if (!session().main.records) {
    state.SkipWithError("no X display");
    return false;
  }
  if (!adequation_of(state.range(0))) {
    state.SkipWithError("the adequation stored no result");
    return false;
  }
  return true;
}

void close_charts() {
  Ihm_ctk::main_records& r = *session().main.records;
  for (const auto& w : std::vector(r.mw.schedule_windows)) S::close_schedule(*w.first);
  Tcltk::update();
}

void BM_display_schedule(benchmark::State& state) {
  if (!ready(state)) return;
  Ihm_ctk::main_records& r = *session().main.records;
  for (auto _ : state) {
    Ihm_ctk::display_latency_schedule(r.mw, r.session);
    Tcltk::update();
    state.PauseTiming();
    close_charts();
    state.ResumeTiming();
  }
  state.counters["operations"] = static_cast<double>(r.session.adequation_result.first->operations.size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_display_schedule)->Arg(885)->Arg(1730)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_hover_every_operation(benchmark::State& state) {
  if (!ready(state)) return;
  Ihm_ctk::main_records& r = *session().main.records;
  close_charts();
  Ihm_ctk::display_latency_schedule(r.mw, r.session);
  Tcltk::update();
  Graph_ctk::canvas_graph& g = *r.mw.schedule_windows.front().second;
  std::vector<std::shared_ptr<Graph_ctk::canvas_vertex>> operations;
  for (const auto& v : g.vertices)
    if (v->kind == Graph_ctk::vtype(S::vertex_kind::Operation)) operations.push_back(v);
  for (auto _ : state) {
    for (const auto& v : operations) {
      v->on_enter(v->name, v->kind);
      Tcltk::update_idletasks();
      v->on_leave(v->name, v->kind);
    }
    Tcltk::update_idletasks();
  }
  state.counters["operations hovered"] = static_cast<double>(operations.size());
  close_charts();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_hover_every_operation)->Arg(885)->Arg(1730)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
