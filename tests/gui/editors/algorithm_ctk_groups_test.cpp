// Operation groups from the main window and the classic window: groups
// defined from typed names (separators, syntax warnings, repeats, existing
// names), deleted by name, references attached and detached by attach
// type; definitions deleted while shown in classic windows.
#include <gtest/gtest.h>

#include "algorithm_window_fixture.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/og.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"

namespace {

using Algorithm_ctk::vertex_kind;
using Algorithm_window_support::Algorithm_window_test;
using Types::attachtype;

// The start of the warning. The cases append a colon and the quoted text that was left out, such
// as ": "-"".
const std::string syntax_warning = "Syntax error; some elements may have been ignored";

TEST_F(Algorithm_window_test, DefineOperationGroupsFromTypedNames) {
  struct define_case {
    std::string before;  // a group made first, when not empty
    std::string text;
    std::vector<std::string> groups;  // after the example's own
    std::string warning;              // the box shown, "" for none
    bool marked;
  };
  // Blanks and commas both separate names. In "9x" the digit cannot begin a name, so it is
  // reported and x is created. A repeated or existing name adds no second group but still marks a
  // change; an empty text does not.
  const std::vector<define_case> cases = {
      {"", "g1 g2, g3", {"g1", "g2", "g3"}, "", true},
      {"", "g1 -g2", {"g1", "g2"}, syntax_warning + ": \"-\"", true},
      {"", "g1 g1", {"g1"}, "", true},
      {"g1", "g1", {"g1"}, "", true},
      {"", "9x", {"x"}, syntax_warning + ": \"9\"", true},
      {"", "", {}, "", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    load(true);
    // The names are read before the group of the case is created, because that group is listed in
    // k.groups too. Read later, g1 would be expected twice.
    auto groups = Application::og_get_user_names();
    if (!k.before.empty()) Og::create(k.before);
    groups.insert(groups.end(), k.groups.begin(), k.groups.end());
    auto window = open("smooth");
    // Reset after loading and opening, so that the count covers the define action alone.
    changes = 0;
    std::string error;
    // An answer is arranged just when a box is due. Otherwise error stays empty, which equals the
    // empty warning of the case.
    if (!k.warning.empty()) answer_error(&error);
    Algorithm_ctk::xsc_define_action(mw, k.text);
    EXPECT_EQ(Application::og_get_user_names(), groups);
    EXPECT_EQ(error, k.warning);
    EXPECT_EQ(changes, k.marked ? 1 : 0);
    Algorithm_ctk::algo_close_all(mw);
    Application::close();
  }
}

TEST_F(Algorithm_window_test, DeleteOperationGroupMarksEvenWhenUnknown) {
  load(true);
  Og::create("g1");
  Og::create("g2");
  auto [w, g] = open("smooth");
  Application::og_attach_reference({"", "smooth", "b"}, attachtype::Reference, "g1");
  // The group was attached in the model directly, so the window is redrawn here to give the
  // deletion below a drawn group to remove.
  Algorithm_ctk::algo_display(w, *g);
  changes = 0;
  // An unknown name removes nothing, yet the application is marked as changed once.
  Algorithm_ctk::delete_operation_group(mw, "nothing");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Application::og_get_user_names(), (std::vector<std::string>{"io", "g1", "g2"}));
  Algorithm_ctk::delete_operation_group(mw, "g1");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Application::og_get_user_names(), (std::vector<std::string>{"io", "g2"}));
  EXPECT_EQ(Og::xsc_label_of_ref({"", "smooth", "b"}, attachtype::Reference), "");
  // The box was drawn again without its group.
  const auto tag = Graph_ctk::tag_of_vertex(*g, {"b", vertex_kind::Reference});
  EXPECT_EQ(Tcltk::call(g->canvas, "itemcget", tag + "XSC", "-text"), "");
}

TEST_F(Algorithm_window_test, NoXscDetachesOneAttachTypeAndKeepsTheOthers) {
  load(true);
  Og::create("g1");
  Og::create("g2");
  // The window is kept whole as well as split into its parts, because the attach functions take
  // the pair.
  auto window = open("smooth");
  auto [w, g] = window;
  const Types::ref_path b{"", "smooth", "b"};
  Algorithm_ctk::xsc_attach(attachtype::Reference, window, "g1", "b");
  // The same reference may belong to a different group for each attach type. The text on the box
  // below still shows just g1 with its type.
  Algorithm_ctk::xsc_attach(attachtype::Explode, window, "g2", "b");
  const auto tag = Graph_ctk::tag_of_vertex(*g, {"b", vertex_kind::Reference});
  EXPECT_EQ(Tcltk::call(g->canvas, "itemcget", tag + "XSC", "-text"), "g1(ref)");
  // The selected references only: b, not s.
  Graph_ctk::select_vertex(*g, {"b", vertex_kind::Reference});
  changes = 0;
  // An empty group name means detach. It concerns the given attach type, so g2 stays attached as
  // Explode.
  Algorithm_ctk::algo_change_xsc(attachtype::Reference, window, "");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Og::get_name_from_type(b, attachtype::Reference), "");
  EXPECT_EQ(Og::get_name_from_type(b, attachtype::Explode), "g2");
  EXPECT_EQ(Og::get_references("g1").size(), 0U);
  // The tag is asked for again instead of reusing the earlier one, since the box may have been
  // redrawn in the meantime.
  const auto again = Graph_ctk::tag_of_vertex(*g, {"b", vertex_kind::Reference});
  EXPECT_EQ(Tcltk::call(g->canvas, "itemcget", again + "XSC", "-text"), "");
  // Reattached with another group, through the selection.
  Graph_ctk::select_vertex(*g, {"b", vertex_kind::Reference});
  Algorithm_ctk::algo_change_xsc(attachtype::Reference, window, "g2");
  EXPECT_EQ(Og::get_name_from_type(b, attachtype::Reference), "g2");
  // The reference s was not selected in either change, so it must have no group.
  EXPECT_EQ(Og::get_name_from_type({"", "smooth", "s"}, attachtype::Reference), "");
}

TEST_F(Algorithm_window_test, DeletedDefinitionClosesEveryWindowAndRemovesCallingBoxes) {
  load(true);
  auto [w1, g1] = open("blur");
  // A second window on blur, reached through the reference b of smooth, so that the deletion has
  // two windows of one definition to close.
  auto [w2, g2] = open("blur", {"", "smooth", "b"});
  auto [ws, gs] = open("smooth");
  ASSERT_TRUE(has_vertex(*gs, "b", vertex_kind::Reference));
  changes = 0;
  Algorithm_ctk::operation_definition_delete(mw, "blur");
  // The deletion may mark the application more than once, so the test asks for at least one change
  // rather than an exact count.
  EXPECT_GE(changes, 1);
  ASSERT_EQ(mw.algo_windows.size(), 1U);
  EXPECT_EQ(mw.algo_windows.front().first->definition, "smooth");
  // Checks the Tk widgets too, as an entry could leave the window list while its toplevel stayed
  // on the screen.
  EXPECT_FALSE(Tcltk::exists(w1->toplevel));
  EXPECT_FALSE(Tcltk::exists(w2->toplevel));
  EXPECT_FALSE(has_vertex(*gs, "b", vertex_kind::Reference));
  EXPECT_FALSE(has_edge(*gs, "b", "out_img", "s", "in_img"));
  // The references to it went from every definition.
  for (const auto& d : Application::get_algo_definitions())
    for (const auto& r : d->references) EXPECT_NE(r->definition->name, "blur") << d->name;
  // The window left still works.
  Algorithm_ctk::algo_display(ws, *gs);
  EXPECT_TRUE(has_vertex(*gs, "s", vertex_kind::Reference));
}

TEST_F(Algorithm_window_test, DeletingTheMainDefinitionLeavesNoMainAlgorithm) {
  load(true);
  ASSERT_NE(Application::current().main_algorithm, nullptr);
  // The name is copied because the definition holding it is deleted below.
  const std::string name = Application::current().main_algorithm->name;
  auto window = open(name);
  Algorithm_ctk::operation_definition_delete(mw, name);
  // Deleting the main definition leaves a null pointer and no other definition takes its place, so
  // code reading main_algorithm has to allow for null.
  EXPECT_EQ(Application::current().main_algorithm, nullptr);
  EXPECT_TRUE(mw.algo_windows.empty());
}

}  // namespace
