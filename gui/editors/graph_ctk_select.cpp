// The mouse on the graph canvas: hover feedback, selection by click,
// shift-click and rubber band, the drag engine, dragging the selected
// vertices and drawing edges from port to port.
#include <algorithm>
#include <cmath>
#include <set>

#include "gui/common/bubble_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "gui/editors/graph_ctk_internal.hpp"

namespace Graph_ctk {

namespace detail {

// One drag binding: its events, its callbacks, the points of the drag in
// progress. The motion and release bindings exist only during a drag.
struct drag_engine {
  std::string canvas;
  // Without a tag the events are bound on the whole canvas widget, with one on the canvas items
  // that carry it.
  std::optional<std::string> tag;
  bool autoscroll = false;
  std::string press_event;
  std::string motion_event;
  std::string release_event;
  drag_callbacks callbacks;
  // Registered by action_init and kept until action_remove, so the press event can be unbound and
  // bound again with the same script.
  std::string press_script;
  // Empty while no drag is in progress; drag_stop relies on this to tell whether there is anything
  // to unbind.
  std::string motion_script;
  std::string release_script;
  // Window coordinates as Tk gives them, not clamped and not converted. Until the drag passes the
  // threshold, last equals start.
  std::int64_t last_x = 0, last_y = 0, start_x = 0, start_y = 0;
  bool moved = false;
  // Whatever the press callback returned. Motion and release get it by reference, so they can keep
  // the state of the drag in it.
  std::any value;
};

}  // namespace detail

using detail::call_if;

namespace {

// In pixels, per axis: a press that wanders by 3 pixels is still a click.
constexpr std::int64_t drag_threshold = 4;
// The fraction of the scroll region to scroll for each pixel the pointer is outside the window, at
// each motion event.
constexpr double autoscroll_step = 0.005;

// ---------------------------------------------------------------------------
// The drag engine

void bind_target(const detail::drag_engine& d, std::string_view event, const std::string& script) {
  // Item bindings go through the canvas's own bind command, widget bindings through Tk's global
  // one; the two are separate tables.
  if (d.tag)
    Tcltk::call(d.canvas, "bind", *d.tag, event, script);
  else
    Tcltk::call("bind", d.canvas, event, script);
}

// Unbinds the motion and release events of a drag and releases their
// callbacks.
void drag_stop(detail::drag_engine& d) {
  // Makes the call harmless when no drag runs, which is the usual case at a press.
  if (d.motion_script.empty()) return;
  detail::unbind(d.canvas, d.tag, d.motion_event);
  detail::unbind(d.canvas, d.tag, d.release_event);
  Tcltk::release(d.motion_script);
  Tcltk::release(d.release_script);
  d.motion_script.clear();
  d.release_script.clear();
}

// Scrolls the view by the pointer's distance outside the window along one
// axis; the coordinate clamped to the window.
std::int64_t autoscroll_axis(const std::string& canvas, const char* view, std::int64_t v, std::int64_t size) {
  // The right and lower edges count as inside, so v equal to size does not scroll.
  if (v >= 0 && v <= size) return v;
  const double first = Tcltk::call_obj(canvas, view).elements().at(0).to_double();
  // Signed, so that one formula serves both sides. In a window 400 wide, v = 420 gives 20 and
  // moves the view by +0.1; v = -20 moves it by -0.1.
  const std::int64_t outside = v < 0 ? v : v - size;
  Tcltk::call(canvas, view, "moveto", first + autoscroll_step * static_cast<double>(outside));
  return v < 0 ? 0 : size;
}

// Feeds the motion callback with the step since the last event and the pointer's place in the
// window.
void drag_motion(detail::drag_engine& d, std::int64_t x, std::int64_t y) {
  if (!d.moved) {
    // Both axes must stay below the threshold for the event to be dropped. As last_x and last_y
    // are not updated here, nothing is lost: from a press at 10, a motion to 12 is ignored and one
    // to 15 reports a step of 5.
    if (std::abs(x - d.last_x) < drag_threshold && std::abs(y - d.last_y) < drag_threshold) return;
    d.moved = true;
  }
  // Only the position is clamped by the scrolling. The steps dx and dy and the stored last point
  // keep the raw pointer, so that the steps add up to the whole way travelled.
  std::int64_t cx = x, cy = y;
  if (d.autoscroll) {
    cx = autoscroll_axis(d.canvas, "xview", x, Tcltk::call_int("winfo", "width", d.canvas));
    cy = autoscroll_axis(d.canvas, "yview", y, Tcltk::call_int("winfo", "height", d.canvas));
  }
  const std::int64_t dx = x - d.last_x, dy = y - d.last_y;
  d.last_x = x;
  d.last_y = y;
  call_if(d.callbacks.motion, d.value, dx, dy, cx, cy);
}

// The release event carries no coordinates: the end of the drag is the last motion that was
// accepted, or the press point when none was.
void drag_release(detail::drag_engine& d) {
  // The drag ends before its callback runs, so a callback that throws leaves no motion or release
  // binding behind.
  drag_stop(d);
  // Taken out of the engine first, so that the engine holds no state of this drag while the
  // callback runs.
  std::any value = std::move(d.value);
  d.value.reset();
  call_if(d.callbacks.release, value, d.start_x, d.start_y, d.last_x, d.last_y);
}

// Starts a drag: records the point, lets the press callback make the state, then binds motion and
// release for this drag.
void drag_press(const std::shared_ptr<detail::drag_engine>& d, std::int64_t x, std::int64_t y) {
  // A press may come while an earlier drag has not seen its release; its scripts must be released
  // before new ones take their place.
  drag_stop(*d);
  d->last_x = d->start_x = x;
  d->last_y = d->start_y = y;
  d->moved = false;
  // Called before anything is bound: if it throws, no drag has begun.
  d->value = d->callbacks.press ? d->callbacks.press(x, y) : std::any();
  // The scripts know the engine weakly, so they do not keep it alive; once its owner drops it they
  // do nothing. The lock inside each script holds the engine for the length of the call.
  std::weak_ptr<detail::drag_engine> weak = d;
  d->motion_script = Tcltk::binding(
      d->canvas,
      [weak](const Tcltk::words& w) {
        if (auto e = weak.lock()) drag_motion(*e, Tcltk::to_int(w.at(0)), Tcltk::to_int(w.at(1)));
      },
      {"%x", "%y"});
  d->release_script = Tcltk::binding(d->canvas, [weak](const Tcltk::words&) {
    if (auto e = weak.lock()) drag_release(*e);
  });
  bind_target(*d, d->motion_event, d->motion_script);
  bind_target(*d, d->release_event, d->release_script);
}

// ---------------------------------------------------------------------------
// Hover

// Binds enter and leave on the tag, after its other bindings.
template <class Thing>
void bind_hover(canvas_graph& g, Thing& t, void (*enter)(canvas_graph&, Thing&),
                void (*leave)(canvas_graph&, Thing&)) {
  // Both the graph and the thing are held weakly: a binding that fires after either is gone has no
  // effect.
  std::weak_ptr<canvas_graph> wg = g.weak_from_this();
  std::weak_ptr<Thing> wt = std::static_pointer_cast<Thing>(t.shared_from_this());
  for (auto [event, fn] : {std::pair{"<Enter>", enter}, std::pair{"<Leave>", leave}}) {
    std::string script = Tcltk::binding(g.canvas, [wg, wt, fn](const Tcltk::words&) {
      auto gg = wg.lock();
      auto tt = wt.lock();
      if (gg && tt) fn(*gg, *tt);
    });
    detail::bind_tag(g, t.bindings, t.tag, event, script, true, true);
  }
}

// The menu registered for the value's type, or the canvas's menu when the type has no entry.
template <class T>
std::string menu_or_canvas(const canvas_graph& g, const std::vector<type_entry<T>>& entries, const T& value) {
  const auto* e = detail::entry_of_value(entries, value);
  return e != nullptr ? e->menu : g.canvas_menu;
}

void vertex_enter(canvas_graph& g, canvas_vertex& v) {
  g.hovered = v.tag;
  // Tk runs the canvas's own bindings for a press on an item too. Without this, pressing on a
  // vertex would also start a rubber band and clear the selection. vertex_leave puts the bindings
  // back.
  select_canvas_remove(g);
  call_if(v.on_enter, v.name, v.kind);
  Tcltk::call(g.canvas, "itemconfigure", v.tag + "Highlight", "-outline", "red");
  change_menu(g.canvas, menu_or_canvas(g, g.vertex_kinds, v.kind));
}

// Undoes vertex_enter step by step: hovered tag, rubber band, colour and menu, and closes the
// bubble that a callback may have opened.
void vertex_leave(canvas_graph& g, canvas_vertex& v) {
  g.hovered.clear();
  select_canvas_init(g);
  call_if(v.on_leave, v.name, v.kind);
  Tcltk::call(g.canvas, "itemconfigure", v.tag + "Highlight", "-outline", "black");
  Bubble_ctk::reset();
  change_menu(g.canvas, g.canvas_menu);
}

// The same steps as vertex_enter, except that the highlight of an edge is coloured by -fill, and
// the text of its type is published in a Tcl variable.
void edge_enter(canvas_graph& g, canvas_edge& e) {
  g.hovered = e.tag;
  select_canvas_remove(g);
  call_if(e.on_enter, edgeid_of_edge(e));
  Tcltk::call(g.canvas, "itemconfigure", e.tag + "Highlight", "-fill", "red");
  if (const auto* t = detail::entry_of_value(g.edge_types, e.edge_type))
    Tcltk::set_var(g.hovered_edge_type_var, t->text);
  change_menu(g.canvas, menu_or_canvas(g, g.edge_types, e.edge_type));
}

void edge_leave(canvas_graph& g, canvas_edge& e) {
  g.hovered.clear();
  Tcltk::call(g.canvas, "itemconfigure", e.tag + "Highlight", "-fill", "black");
  select_canvas_init(g);
  call_if(e.on_leave, edgeid_of_edge(e));
  Bubble_ctk::reset();
  change_menu(g.canvas, g.canvas_menu);
}

// ---------------------------------------------------------------------------
// Selection

// A handle around the point: a red square tagged with its owner's tags.
std::int64_t handle_create(const std::string& canvas, const std::string& tag, std::int64_t x, std::int64_t y) {
  // A square of 6 pixels: around (10, 20) it runs from (7, 17) to (13, 23). The owner's tag makes
  // it answer to the owner's bindings, the tag ending in Handle lets unselect delete one thing's
  // handles, and handle_tag lets unselect_all delete them together.
  return Tcltk::call_int(canvas, "create", "rectangle", x - 3, y - 3, x + 3, y + 3, "-fill", "red", "-tags",
                         Tcltk::list(tag, tag + "Handle", detail::handle_tag, detail::selected_tag));
}

// The return type is spelled out so that a reference into the record comes back, not a copy. It is
// valid as long as the record is, whatever happens to the item passed in.
const std::string& tag_of(const canvas_item_ref& item) {
  return std::visit([](auto* t) -> const std::string& { return t->tag; }, item);
}

const item_ids& items_of(const canvas_item_ref& item) {
  return std::visit([](auto* t) -> const item_ids& { return t->items; }, item);
}

// The rubber band's drag: a rectangle from the press point, whose overlapping
// vertices and edges are selected at the release.
struct band {
  std::string tag;
  // Canvas coordinates stay fixed to the drawing while autoscroll moves the window over it.
  point start;  // in canvas coordinates
  std::int64_t rectangle = 0;
};

// With clear, the press empties the selection first; without it, the release adds to what is
// selected.
drag_callbacks rubber_band(std::weak_ptr<canvas_graph> weak, bool clear) {
  drag_callbacks d;
  d.press = [weak, clear](std::int64_t x, std::int64_t y) -> std::any {
    auto g = weak.lock();
    // An empty value makes the any_cast in motion and release return null, so the rest of the drag
    // does nothing.
    if (!g) return {};
    band b{tag_create(), conv_window_canvas(g->canvas, x, y)};
    if (clear) unselect_all(g->canvas);
    b.rectangle = Tcltk::call_int(g->canvas, "create", "rectangle", b.start.x, b.start.y, b.start.x, b.start.y,
                                  "-tags", b.tag);
    return b;
  };
  d.motion = [weak](std::any& r, std::int64_t, std::int64_t, std::int64_t x, std::int64_t y) {
    auto g = weak.lock();
    auto* b = std::any_cast<band>(&r);
    if (!g || b == nullptr) return;
    detail::delete_items(g->canvas, {b->rectangle});
    const point p = conv_window_canvas(g->canvas, x, y);
    b->rectangle =
        Tcltk::call_int(g->canvas, "create", "rectangle", b->start.x, b->start.y, p.x, p.y, "-tags", b->tag);
  };
  d.release = [weak](std::any& r, std::int64_t, std::int64_t, std::int64_t lx, std::int64_t ly) {
    auto g = weak.lock();
    auto* b = std::any_cast<band>(&r);
    if (!g || b == nullptr) return;
    const std::string& c = g->canvas;
    // The band is removed before the search, so that it is not among the overlapping items.
    detail::delete_items(c, {b->rectangle});
    const point p = conv_window_canvas(c, lx, ly);
    auto [vs, es] =
        detail::things_of_items(*g, Tcltk::call_obj(c, "find", "overlapping", b->start.x, b->start.y, p.x, p.y));
    // Things that are selected already are skipped by select, so their on_select does not run
    // again.
    for (canvas_vertex* v : vs) select(*g, v);
    for (canvas_edge* e : es) select(*g, e);
  };
  return d;
}

// ---------------------------------------------------------------------------
// Moving vertices

struct move_state {
  std::vector<std::weak_ptr<canvas_vertex>> moved;
  // The edges with exactly one end on a moved vertex, newest first.
  std::vector<std::weak_ptr<canvas_edge>> loose;
  // Factors 0 or 1 for each axis. With 1 and 0, a step of (7, 3) becomes (7, 0).
  std::int64_t mask_x = 0, mask_y = 0;
};

// The record, if the graph still holds it under its number. A live pointer alone is not enough, as
// something else may still own a record that has left the graph.
template <class T>
T* alive(const newest_first<T>& records, const std::weak_ptr<T>& w) {
  auto r = w.lock();
  return r && records.find(r->number) == r.get() ? r.get() : nullptr;
}

void redraw_loose(canvas_graph& g, const move_state& m) {
  if (detail::option_value(g, option_move_edges) != "1") return;
  for (const auto& w : m.loose)
    if (canvas_edge* e = alive(g.edges, w)) edge_redraw(g, *e);
}

// Moves the selected vertices as a group. The press tags the items to move and notes the records,
// each motion moves them by one Tk call, and the release reports the total.
drag_callbacks vertex_move(std::weak_ptr<canvas_graph> weak) {
  drag_callbacks d;
  d.press = [weak](std::int64_t, std::int64_t) -> std::any {
    auto g = weak.lock();
    if (!g) return {};
    const std::string& c = g->canvas;
    Tcltk::call(c, "raise", detail::selected_tag);
    move_state m;
    std::vector<canvas_vertex*> moved;
    // The selection is read at the press, so the click that selects a vertex must run before this
    // callback; move_init sees to that by appending its binding. A vertex counts as movable by the
    // tags of its first item.
    for (canvas_vertex* v : selection_get(*g).first)
      if (!v->items.empty() && detail::item_has_tag(c, v->items.front(), "Movable")) moved.push_back(v);
    std::set<std::int64_t> in_moved;
    // A set, because an edge between two moved vertices is met at both ends, and its items must be
    // collected once. The descending order of numbers gives the newest first.
    std::set<std::int64_t, std::greater<>> touched;
    item_ids tomove;
    auto add = [&tomove](const item_ids& ids) { tomove.insert(tomove.end(), ids.begin(), ids.end()); };
    for (canvas_vertex* v : moved) {
      in_moved.insert(v->number);
      m.moved.push_back(v->weak_from_this());
      add(v->items);
      add(v->handles);
      for (const auto& p : v->ports) touched.insert(p->edges.begin(), p->edges.end());
    }
    for (std::int64_t n : touched) {
      canvas_edge* e = g->edges.find(n);
      if (e == nullptr) continue;
      add(e->items);
      add(e->handles);
      // An edge with both ends moved, a loop included, keeps its shape and just moves along. With
      // one end moved it must also be redrawn, as its other end stays.
      const int ends =
          static_cast<int>(in_moved.contains(e->source->vertex->number)) + in_moved.contains(e->destination->vertex->number);
      if (ends == 1) m.loose.push_back(e->weak_from_this());
    }
    // One tag over vertices, edges and handles, so that each motion costs a single move command.
    // The release takes the tag off again; otherwise the next drag would move these items too.
    detail::addtag_items(c, detail::tomove_tag, tomove);
    // Any other value leaves both masks at 0, and nothing moves.
    const std::string& orientation = detail::option_value(*g, option_move);
    if (orientation == "Both")
      m.mask_x = m.mask_y = 1;
    else if (orientation == "Horizontal")
      m.mask_x = 1;
    else if (orientation == "Vertical")
      m.mask_y = 1;
    return m;
  };
  d.motion = [weak](std::any& r, std::int64_t dx, std::int64_t dy, std::int64_t, std::int64_t) {
    auto g = weak.lock();
    auto* m = std::any_cast<move_state>(&r);
    if (!g || m == nullptr) return;
    const point delta{dx * m->mask_x, dy * m->mask_y};
    if (delta.x != 0 || delta.y != 0) Tcltk::call(g->canvas, "move", detail::tomove_tag, delta.x, delta.y);
    // The records' positions must follow the canvas items, because later drawing starts from them.
    // A vertex deleted during the drag is passed over.
    for (const auto& w : m->moved)
      if (canvas_vertex* v = alive(g->vertices, w)) {
        v->position.x += delta.x;
        v->position.y += delta.y;
      }
    redraw_loose(*g, *m);
  };
  d.release = [weak](std::any& r, std::int64_t sx, std::int64_t sy, std::int64_t lx, std::int64_t ly) {
    auto g = weak.lock();
    auto* m = std::any_cast<move_state>(&r);
    if (!g || m == nullptr) return;
    // The sum of the steps already applied, not a further move: from 100, motions to 106 and 130
    // moved the items by 6 and 24, and on_move gets 30.
    const point delta{(lx - sx) * m->mask_x, (ly - sy) * m->mask_y};
    for (const auto& w : m->moved)
      if (canvas_vertex* v = alive(g->vertices, w)) call_if(v->on_move, v->name, delta);
    redraw_loose(*g, *m);
    // With a single argument, dtag removes that tag from the items that have it.
    Tcltk::call(g->canvas, "dtag", detail::tomove_tag);
    // Left until the end of the drag: the vertices may now lie outside the old scroll region.
    set_scrollregion(g->canvas);
  };
  return d;
}

// ---------------------------------------------------------------------------
// Drawing edges

// The source and destination of an edge drawn from port s to port t, or
// none when their directions cannot be joined.
std::optional<std::pair<canvas_port*, canvas_port*>> orient(canvas_port* s, canvas_port* t) {
  using enum port_direction;
  // Edges run from Out to In, and InOut can serve as either. Drawing from an In port to an Out
  // port gives the pair reversed, while Out to Out and In to In give none. When both are InOut,
  // the port where the drawing began is the source.
  const port_direction ds = s->direction, dt = t->direction;
  if (ds == Out) {
    if (dt == Out) return std::nullopt;
    return std::pair{s, t};
  }
  if (ds == InOut) {
    if (dt == Out) return std::pair{t, s};
    return std::pair{s, t};
  }
  if (dt == In) return std::nullopt;
  return std::pair{t, s};
}

struct line {
  std::string tag;
  point start;
  std::int64_t item = 0;
  // Held weakly, as the port may be deleted while its line is being drawn.
  std::weak_ptr<canvas_port> port;
};

std::int64_t line_create(const std::string& canvas, const line& l, point to) {
  return Tcltk::call_int(canvas, "create", "line", l.start.x, l.start.y, to.x, to.y, "-width", 2, "-tags", l.tag);
}

// The type of an edge drawn from the port: the type chosen for new edges
// when the port allows it, else the port's first type.
std::optional<etype> drawn_edge_type(const canvas_graph& g, const canvas_port& start) {
  // A port without edge types cannot start an edge.
  if (start.edge_types.empty()) return std::nullopt;
  const std::string chosen = Tcltk::get_var(g.new_edge_type_var).value_or("");
  // The variable holds the type's displayed text, which has to be mapped back to its value before
  // the port's list can be searched.
  for (const auto& t : g.edge_types)
    if (t.text == chosen) {
      if (std::find(start.edge_types.begin(), start.edge_types.end(), t.value) != start.edge_types.end())
        return t.value;
      break;
    }
  return start.edge_types.front();
}

// Creates the edge between two ports if directions, type and the source's check allow it;
// otherwise it returns without an error.
void connect(canvas_graph& g, canvas_port& start, canvas_port& target) {
  auto ends = orient(&start, &target);
  if (!ends) return;
  auto [source, destination] = *ends;
  // The type comes from the port where the drawing began, even when orient made that port the
  // destination.
  auto type = drawn_edge_type(g, start);
  if (!type || source->vertex == nullptr || destination->vertex == nullptr) return;
  if (source->check_connect) {
    // The check refuses by throwing Failure, which ends the attempt quietly. Other exceptions pass
    // through to the caller.
    try {
      source->check_connect(portid_of_port(*source), portid_of_port(*destination), *type);
    } catch (const Failure&) {
      return;  // refused
    }
  }
  edge_create_from_etype(
      g, {source->vertex->name, source->name, destination->vertex->name, destination->name, *type});
}

// Drags a line from the port to the pointer and, at the release, connects the port with the one
// found under the line's end.
drag_callbacks edge_drawing(std::weak_ptr<canvas_graph> weak, std::weak_ptr<canvas_port> port) {
  drag_callbacks d;
  d.press = [weak, port](std::int64_t x, std::int64_t y) -> std::any {
    auto g = weak.lock();
    auto p = port.lock();
    if (!g || !p) return {};
    const std::string& c = g->canvas;
    line l{tag_create(), {}, 0, port};
    // From the middle of the port's connection point; a port drawn without
    // one starts at the pointer.
    const auto box = Tcltk::call_obj(c, "bbox", p->tag + "Cnx").elements();
    // Tk gives an empty box when no item has the tag. Otherwise the start is the centre: sides at
    // 10 and 18 give 14.
    if (box.size() == 4)
      l.start = {(box[0].to_int() + box[2].to_int()) / 2, (box[1].to_int() + box[3].to_int()) / 2};
    else
      l.start = conv_window_canvas(c, x, y);
    l.item = line_create(c, l, l.start);
    return l;
  };
  d.motion = [weak](std::any& r, std::int64_t, std::int64_t, std::int64_t x, std::int64_t y) {
    auto g = weak.lock();
    auto* l = std::any_cast<line>(&r);
    if (!g || l == nullptr) return;
    detail::delete_items(g->canvas, {l->item});
    l->item = line_create(g->canvas, *l, conv_window_canvas(g->canvas, x, y));
  };
  d.release = [weak](std::any& r, std::int64_t, std::int64_t, std::int64_t lx, std::int64_t ly) {
    auto g = weak.lock();
    auto* l = std::any_cast<line>(&r);
    if (!g || l == nullptr) return;
    const std::string& c = g->canvas;
    // The line must go before the search: it ends at the pointer and would itself be the closest
    // item.
    detail::delete_items(c, {l->item});
    auto start = l->port.lock();
    if (!start || start->vertex == nullptr) return;
    const point p = conv_window_canvas(c, lx, ly);
    const auto closest = Tcltk::call_obj(c, "find", "closest", p.x, p.y).elements();
    if (closest.empty()) return;
    canvas_port* target = conv_tags_port(*g, Tcltk::call_list(c, "gettags", closest.front()));
    if (target != nullptr) connect(*g, *start, *target);
  };
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with graph_ctk.cpp

namespace detail {

// The first item stands for the whole thing, since mark_selected tags all its items together. A
// thing without items counts as not selected.
bool is_selected(const std::string& canvas, const item_ids& items) {
  return !items.empty() && item_has_tag(canvas, items.front(), selected_tag);
}

// Tags the vertex's items as selected and puts a handle on each corner of their bounding box.
// Throws Invalid_argument, before changing anything, when the box is empty.
void mark_selected(canvas_graph& g, canvas_vertex& v) {
  const std::string& c = g.canvas;
  std::vector<Tcltk::arg> command{c, "bbox"};
  for (std::int64_t id : v.items) command.emplace_back(id);
  const auto box = v.items.empty() ? std::vector<Tcltk::obj>{} : Tcltk::callv_obj(command).elements();
  if (box.size() != 4) throw Invalid_argument("Graph_ctk.select: the vertex " + v.tag + " has no item");
  const std::int64_t x1 = box[0].to_int(), y1 = box[1].to_int(), x2 = box[2].to_int(), y2 = box[3].to_int();
  addtag_items(c, selected_tag, v.items);
  // The ids of an earlier selection can still be here, because unselect and unselect_all delete
  // handles on the canvas without touching the records.
  disown_items(g, v.handles);
  v.handles = {handle_create(c, v.tag, x1, y1), handle_create(c, v.tag, x1, y2), handle_create(c, v.tag, x2, y1),
               handle_create(c, v.tag, x2, y2)};
  own_items(g, v.handles, v.number);
}

// Handles go to the first two points of the edge's first item and halfway between them: (10, 20)
// and (30, 40) put the third at (20, 30). As for a vertex, a failure leaves the edge unmarked.
void mark_selected(canvas_graph& g, canvas_edge& e) {
  const std::string& c = g.canvas;
  const auto coords = e.items.empty() ? std::vector<Tcltk::obj>{}
                                      : Tcltk::call_obj(c, "coords", e.items.front()).elements();
  if (coords.size() < 4) throw Invalid_argument("Graph_ctk.select: the edge " + e.tag + " has no line");
  auto at = [&](std::size_t k) { return static_cast<std::int64_t>(coords[k].to_double()); };
  const std::int64_t x1 = at(0), y1 = at(1), x2 = at(2), y2 = at(3);
  addtag_items(c, selected_tag, e.items);
  disown_items(g, e.handles);
  e.handles = {handle_create(c, e.tag, x1, y1), handle_create(c, e.tag, x2, y2),
               handle_create(c, e.tag, (x1 + x2) / 2, (y1 + y2) / 2)};
  own_items(g, e.handles, e.number);
}

// Ends the hover state without a leave event, for the thing with this tag or, when the tag is
// empty, for whichever is hovered. The rubber band's bindings, removed on enter, come back here.
// on_leave is not called.
void forget_hover(canvas_graph& g, std::string_view tag) {
  if (g.hovered.empty() || (!tag.empty() && g.hovered != tag)) return;
  g.hovered.clear();
  select_canvas_init(g);
  Bubble_ctk::reset();
  change_menu(g.canvas, g.canvas_menu);
}

void hover_init(canvas_graph& g, canvas_vertex& v) { bind_hover(g, v, vertex_enter, vertex_leave); }
void hover_init(canvas_graph& g, canvas_edge& e) { bind_hover(g, e, edge_enter, edge_leave); }

// Among the bindings of one tag Tk runs the most specific that matches. This one therefore keeps a
// Control press on a vertex from running its plain press binding, which selects and moves, and
// leaves that gesture to the ports' edge drawing.
void control_click_init(canvas_graph& g, canvas_vertex& v) {
  // Tcl text that does nothing (an empty script would delete the binding).
  bind_tag(g, v.bindings, v.tag, "<Control-ButtonPress-1>", "list", false, false);
}

// Both engines go into canvas_drags, which keeps them alive and lets select_canvas_init and
// select_canvas_remove switch their press events on and off.
void rubber_band_create(canvas_graph& g) {
  for (bool clear : {true, false})
    g.canvas_drags.push_back(action_init(g.canvas, std::nullopt, true, false,
                                         clear ? "<ButtonPress-1>" : "<Shift-ButtonPress-1>", "<B1-Motion>",
                                         "<ButtonRelease-1>", rubber_band(g.weak_from_this(), clear)));
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Selection

void select(canvas_graph& g, canvas_item_ref item) {
  // Selection can be turned off by an option; every way of selecting in this code passes through
  // here and so obeys it.
  if (detail::option_value(g, option_selection) != "1") return;
  if (detail::is_selected(g.canvas, items_of(item))) return;
  if (auto* pv = std::get_if<canvas_vertex*>(&item)) {
    canvas_vertex& v = **pv;
    detail::mark_selected(g, v);
    // Gathered after mark_selected, which has just replaced the handles. Vertex and handles are
    // raised together; an edge keeps its place in the stacking order.
    item_ids all = v.items;
    all.insert(all.end(), v.handles.begin(), v.handles.end());
    detail::raise_items(g.canvas, all);
    call_if(v.on_select, v.name, v.kind);
  } else {
    canvas_edge& e = *std::get<canvas_edge*>(item);
    detail::mark_selected(g, e);
    call_if(e.on_select, edgeid_of_edge(e));
  }
}

// The handles are deleted, as they exist for the selection alone, while the thing's own items just
// lose the tag.
void unselect(const std::string& canvas, const std::string& tag) {
  Tcltk::call(canvas, "delete", tag + "Handle");
  Tcltk::call(canvas, "dtag", tag, detail::selected_tag);
}

void unselect_all(const std::string& canvas) {
  // Handles exist only around selected things: two passes over the items
  // instead of one per selected thing.
  Tcltk::call(canvas, "delete", detail::handle_tag);
  Tcltk::call(canvas, "dtag", detail::selected_tag);
}

void unselect_all_graph(canvas_graph& g) { unselect_all(g.canvas); }

// The tags on the canvas are the record of what is selected. The pointers returned belong to the
// graph and must not be kept past a deletion.
std::pair<std::vector<canvas_vertex*>, std::vector<canvas_edge*>> selection_get(const canvas_graph& g) {
  return detail::things_of_items(g, Tcltk::call_obj(g.canvas, "find", "withtag", detail::selected_tag));
}

std::pair<std::vector<vertex_id>, std::vector<edge_id>> selected(const canvas_graph& g) {
  auto [vs, es] = selection_get(g);
  std::pair<std::vector<vertex_id>, std::vector<edge_id>> out;
  for (auto* v : vs) out.first.push_back(vertexid_of_vertex(*v));
  for (auto* e : es) out.second.push_back(edgeid_of_edge(*e));
  return out;
}

void select_vertex(canvas_graph& g, const vertex_id& id) { select(g, &find_vertex(g, id.name)); }

void select_init(canvas_graph& g, canvas_item_ref item) {
  std::weak_ptr<canvas_graph> wg = g.weak_from_this();
  // The record, kept weakly: a binding outliving its thing does nothing.
  auto resolve = std::visit(
      [](auto* t) -> std::function<std::optional<canvas_item_ref>()> {
        using T = std::remove_pointer_t<decltype(t)>;
        // Weak and typed by the variant's alternative, so that both scripts can turn it back into
        // an item at the time of the click.
        std::weak_ptr<T> w = std::static_pointer_cast<T>(t->shared_from_this());
        return [w]() -> std::optional<canvas_item_ref> {
          if (auto s = w.lock()) return canvas_item_ref(s.get());
          return std::nullopt;
        };
      },
      item);
  detail::binding_record& record =
      std::visit([](auto* t) -> detail::binding_record& { return t->bindings; }, item);
  const std::string& tag = tag_of(item);

  std::string click = Tcltk::binding(g.canvas, [wg, resolve](const Tcltk::words&) {
    auto gg = wg.lock();
    auto it = resolve();
    // A click on a selected thing leaves the selection as it is, so that pressing on one of
    // several selected vertices can drag them all.
    if (!gg || !it || detail::is_selected(gg->canvas, items_of(*it))) return;
    unselect_all(gg->canvas);
    select(*gg, *it);
  });
  detail::bind_tag(g, record, tag, "<ButtonPress-1>", click, true, true);
  detail::bind_tag(g, record, tag, "<ButtonPress-3>", click, true, false);
  std::string toggle = Tcltk::binding(g.canvas, [wg, resolve](const Tcltk::words&) {
    auto gg = wg.lock();
    auto it = resolve();
    if (!gg || !it) return;
    // Shift-click flips this one thing and leaves the rest of the selection alone.
    if (detail::is_selected(gg->canvas, items_of(*it)))
      unselect(gg->canvas, tag_of(*it));
    else
      select(*gg, *it);
  });
  detail::bind_tag(g, record, tag, "<Shift-ButtonPress-1>", toggle, false, true);
}

// Safe to call repeatedly: binding without a plus sign replaces the previous script instead of
// adding to it.
void select_canvas_init(canvas_graph& g) {
  for (const auto& d : g.canvas_drags) Tcltk::call("bind", g.canvas, d->press_event, d->press_script);
}

// An empty script deletes the binding. The press scripts stay registered for select_canvas_init,
// and a band already being drawn goes on, as its motion and release bindings are not touched.
void select_canvas_remove(canvas_graph& g) {
  for (const auto& d : g.canvas_drags) Tcltk::call("bind", g.canvas, d->press_event, "");
}

// ---------------------------------------------------------------------------
// Dragging

std::shared_ptr<detail::drag_engine> action_init(const std::string& canvas, const std::optional<std::string>& tag,
                                                 bool autoscroll, bool add, std::string_view press_event,
                                                 std::string_view motion_event, std::string_view release_event,
                                                 drag_callbacks callbacks) {
  // The caller must keep the returned pointer: the scripts hold the engine weakly, and without an
  // owner the press does nothing.
  auto d = std::make_shared<detail::drag_engine>();
  d->canvas = canvas;
  d->tag = tag;
  d->autoscroll = autoscroll;
  d->press_event = press_event;
  d->motion_event = motion_event;
  d->release_event = release_event;
  d->callbacks = std::move(callbacks);
  std::weak_ptr<detail::drag_engine> weak = d;
  d->press_script = Tcltk::binding(
      canvas,
      [weak](const Tcltk::words& w) {
        if (auto e = weak.lock()) drag_press(e, Tcltk::to_int(w.at(0)), Tcltk::to_int(w.at(1)));
      },
      {"%x", "%y"});
  // The plus sign appends to what is bound for this event, so earlier scripts run first; without
  // it they are replaced.
  bind_target(*d, d->press_event, add ? "+" + d->press_script : d->press_script);
  return d;
}

// Accepts null. A drag in progress is cut short, without a call to its release callback.
void action_remove(const std::shared_ptr<detail::drag_engine>& d) {
  if (!d) return;
  drag_stop(*d);
  detail::unbind(d->canvas, d->tag, d->press_event);
  Tcltk::release(d->press_script);
  d->press_script.clear();
}

// The press is appended to the tag's click binding, so select_init has to come first for a click
// to select the vertex before vertex_move reads the selection.
void move_init(canvas_graph& g, canvas_vertex& v) {
  v.bindings.drags.push_back(action_init(g.canvas, v.tag, false, true, "<ButtonPress-1>", "<B1-Motion>",
                                         "<ButtonRelease-1>", vertex_move(g.weak_from_this())));
}

// Two gestures draw edges: button 2, and Control with button 1. Control is needed for the press
// alone, as <B1-Motion> and <ButtonRelease-1> match with or without it.
void drag_init(canvas_graph& g, canvas_port& p) {
  for (auto [press, motion, release] : {std::tuple{"<ButtonPress-2>", "<B2-Motion>", "<ButtonRelease-2>"},
                                        std::tuple{"<Control-ButtonPress-1>", "<B1-Motion>", "<ButtonRelease-1>"}})
    p.bindings.drags.push_back(action_init(g.canvas, p.tag, true, false, press, motion, release,
                                           edge_drawing(g.weak_from_this(), p.weak_from_this())));
}

// The port meant by an item's tags, or null. When several match, the vertex with the highest
// number wins, then the port that comes first in that vertex's list.
canvas_port* conv_tags_port(const canvas_graph& g, const std::vector<std::string>& tags) {
  canvas_port* best = nullptr;
  std::size_t best_index = 0;
  for (const auto& t : tags) {
    auto n = detail::tag_number(t);
    if (!n) continue;
    auto it = g.ports_by_number.find(*n);
    // The number alone does not identify a port: the whole tag must be the port's own, and the
    // port must still belong to a vertex.
    if (it == g.ports_by_number.end() || it->second->tag != t || it->second->vertex == nullptr) continue;
    canvas_port* p = it->second;
    const auto& ports = p->vertex->ports;
    const std::size_t index = static_cast<std::size_t>(
        std::find_if(ports.begin(), ports.end(), [p](const auto& q) { return q.get() == p; }) - ports.begin());
    if (best == nullptr || p->vertex->number > best->vertex->number ||
        (p->vertex == best->vertex && index < best_index)) {
      best = p;
      best_index = index;
    }
  }
  return best;
}

}  // namespace Graph_ctk
