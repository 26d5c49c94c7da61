// The graph canvas's model: tags, creation, options, vertices, ports and
// edges, their lookups, redrawing and removal, and the callbacks it keeps.
#include "gui/editors/graph_ctk.hpp"

#include <algorithm>

#include "graph_ctk_fixture.hpp"

namespace {

using Graph_ctk::port_direction;
using Test_support::shape;
using Test_support::stroke;
using fake = Test_support::fake_graph_editor;

// Adds nothing to the fixture but a suite name. Each test gets a newly built fixture, so vertices,
// edges and options do not carry over. Graph_ctk::tag_create() takes no graph, though, so tests
// compare tag numbers with one drawn on the spot instead of with fixed values.
class Graph_ctk_test : public Gui_test::Graph_canvas_fixture {};

// Skips the three characters "TAG" and parses the rest, so "TAG12" gives 12. std::stoll stops at
// the first non-digit and throws when no digit follows the prefix.
std::int64_t number_of(const std::string& tag) { return std::stoll(tag.substr(3)); }

TEST_F(Graph_ctk_test, TagsComeFromOneCounterForVerticesPortsAndEdges) {
  // Drawing a tag uses up its number, so this one becomes the baseline n. Vertex a then takes n+1
  // and its ports n+2 and n+3, b takes n+4 with ports n+5 and n+6, and the edge gets n+7.
  const std::string before = Graph_ctk::tag_create();
  ASSERT_EQ(before.substr(0, 3), "TAG");
  const std::int64_t n = number_of(before);
  editor->vertex("a", shape::box, {20, 20});
  editor->vertex("b", shape::box, {120, 20});
  editor->edge("a", "o", "b", "i");
  auto& a = vertex("a");
  auto& b = vertex("b");
  EXPECT_EQ(a.tag, "TAG" + std::to_string(n + 1));
  EXPECT_EQ(a.ports[0]->tag, "TAG" + std::to_string(n + 2));
  EXPECT_EQ(a.ports[1]->tag, "TAG" + std::to_string(n + 3));
  EXPECT_EQ(b.tag, "TAG" + std::to_string(n + 4));
  EXPECT_EQ(edge("a", "o", "b", "i").tag, "TAG" + std::to_string(n + 7));
  // This call draws from the counter too. Getting n+8 proves that no number was taken in between
  // for anything else, such as single canvas items.
  EXPECT_EQ(Graph_ctk::tag_create(), "TAG" + std::to_string(n + 8));

  // Every item of a vertex carries its tag and its special tags.
  for (const auto& item : with_tag(a.tag)) {
    EXPECT_TRUE(has_tag(item, "Movable")) << item;
    EXPECT_TRUE(has_tag(item, "Zoomable")) << item;
  }
  EXPECT_EQ(with_tag(a.tag).size(), 4u);  // frame, name, two ports
  // A port's tag with "Cnx" appended marks one item of that port, separate from the plain port
  // tag.
  EXPECT_EQ(with_tag(a.ports[1]->tag + "Cnx").size(), 1u);
  const auto edge_items = with_tag(edge("a", "o", "b", "i").tag);
  ASSERT_EQ(edge_items.size(), 1u);
  EXPECT_TRUE(has_tag(edge_items[0], "Zoomable"));
  EXPECT_FALSE(has_tag(edge_items[0], "Movable"));

  EXPECT_EQ(Graph_ctk::tag_of_specialtags(Graph_ctk::movable), "Movable");
  EXPECT_EQ(Graph_ctk::tag_of_specialtags(Graph_ctk::zoomable), "Zoomable");
  EXPECT_THROW(Graph_ctk::tag_of_specialtags(2), Not_found);
  EXPECT_EQ(Graph_ctk::string_of_tag(std::string("TAG3")), "TAG3");
  // The integer alternative stands for a single canvas item, which has no tag text to give, so the
  // result is empty and nothing is thrown.
  EXPECT_EQ(Graph_ctk::string_of_tag(std::int64_t{12}), "");

  // The Gantt chart's way: a special tag added to a tag or to an item.
  const std::string item = with_tag(b.tag).front();
  // Created without Movable on purpose: the tag found further down can then only come from
  // add_specialtag.
  editor->vertex("u", shape::disc, {220, 20}, {}, {.movable = false});
  const std::string u = with_tag(vertex("u").tag).front();
  EXPECT_FALSE(has_tag(u, "Movable"));
  Graph_ctk::add_specialtag(*g, vertex("u").tag, Graph_ctk::movable);
  EXPECT_TRUE(has_tag(u, "Movable"));
  // Item ids come back from Tk as text. Converting to an integer picks the form that addresses one
  // item, where the call above addressed the items sharing the vertex's tag.
  Graph_ctk::add_specialtag(*g, std::stoll(u), Graph_ctk::zoomable);
  EXPECT_TRUE(has_tag(u, "Zoomable"));
  // An unknown special tag is refused here just as in tag_of_specialtags, even though the item
  // itself exists.
  EXPECT_THROW(Graph_ctk::add_specialtag(*g, item, 3), Not_found);
}

TEST_F(Graph_ctk_test, CreationBuildsTheWidgetsOptionsAndMenus) {
  // The record.
  EXPECT_TRUE(g->vertices.empty());
  EXPECT_TRUE(g->edges.empty());
  EXPECT_EQ(g->zoom_x, 1.0);
  EXPECT_EQ(g->zoom_y, 1.0);
  EXPECT_EQ(editor->resets, 1);  // creation ends with a reset
  EXPECT_EQ(Graph_ctk::canvas(*g), c);
  EXPECT_EQ(Tcltk::widget_class(c), "Canvas");
  EXPECT_EQ(Graph_ctk::scale_y_scrollbar(*g), g->vscrollbar);

  // The options, newest first; 4 alone has a variable.
  std::vector<std::pair<int, std::string>> options;
  for (const auto& o : g->options) {
    options.emplace_back(o.id, o.value);
    EXPECT_EQ(o.variable.has_value(), o.id == 4);
  }
  EXPECT_EQ(options, (std::vector<std::pair<int, std::string>>{{4, "1"}, {2, "0"}, {1, "Both"}, {0, "1"}}));
  // The option's value is held twice, in its record and in a Tcl variable, and both must start out
  // equal.
  EXPECT_EQ(Tcltk::get_var(*Graph_ctk::option_gettv(*g, 4)), "1");
  EXPECT_THROW(Graph_ctk::option_get(*g, 3), Not_found);
  EXPECT_THROW(Graph_ctk::option_set(*g, 3, "x"), Not_found);

  // Scrollbars and sliders; one slider only.
  EXPECT_EQ(Tcltk::widget_class(g->hscrollbar), "Scrollbar");
  EXPECT_EQ(Tcltk::call(g->vscrollbar, "cget", "-orient"), "vertical");
  // Both sliders are created and configured even on a canvas that shows one: hscale answers cget
  // here but is missing from the packed list below.
  for (const auto& s : {g->hscale, g->vscale}) {
    EXPECT_EQ(Tcltk::call_double(s, "cget", "-from"), 1.0);
    EXPECT_EQ(Tcltk::call_double(s, "cget", "-to"), 100.0);
    EXPECT_EQ(Tcltk::call_double(s, "cget", "-resolution"), 0.5);
    EXPECT_FALSE(Tcltk::call_bool(s, "cget", "-showvalue"));
  }
  EXPECT_EQ(Tcltk::call_double(g->vscale, "get"), 1.0);
  // pack lists its slaves in packing order, and that order is also the layout: each widget takes
  // its strip from the space left over. The canvas comes last and gets the remainder, so packing
  // it earlier would change the arrangement.
  const auto packed = Tcltk::call_list("pack", "slaves", editor->frame());
  EXPECT_EQ(packed, (std::vector<std::string>{g->hscrollbar, g->vscrollbar, g->vscale, c}));

  // The menus: children of the canvas without tear-off entry.
  std::vector<std::string> menus{g->canvas_menu, Graph_ctk::menu_of_vtype(*g, shape::box),
                                 Graph_ctk::menu_of_vtype(*g, shape::disc),
                                 Graph_ctk::menu_of_etype(*g, stroke::solid),
                                 Graph_ctk::menu_of_etype(*g, stroke::dashed)};
  for (const auto& m : menus) {
    EXPECT_EQ(Tcltk::call("winfo", "parent", m), c);
    EXPECT_EQ(Tcltk::widget_class(m), "Menu");
    EXPECT_FALSE(Tcltk::call_bool(m, "cget", "-tearoff"));
  }
  // std::unique drops only neighbouring duplicates, hence the sort. It returns the old end exactly
  // when the five menu paths differ, meaning no two types share a menu.
  std::sort(menus.begin(), menus.end());
  EXPECT_EQ(std::unique(menus.begin(), menus.end()), menus.end());
  EXPECT_EQ(Graph_ctk::get_menu_canvas(*g), g->canvas_menu);
  EXPECT_EQ(Graph_ctk::get_menu_vertex(*g, shape::disc), Graph_ctk::menu_of_vtype(*g, shape::disc));
  // Looks for the menu's path inside the binding script, so the right button is tied to this menu
  // without fixing the script's exact wording.
  EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-3>").find(g->canvas_menu), std::string::npos);

  // The edge types by text and back.
  EXPECT_EQ(Tcltk::get_var(g->new_edge_type_var), "Solid");
  EXPECT_TRUE(Graph_ctk::etype_of_texttype(*g, "Dashed") == Graph_ctk::etype(stroke::dashed));
  EXPECT_EQ(Graph_ctk::texttype_of_etype(*g, stroke::dashed), "Dashed");
  EXPECT_THROW(Graph_ctk::etype_of_texttype(*g, "Dotted"), Not_found);
  // Another enumeration with the same value is another type.
  EXPECT_THROW(Graph_ctk::texttype_of_etype(*g, shape::box), Not_found);
  // A plain int is accepted as a vertex type, since types are compared by C++ type and value
  // together. An unregistered one ends in Not_found, not in a default menu.
  EXPECT_THROW(Graph_ctk::menu_of_vtype(*g, 7), Not_found);
}

TEST_F(Graph_ctk_test, ScrollbarsAndPointerReachTheEditor) {
  // Lies well outside the window, so that the scroll region is larger than the view. Without it
  // the scroll commands would have nowhere to move.
  editor->vertex("far", shape::box, {1500, 1000});
  Graph_ctk::set_scrollregion(c);
  take_log();
  // What the scrollbars' commands receive, as Tk calls them.
  Tcltk::eval(Tcltk::call(g->hscrollbar, "cget", "-command") + " moveto 0.5");
  // Tk appends its own words to the -command prefix, so joining the strings and evaluating the
  // result takes the same path as a real click on the scrollbar.
  Tcltk::eval(Tcltk::call(g->vscrollbar, "cget", "-command") + " scroll 2 units");
  EXPECT_EQ(take_log(), (std::vector<std::string>{"hscroll moveto 0.5", "vscroll scroll 2 units"}));
  // The view moved; the region was fitted again around it.
  EXPECT_GT(Tcltk::call_double(c, "canvasx", 0), 500.0);
  EXPECT_GT(Tcltk::call_double(c, "canvasy", 0), 0.0);
  EXPECT_EQ(Graph_ctk::origin(c).x, Graph_ctk::conv_window_canvas(c, 0, 0).x);
  // The canvas tells the scrollbars its view.
  Tcltk::update();
  // Tk canvases report a changed view to their scroll commands at idle time. Before the update
  // above, the scrollbar could still hold the previous fractions.
  EXPECT_EQ(Tcltk::call(g->hscrollbar, "get"), Tcltk::call(c, "xview"));

  // event generate handles the event at once by default, so both log entries exist by the next
  // statement without another update.
  Tcltk::call("event", "generate", c, "<Enter>");
  Tcltk::call("event", "generate", c, "<Leave>");
  EXPECT_EQ(take_log(), (std::vector<std::string>{"canvas enter", "canvas leave"}));
}

TEST_F(Graph_ctk_test, TheScrollRegionHoldsTheItemsAndTheView) {
  const std::int64_t w = Tcltk::call_int("winfo", "width", c), h = Tcltk::call_int("winfo", "height", c);
  // Reads the region back as integers in the order left, top, right, bottom, the same order as the
  // box used below.
  auto region = [&] {
    std::vector<std::int64_t> out;
    for (const auto& v : Tcltk::call_obj(c, "cget", "-scrollregion").elements()) out.push_back(v.to_int());
    return out;
  };
  // Empty: the window, 2 pixels smaller.
  Graph_ctk::set_scrollregion(c);
  EXPECT_EQ(region(), (std::vector<std::int64_t>{0, 0, w - 2, h - 2}));
  EXPECT_EQ(Graph_ctk::origin(c), (Graph_ctk::point{0, 0}));
  // The items, 5 pixels around them, from the view's corner at least.
  editor->vertex("a", shape::box, {-100, 50});
  editor->vertex("b", shape::box, {1000, 900});
  // Measured before the selection adds its handles. If the handles counted, the region computed
  // afterwards would no longer match this box.
  const auto box = bbox("all");
  Graph_ctk::select_vertex(*g, {"b", shape::box});  // handles do not count
  Graph_ctk::set_scrollregion(c);
  // The corner moves only towards negative coordinates. A box whose left edge is at -100 gives x0
  // = -105, while a top edge at 50 gives 45, so min keeps y0 at 0. The far sides are at least one
  // window away from this corner: with x0 = -105, w = 400 and a right edge at 1040, max(295, 1045)
  // - 2 is 1043.
  const std::int64_t x0 = std::min<std::int64_t>(0, box[0] - 5), y0 = std::min<std::int64_t>(0, box[1] - 5);
  // b is far below the view's corner: the region reaches it.
  EXPECT_EQ(region(), (std::vector<std::int64_t>{x0, y0, std::max(x0 + w, box[2] + 5) - 2,
                                                 std::max(y0 + h, box[3] + 5) - 2}));
  EXPECT_EQ(Graph_ctk::origin(c), (Graph_ctk::point{x0, y0}));
  // Window points in canvas coordinates follow the view.
  Tcltk::call(c, "xview", "moveto", 0.5);
  const auto view = Tcltk::call_obj(c, "xview").elements();
  // The view is given as fractions of the scroll region, and xb - xa is the share that fits in the
  // window. The pixels hidden on the left are therefore w * xa / (xb - xa): with w = 400 and a
  // view from 0.5 to 0.75 that is 800. Adding x0 and the window offset 10 gives the canvas
  // coordinate.
  const double xa = view[0].to_double(), xb = view[1].to_double();
  // The window-to-canvas formula, which floating point may put a pixel short, and
  // Tk's own view.
  EXPECT_NEAR(static_cast<double>(Graph_ctk::conv_window_canvas(c, 10, 20).x),
              static_cast<double>(x0 + static_cast<std::int64_t>(static_cast<double>(w) * xa / (xb - xa)) + 10), 1.0);
  // Compared exactly, unlike the formula: Tk's answer is the one the conversion has to agree with.
  EXPECT_EQ(static_cast<double>(Graph_ctk::conv_window_canvas(c, 10, 20).x), Tcltk::call_double(c, "canvasx", 10));
}

TEST_F(Graph_ctk_test, TwoSlidersCanvas) {
  // The second argument asks for both sliders. This is a second canvas under the same top window,
  // so the fixture's own canvas is left alone.
  Test_support::fake_graph_editor two(top, true);
  const auto& t = *two.graph;
  // Compared with the one-slider canvas, hscale comes in just before the canvas, which still takes
  // the space that remains.
  EXPECT_EQ(Tcltk::call_list("pack", "slaves", two.frame()),
            (std::vector<std::string>{t.hscrollbar, t.vscrollbar, t.vscale, t.hscale, t.canvas}));
  EXPECT_EQ(Tcltk::call_int(t.canvas, "cget", "-xscrollincrement"), 10);
  EXPECT_EQ(Tcltk::call_int(t.canvas, "cget", "-yscrollincrement"), 10);
  EXPECT_EQ(Tcltk::call_double(t.hscale, "get"), 1.0);
  EXPECT_EQ(Tcltk::call(t.hscale, "cget", "-orient"), "horizontal");
}

TEST_F(Graph_ctk_test, OptionFourAndItsCheckEntryFollowEachOther) {
  const std::string var = *Graph_ctk::option_gettv(*g, 4);
  // Setting the option must write through to the variable, otherwise a check entry bound to it
  // would show the old state.
  Graph_ctk::option_set(*g, 4, "0");
  EXPECT_EQ(Tcltk::get_var(var), "0");
  EXPECT_EQ(Graph_ctk::option_get(*g, 4), "0");
  // A check entry writes the variable.
  Tcltk::set_var(var, "1");
  // The variable was written without going through option_set, so the getter must follow the
  // variable and not a stale copy in the record. The value flips each time to make a missed update
  // visible.
  EXPECT_EQ(Graph_ctk::option_get(*g, 4), "1");
  Tcltk::set_var(var, "0");
  EXPECT_EQ(Graph_ctk::option_get(*g, 4), "0");
  // Setting an option moves its entry to the front.
  Graph_ctk::option_set(*g, 1, "Horizontal");
  EXPECT_EQ(g->options.front().id, 1);
  EXPECT_EQ(g->options.front().value, "Horizontal");
  EXPECT_FALSE(g->options.front().variable);
  // The entry is replaced, not added a second time: the list keeps its four ids and only their
  // order changes.
  EXPECT_EQ(g->options.size(), 4u);
}

TEST_F(Graph_ctk_test, DuplicateVerticesAndEdgesAreIgnored) {
  editor->vertex("a", shape::box, {20, 20});
  editor->vertex("a", shape::box, {200, 200});
  ASSERT_EQ(g->vertices.size(), 1u);
  EXPECT_EQ(vertex("a").position, (Graph_ctk::point{20, 20}));
  // Counts items on the canvas, not records: four are those of one vertex, so the ignored
  // duplicate left no stray drawing behind.
  EXPECT_EQ(with_tag("Movable").size(), 4u);

  // The same name with another kind is another vertex; lookups by name find
  // the newer.
  editor->vertex("a", shape::disc, {120, 120});
  // Name and kind together identify a vertex, so this is no duplicate, though the name alone is
  // now ambiguous.
  ASSERT_EQ(g->vertices.size(), 2u);
  EXPECT_TRUE(vertex("a").kind == Graph_ctk::vtype(shape::disc));
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"a", shape::box}));
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"a", shape::disc}));
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {"b", shape::box}));
  EXPECT_EQ((*g->vertices.begin())->position, (Graph_ctk::point{120, 120}));  // newest first

  editor->vertex("b", shape::box, {300, 20});
  editor->edge("a", "o", "b", "i", stroke::solid);
  // The type is not part of an edge's identity. The same two ports are already joined, so the
  // dashed request is dropped and the solid edge stays as it was.
  editor->edge("a", "o", "b", "i", stroke::dashed);
  ASSERT_EQ(g->edges.size(), 1u);
  EXPECT_TRUE(edge("a", "o", "b", "i").edge_type == Graph_ctk::etype(stroke::solid));
  // The edge joins the ports of the newer a.
  EXPECT_EQ(edge("a", "o", "b", "i").source->vertex, &vertex("a"));

  // Without a descriptor for its type, no edge is made.
  editor->no_descriptor = true;
  // Runs from b to a, which no existing edge does. It therefore cannot be turned away as a
  // duplicate, and the missing descriptor alone explains the unchanged count.
  editor->edge("b", "o", "a", "i");
  EXPECT_EQ(g->edges.size(), 1u);
}

TEST_F(Graph_ctk_test, PortLookupsByDirection) {
  // Two ports share the name x and differ only in direction, y works both ways, and z is an output
  // only. Together they separate the exact lookup from the looser ones.
  editor->vertex("v", shape::box, {20, 20},
                 {fake::port("x", port_direction::In), fake::port("x", port_direction::Out),
                  fake::port("y", port_direction::InOut), fake::port("z", port_direction::Out)});
  auto& v = vertex("v");
  EXPECT_EQ(&Graph_ctk::find_port(*g, "v", "x", port_direction::Out), v.ports[1].get());
  EXPECT_EQ(&Graph_ctk::find_pin(*g, "v", "x"), v.ports[0].get());
  EXPECT_EQ(&Graph_ctk::find_pout(*g, "v", "x"), v.ports[1].get());
  // find_pin accepts In and InOut, find_pout accepts Out and InOut, so both return the same y.
  // find_port wants the exact direction, which is why asking it for y as In throws below.
  EXPECT_EQ(&Graph_ctk::find_pin(*g, "v", "y"), v.ports[2].get());
  EXPECT_EQ(&Graph_ctk::find_pout(*g, "v", "y"), v.ports[2].get());
  EXPECT_THROW(Graph_ctk::find_pin(*g, "v", "z"), Not_found);
  EXPECT_THROW(Graph_ctk::find_port(*g, "v", "y", port_direction::In), Not_found);
  EXPECT_THROW(Graph_ctk::find_pout(*g, "w", "x"), Not_found);
  EXPECT_THROW(Graph_ctk::find_vertex(*g, "w"), Not_found);
  EXPECT_THROW(Graph_ctk::find_edge(*g, "v", "x", "v", "x"), Not_found);
  EXPECT_EQ(Graph_ctk::tag_of_vertex(*g, {"v", shape::box}), v.tag);
  EXPECT_EQ(Graph_ctk::tag_of_port(*g, {"v", shape::box}, "z", port_direction::Out), v.ports[3]->tag);
  const Graph_ctk::port_id id = Graph_ctk::portid_of_port(*v.ports[2]);
  EXPECT_EQ(id, (Graph_ctk::port_id{"v", shape::box, "y"}));
}

TEST_F(Graph_ctk_test, AnEdgeToAMissingPortChangesNothing) {
  editor->vertex("a", shape::box, {20, 20});
  editor->vertex("b", shape::box, {120, 20});
  // Taking a tag moves the counter on, so the next one is one higher. If this returns TAG40, next
  // is 41.
  const std::int64_t next = number_of(Graph_ctk::tag_create()) + 1;
  const std::size_t items = Tcltk::call_list(c, "find", "all").size();
  // An input is no source, an output no destination.
  for (const Graph_ctk::edge_spec& e : std::vector<Graph_ctk::edge_spec>{{"a", "i", "b", "i", stroke::solid},
                                                                         {"a", "o", "b", "o", stroke::solid},
                                                                         {"a", "o", "c", "i", stroke::solid}})
    EXPECT_THROW(Graph_ctk::edge_create_from_etype(*g, e), Not_found);
  EXPECT_TRUE(g->edges.empty());
  EXPECT_EQ(Tcltk::call_list(c, "find", "all").size(), items);
  // Three failed attempts used no number, so both ends are looked up before a tag is drawn or an
  // item is created. Reversing that order would leave traces of an edge that does not exist.
  EXPECT_EQ(Graph_ctk::tag_create(), "TAG" + std::to_string(next));
}

TEST_F(Graph_ctk_test, RemovalCallsNothingDeletionCallsEdgesFirst) {
  // One operation and all it should leave behind. The log holds the editor callbacks in order, and
  // an empty one means that the operation must stay silent.
  struct row {
    const char* name;
    std::function<void(Graph_ctk::canvas_graph&)> act;
    std::vector<std::string> log;
    std::vector<std::string> vertices;  // left, newest first
    std::vector<std::string> edges;     // left, newest first
  };
  auto find = [](Graph_ctk::canvas_graph& gg, const char* n) -> Graph_ctk::canvas_vertex& {
    return Graph_ctk::find_vertex(gg, n);
  };
  // Before each action the edges, newest first, are a.o>c.i, b.o>c.i and a.o>b.i. Deleting b
  // therefore reports b.o>c.i, then a.o>b.i, and b itself last, while the edges are already dealt
  // with. The remove forms take away the same edges without a callback.
  const std::vector<row> rows{
      {"vertex_remove", [&](auto& gg) { Graph_ctk::vertex_remove(gg, find(gg, "b")); }, {}, {"c", "a"}, {"a.o>c.i"}},
      {"vertex_delete",
       [&](auto& gg) { Graph_ctk::vertex_delete(gg, find(gg, "b")); },
       {"delete b.o>c.i", "delete a.o>b.i", "delete b"},
       {"c", "a"},
       {"a.o>c.i"}},
      {"edge_remove", [&](auto& gg) { Graph_ctk::edge_remove_graph(gg, "a", "o", "b", "i"); }, {}, {"c", "b", "a"},
       {"a.o>c.i", "b.o>c.i"}},
      {"edge_delete",
       [&](auto& gg) { Graph_ctk::edge_delete(gg, Graph_ctk::find_edge(gg, "b", "o", "c", "i")); },
       {"delete b.o>c.i"},
       {"c", "b", "a"},
       {"a.o>c.i", "a.o>b.i"}},
      {"port_remove",
       [&](auto& gg) { Graph_ctk::port_remove(gg, Graph_ctk::find_pout(gg, "a", "o")); },
       {},
       {"c", "b", "a"},
       {"b.o>c.i"}},
      {"vertex_remove_graph", [&](auto& gg) { Graph_ctk::vertex_remove_graph(gg, {"c", shape::box}); }, {}, {"b", "a"},
       {"a.o>b.i"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share one canvas, so each starts from an empty graph. Otherwise the leftovers of
    // one row would be treated as duplicates in the next.
    Graph_ctk::reset(*g);
    editor->vertex("a", shape::box, {20, 20});
    editor->vertex("b", shape::box, {120, 20});
    editor->vertex("c", shape::box, {220, 20});
    editor->edge("a", "o", "b", "i");
    editor->edge("b", "o", "c", "i");
    editor->edge("a", "o", "c", "i");
    const std::string a_out = Graph_ctk::find_pout(*g, "a", "o").tag;
    // Tags are copied as strings because the vertices and edges may be destroyed by the action.
    // All are collected first and the survivors struck out afterwards, which leaves exactly the
    // tags of what was removed.
    std::vector<std::string> removed_tags;
    for (const auto& v : g->vertices) removed_tags.push_back(v->tag);
    for (const auto& e : g->edges) removed_tags.push_back(e->tag);
    // Empties the log after the setup, so that it holds only what the action itself causes.
    take_log();
    r.act(*g);
    EXPECT_EQ(take_log(), r.log);
    std::vector<std::string> vs, es;
    for (const auto& v : g->vertices) vs.push_back(v->name);
    for (const auto& e : g->edges) es.push_back(Test_support::edge_text(Graph_ctk::edgeid_of_edge(*e)));
    EXPECT_EQ(vs, r.vertices);
    EXPECT_EQ(es, r.edges);
    // What is gone has no item left.
    for (const auto& v : g->vertices) std::erase(removed_tags, v->tag);
    for (const auto& e : g->edges) std::erase(removed_tags, e->tag);
    for (const auto& t : removed_tags) EXPECT_TRUE(with_tag(t).empty()) << t;
    // A removed port needs its own check: its vertex survives, and the collected tags cover
    // vertices and edges only.
    if (std::string(r.name) == "port_remove") {
      EXPECT_TRUE(with_tag(a_out).empty());
      EXPECT_EQ(vertex("a").ports.size(), 1u);
      EXPECT_THROW(Graph_ctk::find_pout(*g, "a", "o"), Not_found);
    }
  }
}

TEST_F(Graph_ctk_test, ChangingTheTypeOfAnEdge) {
  editor->vertex("a", shape::box, {20, 20},
                 {fake::port("o", port_direction::Out), fake::port("s", port_direction::Out, {stroke::solid})});
  editor->vertex("b", shape::box, {120, 20});
  editor->edge("a", "o", "b", "i");
  editor->edge("a", "s", "b", "i");
  take_log();
  // The reference is used again after the change: the edge object and its tag stay, and only the
  // canvas item behind them is replaced.
  auto& both = edge("a", "o", "b", "i");
  const std::string before = with_tag(both.tag).at(0);
  Graph_ctk::edge_changetype(*g, both, stroke::dashed);
  EXPECT_EQ(take_log(), std::vector<std::string>{"change a.o>b.i solid>dashed"});
  EXPECT_TRUE(both.edge_type == Graph_ctk::etype(stroke::dashed));
  const auto after = with_tag(both.tag);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0], before);  // drawn again, dashed
  EXPECT_EQ(Tcltk::call(c, "itemcget", after[0], "-dash"), "-");
  EXPECT_TRUE(has_tag(after[0], "Zoomable"));

  // Port s allows only solid edges: nothing happens.
  auto& only_solid = edge("a", "s", "b", "i");
  // Item ids are compared later to show that a refused change does not even redraw the edge.
  const auto items = with_tag(only_solid.tag);
  Graph_ctk::edge_changetype(*g, only_solid, stroke::dashed);
  EXPECT_TRUE(take_log().empty());
  EXPECT_TRUE(only_solid.edge_type == Graph_ctk::etype(stroke::solid));
  EXPECT_EQ(with_tag(only_solid.tag), items);
}

TEST_F(Graph_ctk_test, RefreshingAVertexRebuildsItsPortsAndEdges) {
  editor->vertex("a", shape::box, {20, 20});
  editor->vertex("b", shape::box, {120, 20});
  editor->vertex("c", shape::box, {220, 20});
  editor->edge("a", "o", "b", "i");
  editor->edge("b", "o", "c", "i");
  auto& b = vertex("b");
  const std::string old_in = b.ports[0]->tag;
  // b gets a third port; only the edge from a is listed again.
  editor->refreshed["b"] = {{fake::port("i", port_direction::In), fake::port("o", port_direction::Out),
                             fake::port("p", port_direction::Out)},
                            {{"a", "o", "b", "i", stroke::dashed}}};
  take_log();
  Graph_ctk::vertex_refresh(*g, b);
  // The edge to c disappears without a delete callback, since a refresh rebuilds the drawing and
  // is not a deletion by the user.
  EXPECT_TRUE(take_log().empty());
  ASSERT_EQ(b.ports.size(), 3u);
  EXPECT_NE(b.ports[0]->tag, old_in);
  EXPECT_TRUE(with_tag(old_in).empty());
  EXPECT_EQ(with_tag(b.tag).size(), 5u);  // frame, name, three ports
  EXPECT_EQ(with_tag(b.ports[2]->tag + "Cnx").size(), 1u);
  std::vector<std::string> es;
  for (const auto& e : g->edges) es.push_back(Test_support::edge_text(Graph_ctk::edgeid_of_edge(*e)));
  EXPECT_EQ(es, std::vector<std::string>{"a.o>b.i"});
  EXPECT_TRUE(edge("a", "o", "b", "i").edge_type == Graph_ctk::etype(stroke::dashed));
  // The port objects are new as well, so the edge must point to the new one. The vertex object is
  // kept, which is why b is still usable.
  EXPECT_EQ(edge("a", "o", "b", "i").destination.get(), b.ports[0].get());
  for (const auto& item : with_tag(b.tag)) EXPECT_TRUE(has_tag(item, "Movable"));

  // By name, with nothing given back: no port, no edge.
  editor->refreshed.erase("b");
  Graph_ctk::vertex_refresh_graph(*g, {"b", shape::box});
  EXPECT_TRUE(b.ports.empty());
  EXPECT_TRUE(g->edges.empty());
}

TEST_F(Graph_ctk_test, RenamingAVertexKeepsItsEdges) {
  editor->vertex("a", shape::box, {20, 20});
  editor->vertex("b", shape::box, {120, 20});
  editor->edge("a", "o", "b", "i");
  Graph_ctk::rename_vertex(*g, "a", "z");
  // Equal tags show that the edge's source is the renamed vertex itself and not a copy under the
  // new name.
  EXPECT_EQ(vertex("z").tag, Graph_ctk::find_edge(*g, "z", "o", "b", "i").source->vertex->tag);
  EXPECT_THROW(Graph_ctk::find_vertex(*g, "a"), Not_found);
  EXPECT_THROW(Graph_ctk::find_edge(*g, "a", "o", "b", "i"), Not_found);
  // The joined ports stay joined under the new name.
  editor->edge("z", "o", "b", "i", stroke::dashed);
  EXPECT_EQ(g->edges.size(), 1u);
  EXPECT_EQ(Test_support::edge_text(Graph_ctk::edgeid_of_edge(**g->edges.begin())), "z.o>b.i");
}

TEST_F(Graph_ctk_test, RefreshAndResetRedrawOrForgetEverything) {
  editor->vertex("a", shape::box, {20, 20}, fake::in_out(), {.select = true});
  editor->vertex("b", shape::disc, {120, 20});
  editor->edge("a", "o", "b", "i");
  ASSERT_EQ(selection(), std::vector<std::string>{"a"});
  // Includes the selection handles, as a was created selected. They make up the four items missing
  // after the refresh.
  const auto items = Tcltk::call_list(c, "find", "all");
  Graph_ctk::refresh(*g);
  // Every item is new, the same number of them without the handles; the
  // selection is gone.
  const auto redrawn = Tcltk::call_list(c, "find", "all");
  EXPECT_EQ(redrawn.size(), items.size() - 4);
  // A Tk canvas does not reuse item ids, so an id found in both lists would mean an item that was
  // kept instead of redrawn.
  for (const auto& i : redrawn) EXPECT_EQ(std::find(items.begin(), items.end(), i), items.end());
  EXPECT_TRUE(selection().empty());
  EXPECT_EQ(with_tag("Movable").size(), 8u);
  EXPECT_EQ(with_tag(edge("a", "o", "b", "i").tag).size(), 1u);

  Graph_ctk::reset(*g);
  // The first reset came from creating the canvas, the second from the call above.
  EXPECT_EQ(editor->resets, 2);
  EXPECT_TRUE(g->vertices.empty());
  EXPECT_TRUE(g->edges.empty());
  EXPECT_TRUE(Tcltk::call_list(c, "find", "all").empty());
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {"a", shape::box}));
  // The names are free again.
  editor->vertex("a", shape::box, {20, 20});
  EXPECT_EQ(g->vertices.size(), 1u);
}

TEST_F(Graph_ctk_test, ANewVertexFollowsTheZoom) {
  // Only zoom_x is set and zoom_y stays 1.0, yet height and width both come out at 80, so the
  // drawing takes its scale from zoom_x in both directions.
  g->zoom_x = 2.0;
  editor->vertex("a", shape::box, {20, 20});
  const auto box = coords(with_tag(vertex("a").tag + "Highlight").at(0));
  ASSERT_EQ(box.size(), 4u);
  EXPECT_DOUBLE_EQ(box[2] - box[0], 80.0);
  EXPECT_DOUBLE_EQ(box[3] - box[1], 80.0);
  // About the centre of the window.
  const Graph_ctk::zoom_step z = Graph_ctk::conv_zoom(c, 2.0, "Both");
  // Scaling about z keeps z fixed and doubles each distance from it. With z.x = 200, the left edge
  // 20 goes to 200 - 360 = -160 and a right edge at 60 goes to -80, which gives the width of 80.
  EXPECT_DOUBLE_EQ(box[0], z.x + (20 - z.x) * 2.0);
  EXPECT_DOUBLE_EQ(box[1], z.y + (20 - z.y) * 2.0);
}

// A long-lived canvas gathers no callbacks: redraws, refreshes and resets
// release what they replace, and the canvas's death releases the rest.
TEST_F(Graph_ctk_test, CallbacksStayFlatAndGoWithTheCanvas) {
  // Counted before the second canvas exists, so the fixture's own callbacks are part of the
  // baseline and the final comparison sees only what this canvas added.
  const std::size_t start = Tcltk::callback_count();
  Test_support::fake_graph_editor other(top);
  // Fills the canvas with the same content every time, which makes the counts after each reset
  // comparable with the first one.
  auto populate = [&] {
    other.vertex("a", shape::box, {20, 20});
    other.vertex("b", shape::box, {120, 20});
    other.vertex("c", shape::disc, {220, 20});
    other.edge("a", "o", "b", "i");
    other.edge("b", "o", "c", "i");
  };
  populate();
  auto& og = *other.graph;
  // Lists both edges of b again. Without this entry the refresh would drop ports and edges, and
  // the count would fall below full for a reason other than a release.
  other.refreshed["b"] = {fake::in_out(), {{"a", "o", "b", "i", stroke::solid}, {"b", "o", "c", "i", stroke::solid}}};
  const std::size_t full = Tcltk::callback_count();
  for (int k = 0; k < 10; ++k) {
    Graph_ctk::refresh(og);
    Graph_ctk::vertex_refresh(og, Graph_ctk::find_vertex(og, "b"));
    // Looked up anew in each round, after vertex_refresh has rebuilt the edge. The rebuilt edge is
    // solid, so even rounds really change it to dashed and odd rounds ask for the type it already
    // has.
    auto& e = Graph_ctk::find_edge(og, "a", "o", "b", "i");
    Graph_ctk::edge_changetype(og, e, k % 2 == 0 ? stroke::dashed : stroke::solid);
    Graph_ctk::select(og, &Graph_ctk::find_vertex(og, "a"));
    Graph_ctk::edge_redraw(og, e);
    // Ends the selection before counting, so that anything the handles registered has to be
    // released by then.
    Graph_ctk::unselect_all(og.canvas);
    EXPECT_EQ(Tcltk::callback_count(), full) << "redraw " << k;
  }
  for (int k = 0; k < 3; ++k) {
    Graph_ctk::reset(og);
    populate();
    EXPECT_EQ(Tcltk::callback_count(), full) << "reset " << k;
  }
  Graph_ctk::vertex_delete(og, Graph_ctk::find_vertex(og, "b"));
  EXPECT_LT(Tcltk::callback_count(), full);
  // Destroying the frame destroys its child widgets too. The count must return to start exactly,
  // including callbacks of vertices and edges that were never removed one by one.
  Tcltk::destroy(other.frame());
  EXPECT_EQ(Tcltk::callback_count(), start);
}

}  // namespace
