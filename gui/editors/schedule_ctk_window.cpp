// The schedule window: its menus, options box, zoom, colour freeze,
// resizing and closing, and the information texts and operation search of
// the chart.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/main_window.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/schedule_ctk.hpp"

namespace Schedule_ctk {

using Schedule::display_operation_ptr;

// ---------------------------------------------------------------------------
// Information texts

namespace {

std::string time_text(double t) { return Utils::old_string_of_float(t); }

// Turns a time into whole units by dropping the fraction, so 12.7 gives 12. Converting a double
// outside the range of std::int64_t is undefined, hence the clamp to a bound just inside that
// range; NaN and the infinities give 0 before it.
std::int64_t truncated_end(double t) {
  constexpr double bound = 9.2e18;
  if (!std::isfinite(t)) return 0;
  return static_cast<std::int64_t>(std::clamp(t, -bound, bound));
}

// Gives one display name per line, each closed by a newline, so an operation without links adds
// nothing to the text. Each linked id is looked up in the display and the result dereferenced at
// once: the link table and the display have to belong together.
std::string linked_names(const Schedule::display& d, std::int64_t id, const Schedule::link_table& t) {
  std::string out;
  for (const auto& [other, cls] : Schedule::get_linked_operations(id, t))
    out += Schedule::get_display_name(*d.lookup(other)) + "\n";
  return out;
}

std::string cycle_line(const Schedule::by_operator& operations) {
  return I18n::transl("Cycle time") + I18n::transl(":") + " " + std::to_string(cycle_time(operations)) + "\n";
}

}  // namespace

// A non-zero hyper-period wins. Otherwise the cycle lasts until the latest end among the
// operations passed in, so the answer can depend on whether the caller hands over the full set or
// the drawn one. With no hyper-period and a latest end of 12.7 the result is 12; a negative latest
// end gives 0.
std::int64_t cycle_time(const Schedule::by_operator& operations) {
  // A chart outlives the edits of the application: once it has no main
  // algorithm, it has no hyper-period either.
  const std::int64_t h = Application::algo_main_is_set() ? Application::get_hyper_period() : 0;
  if (h != 0) return h;
  return truncated_end(std::max(0.0, Schedule::get_max_end_time(operations)));
}

// Writes one name=value line per condition, ordered by name: (b, 1) and (a, 2) come out as a=2 and
// then b=1. The early return looks at the first condition alone: when its name is empty, the ones
// behind it are not listed either.
std::string condition_text(const Schedule::display_operation& op) {
  const Schedule::display_conditions& c = Schedule::get_conditions(op);
  if (c.empty() || c.front().first.empty()) return "";
  // The conditions are held by reference, so the sort works on a copy and leaves the operation's
  // own order alone. Being stable, it keeps conditions of the same name in their given order.
  Schedule::display_conditions sorted = c;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [text, value] : sorted) out += text + "=" + std::to_string(value) + "\n";
  return out;
}

// The pointer over bare canvas is settled first; the two other subjects share the cycle line as
// their opening. For an operation the set passed in serves that line alone, while for a resource
// it also decides which operations are listed.
std::string info_text(const Schedule::display& d, const Schedule::by_operator& operations,
                      const info_subject& subject) {
  if (std::holds_alternative<info_canvas>(subject)) return "";
  std::string out = cycle_line(operations);
  if (const auto* o = std::get_if<info_operation>(&subject)) {
    // The result is dereferenced without a test, so the id must be one that this display knows.
    const display_operation_ptr op = d.lookup(o->display_id);
    out += I18n::transl("Operation") + " " + op->path + " : " + time_text(op->start_time) + " -> " +
           time_text(op->end_time) + "\n";
    // The condition text already ends its last line, so the newline added here leaves an empty
    // line after the conditions, or closes the heading's own line when there are none.
    out += "Condition: " + condition_text(*op) + "\n";
    out += I18n::transl("Predecessors") + I18n::transl(":") + "\n" + linked_names(d, o->display_id, d.predecessors);
    out += "\n";
    out += I18n::transl("Successors") + I18n::transl(":") + "\n" + linked_names(d, o->display_id, d.successors);
    return out;
  }
  // Canvas and operation have returned above, so the subject must hold a resource by now; std::get
  // throws for anything else.
  const auto& r = std::get<info_operator>(subject).resource;
  out += "\n" + I18n::transl("Operator") + " " + Architecture::operator_class_name(r) + " :\n";
  std::vector<display_operation_ptr> ops;
  // The loop goes on after a match, so operations filed under several entries that compare equal
  // to the resource are all gathered. Constants go in ahead of the others, which matters for ties
  // in the sort below.
  for (const auto& [resource, shown] : operations)
    if (Architecture::operator_equal(resource, r)) {
      ops.insert(ops.end(), shown.constants.begin(), shown.constants.end());
      ops.insert(ops.end(), shown.others.begin(), shown.others.end());
    }
  // The comparison is three-way, and testing for a negative result turns it into the strict order
  // the sort requires. Operations that compare equal stay as gathered, constants first.
  std::stable_sort(ops.begin(), ops.end(), [](const display_operation_ptr& a, const display_operation_ptr& b) {
    return Schedule::compare_operations(*a, *b) < 0;
  });
  for (const auto& op : ops)
    out += Schedule::get_display_name(*op) + " : " + time_text(op->start_time) + " -> " + time_text(op->end_time) +
           "\n";
  return out;
}

// Replaces the content of the main window's upper text area. The text is built before the widget
// is looked at, so the subject has to be known to the display even when there is nowhere to show
// it.
void schedule_info_change(const schedule_window& w, const Schedule::display& d, const Schedule::by_operator& operations,
                          const info_subject& subject) {
  const std::string text = info_text(d, operations, subject);
  if (w.main == nullptr || w.main->upper_text.empty() || !Tcltk::exists(w.main->upper_text)) return;
  Ihmcommon_ctk::text_clean(w.main->upper_text);
  Tcltk::call(w.main->upper_text, "insert", "end", text);
}

// The text handed out through a vertex's extra function. Unlike info_text it names the operation
// by its display name instead of its path, has no cycle line, and keeps its headings untranslated.
std::string operation_info(const Schedule::display& d, std::int64_t display_id) {
  const display_operation_ptr op = d.lookup(display_id);
  return "Operation " + Schedule::get_display_name(*op) + " : " + time_text(op->start_time) + " -> " +
         time_text(op->end_time) + "\n" + condition_text(*op) + "Predecessors :\n" +
         linked_names(d, display_id, d.predecessors) + "Successors :\n" + linked_names(d, display_id, d.successors);
}

// ---------------------------------------------------------------------------
// The open windows

namespace {

// What the callbacks of one window keep besides its record: the chart's
// widgets, the graph and the display given at opening, and the state of the
// deferred redraws. The callbacks hold it weakly: it goes with the window.
struct chart {
  // The address of this record is the key of the chart in charts(), and menu commands and the
  // destroy handler capture it, so the object must not be exchanged while the window is open.
  std::shared_ptr<schedule_window> w;
  std::shared_ptr<Graph_ctk::canvas_graph> g;
  chart_widgets widgets;
  Adequation_spec::adequation_graph graph;
  // The chart's own display, moved in at opening. Hovering, the information texts, the arrows and
  // the search all read it.
  Schedule::display d;
  std::string edit_menu;
  std::string window_menu;
  // Set while full_redraw runs. It turns away a nested redraw and makes the resize handler ignore
  // size events that arrive meanwhile.
  bool redrawing = false;
  bool redraw_pending = false;
  // Identifies the timer of a deferred redraw so that closing can cancel it; empty when none is
  // waiting.
  std::string pending_timer;
  // The canvas size measured after the last redraw, against which resize events are compared. The
  // initial pair matches no real size.
  std::pair<std::int64_t, std::int64_t> drawn_size{-1, -1};
  std::int64_t redraws = 0;
};

// Holds a strong reference to each open chart, keyed by the address of its window record. An entry
// here is what being open means to the rest of the code: removing it makes later lookups fail, and
// the weak references expire once the last temporary owner lets go.
std::unordered_map<const schedule_window*, std::shared_ptr<chart>>& charts() {
  static std::unordered_map<const schedule_window*, std::shared_ptr<chart>> open;
  return open;
}

// For callers that need an open window: a closed one ends in Not_found. Where a missing chart is
// an ordinary case, shared_chart_of gives null instead.
chart& chart_of(const schedule_window& w) {
  const auto it = charts().find(&w);
  if (it == charts().end()) throw Not_found();
  return *it->second;
}

// Returns an owning pointer, so a caller that removes the registry entry can still use the chart
// until it has finished.
std::shared_ptr<chart> shared_chart_of(const schedule_window& w) {
  const auto it = charts().find(&w);
  return it == charts().end() ? nullptr : it->second;
}

// The operations as drawn: without the zero-length ones while they are
// hidden.
Schedule::by_operator drawn_operations(const chart& c) {
  return c.w->show_null_operations ? c.d.operators : Schedule::get_not_null_displays_by_operator(c.d);
}

void full_redraw(chart& c);

// A redraw from the event loop, once, whatever asks for it meanwhile.
void defer_redraw(const std::shared_ptr<chart>& c) {
  // Requests made while a timer is waiting are absorbed by it. The timer is not restarted, so a
  // steady stream of requests still leads to redraws at intervals.
  if (c->redraw_pending) return;
  c->redraw_pending = true;
  std::weak_ptr<chart> weak = c;
  c->pending_timer = Tcltk::after(20, [weak] {
    const auto c = weak.lock();
    if (!c) return;
    // Both marks are cleared before drawing, so a request that comes up during the redraw can arm
    // a new timer instead of being taken for one already waiting.
    c->redraw_pending = false;
    c->pending_timer.clear();
    full_redraw(*c);
  });
}

// Shared by hovering and by the search. Frozen colours hold back the colouring alone; the
// information text still follows the operation.
void show_operation(chart& c, std::int64_t id, const Schedule::by_operator& operations) {
  schedule_info_change(*c.w, c.d, operations, info_operation{id});
  if (!c.w->colours_frozen) operation_color_update(*c.g, c.d.predecessors, c.d.successors, id);
}

void arrows(chart& c) {
  if (c.w->show_arrows)
    arrows_graph_draw(*c.g, c.d.successors);
  else
    arrows_graph_remove(*c.g);
}

// The callbacks of a vertex of the chart.
void vertex_callbacks(const std::weak_ptr<chart>& weak, const schedule_vertex& v, Graph_ctk::vertex_params& p) {
  // The callbacks capture ids and resources by value and reach the chart through the weak pointer,
  // so one that fires after the window has closed finds nothing and does nothing.
  if (const auto* o = std::get_if<operation_vertex>(&v)) {
    const std::int64_t id = o->display_id;
    std::shared_ptr<chart> c0 = weak.lock();
    if (!c0) return;
    // Decided once, when the vertex is drawn, and captured as a plain flag: the id must exist in
    // the display and be among the constants of some resource. It picks the set behind the cycle
    // line on hover and denies constants a move callback.
    const bool constant = Schedule::get_operation(c0->d, id) != nullptr && [&] {
      for (const auto& [r, shown] : c0->d.operators)
        for (const auto& k : shown.constants)
          if (k->display_id == id) return true;
      return false;
    }();
    p.on_enter = [weak, id, constant](const std::string&, const Graph_ctk::vtype&) {
      if (const auto c = weak.lock()) show_operation(*c, id, constant ? drawn_operations(*c) : c->d.operators);
    };
    p.on_leave = [weak](const std::string&, const Graph_ctk::vtype&) {
      // Has no test for frozen colours because operation_color_remove makes it itself and then
      // leaves the boxes as they are.
      if (const auto c = weak.lock()) operation_color_remove(*c->w, *c->g);
    };
    // Arrow ends are computed from the boxes at the time of drawing, so those touching this
    // operation are taken away once it is selected and may be dragged. The move callback below
    // draws arrows from the boxes' new places.
    p.on_select = [weak, id](const std::string&, const Graph_ctk::vtype&) {
      if (const auto c = weak.lock()) arrows_operation_remove(*c->g, id);
    };
    // Dragging an operation is a matter of the picture: the callback ignores the distance and
    // writes nothing to the display, so start and end times stay what they were.
    if (!constant)
      p.on_move = [weak](const std::string&, Graph_ctk::point) {
        if (const auto c = weak.lock()) {
          Graph_ctk::unselect_all_graph(*c->g);
          arrows(*c);
        }
      };
    // Wrapped explicitly so that the field receives a std::function and not the lambda's own type.
    // The text is composed when somebody asks for it, not when the vertex is drawn.
    p.extra = std::function<std::string()>([weak, id] {
      const auto c = weak.lock();
      return c ? operation_info(c->d, id) : std::string();
    });
    return;
  }
  const Types::operator_class r = std::get<operator_vertex>(v).resource;
  p.on_enter = [weak, r](const std::string&, const Graph_ctk::vtype&) {
    if (const auto c = weak.lock()) schedule_info_change(*c->w, c->d, drawn_operations(*c), info_operator{r});
  };
  // Selecting a resource extends the selection to the operations filed under it. The display may
  // list operations that have no vertex on the canvas, such as zero-length ones while they are
  // hidden, and those are skipped.
  p.on_select = [weak, r](const std::string&, const Graph_ctk::vtype&) {
    const auto c = weak.lock();
    if (!c) return;
    for (const auto& [resource, shown] : c->d.operators) {
      if (!Architecture::operator_equal(resource, r)) continue;
      for (const auto* list : {&shown.constants, &shown.others})
        for (const auto& op : *list) {
          auto& by_name = c->g->vertices_by_name;
          const auto it = by_name.find(vertex_name_of_operation(op->display_id));
          if (it == by_name.end() || it->second.empty()) continue;
          if (auto* vertex = c->g->vertices.find(*it->second.begin())) Graph_ctk::select(*c->g, vertex);
        }
    }
  };
  // Dragged across the bands: the band's position moves by the drag, and
  // the bands are laid out again (from the event loop: the drag that calls
  // this goes with the redraw).
  p.on_move = [weak, r](const std::string&, Graph_ctk::point delta) {
    const auto c = weak.lock();
    if (!c) return;
    schedule_window& w = *c->w;
    // Read before the old entry is erased below; a band that was never moved starts from 0.
    const std::int64_t old = stored_position(w, r, w.direction).value_or(0);
    auto& positions = w.operator_positions;
    // Positions are kept per resource and direction, so arranging the bands in one layout leaves
    // the other untouched. The old entry is removed before the new one is added, so that a lookup
    // cannot find the outdated value.
    const auto it = std::find_if(positions.begin(), positions.end(), [&](const operator_position& e) {
      return e.first.second == w.direction && Architecture::operator_equal(e.first.first, r);
    });
    if (it != positions.end()) positions.erase(it);
    // Both components of the drag are added up, whatever the direction: a band stored at 40 and
    // dragged by (0, 30) lands at 70, and by (5, 30) at 75.
    positions.push_back({{r, w.direction}, old + delta.x + delta.y});
    defer_redraw(c);
  };
}

void full_redraw(chart& c) {
  if (c.redrawing) return;
  c.redrawing = true;
  // The flag is reset by a destructor so that an exception out of the refresh cannot leave it set,
  // which would block later redraws and make the resize handler deaf.
  struct done {
    chart& c;
    ~done() { c.redrawing = false; }
  } on_exit{c};
  // Taken from the registry, so the chart must be entered in charts() before its first redraw.
  // Otherwise the pointer would be empty and the operation vertices would be drawn without
  // callbacks.
  std::weak_ptr<chart> weak = shared_chart_of(*c.w);
  chart_hooks hooks;
  const schedule_window* w = c.w.get();
  hooks.rebuild_menus = [w] { update_menus(*w); };
  hooks.vertex_callbacks = [weak](const schedule_vertex& v, Graph_ctk::vertex_params& p) {
    vertex_callbacks(weak, v, p);
  };
  refresh(*c.w, *c.g, c.widgets, c.d, hooks);
  // Measured after the refresh, so a later size event carrying these same numbers is recognised as
  // already drawn. Neither this nor the counter is updated when the refresh throws.
  c.drawn_size = {Tcltk::call_int("winfo", "width", c.g->canvas), Tcltk::call_int("winfo", "height", c.g->canvas)};
  ++c.redraws;
}

// The label of the Window menu's first entry and of the options box: fixed
// when the program starts, in its first language.
const std::string& options_label() {
  static const std::string label = "Schedule Display Options";
  return label;
}

// One check row of the options box over a field of the record; `changed`
// runs after the field was stored, when its value changed.
Ihmcommon_ctk::option check_row(const std::string& label, bool schedule_window::*field,
                                std::shared_ptr<chart> c, std::function<void(chart&)> changed) {
  // The row carries its state as the words true and false; an answer other than true counts as
  // off. The member pointer lets one function serve the different flags of the record.
  const bool current = (*c->w).*field;
  std::weak_ptr<chart> weak = c;
  return {Ihmcommon_ctk::Check{}, {I18n::transl(label)}, current ? "true" : "false",
          [weak, field, changed](const std::string& value) {
            const auto c = weak.lock();
            if (!c) return;
            const bool on = value == "true";
            // An answer that leaves the flag as it was ends here and spares the chart a redraw.
            if ((*c->w).*field == on) return;
            (*c->w).*field = on;
            changed(*c);
          }};
}

}  // namespace

// The display is handed out as a pointer into the chart, so it is valid only as long as the chart
// lives. A closed window gives Not_found.
window_state state_of(const schedule_window& w) {
  const chart& c = chart_of(w);
  return {c.widgets, &c.d, c.redraws};
}

void redraw(const schedule_window& w) { full_redraw(chart_of(w)); }

// ---------------------------------------------------------------------------
// Opening and closing

window_pair display_schedule(Ihm_ctk::main_window& main, const std::string& title,
                             Adequation_spec::adequation_graph graph, Schedule::display d,
                             const key_installer& install_keys) {
  auto c = std::make_shared<chart>();
  c->graph = std::move(graph);
  c->d = std::move(d);

  // 1-3. The toplevel, its menu bar, the chart frame with the header.
  const std::string top = Tcltk::new_child(main.frame, "schedule");
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top, title);
  const std::string bar = Ihmcommon_ctk::frame_create(top);
  Tcltk::call("pack", bar, "-fill", "x");
  const std::string window_button = Ihmcommon_ctk::menubutton_create(bar, I18n::transl("Window"));
  c->window_menu = Ihmcommon_ctk::menu_create(window_button, false);
  const std::string edit_button = Ihmcommon_ctk::menubutton_create(bar, I18n::transl("Edit"));
  c->edit_menu = Ihmcommon_ctk::menu_create(edit_button, false);
  c->widgets.chart_frame = Tcltk::child(top, "chart");
  Tcltk::call("frame", c->widgets.chart_frame);
  c->widgets.header_frame = Tcltk::child(c->widgets.chart_frame, "header");
  Tcltk::call("frame", c->widgets.header_frame);
  c->widgets.header_canvas = Tcltk::child(c->widgets.header_frame, "canvas");
  Tcltk::call("canvas", c->widgets.header_canvas, "-width", 600, "-height", 25, "-xscrollincrement", 10,
              "-yscrollincrement", 10, "-highlightthickness", 0);
  Tcltk::call("pack", c->widgets.header_canvas, "-fill", "both", "-expand", 1);
  Tcltk::call("pack", c->widgets.chart_frame, "-fill", "both", "-expand", 1);

  // 4. The record.
  c->w = std::make_shared<schedule_window>();
  schedule_window& w = *c->w;
  w.main = &main;
  w.toplevel = top;
  w.menus = {{I18n::transl("Edit"), c->edit_menu}, {I18n::transl("Window"), c->window_menu}};
  // Must come before the first redraw, whose hooks look the chart up by this address. From here on
  // the registry owns the chart, and the callbacks set up below get by with the weak pointer.
  charts()[c->w.get()] = c;
  std::weak_ptr<chart> weak = c;

  // 5. The canvas.
  Graph_ctk::canvas_params params;
  params.parent = c->widgets.chart_frame;
  params.key_window = top;
  params.on_canvas_enter = [weak] {
    if (const auto c = weak.lock()) schedule_info_change(*c->w, c->d, c->d.operators, info_canvas{});
  };
  params.clipboard = Graph_ctk::create_clipboard();
  params.vertex_kinds = {{I18n::transl("Operator"), vertex_kind::Operator},
                         {I18n::transl("Operation"), vertex_kind::Operation}};
  params.edge_types = {{I18n::transl("Dependence"), 0}};
  params.paste_name = [](Graph_ctk::canvas_graph&, const std::string& name, const Graph_ctk::vtype&) { return name; };
  params.on_zoom = [weak](const std::string&, double value, const std::string& axis) {
    if (const auto c = weak.lock()) scale_fct(*c->w, value, axis);
  };
  params.two_sliders = true;
  Ihm_ctk::main_window* m = &main;
  // Evaluated when asked for, so a main window saved under another name meanwhile offers the
  // directory of its current file. The main window is held by plain pointer here and has to
  // outlive the canvas.
  params.export_dir = [m] { return m->file_name ? Tcltk::call("file", "dirname", *m->file_name) : m->current_dir; };
  // A file the chart cannot be exported to is said in the main window's
  // Error box, as its own commands say a failed save.
  params.on_export_failure = [m](const std::string& message) { Ihmcommon_ctk::error_message(*m, message); };
  params.header = c->widgets.header_frame;
  c->g = Graph_ctk::create(params);
  // The header follows every change of the chart's view or scroll region
  // (scroll bars, zoom, a drag that scrolls, a resize): Tk reports each
  // through the canvas's scroll commands, which also move the scroll bars.
  for (const auto& [option, bar] : {std::pair{"-xscrollcommand", c->g->hscrollbar},
                                    std::pair{"-yscrollcommand", c->g->vscrollbar}})
    Tcltk::call(c->g->canvas, "configure", option,
                Tcltk::command(c->g->canvas, Tcltk::handler([weak, bar](const Tcltk::words& fractions) {
                  // A canvas has one command per scroll option, and this one takes its place, so
                  // it has to pass the two fractions on to the scroll bar itself; without that the
                  // bar would stand still. The header follows only while the chart exists.
                  std::vector<Tcltk::arg> set{Tcltk::arg(bar), Tcltk::arg("set")};
                  for (const auto& f : fractions) set.emplace_back(f);
                  Tcltk::callv(set);
                  if (const auto c = weak.lock()) header_follow(*c->w, c->g->canvas, c->widgets.header_canvas);
                })));
  Graph_ctk::canvas_size(*c->g, 600, 300);
  // The chart's items are the schedule's own: the canvas's cut, delete and
  // paste do nothing here.
  Graph_ctk::option_set(*c->g, Graph_ctk::option_edit_lock, "");
  Graph_ctk::configure_resize(*c->g, [weak](std::int64_t width, std::int64_t height) {
    const auto c = weak.lock();
    // Size events raised by a running redraw are dropped here, since answering them could make
    // each redraw ask for the next.
    if (!c || c->redrawing) return;
    // A drag of the window's edge sends many: one redraw once they stop
    // coming, and none for an event that leaves the size as drawn.
    if (std::pair{width, height} == c->drawn_size) return;
    defer_redraw(c);
  });
  Graph_ctk::configure_scale(*c->g, 1.0, 100.0, 0.1);
  // The middle button and Control with the first button do the same thing: they freeze or release
  // the hover colours.
  for (const char* event : {"<ButtonPress-2>", "<Control-ButtonPress-1>"})
    Tcltk::call("bind", c->g->canvas, event, Tcltk::binding(c->g->canvas, [weak](const Tcltk::words&) {
                  if (const auto c = weak.lock()) fixed_colors(*c->w, *c->g);
                }) + "\n");

  // 6. Drawn, keys, closing by destruction, listed.
  full_redraw(*c);
  if (install_keys) install_keys(top);
  const schedule_window* key = c->w.get();
  // Covers a toplevel destroyed by other means than close_schedule, for instance by the window
  // manager. When close_schedule itself destroys it, the registry entry is already gone and the
  // test stops a second round. The key is tested as a mere address before it is dereferenced.
  Tcltk::on_destroy(top, [key] {
    if (charts().count(key) != 0) close_schedule(*key);
  });
  // Installed by the first schedule window and shared by later ones: it receives the window to
  // close as an argument and so is tied to none of them.
  if (!main.close_schedule_window)
    main.close_schedule_window = [](const Ihm_ctk::editor_window<schedule_window>& win) {
      if (win.first) close_schedule(*win.first);
    };
  // The newest window goes to the front. The list shares ownership of the record and the graph.
  main.schedule_windows.insert(main.schedule_windows.begin(), {c->w, c->g});
  return {c->w, c->g};
}

void close_schedule(const schedule_window& w) {
  // Taken before anything is removed: the list of the main window and the registry both own the
  // record that w refers to, and this pointer keeps it alive until the toplevel's name has been
  // read at the end.
  const std::shared_ptr<chart> c = shared_chart_of(w);
  if (w.main != nullptr)
    std::erase_if(w.main->schedule_windows, [&w](const auto& win) { return win.first.get() == &w; });
  if (!c) return;
  // Has to precede the destruction of the toplevel, whose destroy handler would otherwise find the
  // entry and call this function again.
  charts().erase(&w);
  if (!c->pending_timer.empty()) Tcltk::after_cancel(c->pending_timer);
  c->pending_timer.clear();
  Tcltk::destroy(w.toplevel);
}

// ---------------------------------------------------------------------------
// Menus and options

void update_menus(const schedule_window& w) {
  // Runs through the redraw hook, hence again and again for one window; both menus are emptied
  // first, or their entries would pile up with each redraw.
  chart& c = chart_of(w);
  const schedule_window* key = &w;
  Ihmcommon_ctk::clear_menu(c.window_menu);
  Ihmcommon_ctk::clear_menu(c.edit_menu);
  Tcltk::call(c.window_menu, "add", "command", "-label", options_label(), "-command",
              Tcltk::command(c.window_menu, [key] { display_options(*key); }));
  Tcltk::call(c.window_menu, "add", "separator");
  Tcltk::call(c.window_menu, "add", "command", "-label", I18n::transl("Close"), "-command",
              Tcltk::command(c.window_menu, [key] { close_schedule(*key); }));
  Graph_ctk::canvas_graph* g = c.g.get();
  Tcltk::call(c.edit_menu, "add", "command", "-label", I18n::transl("Postscript File"), "-command",
              Tcltk::command(c.edit_menu, [g] { Graph_ctk::export_showing_failure(*g, Graph_ctk::postscript); }));
  Tcltk::call(c.edit_menu, "add", "command", "-label", I18n::transl("Jpeg File"), "-command",
              Tcltk::command(c.edit_menu, [g] { Graph_ctk::export_showing_failure(*g, Graph_ctk::jpeg); }));
  Tcltk::call(c.edit_menu, "add", "separator");
  Tcltk::call(c.edit_menu, "add", "command", "-label", I18n::transl("Find Operation"), "-command",
              Tcltk::command(c.edit_menu, [key] { operation_find(*key); }));
}

void display_options(const schedule_window& w) {
  const std::shared_ptr<chart> c = shared_chart_of(w);
  if (!c) return;
  std::weak_ptr<chart> weak = c;
  const auto redraw_now = [](chart& c) { full_redraw(c); };
  // The translated labels are computed once and captured, so the answer is compared with the very
  // words the box displays.
  const std::string horizontal = I18n::transl(string_of_direction(display_direction::Horizontal));
  const std::string vertical = I18n::transl(string_of_direction(display_direction::Vertical));
  // Show Arrows adds or deletes just the arrow lines. The other rows influence what is drawn or
  // where, and go through a full redraw.
  std::vector<Ihmcommon_ctk::option> rows{
      {Ihmcommon_ctk::Radio{},
       {horizontal, vertical},
       w.direction == display_direction::Horizontal ? horizontal : vertical,
       [weak, horizontal](const std::string& value) {
         const auto c = weak.lock();
         if (!c) return;
         // The labels are translated; the direction is read from the
         // English text of the label chosen.
         const display_direction d = direction_of_string(string_of_direction(
             value == horizontal ? display_direction::Horizontal : display_direction::Vertical));
         if (d == c->w->direction) return;
         c->w->direction = d;
         full_redraw(*c);
       }},
      check_row("Show Arrows", &schedule_window::show_arrows, c, [](chart& c) { arrows(c); }),
      check_row("Labels", &schedule_window::labels, c, redraw_now),
      check_row("Scale", &schedule_window::scale, c, redraw_now),
      check_row("Show Constants", &schedule_window::show_constants, c, redraw_now),
      check_row("Wait for Period", &schedule_window::wait_for_period, c, redraw_now),
      check_row("Show null operations", &schedule_window::show_null_operations, c, redraw_now),
  };
  Ihmcommon_ctk::options_box(w.toplevel, I18n::transl("Display Options"), options_label(), rows, {}, {});
}

// ---------------------------------------------------------------------------
// Colours, zoom

void fixed_colors(schedule_window& w, Graph_ctk::canvas_graph& g) {
  // The flag is flipped before the call because operation_color_remove obeys it: on freezing, the
  // call does nothing and the present colours stay; on release, it puts the coloured boxes back to
  // their normal fill.
  w.colours_frozen = !w.colours_frozen;
  operation_color_remove(w, g);
}

void scale_fct(const schedule_window& w, double value, const std::string& axis) {
  chart& c = chart_of(w);
  // Tk scales the coordinates of a text item but not its font, so a zoom can make a name too large
  // for its box or give a hidden one room again. This is done for either axis, ahead of the return
  // below.
  all_labels_refresh(*c.g, c.widgets.header_canvas);
  const bool horizontal = w.direction == display_direction::Horizontal;
  // The header has no time axis: it holds the resource names, laid out across the bands. A zoom
  // along the time direction therefore leaves it alone.
  if ((axis == "Horizontal" && horizontal) || (axis == "Vertical" && !horizontal)) return;
  schedule_window& own = *c.w;
  // The value is the absolute zoom, while the canvas scale command multiplies the present
  // coordinates, so the step is the ratio to the zoom last applied: going from 2 to 3 scales by
  // 1.5.
  const double factor = value / own.header_zoom;
  own.header_zoom = value;
  const Graph_ctk::zoom_step s = Graph_ctk::conv_zoom(c.widgets.header_canvas, factor, axis);
  Tcltk::call(c.widgets.header_canvas, "scale", "all", s.x, s.y, s.factor_x, s.factor_y);
  header_follow(w, c.g->canvas, c.widgets.header_canvas);
}

// ---------------------------------------------------------------------------
// Find Operation

namespace {

// (resource name, entry) -> display id, for every operation, constants
// first. The entry is the operation's name; where two operations of one
// resource with different paths share a name (a definition used twice
// gives //app/u1/ff and //app/u2/ff), it is the path, which tells them
// apart. Copies of one operation share their path and so their entry: the
// last recorded answers for it.
std::vector<std::pair<std::pair<std::string, std::string>, std::int64_t>> find_table(const Schedule::display& d) {
  std::vector<std::pair<std::pair<std::string, std::string>, std::int64_t>> out;
  for (const auto& [r, shown] : d.operators) {
    const std::string resource = Architecture::operator_class_name(r);
    // The first path met for each name, and the names met with another.
    std::unordered_map<std::string, const std::string*> first_path;
    // Filled in a first pass over the whole resource, because an early operation can only be
    // labelled once the later ones are known. Names are compared within one resource: the same
    // name on another needs no path, as the resource is part of the key.
    std::unordered_set<std::string> shared;
    for (const auto* list : {&shown.constants, &shown.others})
      for (const auto& op : *list) {
        // The first operation called ff records its path. A second with the same path changes
        // nothing; one with a different path marks ff as shared, and then all entries of that
        // name, the first included, are listed by path.
        const auto [it, added] = first_path.emplace(op->name, &op->path);
        if (!added && *it->second != op->path) shared.insert(op->name);
      }
    for (const auto* list : {&shown.constants, &shown.others})
      for (const auto& op : *list)
        out.push_back({{resource, shared.count(op->name) != 0 ? op->path : op->name}, op->display_id});
  }
  return out;
}

}  // namespace

void operation_found(const schedule_window& w, const std::string& resource, const std::string& operation) {
  chart& c = chart_of(w);
  std::optional<std::int64_t> id;
  // Runs to the end without a break, so the last entry that matches supplies the id. The table is
  // built afresh by the same function that fed the chooser, which keeps the two spellings of an
  // entry alike.
  for (const auto& [pair, i] : find_table(c.d))
    if (pair.first == resource && pair.second == operation) id = i;
  if (!id) throw Not_found();
  Graph_ctk::select_vertex(*c.g, {vertex_name_of_operation(*id), vertex_kind::Operation});
  // Gives the same information and colours as hovering over the operation would.
  show_operation(c, *id, c.d.operators);
}

void operation_find(const schedule_window& w) {
  chart& c = chart_of(w);
  // Copies of an operation on one resource share its entry: listed once.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [pair, id] : find_table(c.d)) pairs.push_back(pair);
  // std::unique removes neighbouring duplicates only, so the sort must come first; it also puts
  // the entries in order by resource and then by name.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  // With no operation there is nothing to choose, and the chooser needs the main window, which is
  // dereferenced below.
  if (pairs.empty() || w.main == nullptr) return;
  const schedule_window* key = &w;
  Ihmcommon_ctk::ask_for_libsdef(
      I18n::transl("Select operation to find") + I18n::transl(":"),
      [key](const std::string& resource, const std::string& operation) {
        // The window may have gone while the chooser stayed open.
        if (charts().count(key) == 0) throw Not_found();
        operation_found(*key, resource, operation);
      },
      Ihmcommon_ctk::get_algos_by_lib(pairs), w.toplevel, *w.main,
      Ihmcommon_ctk::window_type(Ihmcommon_ctk::window_kind::WSelect_sched_opn));
}

}  // namespace Schedule_ctk
