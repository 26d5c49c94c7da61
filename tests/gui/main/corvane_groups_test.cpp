// Operation groups through the program, driven with xdotool: Algorithm >
// Define Operation Group with three names typed, the Delete Operation Group
// cascade listing them and removing one, Ctrl-S saving the two others.
#include <algorithm>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"

namespace {

using Gui_test::corvane_process;

// The user groups of the application file.
std::vector<std::string> groups_of(const std::string& file) {
  Application::close();
  Read::open_corvane_file(file);
  auto names = Application::og_get_user_names();
  Application::close();
  return names;
}

// The menu a click at (x, y) of the window posts; 0 when none is.
unsigned long post(corvane_process& p, unsigned long window, int x, int y) {
  const std::size_t before = p.shown().size();
  p.click(window, x, y);
  return p.newest_shown(before);
}

// The Algorithm menu's button is the third of the bar, after "File" and
// "Options".
unsigned long post_algorithm_menu(corvane_process& p, unsigned long w) { return post(p, w, 150, 12); }

TEST(Corvane_program, OperationGroupsAreDefinedDeletedAndSaved) {
  const std::string dir = Gui_test::example_copies("groups", {"pipeline.cvn", "pipeline.cvc"});
  const std::string copy = dir + "/pipeline.cvn";
  const auto initial = groups_of(copy);
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long w = p.opened("pipeline.cvn");
  ASSERT_NE(w, 0u) << p.first_title();
  // The editors the open showed cover the main window (there is no window
  // manager): it comes back on top.
  EXPECT_TRUE(p.raise(w));

  // Define Operation Group: the third entry (after the separator).
  unsigned long menu = post_algorithm_menu(p, w);
  ASSERT_NE(menu, 0u);
  const std::size_t shown = p.shown().size();
  // The entries' rows in the menu: "New Algorithm Window", a separator,
  // "Define Operation Group", the cascade.
  p.click(menu, 60, 49);
  ASSERT_TRUE(Gui_test::poll_until([&] {
    const auto now = p.shown();
    return std::find(now.begin(), now.end(), menu) == now.end();
  }));
  const unsigned long dialog = p.newest_shown(shown - 1);
  ASSERT_NE(dialog, 0u) << "no dialog";
  ASSERT_TRUE(Gui_test::xdotool({"type", "--window", std::to_string(dialog), "alpha beta, gamma"}));
  p.key(dialog, "Return");
  // The cascade lists the groups; its first item (alpha, in text order)
  // is deleted.
  ASSERT_TRUE(Gui_test::poll_until([&] { return p.shown().size() < shown; }));
  menu = post_algorithm_menu(p, w);
  ASSERT_NE(menu, 0u);
  const unsigned long cascade = post(p, menu, 60, 71);
  ASSERT_NE(cascade, 0u) << "no cascade";
  EXPECT_TRUE(p.wait_drawn(cascade));
  EXPECT_FALSE(p.screenshot(w, "corvane_delete_operation_group").empty());
  p.click(cascade, 30, 10);
  p.key(w, "ctrl+s");
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  auto expected = initial;
  for (const std::string name : {"beta", "gamma"}) expected.push_back(name);
  EXPECT_EQ(groups_of(copy), expected);
}

}  // namespace
