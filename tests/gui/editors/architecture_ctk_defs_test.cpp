// The architecture window's menus and commands, and the operator, medium
// and architecture definitions: enabling in library and local windows,
// menus rebuilt without leaving callbacks, broadcast values, renames,
// duplicate definitions, gates and durations texts, definition windows,
// and deletions that reach local windows only.
#include <algorithm>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "architecture_fixture.hpp"
#include "common/i18n.hpp"
#include "export_failure.hpp"
#include "files/write.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"
#include "typed_fields.hpp"

namespace {

using Architecture_ctk::vertex_kind;

// The tests count on this text's contents. Board draws five boxes, P1, P2, L, B and C, and two
// edges, both ending at L through gate l0. B is broadcast and C is not, which gives a mixed
// selection, and gate l1 connects nothing. Spare is there as a second local architecture, whose
// name is already taken and whose constraints must survive edits to board.
const char* const application_text =
    "corvane_version : \"7.0.8\"\n"
    "def operator cpu :\ngate link l0;\ngate link l1;\n\n"
    "def media link :\nsampp;\n int = 1;\n\n"
    "def media bus :\nsammp;\n\n"
    "def architecture board 500,300:\noperators:\n cpu P1 @100,100;\n cpu P2 @300,100;\n"
    " main operator P1;\nmedias:\n link L no_broadcast @200,20;\n bus B broadcast @40,200;\n"
    " bus C no_broadcast @300,200;\n"
    "connections:\n P1.l0 L;\n P2.l0 L;\n\n"
    "def architecture spare:\noperators:\nmedias:\nconnections:\n\n"
    "main architecture board;\n";

// Starts each test from the application text above and gives it ways to look at the result. The
// menu helpers ask the Tk widget itself for its entries, so they see what the user would see,
// whereas gates() reads the stored definition.
class Architecture_definitions_test : public Gui_test::Architecture_fixture {
 protected:
  Architecture_definitions_test() : Architecture_fixture(application_text) {}

  // (label, state) of the entries of a menu, separators as "-".
  static std::vector<std::pair<std::string, std::string>> entries(const std::string& menu) {
    std::vector<std::pair<std::string, std::string>> out;
    // Tk answers with the word "none" when the menu has no entry. That is no number, so it has to
    // be caught before the conversion below.
    const std::string last = Tcltk::call(menu, "index", "end");
    if (last == "none") return out;
    // The index is that of the last entry, not a count, hence the inclusive bound: a menu of three
    // entries answers 2 and the loop visits 0, 1 and 2.
    for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i) {
      // A separator has neither a label nor a state, and asking Tk for them is an error, so its
      // type is tested first. It still takes a place in the result, which lets a test check where
      // the groups of a menu divide.
      if (Tcltk::call(menu, "type", i) == "separator") {
        out.emplace_back("-", "");
        continue;
      }
      out.emplace_back(Tcltk::call(menu, "entrycget", i, "-label"), Tcltk::call(menu, "entrycget", i, "-state"));
    }
    return out;
  }
  // "normal" for an enabled entry (Tk says "active" for the one under the
  // pointer or set so), "disabled", or "absent".
  static std::string state_of(const std::string& menu, const std::string& label) {
    // The first entry with the label decides. A missing entry gives "absent" and not "disabled",
    // so a command dropped from a menu cannot pass for one that is greyed out.
    for (const auto& [l, s] : entries(menu))
      if (l == label) return s == "active" ? "normal" : s;
    return "absent";
  }
  // Meant for menus that have entries. Separators are passed over before the label is asked for,
  // because Tk would fail on them.
  static std::string accelerator_of(const std::string& menu, const std::string& label) {
    const std::string last = Tcltk::call(menu, "index", "end");
    for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i)
      if (Tcltk::call(menu, "type", i) != "separator" && Tcltk::call(menu, "entrycget", i, "-label") == label)
        return Tcltk::call(menu, "entrycget", i, "-accelerator");
    return "absent";
  }

  // Each gate is given as its medium type, a blank and its name, in the order of the definition,
  // as in "link l0". The operator must be a defined local one, since the result of the lookup is
  // dereferenced at once.
  static std::vector<std::string> gates(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& g : Application::operatordef("", name)->gates) out.push_back(g.medium_type + " " + g.gate_name);
    return out;
  }
};

// Runs the same checks on an editable window and on a read-only library one, then runs bound
// scripts directly, by reading them from Tk and evaluating them, so no pointer or keyboard focus
// is involved.
TEST_F(Architecture_definitions_test, MenusInLibraryAndLocalWindows) {
  Architecture::architecture_create("lib", "fixed", {{"A", {"", "cpu"}, Types::Coord2d{20, 20}}}, "", {}, {},
                                    Types::No_coord{}, "");
  auto [w, g] = open("", "board");
  auto [wl, gl] = open("lib", "fixed");
  // Pairs a window with the state expected of the commands that alter its contents: "normal" for
  // the local board, "disabled" for lib/fixed. Entries compared with a literal "normal" must be
  // enabled in both.
  struct Case {
    Architecture_ctk::window_ptr w;
    Graph_ctk::canvas_graph* g;
    const char* editable;
  } cases[] = {{w, g.get(), "normal"}, {wl, gl.get(), "disabled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w->name);
    const std::string edit = c.w->menus[0].second, window = c.w->menus[1].second;
    // The menu of the menu bar and the one of the canvas have to offer the same commands in the
    // same state, so both go through one set of checks.
    for (const auto& m : {edit, c.g->canvas_menu}) {
      EXPECT_EQ(state_of(m, "Reference Operator"), c.editable);
      EXPECT_EQ(state_of(m, "Reference Medium"), c.editable);
      EXPECT_EQ(state_of(m, "Find Operator Reference"), "normal");
      EXPECT_EQ(state_of(m, "Find Medium Reference"), "normal");
      EXPECT_EQ(state_of(m, "Set As Main Architecture"), "normal");
      // Enabled for the library architecture too. The refusal belongs to archi_rename, which
      // throws; the test of the renames covers it.
      EXPECT_EQ(state_of(m, "Rename"), "normal");
      EXPECT_EQ(accelerator_of(m, "Set As Main Architecture"), "Ctrl-M");
      EXPECT_EQ(accelerator_of(m, "Rename"), "");
      EXPECT_EQ(state_of(m, "Copy"), "normal");
    }
    std::vector<std::string> labels;
    for (const auto& [l, s] : entries(window)) labels.push_back(l);
    // The whole list is compared, so an added entry, a changed order or a moved separator fails
    // here.
    EXPECT_EQ(labels, (std::vector<std::string>{"Refresh", "Align", "Auto position", "-", "Close", "Close Others",
                                                "Close All"}));
    EXPECT_EQ(accelerator_of(window, "Refresh"), "Ctrl-R");
    EXPECT_EQ(accelerator_of(window, "Close"), "Ctrl-W");
    const std::string om = Graph_ctk::menu_of_vtype(*c.g, vertex_kind::Operator);
    const std::string mm = Graph_ctk::menu_of_vtype(*c.g, vertex_kind::Media);
    EXPECT_EQ(state_of(om, "Rename"), c.editable);
    EXPECT_EQ(state_of(om, "Set As Main Operator"), c.editable);
    EXPECT_EQ(state_of(mm, "Rename"), c.editable);
    // Unlike the two medium and operator commands checked before it, this one is expected to be
    // enabled in the library window as well.
    EXPECT_EQ(state_of(mm, "Broadcast Mode"), "normal");
  }
  // The "Edit" menu posted, for review.
  {
    const std::string edit = w->menus[0].second;
    Gui_test::wait_shown(w->toplevel);
    // Tk posts a menu at screen coordinates, so the offsets 40 and 30 are added to the window's
    // own place on the screen. The wait before it matters: that place means little until the
    // window is shown.
    Tcltk::call(edit, "post", Tcltk::call_int("winfo", "rootx", w->toplevel) + 40,
                Tcltk::call_int("winfo", "rooty", w->toplevel) + 30);
    Gui_test::wait_shown(edit);
    Gui_test::screenshot(edit, "architecture_edit_menu");
    Tcltk::call(edit, "unpost");
  }
  // A double click on an operator box opens its definition's window.
  Tcltk::eval(Tcltk::call(g->canvas, "bind", Graph_ctk::tag_of_vertex(*g, {"P1", vertex_kind::Operator}),
                          "<Double-Button-1>"));
  // An assertion that ends the test, because front() on an empty list is undefined.
  ASSERT_FALSE(mw.windows.empty());
  EXPECT_EQ(mw.windows.front().first, Ihmcommon_ctk::window_type(Ihmcommon_ctk::window_kind::WOperator, {"", "cpu"}));
  Tcltk::eval(Tcltk::call(g->canvas, "bind", Graph_ctk::tag_of_vertex(*g, {"B", vertex_kind::Media}),
                          "<Double-Button-1>"));
  // The newest window stands first, so the medium's has taken the place the operator's had a
  // moment ago.
  EXPECT_EQ(mw.windows.front().first, Ihmcommon_ctk::window_type(Ihmcommon_ctk::window_kind::WMedia, {"", "bus"}));
  // Ten rebuilds leave the number of callbacks as it was.
  const std::size_t before = Tcltk::callback_count();
  // A rebuild may register callbacks for its new entries only if it releases those of the entries
  // it replaces. Repeating it makes a leak plain: one callback lost each time would give before +
  // 10.
  for (int i = 0; i < 10; ++i) Architecture_ctk::archi_menus_update(w, *g);
  EXPECT_EQ(Tcltk::callback_count(), before);
  // The keys belong to the window: Control-m makes it the main one,
  // Control-r redraws, Control-w closes.
  Tcltk::eval(Tcltk::call("bind", wl->toplevel, "<Control-Key-m>"));
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"lib", "fixed"}));
  EXPECT_EQ(Tcltk::call("wm", "title", wl->toplevel), "Architecture lib/fixed (main) - Read Only");
  // Board was the main architecture in the application text. Its title has to lose the "(main)"
  // mark although the key belonged to the other window, so the command must refresh the titles of
  // both.
  EXPECT_EQ(Tcltk::call("wm", "title", w->toplevel), "Architecture board");
  Tcltk::eval(Tcltk::call("bind", w->toplevel, "<Control-Key-r>"));
  // A redraw replaces the boxes: still two operators and three media. Drawing over the old ones
  // without removing them would give ten.
  EXPECT_EQ(g->vertices.size(), 5u);
  Tcltk::eval(Tcltk::call("bind", wl->toplevel, "<Control-Key-w>"));
  EXPECT_FALSE(Architecture_ctk::find_window(mw, "lib", "fixed"));
}

TEST_F(Architecture_definitions_test, ReferenceOperatorFollowsTheDefinitions) {
  // Deleted in the model and before the window opens, so the window is built with no operator
  // definition to refer to. Two medium definitions remain, which is why only the operator command
  // is disabled.
  Architecture::operator_definition_delete("", "cpu");
  auto [w, g] = open("", "board");
  const std::string edit = w->menus[0].second;
  EXPECT_EQ(state_of(edit, "Reference Operator"), "disabled");
  EXPECT_EQ(state_of(edit, "Reference Medium"), "normal");
  Architecture_ctk::operator_definition_create_named(mw, std::nullopt, " dsp ");
  // The path was read before the definition was made. The open window's menu has to be brought up
  // to date, and under the same widget path, without the window being opened again.
  EXPECT_EQ(state_of(edit, "Reference Operator"), "normal");
  // The new definition: local, no gate, no duration, the phase loop; its
  // window open.
  const auto d = Architecture::operator_definition_name_content("", "dsp");
  EXPECT_TRUE(d.gates.empty());
  EXPECT_TRUE(d.durations.empty());
  EXPECT_EQ(d.code_phases, (std::vector<Types::code_generation_phase>{Types::code_generation_phase::Loop}));
  ASSERT_FALSE(mw.windows.empty());
  EXPECT_EQ(mw.windows.front().first, Ihmcommon_ctk::window_type(Ihmcommon_ctk::window_kind::WOperator, {"", "dsp"}));
  EXPECT_EQ(Tcltk::call("wm", "title", mw.windows.front().second), "Operator dsp");
  Gui_test::wait_shown(mw.windows.front().second);
  Gui_test::screenshot(mw.windows.front().second, "operator_definition_window");
  // Only the creation is counted. The deletion made directly in the model and the opening of the
  // windows add nothing.
  EXPECT_EQ(changes, 1);
}

// Covers two ways of refusing. check_definition_name throws to its caller, while the creation
// commands show the reason in an error box and return normally.
TEST_F(Architecture_definitions_test, DefinitionNamesAndDuplicates) {
  // Blanks around the name are trimmed and an underscore may open it. A blank inside, a digit in
  // front or a hyphen refuses the whole text, with no attempt to keep the part that would do.
  struct Case {
    std::string text, name;  // "" for a refusal
  } cases[] = {{"dsp", "dsp"}, {"  _d2 ", "_d2"}, {"two words", ""}, {"2x", ""}, {"a-b", ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.name.empty()) {
      try {
        Architecture_ctk::check_definition_name(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const Failure& e) {
        EXPECT_EQ(e.msg(), "Invalid definition name " + c.text);
      }
    } else {
      EXPECT_EQ(Architecture_ctk::check_definition_name(c.text), c.name);
    }
  }
  // A name taken: the model's message, no window, no change.
  struct Dup {
    // The closures are called one by one in the loop below, after the answer to the error box has
    // been prepared. The last entry is no duplicate but a malformed name, whose message speaks of
    // an architecture name, not of a definition name.
    std::function<void()> define;
    std::string message;
  } dups[] = {
      {[&] { Architecture_ctk::operator_definition_create_named(mw, std::nullopt, "cpu"); },
       "Operator cpu already defined: ignoring second definition."},
      {[&] { Architecture_ctk::media_definition_create_named(mw, std::nullopt, "link"); },
       "Medium link defined twice: ignoring second definition."},
      {[&] { Architecture_ctk::architecture_definition_create_named(mw, std::nullopt, "board"); },
       "Architecture board defined twice : ignoring second definition."},
      {[&] { Architecture_ctk::architecture_definition_create_named(mw, std::nullopt, "9x"); },
       "Invalid architecture name 9x"},
  };
  for (const auto& d : dups) {
    // Declared anew for each command, so a box that failed to appear leaves it empty and cannot be
    // hidden by the message of the command before.
    std::string error;
    answer_error(&error);
    d.define();
    EXPECT_EQ(error, d.message);
  }
  EXPECT_TRUE(mw.windows.empty());
  EXPECT_EQ(changes, 0);
  // A new medium: SAM point-to-point; an architecture from blanks, an
  // identifier and more words: named by the identifier, 200 x 200.
  Architecture_ctk::media_definition_create_named(mw, std::nullopt, "wire");
  EXPECT_EQ(Application::mediadef("", "wire")->bus, Types::bustype::SamPP);
  std::string left_out;
  answer_error(&left_out);
  // Architectures read their name differently from operators: "two words" is refused above as an
  // operator's name, but here the opening identifier "net" is taken and the rest, "more words", is
  // only reported.
  Architecture_ctk::architecture_definition_create_named(mw, std::nullopt, "  net more words");
  EXPECT_EQ(left_out, "Syntax error; some elements may have been ignored: \"more words\"");
  EXPECT_EQ(Architecture::architecturename_content("", "net").dimension,
            (Types::coord2d{Types::Coord2d{200, 200}}));
  ASSERT_TRUE(Architecture_ctk::find_window(mw, "", "net"));
  // One for the medium and one for the architecture. The warning about the words left out does not
  // keep the second from counting as a change.
  EXPECT_EQ(changes, 2);
}

TEST_F(Architecture_definitions_test, RenamesOfTheArchitectureAndOfReferences) {
  auto [w, g] = open("", "board");
  // The group names P1 in two architectures. Only the entry of board may change when board is
  // renamed; the one of spare shows that the match is on the architecture and not on the
  // operator's name alone.
  Application::add_absolute_constraint({"g", {{{"", "board"}, "P1"}, {{"", "spare"}, "P1"}}});
  // A trailing word is dropped, and said; the registry and the title
  // follow, and the constraints that name its operators.
  std::string left_out;
  answer_error(&left_out);
  Architecture_ctk::archi_rename_to(w, "grid and more");
  EXPECT_EQ(w->name, "grid");
  EXPECT_EQ(left_out, "Syntax error; some elements may have been ignored: \"and more\"");
  EXPECT_EQ(Application::get_absolute_constraints().front().second,
            (std::vector<Application::operator_spec>{{{"", "grid"}, "P1"}, {{"", "spare"}, "P1"}}));
  EXPECT_EQ(Architecture::architectures_list(), (std::vector<Types::name_pair>{{"", "grid"}, {"", "spare"}}));
  EXPECT_EQ(Tcltk::call("wm", "title", w->toplevel), "Architecture grid (main)");
  EXPECT_EQ(changes, 1);
  // Opening the new name must find the window already there. A registry still holding the old name
  // would add a second window, and the count would be 2.
  open("", "grid");
  EXPECT_EQ(mw.archi_windows.size(), 1u);
  // A taken name is refused; a library architecture too.
  try {
    // This refusal is thrown to the caller, not shown in a box, so no answer is prepared for it.
    // The window must keep the name "grid".
    Architecture_ctk::archi_rename_to(w, "spare");
    ADD_FAILURE() << "accepted";
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Architecture spare defined twice : ignoring second definition.");
  }
  EXPECT_EQ(w->name, "grid");
  Architecture::architecture_create("lib", "fixed", {}, "", {}, {}, Types::No_coord{}, "");
  auto [wl, gl] = open("lib", "fixed");
  try {
    // The refusal must come before any dialog: nothing here is set up to answer one.
    Architecture_ctk::archi_rename(wl);
    ADD_FAILURE() << "accepted";
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Cannot rename a library architecture.");
  }
  // References: the selected operator and medium, one dialog after the
  // other.
  Graph_ctk::unselect_all_graph(*g);
  Graph_ctk::select_vertex(*g, {"P2", vertex_kind::Operator});
  Graph_ctk::select_vertex(*g, {"L", vertex_kind::Media});
  std::vector<std::string> initials;
  // Held in a std::function because the handler has to name itself in order to be armed again. It
  // and the list it fills are captured by reference and must live until the second dialog is
  // answered.
  std::function<void(const std::string&)> answer = [&](const std::string& dialog) {
    const auto entry = Gui_test::find_widget(dialog, "Entry");
    ASSERT_TRUE(entry);
    const std::string old = Tcltk::call(*entry, "get");
    initials.push_back(old);
    Tcltk::call(*entry, "delete", 0, "end");
    // The new name is built from the one the dialog proposed, P2 giving P2x and L giving Lx, so
    // the final names also prove that each dialog started from the right reference.
    Tcltk::call(*entry, "insert", 0, old + "x");
    if (auto b = Gui_test::find_widget(dialog, "Button", "-text", "OK")) Tcltk::call(*b, "invoke");
    // Armed again for the dialog that follows. After the first answer the list holds one name and
    // 1 < 2; after the second it holds two, and no handler is left waiting.
    if (initials.size() < 2) Gui_test::when_toplevel(w->toplevel, answer);
  };
  Gui_test::when_toplevel(w->toplevel, answer);
  Architecture_ctk::archi_selection_modify(w, *g);
  EXPECT_EQ(initials.size(), 2u);
  EXPECT_EQ(Architecture::operators_list("", "grid"), (std::vector<std::string>{"P1", "P2x"}));
  EXPECT_EQ(Architecture::media_list("", "grid"), (std::vector<std::string>{"Lx", "B", "C"}));
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"P2x", vertex_kind::Operator}));
  // Both ends of a connection follow the renames, the medium in each line and the operator in the
  // second.
  EXPECT_EQ(connections("grid"), (std::vector<std::string>{"P1.l0 Lx", "P2x.l0 Lx"}));
  // Set As Main Operator moves the mark.
  Graph_ctk::unselect_all_graph(*g);
  Graph_ctk::select_vertex(*g, {"P2x", vertex_kind::Operator});
  Architecture_ctk::archi_main_operator(w, *g);
  EXPECT_EQ(Architecture::operator_main_get("", "grid"), "P2x");
  EXPECT_EQ(Tcltk::call(g->canvas, "itemcget", Graph_ctk::tag_of_vertex(*g, {"P2x", vertex_kind::Operator}) + "name",
                        "-text"),
            "P2x (cpu) (main)");
}

// The typed fields of the architecture editor keep what they read and
// name in their warning, in an error box, the text they leave out.
TEST_F(Architecture_definitions_test, TypedFieldsNameTheTextTheyLeaveOut) {
  auto [w, g] = open("", "board");
  // Each field takes the text and gives what it stored, then puts the
  // application back as it was.
  using Typed_fields::field;
  // The name is read before board is given back. That second rename has no text to leave out, so
  // only the text under test can raise a warning.
  const field rename = [&w](const std::string& text) {
    Architecture_ctk::archi_rename_to(w, text);
    const std::string name = w->name;
    Architecture_ctk::archi_rename_to(w, "board");
    return name;
  };
  // The field returns nothing by itself, so the new architecture is found by comparing the list
  // before and after. It is then deleted, which lets a later case define the same name again.
  const field define = [this](const std::string& text) {
    const auto before = Architecture::architectures_list();
    Architecture_ctk::architecture_definition_create_named(mw, std::nullopt, text);
    std::string made;
    for (const auto& a : Architecture::architectures_list())
      if (std::find(before.begin(), before.end(), a) == before.end()) made = a.second;
    if (!made.empty()) Architecture_ctk::architecture_definition_delete(mw, made);
    return made;
  };
  // Returns the stored table written out as text. Nothing is put back here, since applying a text
  // replaces the table and the next case does not build on this one.
  const field durations = [this](const std::string& text) {
    Architecture_ctk::operator_durations_apply(mw, "", "cpu", text);
    return Ihmcommon_ctk::string_of_durations(Architecture::operator_definition_name_content("", "cpu").durations);
  };
  // A reference renamed, then given its name back.
  using modify_text = void (*)(const Architecture_ctk::window_ptr&, Graph_ctk::canvas_graph&, const std::string&,
                               const std::string&);
  // Builds the field of one reference from the command that renames it and the function that lists
  // its kind. The original name is copied into the returned closure, because the parameter is gone
  // by the time the closure runs.
  const auto reference = [&w, &g](modify_text modify, const std::string& original,
                                  std::vector<std::string> (*list)(const std::string&, const std::string&)) -> field {
    return [&w, &g, modify, original, list](const std::string& text) {
      const std::vector<std::string> before = list("", "board");
      // A rename keeps the reference's place in the list, so its index finds the new name whatever
      // it has become: P2 is at 1 among the operators, L at 0 among the media.
      const auto at = std::find(before.begin(), before.end(), original) - before.begin();
      modify(w, *g, original, text);
      const std::string name = list("", "board").at(static_cast<std::size_t>(at));
      modify(w, *g, name, original);
      return name;
    };
  };
  using Typed_fields::ignored;
  // Each row holds the field, the text typed, what must be stored and the warning. A comma ends
  // what is read and is not itself reported: "f = 3,5" stores 3 and reports "5". The hyphen of
  // "board-2" is reported with its digit. A single closing semicolon is accepted without a
  // warning.
  const std::vector<Typed_fields::typed_case> cases = {
      {"rename", "b,5", "b", ignored + "\"5\""},
      {"rename", " b2 and more words", "b2", ignored + "\"and more words\""},
      {"rename", "b3\n4", "b3", ignored + "\"4\""},
      {"rename", "b4;", "b4", ""},
      {"rename", "b5", "b5", ""},
      // Its own name is no rename, but the text it leaves out is still said.
      {"rename", "board-2", "board", ignored + "\"-2\""},
      {"define", "b,5", "b", ignored + "\"5\""},
      {"define", "\tb2 and more words", "b2", ignored + "\"and more words\""},
      {"define", "b3", "b3", ""},
      {"durations", "f = 3,5", "f = 3\n", ignored + "\"5\""},
      {"durations", "f = 2 g", "f = 2\n", ignored + "\"g\""},
      {"operator", "P3 x", "P3", ignored + "\"x\""},
      {"operator", "P3,5", "P3", ignored + "\"5\""},
      {"operator", " P4", "P4", ""},
      {"operator", "P2", "P2", ""},
      {"medium", "L2 and more", "L2", ignored + "\"and more\""},
      {"medium", "\tL3;", "L3", ""},
  };
  // The names given here are those in the first column of the cases. The last argument prepares
  // the answer to the error box that a warning brings up.
  Typed_fields::check({{"rename", rename},
                       {"define", define},
                       {"durations", durations},
                       {"operator", reference(Architecture_ctk::archi_operator_modify_text, "P2",
                                              Architecture::operators_list)},
                       {"medium", reference(Architecture_ctk::archi_media_modify_text, "L", Architecture::media_list)}},
                      cases, [this](std::string* error) { answer_error(error); });
}

// A reference renamed to a longer text is saved under the name that opens
// it: the saved application reads back to the same one, connections and
// all. A text that opens with no name is refused and renames nothing.
TEST_F(Architecture_definitions_test, RenamedReferencesReadBack) {
  auto [w, g] = open("", "board");
  // Operators first, then media, in one list, so a single comparison shows both what was renamed
  // and that nothing else moved.
  const auto names = [] {
    std::vector<std::string> out = Architecture::operators_list("", "board");
    for (const std::string& m : Architecture::media_list("", "board")) out.push_back(m);
    return out;
  };
  const std::vector<std::string> before = names();
  struct refusal {
    void (*modify)(const Architecture_ctk::window_ptr&, Graph_ctk::canvas_graph&, const std::string&,
                   const std::string&);
    std::string reference, text, message;
  };
  // Neither text opens with an identifier: one starts with a digit, the other with a semicolon,
  // although "L4" comes after it. The message quotes the whole text, and the refusal is thrown.
  for (const refusal& r : {refusal{Architecture_ctk::archi_operator_modify_text, "P2", "5x",
                                   "Invalid operator reference name 5x"},
                           refusal{Architecture_ctk::archi_media_modify_text, "L", "; L4",
                                   "Invalid medium reference name ; L4"}}) {
    SCOPED_TRACE(r.text);
    try {
      r.modify(w, *g, r.reference, r.text);
      ADD_FAILURE() << "no refusal";
    } catch (const Failure& f) {
      EXPECT_EQ(f.msg(), r.message);
    }
    EXPECT_EQ(names(), before);
  }
  std::string warning;
  answer_error(&warning);
  Architecture_ctk::archi_operator_modify_text(w, *g, "P2", "P2b x");
  // Each of the two renames leaves some text out and so shows a box of its own, which needs an
  // answer of its own. What the boxes say is tested with the typed fields.
  answer_error(&warning);
  Architecture_ctk::archi_media_modify_text(w, *g, "L", "L2,5");
  const std::vector<std::string> renamed = {"P1", "P2b", "L2", "B", "C"};
  ASSERT_EQ(names(), renamed);
  const std::string saved = Write::application_string();
  // The windows are closed before the saved text is read in, so that none is left showing the
  // application being replaced.
  Architecture_ctk::archi_close_all(mw);
  ASSERT_NO_THROW(read(saved));
  EXPECT_EQ(names(), renamed);
  // Saving what was read must give the same text again. This reaches further than the names: the
  // connections are in the text too, and would differ if one still named P2 or L.
  EXPECT_EQ(Write::application_string(), saved);
}

// The exports of the Edit menu onto a name that cannot be written say why
// in the main window's Error box, as the Gantt chart's do.
TEST_F(Architecture_definitions_test, AnExportThatCannotBeWrittenSaysWhyInTheErrorBox) {
  auto [w, g] = open("", "board");
  const std::string edit = w->menus[0].second;
  Gui_test::check_exports_refused(w->toplevel, top, Gui_test::graph_export_rows(), [&edit](const std::string& entry) {
    // Tk finds a menu entry by the label it displays, so the name of the export is translated
    // first, as the label is.
    Tcltk::call(edit, "invoke", I18n::transl(entry));
  });
  // The message is kept in the main window's messages too.
  EXPECT_NE(Tcltk::call(mw.message_text, "get", "1.0", "end").find("pipe.jpg: not a regular file!"),
            std::string::npos);
}

TEST_F(Architecture_definitions_test, BroadcastMode) {
  // The value shown for a selection of media: one of the two modes when all the flags agree,
  // "other" when they differ or when there is no flag at all.
  struct Value {
    std::vector<bool> flags;
    std::string value;
  } values[] = {{{true}, "Broadcast"}, {{false, false}, "No Broadcast"}, {{true, false}, "other"}, {{}, "other"}};
  for (const auto& v : values) EXPECT_EQ(Architecture_ctk::broadcast_value(v.flags), v.value);
  auto [w, g] = open("", "board");
  // Two media of different flags: OK without a choice sets both false.
  Graph_ctk::unselect_all_graph(*g);
  Graph_ctk::select_vertex(*g, {"B", vertex_kind::Media});
  Graph_ctk::select_vertex(*g, {"C", vertex_kind::Media});
  Gui_test::when_toplevel(w->toplevel, [](const std::string& box) {
    if (auto b = Gui_test::find_widget(box, "Button", "-text", "OK")) Tcltk::call(*b, "invoke");
  });
  Architecture_ctk::archi_selection_broadcast(w, *g);
  // This is the check that tells, since B was broadcast at the start. C was not, and would pass
  // even if the command had done nothing.
  EXPECT_FALSE(Architecture::medium_reference_name_content("", "board", "B").broadcast);
  EXPECT_FALSE(Architecture::medium_reference_name_content("", "board", "C").broadcast);
  // "Broadcast" chosen.
  Gui_test::when_toplevel(w->toplevel, [](const std::string& box) {
    if (auto r = Gui_test::find_widget(box, "Radiobutton", "-text", "Broadcast")) Tcltk::call(*r, "invoke");
    if (auto b = Gui_test::find_widget(box, "Button", "-text", "OK")) Tcltk::call(*b, "invoke");
  });
  // The selection is not made again, so it has to outlast the first run of the command. This time
  // C is the medium whose flag must change from its initial value.
  Architecture_ctk::archi_selection_broadcast(w, *g);
  EXPECT_TRUE(Architecture::medium_reference_name_content("", "board", "B").broadcast);
  EXPECT_TRUE(Architecture::medium_reference_name_content("", "board", "C").broadcast);
}

// Keeps the window of board and the window of the cpu definition open together, because an applied
// text has to reach the model, the definition's drawing and each reference on the board.
TEST_F(Architecture_definitions_test, GatesAndDurationsTexts) {
  auto [w, g] = open("", "board");
  Architecture_ctk::operator_definition_edit_libname(mw, std::nullopt, "", "cpu");
  const std::string defwin = mw.windows.front().second;
  const std::string canvas = Tcltk::child(defwin, "canvas");
  ASSERT_TRUE(Tcltk::exists(canvas));
  // The cases run in order on the same operator, each text replacing the whole list of gates. The
  // first drops l1 and adds b0, with several blanks allowed between type and name; the second
  // drops b0 and keeps the gate of a line that has a word too many.
  struct Case {
    std::string text;
    std::vector<std::string> gates;
    std::string warning;
  } cases[] = {
      {"link l0\nbus   b0\n", {"link l0", "bus b0"}, ""},
      {"link l0 extra\n", {"link l0"}, "Syntax error; some elements may have been ignored: \"extra\""},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    // Prepared only where a warning is due, so that no answer is left waiting for a later box.
    if (!c.warning.empty()) answer_error(&error);
    Architecture_ctk::operator_gates_apply(mw, canvas, "", "cpu", c.text);
    EXPECT_EQ(gates("cpu"), c.gates);
    EXPECT_EQ(error, c.warning);
    // The definition window draws one row per gate; both references on
    // the canvas were refreshed with the new gates.
    EXPECT_EQ(Tcltk::call_list(canvas, "find", "withtag", "gateCnx").size(), c.gates.size());
    for (const char* r : {"P1", "P2"}) {
      const auto& v = Graph_ctk::find_vertex(*g, r);
      // P1 and P2 refer to the same definition, so both boxes must show 2, then 1, then 0 ports.
      EXPECT_EQ(v.ports.size(), c.gates.size()) << r;
    }
  }
  // The empty text removed every gate and every connection through one.
  EXPECT_EQ(connections("board"), (std::vector<std::string>{}));
  EXPECT_TRUE(g->edges.empty());
  // Durations: the entries that parsed replace the table, a warning shown.
  std::string error;
  answer_error(&error);
  Architecture_ctk::operator_durations_apply(mw, "", "cpu", "f = 3\nthis is no duration\nlib/h = 2.5\n");
  EXPECT_EQ(error, "Syntax error; some elements may have been ignored: \"this is no duration\"");
  // The faulty line stands between two good ones, f and lib/h. Both are stored, so reading goes on
  // after the line it could not use.
  EXPECT_EQ(Architecture::operator_definition_name_content("", "cpu").durations.size(), 2u);
  Architecture_ctk::media_durations_apply(mw, "", "link", "int = 2\nimage = 100\n");
  EXPECT_EQ(Architecture::medium_definition_name_content("", "link").durations.size(), 2u);
  Gui_test::screenshot(defwin, "operator_definition_gates");
}

TEST_F(Architecture_definitions_test, BusTypeCancelledAndChosen) {
  Architecture_ctk::media_definition_edit_libname(mw, std::nullopt, "", "link");
  const std::string win = mw.windows.front().second;
  // The window of a medium definition carries the application's banner as its title, where an
  // operator's has the operator's name.
  EXPECT_EQ(Tcltk::call("wm", "title", win), Basic::banner());
  // Another type is chosen before Cancel, so a dialog that stored the choice at the click of the
  // radio button would be caught by the check that follows.
  Gui_test::when_toplevel(win, [](const std::string& box) {
    if (auto r = Gui_test::find_widget(box, "Radiobutton", "-text", "SAM MultiPoint")) Tcltk::call(*r, "invoke");
    if (auto b = Gui_test::find_widget(box, "Button", "-text", "Cancel")) Tcltk::call(*b, "invoke");
  });
  Architecture_ctk::media_bustype_edit(mw, win, "", "link");
  EXPECT_EQ(Application::mediadef("", "link")->bus, Types::bustype::SamPP);
  Gui_test::when_toplevel(win, [](const std::string& box) {
    if (auto r = Gui_test::find_widget(box, "Radiobutton", "-text", "RAM")) Tcltk::call(*r, "invoke");
    if (auto b = Gui_test::find_widget(box, "Button", "-text", "OK")) Tcltk::call(*b, "invoke");
  });
  Architecture_ctk::media_bustype_edit(mw, win, "", "link");
  EXPECT_EQ(Application::mediadef("", "link")->bus, Types::bustype::Ram);
  // The cancelled dialog does not count as a change; only the one closed with OK does.
  EXPECT_EQ(changes, 1);
}

// The library architecture refers to the local medium link on purpose: deleting link must clear it
// from board, while the box M in the library window stays.
TEST_F(Architecture_definitions_test, DeletionsReachLocalWindowsOnly) {
  Architecture::architecture_create("lib", "fixed", {}, "",
                                    {{"M", {"", "link"}, false, Types::Coord2d{20, 20}}}, {}, Types::No_coord{}, "");
  auto [w, g] = open("", "board");
  auto [wl, gl] = open("lib", "fixed");
  Architecture_ctk::media_definition_edit_libname(mw, std::nullopt, "", "link");
  ASSERT_EQ(mw.windows.front().first, Ihmcommon_ctk::window_type(Ihmcommon_ctk::window_kind::WMedia, {"", "link"}));
  const std::string medwin = mw.windows.front().second;
  Architecture_ctk::media_definition_delete(mw, "link");
  EXPECT_FALSE(Tcltk::exists(medwin));
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {"L", vertex_kind::Media}));
  EXPECT_TRUE(Graph_ctk::exists_vertex(*gl, {"M", vertex_kind::Media}));
  // Both connections of board ended at L, so no edge is left. B and C remain, being references to
  // bus.
  EXPECT_TRUE(g->edges.empty());
  EXPECT_EQ(Architecture::media_list("", "board"), (std::vector<std::string>{"B", "C"}));
  // The constraints lose the operators deleted, and a constraint its last
  // one.
  const Application::operator_spec p1{{"", "board"}, "P1"}, q{{"", "spare"}, "Q"};
  // This constraint names P1 alone and must vanish with it. The group added next also names an
  // operator of spare, so it must stay with that one entry.
  Application::add_constraint({{"", "top", "a"}, {p1}});
  Application::add_absolute_constraint({"g", {p1, q}});
  Architecture_ctk::operator_definition_delete(mw, "cpu");
  EXPECT_TRUE(Architecture::operators_list("", "board").empty());
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {"P1", vertex_kind::Operator}));
  EXPECT_TRUE(Application::get_constraints().empty());
  EXPECT_EQ(Application::get_absolute_constraints().front().second, std::vector<Application::operator_spec>{q});
  // Z is no operator of board. The constraint must go all the same, which shows that deleting an
  // architecture removes the entries that name it without looking for the operator.
  Application::add_constraint({{"", "top", "b"}, {{{"", "board"}, "Z"}}});
  Architecture_ctk::architecture_definition_delete(mw, "board");
  EXPECT_TRUE(Application::get_constraints().empty());
  EXPECT_FALSE(Architecture_ctk::find_window(mw, "", "board"));
  EXPECT_EQ(Architecture::architectures_list(),
            (std::vector<Types::name_pair>{{"", "spare"}, {"lib", "fixed"}}));
  // One for each definition deleted: the medium, the operator and the architecture. The
  // constraints added directly to the application do not count.
  EXPECT_EQ(changes, 3);
}

}  // namespace
