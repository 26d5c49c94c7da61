// The Help and Constraints menus through the program, driven with xdotool:
// F1 gives the manual's URL to the browser of -html, the About window
// opens from the Help menu and closes with Escape, and a constraint made
// in the window of "Absolute Constraints on Main" is saved by Ctrl-S.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "support/read_file.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using Gui_test::corvane_process;
using Test_support::read_file;

const std::string program = CORVANE_PROGRAM;

// The absolute constraints a file reads into, as "group: lib/arch.op ...".
std::vector<std::string> constraints_of(const std::string& file) {
  Application::close();
  Read::open_corvane_file(file);
  std::vector<std::string> out;
  for (const auto& [group, ops] : Application::get_user_absolute_constraints()) {
    std::string line = group + ":";
    for (const auto& [arch, op] : ops) line += " " + Basic::string_of_ref_type(arch.first, arch.second) + "." + op;
    out.push_back(line);
  }
  Application::close();
  return out;
}

bool shown(corvane_process& p, unsigned long window) {
  const auto windows = p.shown();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The keys one after the other, each sent to the window.
void press(corvane_process& p, unsigned long w, const std::vector<std::string>& keys) {
  for (const auto& k : keys) p.key(w, k);
}

TEST(Corvane_help_constraints, F1AboutAndAConstraintSavedByCtrlS) {
  const std::string dir = Test_support::scratch_dir("help_constraints");
  const std::string file = dir + "/conditioned.cvn";
  fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/conditioned.cvn", file);
  const std::string browser = dir + "/browser", record = dir + "/record";
  std::ofstream(browser) << "#!/bin/sh\necho \"$@\" > " + record + ".part\nmv " + record + ".part " + record + "\n";
  fs::permissions(browser, fs::perms::owner_all);
  ASSERT_EQ(constraints_of(file), (std::vector<std::string>{"io: board.host"}));

  corvane_process p({"-html", browser + " %s", "-instdir", "..", "conditioned.cvn"}, dir);
  const unsigned long w = p.opened("conditioned.cvn");
  ASSERT_NE(w, 0u) << p.first_title();
  // The editors the open showed cover the main window (there is no window
  // manager): it comes back on top.
  EXPECT_TRUE(p.raise(w));

  // F1: the manual of the install directory, from the working directory.
  p.key(w, "F1");
  ASSERT_TRUE(Gui_test::poll_until([&] { return fs::exists(record); }));
  EXPECT_EQ(read_file(record), "file://" + dir + "/../manual/manual.html\n");

  // Help > About, then Escape.
  ASSERT_TRUE(p.open_menu(w, "Help"));
  ASSERT_TRUE(p.choose("About"));
  const unsigned long about = p.window("About " + Basic::banner());
  ASSERT_NE(about, 0u);
  EXPECT_FALSE(p.screenshot(about, "corvane_about").empty());
  p.key(about, "Escape");
  EXPECT_TRUE(Gui_test::poll_until([&] { return !shown(p, about); }));

  // Constraints > Absolute Constraints on Main.
  ASSERT_TRUE(p.open_menu(w, "Constraints"));
  ASSERT_TRUE(p.choose("Absolute Constraints on Main"));
  const unsigned long xsc = p.window("Absolute Constraints: board");
  ASSERT_NE(xsc, 0u);
  // The keyboard goes from the window to OK, Cancel, the group list (io
  // selected), its scrollbar, the check buttons accel and host (both on),
  // Create; then back to OK.
  press(p, xsc, {"Tab", "Tab", "Tab", "space", "Tab", "Tab", "space", "Tab", "space", "Tab", "space"});
  EXPECT_FALSE(p.screenshot(xsc, "corvane_absolute_constraints").empty());
  press(p, xsc, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space"});
  // OK closes the window.
  EXPECT_TRUE(Gui_test::poll_until([&] { return !shown(p, xsc); }));

  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  p.key(w, "ctrl+s");
  struct stat after {};
  EXPECT_TRUE(Gui_test::poll_until([&] { return stat(file.c_str(), &after) == 0 && after.st_ino != before.st_ino; }));
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  EXPECT_EQ(constraints_of(file), (std::vector<std::string>{"io: board.accel board.host"})) << read_file(file);
}

}  // namespace
