// The editing commands of the classic algorithm window on the conditioned
// example: references placed by steps, port and dependence texts, port and
// definition modifications, conditions, paste names, the menus' enabling
// rules, the main definition's parameters, the ports order dialog, and the
// callbacks left flat by menu rebuilds.
#include <gtest/gtest.h>

#include <algorithm>

#include "algorithm_window_fixture.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "common/i18n.hpp"
#include "export_failure.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"
#include "gui/editors/code_editor_ctk.hpp"
#include "typed_fields.hpp"

namespace {

using Algorithm_ctk::vertex_kind;
using Algorithm_window_support::Algorithm_window_test;
using Types::direction;

// Builds a data port of type int and dimension 1 with no coordinates. The order counts within one
// direction: the ports order test gives its inputs 0, 1 and 2 and starts its output at 0 again.
Types::port_ptr int_port(const std::string& name, direction d, std::int64_t order = 0) {
  return std::make_shared<Types::port>(
      Types::port{name, d, "int", Symbolic::Float{1}, Types::port_class::Data_Port, order, Types::No_coord{}, 0});
}

// A fresh operation of the application with the ports.
void operation(const std::string& name, const std::vector<Types::port_ptr>& ports) {
  // The empty first argument is the library, so the lookups with get_algo_definition("", name)
  // find the operation. The name must still be free in the loaded application, which is why the
  // tests call this after load().
  Algorithm::definition_create("", name, Types::Operation{}, {}, ports, {}, {}, Types::No_coord{}, "", {});
}

// Name and direction together identify a port, since one definition may have an input and an
// output both called x. The result is null when there is no such port, so tests can check that one
// has gone.
Types::port_ptr port_named(const std::string& def, const std::string& name, direction d) {
  for (const auto& p : Application::get_algo_definition("", def)->ports)
    if (p->name == name && p->dir == d) return p;
  return nullptr;
}

// "label state" for each entry of the menu ("----" for a separator).
std::vector<std::string> entries(const std::string& menu) {
  std::vector<std::string> out;
  // Tk gives the index of the last entry here, not the number of entries: a menu of three entries
  // answers 2.
  const std::string last = Tcltk::call(menu, "index", "end");
  // For an empty menu Tk answers the word "none", which Tcltk::to_int could not turn into an
  // index.
  if (last == "none") return out;
  for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i) {
    // A separator has no -label or -state option, so asking for them below would raise a Tcl
    // error. It still takes a place in the result, which lets a comparison of two lists notice a
    // moved separator.
    if (Tcltk::call(menu, "type", i) == "separator") {
      out.push_back("----");
      continue;
    }
    out.push_back(Tcltk::call(menu, "entrycget", i, "-label") + " " + Tcltk::call(menu, "entrycget", i, "-state"));
  }
  return out;
}

// Finds the first entry that starts with the label and a space, and returns what follows. Pass the
// whole label: "Create" would match "Create Port normal" and give "Port normal". A missing entry
// gives "absent", which shows up plainly in a failed comparison.
std::string state_of(const std::string& menu, const std::string& label) {
  for (const auto& e : entries(menu))
    if (e.rfind(label + " ", 0) == 0) return e.substr(label.size() + 1);
  return "absent";
}

// The menus are stored under their translated titles, so the title has to be translated before it
// is compared. The result is the Tk path of the menu, or an empty string when the window has none
// with that title.
std::string edit_menu(const Algorithm_ctk::algo_window& w) {
  for (const auto& [label, menu] : w.menus)
    if (label == I18n::transl("Edit")) return menu;
  return "";
}

TEST_F(Algorithm_window_test, ReferencesArePlacedByTwentyPixelSteps) {
  load(true);
  auto [w, g] = open("smooth");
  Algorithm_ctk::algo_reference_add_text(w, *g, "", "step", "p1 p2 p3", 0);
  Algorithm_ctk::algo_reference_add_text(w, *g, "", "step", "q1 [2]", 0);
  // The steps start over with each call. In the first text p3 is the third name, so it lies at 3 *
  // 20 = 60; q1 is the first name of the second text and is back at 20.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {{"p1", 20}, {"p2", 40}, {"p3", 60}, {"q1", 20}};
  for (const auto& [name, at] : cases) {
    const auto r = Algorithm::get_rfc_content_from_id("", "smooth", name);
    // The offsets are in window pixels while the model stores canvas coordinates, so the expected
    // point goes through the conversion of this canvas before the comparison.
    const Graph_ctk::point expected = Graph_ctk::conv_window_canvas(g->canvas, at, at);
    EXPECT_EQ(r.position, (Types::coord2d{Types::Coord2d{expected.x, expected.y}})) << name;
    EXPECT_TRUE(has_vertex(*g, name, vertex_kind::Reference)) << name;
  }
  const auto q = Algorithm::get_rfc_content_from_id("", "smooth", "q1");
  // Stops the test here if the "[2]" was not read, because the next line dereferences the
  // optional.
  ASSERT_TRUE(q.repetition.has_value());
  EXPECT_EQ(Algorithm::string_of_repetition(*q.repetition), "2");
}

TEST_F(Algorithm_window_test, PortTexts) {
  struct port_case {
    std::string text;
    std::vector<std::tuple<std::string, direction, std::string>> ports;  // name, direction, size
  };
  // A text may declare several ports, each begun by its direction sign: ? for an input, ! for an
  // output, & for both. Without brackets the size is 1; "float[N]" keeps the symbol N as its size.
  const std::vector<port_case> cases = {
      {"? int i ? int j", {{"i", direction::In, "1"}, {"j", direction::In, "1"}}},
      {"! float[N] o", {{"o", direction::Out, "N"}}},
      {"& int io", {{"io", direction::InOut, "1"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    load(true);
    operation("empty", {});
    auto [w, g] = open("empty");
    Algorithm_ctk::algo_port_add_text(w, *g, k.text);
    const auto& ports = Application::get_algo_definition("", "empty")->ports;
    // Precedence ports are kept in the same list as data ports, so they are skipped and the
    // comparison covers just what the text declared, in the order it was typed.
    std::vector<std::tuple<std::string, direction, std::string>> got;
    for (const auto& p : ports)
      if (!Port::is_precedence_port(p))
        got.emplace_back(p->name, p->dir, Symbolic::string_of_expression(p->dim));
    EXPECT_EQ(got, k.ports);
    for (const auto& [name, d, size] : k.ports)
      EXPECT_TRUE(has_vertex(*g, Algorithm_ctk::vport_of_port(name, d), vertex_kind::Port)) << name;
    // The windows go before the application whose definitions they show. Closing both lets the
    // next turn load the example afresh and create "empty" again without meeting the old one.
    Algorithm_ctk::algo_close_all(mw);
    Application::close();
  }
}

TEST_F(Algorithm_window_test, DependenceTexts) {
  using Graph_ctk::port_id;
  struct dependence_case {
    std::string text;
    port_id source;
    port_id destination;
  };
  // A dotted name is a port of a reference. A bare name is a port of the edited definition, drawn
  // as a vertex of its own with the single port "p": on the left it is an input, port_i_i1, on the
  // right an output, port_o_out.
  const std::vector<dependence_case> cases = {
      {"op_add.o -> op_sub.a", {"op_add", vertex_kind::Reference, "o"}, {"op_sub", vertex_kind::Reference, "a"}},
      {"i1 -> op_sub.a", {"port_i_i1", vertex_kind::Port, "p"}, {"op_sub", vertex_kind::Reference, "a"}},
      {"op_add.o -> out", {"op_add", vertex_kind::Reference, "o"}, {"port_o_out", vertex_kind::Port, "p"}},
  };
  for (const auto& k : cases) {
    std::vector<std::tuple<port_id, port_id, Types::dependence_class>> got;
    // The analysis hands what it reads to the callback, so source, destination and class can be
    // checked without a drawn graph.
    Algorithm_ctk::algo_dep_analyze(
        "", k.text,
        [&](const port_id& s, const port_id& d, Types::dependence_class c) { got.emplace_back(s, d, c); }, mw);
    // Must stop the test on failure: the lines below read got[0], which does not exist when the
    // text gave no dependence.
    ASSERT_EQ(got.size(), 1U) << k.text;
    EXPECT_EQ(std::get<0>(got[0]), k.source) << k.text;
    EXPECT_EQ(std::get<1>(got[0]), k.destination) << k.text;
    EXPECT_EQ(std::get<2>(got[0]), Types::dependence_class::Strong_Precedence_Data);
  }
  // Typed in a window, the dependence is drawn in it.
  load(true);
  auto [w, g] = open("smooth");
  // The reference n1 comes first, because the dependence typed next needs its port i as an end.
  Algorithm_ctk::algo_reference_add_text(w, *g, "", "step", "n1", 0);
  Algorithm_ctk::algo_dep_add_text(w, *g, "b.out_img -> n1.i");
  EXPECT_TRUE(has_edge(*g, "b", "out_img", "n1", "i"));
}

TEST_F(Algorithm_window_test, PortModifiedWithAnotherDirectionIsAddedAgain) {
  load(true);
  // Port b gets order 1 rather than the default 0, so that the last checks can tell an order that
  // was kept from one that was reset.
  operation("two", {int_port("a", direction::In), int_port("b", direction::In, 1)});
  auto [w, g] = open("two");
  Algorithm_ctk::algo_port_modify_text(w, *g, "a", "! int c");
  EXPECT_EQ(port_named("two", "a", direction::In), nullptr);
  ASSERT_NE(port_named("two", "c", direction::Out), nullptr);
  // Vertex names carry the direction, port_i_ or port_o_, so turning the input a into the output c
  // has to remove one vertex and draw another.
  EXPECT_TRUE(has_vertex(*g, "port_o_c", vertex_kind::Port));
  EXPECT_FALSE(has_vertex(*g, "port_i_a", vertex_kind::Port));
  // The same direction modifies in place, keeping the order.
  Algorithm_ctk::algo_port_modify_text(w, *g, "b", "? float[4] bb");
  const auto bb = port_named("two", "bb", direction::In);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->type_name, "float");
  EXPECT_EQ(bb->order, 1);
  EXPECT_TRUE(has_vertex(*g, "port_i_bb", vertex_kind::Port));
}

// Of the ports ? x and ! x, deleting the input's vertex deletes the input
// only: the output stays in the model as on the canvas.
TEST_F(Algorithm_window_test, DeletingAPortVertexDeletesThePortOfItsDirection) {
  load(true);
  operation("dual", {int_port("x", direction::In), int_port("x", direction::Out)});
  auto [w, g] = open("dual");
  // Starts from an empty selection, so that the deletion below works on port_i_x alone.
  Graph_ctk::unselect_all_graph(*g);
  Graph_ctk::select_vertex(*g, {"port_i_x", vertex_kind::Port});
  Graph_ctk::selection_delete(*g);
  EXPECT_EQ(port_named("dual", "x", direction::In), nullptr);
  EXPECT_NE(port_named("dual", "x", direction::Out), nullptr);
  EXPECT_FALSE(has_vertex(*g, "port_i_x", vertex_kind::Port));
  EXPECT_TRUE(has_vertex(*g, "port_o_x", vertex_kind::Port));
}

TEST_F(Algorithm_window_test, DefinitionRenames) {
  load(true);
  auto [w, g] = open("blur");
  // To its own name: nothing.
  Algorithm_ctk::algo_definition_modify_text(w, "blur");
  // The window in front is still the same object, which shows that it was not closed and reopened.
  EXPECT_EQ(mw.algo_windows.front().first, w);
  // Without a name: refused (blanks only, which leave nothing unread to
  // warn about first).
  std::string shown;
  // The answer is arranged before the command that raises the box; the text of the box is in shown
  // when the command returns.
  answer_error(&shown);
  Algorithm_ctk::algo_definition_modify_text(w, "  ");
  EXPECT_EQ(shown, "New name incorrect : ignoring.");
  EXPECT_NO_THROW(Application::get_algo_definition("", "blur"));
  // Another name: the window reopens on it with the same path.
  const auto path = w->path;
  // The rename replaces the window, so the path was copied first and the new window is read from
  // mw.algo_windows instead of w. The path keeps the old name although the definition now has the
  // new one.
  Algorithm_ctk::algo_definition_modify_text(w, "soften");
  ASSERT_EQ(mw.algo_windows.size(), 1U);
  EXPECT_EQ(mw.algo_windows.front().first->definition, "soften");
  EXPECT_EQ(mw.algo_windows.front().first->path, path);
  EXPECT_NO_THROW(Application::get_algo_definition("", "soften"));
}

TEST_F(Algorithm_window_test, ConditionsAddRefuseAndDelete) {
  load(true);
  operation("cond", {int_port("x", direction::In), int_port("y", direction::In, 1)});
  auto [w, g] = open("cond");
  // Both values belong to the one variable x, which is allowed. They are kept in the order typed,
  // and the buttons follow the same order.
  Algorithm_ctk::algo_condition_add_text(w, *g, "x=0 x=1");
  EXPECT_EQ(w->condition_port, "x");
  EXPECT_EQ(w->condition_values, (std::vector<std::int64_t>{0, 1}));
  std::vector<std::string> labels;
  for (const auto& [v, b] : w->condition_buttons) labels.push_back(Tcltk::call(b, "cget", "-text"));
  EXPECT_EQ(labels, (std::vector<std::string>{"x = 0", "x = 1"}));
  EXPECT_EQ(state_of(edit_menu(*w), I18n::transl("Delete Condition")), "normal");
  // A second variable is refused.
  std::string shown;
  answer_error(&shown);
  // The definition is already conditioned by x, so a value of y is refused even though y is a port
  // of it too.
  Algorithm_ctk::algo_condition_add_text(w, *g, "y=2");
  EXPECT_EQ(shown, "Error in expression \"y=2\".\nYou can have only one conditionning variable, x.");
  // Deleting the values one by one; the last makes it unconditioned.
  Algorithm_ctk::algo_condition_delete(w, *g);
  EXPECT_EQ(w->condition_buttons.size(), 1U);
  Algorithm_ctk::algo_condition_delete(w, *g);
  EXPECT_TRUE(w->condition_buttons.empty());
  EXPECT_EQ(w->condition_port, "");
  // Asks Tk itself for the children of the bar: an empty answer means the button widgets were
  // destroyed, not merely dropped from the list of the window.
  EXPECT_EQ(Tcltk::call("winfo", "children", w->condition_bar), "");
  EXPECT_FALSE(Algorithm::conditioned("", "cond"));
  EXPECT_EQ(state_of(edit_menu(*w), I18n::transl("Delete Condition")), "disabled");
  // The window shows the unconditioned definition and adds to it.
  Algorithm_ctk::algo_reference_add_text(w, *g, "", "step", "after", 0);
  Algorithm_ctk::algo_display(w, *g);
  EXPECT_TRUE(has_vertex(*g, "after", vertex_kind::Reference));
  // The content outside any condition is filed under an empty port name with the value 1, not 0.
  // Code that looks up unconditioned references has to use this same pair.
  EXPECT_EQ(Algorithm::get_rfc_content_from_id("", "cond", "after").condition, (Algorithm::condition_content{"", 1}));
}

// The exports of the Edit menu onto a name that cannot be written say why
// in the main window's Error box, as the Gantt chart's do.
TEST_F(Algorithm_window_test, AnExportThatCannotBeWrittenSaysWhyInTheErrorBox) {
  load(true);
  auto [w, g] = open("smooth");
  const std::string edit = edit_menu(*w);
  // The check passes untranslated entry names to the callback, which translates them and lets Tk
  // find the entry by its label. The captured menu path outlives the call, so holding it by
  // reference is enough.
  Gui_test::check_exports_refused(w->toplevel, top, Gui_test::graph_export_rows(), [&edit](const std::string& entry) {
    Tcltk::call(edit, "invoke", I18n::transl(entry));
  });
  // The message is kept in the main window's messages too.
  EXPECT_NE(messages().find("pipe.ps: not a regular file!"), std::string::npos);
}

TEST_F(Algorithm_window_test, PasteNames) {
  load(true);
  auto [w, g] = open("smooth");
  Algorithm_ctk::algo_reference_add_text(w, *g, "", "step", "op op_1 op_3", 0);
  // A numbered name first loses its number, then the lowest free one is taken. For op_3 the base
  // is op; op and op_1 are in use, so the result is op_2. The name "free" is unused and stays as
  // it is, while b is taken and becomes b_1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"op_3", "op_2"}, {"op", "op_2"}, {"free", "free"}, {"b", "b_1"}};
  // Asking for a name does not reserve it, which is why op_3 and op can both be given op_2.
  for (const auto& [name, expected] : cases) EXPECT_EQ(Algorithm_ctk::new_paste_name(*g, name), expected) << name;
  // A copied box pasted under the new name.
  Algorithm_ctk::copy(w, {{"op_3", vertex_kind::Reference}});
  // The first name says which copied box to paste, the second what the new reference is called.
  // The paste takes over the definition of the copied box, here step.
  Algorithm_ctk::vertex_paste(w, *g, {"op_3", vertex_kind::Reference}, "op_2");
  EXPECT_EQ(Algorithm::get_rfc_content_from_id("", "smooth", "op_2").definition, "step");
  EXPECT_TRUE(has_vertex(*g, "op_2", vertex_kind::Reference));
  // No box called "nothing" was copied, so the paste has no source and throws.
  EXPECT_THROW(Algorithm_ctk::vertex_paste(w, *g, {"nothing", vertex_kind::Reference}, "x"), Not_found);
}

// The states of the Edit menu's and the canvas popup's entries.
void check_states(const Algorithm_ctk::algo_window& w, const Graph_ctk::canvas_graph& g, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& states) {
  // The labels come untranslated and are looked up in both menus, so the Edit menu and the canvas
  // popup have to agree. An entry missing from one of them fails as "absent".
  for (const auto& [label, state] : states) {
    EXPECT_EQ(state_of(edit_menu(w), I18n::transl(label)), state) << name << ": " << label;
    EXPECT_EQ(state_of(g.canvas_menu, I18n::transl(label)), state) << name << ": " << label;
  }
}

TEST_F(Algorithm_window_test, EnablingRulesOfTheEditMenu) {
  load(true);
  Algorithm::internal_create("", "inner", {}, {}, Types::No_coord{}, "");
  struct rule_case {
    std::string definition;
    std::vector<std::pair<std::string, std::string>> states;
  };
  // The definitions differ in what they may hold. smooth takes conditions, ports and references;
  // vision, the main definition, takes no ports but has parameter values; inner is internal, so
  // its name and contents are fixed; camera takes ports but no references.
  const std::vector<rule_case> cases = {
      {"smooth",
       {{"Create Condition", "normal"}, {"Delete Condition", "normal"}, {"Create Port", "normal"},
        {"Create Reference", "normal"}, {"Change name", "normal"}, {"Parameters Names", "normal"},
        {"Edition of the associated source code", "normal"}}},
      {"vision",
       {{"Create Condition", "disabled"}, {"Delete Condition", "disabled"}, {"Create Port", "disabled"},
        {"Parameters Values", "normal"}, {"Set As Main Definition", "normal"},
        {"Edition of the associated source code", "disabled"}}},
      {"inner",
       {{"Create Condition", "disabled"}, {"Create Port", "disabled"}, {"Create Reference", "disabled"},
        {"Change name", "disabled"}, {"Ports Order", "disabled"}, {"Description", "disabled"},
        {"Create Dependence", "normal"}, {"Find Port", "normal"}, {"Set As Main Definition", "normal"},
        {"Durations", "normal"}, {"Edition of the associated source code", "disabled"}}},
      {"camera", {{"Create Condition", "disabled"}, {"Create Reference", "disabled"}, {"Create Port", "normal"}}},
  };
  for (const auto& k : cases) {
    auto [w, g] = open(k.definition);
    check_states(*w, *g, k.definition, k.states);
  }
  // A library definition: read only.
  Algorithm::definition_create("lib", "libop", Types::Operation{}, {}, {int_port("i", direction::In)}, {}, {},
                               Types::No_coord{}, "", {});
  Algorithm_ctk::algo_open(mw, std::nullopt, "lib", "libop", {});
  // These names refer to the front element of the window list itself, not to a copy, so they are
  // used before the next open() can change the list.
  const auto& [wl, gl] = mw.algo_windows.front();
  ASSERT_EQ(wl->library, "lib");
  check_states(*wl, *gl, "libop",
               {{"Create Condition", "disabled"}, {"Create Port", "disabled"}, {"Create Reference", "disabled"},
                {"Change name", "disabled"}, {"Parameters Names", "disabled"}, {"Create Dependence", "normal"},
                {"Find Reference", "normal"}, {"Set As Main Definition", "normal"}, {"Durations", "normal"}});
  EXPECT_EQ(state_of(Graph_ctk::menu_of_vtype(*gl, vertex_kind::Reference), I18n::transl("Attach Reference to Operation Group")),
            "normal");
  // Rebuilt, each entry is there once.
  auto [w, g] = open("smooth");
  // The lists hold labels, states and separators in order, so an entry that was doubled, lost or
  // moved by the rebuild makes the comparison fail.
  const auto before = entries(edit_menu(*w));
  Algorithm_ctk::algo_menus_update(w, *g);
  EXPECT_EQ(entries(edit_menu(*w)), before);
  // The Edit menu posted, for review.
  const std::string menu = edit_menu(*w);
  Tcltk::call(menu, "post", 100, 100);
  // The picture can be taken once the menu is really on the screen. It is unposted afterwards so
  // that it does not stay up over later tests.
  Gui_test::wait_shown(menu);
  EXPECT_FALSE(Gui_test::screenshot(menu, "algorithm_window_edit_menu").empty());
  Tcltk::call(menu, "unpost");
}

// The Edit menu's user-code entry opens the definition's code editor once,
// registered under the definition's name; it goes with the window.
TEST_F(Algorithm_window_test, SourceCodeEntryOpensTheCodeEditorOfTheDefinition) {
  load(true);
  auto [w, g] = open("smooth");
  const std::string menu = edit_menu(*w);
  const auto key = Code_editor_ctk::editor_key("smooth");
  // Counts the windows registered under the key of the editor rather than asking whether there is
  // one, so a second editor for the same definition would be noticed.
  auto editors = [&] {
    return std::count_if(mw.windows.begin(), mw.windows.end(), [&](const auto& e) { return e.first == key; });
  };
  // The first turn opens the editor. The second finds it registered, and the count has to stay at
  // 1.
  for (int k = 0; k < 2; ++k) {
    Tcltk::call(menu, "invoke", I18n::transl("Edition of the associated source code"));
    EXPECT_EQ(editors(), 1) << k;
  }
  Algorithm_ctk::algo_close_all(mw);
  EXPECT_EQ(editors(), 0);
}

TEST_F(Algorithm_window_test, MenuRebuildsKeepTheCallbackCountFlat) {
  load(true);
  Og::create("g1");
  auto [w, g] = open("smooth");
  // One rebuild comes before the count is taken, so that the loop is measured against a menu
  // already rebuilt once. A single callback left behind per rebuild would then raise the count by
  // ten.
  Algorithm_ctk::algo_menus_update(w, *g);
  const std::size_t count = Tcltk::callback_count();
  for (int i = 0; i < 10; ++i) Algorithm_ctk::algo_menus_update(w, *g);
  // (Lower when timers of earlier tests ran meanwhile.)
  EXPECT_LE(Tcltk::callback_count(), count);
  // The six group cascades, "no xsc" first, then the groups sorted.
  const std::string ref_menu = Graph_ctk::menu_of_vtype(*g, vertex_kind::Reference);
  std::vector<std::string> cascades;
  for (const auto& e : entries(ref_menu))
    if (e.rfind("Attach", 0) == 0) cascades.push_back(e);
  EXPECT_EQ(cascades.size(), 6U);
  // A cascade entry names its submenu in the -menu option. The group list is read from the last
  // entry of the menu, which therefore has to be one of the cascades.
  const std::string sub = Tcltk::call(ref_menu, "entrycget", "last", "-menu");
  EXPECT_EQ(entries(sub), (std::vector<std::string>{"no xsc normal", "g1 normal", "io normal"}));
}

TEST_F(Algorithm_window_test, RefusedDescriptionAndMainDefinition) {
  load(true);
  auto [w, g] = open("blur");
  // A valid description is stored first, so that the refusal below has something to leave
  // untouched. The double quotes in the second text are what makes it a syntax error.
  Algorithm_ctk::algo_description_set(w, "smooths");
  std::string shown;
  answer_error(&shown);
  Algorithm_ctk::algo_description_set(w, "say \"hi\"");
  EXPECT_EQ(shown, I18n::transl("Syntax error; new description ignored"));
  EXPECT_EQ(Application::get_algo_definition("", "blur")->description, "smooths");
  // A definition with data ports cannot be the main one.
  answer_error(&shown);
  Algorithm_ctk::algo_main_set(w, *g);
  EXPECT_EQ(shown, I18n::transl("Only a definition without ports can be set as the main definition") + ".");
  EXPECT_EQ(Application::current().main_algorithm->name, "vision");
  // One without becomes it, and the titles say so.
  operation("top", {});
  // "top" was created without ports, so it meets the rule that blur failed, and it replaces vision
  // as the main definition.
  auto [wt, gt] = open("top");
  Algorithm_ctk::algo_main_set(wt, *gt);
  EXPECT_EQ(Application::current().main_algorithm->name, "top");
  EXPECT_NE(Tcltk::call("wm", "title", wt->toplevel).find("(main)"), std::string::npos);
}

TEST_F(Algorithm_window_test, MainParametersWithAnEmptyValueChangeNothing) {
  load(true);
  auto [w, g] = open("vision");
  Algorithm::algo_arguments_names_set("", "vision", {"n", "m"});
  // Values are matched to names by position: n is 1 and m is 2.
  Algorithm::algo_main_arguments_values_set({Symbolic::Float{1}, Symbolic::Float{2}});
  std::string shown;
  answer_error(&shown);
  // The missing value of n refuses the text as a whole, including the well-formed "m = 2". Names
  // and values both stay as they were set above.
  Algorithm_ctk::parameters_set(w, "n = ; m = 2");
  EXPECT_EQ(shown, "Syntax error: ignoring modifications");
  EXPECT_EQ(Application::get_algo_definition("", "vision")->arguments_names, (std::vector<std::string>{"n", "m"}));
  EXPECT_EQ(Algorithm_ctk::parameters_text(*w), "n=1\nm=2\n");
  // Blanks are enough to separate the pairs; the semicolon used above is optional.
  Algorithm_ctk::parameters_set(w, "n = 3 m = 4");
  EXPECT_EQ(Algorithm_ctk::parameters_text(*w), "n=3\nm=4\n");
}

// The typed fields of the classic window keep what they read and name in
// their warning, in an error box, the text they leave out; a text they
// refuse stays refused.
TEST_F(Algorithm_window_test, TypedFieldsNameTheTextTheyLeaveOut) {
  load(true);
  operation("empty", {});
  operation("cond", {int_port("x", direction::In)});
  Algorithm::algo_arguments_names_set("", "vision", {"n"});
  Algorithm::algo_main_arguments_values_set({Symbolic::Float{1}});
  for (const char* d : {"blur", "vision", "empty", "smooth", "cond"}) open(d);
  // The window opened on the definition first named so (a renamed one
  // keeps its path).
  const auto window = [this](const std::string& definition) {
    // The search goes by path because a rename changes the definition but not the path. It is
    // repeated for every use, since a rename also replaces the window and a kept one would be out
    // of date.
    for (const auto& p : mw.algo_windows)
      if (p.first->path == std::vector<std::string>{"", definition}) return p;
    // Records the failure without stopping, and the front window is returned so that the calling
    // field still has something to work on.
    ADD_FAILURE() << "no window " << definition;
    return mw.algo_windows.front();
  };
  // Each field takes the text and gives what it stored, then puts the
  // application back as it was.
  using Typed_fields::field;
  // For "soft more" the window comes back on soft, that name is noted, and the rename to blur
  // restores the start for the next case.
  const field rename = [&](const std::string& text) {
    Algorithm_ctk::algo_definition_modify_text(window("blur").first, text);
    const std::string name = window("blur").first->definition;
    Algorithm_ctk::algo_definition_modify_text(window("blur").first, "blur");
    return name;
  };
  const field parameters = [&](const std::string& text) {
    Algorithm_ctk::parameters_set(window("vision").first, text);
    const std::string stored = Algorithm_ctk::parameters_text(*window("vision").first);
    // Names and values are both set back, since a text such as "n = 2; m = 4" leaves two
    // parameters where the next case expects the single n = 1.
    Algorithm::algo_arguments_names_set("", "vision", {"n"});
    Algorithm::algo_main_arguments_values_set({Symbolic::Float{1}});
    return stored;
  };
  const field port = [&](const std::string& text) {
    const auto [w, g] = window("empty");
    Algorithm_ctk::algo_port_add_text(w, *g, text);
    std::string stored;
    // Walks over a copy of the port list, because deleting a port in the loop changes the list of
    // the definition.
    for (const auto& p : std::vector(Application::get_algo_definition("", "empty")->ports))
      if (!Port::is_precedence_port(p)) {
        stored += p->name + "[" + Symbolic::string_of_expression(p->dim) + "]";
        Algorithm_ctk::algo_port_delete(w, Algorithm_ctk::vport_of_port(p->name, p->dir));
      }
    return stored;
  };
  const field reference = [&](const std::string& text) {
    const auto [w, g] = window("smooth");
    Algorithm_ctk::algo_reference_add_text(w, *g, "", "scaled", text, 0);
    // The reference is looked up as z2, so the texts given to this field must use that name. It is
    // read before it is deleted.
    const auto r = Algorithm::get_rfc_content_from_id("", "smooth", "z2");
    Algorithm_ctk::algo_reference_delete(w, *g, "z2");
    return r.name + Basic::string_of_argsvalues(r.arguments_values);
  };
  const field condition = [&](const std::string& text) {
    const auto [w, g] = window("cond");
    Algorithm_ctk::algo_condition_add_text(w, *g, text);
    std::string stored;
    // The values are noted first and then deleted one after another until none is left, so the
    // next case starts unconditioned.
    for (const std::int64_t v : w->condition_values) stored += std::to_string(v) + " ";
    while (!w->condition_values.empty()) Algorithm_ctk::algo_condition_delete(w, *g);
    return stored;
  };
  using Typed_fields::ignored;
  // Each case gives the field, the text, what is stored and the warning. "b,5" stores b and names
  // "5" as left out. The largest condition value taken is 4611686018427387903, or 2^62 - 1; one
  // more is left out, although it would fit in 64 bits.
  const std::vector<Typed_fields::typed_case> cases = {
      {"rename", "b,5", "b", ignored + "\"5\""},
      {"rename", "soft more", "soft", ignored + "\"more\""},
      {"rename", "soft <k> [1..3] more;", "soft", ignored + "\"<k>\", \"[1..3]\", \"more\""},
      {"rename", "-soft", "soft", ignored + "\"-\""},
      {"rename", "soft;", "soft", ""},
      {"rename", "blur", "blur", ""},
      {"parameters", "n = 3 m", "n=3\n", ignored + "\"m\""},
      {"parameters", "n = a.b", "n=a\n", ignored + "\"b\""},
      {"parameters", "n = a + b", "n=a\n", ignored + "\"+ b\""},
      {"parameters", "n = 2 = 3", "n=2\n", ignored + "\"3\""},
      {"parameters", "n = 2; m = 4", "n=2\nm=4\n", ""},
      // A value that is no expression refuses the whole text.
      {"parameters", "n = 3,5", "n=1\n", "Syntax error: ignoring modifications"},
      {"port", "! int[N.x] o", "o[N]", ignored + "\"x\""},
      {"port", "! int[N#2] o", "o[N]", ignored + "\"#2\""},
      {"port", "! int[N] o", "o[N]", ""},
      {"reference", "z2 <k.x>", "z2<k>", ignored + "\"x\""},
      {"reference", "z2 <3>", "z2<3>", ""},
      // A value beyond the integers is left out as unread text is.
      {"condition", "x=1 x=99999999999999999999", "1 ", ignored + "\"x=99999999999999999999\""},
      {"condition", "x = 4611686018427387904", "", ignored + "\"x=4611686018427387904\""},
      {"condition", "x=2 more x=4611686018427387903", "2 4611686018427387903 ", ignored + "\"more\""},
  };
  // The names here must match those in the cases, as they link a case to the field that runs it.
  Typed_fields::check({{"rename", rename},
                       {"parameters", parameters},
                       {"port", port},
                       {"reference", reference},
                       {"condition", condition}},
                      cases, [this](std::string* error) { answer_error(error); });
}

TEST_F(Algorithm_window_test, PortsOrderMovesABlockAndTheWindowManagerCloseActsAsOk) {
  load(true);
  operation("three", {int_port("a", direction::In, 0), int_port("b", direction::In, 1), int_port("c", direction::In, 2),
                      int_port("o", direction::Out, 0)});
  // The reference t gives smooth a box of "three", so there is a second window to redraw. It is
  // added before smooth is opened, under the condition mode = 0, and its box is looked up there at
  // the end.
  Algorithm::reference_add("", "smooth", {"t", "", "three", {}, Types::Port_condition{"mode", 0},
                                          Types::Coord2d{400, 200}, std::nullopt, "", 0, false});
  auto [w, g] = open("three");
  auto [ws, gs] = open("smooth");
  // This top is the dialog and hides the main window of the same name from the fixture for the
  // rest of the test.
  const std::string top = Algorithm_ctk::algo_ports_order_edit(w, *g);
  Gui_test::wait_shown(top);
  const auto lists = Gui_test::find_widget(top, "Listbox");
  ASSERT_TRUE(lists.has_value());
  // The second and third inputs moved up together, still selected.
  Tcltk::call(*lists, "selection", "set", 1, 2);
  // From "a b c" with entries 1 and 2 selected, b and c each go up one place and a drops below
  // them, giving "b c a" with entries 0 and 1 selected.
  Algorithm_ctk::up_down_action_sb(*w, *lists, direction::In, true);
  EXPECT_EQ(Tcltk::call(*lists, "get", 0, "end"), "b c a");
  EXPECT_EQ(Tcltk::call(*lists, "curselection"), "0 1");
  // Moving up again: the block is at the top, nothing moves.
  Algorithm_ctk::up_down_action_sb(*w, *lists, direction::In, true);
  EXPECT_EQ(Tcltk::call(*lists, "get", 0, "end"), "b c a");
  // The move has already changed the order fields of the ports while the dialog is open. Their
  // relation is compared, not their exact numbers.
  EXPECT_GT(port_named("three", "a", direction::In)->order, port_named("three", "c", direction::In)->order);
  EXPECT_GT(port_named("three", "c", direction::In)->order, port_named("three", "b", direction::In)->order);
  EXPECT_FALSE(Gui_test::screenshot(top, "algorithm_ports_order").empty());
  // The window manager's close sorts the list and redraws the windows.
  Gui_test::wait_shown(top);
  Gui_test::wm_close(top);
  // The close is handled by the event loop, so events are run until the dialog has gone. Nothing
  // below would hold before that.
  ASSERT_TRUE(Gui_test::pump_until([&] { return !Tcltk::exists(top); }));
  std::vector<std::string> names;
  for (const auto& p : Application::get_algo_definition("", "three")->ports)
    if (!Port::is_precedence_port(p)) names.push_back(p->name);
  // This reads the sequence of the list itself, not the order fields: the inputs in their new
  // order, then the output.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "a", "o"}));
  // The box in the other window shows the new row order (b above a).
  const auto row_y = [&](const std::string& port) {
    const auto tag = Graph_ctk::tag_of_port(*gs, {"t", vertex_kind::Reference}, port, Graph_ctk::port_direction::In);
    // A canvas bbox is left, top, right, bottom, so element 1 is the top edge. It grows downwards,
    // so the smaller value is the higher row.
    return Tcltk::call_obj(gs->canvas, "bbox", tag + "Cnx").elements().at(1).to_int();
  };
  EXPECT_LT(row_y("b"), row_y("a"));
}

}  // namespace
