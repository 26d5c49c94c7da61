// The graph canvas under the mouse: hover, selection and its handles,
// rubber band, the drag engine, vertex drags and edges drawn from port to
// port.
#include <algorithm>
#include <any>
#include <cmath>

#include "graph_ctk_fixture.hpp"
#include "gui/editors/graph_ctk.hpp"

namespace {

using Graph_ctk::point;
using Graph_ctk::port_direction;
using Test_support::shape;
using Test_support::stroke;
using fake = Test_support::fake_graph_editor;

// Puts a row of boxes on the canvas and drives it with generated mouse events; the results are
// read back from the selection, the editor's log and the canvas items. The log is the shared state
// to watch: it gathers what the editor is told until take_log empties it, so a test empties it
// before the step it checks.
class Graph_ctk_select_test : public Gui_test::Graph_canvas_fixture {
 protected:
  // Three boxes in a row: a (20, 20), b (120, 20), c (220, 20), each with an
  // input i and an output o, and the edges a.o>b.i and b.o>c.i.
  void three() {
    editor->vertex("a", shape::box, {20, 20});
    editor->vertex("b", shape::box, {120, 20});
    editor->vertex("c", shape::box, {220, 20});
    editor->edge("a", "o", "b", "i");
    editor->edge("b", "o", "c", "i");
    take_log();
  }
  // A point inside the vertex's frame, clear of its ports and name.
  point inside(const std::string& name) const {
    // For a at (20, 20) this is (40, 50), while its input lies at (20, 35) and its output at (60,
    // 45).
    const point p = vertex(name).position;
    return {p.x + 20, p.y + 30};
  }
  std::vector<std::vector<double>> handles(const std::string& tag) const {
    std::vector<std::vector<double>> out;
    for (const auto& h : with_tag(tag + "Handle")) out.push_back(coords(h));
    return out;
  }
};

// The outline of a handle: 6 pixels wide and centred on the point it marks.
std::vector<double> square(double x, double y) { return {x - 3, y - 3, x + 3, y + 3}; }

TEST_F(Graph_ctk_select_test, SelectingAVertexDrawsHandlesAtItsCorners) {
  three();
  auto& a = vertex("a");
  // Measured before selecting, because the handles carry a's tag too and would widen the box.
  const auto box = bbox(a.tag);
  ASSERT_EQ(box.size(), 4u);
  Graph_ctk::select(*g, &a);
  EXPECT_EQ(take_log(), std::vector<std::string>{"select a"});
  EXPECT_EQ(handles(a.tag),
            (std::vector<std::vector<double>>{square(box[0], box[1]), square(box[0], box[3]), square(box[2], box[1]),
                                              square(box[2], box[3])}));
  for (const auto& h : with_tag(a.tag + "Handle")) {
    EXPECT_EQ(Tcltk::call(c, "itemcget", h, "-fill"), "red");
    for (const char* t : {"Handle", "Selected"}) EXPECT_TRUE(has_tag(h, t));
    EXPECT_TRUE(has_tag(h, a.tag));
  }
  // Every item of a carries "Selected" and sits above the others.
  const auto items = with_tag(a.tag);
  EXPECT_EQ(items.size(), 8u);
  for (const auto& i : items) EXPECT_TRUE(has_tag(i, "Selected"));
  const auto all = Tcltk::call_list(c, "find", "all");
  // Tk lists items from the lowest to the topmost, so the last eight being a's means nothing lies
  // above them.
  EXPECT_TRUE(std::equal(items.begin(), items.end(), all.end() - 8));
  EXPECT_EQ(with_tag("Selected").size(), 8u);

  // Already selected: nothing changes, nothing is called.
  Graph_ctk::select(*g, &a);
  EXPECT_TRUE(take_log().empty());
  EXPECT_EQ(with_tag("Handle").size(), 4u);
  EXPECT_EQ(selection(), std::vector<std::string>{"a"});

  // unselect takes the canvas path and a tag, not the graph; the handles, the Selected tag and the
  // membership must go together.
  Graph_ctk::unselect(c, a.tag);
  EXPECT_TRUE(with_tag("Handle").empty());
  EXPECT_TRUE(with_tag("Selected").empty());
  EXPECT_TRUE(selection().empty());
}

TEST_F(Graph_ctk_select_test, AnEdgesHandlesSitOnItsFirstSegment) {
  struct row {
    point a, b;  // positions of the two vertices
    std::vector<std::vector<double>> expected;
  };
  // The line runs from a's output (a.x + 40, a.y + 25) to b's input
  // (b.x, b.y + 15); the middle is truncated toward zero.
  const std::vector<row> rows{
      {{20, 20}, {121, 40}, {square(60, 45), square(121, 55), square(90, 50)}},
      {{-71, -50}, {-30, -12}, {square(-31, -25), square(-30, 3), square(-30, -11)}},
  };
  for (const row& r : rows) {
    Graph_ctk::reset(*g);
    editor->vertex("a", shape::box, r.a);
    editor->vertex("b", shape::box, r.b);
    editor->edge("a", "o", "b", "i");
    take_log();
    auto& e = edge("a", "o", "b", "i");
    Graph_ctk::select(*g, &e);
    EXPECT_EQ(take_log(), std::vector<std::string>{"select a.o>b.i"});
    // First row: the line runs from (60, 45) to (121, 55), whose middle (90.5, 50) gives 90.
    // Second row: from (-31, -25) to (-30, 3) the middle is (-30.5, -11) and gives -30, where
    // rounding down would give -31.
    EXPECT_EQ(handles(e.tag), r.expected);
    EXPECT_TRUE(has_tag(with_tag(e.tag).front(), "Selected"));
    EXPECT_EQ(selection(), std::vector<std::string>{"a.o>b.i"});
  }
}

TEST_F(Graph_ctk_select_test, SelectionNeedsOptionZero) {
  three();
  Graph_ctk::option_set(*g, Graph_ctk::option_selection, "0");
  Graph_ctk::select(*g, &vertex("a"));
  Graph_ctk::select_vertex(*g, {"b", shape::box});
  EXPECT_TRUE(selection().empty());
  // With the option off both ways of selecting do nothing, and the editor hears nothing of them.
  EXPECT_TRUE(take_log().empty());
  Graph_ctk::option_set(*g, Graph_ctk::option_selection, "1");
  Graph_ctk::select_vertex(*g, {"b", shape::box});
  EXPECT_EQ(selection(), std::vector<std::string>{"b"});
  // With selecting on, a vertex that is not in the graph is an error and no silent miss.
  EXPECT_THROW(Graph_ctk::select_vertex(*g, {"z", shape::box}), Not_found);
}

TEST_F(Graph_ctk_select_test, ClicksSelectShiftClicksToggle) {
  three();
  editor->vertex("d", shape::box, {20, 120});
  struct step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> selection;  // newest first
  };
  // The steps form one story: each starts from the selection the step before it left, so they
  // cannot be reordered or run alone. Clicking b while it is a member keeps c, b and a, which is
  // what lets a drag move several vertices; clicking d, no member, replaces them.
  const std::vector<step> steps{
      {"click a", [&] { click(inside("a")); }, {"a"}},
      {"shift-click b", [&] { click(inside("b"), 1); }, {"b", "a"}},
      {"shift-click c", [&] { click(inside("c"), 1); }, {"c", "b", "a"}},
      {"click b, a member", [&] { click(inside("b")); }, {"c", "b", "a"}},
      {"shift-click b again", [&] { click(inside("b"), 1); }, {"c", "a"}},
      {"click d, not a member", [&] { click(inside("d")); }, {"d"}},
      {"click on an edge", [&] { click({90, 40}); }, {"a.o>b.i"}},
      {"control-click a",
       [&] {
         take_log();
         // Control with button 1 starts an edge at a port, as the tests of drawn edges show; on a
         // vertex it must neither select nor move.
         click(inside("a"), 4);
         // Neither moved.
         EXPECT_TRUE(take_log({"move"}).empty());
         EXPECT_EQ(vertex("a").position, (point{20, 20}));
       },
       {"a.o>b.i"}},
      {"button 3 on a",
       [&] {
         // The motion makes a the hovered thing, which decides the menu button 3 opens.
         move(inside("a").x, inside("a").y);
         event("<ButtonPress-3>", inside("a").x, inside("a").y);
         // The press posts the menu; it is taken down by hand, since an open menu would keep the
         // pointer for itself during the steps that follow.
         Tcltk::call("tk::MenuUnpost", Graph_ctk::menu_of_vtype(*g, shape::box));
         event("<ButtonRelease-3>", inside("a").x, inside("a").y, 1024);
       },
       {"a"}},
      {"click on the background", [&] { click({400, 300}); }, {}},
  };
  for (const step& s : steps) {
    s.act();
    EXPECT_EQ(selection(), s.selection) << s.what;
  }
}

TEST_F(Graph_ctk_select_test, HoverHighlightsAndChoosesTheMenu) {
  three();
  const auto& a = vertex("a");
  const std::string frame = with_tag(a.tag + "Highlight").front();
  // The script is kept to compare it later: after a leave the background must get back exactly
  // this binding.
  const std::string rubber_band = Tcltk::call("bind", c, "<ButtonPress-1>");
  ASSERT_FALSE(rubber_band.empty());
  move(inside("a").x, inside("a").y);
  EXPECT_EQ(take_log(), std::vector<std::string>{"enter a"});
  EXPECT_EQ(Tcltk::call(c, "itemcget", frame, "-outline"), "red");
  // Tk runs a canvas's own bindings in addition to those of the item under the pointer. Unless the
  // background's press is taken away over a vertex, dragging the vertex would also draw a rubber
  // band.
  EXPECT_EQ(Tcltk::call("bind", c, "<ButtonPress-1>"), "");
  EXPECT_EQ(Tcltk::call("bind", c, "<Shift-ButtonPress-1>"), "");
  EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-3>").find(Graph_ctk::menu_of_vtype(*g, shape::box)),
            std::string::npos);

  move(400, 300);
  EXPECT_EQ(take_log(), std::vector<std::string>{"leave a"});
  EXPECT_EQ(Tcltk::call(c, "itemcget", frame, "-outline"), "black");
  EXPECT_EQ(Tcltk::call("bind", c, "<ButtonPress-1>"), rubber_band);
  EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-3>").find(g->canvas_menu), std::string::npos);

  Graph_ctk::edge_changetype(*g, edge("a", "o", "b", "i"), stroke::dashed);
  take_log();
  const std::string line = with_tag(edge("a", "o", "b", "i").tag).front();
  move(90, 40);
  EXPECT_EQ(take_log(), std::vector<std::string>{"enter a.o>b.i"});
  EXPECT_EQ(Tcltk::call(c, "itemcget", line, "-fill"), "red");
  // The radio entries of the edge menu hang on this variable, so it must name the hovered edge's
  // type before the menu opens.
  EXPECT_EQ(Tcltk::get_var(g->hovered_edge_type_var), "Dashed");
  EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-3>").find(Graph_ctk::menu_of_etype(*g, stroke::dashed)),
            std::string::npos);
  EXPECT_EQ(Tcltk::call("bind", c, "<ButtonPress-1>"), "");
  move(400, 300);
  EXPECT_EQ(take_log(), std::vector<std::string>{"leave a.o>b.i"});
  EXPECT_EQ(Tcltk::call(c, "itemcget", line, "-fill"), "black");
  EXPECT_EQ(Tcltk::call("bind", c, "<ButtonPress-1>"), rubber_band);
}

// Tk sends no leave event for a deleted item: deleting or redrawing what
// the pointer is over must not leave the background without its rubber
// band.
TEST_F(Graph_ctk_select_test, DeletingTheHoveredThingGivesTheBackgroundBack) {
  struct row {
    const char* what;
    point over;
    std::function<void()> act;
  };
  const std::vector<row> rows{
      {"vertex_delete", {40, 50}, [&] { Graph_ctk::vertex_delete(*g, vertex("a")); }},
      {"vertex_remove", {40, 50}, [&] { Graph_ctk::vertex_remove(*g, vertex("a")); }},
      {"vertex_refresh", {40, 50}, [&] { Graph_ctk::vertex_refresh(*g, vertex("a")); }},
      {"refresh", {40, 50}, [&] { Graph_ctk::refresh(*g); }},
      {"reset", {40, 50}, [&] { Graph_ctk::reset(*g); }},
      {"edge_delete", {90, 40}, [&] { Graph_ctk::edge_delete(*g, edge("a", "o", "b", "i")); }},
      {"edge_changetype", {90, 40}, [&] { Graph_ctk::edge_changetype(*g, edge("a", "o", "b", "i"), stroke::dashed); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    Graph_ctk::reset(*g);
    three();
    move(r.over.x, r.over.y);
    ASSERT_EQ(Tcltk::call("bind", c, "<ButtonPress-1>"), "");
    r.act();
    // The act itself must restore the bindings, as the pointer has not moved since.
    EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-1>"), "");
    EXPECT_NE(Tcltk::call("bind", c, "<ButtonPress-3>").find(g->canvas_menu), std::string::npos);
    // A band from the background works at once.
    drag({400, 300}, {200, 10});
    // The band covers c, the newest vertex, so c leads the selection; after reset there is nothing
    // to select.
    if (Graph_ctk::exists_vertex(*g, {"c", shape::box})) {
      EXPECT_EQ(selection().front(), "c");
    }
    move(400, 300);
  }
}

TEST_F(Graph_ctk_select_test, RubberBand) {
  three();
  editor->vertex("d", shape::box, {20, 200});
  struct row {
    const char* what;
    point from, to;
    std::int64_t modifiers;
    std::vector<std::string> before, after;
  };
  // Touching is enough: the first band ends at x = 150 and takes b, which reaches from 120 to 160.
  // The edge from b to c starts at (160, 45), beyond the band, and stays out. Without Shift the
  // earlier selection is dropped, so d vanishes even when the band meets nothing.
  const std::vector<row> rows{
      {"around a and b", {10, 10}, {150, 100}, 0, {"d"}, {"b", "a", "a.o>b.i"}},
      {"dragged up and left", {150, 100}, {10, 10}, 0, {"d"}, {"b", "a", "a.o>b.i"}},
      {"touching a corner of c", {255, 55}, {300, 120}, 0, {}, {"c"}},
      // The band crosses only the line from a to b.
      {"across an edge", {95, 30}, {105, 60}, 0, {"d"}, {"a.o>b.i"}},
      {"shift keeps the selection", {95, 30}, {105, 60}, 1, {"d"}, {"d", "a.o>b.i"}},
      {"over nothing", {300, 150}, {400, 300}, 0, {"d"}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    Graph_ctk::unselect_all(c);
    for (const auto& n : r.before) Graph_ctk::select_vertex(*g, {n, shape::box});
    drag(r.from, r.to, 1, r.modifiers);
    EXPECT_EQ(selection(), r.after);
    // The motion binding belongs to the running drag; one left behind would go on reacting after
    // the release.
    EXPECT_TRUE(Tcltk::call("bind", c, "<B1-Motion>").empty());
  }
  // The rectangles are gone with their releases.
  EXPECT_EQ(Tcltk::call_list(c, "find", "all").size(),
            with_tag("Movable").size() + with_tag("Handle").size() + g->edges.size());
}

TEST_F(Graph_ctk_select_test, DragEngineThresholdAndRelease) {
  struct row {
    const char* what;
    std::vector<point> motions;
    std::vector<std::string> calls;
  };
  // The first motion counts once it is 4 pixels or more from the press on either axis: (53, 53) is
  // 3 away, (54, 51) passes with dx = 4. Its step is taken from the press, 4 and 1; the next, (56,
  // 52), from the motion before, 2 and 1. A drag that stays under the threshold releases with the
  // press point as its last point.
  const std::vector<row> rows{
      {"a click", {}, {"press 50 50", "release 50 50 50 50"}},
      {"moves under 4 pixels", {{53, 53}, {47, 51}, {50, 47}}, {"press 50 50", "release 50 50 50 50"}},
      {"one axis passes",
       {{52, 52}, {54, 51}, {56, 52}},
       {"press 50 50", "motion 4 1 54 51", "motion 2 1 56 52", "release 50 50 56 52"}},
      {"after the first, every motion counts",
       {{50, 46}, {50, 45}, {51, 45}},
       {"press 50 50", "motion 0 -4 50 46", "motion 0 -1 50 45", "motion 1 0 51 45", "release 50 50 51 45"}},
  };
  std::vector<std::string> calls;
  Graph_ctk::drag_callbacks cb{
      .press = [&](std::int64_t x, std::int64_t y) -> std::any {
        calls.push_back("press " + std::to_string(x) + " " + std::to_string(y));
        // What press returns is handed to motion and release, so a drag can keep its state there
        // from start to end; 7 merely lets the test recognise it.
        return 7;
      },
      .motion = [&](std::any& r, std::int64_t dx, std::int64_t dy, std::int64_t x, std::int64_t y) {
        EXPECT_EQ(std::any_cast<int>(r), 7);
        calls.push_back("motion " + std::to_string(dx) + " " + std::to_string(dy) + " " + std::to_string(x) + " " +
                        std::to_string(y));
      },
      .release = [&](std::any& r, std::int64_t sx, std::int64_t sy, std::int64_t lx, std::int64_t ly) {
        EXPECT_EQ(std::any_cast<int>(r), 7);
        calls.push_back("release " + std::to_string(sx) + " " + std::to_string(sy) + " " + std::to_string(lx) + " " +
                        std::to_string(ly));
      },
  };
  // The canvas's own rubber band uses the same button and would react to the same events. It goes
  // before the callbacks are counted, so the difference found later is the engine's alone.
  Graph_ctk::select_canvas_remove(*g);
  const std::size_t before = Tcltk::callback_count();
  auto engine = Graph_ctk::action_init(c, std::nullopt, false, false, "<ButtonPress-1>", "<B1-Motion>",
                                       "<ButtonRelease-1>", cb);
  for (const row& r : rows) {
    calls.clear();
    event("<ButtonPress-1>", 50, 50);
    for (const point& p : r.motions) move(p.x, p.y, 256);
    event("<ButtonRelease-1>", 80, 80, 256);  // the release point is not used
    EXPECT_EQ(calls, r.calls) << r.what;
    EXPECT_EQ(Tcltk::call("bind", c, "<B1-Motion>"), "") << r.what;
    // Between drags the engine holds one callback, that of the press; those for motion and release
    // must be freed when a drag ends.
    EXPECT_EQ(Tcltk::callback_count(), before + 1) << r.what;
  }
  Graph_ctk::action_remove(engine);
  EXPECT_EQ(Tcltk::callback_count(), before);
  EXPECT_EQ(Tcltk::call("bind", c, "<ButtonPress-1>"), "");
}

TEST_F(Graph_ctk_select_test, AutoscrollOutsideTheWindow) {
  Tcltk::call(c, "configure", "-scrollregion", Tcltk::list(0, 0, 4000, 4000));
  std::vector<point> seen;
  Graph_ctk::select_canvas_remove(*g);
  // Only motion is given: the engine must do without press and release.
  auto engine = Graph_ctk::action_init(c, std::nullopt, true, false, "<ButtonPress-1>", "<B1-Motion>",
                                       "<ButtonRelease-1>",
                                       {.motion = [&](std::any&, std::int64_t, std::int64_t, std::int64_t x,
                                                      std::int64_t y) { seen.push_back({x, y}); }});
  const std::int64_t w = Tcltk::call_int("winfo", "width", c), h = Tcltk::call_int("winfo", "height", c);
  event("<ButtonPress-1>", 50, 50);
  move(w + 20, 60, 256);  // 20 pixels right of the window: 0.1 further
  const double x = Tcltk::call_obj(c, "xview").elements()[0].to_double();
  EXPECT_NEAR(x, 0.1, 0.001);
  // The step grows with the distance outside: 20 pixels gave 0.1 and 40 give 0.2, which is 0.005
  // of the region per pixel; 10 pixels to the left then take 0.05 back.
  move(w - 10, h + 40, 256);
  EXPECT_NEAR(Tcltk::call_obj(c, "yview").elements()[0].to_double(), 0.2, 0.001);
  move(-10, 60, 256);
  EXPECT_NEAR(Tcltk::call_obj(c, "xview").elements()[0].to_double(), x - 0.05, 0.001);
  event("<ButtonRelease-1>", 0, 0, 256);
  // The callback gets points clamped to the window: w + 20 arrives as w, h + 40 as h and -10 as 0.
  EXPECT_EQ(seen, (std::vector<point>{{w, 60}, {w - 10, h}, {0, 60}}));
  Graph_ctk::action_remove(engine);
}

TEST_F(Graph_ctk_select_test, DraggingMovesTheSelectedMovableVertices) {
  three();
  editor->vertex("fixed", shape::box, {20, 200}, fake::in_out(), {.movable = false});
  take_log();
  for (const char* n : {"a", "b", "fixed"}) Graph_ctk::select_vertex(*g, {n, shape::box});
  take_log();
  struct row {
    const char* orientation;
    point delta;  // of a drag by (+30, +20)
  };
  // Horizontal drops the 20, Vertical the 30, and Diagonal lets neither axis through; the editor
  // is told of a move even then, by 0 0.
  const std::vector<row> rows{{"Both", {30, 20}}, {"Horizontal", {30, 0}}, {"Vertical", {0, 20}}, {"Diagonal", {0, 0}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.orientation);
    Graph_ctk::option_set(*g, Graph_ctk::option_move, r.orientation);
    const point a0 = vertex("a").position, b0 = vertex("b").position;
    const auto frame_a = coords(with_tag(vertex("a").tag + "Highlight").front());
    // Dragging a member of the selection keeps it and moves all of it.
    drag(inside("a"), {inside("a").x + 30, inside("a").y + 20});
    EXPECT_EQ(selection(), (std::vector<std::string>{"fixed", "b", "a"}));
    // The drag makes two motions, yet the editor gets one entry per vertex with the whole
    // distance. fixed is selected and stays in the selection, but it neither moves nor is
    // reported.
    EXPECT_EQ(take_log({"move"}), (std::vector<std::string>{
                              "move b " + std::to_string(r.delta.x) + " " + std::to_string(r.delta.y),
                              "move a " + std::to_string(r.delta.x) + " " + std::to_string(r.delta.y)}));
    EXPECT_EQ(vertex("a").position, (point{a0.x + r.delta.x, a0.y + r.delta.y}));
    EXPECT_EQ(vertex("b").position, (point{b0.x + r.delta.x, b0.y + r.delta.y}));
    EXPECT_EQ(vertex("c").position, (point{220, 20}));
    EXPECT_EQ(vertex("fixed").position, (point{20, 200}));
    const auto moved = coords(with_tag(vertex("a").tag + "Highlight").front());
    EXPECT_EQ(moved[0], frame_a[0] + static_cast<double>(r.delta.x));
    EXPECT_EQ(moved[1], frame_a[1] + static_cast<double>(r.delta.y));
    EXPECT_TRUE(with_tag("tomove").empty());
  }
  // The handles came along.
  const auto box = bbox(vertex("a").tag + "&&!Handle");
  // The box leaves the handles out, as they reach 3 pixels beyond the corners they mark.
  EXPECT_EQ(handles(vertex("a").tag).front(), square(box[0], box[1]));
}

TEST_F(Graph_ctk_select_test, EdgesFollowTheDraggedVertices) {
  for (const char* option : {"1", "0"}) {
    SCOPED_TRACE(option);
    Graph_ctk::reset(*g);
    three();
    Graph_ctk::option_set(*g, Graph_ctk::option_move_edges, option);
    Graph_ctk::select_vertex(*g, {"a", shape::box});
    Graph_ctk::select_vertex(*g, {"b", shape::box});
    auto& inner = edge("a", "o", "b", "i");  // both ends move
    auto& outer = edge("b", "o", "c", "i");  // one end moves
    // Moving an item keeps its id and drawing it again gives a new one, so the ids tell the two
    // apart.
    const std::string inner_item = with_tag(inner.tag).front(), outer_item = with_tag(outer.tag).front();
    const auto inner_before = coords(inner_item), outer_before = coords(outer_item);
    drag(inside("b"), {inside("b").x + 10, inside("b").y + 40});
    // Translated without being drawn again.
    ASSERT_EQ(with_tag(inner.tag), std::vector<std::string>{inner_item});
    EXPECT_EQ(coords(inner_item),
              (std::vector<double>{inner_before[0] + 10, inner_before[1] + 40, inner_before[2] + 10,
                                   inner_before[3] + 40}));
    const auto outer_items = with_tag(outer.tag);
    ASSERT_EQ(outer_items.size(), 1u);
    if (std::string(option) == "1") {
      // Drawn again from b's new output to c's input.
      EXPECT_NE(outer_items[0], outer_item);
      // The line went from (160, 45) to (220, 35). b's output is now at (170, 85), while the end
      // at c has not moved.
      EXPECT_EQ(coords(outer_items[0]), (std::vector<double>{outer_before[0] + 10, outer_before[1] + 40,
                                                             outer_before[2], outer_before[3]}));
      EXPECT_TRUE(has_tag(outer_items[0], "Zoomable"));
    } else {
      EXPECT_EQ(outer_items[0], outer_item);
      // With the option off the line is shifted as a whole: its far end goes from (220, 35) to
      // (230, 75) and leaves c's input.
      EXPECT_EQ(coords(outer_item), (std::vector<double>{outer_before[0] + 10, outer_before[1] + 40,
                                                         outer_before[2] + 10, outer_before[3] + 40}));
    }
    EXPECT_TRUE(with_tag("tomove").empty());
  }
}

TEST_F(Graph_ctk_select_test, ASelectedEdgeDrawnAgainKeepsItsHandles) {
  three();
  auto& e = edge("b", "o", "c", "i");
  Graph_ctk::select(*g, &e);
  Graph_ctk::select_vertex(*g, {"b", shape::box});
  take_log();
  drag(inside("b"), {inside("b").x, inside("b").y + 40});
  EXPECT_EQ(take_log({"move", "select"}), std::vector<std::string>{"move b 0 40"});  // no second "select"
  const auto line = coords(with_tag(e.tag).front());
  // Redrawing removes the old line, so the handles must be set on the new one: from (160, 85) to
  // (220, 35), with the middle at (190, 60).
  EXPECT_EQ(handles(e.tag), (std::vector<std::vector<double>>{square(line[0], line[1]), square(line[2], line[3]),
                                                              square(std::trunc((line[0] + line[2]) / 2),
                                                                     std::trunc((line[1] + line[3]) / 2))}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"b", "b.o>c.i"}));
}

// Drawing an edge from a port of s to a port of t, for every pair of
// directions.
TEST_F(Graph_ctk_select_test, EdgesDrawnFromPortToPort) {
  const std::vector<std::pair<const char*, port_direction>> dirs{
      {"In", port_direction::In}, {"Out", port_direction::Out}, {"InOut", port_direction::InOut}};
  struct row {
    port_direction s, t;
    const char* edge;  // "" for none
  };
  using enum port_direction;
  // An edge needs an output at its source and an input at its destination. The direction drawn
  // wins where it is possible, so InOut to InOut gives s.p>t.p; otherwise the edge is turned
  // round, as from In to Out. Two outputs or two inputs give none.
  const std::vector<row> rows{
      {Out, In, "s.p>t.p"},     {Out, Out, ""},           {Out, InOut, "s.p>t.p"},
      {InOut, In, "s.p>t.p"},   {InOut, Out, "t.p>s.p"},  {InOut, InOut, "s.p>t.p"},
      {In, In, ""},             {In, Out, "t.p>s.p"},     {In, InOut, "t.p>s.p"},
  };
  for (const row& r : rows) {
    for (int button : {2, 1}) {
      Graph_ctk::reset(*g);
      editor->vertex("s", shape::box, {20, 20}, {fake::port("p", r.s)});
      editor->vertex("t", shape::disc, {200, 120}, {fake::port("p", r.t)});
      take_log();
      const point from = fake::port_centre(*vertex("s").ports[0]);
      const point to = fake::port_centre(*vertex("t").ports[0]);
      drag(from, to, button, button == 1 ? 4 : 0);
      std::vector<std::string> es;
      for (const auto& e : g->edges) es.push_back(Test_support::edge_text(Graph_ctk::edgeid_of_edge(*e)));
      const std::string text = r.edge;
      EXPECT_EQ(es, text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text})
          << static_cast<int>(r.s) << " to " << static_cast<int>(r.t) << " button " << button;
      // Only the source's check was asked, and the line is gone.
      EXPECT_EQ(take_log({"check"}), text.empty() ? std::vector<std::string>{} : std::vector<std::string>{"check " + text +
                                                                                                   " solid"});
      // The two vertices take six items; a line left over from the drag would be one too many.
      EXPECT_EQ(Tcltk::call_list(c, "find", "all").size(), 6u + es.size());
      // Neither vertex was selected or moved by the control-drag.
      EXPECT_TRUE(selection().empty());
      EXPECT_EQ(vertex("s").position, (point{20, 20}));
    }
  }
}

TEST_F(Graph_ctk_select_test, ReleaseOverTheBackgroundJoinsTheNearestPort) {
  editor->vertex("s", shape::box, {20, 20});
  editor->vertex("t", shape::box, {200, 20});
  editor->vertex("far", shape::box, {400, 250});
  take_log();
  // Right of t, nearer its ports than anything else.
  const point from = fake::port_centre(Graph_ctk::find_pout(*g, "s", "o"));
  // t's input lies at (200, 35), 20 pixels from the release point, so the edge ends there although
  // the pointer is over no port.
  drag(from, {180, 35}, 2);
  EXPECT_EQ(g->edges.size(), 1u);
  EXPECT_NO_THROW(Graph_ctk::find_edge(*g, "s", "o", "t", "i"));
  // Nearest to t's frame, which is no port: nothing.
  drag(fake::port_centre(Graph_ctk::find_pout(*g, "s", "o")), {220, 80}, 2);
  EXPECT_EQ(g->edges.size(), 1u);
}

TEST_F(Graph_ctk_select_test, RefusedConnectionsLeaveNoEdge) {
  editor->vertex("s", shape::box, {20, 20});
  editor->vertex("t", shape::box, {200, 20});
  editor->refused.insert("s.o>t.i");
  const point from = fake::port_centre(Graph_ctk::find_pout(*g, "s", "o"));
  const point to = fake::port_centre(Graph_ctk::find_pin(*g, "t", "i"));
  take_log();
  std::string err = Gui_test::capture_stderr([&] { drag(from, to, 2); });
  // A refusal is an ordinary answer of the editor's check, so nothing is printed.
  EXPECT_EQ(err, "");
  EXPECT_TRUE(g->edges.empty());
  EXPECT_EQ(take_log({"check"}), std::vector<std::string>{"check s.o>t.i solid"});

  // Any other failure is no refusal: it reaches the event loop.
  editor->refused.clear();
  editor->broken.insert("s.o>t.i");
  err = Gui_test::capture_stderr([&] { drag(from, to, 2); });
  // The event loop reports the exception on stderr, so drag returns normally and the text is the
  // sign that the failure was not swallowed.
  EXPECT_NE(err.find("Uncaught exception: "), std::string::npos) << err;
  EXPECT_TRUE(g->edges.empty());
  // The drag's bindings must go even when the release throws; otherwise the port would stay in a
  // drag and disturb the next attempt.
  EXPECT_TRUE(Tcltk::call(c, "bind", Graph_ctk::find_pout(*g, "s", "o").tag, "<B2-Motion>").empty());

  editor->broken.clear();
  drag(from, to, 2);
  EXPECT_EQ(g->edges.size(), 1u);
}

TEST_F(Graph_ctk_select_test, TheTypeOfADrawnEdge) {
  struct row {
    const char* chosen;                 // new_edge_type_var
    std::vector<Graph_ctk::etype> port;  // the start port's types
    const char* type;
  };
  // The chosen type wins if the start port allows it, wherever it stands in the port's list:
  // Dashed is second in the first row. If not, or if no type has that text, the port's first type
  // is taken.
  const std::vector<row> rows{
      {"Dashed", {stroke::solid, stroke::dashed}, "dashed"},
      {"Dashed", {stroke::solid}, "solid"},
      {"Solid", {stroke::dashed, stroke::solid}, "solid"},
      {"Solid", {stroke::dashed}, "dashed"},
      {"No such type", {stroke::dashed, stroke::solid}, "dashed"},
  };
  for (const row& r : rows) {
    Graph_ctk::reset(*g);
    Tcltk::set_var(g->new_edge_type_var, r.chosen);
    // Started from the destination: its types decide.
    editor->vertex("s", shape::box, {20, 20}, {fake::port("o", port_direction::Out)});
    editor->vertex("t", shape::box, {200, 20}, {fake::port("i", port_direction::In, r.port)});
    take_log();
    drag(fake::port_centre(*vertex("t").ports[0]), fake::port_centre(*vertex("s").ports[0]), 2);
    EXPECT_EQ(take_log({"check"}), std::vector<std::string>{std::string("check s.o>t.i ") + r.type}) << r.chosen;
    ASSERT_EQ(g->edges.size(), 1u);
    EXPECT_EQ(Test_support::stroke_text((*g->edges.begin())->edge_type), r.type);
  }
}

TEST_F(Graph_ctk_select_test, RefreshedPortsDrawEdges) {
  editor->vertex("s", shape::box, {20, 20});
  editor->vertex("t", shape::box, {200, 20});
  editor->refreshed["s"] = {{fake::port("n", port_direction::Out)}, {}};
  // Refreshing replaces s's ports with the one output n, and a new port must get its drag bindings
  // as those made with the vertex do.
  Graph_ctk::vertex_refresh(*g, vertex("s"));
  drag(fake::port_centre(Graph_ctk::find_pout(*g, "s", "n")), fake::port_centre(Graph_ctk::find_pin(*g, "t", "i")), 2);
  EXPECT_NO_THROW(Graph_ctk::find_edge(*g, "s", "n", "t", "i"));
}

TEST_F(Graph_ctk_select_test, CallbacksStayFlatOverDrags) {
  three();
  const std::size_t start = Tcltk::callback_count();
  for (int k = 0; k < 5; ++k) {
    drag({300, 200}, {400, 300});                                // rubber band
    // a moves on by 5 in each round, so the points are worked out anew from its position.
    drag(inside("a"), {inside("a").x + 5, inside("a").y + 5});  // vertex
    // Released nearest to b's frame, which is no port: no edge.
    drag(fake::port_centre(Graph_ctk::find_pout(*g, "a", "o")), {140, 100}, 2);
    move(inside("b").x, inside("b").y);
    move(400, 300);
  }
  EXPECT_EQ(Tcltk::callback_count(), start);
}

TEST_F(Graph_ctk_select_test, ScreenshotsOfARubberBandAndOfHandles) {
  three();
  editor->vertex("d", shape::disc, {60, 150});
  editor->edge("d", "o", "c", "i", stroke::dashed);
  Graph_ctk::select_vertex(*g, {"b", shape::box});
  Graph_ctk::select(*g, &edge("d", "o", "c", "i"));
  const std::string handles_png = Gui_test::screenshot(c, "graph_canvas_handles");
  EXPECT_FALSE(handles_png.empty());

  // A band being drawn, from the background toward a.
  move(300, 250);
  // The button stays down until after the screenshot, so the band is still on the canvas when it
  // is examined.
  event("<ButtonPress-1>", 300, 250);
  move(200, 180, 256);
  move(10, 10, 256);
  // Vertices carry Movable, edges Zoomable and handles Handle, so what has none of the three is
  // the band.
  const auto band = with_tag("!Handle&&!Movable&&!Zoomable");
  ASSERT_EQ(band.size(), 1u);
  // Tk keeps a rectangle with its upper left corner first, although this one was drawn from the
  // lower right.
  EXPECT_EQ(coords(band[0]), (std::vector<double>{10, 10, 300, 250}));
  const std::string band_png = Gui_test::screenshot(c, "graph_canvas_rubber_band");
  EXPECT_FALSE(band_png.empty());
  event("<ButtonRelease-1>", 10, 10, 256);
  EXPECT_EQ(selection(), (std::vector<std::string>{"d", "c", "b", "a", "d.o>c.i", "b.o>c.i", "a.o>b.i"}));
}

}  // namespace
