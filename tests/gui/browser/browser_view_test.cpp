// The navigation bar: its widgets and their order, actions run at the
// press of any mouse button, the path entry following the browser, and
// the bar's window going away.
#include "gui/browser/browser_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_fixture.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Browser_fixture;

class Browser_view_test : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    callbacks_at_start = Tcltk::callback_count();
  }
  void TearDown() override {
    Gui_fixture::TearDown();
    EXPECT_EQ(Tcltk::callback_count(), callbacks_at_start);
  }

  // A bar packed at the top of the test's toplevel, wide enough for every
  // button (the packer unmaps those it has no room for).
  Browser_view::browser_view bar(std::shared_ptr<Browser::browser> b) {
    Tcltk::call("wm", "geometry", top, "700x34+100+100");
    Browser_view::browser_view v = Browser_view::create(top, std::move(b));
    Tcltk::call("pack", Browser_view::as_container(v), "-side", "top", "-fill", "x");
    Tcltk::update();
    return v;
  }
  static std::string entry_text(const Browser_view::browser_view& v) { return Tcltk::call(v.path_entry, "get"); }

  nav_model m;
  std::size_t callbacks_at_start = 0;
};

TEST_F(Browser_view_test, WidgetsInTheirOrder) {
  const Browser_view::browser_view v = bar(Browser::create(m.app));
  Gui_test::wait_shown(v.autopos_button);
  // Packed from both ends.
  EXPECT_EQ(Tcltk::call_list("pack", "slaves", v.frame),
            (std::vector<std::string>{v.path_entry, v.autopos_button, v.refresh_button, v.history_button,
                                      v.main_button, v.up_button}));
  EXPECT_EQ(Tcltk::call_list("pack", "info", v.path_entry),
            (std::vector<std::string>{"-in", v.frame, "-anchor", "center", "-expand", "1", "-fill", "x", "-ipadx",
                                      "0", "-ipady", "0", "-padx", "0", "-pady", "0", "-side", "left"}));
  // As the user reads it, from left to right.
  std::vector<std::pair<std::int64_t, std::string>> by_x;
  for (const std::string& w : Tcltk::children(v.frame))
    by_x.emplace_back(Tcltk::call_int("winfo", "x", w),
                      Tcltk::widget_class(w) == "Entry" ? "entry" : Tcltk::call(w, "cget", "-text"));
  std::sort(by_x.begin(), by_x.end());
  std::vector<std::string> read;
  for (const auto& [x, text] : by_x) read.push_back(text);
  EXPECT_EQ(read, (std::vector<std::string>{"entry", "Up In Main", "Main", "History", "Refresh", "Auto-position"}));
  EXPECT_EQ(Tcltk::widget_class(v.history_button), "Menubutton");
  EXPECT_EQ(Tcltk::call(v.path_entry, "cget", "-background"), "white");
  // The entry takes the room the buttons leave.
  EXPECT_GT(Tcltk::call_int("winfo", "width", v.path_entry), Tcltk::call_int("winfo", "reqwidth", v.path_entry));
  for (const std::string& w : {v.up_button, v.main_button, v.refresh_button, v.autopos_button})
    EXPECT_EQ(Tcltk::call(w, "cget", "-command"), "") << w;
}

// Each setter binds its action to the press of any mouse button on its
// widget: the action runs at the press, and a release alone runs nothing.
TEST_F(Browser_view_test, ActionsRunAtThePress) {
  const Browser_view::browser_view v = bar(Browser::create(m.app));
  Gui_test::wait_shown(v.frame);
  std::vector<std::string> log;
  const auto logger = [&log](const std::string& name) {
    return [&log, name](const Browser_view::event_info& e) {
      log.push_back(name + " " + e.widget + " " + std::to_string(e.button) + " " + std::to_string(e.x) + "," +
                    std::to_string(e.y));
    };
  };
  Browser_view::set_up_btn_callback(v, logger("up"));
  Browser_view::set_main_btn_callback(v, logger("main"));
  Browser_view::set_refresh_btn_callback(v, logger("refresh"));
  Browser_view::set_autopos_btn_callback(v, logger("autopos"));
  std::string given;
  Browser_view::set_history_btn_callback(v, [&](const std::string& mb) {
    given = mb;
    return logger("history");
  });
  EXPECT_EQ(given, v.history_button);

  const struct {
    std::string widget, name;
  } rows[] = {{v.up_button, "up"},
              {v.main_button, "main"},
              {v.history_button, "history"},
              {v.refresh_button, "refresh"},
              {v.autopos_button, "autopos"}};
  for (const auto& r : rows) {
    for (int button : {1, 2, 3}) {
      // The first button of a menubutton posts its menu, which has none here.
      if (r.widget == v.history_button && button == 1) continue;
      const std::string b = std::to_string(button);
      log.clear();
      Tcltk::call("event", "generate", r.widget, "<ButtonRelease-" + b + ">", "-x", 4, "-y", 5, "-when", "now");
      EXPECT_TRUE(log.empty()) << r.name << " released " << b;
      Tcltk::call("event", "generate", r.widget, "<ButtonPress-" + b + ">", "-x", 4, "-y", 5, "-when", "now");
      EXPECT_EQ(log, std::vector<std::string>{r.name + " " + r.widget + " " + b + " 4,5"}) << r.name;
      Tcltk::call("event", "generate", r.widget, "<ButtonRelease-" + b + ">", "-x", 4, "-y", 5, "-when", "now");
      EXPECT_EQ(log.size(), 1u) << r.name;
    }
  }

  // A second action replaces the first, which gives its callback back.
  const std::size_t callbacks = Tcltk::callback_count();
  Browser_view::set_main_btn_callback(v, logger("home"));
  EXPECT_EQ(Tcltk::callback_count(), callbacks);
  log.clear();
  Tcltk::call("event", "generate", v.main_button, "<ButtonPress-3>", "-when", "now");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 5), "home ");
}

// The entry shows the mode as the latest update resolved it, whatever the
// user typed into it.
TEST_F(Browser_view_test, EntryShowsTheResolvedMode) {
  auto b = Browser::create(m.app);
  Browser::enter_ref(*b, m.c1, m.filter);
  const Browser_view::browser_view v = bar(b);
  EXPECT_EQ(entry_text(v), "app/filter#(c = 1) (main)");
  Tcltk::call(v.path_entry, "insert", "end", " typed");

  Definition::remove_condition(m.c1, m.flt);
  Browser::update_all();
  EXPECT_EQ(entry_text(v), "app/filter#(c = 2) (main)");

  Browser::enter_ref(*b, std::nullopt, m.lp2);  // a move alone does not redraw
  EXPECT_EQ(entry_text(v), "app/filter#(c = 2) (main)");
  Browser_view::redraw(v);
  EXPECT_EQ(entry_text(v), "app/filter#(c = 2)/lp2 (main)");

  Napp_v::remove_def(m.app_def, *m.app);
  Browser::update(*b);
  EXPECT_EQ(entry_text(v), "");
}

// The bar's window destroyed, its browser is no longer registered and an
// update no longer reaches the bar.
TEST_F(Browser_view_test, DestroyedWithItsWindow) {
  auto b = Browser::create(m.app);
  const Browser_view::browser_view v = bar(b);
  EXPECT_TRUE(Browser::is_registered(*b));
  Tcltk::destroy(v.frame);
  EXPECT_FALSE(Browser::is_registered(*b));
  Browser::update(*b);
  Browser::update_all();
  EXPECT_EQ(Browser::to_string(*b), "app (main)");
}

TEST_F(Browser_view_test, Screenshot) {
  auto b = Browser::create(m.app);
  Browser::enter_ref(*b, m.c1, m.filter);
  Browser::enter_ref(*b, std::nullopt, m.lp);
  const Browser_view::browser_view v = bar(b);
  Gui_test::wait_shown(v.path_entry);
  EXPECT_EQ(entry_text(v), "app/filter#(c = 1)/lp (main)");
  EXPECT_FALSE(Gui_test::screenshot(top, "navigation_bar").empty());
}

}  // namespace
