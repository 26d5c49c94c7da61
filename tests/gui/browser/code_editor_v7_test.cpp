// The user-code editor of the definition editor over the user-code table,
// and the external editor that both user-code editors share.

#include "gui/browser/code_editor_v7.hpp"

#include <gtest/gtest.h>

#include "application_fixture.hpp"
#include "common/codemanager.hpp"
#include "editors/code_editor_helpers.hpp"
#include "files/cvn_parser_data.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/editors/code_editor_engine.hpp"
#include "support/scratch.hpp"

namespace {

using namespace Code_editor_test;
using Types::code_generation_phase;
using texts = std::vector<std::pair<code_generation_phase, std::string>>;

// Fixture for an editor window opened on one function definition, "filt" with parameters "gain"
// and "n", in a new application, with "cpu" as the processor type read from the example. A test
// types into the window, presses its buttons, then checks what reached the user-code table and how
// often the modified hook ran. The hooks and the external editor setting are global, so they are
// saved before a test changes them and put back afterwards.
class Code_editor_v7_test : public Gui_test::Application_fixture {
 protected:
  void SetUp() override {
    Application_fixture::SetUp();
    read(example("pipeline.cvn"));  // processor type "cpu"
    app = Napp_v::create();
    def = Definition::create("", "filt", Definition::Function{}, {"gain", "n"});
    Napp_v::add_def(def, *app);
    // Both hooks are read before install_hooks replaces them; the other way round, TearDown would
    // reinstall the counting lambda, which holds a pointer to a fixture that is gone by then.
    saved_mark = Cor_event::mark_modified_hook();
    saved_title = Cor_event::refresh_title_hook();
    Cor_event::install_hooks([this] { ++marks; }, [] {});
    saved_editor = Cvn_parser_data::editor();
  }
  // Editors are closed first, while the application, the definition and the counting hook still
  // exist. Forgetting the accepted command keeps one test's confirmation from sparing a later test
  // the question.
  void TearDown() override {
    Code_editor_v7::m4xeditor_close_all();
    Cor_event::install_hooks(saved_mark, saved_title);
    Cvn_parser_data::editor() = saved_editor;
    Code_editor::forget_accepted_command();
    Application_fixture::TearDown();
  }
  // Returns the window of the registry's first entry, so it suits tests with one editor open at a
  // time. Called again while that editor is open, it gives the same window.
  std::string open() {
    Code_editor_v7::win_m4xeditor_ask(top, *def, app);
    return Code_editor_v7::registry().front().second;
  }
  // Reads the table afresh at each call. The result nests processor type, then phase, then text:
  // stored()[0].second[0].second is the first text of the first type.
  CodeManager::user_code stored() { return CodeManager::get_code_of_def(*def); }

  std::shared_ptr<Napp_v::t> app;
  std::shared_ptr<Definition::definition> def;
  // Number of calls of the modified hook since SetUp; a store is expected to add one and a cancel
  // none.
  int marks = 0;
  std::function<void()> saved_mark, saved_title;
  Cvn_parser_data::editor_setting saved_editor;
};

TEST_F(Code_editor_v7_test, AskingTwiceRaisesTheOpenEditor) {
  const std::string w = open();
  open();
  EXPECT_EQ(Code_editor_v7::registry().size(), 1u);
  // The toplevels are counted as well, since a second window missing from the registry would leave
  // its size at 1. Each comparison adds 0 or 1.
  int tops = 0;
  for (const auto& c : Tcltk::children(top)) tops += Tcltk::widget_class(c) == "Toplevel";
  EXPECT_EQ(tops, 1);
  Gui_test::wait_shown(w);
  Gui_test::screenshot(w, "code_editor_v7");
}

// Cancel must leave both the table and the mark count alone, although the text was changed. Close
// is then tried on a newly opened editor.
TEST_F(Code_editor_v7_test, CloseStoresAndCancelDoesNot) {
  CodeManager::set_code_of_def({{"cpu", {{code_generation_phase::Init, "i"}, {code_generation_phase::Loop, ""},
                                         {code_generation_phase::End, ""}}}},
                               *def);
  std::string w = open();
  set_text(w, "changed");
  Tcltk::call(button(w, "Cancel"), "invoke");
  EXPECT_EQ(marks, 0);
  EXPECT_EQ(stored()[0].second[0].second, "i");
  w = open();
  invoke(w, "Close");  // nothing typed: stores again, kind 0
  EXPECT_FALSE(Tcltk::exists(w));
  EXPECT_TRUE(Code_editor_v7::registry().empty());
  EXPECT_EQ(marks, 1);
  // The empty Loop and End texts are kept beside the Init text "i"; only a type with no text in
  // any phase is dropped.
  EXPECT_EQ(stored(), (CodeManager::user_code{{"cpu", texts{{code_generation_phase::Init, "i"},
                                                             {code_generation_phase::Loop, ""},
                                                             {code_generation_phase::End, ""}}}}));
}

TEST_F(Code_editor_v7_test, TextTypedAfterAnApplyIsStoredByOk) {
  const std::string w = open();
  set_text(w, "first");
  invoke(w, "Apply changes to all phases");
  EXPECT_EQ(stored()[0].second[0].second, "first");
  set_text(w, "second");
  Tcltk::call(button(w, "OK"), "invoke");
  EXPECT_EQ(stored()[0].second[0].second, "second");
  // One mark comes from the apply and one from OK. The apply leaves the window open and must not
  // make OK skip what was typed later.
  EXPECT_EQ(marks, 2);
}

TEST_F(Code_editor_v7_test, TypesWithoutCodeAreDroppedAndGroupsOrdered) {
  // "gone" is no longer a processor type of the application: un-included.
  CodeManager::set_code_of_def({{"gone", texts{{code_generation_phase::Init, "g"}}},
                                {"cpu", texts{{code_generation_phase::Loop, "c"}}}},
                               *def);
  const std::string w = open();
  EXPECT_EQ(press_type_menu(w),
            (std::vector<std::string>{"Default processor", "Default", "-", "Included processors", "cpu", "-",
                                      "Un-included processors", "gone", "-"}));
  set_text(w, "d");  // Default, init
  invoke(w, "Apply changes to all phases");
  // The stored order differs from the menu's: included types come first, then un-included ones,
  // and Default, which heads the menu, comes last.
  auto code = stored();
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0].first, "cpu");
  EXPECT_EQ(code[1].first, "gone");
  EXPECT_EQ(code[2].first, "Default");
  // Emptying every text stores the empty list.
  pick_type(w, "cpu");
  Tcltk::call(button(w, "loop phase"), "invoke");
  EXPECT_EQ(get_text(w), "c");
  set_text(w, "");
  pick_type(w, "gone");
  Tcltk::call(button(w, "init phase"), "invoke");
  set_text(w, "");
  pick_type(w, "Default");
  // The phase is still init from the step before, so this empties the "d" typed at the start.
  set_text(w, "");
  // Index 4 is the place of "cpu" in the menu listed above. Its label carries the two stars while
  // its emptied text has not been applied yet.
  EXPECT_EQ(press_type_menu(w)[4], "cpu **");
  invoke(w, "Apply changes to all phases");
  EXPECT_TRUE(stored().empty());
}

TEST_F(Code_editor_v7_test, ProcessorMenuPressesKeepTheCallbackCountFlat) {
  const std::string w = open();
  press_type_menu(w);
  // Counted after a first press, so that the callbacks of one filled menu are already included.
  // Ten more presses may then add nothing, which means that each refill has to release what the
  // previous one registered.
  const std::size_t before = Tcltk::callback_count();
  for (int i = 0; i < 10; ++i) press_type_menu(w);
  EXPECT_LE(Tcltk::callback_count(), before);
}

TEST_F(Code_editor_v7_test, MacroKeysInsertInAGreyArea) {
  const std::string w = open();  // a function: its only code phase is loop
  const std::string t = text_of(w);
  EXPECT_EQ(Tcltk::call(t, "cget", "-background"), "grey");
  for (const char* key : {"<Control-i>", "<Control-o>", "<Control-n>", "<Control-p>", "<Control-t>", "<Control-q>",
                          "<Control-m>"})
    Gui_test::press_key(t, key);
  // The texts follow one another in the order of the keys, so each insertion leaves the cursor
  // behind the closing parenthesis, not inside it. The grey background does not block the keys.
  EXPECT_EQ(get_text(w), "@IN()@OUT()@INOUT()@PARAM()@TEXT()@QUOTE()@M4()");
  Tcltk::call(button(w, "loop phase"), "invoke");
  EXPECT_EQ(Tcltk::call(t, "cget", "-background"), "white");
  const auto words = Code_editor_v7::build_dictionary(*def);
  // Stops the test before begin() + 3 could run past the end of a shorter list. The definition's
  // name comes first, then its parameters in their order.
  ASSERT_GE(words.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 3), (std::vector<std::string>{"filt", "gain", "n"}));
}

// The external editor, through stub programs.
TEST_F(Code_editor_v7_test, ExternalEditorTextIsReadBackWithAFinalNewline) {
  const std::string dir = Test_support::scratch_dir("code_editor_ext");
  Cvn_parser_data::editor() = {script(dir, "append", "printf abc >> \"$1\""), "", false};
  const std::string w = open();
  set_text(w, "x");
  invoke(w, "Call External Text Editor");
  // The stub appends "abc" without a newline. The result "xabc" on one line shows that "x" was
  // written to the file without a newline after it, and that the final one is added when the text
  // is read back.
  EXPECT_EQ(get_text(w), "xabc\n");
}

TEST_F(Code_editor_v7_test, AFailingExternalEditorIsReported) {
  const std::string dir = Test_support::scratch_dir("code_editor_ext");
  const std::string fail = script(dir, "fail", "exit 1");
  Cvn_parser_data::editor() = {fail, "-a  b", false};
  const std::string w = open();
  set_text(w, "kept");
  std::string message;
  // The handler is set up before the button is invoked, because the box is modal and has to be
  // answered while that call is still running.
  Gui_test::when_modal(w, [&](const std::string& box) {
    const std::string t = *Gui_test::find_widget(box, "Text");
    message = Tcltk::call(t, "get", "1.0", "end - 1 chars");
    Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", "OK"), "invoke");
  });
  invoke(w, "Call External Text Editor");
  EXPECT_TRUE(message.starts_with("Can not execute the command:\n\"" + fail + " ")) << message;
  // The command is put together as program, temporary file, options. The two spaces in "-a  b"
  // must come through unchanged, so the options are not split and joined again.
  EXPECT_TRUE(message.ends_with(".tmp -a  b\"")) << message;
  EXPECT_EQ(get_text(w), "kept");
}

// An editor that leaves something else than a regular file at its file's
// name (here a directory) gets a box naming the file and the reason; the
// text stays as it was, unchanged.
TEST_F(Code_editor_v7_test, AFileTheEditorLeftAsNoRegularFileIsRefused) {
  const std::string dir = Test_support::scratch_dir("code_editor_ext");
  Cvn_parser_data::editor() = {script(dir, "swap", "rm -f \"$1\" && mkdir \"$1\""), "", false};
  const std::string w = open();
  set_text(w, "kept");
  std::string message;
  Gui_test::when_modal(w, [&](const std::string& box) {
    message = Tcltk::call(*Gui_test::find_widget(box, "Text"), "get", "1.0", "end - 1 chars");
    Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", "OK"), "invoke");
  });
  invoke(w, "Call External Text Editor");
  const std::string reason = ": not a regular file";
  // An assertion rather than an expectation, because the path removed at the end is cut out of
  // this message: the text before the reason is the file's name.
  ASSERT_TRUE(message.ends_with(".tmp" + reason)) << message;
  EXPECT_EQ(get_text(w), "kept");
  // The stub left an empty directory in place of the temporary file; it is deleted here so that it
  // does not outlive the test.
  std::filesystem::remove(message.substr(0, message.size() - reason.size()));
}

// The last member of the setting is true here, which makes the editor ask before it runs the
// command. The same stub is called twice, first refused and then accepted.
TEST_F(Code_editor_v7_test, ACommandFromTheUserCodeFileRunsOnlyOnceAccepted) {
  const std::string dir = Test_support::scratch_dir("code_editor_ext");
  Cvn_parser_data::editor() = {script(dir, "append", "printf abc >> \"$1\""), "", true};
  const std::string w = open();
  set_text(w, "x");
  std::string shown;
  Gui_test::when_dialog(".", [&](const std::string& d) {
    const auto text = Gui_test::find_widget(d, "Text");
    // Without a text widget, shown stays empty and the check after the call reports it, while
    // Cancel is still pressed and the dialog closes.
    if (text) shown = Tcltk::call(*text, "get", "1.0", "end-1c");
    Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Cancel"), "invoke");
  });
  invoke(w, "Call External Text Editor");
  EXPECT_NE(shown.find(dir + "/append "), std::string::npos) << shown;
  EXPECT_EQ(get_text(w), "x");
  Gui_test::when_dialog(".", [&](const std::string& d) {
    Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Run"), "invoke");
  });
  invoke(w, "Call External Text Editor");
  // A single "abc" shows that the refused call did not run the stub. The refusal was not
  // remembered either, as the second call asked again.
  EXPECT_EQ(get_text(w), "xabc\n");
}

// A long command read from the user-code file: the confirmation keeps
// within the screen, both buttons in view, and shows the whole command,
// wrapped in its text.
TEST_F(Code_editor_v7_test, ALongCommandIsShownWholeWithBothButtonsOnTheScreen) {
  std::string options;
  // The numbered options take 40 + 450 + 5400 + 7000 = 12890 characters, for numbers of one to
  // four digits. With the 29 of the last option the text has 12919, far more than one line of a
  // screen can hold.
  for (int i = 0; i < 2000; ++i) options += "-o" + std::to_string(i) + " ";
  options += "--and-then-the-dangerous-part";
  Cvn_parser_data::editor() = {"no-such-editor", options, true};
  const std::string w = open();
  std::string shown;
  Gui_test::when_dialog(".", [&](const std::string& d) {
    // The sizes and positions read below mean something only once the window is mapped; before
    // that Tk reports a width and height of 1.
    Gui_test::wait_shown(d);
    const std::int64_t sw = Tcltk::call_int("winfo", "screenwidth", d), sh = Tcltk::call_int("winfo", "screenheight", d);
    // Every corner of the dialog and of its buttons is on the screen.
    auto on_screen = [&](const std::string& x) {
      // Root coordinates count from the corner of the screen, so they can be compared with its
      // size and, further down, with the dialog's own edges.
      const std::int64_t left = Tcltk::call_int("winfo", "rootx", x), top_y = Tcltk::call_int("winfo", "rooty", x);
      return Tcltk::call_bool("winfo", "viewable", x) && left >= 0 && top_y >= 0 &&
             left + Tcltk::call_int("winfo", "width", x) <= sw && top_y + Tcltk::call_int("winfo", "height", x) <= sh;
    };
    EXPECT_TRUE(on_screen(d)) << Tcltk::call("winfo", "geometry", d);
    for (const char* label : {"Run", "Cancel"}) {
      const auto b = Gui_test::find_widget(d, "Button", "-text", label);
      ASSERT_TRUE(b) << label;
      EXPECT_TRUE(on_screen(*b)) << label;
      // Inside the dialog, not cut off by its edge.
      EXPECT_LE(Tcltk::call_int("winfo", "rootx", *b) + Tcltk::call_int("winfo", "width", *b),
                Tcltk::call_int("winfo", "rootx", d) + Tcltk::call_int("winfo", "width", d));
      EXPECT_LE(Tcltk::call_int("winfo", "rooty", *b) + Tcltk::call_int("winfo", "height", *b),
                Tcltk::call_int("winfo", "rooty", d) + Tcltk::call_int("winfo", "height", d));
    }
    const auto text = Gui_test::find_widget(d, "Text");
    EXPECT_TRUE(text);
    if (text) {
      EXPECT_TRUE(on_screen(*text));
      shown = Tcltk::call(*text, "get", "1.0", "end-1c");
      // Wrapped: nothing is hidden sideways; what is below scrolls into view.
      EXPECT_EQ(Tcltk::call(*text, "cget", "-wrap"), "char");
      // Scrolls to the last option, so the screenshot taken next shows the end of the command.
      Tcltk::call(*text, "see", "end");
    }
    Gui_test::screenshot(d, "code_editor_long_command");
    Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Cancel"), "invoke");
  });
  invoke(w, "Call External Text Editor");
  EXPECT_TRUE(shown.starts_with("no-such-editor ")) << shown.substr(0, 80);
  // The options must close the text unshortened, down to the last one. Only 80 characters are
  // printed on failure, to keep the report readable.
  EXPECT_TRUE(shown.ends_with(" " + options)) << shown.substr(0, 80);
}

TEST_F(Code_editor_v7_test, CustomisingDialogStoresTheSettingAsTyped) {
  Cvn_parser_data::editor() = {"vi", "x", true};
  const std::string w = open();
  invoke(w, "Customize External Text Editor");
  const std::string dialog = *Gui_test::newest_toplevel(w);
  std::vector<std::string> entries;
  for (const auto& e : descendants(dialog))
    if (Tcltk::widget_class(e) == "Entry") entries.push_back(e);
  // Guards the two indexes used below. The first entry holds the program and the second its
  // options, as the stored setting confirms.
  ASSERT_EQ(entries.size(), 2u);
  Tcltk::call(entries[0], "delete", 0, "end");
  Tcltk::call(entries[1], "delete", 0, "end");
  Tcltk::call(entries[1], "insert", 0, "-nw");
  Tcltk::call(button(dialog, "Quit"), "invoke");
  EXPECT_FALSE(Tcltk::exists(dialog));
  // A program left empty is stored as "emacs", and the options are stored as typed. The flag goes
  // from true to false, so a command entered in this dialog no longer counts as one read from the
  // user-code file.
  EXPECT_EQ(Cvn_parser_data::editor(), (Cvn_parser_data::editor_setting{"emacs", "-nw", false}));
}

}  // namespace
