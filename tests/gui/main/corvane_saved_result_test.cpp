// The code generated from a saved result through the program, as a user
// meets it: on a copy of each example, with Options > Save Adequation with
// Application on, F3, Save and F7 write the code of the run; the program
// quits, is started again on the file it saved, and F7 alone (the result
// read from the file, no adequation) writes the same files, byte for byte
// (the generation date masked).
// gtest first: the macros of Xlib (None, Bool) would break its headers.
#include "gui_fixture.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "main/corvane_process.hpp"
#include "main/f7_files.hpp"
#include "schedule_of.hpp"
#include "support/read_file.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using Gui_test::corvane_process;
using Test_support::read_file;

const std::string examples = std::string(CORVANE_SOURCE_DIR) + "/examples";


struct example {
  std::string name;
  std::vector<std::string> extra;      // the files copied with it
  std::vector<std::string> generated;  // what F7 writes
};


// The number of operations of the result of the application, as the title
// shows it after F3.
std::size_t operations_of(const std::string& file) {
  const std::vector<std::string> saved_dirs = Read::library_directories();
  Read::library_directories() = {examples + "/libs"};
  Read::update_libraries();
  const std::size_t n = Gui_test::schedule_of(file).first.operations.size();
  Application::close();
  Read::library_directories() = saved_dirs;
  Read::update_libraries();
  return n;
}

TEST(Corvane_saved_result, F7OnAnOpenedSavedResultWritesTheCodeOfItsRun) {
  const std::vector<example> cases{
      {"pipeline", {"pipeline.cvc"}, {"P1.m4", "P2.m4", "pipeline.m4"}},
      {"conditioned", {}, {"host.m4", "accel.m4", "conditioned.m4"}},
      {"multiperiod", {}, {"front.m4", "back.m4", "multiperiod.m4"}},
      {"multirate", {}, {"A.m4", "B.m4", "multirate.m4"}},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    const std::string dir = Test_support::scratch_dir("saved_result_" + e.name);
    const std::string file = dir + "/" + e.name + ".cvn";
    fs::copy_file(examples + "/" + e.name + ".cvn", file);
    for (const auto& x : e.extra) fs::copy_file(examples + "/" + x, dir + "/" + x);
    const std::vector<std::string> args{"-libs", examples + "/libs", e.name + ".cvn"};
    // The title once a result is there, the run's or the one read back:
    // the number of its operations, the period waits included.
    const std::string scheduled =
        Basic::banner() + " : " + e.name + ".cvn (" + std::to_string(operations_of(file)) + " operations)";
    std::map<std::string, std::string> of_run;
    {
      corvane_process p(args, dir);
      const unsigned long w = p.opened(e.name + ".cvn");
      ASSERT_NE(w, 0u) << p.first_title();
      ASSERT_TRUE(p.raise(w));
      ASSERT_TRUE(p.open_menu(w, "Options"));
      ASSERT_TRUE(p.choose("Save Adequation with Application"));
      p.key(w, "F3");
      ASSERT_EQ(p.window(scheduled), w);
      const ino_t before = Gui_test::inode(file);
      p.key(w, "ctrl+s");
      ASSERT_TRUE(Gui_test::poll_until([&] { return Gui_test::inode(file) != before; }));
      of_run = Gui_test::f7_files(p, w, dir, e.generated);
      p.key(w, "ctrl+q");
      EXPECT_EQ(p.wait(), 0);
    }
    ASSERT_NE(read_file(file).find("\nschedules:\n"), std::string::npos);
    for (const auto& g : e.generated) fs::remove(dir + "/" + g);

    // The next day: the saved file opened, F7 at once.
    corvane_process p(args, dir);
    const unsigned long w = p.window(scheduled);
    ASSERT_NE(w, 0u) << p.first_title();
    p.settle(3);
    ASSERT_TRUE(p.raise(w));
    EXPECT_EQ(Gui_test::f7_files(p, w, dir, e.generated), of_run);
    p.key(w, "ctrl+q");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.err(), "");
  }
}

}  // namespace
