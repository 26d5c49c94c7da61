// The architecture editor's tests: a main window record over two text
// widgets of the test's toplevel, the application read from .cvn text,
// change notifications counted, and at the end every architecture and
// definition window closed and every callback released.
#pragma once

#include <string>

#include "application/application.hpp"
#include "application_fixture.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"

namespace Gui_test {

class Architecture_fixture : public Application_fixture {
 protected:
  explicit Architecture_fixture(const char* application_text) : text_(application_text) {}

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
    read(text_);
  }
  void TearDown() override {
    Architecture_ctk::archi_close_all(mw);
    const auto registered = mw.windows;
    for (const auto& [type, window] : registered) Ihmcommon_ctk::generic_window_close(mw, type);
    EXPECT_TRUE(mw.archi_windows.empty());
    EXPECT_TRUE(mw.windows.empty());
    Tcltk::destroy(mw.message_text);
    Tcltk::destroy(mw.upper_text);
    // Nothing of ours is left; the timers other tests left behind may have
    // run (and gone) meanwhile, so the count may be lower than at the start.
    EXPECT_LE(Tcltk::callback_count(), callbacks_);
    Application::close();
    Application_fixture::TearDown();
  }

  // Opens the window of the architecture and returns it with its graph.
  Ihm_ctk::editor_window<Architecture_ctk::archi_window> open(const std::string& library, const std::string& name) {
    Architecture_ctk::archi_open(mw, std::nullopt, library, name);
    if (auto p = Architecture_ctk::find_window(mw, library, name)) {
      wait_shown(p->first->toplevel);
      return *p;
    }
    ADD_FAILURE() << "no window " << name;
    return {};
  }

  std::string upper() { return Tcltk::call(mw.upper_text, "get", "1.0", "end-1c"); }

  // Answers the next error box (a toplevel of the parent, the test's
  // toplevel by default) with OK, keeping its text.
  void answer_error(std::string* text, const std::string& parent = "") {
    when_toplevel(parent.empty() ? top : parent, [text](const std::string& box) {
      if (auto t = find_widget(box, "Text")) *text = Tcltk::call(*t, "get", "1.0", "end-1c");
      if (auto b = find_widget(box, "Button")) Tcltk::call(*b, "invoke");
    });
  }

  static std::vector<std::int64_t> coords(const std::string& canvas, const std::string& item) {
    std::vector<std::int64_t> out;
    for (const auto& v : Tcltk::call_obj(canvas, "coords", item).elements())
      out.push_back(static_cast<std::int64_t>(v.to_double()));
    return out;
  }
  // The bounding box as Tk gives it (the outline included).
  static std::vector<std::int64_t> bbox(const std::string& canvas, const std::string& tag) {
    std::vector<std::int64_t> out;
    for (const auto& v : Tcltk::call_obj(canvas, "bbox", tag).elements()) out.push_back(v.to_int());
    return out;
  }
  static std::int64_t width(const std::string& text) {
    return Tcltk::call_int("font", "measure", Ihmcommon_ctk::settings().font, text);
  }
  static std::int64_t lsp() {
    return Tcltk::call_int("font", "metrics", Ihmcommon_ctk::settings().font, "-linespace");
  }
  static std::string vtag(const Graph_ctk::canvas_graph& g, const std::string& n, Architecture_ctk::vertex_kind k) {
    return Graph_ctk::tag_of_vertex(g, {n, k});
  }
  static std::string ptag(const Graph_ctk::canvas_graph& g, const std::string& n, Architecture_ctk::vertex_kind k,
                          const std::string& port) {
    return Graph_ctk::tag_of_port(g, {n, k}, port, Graph_ctk::port_direction::InOut);
  }
  // The connections of a local architecture as "operator.gate medium".
  static std::vector<std::string> connections(const std::string& arch) {
    std::vector<std::string> out;
    for (const auto& c : Architecture::architecturename_content("", arch).connections)
      out.push_back(c.operator_name + "." + c.gate_name + " " + c.medium_name);
    return out;
  }

  Ihm_ctk::main_window mw;
  int changes = 0;

 private:
  const char* text_;
  std::size_t callbacks_ = 0;
};

}  // namespace Gui_test
