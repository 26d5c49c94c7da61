// The Gantt chart: direction texts, lanes, bands and lane sizes in both
// directions, the items of operations and resources with their tags and
// coordinates, the label fit under a zoom, arrows, hover colours; then
// charts of real schedules made by the adequation from the example
// applications and from seeded random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "adequations/assignment.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "files/read.hpp"
#include "gencode/tmap.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/schedule_ctk.hpp"
#include "gui_fixture.hpp"
#include "schedule_of.hpp"
#include "support/random_app.hpp"
#include "support/scratch.hpp"
#include "tui/tui.hpp"

namespace {

namespace S = Schedule_ctk;
using Schedule::display_operation_ptr;
using strings = std::vector<std::string>;

// Shorthand for the fixture's operator, so that a test names its resources in one word.
Types::operator_class opr(const std::string& name) { return Gui_test::schedule_operator(name); }
// A medium takes the same place as an operator in a display, as both are values of
// `operator_class`. The same name can therefore be given to both kinds, which the naming and
// ordering tests below rely on.
Types::operator_class medium(const std::string& name) {
  auto r = std::make_shared<Types::medium_reference>();
  r->name = name;
  return Types::Medium{r};
}

// Only the fields the chart tests vary are parameters; the rest are fixed. The tests find an
// operation again by its `display_id`, never by its name, so several operations may all be called
// "o". `rank` matters only when the scale is off, and `transient` picks the colour of the phase
// bar.
display_operation_ptr op(const std::string& name, double start, double end, std::int64_t rank = 0,
                         bool transient = false) {
  return Schedule::create_display_operation(0, "/main", name, start, end, std::nullopt, 0, {{"", 1}}, rank,
                                            transient);
}

// A display of resources with their constants and operations, and links
// given as (from, to, class) between the operations' display ids.
struct display_builder {
  // Kept in the order of the `resource` calls. That order is visible: a first drawing places the
  // bands in its reverse.
  Schedule::by_operator operators;
  Schedule::link_table predecessors, successors;
  // Every operation, constants included, by display id; it backs the lookup function that `build`
  // hands to the display.
  std::map<std::int64_t, display_operation_ptr> all;

  display_builder& resource(const Types::operator_class& r, std::vector<display_operation_ptr> others,
                            std::vector<display_operation_ptr> constants = {}) {
    // Both lists are indexed before they are moved from, two lines below; indexing them afterwards
    // would find them empty.
    for (const auto& o : others) all[o->display_id] = o;
    for (const auto& o : constants) all[o->display_id] = o;
    operators.emplace_back(r, Schedule::create_operator_display(std::move(constants), std::move(others)));
    return *this;
  }
  display_builder& link(const display_operation_ptr& a, const display_operation_ptr& b,
                        Types::dependence_class c = Types::dependence_class::Precedence) {
    // A link is recorded twice, once from each end, so that the two tables always mirror each
    // other. The order of the `link` calls is kept within each operation's list.
    successors[a->display_id].emplace_back(b->display_id, c);
    predecessors[b->display_id].emplace_back(a->display_id, c);
    return *this;
  }
  Schedule::display build() const {
    // The lookup captures a copy of the table, not the builder. Most tests call `build` on a
    // temporary, and the display is kept in the fixture's `shown` long after that temporary is
    // gone.
    auto table = all;
    return Schedule::create_display(operators, predecessors, successors, [table](std::int64_t id) {
      auto it = table.find(id);
      // An id that was never given to `resource` raises `Not_found` instead of yielding a null
      // pointer.
      if (it == table.end()) throw Not_found();
      return it->second;
    });
  }
};

// Drives the chart without the rest of its window: it makes the frames, the header canvas and the
// graph itself and hands them to `S::refresh`. A test sets options in `w`, calls `draw`, then
// reads the result back from Tk. `w` lives through the whole test, so options and stored band
// positions carry over from one `draw` to the next.
class Schedule_chart : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    // A fixed window size makes the pixel cases meaningful, such as more bands than pixels or a
    // name too long for its box. Exact expectations still use the real canvas size, read after
    // drawing.
    Tcltk::call("wm", "geometry", top, "760x520+40+40");
    widgets.header_frame = Tcltk::child(top, "header");
    widgets.header_canvas = Tcltk::child(widgets.header_frame, "canvas");
    widgets.chart_frame = Tcltk::child(top, "chart");
    Tcltk::call("frame", widgets.header_frame);
    Tcltk::call("canvas", widgets.header_canvas, "-highlightthickness", 0);
    Tcltk::call("frame", widgets.chart_frame);
    g = Graph_ctk::create({.parent = widgets.chart_frame,
                           .key_window = top,
                           .vertex_kinds = {{"Operator", S::vertex_kind::Operator},
                                            {"Operation", S::vertex_kind::Operation}},
                           .two_sliders = true});
    c = g->canvas;
    h = widgets.header_canvas;
    // The line height of the label font. Horizontal lanes, constants and the slots of an unscaled
    // chart all measure `m + 6`, so expectations follow whatever font the machine has.
    m = Tcltk::call_int("font", "metrics", Ihmcommon_ctk::settings().font, "-linespace");
  }
  void TearDown() override {
    // The graph is released before the base class tears down, the reverse of the order in `SetUp`.
    g.reset();
    Gui_fixture::TearDown();
  }

  void draw(const Schedule::display& d) {
    // The refresh works on the member, which stays alive between calls, and not on the argument,
    // which is often a temporary. A test may also pass `shown` itself to redraw the same schedule
    // with other options.
    shown = d;
    S::refresh(w, *g, widgets, shown);
    Tcltk::update();
    // The layout reads the canvas's size; a resize while the window maps
    // is answered by drawing again.
    ASSERT_TRUE(Gui_test::pump_until([&] { return Tcltk::call_bool("winfo", "ismapped", c); }));
    // Since every `draw` refreshes twice, the second pass already finds the band positions stored
    // by the first. Expected layouts must hold for both. If the wait above fails, the assertion
    // leaves only this function and the calling test runs on.
    S::refresh(w, *g, widgets, shown);
    Tcltk::update();
  }

  // The reference points into the graph, so tests look the vertex up again after each `draw`.
  // Where a vertex may be absent they ask `exists_vertex` instead.
  Graph_ctk::canvas_vertex& vertex_of(const display_operation_ptr& o) const {
    return Graph_ctk::find_vertex(*g, S::vertex_name_of_operation(o->display_id));
  }
  Graph_ctk::canvas_vertex& vertex_of(const Types::operator_class& r) const {
    return Graph_ctk::find_vertex(*g, S::vertex_name(S::operator_vertex{r}));
  }
  std::vector<std::int64_t> coords(const std::string& canvas, const std::string& item) const {
    std::vector<std::int64_t> out;
    // Tk reports coordinates as floating-point numbers; rounding them lets a test compare whole
    // lists with integers.
    for (const auto& v : Tcltk::call_obj(canvas, "coords", item).elements())
      out.push_back(static_cast<std::int64_t>(std::lround(v.to_double())));
    return out;
  }
  // The item of the family tag of the vertex ("OperationLabel" + tag...).
  std::string item(const std::string& canvas, const std::string& tag) const {
    // The result is empty both when nothing carries the tag and when several items do, so a
    // non-empty answer also proves that the item is unique.
    auto found = Tcltk::call_list(canvas, "find", "withtag", tag);
    return found.size() == 1 ? found[0] : "";
  }
  strings tags(const std::string& canvas, const std::string& it) const {
    return Tcltk::call_list(canvas, "gettags", it);
  }
  // An empty string is Tk's answer for an item whose state was never set. That differs from
  // "normal", which has to be set explicitly, and the label fit test tells the two apart.
  std::string state(const std::string& canvas, const std::string& it) const {
    return Tcltk::call(canvas, "itemcget", it, "-state");
  }
  std::string fill(const Graph_ctk::canvas_vertex& v) const {
    return Tcltk::call(c, "itemcget", v.tag + "RectangleBackground", "-fill");
  }
  // The size the canvas really has on screen, so it is only meaningful after a `draw`.
  std::int64_t width() const { return Tcltk::call_int("winfo", "width", c); }
  std::int64_t height() const { return Tcltk::call_int("winfo", "height", c); }
  std::string shot(const std::string& name) { return Gui_test::screenshot(top, name); }

  S::schedule_window w;
  S::chart_widgets widgets;
  std::shared_ptr<Graph_ctk::canvas_graph> g;
  Schedule::display shown;
  std::string c, h;
  std::int64_t m = 0;
};

// ---------------------------------------------------------------------------
// Record and lanes

TEST(Schedule_record, direction_texts_read_back_and_others_fail) {
  for (auto d : {S::display_direction::Vertical, S::display_direction::Horizontal})
    EXPECT_EQ(S::direction_of_string(S::string_of_direction(d)), d);
  EXPECT_EQ(S::string_of_direction(S::display_direction::Vertical), "Vertical Display");
  EXPECT_EQ(S::string_of_direction(S::display_direction::Horizontal), "Horizontal Display");
  // An empty text, a wrong capital and a trailing space: the match is exact, with no trimming and
  // no case folding.
  for (const char* bad : {"", "vertical display", "Horizontal Display "}) {
    try {
      S::direction_of_string(bad);
      // Reached only if the call returns; without it, a text wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << bad;
    } catch (const Failure& f) {
      EXPECT_EQ(f.msg(), "Schedule_ctk.direction_of_string");
    }
  }
  // The other tests set only the options they change and lean on these defaults: vertical, to
  // scale, labelled, without arrows, constants or null operations.
  const S::schedule_window w;
  EXPECT_EQ(w.direction, S::display_direction::Vertical);
  EXPECT_TRUE(w.labels && w.scale && !w.show_arrows && !w.wait_for_period && !w.colours_frozen &&
              !w.show_constants && !w.show_null_operations && w.operator_positions.empty());
}

// Lanes count from 1 and are given in list order: each operation takes the smallest lane not held
// by an earlier one it overlaps. In the row with 0-30, 0-5, 2-30 and 10-20, the last overlaps the
// first and the third, but the second ended at 5, so it goes to lane 2. Two operations that only
// touch, such as 0-10 and 10-20, share a lane.
TEST(Schedule_lanes, smallest_lane_free_of_earlier_simultaneous_operations) {
  struct row {
    std::vector<std::pair<double, double>> intervals;
    std::vector<std::int64_t> lanes;
  };
  const std::vector<row> rows{
      {{}, {}},
      {{{0, 10}, {10, 20}, {20, 30}}, {1, 1, 1}},
      // Touching the first at 10 only, but overlapping the second.
      {{{0, 10}, {5, 12}, {10, 20}}, {1, 2, 1}},
      // Alternatives starting together stand side by side, never on one
      // another.
      {{{0, 10}, {0, 10}, {0, 10}}, {1, 2, 3}},
      {{{0, 30}, {0, 5}, {2, 30}, {10, 20}}, {1, 2, 3, 2}},
      // Lanes 2 and 3 taken, lane 1 free again: the walk stops at once.
      {{{0, 4}, {2, 30}, {3, 30}, {5, 6}}, {1, 2, 3, 1}},
      // A zero-length operation overlaps one containing it, bounds included.
      {{{0, 10}, {10, 10}}, {1, 2}},
  };
  for (const auto& r : rows) {
    std::vector<display_operation_ptr> ops;
    for (auto [s, e] : r.intervals) ops.push_back(op("o", s, e));
    const auto got = S::compute_lanes(ops);
    // Fatal, because the loop below indexes `lanes` by the positions of `got`. The result must
    // keep the order of the input, one pair of display id and lane per operation.
    ASSERT_EQ(got.size(), r.lanes.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, ops[i]->display_id);
      EXPECT_EQ(got[i].second, r.lanes[i]) << "operation " << i << " of " << r.intervals.size();
    }
  }
}

// Vertices are found by name alone, so the name has to encode the kind as well. Otherwise an
// operator and a medium both called "L" would end up as one band.
TEST(Schedule_names, operator_and_medium_of_one_name_are_two_vertices) {
  EXPECT_NE(S::vertex_name(S::operator_vertex{opr("L")}), S::vertex_name(S::operator_vertex{medium("L")}));
  EXPECT_NE(S::vertex_name(S::operator_vertex{opr("L")}), S::vertex_name(S::operation_vertex{0}));
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(Schedule_chart, one_vertical_band_one_lane_is_the_chart_width_less_the_gap) {
  auto a = op("a", 0, 10, 0), b = op("b", 10, 25, 1);
  auto P = opr("P");
  draw(display_builder().resource(P, {a, b}).build());
  // Each band gives up 3 pixels as a gap, and the lanes share what is left. One band with one lane
  // gets the whole width less 3.
  const std::int64_t s = width() - 3;
  // Pixels per unit of time: the height less a margin of 6, over the latest end, 25. With a height
  // of 506, `k` is 20, so `b` runs from 200 to 500. Positions are cut to whole pixels, not
  // rounded.
  const double k = static_cast<double>(height() - 6) / 25.0;
  auto& va = vertex_of(a);
  auto& vb = vertex_of(b);
  EXPECT_EQ(va.position, (Graph_ctk::point{0, 0}));
  EXPECT_EQ(vb.position, (Graph_ctk::point{0, static_cast<std::int64_t>(10 * k)}));
  EXPECT_EQ(coords(c, vb.tag + "RectangleBackground"),
            (std::vector<std::int64_t>{0, static_cast<std::int64_t>(10 * k), s, static_cast<std::int64_t>(25 * k)}));
  // The resource: at (0, -6) in the chart, its band 25 k long and s wide.
  auto& vp = vertex_of(P);
  EXPECT_EQ(vp.position, (Graph_ctk::point{0, -6}));
  ASSERT_EQ(vp.items.size(), 1u);
  EXPECT_EQ(coords(c, std::to_string(vp.items[0])),
            (std::vector<std::int64_t>{0, 0, s, static_cast<std::int64_t>(25 * k)}));
  const strings band_tags = tags(c, std::to_string(vp.items[0]));
  EXPECT_NE(std::find(band_tags.begin(), band_tags.end(), "Zoomable"), band_tags.end());
  EXPECT_NE(std::find(band_tags.begin(), band_tags.end(), "Movable"), band_tags.end());
  // Bands may only be dragged across the time axis, since a move along it would falsify the times.
  // In a vertical chart that leaves the horizontal direction.
  EXPECT_EQ(Graph_ctk::option_get(*g, Graph_ctk::option_move), "Horizontal");
  // Drawing itself stores where each band stands; later drawings read this to keep the order.
  EXPECT_EQ(w.operator_positions.size(), 1u);
}

TEST_F(Schedule_chart, vertical_lanes_share_the_width_and_bands_come_in_reverse_order) {
  // P1: two overlapping alternatives (two lanes); P2: one operation; P3:
  // none, one lane. Four lanes in all.
  auto a = op("a", 0, 10), b = op("b", 5, 12), c3 = op("c", 10, 20), d = op("d", 0, 4);
  auto P1 = opr("P1"), P2 = opr("P2"), P3 = opr("P3");
  draw(display_builder().resource(P1, {a, b, c3}).resource(P2, {d}).resource(P3, {}).build());
  // Three gaps of 3 pixels come off, then four lanes share the rest. With a width of 609 a lane is
  // 150 wide: P3 stands at 0, P2 at 153, P1 at 306, and P1's second lane at 456.
  const std::int64_t s = (width() - 9) / 4;
  // Reverse order: P3 at 0 (one lane), P2 after it, P1 last.
  EXPECT_EQ(vertex_of(P3).position.x, 0);
  EXPECT_EQ(vertex_of(P2).position.x, s + 3);
  EXPECT_EQ(vertex_of(P1).position.x, 2 * (s + 3));
  EXPECT_EQ(vertex_of(a).position.x, 2 * (s + 3));
  EXPECT_EQ(vertex_of(b).position.x, 2 * (s + 3) + s);
  // `c` overlaps `b` but only touches `a`, which ends at 10 as `c` starts, so it returns to the
  // first lane.
  EXPECT_EQ(vertex_of(c3).position.x, 2 * (s + 3));
  ASSERT_EQ(w.operator_positions.size(), 3u);
  // The stored positions are listed as drawn, not as declared: P3 first, P1 last.
  EXPECT_TRUE(Architecture::operator_equal(w.operator_positions[0].first.first, P3));
  EXPECT_EQ(w.operator_positions[2].second, 2 * (s + 3));
  Gui_test::screenshot(top, "schedule_vertical_lanes");
}

TEST_F(Schedule_chart, alternatives_starting_together_take_two_lanes) {
  // Exclusive alternatives start at the same time; the shorter one ends
  // first. Each is drawn in a lane of its own.
  auto a = op("a", 0, 10), b = op("b", 0, 4), e = op("e", 0, 0), c3 = op("c", 10, 12);
  // `e` has no length, yet it starts at 0 where both `a` and `b` are running, so it needs a third
  // lane. `c` starts as `a` ends and gets lane 1 back.
  const auto l = S::compute_lanes({a, b, e, c3});
  EXPECT_EQ(l, (S::lanes{{a->display_id, 1}, {b->display_id, 2}, {e->display_id, 3}, {c3->display_id, 1}}));
  auto P1 = opr("P1");
  draw(display_builder().resource(P1, {a, b}).build());
  EXPECT_NE(vertex_of(a).position.x, vertex_of(b).position.x);
}

TEST_F(Schedule_chart, a_horizontal_chart_after_a_vertical_one_starts_at_the_origin) {
  display_builder many;
  // Forty bands, each a line plus 9 pixels high, exceed the 520 pixels of the window, so there is
  // something to scroll.
  for (int i = 0; i < 40; ++i) many.resource(opr("P" + std::to_string(i)), {op("o" + std::to_string(i), 0, 5)});
  w.direction = S::display_direction::Horizontal;
  draw(many.build());
  // Scrolled down, then drawn vertically and horizontally again.
  Tcltk::call(c, "yview", "moveto", 0.5);
  Tcltk::call(h, "yview", "moveto", 0.5);
  w.direction = S::display_direction::Vertical;
  draw(many.build());
  w.direction = S::display_direction::Horizontal;
  // Scrolled between the change of direction and the drawing: the canvases still hold the vertical
  // chart, and the drawing has to discard this offset.
  Tcltk::call(c, "yview", "moveto", 0.5);
  Tcltk::call(h, "yview", "moveto", 0.5);
  draw(many.build());
  // The chart at the top of its region (which keeps a margin of a few
  // pixels above its first band), the header with it.
  EXPECT_LT(Tcltk::to_double(Tcltk::call_list(c, "yview").front()), 0.01);
  // Both canvases must show the same coordinate at their top edge, or the names would no longer
  // stand beside their bands.
  EXPECT_EQ(Tcltk::call_double(h, "canvasy", 0), Tcltk::call_double(c, "canvasy", 0));
}

TEST_F(Schedule_chart, horizontal_lanes_are_a_line_high_and_an_empty_band_too) {
  w.direction = S::display_direction::Horizontal;
  auto a = op("a", 0, 10), b = op("b", 5, 12);
  auto P1 = opr("P1"), P2 = opr("P2");
  draw(display_builder().resource(P1, {a, b}).resource(P2, {}).build());
  // Unlike vertical lanes, horizontal ones do not share the canvas: each is one text line plus 6
  // high, however many there are. Time now runs along the width, and the latest end is 12.
  const std::int64_t s = m + 6;
  const double k = static_cast<double>(width() - 6) / 12.0;
  // The margin of 6 before time 0 has moved from y to x. P2 comes first by the reverse order and
  // takes one lane although it has no operation.
  EXPECT_EQ(vertex_of(P2).position, (Graph_ctk::point{-6, 0}));
  EXPECT_EQ(vertex_of(P1).position, (Graph_ctk::point{-6, s + 3}));
  EXPECT_EQ(vertex_of(b).position, (Graph_ctk::point{static_cast<std::int64_t>(5 * k), s + 3 + s}));
  EXPECT_EQ(coords(c, vertex_of(b).tag + "RectangleBackground"),
            (std::vector<std::int64_t>{static_cast<std::int64_t>(5 * k), 2 * s + 3, static_cast<std::int64_t>(12 * k),
                                       3 * s + 3}));
  EXPECT_EQ(Graph_ctk::option_get(*g, Graph_ctk::option_move), "Vertical");
  // The header is as wide as the widest name and the margin; the names stand
  // 6 from its edge, at the middle of their band.
  const std::int64_t widest =
      std::max(Ihmcommon_ctk::get_text_width("P1"), Ihmcommon_ctk::get_text_width("P2"));
  EXPECT_EQ(Tcltk::call_int(h, "cget", "-width"), widest + 12);
  const auto label = item(h, "OperatorLabel" + vertex_of(P1).tag);
  // P1 starts at `s + 3` and has two lanes, so its middle lies one lane further down. With `s` at
  // 20 the band goes from 23 to 63 and the name stands at 43.
  EXPECT_EQ(coords(h, label), (std::vector<std::int64_t>{6, s + 3 + s}));
  EXPECT_EQ(Tcltk::call(h, "itemcget", label, "-anchor"), "w");
}

TEST_F(Schedule_chart, scale_off_gives_one_slot_per_rank) {
  w.scale = false;
  w.direction = S::display_direction::Horizontal;
  auto a = op("a", 0, 1, 0), b = op("b", 1, 100, 1), c3 = op("c", 100, 101, 2);
  draw(display_builder().resource(opr("P"), {a, b, c3}).build());
  for (const auto& o : {a, b, c3}) {
    // Only the rank counts here, the times are ignored: `b` lasts 99 and `a` lasts 1, yet both
    // slots are `m + 6` wide. With a line height of 14 the boxes start at 0, 20 and 40.
    const std::int64_t begin = o->rank * (m + 6);
    EXPECT_EQ(coords(c, vertex_of(o).tag + "RectangleBackground"),
              (std::vector<std::int64_t>{begin, 0, begin + m + 6, m + 6}));
  }
}

TEST_F(Schedule_chart, null_operations_and_constants_are_drawn_on_request) {
  auto k1 = op("k1", 0, 0), k2 = op("k2", 0, 0);
  auto a = op("a", 0, 10, 2), z = op("z", 10, 10, 3);
  auto P = opr("P");
  const auto d = display_builder().resource(P, {a, z}, {k1, k2}).build();
  draw(d);
  // With the default options both are left out altogether: no vertex is made, rather than one that
  // is hidden.
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {S::vertex_name_of_operation(z->display_id), S::vertex_kind::Operation}));
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {S::vertex_name_of_operation(k1->display_id), S::vertex_kind::Operation}));
  w.show_null_operations = true;
  w.show_constants = true;
  draw(d);
  const std::int64_t m6 = m + 6;
  // Vertical: the constants stand one above the other before time 0, as
  // wide as the band; the resource starts at -c.
  const std::int64_t cst = 2 * m6 + 6;
  EXPECT_EQ(vertex_of(P).position, (Graph_ctk::point{0, -cst}));
  EXPECT_EQ(vertex_of(k1).position, (Graph_ctk::point{0, -m6 - 6}));
  EXPECT_EQ(vertex_of(k2).position, (Graph_ctk::point{0, -2 * m6 - 6}));
  // The zero-length operation overlaps `a` at its end, so the band has two
  // lanes.
  const std::int64_t s = (width() - 3) / 2;
  EXPECT_EQ(coords(c, vertex_of(k2).tag + "RectangleBackground"),
            (std::vector<std::int64_t>{0, -2 * m6 - 6, 2 * s, -6 - m6}));
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {S::vertex_name_of_operation(z->display_id), S::vertex_kind::Operation}));
  // A constant carries its name and its times like an operation.
  const std::string t = vertex_of(k1).tag;
  EXPECT_NE(item(c, "OperationLabel" + t), "");
  EXPECT_EQ(Tcltk::call(c, "itemcget", item(c, "Operationstart" + t), "-text"), "0");
  // The null operation stands in the second lane, as its instant is the end of `a`, bounds
  // included.
  EXPECT_EQ(vertex_of(z).position.x, s);
}

TEST_F(Schedule_chart, stored_positions_keep_the_order_and_an_operator_and_a_medium_keep_theirs) {
  auto a = op("a", 0, 10), b = op("b", 2, 8), x = op("x", 0, 5);
  auto L = opr("L"), Lm = medium("L"), Q = opr("Q");
  const auto d = display_builder().resource(L, {a}).resource(Lm, {b}).resource(Q, {x}).build();
  draw(d);
  // First shown in reverse: Q, the medium L, the operator L.
  EXPECT_LT(vertex_of(Q).position.x, vertex_of(Lm).position.x);
  EXPECT_LT(vertex_of(Lm).position.x, vertex_of(L).position.x);
  EXPECT_NE(vertex_of(L).tag, vertex_of(Lm).tag);
  // The operator stored first, the medium after it, Q without position.
  w.operator_positions = {{{Lm, w.direction}, 50}, {{L, w.direction}, 10}};
  draw(d);
  EXPECT_LT(vertex_of(L).position.x, vertex_of(Lm).position.x);
  EXPECT_LT(vertex_of(Lm).position.x, vertex_of(Q).position.x);
  // The given values serve only to sort. After drawing they are replaced by the places the bands
  // really took, so the 10 has become 0.
  EXPECT_EQ(*S::stored_position(w, L, w.direction), 0);
  EXPECT_GT(*S::stored_position(w, Lm, w.direction), 0);
  // The order stays across redraws...
  draw(d);
  EXPECT_LT(vertex_of(L).position.x, vertex_of(Lm).position.x);
  // ...until the direction changes, which starts from the reverse order.
  w.direction = S::display_direction::Horizontal;
  // What is stored was keyed by the vertical direction, so nothing matches now and the bands fall
  // back to the reverse order.
  draw(d);
  EXPECT_LT(vertex_of(Q).position.y, vertex_of(Lm).position.y);
  EXPECT_LT(vertex_of(Lm).position.y, vertex_of(L).position.y);
  // The positions of the former direction are replaced, not kept beside the new ones; otherwise
  // there would be six.
  EXPECT_EQ(w.operator_positions.size(), 3u);
}

TEST_F(Schedule_chart, degenerate_charts_draw_without_failing) {
  // Every operation ends at 0: everything stands at time 0.
  w.show_null_operations = true;
  auto z1 = op("z1", 0, 0), z2 = op("z2", 0, 0);
  draw(display_builder().resource(opr("P"), {z1, z2}).build());
  EXPECT_EQ(vertex_of(z1).position.y, 0);
  EXPECT_EQ(coords(c, vertex_of(z2).tag + "RectangleBackground")[3], 0);
  // More bands than the canvas has pixels: every lane keeps one pixel.
  display_builder many;
  std::vector<display_operation_ptr> ops;
  // The gaps alone take 300 times 3, that is 900 pixels, more than the 760 of the window, so the
  // shared width comes out negative before it is raised to 1.
  for (int i = 0; i < 300; ++i) {
    ops.push_back(op("o", 0, 1));
    many.resource(opr("P" + std::to_string(i)), {ops.back()});
  }
  draw(many.build());
  EXPECT_EQ(coords(c, vertex_of(ops[0]).tag + "RectangleBackground")[2] -
                coords(c, vertex_of(ops[0]).tag + "RectangleBackground")[0],
            1);
  // No resource at all.
  draw(display_builder().build());
  // An empty display also clears what the drawing before it had left in the graph.
  EXPECT_TRUE(g->vertices.empty());
}

// ---------------------------------------------------------------------------
// Items

TEST_F(Schedule_chart, operation_items_tags_and_coordinates) {
  w.direction = S::display_direction::Horizontal;
  auto a = op("alpha", 0, 10, 0, true), b = op("b", 10, 20, 1, false);
  draw(display_builder().resource(opr("P"), {a, b}).build());
  const double k = static_cast<double>(width() - 6) / 20.0;
  const auto& v = vertex_of(a);
  const std::string t = v.tag;
  // The box, the phase bar, the name and the two times. The box comes first in the list.
  ASSERT_EQ(v.items.size(), 5u);
  // The middle is an integer division, as in the chart: a lane 21 high has its texts at 10.
  const std::int64_t x2 = static_cast<std::int64_t>(10 * k), y2 = m + 6, ym = y2 / 2;
  const std::string box = item(c, t + "RectangleBackground");
  EXPECT_EQ(box, std::to_string(v.items[0]));
  EXPECT_EQ(Tcltk::call(c, "itemcget", box, "-fill"), "snow3");
  // Two families differ by one capital only: "Operationlabel" is the phase bar at the start of the
  // box, "OperationLabel" is the name. Tk tags are case sensitive, so a slip here finds the wrong
  // item.
  const std::string bar = item(c, "Operationlabel" + t);
  EXPECT_EQ(tags(c, bar), (strings{"Operationlabel" + t, t, "Operationlabel", "Zoomable"}));
  EXPECT_EQ(coords(c, bar), (std::vector<std::int64_t>{0, 0, 0, y2}));
  // The bar is red for a transient operation and green for any other.
  EXPECT_EQ(Tcltk::call(c, "itemcget", bar, "-fill"), "red");
  EXPECT_EQ(Tcltk::call(c, "itemcget", item(c, "Operationlabel" + vertex_of(b).tag), "-fill"), "green");
  const std::string name = item(c, "OperationLabel" + t);
  EXPECT_EQ(tags(c, name), (strings{"OperationLabel" + t, t, "OperationLabel", "Zoomable"}));
  EXPECT_EQ(Tcltk::call(c, "itemcget", name, "-text"), "alpha");
  EXPECT_EQ(coords(c, name), (std::vector<std::int64_t>{x2 / 2, ym}));
  const std::string start = item(c, "Operationstart" + t), end = item(c, "Operationend" + t);
  // The times stand 10 pixels inside the two ends of the box, on the same middle line as the name.
  EXPECT_EQ(coords(c, start), (std::vector<std::int64_t>{10, ym}));
  EXPECT_EQ(coords(c, end), (std::vector<std::int64_t>{x2 - 10, ym}));
  EXPECT_EQ(Tcltk::call(c, "itemcget", end, "-text"), "10");
  // Labels off: the box and the phase bar only.
  w.labels = false;
  draw(shown);
  EXPECT_EQ(vertex_of(a).items.size(), 2u);
  EXPECT_EQ(Tcltk::call_list(c, "find", "withtag", "OperationLabel").size(), 0u);
}

TEST_F(Schedule_chart, vertical_operator_name_box_spans_the_band) {
  auto P = opr("P");
  draw(display_builder().resource(P, {op("a", 0, 1)}).resource(opr("Q"), {op("b", 0, 1)}).build());
  const auto& v = vertex_of(P);
  const std::int64_t s = (width() - 6) / 2;
  const std::string label = item(h, "OperatorLabel" + v.tag);
  EXPECT_EQ(coords(h, label), (std::vector<std::int64_t>{v.position.x + s / 2, 6}));
  EXPECT_EQ(Tcltk::call(h, "itemcget", label, "-anchor"), "n");
  const std::string box = item(h, v.tag + "RectangleBackground");
  // The box is laid around the text as measured, 3 pixels above and below it, while its sides
  // follow the band and not the text.
  const auto text = Tcltk::call_list(h, "bbox", label);
  EXPECT_EQ(coords(h, box), (std::vector<std::int64_t>{v.position.x, Tcltk::to_int(text[1]) - 3,
                                                       v.position.x + s, Tcltk::to_int(text[3]) + 3}));
  EXPECT_EQ(Tcltk::call(h, "itemcget", box, "-fill"), "white");
  // The box lies below the name.
  const auto stack = Tcltk::call_list(h, "find", "all");
  // Tk lists items from the lowest to the topmost, so an earlier place in the list means being
  // drawn beneath.
  EXPECT_LT(std::find(stack.begin(), stack.end(), box), std::find(stack.begin(), stack.end(), label));
  EXPECT_EQ(state(h, label), "normal");
}

TEST_F(Schedule_chart, a_name_too_long_for_its_box_is_hidden_then_shown_by_a_zoom) {
  w.direction = S::display_direction::Horizontal;
  // At this scale the first operation gets a hundredth of the width, about 7 pixels, which no such
  // name fits; the second gets the rest.
  auto longname = op("a_rather_long_operation_name", 0, 1), rest = op("b", 1, 100);
  draw(display_builder().resource(opr("P"), {longname, rest}).build());
  const std::string t = vertex_of(longname).tag;
  EXPECT_EQ(state(c, item(c, "OperationLabel" + t)), "hidden");
  EXPECT_EQ(state(c, item(c, "OperationLabel" + vertex_of(rest).tag)), "normal");
  // The fit governs the name only. The times are never given a state, so they read as empty
  // instead of "normal".
  EXPECT_EQ(state(c, item(c, "Operationstart" + t)), "");
  Graph_ctk::zoom(*g, 40.0, "Both", {});
  // The fit is computed again from the zoomed boxes, so a refresh follows each zoom. At 40 the box
  // is some 300 pixels wide and holds the name.
  S::all_labels_refresh(*g, h);
  EXPECT_EQ(state(c, item(c, "OperationLabel" + t)), "normal");
  // The factor is absolute, not relative to the current zoom: 1.0 brings back the first scale, and
  // with it the hidden name.
  Graph_ctk::zoom(*g, 1.0, "Both", {});
  S::all_labels_refresh(*g, h);
  EXPECT_EQ(state(c, item(c, "OperationLabel" + t)), "hidden");
  EXPECT_EQ(state(c, item(c, "Operationend" + t)), "");
}

TEST_F(Schedule_chart, arrows_join_drawn_operations_and_skip_hidden_ends) {
  w.show_arrows = true;
  auto k = op("k", 0, 0), a = op("a", 0, 10), z = op("z", 10, 10), b = op("b", 10, 20), x = op("x", 0, 20);
  const auto d = display_builder()
                     .resource(opr("P"), {a, z, b}, {k})
                     .resource(opr("Q"), {x})
                     .link(k, a)
                     .link(a, z)
                     .link(z, b)
                     .link(a, b)
                     .link(x, b)
                     .build();
  draw(d);
  // The constant and the null operation are hidden: a->b and x->b only.
  const auto arrows = Tcltk::call_list(c, "find", "withtag", "Arrow");
  ASSERT_EQ(arrows.size(), 2u);
  const auto& va = vertex_of(a);
  const auto& vb = vertex_of(b);
  // `a` has a single drawn arrow, so its tag finds exactly one item. The tag of `b` would match
  // both arrows and `item` would return an empty string.
  const std::string ab = item(c, va.tag + "Arrow");
  ASSERT_NE(ab, "");
  EXPECT_EQ(tags(c, ab), (strings{"Arrow", va.tag + "Arrow", vb.tag + "Arrow"}));
  const auto b1 = Tcltk::call_list(c, "bbox", va.tag), b2 = Tcltk::call_list(c, "bbox", vb.tag);
  // The arrow goes from the far corner of the source to the near corner of the target, one pixel
  // inside each bounding box. The arrow does not stretch these boxes, because its tags are the
  // vertex tags with "Arrow" appended and Tk matches whole tags.
  EXPECT_EQ(coords(c, ab), (std::vector<std::int64_t>{Tcltk::to_int(b1[2]) - 1, Tcltk::to_int(b1[3]) - 1,
                                                      Tcltk::to_int(b2[0]) + 1, Tcltk::to_int(b2[1]) + 1}));
  EXPECT_EQ(Tcltk::call(c, "itemcget", ab, "-arrow"), "last");
  // Removing the arrows of b removes both; removing all leaves none.
  S::arrows_operation_remove(*g, b->display_id);
  EXPECT_TRUE(Tcltk::call_list(c, "find", "withtag", "Arrow").empty());
  // With the constant and the null operation shown, all five.
  w.show_constants = true;
  w.show_null_operations = true;
  draw(d);
  EXPECT_EQ(Tcltk::call_list(c, "find", "withtag", "Arrow").size(), 5u);
  w.show_arrows = false;
  draw(d);
  EXPECT_TRUE(Tcltk::call_list(c, "find", "withtag", "Arrow").empty());
}

TEST_F(Schedule_chart, hover_colours_by_link_class_the_later_winning) {
  using DC = Types::dependence_class;
  auto p1 = op("p1", 0, 1), p2 = op("p2", 1, 2), p3 = op("p3", 2, 3), p4 = op("p4", 3, 4);
  auto i = op("i", 4, 5), s1 = op("s1", 5, 6), s2 = op("s2", 6, 7), s3 = op("s3", 7, 8), other = op("o", 8, 9);
  // Passed as a constant while constants are not shown, so it is linked to `i` but has no vertex
  // to colour.
  auto hidden = op("h", 0, 0);
  const auto d = display_builder()
                     .resource(opr("P"), {p1, p2, p3, p4, i, s1, s2, s3, other}, {hidden})
                     .link(p1, i, DC::Precedence)
                     .link(p2, i, DC::Strong_Precedence_Data)
                     .link(p3, i, DC::Weak_Precedence_Data)
                     .link(p4, i, DC::Iterate)
                     .link(hidden, i, DC::Data)
                     .link(i, s1, DC::Precedence)
                     .link(i, s2, DC::Data)
                     // p1 is also a successor: the successor's colour wins.
                     .link(i, p1, DC::Iterate)
                     .link(i, s3, DC::Strong_Precedence_Data)
                     .build();
  draw(d);
  // Colours the operation under the pointer and its direct neighbours. Predecessors are done
  // before successors, so `p1`, linked both ways, ends with the colour of a successor by
  // iteration, Red4.
  S::operation_color_update(*g, d.predecessors, d.successors, i->display_id);
  const std::vector<std::pair<display_operation_ptr, std::string>> expected{
      {p1, "Red4"},   {p2, "Green4"},       {p3, "Green4"}, {p4, "Green4"}, {i, "Orange3"},
      {s1, "IndianRed3"}, {s2, "Red4"}, {s3, "Red4"}, {other, "snow3"}};
  for (const auto& [o, colour] : expected) EXPECT_EQ(fill(vertex_of(o)), colour) << o->name;
  // Four predecessors, `i` itself and three successors. `p1` counts once despite its two links,
  // and the hidden constant not at all.
  EXPECT_EQ(Tcltk::call_list(c, "find", "withtag", "Colored").size(), 8u);
  Gui_test::screenshot(top, "schedule_hover_colours");
  // Frozen colours stay; otherwise every box is back to the default.
  w.colours_frozen = true;
  // While the colours are frozen the removal does nothing, so the highlighting outlasts the
  // pointer.
  S::operation_color_remove(w, *g);
  EXPECT_EQ(fill(vertex_of(i)), "Orange3");
  w.colours_frozen = false;
  S::operation_color_remove(w, *g);
  for (const auto& [o, colour] : expected) EXPECT_EQ(fill(vertex_of(o)), "snow3") << o->name;
  EXPECT_TRUE(Tcltk::call_list(c, "find", "withtag", "Colored").empty());
  // An operation without vertex colours nothing.
  S::color_put(*g, hidden->display_id, "Orange3");
  S::operation_color_update(*g, d.predecessors, d.successors, 999999);
}

// ---------------------------------------------------------------------------
// Real schedules

using Gui_test::schedule_of;

// Exact coordinates are not known for computed schedules, so these tests check properties that
// hold for every chart.
class Schedule_real : public Schedule_chart {
 protected:
  // Every drawn operation lies inside its resource's band along the time
  // axis, and every operation that lasts something has a vertex.
  void check_inside() {
    const bool horizontal = w.direction == S::display_direction::Horizontal;
    std::int64_t count = 0;
    for (const auto& [r, o] : shown.operators) {
      const auto& band = vertex_of(r);
      ASSERT_EQ(band.items.size(), 1u);
      const auto b = coords(c, std::to_string(band.items[0]));
      for (const auto& x : o.others) {
        // Null operations are not shown by these tests, so they have no vertex to look up.
        if (!Schedule::is_not_null(*x)) continue;
        ++count;
        const auto box = coords(c, vertex_of(x).tag + "RectangleBackground");
        // A box is given as x1, y1, x2, y2. Time runs along x in a horizontal chart and along y in
        // a vertical one; `across` is the near edge on the other axis, the start of the lane.
        const std::int64_t lo = horizontal ? box[0] : box[1], hi = horizontal ? box[2] : box[3];
        const std::int64_t across = horizontal ? box[1] : box[0];
        EXPECT_GE(lo, 0) << x->name;
        EXPECT_LE(hi, horizontal ? b[2] : b[3]) << x->name;
        EXPECT_GE(across, horizontal ? b[1] : b[0]) << x->name;
        // Strict, since a lane that started at the far edge of the band would lie wholly outside
        // it.
        EXPECT_LT(across, horizontal ? b[3] : b[2]) << x->name;
      }
    }
    // Guards against passing on an empty schedule, where the loops above would check nothing.
    EXPECT_GT(count, 0);
  }
};

TEST_F(Schedule_real, example_applications_in_both_directions) {
  for (const char* name : {"pipeline", "conditioned"}) {
    auto [graph, state] = schedule_of(std::string(CORVANE_SOURCE_DIR) + "/examples/" + name + ".cvn");
    const Schedule::display d = Adequation_core::convert_to_display(graph, state);
    // A fresh record for each application, so that no band position or option is carried over from
    // the one before. The two directions of one application share it.
    w = S::schedule_window{};
    w.show_arrows = true;
    w.show_constants = true;
    for (auto dir : {S::display_direction::Horizontal, S::display_direction::Vertical}) {
      w.direction = dir;
      draw(d);
      check_inside();
      EXPECT_FALSE(Tcltk::call_list(c, "find", "withtag", "Arrow").empty());
      shot(std::string("schedule_") + name + (dir == S::display_direction::Vertical ? "_vertical" : "_horizontal"));
    }
  }
  Application::close();
}

TEST_F(Schedule_real, seeded_random_applications_chart_inside_their_bands) {
  const std::string dir = Test_support::scratch_dir("schedule_random");
  // Fixed seeds give the same applications on each run, so a failure can be reproduced.
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const Random_app::application app = Random_app::generate(seed);
    const std::string file = dir + "/" + app.name + ".cvn";
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before `schedule_of` reads it. The companion file has to be written before that call too.
    std::ofstream(file) << app.cvn;
    std::ofstream(dir + "/" + app.name + ".cvc") << app.cvc;
    auto [graph, state] = schedule_of(file);
    const Schedule::display d = Adequation_core::convert_to_display(graph, state);
    w = S::schedule_window{};
    // The seed also spreads the options: even seeds are horizontal with arrows, odd ones vertical
    // without. Constants are shown for 3 and 6, which covers one chart in each direction.
    w.show_arrows = seed % 2 == 0;
    w.show_constants = seed % 3 == 0;
    w.direction = seed % 2 == 0 ? S::display_direction::Horizontal : S::display_direction::Vertical;
    // Placed before the drawing, so that a failure in `draw` or `check_inside` is reported with
    // the application that caused it.
    SCOPED_TRACE(app.summary);
    draw(d);
    check_inside();
  }
  Application::close();
}

}  // namespace
