// The state of one definition-editor window: its widgets and collaborators,
// the tags by which every drawn object is found again on the canvas, the
// selection, what follows a move, and the navigation history.
//
// Item keys. Every drawn object is named by one key, which is also a canvas
// tag on all its items:
//   "__ref_" + vertex id                        a reference of the body shown
//   "__prt_" + port id                          an own port of the definition
//   "__prt_" + vertex id + "@" + port id        a port of a reference
//   "__edg_" + source port key + ">" + destination port key   a dependence
// Further tags are a 6-character prefix followed by a key ("__vtx_",
// "__slt_", "__idg_", "__odg_", "__rct_", "__hdl_", "__mkr_"); the fixed
// tags are below. No tag is a number, so the tags are canvas tag designators
// as they are: the builders ending in `_tag` return the same text as those
// ending in `_str`.
//
// Item ids. Selecting reads the tags of every canvas item in one Tcl
// evaluation and then addresses the items of each key by their ids, and a
// move reaches the moved lines by the ids kept in `items_to_move`: a search
// by tag scans the whole canvas, so one per selected key would make
// selecting and moving many objects quadratic.
//
// Registries. The drawing registers every object it draws under its key;
// entries are replaced, never removed, so a key names the object last drawn
// under it.
//
// Positions. A reference or own port is placed by its entry in the
// coordinates manager of the program's graphic context, shared by all
// windows; a move writes them at every step.
//
// Hooks. The selection markers are drawn by the drawing of the window
// (`draw_marker_hook`) and the properties panel is refreshed through
// `refresh_properties`; both fail until installed.
//
//     auto info = Cvs_info::create(top, canvas, notebook, picker, errors, app, browser, ctx);
//     Cvs_info::register_ref(*info, r);   // while drawing
//     Cvs_info::select(*info, true, x, y, x, y);
//     Cvs_info::move_selection(*info, 10, -5);
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "files/error.hpp"
#include "gui/browser/browser.hpp"
#include "gui/browser/def_picker.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/notebook.hpp"

namespace Cvs_info {

using Basictypes::dependence;
using Basictypes::vertex;
using Definition::definition;
using Nport::nport;

// ---------------------------------------------------------------------------
// Fixed tags and prefixes

inline constexpr const char* ref_prefix = "__ref_";
inline constexpr const char* port_prefix = "__prt_";
inline constexpr const char* edge_prefix = "__edg_";
inline constexpr const char* vertex_prefix = "__vtx_";
inline constexpr const char* select_prefix = "__slt_";
inline constexpr const char* inedge_prefix = "__idg_";
inline constexpr const char* outedge_prefix = "__odg_";
inline constexpr const char* rect_prefix = "__rct_";
inline constexpr const char* handle_prefix = "__hdl_";
inline constexpr const char* marker_prefix = "__mkr_";
inline constexpr std::size_t prefix_length = 6;

inline constexpr const char* moveable_tag = "__moveable";
inline constexpr const char* ref_tag = "__ref";
inline constexpr const char* port_tag = "__port";
inline constexpr const char* edge_tag = "__edge";
inline constexpr const char* marker_tag = "__marker";
inline constexpr const char* selected_tag = "__selected";
inline constexpr const char* move_tag = "__move";
inline constexpr const char* selection_rect_tag = "__selection_rect";

// The number of history entries kept.
inline constexpr std::size_t history_length = 30;

// ---------------------------------------------------------------------------
// The window state

struct items_to_move_t {
  std::set<std::string> moved_keys;      // selected references and own ports
  std::set<std::string> outgoing_edges;  // edge keys of lines leaving them
  std::set<std::string> incoming_edges;  // edge keys of lines entering them
  // The canvas item id of the line of each of those edge keys (the lowest
  // in display order when several lines carry the key), so that a move
  // reaches every line directly instead of searching the canvas by tag.
  std::unordered_map<std::string, std::string> line_items;
};

struct cvs_info {
  std::string bind_tag;
  std::string toplevel;
  std::string canvas;
  Notebook::cond_notebook cond_notebook;
  std::shared_ptr<Def_picker::def_picker> def_picker;
  std::shared_ptr<Error::err_printer> err_printer;
  std::shared_ptr<Napp_v::t> application;
  std::shared_ptr<Browser::browser> browser;
  std::function<void(Browser::browse_kind)> refresh_properties;
  std::array<std::int64_t, 4> home_region{0, 0, 0, 0};
  items_to_move_t items_to_move;
  std::set<std::string> selection;
  // While the marker hook runs: the canvas item ids of the key being marked,
  // so that the marker can be placed without searching the canvas by tag.
  std::vector<std::string> marked_items;
  std::unordered_map<std::string, vertex> ref_registry;
  std::unordered_map<std::string, nport> port_registry;
  std::shared_ptr<Graphic_tools::graphic_context> graphic_context;
  std::int64_t press_x = 0;
  std::int64_t press_y = 0;
  std::optional<std::int64_t> drag_x;
  std::optional<std::int64_t> drag_y;
  bool moving = false;
  std::vector<Browser::browse_point> history;  // newest first
};

// A new state with the initial values; its bind tag is a new unique name,
// whose bindings are cleared when the toplevel is destroyed.
std::shared_ptr<cvs_info> create(std::string_view toplevel, std::string_view canvas,
                                 Notebook::cond_notebook cond_notebook,
                                 std::shared_ptr<Def_picker::def_picker> def_picker,
                                 std::shared_ptr<Error::err_printer> err_printer,
                                 std::shared_ptr<Napp_v::t> application, std::shared_ptr<Browser::browser> browser,
                                 std::shared_ptr<Graphic_tools::graphic_context> graphic_context);

// The definition, condition and body shown (Invalid_argument in `Scratch`).
definition& current_def(const cvs_info& info);
Definition::opt_cond get_condition(const cvs_info& info);
Definition::def_body& current_impl(const cvs_info& info);

// Draws the selection marker of the key (installed by the window's
// drawing), whose items are in `marked_items` meanwhile; the default fails.
std::function<void(cvs_info&, const std::string&)>& draw_marker_hook();

// ---------------------------------------------------------------------------
// Tags

std::string ref_id_str(const vertex& v);
std::string ref_id_tag(const vertex& v);
std::string port_id_str(const std::optional<vertex>& v, const nport& p);
std::string port_id_tag(const std::optional<vertex>& v, const nport& p);
std::string edge_id_str(std::string_view src_port_key, std::string_view dst_port_key);
std::string edge_id_tag(std::string_view src_port_key, std::string_view dst_port_key);
std::string vertex_id_str(std::string_view key);
std::string select_id_str(std::string_view key);
std::string rect_id_str(std::string_view port_key_rest);
std::string handle_id_str(std::string_view port_key_rest);
std::string handle_id_tag(std::string_view port_key_rest);
std::string marker_id_str(std::string_view key);
std::string marker_id_tag(std::string_view key);
std::string inedge_id_str(std::string_view key);
std::string inedge_id_tag(std::string_view key);
std::string outedge_id_str(std::string_view key);
std::string outedge_id_tag(std::string_view key);
// The first 6 characters of a tag, and the rest.
std::string get_prefix(std::string_view tag);
std::string strip_prefix(std::string_view tag);

// ---------------------------------------------------------------------------
// Registries and parsing

void register_ref(cvs_info& info, const vertex& v);
void register_port(cvs_info& info, const std::optional<vertex>& v, const nport& p);
// Not_found for a key never registered.
vertex find_ref(const cvs_info& info, const std::string& key);
nport find_port(const cvs_info& info, const std::string& key);
// The vertex and port of a port key: an own input port belongs to the
// body's data-provider vertex, an own output or InOut port to its
// data-consumer vertex.
std::pair<vertex, nport> parse_port_tag(const cvs_info& info, const std::string& key);
// The dependence of the body shown named by an edge key.
dependence parse_edge_tag(const cvs_info& info, const std::string& key);

// The first tag of the item ("current" by default) longer than 6 characters
// that starts with the prefix; Not_found when there is none.
std::string find_tag_by_prefix(std::string_view prefix, const std::optional<std::string>& item, const cvs_info& info);
std::string find_ref_tag(const cvs_info& info, const std::optional<std::string>& item = std::nullopt);
std::string find_port_tag(const cvs_info& info, const std::optional<std::string>& item = std::nullopt);
std::string find_vertex_tag(const cvs_info& info, const std::optional<std::string>& item = std::nullopt);
std::string find_edge_tag(const cvs_info& info, const std::optional<std::string>& item = std::nullopt);
std::string find_select_tag(const cvs_info& info, const std::optional<std::string>& item = std::nullopt);

// The fill colour of a port: black for a precedence port, "Khaki" for the
// conditioning port, "LightPink" for an InOut port, white otherwise.
std::string port_color_from_object(const nport& p, const definition& d);
std::string port_color_from_tag(const cvs_info& info, const std::string& key);

// ---------------------------------------------------------------------------
// Selection

// Point selection at (x1, y1) when the rectangle is less than 2 pixels wide
// and high (the topmost item toggles its object), area selection of the
// items enclosed otherwise; `replace` empties the selection first. Then
// updates what follows a move, raises the selected items and broadcasts
// the selection change.
void select(cvs_info& info, bool replace, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
bool is_selected(const cvs_info& info, const std::string& item);
void unselect_internal(cvs_info& info, const std::string& key);
void unselect_all_internal(cvs_info& info);
// Empties the selection, updates what follows a move and notifies.
void unselect_all(cvs_info& info);
void add_to_selection(cvs_info& info, const std::string& key);
bool is_selection_empty(const cvs_info& info);
const std::set<std::string>& find_selected_items(const cvs_info& info);
std::set<std::string> find_selected_vertices(const cvs_info& info);
bool selection_contains_vertices(const cvs_info& info);

struct partition {
  std::vector<nport> ports;
  std::vector<vertex> refs;
  std::vector<dependence> deps;
};
// The selected own ports, references and dependences, each in decreasing
// key order.
partition partition_selected_items(const cvs_info& info);
// The same, keeping the dependences whose two ends are selected.
partition partition_selected_items_and_filter_edges(const cvs_info& info);
// The canvas bounding box of the items of the selection (not empty).
std::array<std::int64_t, 4> get_selection_bounding_box(const cvs_info& info);

// ---------------------------------------------------------------------------
// Moves and geometry

using position = Coord_mgr::position;

position get_vertex_pos(const cvs_info& info, const std::string& key);
// Invalid_argument for a key that is neither a port nor a reference key.
void set_vertex_pos(cvs_info& info, const std::string& key, position xy);
void update_items_to_move(cvs_info& info);
void move_selection(cvs_info& info, std::int64_t dx, std::int64_t dy);

// The coordinates of the item, truncated toward zero.
std::vector<std::int64_t> canvas_coords_get(const cvs_info& info, const std::string& tag_or_item);
// The four coordinates of a line or rectangle; Invalid_argument otherwise.
std::array<std::int64_t, 4> get_line_or_rect_coords(const cvs_info& info, const std::string& tag);
using line = std::pair<position, position>;
line get_line_coords(const std::array<std::int64_t, 4>& c);
line move_start_of_line(std::int64_t dx, std::int64_t dy, const std::array<std::int64_t, 4>& c);
line move_end_of_line(std::int64_t dx, std::int64_t dy, const std::array<std::int64_t, 4>& c);

enum class side { Source, Destination };
// Where a line meets a port handle of those corners: (x2 + 1, middle) on the
// source side, (x1 - 1, middle) on the destination side; Invalid_argument
// unless there are four coordinates.
position edge_anchor_pos(const cvs_info& info, side s, const std::vector<std::int64_t>& corners);
// The pointer in canvas coordinates.
position get_canvas_pointer_pos(const cvs_info& info);

// ---------------------------------------------------------------------------
// Window-level operations

// Adds the bind tag at the end of the canvas's tags (once) / removes it.
void activate(cvs_info& info);
void deactivate(cvs_info& info);
// Records the browser's point at the front of the history, dropping older
// entries of the same text, keeping 30.
void view_changed(cvs_info& info);
// The program-wide info-bubbles flag (off at start).
bool are_bubbles_activated();
void toggle_bubbles_status();

}  // namespace Cvs_info
