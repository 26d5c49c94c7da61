// The definition-editor windows of corvane, run as a process and driven
// with xdotool: an open shows the main definition in " Algorithm
// window<0>", Ctrl-N opens the next window, Refresh redraws, File > Close
// closes them all.
#include <filesystem>
#include <string>

#include "application/basic.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "support/scratch.hpp"

namespace {

using Gui_test::corvane_process;

TEST(Corvane_definition_window, OpenCtrlNRefreshAndClose) {
  const std::string dir = Test_support::scratch_dir("definition_window");
  for (const char* f : {"pipeline.cvn", "pipeline.cvc"})
    std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/" + f, dir + "/" + f);
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long main = p.window(Basic::banner() + " : pipeline.cvn");
  ASSERT_NE(main, 0u);
  const unsigned long first = p.window(" Algorithm window<0>");
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(Gui_test::xdotool({"windowraise", std::to_string(first)}));
  EXPECT_FALSE(p.screenshot(first, "corvane_definition_window").empty());

  p.key(main, "ctrl+n");
  const unsigned long second = p.window(" Algorithm window<1>");
  ASSERT_NE(second, 0u);
  // The global keys work in the editor's window too.
  p.key(second, "ctrl+n");
  ASSERT_NE(p.window(" Algorithm window<2>"), 0u);

  // Refresh, second button from the right of the bar.
  const corvane_process::geometry g = p.geometry_of(first);
  p.click(first, g.width - 170, 14);

  // File > Close: the File menu, then its entry. The main window
  // comes above the editors first.
  EXPECT_TRUE(Gui_test::xdotool({"windowraise", std::to_string(main)}));
  const std::size_t before = p.shown().size();
  p.click(main, 15, 12);
  ASSERT_NE(p.newest_shown(before), 0u);
  // The entry "Close", fourth of the menu posted under the button.
  p.click(main, 30, 108);
  EXPECT_TRUE(Gui_test::pump_until([&] { return p.shown().size() == 1; })) << p.shown().size() << " windows";
  p.key(main, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

}  // namespace
