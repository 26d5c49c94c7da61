// The graph canvas on which the graphical editors draw: the architecture
// editor (operators and media joined by connections), the Gantt chart and
// the classic algorithm editor.
//
// The canvas draws nothing by itself. The editor that owns it gives, for
// every vertex and every type of edge, the function that draws it and the
// callbacks that react to the user; the canvas keeps the vertices, their
// ports and the edges between ports, gives each of them a canvas tag
// ("TAG" and a number from one counter of the process), and adds on top of
// a Tk canvas the generic behaviour: hover feedback, selection by click,
// shift-click and rubber band, dragging of the selected vertices, and
// edges drawn with the mouse from port to port.
//
// Drawing functions. A drawing function creates the canvas items of its
// vertex or edge, puts the given tag on every one of them, and returns
// their item ids (the results of `Tcltk::call_int(canvas, "create", ...)`).
// The canvas addresses those items by id: Tk finds items by tag only by
// scanning every item of the canvas, so moves and redraws by id stay
// linear in what they touch. A vertex's drawing function also draws its
// ports, tagging their items with the port tag and, for the point where
// edges start, with port tag + "Cnx" (see `find_port`). Items the editor
// wants highlighted on hover carry tag + "Highlight" (an outline for a
// vertex, a fill for an edge).
//
// Tags. Besides the tags of the things, items carry "Selected" while their
// thing is selected, "Handle" and tag + "Handle" for the red selection
// handles, "tomove" during a drag, "Movable" and "Zoomable" when the thing
// was given the special tag ids 0 and 1.
//
// Callbacks. Every callback may be left empty, which does nothing (an
// empty `edge_descriptor_of` allows no edge, an empty `on_refresh` gives
// no port and no edge). Failures raised by the editor's callbacks reach
// the caller; from a Tk event they are reported as uncaught. Callbacks get
// the graph as an argument where they need it: one that holds the graph's
// shared pointer keeps the records alive for ever. The bindings the canvas
// makes are owned by the canvas widget and are released when their vertex,
// port or edge is removed, and all with the widget.
//
// Records. The graph is shared (`create` returns it); its vertices and
// edges are kept newest first by tag number, with indexes by name and by
// the names of an edge's ends, so that lookups, creation and removal cost
// no pass over the graph.
//
// Vertex kinds and edge types are small values chosen by the editor (an
// enumeration, an integer or a truth value); the canvas only compares them.
//
// View, zoom and placement. The canvas keeps its scroll region around the
// drawing, zooms with one slider (both ways) or two, and moves vertices by
// program: one at a time, onto the 40-pixel grid, or in columns. A zoom
// scales, once per change and by id, the items of the vertices and edges
// whose special tags hold "Zoomable" and the items given it by
// `add_specialtag`; an item that carries the tag by other means is not
// zoomed. The exports write the canvas's PostScript, or a JPEG picture made
// from it by Ghostscript.
//
// Editing. Copy, cut, paste and delete work on identifiers through a
// clipboard shared by the canvases of one kind of editor; the editor's
// callbacks make and remove its objects. The popup menus carry the
// standard entries, and the shortcuts Control-c, Control-x, Control-v and
// Delete are bound on `key_window`, their callbacks belonging to the
// canvas.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/failure.hpp"

namespace Graph_ctk {

// ---------------------------------------------------------------------------
// Identifiers

// A value of an enumeration or integer type chosen by an editor: equal to
// another when both have the same type and the same value.
template <class Tag>
class small_value {
 public:
  template <class T>
    requires(std::is_enum_v<T> || std::is_integral_v<T>)
  small_value(T v) : type_(&typeid(T)), value_(static_cast<std::int64_t>(v)) {}

  // The value as the editor's type; Invalid_argument for another type.
  template <class T>
  T as() const {
    if (*type_ != typeid(T)) throw Invalid_argument("Graph_ctk: a kind or type read as another type");
    return static_cast<T>(value_);
  }

  friend bool operator==(const small_value& a, const small_value& b) {
    return a.value_ == b.value_ && *a.type_ == *b.type_;
  }

 private:
  const std::type_info* type_;
  std::int64_t value_;
};

struct vertex_kind_tag;
struct edge_type_tag;
// The kind of a vertex and the type of an edge.
using vtype = small_value<vertex_kind_tag>;
using etype = small_value<edge_type_tag>;

enum class port_direction { In, Out, InOut };

struct vertex_id {
  std::string name;
  vtype kind;
  bool operator==(const vertex_id&) const = default;
};

struct port_id {
  std::string vertex;
  vtype kind;
  std::string port;
  bool operator==(const port_id&) const = default;
};

struct edge_id {
  port_id source;
  port_id destination;
  etype type;
  bool operator==(const edge_id&) const = default;
};

// An edge to create: its two ends by vertex and port name, and its type.
struct edge_spec {
  std::string source_vertex;
  std::string source_port;
  std::string destination_vertex;
  std::string destination_port;
  etype type;
};

// A point in canvas coordinates, or a vector between two.
struct point {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const point&) const = default;
};

// The ids of the canvas items a drawing function created.
using item_ids = std::vector<std::int64_t>;

// The special tag ids of vertex and edge descriptions.
inline constexpr int movable = 0;   // "Movable": the vertex can be dragged
inline constexpr int zoomable = 1;  // "Zoomable": the items follow the zoom

// The option ids of the option table.
inline constexpr int option_selection = 0;   // "1": `select` selects
inline constexpr int option_move = 1;        // "Both", "Horizontal", "Vertical"
inline constexpr int option_edit_lock = 2;   // "0": cut, delete, paste allowed
inline constexpr int option_move_edges = 4;  // "1": edges follow a vertex drag

// ---------------------------------------------------------------------------
// Records

struct canvas_graph;
struct canvas_vertex;
struct canvas_port;
struct canvas_edge;

// Accepts an edge drawn with the mouse by returning, refuses it by raising
// `Failure`: (source port, destination port, type).
using check_connect_fn = std::function<void(const port_id&, const port_id&, const etype&)>;

struct port_spec {
  std::string name{};
  port_direction direction = port_direction::In;
  check_connect_fn check_connect{};
  // The edge types allowed at the port; the first is the fallback type of
  // edges drawn from it.
  std::vector<etype> edge_types{};
};

// (name, tag, position) -> the ids of the items drawn.
using vertex_drawer = std::function<item_ids(const std::string& name, const std::string& tag, point position)>;
using vertex_fn = std::function<void(const std::string& name, const vtype& kind)>;
using move_fn = std::function<void(const std::string& name, point delta)>;
using delete_fn = std::function<void(const std::string& name)>;
// (name, kind) -> the vertex's ports and edges, for `vertex_refresh`.
using refresh_fn =
    std::function<std::pair<std::vector<port_spec>, std::vector<edge_spec>>(const std::string& name, const vtype& kind)>;

// The tags an edge's drawing function receives: the edge's, and those of
// its source and destination ports.
struct edge_tags {
  std::string edge;
  std::string source;
  std::string destination;
};

// (canvas, tags, edge) -> the ids of the items drawn.
using edge_drawer = std::function<item_ids(const std::string& canvas, const edge_tags& tags, const edge_id& edge)>;
using edge_fn = std::function<void(const edge_id&)>;
using change_type_fn = std::function<void(const edge_id& old_edge, const etype& new_type)>;

// How the edges of a type are drawn and what their callbacks are.
struct edge_descriptor {
  std::vector<int> special_tags{};
  edge_drawer draw{};
  edge_fn on_enter{};
  edge_fn on_leave{};
  edge_fn on_select{};
  change_type_fn on_change_type{};
  edge_fn on_delete{};
  std::any extra{};
};

namespace detail {
// A drag in progress or ready to start (graph_ctk_select.cpp).
struct drag_engine;
// The bindings the canvas made for one vertex, port or edge: the Tk
// targets and events, and the callbacks to release with them.
struct binding_record {
  std::vector<std::pair<std::string, std::string>> tag_events;  // (tag, event)
  std::vector<std::string> callbacks;
  std::vector<std::shared_ptr<drag_engine>> drags;
};
}  // namespace detail

struct canvas_port : std::enable_shared_from_this<canvas_port> {
  std::string name;
  port_direction direction = port_direction::In;
  canvas_vertex* vertex = nullptr;  // the owner, while the port belongs to it
  check_connect_fn check_connect;
  std::vector<etype> edge_types;
  std::string tag;

  // Kept by the canvas: the tag's number, and the edges that end at the
  // port by number, newest first.
  std::int64_t number = 0;
  std::set<std::int64_t, std::greater<>> edges;
  detail::binding_record bindings;
};

struct canvas_vertex : std::enable_shared_from_this<canvas_vertex> {
  vtype kind;
  std::string name;
  std::vector<std::shared_ptr<canvas_port>> ports;
  vertex_drawer draw;
  vertex_fn on_enter;
  vertex_fn on_leave;
  vertex_fn on_select;
  move_fn on_move;
  delete_fn on_delete;
  std::any extra;
  refresh_fn on_refresh;
  std::string tag;
  std::vector<int> special_tags;
  point position;

  // Kept by the canvas: the tag's number (the order of creation), the items
  // drawn and the selection handles (ids of deleted items do no harm).
  std::int64_t number = 0;
  item_ids items;
  item_ids handles;
  detail::binding_record bindings;

  explicit canvas_vertex(vtype k) : kind(k) {}
};

struct canvas_edge : std::enable_shared_from_this<canvas_edge> {
  std::shared_ptr<canvas_port> source;       // direction Out or InOut
  std::shared_ptr<canvas_port> destination;  // direction In or InOut
  etype edge_type;
  std::string tag;
  std::vector<int> special_tags;
  edge_drawer draw;
  edge_fn on_enter;
  edge_fn on_leave;
  edge_fn on_select;
  edge_fn on_delete;
  change_type_fn on_change_type;
  std::any extra;

  std::int64_t number = 0;
  item_ids items;
  item_ids handles;
  detail::binding_record bindings;

  explicit canvas_edge(etype t) : edge_type(t) {}
};

// Records kept newest first, addressed by their tag number.
template <class T>
class newest_first {
  using map = std::map<std::int64_t, std::shared_ptr<T>, std::greater<>>;

 public:
  class const_iterator {
   public:
    using value_type = std::shared_ptr<T>;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    explicit const_iterator(typename map::const_iterator i) : i_(i) {}
    const std::shared_ptr<T>& operator*() const { return i_->second; }
    const std::shared_ptr<T>* operator->() const { return &i_->second; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++i_;
      return old;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    typename map::const_iterator i_;
  };

  const_iterator begin() const { return const_iterator(m_.begin()); }
  const_iterator end() const { return const_iterator(m_.end()); }
  std::size_t size() const { return m_.size(); }
  bool empty() const { return m_.empty(); }
  // The record of a tag number, or null.
  T* find(std::int64_t number) const {
    auto it = m_.find(number);
    return it == m_.end() ? nullptr : it->second.get();
  }

  void add(std::shared_ptr<T> r) { m_.emplace(r->number, std::move(r)); }
  void erase(std::int64_t number) { m_.erase(number); }
  void clear() { m_.clear(); }

 private:
  map m_;
};

// The clipboard shared by the canvases of one kind of editor: the copied
// vertices and edges.
struct clipboard_content {
  std::vector<vertex_id> vertices;
  std::vector<edge_id> edges;
};
using canvas_clipboard = std::shared_ptr<clipboard_content>;

// An entry of the option table; `variable` names the Tk variable that
// mirrors the value (shown as a check entry of the menus).
struct canvas_option {
  int id = 0;
  std::string value;
  std::optional<std::string> variable;
};

template <class T>
struct type_entry {
  std::string text;
  T value;
  std::string menu;  // its popup menu, a child of the canvas
};

using edge_descriptor_fn = std::function<std::optional<edge_descriptor>(canvas_graph&, const etype&)>;
using scroll_fn = std::function<void(const std::vector<std::string>& request)>;
using zoom_fn = std::function<void(const std::string& canvas, double zoom, const std::string& orientation)>;

struct canvas_graph : std::enable_shared_from_this<canvas_graph> {
  newest_first<canvas_vertex> vertices;
  newest_first<canvas_edge> edges;
  std::string canvas;
  std::string canvas_menu;
  std::function<void()> reset_hook;
  std::function<void()> on_canvas_enter;
  std::function<void()> on_canvas_leave;
  edge_descriptor_fn edge_descriptor_of;
  std::vector<type_entry<vtype>> vertex_kinds;
  std::vector<type_entry<etype>> edge_types;
  std::string new_edge_type_var;
  std::string hovered_edge_type_var;
  canvas_clipboard clipboard;
  std::function<void(const std::vector<vertex_id>&, const std::vector<edge_id>&)> on_copy;
  std::function<void(canvas_graph&, const vertex_id& copied, const std::string& new_name)> on_vertex_paste;
  std::function<void(canvas_graph&, const edge_id&)> on_edge_paste;
  std::function<std::string(canvas_graph&, const std::string& name, const vtype& kind)> paste_name;
  std::string key_window;
  std::string hscrollbar;
  std::string vscrollbar;
  std::string hscale;
  std::string vscale;
  double zoom_x = 1.0;
  double zoom_y = 1.0;
  zoom_fn on_zoom;
  std::vector<canvas_option> options;  // the newest entry first
  std::function<std::string()> export_dir;
  // Says why an export from the menus failed (`export_showing_failure`).
  std::function<void(const std::string& message)> on_export_failure;

  // Kept by the canvas.
  bool two_sliders = false;
  // Vertices by name, newest first; edges by the names of their ends.
  std::unordered_map<std::string, std::set<std::int64_t, std::greater<>>> vertices_by_name;
  std::map<std::tuple<std::string, std::string, std::string, std::string>, std::set<std::int64_t, std::greater<>>>
      edges_by_ends;
  std::unordered_map<std::int64_t, canvas_port*> ports_by_number;
  // The vertex or edge (its tag number) of every item drawn for one and of
  // every selection handle: the items Tk finds name their owners without a
  // question to Tk per item.
  std::unordered_map<std::int64_t, std::int64_t> owner_of_item;
  // The rubber band's two drags (plain and shifted), whose press bindings
  // exist while the pointer is over the background.
  std::vector<std::shared_ptr<detail::drag_engine>> canvas_drags;
  // The tag of the vertex or edge under the pointer, "" over the background.
  std::string hovered;
  // Items given "Zoomable" by `add_specialtag` that no zoomable vertex or
  // edge drew: with the items of the zoomable vertices and edges, what a
  // zoom scales.
  std::set<std::int64_t> extra_zoomable;
  // The canvas's resize binding and the keyboard shortcuts it bound on
  // `key_window` (event -> script): their callbacks are released when they
  // are replaced.
  std::string configure_script;
  std::map<std::string, std::string> key_scripts;
  // The values `canvas_scale` put on the sliders (as the sliders hold
  // them, rounded to their resolution), until the slider's command reports
  // one: Tk calls it for a value set by program too.
  std::optional<double> hscale_set;
  std::optional<double> vscale_set;
};

// ---------------------------------------------------------------------------
// Creation and state

struct canvas_params {
  std::string parent{};  // receives the scrollbars, the sliders, the header and the canvas
  std::string key_window{};
  std::function<void()> reset_hook{};
  std::function<void()> on_canvas_enter{};
  std::function<void()> on_canvas_leave{};
  edge_descriptor_fn edge_descriptor_of{};
  canvas_clipboard clipboard{};
  std::function<void(const std::vector<vertex_id>&, const std::vector<edge_id>&)> on_copy{};
  std::function<void(canvas_graph&, const vertex_id& copied, const std::string& new_name)> on_vertex_paste{};
  std::function<std::string(canvas_graph&, const std::string& name, const vtype& kind)> paste_name{};
  std::function<void(canvas_graph&, const edge_id&)> on_edge_paste{};
  std::vector<std::pair<std::string, vtype>> vertex_kinds{};
  std::vector<std::pair<std::string, etype>> edge_types{};
  // The type of edges drawn with the mouse at first; none: the first type.
  std::optional<etype> default_edge_type{};
  scroll_fn on_hscroll{};  // after the horizontal scrollbar moved the view
  scroll_fn on_vscroll{};
  zoom_fn on_zoom{};
  // Two zoom sliders, horizontal and vertical (and scroll increments of 10
  // pixels), instead of one zooming both ways.
  bool two_sliders = false;
  std::function<std::string()> export_dir{};
  std::function<void(const std::string& message)> on_export_failure{};
  std::optional<std::string> header{};  // a widget packed above the canvas
};

// Builds the canvas, its scrollbars, sliders and popup menus in the parent,
// with the options 0 "1", 1 "Both", 2 "0" and 4 "1" (the last mirrored by
// a Tk variable), and the rubber band installed. Not_found when the default
// edge type is not among the edge types.
std::shared_ptr<canvas_graph> create(const canvas_params& params);
// A new empty clipboard.
canvas_clipboard create_clipboard();

// Forgets every vertex and edge, deletes every item of the canvas, then
// runs `reset_hook`.
void reset(canvas_graph& g);

std::string canvas(const canvas_graph& g);
std::string scale_y_scrollbar(const canvas_graph& g);
std::string get_menu_canvas(const canvas_graph& g);
std::string get_menu_vertex(const canvas_graph& g, const vtype& kind);

// ---------------------------------------------------------------------------
// Options

// Prepends an entry; with `with_variable`, a new Tk variable holds the value
// and every change of the variable sets the option.
void option_create(canvas_graph& g, int id, std::string_view value, bool with_variable);
// Sets the option (and its variable); the entry moves to the front.
// Not_found for an unknown id.
void option_set(canvas_graph& g, int id, std::string_view value);
std::string option_get(const canvas_graph& g, int id);
std::optional<std::string> option_gettv(const canvas_graph& g, int id);

// ---------------------------------------------------------------------------
// Tags

// "TAG" followed by the next number of the process's counter (TAG1 first).
std::string tag_create();
// A tag or a canvas item id.
using tag_or_item = std::variant<std::string, std::int64_t>;
// Adds "Movable" (0) or "Zoomable" (1) to the items of the tag or to the
// item. Not_found for another id.
void add_specialtag(canvas_graph& g, const tag_or_item& target, int special);
std::string tag_of_specialtags(int special);
// The text of a tag, "" for an item id.
std::string string_of_tag(const tag_or_item& t);
// Writes the text and a line feed on standard output.
void ps(std::string_view text);

// ---------------------------------------------------------------------------
// Vertices and ports

struct vertex_params {
  std::string name{};
  vtype kind;
  point position{};
  bool select = false;  // select the vertex once drawn
  std::vector<int> special_tags{};
  std::vector<port_spec> ports{};
  vertex_drawer draw{};
  vertex_fn on_enter{};
  vertex_fn on_leave{};
  vertex_fn on_select{};
  move_fn on_move{};
  delete_fn on_delete{};
  std::any extra{};
  refresh_fn on_refresh{};
};

// Creates and draws a vertex with its ports, its selection, hover, drag and
// edge-drawing bindings, scaled to the current zoom. Nothing when a vertex
// of that name and kind exists.
void vertex_create(canvas_graph& g, const vertex_params& params);
// A new port of the vertex, with a fresh tag, appended to its ports.
std::shared_ptr<canvas_port> port_create(canvas_graph& g, canvas_vertex& v, const port_spec& spec);
// Draws the vertex again (its drawing function, then its special tags).
void vertex_draw(canvas_graph& g, canvas_vertex& v);
// Rebuilds the vertex: its items, ports and edges are replaced by those its
// `on_refresh` gives. The new ports draw edges with the mouse as the old
// ones did.
void vertex_refresh(canvas_graph& g, canvas_vertex& v);
void vertex_refresh_graph(canvas_graph& g, const vertex_id& id);
// Renames the vertex found by name, without drawing it again.
void rename_vertex(canvas_graph& g, const std::string& name, const std::string& new_name);

// ---------------------------------------------------------------------------
// Edges

// Creates and draws the edge; nothing when its two ports are already joined
// (whatever the type). Not_found, before any change, for a missing port.
void edge_create(canvas_graph& g, const edge_spec& spec, const edge_descriptor& descriptor);
// The same with the descriptor `edge_descriptor_of` gives for the type;
// nothing when it gives none.
void edge_create_from_etype(canvas_graph& g, const edge_spec& spec);
void edge_draw(canvas_graph& g, canvas_edge& e);
// Draws the edge again, keeping the tags of its items and its selection.
void edge_redraw(canvas_graph& g, canvas_edge& e);
// Changes the edge's type when both its ports allow the new type: calls
// `on_change_type`, stores the type and draws the edge again. Nothing
// otherwise.
void edge_changetype(canvas_graph& g, canvas_edge& e, const etype& type);
// Deletes every item and draws every vertex, then every edge, again; the
// selection is lost.
void refresh(canvas_graph& g);

// ---------------------------------------------------------------------------
// Lookups (Not_found when nothing matches)

bool exists_vertex(const canvas_graph& g, const vertex_id& id);
// The newest vertex of that name.
canvas_vertex& find_vertex(const canvas_graph& g, const std::string& name);
canvas_port& find_port(const canvas_graph& g, const std::string& vertex, const std::string& port, port_direction d);
// The first port of that name with direction In or InOut.
canvas_port& find_pin(const canvas_graph& g, const std::string& vertex, const std::string& port);
// The first port of that name with direction Out or InOut.
canvas_port& find_pout(const canvas_graph& g, const std::string& vertex, const std::string& port);
// The newest edge joining the two ports, whatever its type.
canvas_edge& find_edge(const canvas_graph& g, const std::string& source_vertex, const std::string& source_port,
                       const std::string& destination_vertex, const std::string& destination_port);
std::string tag_of_vertex(const canvas_graph& g, const vertex_id& id);
std::string tag_of_port(const canvas_graph& g, const vertex_id& id, const std::string& port, port_direction d);
vertex_id vertexid_of_vertex(const canvas_vertex& v);
port_id portid_of_port(const canvas_port& p);
edge_id edgeid_of_edge(const canvas_edge& e);
etype etype_of_texttype(const canvas_graph& g, std::string_view text);
std::string texttype_of_etype(const canvas_graph& g, const etype& type);
std::string menu_of_etype(const canvas_graph& g, const etype& type);
std::string menu_of_vtype(const canvas_graph& g, const vtype& kind);
bool vertex_eq(const canvas_vertex& a, const canvas_vertex& b);

// ---------------------------------------------------------------------------
// Removal. "Remove" is for the editor changing its own model; "delete" for
// the user deleting, calling the `on_delete` callbacks first.

void edge_remove(canvas_graph& g, canvas_edge& e);
void edge_remove_graph(canvas_graph& g, const std::string& source_vertex, const std::string& source_port,
                       const std::string& destination_vertex, const std::string& destination_port);
void edge_delete(canvas_graph& g, canvas_edge& e);
// Deletes the items of the port's tag and removes the port and its edges.
void port_remove(canvas_graph& g, canvas_port& p);
// Removes the vertex, its ports and the edges at them, without callbacks.
void vertex_remove(canvas_graph& g, canvas_vertex& v);
void vertex_remove_graph(canvas_graph& g, const vertex_id& id);
// Calls `on_delete` of every edge at the vertex (newest first) and removes
// it, then the vertex's `on_delete`, then removes the vertex.
void vertex_delete(canvas_graph& g, canvas_vertex& v);

// ---------------------------------------------------------------------------
// Selection

// What to select: a vertex or an edge.
using canvas_item_ref = std::variant<canvas_vertex*, canvas_edge*>;

// Selects the vertex or edge unless it is selected or option 0 is not "1":
// red handles around it, "Selected" on its items, its `on_select`. A vertex
// is raised above the other items.
void select(canvas_graph& g, canvas_item_ref item);
// Deletes the handles of the tag and removes "Selected" from its items.
void unselect(const std::string& canvas, const std::string& tag);
void unselect_all(const std::string& canvas);
void unselect_all_graph(canvas_graph& g);
// The selected vertices (newest first) and edges (newest first).
std::pair<std::vector<canvas_vertex*>, std::vector<canvas_edge*>> selection_get(const canvas_graph& g);
std::pair<std::vector<vertex_id>, std::vector<edge_id>> selected(const canvas_graph& g);
// Selects the vertex found by the name of the id; Not_found when none.
void select_vertex(canvas_graph& g, const vertex_id& id);
// Click selection on the vertex's or edge's tag.
void select_init(canvas_graph& g, canvas_item_ref item);
// Install and remove the rubber band on the canvas background.
void select_canvas_init(canvas_graph& g);
void select_canvas_remove(canvas_graph& g);

// ---------------------------------------------------------------------------
// Dragging

// The drag engine: on the press event over the items of the tag (or over
// the canvas when there is no tag), follows the motion and release events
// until the release. Points are window coordinates of the canvas. Motions
// closer than 4 pixels on both axes to the last point are ignored until one
// passes; with autoscroll, a pointer outside the window scrolls the view by
// 0.005 of the scroll region per pixel and the motion callback gets the
// point clamped to the window.
struct drag_callbacks {
  // (x, y) of the press -> the value the other two receive.
  std::function<std::any(std::int64_t x, std::int64_t y)> press{};
  // (value, dx, dy since the last point, x, y).
  std::function<void(std::any&, std::int64_t dx, std::int64_t dy, std::int64_t x, std::int64_t y)> motion{};
  // (value, start x, start y, last x, last y): the last point passed the
  // threshold, or the press point.
  std::function<void(std::any&, std::int64_t sx, std::int64_t sy, std::int64_t lx, std::int64_t ly)> release{};
};

// Binds the press event (added to the other bindings with `add`, replacing
// them otherwise). The result holds the drag's state: keep it with what
// owns the binding and give it to `action_remove` with it.
std::shared_ptr<detail::drag_engine> action_init(const std::string& canvas, const std::optional<std::string>& tag,
                                                 bool autoscroll, bool add, std::string_view press_event,
                                                 std::string_view motion_event, std::string_view release_event,
                                                 drag_callbacks callbacks);
// Unbinds the drag's events and releases its callbacks.
void action_remove(const std::shared_ptr<detail::drag_engine>& drag);
// Makes the vertex of the tag draggable: the selected movable vertices
// move with it.
void move_init(canvas_graph& g, canvas_vertex& v);
// Edges drawn with the mouse from the port (button 2, or Control-button 1).
void drag_init(canvas_graph& g, canvas_port& p);
// The first port, in vertex order then port order, whose tag is one of the
// tags; none when there is none.
canvas_port* conv_tags_port(const canvas_graph& g, const std::vector<std::string>& tags);

// ---------------------------------------------------------------------------
// Coordinates

// The top-left corner of the scroll region, (0, 0) when none is set.
point origin(const std::string& canvas);
// The canvas coordinates of a point of the window (the canvas has no
// border or highlight ring: window and view are one).
point conv_window_canvas(const std::string& canvas, std::int64_t x, std::int64_t y);
// Sets the scroll region around the items (the handles apart), 5 pixels
// around them, never smaller than the window less 2 pixels, always holding
// the view's top-left corner, and the whole view when it starts before it:
// fitting the region never moves the view.
void set_scrollregion(const std::string& canvas);

// The centre and the factors of a zoom step: "Both" scales about the
// window's centre, "Horizontal" and "Vertical" along one axis.
struct zoom_step {
  double x = 0;
  double y = 0;
  double factor_x = 1.0;
  double factor_y = 1.0;
};
zoom_step conv_zoom(const std::string& canvas, double factor, std::string_view orientation);

// The view moved to the other end: its left edge (top edge) goes to the
// fraction 1 - (its right (bottom) edge's fraction), the scroll region
// fitted before and after. `origin_pan` does both.
void origin_pan_x(const std::string& canvas);
void origin_pan_y(const std::string& canvas);
void origin_pan(const std::string& canvas);
// The point moved by (dx, dy).
point change_coords(point p, std::int64_t dx, std::int64_t dy);
// Sets the canvas's requested size in pixels and lets Tk handle the
// pending events.
void canvas_size(canvas_graph& g, std::int64_t width, std::int64_t height);
// Replaces the canvas's resize binding by one that fits the scroll region,
// then calls the callback with the canvas's width and height.
void configure_resize(canvas_graph& g, std::function<void(std::int64_t width, std::int64_t height)> callback);

// ---------------------------------------------------------------------------
// Zoom

// The vertices and edges to select again after a zoom.
using canvas_selection = std::pair<std::vector<canvas_vertex*>, std::vector<canvas_edge*>>;

// Zooms to the absolute value z in the orientation ("Both", "Horizontal",
// "Vertical"): the items of the zoomable vertices and edges, and the other
// items given "Zoomable", are scaled once each, by id, about the centre of
// the window by z over the current factor ("Both" and "Horizontal" store
// z in `zoom_x`, "Vertical" in `zoom_y`); then the selection is selected
// again (vertices, then edges) and `on_zoom` called. Invalid_argument for a
// value that is not a positive number.
void zoom(canvas_graph& g, double z, std::string_view orientation, const canvas_selection& selection);
// What moving the vertical slider (the only one of a one-slider canvas) to
// v does: texts tagged "string" hidden below 1 and shown from 1, the
// selection cleared, a "Vertical" zoom ("Both" with one slider) selecting
// it again, the scroll region fitted. Nothing when v is the current factor
// (`zoom_y` with two sliders, `zoom_x` with one) or the value
// `canvas_scale` put on the slider: setting the sliders zooms nothing.
void zoom_slider_y(canvas_graph& g, double v);
// The horizontal slider: the same with a "Horizontal" zoom, no text hidden.
void zoom_slider_x(canvas_graph& g, double v);
// Sets both factors and both sliders to the value, scaling nothing.
void canvas_scale(canvas_graph& g, double value);
// Sets the range and resolution of both sliders.
void configure_scale(canvas_graph& g, double from, double to, double resolution);

// ---------------------------------------------------------------------------
// Export

// "Postscript File": the canvas's PostScript, as Tk makes it by default,
// into a file chosen with the save dialog (".ps", opening in `export_dir`);
// nothing when the dialog is cancelled.
void postscript(canvas_graph& g);
// "Jpeg File": a file chosen with the save dialog (".jpg"); then
// `jpeg_to`. Nothing when the dialog is cancelled.
void jpeg(canvas_graph& g);
// The picture of the canvas in p + ".jpg", p being the chosen file without
// its extension: the canvas's PostScript is written to a file of our own
// created beside it (p + "tmp" + six characters + ".ps", never an existing
// file) and turned into JPEG by Ghostscript (`Dot_ctk::gs_command`, run
// with an argument vector); the temporary file is removed in every case.
// A failure of Ghostscript, and a run of it that ends well but leaves no
// picture (its output empty or gone), are shown in the box "Error: cannot
// output JPEG image", and then no file is saved at p + ".jpg"; a failure to
// write the temporary file or the picture reaches the caller.
void jpeg_to(canvas_graph& g, const std::string& chosen);
// An export (`postscript`, `jpeg`) as the menus run it: a file that cannot
// be written (a FIFO or a device at the chosen name, a directory that
// cannot be written) is said, its message followed by "!", by
// `on_export_failure`, or without one in a modal box titled "Error" over
// the canvas's window.
void export_showing_failure(canvas_graph& g, void (*action)(canvas_graph&));

// ---------------------------------------------------------------------------
// Geometry and placement

// Moves the vertex found by name by program: its `on_move`, its position,
// its items and its selection handles, then the edges at its ports drawn
// again. Not_found for an unknown name.
void vertex_move(canvas_graph& g, const std::string& name, point delta);
// floor(x + 0.5); Invalid_argument for a value out of the 63-bit range or
// not a number.
std::int64_t rint(double x);
// s * rint(v / s); Invalid_argument for s = 0.
std::int64_t quantize(std::int64_t v, std::int64_t s);
// The vector from the point to the nearest point of the 40-pixel grid, a
// coordinate halfway between two grid lines going to the larger.
point diff_fit_pos(point p);
// "Align": every vertex, in `vertices` order, moved onto the grid.
void graph_fit(canvas_graph& g);
// The k-th vertex (from 0) moved to (base.x + column_x, base.y + k * step_y).
void place_column(canvas_graph& g, const std::vector<canvas_vertex*>& vertices, std::int64_t column_x, point base,
                  std::int64_t step_y);
// One column per vertex kind, in the order in which the kinds first appear
// in `vertices`, `steps.x` apart; the vertices of a column in `vertices`
// order, `steps.y` apart.
void place_non_oriented(canvas_graph& g, point base, point steps);
// The vertices that precede a vertex.
using predecessors_fn = std::function<std::vector<canvas_vertex*>(const canvas_vertex&)>;
// Layers: the vertices without predecessors in the first column, then
// each column the vertices whose predecessors are all placed, in `vertices`
// order. Vertices on a cycle, or after one, are not moved.
void place_oriented(canvas_graph& g, const predecessors_fn& predecessors, point base, point steps);

// ---------------------------------------------------------------------------
// Clipboard and edit commands

// Copy: the selected vertices and the selected edges whose two ends are
// selected vertices, given to `on_copy` and then stored in the clipboard.
void selection_copy(canvas_graph& g);
// Cut, delete and paste do nothing while option 2 is not "0".
void selection_cut(canvas_graph& g);
// The selected edges deleted (their `on_delete`), then the selected
// vertices with the edges still at them.
void selection_delete(canvas_graph& g);
// The selection cleared; every copied vertex pasted (`vertex_paste`) and
// selected, then every copied edge between the new names (`edge_paste`).
void paste(canvas_graph& g);
// One vertex: its name, or `paste_name`'s when the graph has a vertex of
// that name and kind; `on_vertex_paste`, which must create it; the new
// vertex selected (Not_found when it was not created). (old, new) name.
std::pair<std::string, std::string> vertex_paste(canvas_graph& g, const vertex_id& id);
// One edge: its ends renamed by the first pair of the renaming list with
// their old name, then `on_edge_paste`, which must create it.
void edge_paste(canvas_graph& g, const std::vector<std::pair<std::string, std::string>>& renaming, const edge_id& e);
// A name not taken: the name itself when it is free; otherwise the number
// after its last "_" counted up ("a_b_9" gives "a_b_10"), or "_1" appended
// when it does not end with "_" and digits ("op" gives "op_1"), as long as
// the name is taken.
std::string find_name(const std::string& name, const std::function<bool(const std::string&)>& taken);
// The selected edges, in `edges` order, changed to the type when their
// ports allow it (`edge_changetype`).
void selection_changetype(canvas_graph& g, const etype& type);

// ---------------------------------------------------------------------------
// Popup menus and keyboard shortcuts

// Empties the menu (Ihmcommon_ctk::clear_menu, which releases the entries'
// commands) and destroys the submenus of its cascades that are its own
// children, as `update_menu_option` and `etype_menu_create` make them.
void clear_menu(const std::string& menu);
// Appends "Copy", "Cut", "Paste", "Delete", a separator, "Postscript
// File", "Jpeg File" (through Cor_menu, labels translated; the exports
// run by `export_showing_failure`) and
// `update_menu_option`'s entries; binds Control-c, Control-x, Control-v
// and Delete on `key_window` to copy, cut, paste and delete, replacing the
// canvas's previous shortcuts.
void update_menu_edit(canvas_graph& g, const std::string& menu);
// Appends a separator and the cascade "Options", whose submenu holds the
// check entry "Move Edges while Moving Vertices" on option 4's variable.
// Nothing when the menu has its "Options" cascade already.
void update_menu_option(canvas_graph& g, const std::string& menu);
// A submenu of the menu holding one radio entry per edge type (its text as
// label and value, the variable, the callback with (text, type) as
// command), appended to the menu as a cascade with the label. Returns the
// submenu.
std::string etype_menu_create(canvas_graph& g, const std::string& menu, const std::string& variable,
                              const std::string& label,
                              std::function<void(const std::string& text, const etype& type)> callback);
// Empties the menu; with two edge types or more, the cascade "Change Edge
// Type" on `hovered_edge_type_var` changing the selected edges, and a
// separator; then the standard entries. The type is not used.
void update_menu_edge(canvas_graph& g, const std::string& menu, const etype& type);
// Every vertex kind's menu emptied and given the standard entries.
void update_menu_vertices(canvas_graph& g);
// `update_menu_edge` on every edge type's menu.
void update_menu_edges(canvas_graph& g);
// The menu emptied and given the standard entries.
void update_menu_canvas(canvas_graph& g, const std::string& menu);
void update_menu_vertex(canvas_graph& g, const std::string& menu);

// Binds button 3 on the widget to pop the menu up.
void change_menu(const std::string& widget, const std::string& menu);

}  // namespace Graph_ctk
