// The question, text and option dialogs: the answers each way of closing
// gives, the values the updates receive, the spacing and code-phase
// dialogs built on them.
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Ihmcommon_ctk;
using Gui_test::Gui_fixture;

// A missing button is recorded as a failure under its label, and an empty path is returned. EXPECT
// is used because ASSERT needs a function that returns void.
std::string button(const std::string& dialog, const std::string& text) {
  auto b = Gui_test::find_widget(dialog, "Button", "-text", text);
  EXPECT_TRUE(b) << text;
  return b.value_or("");
}
// invoke runs the button's command without any mouse event, so it also works on a button that is
// not shown.
void press(const std::string& dialog, const std::string& text) { Tcltk::call(button(dialog, text), "invoke"); }

// The descendants of the window of a class, in Tk's order.
std::vector<std::string> all_of(const std::string& window, const std::string& cls) {
  // The walk is depth first with a stack of its own, and the window itself counts if its class
  // matches. The tests rely on this order when they pick a widget by index.
  std::vector<std::string> out, stack{window};
  while (!stack.empty()) {
    const std::string w = stack.back();
    stack.pop_back();
    if (Tcltk::widget_class(w) == cls) out.push_back(w);
    auto kids = Tcltk::children(w);
    // Children are pushed last to first, so the first is popped first. With children a and b,
    // where a holds a1, the visit goes a, a1, b.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Question

class Question_test : public Gui_fixture {};

TEST_F(Question_test, Answers) {
  const std::vector<std::string> labels = {"Save", "Discard", "Cancel"};
  // how names the row in failure messages, answer closes the dialog, and expected is the index of
  // the button reported.
  struct row {
    std::string how;
    std::function<void(const std::string& dialog, const std::vector<std::string>& buttons)> answer;
    int expected;
  };
  // Cancel, at index 2, is the default button. Closing the window also answers 2, while Return on
  // another focused button answers with that button's index, here 1.
  const std::vector<row> rows = {
      {"Return right away, on the default button",
       [](const std::string& d, const std::vector<std::string>& b) {
         // focus -lastfor tells which widget gets the focus when the dialog has it, so the check
         // does not depend on the dialog holding the focus at that moment.
         const std::string focus = Tcltk::call("focus", "-lastfor", d);
         EXPECT_EQ(focus, b.at(2));
         Gui_test::press_key(focus, "<Return>");
       },
       2},
      {"closed by the window manager", [](const std::string& d, const auto&) { Gui_test::wm_close(d); }, 2},
      {"first button clicked", [](const std::string&, const auto& b) { Tcltk::call(b.at(0), "invoke"); }, 0},
      {"Return on the second button",
       [](const std::string&, const auto& b) { Gui_test::press_key(b.at(1), "<Return>"); }, 1},
  };
  for (const row& r : rows) {
    // The answer is arranged first, because dialog_create returns only once the dialog has been
    // closed.
    Gui_test::when_dialog(".", [&](const std::string& d) {
      Gui_test::wait_shown(d);
      EXPECT_EQ(Tcltk::call("wm", "title", d), "Unsaved changes");
      EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-bitmap", "questhead"));
      // The line break, quotes and brackets have to reach the label unchanged, without Tcl
      // substituting anything.
      const auto message = Gui_test::find_widget(d, "Label", "-text", "Save the application\n\"a [b]\"?");
      ASSERT_TRUE(message);
      EXPECT_EQ(Tcltk::call(*message, "cget", "-justify"), "left");
      const auto buttons = all_of(d, "Button");
      ASSERT_EQ(buttons.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Tcltk::call(buttons[i], "cget", "-text"), labels[i]);
      EXPECT_EQ(Tcltk::call(buttons[2], "cget", "-relief"), "raised");
      r.answer(d, buttons);
    });
    EXPECT_EQ(dialog_create("Unsaved changes", "Save the application\n\"a [b]\"?", 2, labels), r.expected) << r.how;
  }
}

// ---------------------------------------------------------------------------
// Text

class Edit_test : public Gui_fixture {};

TEST_F(Edit_test, WithoutApplyWaitsForTheText) {
  struct row {
    std::string how;
    std::function<void(const std::string& dialog)> answer;
    // No value means that the dialog was closed without accepting the text.
    std::optional<std::string> expected;
  };
  // Tk ends the contents of a text widget with a newline, so "b = 2" comes back as "b = 2\n". An
  // insertion at end goes before that newline, which is why "\nc = 3" yields one new line and no
  // blank one.
  const std::vector<row> rows = {
      {"OK", [](const std::string& d) { press(d, "OK"); }, "a = 1\nb = 2\n"},
      {"edited, then OK",
       [](const std::string& d) {
         Tcltk::call(*Gui_test::find_widget(d, "Text"), "insert", "end", "\nc = 3");
         press(d, "OK");
       },
       "a = 1\nb = 2\nc = 3\n"},
      {"Apply does nothing, then Cancel",
       [](const std::string& d) {
         // The button is unpacked but still exists, so its command can be run. Without an action
         // it must neither close the dialog nor settle the answer.
         press(d, "Apply");
         EXPECT_TRUE(Tcltk::exists(d));
         press(d, "Cancel");
       },
       std::nullopt},
      {"Escape", [](const std::string& d) { Gui_test::press_key(*Gui_test::find_widget(d, "Text"), "<Escape>"); },
       std::nullopt},
      {"closed by the window manager", [](const std::string& d) { Gui_test::wm_close(d); }, std::nullopt},
  };
  for (const row& r : rows) {
    Gui_test::when_dialog(top, [&](const std::string& d) {
      EXPECT_EQ(Tcltk::call("wm", "title", d), Basic::banner());
      EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", "Durations:"));
      EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", "one per line"));
      const std::string text = *Gui_test::find_widget(d, "Text");
      EXPECT_EQ(Tcltk::call(text, "cget", "-background"), "white");
      // Apply exists but is not shown.
      EXPECT_EQ(Tcltk::call("winfo", "manager", button(d, "Apply")), "");
      r.answer(d);
    });
    // The empty action selects the waiting form, in which the text is the return value.
    EXPECT_EQ(edit({}, top, "a = 1\nb = 2", "one per line", "Durations:"), r.expected) << r.how;
  }
}

TEST_F(Edit_test, WithApplyReturnsAtOnceAndFeedsTheAction) {
  std::vector<std::string> applied;
  auto action = [&](const std::string& t) { applied.push_back(t); };
  // With an action the call returns while the dialog is still open, so no value comes back and the
  // text travels through the action. The dialog is then found as the newest window instead of
  // through when_dialog. The action refers to applied, which must live as long as the dialog can
  // call it.
  EXPECT_EQ(edit(action, top, "x", "", ""), std::nullopt);
  std::string d = *Gui_test::newest_toplevel(top);
  EXPECT_EQ(Tcltk::call("winfo", "manager", button(d, "Apply")), "pack");
  const std::string text = *Gui_test::find_widget(d, "Text");
  press(d, "Apply");
  Tcltk::call(text, "insert", "end", "y");
  press(d, "Apply");
  EXPECT_TRUE(Tcltk::exists(d));
  press(d, "OK");
  EXPECT_FALSE(Tcltk::exists(d));
  // OK passes the text on as well before closing, so "xy\n" arrives twice: once from the second
  // Apply and once from OK.
  EXPECT_EQ(applied, (std::vector<std::string>{"x\n", "xy\n", "xy\n"}));

  edit(action, top, "z", "", "");
  d = *Gui_test::newest_toplevel(top);
  press(d, "Cancel");
  EXPECT_FALSE(Tcltk::exists(d));
  // Cancel calls the action no more, so the count stays at the three entries from the first
  // dialog.
  EXPECT_EQ(applied.size(), 3u);
}

// ---------------------------------------------------------------------------
// Options

class Options_test : public Gui_fixture {
 protected:
  // Check "Verbose" (on), Check "Fast" (off: any text but "true"), a Radio
  // on "mid", a Radio whose initial value matches none of its labels, a
  // Field "Name" and a Field "Size" that takes the focus.
  std::vector<option> options() {
    // Each row gets its own callback that remembers its row number. A failing row throws before it
    // records anything, so it leaves no entry in updates.
    auto update = [this](int row) {
      return [this, row](const std::string& v) {
        if (fail_at == row) throw Failure("bad value");
        updates.emplace_back(row, v);
      };
    };
    return {
        {Check{}, {"Verbose"}, "true", update(0)},           {Check{}, {"Fast"}, "yes", update(1)},
        {Radio{}, {"low", "mid", "high"}, "mid", update(2)}, {Radio{}, {"a", "b"}, "none", update(3)},
        {Field{false}, {"Name"}, "n [1]", update(4)},        {Field{true}, {"Size"}, "10", update(5)},
    };
  }
  // options_box comes back once the dialog has been dealt with, so the answer is set up beforehand
  // and the tests can check the counters right after run.
  void run(const std::function<void(const std::string& dialog)>& answer) {
    Gui_test::when_dialog(top, [&](const std::string& d) {
      Gui_test::wait_shown(d);
      answer(d);
    });
    options_box(
        top, "Settings", "Choose:", options(),
        [this] {
          ++oks;
          open_at_end = !Gui_test::newest_toplevel(top).has_value();
        },
        [this] {
          ++cancels;
          open_at_end = !Gui_test::newest_toplevel(top).has_value();
        });
  }
  // -variable gives the name of the Tcl variable behind the widget, and its value is then read. An
  // unset variable shows as "?" in the comparison.
  static std::string var_of(const std::string& w) {
    return Tcltk::get_var(Tcltk::call(w, "cget", "-variable")).value_or("?");
  }

  // Pairs of row number and value, in the order in which the callbacks ran.
  std::vector<std::pair<int, std::string>> updates;
  // fail_at is the row whose update throws; -1 matches no row.
  int oks = 0, cancels = 0, fail_at = -1;
  bool open_at_end = false;  // true when the window was gone when on_ok or on_cancel ran
};

TEST_F(Options_test, RowsShowTheInitialValuesAndOkPassesTheFinalOnes) {
  run([&](const std::string& d) {
    EXPECT_EQ(Tcltk::call("wm", "title", d), "Settings");
    EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", "Choose:"));
    const std::string geometry = Tcltk::call("wm", "geometry", d);
    // Tk writes a geometry as width x height and then the position, so only the end is compared
    // and the size stays free.
    EXPECT_TRUE(geometry.ends_with("+500+500")) << geometry;
    const auto checks = all_of(d, "Checkbutton"), radios = all_of(d, "Radiobutton"), entries = all_of(d, "Entry");
    ASSERT_EQ(checks.size(), 2u);
    // The first group has three buttons and the second two, so radios[3] is the first button of
    // the second group.
    ASSERT_EQ(radios.size(), 5u);
    ASSERT_EQ(entries.size(), 2u);
    // Only the text "true" switches a box on: Verbose shows 1, while Fast, given "yes", shows 0.
    EXPECT_EQ(var_of(checks[0]), "1");
    EXPECT_EQ(var_of(checks[1]), "0");
    EXPECT_EQ(var_of(radios[0]), "mid");
    EXPECT_EQ(Tcltk::call(radios[1], "cget", "-value"), "mid");
    // No button of the second group is selected.
    EXPECT_EQ(var_of(radios[3]), "none");
    EXPECT_EQ(Tcltk::call(entries[0], "get"), "n [1]");
    EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), entries[1]);
    Gui_test::screenshot(d, "options_box");
    // Both boxes are flipped, "high" replaces "mid" and the name is extended. The second group and
    // Size are left alone, to show that untouched rows are passed on too.
    Tcltk::call(checks[0], "invoke");
    Tcltk::call(checks[1], "invoke");
    Tcltk::call(radios[2], "invoke");
    Tcltk::call(entries[0], "insert", "end", " $x");
    press(d, "OK");
  });
  // Values arrive in row order. The boxes hold 1 and 0 but pass on "true" and "false", and the
  // second group passes its initial "none" although no button carries that label.
  EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{
                         {0, "false"}, {1, "true"}, {2, "high"}, {3, "none"}, {4, "n [1] $x"}, {5, "10"}}));
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(open_at_end) << "on_ok runs once the window is gone";
}

TEST_F(Options_test, ReturnRunsOkAndEveryOtherWayCancels) {
  // Return is pressed in Name, not in Size which has the initial focus, so OK does not depend on
  // which field is active.
  run([](const std::string& d) { Gui_test::press_key(all_of(d, "Entry").at(0), "<Return>"); });
  EXPECT_EQ(updates.size(), 6u);
  EXPECT_EQ(oks, 1);

  const std::vector<std::function<void(const std::string&)>> cancelling = {
      [](const std::string& d) { press(d, "Cancel"); },
      [](const std::string& d) { Gui_test::press_key(all_of(d, "Entry").at(1), "<Escape>"); },
      [](const std::string& d) { Gui_test::wm_close(d); },
  };
  // The six entries of the OK run are removed, so that the check after the loop concerns the
  // cancelled dialogs alone.
  updates.clear();
  for (const auto& answer : cancelling) {
    // Without this reset, the true left by an earlier run would hide an on_cancel that never ran.
    open_at_end = false;
    run(answer);
    EXPECT_TRUE(open_at_end);
  }
  EXPECT_TRUE(updates.empty());
  EXPECT_EQ(oks, 1);
  // The counters add up over the whole test: one OK from the start and one cancel for each of the
  // three ways.
  EXPECT_EQ(cancels, 3);
}

// Return on the check box or radio button that has the focus (the one the
// user clicked, or any reached with Tab) is OK with the values shown: Tk's
// own Return on such a button would change it first.
TEST_F(Options_test, ReturnOnAFocusedButtonKeepsTheValuesShown) {
  struct row {
    std::string how;
    std::function<void(const std::vector<std::string>& checks, const std::vector<std::string>& radios)> answer;
    std::string fast, level;  // the values of rows 1 and 2 passed on
  };
  // In the first row Fast is switched on once, so a Return that toggled it again would pass
  // "false". In the second, "high" is chosen and Return pressed on "low", so a Return that
  // selected the focused button would pass "low".
  const std::vector<row> rows = {
      {"a box switched on",
       [](const auto& checks, const auto&) {
         Tcltk::call(checks[1], "invoke");
         Gui_test::press_key(checks[1], "<Return>");
       },
       "true", "mid"},
      {"another button of a group focused",
       [](const auto&, const auto& radios) {
         Tcltk::call(radios[2], "invoke");
         Gui_test::press_key(radios[0], "<Return>");
       },
       "false", "high"},
  };
  for (const row& r : rows) {
    updates.clear();
    run([&](const std::string& d) { r.answer(all_of(d, "Checkbutton"), all_of(d, "Radiobutton")); });
    ASSERT_EQ(updates.size(), 6u) << r.how;
    EXPECT_EQ(updates[1].second, r.fast) << r.how;
    EXPECT_EQ(updates[2].second, r.level) << r.how;
  }
  // Outside such a dialog a focused box still toggles with Return.
  const std::string box = Tcltk::child(top, "box");
  const std::string var = Tcltk::new_variable(top, "0");
  Tcltk::call("checkbutton", box, "-variable", var);
  Tcltk::call("pack", box);
  Gui_test::press_key(box, "<Return>");
  EXPECT_EQ(Tcltk::get_var(var), std::optional<std::string>("1"));
  Tcltk::destroy(box);
}

TEST_F(Options_test, FailingUpdateStopsOkWithTheWindowOpen) {
  // Row 2 throws after rows 0 and 1 have been passed on.
  fail_at = 2;
  std::string report;
  run([&](const std::string& d) {
    // The exception does not come out of invoke: it is reported on stderr, which is why that
    // output is captured. The dialog is still open afterwards and needs the Cancel to end the run.
    report = Gui_test::capture_stderr([&] { press(d, "OK"); });
    EXPECT_TRUE(Tcltk::exists(d));
    press(d, "Cancel");
  });
  EXPECT_NE(report.find("Uncaught exception: Failure(\"bad value\")"), std::string::npos) << report;
  // What was passed on before the failure is kept. Row 2 is missing because it threw, and rows 3
  // to 5 are never reached.
  EXPECT_EQ(updates, (std::vector<std::pair<int, std::string>>{{0, "true"}, {1, "false"}}));
  EXPECT_EQ(oks, 0);
  EXPECT_EQ(cancels, 1);
}

class Autopos_test : public Gui_fixture {};

TEST_F(Autopos_test, AnswersAndBadNumbers) {
  struct row {
    std::string how;
    std::function<void(const std::string& dialog)> answer;
    std::pair<std::int64_t, std::int64_t> expected;
  };
  // Replaces the text of the k-th entry, 0 for x and 1 for y. Without the delete, the new text
  // would land in front of what the entry already holds.
  auto type = [](const std::string& d, std::size_t k, const std::string& text) {
    const std::string e = all_of(d, "Entry").at(k);
    Tcltk::call(e, "delete", 0, "end");
    Tcltk::call(e, "insert", 0, text);
  };
  // A field that does not hold a number counts as 60, the default. Hexadecimal is accepted, so
  // 0x20 gives 32. Cancelling or closing gives 0 for both, whatever was typed.
  const std::vector<row> rows = {
      {"defaults", [](const std::string& d) { press(d, "OK"); }, {60, 60}},
      {"abc for x",
       [&](const std::string& d) {
         type(d, 0, "abc");
         press(d, "OK");
       },
       {60, 60}},
      {"integers",
       [&](const std::string& d) {
         type(d, 0, "100");
         type(d, 1, "0x20");
         Gui_test::press_key(all_of(d, "Entry").at(1), "<Return>");
       },
       {100, 32}},
      {"Cancel",
       [&](const std::string& d) {
         type(d, 0, "5");
         press(d, "Cancel");
       },
       {0, 0}},
      {"closed by the window manager", [](const std::string& d) { Gui_test::wm_close(d); }, {0, 0}},
  };
  for (const row& r : rows) {
    Gui_test::when_dialog(top, [&](const std::string& d) {
      Gui_test::wait_shown(d);
      EXPECT_EQ(Tcltk::call("wm", "title", d), "Space between vertices");
      EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", "Enter the space size between vertices"));
      EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", "x"));
      // The x field has the focus at the start, so a user can type at once.
      EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), all_of(d, "Entry").at(0));
      r.answer(d);
    });
    EXPECT_EQ(autopos_step_box(top), r.expected) << r.how;
  }
}

// ---------------------------------------------------------------------------
// Code phases

class Code_phases_test : public Gui_fixture {
 protected:
  using P = Types::code_generation_phase;
  // The changed callback of the main window is replaced by a counter, so that the tests can see
  // how often the application is marked modified.
  void SetUp() override {
    Gui_fixture::SetUp();
    main.changed = [this] { ++changes; };
  }
  // The phases of the object named (library, name).
  std::vector<P> read(const std::string& library, const std::string& name) const {
    EXPECT_EQ(library, "lib");
    EXPECT_EQ(name, "cpu");
    return stored;
  }
  // The whole list is replaced, so a caller that wants to keep a phase has to include it.
  void write(const std::string&, const std::string&, const std::vector<P>& l) {
    stored = l;
    ++writes;
  }
  void edit_phases(const std::function<void(const std::string&)>& answer) {
    Gui_test::when_dialog(top, [&](const std::string& d) {
      Gui_test::wait_shown(d);
      EXPECT_EQ(Tcltk::call("wm", "title", d), "Code Generation phases");
      EXPECT_TRUE(Gui_test::find_widget(
          d, "Label", "-text",
          "Choose code generation phases\nin which to generate code\n(in addition to the loop sequence):\n"));
      answer(d);
    });
    // The phases listed here become the check boxes, in this order. The two callbacks give the
    // dialog its access to the object, and here they lead to stored.
    code_phases_edit(
        top, main, std::string("lib"), std::string("cpu"), std::vector<P>{P::Init, P::Loop, P::End},
        [this](const std::string& a, const std::string& b) { return read(a, b); },
        [this](const std::string& a, const std::string& b, const std::vector<P>& l) { write(a, b, l); });
  }

  main_window_core main;
  // Only Loop is set at first, so the boxes start as init=0, loop=1, end=0.
  std::vector<P> stored{P::Loop};
  int changes = 0, writes = 0;
};

TEST_F(Code_phases_test, OkWithoutChangeStillMarksTheApplicationModified) {
  edit_phases([](const std::string& d) {
    const auto checks = all_of(d, "Checkbutton");
    ASSERT_EQ(checks.size(), 3u);
    std::vector<std::string> shown;
    for (const auto& c : checks)
      shown.push_back(Tcltk::call(c, "cget", "-text") + "=" +
                      Tcltk::get_var(Tcltk::call(c, "cget", "-variable")).value_or("?"));
    EXPECT_EQ(shown, (std::vector<std::string>{"init=0", "loop=1", "end=0"}));
    press(d, "OK");
  });
  // One write and one change are counted per phase, whether or not its box was touched: three
  // boxes, three of each. Loop is written again without appearing twice.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(stored, std::vector<P>{P::Loop});
}

TEST_F(Code_phases_test, ChecksWrittenPhaseAfterPhaseAndCancelChangesNothing) {
  edit_phases([](const std::string& d) {
    const auto checks = all_of(d, "Checkbutton");
    Tcltk::call(checks.at(0), "invoke");  // init on
    Tcltk::call(checks.at(1), "invoke");  // loop off
    press(d, "OK");
  });
  // Each write has to build on the one before. Starting from Loop, init adds Init, loop then
  // removes Loop, and end has nothing to remove, so Init is left. Had the last step started from
  // the original list, Loop would have come back.
  EXPECT_EQ(stored, std::vector<P>{P::Init});
  EXPECT_EQ(changes, 3);

  // The box for end is switched on and then cancelled. The list and both counters must stay as the
  // first dialog left them.
  edit_phases([](const std::string& d) {
    Tcltk::call(all_of(d, "Checkbutton").at(2), "invoke");
    press(d, "Cancel");
  });
  EXPECT_EQ(stored, std::vector<P>{P::Init});
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(writes, 3);
}

}  // namespace
