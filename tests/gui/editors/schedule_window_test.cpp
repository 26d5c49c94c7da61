// The schedule window on displays built here: the information texts of a
// conditioned operation, an operator and the canvas; the options box (OK
// without a change redraws nothing, each changed entry redraws once, the
// arrows none); the colour freeze on both bindings; Find Operation over
// copies of one operation and over operations that are not drawn; the
// exports onto a name that cannot be written.

#include <algorithm>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "export_failure.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/main_window.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/schedule_ctk.hpp"
#include "gui_fixture.hpp"
#include "schedule_of.hpp"

namespace {

namespace S = Schedule_ctk;
using Schedule::display_operation_ptr;
using strings = std::vector<std::string>;

Types::operator_class opr(const std::string& name) { return Gui_test::schedule_operator(name); }

display_operation_ptr op(const std::string& name, double start, double end, std::int64_t rank,
                         Schedule::display_conditions cond = {{"", 1}}, std::int64_t copy = 0) {
  return Schedule::create_display_operation(0, "/main/" + name, name, start, end,
                                            copy > 0 ? std::optional<std::int64_t>(0) : std::nullopt, copy,
                                            std::move(cond), rank, false);
}

// P1: the constant k, a (0-10), c under (b=2, a=1) (10-12.5), x and its
// copy (12.5-14, 14-15); P2: y (0-20), then z of no length at 20.
// a -> c -> y.
struct fixture_display {
  display_operation_ptr k = op("k", 0, 0, 0), a = op("a", 0, 10, 1), c = op("c", 10, 12.5, 2, {{"b", 2}, {"a", 1}}),
                        x = op("x", 12.5, 14, 3), x2 = op("x", 14, 15, 4, {{"", 1}}, 1), y = op("y", 0, 20, 0),
                        z = op("z", 20, 20, 1);
  Types::operator_class p1 = opr("P1"), p2 = opr("P2");
  Schedule::display build() const {
    std::map<std::int64_t, display_operation_ptr> all;
    for (const auto& o : {k, a, c, x, x2, y, z}) all[o->display_id] = o;
    Schedule::link_table pred, succ;
    const auto link = [&](const display_operation_ptr& from, const display_operation_ptr& to) {
      succ[from->display_id].emplace_back(to->display_id, Types::dependence_class::Precedence);
      pred[to->display_id].emplace_back(from->display_id, Types::dependence_class::Precedence);
    };
    link(a, c);
    link(c, y);
    return Schedule::create_display({{p1, Schedule::create_operator_display({k}, {a, c, x, x2})},
                                     {p2, Schedule::create_operator_display({}, {y, z})}},
                                    pred, succ, [all](std::int64_t id) {
                                      const auto it = all.find(id);
                                      if (it == all.end()) throw Not_found();
                                      return it->second;
                                    });
  }
};

std::string tr(const std::string& s) { return I18n::transl(s); }
std::string heading(const std::string& s) { return tr(s) + tr(":"); }

// The texts, without a window: a conditioned operation's condition comes
// from its own pairs, sorted by their text; the operator lists what is
// drawn; the canvas has none.
TEST(Schedule_texts, OperationsOperatorsAndTheCanvas) {
  Application::close();
  const fixture_display f;
  const Schedule::display d = f.build();
  const auto drawn = Schedule::get_not_null_displays_by_operator(d);
  const std::string cycle = heading("Cycle time") + " 20\n";
  const std::string no_links = heading("Predecessors") + "\n\n" + heading("Successors") + "\n";
  struct row {
    S::info_subject subject;
    const Schedule::by_operator* operations;
    std::string text;
  };
  const std::vector<row> rows{
      {S::info_operation{f.c->display_id}, &d.operators,
       cycle + tr("Operation") + " /main/c : 10 -> 12.5\nCondition: a=1\nb=2\n\n" + heading("Predecessors") +
           "\na\n\n" + heading("Successors") + "\ny\n"},
      // Without a condition the line stays, empty.
      {S::info_operation{f.x->display_id}, &d.operators,
       cycle + tr("Operation") + " /main/x : 12.5 -> 14\nCondition: \n" + no_links},
      // The copy by its own path and times.
      {S::info_operation{f.x2->display_id}, &d.operators,
       cycle + tr("Operation") + " /main/x : 14 -> 15\nCondition: \n" + no_links},
      // An operator as drawn: its constant, then its operations by rank.
      {S::info_operator{f.p1}, &drawn,
       cycle + "\n" + tr("Operator") + " P1 :\nk : 0 -> 0\na : 0 -> 10\nc : 10 -> 12.5\nx : 12.5 -> 14\nx_2 : 14 -> 15\n"},
      // The operation of no length is listed only when drawn.
      {S::info_operator{f.p2}, &drawn, cycle + "\n" + tr("Operator") + " P2 :\ny : 0 -> 20\n"},
      {S::info_operator{f.p2}, &d.operators, cycle + "\n" + tr("Operator") + " P2 :\ny : 0 -> 20\nz : 20 -> 20\n"},
      {S::info_canvas{}, &d.operators, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(S::info_text(d, *r.operations, r.subject), r.text);

  EXPECT_EQ(S::operation_info(d, f.c->display_id),
            "Operation c : 10 -> 12.5\na=1\nb=2\nPredecessors :\na\nSuccessors :\ny\n");
  EXPECT_EQ(S::operation_info(d, f.x2->display_id), "Operation x_2 : 14 -> 15\nPredecessors :\nSuccessors :\n");
  // A condition whose first text is empty is no condition; equal texts keep
  // their order.
  for (const auto& [pairs, text] : std::vector<std::pair<Schedule::display_conditions, std::string>>{
           {{}, ""},
           {{{"", 3}, {"a", 1}}, ""},
           {{{"m", -1}}, "m=-1\n"},
           {{{"b", 0}, {"a", 7}, {"b", 1}, {"B", 2}}, "B=2\na=7\nb=0\nb=1\n"}})
    EXPECT_EQ(S::condition_text(*op("o", 0, 1, 0, pairs)), text);
  // The cycle time of a mono-period application: the latest end, truncated.
  EXPECT_EQ(S::cycle_time(d.operators), 20);
  EXPECT_EQ(S::cycle_time({{f.p1, Schedule::create_operator_display({}, {f.c})}}), 12);
  EXPECT_EQ(S::cycle_time({}), 0);
}

class Schedule_window_test : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    Application::close();
    main.frame = top;
    main.upper_text = Tcltk::child(top, "upper");
    Tcltk::call("text", main.upper_text);
    Tcltk::call("pack", main.upper_text);
    // The pointer to the far corner of the screen, away from where the
    // chart opens: an operation under it would be entered as it shows.
    Tcltk::update();
    Tcltk::call("event", "generate", top, "<Motion>", "-warp", 1, "-x", 5000, "-y", 5000);
    Tcltk::update();
  }
  void TearDown() override {
    for (const auto& w : std::vector(main.schedule_windows)) S::close_schedule(*w.first);
    Gui_fixture::TearDown();
  }

  // A window on the fixture's display (or on another), with no graph:
  // every text comes from the display.
  void open() { open(f.build()); }
  void open(Schedule::display d) {
    S::display_schedule(main, "Chart", Adequation_spec::adequation_graph{}, std::move(d), {});
    ASSERT_TRUE(Gui_test::pump_until([&] { return Tcltk::call_bool("winfo", "ismapped", canvas()); }));
    Tcltk::update();
  }
  S::schedule_window& window() { return *main.schedule_windows.front().first; }
  Graph_ctk::canvas_graph& graph() { return *main.schedule_windows.front().second; }
  std::string canvas() { return graph().canvas; }
  std::int64_t redraws() { return S::state_of(window()).redraws; }
  const Schedule::display& shown() { return *S::state_of(window()).shown; }
  std::string menu(const std::string& name) {
    for (const auto& [label, m] : window().menus)
      if (label == tr(name)) return m;
    return "";
  }
  std::string upper() { return Tcltk::call(main.upper_text, "get", "1.0", "end-1c"); }
  bool drawn(const display_operation_ptr& o) {
    return graph().vertices_by_name.count(S::vertex_name_of_operation(o->display_id)) != 0;
  }
  std::string fill(const display_operation_ptr& o) {
    const auto& v = Graph_ctk::find_vertex(graph(), S::vertex_name_of_operation(o->display_id));
    return Tcltk::call(canvas(), "itemcget", v.tag + "RectangleBackground", "-fill");
  }
  strings fills(const std::vector<display_operation_ptr>& ops) {
    strings out;
    for (const auto& o : ops) out.push_back(fill(o));
    return out;
  }
  void enter(const display_operation_ptr& o) {
    auto& v = Graph_ctk::find_vertex(graph(), S::vertex_name_of_operation(o->display_id));
    v.on_enter(v.name, v.kind);
  }
  void leave(const display_operation_ptr& o) {
    auto& v = Graph_ctk::find_vertex(graph(), S::vertex_name_of_operation(o->display_id));
    v.on_leave(v.name, v.kind);
  }
  std::vector<std::string> selected_names() {
    std::vector<std::string> out;
    for (const auto& v : Graph_ctk::selected(graph()).first) out.push_back(v.name);
    return out;
  }

  Ihm_ctk::main_window main;
  fixture_display f;
};

TEST_F(Schedule_window_test, EnteringAConditionedOperationWritesItsTextFromItsPairs) {
  open();
  enter(f.c);
  EXPECT_EQ(upper(), S::info_text(shown(), shown().operators, S::info_operation{f.c->display_id}));
  EXPECT_NE(upper().find("\nCondition: a=1\nb=2\n\n"), std::string::npos) << upper();
  EXPECT_EQ(fills({f.a, f.c, f.y, f.x}),
            (strings{S::predecessor_color, S::hovered_color, S::successor_color, S::box_color}));
  // The vertex's own text, and the canvas's empty one.
  const auto& v = Graph_ctk::find_vertex(graph(), S::vertex_name_of_operation(f.c->display_id));
  const auto* info = std::any_cast<std::function<std::string()>>(&v.extra);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ((*info)(), S::operation_info(shown(), f.c->display_id));
  leave(f.c);
  EXPECT_EQ(fills({f.a, f.c, f.y}), (strings{S::box_color, S::box_color, S::box_color}));
  graph().on_canvas_enter();
  EXPECT_EQ(upper(), "");
}

// The pointer that comes into the chart straight onto a box enters the box
// first, then the canvas: the box's text stays.
TEST_F(Schedule_window_test, EnteringTheChartStraightOntoABoxKeepsItsText) {
  open();
  const auto& v = Graph_ctk::find_vertex(graph(), S::vertex_name_of_operation(f.c->display_id));
  const auto box = Tcltk::call_list(canvas(), "bbox", v.tag + "RectangleBackground");
  ASSERT_EQ(box.size(), 4u);
  // Window coordinates of the box's middle (the view may not start at 0).
  const auto window_x = [&](std::int64_t x) {
    return x - static_cast<std::int64_t>(Tcltk::call_double(canvas(), "canvasx", 0));
  };
  const auto window_y = [&](std::int64_t y) {
    return y - static_cast<std::int64_t>(Tcltk::call_double(canvas(), "canvasy", 0));
  };
  const std::int64_t x = window_x((Tcltk::to_int(box[0]) + Tcltk::to_int(box[2])) / 2);
  const std::int64_t y = window_y((Tcltk::to_int(box[1]) + Tcltk::to_int(box[3])) / 2);
  Tcltk::call("event", "generate", canvas(), "<Enter>", "-x", x, "-y", y);
  EXPECT_EQ(upper(), S::info_text(shown(), shown().operators, S::info_operation{f.c->display_id}));
  EXPECT_EQ(fill(f.c), S::hovered_color);
  // Onto the bare canvas (P1's band after its last box, x_2, which ends at
  // 15 of 20), the text is emptied.
  const auto& last = Graph_ctk::find_vertex(graph(), S::vertex_name_of_operation(f.x2->display_id));
  const std::int64_t after = Tcltk::to_int(Tcltk::call_list(canvas(), "bbox", last.tag + "RectangleBackground").at(3));
  Tcltk::call("event", "generate", canvas(), "<Leave>", "-x", x, "-y", y);
  Tcltk::call("event", "generate", canvas(), "<Enter>", "-x", x, "-y", window_y(after + 20));
  EXPECT_EQ(upper(), "");
}

// Two windows zoomed alike show alike headers: each follows its own zoom.
TEST_F(Schedule_window_test, EachWindowsHeaderFollowsItsOwnZoom) {
  open();
  const S::window_pair first = main.schedule_windows.front();
  open();
  const S::window_pair second = main.schedule_windows.front();
  // The x of every resource name on the window's header, by resource.
  const auto names_x = [](const S::window_pair& p) {
    const std::string h = S::state_of(*p.first).widgets.header_canvas;
    std::map<std::string, std::string> out;
    for (const auto& item : Tcltk::call_list(h, "find", "withtag", "OperatorLabel"))
      out[Tcltk::call(h, "itemcget", item, "-text")] = Tcltk::call_list(h, "coords", item).at(0);
    return out;
  };
  ASSERT_EQ(names_x(first), names_x(second));
  // Across the bands: x in a vertical chart.
  Graph_ctk::zoom_slider_x(*first.second, 2.0);
  const auto zoomed = names_x(first);
  EXPECT_NE(zoomed, names_x(second));
  Graph_ctk::zoom_slider_x(*second.second, 2.0);
  EXPECT_EQ(names_x(second), zoomed);
}

// In both directions, each resource's name box stands over its band (the
// same pixels along the bands) and shows its name whole, when the chart is
// drawn, scrolled and zoomed; every label of the chart can be scrolled
// into view.
TEST_F(Schedule_window_test, NamesStandOverTheirBandsAndEveryLabelCanBeReached) {
  open();
  const std::string h = S::state_of(window()).widgets.header_canvas;
  // An item's extent on the screen along x or y.
  const auto on_screen = [](const std::string& c, const std::string& item, bool x) {
    const auto b = Tcltk::call_obj(c, "bbox", item).elements();
    const double origin = Tcltk::call_double(c, x ? "canvasx" : "canvasy", 0);
    const std::int64_t root = Tcltk::call_int("winfo", x ? "rootx" : "rooty", c);
    const auto at = [&](std::size_t i) { return root + b.at(i).to_int() - static_cast<std::int64_t>(origin); };
    return std::pair{at(x ? 0 : 1), at(x ? 2 : 3)};
  };
  const auto check_names = [&](const std::string& when) {
    SCOPED_TRACE(when);
    Tcltk::update();
    const bool horizontal = window().direction == S::display_direction::Horizontal;
    for (const auto& r : {f.p1, f.p2}) {
      const auto& v = Graph_ctk::find_vertex(graph(), S::vertex_name(S::operator_vertex{r}));
      const std::string band = std::to_string(v.items.at(0));
      const auto name_box = Tcltk::call_list(h, "find", "withtag", v.tag + "RectangleBackground").at(0);
      const auto name = Tcltk::call_list(h, "find", "withtag", "OperatorLabel" + v.tag).at(0);
      // The name box spans its band (vertical), or stands in its band's
      // height (horizontal).
      const auto b = on_screen(canvas(), band, !horizontal), n = on_screen(h, name_box, !horizontal);
      if (horizontal) {
        EXPECT_GE(n.first, b.first - 3);
        EXPECT_LE(n.second, b.second + 3);
      } else {
        EXPECT_EQ(n, b);
      }
      // Across the bands, the name is whole inside the header.
      const auto t = on_screen(h, name, horizontal);
      const std::int64_t root = Tcltk::call_int("winfo", horizontal ? "rootx" : "rooty", h);
      EXPECT_GE(t.first, root);
      EXPECT_LE(t.second, root + Tcltk::call_int("winfo", horizontal ? "width" : "height", h));
    }
  };
  for (const auto direction : {S::display_direction::Vertical, S::display_direction::Horizontal}) {
    const bool horizontal = direction == S::display_direction::Horizontal;
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    window().direction = direction;
    S::redraw(window());
    check_names("drawn");
    // Every label within the view at one end of the scroll or the other.
    for (const std::string at : {"0", "1"}) {
      Tcltk::call(canvas(), "xview", "moveto", at);
      Tcltk::call(canvas(), "yview", "moveto", at);
      const auto labels = Tcltk::call_obj(canvas(), "bbox", "Operationstart", "Operationend", "OperationLabel").elements();
      ASSERT_EQ(labels.size(), 4u);
      const double x0 = Tcltk::call_double(canvas(), "canvasx", 0), y0 = Tcltk::call_double(canvas(), "canvasy", 0);
      if (at == "0") {
        EXPECT_GE(labels[0].to_double(), x0);
        EXPECT_GE(labels[1].to_double(), y0);
      } else {
        EXPECT_LE(labels[2].to_double(), x0 + Tcltk::call_double("winfo", "width", canvas()));
        EXPECT_LE(labels[3].to_double(), y0 + Tcltk::call_double("winfo", "height", canvas()));
      }
      check_names("moved to " + at);
    }
    // The scroll bar across the bands, one step; then a zoom across them.
    const std::string bar = horizontal ? graph().vscrollbar : graph().hscrollbar;
    Tcltk::eval(Tcltk::call(bar, "cget", "-command") + " scroll -1 units");
    check_names("scrolled");
    if (horizontal)
      Graph_ctk::zoom_slider_y(graph(), 1.5);
    else
      Graph_ctk::zoom_slider_x(graph(), 1.5);
    check_names("zoomed");
  }
}

// Find Operation tells apart two operations of one name by their paths
// (a definition used twice), and lists the copies of one operation once.
TEST_F(Schedule_window_test, FindOperationListsOperationsOfOneNameByTheirPaths) {
  const auto at = [](const std::string& path, double start, double end, std::int64_t rank, std::int64_t copy = 0) {
    return Schedule::create_display_operation(0, path, "ff", start, end,
                                              copy > 0 ? std::optional<std::int64_t>(0) : std::nullopt, copy,
                                              {{"", 1}}, rank, false);
  };
  const display_operation_ptr u1 = at("//app/u1/ff", 0, 5, 0), u2 = at("//app/u2/ff", 5, 10, 1),
                              u2_copy = at("//app/u2/ff", 10, 12, 2, 1), g = op("g", 12, 14, 3),
                              alone = op("ff", 0, 14, 0);
  std::map<std::int64_t, display_operation_ptr> all;
  for (const auto& o : {u1, u2, u2_copy, g, alone}) all[o->display_id] = o;
  open(Schedule::create_display({{f.p1, Schedule::create_operator_display({}, {u1, u2, u2_copy, g})},
                                 {f.p2, Schedule::create_operator_display({}, {alone})}},
                                {}, {}, [all](std::int64_t id) { return all.at(id); }));
  Tcltk::call(menu("Edit"), "invoke", 3);
  ASSERT_EQ(main.windows.size(), 1u);
  const std::string chooser = main.windows.front().second;
  const std::string list = *Gui_test::find_widget(chooser, "Listbox");
  EXPECT_EQ(Tcltk::call_list(list, "get", 0, "end"), (strings{"//app/u1/ff", "//app/u2/ff", "g"}));
  // Alone on its resource, a name stays a name.
  Tcltk::call(*Gui_test::find_widget(chooser, "Button", "-text", "P2"), "invoke");
  EXPECT_EQ(Tcltk::call_list(list, "get", 0, "end"), strings{"ff"});
  Tcltk::call(*Gui_test::find_widget(chooser, "Button", "-text", "P1"), "invoke");
  for (const auto& [row, found] : std::vector<std::pair<int, display_operation_ptr>>{{0, u1}, {1, u2_copy}}) {
    Graph_ctk::unselect_all_graph(graph());
    Tcltk::call(list, "selection", "clear", 0, "end");
    Tcltk::call(list, "selection", "set", row);
    Tcltk::call(*Gui_test::find_widget(chooser, "Button", "-text", tr("OK")), "invoke");
    EXPECT_EQ(selected_names(), strings{S::vertex_name_of_operation(found->display_id)}) << row;
  }
  Tcltk::destroy(chooser);
}

// Each row: what is done in the box before its button is pressed, the
// button, the full redraws it gives, and what the window then holds.
TEST_F(Schedule_window_test, TheOptionsBoxAppliesWhatChangedAndRedrawsOncePerChange) {
  open();
  struct row {
    std::string name;
    strings clicks;  // the labels of the buttons clicked
    std::string button;
    std::int64_t redraws;
    std::function<bool(const S::schedule_window&)> holds;
  };
  const std::vector<row> rows{
      {"OK without a change", {}, "OK", 0, [](const auto& w) { return w.labels && !w.show_arrows; }},
      {"Labels off", {"Labels"}, "OK", 1, [](const auto& w) { return !w.labels; }},
      {"Labels on and back off", {"Labels", "Labels"}, "OK", 0, [](const auto& w) { return !w.labels; }},
      {"Show Arrows", {"Show Arrows"}, "OK", 0, [](const auto& w) { return w.show_arrows; }},
      {"Scale and Show Constants", {"Scale", "Show Constants"}, "OK", 2,
       [](const auto& w) { return !w.scale && w.show_constants; }},
      {"Wait for Period", {"Wait for Period"}, "OK", 1, [](const auto& w) { return w.wait_for_period; }},
      {"Show null operations", {"Show null operations"}, "OK", 1,
       [](const auto& w) { return w.show_null_operations; }},
      {"Cancel", {"Labels", "Scale"}, "Cancel", 0, [](const auto& w) { return !w.labels && !w.scale; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::int64_t before = redraws();
    Gui_test::when_dialog(window().toplevel, [&r](const std::string& box) {
      EXPECT_EQ(Tcltk::call("wm", "title", box), tr("Display Options"));
      for (const auto& label : r.clicks) {
        const auto b = Gui_test::find_widget(box, "Checkbutton", "-text", tr(label));
        ASSERT_TRUE(b) << label;
        Tcltk::call(*b, "invoke");
      }
      Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", tr(r.button)), "invoke");
    });
    Tcltk::call(menu("Window"), "invoke", 0);
    EXPECT_EQ(redraws() - before, r.redraws);
    EXPECT_TRUE(r.holds(window()));
  }
  // The arrows came without a redraw; the null operation and the constant
  // are drawn.
  EXPECT_FALSE(Tcltk::call_list(canvas(), "find", "withtag", "Arrow").empty() &&
               Tcltk::call_list(canvas(), "find", "all").empty());
  EXPECT_TRUE(drawn(f.z));
  EXPECT_TRUE(drawn(f.k));

  // The direction: chosen by its translated label, applied with a redraw.
  const std::int64_t before = redraws();
  Gui_test::when_dialog(window().toplevel, [](const std::string& box) {
    Tcltk::call(*Gui_test::find_widget(box, "Radiobutton", "-text", tr("Horizontal Display")), "invoke");
    Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", tr("OK")), "invoke");
  });
  Tcltk::call(menu("Window"), "invoke", 0);
  EXPECT_EQ(window().direction, S::display_direction::Horizontal);
  EXPECT_GE(redraws() - before, 1);
}

// Button-2 and Control-Button-1 each toggle the freeze: while frozen the
// text follows the pointer and the colours stay; lifting it clears them.
TEST_F(Schedule_window_test, BothBindingsToggleTheColourFreeze) {
  open();
  // The clicks land on c, the operation entered, as a user's would: the
  // canvas takes the item under a click as the one entered.
  const auto& vc = Graph_ctk::find_vertex(graph(), S::vertex_name_of_operation(f.c->display_id));
  const auto box = Tcltk::call_list(canvas(), "bbox", vc.tag + "RectangleBackground");
  ASSERT_EQ(box.size(), 4u);
  const auto at = [&](std::size_t a, std::size_t b) {
    return (Tcltk::to_int(box[a]) + Tcltk::to_int(box[b])) / 2;
  };
  const std::int64_t x = at(0, 2), y = at(1, 3);
  for (const std::string event : {"<ButtonPress-2>", "<Control-ButtonPress-1>"}) {
    SCOPED_TRACE(event);
    enter(f.c);
    Tcltk::call("event", "generate", canvas(), event, "-x", x, "-y", y);
    EXPECT_TRUE(window().colours_frozen);
    leave(f.c);
    enter(f.x);
    leave(f.x);
    EXPECT_NE(upper().find(" /main/x : 12.5 -> 14\n"), std::string::npos) << upper();
    EXPECT_EQ(fills({f.a, f.c, f.y, f.x}),
              (strings{S::predecessor_color, S::hovered_color, S::successor_color, S::box_color}));
    Tcltk::call("event", "generate", canvas(), event, "-x", x, "-y", y);
    EXPECT_FALSE(window().colours_frozen);
    EXPECT_EQ(fills({f.a, f.c, f.y, f.x}), (strings{S::box_color, S::box_color, S::box_color, S::box_color}));
  }
  // The colours follow the pointer again.
  enter(f.x);
  EXPECT_EQ(fill(f.x), S::hovered_color);
}

// Find Operation lists each (operator, name) once: the copies of x under
// one name, the last of them in the display's order answering for it.
TEST_F(Schedule_window_test, FindOperationListsCopiesOnceAndTheLastAnswers) {
  open();
  Tcltk::call(menu("Edit"), "invoke", 3);
  ASSERT_EQ(main.windows.size(), 1u);
  EXPECT_EQ(main.windows.front().first.kind, Ihmcommon_ctk::window_kind::WSelect_sched_opn);
  const std::string chooser = main.windows.front().second;
  EXPECT_TRUE(Gui_test::find_widget(chooser, "Label", "-text", heading("Select operation to find")));
  const std::string list = *Gui_test::find_widget(chooser, "Listbox");
  EXPECT_EQ(Tcltk::call_list(list, "get", 0, "end"), (strings{"a", "c", "k", "x"}));
  Tcltk::call(*Gui_test::find_widget(chooser, "Button", "-text", "P2"), "invoke");
  EXPECT_EQ(Tcltk::call_list(list, "get", 0, "end"), (strings{"y", "z"}));
  Tcltk::call(*Gui_test::find_widget(chooser, "Button", "-text", "P1"), "invoke");
  Tcltk::call(list, "selection", "set", 3);
  Tcltk::call(*Gui_test::find_widget(chooser, "Button", "-text", tr("OK")), "invoke");
  EXPECT_EQ(selected_names(), strings{S::vertex_name_of_operation(f.x2->display_id)});
  EXPECT_EQ(upper(), S::info_text(shown(), shown().operators, S::info_operation{f.x2->display_id}));
  EXPECT_EQ(fills({f.x, f.x2}), (strings{S::box_color, S::hovered_color}));
  // The chooser aside, for the picture of the chart.
  Tcltk::call("wm", "geometry", chooser, "+700+0");
  Gui_test::wait_shown(chooser);
  Gui_test::screenshot(window().toplevel, "schedule_window_found_operation");

  // Asking again raises the open chooser.
  Tcltk::call(menu("Edit"), "invoke", 3);
  EXPECT_EQ(main.windows.size(), 1u);
  EXPECT_EQ(main.windows.front().second, chooser);
  Tcltk::destroy(chooser);
  EXPECT_TRUE(main.windows.empty());
}

// What Find Operation chooses that is not drawn (the hidden constant, the
// hidden operation of no length, an unknown name) fails and changes
// nothing; frozen colours stay as they are.
TEST_F(Schedule_window_test, FindOperationOfWhatIsNotDrawnChangesNothing) {
  open();
  ASSERT_FALSE(drawn(f.k));
  ASSERT_FALSE(drawn(f.z));
  S::operation_found(window(), "P1", "a");
  const std::string text = upper();
  const auto selection = selected_names();
  for (const auto& [resource, name] : std::vector<std::pair<std::string, std::string>>{
           {"P1", "k"}, {"P2", "z"}, {"P1", "y"}, {"P3", "a"}}) {
    SCOPED_TRACE(resource + " " + name);
    EXPECT_THROW(S::operation_found(window(), resource, name), Not_found);
    EXPECT_EQ(upper(), text);
    EXPECT_EQ(selected_names(), selection);
    EXPECT_EQ(fill(f.a), S::hovered_color);
  }
  // Frozen: the text changes, the colours do not.
  S::fixed_colors(window(), graph());
  S::operation_found(window(), "P2", "y");
  EXPECT_NE(upper().find(" /main/y : 0 -> 20\n"), std::string::npos);
  EXPECT_EQ(fills({f.a, f.c, f.y}), (strings{S::hovered_color, S::successor_color, S::box_color}));
}

// The chart's exports onto a name that cannot be written (a FIFO, a link
// to a device, a directory, a name too long) say why in the main window's
// Error box, as a failed save does, and leave what is there as it was:
// nothing on standard error, no temporary file.
TEST_F(Schedule_window_test, AnExportThatCannotBeWrittenSaysWhyInTheErrorBox) {
  main.message_text = Tcltk::child(top, "messages");
  Tcltk::call("text", main.message_text);
  open();
  Gui_test::check_exports_refused(window().toplevel, top, Gui_test::graph_export_rows(),
                                  [this](const std::string& entry) { Tcltk::call(menu("Edit"), "invoke", tr(entry)); });
}

}  // namespace
