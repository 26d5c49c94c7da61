// The keys of corvane's dialogs, run as a process and driven with xdotool:
// Return in a dialog whose check box holds the focus applies the dialog
// with the boxes as they are shown.
#include <sys/stat.h>

#include <fstream>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/utils.hpp"
#include "files/read.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "support/scratch.hpp"

// After the others: X11 defines macros (None, Bool...) that they use as names.
#include <X11/Xlib.h>

namespace {

using Gui_test::corvane_process;

// A sensor and an actuator on two processors of different kinds; the
// actuator has no duration on either.
const char* const two_kinds =
    "corvane_version : \"7.0.8\"\n"
    "def sensor acquire :\n ! int v 0 ;\n\n"
    "def actuator emit :\n ? int v 0 ;\n\n"
    "def algorithm top :\nconditions: true;\nreferences:\n acquire a @50,100 0;\n emit e @200,100 0;\n"
    "dependences:\n strong_precedence_data a.v -> e.v;\n\n"
    "def operator cpu :\ngate link l0;\n acquire = 1;\n\n"
    "def operator dsp :\ngate link l0;\n acquire = 1;\n\n"
    "def media link :\nsampp;\n int = 1;\n\n"
    "def architecture board 400,300:\noperators:\n cpu P1 @100,100;\n dsp P2 @300,100;\n main operator P1;\n"
    "medias:\n link L no_broadcast @200,50;\nconnections:\n P1.l0 L;\n P2.l0 L;\n\n"
    "main algorithm top;\nmain architecture board;\n";

// The window's title as the window manager reads it.
std::string title_of(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return "";
  std::string out;
  char* name = nullptr;
  if (XFetchName(d, window, &name) != 0 && name != nullptr) {
    out = name;
    XFree(name);
  }
  XCloseDisplay(d);
  return out;
}

// The durations of emit on each operator definition of the file.
std::vector<std::string> emit_durations(const std::string& file) {
  Application::close();
  Read::open_corvane_file(file);
  std::vector<std::string> out;
  for (const std::string opr : {"cpu", "dsp"})
    for (const auto& [key, d] : Architecture::operator_definition_name_content("", opr).durations)
      if (key.second == "emit") out.push_back(opr + " " + Utils::old_string_of_float(d));
  Application::close();
  return out;
}

// F3 asks for the missing durations of emit, a row per kind of processor.
// The user moves to the box of dsp (the focus with it), unchecks it and
// presses Return: only cpu gets the duration, as the dialog showed.
TEST(Corvane_dialog_keys, ReturnOnABoxJustUncheckedKeepsItUnchecked) {
  const std::string dir = Test_support::scratch_dir("dialog_keys");
  const std::string file = dir + "/two_kinds.cvn";
  std::ofstream(file) << two_kinds;
  corvane_process p({"two_kinds.cvn"}, dir);
  const unsigned long w = p.opened("two_kinds.cvn");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(p.raise(w));
  p.key(w, "F3");
  const unsigned long dialog = p.window("Unable to execute /emit");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(p.wait_drawn(dialog));
  // The box of cpu, its entry, the box of dsp.
  for (const char* k : {"Tab", "Tab", "Tab", "space"}) p.key(dialog, k);
  EXPECT_FALSE(p.screenshot(dialog, "corvane_missing_duration_unchecked").empty());
  p.key(dialog, "Return");
  // The run goes on with the duration given and names its result.
  EXPECT_TRUE(Gui_test::poll_until([&] { return title_of(w).ends_with(" operations)"); })) << title_of(w);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  p.key(w, "ctrl+s");
  struct stat after {};
  EXPECT_TRUE(Gui_test::pump_until([&] { return stat(file.c_str(), &after) == 0 && after.st_ino != before.st_ino; }));
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  EXPECT_EQ(emit_durations(file), std::vector<std::string>{"cpu 1000"});
}

}  // namespace
