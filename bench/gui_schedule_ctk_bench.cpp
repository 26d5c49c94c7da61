// The Gantt chart's full redraw on a private virtual display: generated
// schedules of 2,500 and 5,000 operations on 16 operators (back to back,
// every tenth operation beside an alternative of the same start and a
// shorter one overlapping it, so that lanes are computed), each operation
// linked to the next one on its operator and to one on the next operator,
// drawn vertically with labels and arrows on. The figure is one `refresh`
// (layout, items, label fit, arrows) and Tk drawing what is visible; the
// processor time the X server spent meanwhile is reported beside it.
//
//     bench_gui_schedule_ctk_bench --benchmark_repetitions=3
//
// Growth: compare the 5,000 figure with twice the 2,500 one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "application/types.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "gui/editors/schedule_ctk.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

namespace S = Schedule_ctk;

struct gui_session {
  Test_support::virtual_display display{"bench_gui_schedule_ctk_bench"};
  std::shared_ptr<Graph_ctk::canvas_graph> graph;
  S::chart_widgets widgets;
  gui_session() {
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
    Tcltk::call("toplevel", ".bench");
    Tcltk::call("wm", "geometry", ".bench", "800x600+0+0");
    widgets = {".bench.chart", ".bench.header.canvas", ".bench.header"};
    Tcltk::call("frame", widgets.header_frame);
    Tcltk::call("canvas", widgets.header_canvas, "-highlightthickness", 0);
    Tcltk::call("frame", widgets.chart_frame);
    graph = Graph_ctk::create({.parent = widgets.chart_frame,
                               .key_window = ".bench",
                               .vertex_kinds = {{"Operator", S::vertex_kind::Operator},
                                                {"Operation", S::vertex_kind::Operation}},
                               .two_sliders = true});
    Tcltk::update();
  }
  ~gui_session() {
    graph.reset();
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
  const double server_before = session().display.server_cpu_seconds();
  for (auto _ : state) {
    S::refresh(w, *session().graph, session().widgets, d);
    Tcltk::update();
  }
  state.counters["server CPU ms"] = 1000.0 * (session().display.server_cpu_seconds() - server_before) /
                                    static_cast<double>(state.iterations());
  state.counters["vertices"] = static_cast<double>(session().graph->vertices.size());
}
BENCHMARK(BM_full_redraw)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
