// Menus from item lists, the tooltip and the icons.
#include <fstream>
#include <sys/stat.h>

#include "gui/common/bubble_ctk.hpp"
#include "gui/common/cor_menu.hpp"
#include "gui/common/icons.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;

// Builds menus, the tooltip and the icons in a live Tk interpreter and reads the resulting widgets
// back through Tk commands. The menu tests turn item() values into a list, pass it to
// Cor_menu::create and then query or invoke the entries by index. The tooltip tests share one
// window that outlives single calls, so the order of init, print and reset matters there. This
// string holds command substitution, a variable and a bind-style percent code; getting it back
// unchanged shows that text is handled as data and not evaluated as Tcl.
const std::string hostile = "[exec rm x] [set ::ran 1] $x %W";

Cor_menu::menu_item item(const std::string& label, bool enabled, std::function<void()> command,
                         std::optional<std::string> accelerator = std::nullopt) {
  // A menu item takes functions for its label and its state, so the fixed values are wrapped in
  // lambdas. They capture by copy, because the item outlives the arguments of this call.
  return {[label] { return label; }, [enabled] { return enabled; }, std::move(command), std::move(accelerator)};
}

class Menu_test : public Gui_fixture {};

TEST_F(Menu_test, EmptyListGivesAnEmptyMenu) {
  std::string m = Cor_menu::create(top, {});
  EXPECT_EQ(Tcltk::widget_class(m), "Menu");
  EXPECT_EQ(Tcltk::call(m, "index", "end"), "none");
  // A tearoff line would take index 0 and shift the entries that the other tests address by
  // number.
  EXPECT_EQ(Tcltk::call_int(m, "cget", "-tearoff"), 0);
}

TEST_F(Menu_test, EntriesInOrderWithStatesAndAccelerators) {
  std::vector<std::string> ran;
  // Counts how often the label function runs. It must still be 1 after the entries were invoked,
  // so the label is read once while the menu is built.
  int label_calls = 0;
  Cor_menu::menu_item counted{[&] {
                                ++label_calls;
                                return std::string("Counted");
                              },
                              [] { return true; }, [&] { ran.push_back("counted"); }, std::nullopt};
  // The separator takes up an index as well: Copy is 0, the separator 1, Paste 2 and the counted
  // item 3.
  std::string m = Cor_menu::create(
      top, {item("Copy", true, [&] { ran.push_back("copy"); }, "Ctrl-C"), Cor_menu::separator(),
            item("Paste", false, [&] { ran.push_back("paste"); }), counted});
  EXPECT_EQ(label_calls, 1);  // asked when built
  ASSERT_EQ(Tcltk::call_int(m, "index", "end"), 3);
  EXPECT_EQ(Tcltk::call(m, "type", 0), "command");
  EXPECT_EQ(Tcltk::call(m, "entrycget", 0, "-label"), "Copy");
  EXPECT_EQ(Tcltk::call(m, "entrycget", 0, "-accelerator"), "Ctrl-C");
  EXPECT_EQ(Tcltk::call(m, "type", 1), "separator");
  EXPECT_EQ(Tcltk::call(m, "entrycget", 2, "-state"), "disabled");
  EXPECT_EQ(Tcltk::call(m, "entrycget", 2, "-accelerator"), "");
  // Compared with "disabled" and not with "normal", since an enabled Tk entry may also be
  // "active".
  EXPECT_NE(Tcltk::call(m, "entrycget", 0, "-state"), "disabled");
  EXPECT_NE(Tcltk::call(m, "entrycget", 3, "-state"), "disabled");
  Tcltk::call(m, "invoke", 2);  // greyed: cannot be chosen
  Tcltk::call(m, "invoke", 0);
  Tcltk::call(m, "invoke", 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"copy", "counted"}));
  EXPECT_EQ(label_calls, 1);
}

TEST_F(Menu_test, LabelsAreShownAsGiven) {
  // If the label were substituted, $x would turn into EXPANDED and the set command would create
  // ::ran. Clearing ran first keeps a value left from elsewhere from being taken for such a run.
  Tcltk::set_var("x", "EXPANDED");
  Tcltk::unset_var("ran");
  std::string m = Cor_menu::create(top, {item(hostile, true, [] {})});
  EXPECT_EQ(Tcltk::call(m, "entrycget", 0, "-label"), hostile);
  // The entry is invoked too, because a label could also be evaluated when the entry runs and not
  // just when the menu is built.
  Tcltk::call(m, "invoke", 0);
  EXPECT_FALSE(Tcltk::get_var("ran"));
}

TEST_F(Menu_test, CommandsGoWithTheMenu) {
  // The count is taken relative to a base, as other callbacks may be registered already. Both
  // items add one, the disabled one included, and destroying the menu has to release both.
  std::size_t base = Tcltk::callback_count();
  std::string m = Cor_menu::create(top, {item("a", true, [] {}), item("b", false, [] {})});
  EXPECT_EQ(Tcltk::callback_count(), base + 2);
  Tcltk::destroy(m);
  EXPECT_EQ(Tcltk::callback_count(), base);
}

TEST_F(Menu_test, ScreenshotOfAPostedMenu) {
  std::string m = Cor_menu::create(top, {item("Create Reference", true, [] {}, "Ctrl-R"), Cor_menu::separator(),
                                         item("Delete", false, [] {}), item("Rename...", true, [] {})});
  Tcltk::call(m, "post", 200, 200);
  // Posting takes effect through window events, so they are handled before the menu is checked and
  // its pixels are read.
  Tcltk::update();
  ASSERT_TRUE(Tcltk::call_bool("winfo", "ismapped", m));
  std::string path = Gui_test::screenshot(m, "context_menu");
  // The disabled entry is written greyed, the others in the menu's colour:
  // the rows of the entries "Create Reference" and "Delete".
  const Gui_test::picture pic = Gui_test::picture_of(m);
  // Cuts out the full-width strip of one entry, from its own top to the top of the next: entry 2
  // spans yposition 2 to yposition 3. It therefore needs a following entry to supply the lower
  // edge.
  const auto row = [&](int entry) {
    const int y = static_cast<int>(Tcltk::call_int(m, "yposition", entry));
    return pic.part(0, y, pic.width, static_cast<int>(Tcltk::call_int(m, "yposition", entry + 1)) - y);
  };
  const std::uint32_t normal = Gui_test::rgb(Tcltk::call(m, "cget", "-foreground"));
  const std::uint32_t greyed = Gui_test::rgb(Tcltk::call(m, "cget", "-disabledforeground"));
  EXPECT_GT(row(0).count(normal), 0u);
  // The count of zero is the real proof of greying: the disabled label has no pixel in the normal
  // colour, while the next check shows that it was drawn at all.
  EXPECT_EQ(row(2).count(normal), 0u);
  EXPECT_GT(row(2).count(greyed), 0u);
  Tcltk::call(m, "unpost");
  struct stat sb;
  EXPECT_EQ(::stat(path.c_str(), &sb), 0);
}

// ---------------------------------------------------------------------------
// Tooltip

class Bubble_test : public Gui_fixture {
 protected:
  void TearDown() override {
    Gui_fixture::TearDown();  // the tooltip is a child of "." and goes too
  }
};

TEST_F(Bubble_test, OneWindowMovedAndHidden) {
  // A repeated init has to be accepted and must leave the tooltip hidden.
  Bubble_ctk::init();
  Bubble_ctk::init();
  std::string w = Bubble_ctk::window();
  EXPECT_EQ(Tcltk::call("wm", "state", w), "withdrawn");
  EXPECT_TRUE(Tcltk::call_bool("wm", "overrideredirect", w));
  // Counted once the tooltip exists, so that an equal count after the second print shows the
  // window was reused.
  std::size_t toplevels = Tcltk::children(".").size();

  Bubble_ctk::print(100, 50, "first");
  Tcltk::update();
  std::string message = *Gui_test::find_widget(w, "Message");
  EXPECT_EQ(Tcltk::call(message, "cget", "-text"), "first");
  EXPECT_EQ(Tcltk::call(message, "cget", "-background"), "yellow");
  EXPECT_EQ(Tcltk::call("wm", "state", w), "normal");
  // The window is placed 9 pixels right of and 8 below the given point: 100 + 9 = 109 and 50 + 8 =
  // 58. The second print gives 309 and 208 from 300 and 200 in the same way.
  EXPECT_EQ(Tcltk::call_int("winfo", "rootx", w), 109);
  EXPECT_EQ(Tcltk::call_int("winfo", "rooty", w), 58);

  Bubble_ctk::print(300, 200, hostile);
  Tcltk::update();
  EXPECT_EQ(Tcltk::children(".").size(), toplevels);  // the same window
  EXPECT_EQ(Tcltk::call(message, "cget", "-text"), hostile);
  EXPECT_EQ(Tcltk::call_int("winfo", "rootx", w), 309);
  EXPECT_EQ(Tcltk::call_int("winfo", "rooty", w), 208);

  Bubble_ctk::reset();
  EXPECT_EQ(Tcltk::call("wm", "state", w), "withdrawn");
  Bubble_ctk::reset();  // hidden already
  EXPECT_EQ(Tcltk::call("wm", "state", w), "withdrawn");
}

TEST_F(Bubble_test, ResetBeforeInitAndPrintWithoutInit) {
  Bubble_ctk::reset();
  // Hiding a tooltip that was not created yet must not create it as a side effect.
  EXPECT_FALSE(Tcltk::exists(Bubble_ctk::window()));
  // Printing creates the window when init was not called, so callers need no fixed order here.
  Bubble_ctk::print(0, 0, "t");
  EXPECT_EQ(Tcltk::call("wm", "state", Bubble_ctk::window()), "normal");
}

// ---------------------------------------------------------------------------
// Icons

class Icons_test : public Gui_fixture {};

TEST_F(Icons_test, TwoGifPicturesLoadedFromMemory) {
  struct Case {
    std::string_view gif;
    std::size_t size;
    const char* disc;  // colour of the disc
  };
  for (const Case& c : {Case{Icons::remove_icon(), 221, "red"}, Case{Icons::add_icon(), 229, "green"}}) {
    EXPECT_EQ(c.gif.size(), c.size);
    EXPECT_EQ(c.gif.substr(0, 6), "GIF89a");
    std::string img = Icons::photo(c.gif);
    EXPECT_EQ(Tcltk::call_int("image", "width", img), 16);
    EXPECT_EQ(Tcltk::call_int("image", "height", img), 16);
    EXPECT_TRUE(Tcltk::call_bool(img, "transparency", "get", 0, 0));    // corner
    EXPECT_FALSE(Tcltk::call_bool(img, "transparency", "get", 3, 5));   // disc
    // Tk returns a pixel as red, green and blue, so disc[0] is red and disc[1] green. Comparing
    // the two avoids tying the test to an exact shade.
    auto disc = Tcltk::call_list(img, "get", 3, 5);
    // This pixel lies on the horizontal bar, which is white in both icons.
    auto bar = Tcltk::call_list(img, "get", 4, 8);
    EXPECT_EQ(bar, (std::vector<std::string>{"255", "255", "255"}));
    if (std::string(c.disc) == "red")
      EXPECT_GT(Tcltk::to_int(disc[0]), Tcltk::to_int(disc[1]));
    else
      EXPECT_GT(Tcltk::to_int(disc[1]), Tcltk::to_int(disc[0]));
    Tcltk::call("image", "delete", img);
  }
  // The plus sign has a vertical bar, the minus sign none.
  std::string add = Icons::photo(Icons::add_icon()), remove = Icons::photo(Icons::remove_icon());
  // The pixel at 8, 4 lies above the horizontal bar, so it is white only where a vertical bar
  // crosses it.
  EXPECT_EQ(Tcltk::call_list(add, "get", 8, 4), (std::vector<std::string>{"255", "255", "255"}));
  EXPECT_NE(Tcltk::call_list(remove, "get", 8, 4), (std::vector<std::string>{"255", "255", "255"}));
  // Shown on two buttons, for a person to look at.
  std::string f = Tcltk::child(top, "icons");
  Tcltk::call("frame", f);
  Tcltk::call("button", Tcltk::child(f, "add"), "-image", add);
  Tcltk::call("button", Tcltk::child(f, "remove"), "-image", remove);
  Tcltk::call("pack", Tcltk::child(f, "add"), Tcltk::child(f, "remove"), "-side", "left");
  Tcltk::call("pack", f);
  Gui_test::screenshot(f, "icons");
  // The buttons go before the images, so no widget still shows a picture when it is deleted.
  Tcltk::destroy(f);
  Tcltk::call("image", "delete", add, remove);
}

}  // namespace
