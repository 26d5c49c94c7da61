// The missing-duration dialog: its rows and texts for each failure, what a
// user's answers store in the model, the refused entries, and the retry of
// a real run until its durations are complete.
#include "gui/editors/duration_dialog_ctk.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"
#include "application_fixture.hpp"
#include "gui/common/tcltk.hpp"

namespace {

using Types::name_pair;

// The widgets of an open dialog, found as a user sees them.
struct dialog {
  // Path of the dialog's toplevel window; the paths below are looked up in its widget tree.
  std::string top;
  std::vector<std::string> checks, entries;  // per row, top to bottom
  // The entry beside "Apply to all" is kept apart from the rows' entries, since it belongs to no
  // row.
  std::string ok, cancel, apply, apply_entry, select_all, unselect_all;

  // Walks the widget tree depth first with an explicit stack and collects the rows as it meets
  // them. It reads live widgets, so it has to be built while the dialog is open.
  explicit dialog(const std::string& t) : top(t) {
    std::vector<std::string> stack{top};
    while (!stack.empty()) {
      const std::string w = stack.back();
      stack.pop_back();
      if (Tcltk::widget_class(w) == "Checkbutton") {
        // A row is a check button and the entry that shares its parent. checks[i] and entries[i]
        // belong together only as long as each such parent holds exactly one of both.
        checks.push_back(w);
        for (const auto& sibling : Tcltk::children(Tcltk::call("winfo", "parent", w)))
          if (Tcltk::widget_class(sibling) == "Entry") entries.push_back(sibling);
      }
      // Children are pushed in reverse so that the first child is popped first; otherwise the rows
      // would come out bottom to top and every row index in the tests would be wrong.
      auto kids = Tcltk::children(w);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    ok = button("OK");
    cancel = button("Cancel");
    apply = button("Apply to all");
    select_all = button("Select all");
    unselect_all = button("Unselect all");
    apply_entry = *Gui_test::find_widget(Tcltk::call("winfo", "parent", apply), "Entry");
  }
  // A missing button is recorded as a failure without stopping the test, and gives an empty path.
  std::string button(const std::string& text) const {
    auto b = Gui_test::find_widget(top, "Button", "-text", text);
    EXPECT_TRUE(b) << text;
    return b.value_or("");
  }
  // The row accessors use at(), so a missing row throws instead of reading past the vector.
  std::string label(std::size_t row) const { return Tcltk::call(checks.at(row), "cget", "-text"); }
  std::string text(std::size_t row) const { return Tcltk::call(entries.at(row), "get"); }
  // Reads the Tcl variable tied to the check button, which is the state the dialog itself sees; a
  // variable without a value counts as unchecked.
  bool checked(std::size_t row) const {
    return Tcltk::get_var(Tcltk::call(checks.at(row), "cget", "-variable")) == std::optional<std::string>("1");
  }
  // Typing into an entry (an editable one).
  static void type(const std::string& entry, const std::string& text) {
    // The old text goes first, since an insert at 0 would otherwise put "4" in front of "1000" and
    // give "41000". Tk ignores both commands on a disabled entry, so a row must be checked before
    // it is typed into.
    Tcltk::call(entry, "delete", 0, "end");
    Tcltk::call(entry, "insert", 0, text);
  }
  void type(std::size_t row, const std::string& text) const { type(entries.at(row), text); }
  void click(const std::string& button) const { Tcltk::call(button, "invoke"); }
  // Invoking the button flips its variable and also runs its command, as a click does; setting the
  // variable alone would leave the command out.
  void toggle(std::size_t row) const { Tcltk::call(checks.at(row), "invoke"); }
  // A key pressed in the dialog, as the display sends it.
  void key(const std::string& event) const { Tcltk::call("event", "generate", top, event, "-when", "now"); }
};

// Presses `press`, which refuses the entry of `row`; the error box it
// opens is read and closed. Its message.
std::string refused(const dialog& d, std::size_t row, const std::function<void()>& press) {
  // Stays as it is when no box opens, so the caller's comparison fails with a readable text.
  std::string message = "(no error box)";
  // The handler is set before the press, because the box is opened, read and closed while press()
  // is still running.
  Gui_test::when_dialog(d.top, [&](const std::string& box) {
    EXPECT_EQ(Tcltk::call("wm", "title", box), "Error: bad field value");
    // The refused entry is yellow while the box is shown, whatever its state.
    const bool disabled = Tcltk::call(d.entries.at(row), "cget", "-state") == "disabled";
    // Tk paints a disabled entry with -disabledbackground and ignores -background, so the option
    // to look at depends on the state.
    EXPECT_EQ(Tcltk::call(d.entries.at(row), "cget", disabled ? "-disabledbackground" : "-background"), "yellow");
    // A Tk text widget always ends with a newline of its own; "end - 1 chars" leaves it out of the
    // message.
    message = Tcltk::call(*Gui_test::find_widget(box, "Text"), "get", "1.0", "end - 1 chars");
    Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", "OK"), "invoke");
  });
  press();
  return message;
}

// Gives the tests a small architecture, the failures to answer and the stored durations to
// compare. The dialog reports to main, whose callback counts the changes, and show() runs it with
// a scripted user.
class Duration_dialog_test : public Gui_test::Application_fixture {
 protected:
  void SetUp() override {
    Application_fixture::SetUp();
    main.frame = top;
    // Counts the notifications, so a test can tell an answer that was stored (1) from one that was
    // dropped (0).
    main.changed = [this] { ++changes; };
  }

  // Operator definitions cpu, dsp and hw/fpga (P1 and P3 are both cpu),
  // medium definitions bus and link; nothing has a duration for "filter",
  // nothing transfers "int".
  static void architecture() {
    // The media and the operators are created in the reverse of the order the rows are expected
    // in, so a dialog that merely followed creation order would fail.
    Architecture::medium_definition_create("", "link", Types::bustype::SamPP, {}, "");
    Architecture::medium_definition_create("", "bus", Types::bustype::SamMP, {}, "");
    const std::vector<Types::gate_spec> gates{{"bus", "b0"}, {"link", "l0"}};
    // A duration for another operation keeps the tables from being empty: the dialog has to miss
    // "filter" in particular, not durations in general.
    const std::vector<Architecture::duration_entry> other{{{"", "other"}, 7.0}};
    Architecture::operator_definition_create("hw", "fpga", gates, other, "", {Types::code_generation_phase::Loop});
    Architecture::operator_definition_create("", "dsp", gates, other, "", {Types::code_generation_phase::Loop});
    Architecture::operator_definition_create("", "cpu", gates, other, "", {Types::code_generation_phase::Loop});
    // Four operators use three definitions. The dialog must show one row per definition, so P1 and
    // P3 share the row "cpu".
    Architecture::architecture_create(
        "", "board",
        {{"P1", {"", "cpu"}, Types::No_coord{}}, {"P2", {"hw", "fpga"}, Types::No_coord{}},
         {"P3", {"", "cpu"}, Types::No_coord{}}, {"P4", {"", "dsp"}, Types::No_coord{}}},
        "P1", {{"L", {"", "link"}, false, Types::No_coord{}}, {"B", {"", "bus"}, true, Types::No_coord{}}},
        {{"P1", "b0", "B"}, {"P2", "b0", "B"}, {"P3", "l0", "L"}, {"P4", "l0", "L"}}, Types::No_coord{}, "");
    // The dialog takes its rows from the main architecture; without one it has nothing to ask, as
    // NothingToAskNothingShown checks.
    Architecture::archi_main_set({"", "board"});
  }

  // The failures the dialog answers.
  static Adequation_core::Unable_To_Execute no_operation_duration(const std::string& library = "") {
    // An empty library gives "/filter" in the dialog's texts, "dsp_lib" gives "dsp_lib/filter".
    return Adequation_core::Unable_To_Execute(12, library, "filter");
  }
  static Architecture::Unable_To_Transfer no_transfer_duration() {
    // The failure names only the medium "bus", yet the dialog is expected to offer a row for
    // "link" as well.
    return Architecture::Unable_To_Transfer("int", Application::mediadef("", "bus"));
  }

  // The duration stored for "filter" on an operator definition, or for
  // "int" on a medium definition.
  static std::optional<double> operation_duration(const name_pair& d) {
    // No entry becomes nullopt, which keeps a missing duration distinct from a stored 0.
    const double* v = Application::operatordef(d.first, d.second)->durations.find({"", "filter"});
    return v != nullptr ? std::optional<double>(*v) : std::nullopt;
  }
  static std::optional<double> transfer_duration(const name_pair& d) {
    const auto* v = Application::mediadef(d.first, d.second)->durations.find("int");
    return v != nullptr ? std::optional<double>(v->duration) : std::nullopt;
  }

  // Shows the dialog for the failure and answers it with `answer`.
  bool show(const std::exception& failure, const std::function<void(const dialog&)>& answer) {
    // Without this flag a dialog that never opened would pass unnoticed, since the checks inside
    // the answer would simply not run.
    bool answered = false;
    // Set before the call below, which returns only after the dialog has been answered.
    Gui_test::when_dialog(top, [&](const std::string& w) {
      answered = true;
      answer(dialog(w));
    });
    const bool result = Duration_dialog_ctk::show(top, main, failure);
    EXPECT_TRUE(answered) << "no dialog";
    EXPECT_FALSE(Gui_test::newest_toplevel(top)) << "the dialog stayed open";
    return result;
  }

  Ihmcommon_ctk::main_window_core main;
  // Notifications since the start of the test, or since the last reset in the table of answers.
  int changes = 0;
};

TEST_F(Duration_dialog_test, RowsAndTextsOfEachFailure) {
  architecture();
  struct row {
    // Shows the dialog for this row's failure with the given answer, so one body of checks serves
    // operations and transfers alike.
    std::function<void(const std::function<void(const dialog&)>&)> run;
    std::string title, warning, subject, heading, apply;
    std::vector<std::string> labels;
    std::string default_text;
  };
  // A definition in a library is labelled with it, as in "hw/fpga"; one without shows its bare
  // name, with no leading slash, unlike the operation in the titles.
  const std::vector<std::string> operators{"cpu", "dsp", "hw/fpga"}, media{"bus", "link"};
  const std::vector<row> rows{
      {[&](auto answer) { show(no_operation_duration(), answer); }, "Unable to execute /filter",
       "Warning! No duration for /filter!", "Duration of /filter operations:", "Operators:",
       "Apply the following duration for every operator:", operators, "1000"},
      {[&](auto answer) { show(no_operation_duration("dsp_lib"), answer); }, "Unable to execute dsp_lib/filter",
       "Warning! No duration for dsp_lib/filter!", "Duration of dsp_lib/filter operations:", "Operators:",
       "Apply the following duration for every operator:", operators, "1000"},
      {[&](auto answer) { show(no_transfer_duration(), answer); }, "Unable to transfer int data",
       "Warning! No duration for int data transfers!", "Duration of int data transfers:", "Media:",
       "Apply the following duration on every media:", media, "1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    r.run([&](const dialog& d) {
      EXPECT_EQ(Tcltk::call("wm", "title", d.top), r.title);
      for (const std::string& text : {r.warning, r.subject, r.heading, r.apply})
        EXPECT_TRUE(Gui_test::find_widget(d.top, "Label", "-text", text)) << text;
      EXPECT_EQ(Tcltk::call_list("wm", "resizable", d.top), (std::vector<std::string>{"0", "0"}));
      // The dialog holds the grab, so the other windows of the application get no mouse input
      // while it is open.
      EXPECT_EQ(Tcltk::call("grab", "current"), d.top);
      // Both sizes are required before the loop below indexes the vectors.
      ASSERT_EQ(d.checks.size(), r.labels.size());
      ASSERT_EQ(d.entries.size(), r.labels.size());
      for (std::size_t i = 0; i < r.labels.size(); ++i) {
        EXPECT_EQ(d.label(i), r.labels[i]);
        EXPECT_TRUE(d.checked(i));
        EXPECT_EQ(d.text(i), r.default_text);
        EXPECT_EQ(Tcltk::call(d.entries[i], "cget", "-state"), "normal");
      }
      EXPECT_EQ(Tcltk::call(d.apply_entry, "get"), r.default_text);
      // Cancelling stores nothing, so the architecture made once at the start still lacks its
      // durations for the next failure.
      d.click(d.cancel);
    });
  }
  EXPECT_EQ(changes, 0);
}

// What the user does, and what the model holds afterwards.
TEST_F(Duration_dialog_test, AnswersStoredInTheModel) {
  struct row {
    const char* name;
    // Chooses the failure shown, and with it the definitions and the duration table compared
    // afterwards.
    bool transfer;
    std::function<void(const dialog&)> answer;
    bool result;
    // In the order of the dialog's rows; none means that the model holds no duration for that
    // definition.
    std::vector<std::optional<double>> stored;  // per row
  };
  const auto none = std::nullopt;
  const std::vector<row> rows{
      {"operation", false, [](const dialog& d) { d.click(d.ok); }, true, {1000.0, 1000.0, 1000.0}},
      {"transfer", true, [](const dialog& d) { d.click(d.ok); }, true, {1.0, 1.0}},
      {"typed, zero and blanks", false,
       [](const dialog& d) {
         // Zero is accepted because the lower bound is inclusive, and the blanks around "1e3" are
         // dropped, which gives 2.5, 0 and 1000.
         d.type(0, "2.5");
         d.type(1, "0");
         d.type(2, " 1e3 ");
         d.click(d.ok);
       },
       true, {2.5, 0.0, 1000.0}},
      {"negative", false,
       [](const dialog& d) {
         // A refusal leaves the dialog open, so the entry can be corrected and OK pressed again.
         // The single change expected at the end shows that the refused OK did not notify.
         d.type(1, "-1");
         EXPECT_EQ(refused(d, 1, [&] { d.click(d.ok); }),
                   "The \"dsp\" field MUST be greater than or equal to 0.");
         // The entry takes the focus back, on its own background again.
         EXPECT_EQ(Tcltk::call("focus"), d.entries[1]);
         EXPECT_EQ(Tcltk::call(d.entries[1], "cget", "-background"), "white");
         d.type(1, "4");
         d.click(d.ok);
       },
       true, {1000.0, 4.0, 1000.0}},
      {"infinity", true,
       [](const dialog& d) {
         // The row "bus" above holds a valid 1, yet it is expected to have no duration either: one
         // refused entry keeps the valid rows from being stored.
         d.type(1, "inf");
         EXPECT_EQ(refused(d, 1, [&] { d.click(d.ok); }), "The \"link\" field MUST be a float.");
         d.click(d.cancel);
       },
       false, {none, none}},
      {"not a number, first bad row only", false,
       [](const dialog& d) {
         // Rows 1 and 2 are both bad, but only the upper one is reported and gets the focus.
         d.type(1, "ten");
         d.type(2, "-3");
         EXPECT_EQ(refused(d, 1, [&] { d.click(d.ok); }), "The \"dsp\" field MUST be a float.");
         EXPECT_EQ(Tcltk::call("focus"), d.entries[1]);
         d.click(d.cancel);
       },
       false, {none, none, none}},
      {"unchecked bad row", false,
       [](const dialog& d) {
         // Typed while the row is still checked, since the entry is disabled afterwards. The text
         // of an unchecked row is still validated, so Return is refused here.
         d.type(2, "x");
         d.toggle(2);
         EXPECT_FALSE(d.checked(2));
         EXPECT_EQ(Tcltk::call(d.entries[2], "cget", "-state"), "disabled");
         EXPECT_EQ(refused(d, 2, [&] { d.key("<Return>"); }), "The \"hw/fpga\" field MUST be a float.");
         // A disabled entry goes back to the background of its surroundings, not to white.
         EXPECT_EQ(Tcltk::call(d.entries[2], "cget", "-disabledbackground"),
                   Tcltk::call(Tcltk::call("winfo", "parent", d.entries[0]), "cget", "-background"));
         // Checked again only to make the entry editable. The third toggle leaves the row
         // unchecked, so the valid 9 is not stored.
         d.toggle(2);
         d.type(2, "9");
         d.toggle(2);
         d.click(d.ok);
       },
       true, {1000.0, 1000.0, none}},
      {"apply to all, one unchecked", false,
       [](const dialog& d) {
         // The value also reaches the disabled entry of row 0, as the texts show, but that row
         // stays unchecked and so gets no duration: none, 12.5, 12.5.
         d.type(d.apply_entry, "12.5");
         d.toggle(0);
         d.click(d.apply);
         for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(d.text(i), "12.5");
         d.click(d.ok);
       },
       true, {none, 12.5, 12.5}},
      {"unselect all, select all", true,
       [](const dialog& d) {
         // Both buttons must switch the entries' states along with the boxes, not the variables
         // alone.
         d.click(d.unselect_all);
         EXPECT_FALSE(d.checked(0) || d.checked(1));
         EXPECT_EQ(Tcltk::call(d.entries[1], "cget", "-state"), "disabled");
         d.click(d.select_all);
         EXPECT_TRUE(d.checked(0) && d.checked(1));
         EXPECT_EQ(Tcltk::call(d.entries[1], "cget", "-state"), "normal");
         d.toggle(0);
         d.click(d.ok);
       },
       true, {none, 1.0}},
      {"nothing checked", false,
       [](const dialog& d) {
         // The result tells that the user confirmed, not that anything was stored: it is true here
         // although no duration is written.
         d.click(d.unselect_all);
         d.click(d.ok);
       },
       true, {none, none, none}},
      {"every row unchecked by hand", true,
       [](const dialog& d) {
         d.toggle(0);
         d.toggle(1);
         d.key("<Return>");
       },
       true, {none, none}},
      {"Return", false,
       [](const dialog& d) {
         d.type(0, "3");
         d.key("<Return>");
       },
       true, {3.0, 1000.0, 1000.0}},
      // A box the user clicked keeps the focus: Return there is OK, with
      // the box as shown.
      {"Return on a box just unchecked", false,
       [](const dialog& d) {
         // The key goes to the box itself, not to the toplevel. Row 1 must stay unchecked, which
         // gives 1000, none, 1000; a Return that toggled the box again would store its 1000.
         d.toggle(1);
         Gui_test::press_key(d.checks[1], "<Return>");
       },
       true, {1000.0, none, 1000.0}},
      {"Alt-O", true, [](const dialog& d) { d.key("<Alt-O>"); }, true, {1.0, 1.0}},
      {"Alt-c", false,
       [](const dialog& d) {
         // The typed 3 is dropped with the rest of the dialog.
         d.type(0, "3");
         d.key("<Alt-c>");
       },
       false, {none, none, none}},
      {"closed by the window manager", true, [](const dialog& d) { Gui_test::wm_close(d.top); }, false,
       {none, none}},
  };
  // Listed in the order of the dialog's rows, so that stored[i] belongs to definitions[i].
  const std::vector<name_pair> operators{{"", "cpu"}, {"", "dsp"}, {"hw", "fpga"}}, media{{"", "bus"}, {"", "link"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each case starts from a new application, since durations stored by the case before would
    // otherwise still be in the model.
    Cvn_fixture::reset_application();
    architecture();
    changes = 0;
    const bool result =
        r.transfer ? show(no_transfer_duration(), r.answer) : show(no_operation_duration(), r.answer);
    EXPECT_EQ(result, r.result);
    // The application is marked changed once when a duration was stored,
    // not at all otherwise (cancelled, or confirmed with no row checked).
    const bool stored = std::any_of(r.stored.begin(), r.stored.end(), [](const auto& d) { return d.has_value(); });
    EXPECT_EQ(changes, stored ? 1 : 0);
    const std::vector<name_pair>& definitions = r.transfer ? media : operators;
    // Keeps the loop below within both vectors when a case lists too few or too many values.
    ASSERT_EQ(r.stored.size(), definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i)
      EXPECT_EQ(r.transfer ? transfer_duration(definitions[i]) : operation_duration(definitions[i]), r.stored[i])
          << definitions[i].second;
  }
}

TEST_F(Duration_dialog_test, NothingToAskNothingShown) {
  // False, and no window: one that opens is closed at once.
  const auto shows_nothing = [&](const std::exception& failure) {
    bool opened = false;
    // The timer fires only if show() enters the event loop, as it does when it waits for a window.
    // Destroying that window ends the wait, so a wrong dialog fails the test instead of hanging
    // it.
    const std::string timer = Tcltk::after(0, [&] {
      if (auto w = Gui_test::newest_toplevel(top)) {
        opened = true;
        Tcltk::destroy(*w);
      }
    });
    const bool result = Duration_dialog_ctk::show(top, main, failure);
    // If show() returned without running the event loop, the timer is still pending. Left alone it
    // would fire later, with a reference to a local variable that is gone, and close some other
    // window.
    Tcltk::after_cancel(timer);
    return !result && !opened;
  };
  // Another failure; no main architecture; a main architecture without
  // media for a transfer.
  EXPECT_TRUE(shows_nothing(Failure("Some other failure")));
  // This must come before the definitions below, while no main architecture is set.
  EXPECT_TRUE(shows_nothing(no_operation_duration()));
  Architecture::medium_definition_create("", "bus", Types::bustype::SamMP, {}, "");
  Architecture::operator_definition_create("", "cpu", {{"bus", "b0"}}, {}, "", {Types::code_generation_phase::Loop});
  // The definition "bus" exists but no medium of "solo" uses it, so the transfer has no row to
  // offer: rows come from the architecture's media, not from all definitions.
  Architecture::architecture_create("", "solo", {{"P1", {"", "cpu"}, Types::No_coord{}}}, "P1", {}, {},
                                    Types::No_coord{}, "");
  Architecture::archi_main_set({"", "solo"});
  EXPECT_TRUE(shows_nothing(no_transfer_duration()));
  EXPECT_EQ(changes, 0);
}

TEST_F(Duration_dialog_test, EntryTexts) {
  struct row {
    const char* text;
    // A text with neither a value nor the negative flag must raise Field_Not_Float; with the flag
    // it must raise Float_Not_Greater_Equal.
    std::optional<double> value;  // none: not a float
    bool negative = false;
  };
  // Edge cases: "-0" passes because it equals 0, "-1e-9" fails because the bound has no tolerance,
  // "-inf" is refused as no float rather than as negative, and "1e999" exceeds the range of a
  // double.
  for (const row& r : std::vector<row>{{"0", 0.0},
                                       {"1000", 1000.0},
                                       {"2.5", 2.5},
                                       {"1e3", 1000.0},
                                       {"  7\t", 7.0},
                                       {"-0", 0.0},
                                       {"-1", std::nullopt, true},
                                       {"-1e-9", std::nullopt, true},
                                       {"", std::nullopt},
                                       {"   ", std::nullopt},
                                       {"ten", std::nullopt},
                                       {"1,5", std::nullopt},
                                       {"3 4", std::nullopt},
                                       {"inf", std::nullopt},
                                       {"-inf", std::nullopt},
                                       {"infinity", std::nullopt},
                                       {"nan", std::nullopt},
                                       {"1e999", std::nullopt}}) {
    SCOPED_TRACE(r.text);
    try {
      // The two paths are only carried into the exceptions, so no widgets need to exist for them.
      const double d = Duration_dialog_ctk::row_duration(".c", ".e", r.text);
      // A text that should have been refused but returns a number fails here, since its expected
      // value is none.
      EXPECT_EQ(std::optional<double>(d), r.value);
    } catch (const Duration_dialog_ctk::Field_Not_Float& e) {
      EXPECT_FALSE(r.value || r.negative);
      EXPECT_EQ(e.check_button, ".c");
      EXPECT_EQ(e.entry, ".e");
    } catch (const Duration_dialog_ctk::Float_Not_Greater_Equal& e) {
      EXPECT_TRUE(r.negative);
      EXPECT_EQ(e.minimum, 0.0);
    }
  }
}

TEST_F(Duration_dialog_test, Screenshot) {
  architecture();
  show(no_operation_duration(), [](const dialog& d) {
    // One edited row and one unchecked row, so that the picture shows both looks of an entry.
    d.type(1, "250");
    d.toggle(2);
    EXPECT_FALSE(Gui_test::screenshot(d.top, "duration_dialog").empty());
    // The entry of a checked row is shown white, the others greyed.
    ASSERT_EQ(d.entries.size(), 3u);
    // Digits and border cover the smaller part of an entry, so more than half of the pixels being
    // white tells its background. Only row 2, which is unchecked, must fall below that.
    for (std::size_t row = 0; row < d.entries.size(); ++row) {
      const Gui_test::picture pic = Gui_test::picture_of(d.entries[row]);
      EXPECT_EQ(pic.count(Gui_test::rgb("white")) > pic.pixels.size() / 2, row != 2) << row;
    }
    d.click(d.cancel);
  });
}

// A run whose durations are missing: the dialog after each failure, the
// heuristic run again while it answers true, as the main window does.
TEST_F(Duration_dialog_test, RunRetriedUntilItsDurationsAreComplete) {
  std::string text = example("pipeline.cvn", " accumulate = 4;\n");
  const std::string transfer = " int = 0.25;\n";
  // Takes the transfer duration of "int" out of the example. If the example no longer held this
  // text, find would give npos and erase would throw, so the test cannot go on with complete
  // durations unnoticed.
  text.erase(text.find(transfer), transfer.size());
  read(text);

  std::vector<std::string> titles;
  // Accepts the defaults of each dialog and notes its title, which tells what was missing.
  const auto answer_ok = [&](const std::string& w) {
    titles.push_back(Tcltk::call("wm", "title", w));
    const dialog d(w);
    d.click(d.ok);
  };
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  bool done = false;
  // Two failures are expected, so the third attempt succeeds. The limit of four ends the loop if
  // an answer does not cure its failure.
  for (int attempt = 0; attempt < 4 && !done; ++attempt) {
    try {
      driver.adequation(graph());
      done = true;
    } catch (const std::exception& e) {
      // The handler is set anew for each failure, because every failed attempt opens a dialog of
      // its own.
      Gui_test::when_dialog(top, answer_ok);
      // False means that no answer was confirmed, so another attempt would fail in the same way.
      if (!Duration_dialog_ctk::show(top, main, e)) break;
    }
  }
  EXPECT_TRUE(done);
  // Sorted because the order in which the run meets the two missing durations does not matter
  // here.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Unable to execute /accumulate", "Unable to transfer int data"}));
  EXPECT_EQ(operation_duration({"", "cpu"}), std::nullopt);  // "filter": none asked
  // The accepted defaults are in the model: 1000 for the operation here and 1 for the transfer
  // below.
  EXPECT_EQ(*Application::operatordef("", "cpu")->durations.find({"", "accumulate"}), 1000.0);
  EXPECT_EQ(transfer_duration({"", "link"}), 1.0);
  // One notification for each of the two dialogs.
  EXPECT_EQ(changes, 2);
}

}  // namespace
