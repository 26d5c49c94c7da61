// Definition-editor windows over a small model, with a main-window record
// whose information text the windows write to.
//
//   top<N> (main): x (In) ; y (Out)
//     r_nop    -> nop         no port
//     r_split  -> split       i ; a, b, c
//     r_inner  -> inner       i ; o     (its body has a dependence: not atomic)
//     r_abs    -> inner       abstract
//   dependences: x -> r_split.i, r_split.a -> r_inner.i (Iterate), r_inner.o -> y
//   inner: i ; o, body: s -> split, i -> s.i
//
// Positions: the references 160 pixels apart from (40, 40), own ports down
// the left edge.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "common/napp_v.hpp"
#include "gui/browser/cvs_draw.hpp"
#include "gui/browser/view.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/main_window.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace Definition_window_fixture {

using Basictypes::vertex;
using Definition::definition;
using Nport::nport;

struct window_model {
  Defmodel_fixture::tree t;
  definition& nop;
  definition& split;
  definition& inner;
  definition& top_def;
  vertex r_nop, r_split, r_inner, r_abs, s;
  std::shared_ptr<Napp_v::t> app;
  std::shared_ptr<Graphic_tools::graphic_context> ctx = Graphic_tools::create();

  window_model()
      : nop(t.def("nop", Definition::Function{})),
        split(t.def("split", Definition::Function{}, {"i"}, {"a", "b", "c"})),
        inner(t.def("inner", Definition::Function{}, {"i"}, {"o"})),
        top_def(t.def("top", Definition::Function{}, {"x"}, {"y"}, {"N"})) {
    s = t.ref(inner, "s", split);
    t.link(inner, t.in(inner), "i", s, "i");
    r_nop = t.ref(top_def, "r_nop", nop);
    r_split = t.ref(top_def, "r_split", split);
    r_inner = t.ref(top_def, "r_inner", inner);
    r_abs = t.ref(top_def, "r_abs", inner);
    Reference::set_abstract(r_abs);
    t.link(top_def, t.in(top_def), "x", r_split, "i");
    t.link(top_def, r_split, "a", r_inner, "i", Nport::nport_class::Iterate);
    t.link(top_def, r_inner, "o", t.out(top_def), "y");
    app = std::make_shared<Napp_v::t>(t.app(&top_def));
    Reference::set_args({Symbolic::Float{8}}, *Napp_v::get_entry_point(*app));
    auto& coords = Graphic_tools::get_coords_manager(*ctx);
    std::int64_t x = 40;
    for (const vertex& v : {r_nop, r_split, r_inner, r_abs}) {
      Coord_mgr::set_ref_coords(coords, v, {x, 40});
      x += 160;
    }
    Coord_mgr::set_ref_coords(coords, s, {60, 60});
    std::int64_t y = 200;
    for (const definition* d : {&top_def, &inner, &split, &nop})
      Definition::iter_ports(
          [&](const nport& p) {
            Coord_mgr::set_port_coords(coords, p, {4, y});
            y += 30;
          },
          *d);
  }
};

class Window_test : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    View::install_focus_binding();
    callbacks = held();
    browsers = Browser::registered_count();
    marker = Cvs_info::draw_marker_hook();
    mark = Cor_event::mark_modified_hook();
    title = Cor_event::refresh_title_hook();
    Cor_event::install_hooks([this] { ++modified; }, [] {});
    mw.frame = top;
    mw.message_text = Tcltk::child(top, "messages");
    mw.upper_text = Tcltk::child(top, "upper");
    Tcltk::call("text", mw.message_text);
    Tcltk::call("text", mw.upper_text);
  }
  void TearDown() override {
    for (const std::string& w : windows) Tcltk::destroy(w);
    Tcltk::destroy(mw.message_text);
    Tcltk::destroy(mw.upper_text);
    Tcltk::update();
    EXPECT_EQ(held(), callbacks);
    EXPECT_EQ(Browser::registered_count(), browsers);
    Cor_event::install_hooks(mark, title);
    Cvs_info::draw_marker_hook() = marker;
    Gui_fixture::TearDown();
  }

  // The callbacks held, but for the timers pending (the watch of a dialog
  // answered keeps one for a while).
  static std::size_t held() { return Tcltk::callback_count() - Tcltk::call_list("after", "info").size(); }

  // A new window on the model, shown; its state.
  std::shared_ptr<Cvs_info::cvs_info> open(const std::shared_ptr<Browser::browser>& b = nullptr) {
    const std::string w = View::top_draw(mw, top, m.app, b, m.ctx);
    windows.push_back(w);
    Tcltk::call("wm", "geometry", w, "900x600+0+0");
    Gui_test::wait_shown(w);
    Tcltk::update();
    return View::find_window(w);
  }

  // The ids of the canvas items: all new after a redraw.
  static std::vector<std::string> items(const Cvs_info::cvs_info& info) {
    return Tcltk::call_list(info.canvas, "find", "all");
  }

  window_model m;
  Ihm_ctk::main_window mw;
  std::vector<std::string> windows;
  std::size_t callbacks = 0, browsers = 0;
  int modified = 0;
  std::function<void()> mark, title;
  std::function<void(Cvs_info::cvs_info&, const std::string&)> marker;
};

// The coordinates of an item, as integers.
inline std::vector<std::int64_t> coords(const std::string& canvas, const std::string& item) {
  std::vector<std::int64_t> out;
  for (const std::string& c : Tcltk::call_list(canvas, "coords", item))
    out.push_back(static_cast<std::int64_t>(Tcltk::to_double(c)));
  return out;
}

}  // namespace Definition_window_fixture
