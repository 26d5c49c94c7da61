// The fixture of the classic algorithm window's tests: a main window
// record with its two texts, the conditioned example with extra
// definitions, windows opened by path, and the callbacks all released once
// the windows are closed.
#pragma once

#include <string>
#include <vector>

#include "application/application.hpp"
#include "application_fixture.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"

namespace Algorithm_window_support {

using Algorithm_ctk::vertex_kind;

// The conditioned example, and a definition `smooth` conditioned by its
// port mode: blur, a delay and sharpen under mode = 0; a repeated step
// whose repetition feeds back (an Iterate dependence) and a reference
// with a parameter under mode = 1.
inline const char* const extra =
    "def memory hist [1..1] :\n ? int[16] i 0 ;\n ! int[16] o 0 ;\n\n"
    "def algorithm step :\n ? int[16] i 0 ;\n ! int[16] o 0 ;\n\n"
    "def algorithm scaled <k> :\n ? int[16] i 0 ;\n ! int[k] o 0 ;\n\n"
    "def algorithm smooth :\n ? int mode 0 ;\n ? int[16] img 1 ;\n ! int[16] result 0 ;\n"
    "conditions: mode = 0;\nreferences:\n blur b @60,40 0;\n hist h @60,160 0;\n sharpen s @240,40 0;\n"
    "dependences:\n strong_precedence_data img -> b.in_img;\n strong_precedence_data b.out_img -> s.in_img;\n"
    " data s.out_img -> h.i;\n weak_precedence_data h.o -> result;\n"
    "conditions: mode = 1;\nreferences:\n step [4:o<-i] r @60,40 0;\n scaled<3> z @240,40 0;\n"
    "dependences:\n strong_precedence_data img -> r.i;\n strong_precedence_data r.o -> result;\n";

class Algorithm_window_test : public Gui_test::Application_fixture {
 protected:
  void SetUp() override {
    Application_fixture::SetUp();
    Application::close();
    callbacks_ = Tcltk::callback_count();
    mw.frame = top;
    mw.message_text = Tcltk::child(top, "messages");
    mw.upper_text = Tcltk::child(top, "upper");
    Tcltk::call("text", mw.message_text);
    Tcltk::call("text", mw.upper_text);
    Tcltk::call("pack", mw.upper_text, mw.message_text);
    mw.changed = [this] { ++changes; };
  }
  void TearDown() override {
    Algorithm_ctk::algo_close_all(mw);
    EXPECT_TRUE(mw.algo_windows.empty());
    EXPECT_TRUE(mw.windows.empty());
    Tcltk::destroy(mw.message_text);
    Tcltk::destroy(mw.upper_text);
    // Nothing of ours is left; the timers other tests left behind may have
    // run (and gone) meanwhile, so the count may be lower than at the start.
    EXPECT_LE(Tcltk::callback_count(), callbacks_);
    Application::close();
    Application_fixture::TearDown();
  }

  // The example with the extra definitions; without its main algorithm
  // when asked.
  void load(bool with_main) {
    read(example("conditioned.cvn", with_main ? "" : "main algorithm vision;\n") + "\n" + extra);
  }

  // Opens the window of the path and returns it with its graph.
  Ihm_ctk::editor_window<Algorithm_ctk::algo_window> open(const std::string& def,
                                                          std::vector<std::string> path = {}) {
    Algorithm_ctk::algo_open(mw, std::nullopt, "", def, path);
    if (path.empty()) path = {"", def};
    for (const auto& p : mw.algo_windows)
      if (p.first->path == path) {
        Gui_test::wait_shown(p.first->toplevel);
        return p;
      }
    ADD_FAILURE() << "no window " << def;
    return {};
  }

  std::string upper() { return Tcltk::call(mw.upper_text, "get", "1.0", "end-1c"); }
  std::string messages() { return Tcltk::call(mw.message_text, "get", "1.0", "end-1c"); }

  // The OK of the next error box, whose text is kept.
  void answer_error(std::string* text) {
    Gui_test::when_toplevel(top, [text](const std::string& box) {
      if (auto t = Gui_test::find_widget(box, "Text")) *text = Tcltk::call(*t, "get", "1.0", "end-1c");
      if (auto b = Gui_test::find_widget(box, "Button")) Tcltk::call(*b, "invoke");
    });
  }

  std::vector<std::int64_t> coords(const std::string& canvas, const std::string& item) {
    std::vector<std::int64_t> out;
    for (const auto& v : Tcltk::call_obj(canvas, "coords", item).elements())
      out.push_back(static_cast<std::int64_t>(v.to_double()));
    return out;
  }

  bool has_vertex(const Graph_ctk::canvas_graph& g, const std::string& name, vertex_kind k) {
    return Graph_ctk::exists_vertex(g, {name, k});
  }
  bool has_edge(const Graph_ctk::canvas_graph& g, const std::string& sv, const std::string& sp, const std::string& dv,
                const std::string& dp) {
    return g.edges_by_ends.contains({sv, sp, dv, dp});
  }

  Ihm_ctk::main_window mw;
  int changes = 0;

 private:
  std::size_t callbacks_ = 0;
};

}  // namespace Algorithm_window_support
