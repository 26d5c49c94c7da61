// corvane itself, run as a process on the test program's display and driven
// with xdotool: the command line's answers, the start-up error window, the
// title, the menus, the keys and the window manager's close.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/definition.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "common/cmdline.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "main/model_text.hpp"
#include "gencode/m4_check.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "adequations/latency_adequation.hpp"
#include "support/child_process.hpp"
#include "support/guards.hpp"
#include "support/scratch.hpp"
#include "support/signals.hpp"

namespace {

using Gui_test::corvane_process;

// The model a file reads into, as the writer prints it.
std::string model_of(const std::string& file) {
  Application::close();
  Read::open_corvane_file(file);
  const std::string text = Gui_test::canonical(Write::application_string());
  Application::close();
  return text;
}

const std::string program = CORVANE_PROGRAM;

// The install directory the program takes by default: the one above the
// directory of its file.
std::string default_install_directory() {
  return Ihm_ctk::install_directory_of(std::filesystem::canonical(program).string());
}

// The listing of -help, with the program's own default install directory.
std::string usage() {
  const Test_support::value_guard<std::string> instdir(Ihm_ctk::startup_settings().instdir,
                                                       default_install_directory());
  return Cmdline::usage(Ihm_ctk::option_table(), Ihm_ctk::usage_message());
}

// The main window of a run shown: its X window, after checking its title;
// on top once the program shows at least `windows` windows (an open shows
// the editors of the main algorithm and architecture with it).
unsigned long main_window(corvane_process& p, const std::string& title, std::size_t windows = 1) {
  const unsigned long w = p.window(title);
  EXPECT_NE(w, 0u) << "no window titled " << title << "; the first one is titled " << p.first_title();
  if (w == 0) return w;
  p.settle(windows);
  EXPECT_TRUE(p.raise(w));
  return w;
}

// Closes the window as the window manager does and waits for the end.
std::optional<int> close_and_wait(corvane_process& p, unsigned long window) {
  p.close(window);
  return p.wait();
}

TEST(Corvane_program, CommandLinesAndTheirAnswers) {
  const std::string missing = Test_support::scratch_dir("libs") + "/missing";
  struct row {
    std::vector<std::string> args;
    std::string out, err;
    int status;
    bool shows_window;  // the program goes on: its window is closed
  };
  const std::vector<row> rows{
      {{"-help"}, usage(), "", 0, false},
      {{"--help"}, usage(), "", 0, false},
      {{"-v"}, Basic::about(), "", 0, false},
      {{"-v", "-libs", missing}, Basic::about(), "", 0, false},
      {{"-x"}, "", program + ": unknown option `-x'.\n" + usage(), 2, false},
      {{"a.cvn", "-font"}, "", program + ": option `-font' needs an argument.\n" + usage(), 2, false},
      {{"-tk-option", "nonsense"}, "", "Bad tk option specification: nonsense\n", 0, true},
  };
  for (const auto& r : rows) {
    const std::string line = r.args.front();
    corvane_process p(r.args);
    if (r.shows_window) {
      const unsigned long w = main_window(p, Basic::banner());
      if (w != 0) p.close(w);
    }
    EXPECT_EQ(p.wait(), r.status) << line;
    EXPECT_EQ(p.out(), r.out) << line;
    EXPECT_EQ(p.err(), r.err) << line;
  }
}

// The install directory is found from where the program's file is,
// whatever name it is started by and from wherever: -help gives it as the
// default of -instdir for a program found through the PATH and for one
// started through a symbolic link, from a working directory of its own.
TEST(Corvane_program, TheDefaultInstallDirectoryIsThatOfTheProgramsFile) {
  const std::string dir = Test_support::scratch_dir("started_by_name");
  std::filesystem::create_directory(dir + "/links");
  std::filesystem::create_symlink(program, dir + "/links/corvane");
  const char* path = std::getenv("PATH");
  const std::string search = std::filesystem::path(program).parent_path().string() + ":" + (path ? path : "");
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows{{"corvane", {"PATH=" + search}},
                                                                          {"links/corvane", {}}};
  for (const auto& [typed, environment] : rows) {
    corvane_process p({"-help"}, dir, environment, typed);
    EXPECT_EQ(p.wait(), 0) << typed;
    EXPECT_EQ(p.out(), usage()) << typed;  // the default named in it
  }
}

TEST(Corvane_program, WithoutADisplayItSaysSoAndEndsWithStatusTwo) {
  corvane_process p({}, "", {"DISPLAY="});
  EXPECT_EQ(p.wait(), 2);
  EXPECT_EQ(p.out(), "");
  EXPECT_EQ(p.err(), program + ": no display name and no $DISPLAY environment variable\n");
}

TEST(Corvane_program, AMissingLibraryDirectoryShowsTheStartupWindow) {
  const std::string missing = Test_support::scratch_dir("libs") + "/missing";
  corvane_process p({"-font", "Courier 12", "-libs", missing, "-dot", "never-applied"});
  const unsigned long w = main_window(p, Basic::banner());
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(p.screenshot(w, "corvane_startup_error").empty());
  p.key(w, "Return");
  EXPECT_EQ(p.wait(), 2);
  EXPECT_EQ(p.out(), "");
  EXPECT_EQ(p.err(), "");
}

TEST(Corvane_program, BareStartMenusKeysAndClose) {
  corvane_process p({});
  const unsigned long w = main_window(p, Basic::banner());
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(p.screenshot(w, "corvane_main_window").empty());
  // The File menu posted by a click on its button.
  const std::size_t before = p.shown().size();
  ASSERT_TRUE(p.open_menu(w, "File"));
  const unsigned long menu = p.newest_shown(before);
  ASSERT_NE(menu, 0u) << "no menu posted";
  EXPECT_TRUE(p.wait_drawn(menu));
  EXPECT_FALSE(p.screenshot(w, "corvane_file_menu").empty());
  p.key(w, "Escape");
  // Ctrl-K says nothing, and so does Ctrl-Shift-A without an architecture
  // to choose, and F4 without a result.
  for (const std::string key : {"F4", "ctrl+k", "ctrl+shift+a"}) p.key(w, key);
  EXPECT_EQ(close_and_wait(p, w), 0);
  EXPECT_EQ(p.out(), "");
  EXPECT_EQ(p.err(), "");
}

TEST(Corvane_program, TheFileOfTheCommandLineNamesTheTitle) {
  const std::string dir = Test_support::scratch_dir("app");
  std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/pipeline.cvn", dir + "/pipeline.cvn");
  corvane_process p({"ignored.cvn", "pipeline.cvn"}, dir);
  const unsigned long w = main_window(p, Basic::banner() + " : pipeline.cvn", 3);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(close_and_wait(p, w), 0);
  // Only the last file is opened.
  EXPECT_EQ(p.err(), "");
}

TEST(Corvane_program, ATkOptionReachesTheWidgets) {
  auto height = [](const std::vector<std::string>& args) {
    corvane_process p(args);
    const unsigned long w = main_window(p, Basic::banner());
    if (w == 0) return 0;
    const int h = p.geometry_of(w).height;
    EXPECT_EQ(close_and_wait(p, w), 0);
    EXPECT_EQ(p.err(), "");
    return h;
  };
  const int plain = height({});
  const int large = height({"-tk-option", "*font=helvetica 30"});
  // Thirteen lines of the information text alone grow by far more than the
  // difference of the two fonts' line heights.
  EXPECT_GT(large, plain + 13 * 10) << plain << " " << large;
}

// Seeded random command lines of valid options, values that would run as
// Tcl or shell text if they were ever pasted into a script, and file
// arguments: the program starts, names the last file in its title, reports
// each -tk-option without "=" and runs nothing of what it was given.
TEST(Corvane_program, RandomCommandLinesStartAndRunNothing) {
  const std::vector<std::string> values{"[exec rm x]", "$(rm x)", "`rm x`", "; rm x", "a b", "%s %W", "{", "\\"};
  const std::vector<std::string> options{"-app", "-instdir", "-lang", "-html", "-dot", "-gs", "-font", "-ufont", "-bfont"};
  std::mt19937 random(46);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  for (int run = 0; run < 6; ++run) {
    Gui_test::canary c;
    std::vector<std::string> args;
    std::optional<std::string> file;
    std::string expected_err;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      switch (random() % 4) {
        case 0:
        case 1:
          args.push_back(pick(options));
          args.push_back(pick(values));
          break;
        case 2: {
          // A -tk-option: with "=" it is added (to a pattern no widget has),
          // without it is reported.
          const std::string v = pick(values);
          const bool good = random() % 2 == 0;
          args.push_back("-tk-option");
          args.push_back(good ? "*corvanenowidget.text=" + v : v);
          if (!good) expected_err += "Bad tk option specification: " + v + "\n";
          break;
        }
        default:
          file = "f" + std::to_string(i) + " " + pick(values) + ".cvn";
          args.push_back(*file);
      }
    }
    // The file exists: a copy of an example under the hostile name.
    if (file) std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/pipeline.cvn", *file,
                                                std::filesystem::copy_options::overwrite_existing);
    corvane_process p(args, std::filesystem::current_path().string());
    const std::string title = Basic::banner() + (file ? " : " + *file : "");
    const unsigned long w = main_window(p, title);
    if (w != 0) p.close(w);
    std::string line;
    for (const auto& a : args) line += a + " | ";
    EXPECT_EQ(p.wait(), 0) << line;
    EXPECT_EQ(p.out(), "") << line;
    EXPECT_EQ(p.err(), expected_err) << line;
    EXPECT_TRUE(c.alive()) << line;
  }
}

// The file commands through the program: the example opened from the
// command line is saved with Ctrl-S into a file that reads back to the same
// model, and Ctrl-Q ends with status 0.
// A save interrupted by SIGINT, SIGTERM, SIGHUP or SIGQUIT removes its
// temporary file: the program handles the four signals from its start, and
// still ends as the signal does. (The program runs in a directory of its
// own and may dump no core: SIGQUIT would leave one.) The program starts
// with the signals at their default action even when the test program
// ignores and blocks them (as when started in the background or under
// nohup).
TEST(Corvane_program, InterruptSignalsAreHandledAndEndTheProgramAsUsual) {
  const Test_support::no_core_dumps no_core;
  const std::string dir = Test_support::scratch_dir("signals");
  const std::vector<int> signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  Test_support::as_started_and_ignoring_signals([&](const std::string& start) {
    SCOPED_TRACE(start);
    for (const int sig : signals) {
      SCOPED_TRACE(sig);
      corvane_process p({}, dir);
      ASSERT_NE(main_window(p, Basic::banner()), 0u);
      for (const int handled : signals) EXPECT_TRUE(Test_support::catches(p.pid(), handled)) << handled;
      ASSERT_EQ(::kill(p.pid(), sig), 0);
      EXPECT_EQ(p.wait(), 128 + sig);
    }
  });
}

TEST(Corvane_program, CtrlSRewritesTheFileToTheSameModelAndCtrlQEnds) {
  const std::string dir = Test_support::scratch_dir("save");
  const std::string source = std::string(CORVANE_SOURCE_DIR) + "/examples/pipeline.cvn";
  const std::string copy = dir + "/pipeline.cvn";
  std::filesystem::copy_file(source, copy);
  std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/pipeline.cvc", dir + "/pipeline.cvc");
  struct stat before {};
  ASSERT_EQ(stat(copy.c_str(), &before), 0);
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long w = main_window(p, Basic::banner() + " : pipeline.cvn", 3);
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(p.screenshot(w, "corvane_file_opened").empty());
  p.key(w, "ctrl+s");
  // The save replaces the file by a new one.
  struct stat after {};
  EXPECT_TRUE(Gui_test::poll_until([&] { return stat(copy.c_str(), &after) == 0 && after.st_ino != before.st_ino; }));
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  EXPECT_EQ(model_of(copy), model_of(source));
  EXPECT_TRUE(std::filesystem::exists(dir + "/pipeline.cvc"));
}

TEST(Corvane_program, ASyntaxErrorShowsTheBoxAndTheProgramStaysUp) {
  const std::string dir = Test_support::scratch_dir("bad");
  std::ofstream(dir + "/bad.cvn") << "corvane_version : \"7.0.8\"\ndef def\n";
  corvane_process p({"bad.cvn"}, dir);
  // The box, titled with the banner, comes before the main window is named.
  const unsigned long box = main_window(p, Basic::banner());
  ASSERT_NE(box, 0u);
  EXPECT_FALSE(p.screenshot(box, "corvane_read_error_box").empty());
  p.key(box, "Return");
  const unsigned long w = main_window(p, Basic::banner() + " : bad.cvn");
  ASSERT_NE(w, 0u);
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
}

// The number of operations of the application's result, as the
// mono-period driver schedules it in this process.
std::size_t operations_scheduled(const std::string& file) {
  Definition::init();
  Algorithm::init();
  Application::close();
  Read::open_corvane_file(file);
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  Application::application& app = Application::current();
  app.napp_object = Fromalgo::convert_application(app, coords);
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  const auto [g, s] = driver.adequation(
      Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*app.napp_object))));
  Application::close();
  return g.operations.size();
}

// The adequation and the code commands through the program: F3 names the
// result's size in the title, F7 writes one macro file per operator, which
// m4 expands, and F8 shows them. (The progress window closes by itself at
// the end of so short a run: its picture is taken in-process.)
TEST(Corvane_program, F3ThenF7ThenF8) {
  const std::string dir = Test_support::scratch_dir("code");
  std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/pipeline.cvn", dir + "/pipeline.cvn");
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long w = main_window(p, Basic::banner() + " : pipeline.cvn", 3);
  ASSERT_NE(w, 0u);
  p.key(w, "F3");
  // The title names the size of the result, as the driver makes it here.
  const unsigned long named = main_window(
      p, Basic::banner() + " : pipeline.cvn (" + std::to_string(operations_scheduled(dir + "/pipeline.cvn")) +
             " operations)");
  EXPECT_EQ(named, w);
  EXPECT_TRUE(p.raise(w));
  EXPECT_FALSE(p.screenshot(w, "corvane_main_window_scheduled").empty());
  p.key(w, "F7");
  EXPECT_TRUE(Gui_test::poll_until([&] { return std::filesystem::exists(dir + "/P2.m4"); }));
  EXPECT_TRUE(Gui_test::poll_until([&] { return std::filesystem::exists(dir + "/pipeline.m4"); }));
  for (const std::string f : {"P1.m4", "P2.m4"}) {
    const auto r = M4_check::run(dir + "/" + f);
    EXPECT_EQ(r.status, 0) << f << "\n" << r.err;
  }
  p.key(w, "F8");
  const unsigned long viewer = p.window("File P1.m4");
  ASSERT_NE(viewer, 0u);
  EXPECT_NE(p.window("File P2.m4"), 0u);
  EXPECT_FALSE(p.screenshot(viewer, "corvane_code_viewer").empty());
  p.key(viewer, "ctrl+w");
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

}  // namespace
