// The library definition chooser: one button per library, the shown
// library's definitions, picks handed to the action with the window kept,
// and the registry.
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Ihmcommon_ctk;
using Gui_test::Gui_fixture;

// The tests open a chooser under top, work its buttons and listbox through Tk commands, and
// compare the recorded picks and the windows registered in main with what is expected. Each
// chooser is looked up again from the widget tree, so a test sees what a user would see.
class Chooser_test : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    main.frame = top;
  }
  // Each request uses this same key, which is how a second one meets the window registered by the
  // first.
  static window_type type() { return window_type(window_kind::WSelect_reference, {"lib", "main"}); }
  void ask(const library_groups& groups) {
    ask_for_libsdef(
        "Choose a definition", [this](const std::string& l, const std::string& d) { picks.emplace_back(l, d); }, groups,
        top, main, type());
  }
  // The chooser's widgets.
  struct chooser {
    std::string top, list;
    std::vector<std::string> libraries;  // the library buttons, top to bottom
  };
  // Call this only while a chooser is open. The library buttons are the pack slaves of the first
  // button's parent, and Tk lists slaves in packing order, so index 0 is the top library.
  chooser open_chooser() const {
    chooser c;
    c.top = Gui_test::newest_toplevel(top).value_or("");
    c.list = Gui_test::find_widget(c.top, "Listbox").value_or("");
    for (const auto& b :
         Tcltk::call_list("pack", "slaves", Tcltk::call("winfo", "parent", *Gui_test::find_widget(c.top, "Button"))))
      c.libraries.push_back(b);
    return c;
  }
  static std::vector<std::string> names(const chooser& c) { return Tcltk::call_list(c.list, "get", 0, "end"); }
  // The relief tells which library is shown: ridge for that one, raised for the others.
  static std::vector<std::string> reliefs(const chooser& c) {
    std::vector<std::string> out;
    for (const auto& b : c.libraries) out.push_back(Tcltk::call(b, "cget", "-relief"));
    return out;
  }
  // The clear comes first because selection set adds to the lines already selected.
  static void select(const chooser& c, int line) {
    Tcltk::call(c.list, "selection", "clear", 0, "end");
    Tcltk::call(c.list, "selection", "set", line);
  }
  static void press(const chooser& c, const std::string& text) {
    Tcltk::call(*Gui_test::find_widget(c.top, "Button", "-text", text), "invoke");
  }

  main_window_core main;
  std::vector<std::pair<std::string, std::string>> picks;
};

TEST_F(Chooser_test, NothingForNoGroup) {
  // An empty list of groups neither opens a window nor leaves an entry in the registry.
  ask({});
  EXPECT_FALSE(Gui_test::newest_toplevel(top));
  EXPECT_TRUE(main.windows.empty());
}

TEST_F(Chooser_test, LibrariesAndTheirDefinitions) {
  // The library with the empty name is labelled with the translation of "user" and is shown first.
  // The brackets in "io [x]" would be substituted if Tcl evaluated the label.
  ask({{"", {"filter", "gain"}}, {"dsp", {"fft"}}, {"io [x]", {"adc", "dac"}}});
  const chooser c = open_chooser();
  ASSERT_EQ(main.windows.size(), 1u);
  EXPECT_EQ(main.windows.front().second, c.top);
  EXPECT_EQ(Tcltk::call("wm", "title", c.top), Basic::banner());
  EXPECT_TRUE(Gui_test::find_widget(c.top, "Label", "-text", "Choose a definition"));
  ASSERT_EQ(c.libraries.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& b : c.libraries) texts.push_back(Tcltk::call(b, "cget", "-text"));
  EXPECT_EQ(texts, (std::vector<std::string>{I18n::transl("user"), "dsp", "io [x]"}));
  EXPECT_EQ(reliefs(c), (std::vector<std::string>{"ridge", "raised", "raised"}));
  EXPECT_EQ(names(c), (std::vector<std::string>{"filter", "gain"}));

  // Choosing a library moves the ridge and replaces the lines of the list; the former ones do not
  // stay.
  Tcltk::call(c.libraries[2], "invoke");
  EXPECT_EQ(reliefs(c), (std::vector<std::string>{"raised", "raised", "ridge"}));
  EXPECT_EQ(names(c), (std::vector<std::string>{"adc", "dac"}));
  Gui_test::screenshot(c.top, "library_chooser");
  Tcltk::call(c.libraries[1], "invoke");
  EXPECT_EQ(reliefs(c), (std::vector<std::string>{"raised", "ridge", "raised"}));
  EXPECT_EQ(names(c), (std::vector<std::string>{"fft"}));
}

TEST_F(Chooser_test, PicksGoToTheActionAndTheWindowStays) {
  ask({{"", {"filter", "gain"}}, {"dsp", {"fft", "fir"}}});
  const chooser c = open_chooser();
  Gui_test::wait_shown(c.top);
  press(c, "OK");  // nothing selected: nothing happens
  EXPECT_TRUE(picks.empty());
  select(c, 1);
  press(c, "OK");
  Tcltk::call(c.libraries[1], "invoke");
  select(c, 0);
  press(c, "OK");
  select(c, 1);
  Gui_test::press_key(c.list, "<Return>");
  // A double click on a line picks it.
  const std::string y = Tcltk::call(c.list, "bbox", 0);
  // bbox gives x, y, width and height, so two pixels below item 1 lies within the first line. A
  // second press at the same spot soon after the first is what Tk takes for a double click.
  const auto box = Tcltk::split(y);
  const std::int64_t py = Tcltk::to_int(box.at(1)) + 2;
  for (const char* e : {"<ButtonPress-1>", "<ButtonRelease-1>", "<ButtonPress-1>"})
    Tcltk::call("event", "generate", c.list, e, "-x", 5, "-y", py, "-when", "now");
  EXPECT_TRUE(Tcltk::exists(c.top));
  EXPECT_EQ(picks, (std::vector<std::pair<std::string, std::string>>{
                       {"", "gain"}, {"dsp", "fft"}, {"dsp", "fir"}, {"dsp", "fft"}}));
}

TEST_F(Chooser_test, AskingAgainRaisesTheOpenChooserAsItIs) {
  ask({{"", {"filter"}}});
  const chooser c = open_chooser();
  // The groups of this second request are not used: the chooser keeps its one library and its one
  // definition, filter.
  ask({{"", {"filter", "gain"}}, {"dsp", {"fft"}}});
  EXPECT_EQ(Gui_test::newest_toplevel(top), c.top);
  EXPECT_EQ(main.windows.size(), 1u);
  EXPECT_EQ(open_chooser().libraries.size(), 1u);
  EXPECT_EQ(names(c), std::vector<std::string>{"filter"});

  // Escape closes it and unregisters it; Quit too.
  Gui_test::press_key(c.list, "<Escape>");
  EXPECT_FALSE(Tcltk::exists(c.top));
  EXPECT_TRUE(main.windows.empty());
  // choose_libs_defs takes flat pairs and groups them itself. Although a dsp pair comes first, the
  // user library is on top, and fir and fft are listed as fft, fir.
  choose_libs_defs([this](const std::string& l, const std::string& d) { picks.emplace_back(l, d); },
                   {{"dsp", "fir"}, {"", "gain"}, {"dsp", "fft"}}, "Pick", top, main, type());
  const chooser d = open_chooser();
  EXPECT_EQ(Tcltk::call(d.libraries.at(0), "cget", "-text"), I18n::transl("user"));
  Tcltk::call(d.libraries.at(1), "invoke");
  EXPECT_EQ(names(d), (std::vector<std::string>{"fft", "fir"}));
  press(d, "Quit");
  EXPECT_FALSE(Tcltk::exists(d.top));
  EXPECT_TRUE(main.windows.empty());
  // Neither Escape nor Quit may hand anything to the action.
  EXPECT_TRUE(picks.empty());
}

}  // namespace
