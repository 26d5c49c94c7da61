// corvane run as a process and driven with xdotool as a new user would: a
// design built from an empty start with the mouse and the keyboard only,
// saved, scheduled (F3) and generated (F7); the " **" of the title across
// undo and redo, and the save question it brings at Quit; the text read
// back from the external editor kept at Quit; the window manager's close of
// the main window while an "Error" box waits for its answer.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "gui/browser/cvs_callbacks.hpp"
#include "gui/common/prompt.hpp"
#include "gui/common/tcltk.hpp"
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

// The vertical middle of entry i of a menu whose entries are, in order,
// commands ('c') and separators ('-'): the same menu built in the test's own
// Tk (the same fonts on the same display) gives the place.
int entry_y(const std::string& kinds, std::size_t i) {
  const std::string m = Tcltk::new_child(".", "replica_menu");
  Tcltk::call("menu", m, "-tearoff", 0);
  for (const char k : kinds)
    if (k == '-')
      Tcltk::call(m, "add", "separator");
    else
      Tcltk::call(m, "add", "command", "-label", "entry");
  Tcltk::call(m, "add", "command", "-label", "after");
  const std::int64_t y = (Tcltk::call_int(m, "yposition", i) + Tcltk::call_int(m, "yposition", i + 1)) / 2;
  Tcltk::destroy(m);
  return static_cast<int>(y);
}

// The middle of the radio button of each class in the create-definition
// dialog, in the dialog: the same dialog opened in the test's own Tk.
std::map<std::string, spot> class_buttons() {
  std::map<std::string, spot> out;
  const std::string parent = Tcltk::new_child(".", "replica_parent");
  Tcltk::call("toplevel", parent);
  const std::vector<std::string> classes{"Function", "Delay", "Sensor", "Actuator", "Constant"};
  Gui_test::when_dialog(parent, [&](const std::string& dialog) {
    Gui_test::wait_shown(dialog);
    for (const std::string& c : classes)
      if (const auto b = Gui_test::find_widget(dialog, "Radiobutton", "-text", c))
        out[c] = {static_cast<int>(Tcltk::call_int("winfo", "rootx", *b) - Tcltk::call_int("winfo", "rootx", dialog) +
                                   Tcltk::call_int("winfo", "width", *b) / 2),
                  static_cast<int>(Tcltk::call_int("winfo", "rooty", *b) - Tcltk::call_int("winfo", "rooty", dialog) +
                                   Tcltk::call_int("winfo", "height", *b) / 2)};
    Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", "Cancel"), "invoke");
  });
  Prompt::text_and_choices("", Cvs_callbacks::title_and_help, classes,
                           [](const std::string&, const std::string&) {}, parent);
  Tcltk::destroy(parent);
  return out;
}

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

// Button 3 at the place of the window, then a click on the entry at `y` of
// the menu it posts.
void menu_entry(corvane_process& p, unsigned long window, spot at, int y, int button = 3) {
  const std::size_t before = p.shown().size();
  EXPECT_TRUE(p.raise(window));
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(window), std::to_string(at.x), std::to_string(at.y), "click",
                   std::to_string(button)}));
  const unsigned long menu = opens(p, before);
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(menu), "40", std::to_string(y), "click", "1"}));
}

// The layout of the definition editor's window on the test display: the
// "Create definition" button, the first line of the list and the height of
// a line, two empty places of the canvas.
constexpr spot create_button{211, 60};
constexpr int first_line_y = 98, line_height = 18;
constexpr spot canvas_left{400, 200}, canvas_right{650, 200}, canvas_empty{560, 330};
// The entries of the canvas's context menu over no selection; those used.
const std::string context_kinds = "cc-ccccc-c-ccc-ccc-c-ccccc";
constexpr std::size_t create_dependence = 15, create_port = 16, set_as_main = 19;

// A double click on line i of the list (in sorted order).
void open_line(corvane_process& p, unsigned long editor, int i) {
  EXPECT_TRUE(p.raise(editor));
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(editor), "40", std::to_string(first_line_y + i * line_height),
                   "click", "--repeat", "2", "--delay", "60", "1"}));
}

// Line i of the list dragged to the place of the canvas.
void drag_line(unsigned long editor, int i, spot to) {
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(editor), "40", std::to_string(first_line_y + i * line_height),
                   "mousedown", "1"}));
  for (int x = 80; x < to.x; x += 60)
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
// with Return), saved again and generated with F7.
TEST(Corvane_new_design, BuiltFromAnEmptyStartSavedScheduledAndGenerated) {
  const std::map<std::string, spot> classes = class_buttons();
  ASSERT_EQ(classes.size(), 5u);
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
  const std::size_t two = p.shown().size();

  // The definitions: act, app and sen in the list, in this order.
  for (const auto& [name, cls] : std::vector<std::pair<std::string, std::string>>{
           {"sen", "Sensor"}, {"act", "Actuator"}, {"app", "Function"}}) {
    p.click(editor, create_button.x, create_button.y);
    const unsigned long dialog = opens(p, two);
    ASSERT_NE(dialog, 0u);
    // The name first: a click gives the keyboard focus to what it clicks.
    EXPECT_TRUE(xdo({"windowfocus", "--sync", id(dialog)}));
    EXPECT_TRUE(xdo({"type", "--delay", "20", name}));
    const spot radio = classes.at(cls);
    EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(dialog), std::to_string(radio.x), std::to_string(radio.y),
                     "click", "1"}));
    type_and_return(p, dialog, "", two);
  }
  EXPECT_NE(p.window(banner + " **"), 0u);

  // A port each for sen and act: the definition opened from the list, then
  // the context menu's "Create port".
  for (const auto& [line, port] : std::vector<std::pair<int, std::string>>{{2, "! int o"}, {0, "? int i"}}) {
    open_line(p, editor, line);
    menu_entry(p, editor, canvas_empty, entry_y(context_kinds, create_port));
    const unsigned long dialog = opens(p, two);
    ASSERT_NE(dialog, 0u) << "no Create Port dialog for line " << line;
    type_and_return(p, dialog, port, two);
  }

  // app: a reference to each, dropped from the list, and the dependence.
  open_line(p, editor, 1);
  for (const auto& [line, to, name] :
       std::vector<std::tuple<int, spot, std::string>>{{2, canvas_left, "s"}, {0, canvas_right, "a"}}) {
    drag_line(editor, line, to);
    const unsigned long dialog = opens(p, two);
    ASSERT_NE(dialog, 0u) << "no Create Reference dialog for " << name;
    type_and_return(p, dialog, name, two);
  }
  menu_entry(p, editor, canvas_empty, entry_y(context_kinds, create_dependence));
  const unsigned long dependence = opens(p, two);
  ASSERT_NE(dependence, 0u);
  type_and_return(p, dependence, "s.o -> a.i", two);
  menu_entry(p, editor, canvas_empty, entry_y(context_kinds, set_as_main));

  // The architecture: Architecture > Define Operator, then Define
  // Architecture, from the main window's menu button.
  const spot architecture_button{246, 17};
  const std::string architecture_kinds = "ccc-ccc-cccc";
  menu_entry(p, main, architecture_button, entry_y(architecture_kinds, 0), 1);
  type_and_return(p, p.window("Define Operator"), "cpu", two + 1);  // and the operator's window
  ASSERT_NE(p.window("Operator cpu"), 0u);
  menu_entry(p, main, architecture_button, entry_y(architecture_kinds, 8), 1);
  type_and_return(p, p.window("Define Architecture:"), "board", two + 2);  // and the architecture's
  const unsigned long board = p.window("Architecture board");
  ASSERT_NE(board, 0u);
  ASSERT_TRUE(p.wait_drawn(board));
  // Edit > Reference Operator: the chooser, its line cpu and OK; the name
  // P1; the chooser's Quit.
  const std::size_t three = p.shown().size();
  menu_entry(p, board, {92, 15}, entry_y("cccc-cc-c-cccc-cc", 10), 1);
  const unsigned long chooser = opens(p, three);
  ASSERT_NE(chooser, 0u);
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(chooser), "75", "48", "click", "1"}));
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(chooser), "63", "241", "click", "1"}));
  const unsigned long name = opens(p, three + 1);
  ASSERT_NE(name, 0u);
  type_and_return(p, name, "P1", three + 1);
  EXPECT_TRUE(xdo({"mousemove", "--sync", "--window", id(chooser), "188", "241", "click", "1"}));
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == three; }));
  // The operator's menu: Set As Main Operator; Ctrl-M: the main
  // architecture.
  menu_entry(p, board, {46, 62}, entry_y("cccc-cc-c-cc", 11));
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
  // The context menu's last entry opens the user-code editor.
  menu_entry(p, editor, pipeline_empty, entry_y(context_kinds, context_kinds.size() - 1));
  const unsigned long code = p.window("Edition of the source code associated with: pipeline / Default / init");
  ASSERT_NE(code, 0u);
  ASSERT_TRUE(p.wait_drawn(code));
  // Edit > Call External Text Editor; the command, read from the .cvc,
  // accepted with Run (before Cancel, which has the focus).
  menu_entry(p, code, {231, 15}, entry_y("c-cc", 3), 1);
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
