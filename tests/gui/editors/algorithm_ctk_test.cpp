// The classic algorithm window on the conditioned example with a delay, a
// repetition and a parameter added: titles, boxes and connectors against
// the font's metrics, information texts with and without a main
// algorithm, edits mirrored in two windows of one definition, the first
// own ports' places, Iterate dependences, a refused class change, and the
// callbacks all released once the windows are closed.
#include "gui/editors/algorithm_ctk.hpp"

#include <algorithm>
#include <random>

#include "application/application.hpp"
#include "algorithm_window_fixture.hpp"
#include "application_fixture.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace {

using Algorithm_ctk::vertex_kind;
using Types::dependence_class;

using Algorithm_window_support::Algorithm_window_test;
using Algorithm_window_support::extra;

TEST_F(Algorithm_window_test, TitlesRegistryAndReopening) {
  load(true);
  auto [w1, g1] = open("smooth");
  auto [w2, g2] = open("smooth", {"", "smooth", "copy"});
  auto [wm, gm] = open("vision");
  EXPECT_EQ(Tcltk::call("wm", "title", w1->toplevel), "Algorithm Function smooth (//smooth)");
  EXPECT_EQ(Tcltk::call("wm", "title", w2->toplevel), "Algorithm Function smooth (//smooth/copy)");
  EXPECT_EQ(Tcltk::call("wm", "title", wm->toplevel), "Algorithm Function vision (main)");
  Algorithm::definition_create("lib", "f", Types::Sensor{}, {}, {}, {}, {}, Types::No_coord{}, "", {});
  EXPECT_EQ(Algorithm_ctk::algo_title("lib", "f", {"lib", "f"}), "Algorithm Sensor lib/f (/lib/f)Read Only");
  EXPECT_EQ(mw.algo_windows.size(), 3u);
  EXPECT_EQ(mw.windows.size(), 3u);
  EXPECT_EQ(mw.algo_windows.front().first, wm);  // newest first
  // The same path raises the open window.
  open("smooth");
  EXPECT_EQ(mw.algo_windows.size(), 3u);
  // Condition buttons: mode = 0 displayed in ridge relief.
  ASSERT_EQ(w1->condition_buttons.size(), 2u);
  EXPECT_EQ(Tcltk::call(w1->condition_buttons[0].second, "cget", "-text"), "mode = 0");
  EXPECT_EQ(Tcltk::call(w1->condition_buttons[0].second, "cget", "-relief"), "ridge");
  EXPECT_EQ(Tcltk::call(w1->condition_buttons[1].second, "cget", "-relief"), "raised");
  EXPECT_TRUE(wm->condition_buttons.empty());
  // Editable for the application's own definitions; the clipboard shared.
  EXPECT_EQ(Graph_ctk::option_get(*g1, Graph_ctk::option_edit_lock), "0");
  EXPECT_EQ(g1->clipboard, mw.algo_clipboard);
  EXPECT_EQ(g2->clipboard, mw.algo_clipboard);
  // "Close Others" leaves the window it was chosen from.
  Algorithm_ctk::algo_close_others(mw, w2->path);
  ASSERT_EQ(mw.algo_windows.size(), 1u);
  EXPECT_EQ(mw.algo_windows.front().first, w2);
  EXPECT_FALSE(Tcltk::exists(w1->toplevel));
  // Destroying a toplevel by any means closes its window.
  Tcltk::destroy(w2->toplevel);
  EXPECT_TRUE(mw.algo_windows.empty());
  EXPECT_TRUE(mw.windows.empty());
}

TEST_F(Algorithm_window_test, BoxesAndConnectorsFollowTheFontMetrics) {
  load(true);
  auto [w, g] = open("smooth");
  const std::string c = g->canvas;
  const std::int64_t m = Tcltk::call_int("font", "metrics", Ihmcommon_ctk::settings().font, "-linespace");
  auto width = [](const std::string& t) {
    return Tcltk::call_int("font", "measure", Ihmcommon_ctk::settings().font, t);
  };
  struct Case {
    std::string reference, in, out;
    std::int64_t x, y, out_gap;
    const char* colour;
  };
  // blur is elementary; the delay too, its box in its own colour.
  for (const Case& k : {Case{"b", "in_img", "out_img", 60, 40, 0, Ihmcommon_ctk::operation_color},
                        Case{"h", "i", "o", 60, 160, 0, Ihmcommon_ctk::delay_color}}) {
    SCOPED_TRACE(k.reference);
    const std::string t = Graph_ctk::tag_of_vertex(*g, {k.reference, vertex_kind::Reference});
    const std::int64_t T = width(k.reference);
    const std::int64_t P = width(k.in) + width(k.out) + 6;
    const std::int64_t W = std::max(T, P) + 6;
    const std::int64_t yp = k.y + 2 * m + 6;
    const std::int64_t yb = yp + m;
    // The title rectangle in the class colour, the body in white.
    std::vector<std::vector<std::int64_t>> title, body;
    for (const auto& item : Tcltk::call_list(c, "find", "withtag", t + "Highlight")) {
      if (Tcltk::call(c, "type", item) != "rectangle") continue;
      const std::string fill = Tcltk::call(c, "itemcget", item, "-fill");
      if (fill == k.colour) title.push_back(coords(c, item));
      if (fill == "white") body.push_back(coords(c, item));
    }
    EXPECT_EQ(title, (std::vector<std::vector<std::int64_t>>{{k.x, k.y, k.x + W, yp}}));
    EXPECT_EQ(body, (std::vector<std::vector<std::int64_t>>{{k.x, yp, k.x + W, yb}}));
    // Connectors: the input's left of the box, the output's right.
    const std::int64_t mid = yp + m / 2;
    const std::string pin = Graph_ctk::tag_of_port(*g, {k.reference, vertex_kind::Reference}, k.in,
                                                   Graph_ctk::port_direction::In);
    const std::string pout = Graph_ctk::tag_of_port(*g, {k.reference, vertex_kind::Reference}, k.out,
                                                    Graph_ctk::port_direction::Out);
    EXPECT_EQ(coords(c, pin + "Cnx"), (std::vector<std::int64_t>{k.x - 2, mid - 3, k.x, mid + 3}));
    EXPECT_EQ(coords(c, pout + "Cnx"),
              (std::vector<std::int64_t>{k.x + W + k.out_gap, mid - 3, k.x + W + k.out_gap + 2, mid + 3}));
    // Entering the port lights its connector.
    Tcltk::eval(Tcltk::call(c, "bind", pin, "<Enter>"));
    EXPECT_EQ(Tcltk::call(c, "itemcget", pin + "Cnx", "-fill"), "red");
    Tcltk::eval(Tcltk::call(c, "bind", pin, "<Leave>"));
    EXPECT_EQ(Tcltk::call(c, "itemcget", pin + "Cnx", "-fill"), "black");
  }
  // The own input port img: its connector on the right of its small box.
  const std::string vt = Graph_ctk::tag_of_vertex(*g, {"port_i_img", vertex_kind::Port});
  const std::string pt = Graph_ctk::tag_of_port(*g, {"port_i_img", vertex_kind::Port}, "p",
                                                Graph_ctk::port_direction::Out);
  const auto box = coords(c, Tcltk::call_list(c, "find", "withtag", vt).front());
  const auto cnx = coords(c, pt + "Cnx");
  EXPECT_EQ(cnx[0], box[0] + width("img") + 6);
  // Dash patterns: data dotted, weak dashed, strong solid; one arrow head.
  struct Edge {
    const char *sv, *sp, *dv, *dp, *dash;
  };
  for (const Edge& e : {Edge{"s", "out_img", "h", "i", "."}, Edge{"h", "o", "port_o_result", "p", "-"},
                        Edge{"b", "out_img", "s", "in_img", ""}}) {
    const auto& edge = Graph_ctk::find_edge(*g, e.sv, e.sp, e.dv, e.dp);
    EXPECT_EQ(Tcltk::call(c, "itemcget", edge.items.front(), "-dash"), e.dash) << e.sv;
    EXPECT_EQ(Tcltk::call(c, "itemcget", edge.items.front(), "-arrow"), "last");
  }
}

TEST_F(Algorithm_window_test, InformationTexts) {
  for (const bool with_main : {true, false}) {
    SCOPED_TRACE(with_main);
    load(with_main);
    auto [w, g] = open("smooth");
    Tcltk::call(mw.message_text, "delete", "1.0", "end");
    Algorithm_ctk::algo_info_change(*w, Algorithm_ctk::Info_definition{});
    EXPECT_EQ(upper(),
              "Definition Function smooth\n\nInput Ports\nint mode[1]\nint img[16]\n\nOutput Ports\n"
              "int result[16]\n\n\n");
    Algorithm_ctk::algo_info_change(*w, Algorithm_ctk::Info_port{"img", Types::direction::In});
    EXPECT_EQ(upper(), "Port\nint img[16]\n");
    Algorithm_ctk::algo_info_change(*w, Algorithm_ctk::Info_nothing{});
    EXPECT_EQ(upper(), "");
    // The reference with a parameter: "var" under a main algorithm, the
    // value evaluated (none here: 0, and the failure reported) otherwise.
    Tcltk::call(w->condition_buttons[1].second, "invoke");
    EXPECT_EQ(w->condition_value, 1);
    Algorithm_ctk::algo_info_change(*w, Algorithm_ctk::Info_reference{"z"});
    const std::string k = with_main ? "var" : "0";
    EXPECT_EQ(upper(), "Reference : z<3> \n\n\nDefinition : Function scaled<k=" + k +
                           ">\nInput Ports\nint i[16]\n\nOutput Ports\nint o[k=0]\n\n\nPeriod: 0");
    EXPECT_NE(messages().find("//smooth/z : Parameter value undefined"), std::string::npos) << messages();
    // Iterate has a label of its own.
    Graph_ctk::canvas_edge& it = Graph_ctk::find_edge(*g, "r", "o", "r", "i");
    EXPECT_EQ(it.edge_type.as<dependence_class>(), dependence_class::Iterate);
    it.on_enter(Graph_ctk::edgeid_of_edge(it));
    EXPECT_EQ(upper(), "Edge\nIterate\nr.o -> r.i");
    it.on_leave(Graph_ctk::edgeid_of_edge(it));
    EXPECT_EQ(upper().substr(0, 26), "Definition Function smooth");
    Algorithm_ctk::algo_close_all(mw);
  }
}

TEST_F(Algorithm_window_test, EditsAreMirroredInEveryWindowOfTheDefinition) {
  load(true);
  auto [w1, g1] = open("smooth");
  auto [w2, g2] = open("smooth", {"", "smooth", "copy"});
  auto [wb, gb] = open("blur");
  // A reference added in one window shows in both.
  Algorithm_ctk::algo_reference_add(w1, *g1, {"s2", "", "sharpen", {}, Types::Coord2d{400, 40}, std::nullopt, 0, false}, false);
  EXPECT_TRUE(has_vertex(*g1, "s2", vertex_kind::Reference));
  EXPECT_TRUE(has_vertex(*g2, "s2", vertex_kind::Reference));
  // A dependence drawn in one window shows in both.
  Algorithm_ctk::connect(w2, *g2, {"b", vertex_kind::Reference, "out_img"}, {"s2", vertex_kind::Reference, "in_img"},
                         dependence_class::Strong_Precedence_Data);
  EXPECT_TRUE(has_edge(*g1, "b", "out_img", "s2", "in_img"));
  EXPECT_TRUE(has_edge(*g2, "b", "out_img", "s2", "in_img"));
  // One the model refuses (in_img is fed already): the message once, no
  // edge, and the failure for the canvas.
  std::string shown;
  answer_error(&shown);
  const std::size_t edges = g1->edges.size();
  EXPECT_THROW(Algorithm_ctk::connect(w1, *g1, {"port_i_img", vertex_kind::Port, "p"},
                                      {"s2", vertex_kind::Reference, "in_img"},
                                      dependence_class::Strong_Precedence_Data),
               Failure);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(messages(), shown + "\n");
  EXPECT_EQ(g1->edges.size(), edges);
  EXPECT_EQ(g2->edges.size(), edges);
  // A port added to blur reaches its boxes in the other windows.
  Algorithm_ctk::algo_port_add_io(wb, *gb, true, "?", "int", Symbolic::Float{16}, "extra");
  for (auto* g : {g1.get(), g2.get()}) {
    const auto& v = Graph_ctk::find_vertex(*g, "b");
    EXPECT_TRUE(std::any_of(v.ports.begin(), v.ports.end(), [](const auto& p) { return p->name == "extra"; }));
  }
  // Deleting a reference on one canvas removes it from both, edges too.
  Graph_ctk::vertex_delete(*g1, Graph_ctk::find_vertex(*g1, "s2"));
  EXPECT_FALSE(has_vertex(*g1, "s2", vertex_kind::Reference));
  EXPECT_FALSE(has_vertex(*g2, "s2", vertex_kind::Reference));
  EXPECT_FALSE(has_edge(*g2, "b", "out_img", "s2", "in_img"));
  // Deleting an edge removes it from both, and from the model.
  Graph_ctk::edge_delete(*g2, Graph_ctk::find_edge(*g2, "s", "out_img", "h", "i"));
  EXPECT_FALSE(has_edge(*g1, "s", "out_img", "h", "i"));
  for (const auto& d : Algorithm::get_def_content_from_id("", "smooth").dependences)
    EXPECT_FALSE(d.source.reference == "s" && d.destination.reference == "h");
  // A zero move marks nothing; a real one does.
  const int before = changes;
  Graph_ctk::find_vertex(*g1, "b").on_move("b", {0, 0});
  EXPECT_EQ(changes, before);
  Graph_ctk::find_vertex(*g1, "b").on_move("b", {5, 0});
  EXPECT_EQ(changes, before + 1);
}

TEST_F(Algorithm_window_test, FirstOwnPortsArePlacedAsTheirDirectionWants) {
  load(true);
  auto [w1, g1] = open("step");
  auto [w2, g2] = open("step", {"", "step", "copy"});
  const std::int64_t m = Tcltk::call_int("font", "metrics", Ihmcommon_ctk::settings().font, "-linespace");
  auto position = [](const std::string& name, Types::direction d) {
    for (const auto& p : Application::get_algo_definition("", "step")->ports)
      if (p->name == name && p->dir == d) return std::get<Types::Coord2d>(p->position);
    return Types::Coord2d{-1, -1};
  };
  // step's own ports carry no position: the first input goes to (8, 8),
  // the next one below by a line and 14.
  Algorithm_ctk::algo_port_add_io(w1, *g1, false, "?", "int", Symbolic::Float{1}, "a");
  Algorithm_ctk::algo_port_add_io(w1, *g1, false, "?", "int", Symbolic::Float{1}, "bb");
  EXPECT_EQ(position("a", Types::direction::In), (Types::Coord2d{8, 8}));
  EXPECT_EQ(position("bb", Types::direction::In), (Types::Coord2d{8, 8 + m + 14}));
  // The first output against the right side of the window.
  Algorithm_ctk::algo_port_add_io(w1, *g1, false, "!", "int", Symbolic::Float{1}, "out");
  const std::int64_t wout = Tcltk::call_int("font", "measure", Ihmcommon_ctk::settings().font, "out") + 13;
  EXPECT_EQ(position("out", Types::direction::Out), (Types::Coord2d{w1->canvas_size.first - wout, 8}));
  for (auto* g : {g1.get(), g2.get()})
    for (const char* v : {"port_i_a", "port_i_bb", "port_o_out"}) EXPECT_TRUE(has_vertex(*g, v, vertex_kind::Port));
  // A port a sensor cannot have is not created; an unknown symbol fails.
  auto [ws, gs] = open("camera");
  Algorithm_ctk::algo_port_add_io(ws, *gs, false, "?", "int", Symbolic::Float{1}, "no");
  EXPECT_FALSE(has_vertex(*gs, "port_i_no", vertex_kind::Port));
  EXPECT_THROW(Algorithm_ctk::algo_port_add_io(ws, *gs, false, "*", "int", Symbolic::Float{1}, "no"), Failure);
  // Deleting an own port removes it from both windows.
  Graph_ctk::vertex_delete(*g2, Graph_ctk::find_vertex(*g2, "port_i_bb"));
  EXPECT_FALSE(has_vertex(*g1, "port_i_bb", vertex_kind::Port));
}

TEST_F(Algorithm_window_test, ARefusedClassChangeKeepsTheDependence) {
  load(true);
  auto [w1, g1] = open("smooth");
  auto [w2, g2] = open("smooth", {"", "smooth", "copy"});
  // An accepted change reaches the other window.
  Graph_ctk::canvas_edge& e = Graph_ctk::find_edge(*g1, "b", "out_img", "s", "in_img");
  Graph_ctk::edge_changetype(*g1, e, dependence_class::Precedence);
  EXPECT_EQ(Graph_ctk::find_edge(*g2, "b", "out_img", "s", "in_img").edge_type.as<dependence_class>(),
            dependence_class::Precedence);
  // A precedence from the definition's own input is refused: the
  // dependence stays as it was, in the model and on the canvas.
  const auto before = Algorithm::get_def_content_from_id("", "smooth").dependences;
  std::string shown;
  answer_error(&shown);
  Graph_ctk::canvas_edge& own = Graph_ctk::find_edge(*g1, "port_i_img", "p", "b", "in_img");
  EXPECT_THROW(Graph_ctk::edge_changetype(*g1, own, dependence_class::Precedence), Failure);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(own.edge_type.as<dependence_class>(), dependence_class::Strong_Precedence_Data);
  auto after = Algorithm::get_def_content_from_id("", "smooth").dependences;
  auto sorted = [](auto v) {
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
      return std::tie(a.source, a.destination) < std::tie(b.source, b.destination);
    });
    return v;
  };
  EXPECT_EQ(sorted(after), sorted(before));
}

TEST_F(Algorithm_window_test, ZoomHidesTextsAndAutoPositionEndsOnADelayLoop) {
  load(true);
  auto [w, g] = open("smooth");
  // The delay closes a loop: blur -> sharpen -> hist -> blur.
  Graph_ctk::edge_delete(*g, Graph_ctk::find_edge(*g, "port_i_img", "p", "b", "in_img"));
  Algorithm_ctk::connect(w, *g, {"h", vertex_kind::Reference, "o"}, {"b", vertex_kind::Reference, "in_img"},
                         dependence_class::Data);
  Algorithm_ctk::auto_position_with(w, *g, {120, 80});
  const auto at = [&](const char* n) { return Graph_ctk::find_vertex(*g, n).position; };
  EXPECT_LT(at("b").x, at("s").x);
  EXPECT_LT(at("s").x, at("h").x);
  Graph_ctk::zoom_slider_y(*g, 0.5);
  Algorithm_ctk::algo_display(w, *g);
  for (const auto& item : Tcltk::call_list(g->canvas, "find", "withtag", "string"))
    EXPECT_EQ(Tcltk::call(g->canvas, "itemcget", item, "-fill"), "");
}

TEST_F(Algorithm_window_test, ScreenshotOfAConditionedDefinitionWithADelay) {
  load(true);
  auto [w, g] = open("smooth");
  Tcltk::call("wm", "geometry", w->toplevel, "520x340");
  Tcltk::update();
  EXPECT_FALSE(Gui_test::screenshot(w->toplevel, "algorithm_window_smooth").empty());
  // The canvas shows the definition under mode = 0: its operations and its
  // delay, each in its box colour.
  const Gui_test::picture pic = Gui_test::picture_of(g->canvas);
  EXPECT_GT(pic.count(Gui_test::rgb(Ihmcommon_ctk::operation_color)), 0u);
  EXPECT_GT(pic.count(Gui_test::rgb(Ihmcommon_ctk::delay_color)), 0u);
}

// Seeded random definitions: every reference and every dependence drawn.
TEST_F(Algorithm_window_test, RandomDefinitionsAreDrawnWhole) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const int n = 5 + static_cast<int>(rng() % 20);
    std::string text = "def algorithm op :\n ? int i 0 ;\n ! int o 0 ;\n\ndef algorithm big :\n ? int x 0 ;\n"
                       " ! int y 0 ;\nconditions: true;\nreferences:\n";
    for (int k = 0; k < n; ++k)
      text += " op r" + std::to_string(k) + " @" + std::to_string(rng() % 600) + "," + std::to_string(rng() % 400) +
              " 0;\n";
    text += "dependences:\n strong_precedence_data x -> r0.i;\n";
    int deps = 1;
    for (int k = 1; k < n; ++k) {
      text += " strong_precedence_data r" + std::to_string(rng() % k) + ".o -> r" + std::to_string(k) + ".i;\n";
      ++deps;
    }
    text += " strong_precedence_data r" + std::to_string(n - 1) + ".o -> y;\n";
    ++deps;
    read(text);
    auto [w, g] = open("big");
    EXPECT_EQ(g->vertices.size(), static_cast<std::size_t>(n + 2));
    EXPECT_EQ(g->edges.size(), static_cast<std::size_t>(deps));
    for (const auto& e : g->edges) EXPECT_EQ(e->items.size(), 1u);
    Algorithm_ctk::auto_position_with(w, *g, {60, 60});
    Algorithm_ctk::algo_close_all(mw);
  }
}

}  // namespace
