// The prompt dialogs: the text dialog in its one-line, multi-line and Apply
// forms, the text and choices dialog with its help holder, the choice and
// confirmation dialogs. Each is answered from the event loop by buttons,
// keys and the window manager's close, and leaves no callback behind.
#include "gui/common/prompt.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "files/error.hpp"
#include "gui/common/err_printer.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Prompt;

// The enclosing <xml> makes this a help panel that can be opened; the help holder test shows that
// a text without it never counts as open.
const std::string markup_help =
    "<xml><b>name</b> = <i>letters and digits</i>\n"
    ". a name starts with a letter: <m>x1</m>, <m>total</m></xml>";

// A refusal of the text, as a checked edit raises it.
Error::Corvane_error refusal(const std::string& text) {
  // The refused text goes into the message, so two refusals print differently and a test can see
  // which report stands in the error line.
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_def_name{text, Error::def_name("lib/f")});
  return Error::Corvane_error({Error::error_report{ctx, {{std::nullopt, "\"" + text + "\" is not a name"}}}});
}
// Runs the reports through the string printer, so tests expect what that printer writes and need
// no wording of their own.
std::string printed(const Error::Corvane_error& e) {
  std::string s;
  Err_printer::string_err_printer p(s);
  Error::print_all(p, e.reports());
  return s;
}

// Beside its helpers, the fixture checks around each test that the dialogs gave back their
// callbacks: held() is read after the set-up and again after the tear-down, and the two must
// agree.
class Prompt_test : public Gui_test::Gui_fixture {
 protected:
  // The base class goes first, so callbacks it registers while setting up are part of the starting
  // count.
  void SetUp() override {
    Gui_fixture::SetUp();
    held_at_start = held();
  }
  // The base class goes first here too, so what its own tear-down releases is gone before the
  // count is compared.
  void TearDown() override {
    Gui_fixture::TearDown();
    EXPECT_EQ(held(), held_at_start) << "callbacks left by the dialogs";
  }
  // The callbacks registered, less those of the timers still pending (the
  // watch that `when_modal` keeps on each answered dialog for a while).
  static std::size_t held() { return Tcltk::callback_count() - Tcltk::call_list("after", "info").size(); }

  // A fatal check can't be used in a function that returns a value, so a missing button is
  // recorded as a failure and the empty path goes on to the caller.
  static std::string button(const std::string& d, const std::string& text) {
    auto b = Gui_test::find_widget(d, "Button", "-text", text);
    EXPECT_TRUE(b) << text;
    return b.value_or("");
  }
  // `invoke` runs the button's command as a click would, but needs neither pointer events nor a
  // window already on the screen.
  static void press(const std::string& d, const std::string& text) { Tcltk::call(button(d, text), "invoke"); }
  // The error line: the label wrapped at the printer's length.
  static std::string error_label(const std::string& d) {
    auto l = Gui_test::find_widget(d, "Label", "-wraplength", std::to_string(Err_printer::label_wrap_length));
    EXPECT_TRUE(l);
    return l.value_or("");
  }
  static std::string text_of(const std::string& w) { return Tcltk::call(w, "cget", "-text"); }
  // The one-line form has an Entry, the multi-line form a Text. The white background picks the
  // input field in case the dialog holds another Text.
  static std::string field(const std::string& d) {
    auto f = Gui_test::find_widget(d, "Entry");
    if (!f) f = Gui_test::find_widget(d, "Text", "-background", "white");
    EXPECT_TRUE(f);
    return f.value_or("");
  }
  // The old content goes first, since inserting at 0 alone would put the new text in front of it.
  static void set_entry(const std::string& entry, const std::string& s) {
    Tcltk::call(entry, "delete", 0, "end");
    Tcltk::call(entry, "insert", 0, s);
  }
  static void expect_look(const std::string& d) {
    EXPECT_EQ(Tcltk::call(d, "cget", "-background"), "gray86");
    EXPECT_EQ(Tcltk::call(d, "cget", "-borderwidth"), "2");
    EXPECT_EQ(Tcltk::call(d, "cget", "-relief"), "groove");
  }
  static std::int64_t linespace(const std::string& w) {
    return Tcltk::call_int("font", "metrics", Tcltk::call(w, "cget", "-font"), "-linespace");
  }

  // The result of held() at the end of SetUp, which TearDown must find again.
  std::size_t held_at_start = 0;
};

// ---------------------------------------------------------------------------
// Text dialog

// A validator that records the texts and refuses those starting with "bad".
struct recorder {
  // Texts are recorded before they are judged, so refused ones are listed as well and the list
  // tells exactly how often the validator ran.
  std::vector<std::string> calls;
  validator fn() {
    // The function keeps a pointer to the recorder, which therefore must outlive the dialog that
    // holds the function.
    return [this](const std::string& s) {
      calls.push_back(s);
      if (s.starts_with("bad")) throw refusal(s);
    };
  }
};

TEST_F(Prompt_test, SmallDialogAnswers) {
  // `answer` acts on the open dialog and `calls` lists the texts the validator must have received
  // by the time it closes; an empty list means that the validator never ran.
  struct row {
    std::string how;
    std::function<void(const std::string& d, const std::string& entry)> answer;
    std::vector<std::string> calls;
  };
  const std::vector<row> rows = {
      {"empty: OK and Return do nothing, then Cancel",
       [](const std::string& d, const std::string& e) {
         // An empty text is stopped before the validator: neither OK nor Return closes the dialog,
         // and no message appears either.
         set_entry(e, "");
         press(d, "OK");
         Gui_test::press_key(e, "<Return>");
         EXPECT_TRUE(Tcltk::exists(d));
         EXPECT_EQ(text_of(error_label(d)), "");
         press(d, "Cancel");
       },
       {}},
      {"OK", [](const std::string& d, const std::string&) { press(d, "OK"); }, {"f [1] $x"}},
      {"Return in the entry", [](const std::string&, const std::string& e) { Gui_test::press_key(e, "<Return>"); },
       {"f [1] $x"}},
      {"two refusals, the second report replacing the first, then accepted",
       [](const std::string& d, const std::string& e) {
         set_entry(e, "bad one");
         press(d, "OK");
         EXPECT_EQ(text_of(error_label(d)), printed(refusal("bad one")));
         EXPECT_EQ(Tcltk::call(error_label(d), "cget", "-foreground"), "red");
         set_entry(e, "bad two");
         Gui_test::press_key(e, "<Return>");
         EXPECT_EQ(text_of(error_label(d)), printed(refusal("bad two")));
         // A refusal leaves the entry as typed, so the user can correct the text instead of
         // starting again.
         EXPECT_EQ(Tcltk::call(e, "get"), "bad two") << "the text is kept";
         EXPECT_TRUE(Tcltk::exists(d));
         set_entry(e, "good");
         press(d, "OK");
       },
       {"bad one", "bad two", "good"}},
      {"Escape", [](const std::string&, const std::string& e) { Gui_test::press_key(e, "<Escape>"); }, {}},
      {"closed by the window manager", [](const std::string& d, const std::string&) { Gui_test::wm_close(d); }, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.how);
    recorder rec;
    std::string seen;
    // Registered before the dialog is opened, because a modal call does not return until the
    // dialog is closed; the answer has to come from the event loop inside it.
    Gui_test::when_modal(top, [&](const std::string& d) {
      seen = d;
      Gui_test::wait_shown(d);
      expect_look(d);
      ASSERT_TRUE(Gui_test::find_widget(d, "Label", "-text", "Rename definition"));
      const std::string e = field(d);
      EXPECT_EQ(Tcltk::widget_class(e), "Entry");
      EXPECT_EQ(Tcltk::call(e, "cget", "-background"), "white");
      // The initial text has brackets and a dollar sign, so this also shows that Tcl substituted
      // nothing in it.
      EXPECT_EQ(Tcltk::call(e, "get"), "f [1] $x");
      // `-lastfor` names the widget that gets the focus whenever the dialog has it, so the check
      // does not depend on the window manager giving the dialog the focus.
      EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), e);
      EXPECT_EQ(Tcltk::call("grab", "current"), d);
      // The Apply button exists in the modal form as well but no geometry manager holds it, so its
      // manager is the empty string.
      EXPECT_EQ(Tcltk::call("winfo", "manager", button(d, I18n::transl("Apply"))), "") << "no Apply when modal";
      r.answer(d, e);
    });
    const std::string d = small_dialog(false, "f [1] $x", markup_help, "Rename definition", rec.fn(), top);
    EXPECT_EQ(d, seen);
    EXPECT_FALSE(Tcltk::exists(d)) << "returned once closed";
    // Cancel, Escape and the window manager's close must add no call: a text that is given up is
    // never validated.
    EXPECT_EQ(rec.calls, r.calls);
  }
}

// From top to bottom: title, field, error line, help, buttons.
TEST_F(Prompt_test, TextDialogLayout) {
  Gui_test::when_modal(top, [&](const std::string& d) {
    Gui_test::wait_shown(d);
    // `pack slaves` lists the widgets in packing order, so the indices below stand for title,
    // field, error line, help and buttons.
    const std::vector<std::string> packed = Tcltk::call_list("pack", "slaves", d);
    ASSERT_EQ(packed.size(), 5u);
    EXPECT_EQ(text_of(packed[0]), "Durations");
    EXPECT_EQ(Tcltk::widget_class(packed[1]), "Frame");
    EXPECT_TRUE(Gui_test::find_widget(packed[1], "Scrollbar"));
    EXPECT_EQ(packed[2], error_label(d));
    EXPECT_TRUE(Gui_test::find_widget(packed[3], "Label", "-text", I18n::transl("syntax help")));
    // merge() builds the list with Tcl's quoting, in the form `pack slaves` returns, so OK before
    // Cancel is checked in one comparison.
    EXPECT_EQ(Tcltk::call("pack", "slaves", packed[4]),
              Tcltk::merge({button(d, "OK"), button(d, "Cancel")}));
    // Packing order alone does not prove the position on the screen, so each y must exceed the one
    // before. Starting at -1 lets the first widget stand at 0.
    std::int64_t y = -1;
    for (const std::string& w : packed) {
      EXPECT_GT(Tcltk::call_int("winfo", "y", w), y) << w;
      y = Tcltk::call_int("winfo", "y", w);
    }
    press(d, "Cancel");
  });
  big_dialog(false, "", markup_help, "Durations", [](const std::string&) {}, top);
}

// The multi-line field: Return adds a line, and the validator receives the
// text with the line break a text widget keeps at its end.
TEST_F(Prompt_test, BigDialogTakesReturnAsALineBreak) {
  recorder rec;
  Gui_test::when_modal(top, [&](const std::string& d) {
    Gui_test::wait_shown(d);
    const std::string t = field(d);
    EXPECT_EQ(Tcltk::widget_class(t), "Text");
    EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), t);
    // Return acts at the insertion mark, so the mark goes to the end first; otherwise the new line
    // could split the initial text.
    Tcltk::call(t, "mark", "set", "insert", "end");
    Gui_test::press_key(t, "<Return>");
    EXPECT_TRUE(Tcltk::exists(d));
    Tcltk::call(t, "insert", "insert", "P2 = 3");
    press(d, "OK");
  });
  big_dialog(false, "P1 = 2\nP3 = 1", "", "Durations", rec.fn(), top);
  // The two initial lines, the break typed with Return, the inserted third line, and the final
  // break that the widget adds: three lines, each ended by a line break.
  EXPECT_EQ(rec.calls, std::vector<std::string>{"P1 = 2\nP3 = 1\nP2 = 3\n"});

  // A multi-line text with its final line break is passed with one more.
  Gui_test::when_modal(top, [&](const std::string& d) { press(d, "OK"); });
  big_dialog(false, "a\nb\n", "", "", rec.fn(), top);
  EXPECT_EQ(rec.calls.back(), "a\nb\n\n");
}

// With Apply: the call returns at once; Apply validates and keeps the
// dialog, refusals included; OK closes on success; Escape and the window
// manager close without validating.
TEST_F(Prompt_test, ApplyForm) {
  recorder rec;
  // No when_modal here: with Apply the call returns while the dialog is open, so the test drives
  // it directly by the returned path.
  std::string d = text_dialog(kind::Big, true, "x = 1", markup_help, "Durations", rec.fn(), top);
  ASSERT_TRUE(Tcltk::exists(d));
  EXPECT_EQ(Tcltk::call("winfo", "manager", button(d, "Apply")), "pack");
  EXPECT_EQ(Tcltk::call("grab", "current"), "") << "not modal";
  const std::string t = field(d);
  press(d, "Apply");
  Tcltk::call(t, "insert", "1.0", "bad ");
  press(d, "Apply");
  EXPECT_EQ(text_of(error_label(d)), printed(refusal("bad x = 1\n")));
  // The end index is exclusive, so columns 0 to 3 go, just the four characters of "bad " inserted
  // above.
  Tcltk::call(t, "delete", "1.0", "1.4");
  press(d, "Apply");
  EXPECT_TRUE(Tcltk::exists(d));
  press(d, "OK");
  EXPECT_FALSE(Tcltk::exists(d));
  // Three presses of Apply and one of OK: OK validates again even though the same text has just
  // been applied.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"x = 1\n", "bad x = 1\n", "x = 1\n", "x = 1\n"}));

  // A refused OK keeps the dialog.
  d = text_dialog(kind::Small, true, "bad", "", "", rec.fn(), top);
  press(d, "OK");
  EXPECT_TRUE(Tcltk::exists(d));
  Gui_test::press_key(field(d), "<Escape>");
  EXPECT_FALSE(Tcltk::exists(d));

  d = text_dialog(kind::Small, true, "y", "", "", rec.fn(), top);
  Gui_test::wm_close(d);
  // The close request may be handled later than the call that sends it, so events are run until
  // the dialog is gone.
  EXPECT_TRUE(Gui_test::pump_until([&] { return !Tcltk::exists(d); }));
  d = text_dialog(kind::Small, true, "z", "", "", rec.fn(), top);
  press(d, "Cancel");
  EXPECT_FALSE(Tcltk::exists(d));
  // The four calls above and the refused OK make five; the Escape, the window manager's close and
  // the Cancel since then added none.
  EXPECT_EQ(rec.calls.size(), 5u);
}

// A failure other than a refusal goes to the callback boundary and leaves
// the dialog open.
TEST_F(Prompt_test, OtherFailuresOfTheValidator) {
  std::string err;
  Gui_test::when_modal(top, [&](const std::string& d) {
    // The validator's failure does not come out of small_dialog. It stops at the boundary of the
    // button's callback, which writes it to the error output, so the capture surrounds the press.
    err = Gui_test::capture_stderr([&] { press(d, "OK"); });
    EXPECT_TRUE(Tcltk::exists(d));
    EXPECT_EQ(text_of(error_label(d)), "");
    press(d, "Cancel");
  });
  // A Failure is not a Corvane_error, so it does not reach the error line, which is still empty
  // after the press.
  small_dialog(false, "x", "", "", [](const std::string&) { throw Failure("broken"); }, top);
  EXPECT_EQ(err, "Uncaught exception: Failure(\"broken\")\n");
}

// For review: a refusal in red under the field, the help open.
TEST_F(Prompt_test, ScreenshotOfARefusal) {
  std::string path;
  Gui_test::when_modal(top, [&](const std::string& d) {
    Gui_test::wait_shown(d);
    press(d, "OK");
    // The help link is a label, not a button, so there is no `invoke` for it and the press has to
    // be generated as an event.
    Tcltk::call("event", "generate", *Gui_test::find_widget(d, "Label", "-text", I18n::transl("syntax help")),
                "<ButtonPress-1>", "-when", "now");
    Tcltk::update();
    path = Gui_test::screenshot(d, "prompt_text_dialog_refusal");
    // The refusal is written in red; the help is open.
    EXPECT_GT(Gui_test::picture_of(error_label(d)).count(Gui_test::rgb("red")), 0u);
    // An open panel shows the link text "hide help"; being mapped as well proves that it is on the
    // screen and not just created.
    const auto hide = Gui_test::find_widget(d, "Label", "-text", I18n::transl("hide help"));
    EXPECT_TRUE(hide && Tcltk::call_bool("winfo", "ismapped", *hide));
    press(d, "Cancel");
  });
  // The temporary recorder lives until the end of this full expression. That is long enough
  // because the modal call returns only after the dialog has closed; a form with Apply would need
  // a named recorder.
  small_dialog(false, "bad name", markup_help, "Rename definition", recorder().fn(), top);
  EXPECT_FALSE(path.empty());
}

// ---------------------------------------------------------------------------
// Choice buttons and help holder

TEST_F(Prompt_test, MultipleChoice) {
  std::vector<std::string> changes;
  // The blank and the braces in the second label show that a choice reaches the button's text and
  // value as one word.
  const std::vector<std::string> choices = {"Function", "Delay {x}", "Sensor"};
  multiple_choice m(top, choices, [&](const std::string& c) { changes.push_back(c); });
  // The constructor selects the first choice and reports it at once, so the callback must be ready
  // to run before the object is complete.
  EXPECT_EQ(changes, std::vector<std::string>{"Function"});
  EXPECT_EQ(m.get_state(), "Function");
  const std::string frame = m.as_container();
  // The frame comes unplaced; whoever makes the choice buttons must pack or grid it.
  EXPECT_EQ(Tcltk::call("winfo", "manager", frame), "");
  EXPECT_EQ(Tcltk::call(frame, "cget", "-background"), "gray86");
  ASSERT_EQ(m.buttons().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& b = m.buttons()[i];
    EXPECT_EQ(Tcltk::widget_class(b), "Radiobutton");
    EXPECT_EQ(text_of(b), choices[i]);
    EXPECT_EQ(Tcltk::call(b, "cget", "-value"), choices[i]);
    EXPECT_EQ(Tcltk::call(b, "cget", "-highlightthickness"), "0");
    EXPECT_EQ(Tcltk::call("grid", "info", b),
              "-in " + frame + " -column " + std::to_string(i) + " -row 0 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 0 -pady 0 -sticky ew");
    // Equal weights make the columns share any extra width, which the `-sticky ew` of the buttons
    // then fills.
    EXPECT_EQ(Tcltk::call("grid", "columnconfigure", frame, i, "-weight"), "1");
  }
  Tcltk::call(m.buttons()[1], "invoke");
  Tcltk::call(m.buttons()[1], "invoke");
  EXPECT_EQ(m.get_state(), "Delay {x}");
  // Invoking the selected button again calls back again, so the callback has to bear the same
  // choice twice in a row.
  EXPECT_EQ(changes, (std::vector<std::string>{"Function", "Delay {x}", "Delay {x}"}));

  multiple_choice one(top, {"only"}, [](const std::string&) {});
  EXPECT_EQ(one.buttons().size(), 1u);
  EXPECT_EQ(one.get_state(), "only");

  // Counted before the failing construction: the refusal comes after the frame was made, which
  // leaves `top` with one child more.
  const std::size_t kids = Tcltk::children(top).size();
  try {
    multiple_choice none(top, {}, [&](const std::string& c) { changes.push_back(c); });
    ADD_FAILURE() << "made with no choice";
  } catch (const Invalid_argument& e) {
    EXPECT_EQ(e.msg(), "No choice in multiple_choice");
  }
  EXPECT_EQ(Tcltk::children(top).size(), kids + 1) << "the frame stays";
}

TEST_F(Prompt_test, HelpHolderKeepsThePanelOpen) {
  const auto holder = create(top);
  EXPECT_EQ(as_container(*holder), holder->frame);
  EXPECT_EQ(Tcltk::call("winfo", "manager", holder->frame), "");
  Tcltk::call("pack", holder->frame);
  auto panel = [&](const std::string& name) { return Xml_widget::xml_widget_create(holder->frame, "<xml>" + name + "</xml>"); };
  const Xml_widget::help_panel a = panel("a");
  replace_current(*holder, a);
  EXPECT_EQ(Tcltk::call_list("pack", "slaves", holder->frame), std::vector<std::string>{a.container});
  // A panel put into an empty holder starts collapsed, since there is no earlier panel whose state
  // it could take over.
  EXPECT_FALSE(holder->current->is_shown());
  a.show();
  const Xml_widget::help_panel b = panel("b");
  // The new panel takes its state from the one it replaces: a was opened, so b comes up open
  // without a call of show().
  replace_current(*holder, b);
  EXPECT_EQ(Tcltk::call_list("pack", "slaves", holder->frame), std::vector<std::string>{b.container});
  EXPECT_TRUE(b.is_shown());
  EXPECT_TRUE(Tcltk::exists(a.container)) << "kept, unpacked";
  // A plain text between two markup panels: b was open, but c follows the plain panel and starts
  // collapsed. The state comes from the panel just replaced, and the holder remembers nothing
  // older.
  const Xml_widget::help_panel plain = Xml_widget::xml_widget_create(holder->frame, "any text");
  replace_current(*holder, plain);
  const Xml_widget::help_panel c = panel("c");
  replace_current(*holder, c);
  EXPECT_FALSE(c.is_shown()) << "a plain help is never open";
}

// ---------------------------------------------------------------------------
// Text and choices dialog

class Text_and_choices_test : public Prompt_test {
 protected:
  // The first entry is the one selected when the dialog opens, so these tests start from
  // "Function" and its title.
  const std::vector<std::string> choices = {"Function", "Delay", "Sensor"};
  // Title and help both name the choice, so either of them shows which choice the dialog is on.
  title_and_help titles = [](const std::string& c) {
    return std::pair<std::string, std::string>{"Create " + c, "<xml><b>" + c + "</b> = <i>name</i></xml>"};
  };
  // The panel shown in the help holder, and whether it is open.
  static std::string current_help(const std::string& d) {
    // Row 3 of the dialog's grid is the help holder, and the one widget packed in it is the
    // current panel. Each replacement brings a new path, so a test must ask again after a choice.
    const auto holder = Tcltk::call_list("grid", "slaves", d, "-row", 3);
    EXPECT_EQ(holder.size(), 1u);
    const auto shown = Tcltk::call_list("pack", "slaves", holder.at(0));
    EXPECT_EQ(shown.size(), 1u);
    return shown.at(0);
  }
  static bool is_open(const std::string& panel) {
    const auto bars = Tcltk::call_list("pack", "slaves", panel);
    // The link's text tells the state: "hide help" is there only while the panel is open.
    return bars.size() == 1 && Gui_test::find_widget(bars[0], "Label", "-text", I18n::transl("hide help"));
  }
  // A click on the link of the panel, once it is shown (Tk gives events to
  // no other).
  static void toggle(const std::string& panel) {
    Tcltk::update();
    const auto bars = Tcltk::call_list("pack", "slaves", panel);
    // Found by its colour, because the text of the link changes with the state and the same helper
    // both opens and closes.
    const auto link = Gui_test::find_widget(bars.at(0), "Label", "-foreground", "blue");
    Tcltk::call("event", "generate", link.value(), "<ButtonPress-1>", "-when", "now");
  }
  // Row 4 holds the frame of the choice buttons; its children come in the order they were made,
  // which is the order of the choices.
  static std::vector<std::string> radios(const std::string& d) {
    const auto row = Tcltk::call_list("grid", "slaves", d, "-row", 4);
    return Tcltk::call_list("winfo", "children", row.at(0));
  }
};

TEST_F(Text_and_choices_test, ChoicesBringTheirTitleAndHelp) {
  std::vector<std::pair<std::string, std::string>> calls;
  Gui_test::when_modal(top, [&](const std::string& d) {
    Gui_test::wait_shown(d);
    expect_look(d);
    const auto r = radios(d);
    ASSERT_EQ(r.size(), 3u);
    // The buttons of one group share a Tcl variable, so reading the first one's variable gives the
    // current choice of the dialog.
    const std::string var = Tcltk::call(r[0], "cget", "-variable");
    EXPECT_EQ(Tcltk::get_var(var), "Function");
    EXPECT_EQ(text_of(Tcltk::call_list("grid", "slaves", d, "-row", 0).at(0)), "Create Function");
    EXPECT_EQ(Tcltk::call("wm", "title", d), "Create Function");
    const std::string entry = field(d);
    EXPECT_EQ(Tcltk::call(entry, "get"), "initial [x]");
    EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), entry);
    std::string help = current_help(d);
    EXPECT_FALSE(is_open(help));

    // Open, then another choice: open.
    toggle(help);
    EXPECT_TRUE(is_open(help));
    Tcltk::call(r[1], "invoke");
    // A different path shows that the panel was built anew for the choice and not just given
    // another text.
    EXPECT_NE(current_help(d), help);
    help = current_help(d);
    EXPECT_TRUE(is_open(help));
    EXPECT_EQ(Tcltk::call("wm", "title", d), "Create Delay");
    // The same choice again rebuilds its help, still open.
    Tcltk::call(r[1], "invoke");
    EXPECT_NE(current_help(d), help);
    help = current_help(d);
    EXPECT_TRUE(is_open(help));
    // Collapsed, then another choice: collapsed.
    toggle(help);
    Tcltk::call(r[2], "invoke");
    EXPECT_FALSE(is_open(current_help(d)));
    EXPECT_EQ(Tcltk::call(entry, "get"), "initial [x]") << "the text is kept";

    set_entry(entry, "");
    // An empty text is stopped before the function for either way of accepting, which is why the
    // list of calls at the end has no entry for it.
    press(d, "OK");
    Gui_test::press_key(entry, "<Return>");
    EXPECT_TRUE(Tcltk::exists(d));
    set_entry(entry, "bad");
    press(d, "OK");
    EXPECT_EQ(text_of(error_label(d)), printed(refusal("bad")));
    EXPECT_EQ(Tcltk::get_var(var), "Sensor") << "the choice is kept";
    set_entry(entry, "x");
    press(d, "OK");
  });
  const std::string d = text_and_choices("initial [x]", titles, choices,
                                         [&](const std::string& s, const std::string& c) {
                                           calls.emplace_back(s, c);
                                           if (s == "bad") throw refusal(s);
                                         },
                                         top);
  EXPECT_FALSE(Tcltk::exists(d));
  // The refused pair is recorded before the exception. Both pairs carry "Sensor", so the refusal
  // left the selected choice alone.
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::string>>{{"bad", "Sensor"}, {"x", "Sensor"}}));
}

TEST_F(Text_and_choices_test, LayoutAndCancels) {
  const std::vector<std::function<void(const std::string&)>> cancels = {
      [](const std::string& d) { press(d, "Cancel"); },
      [](const std::string& d) { Gui_test::press_key(field(d), "<Escape>"); },
      [](const std::string& d) { Gui_test::wm_close(d); },
  };
  for (const auto& cancel : cancels) {
    bool called = false;
    Gui_test::when_modal(top, [&](const std::string& d) {
      Gui_test::wait_shown(d);
      // The rows from 0 to 5 are title, entry, error line, help, choices and buttons, with one
      // widget each.
      for (int row = 0; row < 6; ++row) {
        const auto w = Tcltk::call_list("grid", "slaves", d, "-row", row);
        ASSERT_EQ(w.size(), 1u) << row;
        // Row 1, the entry, has weight 0 and keeps its height while the others share extra space.
        EXPECT_EQ(Tcltk::call("grid", "rowconfigure", d, row, "-weight"), row == 1 ? "0" : "1") << row;
      }
      EXPECT_EQ(Tcltk::call_list("grid", "slaves", d, "-row", 1).at(0), field(d));
      EXPECT_EQ(Tcltk::call_list("grid", "slaves", d, "-row", 2).at(0), error_label(d));
      EXPECT_EQ(Tcltk::call("pack", "slaves", Tcltk::call_list("grid", "slaves", d, "-row", 5).at(0)),
                Tcltk::merge({button(d, "OK"), button(d, "Cancel")}));
      cancel(d);
    });
    text_and_choices("", titles, {"only"}, [&](const std::string&, const std::string&) { called = true; }, top);
    EXPECT_FALSE(called);
  }
}

TEST_F(Text_and_choices_test, NoChoice) {
  const std::size_t kids = Tcltk::children(top).size();
  try {
    // The exception comes before the dialog waits for an answer, so no when_modal is needed here.
    text_and_choices("", titles, {}, [](const std::string&, const std::string&) {}, top);
    ADD_FAILURE() << "built with no choice";
  } catch (const Invalid_argument& e) {
    EXPECT_EQ(e.msg(), "No choice in multiple_choice");
  }
  EXPECT_EQ(Tcltk::children(top).size(), kids + 1) << "the partly built dialog stays";
}

// For review: the choices dialog, its help open on the second choice.
TEST_F(Text_and_choices_test, Screenshot) {
  std::string path;
  Gui_test::when_modal(top, [&](const std::string& d) {
    Gui_test::wait_shown(d);
    toggle(current_help(d));
    // The help was opened on the first choice, and the second takes that state over, so it need
    // not be opened again.
    Tcltk::call(radios(d).at(1), "invoke");
    Tcltk::update();
    path = Gui_test::screenshot(d, "prompt_text_and_choices");
    // The second choice, its help open and drawn.
    EXPECT_EQ(Tcltk::call("wm", "title", d), titles("Delay").first);
    // Asked for again, since the panel opened above was replaced when the second choice was made.
    const std::string help = current_help(d);
    EXPECT_TRUE(is_open(help));
    EXPECT_TRUE(Tcltk::call_bool("winfo", "ismapped", help));
    EXPECT_TRUE(Gui_test::picture_of(help).drawn());
    press(d, "Cancel");
  });
  text_and_choices("new_definition", titles, {"Function", "Delay", "Sensor", "Actuator", "Constant"},
                   [](const std::string&, const std::string&) {}, top);
  EXPECT_FALSE(path.empty());
}

// ---------------------------------------------------------------------------
// Choice and confirmation dialogs

TEST_F(Prompt_test, ChoiceDialog) {
  const std::vector<std::string> choices = {"data", "precedence", "iterate"};
  struct row {
    std::string how;
    std::function<void(const std::string& d)> answer;
    // The position of the chosen entry, or nothing when the dialog is closed without an answer.
    // The first choice is selected from the start, so Return alone gives 0.
    std::optional<std::size_t> expected;
  };
  const std::vector<row> rows = {
      {"Return right away", [](const std::string& d) { Gui_test::press_key(d, "<Return>"); }, 0},
      {"the third, then OK",
       [](const std::string& d) {
         Tcltk::call(*Gui_test::find_widget(d, "Radiobutton", "-text", "iterate"), "invoke");
         press(d, "OK");
       },
       2},
      {"Escape", [](const std::string& d) { Gui_test::press_key(d, "<Escape>"); }, std::nullopt},
      {"closed by the window manager", [](const std::string& d) { Gui_test::wm_close(d); }, std::nullopt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.how);
    Gui_test::when_modal(top, [&](const std::string& d) {
      Gui_test::wait_shown(d);
      expect_look(d);
      EXPECT_EQ(Tcltk::call("wm", "title", d), "Choose edge type");
      EXPECT_EQ(Tcltk::call("wm", "resizable", d), "0 0");
      EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", "Kind of the new dependence:"));
      // The dialog has no Cancel button, so Escape and the window manager's close are the two ways
      // tested here to give no answer.
      EXPECT_FALSE(Gui_test::find_widget(d, "Button", "-text", I18n::transl("Cancel")));
      // The focus is on the dialog itself, not on a button, which is why the rows send Return and
      // Escape to d.
      EXPECT_EQ(Tcltk::call("focus", "-lastfor", d), d);
      r.answer(d);
    });
    // The result is an optional of whatever the given function returns, here the index of the
    // choice: "iterate" gives 2.
    const std::optional<std::size_t> chosen = choice_dialog(
        "Choose edge type", "Kind of the new dependence:", choices,
        [&](const std::string& c) { return static_cast<std::size_t>(std::find(choices.begin(), choices.end(), c) - choices.begin()); },
        top);
    EXPECT_EQ(chosen, r.expected);
  }
}

TEST_F(Prompt_test, ChoiceDialogFailures) {
  std::string err;
  Gui_test::when_modal(top, [&](const std::string& d) {
    err = Gui_test::capture_stderr([&] { press(d, "OK"); });
    EXPECT_TRUE(Tcltk::exists(d)) << "a failing f leaves the dialog open";
    // The function failed on OK, so the dialog still waits and has to be closed by hand; the
    // result is then empty, as for any other cancel.
    Gui_test::press_key(d, "<Escape>");
  });
  const auto r = choice_dialog("t", "m", {"a"}, [](const std::string&) -> int { throw Failure("no class"); }, top);
  EXPECT_EQ(r, std::nullopt);
  EXPECT_EQ(err, "Uncaught exception: Failure(\"no class\")\n");

  const std::size_t kids = Tcltk::children(top).size();
  // Refused before any waiting, as in the other dialogs without a choice, and what was built by
  // then remains as one more child of `top`.
  EXPECT_THROW(choice_dialog("t", "m", {}, [](const std::string& c) { return c; }, top), Invalid_argument);
  EXPECT_EQ(Tcltk::children(top).size(), kids + 1);
}

TEST_F(Prompt_test, ConfirmationDialog) {
  struct row {
    std::string how;
    std::function<void(const std::string& d)> answer;
    bool expected;
  };
  const std::vector<row> rows = {
      {"Return", [](const std::string& d) { Gui_test::press_key(d, "<Return>"); }, true},
      {"OK", [](const std::string& d) { press(d, "OK"); }, true},
      {"Cancel", [](const std::string& d) { press(d, "Cancel"); }, false},
      {"Escape", [](const std::string& d) { Gui_test::press_key(d, "<Escape>"); }, false},
      {"closed by the window manager", [](const std::string& d) { Gui_test::wm_close(d); }, false},
  };
  // The line break is there for the height check below, which asks for room for both lines.
  const std::string message = "Remove the conditioning port c?\nIts conditions go too.";
  for (const row& r : rows) {
    SCOPED_TRACE(r.how);
    Gui_test::when_modal(top, [&](const std::string& d) {
      Gui_test::wait_shown(d);
      expect_look(d);
      EXPECT_EQ(Tcltk::call("wm", "title", d), "Confirmation");
      EXPECT_EQ(Tcltk::call("wm", "resizable", d), "0 0");
      const auto label = Gui_test::find_widget(d, "Label", "-text", message);
      ASSERT_TRUE(label);
      // A lower bound and not an exact height, since a label adds its own border and padding to
      // the two lines.
      EXPECT_GE(Tcltk::call_int("winfo", "height", *label), 2 * linespace(*label)) << "two lines";
      r.answer(d);
    });
    // Every way out gives a plain bool, so closing by Escape or by the window manager can't be
    // told from Cancel: each of them means no.
    EXPECT_EQ(confirmation_dialog(message, top), r.expected);
  }
}

}  // namespace
