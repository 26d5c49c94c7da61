// Start-up of the interactive program, in-process: the install directory,
// the options, the usage listing, -tk-option, the texts of start-up
// failures and the start-up error window.
#include <cerrno>
#include <stdexcept>

#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "files/read.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/dot_ctk.hpp"
#include "gui/main/clargs.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_fixture.hpp"
#include "support/guards.hpp"

namespace {

using Gui_test::Gui_fixture;
using Test_support::value_guard;

TEST(Startup, InstallDirectoryFromTheProgramPath) {
  // The result is the parent of the directory that holds the program: "/opt/x/bin/corvane" lies in
  // "/opt/x/bin", hence "/opt/x". A bare "corvane" lies in ".", whose parent is written "..", and
  // the root is its own parent. Doubled slashes before the last two names are dropped, while those
  // further left stay.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"/opt/x/bin/corvane", "/opt/x"}, {"./corvane", ".."}, {"corvane", ".."},
      {"bin/corvane", "."},             {"/corvane", "/"},   {"/opt//x/bin//corvane", "/opt//x"},
  };
  for (const auto& [argv0, dir] : rows) EXPECT_EQ(Ihm_ctk::install_directory_of(argv0), dir) << argv0;
}

TEST(Startup, DirectoryAndBaseNames) {
  // A trailing slash does not count as an empty last name: "a/b/" splits into "a" and "b" just as
  // "a/b" would. A name without a directory gets ".", and "/" is both its own directory and its
  // own base name.
  const std::vector<std::tuple<std::string, std::string, std::string>> rows{
      {"/home/u/app.cvn", "/home/u", "app.cvn"}, {"app.cvn", ".", "app.cvn"}, {"d/", ".", "d"},
      {"/", "/", "/"},                           {"a/b/", "a", "b"},          {"/a", "/", "a"},
  };
  for (const auto& [name, dir, base] : rows) {
    EXPECT_EQ(Ihm_ctk::dirname(name), dir) << name;
    EXPECT_EQ(Ihm_ctk::basename(name), base) << name;
  }
}

// The settings the command line writes, put back after each test.
class Command_line_test : public ::testing::Test {
 protected:
  // Each guard takes the live setting and the value it is to have during the test. The first three
  // keep the current value, libs_ starts with an empty list, and start_ sets ".." as the install
  // directory with nothing else given.
  value_guard<Ihmcommon_ctk::gui_settings> settings_{Ihmcommon_ctk::settings(), Ihmcommon_ctk::settings()};
  value_guard<std::string> dot_{Dot_ctk::dot_command(), Dot_ctk::dot_command()};
  value_guard<std::string> gs_{Dot_ctk::gs_command(), Dot_ctk::gs_command()};
  value_guard<std::vector<std::string>> libs_{Read::library_directories(), {}};
  value_guard<Ihm_ctk::top_win_args> start_{Ihm_ctk::startup_settings(), {std::nullopt, "..", std::nullopt}};
  std::string lang_ = I18n::current_lang();
  // The language is changed through a function, so it is saved by hand and put back here.
  ~Command_line_test() override { I18n::set_lang(lang_); }
};

TEST_F(Command_line_test, OptionsAreAppliedInOrder) {
  // The directories must exist, since -libs opens them while the options are read and a missing
  // one is an error.
  const std::string libs = Test_support::scratch_dir("libs");
  const std::string other = Test_support::scratch_dir("other");
  std::optional<int> status;
  const std::string out = Gui_test::capture_stderr([&] {
    // Repeated options are given on purpose: two files, two fonts, and the library directories in
    // the order libs, other, libs.
    status = Ihm_ctk::parse_args({"corvane", "-app", "A", "-instdir", "I", "-lang", "xx", "-libs", libs, "first.cvn",
                                  "-html", "h %s", "-dot", "D", "-gs", "G", "-font", "F1", "-font", "F2", "-ufont",
                                  "U", "-bfont", "B", "-libs", other, "-libs", libs, "second.cvn"});
  });
  EXPECT_EQ(out, "");
  // An empty status means that the reading reached its end without asking the program to stop.
  EXPECT_FALSE(status);
  const auto& start = Ihm_ctk::startup_settings();
  EXPECT_EQ(start.app_dir, "A");
  EXPECT_EQ(start.instdir, "I");
  EXPECT_EQ(start.file, "second.cvn");  // the last file argument wins
  // "xx" is neither of the languages named in the usage listing, yet it is kept as given.
  EXPECT_EQ(I18n::current_lang(), "xx");
  // The directory given twice is there once; the newest first.
  EXPECT_EQ(Read::library_directories(), (std::vector<std::string>{other, libs}));
  const auto& s = Ihmcommon_ctk::settings();
  EXPECT_EQ(s.browser_command, "h %s");
  EXPECT_EQ(s.font, "F2");
  EXPECT_EQ(s.underline_font, "U");
  EXPECT_EQ(s.bold_font, "B");
  EXPECT_EQ(Dot_ctk::dot_command(), "D");
  EXPECT_EQ(Dot_ctk::gs_command(), "G");
}

TEST_F(Command_line_test, DefaultsOfTheExternalCommands) {
  // The guards of the fixture were initialised with the values already in force, so this reads the
  // program's own defaults.
  EXPECT_EQ(Dot_ctk::dot_command(), "dot");
  EXPECT_EQ(Dot_ctk::gs_command(), "gs");
}

TEST_F(Command_line_test, AMissingLibraryDirectoryIsASystemError) {
  const std::string missing = Test_support::scratch_dir("libs") + "/missing";
  try {
    Ihm_ctk::parse_args({"corvane", "-libs", missing});
    ADD_FAILURE() << "no failure";
  } catch (const Clargs::Unix_error& e) {
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_EQ(Ihm_ctk::startup_error_text(e), "No such file or directory: opendir " + missing);
  }
  // The failure comes before the directory is added, so the list stays empty.
  EXPECT_TRUE(Read::library_directories().empty());
}

TEST_F(Command_line_test, VersionEndsTheReadingWithStatusZero) {
  const std::string missing = Test_support::scratch_dir("libs") + "/missing";
  try {
    // The missing directory after -v would raise a Unix_error, which the handler below does not
    // catch. Getting an Exit therefore shows that nothing after -v was read.
    Ihm_ctk::parse_args({"corvane", "-v", "-libs", missing});
    ADD_FAILURE() << "no exit";
  } catch (const Clargs::Exit& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_TRUE(Read::library_directories().empty());
}

TEST_F(Command_line_test, UsageListing) {
  // The heading comes from Basic::about(), while the rest is spelled out, so any change to an
  // option or its description in the table has to be repeated here.
  const std::string expected =
      Basic::about() +
      "\nUsage: corvane [options] [file...]\nOptions:\n"
      "  -app directory     Specifies the application directory\n"
      "  -instdir directory Specifies the installation directory, which holds the Help menu's pages\n"
      "and COPYRIGHT.txt (default is .., the parent of the program's directory)\n"
      "  -lang lang         Specifies the displaying language (en or fr)\n"
      "  -libs directory    Specifies the libraries directory\n"
      "  -html program      Specifies the command to display html\n"
      "(default is mozilla-firefox -remote 'openURL(%s,new-window)')\n"
      "  -dot program       Specifies the Graphviz dot program (default is dot);\n"
      "no command runs it\n"
      "  -gs program        Specifies the Ghostscript program of JPEG exports (default is gs)\n"
      "  -font set          the normal font; default is \"Helvetica -12\"\n"
      "  -ufont set         the underlined font; default is \"Helvetica -12 underline\"\n"
      "  -bfont set         the bold font; default is \"Courier 10 bold\"\n"
      "  -tk-option add     a tk option, see tk documentation about 'option add'. For example:\n"
      "-tk-option \"*font=helvetica 10\"\n"
      "  -v print           Corvane version and exit\n"
      "  -help              Display this list of options\n"
      "  --help             Display this list of options\n";
  EXPECT_EQ(Cmdline::usage(Ihm_ctk::option_table(), Ihm_ctk::usage_message()), expected);
}

TEST(Startup, ErrorTextsOfStartupFailures) {
  // Exception pointers let unrelated types share one table. A system error reads as the reason,
  // the call and its argument; Failure and Sys_error give their message; Not_found gives its name;
  // any other exception is shown wrapped as Failure("...").
  const std::vector<std::pair<std::exception_ptr, std::string>> rows{
      {std::make_exception_ptr(Clargs::Unix_error(ENOENT, "opendir", "/x")),
       "No such file or directory: opendir /x"},
      {std::make_exception_ptr(Failure("a message")), "a message"},
      {std::make_exception_ptr(Sys_error("f.cvn: Permission denied")), "f.cvn: Permission denied"},
      {std::make_exception_ptr(Not_found()), "Not_found"},
      {std::make_exception_ptr(std::runtime_error("odd")), "Failure(\"odd\")"},
  };
  for (const auto& [e, text] : rows) {
    try {
      // Rethrown and caught as std::exception, so startup_error_text has to tell the types apart
      // by itself.
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      EXPECT_EQ(Ihm_ctk::startup_error_text(x), text);
    }
  }
}

class Tk_option_test : public Gui_fixture {};

TEST_F(Tk_option_test, PatternAndValueSplitAtTheFirstEquals) {
  // The options are set before the labels are created because Tk consults its option database when
  // it creates a widget. The value here contains a second "=", which must stay part of it.
  Ihm_ctk::set_tk_option("*corvaneoptiontest.text=a=b");
  Ihm_ctk::set_tk_option("*corvaneoptiontest.background=#123456");
  Ihm_ctk::set_tk_option("*corvaneemptytest.text=");
  const std::string label = Tcltk::child(top, "corvaneoptiontest");
  Tcltk::call("label", label);
  EXPECT_EQ(Tcltk::call(label, "cget", "-text"), "a=b");
  EXPECT_EQ(Tcltk::call(label, "cget", "-background"), "#123456");
  const std::string empty = Tcltk::child(top, "corvaneemptytest");
  Tcltk::call("label", empty, "-text", "kept unless the option says otherwise");
  // The label's explicit -text takes precedence over the database, so the database is asked
  // directly.
  EXPECT_EQ(Tcltk::call("option", "get", empty, "text", "Text"), "");
}

TEST_F(Tk_option_test, AValueWithoutEqualsIsReported) {
  // The last value is written with a space, as in an option file, and is refused too. The report
  // goes to the standard error and nothing is thrown.
  for (const std::string value : {"nonsense", "", "*font helvetica"})
    EXPECT_EQ(Gui_test::capture_stderr([&] { Ihm_ctk::set_tk_option(value); }),
              "Bad tk option specification: " + value + "\n");
}

class Startup_window_test : public Gui_fixture {};

TEST_F(Startup_window_test, ShowsTheMessageAndEndsWithStatusTwo) {
  // Each way out, in a toplevel of its own.
  for (const std::string way : {"<Key-Return>", "<Alt-Key-q>", "<Alt-Key-Q>", "button", "window manager"}) {
    const std::string t = Tcltk::new_child(".", "startup");
    Tcltk::call("toplevel", t);
    // Scheduled before on_error is called, because that call runs the event loop until the window
    // is closed and then throws. The checks and the way out have to run inside it.
    Tcltk::after(0, [t, way] {
      Gui_test::wait_shown(t);
      EXPECT_EQ(Tcltk::call("wm", "title", t), Basic::banner());
      auto label = Gui_test::find_widget(t, "Label");
      auto quit = Gui_test::find_widget(t, "Button", "-text", "Quit");
      if (!label || !quit) {
        ADD_FAILURE() << "no message or no Quit button";
        // With no button to press, destroying the toplevel is what lets on_error stop waiting.
        Tcltk::destroy(t);
        return;
      }
      EXPECT_EQ(Tcltk::call(*label, "cget", "-text"), "No such file or directory: opendir /x");
      EXPECT_EQ(Tcltk::call(*label, "cget", "-justify"), "left");
      // Tk underlines the character at this index, the "Q" of Quit, which matches the Alt-q and
      // Alt-Q keys tried here.
      EXPECT_EQ(Tcltk::call(*quit, "cget", "-underline"), "0");
      EXPECT_EQ(Tcltk::call(*quit, "cget", "-default"), "active");
      EXPECT_EQ(Tcltk::call("wm", "resizable", t), "0 0");
      if (way == "<Key-Return>") Gui_test::screenshot(t, "startup_error_window");
      if (way == "button")
        Tcltk::call(*quit, "invoke");
      else if (way == "window manager")
        Gui_test::wm_close(t);
      else
        Gui_test::press_key(t, way);
    });
    try {
      Ihm_ctk::on_error("No such file or directory: opendir /x", t);
    } catch (const Clargs::Exit& e) {
      EXPECT_EQ(e.status, 2) << way;
    }
    EXPECT_FALSE(Tcltk::exists(t)) << way;
  }
}

TEST_F(Startup_window_test, AFailingStepReplacesTheWindowWithTheErrorWindow) {
  const std::string t = Tcltk::new_child(".", "startup");
  Tcltk::call("toplevel", t);
  // Stands for the widgets that a start-up step had created before it failed; they must be gone by
  // the time the error window shows.
  const std::string half_built = Tcltk::new_child(t, "half");
  Tcltk::call("frame", half_built);
  Tcltk::after(0, [t, half_built] {
    Gui_test::wait_shown(t);
    EXPECT_FALSE(Tcltk::exists(half_built));
    auto label = Gui_test::find_widget(t, "Label");
    EXPECT_TRUE(label);
    if (label) {
      EXPECT_EQ(Tcltk::call(*label, "cget", "-text"), "Not_found");
    }
    // Pressed even when the label is missing, since startup_step does not come back before the
    // error window is closed.
    Gui_test::press_key(t, "<Key-Return>");
  });
  // Differs from the expected 2, so a step that returns without throwing Exit fails the check
  // below.
  int status = -1;
  try {
    Ihm_ctk::startup_step(t, [] { throw Not_found(); });
  } catch (const Clargs::Exit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 2);
  // A step that succeeds, or that ends the program itself, shows nothing.
  bool ran = false;
  const std::string other = Tcltk::new_child(".", "startup");
  Tcltk::call("toplevel", other);
  Ihm_ctk::startup_step(other, [&] { ran = true; });
  EXPECT_TRUE(ran);
  // Exit is the program's own way to end, so it passes through unchanged and no error window is
  // built for it.
  EXPECT_THROW(Ihm_ctk::startup_step(other, [] { throw Clargs::Exit{0}; }), Clargs::Exit);
  EXPECT_TRUE(Tcltk::children(other).empty());
}

}  // namespace
