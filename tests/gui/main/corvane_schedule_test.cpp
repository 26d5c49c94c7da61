// Display Schedule (F4) through the program, driven with xdotool on copies
// of the examples: with Options > Save Adequation with Application on, F3,
// then Save and F7; F4 twice opens two Gantt charts titled with the
// algorithm, the architecture, the total time and the hyper-period; the
// pointer over an operation colours it; Save and F7 again write the same
// files, byte for byte (the generation date masked).
// gtest first: the macros of Xlib (None, Bool) would break its headers.
#include "gui_fixture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "adequations/adequation_core.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "gencode/m4_check.hpp"
#include "graphs/adequation_graph.hpp"
#include "gui/main/ihm_ctk.hpp"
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

using Gui_test::inode;

// A point of the window inside a block of `size` x `size` pixels all of
// the colour (0xRRGGBB on the 24-bit display); none when there is none.
std::optional<std::pair<int, int>> block_of(unsigned long window, unsigned long colour, int size) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  std::optional<std::pair<int, int>> found;
  XWindowAttributes a;
  if (XGetWindowAttributes(d, window, &a) != 0) {
    XImage* img = XGetImage(d, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (img != nullptr) {
      const auto is = [&](int x, int y) { return (XGetPixel(img, x, y) & 0xFFFFFF) == colour; };
      for (int y = 0; y + size <= a.height && !found; y += 2)
        for (int x = 0; x + size <= a.width && !found; x += 2) {
          bool all = true;
          for (int dy = 0; dy < size && all; ++dy)
            for (int dx = 0; dx < size && all; ++dx) all = is(x + dx, y + dy);
          if (all) found = {x + size / 2, y + size / 2};
        }
      XDestroyImage(img);
    }
  }
  XCloseDisplay(d);
  return found;
}

// What the program's titles show of the result of the example, computed
// here: the number of operations of the result (main window) and the title
// of its charts, with the total time of its display.
struct titles {
  std::size_t operations = 0;
  std::string chart;
};
titles titles_of(const std::string& file, const std::string& algorithm, const std::string& architecture,
                 const std::string& hyper_period) {
  auto [graph, state] = Gui_test::schedule_of(file);
  titles t;
  t.operations = graph.operations.size();
  const Schedule::display d = Adequation_core::convert_to_display(graph, state);
  t.chart = "Adequation " + algorithm + " onto " + architecture + " - Total Execution time: " +
            std::to_string(Ihm_ctk::get_total_exec_time(d)) + " " + hyper_period;
  Application::close();
  return t;
}

// Whether the file holds an adequation result.
bool holds_result(const std::string& file) {
  Application::close();
  const bool held = Read::open_corvane_file(file).has_value();
  Application::close();
  return held;
}

struct example {
  std::string name;  // the file, beside which the program writes
  std::vector<std::string> extra;  // the files copied with it
  std::string algorithm, architecture, hyper_period;
  std::vector<std::string> generated;  // what F7 writes
};

const std::vector<example> cases{
    {"pipeline", {"pipeline.cvc"}, "pipeline", "board", "", {"P1.m4", "P2.m4", "pipeline.m4"}},
    {"multiperiod", {}, "control", "bus2", " - Hyper period: 8", {"front.m4", "back.m4", "multiperiod.m4"}},
};

TEST(Corvane_schedule, F4TwiceOpensTwoChartsAndSaveAndF7WriteTheSameFilesAfter) {
  // The examples' libraries, for reading them here too.
  const std::vector<std::string> saved_dirs = Read::library_directories();
  Read::library_directories() = {examples + "/libs"};
  Read::update_libraries();
  struct restore {
    const std::vector<std::string>& dirs;
    ~restore() {
      Read::library_directories() = dirs;
      Read::update_libraries();
    }
  } restored{saved_dirs};
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    const std::string dir = Test_support::scratch_dir("schedule_" + e.name);
    const std::string file = dir + "/" + e.name + ".cvn";
    fs::copy_file(examples + "/" + e.name + ".cvn", file);
    for (const auto& x : e.extra) fs::copy_file(examples + "/" + x, dir + "/" + x);
    const titles expected = titles_of(file, e.algorithm, e.architecture, e.hyper_period);

    corvane_process p({"-libs", examples + "/libs", e.name + ".cvn"}, dir);
    const std::string banner = Basic::banner() + " : " + e.name + ".cvn";
    const unsigned long w = p.opened(e.name + ".cvn");
    ASSERT_NE(w, 0u) << p.first_title();
    ASSERT_TRUE(p.raise(w));

    // Options > Save Adequation with Application.
    ASSERT_TRUE(p.open_menu(w, "Options"));
    ASSERT_TRUE(p.choose("Save Adequation with Application"));

    // F3: the title names the result once the run is over.
    p.key(w, "F3");
    ASSERT_EQ(p.window(banner + " (" + std::to_string(expected.operations) + " operations)"), w);

    // Save, then F7. The keys are handled in turn: the files of F7 are
    // complete once they are all there (each is written aside and renamed).
    const auto save = [&] {
      const ino_t before = inode(file);
      p.key(w, "ctrl+s");
      EXPECT_TRUE(Gui_test::poll_until([&] { return inode(file) != before; }));
    };
    const auto generate = [&] { return Gui_test::f7_files(p, w, dir, e.generated); };
    save();
    const std::string saved = read_file(file);
    const auto generated = generate();

    // F4 twice: two charts, each on top of the others when it opens.
    const std::size_t windows = p.shown().size();
    p.key(w, "F4");
    const unsigned long first = p.newest_shown(windows);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(p.raise(w));
    p.key(w, "F4");
    const unsigned long second = p.newest_shown(windows + 1);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(p.window(expected.chart), second);

    // The pointer over an operation (a box of the chart's grey) gives it
    // the hover colour.
    // (The chart is drawn after the rest of its window: its boxes are
    // waited for.)
    ASSERT_TRUE(p.wait_drawn(second));
    std::optional<std::pair<int, int>> box;
    ASSERT_TRUE(Gui_test::poll_until([&] { return (box = block_of(second, 0xCDC9C9, 8)).has_value(); }))
        << "no operation box in the chart";
    EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", std::to_string(second),
                                   std::to_string(box->first), std::to_string(box->second)}));
    EXPECT_TRUE(Gui_test::poll_until([&] { return block_of(second, 0xCD8500, 4).has_value(); }));
    EXPECT_FALSE(p.screenshot(second, "corvane_gantt_chart_" + e.name).empty());
    // The pointer goes to the far corner of the screen, away from where the
    // next windows open.
    EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "1279", "1023"}));

    // Save and F7 again: the same files.
    ASSERT_TRUE(p.raise(w));
    save();
    EXPECT_EQ(read_file(file), saved);
    EXPECT_EQ(generate(), generated);

    p.key(w, "ctrl+q");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.err(), "");
    EXPECT_TRUE(holds_result(file));
  }
}

}  // namespace
