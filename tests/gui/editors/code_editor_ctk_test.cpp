// The user-code editor of the classic algorithm editor over the application
// model: code in the definition's processors, one editor per definition
// name, the main window's registry and change callback.

#include "gui/editors/code_editor_ctk.hpp"

#include <gtest/gtest.h>

#include "application/application.hpp"
#include "application_fixture.hpp"
#include "editors/code_editor_helpers.hpp"
#include "files/cvn_parser_data.hpp"
#include "gui/editors/code_editor_engine.hpp"

namespace {

using namespace Code_editor_test;
using Ihmcommon_ctk::window_kind;
using Types::code_generation_phase;

// Drives real editor windows by pressing their buttons and menu entries, then checks what reached
// the algorithm definition, the window registry and the change counter. Each test takes a
// definition from the pipeline.cvn example, opens an editor on it and acts through the helpers,
// which find widgets by their label. The definition is held by shared pointer, so a test reads
// stored code straight from the object it handed to the editor. SetUp must fill in the window
// record before an editor is opened.
class Code_editor_ctk_test : public Gui_test::Application_fixture {
 protected:
  void SetUp() override {
    Application_fixture::SetUp();
    read(example("pipeline.cvn"));
    main.frame = top;
    main.changed = [this] { ++changes; };
    // The editor setting lives outside the fixture, so a copy is kept here and written back in
    // TearDown; otherwise a change made by one test would reach the next.
    saved_editor = Cvn_parser_data::editor();
  }
  void TearDown() override {
    Cvn_parser_data::editor() = saved_editor;
    Code_editor::forget_accepted_command();
    Application_fixture::TearDown();
  }
  Types::algorithm_definition_ptr def(const std::string& name, const std::string& lib = "") {
    return Application::get_algo_definition(lib, name);
  }
  // Returns the window path at the front of the registry, so it relies on a new editor being
  // registered ahead of older entries.
  std::string open(const Types::algorithm_definition_ptr& d, bool atomic = true) {
    Code_editor_ctk::win_m4xeditor_ask(main, d->library, top, d, atomic);
    return main.windows.front().second;
  }
  int editors() const {
    int n = 0;
    // The comparison adds 1 for a user-code editor and 0 for another kind of window.
    for (const auto& [type, w] : main.windows) n += type.kind == window_kind::WAsk_edit_user_code;
    return n;
  }

  Ihm_ctk::main_window main;
  int changes = 0;
  Cvn_parser_data::editor_setting saved_editor;
};

TEST_F(Code_editor_ctk_test, TypedCodeIsStoredInTheDefinitionByOk) {
  const auto d = def("scale_sample");
  const std::string w = open(d);
  EXPECT_EQ(Tcltk::call("wm", "title", w), "Edition of the source code associated with: scale_sample / Default / init");
  set_text(w, "int x;");
  // The button is looked up by its label, so finding it already proves that the typed text added
  // the ** mark.
  EXPECT_EQ(Tcltk::call(button(w, "init phase **"), "cget", "-relief"), "raised");
  Tcltk::call(button(w, "loop phase"), "invoke");  // keeps the type, switches the phase
  EXPECT_EQ(Tcltk::call("wm", "title", w), "Edition of the source code associated with: scale_sample / Default / loop");
  set_text(w, "y = x;");
  Tcltk::call(button(w, "OK"), "invoke");
  EXPECT_FALSE(Tcltk::exists(w));
  EXPECT_EQ(editors(), 0);
  ASSERT_EQ(d->processors.size(), 1u);
  EXPECT_EQ(d->processors[0].first, "Default");
  // The phases come back as init, loop, end, and the untouched end phase is stored with empty
  // text. Both edits together count as one change.
  EXPECT_EQ(d->processors[0].second,
            (std::vector<std::pair<code_generation_phase, std::string>>{
                {code_generation_phase::Init, "int x;"}, {code_generation_phase::Loop, "y = x;"},
                {code_generation_phase::End, ""}}));
  EXPECT_EQ(changes, 1);
}

TEST_F(Code_editor_ctk_test, ApplyMarksTheApplicationChangedAndCancelNothing) {
  const auto d = def("accumulate");
  std::string w = open(d);
  invoke(w, "Apply changes to all phases");  // no text changed
  EXPECT_EQ(changes, 1);
  Tcltk::call(button(w, "Cancel"), "invoke");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(Tcltk::exists(w));
  w = open(d);
  set_text(w, "lost");
  Tcltk::call(button(w, "Cancel"), "invoke");
  EXPECT_EQ(changes, 1);
  // Also covers the earlier Apply: storing three empty phases leaves no processor entry behind.
  EXPECT_TRUE(d->processors.empty());
}

TEST_F(Code_editor_ctk_test, OneEditorPerNameAcrossLibraries) {
  const auto local = def("accumulate");
  // A separate copy, so that changing its library leaves the local definition alone while the name
  // stays equal.
  auto other = std::make_shared<Types::algorithm_definition>(*local);
  other->library = "lib";
  open(local);
  Code_editor_ctk::win_m4xeditor_ask(main, "lib", top, other, true);
  EXPECT_EQ(editors(), 1);
  // The key is built from the name alone, which is why the second request adds no entry.
  EXPECT_EQ(main.windows.front().first, Code_editor_ctk::editor_key("accumulate"));
}

TEST_F(Code_editor_ctk_test, CloseAllClosesUserCodeEditorsOnly) {
  const std::string constraints = Tcltk::new_child(top, "constraints");
  Tcltk::call("toplevel", constraints);
  // Appended at the back by hand, so open() still finds each new editor at the front.
  main.windows.emplace_back(Ihmcommon_ctk::window_type(window_kind::WAsk_constraints), constraints);
  const std::string a = open(def("accumulate"));
  const std::string b = open(def("scale_sample"));
  invoke(b, "Close Others");
  EXPECT_FALSE(Tcltk::exists(a));
  EXPECT_TRUE(Tcltk::exists(b));
  const std::string c = open(def("acquire"));
  invoke(c, "Close All");
  EXPECT_FALSE(Tcltk::exists(b));
  EXPECT_FALSE(Tcltk::exists(c));
  EXPECT_TRUE(Tcltk::exists(constraints));
  ASSERT_EQ(main.windows.size(), 1u);
  EXPECT_EQ(main.windows[0].second, constraints);
  // One each for a, closed by Close Others, and for b and c, closed by Close All.
  EXPECT_EQ(changes, 3);  // each editor stored as it went
}

TEST_F(Code_editor_ctk_test, CompletionWordsLeaveOutTheFirstPortOfEachDirection) {
  // The first port of each direction is the definition's precedence port.
  const auto d = def("scale_sample");
  d->arguments_names = {"a"};
  // Expected order: the definition's name, its arguments, then the remaining ports.
  EXPECT_EQ(Code_editor_ctk::build_dictionary(*d), (std::vector<std::string>{"scale_sample", "a", "x", "k", "y"}));
}

TEST_F(Code_editor_ctk_test, BackgroundFollowsTheAtomicFlagAndTheCodePhases) {
  const auto d = def("acquire");
  d->code_phases = {code_generation_phase::Init};
  std::string w = open(d, true);
  EXPECT_EQ(Tcltk::call(text_of(w), "cget", "-background"), "white");
  Tcltk::call(button(w, "end phase"), "invoke");
  EXPECT_EQ(Tcltk::call(text_of(w), "cget", "-background"), "grey");
  // Closed first because an editor is unique per definition name, and the next one needs a
  // different atomic flag.
  Tcltk::call(button(w, "Cancel"), "invoke");
  w = open(d, false);
  // Init is still in code_phases, so here the grey comes from the flag being false.
  EXPECT_EQ(Tcltk::call(text_of(w), "cget", "-background"), "grey");
  Gui_test::screenshot(w, "code_editor_ctk");
}

}  // namespace
