// Centring a popup, the directory chooser and the list-editing dialog.
#include "gui/common/ctkutils.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;
using list = std::vector<std::string>;

class Ctkutils_test : public Gui_fixture {};

TEST_F(Ctkutils_test, CenterPopupOverWindow) {
  struct Case {
    int pw, ph;
  };
  // The odd sizes make the halving leave a remainder when the window's own side is even, which
  // exercises the rounding.
  for (const Case& c : {Case{100, 50}, Case{301, 401}}) {
    std::string popup = Tcltk::new_child(top, "popup");
    Tcltk::call("toplevel", popup, "-width", c.pw, "-height", c.ph);
    // Tk reports a new toplevel as 1 by 1 until its geometry is processed, so the popup gets its
    // size before it is centred.
    Tcltk::update();
    Ctkutils::center_popup_relatively_to_win(popup, top);
    // The move takes effect through events; without this update the positions read below could be
    // the old ones.
    Tcltk::update();
    auto info = [](const char* what, const std::string& w) { return Tcltk::call_int("winfo", what, w); };
    // Whole-number halves rounding toward zero: a larger popup goes up and left.
    std::int64_t x = info("rootx", top) + (info("width", top) - c.pw) / 2;
    // For example, a window 300 high under a popup 401 high gives (300 - 401) / 2 = -50, not -51,
    // since integer division drops the fraction.
    std::int64_t y = info("rooty", top) + (info("height", top) - c.ph) / 2;
    EXPECT_EQ(info("rootx", popup), x) << c.pw;
    EXPECT_EQ(info("rooty", popup), y) << c.ph;
    EXPECT_EQ(info("width", popup), c.pw);  // the size is kept
    Tcltk::destroy(popup);
  }
}

// Presses the button of the newest dialog under `parent` whose text is
// `text`, after `before` ran on the dialog.
void answer(const std::string& parent, const std::string& text,
            std::function<void(const std::string&)> before = [](const std::string&) {}) {
  // This must be called before the dialog opens, because the chooser returns only after a button
  // was pressed. The first function looks for the dialog, the second acts on it.
  Gui_test::when_found(
      [parent, text]() -> std::optional<std::string> {
        // The children of `parent` include ordinary widgets. A match must be a toplevel, be
        // visible on screen and hold the wanted button, so a dialog still being built is passed
        // over.
        for (const auto& w : Tcltk::children(parent))
          if (Tcltk::toplevel_of(w) == w && Tcltk::call_bool("winfo", "viewable", w) &&
              Gui_test::find_widget(w, "Button", "-text", text))
            return w;
        return std::nullopt;
      },
      [text, before](const std::string& dialog) {
        before(dialog);
        // The button is known to exist, since the search matched on it. `before` has to come
        // first, as pressing the button ends the dialog.
        Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", text), "invoke");
      });
}

TEST_F(Ctkutils_test, ChooseDirectory) {
  const std::string parent = Test_support::scratch_dir("choose_directory");
  // The space and the brackets have meaning in Tcl, so the path comes back whole only if it is
  // passed as one quoted word.
  const std::string dir = parent + "/chosen dir [x]";
  ::mkdir(dir.c_str(), 0755);
  // The title is read while the dialog is open, because its window can no longer be asked after
  // the call returns.
  std::string title;
  answer(top, "Cancel", [&](const std::string& d) { title = Tcltk::call("wm", "title", d); });
  EXPECT_EQ(Ctkutils::chooseDirectory(top, std::nullopt, std::nullopt, parent), std::nullopt);
  EXPECT_EQ(title, "Choose Directory");

  // OK on the directory the chooser opened in.
  answer(top, "OK", [&](const std::string& d) { title = Tcltk::call("wm", "title", d); });
  EXPECT_EQ(Ctkutils::chooseDirectory(top, "Library directory", true, dir), dir);
  EXPECT_EQ(title, "Library directory");
}

// The dialog call blocks until it is ended, so each test hands over a script that works the
// buttons from inside and then checks the returned list.
class List_dialog_test : public Gui_fixture {
 protected:
  // Runs the dialog on the items; `script` acts on its list box and then
  // presses a button (or closes the window) to end it.
  std::optional<list> run(const list& items, std::function<void(const std::string& dialog, const std::string& lb)> script,
                          std::function<std::optional<std::string>()> new_item = [] { return std::nullopt; }) {
    // Registered before the dialog is created, for the call below does not return until the script
    // has ended it. This is also why scripts may capture a test's local variables by reference.
    Gui_test::when_toplevel(top, [script](const std::string& d) {
      script(d, *Gui_test::find_widget(d, "Listbox"));
    });
    return Ctkutils::list_dialog_create(top, "Libraries", items, new_item);
  }
  static void press(const std::string& dialog, const std::string& text) {
    Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", text), "invoke");
  }
  static void select(const std::string& lb, int i) {
    // "selection set" adds to what is selected already, so the old selection is cleared to leave
    // exactly one entry.
    Tcltk::call(lb, "selection", "clear", 0, "end");
    Tcltk::call(lb, "selection", "set", i);
  }
  // The indices come back as strings, which is why the tests compare with "1" rather than 1.
  static std::vector<std::string> selection(const std::string& lb) { return Tcltk::call_list(lb, "curselection"); }
};

TEST_F(List_dialog_test, OkGivesTheListAndCancelOrClosingNone) {
  std::string title;
  EXPECT_EQ(run({"a", "b"},
                [&](const std::string& d, const std::string&) {
                  title = Tcltk::call("wm", "title", d);
                  press(d, "OK");
                }),
            (list{"a", "b"}));
  EXPECT_EQ(title, "Libraries");
  EXPECT_EQ(run({}, [](const std::string& d, const std::string&) { press(d, "OK"); }), list{});  // not none
  EXPECT_EQ(run({"a"}, [](const std::string& d, const std::string&) { press(d, "Cancel"); }), std::nullopt);
  // Closing the window counts as Cancel: the result is none, not the unchanged list.
  EXPECT_EQ(run({"a"}, [](const std::string& d, const std::string&) { Gui_test::wm_close(d); }), std::nullopt);
}

TEST_F(List_dialog_test, MovesStayInsideTheList) {
  std::vector<std::string> sel_after;
  auto result = run({"a", "b", "c"}, [&](const std::string& d, const std::string& lb) {
    select(lb, 0);
    press(d, "Move Up");  // first entry: nothing
    select(lb, 2);
    press(d, "Move Down");  // last entry: nothing
    // Nothing is selected anew here, so this also relies on the refused Move Down leaving entry 2
    // selected. The list goes from a, b, c to a, c, b.
    press(d, "Move Up");    // c goes above b
    sel_after = selection(lb);
    select(lb, 0);
    press(d, "Move Down");  // a goes below c
    press(d, "OK");
  });
  EXPECT_EQ(result, (list{"c", "a", "b"}));
  // The selection follows the moved entry, c going from index 2 to 1, so that repeated presses
  // keep moving the same one.
  EXPECT_EQ(sel_after, list{"1"});
}

TEST_F(List_dialog_test, RemoveSelectsTheNextOrTheLast) {
  std::vector<std::string> after_middle, after_last;
  auto result = run({"a", "b", "c", "d"}, [&](const std::string& d, const std::string& lb) {
    // Removing b from a, b, c, d leaves a, c, d with c selected at index 1. Removing d at index 2
    // then leaves a, c, and the selection falls back to index 1.
    select(lb, 1);
    press(d, "Remove");
    after_middle = selection(lb);  // the entry now at index 1
    select(lb, 2);
    press(d, "Remove");
    after_last = selection(lb);  // the new last entry
    press(d, "OK");
  });
  EXPECT_EQ(result, (list{"a", "c"}));
  EXPECT_EQ(after_middle, list{"1"});
  EXPECT_EQ(after_last, list{"1"});

  EXPECT_EQ(run({"only"},
                [](const std::string& d, const std::string& lb) {
                  select(lb, 0);
                  press(d, "Remove");
                  // With no entry left there is nothing to select, and OK still gives an empty
                  // list.
                  EXPECT_TRUE(selection(lb).empty());
                  press(d, "OK");
                }),
            list{});
}

TEST_F(List_dialog_test, AddAppendsWhatTheChooserGives) {
  // The first press of Add gets no answer, the second a path whose space and brackets must survive
  // the list box unchanged.
  std::vector<std::optional<std::string>> answers{std::nullopt, std::string("/usr/lib/corvane [libs]")};
  std::size_t asked = 0;
  std::vector<std::string> sel;
  auto result = run(
      {"x"},
      [&](const std::string& d, const std::string& lb) {
        press(d, "Add");  // cancelled chooser: nothing added
        press(d, "Add");
        sel = selection(lb);
        press(d, "OK");
      },
      [&] { return answers[asked++]; });
  // Both presses asked the chooser, the one that added nothing included. A third would read past
  // the end of `answers`.
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(result, (list{"x", "/usr/lib/corvane [libs]"}));
  EXPECT_EQ(sel, list{"1"});
}

TEST_F(List_dialog_test, NoGrabAndButtonsInPlace) {
  std::string grab;
  std::vector<std::string> bottom_order;
  run({"a"}, [&](const std::string& d, const std::string&) {
    // Positions are meaningful only after the layout has been processed.
    Tcltk::update();
    // Read while the dialog is still open; after Cancel the answer would say nothing about it.
    grab = Tcltk::call("grab", "current");
    auto x = [&](const char* text) {
      return Tcltk::call_int("winfo", "rootx", *Gui_test::find_widget(d, "Button", "-text", text));
    };
    auto y = [&](const char* text) {
      return Tcltk::call_int("winfo", "rooty", *Gui_test::find_widget(d, "Button", "-text", text));
    };
    // OK and Cancel are compared by x, side by side; the others by y, giving Move Up, Move Down,
    // Add, Remove from top to bottom.
    EXPECT_LT(x("OK"), x("Cancel"));
    EXPECT_LT(y("Add"), y("Remove"));
    EXPECT_LT(y("Move Up"), y("Move Down"));
    EXPECT_LT(y("Move Down"), y("Add"));
    press(d, "Cancel");
  });
  EXPECT_EQ(grab, "");
}

}  // namespace
