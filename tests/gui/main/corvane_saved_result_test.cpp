// The code generated from a saved result through the program, as a user
// meets it: on a copy of each example, with Options > Save Adequation with
// Application on, F3, Save and F7 write the code of the run; the program
// quits, is started again on the file it saved, and F7 alone (the result
// read from the file, no adequation) writes the same files, byte for byte
// (the generation date masked).
// gtest first: the macros of Xlib (None, Bool) would break its headers.
#include "gui_fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// The texts of the Text widgets of the program's boxes (its toplevels
// other than the main window) titled `title`.
std::string box_texts(corvane_process& p, const std::string& title) {
  return p.tcl({"apply", R"({title} {
    set found {}
    set todo [winfo children .]
    while {[llength $todo] > 0} {
      set w [lindex $todo 0]
      set todo [lrange $todo 1 end]
      set top [winfo toplevel $w]
      if {[winfo class $w] eq "Text" && $top ne "." && [wm title $top] eq $title} {
        lappend found [$w get 1.0 end-1c]
      }
      foreach c [winfo children $w] { lappend todo $c }
    }
    return [join $found "\n"]
  })", title});
}

// The saved result of the multiperiod example edited by hand, the start of
// //control/avg moved before the end of the implode that feeds it: opening
// it shows an Error box with the file, the line of the edit and what to do;
// the application opens without the result, and F7 writes nothing.
TEST(Corvane_saved_result, AnOpenedResultEditedByHandIsRefusedAtItsLine) {
  const std::string dir = Test_support::scratch_dir("saved_result_edited");
  const std::string file = dir + "/multiperiod.cvn";
  fs::copy_file(examples + "/multiperiod.cvn", file);
  const std::vector<std::string> args{"-libs", examples + "/libs", "multiperiod.cvn"};
  {
    corvane_process p(args, dir);
    const unsigned long w = p.opened("multiperiod.cvn");
    ASSERT_NE(w, 0u) << p.first_title();
    ASSERT_TRUE(p.raise(w));
    ASSERT_TRUE(p.open_menu(w, "Options"));
    ASSERT_TRUE(p.choose("Save Adequation with Application"));
    p.key(w, "F3");
    ASSERT_NE(p.window(Basic::banner() + " : multiperiod.cvn (" + std::to_string(operations_of(file)) +
                       " operations)"),
              0u);
    const ino_t before = Gui_test::inode(file);
    p.key(w, "ctrl+s");
    ASSERT_TRUE(Gui_test::poll_until([&] { return Gui_test::inode(file) != before; }));
    p.key(w, "ctrl+q");
    EXPECT_EQ(p.wait(), 0);
  }
  std::string text = read_file(file);
  const std::string start = "operation_scheduled //control/avg:\ncalcul algorithm signal/average (ihm  //control/avg);\n"
                            "scheduled: operator back 1 8.5 13\n";
  const std::size_t at = text.find(start);
  ASSERT_NE(at, std::string::npos) << text;
  // The line of the start, the third of the block.
  const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 3;
  const std::string moved = "scheduled: operator back 1 7 13\n";
  text.replace(text.find("scheduled: ", at), moved.size() + 2, moved);
  std::ofstream(file, std::ios::binary) << text;

  corvane_process p(args, dir);
  // The reader's box, titled with the banner, comes before the main window
  // is named after the file.
  const unsigned long box = p.window(Basic::banner());
  ASSERT_NE(box, 0u) << p.first_title();
  p.settle();
  EXPECT_EQ(box_texts(p, Basic::banner()),
            "multiperiod.cvn: " + std::to_string(line) +
                ":\nIn the saved adequation result //control/avg starts at 7, before the end of //control/Implode_avg "
                "(8.5), on which it depends. Launch the adequation again.\n");
  EXPECT_FALSE(p.screenshot(box, "corvane_edited_result_refused").empty());
  p.key(box, "Return");
  // The application opens without the result: no number of operations in
  // the title, and F7 asks for the adequation.
  const unsigned long w = p.opened("multiperiod.cvn");
  ASSERT_NE(w, 0u) << p.first_title();
  ASSERT_TRUE(p.raise(w));
  p.key(w, "F7");
  const unsigned long again = p.window("Error");
  ASSERT_NE(again, 0u) << "F7 shows no Error box";
  EXPECT_EQ(box_texts(p, "Error"), "Do the Adequation first!");
  const std::size_t with_second = p.shown().size();
  p.key(again, "Return");
  ASSERT_TRUE(Gui_test::poll_until([&] { return p.shown().size() < with_second; }));
  for (const char* generated : {"front.m4", "back.m4", "multiperiod.m4"})
    EXPECT_FALSE(fs::exists(dir + "/" + generated)) << generated;
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
}

}  // namespace
