// The entry dialogs: what reaches the action, reserved words, failures of
// the action, the registry, the period entry.
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Ihmcommon_ctk;
using Gui_test::Gui_fixture;

// Drives the modal entry dialogs from the inside. Each ask call blocks until its dialog closes, so
// a test first hands Gui_test::when_dialog a callback that types and presses, then asks, and
// checks the results once the call has returned. The callback works through entry_dialog, which
// maps the packed widgets to labels, entries and buttons. Error boxes block in the same way, so
// answer_box is armed before the press that raises them. The fixture's main records open windows
// and logged messages, and the second fixture adds a period beside the text.
const std::string help = "<xml><b>name</b> := <i>expression</i>\n. letters, digits and _</xml>";

// The widgets of an open entry dialog, found as a user sees them.
struct entry_dialog {
  std::string top;
  std::vector<std::string> labels, entries;  // in the dialog's order
  std::string ok, cancel;

  explicit entry_dialog(const std::string& t) : top(t) {
    // The snapshot is taken once, so the window has to be built and shown before its slaves are
    // read.
    Gui_test::wait_shown(top);
    for (const auto& w : Tcltk::call_list("pack", "slaves", top)) {
      const std::string cls = Tcltk::widget_class(w);
      if (cls == "Label") labels.push_back(Tcltk::call(w, "cget", "-text"));
      if (cls == "Entry") entries.push_back(w);
    }
    // A button that is not found leaves an empty path here, and the constructor itself does not
    // fail.
    ok = Gui_test::find_widget(top, "Button", "-text", "OK").value_or("");
    cancel = Gui_test::find_widget(top, "Button", "-text", "Cancel").value_or("");
  }
  // Entry 0 is the text and entry 1, in the dialogs that have one, the period; at() throws when
  // the dialog has no such entry.
  std::string text(std::size_t k = 0) const { return Tcltk::call(entries.at(k), "get"); }
  void type(const std::string& text, std::size_t k = 0) const {
    // The old content goes first, so typing replaces the initial text instead of adding to it.
    Tcltk::call(entries.at(k), "delete", 0, "end");
    Tcltk::call(entries.at(k), "insert", 0, text);
  }
  // A key pressed in the entry.
  void key(const std::string& event) const { Gui_test::press_key(entries.at(0), event); }
  void press_ok() const { Tcltk::call(ok, "invoke"); }
  void press_cancel() const { Tcltk::call(cancel, "invoke"); }
};

// The text of a message box, read and closed with its OK button.
struct box_seen {
  std::string title, text;
};
// Must be called before the action that opens the box. The callback runs later and writes through
// the reference, so seen has to live until the box is closed; meanwhile is copied and runs while
// the box is still open.
void answer_box(const std::string& parent, box_seen& seen, const std::function<void()>& meanwhile = {}) {
  Gui_test::when_dialog(parent, [&seen, meanwhile](const std::string& box) {
    seen.title = Tcltk::call("wm", "title", box);
    // A Tk text widget ends with a newline of its own, which "end - 1 chars" leaves out.
    seen.text = Tcltk::call(*Gui_test::find_widget(box, "Text"), "get", "1.0", "end - 1 chars");
    if (meanwhile) meanwhile();
    Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", "OK"), "invoke");
  });
}

class Entry_dialog_test : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    main.frame = Tcltk::child(top, "main");
    Tcltk::call("frame", main.frame);
    main.message_text = Tcltk::child(main.frame, "messages");
    Tcltk::call("text", main.message_text);
    // The dialogs' owner is a different frame from main.frame, so the parent given to answer_box
    // tells whether a box belongs to the main window or to a dialog.
    parent = Tcltk::child(top, "owner");
    Tcltk::call("frame", parent);
  }

  // ask_for with the action that records its texts.
  void ask(const std::string& initial, const window_type& type = name_type()) {
    ask_for(
        initial, help, "New name", [this](const std::string& t) { accepted.push_back(t); }, parent, main, type);
  }
  static window_type name_type() { return window_type(window_kind::WAsk_port_add, {"lib", "f"}); }
  // Counts the toplevels directly under the owner, which shows whether a second dialog was really
  // created, independently of the registry.
  std::size_t dialogs() const {
    std::size_t n = 0;
    for (const auto& c : Tcltk::children(parent)) n += Tcltk::widget_class(c) == "Toplevel" ? 1 : 0;
    return n;
  }

  main_window_core main;
  std::string parent;
  std::vector<std::string> accepted;
};

TEST_F(Entry_dialog_test, AcceptedTextReachesTheActionAndTheDialogCloses) {
  std::string dialog;
  Gui_test::when_dialog(parent, [&](const std::string& d) {
    // The path is copied out because the window is checked again after ask has returned, when it
    // must be gone.
    dialog = d;
    const entry_dialog e(d);
    EXPECT_EQ(Tcltk::call("wm", "title", d), "New name");
    EXPECT_EQ(e.labels, std::vector<std::string>{"New name"});
    EXPECT_EQ(e.text(), "old");
    EXPECT_EQ(Tcltk::call(e.entries.at(0), "cget", "-background"), "white");
    // With -lastfor, Tk names the widget that gets the focus when the toplevel does, so the check
    // does not depend on which window is active now.
    EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), e.entries.at(0));
    // Title, entry, help panel, buttons, from top to bottom.
    const auto slaves = Tcltk::call_list("pack", "slaves", d);
    // Guards the index into slaves below; a failed ASSERT leaves only this callback, not the test.
    ASSERT_EQ(slaves.size(), 4u);
    EXPECT_TRUE(Gui_test::find_widget(slaves[2], "Label", "-text", I18n::transl("syntax help")));
    ASSERT_EQ(main.windows.size(), 1u);
    EXPECT_EQ(main.windows.front(), std::make_pair(name_type(), d));
    // Brackets and the dollar sign would be substituted if the text were ever evaluated as Tcl, so
    // getting the same characters back shows that it travels as plain data.
    e.type("x_def := [exec rm -rf /] $y");
    e.key("<Return>");
  });
  ask("old");
  EXPECT_EQ(accepted, std::vector<std::string>{"x_def := [exec rm -rf /] $y"});
  EXPECT_FALSE(Tcltk::exists(dialog));
  EXPECT_TRUE(main.windows.empty());
}

TEST_F(Entry_dialog_test, EmptyTextIsIgnoredAndEscapeCancels) {
  Gui_test::when_dialog(parent, [&](const std::string& d) {
    const entry_dialog e(d);
    e.type("");
    e.key("<Return>");
    e.press_ok();
    // Neither Return nor OK closes the dialog on an empty text, and the action is not called.
    EXPECT_TRUE(Tcltk::exists(d));
    // Escape is pressed with a text that would be accepted, so the empty list below is due to the
    // cancelling, not to the text.
    e.type("abc");
    e.key("<Escape>");
  });
  ask("x");
  EXPECT_TRUE(accepted.empty());
  EXPECT_TRUE(main.windows.empty());
  Gui_test::when_dialog(parent, [&](const std::string& d) { entry_dialog(d).press_cancel(); });
  ask("x");
  EXPECT_TRUE(accepted.empty());
}

TEST_F(Entry_dialog_test, ReservedWordsAreReportedBeforeTheDialogCloses) {
  // (text, the reserved word reported, or "" when accepted)
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"def x", "def"}, {"define", ""}, {"x_def", ""}, {"mydef", ""}, {"ports\nmain", "main"}, {"Main", ""},
  };
  // A word counts only when whole and in the same case: "x_def" and "Main" pass, while
  // "ports\nmain" is refused for the word on its second line.
  for (const auto& [text, word] : rows) {
    accepted.clear();
    // The log is compared as a whole at the end of a round, so the messages of earlier rows have
    // to go.
    Tcltk::call(main.message_text, "delete", "1.0", "end");
    box_seen seen;
    bool open_under_box = false;
    std::string dialog;
    // Structured bindings cannot be captured by reference in C++17, hence the copies under the
    // same names.
    Gui_test::when_dialog(parent, [&, text = text, word = word](const std::string& d) {
      dialog = d;
      const entry_dialog e(d);
      e.type(text);
      // The box is expected on the main window, and the closure looks at the dialog before OK is
      // pressed in the box.
      if (!word.empty()) answer_box(main.frame, seen, [&] { open_under_box = Tcltk::exists(d); });
      e.press_ok();
    });
    ask("");
    // A refused text closes the dialog too; only the action is skipped.
    EXPECT_FALSE(Tcltk::exists(dialog)) << text;
    EXPECT_TRUE(main.windows.empty());
    if (word.empty()) {
      EXPECT_EQ(accepted, std::vector<std::string>{text});
      continue;
    }
    EXPECT_TRUE(accepted.empty()) << text;
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.text, word + " is a reserved word");
    EXPECT_TRUE(open_under_box) << text;
    // The newline expected here belongs to the logged message, since the widget's own is already
    // cut off.
    EXPECT_EQ(Tcltk::call(main.message_text, "get", "1.0", "end - 1 chars"), word + " is a reserved word\n");
  }
}

TEST_F(Entry_dialog_test, FailingActionKeepsTheDialogOpen) {
  int calls = 0;
  auto action = [&](const std::string& t) {
    ++calls;
    // A Failure is shown in a box and leaves the dialog open with its text for another try.
    if (t == "taken") throw Failure("The name \"taken\" is already used");
    if (t == "misuse") throw Invalid_argument("misuse");
    accepted.push_back(t);
  };
  box_seen seen;
  std::string stderr_text;
  Gui_test::when_dialog(parent, [&](const std::string& d) {
    const entry_dialog e(d);
    e.type("taken");
    answer_box(d, seen);  // the box is the dialog's
    e.press_ok();
    EXPECT_TRUE(Tcltk::exists(d));
    EXPECT_EQ(e.text(), "taken");
    // Another failure is the event loop's.
    e.type("misuse");
    // An exception of another type gets no box: it reaches standard error as uncaught, and the
    // dialog stays usable.
    stderr_text = Gui_test::capture_stderr([&] { e.press_ok(); });
    EXPECT_TRUE(Tcltk::exists(d));
    e.type("free");
    e.press_ok();
  });
  ask_for("", help, "Name", action, parent, main, name_type());
  // One call for each press: "taken", "misuse" and "free".
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(seen.title, "Error");
  EXPECT_EQ(seen.text, "The name \"taken\" is already used");
  EXPECT_NE(stderr_text.find("Uncaught exception: Invalid_argument(\"misuse\")"), std::string::npos) << stderr_text;
  EXPECT_EQ(accepted, std::vector<std::string>{"free"});
  // The error box went to the dialog, not to the main window.
  EXPECT_EQ(Tcltk::call(main.message_text, "get", "1.0", "end - 1 chars"), "");
}

// The registry finds an open dialog by its window type, and ask uses the same type each time. The
// second request is therefore nested in the first one's callback.
TEST_F(Entry_dialog_test, AskingAgainRaisesTheOpenDialog) {
  bool second_returned = false;
  std::string first;
  Gui_test::when_dialog(parent, [&](const std::string& d) {
    first = d;
    // The same type again, while the first waits: it returns at once.
    ask("second");
    second_returned = true;
    EXPECT_EQ(dialogs(), 1u);
    EXPECT_EQ(main.windows.size(), 1u);
    // The initial text of the second request is dropped, and what the open dialog holds is kept.
    EXPECT_EQ(entry_dialog(d).text(), "first");
    entry_dialog(d).press_cancel();
  });
  ask("first");
  // Without this, a callback that never got past the nested call would leave its checks unnoticed.
  EXPECT_TRUE(second_returned);
  EXPECT_TRUE(main.windows.empty());

  // Closed by the window manager: unregistered, and the next request opens
  // a new dialog.
  Gui_test::when_dialog(parent, [&](const std::string& d) { Gui_test::wm_close(d); });
  ask("first");
  EXPECT_TRUE(main.windows.empty());
  EXPECT_EQ(dialogs(), 0u);
  std::string again;
  Gui_test::when_dialog(parent, [&](const std::string& d) {
    again = d;
    EXPECT_EQ(entry_dialog(d).text(), "third");
    entry_dialog(d).press_cancel();
  });
  ask("third");
  // Proves that the last callback ran, so a new dialog did open after the close.
  EXPECT_FALSE(again.empty());
  EXPECT_TRUE(accepted.empty());
}

TEST_F(Entry_dialog_test, HelpOpenedForTheScreenshot) {
  Gui_test::when_dialog(parent, [&](const std::string& d) {
    const auto link = Gui_test::find_widget(d, "Label", "-text", I18n::transl("syntax help"));
    ASSERT_TRUE(link);
    Gui_test::wait_shown(*link);
    // With "-when now" the click is handled before the call returns, so the screenshot already
    // shows the opened panel.
    Tcltk::call("event", "generate", *link, "<ButtonPress-1>", "-when", "now");
    Gui_test::screenshot(d, "entry_dialog_help");
    // The same link changes its text once the help is open.
    EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", I18n::transl("hide help")));
    entry_dialog(d).press_cancel();
  });
  ask("filter");
}

// ---------------------------------------------------------------------------
// With a period

class Period_dialog_test : public Entry_dialog_test {
 protected:
  // The text always starts empty and only the period is preset. The recording action throws a
  // Failure for "fail", which lets a test compare this dialog's handling with that of ask_for.
  void ask_period(const std::string& initial_period) {
    ask_for_ref_period(
        "", initial_period, help, "Reference",
        [this](const std::string& t, std::int64_t p) {
          if (t == "fail") throw Failure("refused");
          calls.emplace_back(t, p);
        },
        parent, main, window_type(window_kind::WAsk_period, {"r"}));
  }
  std::vector<std::pair<std::string, std::int64_t>> calls;
};

TEST_F(Period_dialog_test, PeriodRowsAndAcceptedPeriods) {
  const std::string explanation =
      "'This field must be an integer and has to be filled only if you are \n dealing with a Multi-periodic "
      "application'";
  // An empty period stands for 0, and prefixed and negative integers are read as well: "0x10"
  // arrives as 16.
  const std::vector<std::pair<std::string, std::int64_t>> rows = {{"", 0}, {"12", 12}, {"0x10", 16}, {"-3", -3}};
  for (const auto& [period, value] : rows) {
    calls.clear();
    Gui_test::when_dialog(parent, [&, period = period](const std::string& d) {
      const entry_dialog e(d);
      // Here the window title is the application's banner, and the title passed in appears only as
      // the first label.
      EXPECT_EQ(Tcltk::call("wm", "title", d), Basic::banner());
      EXPECT_EQ(e.labels, (std::vector<std::string>{"Reference", "Period:", explanation}));
      ASSERT_EQ(e.entries.size(), 2u);
      EXPECT_EQ(e.text(1), period);
      EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), e.entries.at(0));
      e.type("r1");
      e.key("<Return>");
    });
    // The period is never typed in this test, so the value received is the preset text converted
    // on acceptance.
    ask_period(period);
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::int64_t>>{{"r1", value}})) << period;
    EXPECT_TRUE(main.windows.empty());
  }
}

TEST_F(Period_dialog_test, BadPeriodsAndFailuresAreLeftToTheEventLoop) {
  std::vector<std::string> reports;
  Gui_test::when_dialog(parent, [&](const std::string& d) {
    const entry_dialog e(d);
    e.type("r1");
    // The period must be an integer from its first character to its last, so even the leading
    // blank of " 1" is refused.
    for (const char* bad : {"abc", " 1", "1.5"}) {
      e.type(bad, 1);
      reports.push_back(Gui_test::capture_stderr([&] { e.press_ok(); }));
      EXPECT_TRUE(Tcltk::exists(d)) << bad;
    }
    e.type("fail");
    e.type("2", 1);
    // Unlike in ask_for, a Failure of the action opens no box here and goes to standard error like
    // a bad period.
    reports.push_back(Gui_test::capture_stderr([&] { e.press_ok(); }));
    EXPECT_TRUE(Tcltk::exists(d));
    // An empty text does nothing, with a good period.
    e.type("");
    e.press_ok();
    EXPECT_TRUE(Tcltk::exists(d));
    // A reserved word: reported, and the dialog closes.
    e.type("main");
    box_seen seen;
    // Reserved words are still reported in a box on the main window, as in the dialog without a
    // period.
    answer_box(main.frame, seen);
    e.press_ok();
    EXPECT_EQ(seen.text, "main is a reserved word");
  });
  ask_period("");
  // Three bad periods and one failing action make four reports; the count is asserted because the
  // lines below index into them.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_NE(reports[0].find("Uncaught exception: Failure(\"The period is not an integer: abc\")"), std::string::npos)
      << reports[0];
  for (const auto& r : reports) EXPECT_NE(r.find("Uncaught exception"), std::string::npos) << r;
  EXPECT_NE(reports[3].find("refused"), std::string::npos);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(main.windows.empty());
}

}  // namespace
