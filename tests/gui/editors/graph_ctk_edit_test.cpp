// The graph canvas's editing commands: the clipboard within a canvas and
// across two canvases of one kind, the edit lock, fresh names, the popup
// menus with their entries and states, and the keyboard shortcuts.
#include "gui/editors/graph_ctk.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/i18n.hpp"
#include "graph_ctk_fixture.hpp"

namespace {

using Graph_ctk::port_direction;
using Test_support::shape;
using Test_support::stroke;
using fake = Test_support::fake_graph_editor;

// Turns clipboards, graphs and menus into lists of text, so that a test compares whole results at
// once and a failure shows what differs. The graph's lists are read in their own order, which is
// newest first: a, b and c, created in that order, come back as c, b, a.
class Graph_edit_test : public Gui_test::Graph_canvas_fixture {
 protected:
  // a -> b -> c, a -> c.
  void three() {
    editor->vertex("a", shape::box, {20, 20});
    editor->vertex("b", shape::box, {120, 20});
    editor->vertex("c", shape::disc, {220, 20});
    editor->edge("a", "o", "b", "i");
    editor->edge("b", "o", "c", "i");
    editor->edge("a", "o", "c", "i", stroke::dashed);
  }
  // The vertices alone, or with the edges between them (as a rubber band
  // around them selects them).
  void select(std::initializer_list<const char*> names, bool with_edges = false) {
    Graph_ctk::unselect_all(c);
    // Holding std::string and not const char* makes contains compare the text; pointers would
    // differ from the names stored in the vertices.
    std::set<std::string> chosen;
    for (const char* n : names) {
      Graph_ctk::select(*g, &vertex(n));
      chosen.insert(n);
    }
    if (!with_edges) return;
    // With a and b chosen this picks a.o>b.i alone, as the two other edges end at c; with a, b and
    // c chosen it picks all three.
    for (const auto& e : g->edges)
      if (chosen.contains(e->source->vertex->name) && chosen.contains(e->destination->vertex->name))
        Graph_ctk::select(*g, e.get());
  }
  // A space follows each vertex name and precedes each edge, so an empty clipboard reads "|" and a
  // lone vertex reads "a |".
  static std::string content(const Graph_ctk::canvas_clipboard& cb) {
    std::string out;
    for (const auto& v : cb->vertices) out += v.name + " ";
    out += "|";
    for (const auto& e : cb->edges) out += " " + Test_support::edge_text(e);
    return out;
  }
  std::vector<std::string> vertex_names() const {
    std::vector<std::string> out;
    for (const auto& v : g->vertices) out.push_back(v->name);
    return out;
  }
  std::vector<std::string> edge_names() const {
    std::vector<std::string> out;
    for (const auto& e : g->edges) out.push_back(Test_support::edge_text(Graph_ctk::edgeid_of_edge(*e)));
    return out;
  }
  // A menu's entries as "type label accelerator state".
  static std::vector<std::string> menu_entries(const std::string& m) {
    std::vector<std::string> out;
    // Tk answers "none" for an empty menu and otherwise the index of the last entry itself, which
    // is why the loop runs up to and including it.
    const std::string last = Tcltk::call(m, "index", "end");
    if (last == "none") return out;
    for (std::int64_t i = 0; i <= Tcltk::to_int(last); ++i) {
      const std::string type = Tcltk::call(m, "type", i);
      if (type == "separator") {
        // Tk gives separators no -label option, so asking for one below would raise an error.
        out.push_back("-");
        continue;
      }
      std::string line = type + " " + Tcltk::call(m, "entrycget", i, "-label");
      if (type == "command") {
        const std::string acc = Tcltk::call(m, "entrycget", i, "-accelerator");
        if (!acc.empty()) line += " [" + acc + "]";
        if (Tcltk::call(m, "entrycget", i, "-state") == "disabled") line += " disabled";
      }
      out.push_back(line);
    }
    return out;
  }
  // Tk first tries its own index forms, such as a number, "end" or "active", and then matches the
  // text as a pattern against the labels from the top; a label in one of those forms, or with
  // pattern characters, could find another entry.
  static std::int64_t index_of(const std::string& m, const std::string& label) {
    return Tcltk::call_int(m, "index", label);
  }
  void key(const std::string& event) { Gui_test::press_key(top, event); }

  // The labels pass through transl so the comparison holds in any language of the interface.
  // Options comes last, and several tests rely on that when they fetch its submenu by the index
  // "end".
  static std::vector<std::string> standard() {
    using I18n::transl;
    return {"command " + transl("Copy") + " [Ctrl-C]",
            "command " + transl("Cut") + " [Ctrl-X]",
            "command " + transl("Paste") + " [Ctrl-V]",
            "command " + transl("Delete") + " [Delete]",
            "-",
            "command " + transl("Postscript File"),
            "command " + transl("Jpeg File"),
            "-",
            "cascade " + transl("Options")};
  }
};

// ---------------------------------------------------------------------------
// Clipboard

TEST_F(Graph_edit_test, CopyKeepsTheEdgesWithBothEndsSelected) {
  three();
  struct row {
    std::vector<const char*> vertices;
    std::vector<std::pair<const char*, const char*>> edges;  // (source, destination), ports o and i
    std::string clipboard;
  };
  // The last row selects the vertices oldest first and the edges newest first, and both come out
  // newest first: c b a, and b.o>c.i before a.o>b.i.
  const std::vector<row> rows{
      {{"a", "b"}, {{"a", "b"}}, "b a | a.o>b.i"},
      {{"a", "b"}, {}, "b a |"},                      // only selected edges are copied
      {{"a"}, {{"a", "b"}}, "a |"},                    // an edge with one end is not copied
      {{}, {{"a", "b"}, {"b", "c"}}, "|"},             // edges alone: an empty clipboard
      {{"a", "b", "c"}, {{"b", "c"}, {"a", "b"}}, "c b a | b.o>c.i a.o>b.i"},
  };
  for (const auto& r : rows) {
    Graph_ctk::unselect_all(c);
    for (const char* n : r.vertices) Graph_ctk::select(*g, &vertex(n));
    for (const auto& [s, d] : r.edges) Graph_ctk::select(*g, &edge(s, "o", d, "i"));
    take_log();
    Graph_ctk::selection_copy(*g);
    EXPECT_EQ(content(g->clipboard), r.clipboard);
    // The editor is told of the copy even when nothing lands in the clipboard: the row with edges
    // alone logs "copy |".
    EXPECT_EQ(take_log({"copy"}), std::vector<std::string>{"copy " + r.clipboard});
  }
}

TEST_F(Graph_edit_test, PastingIntoTheSameCanvasRenames) {
  three();
  select({"a", "b"}, true);
  Graph_ctk::selection_copy(*g);
  take_log();
  Graph_ctk::paste(*g);
  // The vertices go first because the edge needs their new names: b became b_1 and a became a_1,
  // so a.o>b.i is made as a_1.o>b_1.i.
  EXPECT_EQ(take_log({"paste"}), (std::vector<std::string>{"paste b as b_1", "paste a as a_1", "paste a_1.o>b_1.i"}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"a_1", "b_1"}));
  EXPECT_EQ(vertex("a_1").position, (Graph_ctk::point{30, 30}));
  EXPECT_NO_THROW(edge("a_1", "o", "b_1", "i"));
  // Once more: the next free names; the clipboard was not used up.
  Graph_ctk::paste(*g);
  // The clipboard still says a, and with a and a_1 taken the next name is a_2, not a_1_1.
  EXPECT_EQ(selection(), (std::vector<std::string>{"a_2", "b_2"}));
  EXPECT_NO_THROW(edge("a_2", "o", "b_2", "i"));
  EXPECT_EQ(content(g->clipboard), "b a | a.o>b.i");
}

TEST_F(Graph_edit_test, TheClipboardIsSharedByTheCanvasesOfOneKind) {
  three();
  // Handing over g's clipboard is what makes two canvases of one kind; other_kind below gets none
  // and so starts with its own.
  fake same_kind(top, false, g->clipboard);
  fake other_kind(top);
  select({"a", "b", "c"}, true);
  Graph_ctk::selection_copy(*g);
  Graph_ctk::paste(*same_kind.graph);
  // The names are free there: kept.
  std::vector<std::string> names;
  for (const auto& v : same_kind.graph->vertices) names.push_back(v->name);
  // The clipboard holds c, b, a and is pasted in that order, so a is made last and is read first.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(same_kind.graph->edges.size(), 3u);
  EXPECT_TRUE(Graph_ctk::find_vertex(*same_kind.graph, "c").kind == Graph_ctk::vtype(shape::disc));
  EXPECT_EQ(Graph_ctk::selected(*same_kind.graph).first.size(), 3u);
  // A canvas of another kind has its own, empty, clipboard.
  Graph_ctk::paste(*other_kind.graph);
  EXPECT_TRUE(other_kind.graph->vertices.empty());
  // A copy in the second canvas replaces the content for both.
  Graph_ctk::unselect_all(same_kind.canvas());
  Graph_ctk::select(*same_kind.graph, &Graph_ctk::find_vertex(*same_kind.graph, "b"));
  // The copy has to change the clipboard object both canvases hold. Putting a new one in its place
  // would leave g with the three vertices copied earlier.
  Graph_ctk::selection_copy(*same_kind.graph);
  EXPECT_EQ(content(g->clipboard), "b |");
}

TEST_F(Graph_edit_test, DeleteAndCutCallTheEditorEdgesFirst) {
  three();
  select({"b"});
  // a.o>c.i is selected by itself because it does not touch b and would otherwise survive; the two
  // edges at b stay unselected and go with their vertex.
  Graph_ctk::select(*g, &edge("a", "o", "c", "i"));
  take_log();
  Graph_ctk::selection_delete(*g);
  // The selected edge goes first, then the edges still hanging on b, then b itself, so no edge
  // outlives its vertex.
  EXPECT_EQ(take_log({"delete"}),
            (std::vector<std::string>{"delete a.o>c.i", "delete b.o>c.i", "delete a.o>b.i", "delete b"}));
  EXPECT_EQ(vertex_names(), (std::vector<std::string>{"c", "a"}));
  EXPECT_TRUE(g->edges.empty());
  EXPECT_TRUE(with_tag("Handle").empty());

  select({"a"});
  Graph_ctk::selection_cut(*g);
  EXPECT_EQ(content(g->clipboard), "a |");
  EXPECT_EQ(vertex_names(), std::vector<std::string>{"c"});
}

TEST_F(Graph_edit_test, TheEditLockStopsCutDeleteAndPasteButNotCopy) {
  three();
  select({"a"});
  Graph_ctk::option_set(*g, Graph_ctk::option_edit_lock, "1");
  take_log();
  Graph_ctk::selection_cut(*g);
  Graph_ctk::selection_delete(*g);
  Graph_ctk::paste(*g);
  EXPECT_TRUE(take_log().empty());
  EXPECT_EQ(vertex_names().size(), 3u);
  // A locked cut does not even copy: the clipboard is as empty as before.
  EXPECT_TRUE(g->clipboard->vertices.empty());
  // The keys too; Control-C still copies.
  key("<Control-v>");
  key("<Delete>");
  key("<Control-x>");
  EXPECT_EQ(vertex_names().size(), 3u);
  key("<Control-c>");
  EXPECT_EQ(content(g->clipboard), "a |");
  // The clipboard now holds a, so here the lock alone stops the paste; the earlier pastes had an
  // empty clipboard and would have added nothing anyway.
  key("<Control-v>");
  EXPECT_EQ(vertex_names().size(), 3u);
  EXPECT_EQ(take_log({"copy", "paste", "delete"}), std::vector<std::string>{"copy a |"});
}

TEST_F(Graph_edit_test, KeysOnTheKeyWindow) {
  three();
  select({"a", "b"}, true);
  key("<Control-c>");
  EXPECT_EQ(content(g->clipboard), "b a | a.o>b.i");
  key("<Control-v>");
  EXPECT_EQ(selection(), (std::vector<std::string>{"a_1", "b_1"}));
  key("<Delete>");
  EXPECT_EQ(vertex_names(), (std::vector<std::string>{"c", "b", "a"}));
  select({"c"});
  key("<Control-x>");
  EXPECT_EQ(vertex_names(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(content(g->clipboard), "c |");
  // With Shift the key is another: nothing.
  select({"a"});
  // a is selected, so if this reached the copy command the clipboard would read "a |" and not "c
  // |".
  key("<Control-Shift-C>");
  EXPECT_EQ(content(g->clipboard), "c |");
  // The bindings are the canvas's, one per key.
  for (const char* k : {"<Control-Key-c>", "<Control-Key-x>", "<Control-Key-v>", "<Key-Delete>"})
    EXPECT_NE(Tcltk::call("bind", top, k), "") << k;
}

TEST_F(Graph_edit_test, APasteTheEditorDoesNotMakeFails) {
  three();
  select({"a", "b"}, true);
  Graph_ctk::selection_copy(*g);
  // The editor makes nothing: selecting b's copy, the first, fails.
  g->on_vertex_paste = [](Graph_ctk::canvas_graph&, const Graph_ctk::vertex_id&, const std::string&) {};
  // Making the vertex is the handler's work; paste looks the copy up afterwards in order to select
  // it, and that lookup throws when the handler made nothing.
  EXPECT_THROW(Graph_ctk::paste(*g), Not_found);
  EXPECT_EQ(vertex_names().size(), 3u);
  EXPECT_EQ(content(g->clipboard), "b a | a.o>b.i");
}

TEST_F(Graph_edit_test, PasteStepsByHand) {
  three();
  take_log();
  // The result pairs the name asked for with the name given: z is free and stays z, a is taken and
  // becomes a_1. Such pairs are what edge_paste uses to find the ends.
  EXPECT_EQ(Graph_ctk::vertex_paste(*g, {"z", shape::box}), std::make_pair(std::string("z"), std::string("z")));
  EXPECT_EQ(Graph_ctk::vertex_paste(*g, {"a", shape::box}), std::make_pair(std::string("a"), std::string("a_1")));
  // The first pair of a name counts.
  Graph_ctk::edge_paste(*g, {{"a", "a_1"}, {"a", "z"}, {"b", "z"}},
                        {{"a", shape::box, "o"}, {"b", shape::box, "i"}, stroke::dashed});
  EXPECT_EQ(take_log({"paste"}), (std::vector<std::string>{"paste z as z", "paste a as a_1", "paste a_1.o>z.i"}));
  EXPECT_TRUE(edge("a_1", "o", "z", "i").edge_type == Graph_ctk::etype(stroke::dashed));
}

TEST_F(Graph_edit_test, FreshNames) {
  // A taken name that ends in an underscore and digits counts on from that number, others try _1
  // first. op meets op_1 and ends at op_2; a_007 counts as 7, passes the taken a_8 and gives a_9
  // without zeros; x_ has no digits and becomes x__1. The twenty nines exceed 64 bits, so the
  // counting cannot rest on a machine integer of that size.
  const std::set<std::string> taken{"op", "op_1", "a_b_9", "x_", "a_007", "a_8", "v_99999999999999999999", "_5"};
  auto is_taken = [&](const std::string& n) { return taken.contains(n); };
  const std::vector<std::pair<std::string, std::string>> rows{
      {"free", "free"},   {"op", "op_2"},   {"a_b_9", "a_b_10"},
      {"x_", "x__1"},     {"a_007", "a_9"}, {"v_99999999999999999999", "v_100000000000000000000"},
      {"_5", "_6"},       {"op_1", "op_2"}};
  for (const auto& [name, fresh] : rows) EXPECT_EQ(Graph_ctk::find_name(name, is_taken), fresh) << name;
}

// ---------------------------------------------------------------------------
// Menus

TEST_F(Graph_edit_test, TheMenusHaveTheStandardEntries) {
  auto with_change = standard();
  // Edge menus put the change of type in front, so its cascade has index 0, the index the tests
  // use to fetch it.
  with_change.insert(with_change.begin(), {"cascade " + I18n::transl("Change Edge Type"), "-"});
  EXPECT_EQ(menu_entries(g->canvas_menu), standard());
  for (const auto& k : g->vertex_kinds) EXPECT_EQ(menu_entries(k.menu), standard()) << k.text;
  for (const auto& t : g->edge_types) EXPECT_EQ(menu_entries(t.menu), with_change) << t.text;
  // The Options submenu: the check entry on option 4's variable.
  const std::string options = Tcltk::call(g->canvas_menu, "entrycget", "end", "-menu");
  // A tear-off line would be entry 0 and shift the others by one, upsetting the fixed indexes used
  // below.
  EXPECT_FALSE(Tcltk::call_bool(options, "cget", "-tearoff"));
  EXPECT_EQ(menu_entries(options),
            std::vector<std::string>{"checkbutton " + I18n::transl("Move Edges while Moving Vertices")});
  EXPECT_EQ(Tcltk::call(options, "entrycget", 0, "-variable"), *Graph_ctk::option_gettv(*g, 4));
  // Change Edge Type: one radio entry per type.
  const std::string m = g->edge_types[0].menu;
  const std::string change = Tcltk::call(m, "entrycget", 0, "-menu");
  EXPECT_FALSE(Tcltk::call_bool(change, "cget", "-tearoff"));
  EXPECT_EQ(menu_entries(change), (std::vector<std::string>{"radiobutton Solid", "radiobutton Dashed"}));
  // Value and label are the same text, so writing a type's text into the shared variable marks its
  // radio entry.
  EXPECT_EQ(Tcltk::call(change, "entrycget", 1, "-value"), "Dashed");
  EXPECT_EQ(Tcltk::call(change, "entrycget", 1, "-variable"), g->hovered_edge_type_var);
}

TEST_F(Graph_edit_test, ASingleEdgeTypeHasNoChangeEntry) {
  const std::string frame = Tcltk::new_child(top, "single");
  Tcltk::call("frame", frame);
  auto one = Graph_ctk::create({.parent = frame, .key_window = frame, .edge_types = {{"Only", stroke::solid}}});
  EXPECT_EQ(menu_entries(one->edge_types[0].menu), standard());
  auto none = Graph_ctk::create({.parent = frame});
  EXPECT_EQ(menu_entries(none->canvas_menu), standard());
}

TEST_F(Graph_edit_test, MenuCommandsAndTheChangeOfType) {
  three();
  const std::string m = g->canvas_menu;
  select({"a", "b"}, true);
  Tcltk::call(m, "invoke", index_of(m, I18n::transl("Copy")));
  EXPECT_EQ(content(g->clipboard), "b a | a.o>b.i");
  Tcltk::call(m, "invoke", index_of(m, I18n::transl("Paste")));
  EXPECT_EQ(selection(), (std::vector<std::string>{"a_1", "b_1"}));
  Tcltk::call(m, "invoke", index_of(m, I18n::transl("Delete")));
  EXPECT_EQ(g->vertices.size(), 3u);

  // The pointer over the dashed edge a -> c shows its type in the radio
  // entries; choosing Solid changes the selected edges that allow it.
  editor->vertex("s", shape::box, {20, 200},
                 {fake::port("o", port_direction::Out, {stroke::dashed})});
  editor->edge("s", "o", "c", "i", stroke::dashed);
  auto& ac = edge("a", "o", "c", "i");
  // Three quarters along the line, clear of b.
  const auto line = coords(with_tag(ac.tag).at(0));
  move(std::lround(line[0] + (line[2] - line[0]) * 0.75), std::lround(line[1] + (line[3] - line[1]) * 0.75));
  ASSERT_EQ(g->hovered, ac.tag);
  EXPECT_EQ(Tcltk::get_var(g->hovered_edge_type_var), "Dashed");
  Graph_ctk::unselect_all(c);
  Graph_ctk::select(*g, &ac);
  Graph_ctk::select(*g, &edge("s", "o", "c", "i"));
  const std::string em = Graph_ctk::menu_of_etype(*g, stroke::dashed);
  const std::string change = Tcltk::call(em, "entrycget", 0, "-menu");
  EXPECT_EQ(Tcltk::call(change, "entrycget", 0, "-label"), "Solid");
  take_log();
  Tcltk::call(change, "invoke", 0);
  EXPECT_EQ(Tcltk::get_var(g->hovered_edge_type_var), "Solid");
  // ac was taken before the change and is still read here: the edge object stays and its type is
  // changed in place.
  EXPECT_TRUE(ac.edge_type == Graph_ctk::etype(stroke::solid));
  EXPECT_TRUE(edge("s", "o", "c", "i").edge_type == Graph_ctk::etype(stroke::dashed));  // s.o: dashed only
  EXPECT_EQ(take_log({"change"}), std::vector<std::string>{"change a.o>c.i dashed>solid"});
}

TEST_F(Graph_edit_test, TheOptionsEntryAndOptionFourFollowEachOther) {
  const std::string options = Tcltk::call(g->canvas_menu, "entrycget", "end", "-menu");
  // Option 4 starts as 1, so the first call turns it off and the second on again.
  Tcltk::call(options, "invoke", 0);
  EXPECT_EQ(Graph_ctk::option_get(*g, 4), "0");
  Tcltk::call(options, "invoke", 0);
  EXPECT_EQ(Graph_ctk::option_get(*g, 4), "1");
  Graph_ctk::option_set(*g, 4, "0");
  EXPECT_EQ(Tcltk::get_var(Tcltk::call(options, "entrycget", 0, "-variable")), "0");
  // Every menu's entry shows the same variable.
  const std::string vm = Tcltk::call(g->vertex_kinds[1].menu, "entrycget", "end", "-menu");
  EXPECT_EQ(Tcltk::call(vm, "entrycget", 0, "-variable"), Tcltk::call(options, "entrycget", 0, "-variable"));
}

TEST_F(Graph_edit_test, OneOptionsCascadePerMenu) {
  const std::string m = g->canvas_menu;
  Graph_ctk::update_menu_option(*g, m);
  EXPECT_EQ(menu_entries(m), standard());
  // An editor's menu: cleared, the standard entries, a separator and its own.
  Graph_ctk::clear_menu(m);
  EXPECT_EQ(menu_entries(m), std::vector<std::string>{});
  Graph_ctk::update_menu_edit(*g, m);
  Tcltk::call(m, "add", "separator");
  Tcltk::call(m, "add", "command", "-label", "Mine");
  // The expected list keeps the cascade ahead of Mine and has it once, although this call comes
  // after Mine was added.
  Graph_ctk::update_menu_option(*g, m);
  auto expected = standard();
  expected.insert(expected.end(), {"-", "command Mine"});
  EXPECT_EQ(menu_entries(m), expected);
  // A menu of the editor's own gets its cascade once.
  const std::string own = Tcltk::new_child(top, "own");
  Tcltk::call("menu", own, "-tearoff", 0);
  Graph_ctk::update_menu_option(*g, own);
  Graph_ctk::update_menu_option(*g, own);
  // The first call brings its own separator, even into an empty menu; the second adds nothing.
  EXPECT_EQ(menu_entries(own), (std::vector<std::string>{"-", "cascade " + I18n::transl("Options")}));
}

// Menus rebuilt while the window lives gather no callbacks, and neither do
// the shortcuts bound again with them.
TEST_F(Graph_edit_test, CallbacksStayFlatOverMenuRebuilds) {
  three();
  // One rebuild of the menus runs before counting, so the baseline is what a rebuild leaves and
  // not the state after creation.
  Graph_ctk::update_menu_canvas(*g, g->canvas_menu);
  Graph_ctk::update_menu_vertices(*g);
  Graph_ctk::update_menu_edges(*g);
  const std::size_t count = Tcltk::callback_count();
  const std::size_t menus = Tcltk::call_list("winfo", "children", c).size();
  for (int k = 0; k < 10; ++k) {
    Graph_ctk::update_menu_canvas(*g, g->canvas_menu);
    Graph_ctk::update_menu_vertex(*g, g->vertex_kinds[0].menu);
    Graph_ctk::update_menu_vertices(*g);
    Graph_ctk::update_menu_edges(*g);
    Graph_ctk::update_menu_edge(*g, g->edge_types[1].menu, stroke::dashed);
    EXPECT_EQ(Tcltk::callback_count(), count) << k;
    EXPECT_EQ(Tcltk::call_list("winfo", "children", c).size(), menus) << k;
  }
  // The keys still work after the rebuilds.
  select({"a"});
  key("<Control-c>");
  EXPECT_EQ(content(g->clipboard), "a |");
}

TEST_F(Graph_edit_test, ButtonThreePopsTheMenuOfTheThingUnderThePointer) {
  three();
  const std::string vm = Graph_ctk::menu_of_vtype(*g, shape::box);
  move(40, 25);  // over a
  // Hovering swaps the canvas's button 3 script. Looking for the menu's name in it checks the
  // choice without posting a menu.
  EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-3>").find(vm), std::string::npos);
  move(400, 300);  // the background
  EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-3>").find(g->canvas_menu), std::string::npos);
}

}  // namespace
