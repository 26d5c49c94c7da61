// The main window built in the test's toplevel: menus, check entries and
// their settings, global keys, title, modified flag, Delete submenus,
// printers and the window manager's close.
#include <algorithm>
#include <map>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "common/napp_v.hpp"
#include "files/read.hpp"
#include "graphs/adequation_graph.hpp"
#include "gui/browser/view.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/progress_box.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;

// Builds the main window afresh for each test and afterwards puts back what outlives it. The
// settings, the progress box's flag and the application belong to the process, so a check entry
// invoked or a group created in one test would otherwise change the starting state of the next.
class Main_window_test : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    // The window must be built on an empty application: the tests expect the Delete cascades to
    // start disabled and compare complete lists of groups.
    Application::close();
    // Both values are copied before the window is created, so that TearDown restores what held
    // before the window or a check entry could write to them.
    saved_settings_ = Ihmcommon_ctk::settings();
    saved_auto_close_ = *Progress_box::box().auto_close;
    // The middle argument is the install directory, which RecordsStartAsDescribed reads back from
    // the session. With the other two empty, that test expects "." as the current directory and no
    // file name.
    w = Ihm_ctk::top_win_create_with_args(top, {std::nullopt, "/inst", std::nullopt});
    // The window takes the size its contents ask, as the program's does.
    Tcltk::call("wm", "geometry", top, "");
    Gui_test::wait_shown(top);
  }
  void TearDown() override {
    // The records go first, while the toplevel still exists, because their destruction uninstalls
    // the event hooks. A test that has already reset them is no problem, since resetting an empty
    // pointer does nothing.
    w.reset();
    Ihmcommon_ctk::settings() = saved_settings_;
    *Progress_box::box().auto_close = saved_auto_close_;
    Application::close();
    Gui_fixture::TearDown();
  }

  // The menu of the menu button showing that title.
  std::string menu(const std::string& title) {
    // Finds the button by its text and follows its -menu option to the menu's path. An unknown
    // title gives an empty string, which MenusReadBackWithTheirLabelsAcceleratorsAndStates checks
    // before it uses the path.
    auto b = Gui_test::find_widget(w->mw.frame, "Menubutton", "-text", title);
    if (!b) return "";
    return Tcltk::call(*b, "cget", "-menu");
  }

  // The index of the entry of the menu with that label.
  std::int64_t entry(const std::string& m, const std::string& label) {
    // Tk answers with the index of the last entry, not with a count, so the loop below includes n.
    const std::int64_t n = Tcltk::call_int(m, "index", "end");
    // The type is tested before the label because a Tk separator has no -label option, and asking
    // for it would be a Tcl error.
    for (std::int64_t i = 0; i <= n; ++i)
      if (Tcltk::call(m, "type", i) != "separator" && Tcltk::call(m, "entrycget", i, "-label") == label) return i;
    // ADD_FAILURE records the failure without ending the test, so the caller carries on with -1 as
    // the index.
    ADD_FAILURE() << "no entry " << label << " in " << m;
    return -1;
  }

  std::string title() { return Tcltk::call("wm", "title", top); }

  // Owned by the fixture and not by the toplevel, so the records can still be read after the
  // window has been destroyed, as the window manager's close test does.
  std::unique_ptr<Ihm_ctk::main_records> w;

 private:
  Ihmcommon_ctk::gui_settings saved_settings_;
  bool saved_auto_close_ = true;
};

// Each entry as "type label [accelerator] state".
std::vector<std::string> read_menu(const std::string& m) {
  std::vector<std::string> out;
  // For a menu without entries Tk answers "none" instead of a number, so this has to be tested
  // before the conversion to an integer.
  const std::string last = Tcltk::call(m, "index", "end");
  if (last == "none") return out;
  for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i) {
    const std::string type = Tcltk::call(m, "type", i);
    if (type == "separator") {
      out.push_back("----");
      continue;
    }
    std::string line = type + " " + Tcltk::call(m, "entrycget", i, "-label");
    // Cascades are listed without asking for an accelerator. Open reads back as "command Open
    // [Ctrl-O] normal", Included Libraries as "cascade Included Libraries normal".
    if (type != "cascade") {
      const std::string acc = Tcltk::call(m, "entrycget", i, "-accelerator");
      if (!acc.empty()) line += " [" + acc + "]";
    }
    line += " " + Tcltk::call(m, "entrycget", i, "-state");
    out.push_back(line);
  }
  return out;
}

TEST_F(Main_window_test, MenusReadBackWithTheirLabelsAcceleratorsAndStates) {
  // The map iterates in alphabetical order of the titles, so this table says nothing about the
  // order of the buttons, which is checked separately below.
  const std::map<std::string, std::vector<std::string>> expected{
      {"File",
       {"command Open [Ctrl-O] normal", "command Save [Ctrl-S] normal", "command Save as normal",
        "command Close normal", "----", "cascade Included Libraries normal",
        "command Specify Library Directories normal", "----", "command Quit [Ctrl-Q] normal"}},
      {"Options",
       {"checkbutton Keep Information in the Principal Window [Ctrl-K] normal",
        "checkbutton Save Adequation with Application normal"}},
      {"Algorithm",
       {"command New Algorithm Window [Ctrl-N] normal", "----", "command Define Operation Group normal",
        "cascade Delete Operation Group disabled"}},
      {"Architecture",
       {"command Define Operator normal", "command Edit Operator Definition normal", "cascade Delete Operator disabled",
        "----", "command Define Medium normal", "command Edit Medium Definition normal",
        "cascade Delete Medium disabled", "----", "command Define Architecture normal",
        "command Edit Architecture Definition normal", "command Edit Main Architecture [Ctrl-Shift-A] normal",
        "cascade Delete Architecture disabled"}},
      {"Constraints", {"command Absolute Constraints normal", "command Absolute Constraints on Main normal"}},
      {"Adequation",
       {"command Launch Adequation [F3] normal", "----", "checkbutton Keep progress box at end normal", "----",
        "command Display Schedule [F4] normal"}},
      {"Code",
       {"command Generate Macros Executive(s) [F7] normal", "command Display Macros Executive(s) [F8] normal", "----",
        "checkbutton Generate Operation Macros normal", "checkbutton Generate Chronos normal",
        "checkbutton Generate m4x Files normal"}},
      {"Help",
       {"command User Manual (html) [F1] normal", "command Tutorial (html) [F2] normal",
        "command Reference Manual (html) normal", "----", "command Copyright normal", "command About normal"}},
  };
  for (const auto& [title, entries] : expected) {
    const std::string m = menu(title);
    // Fatal, unlike the checks after it, because without a menu path there is nothing that
    // read_menu could ask Tk about.
    ASSERT_FALSE(m.empty()) << title;
    EXPECT_EQ(read_menu(m), entries) << title;
    // A tearoff line would be an extra entry at index 0 and would shift the others by one.
    EXPECT_EQ(Tcltk::call_int(m, "cget", "-tearoff"), 0) << title;
  }
  // The eight buttons from the left, in this order.
  std::vector<std::string> order;
  // Any menu button will do here, as its parent is the bar that holds them all. The slaves of the
  // bar come back in packing order, which is left to right for buttons packed to the left.
  const std::string bar = Tcltk::call("winfo", "parent", *Gui_test::find_widget(w->mw.frame, "Menubutton"));
  for (const auto& b : Tcltk::call_list("pack", "slaves", bar)) order.push_back(Tcltk::call(b, "cget", "-text"));
  EXPECT_EQ(order, (std::vector<std::string>{"File", "Options", "Algorithm", "Architecture", "Constraints",
                                             "Adequation", "Code", "Help"}));
  // The submenus hang where the records say.
  EXPECT_EQ(Tcltk::call(menu("File"), "entrycget", entry(menu("File"), "Included Libraries"), "-menu"),
            w->session.lib_menu);
  // These two records name the whole menu of a button, whereas lib_menu and media_delete_menu name
  // submenus that hang from a cascade entry.
  EXPECT_EQ(w->session.algo_menu, menu("Algorithm"));
  EXPECT_EQ(w->session.archi_menu, menu("Architecture"));
  EXPECT_EQ(Tcltk::call(menu("Architecture"), "entrycget", entry(menu("Architecture"), "Delete Medium"), "-menu"),
            w->session.media_delete_menu);
}

TEST_F(Main_window_test, RecordsStartAsDescribed) {
  const Ihm_ctk::main_window& mw = w->mw;
  EXPECT_EQ(mw.current_dir, ".");
  EXPECT_FALSE(mw.file_name);
  EXPECT_FALSE(mw.algo_clipboard);
  EXPECT_FALSE(mw.archi_clipboard);
  // Addresses are compared, not contents: both names must denote the same string, so that a change
  // through one is seen through the other.
  EXPECT_EQ(&mw.info_text, &mw.message_text);
  EXPECT_EQ(Tcltk::widget_class(mw.info_text), "Text");
  EXPECT_EQ(Tcltk::call_int(mw.info_text, "cget", "-height"), 13);
  EXPECT_EQ(Tcltk::call(mw.info_text, "cget", "-wrap"), "word");
  EXPECT_EQ(Tcltk::call(mw.info_text, "cget", "-background"), "gray86");
  EXPECT_EQ(Tcltk::call(mw.upper_text, "cget", "-background"), "white");
  EXPECT_EQ(w->session.instdir, "/inst");
  // As many as the accelerators shown in the menus: Ctrl with O, S, Q, K and N make five,
  // Ctrl-Shift-A is the sixth, and F1, F2, F3, F4, F7 and F8 bring the sum to twelve.
  EXPECT_EQ(w->session.global_bindings.size(), 12u);
  EXPECT_EQ(Tcltk::get_var(w->session.m4x_files_var), "0");
  EXPECT_EQ(title(), Basic::banner());
}

// What each check entry sets, read after it is checked.
TEST_F(Main_window_test, CheckEntriesSetTheirSettings) {
  struct row {
    std::string menu, label;
    // A function rather than a value, so that the setting is read anew after each invocation.
    std::function<bool()> setting;  // the setting that follows the mark
    // The value the setting takes when the entry is marked. It is false where the label says the
    // opposite of the setting: marking "Keep Information in the Principal Window" turns clear_info
    // off.
    bool when_checked;
  };
  const std::vector<row> rows{
      {"Options", "Keep Information in the Principal Window", [] { return Ihmcommon_ctk::settings().clear_info; },
       false},
      {"Options", "Save Adequation with Application", [&] { return w->session.save_adequation; }, true},
      {"Adequation", "Keep progress box at end", [] { return *Progress_box::box().auto_close; }, false},
      {"Code", "Generate Operation Macros", [&] { return w->mw.gen_operation_macros; }, true},
      {"Code", "Generate Chronos", [&] { return w->mw.gen_chronos; }, true},
  };
  // Invoking a checkbutton flips its mark, so two invocations take each entry from unmarked to
  // marked and back. Every row thus leaves its setting as it found it, and the rows do not depend
  // on each other.
  for (const auto& r : rows) {
    const std::string m = menu(r.menu);
    EXPECT_EQ(r.setting(), !r.when_checked) << r.label << " before";
    Tcltk::call(m, "invoke", entry(m, r.label));
    EXPECT_EQ(r.setting(), r.when_checked) << r.label << " checked";
    Tcltk::call(m, "invoke", entry(m, r.label));
    EXPECT_EQ(r.setting(), !r.when_checked) << r.label << " unchecked";
  }
  // Generate m4x Files has no watcher: its variable is read when code is
  // generated.
  const std::string code = menu("Code");
  Tcltk::call(code, "invoke", entry(code, "Generate m4x Files"));
  // Tcl variables hold strings, hence the comparison with "1" and not with a boolean.
  EXPECT_EQ(Tcltk::get_var(w->session.m4x_files_var), "1");
}

TEST_F(Main_window_test, CtrlKFlipsKeepInformation) {
  const std::string options = menu("Options");
  // The variable's name is taken from the entry itself, so the test sees the mark that the user
  // sees and can compare it with the setting.
  const std::string var =
      Tcltk::call(options, "entrycget", entry(options, "Keep Information in the Principal Window"), "-variable");
  // The expectations below assume an unmarked entry at the start; from a marked one each key press
  // would flip the other way.
  ASSERT_TRUE(Ihmcommon_ctk::settings().clear_info);
  Gui_test::press_key(w->mw.info_text, "<Control-Key-k>");
  EXPECT_EQ(Tcltk::get_var(var), "1");
  EXPECT_FALSE(Ihmcommon_ctk::settings().clear_info);
  // The information text is now kept.
  Ihmcommon_ctk::message_info(w->mw.info_text, "kept");
  // Cleaning would empty the text if clear_info were still set, so the message that survives shows
  // that the setting takes effect and is not merely stored.
  Ihmcommon_ctk::text_clean(w->mw.info_text);
  // Tk keeps a newline of its own at the end of a text, and "end-1c" leaves it out. The newline
  // that remains was written with the message.
  EXPECT_EQ(Tcltk::call(w->mw.info_text, "get", "1.0", "end-1c"), "kept\n");
  // The second press is made in the other text, so both texts are shown to reach the same flag.
  Gui_test::press_key(w->mw.upper_text, "<Control-Key-k>");
  EXPECT_EQ(Tcltk::get_var(var), "0");
  EXPECT_TRUE(Ihmcommon_ctk::settings().clear_info);
}

TEST_F(Main_window_test, KeysWithNothingToActOnSayNothing) {
  // Edit Main Architecture without an architecture to choose, and Display
  // Schedule without a result, open nothing and say nothing.
  EXPECT_EQ(Gui_test::capture_stderr([&] { Gui_test::press_key(w->mw.upper_text, "<Control-Shift-Key-A>"); }), "");
  EXPECT_TRUE(w->mw.archi_windows.empty());
  EXPECT_EQ(Gui_test::capture_stderr([&] { Gui_test::press_key(w->mw.upper_text, "<Key-F4>"); }), "");
  // Display Schedule is tried through its menu entry as well as its key, and neither may open a
  // window.
  const std::string adequation = menu("Adequation");
  EXPECT_EQ(
      Gui_test::capture_stderr([&] { Tcltk::call(adequation, "invoke", entry(adequation, "Display Schedule")); }), "");
  EXPECT_TRUE(w->mw.schedule_windows.empty());
  EXPECT_TRUE(Tcltk::exists(top));
}

// Ctrl-N and Algorithm > New Algorithm Window open a definition-editor
// window on an application that has no definition model yet, with the
// global keys; the close of the application ends them.
TEST_F(Main_window_test, NewAlgorithmWindowOpensADefinitionEditor) {
  // Read before any window is opened, so the key's window is expected to carry number n and the
  // menu's window n + 1.
  const std::int64_t n = View::next_window_number();
  EXPECT_EQ(Gui_test::capture_stderr([&] { Gui_test::press_key(w->mw.upper_text, "<Control-Key-n>"); }), "");
  const std::string algo = menu("Algorithm");
  Tcltk::call(algo, "invoke", entry(algo, "New Algorithm Window"));
  // The application starts without a definition model, so opening the window must have created
  // one.
  ASSERT_TRUE(Application::current().napp_object);
  std::vector<std::string> editors;
  // The toplevel can have other children, so a child counts as an editor when it is a Toplevel and
  // View also knows it as one of its windows.
  for (const std::string& c : Tcltk::children(top))
    if (Tcltk::widget_class(c) == "Toplevel" && View::find_window(c)) editors.push_back(c);
  // Fatal, because the lines below index the first two elements.
  ASSERT_EQ(editors.size(), 2u);
  EXPECT_EQ(Tcltk::call("wm", "title", editors[0]), View::window_title(n));
  EXPECT_EQ(Tcltk::call("wm", "title", editors[1]), View::window_title(n + 1));
  EXPECT_NE(Tcltk::call("bind", editors[1], "<Key-F3>"), "");
  Ihm_ctk::close_application(w->mw, w->session);
  for (const std::string& e : editors) EXPECT_FALSE(Tcltk::exists(e));
}

TEST_F(Main_window_test, GlobalKeysReachAnotherWindow) {
  const std::string other = Tcltk::new_child(".", "other");
  Tcltk::call("toplevel", other);
  // The key is pressed in a text inside the toplevel, not in the toplevel itself. By Tk's default
  // binding tags a widget also answers to the bindings of its toplevel, so binding the toplevel is
  // enough for what it contains.
  const std::string text = Tcltk::new_child(other, "text");
  Tcltk::call("text", text);
  Tcltk::call("pack", text);
  Ihm_ctk::set_global_bindings(w->session, other);
  Gui_test::wait_shown(other);
  Gui_test::press_key(text, "<Control-Key-k>");
  // The setting starts true, so false shows that the key flipped it from a window outside the main
  // one.
  EXPECT_FALSE(Ihmcommon_ctk::settings().clear_info);
}

TEST_F(Main_window_test, TitleFollowsFileChangeAndResult) {
  // Makes a result of n operations, each with a path of its own: {"", "op0"}, {"", "op1"} and so
  // on. For n = 0 the graph is empty but still a result, which is not the same as having none.
  auto graph_of = [](int n) {
    Adequation_spec::adequation_graph g;
    for (int i = 0; i < n; ++i) {
      Adequationtypes::adeq_operation op;
      op.t_opn_path = std::vector<std::string>{"", "op" + std::to_string(i)};
      Adequation_spec::operation_add(g, std::move(op));
    }
    return g;
  };
  const std::string banner = Basic::banner();
  struct row {
    std::optional<std::string> file;
    bool modified;
    int operations;  // -1: no result
    std::string title;
  };
  // The title is the banner, then " : " and the file's base name, then " **" when modified, then
  // the number of operations when there is a result. So "/home/u/app.cvn", modified, with 42
  // operations gives " : app.cvn ** (42 operations)" after the banner, and an empty result still
  // shows "(0 operations)".
  const std::vector<row> rows{
      {std::nullopt, false, -1, banner},
      {"/home/u/app.cvn", false, -1, banner + " : app.cvn"},
      {"/home/u/app.cvn", true, 42, banner + " : app.cvn ** (42 operations)"},
      {"rel/dir/b.cvn", false, 0, banner + " : b.cvn (0 operations)"},
      {std::nullopt, true, -1, banner + " **"},
  };
  for (const auto& r : rows) {
    w->session.modified = r.modified;
    // Without this reset the last row, which has no result, would still show the empty graph of
    // the row before it.
    w->session.adequation_result.first.reset();
    if (r.operations >= 0) w->session.adequation_result.first = graph_of(r.operations);
    Ihm_ctk::main_window_title(top, w->session, r.file);
    EXPECT_EQ(title(), r.title);
  }
}

TEST_F(Main_window_test, ModifiedFlagHooksAndChangeCallback) {
  EXPECT_FALSE(w->session.has_changed());
  // Moves in an editor mark the application modified and refresh the title.
  w->mw.file_name = "/tmp/x.cvn";
  // The file name was put into the record just above without touching the title, so the new title
  // can appear only because the move refreshes it.
  Cor_event::move_done();
  EXPECT_TRUE(w->session.modified);
  EXPECT_EQ(title(), Basic::banner() + " : x.cvn **");
  w->session.set_uptodate();
  EXPECT_FALSE(w->session.has_changed());
  // The classic editors call `on_change`.
  w->mw.on_change();
  EXPECT_TRUE(w->session.modified);
  EXPECT_EQ(title(), Basic::banner() + " : x.cvn **");
  w->session.set_uptodate();
  // The definition model's own flag counts too, and is cleared with it.
  auto napp = Napp_v::create();
  // The session finds the model through the current application, so the flag set on it would not
  // count before this assignment.
  Application::current().napp_object = napp;
  Napp_v::set_changed(*napp);
  EXPECT_TRUE(w->session.has_changed());
  // The change is in the model alone. has_changed answers for either flag, while the session's own
  // flag stays as it was.
  EXPECT_FALSE(w->session.modified);
  // One call has to clear both flags, otherwise has_changed would go on answering true because of
  // the model.
  w->session.set_uptodate();
  EXPECT_FALSE(Napp_v::has_changed(*napp));
  EXPECT_FALSE(w->session.has_changed());
}

TEST_F(Main_window_test, HooksAreUninstalledWithTheWindow) {
  w.reset();
  // The first pair of parentheses fetches the hook and the second runs it. With the window gone it
  // throws a Failure, so it can no longer reach the destroyed records.
  EXPECT_THROW(Cor_event::mark_modified_hook()(), Failure);
  EXPECT_THROW(Cor_event::refresh_title_hook()(), Failure);
}

// The entries of a menu, its "more..." menus followed.
std::vector<std::string> labels_through_more(const std::string& m) {
  std::vector<std::string> out;
  for (const auto& line : read_menu(m)) out.push_back(line);
  return out;
}

TEST_F(Main_window_test, DeleteSubmenuOf25GroupsSortedTwentyPerLevel) {
  std::vector<std::string> names;
  // Created from g25 down to g01, so a menu in creation order would fail the test. The leading
  // zero makes the byte order of the names agree with their numbers.
  for (int i = 25; i >= 1; --i) names.push_back("g" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  for (const auto& n : names) Og::create(n);
  Og::create_tmp("tmp_og1");  // temporary groups are not the user's
  Ihm_ctk::update_og_delete_menu(w->mw, w->session);
  const std::string algo = menu("Algorithm");
  EXPECT_EQ(Tcltk::call(algo, "entrycget", entry(algo, "Delete Operation Group"), "-state"), "active");
  const std::string sub = w->session.og_delete_menu;
  std::vector<std::string> first, second;
  for (int i = 1; i <= 20; ++i) first.push_back("command g" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " normal");
  first.push_back("----");
  first.push_back("cascade more... normal");
  for (int i = 21; i <= 25; ++i) second.push_back("command g" + std::to_string(i) + " normal");
  EXPECT_EQ(labels_through_more(sub), first);
  // The first twenty groups take indexes 0 to 19 and the separator takes 20, so the "more..."
  // cascade is at 21.
  const std::string more = Tcltk::call(sub, "entrycget", 21, "-menu");
  EXPECT_EQ(labels_through_more(more), second);
  // An entry deletes its group and rebuilds the menu.
  Tcltk::call(sub, "invoke", 0);
  const auto left = Application::og_get_user_names();
  EXPECT_EQ(std::count(left.begin(), left.end(), "g01"), 0);
  // 25 groups less the deleted one; the temporary group is not among the user's names.
  EXPECT_EQ(left.size(), 24U);
  first.erase(first.begin());
  // With g01 gone the first level has room for one more, so g21 moves up to index 19, just before
  // the separator, and the second level keeps g22 to g25.
  first.insert(first.begin() + 19, "command g21 normal");
  second.erase(second.begin());
  EXPECT_EQ(labels_through_more(sub), first);
  // The path of the second level is asked for again, since the rebuild need not have kept the
  // earlier menu.
  EXPECT_EQ(labels_through_more(Tcltk::call(sub, "entrycget", 21, "-menu")), second);
}

TEST_F(Main_window_test, DeleteSubmenusListLocalItemsOnlyAndDisableWhenEmpty) {
  // The first argument is the library. This operator belongs to "lib", so it must not be offered
  // for deletion, whereas the ones created below with an empty library are local.
  Architecture::operator_definition_create("lib", "LibOp", {}, {}, "", {});
  Ihm_ctk::update_operator_delete_menu(w->mw, w->session);
  const std::string archi = menu("Architecture");
  EXPECT_EQ(Tcltk::call(archi, "entrycget", entry(archi, "Delete Operator"), "-state"), "disabled");
  // P2 is created before P1, so the expected order shows that the entries are sorted.
  Architecture::operator_definition_create("", "P2", {}, {}, "", {});
  Architecture::operator_definition_create("", "P1", {}, {}, "", {});
  Ihm_ctk::update_operator_delete_menu(w->mw, w->session);
  EXPECT_EQ(Tcltk::call(archi, "entrycget", entry(archi, "Delete Operator"), "-state"), "active");
  EXPECT_EQ(read_menu(w->session.operator_delete_menu),
            (std::vector<std::string>{"command P1 normal", "command P2 normal"}));
  // With none left the cascade is disabled and its stale entries stay.
  Architecture::operator_definition_delete("", "P1");
  Architecture::operator_definition_delete("", "P2");
  Ihm_ctk::update_operator_delete_menu(w->mw, w->session);
  EXPECT_EQ(Tcltk::call(archi, "entrycget", entry(archi, "Delete Operator"), "-state"), "disabled");
  // The count is unchanged because the update with no local operator left only disables the
  // cascade. The old entries cannot be reached through it.
  EXPECT_EQ(read_menu(w->session.operator_delete_menu).size(), 2u);
}

TEST_F(Main_window_test, RebuildingDeleteSubmenusKeepsTheCallbackCountFlat) {
  // Thirty groups are more than the twenty of one level, so each rebuild also covers a "more..."
  // menu.
  for (int i = 0; i < 30; ++i) Og::create("group" + std::to_string(i));
  Architecture::operator_definition_create("", "P", {}, {}, "", {});
  Ihm_ctk::update_menus(w->mw, w->session, top);
  // Counted after a first update, which registers the callbacks of the entries. From then on each
  // update has to release as many as it registers, or the count would grow with every change to
  // the application.
  const std::size_t base = Tcltk::callback_count();
  for (int i = 0; i < 10; ++i) Ihm_ctk::update_menus(w->mw, w->session, top);
  EXPECT_EQ(Tcltk::callback_count(), base);
}

TEST_F(Main_window_test, PrintersWriteTheInformationText) {
  const std::string& info = w->mw.info_text;
  Ihm_ctk::print_start_message(info, "Adequation");
  Ihm_ctk::print_end_message(info, "done");
  // The text begins with an empty line, which sets the start message apart from whatever was
  // printed before it.
  EXPECT_EQ(Tcltk::call(info, "get", "1.0", "end-1c"), "\nAdequation\ndone\n");
  // Set up before print_error is called, because the box has to be answered while that call is
  // showing it.
  Gui_test::when_modal(w->mw.frame, [](const std::string& box) {
    EXPECT_EQ(Tcltk::call("wm", "title", box), "Error");
    auto text = Gui_test::find_widget(box, "Text");
    ASSERT_TRUE(text);
    EXPECT_EQ(Tcltk::call(*text, "get", "1.0", "end-1c"), "No main operator!");
    Gui_test::press_key(box, "<Key-Return>");
  });
  Ihm_ctk::print_error(w->mw, "No main operator");
  // The error goes to the information text as well as to the box, with the same "!" added to the
  // message in both.
  EXPECT_EQ(Tcltk::call(info, "get", "1.0", "end-1c"), "\nAdequation\ndone\nNo main operator!\n");
}

TEST_F(Main_window_test, WindowManagerCloseEmptiesTheApplicationAndDestroysTheWindow) {
  Og::create("g");
  w->session.adequation_result.first.emplace();
  // The test never creates a widget of this name, so closing has to cope with an editor that does
  // not exist and still empty the list.
  w->mw.m4x_editors.push_back(".gone");
  int closes = 0;
  const std::string listener = Tcltk::new_child(top, "listener");
  Tcltk::call("frame", listener);
  // Counts the close events that reach a widget inside the window; a second event for the same
  // close would make the count 2.
  Cor_event::bind(listener, Cor_event::close_event, [&](const std::string&) { ++closes; });
  Gui_test::wm_close(top);
  // The request is handled by the event loop, so the test pumps events until the toplevel is gone
  // instead of checking at once.
  EXPECT_TRUE(Gui_test::pump_until([&] { return !Tcltk::exists(top); }));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(Application::og_get_user_names().empty());
  EXPECT_FALSE(w->session.adequation_result.first);
  EXPECT_TRUE(w->mw.m4x_editors.empty());
}

TEST_F(Main_window_test, WindowManagerCloseKeepsAChangedApplication) {
  Og::create("g");
  // This flag is what makes the close ask whether to save; in the previous test it is unset and
  // the window closes without a question.
  w->session.modified = true;
  // The close request as the window manager's message runs it.
  const std::string request = Tcltk::call("wm", "protocol", top, "WM_DELETE_WINDOW");
  // The save question, answered Cancel.
  Gui_test::when_dialog(".", [](const std::string& d) {
    Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Cancel"), "invoke");
  });
  Tcltk::eval(request);
  EXPECT_TRUE(Tcltk::exists(top));
  // After Cancel the window and the contents of the application must both remain, so nothing may
  // be emptied before the question is answered.
  EXPECT_EQ(Application::og_get_user_names(), std::vector<std::string>{"g"});
}

}  // namespace
