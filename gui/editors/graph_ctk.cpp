// The graph canvas: its records, creation, options, tags, the vertices,
// ports and edges, their lookups, drawing and removal.
#include "gui/editors/graph_ctk.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "gui/common/cor_menu.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk_internal.hpp"

namespace Graph_ctk {

using detail::call_if;

namespace {

// One counter serves the whole process, so vertices, ports and edges of all graphs draw their
// numbers from a single sequence. A number therefore names at most one thing, which is what lets
// is_zoomable_owner and things_of_items try the vertices first and then the edges. It is not set
// back by reset.
std::int64_t& tag_counter() {
  static std::int64_t counter = 0;
  return counter;
}

// The key is built from names read through the ports, so both ports must still have their vertex,
// and it changes when a vertex is renamed.
std::tuple<std::string, std::string, std::string, std::string> ends_key(const canvas_edge& e) {
  return {e.source->vertex->name, e.source->name, e.destination->vertex->name, e.destination->name};
}

// An edge is recorded in three places: under its four end names and in the edge set of each of its
// two ports. unindex_edge undoes exactly these three.
void index_edge(canvas_graph& g, const canvas_edge& e) {
  g.edges_by_ends[ends_key(e)].insert(e.number);
  e.source->edges.insert(e.number);
  e.destination->edges.insert(e.number);
}

// Must run while the ports still have their vertices and the vertices still bear the names the
// edge was indexed under, or the key is not found.
void unindex_edge(canvas_graph& g, const canvas_edge& e) {
  auto it = g.edges_by_ends.find(ends_key(e));
  if (it != g.edges_by_ends.end()) {
    it->second.erase(e.number);
    // No empty set may stay behind: edge_create takes the presence of a key to mean that an edge
    // exists, and find_edge dereferences the first element of the set.
    if (it->second.empty()) g.edges_by_ends.erase(it);
  }
  e.source->edges.erase(e.number);
  e.destination->edges.erase(e.number);
}

// The edges at the vertex's ports, by number, newest first.
std::set<std::int64_t, std::greater<>> edges_at(const canvas_vertex& v) {
  // An edge from a vertex to itself sits in the sets of two of its ports; collecting into a set
  // yields it once. The result is a copy, so callers may remove edges while they walk it.
  std::set<std::int64_t, std::greater<>> out;
  for (const auto& p : v.ports) out.insert(p->edges.begin(), p->edges.end());
  return out;
}

bool contains(const std::vector<etype>& types, const etype& t) {
  return std::find(types.begin(), types.end(), t) != types.end();
}

item_ids all_items(const item_ids& items, const item_ids& handles) {
  item_ids out = items;
  out.insert(out.end(), handles.begin(), handles.end());
  return out;
}

// Deletes the items drawn for a vertex or an edge and its handles.
void delete_drawn(canvas_graph& g, const std::string& tag, item_ids& items, item_ids& handles) {
  // The owner records are dropped while the id lists are still filled, since the ids are the keys
  // to erase. Emptying both lists at the end lets vertex_draw and edge_draw append to them again.
  detail::forget_hover(g, tag);
  detail::disown_items(g, items);
  detail::disown_items(g, handles);
  detail::delete_items(g.canvas, all_items(items, handles));
  items.clear();
  handles.clear();
}

// Wipes the canvas and the per-item records, but not the item lists held by the vertices and
// edges. The caller must clear those, as refresh does, or drop the records altogether, as reset
// does.
void delete_all(canvas_graph& g) {
  detail::forget_hover(g, "");
  g.owner_of_item.clear();
  g.extra_zoomable.clear();
  Tcltk::call(g.canvas, "delete", "all");
}

std::vector<std::string> special_tag_names(const std::vector<int>& specials) {
  std::vector<std::string> out;
  for (int s : specials) out.push_back(tag_of_specialtags(s));
  return out;
}

// Forgets the port: its edges, its bindings and, with `detach`, its place
// in its vertex's list.
void port_forget(canvas_graph& g, canvas_port& p, bool detach) {
  // The vertex's list may hold the last reference to the port; without this one the erase below
  // would destroy p while it is still in use.
  auto keep = p.shared_from_this();
  // Walks a copy, because edge_remove ends in unindex_edge, which erases from p.edges itself.
  for (std::int64_t n : std::set<std::int64_t, std::greater<>>(p.edges))
    if (canvas_edge* e = g.edges.find(n)) edge_remove(g, *e);
  detail::release_bindings(g, p.bindings);
  g.ports_by_number.erase(p.number);
  // A caller that is looping over the vertex's ports passes false for detach, since erasing here
  // would invalidate its iterators; it then clears the list itself.
  if (canvas_vertex* v = p.vertex; v != nullptr && detach) {
    auto& ports = v->ports;
    ports.erase(std::remove_if(ports.begin(), ports.end(), [&](const auto& q) { return q.get() == &p; }), ports.end());
  }
  // Cleared last: removing the edges above reads the vertex's name through this pointer. From here
  // on portid_of_port throws for this port.
  p.vertex = nullptr;
}

// Looks the vertex up under its present name, so it has to run before the name changes. An emptied
// set is erased because find_vertex dereferences the first element of whatever set it finds.
void unindex_vertex_name(canvas_graph& g, const canvas_vertex& v) {
  auto it = g.vertices_by_name.find(v.name);
  if (it == g.vertices_by_name.end()) return;
  it->second.erase(v.number);
  if (it->second.empty()) g.vertices_by_name.erase(it);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

namespace detail {

// Inverse of tag_create: "TAG12" gives 12, while "TAG", "TAGx" and "TAG12b" give nothing.
std::optional<std::int64_t> tag_number(std::string_view tag) {
  constexpr std::string_view prefix = "TAG";
  if (tag.size() <= prefix.size() || tag.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view digits = tag.substr(prefix.size());
  // std::from_chars would accept a minus sign, so "TAG-5" has to be turned away here. Reading the
  // first character is valid because the size test above leaves at least one.
  if (digits[0] < '0' || digits[0] > '9') return std::nullopt;
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // An error code covers a number too large for 64 bits; an end short of the last character means
  // trailing text, as in "TAG12b".
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// Sends one delete command for the whole list: three ids make a command of five words, the canvas,
// "delete" and the ids.
void delete_items(const std::string& canvas, const item_ids& ids) {
  if (ids.empty()) return;
  std::vector<Tcltk::arg> command{canvas, "delete"};
  command.reserve(ids.size() + 2);
  for (std::int64_t id : ids) command.emplace_back(id);
  Tcltk::callv(command);
}

// Loops over many items run in Tcl: one call from here instead of one per
// item. The canvas and the items are passed as arguments, never placed in
// the text.
constexpr const char* item_procs = R"tcl(
namespace eval ::corvane_graph {
  proc addtags {c tags ids} {
    foreach id $ids { foreach t $tags { $c addtag $t withtag $id } }
  }
  proc raise_items {c ids} {
    foreach id $ids { $c raise $id }
  }
  proc move_items {c ids dx dy} {
    foreach id $ids { $c move $id $dx $dy }
  }
  proc scale_items {c ids x y fx fy} {
    foreach id $ids { $c scale $id $x $y $fx $fy }
  }
}
)tcl";

// Has to run before the first helper that calls a ::corvane_graph procedure. Each create runs it
// again, which merely redefines the same procedures.
void define_item_procs() { Tcltk::eval(item_procs); }

namespace {
Tcltk::obj id_list(const item_ids& ids) {
  std::vector<Tcltk::obj> v;
  v.reserve(ids.size());
  for (std::int64_t id : ids) v.push_back(Tcltk::obj::integer(id));
  return Tcltk::obj::list(v);
}
}  // namespace

// A single tag on a single item goes straight to the canvas command. Otherwise the nested Tcl loop
// applies every tag to every item, so two tags and three items cost one call from here and six
// addtag commands inside Tcl.
void addtag_items(const std::string& canvas, const std::vector<std::string>& tags, const item_ids& ids) {
  if (tags.empty() || ids.empty()) return;
  if (tags.size() == 1 && ids.size() == 1)
    Tcltk::call(canvas, "addtag", tags.front(), "withtag", ids.front());
  else
    Tcltk::call("::corvane_graph::addtags", canvas, tags, id_list(ids));
}

void addtag_items(const std::string& canvas, std::string_view tag, const item_ids& ids) {
  addtag_items(canvas, std::vector<std::string>{std::string(tag)}, ids);
}

// Each raise puts its item on top of all others, so the items end up stacked in the order of the
// list, the last one uppermost.
void raise_items(const std::string& canvas, const item_ids& ids) {
  if (ids.size() == 1)
    Tcltk::call(canvas, "raise", ids.front());
  else if (!ids.empty())
    Tcltk::call("::corvane_graph::raise_items", canvas, id_list(ids));
}

void move_items(const std::string& canvas, const item_ids& ids, point delta) {
  if (ids.empty() || (delta.x == 0 && delta.y == 0)) return;
  Tcltk::call("::corvane_graph::move_items", canvas, id_list(ids), delta.x, delta.y);
}

// Tk scales coordinates about the point (z.x, z.y): with an origin of 10 and a factor of 2, a
// coordinate of 30 becomes 10 + 2 * 20 = 50.
void scale_items(const std::string& canvas, const item_ids& ids, const zoom_step& z) {
  if (ids.empty()) return;
  Tcltk::call("::corvane_graph::scale_items", canvas, id_list(ids), z.x, z.y, z.factor_x, z.factor_y);
}

std::vector<std::string> item_tags(const std::string& canvas, std::int64_t id) {
  return Tcltk::call_list(canvas, "gettags", id);
}

bool item_has_tag(const std::string& canvas, std::int64_t id, std::string_view tag) {
  for (const auto& t : item_tags(canvas, id))
    if (t == tag) return true;
  return false;
}

// A number that is registered neither as a vertex nor as an edge gives false. That includes a
// port's number, and an edge that edge_create is still drawing.
bool is_zoomable_owner(const canvas_graph& g, std::int64_t number) {
  auto has = [](const std::vector<int>& specials) {
    return std::find(specials.begin(), specials.end(), zoomable) != specials.end();
  };
  if (const canvas_vertex* v = g.vertices.find(number)) return has(v->special_tags);
  if (const canvas_edge* e = g.edges.find(number)) return has(e->special_tags);
  return false;
}

// A later call for the same item replaces its owner, so an item has one owner at a time.
void own_items(canvas_graph& g, const item_ids& ids, std::int64_t number) {
  for (std::int64_t id : ids) g.owner_of_item[id] = number;
}

// Canvas items that are about to be deleted must leave both records, or later lookups by id would
// still report them.
void disown_items(canvas_graph& g, const item_ids& ids) {
  for (std::int64_t id : ids) g.owner_of_item.erase(id);
  if (!g.extra_zoomable.empty())
    for (std::int64_t id : ids) g.extra_zoomable.erase(id);
}

std::pair<std::vector<canvas_vertex*>, std::vector<canvas_edge*>> things_of_items(const canvas_graph& g,
                                                                                   const Tcltk::obj& ids) {
  // Many items may belong to one owner, and the set reduces them to one entry each, highest number
  // first. If items 4, 5 and 6 belong to 12, 9 and 12, the owners come out as 12 and 9. Items
  // without an owner are skipped.
  std::set<std::int64_t, std::greater<>> owners;
  for (const auto& id : ids.elements()) {
    auto it = g.owner_of_item.find(id.to_int());
    if (it != g.owner_of_item.end()) owners.insert(it->second);
  }
  std::pair<std::vector<canvas_vertex*>, std::vector<canvas_edge*>> out;
  for (std::int64_t n : owners) {
    // Numbers are unique across kinds, so a hit among the vertices settles it. An owner found in
    // neither table is left out.
    if (canvas_vertex* v = g.vertices.find(n))
      out.first.push_back(v);
    else if (canvas_edge* e = g.edges.find(n))
      out.second.push_back(e);
  }
  return out;
}

// With add, the leading "+" makes Tk append the script to what the tag already has for the event;
// without it the script replaces the old one. What is bound here is noted in the record so that
// release_bindings can undo it.
void bind_tag(canvas_graph& g, binding_record& r, const std::string& tag, std::string_view event,
              const std::string& script, bool add, bool owns_callback) {
  Tcltk::call(g.canvas, "bind", tag, event, add ? "+" + script : script);
  std::pair<std::string, std::string> key{tag, std::string(event)};
  // One entry per tag and event is enough, because unbinding with an empty script removes
  // everything bound to that pair, appended scripts included.
  if (std::find(r.tag_events.begin(), r.tag_events.end(), key) == r.tag_events.end()) r.tag_events.push_back(key);
  // Recorded only when the record is to release the callback itself; a script owned elsewhere must
  // not be released along with this record.
  if (owns_callback) r.callbacks.push_back(script);
}

// With a tag it clears a binding of canvas items, without one a binding of the canvas window. It
// may be called during shutdown, hence the test that Tcl is still open.
void unbind(const std::string& canvas, const std::optional<std::string>& tag, std::string_view event) {
  if (!Tcltk::is_open()) return;
  try {
    if (tag)
      Tcltk::call(canvas, "bind", *tag, event, "");
    else
      Tcltk::call("bind", canvas, event, "");
  } catch (const Tcltk::Tk_error&) {
    // The canvas was destroyed, and its bindings with it.
  }
}

// The events are unbound before the callbacks are released, so no binding is left that refers to a
// released callback. Resetting the record makes a second call find nothing to do.
void release_bindings(canvas_graph& g, binding_record& r) {
  for (const auto& d : r.drags) action_remove(d);
  for (const auto& [tag, event] : r.tag_events) unbind(g.canvas, tag, event);
  for (const auto& c : r.callbacks) Tcltk::release(c);
  r = binding_record{};
}

// The reference points into g.options, where option_store erases and reinserts entries, so it must
// not be kept across an option_set or option_create.
const std::string& option_value(const canvas_graph& g, int id) {
  for (const auto& o : g.options)
    if (o.id == id) return o.value;
  throw Not_found();
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Creation and state

std::shared_ptr<canvas_graph> create(const canvas_params& p) {
  // The text of the type of new edges, checked before anything is built.
  std::string new_edge_type;
  // A default type that is not among the edge types throws Not_found. Without a default the first
  // listed type is taken, and with no types at all the text stays empty.
  if (p.default_edge_type) {
    auto it = std::find_if(p.edge_types.begin(), p.edge_types.end(),
                           [&](const auto& t) { return t.second == *p.default_edge_type; });
    if (it == p.edge_types.end()) throw Not_found();
    new_edge_type = it->first;
  } else if (!p.edge_types.empty()) {
    new_edge_type = p.edge_types.front().first;
  }

  auto g = std::make_shared<canvas_graph>();
  const std::string& parent = p.parent;
  detail::define_item_procs();
  g->canvas = Tcltk::new_child(parent, "canvas");
  // No highlight ring (and no border, as by default): the window shows
  // the drawing from edge to edge, which the window-to-canvas conversion
  // and the scroll region take for granted.
  Tcltk::call("canvas", g->canvas, "-highlightthickness", 0);
  const std::string& c = g->canvas;
  g->hscrollbar = Tcltk::new_child(parent, "hscroll");
  Tcltk::call("scrollbar", g->hscrollbar, "-orient", "horizontal");
  g->vscrollbar = Tcltk::new_child(parent, "vscroll");
  Tcltk::call("scrollbar", g->vscrollbar, "-orient", "vertical");
  g->hscale = Tcltk::new_child(parent, "hscale");
  g->vscale = Tcltk::new_child(parent, "vscale");
  // Both scales are created whatever the mode, running from 1 to 100 in steps of 0.5, but the
  // horizontal one is packed and wired only with two_sliders.
  for (const auto& [scale, orient] : {std::pair{g->hscale, "horizontal"}, std::pair{g->vscale, "vertical"}})
    Tcltk::call("scale", scale, "-orient", orient, "-from", 1.0, "-to", 100.0, "-resolution", 0.5, "-showvalue", 0);

  // The packer hands each widget a strip of the space that is left, so this order fixes the
  // layout. The canvas comes last, with -expand, and takes the remainder; packed earlier, it would
  // leave the others little or no room.
  Tcltk::call("pack", g->hscrollbar, "-side", "bottom", "-fill", "x");
  Tcltk::call("pack", g->vscrollbar, "-side", "right", "-fill", "y");
  Tcltk::call("pack", g->vscale, "-side", "right", "-fill", "y");
  if (p.two_sliders) Tcltk::call("pack", g->hscale, "-side", "bottom", "-fill", "x");
  if (p.header) Tcltk::call("pack", *p.header, "-side", "top");
  Tcltk::call("pack", c, "-side", "right", "-expand", 1, "-fill", "both");

  g->new_edge_type_var = Tcltk::new_variable(c, "");
  g->hovered_edge_type_var = Tcltk::new_variable(c, "");
  // The popup menus, filled once the options exist.
  auto new_menu = [&c] { return Cor_menu::create(c, {}); };
  for (const auto& [text, kind] : p.vertex_kinds) g->vertex_kinds.push_back({text, kind, new_menu()});
  for (const auto& [text, type] : p.edge_types) g->edge_types.push_back({text, type, new_menu()});
  g->canvas_menu = new_menu();

  g->reset_hook = p.reset_hook;
  // A pointer that comes into the canvas straight onto a vertex or an edge
  // enters that item first (the canvas picks its current item before the
  // window's own <Enter> runs): the canvas's callback then would undo what
  // the item's did, so it runs only for a pointer on the bare canvas.
  if (p.on_canvas_enter)
    g->on_canvas_enter = [weak = std::weak_ptr<canvas_graph>(g), enter = p.on_canvas_enter] {
      // The graph itself stores this function, so holding the graph by shared pointer here would
      // form a cycle and keep it alive forever.
      if (const auto gg = weak.lock(); gg && gg->hovered.empty()) enter();
    };
  g->on_canvas_leave = p.on_canvas_leave;
  g->edge_descriptor_of = p.edge_descriptor_of;
  // Graphs created with the same clipboard share its content; a graph given none gets one of its
  // own.
  g->clipboard = p.clipboard ? p.clipboard : create_clipboard();
  g->on_copy = p.on_copy;
  g->on_vertex_paste = p.on_vertex_paste;
  g->on_edge_paste = p.on_edge_paste;
  g->paste_name = p.paste_name;
  g->key_window = p.key_window;
  g->on_zoom = p.on_zoom;
  g->export_dir = p.export_dir;
  g->on_export_failure = p.on_export_failure;
  g->two_sliders = p.two_sliders;

  // Scrolling: each scrollbar moves the view, then the region is fitted
  // again and the editor told.
  std::weak_ptr<canvas_graph> weak = g;
  // Joins the canvas and a scrollbar both ways: the canvas reports its view to the bar's "set",
  // and the bar's requests come back to the handler. The bar's path is quoted because the option
  // holds the start of a Tcl command, to which Tk appends two fractions.
  auto wire = [&](const std::string& bar, const char* view, const char* scroll_option, scroll_fn on_scroll) {
    Tcltk::call(c, "configure", scroll_option, Tcltk::quote(bar) + " set");
    Tcltk::call(bar, "configure", "-command",
                Tcltk::command(c, Tcltk::handler([c, view, on_scroll](const Tcltk::words& request) {
                  // Tk passes the request as separate words. For "moveto 0.25" on the horizontal
                  // bar, the command becomes the canvas path followed by xview moveto 0.25.
                  std::vector<Tcltk::arg> command{c, view};
                  for (const auto& w : request) command.emplace_back(w);
                  Tcltk::callv(command);
                  set_scrollregion(c);
                  call_if(on_scroll, request);
                })));
  };
  wire(g->hscrollbar, "xview", "-xscrollcommand", p.on_hscroll);
  wire(g->vscrollbar, "yview", "-yscrollcommand", p.on_vscroll);
  // Makes the view move in whole steps of ten pixels on both axes.
  if (p.two_sliders) Tcltk::call(c, "configure", "-xscrollincrement", 10, "-yscrollincrement", 10);

  // Zooming: a slider calls its handler with its new value.
  auto slider = [&](const std::string& scale, void (*handler)(canvas_graph&, double)) {
    auto moved = [weak, handler](const Tcltk::words& w) {
      // The Tcl command may outlive the graph, so the graph is looked up on each call and a call
      // for one that is gone does nothing.
      if (auto gg = weak.lock(); gg && !w.empty()) handler(*gg, Tcltk::to_double(w.front()));
    };
    Tcltk::call(scale, "configure", "-command", Tcltk::command(scale, Tcltk::handler(moved)));
  };
  slider(g->vscale, zoom_slider_y);
  Tcltk::call(g->vscale, "set", g->zoom_y);
  if (p.two_sliders) {
    slider(g->hscale, zoom_slider_x);
    Tcltk::call(g->hscale, "set", g->zoom_x);
  }

  // The options must exist before the menus are filled further down. Only the last has a Tcl
  // variable; for the other three option_gettv returns no name.
  option_create(*g, option_selection, "1", false);
  option_create(*g, option_move, "Both", false);
  option_create(*g, option_edit_lock, "0", false);
  option_create(*g, option_move_edges, "1", true);

  Tcltk::set_var(g->new_edge_type_var, new_edge_type);

  update_menu_canvas(*g, g->canvas_menu);
  update_menu_vertices(*g);
  update_menu_edges(*g);
  change_menu(c, g->canvas_menu);
  detail::rubber_band_create(*g);
  select_canvas_init(*g);

  // The "+" keeps the scripts that the steps above may have bound to the same event. The callback
  // is read from the graph when the event comes, so replacing g->on_canvas_enter later takes
  // effect.
  Tcltk::call("bind", c, "<Enter>", "+" + Tcltk::binding(c, [weak](const Tcltk::words&) {
    if (auto gg = weak.lock()) call_if(gg->on_canvas_enter);
  }));
  Tcltk::call("bind", c, "<Leave>", "+" + Tcltk::binding(c, [weak](const Tcltk::words&) {
    if (auto gg = weak.lock()) call_if(gg->on_canvas_leave);
  }));
  // Captures just the canvas path, as it needs nothing from the graph. The script is kept in the
  // graph, and it is bound without "+", so it replaces any earlier <Configure> script of this
  // window.
  g->configure_script = Tcltk::binding(c, [c](const Tcltk::words&) { set_scrollregion(c); });
  Tcltk::call("bind", c, "<Configure>", g->configure_script);

  // Runs the reset hook once on the new graph, before the caller has received it from create.
  reset(*g);
  return g;
}

canvas_clipboard create_clipboard() { return std::make_shared<clipboard_content>(); }

// Drops everything without running any on_delete callback. Bindings are released first, while the
// records that list them still exist.
void reset(canvas_graph& g) {
  for (const auto& e : g.edges) detail::release_bindings(g, e->bindings);
  for (const auto& v : g.vertices) {
    for (const auto& p : v->ports) {
      detail::release_bindings(g, p->bindings);
      // A port may outlive this call if someone else shares it, so it is cut off from its edges
      // and its vertex instead of being left with a pointer to a destroyed vertex.
      p->edges.clear();
      p->vertex = nullptr;
    }
    detail::release_bindings(g, v->bindings);
  }
  g.vertices.clear();
  g.edges.clear();
  g.vertices_by_name.clear();
  g.edges_by_ends.clear();
  g.ports_by_number.clear();
  delete_all(g);
  call_if(g.reset_hook);
}

std::string canvas(const canvas_graph& g) { return g.canvas; }
std::string scale_y_scrollbar(const canvas_graph& g) { return g.vscrollbar; }
std::string get_menu_canvas(const canvas_graph& g) { return g.canvas_menu; }
std::string get_menu_vertex(const canvas_graph& g, const vtype& kind) { return menu_of_vtype(g, kind); }

// ---------------------------------------------------------------------------
// Options

namespace {
// Gives the option its value and moves its entry to the front.
void option_store(canvas_graph& g, int id, std::string_view value) {
  auto it = std::find_if(g.options.begin(), g.options.end(), [id](const canvas_option& o) { return o.id == id; });
  if (it == g.options.end()) throw Not_found();
  // Moved out before the erase, which would destroy it. The entry then returns at the front, so
  // the list runs from the most recently set option to the oldest.
  canvas_option o = std::move(*it);
  g.options.erase(it);
  o.value = std::string(value);
  g.options.insert(g.options.begin(), std::move(o));
}
}  // namespace

// The new entry goes to the front and lookups stop at the first match, so creating an id a second
// time hides the earlier entry.
void option_create(canvas_graph& g, int id, std::string_view value, bool with_variable) {
  std::optional<std::string> variable;
  if (with_variable) {
    variable = Tcltk::new_variable(g.canvas, value);
    // A write of the variable (a check entry) sets the option; Tcl does not
    // trace the writes made while the trace runs.
    std::weak_ptr<canvas_graph> weak = g.weak_from_this();
    // The handler needs its own copy of the name, since variable is moved into the option's entry
    // below.
    std::string name = *variable;
    std::string trace = Tcltk::command(g.canvas, Tcltk::handler([weak, id, name](const Tcltk::words&) {
      if (auto gg = weak.lock()) option_store(*gg, id, Tcltk::get_var(name).value_or(""));
    }));
    // The trace is added after the variable has its initial value, so that first write does not
    // reach option_store before the entry exists.
    Tcltk::call("trace", "add", "variable", name, "write", trace);
  }
  g.options.insert(g.options.begin(), canvas_option{id, std::string(value), std::move(variable)});
}

void option_set(canvas_graph& g, int id, std::string_view value) {
  // Throws Not_found for an unknown option before anything is written.
  const std::optional<std::string> variable = option_gettv(g, id);
  if (variable) Tcltk::set_var(*variable, value);
  // For an option with a variable, the write above has already stored the value through its trace,
  // and this repeats it. For an option without one, this is the only store.
  option_store(g, id, value);
}

std::string option_get(const canvas_graph& g, int id) { return detail::option_value(g, id); }

std::optional<std::string> option_gettv(const canvas_graph& g, int id) {
  for (const auto& o : g.options)
    if (o.id == id) return o.variable;
  throw Not_found();
}

// ---------------------------------------------------------------------------
// Tags

std::string tag_create() { return "TAG" + std::to_string(++tag_counter()); }

// vertex_create looks for the literal "Movable" among an item's tags, so the two spellings must
// stay the same.
std::string tag_of_specialtags(int special) {
  switch (special) {
    case movable:
      return "Movable";
    case zoomable:
      return "Zoomable";
    default:
      throw Not_found();
  }
}

void add_specialtag(canvas_graph& g, const tag_or_item& target, int special) {
  const std::string tag = tag_of_specialtags(special);
  const Tcltk::arg what = std::holds_alternative<std::int64_t>(target) ? Tcltk::arg(std::get<std::int64_t>(target))
                                                                        : Tcltk::arg(std::get<std::string>(target));
  Tcltk::call(g.canvas, "addtag", tag, "withtag", what);
  if (special != zoomable) return;
  // A zoom scales items by id: the items that became zoomable are noted,
  // those of a vertex or an edge that is zoomable already apart.
  for (const auto& item : Tcltk::call_obj(g.canvas, "find", "withtag", what).elements()) {
    const std::int64_t id = item.to_int();
    auto owner = g.owner_of_item.find(id);
    if (owner != g.owner_of_item.end() && detail::is_zoomable_owner(g, owner->second)) continue;
    g.extra_zoomable.insert(id);
  }
}

std::string string_of_tag(const tag_or_item& t) {
  if (const auto* s = std::get_if<std::string>(&t)) return *s;
  return "";
}

void ps(std::string_view text) {
  // Written by length, as a string_view need not end in a null character. The flush makes the line
  // appear at once even when stdout is buffered.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Vertices and ports

void vertex_create(canvas_graph& g, const vertex_params& p) {
  // A vertex of the same name and kind makes this a silent no-op. The same name with another kind
  // is accepted, and both numbers then share one set in vertices_by_name.
  if (exists_vertex(g, {p.name, p.kind})) return;
  auto v = std::make_shared<canvas_vertex>(p.kind);
  v->name = p.name;
  v->draw = p.draw;
  v->on_enter = p.on_enter;
  v->on_leave = p.on_leave;
  v->on_select = p.on_select;
  v->on_move = p.on_move;
  v->on_delete = p.on_delete;
  v->extra = p.extra;
  v->on_refresh = p.on_refresh;
  v->tag = tag_create();
  v->number = *detail::tag_number(v->tag);
  v->special_tags = p.special_tags;
  v->position = p.position;
  // The ports are made and the vertex is registered before it is drawn, so a draw callback that
  // looks up the vertex or the tags of its ports finds them.
  for (const auto& spec : p.ports) port_create(g, *v, spec);
  g.vertices.add(v);
  g.vertices_by_name[v->name].insert(v->number);

  const std::string& c = g.canvas;
  vertex_draw(g, *v);
  select_init(g, v.get());
  if (p.select) select(g, v.get());
  // The first item stands for the whole vertex. The tag may come from the special tags, which
  // vertex_draw has just applied, or from the draw callback itself.
  if (!v->items.empty() && detail::item_has_tag(c, v->items.front(), "Movable")) move_init(g, *v);
  detail::control_click_init(g, *v);
  for (const auto& port : v->ports) drag_init(g, *port);
  // The items were just drawn from the given position, so they are brought to the current zoom
  // here. The handles are included because the selection above runs before this step.
  if (g.zoom_x != 1.0) detail::scale_items(c, all_items(v->items, v->handles), conv_zoom(c, g.zoom_x, "Both"));
  detail::hover_init(g, *v);
}

std::shared_ptr<canvas_port> port_create(canvas_graph& g, canvas_vertex& v, const port_spec& spec) {
  auto p = std::make_shared<canvas_port>();
  p->name = spec.name;
  p->direction = spec.direction;
  // A plain back pointer: the vertex owns its ports, not the other way round. ports_by_number
  // holds a plain pointer too, so its entry must be erased before the port goes.
  p->vertex = &v;
  p->check_connect = spec.check_connect;
  p->edge_types = spec.edge_types;
  p->tag = tag_create();
  p->number = *detail::tag_number(p->tag);
  v.ports.push_back(p);
  g.ports_by_number[p->number] = p.get();
  return p;
}

// Appends to v.items instead of replacing them, so a caller that redraws has to delete and clear
// the old ones first. A vertex without a draw function has no items.
void vertex_draw(canvas_graph& g, canvas_vertex& v) {
  if (!v.draw) return;
  const item_ids ids = v.draw(v.name, v.tag, v.position);
  v.items.insert(v.items.end(), ids.begin(), ids.end());
  detail::own_items(g, ids, v.number);
  detail::addtag_items(g.canvas, special_tag_names(v.special_tags), ids);
}

void vertex_refresh(canvas_graph& g, canvas_vertex& v) {
  // The refresh callback is outside code and might remove the vertex, so a reference is held until
  // the end.
  auto keep = v.shared_from_this();
  delete_drawn(g, v.tag, v.items, v.handles);
  // The port items went with the vertex's.
  for (const auto& port : v.ports) port_forget(g, *port, false);
  v.ports.clear();
  // The callback returns the new ports and the new edges. Without one the vertex ends up with no
  // ports, and its old edges are gone as well, since port_forget removed them.
  std::pair<std::vector<port_spec>, std::vector<edge_spec>> made;
  if (v.on_refresh) made = v.on_refresh(v.name, v.kind);
  for (const auto& spec : made.first) port_create(g, v, spec);
  vertex_draw(g, v);
  for (const auto& port : v.ports) drag_init(g, *port);
  // The edges come last because edge_create looks up both ports by name and throws Not_found if
  // one is absent.
  for (const auto& e : made.second) edge_create_from_etype(g, e);
}

void vertex_refresh_graph(canvas_graph& g, const vertex_id& id) { vertex_refresh(g, find_vertex(g, id.name)); }

void rename_vertex(canvas_graph& g, const std::string& name, const std::string& new_name) {
  canvas_vertex& v = find_vertex(g, name);
  // The edges' keys contain the vertex's name, so they leave the index under the old name and
  // return under the new one. Renaming A to C turns the key (A, out, B, in) into (C, out, B, in).
  // The pointers stay good because g.edges itself is not touched. Nothing is redrawn.
  std::vector<canvas_edge*> edges;
  for (std::int64_t n : edges_at(v))
    if (canvas_edge* e = g.edges.find(n)) edges.push_back(e);
  for (canvas_edge* e : edges) unindex_edge(g, *e);
  unindex_vertex_name(g, v);
  v.name = new_name;
  g.vertices_by_name[v.name].insert(v.number);
  for (canvas_edge* e : edges) index_edge(g, *e);
}

// ---------------------------------------------------------------------------
// Edges

void edge_create(canvas_graph& g, const edge_spec& spec, const edge_descriptor& d) {
  // The four names alone decide: a second edge between the same two ports is ignored even when its
  // type differs.
  if (g.edges_by_ends.contains({spec.source_vertex, spec.source_port, spec.destination_vertex, spec.destination_port}))
    return;
  canvas_port& source = find_pout(g, spec.source_vertex, spec.source_port);
  canvas_port& destination = find_pin(g, spec.destination_vertex, spec.destination_port);
  auto e = std::make_shared<canvas_edge>(spec.type);
  // The edge shares ownership of its ports, while a port keeps only edge numbers, so the two do
  // not keep each other alive in a cycle.
  e->source = source.shared_from_this();
  e->destination = destination.shared_from_this();
  e->tag = tag_create();
  e->number = *detail::tag_number(e->tag);
  e->special_tags = d.special_tags;
  e->draw = d.draw;
  e->on_enter = d.on_enter;
  e->on_leave = d.on_leave;
  e->on_select = d.on_select;
  e->on_delete = d.on_delete;
  e->on_change_type = d.on_change_type;
  e->extra = d.extra;
  // Registration follows the drawing. A draw callback that throws leaves no edge in the lookups,
  // and one that searches for this edge does not find it yet.
  edge_draw(g, *e);
  detail::hover_init(g, *e);
  select_init(g, e.get());
  g.edges.add(e);
  index_edge(g, *e);
}

// Creates nothing when the graph has no descriptor function or when that function returns none for
// the type.
void edge_create_from_etype(canvas_graph& g, const edge_spec& spec) {
  if (!g.edge_descriptor_of) return;
  if (auto d = g.edge_descriptor_of(g, spec.type)) edge_create(g, spec, *d);
}

void edge_draw(canvas_graph& g, canvas_edge& e) {
  if (!e.draw) return;
  // The callback receives the tags of the edge and of both ports, from which it can find the port
  // items on the canvas. Building the edge's id throws if either port has been detached from its
  // vertex.
  const item_ids ids = e.draw(g.canvas, {e.tag, e.source->tag, e.destination->tag}, edgeid_of_edge(e));
  e.items.insert(e.items.end(), ids.begin(), ids.end());
  detail::own_items(g, ids, e.number);
  detail::addtag_items(g.canvas, special_tag_names(e.special_tags), ids);
}

void edge_redraw(canvas_graph& g, canvas_edge& e) {
  const std::string& c = g.canvas;
  // Tags put on the items after drawing would be lost with them, so they are read from the first
  // item before the deletion and given to all the new ones.
  std::vector<std::string> tags;
  if (!e.items.empty()) tags = detail::item_tags(c, e.items.front());
  const bool was_selected = std::find(tags.begin(), tags.end(), detail::selected_tag) != tags.end();
  delete_drawn(g, e.tag, e.items, e.handles);
  edge_draw(g, e);
  // "current" is Tk's own; the selection comes back with its handles.
  std::erase_if(tags, [](const std::string& t) { return t == "current" || t == detail::selected_tag; });
  detail::addtag_items(c, tags, e.items);
  if (was_selected) detail::mark_selected(g, e);
}

void edge_changetype(canvas_graph& g, canvas_edge& e, const etype& type) {
  // Both ports must list the new type; otherwise nothing changes and no callback runs.
  if (!contains(e.source->edge_types, type) || !contains(e.destination->edge_types, type)) return;
  auto keep = e.shared_from_this();
  // Called before the change, so the id still carries the old type and the second argument is the
  // new one.
  call_if(e.on_change_type, edgeid_of_edge(e), type);
  e.edge_type = type;
  edge_redraw(g, e);
}

// Redraws all from the records. Both passes of clearing come first because the items are already
// gone, and vertices are drawn before edges so that the port items an edge may refer to are there.
// Bindings made by bind_tag hang on tags, not on items, so they are not made again.
void refresh(canvas_graph& g) {
  delete_all(g);
  for (const auto& v : g.vertices) {
    v->items.clear();
    v->handles.clear();
  }
  for (const auto& e : g.edges) {
    e->items.clear();
    e->handles.clear();
  }
  for (const auto& v : g.vertices) vertex_draw(g, *v);
  for (const auto& e : g.edges) edge_draw(g, *e);
}

// ---------------------------------------------------------------------------
// Lookups

bool exists_vertex(const canvas_graph& g, const vertex_id& id) {
  auto it = g.vertices_by_name.find(id.name);
  if (it == g.vertices_by_name.end()) return false;
  // The result of find is used unchecked: this relies on vertices_by_name and g.vertices always
  // being changed together.
  for (std::int64_t n : it->second)
    if (g.vertices.find(n)->kind == id.kind) return true;
  return false;
}

// Only the name counts. If vertices of different kinds share it, the first number in the set is
// taken, and the functions that receive a vertex_id but call this ignore its kind.
canvas_vertex& find_vertex(const canvas_graph& g, const std::string& name) {
  auto it = g.vertices_by_name.find(name);
  if (it == g.vertices_by_name.end()) throw Not_found();
  return *g.vertices.find(*it->second.begin());
}

namespace {
// Ports of one vertex may share a name when their directions differ, so the name and the direction
// test must both match. The first such port in creation order wins.
template <class Pred>
canvas_port& find_port_if(const canvas_graph& g, const std::string& vertex, const std::string& port, Pred ok) {
  for (const auto& p : find_vertex(g, vertex).ports)
    if (p->name == port && ok(p->direction)) return *p;
  throw Not_found();
}
}  // namespace

// Wants exactly the given direction, unlike find_pin and find_pout, which merely exclude the
// opposite one. A direction that is neither In nor Out would thus satisfy both of those, but not a
// request for In here.
canvas_port& find_port(const canvas_graph& g, const std::string& vertex, const std::string& port, port_direction d) {
  return find_port_if(g, vertex, port, [d](port_direction x) { return x == d; });
}

canvas_port& find_pin(const canvas_graph& g, const std::string& vertex, const std::string& port) {
  return find_port_if(g, vertex, port, [](port_direction x) { return x != port_direction::Out; });
}

canvas_port& find_pout(const canvas_graph& g, const std::string& vertex, const std::string& port) {
  return find_port_if(g, vertex, port, [](port_direction x) { return x != port_direction::In; });
}

canvas_edge& find_edge(const canvas_graph& g, const std::string& source_vertex, const std::string& source_port,
                       const std::string& destination_vertex, const std::string& destination_port) {
  auto it = g.edges_by_ends.find({source_vertex, source_port, destination_vertex, destination_port});
  if (it == g.edges_by_ends.end()) throw Not_found();
  return *g.edges.find(*it->second.begin());
}

std::string tag_of_vertex(const canvas_graph& g, const vertex_id& id) { return find_vertex(g, id.name).tag; }

std::string tag_of_port(const canvas_graph& g, const vertex_id& id, const std::string& port, port_direction d) {
  return find_port(g, id.name, port, d).tag;
}

vertex_id vertexid_of_vertex(const canvas_vertex& v) { return {v.name, v.kind}; }

port_id portid_of_port(const canvas_port& p) {
  // port_forget, vertex_remove and reset all clear this pointer, and a port can outlive them
  // through an edge or another holder.
  if (p.vertex == nullptr) throw Invalid_argument("Graph_ctk.portid_of_port: the port was removed");
  return {p.vertex->name, p.vertex->kind, p.name};
}

edge_id edgeid_of_edge(const canvas_edge& e) {
  return {portid_of_port(*e.source), portid_of_port(*e.destination), e.edge_type};
}

etype etype_of_texttype(const canvas_graph& g, std::string_view text) {
  for (const auto& e : g.edge_types)
    if (e.text == text) return e.value;
  throw Not_found();
}

std::string texttype_of_etype(const canvas_graph& g, const etype& type) {
  if (const auto* e = detail::entry_of_value(g.edge_types, type)) return e->text;
  throw Not_found();
}

std::string menu_of_etype(const canvas_graph& g, const etype& type) {
  if (const auto* e = detail::entry_of_value(g.edge_types, type)) return e->menu;
  throw Not_found();
}

std::string menu_of_vtype(const canvas_graph& g, const vtype& kind) {
  if (const auto* e = detail::entry_of_value(g.vertex_kinds, kind)) return e->menu;
  throw Not_found();
}

bool vertex_eq(const canvas_vertex& a, const canvas_vertex& b) { return a.kind == b.kind && a.name == b.name; }

// ---------------------------------------------------------------------------
// Removal

void edge_remove(canvas_graph& g, canvas_edge& e) {
  // The erase at the end may drop the last other reference, and the callers hold only a plain one.
  auto keep = e.shared_from_this();
  // An edge that is no longer registered is left alone, which makes a second removal harmless, for
  // instance after a callback has already removed it.
  if (g.edges.find(e.number) != &e) return;
  delete_drawn(g, e.tag, e.items, e.handles);
  detail::release_bindings(g, e.bindings);
  // Needs the ports to be still attached to their vertices, so edges always go before the ports
  // they join.
  unindex_edge(g, e);
  g.edges.erase(e.number);
}

void edge_remove_graph(canvas_graph& g, const std::string& source_vertex, const std::string& source_port,
                       const std::string& destination_vertex, const std::string& destination_port) {
  edge_remove(g, find_edge(g, source_vertex, source_port, destination_vertex, destination_port));
}

void edge_delete(canvas_graph& g, canvas_edge& e) {
  // Unlike edge_remove, this tells the editor. The callback runs first, while the edge's id can
  // still be built; if it removes the edge itself, edge_remove then does nothing.
  auto keep = e.shared_from_this();
  call_if(e.on_delete, edgeid_of_edge(e));
  edge_remove(g, e);
}

void port_remove(canvas_graph& g, canvas_port& p) {
  // Canvas items are found by the port's tag, so this covers whatever the vertex drew under it.
  // The vertex stays; port_forget then drops the port's edges and takes it out of the vertex's
  // list.
  Tcltk::call(g.canvas, "delete", p.tag);
  port_forget(g, p, true);
}

void vertex_remove(canvas_graph& g, canvas_vertex& v) {
  auto keep = v.shared_from_this();
  if (g.vertices.find(v.number) != &v) return;
  // The edges go first: unindex_edge reads the vertex's name through the ports, which lose their
  // vertex below. No on_delete callback runs on this path.
  for (std::int64_t n : edges_at(v))
    if (canvas_edge* e = g.edges.find(n)) edge_remove(g, *e);
  delete_drawn(g, v.tag, v.items, v.handles);
  for (const auto& p : v.ports) {
    detail::release_bindings(g, p->bindings);
    g.ports_by_number.erase(p->number);
    p->vertex = nullptr;
  }
  detail::release_bindings(g, v.bindings);
  // The name index is cleaned together with g.vertices, or exists_vertex and find_vertex would
  // meet a number that no longer leads to a vertex.
  unindex_vertex_name(g, v);
  g.vertices.erase(v.number);
}

void vertex_remove_graph(canvas_graph& g, const vertex_id& id) { vertex_remove(g, find_vertex(g, id.name)); }

void vertex_delete(canvas_graph& g, canvas_vertex& v) {
  auto keep = v.shared_from_this();
  // Deletes the edges newest first, each with its own callback, then calls the vertex's callback
  // and removes it. Each number is looked up afresh because a callback may already have removed
  // other edges of the list.
  for (std::int64_t n : edges_at(v))
    if (canvas_edge* e = g.edges.find(n)) edge_delete(g, *e);
  call_if(v.on_delete, v.name);
  vertex_remove(g, v);
}

}  // namespace Graph_ctk
