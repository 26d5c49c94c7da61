// The graph canvas tests: a fake editor's canvas shown in the test's
// toplevel, the canvas items read back through Tk, and the mouse as the
// display sends it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "gui_fixture.hpp"
#include "tests/support/fake_graph_editor.hpp"

namespace Gui_test {

class Graph_canvas_fixture : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    Tcltk::call("wm", "geometry", top, "600x400+100+100");
    editor = std::make_unique<Test_support::fake_graph_editor>(top);
    c = editor->canvas();
    g = editor->graph.get();
    // Unmapped windows get no events.
    Tcltk::update();
    ASSERT_TRUE(pump_until([&] { return Tcltk::call_bool("winfo", "ismapped", c); }));
    Tcltk::update();
  }

  void TearDown() override {
    editor.reset();
    Gui_fixture::TearDown();
  }

  // The items carrying the tag (ids, in stacking order).
  std::vector<std::string> with_tag(const std::string& tag) const { return Tcltk::call_list(c, "find", "withtag", tag); }
  std::vector<std::string> tags_of(const std::string& item) const { return Tcltk::call_list(c, "gettags", item); }
  bool has_tag(const std::string& item, const std::string& tag) const {
    for (const auto& t : tags_of(item))
      if (t == tag) return true;
    return false;
  }
  std::vector<double> coords(const std::string& item) const {
    std::vector<double> out;
    for (const auto& v : Tcltk::call_obj(c, "coords", item).elements()) out.push_back(v.to_double());
    return out;
  }
  std::vector<std::int64_t> bbox(const std::string& tag) const {
    std::vector<std::int64_t> out;
    for (const auto& v : Tcltk::call_obj(c, "bbox", tag).elements()) out.push_back(v.to_int());
    return out;
  }

  Graph_ctk::canvas_vertex& vertex(const std::string& name) const { return Graph_ctk::find_vertex(*g, name); }
  Graph_ctk::canvas_edge& edge(const std::string& sv, const std::string& sp, const std::string& dv,
                               const std::string& dp) const {
    return Graph_ctk::find_edge(*g, sv, sp, dv, dp);
  }
  // The selection as names: vertices, then edges as "a.o>b.i".
  std::vector<std::string> selection() const {
    std::vector<std::string> out;
    auto [vs, es] = Graph_ctk::selected(*g);
    for (const auto& v : vs) out.push_back(v.name);
    for (const auto& e : es) out.push_back(Test_support::edge_text(e));
    return out;
  }
  std::vector<std::string> take_log() {
    auto out = std::move(editor->log);
    editor->log.clear();
    return out;
  }
  // The entries of the log whose first word is one of the words ("move",
  // "check"...), the log emptied.
  std::vector<std::string> take_log(std::initializer_list<std::string_view> words) {
    std::vector<std::string> out;
    for (auto& l : take_log())
      for (auto w : words)
        if (l.substr(0, l.find(' ')) == w) {
          out.push_back(std::move(l));
          break;
        }
    return out;
  }

  // The mouse, in window coordinates of the canvas. A button's mask in the
  // state of motions: 256 for button 1, 512 for button 2.
  void event(const std::string& e, std::int64_t x, std::int64_t y, std::int64_t state = 0) const {
    Tcltk::call("event", "generate", c, e, "-x", x, "-y", y, "-state", state);
  }
  void move(std::int64_t x, std::int64_t y, std::int64_t state = 0) const { event("<Motion>", x, y, state); }
  // A press, motions to the point and a release, with the button and the
  // modifiers' state (1 Shift, 4 Control).
  void drag(Graph_ctk::point from, Graph_ctk::point to, int button = 1, std::int64_t modifiers = 0) const {
    const std::int64_t mask = button == 1 ? 256 : 512;
    move(from.x, from.y, modifiers);
    event("<ButtonPress-" + std::to_string(button) + ">", from.x, from.y, modifiers);
    move((from.x + to.x) / 2, (from.y + to.y) / 2, mask | modifiers);
    move(to.x, to.y, mask | modifiers);
    event("<ButtonRelease-" + std::to_string(button) + ">", to.x, to.y, mask | modifiers);
  }
  void click(Graph_ctk::point at, std::int64_t modifiers = 0) const { drag(at, at, 1, modifiers); }

  std::unique_ptr<Test_support::fake_graph_editor> editor;
  std::string c;
  Graph_ctk::canvas_graph* g = nullptr;
};

}  // namespace Gui_test
