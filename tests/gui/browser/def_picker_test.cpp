// The definition list: its widgets, the order of its lines, the line kept
// marked across removals, the bindings on in every browse mode, drag
// and drop with the deferred visual, the two buttons, and the callbacks
// given back with the window.
#include "gui/browser/def_picker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "common/failure.hpp"
#include "gui/browser/cvs_info.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Browser::browse_kind;
using Definition::definition;

class Def_picker_test : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    callbacks_at_start = Tcltk::callback_count();
    t.def("filter", Definition::Function{});
    t.def("lowpass", Definition::Function{}, {}, {}, {}, "dsp");
    t.def("mix", Definition::Function{}, {}, {}, {}, "A");
    t.def("tap", Definition::Function{}, {}, {}, {}, "dsp");
    app = std::make_shared<Napp_v::t>(t.app());
  }
  void TearDown() override {
    Gui_fixture::TearDown();
    EXPECT_EQ(Tcltk::callback_count(), callbacks_at_start);
  }

  // A list packed in the test's toplevel, shown, with logging actions.
  std::shared_ptr<Def_picker::def_picker> shown(std::shared_ptr<Napp_v::t> a) {
    Tcltk::call("wm", "geometry", top, "320x260+100+100");
    auto l = Def_picker::create(top, std::move(a));
    Tcltk::call("pack", Def_picker::as_container(*l), "-fill", "both", "-expand", 1);
    Gui_test::wait_shown(l->listbox);
    Def_picker::set_def_browse_callback(*l, [this, l = l.get()](const Def_picker::event_info&) {
      log.push_back("open " + Def_picker::line_of(Def_picker::get_selected_def(*l)));
    });
    Def_picker::set_def_browse_in_new_win_callback(*l, [this, l = l.get()](const Def_picker::event_info&) {
      log.push_back("new " + Def_picker::line_of(Def_picker::get_selected_def(*l)));
    });
    Def_picker::set_selection_callback(*l, [this](const Def_picker::event_info& e, definition& d) {
      log.push_back("drop " + Def_picker::line_of(d) + " on " + e.widget);
    });
    Def_picker::set_add_callback(*l, [this] { log.push_back("add"); });
    return l;
  }

  static std::vector<std::string> lines(const Def_picker::def_picker& l) {
    return Tcltk::call_list(l.listbox, "get", 0, "end");
  }
  static std::vector<std::string> marked(const Def_picker::def_picker& l) {
    std::vector<std::string> out{Tcltk::call(l.listbox, "index", "active")};
    for (const std::string& s : Tcltk::call_list(l.listbox, "curselection")) out.push_back(s);
    return out;
  }
  // The middle of line i, in the listbox.
  static std::int64_t line_y(const Def_picker::def_picker& l, std::int64_t i) {
    const std::vector<std::string> bb = Tcltk::call_list(l.listbox, "bbox", i);
    return Tcltk::to_int(bb[1]) + Tcltk::to_int(bb[3]) / 2;
  }
  static void mouse(const Def_picker::def_picker& l, const std::string& event, std::int64_t y, int state = 0) {
    const std::int64_t rx = Tcltk::call_int("winfo", "rootx", l.listbox), ry = Tcltk::call_int("winfo", "rooty", l.listbox);
    Tcltk::call("event", "generate", l.listbox, event, "-x", 20, "-y", y, "-rootx", rx + 20, "-rooty", ry + y,
                "-state", state, "-when", "now");
  }
  static void click(const Def_picker::def_picker& l, std::int64_t line, int state = 0) {
    Tcltk::update();
    mouse(l, "<ButtonPress-1>", line_y(l, line), state);
    mouse(l, "<ButtonRelease-1>", line_y(l, line), state | 256);
  }
  static bool visual_exists(const Def_picker::def_picker& l) {
    for (const std::string& w : Tcltk::children(l.frame))
      if (Tcltk::widget_class(w) == "Toplevel") return true;
    return false;
  }
  void remove(const std::string& lib, const std::string& name) { Napp_v::remove_def(Napp_v::find_def(lib, name, *app), *app); }

  Defmodel_fixture::tree t;
  std::shared_ptr<Napp_v::t> app;
  std::vector<std::string> log;
  std::size_t callbacks_at_start = 0;
};

TEST_F(Def_picker_test, Widgets) {
  auto l = shown(app);
  const std::string label = Tcltk::children(Tcltk::children(l->frame).front()).front();
  EXPECT_EQ(Tcltk::call(label, "cget", "-text"), "Definition list:\nDouble-click to open\nDrag and drop to reference");
  EXPECT_EQ(Tcltk::call(l->create_button, "cget", "-text"), "Create definition");
  EXPECT_EQ(Tcltk::call(l->remove_button, "cget", "-text"), "Remove definition");
  for (const std::string& b : {l->create_button, l->remove_button}) {
    const std::string image = Tcltk::call(b, "cget", "-image");
    EXPECT_EQ(Tcltk::call("image", "type", image), "photo");
    EXPECT_EQ(Tcltk::call_int("image", "width", image), 16);
    EXPECT_EQ(Tcltk::call(b, "cget", "-relief"), "groove");
  }
  // "Create definition" left of "Remove definition", both at the right.
  EXPECT_LT(Tcltk::call_int("winfo", "x", l->create_button), Tcltk::call_int("winfo", "x", l->remove_button));
  EXPECT_EQ(Tcltk::call(l->listbox, "cget", "-background"), "white");
  EXPECT_EQ(Tcltk::call(l->listbox, "cget", "-selectmode"), "browse");
  EXPECT_EQ(Tcltk::call_int(l->listbox, "cget", "-exportselection"), 0);
  // Inactive until a redraw with a mode.
  const std::vector<std::string> tags = Tcltk::call_list("bindtags", l->listbox);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), l->bind_tag), 0);
  Gui_test::screenshot(top, "def_picker");
  // The images go with the window.
  const std::string image = Tcltk::call(l->create_button, "cget", "-image");
  Tcltk::destroy(l->frame);
  const std::vector<std::string> images = Tcltk::call_list("image", "names");
  EXPECT_EQ(std::count(images.begin(), images.end(), image), 0);
}

// Local definitions ("/" + name) before every library whose name starts
// with a letter, digit or "_"; byte order, upper case first; a renamed
// definition moves at the next refill.
TEST_F(Def_picker_test, LinesSortedByBytes) {
  auto l = shown(app);
  EXPECT_EQ(lines(*l), (std::vector<std::string>{"/filter", "A/mix", "dsp/lowpass", "dsp/tap"}));
  Napp_v::set_def_name("zz", Napp_v::find_def("", "filter", *app), *app);
  EXPECT_EQ(lines(*l)[0], "/filter");
  Def_picker::update(std::nullopt, std::nullopt, *l);
  EXPECT_EQ(lines(*l), (std::vector<std::string>{"/zz", "A/mix", "dsp/lowpass", "dsp/tap"}));
  // A line names its definition back.
  Def_picker::update(std::nullopt, 2, *l);
  EXPECT_EQ(Definition::get_fq_name(Def_picker::get_selected_def(*l)), "dsp/lowpass");
}

TEST_F(Def_picker_test, MarkedLineAfterRemovals) {
  auto l = shown(app);
  // The same index stays marked.
  Def_picker::update(std::nullopt, 1, *l);
  remove("A", "mix");
  Def_picker::update(std::nullopt, std::nullopt, *l);
  EXPECT_EQ(lines(*l), (std::vector<std::string>{"/filter", "dsp/lowpass", "dsp/tap"}));
  EXPECT_EQ(marked(*l), (std::vector<std::string>{"1", "1"}));
  // The last line removed: the new last line.
  Def_picker::update(std::nullopt, 2, *l);
  remove("dsp", "tap");
  Def_picker::update(std::nullopt, std::nullopt, *l);
  EXPECT_EQ(marked(*l), (std::vector<std::string>{"1", "1"}));
  // Two lines gone at once below the active line: past the end, the last
  // line is marked.
  t.def("x1", Definition::Function{});
  t.def("x2", Definition::Function{});
  app = std::make_shared<Napp_v::t>(t.app());
  Tcltk::destroy(l->frame);
  auto l2 = shown(app);
  EXPECT_EQ(lines(*l2).size(), 6u);
  Def_picker::update(std::nullopt, 5, *l2);
  remove("dsp", "tap");
  remove("dsp", "lowpass");
  Def_picker::update(std::nullopt, std::nullopt, *l2);
  EXPECT_EQ(marked(*l2), (std::vector<std::string>{"3", "3"}));
  // The remove button marks first, then runs its action on that line.
  Def_picker::set_rm_callback(*l2, [&] {
    log.push_back("rm " + Def_picker::line_of(Def_picker::get_selected_def(*l2)));
    Napp_v::remove_def(Def_picker::get_selected_def(*l2), *app);
    Def_picker::update(std::nullopt, std::nullopt, *l2);
  });
  Tcltk::call(l2->remove_button, "invoke");
  EXPECT_EQ(log, std::vector<std::string>{"rm A/mix"});
  EXPECT_EQ(lines(*l2), (std::vector<std::string>{"/filter", "/x1", "/x2"}));
  EXPECT_EQ(marked(*l2), (std::vector<std::string>{"2", "2"}));
}

// A new list does nothing with the mouse. After the first redraw, in every
// mode, Scratch included (a window showing nothing, as in an application
// without a main definition), a double-click opens, a Control double-click
// opens in a new window and nothing else; the buttons work all along.
TEST_F(Def_picker_test, BindingsAreOnInEveryMode) {
  auto l = shown(app);
  Def_picker::set_rm_callback(*l, [this] { log.push_back("rm"); });
  const auto double_click = [&](std::int64_t line, int state) {
    click(*l, line, state);
    click(*l, line, state);
  };
  // (Line 2: a click at another place than the next one, on line 1, so
  // that Tk does not count them as one multiple click.)
  double_click(2, 0);
  Tcltk::call(l->create_button, "invoke");
  Tcltk::call(l->remove_button, "invoke");
  EXPECT_EQ(log, (std::vector<std::string>{"add", "rm"}));

  for (const browse_kind mode : {browse_kind::Scratch, browse_kind::Def, browse_kind::Path, browse_kind::Scratch}) {
    SCOPED_TRACE(static_cast<int>(mode));
    log.clear();
    Def_picker::update(mode, std::nullopt, *l);
    const std::vector<std::string> tags = Tcltk::call_list("bindtags", l->listbox);
    EXPECT_EQ(tags.back(), l->bind_tag);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), l->bind_tag), 1);
    double_click(1, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"drop A/mix on " + l->listbox, "open A/mix"}));
    log.clear();
    double_click(3, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"drop dsp/tap on " + l->listbox, "new dsp/tap"}));
    log.clear();
    Tcltk::call(l->create_button, "invoke");
    EXPECT_EQ(log, (std::vector<std::string>{"add"}));
    EXPECT_FALSE(visual_exists(*l));
  }
}

// Press and release without motion: the line marked, the drop action run
// over the list, no drag visual ever made.
TEST_F(Def_picker_test, PlainClickShowsNoVisual) {
  auto l = shown(app);
  Def_picker::update(browse_kind::Def, std::nullopt, *l);
  Tcltk::update();
  mouse(*l, "<ButtonPress-1>", line_y(*l, 2));
  EXPECT_TRUE(std::holds_alternative<Def_picker::deferred_visual>(l->drag_visual));
  EXPECT_EQ(marked(*l), (std::vector<std::string>{"2", "2"}));
  EXPECT_EQ(Definition::get_fq_name(Def_picker::get_target_def(*l)), "dsp/lowpass");
  mouse(*l, "<ButtonRelease-1>", line_y(*l, 2), 256);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(l->drag_visual));
  EXPECT_FALSE(visual_exists(*l));
  EXPECT_EQ(log, (std::vector<std::string>{"drop dsp/lowpass on " + l->listbox}));
}

TEST_F(Def_picker_test, DragShowsTheVisualAndDrops) {
  auto l = shown(app);
  Def_picker::update(browse_kind::Path, std::nullopt, *l);
  Tcltk::update();
  const std::int64_t y = line_y(*l, 1);
  mouse(*l, "<ButtonPress-1>", y);
  mouse(*l, "<B1-Motion>", y + 30, 256);
  ASSERT_TRUE(std::holds_alternative<std::string>(l->drag_visual));
  const std::string visual = std::get<std::string>(l->drag_visual);
  Gui_test::wait_shown(visual);
  EXPECT_TRUE(Tcltk::call_bool("wm", "overrideredirect", visual));
  EXPECT_EQ(Tcltk::call_int("winfo", "rootx", visual), Tcltk::call_int("winfo", "rootx", l->listbox) + 20);
  EXPECT_EQ(Tcltk::call_int("winfo", "rooty", visual), Tcltk::call_int("winfo", "rooty", l->listbox) + y + 30);
  const std::string canvas = Tcltk::children(visual).front();
  const std::vector<std::string> items = Tcltk::call_list(canvas, "find", "all");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(Tcltk::call(canvas, "itemcget", items[1], "-text"), "A/mix");
  EXPECT_EQ(Tcltk::call(canvas, "itemcget", items[0], "-fill"), Graphic_tools::function_color);
  Tcltk::update();
  {
    // The visual is a window of its own over the list, which a picture of
    // the list leaves black: paste the visual's picture over it.
    const std::string under = Gui_test::screenshot(top, "def_picker_drag");
    const std::string over = Gui_test::screenshot(visual, "def_picker_drag_visual");
    if (!under.empty() && !over.empty()) {
      const std::string a = Tcltk::call("image", "create", "photo", "-file", under);
      const std::string b = Tcltk::call("image", "create", "photo", "-file", over);
      Tcltk::call(a, "copy", b, "-to", Tcltk::call_int("winfo", "rootx", visual) - Tcltk::call_int("winfo", "rootx", top),
                  Tcltk::call_int("winfo", "rooty", visual) - Tcltk::call_int("winfo", "rooty", top));
      Tcltk::call(a, "write", under, "-format", "png");
      Tcltk::call("image", "delete", a, b);
    }
  }
  // Moving again moves the same window.
  mouse(*l, "<B1-Motion>", y + 50, 256);
  EXPECT_EQ(std::get<std::string>(l->drag_visual), visual);
  mouse(*l, "<ButtonRelease-1>", y + 50, 256);
  EXPECT_FALSE(Tcltk::exists(visual));
  EXPECT_EQ(log, (std::vector<std::string>{"drop A/mix on " + l->listbox}));
}

TEST_F(Def_picker_test, EmptyListGrabsNothing) {
  auto l = shown(std::make_shared<Napp_v::t>(Napp::create()));
  Def_picker::update(browse_kind::Def, std::nullopt, *l);
  EXPECT_TRUE(lines(*l).empty());
  EXPECT_THROW(Def_picker::get_selected_def(*l), Not_found);
  EXPECT_THROW(Def_picker::get_target_def(*l), Not_found);
  Tcltk::update();
  mouse(*l, "<ButtonPress-1>", 5);
  mouse(*l, "<B1-Motion>", 30, 256);
  mouse(*l, "<ButtonRelease-1>", 30, 256);
  EXPECT_FALSE(visual_exists(*l));
  EXPECT_TRUE(log.empty());
}

// Ten windows each with a list and an editor state whose tags carry
// bindings: every callback is given back with the windows.
TEST_F(Def_picker_test, CallbacksGivenBackWithTheWindows) {
  const std::size_t start = Tcltk::callback_count();
  for (int i = 0; i < 10; ++i) {
    const std::string w = Tcltk::new_child(".", "editor");
    Tcltk::call("toplevel", w);
    const std::string canvas = Tcltk::child(w, "c");
    Tcltk::call("canvas", canvas);
    auto l = Def_picker::create(w, app);
    Def_picker::set_selection_callback(*l, [](const Def_picker::event_info&, definition&) {});
    Def_picker::set_def_browse_callback(*l, [](const Def_picker::event_info&) {});
    Def_picker::set_rm_callback(*l, [] {});
    Def_picker::update(browse_kind::Def, std::nullopt, *l);
    auto info = Cvs_info::create(w, canvas, nullptr, l, nullptr, app, Browser::create(app), Graphic_tools::get());
    Graphic_tools::bind_on_tag(w, info->bind_tag, "<ButtonPress-1>", [](const Tcltk::words&) {});
    Graphic_tools::bind_on_tag(w, info->bind_tag, "<ButtonPress-1>", [](const Tcltk::words&) {});
    Cvs_info::activate(*info);
    EXPECT_GT(Tcltk::callback_count(), start);
    Tcltk::destroy(w);
    EXPECT_EQ(Tcltk::call("bind", info->bind_tag), "");
    EXPECT_EQ(Tcltk::call("bind", l->bind_tag), "");
  }
  EXPECT_EQ(Tcltk::callback_count(), start);
}

}  // namespace
