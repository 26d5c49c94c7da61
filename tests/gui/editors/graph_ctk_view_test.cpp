// The graph canvas's view and geometry: window and canvas coordinates after
// scrolling, panning, the zoom and its sliders, hidden texts, moves by
// program, alignment on the grid, the placements, and the PostScript and
// JPEG exports.
#include "gui/editors/graph_ctk.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "graph_ctk_fixture.hpp"
#include "application/basic.hpp"
#include "gui/editors/dot_ctk.hpp"
#include "replace_question.hpp"
#include "support/fifo_guard.hpp"
#include "support/guards.hpp"
#include "support/read_file.hpp"
#include "support/scratch.hpp"
#include "support/signals.hpp"

namespace {

namespace fs = std::filesystem;
using Graph_ctk::point;
using Test_support::shape;
using Test_support::stroke;

// Fixture for the view tests. Its helpers read widths, regions and coordinates back from Tk
// itself, so a test compares what the canvas holds, not what the graph's own records claim. Slider
// moves are played through slide(), which runs the scale's command directly.
class Graph_view_test : public Gui_test::Graph_canvas_fixture {
 protected:
  std::int64_t width() const { return Tcltk::call_int("winfo", "width", c); }
  std::int64_t height() const { return Tcltk::call_int("winfo", "height", c); }
  // The option's list is converted number by number. A canvas with no region set gives an empty
  // vector, so tests index the result only after a region was configured or fitted.
  std::vector<std::int64_t> region() const {
    std::vector<std::int64_t> out;
    for (const auto& v : Tcltk::call_obj(c, "cget", "-scrollregion").elements()) out.push_back(v.to_int());
    return out;
  }
  // The coordinates of every item, by id.
  std::map<std::string, std::vector<double>> all_coords() const {
    // Keyed by item id, so comparing two of these maps also notices an item that was deleted or
    // drawn again under a new id, not just one that moved.
    std::map<std::string, std::vector<double>> out;
    for (const auto& i : Tcltk::call_list(c, "find", "all")) out[i] = coords(i);
    return out;
  }
  // a (box) -> b (disc), a selected; c (box) far right.
  void small_graph() {
    editor->vertex("a", shape::box, {20, 20});
    editor->vertex("b", shape::disc, {140, 60});
    editor->vertex("c", shape::box, {700, 500});
    editor->edge("a", "o", "b", "i");
    editor->edge("b", "o", "c", "i", stroke::dashed);
  }
  // What the slider's command does when the user moves it to v.
  static void slide(const std::string& scale, double v) {
    // The value is appended to the command as Tk does it, but the scale widget itself isn't moved.
    // The command therefore runs at once and its argument skips the widget's rounding to its
    // resolution: 5.4 arrives as 5.4. With %g, 2.0 is passed as 2.
    Tcltk::eval(Tcltk::call(scale, "cget", "-command") + " " + Tcltk::call("format", "%g", v));
  }
  // The handles of a vertex lie on the corners of its items' box.
  void expect_handles_on(const std::string& name) {
    auto& v = vertex(name);
    // One bbox call over all the item ids gives the box around the whole vertex, in the order
    // left, top, right, bottom.
    std::vector<Tcltk::arg> command{c, "bbox"};
    for (std::int64_t id : v.items) command.emplace_back(id);
    std::vector<std::int64_t> box;
    for (const auto& x : Tcltk::callv_obj(command).elements()) box.push_back(x.to_int());
    // bbox answers with an empty list when none of the ids exists any more. The assertion leaves
    // only this helper, not the calling test.
    ASSERT_EQ(box.size(), 4u);
    const auto handles = with_tag(v.tag + "Handle");
    ASSERT_EQ(handles.size(), 4u) << name;
    for (const auto& h : handles) {
      const auto hc = coords(h);
      // A handle is a small shape, so its middle is what has to lie on a corner. Each axis may
      // match either side of the box within one pixel, as bbox gives whole numbers while item
      // coordinates can be fractions. The order of the handles is not checked.
      const double cx = (hc[0] + hc[2]) / 2, cy = (hc[1] + hc[3]) / 2;
      EXPECT_TRUE(std::abs(cx - static_cast<double>(box[0])) <= 1 || std::abs(cx - static_cast<double>(box[2])) <= 1)
          << name << " " << cx;
      EXPECT_TRUE(std::abs(cy - static_cast<double>(box[1])) <= 1 || std::abs(cy - static_cast<double>(box[3])) <= 1)
          << name << " " << cy;
    }
  }
};

// ---------------------------------------------------------------------------
// Coordinates

TEST_F(Graph_view_test, OriginReadsTheFirstTwoNumbersOfTheRegion) {
  // An empty region counts as an origin of 0,0. The negative rows show that the sign survives,
  // which the tests scrolled before the origin rely on.
  const std::vector<std::pair<std::string, point>> rows{
      {"", {0, 0}}, {"-10 -20 300 400", {-10, -20}}, {"5 6 7 8", {5, 6}}, {"0 -35 10 10", {0, -35}}};
  for (const auto& [text, expected] : rows) {
    Tcltk::call(c, "configure", "-scrollregion", text);
    EXPECT_EQ(Graph_ctk::origin(c), expected) << text;
  }
}

TEST_F(Graph_view_test, WindowPointsAfterScrolling) {
  small_graph();
  // The region has to be fitted before the moveto calls below, because their fractions are shares
  // of it.
  Graph_ctk::set_scrollregion(c);
  const std::int64_t w = width(), h = height();
  struct row {
    double x_fraction, y_fraction;
    std::int64_t x, y;
  };
  // Scroll fractions first, then a point in window pixels. The row with 1, 1 takes the last pixel
  // of the window in the view scrolled furthest.
  const std::vector<row> rows{{0, 0, 0, 0}, {0, 0, 17, 33}, {0.25, 0, 5, 5}, {0.5, 0.5, 100, 50},
                              {1, 1, w - 1, h - 1}, {0.1, 0.7, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.x_fraction) + " " + std::to_string(r.y_fraction));
    Tcltk::call(c, "xview", "moveto", r.x_fraction);
    Tcltk::call(c, "yview", "moveto", r.y_fraction);
    const point p = Graph_ctk::conv_window_canvas(c, r.x, r.y);
    // Tk's own view of the point, and the window-to-canvas formula within a pixel
    // (its floating-point quotient may fall a hair short).
    EXPECT_EQ(static_cast<double>(p.x), Tcltk::call_double(c, "canvasx", r.x));
    EXPECT_EQ(static_cast<double>(p.y), Tcltk::call_double(c, "canvasy", r.y));
    const auto xv = Tcltk::call_obj(c, "xview").elements();
    const auto yv = Tcltk::call_obj(c, "yview").elements();
    const point o = Graph_ctk::origin(c);
    const double xa = xv[0].to_double(), xb = xv[1].to_double(), ya = yv[0].to_double(), yb = yv[1].to_double();
    // The view shows the share xb - xa of the region in w pixels, so the region is w / (xb - xa)
    // wide and the view starts xa of that from the origin. With w = 400 and a view from 0.25 to
    // 0.75, the region is 800 wide and the offset is 400 * 0.25 / 0.5 = 200.
    EXPECT_NEAR(static_cast<double>(p.x),
                static_cast<double>(o.x + static_cast<std::int64_t>(static_cast<double>(w) * xa / (xb - xa)) + r.x),
                1.0);
    EXPECT_NEAR(static_cast<double>(p.y),
                static_cast<double>(o.y + static_cast<std::int64_t>(static_cast<double>(h) * ya / (yb - ya)) + r.y),
                1.0);
    // Fitting the region keeps the view where it is.
    const double before = Tcltk::call_double(c, "canvasx", 0);
    Graph_ctk::set_scrollregion(c);
    EXPECT_EQ(Tcltk::call_double(c, "canvasx", 0), before);
  }
}

TEST_F(Graph_view_test, AnEmptyCanvasScrolledBeforeTheOrigin) {
  const std::int64_t w = width(), h = height();
  // A region reaching left of and above 0,0 lets the view be scrolled to negative coordinates
  // although nothing is drawn there.
  Tcltk::call(c, "configure", "-scrollregion", Tcltk::list(-300, -200, w, h));
  Tcltk::call(c, "xview", "moveto", 0.0);
  Tcltk::call(c, "yview", "moveto", 0.0);
  const point corner = Graph_ctk::conv_window_canvas(c, 0, 0);
  // Without a view that starts left of zero, the checks below would say nothing about negative
  // origins.
  ASSERT_LT(corner.x, 0);
  Graph_ctk::set_scrollregion(c);
  // The fitted region starts at the view's corner when that is negative, else at 0, and spans the
  // window less 2 pixels each way. A corner at -300 in a window 400 wide expects -300 to 98.
  const std::int64_t x0 = std::min<std::int64_t>(corner.x, 0), y0 = std::min<std::int64_t>(corner.y, 0);
  EXPECT_EQ(region(), (std::vector<std::int64_t>{x0, y0, x0 + w - 2, y0 + h - 2}));
}

TEST_F(Graph_view_test, PanningGoesToTheOtherEnd) {
  editor->vertex("far", shape::box, {2000, 1500});
  Tcltk::call(c, "xview", "moveto", 0.0);
  Tcltk::call(c, "yview", "moveto", 0.0);
  // Where the view's left (top) edge goes: the fraction 1 - right (1 -
  // bottom) of the region fitted first; the region fitted again then starts
  // there.
  auto target = [&](const char* view, std::size_t axis) {
    Graph_ctk::set_scrollregion(c);
    const double far_edge = Tcltk::call_obj(c, view).elements()[1].to_double();
    const auto r = region();
    return static_cast<double>(r[axis]) + (1.0 - far_edge) * static_cast<double>(r[axis + 2] - r[axis]);
  };
  const double x = target("xview", 0);
  // The vertex at 2000, 1500 has to make the jump a long one; a short one could pass the tolerance
  // of a pixel without any pan.
  ASSERT_GT(x, 1000.0);
  Graph_ctk::origin_pan_x(c);
  EXPECT_NEAR(Tcltk::call_double(c, "canvasx", 0), x, 1.0);
  // Panning one axis must leave the other alone. The same holds for x after the vertical pan
  // below.
  EXPECT_EQ(Tcltk::call_double(c, "canvasy", 0), 0.0);
  EXPECT_NEAR(static_cast<double>(region()[0]), x, 1.0);
  // Worked out only now, because the horizontal pan has changed the region that the fractions
  // refer to.
  const double y = target("yview", 1);
  ASSERT_GT(y, 1000.0);
  Graph_ctk::origin_pan_y(c);
  EXPECT_NEAR(Tcltk::call_double(c, "canvasy", 0), y, 1.0);
  EXPECT_NEAR(Tcltk::call_double(c, "canvasx", 0), x, 1.0);
  // Plain addition on each axis: 3 + -5 = -2 and 4 + 10 = 14.
  EXPECT_EQ(Graph_ctk::change_coords({3, 4}, -5, 10), (point{-2, 14}));
}

TEST_F(Graph_view_test, CanvasSizeAndTheResizeCallback) {
  std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
  // Counted before the first of the two calls, so the equality below needs each call to release as
  // many callbacks as it registers, the first one included.
  const std::size_t callbacks = Tcltk::callback_count();
  Graph_ctk::configure_resize(*g, [&](std::int64_t w, std::int64_t h) { sizes.emplace_back(w, h); });
  Graph_ctk::configure_resize(*g, [&](std::int64_t w, std::int64_t h) { sizes.emplace_back(w, h); });
  EXPECT_EQ(Tcltk::callback_count(), callbacks);  // the replaced binding released
  // With the size of the toplevel fixed, the canvas is laid out to fill it. That is why the
  // requested 300 by 200 are read with cget, while the callback is compared with the real width
  // and height.
  Tcltk::call("wm", "geometry", top, "700x500");
  Graph_ctk::canvas_size(*g, 300, 200);
  // The resize arrives through the event loop, possibly in several steps, so the test waits until
  // the last reported width is the present one.
  ASSERT_TRUE(Gui_test::pump_until([&] { return !sizes.empty() && sizes.back().first == width(); }));
  EXPECT_EQ(Tcltk::call_int(c, "cget", "-width"), 300);
  EXPECT_EQ(Tcltk::call_int(c, "cget", "-height"), 200);
  EXPECT_EQ(sizes.back(), std::make_pair(width(), height()));
  // The region was fitted again by the resize: it is as wide as the window less 2, the same rule
  // as for the empty scrolled canvas.
  EXPECT_EQ(region()[2] - region()[0], width() - 2);
}

// ---------------------------------------------------------------------------
// Zoom

TEST_F(Graph_view_test, ZoomThereAndBackKeepsCoordinatesAndSelection) {
  struct row {
    bool two_sliders;
    bool horizontal;  // the horizontal slider, else the vertical one
    double factor_x, factor_y;
    const char* orientation;
  };
  // With a single slider, the vertical scale zooms both axes. With two, each scale zooms its own
  // axis and the other factor stays 1.
  const std::vector<row> rows{{false, false, 2.0, 2.0, "Both"},
                              {true, true, 2.0, 1.0, "Horizontal"},
                              {true, false, 1.0, 2.0, "Vertical"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.orientation);
    Test_support::fake_graph_editor ed(top, r.two_sliders);
    // The fixture's own editor is taken out of the window so that the new one gets the space;
    // update() then lets Tk lay it out before positions are measured. The end of the loop packs it
    // back for the next row.
    Tcltk::call("pack", "forget", editor->frame());
    Tcltk::update();
    auto& gg = *ed.graph;
    const std::string& cc = gg.canvas;
    ed.vertex("a", shape::box, {20, 20}, Test_support::fake_graph_editor::in_out(), {.select = true});
    ed.vertex("b", shape::disc, {140, 60});
    ed.edge("a", "o", "b", "i");
    Graph_ctk::select(gg, &Graph_ctk::find_edge(gg, "a", "o", "b", "i"));
    Graph_ctk::set_scrollregion(cc);
    auto coords_in = [&](const std::string& item) {
      std::vector<double> out;
      for (const auto& v : Tcltk::call_obj(cc, "coords", item).elements()) out.push_back(v.to_double());
      return out;
    };
    // Only items tagged Zoomable are recorded, by id. The lookups with at() further down throw for
    // an id that is gone, so the zoom has to scale these items in place instead of drawing them
    // anew.
    auto coords_of = [&] {
      std::map<std::string, std::vector<double>> out;
      for (const auto& i : Tcltk::call_list(cc, "find", "withtag", "Zoomable")) out[i] = coords_in(i);
      return out;
    };
    const auto before = coords_of();
    const std::string scale = r.horizontal ? gg.hscale : gg.vscale;
    // This reference and the item ids behind it are used again after the slide, so zooming must
    // leave the vertex record where it is.
    const auto& a = Graph_ctk::find_vertex(gg, "a");
    const auto a_box = Tcltk::call_obj(cc, "bbox", a.tag + "Highlight").elements();
    // Asked before the slide, while the view is still the one the zoom will start from. Only the
    // centre is used; the factors come from the row.
    const Graph_ctk::zoom_step centre = Graph_ctk::conv_zoom(cc, 2.0, r.orientation);
    // Drops the entries from building and selecting, so that the log compared at the end holds the
    // two zooms alone.
    ed.log.clear();

    slide(scale, 2.0);
    EXPECT_EQ(gg.zoom_x, r.horizontal || !r.two_sliders ? 2.0 : 1.0);
    EXPECT_EQ(gg.zoom_y, r.two_sliders && !r.horizontal ? 2.0 : 1.0);
    // Each coordinate moved away from the centre by the factor of its axis.
    const auto zoomed = coords_of();
    for (const auto& [id, xy] : before)
      for (std::size_t k = 0; k < xy.size(); ++k) {
        // Tk lists coordinates as x and y in turn, so even positions are x.
        const bool is_x = k % 2 == 0;
        const double f = is_x ? r.factor_x : r.factor_y;
        const double centre_k = is_x ? centre.x : centre.y;
        // With the centre at 200 and a factor of 2, an x of 20 goes to 200 + (20 - 200) * 2 =
        // -160. A factor of 1 leaves the coordinate where it was, which covers the axis that isn't
        // zoomed.
        EXPECT_NEAR(zoomed.at(id)[k], centre_k + (xy[k] - centre_k) * f, 1e-6) << id;
      }
    // Still selected, with handles around the zoomed items.
    EXPECT_EQ(Test_support::edge_text(Graph_ctk::selected(gg).second.at(0)), "a.o>b.i");
    EXPECT_EQ(Graph_ctk::selected(gg).first.size(), 1u);
    const auto handles = Tcltk::call_list(cc, "find", "withtag", a.tag + "Handle");
    ASSERT_EQ(handles.size(), 4u);
    const auto a_zoomed = Tcltk::call_obj(cc, "bbox", a.tag + "Highlight").elements();
    auto size = [](const std::vector<Tcltk::obj>& b, int axis) { return b[2 + axis].to_int() - b[axis].to_int(); };
    for (int axis : {0, 1})
      if ((axis == 0 ? r.factor_x : r.factor_y) > 1.0) {
        // The frame is 40 pixels wide and high at zoom 1, so doubling adds 40. Asking for more
        // than 30 leaves room for outlines and rounding in bbox.
        EXPECT_GT(size(a_zoomed, axis), size(a_box, axis) + 30);
      }
    // The first handle at the top left of all the vertex's items.
    std::vector<Tcltk::arg> all_box{cc, "bbox"};
    for (std::int64_t id : a.items) all_box.emplace_back(id);
    const auto a_all = Tcltk::callv_obj(all_box).elements();
    // Tk's find lists items from the bottom of the stack upwards, so index 0 is the lowest of the
    // four handles.
    const auto h0 = coords_in(handles[0]);
    EXPECT_NEAR((h0[0] + h0[2]) / 2, static_cast<double>(a_all[0].to_int()), 1.0);
    EXPECT_NEAR((h0[1] + h0[3]) / 2, static_cast<double>(a_all[1].to_int()), 1.0);
    const std::string edge_tag = Graph_ctk::find_edge(gg, "a", "o", "b", "i").tag;
    EXPECT_EQ(Tcltk::call_list(cc, "find", "withtag", edge_tag + "Handle").size(), 3u);

    slide(scale, 1.0);
    // The way back is held to within one pixel, where the way out was held to 1e-6.
    const auto back = coords_of();
    for (const auto& [id, xy] : before)
      for (std::size_t k = 0; k < xy.size(); ++k) EXPECT_NEAR(back.at(id)[k], xy[k], 1.0) << id;
    EXPECT_EQ(gg.zoom_x, 1.0);
    EXPECT_EQ(gg.zoom_y, 1.0);
    // Each zoom reports the selection again, the vertex before the edge, and only then itself. A
    // select callback must therefore expect to run during a zoom as well as on a user's click.
    EXPECT_EQ(ed.log, (std::vector<std::string>{"select a", "select a.o>b.i", std::string("zoom 2 ") + r.orientation,
                                                "select a", "select a.o>b.i", std::string("zoom 1 ") + r.orientation}));
    // The same value again zooms nothing.
    ed.log.clear();
    slide(scale, 1.0);
    EXPECT_TRUE(ed.log.empty());
    // The extra editor's widgets go before the fixture's frame is packed again, so the next row
    // starts from the same layout.
    Tcltk::destroy(ed.frame());
    Tcltk::call("pack", editor->frame(), "-expand", 1, "-fill", "both");
  }
}

TEST_F(Graph_view_test, TwoSlidersAndANewVertex) {
  Test_support::fake_graph_editor two(top, true);
  auto& t = *two.graph;
  slide(t.hscale, 3.0);
  slide(t.vscale, 2.0);
  EXPECT_EQ(t.zoom_x, 3.0);
  EXPECT_EQ(t.zoom_y, 2.0);
  // A new vertex follows zoom_x both ways.
  two.vertex("n", shape::box, {20, 20});
  const auto box = Tcltk::call_obj(t.canvas, "coords", Graph_ctk::find_vertex(t, "n").tag + "Highlight").elements();
  // 40 times the zoom_x of 3. The height check below expects the same 120, where zoom_y of 2 would
  // have given 80.
  EXPECT_DOUBLE_EQ(box[2].to_double() - box[0].to_double(), 120.0);  // 40 pixels wide
  EXPECT_DOUBLE_EQ(box[3].to_double() - box[1].to_double(), 120.0);  // and high
}

TEST_F(Graph_view_test, TextsAreHiddenBelowOneAndTheZoomScalesOnlyZoomableItems) {
  small_graph();
  Graph_ctk::configure_scale(*g, 0.25, 10.0, 0.25);
  // Limits and step are applied to both scales, although this graph zooms with the vertical one
  // alone.
  for (const auto& s : {g->hscale, g->vscale}) {
    EXPECT_EQ(Tcltk::call_double(s, "cget", "-from"), 0.25);
    EXPECT_EQ(Tcltk::call_double(s, "cget", "-to"), 10.0);
    EXPECT_EQ(Tcltk::call_double(s, "cget", "-resolution"), 0.25);
  }
  // An item of the editor's own, and one made zoomable by program.
  const std::int64_t fixed = Tcltk::call_int(c, "create", "line", 0, 0, 100, 100);
  const std::int64_t extra = Tcltk::call_int(c, "create", "line", 0, 0, 100, 100);
  Graph_ctk::add_specialtag(*g, extra, Graph_ctk::zoomable);
  const auto texts = with_tag("string");
  // One text for each of the three vertices. Their ids are kept, so the checks below follow the
  // same items through hiding and showing.
  ASSERT_EQ(texts.size(), 3u);
  auto fills = [&] {
    // A set collapses equal fills, so a result with one element means that all three texts have
    // the same colour.
    std::set<std::string> out;
    for (const auto& t : texts) out.insert(Tcltk::call(c, "itemcget", t, "-fill"));
    return out;
  };
  slide(g->vscale, 0.5);
  // Tk doesn't draw a text whose fill is empty: the item stays on the canvas and only its colour
  // has to be put back later.
  EXPECT_EQ(fills(), std::set<std::string>{""});
  EXPECT_EQ(coords(std::to_string(fixed)), (std::vector<double>{0, 0, 100, 100}));
  // 100 * 0.5 = 50. The length is compared, not the ends, because the zoom shifts both ends
  // relative to the window's centre.
  EXPECT_DOUBLE_EQ(coords(std::to_string(extra))[2] - coords(std::to_string(extra))[0], 50.0);
  slide(g->vscale, 1.0);
  EXPECT_EQ(fills(), std::set<std::string>{"black"});
  EXPECT_DOUBLE_EQ(coords(std::to_string(extra))[2] - coords(std::to_string(extra))[0], 100.0);
  // A deleted extra item does no harm.
  Tcltk::call(c, "delete", extra);
  // The id added by program no longer names an item here, and the zoom must still run through and
  // store its new value.
  slide(g->vscale, 2.0);
  EXPECT_EQ(g->zoom_x, 2.0);
  EXPECT_THROW(Graph_ctk::zoom(*g, 0.0, "Both", {}), Invalid_argument);
  // NaN needs a check of its own kind: every ordering comparison with it is false, so a test such
  // as factor <= 0 would let it pass.
  EXPECT_THROW(Graph_ctk::zoom(*g, NAN, "Both", {}), Invalid_argument);
}

TEST_F(Graph_view_test, SettingTheScaleByProgramZoomsNothing) {
  small_graph();
  const auto before = all_coords();
  take_log();
  Graph_ctk::canvas_scale(*g, 2.7);  // 2.5 on the slider
  // Tk runs a scale's command from the event loop after its value was set. The update lets such a
  // late call happen now, so that an unwanted zoom would show in the checks below.
  Tcltk::update();
  // The exact value is kept in the graph, while the scale shows it rounded to its own step.
  // Reading the zoom back from the widget would give 2.5.
  EXPECT_EQ(g->zoom_x, 2.7);
  EXPECT_EQ(g->zoom_y, 2.7);
  EXPECT_EQ(Tcltk::call_double(g->vscale, "get"), 2.5);
  EXPECT_EQ(Tcltk::call_double(g->hscale, "get"), 2.5);
  EXPECT_EQ(all_coords(), before);
  EXPECT_TRUE(take_log().empty());
  // The user's next move zooms from there.
  slide(g->vscale, 5.4);
  EXPECT_EQ(take_log(), std::vector<std::string>{"zoom 5.4 Both"});
  EXPECT_NE(all_coords(), before);
}

TEST_F(Graph_view_test, ZoomByProgramWithOtherOrientations) {
  small_graph();
  const auto before = all_coords();
  take_log();
  // An orientation that names no axis scales nothing and leaves zoom_x at 1, yet the zoom callback
  // is still told.
  Graph_ctk::zoom(*g, 3.0, "Diagonal", {});
  EXPECT_EQ(all_coords(), before);
  EXPECT_EQ(g->zoom_x, 1.0);
  EXPECT_EQ(take_log(), std::vector<std::string>{"zoom 3 Diagonal"});
  // The neutral step: factors of 1 make the centre irrelevant, so it is simply 0, 0.
  const Graph_ctk::zoom_step none = Graph_ctk::conv_zoom(c, 3.0, "Diagonal");
  EXPECT_EQ(std::vector<double>({none.x, none.y, none.factor_x, none.factor_y}), std::vector<double>({0, 0, 1, 1}));
}

TEST_F(Graph_view_test, ScreenshotOfAZoomedCanvasWithHandles) {
  // Around the centre of the window, which a zoom keeps in place.
  editor->vertex("a", shape::box, {170, 110});
  editor->vertex("b", shape::disc, {280, 190});
  editor->vertex("d", shape::box, {380, 100});
  editor->edge("a", "o", "b", "i");
  editor->edge("a", "o", "d", "i", stroke::dashed);
  editor->edge("b", "o", "d", "i");
  for (const char* n : {"a", "b"}) Graph_ctk::select(*g, &vertex(n));
  Graph_ctk::select(*g, &edge("a", "o", "b", "i"));
  slide(g->vscale, 1.5);
  EXPECT_EQ(g->zoom_x, 1.5);
  // Vertices are listed with the newest selection first, then the edges, so b comes before a
  // although a was selected first.
  EXPECT_EQ(selection(), (std::vector<std::string>{"b", "a", "a.o>b.i"}));
  expect_handles_on("a");
  expect_handles_on("b");
  const std::string path = Gui_test::screenshot(top, "graph_canvas_zoomed");
  ASSERT_FALSE(path.empty());
  EXPECT_GT(fs::file_size(path), 1000u);
}

// ---------------------------------------------------------------------------
// Geometry

TEST_F(Graph_view_test, RoundingAndTheGrid) {
  struct row {
    point p;
    point aligned;
  };
  // The grid is 40 wide and a tie goes to the larger value: 20 becomes 40, -20 becomes 0, -60
  // becomes -40 and 100 becomes 120. Otherwise the nearer line wins, as for 59 to 40, 61 to 80 and
  // -21 to -40.
  const std::vector<row> rows{{{20, -20}, {40, 0}},  {{59, 61}, {40, 80}}, {{0, 0}, {0, 0}},
                              {{-60, 100}, {-40, 120}}, {{-21, 79}, {-40, 80}}, {{40, -41}, {40, -40}}};
  for (const auto& r : rows) {
    // The function returns the move to make, not the aligned position, so the point is added back
    // before comparing.
    const point d = Graph_ctk::diff_fit_pos(r.p);
    EXPECT_EQ((point{r.p.x + d.x, r.p.y + d.y}), r.aligned) << r.p.x << "," << r.p.y;
  }
  // Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2. std::rint would by
  // default give 2 for the first, and std::round -3 for the second, so neither can replace it.
  EXPECT_EQ(Graph_ctk::rint(2.5), 3);
  EXPECT_EQ(Graph_ctk::rint(-2.5), -2);
  EXPECT_EQ(Graph_ctk::rint(-2.6), -3);
  EXPECT_EQ(Graph_ctk::quantize(59, 40), 40);
  EXPECT_EQ(Graph_ctk::quantize(-20, 40), 0);
  EXPECT_THROW(Graph_ctk::quantize(1, 0), Invalid_argument);
  // The result is an integer, and converting a double that doesn't fit one is undefined in C++.
  // Such values, and NaN, have to be refused before the conversion.
  EXPECT_THROW(Graph_ctk::rint(1e300), Invalid_argument);
  EXPECT_THROW(Graph_ctk::rint(NAN), Invalid_argument);
}

TEST_F(Graph_view_test, MovingAVertexByProgram) {
  small_graph();
  Graph_ctk::select(*g, &vertex("a"));
  const auto items = with_tag(vertex("a").tag);
  const auto frame = coords(with_tag(vertex("a").tag + "Highlight").at(0));
  const auto handle = coords(with_tag(vertex("a").tag + "Handle").at(0));
  // The id of the line before the move, kept to show afterwards that the edge was replaced and not
  // shifted.
  const std::string edge_item = with_tag(edge("a", "o", "b", "i").tag).at(0);
  take_log();
  Graph_ctk::vertex_move(*g, "a", {30, -10});
  EXPECT_EQ(take_log(), std::vector<std::string>{"move a 30 -10"});
  EXPECT_EQ(vertex("a").position, (point{50, 10}));
  const auto moved = coords(with_tag(vertex("a").tag + "Highlight").at(0));
  EXPECT_EQ(moved, (std::vector<double>{frame[0] + 30, frame[1] - 10, frame[2] + 30, frame[3] - 10}));
  const auto moved_handle = coords(with_tag(vertex("a").tag + "Handle").at(0));
  EXPECT_EQ(moved_handle[0], handle[0] + 30);
  // The edge was drawn again from the new port.
  const auto line = with_tag(edge("a", "o", "b", "i").tag);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_NE(line[0], edge_item);
  // The vertex is now at 50, 10 and its port o sits on the right side, 40 across and 25 down: 50 +
  // 40 = 90 and 10 + 25 = 35.
  EXPECT_EQ(coords(line[0])[0], 90.0);
  EXPECT_EQ(coords(line[0])[1], 35.0);
  EXPECT_THROW(Graph_ctk::vertex_move(*g, "nobody", {1, 1}), Not_found);
}

TEST_F(Graph_view_test, AlignmentPutsEveryVertexOnTheGrid) {
  editor->vertex("a", shape::box, {20, -20});
  editor->vertex("b", shape::box, {59, 61});
  editor->vertex("c", shape::disc, {80, 120});
  editor->edge("a", "o", "b", "i");
  take_log();
  Graph_ctk::graph_fit(*g);
  EXPECT_EQ(vertex("a").position, (point{40, 0}));
  EXPECT_EQ(vertex("b").position, (point{40, 80}));
  EXPECT_EQ(vertex("c").position, (point{80, 120}));
  // Newest first; a vertex already aligned is moved by nothing.
  EXPECT_EQ(take_log({"move"}), (std::vector<std::string>{"move c 0 0", "move b -19 19", "move a 20 20"}));
  // From a at 40, 0 the line leaves at 40 + 40 = 80 and 0 + 25 = 25. It enters b, at 40, 80, on
  // the left side 15 down, at 40 and 95. The edge thus follows both of its ends.
  EXPECT_EQ(coords(with_tag(edge("a", "o", "b", "i").tag).at(0)), (std::vector<double>{80, 25, 40, 95}));
}

TEST_F(Graph_view_test, PlacementByKind) {
  editor->vertex("A", shape::box, {500, 500});
  editor->vertex("B", shape::disc, {10, 400});
  editor->vertex("C", shape::box, {300, 7});
  // Each kind gets a column, starting at 5, 10 with steps of 100 across and 60 down. Within a
  // column the newest comes first: C at y 10, A at 10 + 60 = 70. The disc B opens the next column
  // at 5 + 100 = 105.
  Graph_ctk::place_non_oriented(*g, {5, 10}, {100, 60});
  EXPECT_EQ(vertex("C").position, (point{5, 10}));
  EXPECT_EQ(vertex("A").position, (point{5, 70}));
  EXPECT_EQ(vertex("B").position, (point{105, 10}));
  // A column by hand.
  Graph_ctk::place_column(*g, {&vertex("A"), &vertex("B")}, 50, {0, 0}, 30);
  EXPECT_EQ(vertex("A").position, (point{50, 0}));
  EXPECT_EQ(vertex("B").position, (point{50, 30}));
}

TEST_F(Graph_view_test, LayeredPlacementLeavesCyclesWhereTheyAre) {
  // a -> b -> c, a -> c; d <-> e, e -> f; g alone.
  const std::vector<std::pair<std::string, point>> at{{"a", {400, 400}}, {"b", {400, 300}}, {"c", {400, 200}},
                                                      {"d", {600, 100}}, {"e", {600, 200}}, {"f", {600, 300}},
                                                      {"g", {500, 500}}};
  for (const auto& [n, p] : at) editor->vertex(n, shape::box, p);
  // Names missing from this map have no predecessors. The pair d and e refer to each other, and f
  // hangs on that cycle.
  const std::map<std::string, std::vector<std::string>> preds{
      {"b", {"a"}}, {"c", {"b", "a"}}, {"d", {"e"}}, {"e", {"d"}}, {"f", {"e"}}};
  auto predecessors = [&](const Graph_ctk::canvas_vertex& v) {
    std::vector<Graph_ctk::canvas_vertex*> out;
    if (auto it = preds.find(v.name); it != preds.end())
      for (const auto& n : it->second) out.push_back(&vertex(n));
    return out;
  };
  Graph_ctk::place_oriented(*g, predecessors, {10, 20}, {100, 50});
  // Without predecessors, newest first: g, a.
  EXPECT_EQ(vertex("g").position, (point{10, 20}));
  EXPECT_EQ(vertex("a").position, (point{10, 70}));
  EXPECT_EQ(vertex("b").position, (point{110, 20}));
  // c has both a and b before it and goes after the later one, two columns in: 10 + 2 * 100 = 210.
  // Counting from a alone would put it at 110, beside b.
  EXPECT_EQ(vertex("c").position, (point{210, 20}));
  // d and e wait for each other and f waits for e, so none of them can be given a column and all
  // three keep their first positions.
  for (const char* n : {"d", "e", "f"}) {
    const auto it = std::find_if(at.begin(), at.end(), [&](const auto& x) { return x.first == n; });
    EXPECT_EQ(vertex(n).position, it->second) << n;
  }
  // Without a predecessor function everything is one column.
  Graph_ctk::place_oriented(*g, nullptr, {0, 0}, {100, 10});
  EXPECT_EQ(vertex("g").position, (point{0, 0}));
  // Newest first, a is the seventh of seven vertices, so it stands at 6 * 10 = 60.
  EXPECT_EQ(vertex("a").position, (point{0, 60}));
}

// ---------------------------------------------------------------------------
// Exports

class Graph_export_test : public Graph_view_test {
 protected:
  void SetUp() override {
    // The base sets up the editor that the lines below use, so it has to run first.
    Graph_view_test::SetUp();
    dir = Test_support::scratch_dir("graph_export");
    editor->export_dir = dir;
    small_graph();
  }
  // Answers the next save dialog with the name, or cancels it; the
  // dialog's title, type list and directory are noted.
  void answer_save(std::optional<std::string> name) {
    // The handler runs later, from inside the export call, when answer_save has already returned;
    // hence the name is captured by value.
    Gui_test::when_toplevel(
        top,
        [this, name](const std::string& d) {
          // Tk's file dialog keeps its state in an array named after its window. Directory and
          // type are read before the answer, which closes the dialog.
          dialog_dir = Tcltk::get_var("::tk::dialog::file::" + Tcltk::call("winfo", "name", d) + "(selectPath)")
                           .value_or("");
          dialog_type = Tcltk::call(d + ".contents.f2.menu", "cget", "-text");
          Gui_test::answer_file_dialog(d, name);
        },
        "TkFDialog");
  }
  // Directory iteration also yields names with a leading dot, so a leftover temporary file shows
  // up in the comparisons whatever it is called.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
  static std::string head(const fs::path& p, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    std::string s(n, '\0');
    // A file shorter than n makes the read fail, but gcount still tells how much arrived. Ten
    // bytes asked of a file holding "mine" give "mine", and a file that can't be opened gives an
    // empty string.
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
  }
  static bool have_gs() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    // An empty entry in PATH stands for the current directory, hence the dot.
    for (std::string d; std::getline(dirs, d, ':');)
      if (::access((fs::path(d.empty() ? "." : d) / "gs").c_str(), X_OK) == 0) return true;
    return false;
  }

  std::string dir;
  std::string dialog_dir, dialog_type;
};

TEST_F(Graph_export_test, PostScriptThroughTheDialog) {
  answer_save(std::nullopt);
  Graph_ctk::postscript(*g);
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(dialog_dir, dir);
  EXPECT_NE(dialog_type.find("PostScript Files"), std::string::npos);

  answer_save("drawing");  // the default extension
  Graph_ctk::postscript(*g);
  EXPECT_EQ(files(), std::set<std::string>{"drawing.ps"});
  EXPECT_EQ(head(fs::path(dir) / "drawing.ps", 4), "%!PS");
}

TEST_F(Graph_export_test, JpegThroughGhostscript) {
  if (!have_gs()) GTEST_SKIP() << "Ghostscript is not installed";
  // A user's file of the old fixed temporary name is left alone.
  std::ofstream(fs::path(dir) / "pictmp.ps") << "mine";
  struct row {
    std::string typed;
    std::string written;
  };
  // The typed extension is replaced by .jpg, or added when there is none. A leading dot starts a
  // name, not an extension, so .hidden keeps its whole name. Percent signs must come through
  // unchanged, although Ghostscript reads %d in an output name as the page number.
  const std::vector<row> rows{{"pic.jpeg", "pic.jpg"},
                              {"plain", "plain.jpg"},
                              {"100% sure.jpg", "100% sure.jpg"},
                              {"a %d b.png", "a %d b.jpg"},
                              {".hidden", ".hidden.jpg"}};
  std::set<std::string> expected{"pictmp.ps"};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    answer_save(r.typed);
    Graph_ctk::jpeg(*g);
    // The expected set grows by one name per row, so an export that left a temporary file behind,
    // or wrote under a second name, fails at once.
    expected.insert(r.written);
    EXPECT_EQ(files(), expected);
    // The bytes with which a JPEG file starts, so the file is a picture and not PostScript under
    // another extension.
    EXPECT_EQ(head(fs::path(dir) / r.written, 3), "\xff\xd8\xff");
  }
  EXPECT_NE(dialog_type.find("JPEG Files"), std::string::npos);
  EXPECT_EQ(head(fs::path(dir) / "pictmp.ps", 10), "mine");
  // One picture kept for review beside the screenshots.
  fs::copy_file(fs::path(dir) / "100% sure.jpg", fs::path(CORVANE_SCREENSHOTS) / "graph_canvas_export.jpg",
                fs::copy_options::overwrite_existing);

  answer_save(std::nullopt);
  Graph_ctk::jpeg(*g);
  EXPECT_EQ(files(), expected);
}

// A FIFO at the chosen name is refused at once, with the name and the
// reason, and left as it was; no temporary file stays.
TEST_F(Graph_export_test, AFifoAtTheChosenNameIsRefused) {
  const Test_support::fifo_guard ps(dir + "/pipe.ps");
  answer_save("pipe.ps");
  // The chosen name already exists, so the save dialog asks whether to replace it. The answer has
  // to be arranged before the export opens the dialog.
  Gui_test::answer_replace(top);
  try {
    Graph_ctk::postscript(*g);
    ADD_FAILURE() << "written";
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.msg(), dir + "/pipe.ps: not a regular file");
  }
  EXPECT_TRUE(ps.still_there());
  if (have_gs()) {
    const Test_support::fifo_guard jpg(dir + "/pipe.jpg");
    try {
      // Takes the path directly, without a dialog. The check thus belongs to the writing of the
      // picture and not to the choice of a name.
      Graph_ctk::jpeg_to(*g, dir + "/pipe.jpg");
      ADD_FAILURE() << "written";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.msg(), dir + "/pipe.jpg: not a regular file");
    }
    EXPECT_TRUE(jpg.still_there());
    EXPECT_EQ(files(), (std::set<std::string>{"pipe.jpg", "pipe.ps"}));
  }
}

// A Ghostscript that ends well but makes no picture (its output left
// empty, or gone) is said in the same box, and nothing is saved: no empty
// picture, no temporary file, an old picture at the name kept.
TEST_F(Graph_export_test, AGhostscriptThatMakesNoPictureShowsTheBox) {
  const std::string gs = (fs::path(dir) / "fake-gs").string();
  const Test_support::value_guard<std::string> guard(Dot_ctk::gs_command(), gs);
  // Both scripts end with status 0, so success can't be judged by the exit code. The second finds
  // the -sOutputFile= argument, strips that prefix and removes the file it names.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"output left empty", "exit 0\n"},
      {"output removed",
       "for a in \"$@\"; do case \"$a\" in -sOutputFile=*) rm -f \"${a#-sOutputFile=}\";; esac; done\n"}};
  std::ofstream(fs::path(dir) / "old.jpg") << "old picture";
  for (const auto& [what, script] : rows) {
    SCOPED_TRACE(what);
    // The temporary stream is closed at the end of this statement. That matters because Linux
    // refuses to run a file that is still open for writing.
    std::ofstream(gs) << "#!/bin/sh\n" << script;
    ::chmod(gs.c_str(), 0755);
    // One name that is free and one that holds an older picture, which has to survive the failed
    // export.
    for (const std::string name : {"out.jpg", "old.jpg"}) {
      std::string title, message;
      Gui_test::when_toplevel(
          top,
          [&](const std::string& box) {
            title = Tcltk::call("wm", "title", box);
            message = Tcltk::call(box + ".msg", "cget", "-text");
            // Pressing OK closes the box, which lets the jpeg_to call below return. The locals
            // captured by reference are still alive then, as all of this happens inside that call.
            Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", "OK"), "invoke");
          },
          "Dialog");
      Graph_ctk::jpeg_to(*g, dir + "/" + name);
      EXPECT_EQ(title, "Error: cannot output JPEG image");
      // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
      // message begins with this prefix.
      EXPECT_EQ(message.rfind("The command \"" + gs + " -q -dNOPROMPT -dNOPAUSE -dBATCH -sDEVICE=jpeg ", 0), 0u)
          << message;
      EXPECT_EQ(message.substr(message.size() - std::string("made no JPEG image").size()), "made no JPEG image")
          << message;
      EXPECT_EQ(files(), (std::set<std::string>{"fake-gs", "old.jpg"}));
      EXPECT_EQ(head(fs::path(dir) / "old.jpg", 20), "old picture");
    }
  }
}

// A signal that ends the program while Ghostscript makes the picture ends
// Ghostscript and removes the export's two files: nothing stays beside the
// chosen name, and nothing is written there afterwards. The stand-in for
// Ghostscript sends the signal to the program, then goes on writing into
// its output as a long run would. The export runs in a fresh run of this
// program, which the signal ends, with the handlers that the programs set
// up at their start.
TEST_F(Graph_export_test, ASignalDuringAJpegExportLeavesNothingBesideTheName) {
  // The helper lives in a directory of its own, so that the export's directory can be checked for
  // being entirely empty.
  const Test_support::signalling_helper gs(Test_support::scratch_dir("interrupted_export_gs") + "/fake-gs");
  for (const int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    // One helper serves both signals, so the traces of the previous round have to go before they
    // could be taken for this one's.
    gs.forget_run();
    const std::string exported = Test_support::scratch_dir("interrupted_export");
    // Beside the directory and not in it, since the last check wants the directory empty.
    const std::string output = exported + ".output";
    const std::optional<int> status =
        Gui_test::run_in_fresh_program("Graph_export_test.DISABLED_JpegExportUntilASignal", output,
                                       {"CORVANE_TEST_EXPORT=" + exported + "/picture.jpg",
                                        "CORVANE_TEST_GS=" + gs.path(), "CORVANE_TEST_SIGNAL=" + std::to_string(sig)});
    // The shell's convention for an end by signal: SIGHUP, 1, gives 129 and SIGTERM, 15, gives
    // 143.
    EXPECT_EQ(status, 128 + sig) << Test_support::read_file(output);
    EXPECT_TRUE(gs.ran_and_ended()) << Test_support::read_file(output);
    EXPECT_TRUE(fs::is_empty(exported));
  }
}

// The export that the signal ends, run by the test above.
TEST_F(Graph_export_test, DISABLED_JpegExportUntilASignal) {
  const char* target = std::getenv("CORVANE_TEST_EXPORT");
  const char* gs = std::getenv("CORVANE_TEST_GS");
  // GoogleTest leaves out tests with the DISABLED_ prefix unless told to run them. Should this one
  // be run without the variables set by the test above, it skips instead of exporting to nowhere.
  if (target == nullptr || gs == nullptr) GTEST_SKIP() << "run by ASignalDuringAJpegExportLeavesNothingBesideTheName";
  // Has to come before the export, so that the handlers are in place when the signal arrives.
  Basic::remove_temporaries_on_signals();
  const Test_support::value_guard<std::string> guard(Dot_ctk::gs_command(), gs);
  Graph_ctk::jpeg_to(*g, target);
  // Reached only if the export returned, which means that the signal did not end the program.
  ADD_FAILURE() << "the export ended";
}

TEST_F(Graph_export_test, AFailingGhostscriptShowsTheBox) {
  struct row {
    std::string command;
    std::string code;
  };
  // The command false runs and fails with 1; a path that doesn't exist gives 127, the shell's code
  // for a command not found. Both have to end in the same box.
  const std::vector<row> rows{{"false", "1"}, {"/nonexistent/gs", "127"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    const Test_support::value_guard<std::string> guard(Dot_ctk::gs_command(), r.command);
    std::string title, message, icon;
    Gui_test::when_toplevel(
        top,
        [&](const std::string& box) {
          title = Tcltk::call("wm", "title", box);
          message = Tcltk::call(box + ".msg", "cget", "-text");
          icon = Tcltk::call(box + ".bitmap", "cget", "-image");
          Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", "OK"), "invoke");
        },
        "Dialog");
    Graph_ctk::jpeg_to(*g, dir + "/out.jpg");
    EXPECT_EQ(title, "Error: cannot output JPEG image");
    EXPECT_EQ(message.rfind("Could not execute the command \"" + r.command + " -q -dNOPROMPT -dNOPAUSE -dBATCH "
                            "-sDEVICE=jpeg -sPAPERSIZE=a4 ", 0),
              0u)
        << message;
    EXPECT_EQ(icon, "::tk::icons::warning");
    // Ghostscript writes into a new file of our own beside the picture.
    EXPECT_NE(message.find("-sOutputFile=" + dir + "/outtmp"), std::string::npos) << message;
    EXPECT_NE(message.find("(error code " + r.code + ")"), std::string::npos) << message;
    // No picture either: a failed run leaves the directory as empty as it was.
    EXPECT_TRUE(files().empty());  // no temporary file left
  }
  // A directory that cannot be written: the failure reaches the caller.
  EXPECT_THROW(Graph_ctk::jpeg_to(*g, dir + "/missing/out.jpg"), Sys_error);
}

}  // namespace
