// The absolute-constraints window over an application read from text: its
// title, groups and operators, the lines of the constraints, the operators
// common to the selected groups, Create, Remove, double click, OK and
// Cancel, the operators of other architectures, constraints on missing
// groups, the registry and the two commands of the Constraints menu.
#include "gui/editors/xsc_ctk.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "application/application.hpp"
#include "application_fixture.hpp"
#include "common/i18n.hpp"
#include "graphs/unroll_flag.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/main_window.hpp"
#include "gui/common/tcltk.hpp"

namespace {

using Application::operator_spec;
using Ihmcommon_ctk::window_kind;
using lines = std::vector<std::string>;

// The window, its registry entry and the operators of a constraint are all looked up by such a
// pair, so these two names must match the architectures that application_text declares.
const Types::name_pair board{"", "board"};
const Types::name_pair spare{"", "spare"};
operator_spec on_board(const std::string& op) { return {board, op}; }
operator_spec on_spare(const std::string& op) { return {spare, op}; }

// Tests drive the real widgets through Tcl commands and then compare three things: the listbox
// lines, the constraints stored in the application, and the number of change notices.
class Xsc_test : public Gui_test::Application_fixture {
 protected:
  // An example application with a second architecture, three user groups
  // and constraints naming operators of both architectures. Read in file
  // order, the constraints are held newest first.
  static std::string application_text() {
    // The filters constraint spans both architectures, so board's window shows "filters host accel
    // " and spare's "filters X1 ". The group named empty has no constraint, which gives the tests
    // a group whose operator set is empty.
    return example("conditioned.cvn", "absolute constraint : io on board.host ;\n") +
           "def architecture spare :\n"
           "operators:\n cpu X1;\n cpu X2;\n"
           "medias:\n shm N;\n"
           "connections:\n X1.s0 N;\n X2.s0 N;\n"
           "operation_group filters : [\\\\vision\\f,attach_all] ;\n"
           "operation_group empty : ;\n"
           "absolute constraint : io on board.host ;\n"
           "absolute constraint : filters on board.host board.accel spare.X1 ;\n";
  }

  // The base SetUp comes first because it makes `top`, which the main window then uses as its
  // frame. The multi-period flag is global and is read while a window is built, so it is set
  // before a test opens one.
  void SetUp() override {
    Application_fixture::SetUp();
    Unroll::multi_period() = false;
    mw.frame = top;
    mw.on_change = [this] { ++changes; };
    read(application_text());
  }
  // A test that turned the flag on and failed halfway would otherwise leave it on for the tests
  // that follow.
  void TearDown() override {
    Unroll::multi_period() = false;
    Application_fixture::TearDown();
  }

  // EXPECT_TRUE does not stop the test, so the result may be null after a failure. The shared
  // pointer keeps the state readable after the window has closed, which is why tests can still ask
  // about `w->top` after OK or Cancel.
  std::shared_ptr<Xsc_ctk::xsc_window> open(const Types::name_pair& a = board) {
    Xsc_ctk::absolute_constraints(mw, a);
    auto w = Xsc_ctk::window_state(a);
    EXPECT_TRUE(w);
    return w;
  }

  static lines list(const std::string& listbox) { return Tcltk::call_list(listbox, "get", 0, "end"); }
  // The texts of the check buttons that are on.
  static lines checked(const Xsc_ctk::xsc_window& w) {
    lines out;
    // The buttons run parallel to `items`, so one index serves both. Tk keeps the state of a check
    // button in a variable, so its name is asked for first and then its value, "1" being Tk's
    // default for on.
    for (std::size_t i = 0; i < w.items.size(); ++i)
      if (Tcltk::get_var(Tcltk::call(w.check_buttons[i], "cget", "-variable")) == "1")
        out.push_back(Tcltk::call(w.check_buttons[i], "cget", "-text"));
    return out;
  }
  // Clearing first makes the selection exactly these indices. Selecting by command runs no mouse
  // binding, so the check buttons stay as they were; tests of Create rely on that and set the
  // buttons themselves.
  static void select(const std::string& listbox, const std::vector<int>& indices) {
    Tcltk::call(listbox, "selection", "clear", 0, "end");
    for (int i : indices) Tcltk::call(listbox, "selection", "set", i);
  }
  // Groups selected as the mouse does: the view follows the release of the
  // button.
  static void select_groups(const Xsc_ctk::xsc_window& w, const std::vector<int>& indices) {
    // `bind` with a widget and an event returns the script bound to them, which is then run
    // directly without a real mouse event.
    select(w.group_list, indices);
    Tcltk::eval(Tcltk::call("bind", w.group_list, "<ButtonRelease-1>"));
  }
  static void check(const Xsc_ctk::xsc_window& w, const std::string& op, bool on) {
    // Tk's `select` and `deselect` set the variable without running the button's command. A name
    // that no button carries changes nothing and reports nothing.
    for (const auto& b : w.check_buttons)
      if (Tcltk::call(b, "cget", "-text") == op) Tcltk::call(b, on ? "select" : "deselect");
  }

  // Returns a copy, so a list taken before an edit can be compared with the one after it.
  std::vector<Application::absolute_constraint> stored() const {
    const auto& d = Application::get_absolute_constraints();
    return {d.begin(), d.end()};
  }

  Ihm_ctk::main_window mw;
  // Goes up with each call of `on_change`: 1 after OK even when nothing was edited, 0 after Cancel
  // or the window manager's close.
  int changes = 0;
};

TEST_F(Xsc_test, TitleGroupsOperatorsAndLines) {
  auto w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(Tcltk::call("wm", "title", w->top), "Absolute Constraints: board");
  // The groups appear sorted by name, not in the order of the text. The selections in the other
  // tests count on these positions: empty is 0, filters 1 and io 2.
  EXPECT_EQ(list(w->group_list), (lines{"empty", "filters", "io"}));
  lines texts;
  for (const auto& b : w->check_buttons) {
    texts.push_back(Tcltk::call(b, "cget", "-text"));
    EXPECT_EQ(Tcltk::call(b, "cget", "-anchor"), "w");
  }
  // The buttons are sorted too, while a constraint line keeps the stored order of its operators:
  // accel comes before host here, but the filters line reads "host accel".
  EXPECT_EQ(texts, (lines{"accel", "host"}));
  EXPECT_EQ(Tcltk::call(w->group_list, "cget", "-selectmode"), "extended");
  EXPECT_EQ(Tcltk::call(w->constraint_list, "cget", "-selectmode"), "extended");
  // The application's order reversed; each operator followed by a blank.
  EXPECT_EQ(list(w->constraint_list), (lines{"io host ", "filters host accel "}));
  EXPECT_TRUE(checked(*w).empty());
  // Single-period: the label stays out.
  EXPECT_EQ(Tcltk::call("winfo", "manager", *Gui_test::find_widget(w->top, "Label", "-text", "periods not prime")), "");
  Gui_test::wait_shown(w->top);
  Gui_test::screenshot(w->top, "absolute_constraints");
}

TEST_F(Xsc_test, OneWindowPerArchitectureRaisedWhenAskedAgain) {
  auto w = open();
  // Asking again for the same architecture must not register a second window, hence the count of
  // one below.
  Xsc_ctk::absolute_constraints(mw, board);
  ASSERT_EQ(mw.windows.size(), 1u);
  EXPECT_EQ(mw.windows.front().second, w->top);
  EXPECT_EQ(mw.windows.front().first, Xsc_ctk::window_type_of(board));
  auto s = open(spare);
  EXPECT_EQ(mw.windows.size(), 2u);
  EXPECT_EQ(Tcltk::call("wm", "title", s->top), "Absolute Constraints: spare");
  // A window shows just the operators of its own architecture. The io constraint has none on
  // spare, so it gets no line here.
  EXPECT_EQ(list(s->constraint_list), (lines{"filters X1 "}));
  // The window manager's close unregisters it without saving.
  Gui_test::wm_close(w->top);
  // The close request is handled by the event loop, so the window is gone only after events have
  // been run.
  EXPECT_TRUE(Gui_test::pump_until([&] { return !Tcltk::exists(w->top); }));
  EXPECT_EQ(mw.windows.size(), 1u);
  EXPECT_FALSE(Xsc_ctk::window_state(board));
  EXPECT_EQ(changes, 0);
}

TEST_F(Xsc_test, SelectedGroupsCheckTheirCommonOperators) {
  auto w = open();
  const std::vector<std::pair<std::vector<int>, lines>> cases{
      {{1}, {"accel", "host"}},  // filters: both of its operators
      {{1, 2}, {"host"}},        // filters and io: the common one
      {{2}, {"host"}},
      {{0, 2}, {}},  // a group without constraint empties the set
      {{}, {}},
  };
  for (const auto& [selection, expected] : cases) {
    // One window serves all the cases, so a refresh must also turn buttons off: accel, on after
    // {1}, has to go off for {1, 2}.
    select_groups(*w, selection);
    EXPECT_EQ(checked(*w), expected) << selection.size();
  }
}

TEST_F(Xsc_test, CreateOnTwoGroupsAppendsBothAndCreateWithNothingCheckedRemoves) {
  auto w = open();
  select(w->group_list, {0, 2});
  check(*w, "accel", true);
  check(*w, "host", true);
  Tcltk::call(w->create, "invoke");
  // Create drops the old line of a selected group and appends the new one at the end. From "io
  // host ", "filters host accel ", the io line goes, then empty and io are added in list order,
  // with operators in button order.
  EXPECT_EQ(list(w->constraint_list), (lines{"filters host accel ", "empty accel host ", "io accel host "}));
  // The selection is still empty and io: both checked.
  EXPECT_EQ(checked(*w), (lines{"accel", "host"}));

  // With no operator checked, Create removes the line of the selected group and adds none, so only
  // the line of empty disappears.
  select(w->group_list, {0});
  check(*w, "accel", false);
  check(*w, "host", false);
  Tcltk::call(w->create, "invoke");
  EXPECT_EQ(list(w->constraint_list), (lines{"filters host accel ", "io accel host "}));
  EXPECT_TRUE(stored().size() == 2 && changes == 0) << "nothing reaches the application before OK";
}

TEST_F(Xsc_test, RemoveTakesEverySelectedLineAndADoubleClickOne) {
  // Three lines, so that removing lines 0 and 1 one by one with shifting
  // indices would remove lines 0 and 2.
  auto w = open();
  select(w->group_list, {0});
  check(*w, "accel", true);
  Tcltk::call(w->create, "invoke");
  ASSERT_EQ(list(w->constraint_list), (lines{"io host ", "filters host accel ", "empty accel "}));
  select(w->constraint_list, {0, 1});
  Tcltk::call(w->remove, "invoke");
  EXPECT_EQ(list(w->constraint_list), (lines{"empty accel "}));

  // The line is selected first, as the first click of a real double click would do, before the
  // bound script is run.
  select(w->constraint_list, {0});
  Tcltk::eval(Tcltk::call("bind", w->constraint_list, "<Double-Button-1>"));
  EXPECT_TRUE(list(w->constraint_list).empty());
}

TEST_F(Xsc_test, OkWithoutChangeWritesBackMarksChangedAndCloses) {
  auto w = open();
  // The application held filters before io, and the window lists them reversed. OK writes the
  // order of the lines, so io comes first in what is stored, even without an edit.
  Tcltk::call(w->ok, "invoke");
  EXPECT_FALSE(Tcltk::exists(w->top));
  EXPECT_TRUE(mw.windows.empty());
  EXPECT_EQ(changes, 1);
  // The edited constraints first, then the other architectures'; each
  // group once.
  EXPECT_EQ(stored(),
            (std::vector<Application::absolute_constraint>{
                {"io", {on_board("host")}}, {"filters", {on_board("host"), on_board("accel"), on_spare("X1")}}}));
}

TEST_F(Xsc_test, CancelLeavesTheApplicationAsItWas) {
  // Taken before the window opens, so that a change made by merely opening it would show as well.
  const auto before = stored();
  auto w = open();
  select(w->constraint_list, {0, 1});
  Tcltk::call(w->remove, "invoke");
  Tcltk::call(w->cancel, "invoke");
  EXPECT_FALSE(Tcltk::exists(w->top));
  EXPECT_TRUE(mw.windows.empty());
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(changes, 0);
}

TEST_F(Xsc_test, OperatorsOfOtherArchitecturesAreKept) {
  auto w = open();
  // Create replaces "filters host accel " by "filters accel ". On OK, X1 of spare, which this
  // window does not show, is put back behind accel.
  select(w->group_list, {1});
  check(*w, "host", false);
  check(*w, "accel", true);
  Tcltk::call(w->create, "invoke");
  Tcltk::call(w->ok, "invoke");
  EXPECT_EQ(stored(), (std::vector<Application::absolute_constraint>{
                          {"io", {on_board("host")}}, {"filters", {on_board("accel"), on_spare("X1")}}}));
  // Removing every operator of this architecture keeps the other ones.
  w = open();
  select(w->constraint_list, {0, 1});
  Tcltk::call(w->remove, "invoke");
  Tcltk::call(w->ok, "invoke");
  // The io constraint named only an operator of board, so it vanishes entirely, while filters
  // survives with its operator of spare.
  EXPECT_EQ(stored(), (std::vector<Application::absolute_constraint>{{"filters", {on_spare("X1")}}}));
}

TEST_F(Xsc_test, AConstraintOnAMissingGroupIsNotLoadedAndOkDropsIt) {
  // Added straight to the application after the text was read, since no group of that name is
  // declared. The warning comes while the window loads, so the capture has to surround `open`.
  Application::add_absolute_constraint({"nowhere", {on_board("accel")}});
  std::shared_ptr<Xsc_ctk::xsc_window> w;
  const std::string err = Gui_test::capture_stderr([&] { w = open(); });
  EXPECT_NE(err.find("Absolute constraint on non-existing operation group nowhere"), std::string::npos) << err;
  EXPECT_EQ(list(w->constraint_list), (lines{"io host ", "filters host accel "}));
  Tcltk::call(w->ok, "invoke");
  for (const auto& c : stored()) EXPECT_NE(c.first, "nowhere");
  // The loop above would also pass on an empty list; the count shows that io and filters are still
  // there.
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Xsc_test, PeriodsNotPrimeOnlyWhenBuiltInMultiPeriodMode) {
  Unroll::multi_period() = true;
  auto w = open();
  // The label exists in both modes, so finding it proves nothing. What differs is its geometry
  // manager: "pack" when it is shown, an empty text when it was not packed.
  EXPECT_EQ(Tcltk::call("winfo", "manager", *Gui_test::find_widget(w->top, "Label", "-text", "periods not prime")),
            "pack");
  // The flag read when the window is built, not afterwards.
  Unroll::multi_period() = false;
  // The window must be closed first, because `open` would otherwise raise the existing one instead
  // of building another with the new flag.
  Tcltk::call(w->cancel, "invoke");
  w = open();
  EXPECT_EQ(Tcltk::call("winfo", "manager", *Gui_test::find_widget(w->top, "Label", "-text", "periods not prime")), "");
}

TEST_F(Xsc_test, TheTwoMenuCommands) {
  // On main: the main architecture's window.
  Xsc_ctk::main_architecture_abs_cnsts(mw);
  ASSERT_EQ(mw.windows.size(), 1u);
  EXPECT_EQ(mw.windows.front().first, Xsc_ctk::window_type_of(board));
  // Closed so that the chooser is the one window registered in the checks that follow.
  Ihmcommon_ctk::generic_window_close(mw, mw.windows.front().first);

  // The chooser lists the architectures; its choice opens the window.
  Xsc_ctk::choose_architecture_for_abs_cnsts(mw);
  ASSERT_EQ(mw.windows.size(), 1u);
  EXPECT_EQ(mw.windows.front().first, Ihmcommon_ctk::window_type(window_kind::WAsk_constraints));
  const std::string chooser = mw.windows.front().second;
  EXPECT_TRUE(Gui_test::find_widget(chooser, "Label", "-text", "Choose architecture to constraint:"));
  const std::string names = *Gui_test::find_widget(chooser, "Listbox");
  EXPECT_EQ(list(names), (lines{"board", "spare"}));
  Tcltk::call(names, "selection", "set", 1);
  Tcltk::call(*Gui_test::find_widget(chooser, "Button", "-text", I18n::transl("OK")), "invoke");
  EXPECT_TRUE(Xsc_ctk::window_state(spare));
  // The chooser stays registered after its OK, beside the window it opened for spare.
  EXPECT_EQ(mw.windows.size(), 2u);
}

TEST_F(Xsc_test, WithoutArchitectureTheCommandsDoNothing) {
  // Replaces the application read in SetUp by one without architectures, so neither command has
  // anything to open.
  Cvn_fixture::reset_application();
  Xsc_ctk::main_architecture_abs_cnsts(mw);
  Xsc_ctk::choose_architecture_for_abs_cnsts(mw);
  EXPECT_TRUE(mw.windows.empty());
}

// Seeded random sessions of selections, Create and Remove, followed by OK,
// against a model of the constraints kept beside the window.
TEST_F(Xsc_test, RandomSessionsMatchTheirModel) {
  // The fixed seed gives the same sequence on each run of the program, so the run and step named
  // in a failure can be reproduced.
  std::mt19937 random(64);
  const lines groups{"empty", "filters", "io"};
  const lines operators{"accel", "host"};
  for (int run = 0; run < 12; ++run) {
    // OK at the end of a run changes the stored constraints, so the next run reads the text again
    // to match the model's starting point.
    Cvn_fixture::reset_application();
    read(application_text());
    auto w = open();
    ASSERT_TRUE(w);
    // Kept in the order of the window's lines, with operators in the order shown, because both
    // orders are compared.
    std::vector<std::pair<std::string, lines>> model{{"io", {"host"}}, {"filters", {"host", "accel"}}};
    for (int step = 0; step < 10; ++step) {
      if (random() % 2 == 0) {
        std::vector<int> sel;
        lines chosen, on;
        // The selection may turn out empty; `chosen` is then empty too, and Create must leave the
        // lines alone.
        for (int i = 0; i < 3; ++i)
          if (random() % 2 == 0) {
            sel.push_back(i);
            chosen.push_back(groups[i]);
          }
        select(w->group_list, sel);
        for (const auto& op : operators) {
          const bool b = random() % 2 == 0;
          check(*w, op, b);
          if (b) on.push_back(op);
        }
        Tcltk::call(w->create, "invoke");
        // Same rule as the window: the old entry goes and the new one is appended. With filters
        // selected and accel checked, {io: host}, {filters: host accel} becomes {io: host},
        // {filters: accel}. With nothing checked, the entry is just erased.
        for (const auto& g : chosen) {
          std::erase_if(model, [&](const auto& c) { return c.first == g; });
          if (!on.empty()) model.emplace_back(g, on);
        }
      } else {
        std::vector<int> sel;
        decltype(model) kept;
        // Positions in the model serve as line numbers in the listbox, which holds because the two
        // were found equal after the step before.
        for (std::size_t i = 0; i < model.size(); ++i) {
          if (random() % 2 == 0)
            sel.push_back(static_cast<int>(i));
          else
            kept.push_back(model[i]);
        }
        select(w->constraint_list, sel);
        Tcltk::call(w->remove, "invoke");
        model = kept;
      }
      lines expected;
      for (const auto& [g, ops] : model) {
        std::string line = g + " ";
        for (const auto& op : ops) line += op + " ";
        expected.push_back(line);
      }
      // An ASSERT, since once the window and the model differ, the later selections would point at
      // different lines.
      ASSERT_EQ(list(w->constraint_list), expected) << "run " << run << " step " << step;
    }
    Tcltk::call(w->ok, "invoke");
    std::map<std::string, std::vector<operator_spec>> want;
    // The map sorts by group name, so the order of the lines is kept separately.
    lines order;
    for (const auto& [g, ops] : model) {
      order.push_back(g);
      for (const auto& op : ops) want[g].push_back(on_board(op));
    }
    // X1 belongs to spare and cannot be edited in board's window, so filters is stored even when
    // its line was removed. It then comes last: a model of {io: host} gives io with host, followed
    // by filters with X1 alone.
    if (std::find(order.begin(), order.end(), "filters") == order.end()) order.push_back("filters");
    // Added after the loop, so that it stands behind the operators of board, as OK writes them.
    want["filters"].push_back(on_spare("X1"));
    std::vector<Application::absolute_constraint> expected;
    for (const auto& g : order) expected.emplace_back(g, want[g]);
    EXPECT_EQ(stored(), expected) << "run " << run;
  }
}

}  // namespace
