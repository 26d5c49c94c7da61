// The definition-editor windows of corvane, run as a process and driven
// with xdotool: an open shows the main definition in " Algorithm
// window<0>", Ctrl-N opens the next window, Refresh redraws, File > Close
// closes them all; a reference is entered and left, a definition dropped
// from the list becomes a reference, undo and redo, the context menu; a
// reference renamed in the properties panel.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "application/basic.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "support/read_file.hpp"

namespace {

using Gui_test::corvane_process;

TEST(Corvane_definition_window, OpenCtrlNRefreshAndClose) {
  const std::string dir = Gui_test::example_copies("definition_window", {"pipeline.cvn", "pipeline.cvc"});
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long main = p.opened("pipeline.cvn");
  ASSERT_NE(main, 0u);
  const unsigned long first = p.window(" Algorithm window<0>");
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(p.raise(first));
  EXPECT_FALSE(p.screenshot(first, "corvane_definition_window").empty());

  p.key(main, "ctrl+n");
  const unsigned long second = p.window(" Algorithm window<1>");
  ASSERT_NE(second, 0u);
  // The global keys work in the editor's window too.
  p.key(second, "ctrl+n");
  ASSERT_NE(p.window(" Algorithm window<2>"), 0u);

  // Refresh, a button of the bar.
  EXPECT_FALSE(p.click_widget(first, "Button", "Refresh").empty());

  // File > Close, from the main window's menu.
  ASSERT_TRUE(p.open_menu(main, "File"));
  ASSERT_TRUE(p.choose("Close"));
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == 1; })) << p.shown().size() << " windows";
  p.key(main, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

// The layout of the editor's window on the example, as the program draws it
// on the test display: the list's line of /gain, the header of the
// reference "acc", an empty place of the canvas.
constexpr int gain_line_x = 40, gain_line_y = 152;
constexpr int acc_x = 660, acc_y = 170;
constexpr int empty_x = 820, empty_y = 330;

TEST(Corvane_definition_window, EnterDropUndoRedoSaveAndContextMenu) {
  const std::string dir = Gui_test::example_copies("definition_editing", {"pipeline.cvn", "pipeline.cvc"});
  const std::string file = dir + "/pipeline.cvn";
  corvane_process p({"pipeline.cvn"}, dir);
  ASSERT_NE(p.opened("pipeline.cvn"), 0u);
  const std::string title = " Algorithm window<0>";
  const unsigned long editor = p.window(title);
  ASSERT_NE(editor, 0u);
  const std::string id = std::to_string(editor);
  EXPECT_TRUE(p.raise(editor));
  ASSERT_TRUE(p.wait_drawn(editor));
  // What the canvas shows: the main definition, read back once the
  // program has handled the "Main" button and drawn.
  const auto home = [&] {
    EXPECT_FALSE(p.click_widget(editor, "Button", "Main").empty());
    p.sync();
  };
  home();
  const std::vector<std::string> main_view = p.canvas_texts(title);
  ASSERT_FALSE(main_view.empty());
  Gui_test::save(p.picture(editor), "corvane_editor_main_view");

  // A double click on a reference enters it: the canvas shows the
  // definition it calls; "Main" comes back to the main definition.
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", id, std::to_string(acc_x), std::to_string(acc_y),
                                 "click", "--repeat", "2", "--delay", "60", "1"}));
  std::vector<std::string> entered;
  EXPECT_TRUE(Gui_test::poll_until([&] {
    p.sync();
    return (entered = p.canvas_texts(title)) != main_view;
  })) << "the reference was not entered";
  EXPECT_TRUE(std::find(entered.begin(), entered.end(), "acc") == entered.end())
      << "still the main view, with the reference acc";
  Gui_test::save(p.picture(editor), "corvane_editor_entered");
  home();
  EXPECT_EQ(p.canvas_texts(title), main_view);

  // A definition dragged from the list onto the canvas asks for the new
  // reference's name; Return adds it.
  const std::size_t before = p.shown().size();
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", id, std::to_string(gain_line_x),
                                 std::to_string(gain_line_y), "mousedown", "1"}));
  for (int x = 80; x <= empty_x; x += 60)
    EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(empty_y)}));
  EXPECT_TRUE(Gui_test::xdotool({"mouseup", "1"}));
  const unsigned long dialog = p.newest_drawn(before);
  ASSERT_NE(dialog, 0u) << "no Create Reference dialog";
  EXPECT_FALSE(p.screenshot(dialog, "corvane_create_reference").empty());
  EXPECT_TRUE(Gui_test::xdotool({"type", "--delay", "20", "newref"}));
  EXPECT_TRUE(Gui_test::xdotool({"key", "Return"}));
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == before; }));

  // Saved with it, without it after Ctrl-Z, with it again after Ctrl-Shift-Z.
  const auto save_has_newref = [&](bool expected) {
    const std::string old = Test_support::read_file(file);
    p.key(editor, "ctrl+s");
    EXPECT_TRUE(Gui_test::poll_until([&] {
      const std::string now = Test_support::read_file(file);
      return (now.find("newref") != std::string::npos) == expected && now != old;
    })) << "newref " << (expected ? "missing" : "still there");
  };
  p.click(editor, empty_x, empty_y);  // the canvas takes the keyboard focus
  save_has_newref(true);
  p.key(editor, "ctrl+z");
  save_has_newref(false);
  p.key(editor, "ctrl+shift+z");
  save_has_newref(true);

  // The context menu, for review.
  const std::size_t shown = p.shown().size();
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", id, std::to_string(empty_x),
                                 std::to_string(empty_y), "click", "3"}));
  const unsigned long menu = p.newest_shown(shown);
  ASSERT_NE(menu, 0u) << "no context menu";
  EXPECT_FALSE(p.screenshot(editor, "corvane_editor_context_menu").empty());
  EXPECT_TRUE(Gui_test::xdotool({"key", "Escape"}));
  p.kill();
  EXPECT_EQ(p.err(), "");
}

// A click on a reference shows its editor in the properties panel; a new
// name typed there with Return renames it, Ctrl-Z gives the old one back.
TEST(Corvane_definition_window, RenameAReferenceFromThePropertiesPanelAndUndo) {
  const std::string dir = Gui_test::example_copies("properties_panel", {"pipeline.cvn", "pipeline.cvc"});
  const std::string file = dir + "/pipeline.cvn";
  corvane_process p({"pipeline.cvn"}, dir);
  ASSERT_NE(p.opened("pipeline.cvn"), 0u);
  const unsigned long editor = p.window(" Algorithm window<0>");
  ASSERT_NE(editor, 0u);
  const std::string id = std::to_string(editor);
  EXPECT_TRUE(p.raise(editor));
  EXPECT_FALSE(p.screenshot(editor, "corvane_properties_definition").empty());
  // A click on the reference selects it: the panel shows its editor, whose
  // Name field holds the reference's name.
  p.click(editor, acc_x, acc_y);
  p.sync();
  Gui_test::save(p.picture(editor), "corvane_properties_reference");

  // A new name, typed over the old one in that field, and Return.
  ASSERT_FALSE(p.click_widget(editor, "Entry", "acc").empty()) << "the panel shows no Name field holding acc";
  EXPECT_TRUE(Gui_test::xdotool({"key", "End"}));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Gui_test::xdotool({"key", "BackSpace"}));
  EXPECT_TRUE(Gui_test::xdotool({"type", "--delay", "20", "total"}));
  EXPECT_TRUE(Gui_test::xdotool({"key", "Return"}));

  const auto saved_with = [&](const std::string& text, bool expected) {
    const std::string old = Test_support::read_file(file);
    p.key(editor, "ctrl+s");
    EXPECT_TRUE(Gui_test::poll_until([&] {
      const std::string now = Test_support::read_file(file);
      return (now.find(text) != std::string::npos) == expected && now != old;
    })) << text << (expected ? " missing" : " still there");
  };
  p.click(editor, empty_x, empty_y);  // the canvas takes the keyboard focus
  saved_with("accumulate total @", true);
  p.key(editor, "ctrl+z");
  saved_with("accumulate acc @", true);
  p.kill();
  EXPECT_EQ(p.err(), "");
}

}  // namespace
