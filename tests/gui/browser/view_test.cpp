// The definition-editor window: its name and size, its layout, the
// synthetic events between two windows, the bindings switched by what it
// shows, the pointer test of the drop, and its end.
#include "gui/browser/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "definition_window_fixture.hpp"

namespace {

using Definition_window_fixture::Window_test;

class View_test : public Window_test {};

bool has_bind_tag(const Cvs_info::cvs_info& info) {
  const std::vector<std::string> tags = Tcltk::call_list("bindtags", info.canvas);
  return std::find(tags.begin(), tags.end(), info.bind_tag) != tags.end();
}

TEST_F(View_test, TitlesSizeAndLayout) {
  const std::int64_t n = View::next_window_number();
  const auto one = open();
  const auto two = open();
  EXPECT_EQ(Tcltk::call("wm", "title", one->toplevel), " Algorithm window<" + std::to_string(n) + ">");
  EXPECT_EQ(Tcltk::call("wm", "title", two->toplevel), " Algorithm window<" + std::to_string(n + 1) + ">");
  EXPECT_EQ(Tcltk::call("wm", "minsize", one->toplevel), "512 537");
  // The canvas takes the room: right of the list, under the bar, above the
  // error panel.
  const auto root = [](const std::string& w, const char* what) { return Tcltk::call_int("winfo", what, w); };
  const std::string list = Def_picker::as_container(*one->def_picker);
  EXPECT_GT(root(one->canvas, "rootx"), root(list, "rootx") + root(list, "width") - 1);
  EXPECT_GT(root(one->canvas, "width"), 300);
  EXPECT_TRUE(has_bind_tag(*one));
  EXPECT_FALSE(Tcltk::call_list(one->canvas, "find", "all").empty());
  // A closed window's number is not given again.
  Tcltk::destroy(two->toplevel);
  Tcltk::update();
  EXPECT_FALSE(Gui_test::screenshot(one->toplevel, "definition_window").empty());
  EXPECT_EQ(View::next_window_number(), n + 2);
}

// A move made in one window redraws the other and not the mover; Refresh
// and a change redraw both.
TEST_F(View_test, MoveEventRedrawsTheOtherWindowOnly) {
  const auto one = open();
  const auto two = open();
  const auto a = items(*one), b = items(*two);
  one->moving = true;
  Cor_event::move_done();
  one->moving = false;
  EXPECT_EQ(items(*one), a);
  EXPECT_NE(items(*two), b);
  EXPECT_EQ(modified, 1);
  const auto c = items(*one), d = items(*two);
  View::click_refresh();
  EXPECT_NE(items(*one), c);
  EXPECT_NE(items(*two), d);
  EXPECT_EQ(modified, 1);
}

// Showing nothing takes the editing bindings off and empties the canvas;
// showing a definition puts them back.
TEST_F(View_test, ScratchTurnsTheBindingsOff) {
  const auto info = open();
  ASSERT_TRUE(has_bind_tag(*info));
  Browser::set_to_scratch(*info->browser);
  Cor_event::viewchange_done(info->canvas);
  EXPECT_FALSE(has_bind_tag(*info));
  EXPECT_TRUE(items(*info).empty());
  Browser::home(*info->browser);
  Cor_event::viewchange_done(info->canvas);
  EXPECT_TRUE(has_bind_tag(*info));
  EXPECT_FALSE(items(*info).empty());
  EXPECT_EQ(info->history.size(), 2u);
}

// The drop test includes the canvas's border and nothing beyond.
TEST_F(View_test, PointerInsideIncludesTheBorder) {
  const auto info = open();
  // The pointer goes back where it was, so that later tests find it there.
  const std::vector<std::string> was = Tcltk::call_list("winfo", "pointerxy", info->canvas);
  const std::int64_t w = Tcltk::call_int("winfo", "width", info->canvas);
  const std::int64_t h = Tcltk::call_int("winfo", "height", info->canvas);
  const struct {
    std::int64_t x, y;
    bool inside;
  } rows[] = {{0, 0, true}, {w, h, true}, {w + 1, h, false}, {w, h + 1, false}, {-1, 0, false}};
  for (const auto& r : rows) {
    Tcltk::call("event", "generate", info->canvas, "<Motion>", "-warp", 1, "-x", r.x, "-y", r.y);
    const std::int64_t rx = Tcltk::call_int("winfo", "rootx", info->canvas) + r.x;
    EXPECT_TRUE(Gui_test::pump_until([&] {
      return Tcltk::to_int(Tcltk::call_list("winfo", "pointerxy", info->canvas).at(0)) == rx;
    }));
    EXPECT_EQ(View::is_pointer_inside(info->canvas), r.inside) << r.x << "," << r.y;
  }
  Tcltk::call("event", "generate", info->canvas, "<Motion>", "-warp", 1, "-x",
              Tcltk::to_int(was.at(0)) - Tcltk::call_int("winfo", "rootx", info->canvas), "-y",
              Tcltk::to_int(was.at(1)) - Tcltk::call_int("winfo", "rooty", info->canvas));
  Tcltk::update();
}

// The close event ends every window: their browsers leave the registry and
// their callbacks are released (checked by the fixture).
TEST_F(View_test, CloseEventEndsTheWindows) {
  open();
  open();
  EXPECT_EQ(Browser::registered_count(), browsers + 2);
  Cor_event::close_done();
  for (const std::string& w : windows) EXPECT_FALSE(Tcltk::exists(w));
  EXPECT_EQ(Browser::registered_count(), browsers);
  EXPECT_EQ(Cor_event::listener_count(Cor_event::change_event), 0u);
}

// The focus binding on "all" is installed once and spares the memo
// entries.
TEST_F(View_test, OneFocusBindingForTheProgram) {
  const std::string before = Tcltk::call("bind", "all", "<ButtonPress>");
  open();
  open();
  EXPECT_EQ(Tcltk::call("bind", "all", "<ButtonPress>"), before);
  EXPECT_FALSE(before.empty());
}

}  // namespace
