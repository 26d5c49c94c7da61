// The names, descriptions and paths of hostile_names.hpp through the
// program, run as a process and driven with xdotool as a user drives it:
// the windows the user meets show them as they are in their titles, and no
// command planted in them runs, whatever the user clicks.
#include <filesystem>

#include "adequations/adequation_core.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_fixture.hpp"
#include "hostile_names.hpp"
#include "main/corvane_process.hpp"
#include "main/pixels.hpp"
#include "schedule_of.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using Gui_test::corvane_process;

// A double click of button 1 at (x, y) of the window.
void double_click(unsigned long window, int x, int y) {
  const std::string id = std::to_string(window);
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y)}));
  EXPECT_TRUE(Gui_test::xdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
}

// The titles an adequation of the application gives, computed here: the
// main window's once the result is stored, and the Gantt chart's.
std::pair<std::string, std::string> result_titles(const Hostile::application& app, const std::string& title,
                                                  const std::string& algorithm, const std::string& architecture) {
  const auto saved = Read::library_directories();
  Read::library_directories() = {app.libs};
  Read::update_libraries();
  auto [graph, state] = Gui_test::schedule_of(app.path);
  const Schedule::display d = Adequation_core::convert_to_display(graph, state);
  std::pair<std::string, std::string> out{
      title + " (" + std::to_string(graph.operations.size()) + " operations)",
      "Adequation " + algorithm + " onto " + architecture +
          " - Total Execution time: " + std::to_string(Ihm_ctk::get_total_exec_time(d)) + " "};
  Application::close();
  Read::library_directories() = saved;
  Read::update_libraries();
  return out;
}

// Nothing planted ran: no file of its name where the program works.
void expect_nothing_ran(const Hostile::application& app) {
  EXPECT_FALSE(fs::exists(fs::path(app.dir) / Hostile::planted));
  EXPECT_FALSE(fs::exists(fs::path(app.libs) / Hostile::planted));
}

// A library named with a binding's % sequences, braces and a command: its
// architecture's window opens the definition of an operator and of a
// medium on a double click, the constraints window and the Gantt chart name
// it as it is, and nothing runs.
TEST(Hostile_names_program, TheWindowsOfAHostileLibraryShowItAndRunNothing) {
  const Hostile::application app = Hostile::write(Test_support::scratch_dir("hostile_program"));
  const std::string title = Basic::banner() + " : " + Hostile::file;
  const auto [scheduled, chart] = result_titles(app, title, Hostile::library + "/pipe", Hostile::library + "/board");
  corvane_process p({"-libs", "libs", Hostile::file}, app.dir);
  const unsigned long w = p.opened(Hostile::file);
  ASSERT_NE(w, 0u);
  EXPECT_NE(p.window(title), 0u);
  const unsigned long a = p.window("Architecture " + Hostile::library + "/board (main) - Read Only");
  ASSERT_NE(a, 0u);
  // The header of the first operator (SkyBlue1), then the box of the
  // medium (SkyBlue3); each window opened covers the architecture's.
  ASSERT_TRUE(p.raise(a));
  ASSERT_TRUE(p.wait_drawn(a));
  EXPECT_FALSE(p.screenshot(a, "hostile_library_architecture").empty());
  const auto header = Gui_test::find_colour(a, 0x87ceff);
  ASSERT_TRUE(header);
  double_click(a, header->first + 3, header->second + 3);
  EXPECT_NE(p.window("Operator " + Hostile::library + "/cpu"), 0u);
  ASSERT_TRUE(p.raise(a));
  const auto medium = Gui_test::find_colour(a, 0x6ca6cd);
  ASSERT_TRUE(medium);
  const std::size_t before = p.shown().size();
  double_click(a, medium->first + 3, medium->second + 3);
  // The medium's window is titled with the banner alone.
  const unsigned long m = p.newest_shown(before);
  EXPECT_NE(m, 0u);
  EXPECT_EQ(p.window(Basic::banner()), m);
  expect_nothing_ran(app);
  // Constraints > Absolute Constraints on Main.
  ASSERT_TRUE(p.open_menu(w, "Constraints"));
  ASSERT_TRUE(p.choose("Absolute Constraints on Main"));
  EXPECT_NE(p.window("Absolute Constraints: " + Hostile::library + "/board"), 0u);
  // F3, then F4.
  ASSERT_TRUE(p.raise(w));
  p.key(w, "F3");
  EXPECT_NE(p.window(scheduled), 0u);
  p.key(w, "F4");
  const unsigned long gantt = p.window(chart);
  ASSERT_NE(gantt, 0u);
  EXPECT_TRUE(p.raise(gantt));
  EXPECT_FALSE(p.screenshot(gantt, "hostile_library_gantt").empty());
  expect_nothing_ran(app);
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  expect_nothing_ran(app);
}

// An application in a directory whose name holds the same characters, its
// user code too: F7 writes the macro files there and F8 shows them.
TEST(Hostile_names_program, TheCodeOfAnApplicationInAHostileDirectoryRunsNothing) {
  const Hostile::application app = Hostile::write_generating(Test_support::scratch_dir("hostile_code_program"));
  const std::string title = Basic::banner() + " : app.cvn";
  const std::string scheduled = result_titles(app, title, "pipe", "board").first;
  corvane_process p({"app.cvn"}, app.dir);
  const unsigned long w = p.opened("app.cvn");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(p.raise(w));
  p.key(w, "F3");
  EXPECT_NE(p.window(scheduled), 0u);
  p.key(w, "F7");
  EXPECT_TRUE(Gui_test::poll_until([&] { return fs::exists(fs::path(app.dir) / "P2.m4"); }));
  p.key(w, "F8");
  const unsigned long viewer = p.window("File P1.m4");
  ASSERT_NE(viewer, 0u);
  EXPECT_NE(p.window("File P2.m4"), 0u);
  EXPECT_FALSE(p.screenshot(viewer, "hostile_directory_code_viewer").empty());
  expect_nothing_ran(app);
  p.key(viewer, "ctrl+w");
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  expect_nothing_ran(app);
}

}  // namespace
