// The GUI tests' own tools: waits that look again while nothing happens in
// this process, external programs stopped when they run too long, xdotool's
// moves to where the pointer already is, and the scratch directory of each
// run of the test program.
#include "gui_fixture.hpp"

#include <unistd.h>

#include <chrono>
#include <string>

#include "gui/common/tcltk.hpp"
#include "main/corvane_process.hpp"
#include "support/scratch.hpp"

namespace {

class Harness_test : public Gui_test::Gui_fixture {};

// What another program does (writes a file, shows a window) wakes no event
// of this process: the wait looks again all the same.
TEST_F(Harness_test, PumpUntilLooksAgainWhileNoEventComes) {
  int looks = 0;
  EXPECT_TRUE(Gui_test::pump_until([&] { return ++looks >= 5; }));
}

TEST(Run_program, AProgramThatRunsTooLongIsStopped) {
  EXPECT_EQ(Gui_test::run_program({"sleep", "600"}, "", {}, std::chrono::seconds(1)), std::nullopt);
  EXPECT_EQ(Gui_test::run_program({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(Gui_test::run_program({"no-such-program-anywhere"}), 127);
}

// xdotool's "mousemove --sync" to where the pointer is would wait for a
// move for ever: alone, and in a chain after a move to the same place.
TEST_F(Harness_test, AMoveWithSyncToWhereThePointerIsEnds) {
  Gui_test::wait_shown(top);
  const std::string id = std::to_string(std::stoul(Tcltk::call("winfo", "id", top), nullptr, 0));
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", id, "40", "30"})) << "move " << i;
  EXPECT_TRUE(Gui_test::xdotool(
      {"mousemove", "--sync", "--window", id, "41", "30", "mousemove", "--sync", "--window", id, "41", "30"}));
}

// Two runs of the tests in one build directory never share a scratch
// directory: each run has its own, named after its process.
TEST(Scratch, EachRunHasADirectoryOfItsOwn) {
  const std::string run = Test_support::run_dir();
  EXPECT_EQ(run, std::string(CORVANE_TEST_TMP) + "/run." + std::to_string(::getpid()));
  EXPECT_TRUE(Test_support::scratch_dir("mine").starts_with(run + "/"));
}

}  // namespace
