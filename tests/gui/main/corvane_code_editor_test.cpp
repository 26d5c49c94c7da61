// The user-code editor of the definition window, in corvane run as a
// process and driven with xdotool: the context menu's last entry opens it,
// typed code goes in with OK, and Ctrl-S writes it to the .cvc beside the
// application.
#include <string>

#include "application/basic.hpp"
#include "files/cvn_fixture.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"

namespace {

using Gui_test::corvane_process;

TEST(Corvane_code_editor, ContextMenuOpensTheEditorAndSaveWritesTheCode) {
  const std::string dir = Gui_test::example_copies("code_editor_program", {"pipeline.cvn", "pipeline.cvc"});
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long main = p.opened("pipeline.cvn");
  ASSERT_NE(main, 0u);
  const unsigned long def = p.window(" Algorithm window<0>");
  ASSERT_NE(def, 0u);
  EXPECT_TRUE(p.raise(def));
  ASSERT_TRUE(p.wait_drawn(def));

  // The context menu on an empty place of the canvas (its lower right part,
  // above the message text); Up selects its last entry, "Edition of the
  // associated source code".
  const std::size_t before = p.shown().size();
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--sync", "--window", std::to_string(def), "800", "330", "click", "3"}));
  const unsigned long menu = p.newest_shown(before);
  ASSERT_NE(menu, 0u);
  EXPECT_TRUE(Gui_test::xdotool({"key", "--window", std::to_string(menu), "Up", "Return"}));
  const unsigned long editor = p.window("Edition of the source code associated with: pipeline / Default / init");
  ASSERT_NE(editor, 0u);
  ASSERT_TRUE(p.wait_drawn(editor));

  // Typed in the text area, then OK.
  const corvane_process::geometry e = p.geometry_of(editor);
  p.click(editor, e.width / 2, e.height / 2);
  EXPECT_TRUE(Gui_test::xdotool({"type", "--window", std::to_string(editor), "int ready;"}));
  EXPECT_FALSE(p.screenshot(editor, "corvane_code_editor").empty());
  EXPECT_FALSE(p.click_widget(editor, "Button", "OK").empty());
  EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == before; }));

  p.key(main, "ctrl+s");
  EXPECT_TRUE(Gui_test::poll_until([&] {
    return Cvn_fixture::read_file(dir + "/pipeline.cvc").find("macro pipeline") != std::string::npos;
  }));
  const std::string cvc = Cvn_fixture::read_file(dir + "/pipeline.cvc");
  EXPECT_NE(cvc.find("int ready;"), std::string::npos) << cvc;
  p.key(main, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

}  // namespace
