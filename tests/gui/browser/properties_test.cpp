// The properties panel of the definition-editor window and its three
// editors, and the code-phase and port-order dialogs, on the small model of
// the definition-window fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"
#include "common/reference.hpp"
#include "common/undo_manager.hpp"
#include "files/nlex.hpp"
#include "files/nparse_cvn.hpp"
#include "files/write_v7.hpp"
#include "gui/browser/code_phase_win.hpp"
#include "gui/browser/cvs_callbacks.hpp"
#include "gui/browser/def_properties.hpp"
#include "gui/browser/port_order_win.hpp"
#include "gui/browser/property_editing.hpp"
#include "gui/browser/ref_properties.hpp"
#include "gui/common/err_printer.hpp"
#include "gui/common/cor_entry.hpp"
#include "definition_window_fixture.hpp"

namespace {

using Basictypes::vertex;
using Definition_window_fixture::Window_test;
using Nport::nport;
using Nport::nport_dir;
using Types::code_generation_phase;

// Looks through the three directions in turn, since a port is stored under its direction and the
// name alone does not tell which. The port rename case uses it twice: the new name must be found
// and the old one must be gone.
bool has_port(const Definition::definition& d, const std::string& name) {
  for (const nport_dir dir : {nport_dir::In, nport_dir::Out, nport_dir::InOut})
    for (const nport& p : Definition::get_ports_by_dir(dir, d))
      if (Nport::get_name(p) == name) return true;
  return false;
}

// Gives each test an undo manager of its own on top of the window fixture, so that counts of
// recorded steps start from a known state. The helpers turn model objects into selection keys, and
// find the panel's widgets by their place in the grid rather than by name: row 0 is the heading,
// the editor's rows start at 1, with the label in column 0 and the field in column 1.
class Properties_test : public Window_test {
 public:
  // The three directions are all given to the lookup, so a test names a port without saying which
  // side it is on.
  static nport port(const Definition::definition& d, const std::string& name) {
    return Defmodel_fixture::tree::find(d, name, {nport_dir::In, nport_dir::Out, nport_dir::InOut});
  }
  static std::string ref_key(const vertex& v) { return Cvs_info::ref_id_str(v); }
  // The empty reference makes this the key of the definition's own port; the port of a reference
  // takes the reference there instead, as the dependence key in ContentFollowsTheSelection does
  // with r_split.
  static std::string port_key(const Definition::definition& d, const std::string& name) {
    return Cvs_info::port_id_str(std::nullopt, port(d, name));
  }

 protected:
  // The current manager is global, so it is saved before being replaced. The model is registered
  // with the new one before a test opens a window, so that the first edit can already be recorded
  // and undone.
  void SetUp() override {
    Window_test::SetUp();
    saved_manager = UndoManager::get();
    UndoManager::get() = UndoManager::create();
    UndoManager::register_obj(m.app, UndoManager::get());
  }
  // The base fixture destroys the windows first, while the manager they recorded into is still the
  // current one; the saved manager comes back after that.
  void TearDown() override {
    Window_test::TearDown();
    UndoManager::get() = saved_manager;
  }


  // The content shown by the window's panel.
  static std::string content(const Cvs_info::cvs_info& info) {
    // The panel is found by its path: the first child of the "left" frame whose path contains
    // ".properties".
    const std::string left = Tcltk::child(info.toplevel, "left");
    for (const std::string& c : Tcltk::children(left))
      if (c.find(".properties") != std::string::npos) {
        // The panel holds its content with the place geometry manager. Exactly one placed child
        // counts as content: with none, or with an old and a new one together, the result is the
        // empty string.
        const std::vector<std::string> shown = Tcltk::call_list("place", "slaves", c);
        return shown.size() == 1 ? shown.front() : "";
      }
    return "";
  }
  // The text of the content's heading (or of the content when a label).
  static std::string heading(const Cvs_info::cvs_info& info) {
    const std::string c = content(info);
    // A panel with nothing to edit is a bare label and has no grid, so the label's own text is the
    // heading. An editor has its heading in the grid cell at row 0, column 0.
    if (Tcltk::widget_class(c) == "Label") return Tcltk::call(c, "cget", "-text");
    return Tcltk::call(Tcltk::call_list("grid", "slaves", c, "-row", 0, "-column", 0).front(), "cget", "-text");
  }
  // An empty cell gives the empty string instead of failing; row_labels relies on this to find the
  // end of the rows.
  static std::string cell(const Cvs_info::cvs_info& info, int row, int column) {
    const std::vector<std::string> s = Tcltk::call_list("grid", "slaves", content(info), "-row", row, "-column", column);
    return s.empty() ? "" : s.front();
  }
  static std::vector<std::string> row_labels(const Cvs_info::cvs_info& info) {
    std::vector<std::string> out;
    // Starts at 1 to pass over the heading and stops at the first row without a label, so the size
    // of the result is also the number of the last row. For a port it reads rows 1 and 2, finds
    // row 3 empty and returns "Name", "Size".
    for (int row = 1;; ++row) {
      const std::string l = cell(info, row, 0);
      if (l.empty()) return out;
      out.push_back(Tcltk::call(l, "cget", "-text"));
    }
  }

  // Replaces the whole selection, then announces it once, so the panel is rebuilt for the final
  // set and not for each key on the way. No keys means nothing selected, which brings up the
  // definition editor. Widgets fetched from the panel before this call may be gone after it.
  void select(Cvs_info::cvs_info& info, const std::vector<std::string>& keys) {
    Cvs_info::unselect_all_internal(info);
    for (const std::string& k : keys) Cvs_info::add_to_selection(info, k);
    Cor_event::selectionchange_done();
    Tcltk::update();
  }

  // Types the text into the field of the row as a user does: focus in,
  // text replaced, focus out to the canvas.
  static void type(Cvs_info::cvs_info& info, int row, const std::string& text) {
    const std::string e = cell(info, row, 1);
    // The focus is forced because the window manager may not have given this application the input
    // focus. The update that follows lets the field see the focus arrive before its text is
    // replaced.
    Tcltk::call("focus", "-force", e);
    Tcltk::update();
    Tcltk::call(e, "delete", 0, "end");
    Tcltk::call(e, "insert", 0, text);
    // Leaving the field is what commits the text: without this move the edit would stay in the
    // entry and the model would not change. The update delivers the focus-out event, so the caller
    // can check the result on return.
    Tcltk::call("focus", "-force", info.canvas);
    Tcltk::update();
  }
  static std::string errors(const Cvs_info::cvs_info& info) {
    // The cast is to a reference, so a window with another kind of printer fails with
    // std::bad_cast instead of giving an empty text.
    return dynamic_cast<const Err_printer::text_err_printer&>(*info.err_printer).text();
  }
  // The kind of the step that undo would take next, or nothing when there is none. Asking can_undo
  // first keeps the text from being requested of an empty history.
  static std::optional<Change::change> last_step() {
    if (!UndoManager::can_undo(UndoManager::get())) return std::nullopt;
    return UndoManager::get_undo_text(UndoManager::get());
  }

  UndoManager::undo_manager saved_manager;
};

TEST_F(Properties_test, ContentFollowsTheSelection) {
  auto info = open();
  // The key of the dependence x -> r_split.i: its source is the definition's own port, its
  // destination the port i seen through the reference r_split.
  const std::string dep = Cvs_info::edge_id_str(port_key(m.top_def, "x"),
                                                Cvs_info::port_id_str(m.r_split, port(m.split, "i")));
  struct row {
    std::vector<std::string> keys;
    std::string heading;
  };
  // The cases cover no key, one key of each kind and two keys, of different kinds and of the same
  // kind. A dependence has no editor of its own, so alone it gives the same heading as two
  // objects.
  const std::vector<row> rows{
      {{}, "Definition Properties:"},
      {{port_key(m.top_def, "x")}, "Port Properties:"},
      {{ref_key(m.r_split)}, "Reference Properties:"},
      {{dep}, "Mutiple selection"},
      {{port_key(m.top_def, "x"), ref_key(m.r_split)}, "Mutiple selection"},
      {{ref_key(m.r_split), ref_key(m.r_nop)}, "Mutiple selection"},
  };
  for (const row& r : rows) {
    select(*info, r.keys);
    EXPECT_EQ(heading(*info), r.heading) << r.heading;
  }
  // A window that shows nothing: whatever is selected.
  Browser::set_to_scratch(*info->browser);
  // The reference still exists in the model, and its key is valid; the heading depends on what the
  // window browses before it depends on the selection.
  select(*info, {ref_key(m.r_split)});
  EXPECT_EQ(heading(*info), "Empty selection");
}

TEST_F(Properties_test, RowsOfEachEditor) {
  auto info = open();
  // Nothing has been selected since the window opened, so the definition editor is the content at
  // the start.
  EXPECT_EQ(row_labels(*info), (std::vector<std::string>{"Name", "Description", "Parameters", "Values"}));
  // The 8 is the argument the fixture gives to the entry point for the parameter N of top: Values
  // shows the entry point's arguments, not something held by the definition.
  EXPECT_EQ(Tcltk::call(cell(*info, 4, 1), "get"), "8");
  EXPECT_EQ(Tcltk::call(cell(*info, 1, 1), "cget", "-width"), "10");
  Gui_test::screenshot(info->toplevel, "properties_definition");
  select(*info, {ref_key(m.r_inner)});
  // Not atomic, and in Path mode: Abstract, then Group.
  EXPECT_EQ(row_labels(*info), (std::vector<std::string>{"Name", "Parameters", "Repeat", "Period", "Abstract", "Group"}));
  // Group is a menu button, so its value is read from its text option and not with "get" as for an
  // entry.
  EXPECT_EQ(Tcltk::call(cell(*info, 6, 1), "cget", "-text"), "None");
  Gui_test::screenshot(info->toplevel, "properties_reference");
  // nop has no body, so it is atomic and the Abstract row is left out. Group moves up from row 6
  // to row 5, which is why row numbers hold for one kind of reference only.
  select(*info, {ref_key(m.r_nop)});
  EXPECT_EQ(row_labels(*info), (std::vector<std::string>{"Name", "Parameters", "Repeat", "Period", "Group"}));
  select(*info, {port_key(m.top_def, "x")});
  EXPECT_EQ(row_labels(*info), (std::vector<std::string>{"Name", "Size"}));
  EXPECT_EQ(Tcltk::call(cell(*info, 2, 1), "get"), "1");
  Gui_test::screenshot(info->toplevel, "properties_port");
  // A definition opened directly: no Values row, and a reference shows no
  // Group row.
  Browser::browse_def(*info->browser, m.inner);
  // browse_def changes the browser's state; the window has to be told before its panel is read.
  // The selection is then cleared, as the key still selected is that of a port of top.
  Cor_event::viewchange_done(info->canvas);
  select(*info, {});
  EXPECT_EQ(row_labels(*info), (std::vector<std::string>{"Name", "Description", "Parameters"}));
  select(*info, {ref_key(m.s)});
  EXPECT_EQ(row_labels(*info), (std::vector<std::string>{"Name", "Parameters", "Repeat", "Period"}));
}

// Every row of each editor shows whole inside the panel, at the window's
// first size and at its smallest: the panel's row of the window keeps room
// for its content, the definition list (which scrolls) gives up its own.
TEST_F(Properties_test, EveryRowOfEachEditorShows) {
  // The layout settles over several turns of the event loop, so the check below is polled instead
  // of being made once after a resize.
  auto info = open();
  // The lowest edge of the content's rows, and the panel's, on the screen.
  const auto fits = [&] {
    const std::string c = content(*info);
    // No content, or two contents at once, counts as not fitting, so a panel still being rebuilt
    // cannot pass.
    if (c.empty()) return false;
    const std::string frame = Tcltk::call("winfo", "parent", c);
    // Bottom edges are compared in screen coordinates, because the rows and the panel have
    // different parents. For instance a field at 400 with a height of 22 ends at 422, which fits a
    // panel that starts at 300 and is 130 high, as that ends at 430.
    std::int64_t lowest = 0;
    for (const std::string& w : Tcltk::call_list("grid", "slaves", c))
      lowest = std::max(lowest, Tcltk::call_int("winfo", "rooty", w) + Tcltk::call_int("winfo", "height", w));
    return lowest <= Tcltk::call_int("winfo", "rooty", frame) + Tcltk::call_int("winfo", "height", frame);
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows{
      {"definition", {}}, {"reference", {ref_key(m.r_inner)}}, {"port", {port_key(m.top_def, "x")}}};
  // r_inner is the reference measured because it has the longest editor, with both the Abstract
  // and the Group rows.
  for (const auto& [what, keys] : rows) {
    select(*info, keys);
    EXPECT_TRUE(Gui_test::pump_until(fits)) << what << " at the first size";
    Tcltk::call("wm", "geometry", info->toplevel, "512x537");
    EXPECT_TRUE(Gui_test::pump_until(fits)) << what << " at the smallest size";
    // An empty geometry drops the size forced above, and the window goes back to the size its
    // widgets ask for before the next editor is measured.
    Tcltk::call("wm", "geometry", info->toplevel, "");
  }
}

// One edit through a field: what is selected, the row, the text typed, the
// undo step expected (none: nothing recorded) and the model read back.
struct edit_case {
  // Names the case in the failure messages, as all the cases run in one loop.
  std::string what;
  // A function and not a list, so that the keys are worked out when the case runs, on the model as
  // the earlier cases left it.
  std::function<std::vector<std::string>(Properties_test&, Definition_window_fixture::window_model&)> keys;
  int row;
  std::string text;
  std::optional<Change::change> step;
  // Checks the model itself after the edit, apart from the undo history. Cases that expect no step
  // accept whatever is there, since the step count already shows that nothing was recorded.
  std::function<bool(Definition_window_fixture::window_model&)> model;
};

// The cases share one window and one model, so their order matters. Those on port x come before
// the one that renames it to xx, because port_x looks the port up by name. The main value 9 is
// typed while N is still a parameter, before the case that clears the parameters.
TEST_F(Properties_test, EditsThroughTheFields) {
  using C = Change::change;
  const auto none = [](Properties_test&, Definition_window_fixture::window_model&) {
    return std::vector<std::string>{};
  };
  const auto port_x = [](Properties_test& t, Definition_window_fixture::window_model& mm) {
    return std::vector<std::string>{t.port_key(mm.top_def, "x")};
  };
  const auto ref_nop = [](Properties_test& t, Definition_window_fixture::window_model& mm) {
    return std::vector<std::string>{t.ref_key(mm.r_nop)};
  };
  using M = Definition_window_fixture::window_model;
  // Texts that differ from the stored value by blanks alone, such as "  1 " for a size of 1, must
  // record nothing. A period is recorded under the same kind of step as a repetition factor, which
  // is why the last three cases share one.
  const std::vector<edit_case> cases{
      {"port size, blanks", port_x, 2, "  1 ", std::nullopt, [](M&) { return true; }},
      {"port size unchecked", port_x, 2, "N * 2", C::edit_port_size,
       [](M& mm) {
         // Tests only that the size is no longer the 1 it started with, so the case does not
         // depend on how "N * 2" is printed.
         return Symbolic::string_of_expression(
                    Nport::get_size(Properties_test::port(mm.top_def, "x"))) != "1";
       }},
      {"port name unchanged", port_x, 1, "x", std::nullopt, [](M&) { return true; }},
      {"port name", port_x, 1, "xx", C::edit_port_name,
       [](M& mm) { return has_port(mm.top_def, "xx") && !has_port(mm.top_def, "x"); }},
      {"definition name", none, 1, "top2", C::edit_definition_name,
       [](M& mm) { return Definition::get_name(mm.top_def) == "top2"; }},
      {"definition description", none, 2, "a filter", C::edit_definition_description,
       [](M& mm) { return Definition::get_description(mm.top_def) == "a filter"; }},
      {"parameters, blanks", none, 3, " N ", std::nullopt, [](M&) { return true; }},
      {"main values", none, 4, "9", C::edit_main_definition_arguments,
       [](M& mm) { return Symbolic::string_of_expression_list(Reference::get_args(*Napp_v::get_entry_point(*mm.app))) == "9"; }},
      {"parameters cleared", none, 3, "", C::edit_definition_parameters,
       [](M& mm) { return Definition::get_params(mm.top_def).empty(); }},
      {"reference name", ref_nop, 1, "r_new", C::edit_reference_name,
       [](M& mm) { return Reference::get_name(mm.r_nop) == "r_new"; }},
      {"reference repeat", ref_nop, 3, "3", C::edit_reference_repetition_factor,
       [](M& mm) { return Symbolic::string_of_expression(Reference::get_rep_fact(mm.r_nop)) == "3"; }},
      {"reference period", ref_nop, 4, "5", C::edit_reference_repetition_factor,
       [](M& mm) { return Reference::get_period(mm.r_nop) == 5; }},
      {"reference period truncated", ref_nop, 4, "7.9", C::edit_reference_repetition_factor,
       [](M& mm) { return Reference::get_period(mm.r_nop) == 7; }},
  };
  auto info = open();
  for (const edit_case& c : cases) {
    select(*info, c.keys(*this, m));
    // Both counters are read after the selection and before the typing, so the differences below
    // are due to the edit alone.
    const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
    const int marks = modified;
    type(*info, c.row, c.text);
    // An edit must add exactly one step, since two would need two undos for one change. When none
    // is expected, the application must not be marked modified either.
    if (c.step) {
      EXPECT_EQ(last_step(), c.step) << c.what;
      EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps + 1) << c.what;
    } else {
      EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps) << c.what;
      EXPECT_EQ(modified, marks) << c.what;
    }
    EXPECT_TRUE(c.model(m)) << c.what;
  }
}

// The operators' durations of a definition are held by its name in the
// application model: renamed through its Name field, it keeps them, and
// undo and redo take them along. What an operator held under the new name
// (left by a definition no longer there) is not the renamed one's: it
// takes the old name.
TEST_F(Properties_test, ARenamedDefinitionKeepsItsDurations) {
  using entries = std::vector<Architecture::duration_entry>;
  // The two operators cover the two situations. cpu has 7 under the name being renamed and nothing
  // under top2. dsp has 4 under top2, the name about to be taken, and nothing under top.
  Architecture::operator_definition_create("", "cpu", {}, {{{"", "top"}, 7.0}, {{"", "split"}, 1.0}}, "",
                                           {code_generation_phase::Loop});
  Architecture::operator_definition_create("", "dsp", {}, {{{"", "top2"}, 4.0}}, "", {code_generation_phase::Loop});
  // Looks the operator up by name at each call, so what is compared is the state after the rename,
  // undo or redo and not a copy from before it.
  const auto durations = [](const std::string& opr) {
    return Architecture::operator_definition_name_content("", opr).durations;
  };
  auto info = open();
  select(*info, {});
  type(*info, 1, "top2");
  ASSERT_EQ(Definition::get_name(m.top_def), "top2");
  // On cpu the 7 follows the definition, in the same position in the list, and the entry of split
  // is untouched.
  EXPECT_EQ(durations("cpu"), (entries{{{"", "top2"}, 7.0}, {{"", "split"}, 1.0}}));
  // On dsp the 4 must not become the duration of the renamed definition, so it goes to the freed
  // name. The rename is thus an exchange of the two names, and undo can reverse it without loss.
  EXPECT_EQ(durations("dsp"), (entries{{{"", "top"}, 4.0}}));
  Cvs_callbacks::undo(*info);
  EXPECT_EQ(durations("cpu"), (entries{{{"", "top"}, 7.0}, {{"", "split"}, 1.0}}));
  EXPECT_EQ(durations("dsp"), (entries{{{"", "top2"}, 4.0}}));
  Cvs_callbacks::redo(*info);
  EXPECT_EQ(durations("cpu"), (entries{{{"", "top2"}, 7.0}, {{"", "split"}, 1.0}}));
  Application::close();
}

TEST_F(Properties_test, RefusedTextsLeaveTheModel) {
  auto info = open();
  struct refused {
    std::vector<std::string> keys;
    int row;
    std::string text;
    // An empty string is found at position 0 of whatever text, so the cases without a fixed
    // message rest on the later check that the panel is not blank.
    std::string error;  // a part of the error panel's text
  };
  // Each case is refused for its own reason: an empty name, quotes in a description, a name
  // another reference has, a negative period, an incomplete expression, and factors below one.
  // "2-3" shows that a constant expression is evaluated before it is judged: it gives -1 and gets
  // the same message as "-3".
  const std::vector<refused> cases{
      {{port_key(m.top_def, "x")}, 1, "", ""},
      {{}, 2, "say \"hi\"", ""},
      {{ref_key(m.r_nop)}, 1, "r_split", ""},
      {{ref_key(m.r_nop)}, 4, "-1", Ref_properties::negative_period_message},
      {{ref_key(m.r_nop)}, 3, "3 +", ""},
      // Less than one copy, whatever the fraction.
      {{ref_key(m.r_nop)}, 3, "0", Ref_properties::nonpositive_repetition_message},
      {{ref_key(m.r_nop)}, 3, "-3", Ref_properties::nonpositive_repetition_message},
      {{ref_key(m.r_nop)}, 3, "0.5", Ref_properties::nonpositive_repetition_message},
      {{ref_key(m.r_nop)}, 3, "2-3", Ref_properties::nonpositive_repetition_message},
  };
  for (const refused& c : cases) {
    select(*info, c.keys);
    const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
    // The field is kept from before the typing: a refused text must leave the same widget in
    // place, and the checks below would fail on it if the panel had been rebuilt.
    const std::string e = cell(*info, c.row, 1);
    type(*info, c.row, c.text);
    EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps) << c.text;
    EXPECT_NE(errors(*info).find(c.error), std::string::npos) << c.text;
    EXPECT_NE(errors(*info).find_first_not_of(" \n"), std::string::npos) << c.text;
    // The field keeps the text, selected on red, and the focus.
    EXPECT_EQ(Tcltk::call(e, "get"), c.text);
    EXPECT_EQ(Tcltk::call(e, "cget", "-selectbackground"), Cor_entry::error_selection_color) << c.text;
    EXPECT_EQ(Tcltk::call("focus"), e);
    Tcltk::call("focus", "-force", info->canvas);
    Tcltk::call(e, "delete", 0, "end");
    Tcltk::update();
  }
  // These are the values the fixture built: none of the refused texts has left a partial change
  // behind.
  EXPECT_EQ(Nport::get_name(port(m.top_def, "x")), "x");
  EXPECT_EQ(Reference::get_name(m.r_nop), "r_nop");
  EXPECT_EQ(Reference::get_period(m.r_nop), 0);
  EXPECT_EQ(Symbolic::string_of_expression(Reference::get_rep_fact(m.r_nop)), "1");
}

// A fractional period or repetition factor is stored truncated, as the
// flattening counts it, and the error panel names the fraction left out,
// as the editors' typed fields do, even when the value stays as it was; a
// whole number says nothing, and so does a factor naming a parameter,
// whose value depends on where the reference is reached: it is stored as
// it is. The definition saved with the factor reads back to it.
TEST_F(Properties_test, AFractionalPeriodOrRepeatNamesTheFractionLeftOut) {
  // The cases run one after the other on r_nop, so a stored value is also the starting point of
  // the next case.
  auto info = open();
  struct fraction_case {
    int row;
    std::string text;
    std::string stored;
    std::string panel;
  };
  // The names stand for the row numbers of the reference editor, and also select below which value
  // of the model is compared.
  const int period = 4, repeat = 3;
  const std::string ignored = "Syntax error; some elements may have been ignored: ";
  // The fraction named is that of the value, not of the characters typed: "7.95e1" is 79.5, so 79
  // is stored and ".5" reported, and "10/4" is 2.5, so 2 is stored. "3.0" has no fraction and
  // reports nothing. "N/2" cannot be reduced to a number here and is kept as an expression.
  const std::vector<fraction_case> cases{
      {period, "0.5", "0", ignored + "\".5\""},
      {period, "7.9", "7", ignored + "\".9\""},
      {period, "7.25", "7", ignored + "\".25\""},
      {period, " 12.125 ", "12", ignored + "\".125\""},
      {period, "7.95e1", "79", ignored + "\".5\""},
      {period, "3.0", "3", ""},
      {period, "5", "5", ""},
      {repeat, "2.5", "2", ignored + "\".5\""},
      {repeat, "2.5", "2", ignored + "\".5\""},  // unchanged, said again
      {repeat, "10/4", "2", ignored + "\".5\""},
      {repeat, " 7.25 ", "7", ignored + "\".25\""},
      {repeat, "1.75", "1", ignored + "\".75\""},
      {repeat, "3.0", "3", ""},
      {repeat, "N/2", "N/2", ""},
      {repeat, "4", "4", ""},
  };
  const Coord_mgr::coords_manager& coords = Graphic_tools::get_coords_manager(*m.ctx);
  for (const fraction_case& c : cases) {
    SCOPED_TRACE(c.text);
    select(*info, {ref_key(m.r_nop)});
    // The panel's text is compared whole below, so what the previous case wrote has to go first.
    // This is also what proves that the second "2.5" is reported anew.
    info->err_printer->clear_screen();
    type(*info, c.row, c.text);
    // Read after the typing, and used twice: against the expected text, then against what the
    // saved definition gives back.
    const Symbolic::expression factor = Reference::get_rep_fact(m.r_nop);
    EXPECT_EQ(c.row == period ? std::to_string(Reference::get_period(m.r_nop)) : Symbolic::string_of_expression(factor),
              c.stored);
    EXPECT_EQ(errors(*info), c.panel);
    if (c.row != repeat) continue;
    // The definition as the file holds it, read as the file reader reads
    // what follows its keyword "def".
    const std::string text = Write_v7::string_of_definition(coords, m.top_def);
    // rfind from position 0 is a test for the prefix. The four characters "def " are then cut off,
    // because parse_def_body expects the keyword to have been read already.
    ASSERT_EQ(text.rfind("def ", 0), 0u) << text;
    Nlex::token_stream file = Nlex::lex_string(text.substr(4));
    const std::optional<Nparse_cvn::parsed_definition> saved = Nparse_cvn::parse_def_body(file);
    ASSERT_TRUE(saved);
    // Both std::get calls throw if the definition does not read back as a composite algorithm, so
    // a wrong kind fails the test instead of being skipped.
    const auto& body = std::get<Nparse_cvn::Composite>(std::get<Nparse_cvn::Parsed_algorithm>(*saved).cls);
    // Stays empty if r_nop is in none of the blocks, and an empty optional is unequal to the
    // factor, so a reference lost on saving fails the comparison. A reference saved without a
    // factor counts as 1, the default, which matters for the case that stores 1.
    std::optional<Symbolic::expression> read_back;
    for (const Nparse_cvn::condition_block& b : body.blocks)
      for (const Nparse_cvn::parsed_reference& r : b.references)
        if (r.name == "r_nop") read_back = r.rep.value_or(Symbolic::Float{1});
    EXPECT_EQ(read_back, factor);
  }
}

TEST_F(Properties_test, UndoRestoresTheValuesShown) {
  auto info = open();
  select(*info, {ref_key(m.r_nop)});
  type(*info, 1, "renamed");
  EXPECT_EQ(last_step(), Change::change::edit_reference_name);
  Cvs_callbacks::undo(*info);
  Tcltk::update();
  // The model is restored (as new objects) and the panel shows it.
  std::vector<vertex> refs = Definition::get_references(std::nullopt, Napp_v::find_def("", "top", *m.app));
  // The references are searched again by name because m.r_nop still stands for the object from
  // before the undo; its key would not select the restored one.
  const auto nop = std::find_if(refs.begin(), refs.end(), [](const vertex& r) {
    return Reference::get_name(r) == "r_nop";
  });
  ASSERT_NE(nop, refs.end());
  select(*info, {ref_key(*nop)});
  EXPECT_EQ(Tcltk::call(cell(*info, 1, 1), "get"), "r_nop");
}

TEST_F(Properties_test, AddedParametersWarnNamingTheCallers) {
  auto info = open();
  // The Parameters row edits the definition being browsed, so the window has to show split itself
  // and not a reference to it.
  Browser::browse_def(*info->browser, m.split);
  Cor_event::viewchange_done(info->canvas);
  select(*info, {});
  type(*info, 3, "P ; Q");
  EXPECT_EQ(last_step(), Change::change::edit_definition_parameters);
  // split had no parameters and r_split no arguments; two parameters added give two default
  // values, printed with ";" between them.
  EXPECT_EQ(Symbolic::string_of_expression_list(Reference::get_args(m.r_split)), "0;0");
  const std::string text = errors(*info);
  EXPECT_NE(text.find("Warning: you added parameters to definition 'split'. Corvane added default value '0'"),
            std::string::npos);
  EXPECT_NE(text.find("reference 'r_split' in definition 'top'"), std::string::npos);
  // Back to one: the second value goes, no warning.
  info->err_printer->clear_screen();
  // Selecting again rebuilds the editor, so the next text goes into a field that shows "P ; Q".
  // Going down to P cuts the arguments from "0;0" to "0".
  select(*info, {});
  type(*info, 3, "P");
  EXPECT_EQ(Symbolic::string_of_expression_list(Reference::get_args(m.r_split)), "0");
  EXPECT_EQ(errors(*info).find("Warning"), std::string::npos);
}

TEST_F(Properties_test, AbstractClickAndGroupMenu) {
  auto info = open();
  select(*info, {ref_key(m.r_inner)});
  // Row 5 is Abstract for r_inner, which is not atomic; invoking the check button does what a
  // click does.
  Tcltk::call(cell(*info, 5, 1), "invoke");
  Tcltk::update();
  EXPECT_TRUE(Reference::is_abstract(m.r_inner));
  EXPECT_EQ(last_step(), Change::change::toggle_reference_abstract);
  // Group: None on a reference in no group still marks the application.
  Og::create("G1");
  // The group was created after the editor was shown. Selecting again builds a new menu that
  // includes it, as the last entry; None is entry 0.
  select(*info, {ref_key(m.r_inner)});
  const std::string button = cell(*info, 6, 1);
  const std::string menu = Tcltk::call(button, "cget", "-menu");
  EXPECT_EQ(Tcltk::call(menu, "entrycget", "end", "-label"), "G1");
  const int marks = modified;
  const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
  Tcltk::call(menu, "invoke", "end");
  Tcltk::update();
  // Putting a reference in a group marks the application as modified but is not an undo step, so
  // the two counters must part here: one more mark, the same number of steps.
  EXPECT_EQ(modified, marks + 1);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps);
  // The group is looked up by a path of names: the library, empty for a local definition, then the
  // definition, then the reference.
  const std::vector<std::string> path{"", "top", "r_inner"};
  EXPECT_EQ(Og::get_name_if_user(path), "G1");
  select(*info, {ref_key(m.r_inner)});
  Tcltk::call(Tcltk::call(cell(*info, 6, 1), "cget", "-menu"), "invoke", 0);
  Tcltk::update();
  EXPECT_EQ(Og::get_name_if_user(path), "");
  EXPECT_EQ(modified, marks + 2);
  Og::delete_("G1");
}

TEST_F(Properties_test, ValueTypedBeforeTheSelectionChangesIsKept) {
  auto info = open();
  select(*info, {ref_key(m.r_nop)});
  // Kept so that the test can check at the end that this very field has been destroyed.
  const std::string e = cell(*info, 1, 1);
  Tcltk::call("focus", "-force", e);
  Tcltk::update();
  Tcltk::call(e, "delete", 0, "end");
  Tcltk::call(e, "insert", 0, "kept");
  // The selection changes while the field still has the focus.
  select(*info, {ref_key(m.r_split)});
  Tcltk::update();
  Tcltk::update();
  // The text goes to the reference the field was made for, although r_split is the one selected by
  // the time it is committed.
  EXPECT_EQ(Reference::get_name(m.r_nop), "kept");
  EXPECT_EQ(last_step(), Change::change::edit_reference_name);
  EXPECT_FALSE(Tcltk::exists(e));
  EXPECT_EQ(heading(*info), "Reference Properties:");
}

TEST_F(Properties_test, CallbacksStayFlatOverSelectionChanges) {
  auto info = open();
  select(*info, {ref_key(m.r_nop)});
  Tcltk::update();
  // Counted with the editor of r_nop shown, the same state as at the end, because editors with
  // different rows may hold different numbers of callbacks.
  const std::size_t before = held();
  // Twenty rounds of two selections pass through the two kinds of reference editor and the
  // definition editor. A single callback left behind by each rebuild would put the final count
  // well above the first.
  for (int i = 0; i < 20; ++i) {
    select(*info, {ref_key(i % 2 ? m.r_nop : m.r_inner)});
    select(*info, {});
  }
  select(*info, {ref_key(m.r_nop)});
  Tcltk::update();
  EXPECT_LE(held(), before);
}

TEST_F(Properties_test, FailedPostCheckIsReported) {
  // An edit that fails after changing the model is recorded all the same;
  // one that fails before changing it is not.
  auto info = open();
  std::string name = "x";
  // Builds an edit that sets the name and then raises an error through the checker, as a model
  // check that fails after the change would do. The name is captured by reference, so the change
  // outlives the exception.
  const auto failing = [&name](std::string to) {
    return [&name, to] {
      name = to;
      Error::check([] { Error::register_(Error::create_error_ctx(Error::Legacy_action{}), "post-check"); });
    };
  };
  // Tells apply whether the model differs from what it was. With "x" the failing edit leaves it
  // equal and no step may be recorded; with "y" it differs, and the step is needed for the user to
  // undo the change.
  const auto changed = [&name] { return name != "x"; };
  const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
  EXPECT_THROW(Property_editing::apply(*m.app, Change::change::edit_port_name, failing("x"), changed),
               Error::Corvane_error);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps);
  EXPECT_THROW(Property_editing::apply(*m.app, Change::change::edit_port_name, failing("y"), changed),
               Error::Corvane_error);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps + 1);
  EXPECT_EQ(last_step(), Change::change::edit_port_name);
}

// ---------------------------------------------------------------------------
// Dialogs

TEST(Port_order, Moves) {
  // There is no fixture here, so the definition module is set up by hand before ports are made.
  Definition::init();
  std::vector<nport> ports;
  for (const char* n : {"a", "b", "c", "d"}) ports.push_back(Defmodel_fixture::make_port(n, nport_dir::In));
  std::size_t i = 0;
  // moved returns the new list together with the new index of the moved port, and both are fed to
  // the next call. Starting from a, b, c, d at index 0, three moves down give b, c, d, a at index
  // 3.
  for (int k = 0; k < 3; ++k) std::tie(ports, i) = Port_list::moved(ports, i, Port_list::direction::Down);
  EXPECT_EQ(i, 3u);
  std::vector<std::string> names;
  for (const nport& p : ports) names.push_back(Nport::get_name(p));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "d", "a"}));
  // At either end a move keeps the index instead of wrapping or going out of range, and an empty
  // list comes back empty, although index 0 is not valid in it.
  EXPECT_EQ(Port_list::moved(ports, 3, Port_list::direction::Down).second, 3u);
  EXPECT_EQ(Port_list::moved(ports, 0, Port_list::direction::Up).second, 0u);
  EXPECT_TRUE(Port_list::moved({}, 0, Port_list::direction::Up).first.empty());
}

TEST(Port_order, Signature) {
  EXPECT_EQ(Port_order_win::signature("f", {}), "f()");
  EXPECT_EQ(Port_order_win::signature("f", {"N", "i", "o"}), "f(N, i, o)");
  std::vector<std::string> items;
  // On one line this signature would take 188 characters: 158 for the names, 22 for the separators
  // and 8 for "filter(" and ")". With at most 80 to a line it must wrap at least twice.
  for (int k = 0; k < 12; ++k) items.push_back("port_number_" + std::to_string(k));
  const std::string s = Port_order_win::signature("filter", items);
  std::size_t start = 0;
  bool first = true;
  // Cuts the text at the line breaks; the last line has none after it and ends the loop.
  while (start < s.size()) {
    const std::size_t end = s.find('\n', start);
    const std::string line = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(line.size(), 80u) << line;
    if (!first) {
      // Under the first character after "filter(".
      EXPECT_EQ(line.substr(0, 7), "       ") << line;
      // Together with the check above this fixes the indent at exactly seven, the length of
      // "filter(".
      EXPECT_NE(line[7], ' ') << line;
    }
    first = false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Without a line break the indent checks in the loop would not have run at all.
  EXPECT_NE(s.find('\n'), std::string::npos);
}

TEST(Code_phase, ChosenPhases) {
  using P = code_generation_phase;
  // The state of the two check boxes, the phases the definition had, and the phases it should get.
  struct row {
    bool init, end;
    std::vector<P> old, expected;
  };
  // Init and End follow the boxes, whatever the old phases were; Loop has no box here and is kept
  // if it was present; Trans is dropped. The result is in the order Init, Loop, End, and can be
  // empty, as when Init was the only phase and its box is cleared.
  const std::vector<row> rows{
      {false, false, {P::Loop}, {P::Loop}},
      {true, false, {P::Loop}, {P::Init, P::Loop}},
      {true, true, {P::Loop}, {P::Init, P::Loop, P::End}},
      {false, false, {P::Init}, {}},
      {true, false, {P::Init}, {P::Init}},
      {false, true, {P::Trans, P::Loop}, {P::Loop, P::End}},
  };
  for (const row& r : rows) EXPECT_EQ(Code_phase_win::chosen_phases(r.init, r.end, r.old), r.expected);
}

TEST_F(Properties_test, CodePhaseDialog) {
  auto info = open();
  const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
  // OK with nothing changed records nothing.
  Gui_test::when_modal(info->toplevel, [](const std::string& d) { Tcltk::call(Tcltk::child(Tcltk::child(d, "buttons"), "ok"), "invoke"); });
  // create returns once the dialog is closed, so the answer has to be arranged beforehand with
  // when_modal; in the other order the call would wait for a user.
  Code_phase_win::create(*info);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps);
  // init checked, then OK by Return.
  std::string title;
  Gui_test::when_modal(info->toplevel, [&title](const std::string& d) {
    title = Tcltk::call("wm", "title", d);
    Tcltk::call(Tcltk::child(Tcltk::child(d, "boxes"), "init"), "invoke");
    Gui_test::screenshot(d, "code_phase_dialog");
    Gui_test::press_key(d, "<Return>");
  });
  Code_phase_win::create(*info);
  EXPECT_EQ(title, "Edit code generation phases for definition top");
  // The definition starts with Loop alone, and Init goes in front of it although it was added
  // later.
  EXPECT_EQ(Definition::get_phases(m.top_def), (std::vector<code_generation_phase>{code_generation_phase::Init,
                                                                                   code_generation_phase::Loop}));
  EXPECT_EQ(last_step(), Change::change::edit_definition_phases);
  Cvs_callbacks::undo(*info);
  // Looked up by name after the undo, which restores the model as new objects; m.top_def would
  // still be the old one.
  Definition::definition& top = Napp_v::find_def("", "top", *m.app);
  EXPECT_EQ(Definition::get_phases(top), std::vector<code_generation_phase>{code_generation_phase::Loop});
  // Escape and the window manager's close cancel.
  for (const bool escape : {true, false}) {
    Gui_test::when_modal(info->toplevel, [escape](const std::string& d) {
      // The box is changed before the dialog is cancelled, so that there is a change for the
      // cancel to throw away.
      Tcltk::call(Tcltk::child(Tcltk::child(d, "boxes"), "end"), "invoke");
      if (escape)
        Gui_test::press_key(d, "<Escape>");
      else
        Gui_test::wm_close(d);
    });
    Code_phase_win::create(*info);
    EXPECT_EQ(Definition::get_phases(top), std::vector<code_generation_phase>{code_generation_phase::Loop});
  }
  // A box clicked keeps the focus: Return on it is OK, the box as shown.
  Gui_test::when_modal(info->toplevel, [](const std::string& d) {
    // The key goes to the check box and not to the dialog, since that is where the focus is after
    // a click.
    const std::string end = Tcltk::child(Tcltk::child(d, "boxes"), "end");
    Tcltk::call(end, "invoke");
    Gui_test::press_key(end, "<Return>");
  });
  Code_phase_win::create(*info);
  EXPECT_EQ(Definition::get_phases(Napp_v::find_def("", "top", *m.app)),
            (std::vector<code_generation_phase>{code_generation_phase::Loop, code_generation_phase::End}));
}

TEST_F(Properties_test, PortOrderDialog) {
  auto info = open();
  Browser::browse_def(*info->browser, m.split);
  Cor_event::viewchange_done(info->canvas);
  const auto names = [](nport_dir dir, const Definition::definition& d) {
    std::vector<std::string> out;
    for (const nport& p : Definition::get_ports_by_dir(dir, d)) out.push_back(Nport::get_name(p));
    return out;
  };
  // Taken before the dialog runs, and includes the precedence ports, which the dialog does not
  // list but which must keep their places.
  const std::vector<std::string> before = names(nport_dir::Out, m.split);
  const std::vector<std::string> in_before = names(nport_dir::In, m.split);
  std::string title, signature;
  Gui_test::when_modal(info->toplevel, [&](const std::string& d) {
    title = Tcltk::call("wm", "title", d);
    // The output list: move "a" down twice.
    const std::vector<std::string> lists = Tcltk::children(Tcltk::child(d, "lists"));
    // The second of the lists holds the outputs; at() throws if the dialog has fewer than two.
    const std::string out = lists.at(1);
    const std::string down = Tcltk::child(Tcltk::child(out, "buttons"), "down");
    // No line is selected first: the list opens with its first port marked, and the mark moves
    // with the port, so "a" goes from 0 to 1 to 2 and the selection ends on 2.
    Tcltk::call(down, "invoke");
    Tcltk::call(down, "invoke");
    const std::string lb = Tcltk::child(Tcltk::child(out, "box"), "listbox");
    EXPECT_EQ(Tcltk::call(lb, "curselection"), "2");
    for (const std::string& c : Tcltk::children(d))
      if (c.find("signature") != std::string::npos) signature = Tcltk::call(c, "cget", "-text");
    Gui_test::screenshot(d, "port_order_dialog");
    Tcltk::call(Tcltk::child(Tcltk::child(d, "buttons"), "ok"), "invoke");
  });
  Port_order_win::create(*info);
  EXPECT_EQ(title, " Ports Order: split");
  // The text was read while the dialog was open, so the signature follows the moves before OK is
  // pressed: the input first, then the outputs in their new order.
  EXPECT_EQ(signature, "split(i, b, c, a)");
  EXPECT_EQ(last_step(), Change::change::edit_port_order);
  // The precedence ports stay where they were among the ports of their
  // direction.
  std::vector<std::string> expected_out;
  std::vector<std::string> data{"b", "c", "a"};
  std::size_t k = 0;
  // Builds the expected order by walking the old one: a precedence port keeps its slot, and each
  // other slot takes the next name from b, c, a.
  for (const std::string& n : before) expected_out.push_back(n.starts_with("precedence") ? n : data[k++]);
  EXPECT_EQ(names(nport_dir::Out, m.split), expected_out);
  // Moves in the output list must leave the inputs as they were.
  EXPECT_EQ(names(nport_dir::In, m.split), in_before);
  // OK without a move still records a step; Escape records nothing.
  const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
  Gui_test::when_modal(info->toplevel, [](const std::string& d) { Gui_test::press_key(d, "<Return>"); });
  Port_order_win::create(*info);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps + 1);
  Gui_test::when_modal(info->toplevel, [](const std::string& d) { Gui_test::press_key(d, "<Escape>"); });
  Port_order_win::create(*info);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps + 1);
}

}  // namespace
