// The File commands of the main window in the test's toplevel: Open, Save,
// Save as, Close, Quit, the save question, the read-error boxes, the
// Included Libraries submenu and the library directories. Tk's own file
// dialogs and the program's boxes are answered as a user would.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "common/codemanager.hpp"
#include "common/napp_v.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "files/write_v7.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "application_fixture.hpp"
#include "replace_question.hpp"
#include "support/fifo_guard.hpp"
#include "main/model_text.hpp"

namespace {

namespace fs = std::filesystem;

// The tests read these example files from the source tree, whatever the working directory is. What
// a test changes is its own copy in a scratch directory, so the originals can serve as the
// expected text.
const fs::path examples = fs::path(CORVANE_SOURCE_DIR) / "examples";

// Reads in binary, so the comparisons see the exact bytes. A file that cannot be opened gives an
// empty string and no failure, so a test that compares two files should know that they exist.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The current model as its writers print it, in a form that does not
// depend on the order of definitions and lines.
std::string model_text() {
  // Both writers' output goes into one string, with a separator between the two halves, so a
  // single comparison covers the model and its version 7 form with the window's coordinates.
  Application::application& app = Application::current();
  return Gui_test::canonical(Write::application_string()) + "\n----\n" +
         Gui_test::canonical(
             Write_v7::application_string(Graphic_tools::get_coords_manager(*Graphic_tools::get()), app));
}

// Gives each test a main window over a scratch directory that holds a copy of the pipeline
// example. The answer_ methods only register a handler and return: they must be called before the
// command whose box they answer, because that command does not return until its box is closed. A
// command that opens two boxes needs both answers registered first.
class File_commands_test : public Gui_test::Application_fixture {
 public:
  using Gui_fixture::top;

 protected:
  // Closes any application left open before the window is built, and saves the library directories
  // before replacing them. The window's current directory is set to the scratch directory so that
  // a bare name typed in the file dialog, such as "copy", ends up as copy.cvn there.
  void SetUp() override {
    Application_fixture::SetUp();
    Application::close();
    saved_dirs_ = Read::library_directories();
    Read::library_directories() = {(examples / "libs").string()};
    dir = Test_support::scratch_dir("files");
    fs::copy_file(examples / "pipeline.cvn", fs::path(dir) / "pipeline.cvn");
    fs::copy_file(examples / "pipeline.cvc", fs::path(dir) / "pipeline.cvc");
    w = Ihm_ctk::top_win_create_with_args(top, {std::nullopt, "/inst", std::nullopt});
    w->mw.current_dir = dir;
    Gui_test::wait_shown(top);
  }
  // The window goes first, while the application it shows is still there. The library directories
  // are process-wide, so the saved list is put back, and the libraries are updated from it, before
  // the next test runs.
  void TearDown() override {
    w.reset();
    Read::library_directories() = saved_dirs_;
    Read::update_libraries();
    Application::close();
    Application_fixture::TearDown();
  }


 public:
  std::string path(const std::string& name) const { return (fs::path(dir) / name).string(); }
  std::string title() { return Tcltk::call("wm", "title", top); }
  // Goes straight to the opening of a named file, without the menu entry and its file dialog, so
  // no dialog answer has to be registered. A file that is refused still raises a box.
  void open(const std::string& name) { Ihm_ctk::open_file_name(w->mw, top, w->session, path(name)); }

  // The save question (or any question box): checks its title and text,
  // saves a picture, presses the button labelled so.
  void answer_question(const std::string& text, const std::string& button, const std::string& picture = "") {
    // The question is a toplevel of its own under ".".
    auto find = []() -> std::optional<std::string> {
      // An empty result means that no question is up yet. A question that exists but is not mapped
      // does not count, since its button could not be pressed by a user. If several are mapped,
      // the last child wins.
      std::optional<std::string> found;
      for (const auto& c : Tcltk::children("."))
        if (c.rfind(".question", 0) == 0 && Tcltk::call_bool("winfo", "ismapped", c)) found = c;
      return found;
    };
    // The handler runs after this method has returned, so the strings are captured by copy;
    // references to the caller's temporaries would be dangling by then.
    Gui_test::when_found(find, [=, this](const std::string& d) {
      Gui_test::wait_shown(d);
      EXPECT_EQ(Tcltk::call("wm", "title", d), "Question");
      EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", text)) << text;
      if (!picture.empty()) Gui_test::screenshot(d, picture);
      const auto b = Gui_test::find_widget(d, "Button", "-text", button);
      // Counted before the button is checked, so that a test waiting for the count goes on even
      // when the button is not found. The ASSERT below leaves only this handler, not the test.
      ++answered;
      ASSERT_TRUE(b) << button;
      Tcltk::call(*b, "invoke");
    });
  }
  // Tk's file dialog: the name typed and OK, or Cancel.
  void answer_file_dialog(const std::optional<std::string>& name, const std::string& picture = "") {
    // Tk keeps its file dialog withdrawn between uses: the one shown now.
    Gui_test::when_found(
        [this]() -> std::optional<std::string> {
          const auto d = Gui_test::newest_toplevel(top, "TkFDialog");
          if (d && Tcltk::call_bool("winfo", "ismapped", *d)) return d;
          return std::nullopt;
        },
        [=](const std::string& d) {
          Gui_test::wait_shown(d);
          if (!picture.empty()) Gui_test::screenshot(d, picture);
          Gui_test::answer_file_dialog(d, name);
        });
  }
  // A modal box under the main frame: its title and text are kept, then OK.
  void answer_box(std::string* box_title, std::string* text, const std::string& picture = "") {
    // The two pointers are copied, not the strings: the caller's strings must live until the
    // command that opens the box has returned. If no box comes, or the box has no Text widget, the
    // text keeps its former value, which matters when a test uses the same strings for two boxes.
    Gui_test::when_modal(w->mw.frame, [=, this](const std::string& d) {
      *box_title = Tcltk::call("wm", "title", d);
      if (const auto t = Gui_test::find_widget(d, "Text")) *text = Tcltk::call(*t, "get", "1.0", "end-1c");
      if (!picture.empty()) Gui_test::screenshot(d, picture);
      Tcltk::call(*Gui_test::find_widget(d, "Button"), "invoke");
    });
  }
  // The File menu's entry with that label, invoked.
  void file_menu(const std::string& label) {
    // The menu's path is read from the menubutton's -menu option. Tk takes the label as a pattern
    // that must match the whole entry label, so "Save" does not pick "Save as".
    const auto b = Gui_test::find_widget(w->mw.frame, "Menubutton", "-text", "File");
    const std::string m = Tcltk::call(*b, "cget", "-menu");
    Tcltk::call(m, "invoke", label);
  }

  std::string dir;
  // Number of question boxes reached, for tests that must wait for one. It starts at 0 in each
  // test, but runs on through the rows of EdgeCases, which share one fixture object.
  int answered = 0;
  // Owns the records of the window in top. EdgeCases replaces it between rows, so a reference into
  // it must not be kept from one row to the next.
  std::unique_ptr<Ihm_ctk::main_records> w;

 private:
  std::vector<std::string> saved_dirs_;
};

// Checks the three places an open must reach: the title, which shows the base name only, the
// window's records, which keep the full path, and the current application with its user code.
TEST_F(File_commands_test, OpeningShowsTheNameAndLoadsBothFiles) {
  open("pipeline.cvn");
  EXPECT_EQ(title(), Basic::banner() + " : pipeline.cvn");
  EXPECT_EQ(w->mw.file_name, path("pipeline.cvn"));
  EXPECT_FALSE(w->mw.read_errors);
  ASSERT_TRUE(Application::current().napp_object);
  // Only the start and the end of the message are compared, because the figure between them
  // changes from run to run.
  const std::string info = Tcltk::call(w->mw.info_text, "get", "1.0", "end-1c");
  EXPECT_EQ(info.rfind("Parsing Done :", 0), 0u) << info;
  EXPECT_EQ(info.substr(info.size() - 3), " s\n");
  // The user code of the application's own definitions is in the table.
  auto& napp = Application::current().napp_object->get_content();
  // The code comes from pipeline.cvc, so a non-empty result shows that the second file was read
  // along with the first.
  EXPECT_FALSE(CodeManager::get_code_of_def(Napp::find_def("", "emit", napp)).empty());
  Gui_test::screenshot(top, "file_opened");
}

// Round trip: the model is printed, saved under a new name, closed, read back and printed again.
// Comparing the printed models instead of the files keeps a mere change of order from failing the
// test.
TEST_F(File_commands_test, SaveAsReadsBackToTheSameModel) {
  open("pipeline.cvn");
  // Taken before the save and the close, since model_text prints whatever application is current
  // at the time of the call.
  const std::string before = model_text();
  answer_file_dialog("copy", "file_save_as_dialog");
  file_menu("Save as");
  ASSERT_TRUE(fs::exists(path("copy.cvn")));
  ASSERT_TRUE(fs::exists(path("copy.cvc")));
  EXPECT_EQ(title(), Basic::banner() + " : copy.cvn");
  EXPECT_EQ(w->mw.file_name, path("copy.cvn"));
  // No temporary file is left beside them.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The list is complete and sorted, because a directory is iterated in no fixed order. Any extra
  // file would make the vectors differ.
  EXPECT_EQ(names, (std::vector<std::string>{"copy.cvc", "copy.cvn", "pipeline.cvc", "pipeline.cvn"}));

  // No question is registered here: the save has just left nothing to ask about, so the close must
  // succeed by itself.
  ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  EXPECT_EQ(title(), Basic::banner());
  EXPECT_FALSE(Application::current().napp_object);
  open("copy.cvn");
  EXPECT_EQ(model_text(), before);
  auto& napp = Application::current().napp_object->get_content();
  // Exactly one entry: the reload must neither lose the code of emit nor add a second copy of it.
  EXPECT_EQ(CodeManager::get_code_of_def(Napp::find_def("", "emit", napp)).size(), 1u);
  // A second save writes the same text again.
  const std::string saved = read_file(path("copy.cvn"));
  EXPECT_TRUE(Ihm_ctk::save_file(w->mw, top, w->session));
  EXPECT_EQ(read_file(path("copy.cvn")), saved);
}

// The edge cases of the commands, each from a fresh window.
TEST_F(File_commands_test, EdgeCases) {
  // The lambdas capture nothing and get the fixture as an argument, which is why the members they
  // use, top included, are public in the fixture.
  struct row {
    std::string name;
    std::function<void(File_commands_test&)> run;
  };
  const std::vector<row> rows{
      {"cancel in the save question keeps the application and shows no file dialog",
       [](File_commands_test& t) {
         // The title's " **" is the mark of a change. Cancel must leave both the mark and the
         // application, and must stop Open before its file dialog. An unmapped dialog may exist
         // all the same, so only a mapped one counts as shown.
         t.open("pipeline.cvn");
         Ihm_ctk::changed(*t.w);
         t.answer_question("Current file changed - Save?", "Cancel", "file_save_question");
         t.file_menu("Open");
         EXPECT_EQ(t.title(), Basic::banner() + " : pipeline.cvn **");
         EXPECT_TRUE(Application::current().napp_object);
         const auto dialog = Gui_test::newest_toplevel(t.top, "TkFDialog");
         EXPECT_FALSE(dialog && Tcltk::call_bool("winfo", "ismapped", *dialog));
       }},
      {"cancel in the file dialog leaves the application closed",
       [](File_commands_test& t) {
         // Nothing is changed here, so Open asks no question. It closes the application before the
         // dialog is answered, so Cancel does not bring the old one back: title, name and
         // application are all gone.
         t.open("pipeline.cvn");
         t.answer_file_dialog(std::nullopt, "file_open_dialog");
         t.file_menu("Open");
         EXPECT_EQ(t.title(), Basic::banner());
         EXPECT_FALSE(t.w->mw.file_name);
         EXPECT_FALSE(Application::current().napp_object);
       }},
      {"Save as app writes app.cvn and app.cvc",
       [](File_commands_test& t) {
         t.open("pipeline.cvn");
         Ihm_ctk::changed(*t.w);
         t.answer_file_dialog("app");
         EXPECT_TRUE(Ihm_ctk::save_as_file(t.w->mw, t.top, t.w->session));
         EXPECT_TRUE(fs::exists(t.path("app.cvn")));
         EXPECT_TRUE(fs::exists(t.path("app.cvc")));
         EXPECT_EQ(t.title(), Basic::banner() + " : app.cvn");
         EXPECT_EQ(t.w->mw.current_dir, t.dir);
       }},
      {"an unnamed save cancelled stops Quit",
       [](File_commands_test& t) {
         // Creating a graph gives an application that has content but no file name. Its question
         // is worded differently, and Yes leads on to the file dialog. Cancel there must stop the
         // whole chain, so the window and the graph "g" remain.
         Og::create("g");
         Ihm_ctk::changed(*t.w);
         t.answer_question("Save current?", "Yes", "file_save_current_question");
         t.answer_file_dialog(std::nullopt);
         t.file_menu("Quit");
         EXPECT_TRUE(Tcltk::exists(t.top));
         EXPECT_EQ(Application::og_get_user_names(), std::vector<std::string>{"g"});
       }},
      {"Discard changes lets Quit end",
       [](File_commands_test& t) {
         t.open("pipeline.cvn");
         Ihm_ctk::changed(*t.w);
         t.answer_question("Current file changed - Save?", "Discard changes");
         // The key binding is used here instead of the menu, so both ways to quit are covered. The
         // toplevel is destroyed for good, and the loop below makes it again for the next row.
         Gui_test::press_key(t.w->mw.upper_text, "<Control-Key-q>");
         EXPECT_FALSE(Tcltk::exists(t.top));
         EXPECT_EQ(read_file(t.path("pipeline.cvn")), read_file(examples / "pipeline.cvn"));
       }},
      {"a syntax error shows the base name and line, and Save asks again",
       [](File_commands_test& t) {
         // The error is on the fifth line: version, blank line, algorithm header, "? int x 0 ;",
         // then "def def def". The text must therefore begin with "bad.cvn: 5", which is ten
         // characters, and the ":" with its newline must follow at index 10.
         std::ofstream(t.path("bad.cvn")) << "corvane_version : \"7.0.8\"\n\ndef algorithm a :\n ? int x 0 ;\n"
                                          << "def def def\n";
         std::string box_title, text;
         t.answer_box(&box_title, &text, "file_read_error_box");
         t.open("bad.cvn");
         EXPECT_EQ(text.substr(0, 10), "bad.cvn: 5");
         EXPECT_EQ(text.find(":\n"), 10u) << text;
         EXPECT_EQ(box_title, Basic::banner());
         // The name is kept although the reading failed, so a plain save could overwrite the file
         // with a partial model. The flag makes Save ask first, and it must outlast a Cancel.
         EXPECT_TRUE(t.w->mw.read_errors);
         EXPECT_EQ(t.w->mw.file_name, t.path("bad.cvn"));
         t.answer_question("Save anyway?", "Cancel", "file_save_anyway_question");
         EXPECT_FALSE(Ihm_ctk::save_file(t.w->mw, t.top, t.w->session));
         EXPECT_TRUE(t.w->mw.read_errors);
       }},
      {"a missing file says it cannot be opened",
       [](File_commands_test& t) {
         std::string box_title, text;
         t.answer_box(&box_title, &text, "file_cannot_open_box");
         t.open("missing.cvn");
         EXPECT_EQ(text, "Cannot open " + t.path("missing.cvn") + ": No such file or directory");
         EXPECT_FALSE(t.w->mw.file_name);
       }},
      {"a stale user-code entry is skipped without a message",
       [](File_commands_test& t) {
         std::string code = read_file(t.path("pipeline.cvc"));
         // The entry is put before the end marker, so it is read like the others. It names a macro
         // "gone" that the definitions in pipeline.cvn do not include.
         code.insert(code.rfind("# End Of File"),
                     "macro gone \n    processor Default\n        phase init :\n\"\"\n        phase loop :\n"
                     "\"x\"\n        phase end :\n\"\"\n\n\n");
         std::ofstream(t.path("pipeline.cvc"), std::ios::binary | std::ios::trunc) << code;
         t.open("pipeline.cvn");
         EXPECT_FALSE(t.w->mw.read_errors);
         // No box: the only window opened is the main architecture's.
         const auto shown = Gui_test::newest_toplevel(t.w->mw.frame);
         EXPECT_TRUE(!shown || Tcltk::call("wm", "title", *shown) == "Architecture board (main)");
         int entries = 0;
         CodeManager::iter_codes([&](Definition::definition&, const CodeManager::user_code&) { ++entries; },
                                 Application::current().napp_object->get_content());
         EXPECT_EQ(entries, 7);  // the seven of the example, not the stale one
       }},
      {"a save on a file that may not be written keeps the asterisks",
       [](File_commands_test& t) {
         // Leaves this row only; the loop goes on.
         if (geteuid() == 0) return;  // root writes any file
         t.open("pipeline.cvn");
         Ihm_ctk::changed(*t.w);
         // The mode is not put back, and the loop renews only pipeline.cvc. A row added after this
         // one would find pipeline.cvn read-only, so this row has to stay last or restore the
         // mode.
         chmod(t.path("pipeline.cvn").c_str(), 0444);
         std::string box_title, text;
         t.answer_box(&box_title, &text, "file_permission_box");
         EXPECT_FALSE(Ihm_ctk::save_file(t.w->mw, t.top, t.w->session));
         EXPECT_EQ(box_title, "Error");
         EXPECT_EQ(text.rfind("You don't have permission to write the ", 0), 0u) << text;
         EXPECT_EQ(text.back(), '!');
         EXPECT_EQ(t.title(), Basic::banner() + " : pipeline.cvn **");
       }},
  };
  // Each row starts with a new window, no application and a fresh pipeline.cvc, which one of the
  // rows rewrites. Other files, such as app.cvn, stay in the directory from row to row.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(path("pipeline.cvc"));
    fs::copy_file(examples / "pipeline.cvc", path("pipeline.cvc"), fs::copy_options::overwrite_existing);
    r.run(*this);
    // The window's records are released before the application is closed. A row that quits has
    // destroyed the toplevel, so it is created again before a window is built in it.
    w.reset();
    Application::close();
    if (!Tcltk::exists(top)) {
      Tcltk::call("toplevel", top);
    }
    w = Ihm_ctk::top_win_create_with_args(top, {std::nullopt, "/inst", std::nullopt});
    w->mw.current_dir = dir;
  }
}

TEST_F(File_commands_test, AFailedWriteKeepsTheApplicationChanged) {
  open("pipeline.cvn");
  Ihm_ctk::changed(*w);
  // A directory where the user-code file goes: the write fails even for root.
  fs::remove(path("pipeline.cvc"));
  // The permissions of a directory would not stop root, but no user can write a file over a
  // directory.
  fs::create_directory(path("pipeline.cvc"));
  std::string box_title, text;
  answer_box(&box_title, &text, "file_write_error_box");
  EXPECT_FALSE(Ihm_ctk::save_file(w->mw, top, w->session));
  EXPECT_EQ(box_title, "Error");
  EXPECT_EQ(text.back(), '!');
  EXPECT_EQ(title(), Basic::banner() + " : pipeline.cvn **");
  // The model file was not the one refused; it must still have content after the failed save.
  EXPECT_EQ(read_file(path("pipeline.cvn")).empty(), false);
  // Quit asks; Cancel keeps the program.
  answer_question("Current file changed - Save?", "Cancel");
  file_menu("Quit");
  EXPECT_TRUE(Tcltk::exists(top));
}

// An open that cannot read its file says why, after the file's name, or
// names the user-code file beside it when that is the one refused. A FIFO
// nobody writes, a device that never ends and a directory are refused at
// once, never waited for nor read.
TEST_F(File_commands_test, OpenSaysWhyAFileCannotBeOpened) {
  // A blocking read of this FIFO would hang the test, so coming back at all is part of what is
  // checked.
  const Test_support::fifo_guard fifo(path("fifo.cvn"));
  fs::create_symlink("/dev/zero", path("zero.cvn"));
  fs::create_directory(path("directory.cvn"));
  fs::copy_file(examples / "pipeline.cvn", path("coded.cvn"));
  const Test_support::fifo_guard code(path("coded.cvc"));
  // In the last row coded.cvn itself is readable and its user-code file is the FIFO, so the
  // message carries two paths, the opened one and then the refused one. That open too must leave
  // no name and no title behind.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"fifo.cvn", path("fifo.cvn") + ": not a regular file"},
      {"zero.cvn", path("zero.cvn") + ": not a regular file"},
      {"directory.cvn", path("directory.cvn") + ": not a regular file"},
      {"coded.cvn", path("coded.cvn") + ": " + path("coded.cvc") + ": not a regular file"},
  };
  for (const auto& [name, why] : rows) {
    SCOPED_TRACE(name);
    std::string box_title, text;
    answer_box(&box_title, &text, name == "fifo.cvn" ? "file_cannot_open_fifo_box" : "");
    open(name);
    EXPECT_EQ(text, "Cannot open " + why);
    EXPECT_FALSE(w->mw.file_name);
    EXPECT_EQ(title(), Basic::banner());
  }
  // Both FIFOs must still be in place: the refusal may not remove or replace what it found.
  EXPECT_TRUE(fifo.still_there());
  EXPECT_TRUE(code.still_there());
}

// A Save as refused (a FIFO at the chosen name, a directory where its
// user-code file goes) writes nothing, and leaves the application under its
// old name and title, still changed: Save then writes the old file.
TEST_F(File_commands_test, AFailedSaveAsKeepsTheNameAndTheTitle) {
  const Test_support::fifo_guard fifo(path("pipe.cvn"));
  fs::create_directory(path("other.cvc"));
  open("pipeline.cvn");
  Ihm_ctk::changed(*w);
  // For "pipe" the model file is refused, for "other" the user-code file. Nothing exists at
  // other.cvn, so Tk asks about replacing only in the first case.
  for (const auto& [typed, refused] :
       std::vector<std::pair<std::string, std::string>>{{"pipe", path("pipe.cvn")}, {"other", path("other.cvc")}}) {
    SCOPED_TRACE(typed);
    answer_file_dialog(typed);
    // The dialog asks whether to replace the file it finds at the name.
    if (typed == "pipe") Gui_test::answer_replace(top);
    std::string box_title, text;
    answer_box(&box_title, &text, typed == "pipe" ? "file_save_as_fifo_box" : "");
    EXPECT_FALSE(Ihm_ctk::save_as_file(w->mw, top, w->session));
    EXPECT_EQ(box_title, "Error");
    EXPECT_EQ(text, refused + ": not a regular file!");
    EXPECT_EQ(w->mw.file_name, path("pipeline.cvn"));
    EXPECT_EQ(title(), Basic::banner() + " : pipeline.cvn **");
  }
  EXPECT_TRUE(fifo.still_there());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // There is no other.cvn, although that name was free to write: both files are checked before
  // either is written.
  EXPECT_EQ(names, (std::vector<std::string>{"other.cvc", "pipe.cvn", "pipeline.cvc", "pipeline.cvn"}));

  struct stat before {};
  ASSERT_EQ(::stat(path("pipeline.cvn").c_str(), &before), 0);
  file_menu("Save");
  struct stat after {};
  ASSERT_EQ(::stat(path("pipeline.cvn").c_str(), &after), 0);
  // The text saved may equal the old text, so comparing contents would prove nothing. A different
  // inode shows that Save wrote a new file and put it at the old name.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(title(), Basic::banner() + " : pipeline.cvn");
}

TEST_F(File_commands_test, WindowManagerCloseOfAChangedApplicationAsks) {
  open("pipeline.cvn");
  Ihm_ctk::changed(*w);
  answer_question("Current file changed - Save?", "Cancel");
  Gui_test::wm_close(top);
  // The close request is handled through the event loop, so the test pumps events until the
  // question has been answered.
  EXPECT_TRUE(Gui_test::pump_until([this] { return answered == 1; }));
  // Lets events still pending run, so that a destruction already queued would show in the checks
  // below.
  Tcltk::update();
  EXPECT_TRUE(Tcltk::exists(top));
  EXPECT_TRUE(Application::current().napp_object);
}

// Follows one library through its menu entry: included by the file, refused removal while in use,
// removed, then included again. Each invoke of the entry toggles its check variable, so the order
// of the steps matters.
TEST_F(File_commands_test, LibrariesAreIncludedRefusedAndRemoved) {
  std::ofstream(path("uses.cvn")) << "corvane_version : \"7.0.8\"\ninclude \"signal.cvn\";\n\n"
                                  << "def algorithm top :\nconditions: true;\nreferences:\n signal/scale s 0;\ndependences:\n\n"
                                  << "main algorithm top;\n";
  open("uses.cvn");
  const std::string lib_menu = w->session.lib_menu;
  // Tk numbers entries from 0, so an end index of "0" means exactly one entry.
  ASSERT_EQ(Tcltk::call(lib_menu, "index", "end"), "0");
  EXPECT_EQ(Tcltk::call(lib_menu, "entrycget", 0, "-label"), "signal");
  EXPECT_EQ(Tcltk::get_var(Tcltk::call(lib_menu, "entrycget", 0, "-variable")), "1");

  // Removal refused: top calls signal/scale.
  std::string box_title, text;
  answer_box(&box_title, &text, "file_library_used_box");
  Tcltk::call(lib_menu, "invoke", 0);
  EXPECT_EQ(text, "Library signal - used!");
  EXPECT_TRUE(Application::is_included_library("signal"));

  // Specify Library Directories is refused while a library is included.
  answer_box(&box_title, &text);
  file_menu("Specify Library Directories");
  EXPECT_EQ(text, "Some libraries are currently in use, cannot change directory!");

  // Without the caller, the removal goes through and marks a change.
  auto& napp = Application::current().napp_object->get_content();
  // The definition of top goes first, then its role as main algorithm, so that nothing refers to
  // the library any longer.
  Napp_v::remove_def(Napp::find_def("", "top", napp), *Application::current().napp_object);
  Application::algo_main_clear();
  // Clears the mark of a change, so that has_changed below can only be true because of the
  // library's removal.
  w->session.set_uptodate();
  Tcltk::call(lib_menu, "invoke", 0);
  EXPECT_FALSE(Application::is_included_library("signal"));
  EXPECT_FALSE(Napp::exists_def([](const Definition::definition& d) { return d.header.lib == "signal"; },
                                Application::current().napp_object->get_content()));
  EXPECT_TRUE(w->session.has_changed());
  EXPECT_EQ(Tcltk::get_var(Tcltk::call(lib_menu, "entrycget", 0, "-variable")), "0");

  // Included again: its definitions come back into the definition model.
  Tcltk::call(lib_menu, "invoke", 0);
  EXPECT_TRUE(Application::is_included_library("signal"));
  EXPECT_NO_THROW(Napp::find_def("signal", "scale", Application::current().napp_object->get_content()));
}

TEST_F(File_commands_test, LibraryDirectoriesDialog) {
  const std::string second = Test_support::scratch_dir("libdir");
  // The dialog lists the directories in the reverse of the stored order. Stored as {second, libs},
  // they appear as libs at index 0 and second at index 1, so selecting 1 and pressing Remove must
  // leave libs alone.
  Read::library_directories() = {second, (examples / "libs").string()};  // most recent first
  // Captures by reference, which holds because the handler runs inside the file_menu call below,
  // while the locals still exist.
  Gui_test::when_toplevel(top, [&](const std::string& d) {
    Gui_test::wait_shown(d);
    EXPECT_EQ(Tcltk::call("wm", "title", d), "Library Directories");
    const auto list = Gui_test::find_widget(d, "Listbox");
    ASSERT_TRUE(list);
    EXPECT_EQ(Tcltk::call_list(*list, "get", 0, "end"),
              (std::vector<std::string>{(examples / "libs").string(), second}));
    Gui_test::screenshot(d, "file_library_directories");
    Tcltk::call(*list, "selection", "set", 1);
    Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Remove"), "invoke");
    Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "OK"), "invoke");
  });
  file_menu("Specify Library Directories");
  EXPECT_EQ(Read::library_directories(), std::vector<std::string>{(examples / "libs").string()});
}

// The first rebuild sets the baseline. If each rebuild left even one callback registered, the
// count would be higher by 10 after the loop.
TEST_F(File_commands_test, LibraryMenuRebuildsReleaseTheirCallbacks) {
  Ihm_ctk::update_lib_menu(w->mw, w->session);
  const std::size_t before = Tcltk::callback_count();
  for (int i = 0; i < 10; ++i) Ihm_ctk::update_lib_menu(w->mw, w->session);
  EXPECT_EQ(Tcltk::callback_count(), before);
}

}  // namespace
