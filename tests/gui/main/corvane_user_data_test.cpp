// corvane run as a process and driven with xdotool as a new user would: a
// design built from an empty start with the mouse and the keyboard only,
// saved, scheduled (F3) and generated (F7); the " **" of the title across
// undo and redo, and the save question it brings at Quit; the text read
// back from the external editor kept at Quit; the window manager's close of
// the main window while an "Error" box waits for its answer.
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "support/read_file.hpp"
#include "support/scratch.hpp"

namespace {

using Gui_test::corvane_process;

// A place in a window.
struct spot {
  int x = 0, y = 0;
};

bool xdo(const std::vector<std::string>& args) { return Gui_test::xdotool(args); }
std::string id(unsigned long window) { return std::to_string(window); }

// The newest window once more than `before` are shown and it is drawn.
unsigned long opens(corvane_process& p, std::size_t before) {
  const unsigned long w = p.newest_drawn(before);
  EXPECT_NE(w, 0u) << "no new window";
  return w;
}

// The text typed into the dialog (which takes the keyboard focus), then
// Return.
void type_and_return(unsigned long dialog, const std::string& text) {
  EXPECT_TRUE(xdo({"windowfocus", "--sync", id(dialog)}));
  if (!text.empty()) {
    EXPECT_TRUE(xdo({"type", "--delay", "20", text}));
  }
  EXPECT_TRUE(xdo({"key", "Return"}));
}
// The same, then waits until `remaining` windows are shown.
void type_and_return(corvane_process& p, unsigned long dialog, const std::string& text, std::size_t remaining) {
  type_and_return(dialog, text);
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == remaining; }))
      << "after \"" << text << "\": " << p.shown().size() << " windows";
}

// Button 3 at the place of the window, then the entry `label` of the menu
// it posts.
void context_entry(corvane_process& p, unsigned long window, spot at, const std::string& label) {
  EXPECT_TRUE(p.raise(window));
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(window), std::to_string(at.x), std::to_string(at.y), "click",
                   "3"}));
  EXPECT_TRUE(p.choose(label)) << label;
}

// The entry `label` of the menu of the window's menu button `button`.
void menu_entry(corvane_process& p, unsigned long window, const std::string& button, const std::string& label) {
  EXPECT_TRUE(p.open_menu(window, button)) << button;
  EXPECT_TRUE(p.choose(label)) << label;
}

// Two empty places of the definition editor's canvas, and a third for its
// context menu.
constexpr spot canvas_left{400, 200}, canvas_right{650, 200}, canvas_empty{560, 330};

// The place of the definition's line in the editor's list, which names it
// after its library, none here: "/name".
spot line_of(corvane_process& p, unsigned long editor, const std::string& definition) {
  const auto at = p.text_place(editor, "/" + definition);
  EXPECT_TRUE(at) << "no line " << definition << " in the list";
  return at ? spot{at->first, at->second} : spot{};
}

// A double click on the definition's line of the list.
void open_line(corvane_process& p, unsigned long editor, const std::string& definition) {
  EXPECT_TRUE(p.raise(editor));
  const spot line = line_of(p, editor, definition);
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(editor), std::to_string(line.x), std::to_string(line.y),
                   "click", "--repeat", "2", "--delay", "60", "1"}));
}

// The definition's line of the list dragged to the place of the canvas.
void drag_line(corvane_process& p, unsigned long editor, const std::string& definition, spot to) {
  const spot line = line_of(p, editor, definition);
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(editor), std::to_string(line.x), std::to_string(line.y),
                   "mousedown", "1"}));
  for (int x = line.x + 40; x < to.x; x += 60)
    EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(editor), std::to_string(x), std::to_string(to.y)}));
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(editor), std::to_string(to.x), std::to_string(to.y)}));
  EXPECT_TRUE(xdo({"mouseup", "1"}));
}

// From an empty start: three definitions made with the list's button, two
// of them opened from the list (the window shows nothing until then) and
// given a port from the context menu, the third given two references
// dragged from the list and a dependence, and made the main definition; an
// operator defined and referenced in a new architecture made the main one;
// saved under a name, scheduled with F3 (the missing durations answered
// with Return), saved again and generated with F7. Each button, menu entry
// and list line is clicked where the program shows it, once it shows it.
TEST(Corvane_new_design, BuiltFromAnEmptyStartSavedScheduledAndGenerated) {
  const std::string dir = Test_support::scratch_dir("new_design");
  corvane_process p({}, dir);
  const std::string banner = Basic::banner();
  const unsigned long main = p.window(banner);
  ASSERT_NE(main, 0u) << p.first_title();
  ASSERT_TRUE(p.wait_drawn(main));
  p.key(main, "ctrl+n");
  const unsigned long editor = p.window(" Algorithm window<0>");
  ASSERT_NE(editor, 0u);
  ASSERT_TRUE(p.wait_drawn(editor));
  p.sync();
  const std::size_t two = p.shown().size();

  // The definitions: act, app and sen in the list, in this order.
  for (const auto& [name, cls] : std::vector<std::pair<std::string, std::string>>{
           {"sen", "Sensor"}, {"act", "Actuator"}, {"app", "Function"}}) {
    ASSERT_FALSE(p.click_widget(editor, "Button", "Create definition").empty());
    const unsigned long dialog = opens(p, two);
    ASSERT_NE(dialog, 0u);
    // The name first: a click gives the keyboard focus to what it clicks.
    EXPECT_TRUE(xdo({"windowfocus", "--sync", id(dialog)}));
    EXPECT_TRUE(xdo({"type", "--delay", "20", name}));
    EXPECT_FALSE(p.click_widget(dialog, "Radiobutton", cls).empty()) << cls;
    type_and_return(p, dialog, "", two);
  }
  EXPECT_NE(p.window(banner + " **"), 0u);

  // A port each for sen and act: the definition opened from the list, then
  // the context menu's "Create port".
  for (const auto& [definition, port] : std::vector<std::pair<std::string, std::string>>{{"sen", "! int o"}, {"act", "? int i"}}) {
    open_line(p, editor, definition);
    context_entry(p, editor, canvas_empty, "Create port");
    const unsigned long dialog = opens(p, two);
    ASSERT_NE(dialog, 0u) << "no Create Port dialog for " << definition;
    type_and_return(p, dialog, port, two);
  }

  // app: a reference to each, dropped from the list, and the dependence.
  open_line(p, editor, "app");
  for (const auto& [definition, to, name] :
       std::vector<std::tuple<std::string, spot, std::string>>{{"sen", canvas_left, "s"}, {"act", canvas_right, "a"}}) {
    drag_line(p, editor, definition, to);
    const unsigned long dialog = opens(p, two);
    ASSERT_NE(dialog, 0u) << "no Create Reference dialog for " << name;
    type_and_return(p, dialog, name, two);
  }
  context_entry(p, editor, canvas_empty, "Create dependence");
  const unsigned long dependence = opens(p, two);
  ASSERT_NE(dependence, 0u);
  type_and_return(p, dependence, "s.o -> a.i", two);
  context_entry(p, editor, canvas_empty, "Set As Main Definition");

  // The architecture: Architecture > Define Operator, then Define
  // Architecture, from the main window's menu button.
  menu_entry(p, main, "Architecture", "Define Operator");
  type_and_return(p, p.window("Define Operator"), "cpu", two + 1);  // and the operator's window
  ASSERT_NE(p.window("Operator cpu"), 0u);
  menu_entry(p, main, "Architecture", "Define Architecture");
  type_and_return(p, p.window("Define Architecture:"), "board", two + 2);  // and the architecture's
  const unsigned long board = p.window("Architecture board");
  ASSERT_NE(board, 0u);
  ASSERT_TRUE(p.wait_drawn(board));
  p.sync();
  // Edit > Reference Operator: the chooser, its line cpu and OK; the name
  // P1; the chooser's Quit.
  const std::size_t three = p.shown().size();
  menu_entry(p, board, "Edit", "Reference Operator");
  const unsigned long chooser = opens(p, three);
  ASSERT_NE(chooser, 0u);
  const auto cpu = p.text_place(chooser, "cpu");
  ASSERT_TRUE(cpu) << "no line cpu in the chooser";
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(chooser), std::to_string(cpu->first),
                   std::to_string(cpu->second), "click", "1"}));
  EXPECT_FALSE(p.click_widget(chooser, "Button", "OK").empty());
  const unsigned long name = opens(p, three + 1);
  ASSERT_NE(name, 0u);
  type_and_return(p, name, "P1", three + 1);
  EXPECT_FALSE(p.click_widget(chooser, "Button", "Quit").empty());
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == three; }));
  // The operator's menu: Set As Main Operator; Ctrl-M: the main
  // architecture.
  const auto p1 = p.text_place(board, "P1 (cpu)");
  ASSERT_TRUE(p1) << "no operator P1 drawn";
  context_entry(p, board, {p1->first, p1->second}, "Set As Main Operator");
  p.key(board, "ctrl+m");
  EXPECT_NE(p.window("Architecture board (main)"), 0u);

  // Saved under a name, through the Save As dialog.
  p.key(main, "ctrl+s");
  const unsigned long save_as = p.window("Save As");
  ASSERT_NE(save_as, 0u);
  type_and_return(p, save_as, "built.cvn", three);
  const std::string saved = banner + " : built.cvn";
  ASSERT_NE(p.window(saved), 0u);

  // F3: the durations asked for, one definition at a time.
  p.key(main, "F3");
  for (const std::string d : {"/sen", "/act"}) {
    const unsigned long ask = p.window("Unable to execute " + d);
    ASSERT_NE(ask, 0u) << d;
    type_and_return(ask, "");
  }
  ASSERT_NE(p.window(saved + " ** (2 operations)"), 0u);
  p.key(main, "ctrl+s");
  ASSERT_NE(p.window(saved + " (2 operations)"), 0u);
  p.key(main, "F7");
  EXPECT_TRUE(Gui_test::poll_until([&] {
    return std::filesystem::exists(dir + "/P1.m4") && std::filesystem::exists(dir + "/built.m4");
  }));
  p.key(main, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");

  // What was saved: the main algorithm, the main architecture and the
  // durations answered at F3.
  Application::close();
  Read::open_corvane_file(dir + "/built.cvn");
  const Application::main_strings algorithm = Application::algo_main_get_strings();
  const auto architecture = Application::get_main_archi();
  const auto durations = Architecture::operator_definition_name_content("", "cpu").durations;
  Application::close();
  EXPECT_EQ(algorithm.name, "app");
  EXPECT_EQ(architecture.second, "board");
  EXPECT_EQ(durations.size(), 2u);
  EXPECT_NE(Test_support::read_file(dir + "/P1.m4").find("P1"), std::string::npos);
}

// The answer to the save question "Current file changed - Save?", whose
// keyboard focus starts on Cancel: 0 Save, 1 Discard changes, 2 Cancel.
void answer_question(corvane_process& p, int answer) {
  const unsigned long question = p.window("Question");
  ASSERT_NE(question, 0u) << "no save question";
  for (int i = answer; i < 2; ++i) p.key(question, "shift+Tab");
  p.key(question, "Return");
}

// The layout of the example pipeline in the definition editor: the header
// of the reference "acc", an empty place of the canvas.
constexpr spot acc{660, 170}, pipeline_empty{820, 330};

// The main window and the definition editor of the program opening the
// example pipeline, once both are shown and the editor drawn; the editor 0
// when they are not.
std::pair<unsigned long, unsigned long> opened_pipeline(corvane_process& p) {
  const unsigned long main = p.opened("pipeline.cvn");
  const unsigned long editor = main == 0 ? 0 : p.window(" Algorithm window<0>");
  if (editor == 0 || !p.wait_drawn(editor)) return {main, 0};
  return {main, editor};
}

// Two pastes and one undo keep the application changed, and Quit asks;
// undoing back to the file makes it clean, redoing changed; undoing a
// change made after a save makes it changed again. Then the window
// manager's close of the main window while an "Error" box is up is refused
// until the box is answered, and Quit asks.
TEST(Corvane_user_data, UndoKeepsTheChangedStateAndTheCloseWaitsForTheErrorBox) {
  const std::string dir = Gui_test::example_copies("save_point", {"pipeline.cvn", "pipeline.cvc"});
  corvane_process p({"pipeline.cvn"}, dir);
  const auto [main, editor] = opened_pipeline(p);
  ASSERT_NE(editor, 0u);
  const std::string clean = Basic::banner() + " : pipeline.cvn", changed = clean + " **";
  // A click on acc selects it and gives the canvas the keyboard focus.
  p.click(editor, acc.x, acc.y);
  p.key(editor, "ctrl+c");
  p.key(editor, "ctrl+v");
  ASSERT_NE(p.window(changed), 0u);
  p.key(editor, "ctrl+v");
  p.key(editor, "ctrl+z");
  // The first paste is not saved: Quit asks (Cancel).
  p.key(main, "ctrl+q");
  answer_question(p, 2);
  EXPECT_NE(p.window(changed), 0u);
  const auto after = [&](const std::string& keys, const std::string& title) {
    p.key(editor, keys);
    EXPECT_NE(p.window(title), 0u) << keys;
  };
  after("ctrl+z", clean);
  after("ctrl+shift+z", changed);
  after("ctrl+s", clean);
  after("ctrl+z", changed);
  after("ctrl+shift+z", clean);
  after("ctrl+z", changed);

  // F7 before F3: the "Error" box. The close request leaves the program as
  // it is; the box answered, no question has come.
  const std::size_t before = p.shown().size();
  p.key(main, "F7");
  const unsigned long error = p.window("Error");
  ASSERT_NE(error, 0u);
  p.close(main);
  p.key(error, "Return");
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == before; })) << p.shown().size() << " windows";
  EXPECT_NE(p.window(changed), 0u);
  EXPECT_EQ(p.err(), "");
  // The close now asks (Discard changes ends the program).
  p.close(main);
  answer_question(p, 1);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

// At a fresh start, F3 shows an "Error" box: the close request while it is
// up leaves the program as it is; once it is answered, the close ends the
// program. Nothing is written on the standard error.
TEST(Corvane_user_data, CloseWhileAnErrorBoxIsUpOnAFreshStart) {
  corvane_process p({}, Test_support::scratch_dir("close_error_box"));
  const unsigned long main = p.window(Basic::banner());
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(p.wait_drawn(main));
  p.key(main, "F3");
  const unsigned long error = p.window("Error");
  ASSERT_NE(error, 0u);
  p.close(main);
  p.key(error, "Return");
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == 1; })) << p.shown().size() << " windows";
  EXPECT_EQ(p.err(), "");
  EXPECT_EQ(p.shown(), std::vector<unsigned long>{main});
  p.close(main);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

// The text read back from the external editor into the user-code editor
// makes Quit ask, and Save writes it into the .cvc.
TEST(Corvane_user_data, TextFromTheExternalEditorIsSavedAtQuit) {
  const std::string dir = Gui_test::example_copies("external_editor", {"pipeline.cvn", "pipeline.cvc"});
  const std::string script = dir + "/edit.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf 'int from_editor;\\n' >> \"$1\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::string cvc = Test_support::read_file(dir + "/pipeline.cvc");
  const std::string setting = "editor \"emacs\" : \"\";";
  ASSERT_NE(cvc.find(setting), std::string::npos);
  cvc.replace(cvc.find(setting), setting.size(), "editor \"" + script + "\" : \"\";");
  std::ofstream(dir + "/pipeline.cvc") << cvc;

  corvane_process p({"pipeline.cvn"}, dir);
  const auto [main, editor] = opened_pipeline(p);
  ASSERT_NE(editor, 0u);
  // The context menu's entry "Edition of the associated source code" opens
  // the user-code editor.
  context_entry(p, editor, pipeline_empty, "Edition of the associated source code");
  const unsigned long code = p.window("Edition of the source code associated with: pipeline / Default / init");
  ASSERT_NE(code, 0u);
  ASSERT_TRUE(p.wait_drawn(code));
  // Edit > Call External Text Editor; the command, read from the .cvc,
  // accepted with Run (before Cancel, which has the focus).
  menu_entry(p, code, "Edit", "Call External Text Editor");
  const unsigned long accept = p.window("External Text Editor");
  ASSERT_NE(accept, 0u);
  p.key(accept, "shift+Tab");
  p.key(accept, "Return");
  // Quit asks; Save.
  p.key(main, "ctrl+q");
  answer_question(p, 0);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  const std::string saved = Test_support::read_file(dir + "/pipeline.cvc");
  EXPECT_NE(saved.find("int from_editor;"), std::string::npos) << saved;
}

}  // namespace
