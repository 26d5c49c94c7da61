// The editing actions of a definition-editor window on a real window over
// the small model of the fixture: the dialogs and their texts, placement,
// copy and paste between windows, cut and undo, the superblock, dependences
// drawn with the middle button, the pointer's selection and moves, the
// context and history menus, and a refused deletion.
#include "gui/browser/cvs_callbacks.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/i18n.hpp"
#include "common/undo_manager.hpp"
#include "definition_window_fixture.hpp"
#include "export_failure.hpp"
#include "gui/common/err_printer.hpp"
#include "support/scratch.hpp"

namespace {

using Basictypes::vertex;
using Definition_window_fixture::coords;
using Definition_window_fixture::Window_test;
using P = Cvs_callbacks::pointer;

class Cvs_callbacks_test : public Window_test {
 protected:
  void SetUp() override {
    Window_test::SetUp();
    // A fresh history for each test, the program's put back afterwards.
    saved_manager = UndoManager::get();
    UndoManager::get() = UndoManager::create();
    UndoManager::register_obj(m.app, UndoManager::get());
    Cvs_callbacks::clipboard() = {};
  }
  void TearDown() override {
    Cvs_callbacks::clipboard() = {};
    Window_test::TearDown();
    UndoManager::get() = saved_manager;
  }
  UndoManager::undo_manager saved_manager;

  Definition::definition& top_def() { return Napp_v::find_def("", "top", *m.app); }
  std::vector<std::string> ref_names() {
    std::vector<std::string> out;
    for (const vertex& r : Definition::get_references(std::nullopt, top_def())) out.push_back(Reference::get_name(r));
    std::sort(out.begin(), out.end());
    return out;
  }
  vertex ref(const std::string& name) {
    return Definition::find_reference([&](const vertex& v) { return Reference::get_name(v) == name; }, std::nullopt,
                                      top_def());
  }
  Cvs_info::position pos(const Cvs_info::cvs_info& info, const vertex& r) {
    return Cvs_info::get_vertex_pos(info, Cvs_info::ref_id_str(r));
  }
  // The window point of a canvas point; the pointer moved there, so that
  // the canvas's current item is the one under it.
  static P at(const Cvs_info::cvs_info& info, std::int64_t cx, std::int64_t cy) {
    const std::int64_t x = cx - static_cast<std::int64_t>(Tcltk::call_double(info.canvas, "canvasx", 0));
    const std::int64_t y = cy - static_cast<std::int64_t>(Tcltk::call_double(info.canvas, "canvasy", 0));
    Tcltk::call("event", "generate", info.canvas, "<Motion>", "-x", x, "-y", y);
    return P{x, y, 0, 0};
  }
  // The middle of a port's handle.
  static std::pair<std::int64_t, std::int64_t> handle(const Cvs_info::cvs_info& info, const vertex& v,
                                                      const Nport::nport& p, bool right_edge = false) {
    const auto c = coords(info.canvas, Cvs_info::handle_id_str(Cvs_info::strip_prefix(Cvs_info::port_id_str(v, p))));
    return {right_edge ? c[2] : c[0], c[1] + 3};
  }
  std::string panel(const Cvs_info::cvs_info& info) {
    return dynamic_cast<const Err_printer::text_err_printer&>(*info.err_printer).text();
  }
  // Labels and states of the entries of a menu, separators as "-".
  static std::vector<std::string> entries(const std::string& menu) {
    std::vector<std::string> out;
    const std::int64_t n = Tcltk::call_int(menu, "index", "end");
    for (std::int64_t i = 0; i <= n; ++i) {
      if (Tcltk::call(menu, "type", i) == "separator") {
        out.push_back("-");
        continue;
      }
      // Enabled entries are made "active", which Tk reads back as "normal".
      const bool enabled = Tcltk::call(menu, "entrycget", i, "-state") != "disabled";
      out.push_back(Tcltk::call(menu, "entrycget", i, "-label") + (enabled ? "|on" : "|off"));
    }
    return out;
  }
  static void unpost(const std::string& menu) {
    Tcltk::call(menu, "unpost");
    Tcltk::call("grab", "release", menu);
    Tcltk::update();
  }
};

// The help texts: the lexicon's when it has the key, the built-in one
// otherwise (the title then untranslated).
TEST_F(Cvs_callbacks_test, DefinitionDialogTitlesAndHelps) {
  const auto builtin = Cvs_callbacks::title_and_help("Constant");
  EXPECT_EQ(builtin.first, "Name of the new definition");
  EXPECT_EQ(builtin.second,
            "syntax: definition_name <p1; p2; ...>\nThe parameter list can be omitted.\nexample: cst1 <value>");
  EXPECT_EQ(Cvs_callbacks::title_and_help("Sensor").second,
            "syntax: definition_name <p1; p2; ...>\nThe parameter list can be omitted.\nexample: operation <M;N;O;P>");
  const std::string saved = I18n::lexicon_file();
  const std::string lexicon = Test_support::scratch_dir("lexicon") + "/corvane.lexicon";
  std::ofstream(lexicon) << "    ~syntax constant\nen: constant help\n    Define Constant\nen: Define a constant\n";
  I18n::set_lexicon_file(lexicon);
  const auto translated = Cvs_callbacks::title_and_help("Constant");
  EXPECT_EQ(translated, (std::pair<std::string, std::string>{"Define a constant", "constant help"}));
  EXPECT_EQ(Cvs_callbacks::help("~syntax constant"), "constant help");
  I18n::set_lexicon_file(saved);
  EXPECT_EQ(Cvs_callbacks::help("~syntax duration"),
            "syntax: operator_definition_name = duration\n example: c40 = 2\n u/U = 1");
}

// Each class of the create-definition dialog accepts the example of the
// help it shows; a refusal names the text typed, where it went wrong.
TEST_F(Cvs_callbacks_test, CreateDefinitionAcceptsTheExampleOfItsHelp) {
  const auto info = open();
  const auto error_text = [](const std::string& dialog) {
    const auto l =
        Gui_test::find_widget(dialog, "Label", "-wraplength", std::to_string(Err_printer::label_wrap_length));
    return l ? Tcltk::call(*l, "cget", "-text") : std::string("no error label");
  };
  struct row {
    std::string cls, name;
    std::vector<std::string> params;
  };
  const std::vector<row> rows = {{"Function", "operation", {"M", "N", "O", "P"}},
                                 {"Delay", "delay1", {"init", "size"}},
                                 {"Sensor", "operation", {"M", "N", "O", "P"}},
                                 {"Actuator", "operation", {"M", "N", "O", "P"}},
                                 {"Constant", "cst1", {"value"}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.cls);
    const std::string help = Cvs_callbacks::title_and_help(r.cls).second;
    const std::string example = help.substr(help.find("example: ") + 9);
    Gui_test::when_modal(info->toplevel, [&](const std::string& dialog) {
      Tcltk::call(*Gui_test::find_widget(dialog, "Radiobutton", "-text", r.cls), "invoke");
      const std::string entry = *Gui_test::find_widget(dialog, "Entry");
      if (r.cls == "Constant") {
        // The value form that the help once showed is a reference's.
        Tcltk::call(entry, "insert", "end", "cst1 <{1}>");
        Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", "OK"), "invoke");
        ASSERT_TRUE(Tcltk::exists(dialog));
        EXPECT_NE(error_text(dialog).find("(cst1 <{1}>, 0, 6)'identifier' expected and { found"), std::string::npos)
            << error_text(dialog);
        Tcltk::call(entry, "delete", 0, "end");
      }
      Tcltk::call(entry, "insert", "end", example);
      Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", "OK"), "invoke");
    });
    Cvs_callbacks::add_definition(*info);
    Definition::definition& d = Napp_v::find_def("", r.name, *m.app);
    EXPECT_EQ(Definition::string_of_def_class(d.header.cls), r.cls);
    EXPECT_EQ(Definition::get_params(d), r.params);
    Cvs_callbacks::undo(*info);
  }
}

// A refused text leaves the dialog open with the reasons; the corrected one
// adds three references placed at p, p + (5, 5), p + (10, 10) in the
// model's order of references (the newest first).
TEST_F(Cvs_callbacks_test, CreateReferencePlacesFromTheDropPoint) {
  const auto info = open();
  const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
  Gui_test::when_modal(info->toplevel, [&](const std::string& dialog) {
    EXPECT_EQ(Tcltk::call(Tcltk::child(dialog, "title"), "cget", "-text"), "Create Reference to nop at top (main)");
    const std::string entry = *Gui_test::find_widget(dialog, "Entry");
    const std::string ok = *Gui_test::find_widget(dialog, "Button", "-text", "OK");
    Tcltk::call(entry, "insert", "end", "q1[");
    Tcltk::call(ok, "invoke");
    EXPECT_TRUE(Tcltk::exists(dialog));
    Tcltk::call(entry, "delete", 0, "end");
    Tcltk::call(entry, "insert", "end", "q1 q2 q3");
    Tcltk::call(ok, "invoke");
  });
  Cvs_callbacks::add_reference_list_internal(*info, {300, 250}, m.nop);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps + 1);
  EXPECT_EQ(pos(*info, ref("q3")), (Cvs_info::position{300, 250}));
  EXPECT_EQ(pos(*info, ref("q2")), (Cvs_info::position{305, 255}));
  EXPECT_EQ(pos(*info, ref("q1")), (Cvs_info::position{310, 260}));
  // Drawn by the redraw that the change made.
  EXPECT_FALSE(Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::ref_id_str(ref("q3"))).empty());
}

// Copy in one window, paste in another: the names get "_copy1", the group
// keeps its shape with its corner at the point, the dependence between the
// copied references comes along; a cut is undone in one step.
TEST_F(Cvs_callbacks_test, CopyPasteAcrossWindowsAndCutUndone) {
  const auto one = open();
  const auto two = open();
  const std::string split = Cvs_info::ref_id_str(m.r_split), inner = Cvs_info::ref_id_str(m.r_inner);
  Cvs_info::select(*one, true, 190, 30, 450, 200);
  ASSERT_TRUE(one->selection.contains(split));
  one->selection = {split, inner};
  for (const std::string& l : Tcltk::call_list(one->canvas, "find", "withtag", Cvs_info::edge_tag))
    if (Tcltk::call(one->canvas, "itemcget", l, "-dash") == "-") one->selection.insert(Cvs_info::find_edge_tag(*one, l));
  Cvs_callbacks::copy(*one);
  EXPECT_EQ(Cvs_callbacks::clipboard().refs.size(), 2u);
  EXPECT_EQ(Cvs_callbacks::clipboard().deps.size(), 1u);
  Cvs_info::unselect_all(*one);
  Cvs_callbacks::copy(*one);  // an empty selection keeps the clipboard
  EXPECT_EQ(Cvs_callbacks::clipboard().refs.size(), 2u);
  Cvs_callbacks::paste_at(*two, {500, 400});
  EXPECT_EQ(panel(*two), "");
  EXPECT_EQ(ref_names(), (std::vector<std::string>{"r_abs", "r_inner", "r_inner_copy1", "r_nop", "r_split",
                                                   "r_split_copy1"}));
  EXPECT_EQ(pos(*two, ref("r_split_copy1")), (Cvs_info::position{500, 400}));
  EXPECT_EQ(pos(*two, ref("r_inner_copy1")), (Cvs_info::position{660, 400}));
  EXPECT_EQ(Definition::nb_predecessors(ref("r_inner_copy1"),
                                        Defmodel_fixture::tree::find(m.inner, "i", {Nport::nport_dir::In}),
                                        std::nullopt, top_def()),
            1);
  Cvs_callbacks::paste_at(*two, {500, 500});
  EXPECT_EQ(ref_names().size(), 8u);
  EXPECT_EQ(UndoManager::get_undo_text(UndoManager::get()), Change::change::paste);

  // Cut, then one undo brings everything back.
  two->selection = {Cvs_info::ref_id_str(ref("r_nop")), Cvs_info::ref_id_str(ref("r_abs"))};
  Cvs_callbacks::cut(*two);
  EXPECT_EQ(ref_names().size(), 6u);
  EXPECT_EQ(UndoManager::get_undo_text(UndoManager::get()), Change::change::delete_selection);
  Cvs_callbacks::undo(*two);
  EXPECT_EQ(ref_names().size(), 8u);
  EXPECT_TRUE(two->selection.empty());
}

// Undo and redo leave the application changed exactly when it is away
// from its save point (the state last read or saved): two pastes and one
// undo keep it changed, undoing the change made after a save too.
TEST_F(Cvs_callbacks_test, UndoAndRedoKeepTheChangedStateOfTheSavePoint) {
  const auto info = open();
  info->selection = {Cvs_info::ref_id_str(m.r_nop)};
  Cvs_callbacks::copy(*info);
  const auto changed = [&] { return Napp_v::has_changed(*m.app); };
  ASSERT_FALSE(changed());
  const std::function<void()> paste = [&] { Cvs_callbacks::paste_at(*info, {500, 400}); };
  const std::function<void()> undo = [&] { Cvs_callbacks::undo(*info); };
  const std::function<void()> redo = [&] { Cvs_callbacks::redo(*info); };
  const std::function<void()> save = [&] {
    Napp_v::set_uptodate(*m.app);
    UndoManager::set_save_point(*m.app, UndoManager::get());
  };
  // After each step: 'c' changed, '-' as read or saved.
  std::string seen;
  for (const auto& f : {paste, paste, undo, undo, redo, save, undo, redo, paste, undo, undo}) {
    f();
    seen += changed() ? 'c' : '-';
  }
  EXPECT_EQ(seen, "ccc-c-c-c-c");
}

// An undo replaces every definition of the application: a later paste of
// what was copied before calls the definitions as they are now.
TEST_F(Cvs_callbacks_test, PasteAfterAnUndoCallsTheCurrentDefinitions) {
  const auto info = open();
  info->selection = {Cvs_info::ref_id_str(m.r_split), Cvs_info::ref_id_str(m.r_inner)};
  for (const std::string& l : Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::edge_tag))
    if (Tcltk::call(info->canvas, "itemcget", l, "-dash") == "-") info->selection.insert(Cvs_info::find_edge_tag(*info, l));
  Cvs_callbacks::copy(*info);
  ASSERT_EQ(Cvs_callbacks::clipboard().deps.size(), 1u);
  Cvs_callbacks::delete_selection_internal(true, *info);
  Cvs_callbacks::undo(*info);
  ASSERT_NE(&Napp_v::find_def("", "split", *m.app), &m.split);
  Cvs_callbacks::paste_at(*info, {100, 300});
  EXPECT_EQ(panel(*info), "");
  EXPECT_EQ(&Reference::get_def(ref("r_split_copy1")), &Napp_v::find_def("", "split", *m.app));
  // r_inner, r_abs and the copy.
  EXPECT_EQ(Definition::get_callers(Napp_v::find_def("", "inner", *m.app)).size(), 3u);
  EXPECT_EQ(Definition::get_impl(std::nullopt, top_def())
                .get_graph()
                .find_edges(ref("r_split_copy1"), ref("r_inner_copy1"))
                .size(),
            1u);
}

// The durations dialog stays open with Apply; applied durations mark the
// application modified and leave the undo history alone.
TEST_F(Cvs_callbacks_test, DurationsLeaveTheUndoHistoryAlone) {
  Application::close();
  Architecture::operator_definition_create("", "cpu", {}, {{{"", "top"}, 2.0}}, "", {});
  const auto info = open();
  const std::size_t steps = UndoManager::nb_recorded_changes(UndoManager::get());
  const int marks = modified;
  Cvs_callbacks::edit_durations(*info);
  const std::optional<std::string> dialog = Gui_test::newest_toplevel(info->toplevel);
  ASSERT_TRUE(dialog);
  const std::string text = *Gui_test::find_widget(*dialog, "Text");
  EXPECT_EQ(Tcltk::call(text, "get", "1.0", "end - 1 chars"), "cpu = 2\n");
  Tcltk::call(text, "delete", "1.0", "end");
  Tcltk::call(text, "insert", "end", "cpu = 3");
  Tcltk::call(*Gui_test::find_widget(*dialog, "Button", "-text", "Apply"), "invoke");
  EXPECT_TRUE(Tcltk::exists(*dialog));
  const auto durations = Architecture::operator_definition_name_content("", "cpu").durations;
  ASSERT_FALSE(durations.empty());
  EXPECT_EQ(durations.front(), (Architecture::duration_entry{{"", "top"}, 3.0}));
  EXPECT_EQ(modified, marks + 1);
  EXPECT_EQ(UndoManager::nb_recorded_changes(UndoManager::get()), steps);
  Tcltk::call(*Gui_test::find_widget(*dialog, "Button", "-text", "Cancel"), "invoke");
  Application::close();
}

// The text dialogs of the editor are titled with what they do (their title
// less the colon that leads to the field), never with their widget's name.
TEST_F(Cvs_callbacks_test, TextDialogsAreTitledWithWhatTheyDo) {
  const auto info = open();
  const std::vector<std::pair<std::string, std::function<void()>>> rows{
      {"Create Port", [&] { Cvs_callbacks::add_port_list(*info, {10, 10}); }},
      {"Create Reference to nop at top (main)",
       [&] { Cvs_callbacks::add_reference_list_internal(*info, {10, 10}, m.nop); }},
      {"Create Condition", [&] { Cvs_callbacks::add_condition_list(*info); }},
      {"Create Dependence", [&] { Cvs_callbacks::add_dependence(*info); }},
  };
  for (const auto& [title, ask] : rows) {
    Gui_test::when_modal(info->toplevel, [title](const std::string& dialog) {
      EXPECT_EQ(Tcltk::call("wm", "title", dialog), title);
      Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", "Cancel"), "invoke");
    });
    ask();
  }
}

// A dialog that held the keyboard focus gives it back to the editor's
// canvas when it closes (Ctrl-Z and the other keys of the editor then work
// at once): the modal Create Condition, and the durations, which the
// window manager focuses when they open.
TEST_F(Cvs_callbacks_test, DialogsGiveTheFocusBackToTheEditor) {
  const auto info = open();
  Tcltk::call("focus", "-force", info->canvas);
  Gui_test::when_modal(info->toplevel, [](const std::string& dialog) {
    Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", "Cancel"), "invoke");
  });
  Cvs_callbacks::add_condition_list(*info);
  EXPECT_EQ(Tcltk::call("focus"), info->canvas);
  Cvs_callbacks::edit_durations(*info);
  const std::optional<std::string> dialog = Gui_test::newest_toplevel(info->toplevel);
  ASSERT_TRUE(dialog);
  Gui_test::wait_shown(*dialog);
  Tcltk::call("focus", "-force", *Gui_test::find_widget(*dialog, "Text"));
  Tcltk::call(*Gui_test::find_widget(*dialog, "Button", "-text", "OK"), "invoke");
  EXPECT_FALSE(Tcltk::exists(*dialog));
  EXPECT_EQ(Tcltk::call("focus"), info->canvas);
}

// Items copied from a definition this window never showed: nothing is
// pasted, and the window's error panel says why.
TEST_F(Cvs_callbacks_test, PasteOfUnregisteredItemsIsReported) {
  const auto info = open();
  Cvs_callbacks::clipboard().refs = {m.s};
  const std::size_t before = Definition::get_references(std::nullopt, top_def()).size();
  Cvs_callbacks::paste_at(*info, {10, 10});
  EXPECT_EQ(Definition::get_references(std::nullopt, top_def()).size(), before);
  EXPECT_NE(panel(*info).find("Nothing pasted"), std::string::npos);
}

// The superblock of r_split, entered by x and leaving by a and b: one input
// port left of the box, two output ports right of it, the reference at the
// centre.
TEST_F(Cvs_callbacks_test, SuperblockPlacement) {
  m.t.link(m.top_def, m.r_split, "b", m.r_abs, "i");
  const auto info = open();
  info->selection = {Cvs_info::ref_id_str(m.r_split)};
  Cvs_draw::redraw(*info, false);
  const auto [x1, y1, x2, y2] = Cvs_info::get_selection_bounding_box(*info);
  Cvs_callbacks::make_super_bloc_from_selection(*info);
  EXPECT_EQ(panel(*info), "");
  EXPECT_EQ(UndoManager::get_undo_text(UndoManager::get()), Change::change::extract_as_superblock);
  Definition::definition& sb = Napp_v::find_def("", "superblock_def1", *m.app);
  const vertex r = ref("superblock1");
  EXPECT_EQ(pos(*info, r), (Cvs_info::position{x1 + (x2 - x1) / 2, y1 + (y2 - y1) / 2}));
  const std::int64_t h = y2 - y1;
  const std::int64_t in_step = std::max<std::int64_t>(h, 5), out_step = std::max<std::int64_t>(h / 2, 5);
  std::vector<Cvs_info::position> ins, outs;
  Definition::iter_ports(
      [&](const Nport::nport& p) {
        if (Nport::is_precedence(p)) return;
        const auto xy = Coord_mgr::get_port_coords(m.ctx->coords, p);
        (Nport::get_dir(p) == Nport::nport_dir::In ? ins : outs).push_back(xy);
      },
      sb);
  EXPECT_EQ(ins, (std::vector<Cvs_info::position>{{x1 - 60, y1 + in_step / 2}}));
  EXPECT_EQ(outs, (std::vector<Cvs_info::position>{{x2 + 30, y1 + out_step / 2}, {x2 + 30, y1 + out_step / 2 + out_step}}));
  EXPECT_EQ(ref_names(), (std::vector<std::string>{"r_abs", "r_inner", "r_nop", "superblock1"}));
}

// A drag from a port back to the same reference asks for the class; one
// between two precedence ports never asks.
TEST_F(Cvs_callbacks_test, LoopQuestionAndPrecedenceDrag) {
  const auto info = open();
  const auto port_of = [](const Definition::definition& d, const std::string& name) {
    return Defmodel_fixture::tree::find(d, name, {Nport::nport_dir::In, Nport::nport_dir::Out});
  };
  const auto drag = [&](std::pair<std::int64_t, std::int64_t> from, std::pair<std::int64_t, std::int64_t> to) {
    const P a = at(*info, from.first, from.second);
    Tcltk::call("event", "generate", info->canvas, "<ButtonPress-2>", "-x", a.x, "-y", a.y);
    const P b = at(*info, to.first, to.second);
    Tcltk::call("event", "generate", info->canvas, "<B2-Motion>", "-x", b.x, "-y", b.y, "-state", 512);
    Tcltk::call("event", "generate", info->canvas, "<ButtonRelease-2>", "-x", b.x, "-y", b.y);
    Tcltk::update();
  };
  std::string title;
  Gui_test::when_modal(info->toplevel, [&](const std::string& dialog) {
    title = Tcltk::call("wm", "title", dialog);
    Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", "OK"), "invoke");
  });
  drag(handle(*info, m.r_split, port_of(m.split, "a")), handle(*info, m.r_split, port_of(m.split, "i"), true));
  EXPECT_EQ(title, "Choose edge type");
  const auto classes = [&](const vertex& u, const vertex& w) {
    std::vector<Nport::nport_class> out;
    for (const auto& e : Definition::get_impl(std::nullopt, top_def()).get_graph().find_edges(u, w))
      out.push_back(Basictypes::get_class(e));
    return out;
  };
  EXPECT_EQ(classes(ref("r_split"), ref("r_split")), std::vector<Nport::nport_class>{Nport::nport_class::Iterate});
  drag(handle(*info, ref("r_nop"), Nport::precedence_out_port()),
       handle(*info, ref("r_split"), Nport::precedence_in_port(), true));
  EXPECT_EQ(classes(ref("r_nop"), ref("r_split")), std::vector<Nport::nport_class>{Nport::nport_class::Precedence});
}

// A move starts once the pointer has left the 4-pixel zone of the press,
// then jumps the whole distance; the release reports it.
TEST_F(Cvs_callbacks_test, FourPixelRuleAndMoveDone) {
  const auto info = open();
  const P press = at(*info, 205, 45);
  Cvs_callbacks::select_init(*info, false, press);
  ASSERT_EQ(info->selection, std::set<std::string>{Cvs_info::ref_id_str(m.r_split)});
  const auto [x0, y0] = pos(*info, m.r_split);
  Cvs_callbacks::move_selection(*info, at(*info, 209, 41));
  EXPECT_EQ(pos(*info, m.r_split), (Cvs_info::position{x0, y0}));
  EXPECT_FALSE(info->moving);
  Cvs_callbacks::move_selection(*info, at(*info, 210, 45));
  EXPECT_EQ(pos(*info, m.r_split), (Cvs_info::position{x0 + 5, y0}));
  Cvs_callbacks::move_selection(*info, at(*info, 212, 47));
  EXPECT_EQ(pos(*info, m.r_split), (Cvs_info::position{x0 + 7, y0 + 2}));
  const int before = modified;
  Cvs_callbacks::move_done(*info);
  EXPECT_EQ(modified, before + 1);
  EXPECT_FALSE(info->moving);
  EXPECT_FALSE(info->drag_x);
}

// A rubber band selects the same from either corner; a plain click on the
// background empties the selection.
TEST_F(Cvs_callbacks_test, RubberBandsInBothDirections) {
  const auto info = open();
  const auto band = [&](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    Cvs_info::unselect_all(*info);
    Cvs_callbacks::select_init(*info, false, at(*info, ax, ay));
    Cvs_callbacks::select_drag(*info, at(*info, bx, by));
    EXPECT_EQ(coords(info->canvas, Cvs_info::selection_rect_tag),
              (std::vector<std::int64_t>{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)}));
    Cvs_callbacks::select_done(*info, false, at(*info, bx, by));
    EXPECT_TRUE(Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::selection_rect_tag).empty());
    return info->selection;
  };
  const std::set<std::string> forward = band(150, 10, 700, 190);
  EXPECT_TRUE(forward.contains(Cvs_info::ref_id_str(m.r_split)));
  EXPECT_FALSE(forward.contains(Cvs_info::ref_id_str(m.r_nop)));
  EXPECT_EQ(band(700, 190, 150, 10), forward);
  Cvs_callbacks::select_init(*info, false, at(*info, 150, 10));
  Cvs_callbacks::select_done(*info, false, at(*info, 150, 10));
  EXPECT_TRUE(info->selection.empty());
}

// The context menu: labels and states read back, the single "Description"
// for one selected reference, and no callback left over by ten openings of
// each menu.
TEST_F(Cvs_callbacks_test, ContextMenuAndHistoryMenu) {
  const auto info = open();
  const P p = at(*info, 150, 10);
  std::string menu = Cvs_callbacks::show_contextual_menu(*info, p);
  const std::vector<std::string> labels = entries(menu);
  unpost(menu);
  const std::vector<std::string> head{"Undo |off",       "Redo |off",  "-",
                                      "Copy|off",        "Cut|off",    "Paste|off",
                                      "Delete|off",      "Extract as superblock|off", "-",
                                      "Activate Info Bubbles|on", "-",     "Postscript|on"};
  ASSERT_GE(labels.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + head.size()), head);
  EXPECT_EQ(std::vector<std::string>(labels.begin() + head.size(), labels.end()),
            (std::vector<std::string>{"Create Condition|on", "Delete Condition|off", "-",
                                      "Create dependence|on", "Create port|off", "Create reference|on",
                                      "-", "Set As Main Definition|on", "-", "Ports Order|on",
                                      "Description|on", "Durations|on", "Edit code phases|on",
                                      "Edition of the associated source code|on"}));
  info->selection = {Cvs_info::ref_id_str(m.r_split)};
  Cvs_callbacks::copy(*info);
  menu = Cvs_callbacks::show_contextual_menu(*info, p);
  const std::vector<std::string> one = entries(menu);
  unpost(menu);
  EXPECT_EQ(one.back(), "Description|on");
  EXPECT_EQ(one[one.size() - 2], "Postscript|on");
  EXPECT_EQ(one[5], "Paste|on");
  EXPECT_EQ(one[7], "Extract as superblock|on");
  // After an edit, the undo entry names it.
  Cvs_callbacks::delete_selection_internal(true, *info);
  menu = Cvs_callbacks::show_contextual_menu(*info, p);
  EXPECT_EQ(entries(menu).front(), "Undo \"Delete selection\"|on");
  unpost(menu);
  // Every opening builds the menus anew and releases the old ones.
  Cvs_info::view_changed(*info);
  const std::string history = *Gui_test::find_widget(info->toplevel, "Menubutton", "-text", "History");
  std::size_t count = 0;
  for (int k = 0; k < 10; ++k) {
    unpost(Cvs_callbacks::show_contextual_menu(*info, p));
    Cvs_callbacks::popup_history(history, *info);
    if (k == 0) count = Tcltk::callback_count();
  }
  EXPECT_EQ(Tcltk::callback_count(), count);
  EXPECT_EQ(entries(Tcltk::call(history, "cget", "-menu")), std::vector<std::string>{"top (main)|on"});
}

// "Postscript" onto a name that cannot be written (a FIFO, a link to a
// device, a name too long) says why in an Error box over the window, which
// has no main window at hand.
TEST_F(Cvs_callbacks_test, AnExportThatCannotBeWrittenSaysWhyInTheErrorBox) {
  const auto info = open();
  const std::string menu = Cvs_callbacks::show_contextual_menu(*info, at(*info, 150, 10));
  unpost(menu);
  using Gui_test::planted;
  Gui_test::check_exports_refused(
      info->toplevel, info->toplevel,
      {{"Postscript", "pipe.ps", "pipe.ps"},
       {"Postscript", "null.ps", "null.ps", planted::device_link},
       {"Postscript", Gui_test::overlong_name(".ps"), Gui_test::overlong_name(".ps"), planted::nothing,
        ": File name too long"}},
      [&menu](const std::string& entry) { Tcltk::call(menu, "invoke", entry); });
}

// A deletion that the model refuses changes nothing and says why in the
// window's error panel.
TEST_F(Cvs_callbacks_test, RefusedDeletionChangesNothing) {
  const auto info = open();
  const Nport::nport x = Defmodel_fixture::tree::find(m.top_def, "x", {Nport::nport_dir::In});
  info->selection = {Cvs_info::port_id_str(std::nullopt, x), Cvs_info::ref_id_str(m.r_nop)};
  // Gone from the model behind the window's back.
  Definition::remove_reference(m.r_nop, std::nullopt, m.top_def);
  EXPECT_FALSE(Cvs_callbacks::delete_selection_internal(true, *info));
  EXPECT_TRUE(Definition::mem_port(x, m.top_def));
  EXPECT_NE(panel(*info).find("r_nop"), std::string::npos);
  // Deleting what is there works, in one undoable step.
  info->selection = {Cvs_info::port_id_str(std::nullopt, x), Cvs_info::ref_id_str(m.r_split)};
  EXPECT_TRUE(Cvs_callbacks::delete_selection_internal(true, *info));
  EXPECT_FALSE(Definition::mem_port(x, top_def()));
  EXPECT_EQ(UndoManager::get_undo_text(UndoManager::get()), Change::change::delete_selection);
  EXPECT_TRUE(info->selection.empty());
}

}  // namespace

namespace {

// Seeded random editing over two windows: selections by rubber band, copy,
// paste, cut, delete, superblock, undo, redo, moves and navigation, in any
// order. Nothing may escape to standard error, every window stays drawn
// with its selection naming drawn objects, and undoing every step gives the
// references of the start back.
TEST_F(Cvs_callbacks_test, RandomEditingKeepsTheWindowsConsistent) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    const auto one = open();
    const auto two = open();
    const std::vector<std::string> start = ref_names();
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The steps that changed the references.
    std::size_t steps = 0;
    std::vector<std::string> before = start;
    const std::string err = Gui_test::capture_stderr([&] {
      for (int k = 0; k < 40; ++k) {
        Cvs_info::cvs_info& w = pick(2) == 0 ? *one : *two;
        if (Browser::get_browse_mode(*w.browser) == Browser::browse_kind::Scratch) Cvs_callbacks::home(w);
        const std::int64_t x = pick(600), y = pick(400);
        // Every other step selects by a band first.
        if (k % 2 == 0) Cvs_info::select(w, true, x, 20, x + 100 + pick(500), 200 + pick(100));
        switch (pick(9)) {
          case 0: Cvs_info::select(w, true, x, y, x + pick(300), y + pick(300)); break;
          case 1: Cvs_callbacks::copy(w); break;
          case 2: Cvs_callbacks::paste_at(w, {x, y}); break;
          case 3: Cvs_callbacks::cut(w); break;
          case 4: Cvs_callbacks::delete_selection_internal(true, w); break;
          case 5: Cvs_callbacks::make_super_bloc_from_selection(w); break;
          case 6: Cvs_callbacks::undo(w); break;
          case 7: Cvs_callbacks::redo(w); break;
          default:
            if (!Cvs_info::is_selection_empty(w)) {
              Cvs_info::update_items_to_move(w);
              Cvs_info::move_selection(w, pick(21) - 10, pick(21) - 10);
              w.moving = true;
              Cvs_callbacks::move_done(w);
            }
        }
        const std::vector<std::string> now = ref_names();
        if (now != before) ++steps;
        before = now;
        for (const auto* info : {one.get(), two.get()})
          for (const std::string& key : info->selection)
            EXPECT_FALSE(Tcltk::call_list(info->canvas, "find", "withtag", key).empty()) << seed << " " << key;
      }
    });
    EXPECT_EQ(err, "") << "seed " << seed;
    EXPECT_GT(steps, 3u) << "seed " << seed << ": too few edits to try anything";
    while (UndoManager::can_undo(UndoManager::get())) Cvs_callbacks::undo(*one);
    EXPECT_EQ(ref_names(), start) << "seed " << seed << " after undoing " << steps << " steps";
    for (const std::string& w : windows) Tcltk::destroy(w);
    windows.clear();
  }
}

}  // namespace
