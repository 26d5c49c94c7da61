// Operation groups through the program, driven with xdotool: Algorithm >
// Define Operation Group with three names typed, the Delete Operation Group
// cascade listing them and removing one, Ctrl-S saving the two others.
#include <algorithm>
#include <string>
#include <vector>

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

  // Algorithm > Define Operation Group: its dialog.
  const std::size_t shown = p.shown().size();
  ASSERT_TRUE(p.open_menu(w, "Algorithm"));
  ASSERT_TRUE(p.choose("Define Operation Group"));
  const unsigned long dialog = p.newest_drawn(shown);
  ASSERT_NE(dialog, 0u) << "no dialog";
  ASSERT_TRUE(Gui_test::xdotool({"type", "--window", std::to_string(dialog), "alpha beta, gamma"}));
  p.key(dialog, "Return");
  ASSERT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == shown; }));
  // The cascade Delete Operation Group lists the groups; alpha is deleted.
  ASSERT_TRUE(p.open_menu(w, "Algorithm"));
  const std::vector<std::string> listed = p.cascade_labels("Delete Operation Group");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), "alpha");  // in text order
  ASSERT_TRUE(p.choose("Delete Operation Group"));
  EXPECT_FALSE(p.screenshot(w, "corvane_delete_operation_group").empty());
  ASSERT_TRUE(p.choose("alpha"));
  p.key(w, "ctrl+s");
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  auto expected = initial;
  for (const std::string name : {"beta", "gamma"}) expected.push_back(name);
  EXPECT_EQ(groups_of(copy), expected);
}

}  // namespace
