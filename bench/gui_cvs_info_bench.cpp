// The state of a definition-editor window and its definition list on a
// private virtual display:
//
//  - BM_area_select: a rubber band over the whole drawing of 1,000 or 10,000
//    items (half boxes of references, half lines joining each reference to
//    the next), every object selected with its markers;
//  - BM_move_all: every reference of that drawing selected and moved by one
//    pixel (boxes, markers, both ends of every line, stored positions);
//  - BM_list_refresh: the list of 1,000 or 10,000 definitions refilled after
//    one of them was removed (the removal itself not counted).
//
//     bench_gui_cvs_info_bench --benchmark_repetitions=3
//
// Growth: compare the 10,000 figure with ten times the 1,000 one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "gui/browser/cvs_info.hpp"
#include "gui/browser/def_picker.hpp"
#include "gui/common/tcltk.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

using Definition::definition;

struct gui_session {
  Test_support::virtual_display display{"bench_gui_cvs_info_bench"};
  bool open = false;
  gui_session() {
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
    Tcltk::call("toplevel", ".bench");
    Tcltk::call("wm", "geometry", ".bench", "800x600+0+0");
    open = true;
  }
  ~gui_session() {
    if (open) Tcltk::close();
  }
};

gui_session& session() {
  static gui_session s;
  return s;
}

Nport::nport port(const std::string& name, Nport::nport_dir dir) {
  return Nport::create(name, dir, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
}

constexpr std::int64_t columns = 50;
constexpr std::int64_t step = 40;

// A main definition of n/2 references to one definition, drawn on a canvas
// with the tags of the editor's drawing, and the window state over it.
struct drawing {
  std::shared_ptr<Napp_v::t> app = Napp_v::create();
  std::shared_ptr<Cvs_info::cvs_info> info;
  std::string canvas;

  explicit drawing(std::int64_t items) {
    Definition::init();
    auto callee = Definition::create("", "f", Definition::Function{}, {});
    const Nport::nport in = port("i", Nport::nport_dir::In), out = port("o", Nport::nport_dir::Out);
    Definition::add_port(in, *callee);
    Definition::add_port(out, *callee);
    auto top = Definition::create("", "top", Definition::Function{}, {});
    Napp_v::add_def(callee, *app);
    Napp_v::add_def(top, *app);
    Napp_v::set_as_main(*top, {}, *app);
    canvas = Tcltk::new_child(".bench", "c");
    Tcltk::call("canvas", canvas);
    Tcltk::call("pack", canvas, "-fill", "both", "-expand", 1);
    info = Cvs_info::create(".bench", canvas, nullptr, nullptr, nullptr, app, Browser::create(app),
                            Graphic_tools::create());
    // The markers are placed from the items of the key given by their ids,
    // without a search of the canvas by tag.
    Cvs_info::draw_marker_hook() = [](Cvs_info::cvs_info& i, const std::string& key) {
      std::vector<Tcltk::arg> cmd{i.canvas, "bbox"};
      for (const std::string& item : i.marked_items) cmd.emplace_back(item);
      const std::vector<std::string> bb = Tcltk::callv_obj(cmd).strings();
      const std::int64_t x1 = Tcltk::to_int(bb[0]), y1 = Tcltk::to_int(bb[1]);
      const std::int64_t x2 = Tcltk::to_int(bb[2]), y2 = Tcltk::to_int(bb[3]);
      for (auto [x, y] : {std::pair{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}})
        Tcltk::call(i.canvas, "create", "rectangle", x - 2, y - 2, x + 2, y + 2, "-tags",
                    std::vector<std::string>{Cvs_info::marker_id_str(key), Cvs_info::marker_tag, key});
    };
    std::string previous, previous_out;
    for (std::int64_t k = 0; k < items / 2; ++k) {
      const Basictypes::vertex r = Definition::add_new_reference("r" + std::to_string(k), *callee, {}, 0,
                                                                 std::nullopt, *top);
      const std::int64_t x = 20 + step * (k % columns), y = 20 + step * (k / columns);
      Coord_mgr::set_ref_coords(info->graphic_context->coords, r, {x, y});
      Cvs_info::register_ref(*info, r);
      const std::string key = Cvs_info::ref_id_str(r);
      Tcltk::call(canvas, "create", "rectangle", x, y, x + 20, y + 20, "-tags",
                  std::vector<std::string>{key, Cvs_info::select_id_str(key), Cvs_info::ref_tag});
      const std::string in_key = Cvs_info::port_id_str(r, in), out_key = Cvs_info::port_id_str(r, out);
      Cvs_info::register_port(*info, r, in);
      Cvs_info::register_port(*info, r, out);
      if (!previous.empty()) {
        const std::string e = Cvs_info::edge_id_str(previous_out, in_key);
        Tcltk::call(canvas, "create", "line", x - step + 20, y + 10, x, y + 10, "-tags",
                    std::vector<std::string>{e, Cvs_info::select_id_str(e), Cvs_info::edge_tag,
                                             Cvs_info::outedge_id_str(previous), Cvs_info::inedge_id_str(key)});
      }
      previous = key;
      previous_out = out_key;
    }
  }
  ~drawing() { Tcltk::destroy(canvas); }
};

template <class F>
void on_display(benchmark::State& state, F&& body) {
  if (!session().open) {
    state.SkipWithError("no X display");
    return;
  }
  body();
  state.counters["items"] = static_cast<double>(state.range(0));
}

void BM_area_select(benchmark::State& state) {
  on_display(state, [&] {
    drawing d(state.range(0));
    for (auto _ : state) Cvs_info::select(*d.info, true, 0, 0, 100000, 100000);
    state.counters["selected"] = static_cast<double>(d.info->selection.size());
  });
}

void BM_move_all(benchmark::State& state) {
  on_display(state, [&] {
    drawing d(state.range(0));
    Cvs_info::select(*d.info, true, 0, 0, 100000, 100000);
    std::int64_t dx = 1;
    for (auto _ : state) {
      Cvs_info::move_selection(*d.info, dx, 0);
      dx = -dx;
    }
  });
}

void BM_list_refresh(benchmark::State& state) {
  on_display(state, [&] {
    Definition::init();
    auto app = Napp_v::create();
    for (std::int64_t k = 0; k < state.range(0); ++k)
      Napp_v::add_def(Definition::create("lib" + std::to_string(k % 7), "d" + std::to_string(k),
                                         Definition::Function{}, {}),
                      *app);
    auto l = Def_picker::create(".bench", app);
    Def_picker::update(std::nullopt, state.range(0) - 1, *l);
    std::int64_t k = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const std::string name = "extra" + std::to_string(k++);
      Napp_v::add_def(Definition::create("", name, Definition::Function{}, {}), *app);
      Def_picker::update(std::nullopt, std::nullopt, *l);
      Napp_v::remove_def(Napp_v::find_def("", name, *app), *app);
      state.ResumeTiming();
      Def_picker::update(std::nullopt, std::nullopt, *l);
    }
    Tcltk::destroy(l->frame);
  });
}

BENCHMARK(BM_area_select)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_move_all)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_list_refresh)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
