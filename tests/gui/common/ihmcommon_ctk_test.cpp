// Settings, kinds of windows, the window registry, and the widget, menu,
// geometry and text helpers.
#include "gui/common/ihmcommon_ctk.hpp"

#include <set>

#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Ihmcommon_ctk;
using Gui_test::Gui_fixture;
using K = window_kind;

// ---------------------------------------------------------------------------
// Settings and kinds of windows

TEST(Settings, Defaults) {
  // Checks the toolkit helpers from plain values up to live windows. Settings, window types,
  // paths, tags and text sizes are compared directly, without a fixture. The registry tests open
  // and close toplevels through main, whose windows list pairs a window type with a widget path,
  // and check that list and the real windows together. The widget tests build menus and toplevels
  // under the fixture's window and read them back through Tcl calls, with an update first where
  // stacking, size or focus must have settled.
  const gui_settings d;
  EXPECT_TRUE(d.clear_info);
  EXPECT_EQ(d.font, "Helvetica -12");
  EXPECT_EQ(d.underline_font, d.font + " underline");
  EXPECT_EQ(d.bold_font, "Courier 10 bold");
  EXPECT_EQ(d.browser_command, "mozilla-firefox -remote 'openURL(%s,new-window)'");
  // These colours are C strings, so the characters are compared and not the pointers.
  EXPECT_STREQ(background_color, "gray86");
  EXPECT_STREQ(io_port_color, "LightPink");
}

// Walks over the whole enumeration, giving an argument to exactly those kinds that take one; a
// constructor that disagreed with takes_argument would throw here.
TEST(Window_type, NamesAndArity) {
  std::set<std::string> names;
  int with_argument = 0;
  for (int i = 0; i < window_kind_count; ++i) {
    auto k = static_cast<K>(i);
    window_type t = takes_argument(k) ? window_type(k, {"a"}) : window_type(k);
    with_argument += takes_argument(k) ? 1 : 0;
    names.insert(window_from_type(t));
  }
  EXPECT_EQ(with_argument, 26);
  // The set drops duplicates, so 40 entries mean 40 different names; 26 of the kinds take an
  // argument and the other 14 do not.
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(window_from_type(window_type(K::WAlgorithm, {"lib", "f"})), "WAlgorithm");
  EXPECT_EQ(window_from_type(window_type(K::WPort_types)), "WPort_types");
  // For this kind the argument is appended to the name, giving "WAsk_edit_user_code" + "f"; the
  // name of WAlgorithm above does not show its argument.
  EXPECT_EQ(window_from_type(window_type(K::WAsk_edit_user_code, {"f"})), "WAsk_edit_user_codef");
  EXPECT_EQ(window_from_type(window_type(K::WAsk_edit_user_code, {""})), "WAsk_edit_user_code");

  // The constructor refuses a missing argument, one given to a kind that takes none, an empty
  // list, and two strings where one is expected.
  EXPECT_THROW(window_type(K::WAlgorithm), Invalid_argument);
  EXPECT_THROW(window_type(K::WRelative, {"x"}), Invalid_argument);
  EXPECT_THROW(window_type(K::WOperator, {}), Invalid_argument);
  EXPECT_THROW(window_type(K::WAsk_edit_user_code, {"f", "g"}), Invalid_argument);
}

// Two window types are equal only if both the kind and the argument match. The registry relies on
// this to tell two windows of the same kind apart.
TEST(Window_type, StructuralEquality) {
  struct Case {
    window_type a, b;
    bool equal;
  };
  const Case cases[] = {
      {window_type(K::WAsk_edit_user_code, {"f"}), window_type(K::WAsk_edit_user_code, {"f"}), true},
      {window_type(K::WAsk_edit_user_code, {"f"}), window_type(K::WAsk_edit_user_code, {"g"}), false},
      {window_type(K::WAlgorithm, {"lib", "f"}), window_type(K::WAlgorithm, {"lib", "f"}), true},
      {window_type(K::WAlgorithm, {"lib", "f"}), window_type(K::WAlgorithm, {"", "f"}), false},
      {window_type(K::WAlgorithm, {"f"}), window_type(K::WArchitecture, {"f"}), false},
      {window_type(K::WSelect_operator_reference, {"a"}), window_type(K::WSelect_medium_reference, {"a"}), false},
      {window_type(K::WRelative), window_type(K::WRelative), true},
      {window_type(K::WRelative), window_type(K::WPort_types), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << window_from_type(c.a) << " " << window_from_type(c.b);
    // Both operators are checked on each pair, so they cannot drift apart.
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

// ---------------------------------------------------------------------------
// Registry

class Registry_test : public Gui_fixture {
 protected:
  main_window_core main;
  int created = 0;

  // A creator of a toplevel under the test's window, counting its calls.
  std::function<std::string()> creator(std::string* made = nullptr) {
    return [this, made] {
      ++created;
      std::string t = Tcltk::new_child(top, "w");
      Tcltk::call("toplevel", t);
      if (made != nullptr) *made = t;
      return t;
    };
  }
};

TEST_F(Registry_test, OpenRaisesAnOpenKindAndCreatesAClosedOne) {
  window_type f(K::WAsk_edit_user_code, {"f"}), g(K::WAsk_edit_user_code, {"g"});
  std::string wf, wg;
  generic_window_open(main, f, creator(&wf));
  generic_window_open(main, g, creator(&wg));
  EXPECT_EQ(created, 2);  // different arguments: both open together
  // Lets Tk map the new toplevels, since the stacking order lists only mapped windows.
  Tcltk::update();
  generic_window_open(main, f, creator());
  // The count has not moved, so the creator passed for an open type was never called.
  EXPECT_EQ(created, 1 + 1);
  Tcltk::update();
  auto order = Tcltk::call_list("wm", "stackorder", ".");
  ASSERT_FALSE(order.empty());
  // Tk lists the stacking order from lowest to highest, so the last entry is the window on top.
  EXPECT_EQ(order.back(), wf);  // the existing window came on top
  ASSERT_EQ(main.windows.size(), 2u);
  // Raising f did not move its entry: the list keeps the order of creation, with g still in front.
  EXPECT_EQ(main.windows[0].first, g);  // newest first
  EXPECT_EQ(main.windows[1].second, wf);

  generic_window_close(main, f);
  EXPECT_FALSE(Tcltk::exists(wf));
  EXPECT_EQ(main.windows.size(), 1u);
  generic_window_open(main, f, creator());
  // Once closed, the type is unknown to the registry and the creator runs again.
  EXPECT_EQ(created, 3);
}

TEST_F(Registry_test, CloseRemovesEveryEqualEntryAndKeepsTheOthers) {
  window_type a(K::WRelative), b(K::WPort_types), c(K::WOperator, {"op"});
  std::vector<std::string> w(4);
  for (auto& x : w) {
    x = Tcltk::new_child(top, "w");
    Tcltk::call("toplevel", x);
  }
  // Filled by hand because generic_window_open would raise the first window of type a instead of
  // registering a second one.
  main.windows = {{a, w[0]}, {b, w[1]}, {a, w[2]}, {c, w[3]}};
  // The kind matches the last entry but the argument does not, so nothing is removed.
  generic_window_close(main, window_type(K::WOperator, {"other"}));  // not registered
  EXPECT_EQ(main.windows.size(), 4u);
  generic_window_close(main, a);
  ASSERT_EQ(main.windows.size(), 2u);
  // Both entries of type a are gone, the second of them from between b and c, and the remaining
  // two keep their order.
  EXPECT_EQ(main.windows[0].second, w[1]);
  EXPECT_EQ(main.windows[1].second, w[3]);
  EXPECT_FALSE(Tcltk::exists(w[0]));
  EXPECT_FALSE(Tcltk::exists(w[2]));
  EXPECT_TRUE(Tcltk::exists(w[1]));
}

TEST_F(Registry_test, ClosingTheWindowByAnyMeansUnregistersIt) {
  window_type t(K::WArchitecture, {"", "arch"});
  std::string w;
  generic_window_open(main, t, [&] {
    w = creator()();
    // The hook is set inside the creator, before the path is returned and so before the registry
    // can hold it.
    close_on_destroy(main, t, w);
    return w;
  });
  std::string inner = Tcltk::child(w, "f");
  Tcltk::call("frame", inner);
  // Tk also delivers the Destroy event of a child to bindings on its toplevel, so the hook has to
  // tell the two apart or the window would be unregistered too early.
  Tcltk::destroy(inner);  // a child going does not close the window
  EXPECT_EQ(main.windows.size(), 1u);
  // The window is destroyed directly, without generic_window_close, and its entry still goes.
  Tcltk::destroy(w);
  EXPECT_TRUE(main.windows.empty());
}

TEST_F(Registry_test, FailingCreatorRegistersNothing) {
  // The creator's exception passes through to the caller, and with no path returned there is
  // nothing to register.
  EXPECT_THROW(generic_window_open(main, window_type(K::WRelative), []() -> std::string { throw Failure("no"); }),
               Failure);
  EXPECT_TRUE(main.windows.empty());
}

// ---------------------------------------------------------------------------
// Widgets and menus

class Widgets_test : public Gui_fixture {};

TEST_F(Widgets_test, Creators) {
  EXPECT_TRUE(is_initialised_tk());
  std::string f = frame_create(top);
  EXPECT_EQ(Tcltk::widget_class(f), "Frame");
  EXPECT_EQ(Tcltk::call(f, "cget", "-relief"), "groove");
  EXPECT_EQ(Tcltk::call_int(f, "cget", "-borderwidth"), 2);
  // Tcl would run the bracketed part as a command if the label were evaluated; it must come back
  // unchanged.
  std::string b = button_create(f, "Go [now]", "raised");
  EXPECT_EQ(Tcltk::call(b, "cget", "-text"), "Go [now]");
  EXPECT_EQ(Tcltk::call(b, "cget", "-relief"), "raised");
  EXPECT_EQ(Tcltk::call(b, "cget", "-command"), "");
  std::string mb = menubutton_create(f, "File");
  std::string m = menu_create(mb, false);
  // Creating the menu also attaches it to its menubutton.
  EXPECT_EQ(Tcltk::call(mb, "cget", "-menu"), m);
  EXPECT_EQ(Tcltk::call_int(m, "cget", "-tearoff"), 0);
  // The menubutton is already packed by its creator; the answer of "pack info" is a list of
  // options and values that can be read as a dict.
  EXPECT_EQ(Tcltk::call("dict", "get", Tcltk::call("pack", "info", mb), "-side"), "left");
  EXPECT_EQ(Tcltk::call_int(menu_create(menubutton_create(f, "Edit"), true), "cget", "-tearoff"), 1);
}

// Each command appends its own number to ran, so the order of invocation can be read afterwards.
// The vector is held by reference and must outlive the menu entries.
std::vector<command_entry> numbered_entries(int n, std::vector<int>& ran) {
  std::vector<command_entry> out;
  for (int i = 0; i < n; ++i) out.push_back({"item " + std::to_string(i), [&ran, i] { ran.push_back(i); }, {}});
  return out;
}

// The labels of the menu's entries ("-" for a separator, ">label" for a
// cascade).
std::vector<std::string> entries_of(const std::string& menu) {
  std::vector<std::string> out;
  std::string last = Tcltk::call(menu, "index", "end");
  // Tk answers "none" for the last index of an empty menu, which is no number.
  if (last == "none") return out;
  for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i) {
    std::string type = Tcltk::call(menu, "type", i);
    if (type == "separator")
      out.push_back("-");
    else if (type == "tearoff")
      continue;
    else
      out.push_back((type == "cascade" ? ">" : "") + Tcltk::call(menu, "entrycget", i, "-label"));
  }
  return out;
}

// A menu takes twenty commands; the rest go into a submenu, and so on down. The 45 entries split
// into 20, 20 and 5, each full level adding a separator at index 20 and a cascade at 21.
TEST_F(Widgets_test, RecCascadeHoldsTwentyCommandsPerMenu) {
  std::vector<int> ran;
  std::string m = Tcltk::child(top, "m");
  Tcltk::call("menu", m, "-tearoff", 0);
  rec_cascade(m, numbered_entries(20, ran));
  EXPECT_EQ(entries_of(m).size(), 20u);

  clear_menu(m);
  rec_cascade(m, numbered_entries(45, ran));
  auto level0 = entries_of(m);
  ASSERT_EQ(level0.size(), 22u);
  EXPECT_EQ(level0[20], "-");
  EXPECT_EQ(level0[21], ">more...");
  std::string sub = Tcltk::call(m, "entrycget", 21, "-menu");
  auto level1 = entries_of(sub);
  ASSERT_EQ(level1.size(), 22u);
  EXPECT_EQ(level1[0], "item 20");
  std::string sub2 = Tcltk::call(sub, "entrycget", 21, "-menu");
  EXPECT_EQ(entries_of(sub2), (std::vector<std::string>{"item 40", "item 41", "item 42", "item 43", "item 44"}));
  // Entry 4 of the third level is number 40 + 4 = 44, so commands keep their own action however
  // deep they land.
  Tcltk::call(sub2, "invoke", 4);
  Tcltk::call(m, "invoke", 0);
  EXPECT_EQ(ran, (std::vector<int>{44, 0}));
}

// The smallest overflow: one entry too many already costs a separator and a cascade, 20 + 2 = 22,
// and the submenu holds a single item.
TEST_F(Widgets_test, RecCascadeWithTwentyOneEntries) {
  std::vector<int> ran;
  std::string m = Tcltk::child(top, "m");
  Tcltk::call("menu", m);
  rec_cascade(m, numbered_entries(21, ran));
  auto level0 = entries_of(m);
  ASSERT_EQ(level0.size(), 22u);
  EXPECT_EQ(level0.back(), ">more...");
  // This menu is created without -tearoff 0, so the cascade is reached as "last" and not by a
  // number that a tearoff entry would shift.
  EXPECT_EQ(entries_of(Tcltk::call(m, "entrycget", "last", "-menu")), std::vector<std::string>{"item 20"});
}

TEST_F(Widgets_test, ClearMenuReleasesEntriesAndMoreMenus) {
  std::vector<int> ran;
  std::string m = Tcltk::child(top, "m");
  Tcltk::call("menu", m, "-tearoff", 0);
  std::string own = Tcltk::child(m, "own");
  Tcltk::call("menu", own);
  // Taken after the menus exist, so later differences come from the entries alone.
  std::size_t base = Tcltk::callback_count();
  for (int round = 0; round < 3; ++round) {
    clear_menu(m);
    // A callback left behind would show from the second round on, when the menu has been filled
    // before.
    EXPECT_EQ(Tcltk::callback_count(), base);
    rec_cascade(m, numbered_entries(30, ran));
    Tcltk::call(m, "add", "cascade", "-label", "own", "-menu", own);
    // One callback for each of the 30 commands; the cascades and the separator add none.
    EXPECT_EQ(Tcltk::callback_count(), base + 30);
  }
  clear_menu(m);
  EXPECT_EQ(entries_of(m).size(), 0u);
  EXPECT_EQ(Tcltk::children(m), std::vector<std::string>{own});  // only rec_cascade's menus go
  clear_menu(m);                                                  // an empty menu
}

TEST_F(Widgets_test, GetAlgosByLib) {
  using defs = std::vector<std::pair<std::string, std::string>>;
  using groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(get_algos_by_lib({}), groups{});
  // Libraries and the names inside them come out sorted by bytes, whatever the input order: the
  // empty library first, then "Lib" before "lib", and "B" before "z".
  EXPECT_EQ(get_algos_by_lib(defs{{"lib", "b"}, {"", "z"}, {"Lib", "x"}, {"lib", "a"}, {"", "B"}, {"lib", "c"}}),
            (groups{{"", {"B", "z"}}, {"Lib", {"x"}}, {"lib", {"a", "b", "c"}}}));
}

TEST(Text_helpers, TextSize) {
  struct Case {
    const char* text;
    std::int64_t lines, longest;
  };
  // The lines are the newlines plus one, so "ab\ncde\n" has three, the last one empty, and an
  // empty text still has one. The longest line is counted without its newline.
  for (const Case& c : {Case{"", 1, 0}, Case{"ab\ncde\n", 3, 3}, Case{"abc", 1, 3}, Case{"\n\n", 3, 0},
                        Case{"abcd\nx", 2, 4}})
    EXPECT_EQ(text_size(c.text), std::make_pair(c.lines, c.longest)) << c.text;
}

// Each element of a path gets a slash before it, so an empty path gives an empty string and not
// "/".
TEST(Text_helpers, PathsAndTags) {
  EXPECT_EQ(string_of_path({}), "");
  EXPECT_EQ(string_of_path({"a"}), "/a");
  EXPECT_EQ(string_of_path({"a", "b"}), "/a/b");
  EXPECT_EQ(string_of_tag("TAG12"), "TAG12");
  EXPECT_EQ(string_of_tag("12"), "");
  EXPECT_EQ(string_of_tag("current"), "current");
}

TEST_F(Widgets_test, TextWidthIsTheWidestLineInTheFont) {
  auto measure = [](const char* s) { return Tcltk::call_int("font", "measure", settings().font, s); };
  // The result is the maximum over the lines, measured in the font of the settings, and not their
  // sum.
  EXPECT_EQ(get_text_width("ab\nWWWWWW\nc"), measure("WWWWWW"));
  EXPECT_GT(get_text_width("ab\nWWWWWW"), measure("ab"));
  EXPECT_EQ(get_text_width(""), 0);
}

// ---------------------------------------------------------------------------
// Geometry

TEST_F(Widgets_test, MoveToScreenCenter) {
  std::string t = Tcltk::child(top, "t");
  // With an odd size the halving below can leave a remainder: on a screen 1024 wide, (1024 - 301)
  // / 2 gives 361.
  Tcltk::call("toplevel", t, "-width", 301, "-height", 201);
  move_to_screen_center(t);
  // The new position is only applied once pending events are handled, so it is read after the
  // update.
  Tcltk::update();
  std::int64_t sw = Tcltk::call_int("winfo", "screenwidth", t), sh = Tcltk::call_int("winfo", "screenheight", t);
  std::int64_t w = Tcltk::call_int("winfo", "width", t), h = Tcltk::call_int("winfo", "height", t);
  EXPECT_EQ(w, 301);  // the size is kept
  EXPECT_EQ(h, 201);
  // No window manager here: no decoration.
  EXPECT_EQ(Tcltk::call_int("winfo", "rootx", t), (sw - w) / 2);
  EXPECT_EQ(Tcltk::call_int("winfo", "rooty", t), (sh - h) / 2);
}

TEST_F(Widgets_test, GoOnTopGrabsAndFocuses) {
  std::string t = Tcltk::child(top, "t");
  Tcltk::call("toplevel", t);
  std::string e = Tcltk::child(t, "e");
  Tcltk::call("entry", e);
  Tcltk::call("pack", e);
  Tcltk::update();
  // The grab is local, confining input within this application only, and the focus goes to the
  // toplevel itself, not to the entry inside it.
  go_on_top(t);
  Tcltk::update();
  EXPECT_EQ(Tcltk::call("grab", "current"), t);
  EXPECT_EQ(Tcltk::call("grab", "status", t), "local");
  EXPECT_EQ(Tcltk::call("focus"), t);
  EXPECT_EQ(Tcltk::call_list("wm", "stackorder", ".").back(), t);
  // Ends the grab explicitly, so that it does not hold back input to the other windows.
  Tcltk::call("grab", "release", t);
}

}  // namespace
