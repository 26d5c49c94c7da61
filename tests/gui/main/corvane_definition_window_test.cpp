// The definition-editor windows of corvane, run as a process and driven
// with xdotool: an open shows the main definition in " Algorithm
// window<0>", Ctrl-N opens the next window, Refresh redraws, File > Close
// closes them all; a reference is entered and left, a definition dropped
// from the list becomes a reference, undo and redo, the context menu; a
// reference renamed in the properties panel.
#include <fstream>
#include <sstream>
#include <string>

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

  // Refresh, second button from the right of the bar.
  const corvane_process::geometry g = p.geometry_of(first);
  p.click(first, g.width - 170, 14);

  // File > Close: the File menu, then its entry. The main window
  // comes above the editors first.
  EXPECT_TRUE(p.raise(main));
  const std::size_t before = p.shown().size();
  p.click(main, 15, 12);
  const unsigned long menu = p.newest_shown(before);
  ASSERT_NE(menu, 0u);
  // The entry "Close", fourth of the menu posted under the button: at
  // (30, 108) of the main window.
  const corvane_process::geometry m = p.geometry_of(main), f = p.geometry_of(menu);
  p.click(menu, m.x + 30 - f.x, m.y + 108 - f.y);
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
// The Name field of the properties panel, under the list.
constexpr int name_x = 135, name_y = 372;

TEST(Corvane_definition_window, EnterDropUndoRedoSaveAndContextMenu) {
  const std::string dir = Gui_test::example_copies("definition_editing", {"pipeline.cvn", "pipeline.cvc"});
  const std::string file = dir + "/pipeline.cvn";
  corvane_process p({"pipeline.cvn"}, dir);
  ASSERT_NE(p.opened("pipeline.cvn"), 0u);
  const unsigned long editor = p.window(" Algorithm window<0>");
  ASSERT_NE(editor, 0u);
  const std::string id = std::to_string(editor);
  EXPECT_TRUE(p.raise(editor));
  // The pictures are compared after "Main" (third button from the right
  // of the bar) with the pointer on an empty place.
  const corvane_process::geometry g = p.geometry_of(editor);
  const auto home = [&] {
    p.click(editor, g.width - 290, 14);
    EXPECT_TRUE(Gui_test::xdotool(
        {"mousemove", "--sync", "--window", id, std::to_string(empty_x), std::to_string(empty_y)}));
  };
  home();
  const Gui_test::picture main_view = p.picture(editor);
  Gui_test::save(main_view, "corvane_editor_main_view");

  // A double click on a reference enters it; "Main" comes back.
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", id, std::to_string(acc_x), std::to_string(acc_y),
                                 "click", "--repeat", "2", "--delay", "60", "1"}));
  Gui_test::picture view;
  EXPECT_TRUE(Gui_test::poll_until([&] { return (view = p.picture(editor)) != main_view; }));
  Gui_test::save(view, "corvane_editor_entered");
  home();
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.picture(editor) == main_view; }));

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
  const Gui_test::picture before_click = p.picture(editor);
  // A click on the reference selects it: the panel shows its editor.
  p.click(editor, acc_x, acc_y);
  Gui_test::picture selected;
  EXPECT_TRUE(Gui_test::poll_until([&] { return (selected = p.picture(editor)) != before_click; }));
  Gui_test::save(selected, "corvane_properties_reference");

  // A new name, typed over the old one, and Return.
  p.click(editor, name_x, name_y);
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
