// The Help menu of the main window: file names, the manuals' URLs given to
// a recording browser stub, the copyright file in the viewer and the About
// window; and the Constraints menu's entries opening the constraints
// window.
#include <algorithm>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/xsc_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_fixture.hpp"
#include "support/read_file.hpp"
#include "support/scratch.hpp"

namespace {

using Test_support::read_file;

namespace fs = std::filesystem;

// A browser that writes its arguments, one a line, into a file.
struct recording_browser {
  // The members are initialised in this order, and the two paths below are built from the
  // directory, so it has to stay first.
  std::string dir = Test_support::scratch_dir("browser");
  std::string program = dir + "/browser";
  std::string record = dir + "/record";
  // The script writes to a ".part" file and then renames it. A rename within one directory is
  // atomic, so next() finds either no record or a whole one. The execute permission is needed for
  // the script to be run as a program.
  recording_browser() {
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + record + ".part\nmv " + record +
                                  ".part " + record + "\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  // The arguments of the next run, once it has written them.
  std::string next() {
    // Events are pumped while the other process runs. The record is removed after reading, so the
    // following call waits for a new run instead of returning the old arguments. Each command
    // should thus be followed by its own next() before another is given.
    std::string text;
    EXPECT_TRUE(Gui_test::pump_until([&] { return fs::exists(record); })) << "the browser did not run";
    text = read_file(record);
    fs::remove(record);
    return text;
  }
};

TEST(Help_files, AbsoluteAndConcatenatedNames) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(Ihm_ctk::absolute_filename("/a/b"), "/a/b");
  EXPECT_EQ(Ihm_ctk::absolute_filename("a/b"), cwd + "/a/b");
  EXPECT_EQ(Ihm_ctk::absolute_filename("../a"), cwd + "/../a");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{}, "."},
      {{"a"}, "a"},
      {{"a/"}, "a/"},
      {{"..", "manual", "manual.html"}, "../manual/manual.html"},
      {{"/opt/x/", "COPYRIGHT.txt"}, "/opt/x/COPYRIGHT.txt"},
      {{"/", "a"}, "/a"},
      {{"", "a"}, "a"},
  };
  for (const auto& [names, joined] : cases) EXPECT_EQ(Ihm_ctk::concat_filenames(names), joined) << joined;
}

// Runs each test in a scratch working directory, because relative install directories are resolved
// against it and the expected URLs contain it. The window is not made in SetUp, as the tests need
// different install directories.
class Help_test : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    Application::close();
    // The settings and the working directory belong to the whole process, and the tests change
    // them, so both are kept here and put back in TearDown.
    saved_settings_ = Ihmcommon_ctk::settings();
    old_cwd_ = fs::current_path();
    cwd_ = Test_support::scratch_dir("help_cwd");
    fs::current_path(cwd_);
  }
  // The window is released first. The old working directory and settings are then restored, so
  // that later tests do not depend on this one.
  void TearDown() override {
    w.reset();
    fs::current_path(old_cwd_);
    Ihmcommon_ctk::settings() = saved_settings_;
    Application::close();
    Gui_fixture::TearDown();
  }
  void build(const std::string& instdir) {
    w = Ihm_ctk::top_win_create_with_args(top, {std::nullopt, instdir, std::nullopt});
    Gui_test::wait_shown(top);
  }
  std::string menu(const std::string& title) {
    auto b = Gui_test::find_widget(w->mw.frame, "Menubutton", "-text", title);
    return b ? Tcltk::call(*b, "cget", "-menu") : "";
  }
  // Looks the entry up by index and exact label. The type is tested first because a separator has
  // no -label option, and asking Tk for it would be an error. If no label matches, the failure is
  // recorded here and the test goes on.
  void invoke(const std::string& title, const std::string& label) {
    const std::string m = menu(title);
    const std::int64_t n = Tcltk::call_int(m, "index", "end");
    for (std::int64_t i = 0; i <= n; ++i)
      if (Tcltk::call(m, "type", i) != "separator" && Tcltk::call(m, "entrycget", i, "-label") == label) {
        Tcltk::call(m, "invoke", i);
        return;
      }
    ADD_FAILURE() << "no entry " << label;
  }

  std::unique_ptr<Ihm_ctk::main_records> w;
  std::string cwd_;

 private:
  Ihmcommon_ctk::gui_settings saved_settings_;
  fs::path old_cwd_;
};

// The install directory ".." is relative, so each URL holds the working directory followed by
// "/..", left unresolved. The stub prints one argument a line, which shows that "--new" and the
// URL arrive as two separate arguments.
TEST_F(Help_test, KeysAndEntriesGiveTheManualsUrlsToTheBrowser) {
  build("..");
  recording_browser browser;
  Ihmcommon_ctk::settings().browser_command = browser.program + " --new %s";
  Gui_test::press_key(w->mw.upper_text, "<Key-F1>");
  EXPECT_EQ(browser.next(), "--new\nfile://" + cwd_ + "/../manual/manual.html\n");
  Gui_test::press_key(w->mw.upper_text, "<Key-F2>");
  EXPECT_EQ(browser.next(), "--new\nfile://" + cwd_ + "/../tutorial/tutorial.html\n");
  invoke("Help", "Reference Manual (html)");
  EXPECT_EQ(browser.next(), "--new\nfile://" + cwd_ + "/../reference/reference.html\n");
  invoke("Help", "User Manual (html)");
  EXPECT_EQ(browser.next(), "--new\nfile://" + cwd_ + "/../manual/manual.html\n");
  // A command without "%s": the URL after it.
  Ihmcommon_ctk::settings().browser_command = browser.program;
  invoke("Help", "Tutorial (html)");
  EXPECT_EQ(browser.next(), "file://" + cwd_ + "/../tutorial/tutorial.html\n");
  // An absolute install directory, with its final slash.
  EXPECT_EQ(Ihm_ctk::html_reference_root(w->session), cwd_ + "/../reference/reference.html");
  // An absolute directory must be used without the working directory in front, and its final slash
  // must not be doubled.
  w->session.instdir = "/opt/x/";
  EXPECT_EQ(Ihm_ctk::html_manual_root(w->session), "/opt/x/manual/manual.html");
  EXPECT_EQ(Ihm_ctk::copyright_file(w->session), "/opt/x/COPYRIGHT.txt");
}

// The same failure is seen at two levels: a direct call throws it to the caller, while from a key
// press it does not reach the test and can only be observed on stderr.
TEST_F(Help_test, AnEmptyBrowserCommandIsReported) {
  build("..");
  Ihmcommon_ctk::settings().browser_command = "";
  try {
    Ihm_ctk::help_html(w->session);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "No command provided to browse html.");
  }
  // From the key, the event loop's guard writes it.
  const std::string err = Gui_test::capture_stderr([&] { Gui_test::press_key(w->mw.upper_text, "<Key-F1>"); });
  EXPECT_NE(err.find("No command provided to browse html."), std::string::npos) << err;
}

// The file is removed between two uses of the menu entry, so that the second viewer must come from
// a new reading and not from the text shown before.
TEST_F(Help_test, CopyrightShowsTheInstallationsFile) {
  const std::string inst = Test_support::scratch_dir("inst");
  std::ofstream(inst + "/COPYRIGHT.txt") << "Copyright line one\nline two\n";
  build(inst + "/");
  invoke("Help", "Copyright");
  const auto viewer = Gui_test::newest_toplevel(w->mw.frame);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(Tcltk::call("wm", "title", *viewer), I18n::n8transl("File") + " COPYRIGHT.txt");
  EXPECT_EQ(Tcltk::call(*Gui_test::find_widget(*viewer, "Text"), "get", "1.0", "end-1c"),
            "Copyright line one\nline two\n");
  // A missing file: the viewer opens empty and the guard reports it.
  fs::remove(inst + "/COPYRIGHT.txt");
  const std::string err = Gui_test::capture_stderr([&] { invoke("Help", "Copyright"); });
  EXPECT_NE(err.find("COPYRIGHT.txt"), std::string::npos) << err;
  const auto empty = Gui_test::newest_toplevel(w->mw.frame);
  ASSERT_TRUE(empty);
  // The first viewer is still open, so the two paths must differ; otherwise the check for empty
  // text would be looking at the wrong window.
  EXPECT_NE(*empty, *viewer);
  EXPECT_EQ(Tcltk::call(*Gui_test::find_widget(*empty, "Text"), "get", "1.0", "end-1c"), "");
}

// The About window's labels, top to bottom, as "text|font" (a tab before
// each detail).
std::vector<std::string> labels_of(const std::string& about) {
  // Tk returns the packed widgets in packing order, which is the order compared by the test. The
  // class check skips the OK button, which is packed in the same window.
  std::vector<std::string> out;
  for (const auto& l : Tcltk::call_list("pack", "slaves", about))
    if (Tcltk::widget_class(l) == "Label")
      out.push_back(Tcltk::call(l, "cget", "-text") + "|" + Tcltk::call(l, "cget", "-font"));
  return out;
}

TEST_F(Help_test, AboutShowsItsFiveSectionsAndClosesByOkReturnAndEscape) {
  build("..");
  invoke("Help", "About");
  invoke("Help", "About");
  // Several may be open at once.
  std::vector<std::string> abouts;
  // About windows are children of "." and not of the main frame. They are picked by title, since
  // other toplevels can exist there.
  for (const auto& c : Tcltk::children("."))
    if (Tcltk::widget_class(c) == "Toplevel" && Tcltk::call("wm", "title", c).starts_with("About "))
      abouts.push_back(c);
  // An ASSERT, because both elements are indexed below.
  ASSERT_EQ(abouts.size(), 2u);
  const std::string about = abouts[0];
  EXPECT_EQ(Tcltk::call("wm", "title", about), "About " + Basic::banner());
  // Headings use the underlined font and details the plain one, so the expected list alternates
  // between the two, five pairs in all.
  const std::string u = Ihmcommon_ctk::settings().underline_font, n = Ihmcommon_ctk::settings().font;
  EXPECT_EQ(labels_of(about),
            (std::vector<std::string>{Basic::banner() + "|" + u, "\t" + Basic::web_page() + "|" + n,
                                      Basic::group_name() + "|" + u, "\t" + Basic::group_web_page() + "|" + n,
                                      Basic::maker_name() + "|" + u, "\t" + Basic::maker_web_page() + "|" + n,
                                      "Inventor:|" + u, "\t" + Basic::inventor_email() + "|" + n, "Contributors:|" + u,
                                      "\t" + Basic::contributors() + "|" + n}));
  const auto ok = Gui_test::find_widget(about, "Button", "-text", "OK");
  ASSERT_TRUE(ok);
  EXPECT_EQ(Tcltk::call("pack", "info", *ok).find("-side bottom") != std::string::npos, true);
  Gui_test::wait_shown(about);
  Gui_test::screenshot(about, "about");

  // Each way of closing needs a window of its own: Escape closes the first, which must leave the
  // second open for Return, and a third is made for the OK button.
  Gui_test::press_key(about, "<Key-Escape>");
  EXPECT_FALSE(Tcltk::exists(about));
  Gui_test::wait_shown(abouts[1]);
  Gui_test::press_key(abouts[1], "<Key-Return>");
  EXPECT_FALSE(Tcltk::exists(abouts[1]));
  const std::string third = Ihm_ctk::about();
  Tcltk::call(*Gui_test::find_widget(third, "Button", "-text", "OK"), "invoke");
  EXPECT_FALSE(Tcltk::exists(third));
}

// The example is given to the window at its creation, so no file dialog is involved. The window of
// the constraints is then found by the architecture's name, which shows that the menu entry opened
// it for "board".
TEST_F(Help_test, ConstraintsEntriesOpenTheWindowOfTheArchitecture) {
  const std::string example = std::string(CORVANE_SOURCE_DIR) + "/examples/conditioned.cvn";
  w = Ihm_ctk::top_win_create_with_args(top, {std::nullopt, "..", example});
  invoke("Constraints", "Absolute Constraints on Main");
  auto state = Xsc_ctk::window_state({"", "board"});
  ASSERT_TRUE(state);
  EXPECT_EQ(Tcltk::call_list(state->constraint_list, "get", 0, "end"), (std::vector<std::string>{"io host "}));
  // OK marks the application changed: the title says so.
  Tcltk::call(state->ok, "invoke");
  EXPECT_TRUE(Tcltk::call("wm", "title", top).ends_with(" **"));
  invoke("Constraints", "Absolute Constraints");
  // The chooser of the architectures is registered beside the windows the
  // open showed.
  const auto chooser = Ihmcommon_ctk::window_type(Ihmcommon_ctk::window_kind::WAsk_constraints);
  // Exactly one: the chooser must be registered, and registered once. The list holds other windows
  // too, so it is counted by kind and not by its size.
  EXPECT_EQ(std::count_if(w->mw.windows.begin(), w->mw.windows.end(),
                          [&](const auto& e) { return e.first == chooser; }),
            1);
}

}  // namespace
