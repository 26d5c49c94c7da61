// The Gantt chart of a schedule: the record of a schedule window, the
// layout of the chart and the canvas items of its operations and resources.
//
// The chart draws a `Schedule::display`. Every resource (an operator or a
// medium, both drawn the same way) gets a band across the time axis: a
// column when the direction is `Vertical` (time grows downwards), a row
// when it is `Horizontal` (time grows to the right). Inside a band every
// operation is a box along the time axis; operations of one band that run
// at the same time (alternatives under exclusive conditions) stand side by
// side in lanes. Constants stand before time 0. Every box and every
// resource is a vertex of the window's graph canvas, so selection, zoom,
// dragging and export apply to them; the resources' names stand on a plain
// header canvas beside or above the chart.
//
// The chart keeps no state between redraws: `refresh` deletes everything
// and lays the chart out again from the display and the window's options.
// Only the resources' positions, stored in the window record, survive a
// redraw.
//
// Resources are named by their operator class, never by their name alone:
// an operator and a medium may share a name, and the display keeps them
// apart, so the chart's vertices and the stored positions do too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "application/types.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/schedule.hpp"
#include "gui/editors/graph_ctk.hpp"

namespace Ihm_ctk {
struct main_window;
}

namespace Schedule_ctk {

// ---------------------------------------------------------------------------
// The window record

enum class display_direction { Vertical = 0, Horizontal = 1 };

// "Vertical Display" or "Horizontal Display".
std::string string_of_direction(display_direction d);
// The direction written by `string_of_direction`; the Failure
// "Schedule_ctk.direction_of_string" for any other text.
display_direction direction_of_string(std::string_view text);

// The name of a chart vertex: a resource, or an operation (or a constant)
// by its display id.
struct operator_vertex {
  Types::operator_class resource;
};
struct operation_vertex {
  std::int64_t display_id = 0;
};
using schedule_vertex = std::variant<operator_vertex, operation_vertex>;

// The kinds of the chart's vertices: resources, and operations or
// constants.
enum class vertex_kind { Operator, Operation };

// The canvas name of a vertex: resources by kind and name, operations by
// display id; two different vertices never share one.
std::string vertex_name(const schedule_vertex& v);
std::string vertex_name_of_operation(std::int64_t display_id);

// A stored position across the bands, for one resource in one direction.
using position_key = std::pair<Types::operator_class, display_direction>;
using operator_position = std::pair<position_key, std::int64_t>;

// One open schedule window and its display options.
struct schedule_window {
  Ihm_ctk::main_window* main = nullptr;
  std::string toplevel;
  // (translated menu name, Tk menu): "Edit", then "Window".
  std::vector<std::pair<std::string, std::string>> menus;
  display_direction direction = display_direction::Vertical;
  bool show_arrows = false;
  bool wait_for_period = false;
  bool labels = true;
  bool colours_frozen = false;
  std::vector<operator_position> operator_positions;
  bool scale = true;
  bool show_constants = false;
  bool show_null_operations = false;
  // The zoom the header canvas follows along the resources' axis: 1.0
  // after every full redraw. Each window has its own, as its chart has.
  double header_zoom = 1.0;
};

// The stored position of the resource in the direction; none when there is
// none (the first one when there are several).
std::optional<std::int64_t> stored_position(const schedule_window& w, const Types::operator_class& r,
                                            display_direction d);

// ---------------------------------------------------------------------------
// Layout

// What the window adds to the chart: its menus rebuilt at every full
// redraw, and the callbacks of each vertex (hover, selection, move) set in
// its parameters before it is created. Either may be left empty.
struct chart_hooks {
  std::function<void()> rebuild_menus{};
  std::function<void(const schedule_vertex&, Graph_ctk::vertex_params&)> vertex_callbacks{};
};

// The widgets of one chart: the chart frame holding the graph canvas, and
// the header canvas in its own frame.
struct chart_widgets {
  std::string chart_frame;
  std::string header_canvas;
  std::string header_frame;
};

// Full redraw: header geometry, everything deleted, zooms back to 1.0,
// menus rebuilt, the move orientation set across the bands, every band laid
// out, labels fitted, both canvases scrolled back to their origin and the
// header following the chart.
void refresh(schedule_window& w, Graph_ctk::canvas_graph& g, const chart_widgets& widgets,
             const Schedule::display& d, const chart_hooks& hooks = {});

// The header's view follows the chart's along the bands (the chart's
// scroll region and origin on that axis), so that each name stands over
// its band whatever the chart's scroll, zoom or size; across the bands
// the header shows from 0.
void header_follow(const schedule_window& w, const std::string& chart, const std::string& header);

// Lays out every band (stored positions first, then the others in the
// reverse of the display's order), records the new positions, and draws or
// removes the arrows.
void display(schedule_window& w, Graph_ctk::canvas_graph& g, const std::string& header_canvas,
             const Schedule::display& d, const chart_hooks& hooks = {});

// (display id, lane from 1) of the operations of every resource, in the
// display's order: each operation takes the smallest lane that no earlier
// simultaneous operation of its resource uses.
using lanes = std::vector<std::pair<std::int64_t, std::int64_t>>;
std::vector<std::pair<Types::operator_class, lanes>> split_by_cond(const Schedule::by_operator& l);
lanes compute_lanes(const std::vector<Schedule::display_operation_ptr>& operations);
// `Adequationtypes::simultaneous` on the operations' (start, end), or the
// same start.
bool is_simultaneous(const Schedule::display_operation& a, const Schedule::display_operation& b);

// ---------------------------------------------------------------------------
// Items, labels, arrows and colours

// The colours of the chart (Tk colour names).
inline constexpr const char* box_color = "snow3";
inline constexpr const char* name_box_color = "white";
inline constexpr const char* transient_color = "red";
inline constexpr const char* permanent_color = "green";
inline constexpr const char* hovered_color = "Orange3";
inline constexpr const char* predecessor_color = "Green3";
inline constexpr const char* data_predecessor_color = "Green4";
inline constexpr const char* successor_color = "IndianRed3";
inline constexpr const char* data_successor_color = "Red4";

// Draws an operation or a constant with its box from `position` to the far
// end along the time axis, `lane_size` wide across: the box, the phase bar
// and, with labels on, the name and the two times. Returns the ids of the
// box, the phase bar, then the three texts, in this order.
Graph_ctk::item_ids draw_operation(const schedule_window& w, Graph_ctk::canvas_graph& g, std::int64_t lane_size,
                                   const Schedule::display_operation& op, std::int64_t far_end,
                                   const std::string& tag, Graph_ctk::point position);

// Draws a resource: its name in a white box on the header canvas, and its
// band rectangle on the chart, `band_length` along the time axis and
// `band_width` across. Returns the id of the band rectangle (the header
// items are the header canvas's).
Graph_ctk::item_ids draw_operator(const schedule_window& w, Graph_ctk::canvas_graph& g,
                                  const std::string& header_canvas, std::int64_t band_length,
                                  std::int64_t band_width, const std::string& name, const std::string& tag,
                                  Graph_ctk::point position);

// The label fit rule: every operation name on the chart, then every
// resource name on the header, is shown when the items of its vertex
// together are strictly wider and strictly taller than the name alone, and
// hidden otherwise. The times are never hidden.
void all_labels_refresh(Graph_ctk::canvas_graph& g, const std::string& header_canvas);

// An arrow for every link of the successor table whose two operations have
// a vertex, from the lower right corner of the first to the upper left
// corner of the second, in the table's order.
void arrows_graph_draw(Graph_ctk::canvas_graph& g, const Schedule::link_table& successors);
// Every arrow removed; every arrow leaving or entering the operation
// removed.
void arrows_graph_remove(Graph_ctk::canvas_graph& g);
void arrows_operation_remove(Graph_ctk::canvas_graph& g, std::int64_t display_id);

// Colours the predecessors of the operation, then its successors, then the
// operation itself (a later colour wins).
void operation_color_update(Graph_ctk::canvas_graph& g, const Schedule::link_table& predecessors,
                            const Schedule::link_table& successors, std::int64_t display_id);
// Fills the box of the operation's vertex with the colour and marks it
// "Colored"; nothing when anything fails (no such vertex).
void color_put(Graph_ctk::canvas_graph& g, std::int64_t display_id, const std::string& colour);
// Every coloured box back to the default fill, unless the window's colours
// are frozen.
void operation_color_remove(const schedule_window& w, Graph_ctk::canvas_graph& g);

// ---------------------------------------------------------------------------
// Information texts and operation search

// What the main window's item-information text describes.
struct info_canvas {};
struct info_operation {
  std::int64_t display_id = 0;
};
struct info_operator {
  Types::operator_class resource;
};
using info_subject = std::variant<info_canvas, info_operation, info_operator>;

// The application's hyper-period when it is not 0 (none without a main
// algorithm); otherwise the latest end of the operations (from 0.0),
// truncated.
std::int64_t cycle_time(const Schedule::by_operator& operations);
// The text of the subject: "Cycle time: <n>" and the operation's path,
// times, condition, predecessors and successors; or the operator's
// operations by rank; or "" for the canvas. `operations` is the list the
// cycle time is computed over; for an operator, also the operations
// listed.
std::string info_text(const Schedule::display& d, const Schedule::by_operator& operations,
                      const info_subject& subject);
// The condition lines of a display operation, from its own (text, value)
// pairs: "" without condition, else "text=value\n" per pair by text.
std::string condition_text(const Schedule::display_operation& op);
// The text of the subject put into the main window's item-information text
// (emptied first when the information is to be cleared).
void schedule_info_change(const schedule_window& w, const Schedule::display& d, const Schedule::by_operator& operations,
                          const info_subject& subject);
// The shorter, untranslated text of an operation vertex.
std::string operation_info(const Schedule::display& d, std::int64_t display_id);

// ---------------------------------------------------------------------------
// The window

// Installs the main window's global keys on a widget.
using key_installer = std::function<void(const std::string& widget)>;
using window_pair = std::pair<std::shared_ptr<schedule_window>, std::shared_ptr<Graph_ctk::canvas_graph>>;

// Opens a new schedule window titled so, child of the main window's frame,
// on its own copy of the graph and the display: menus, header and chart,
// drawn at once, the keys installed; put at the head of the main window's
// list of schedule windows, and taken off it whenever it is destroyed.
window_pair display_schedule(Ihm_ctk::main_window& main, const std::string& title,
                             Adequation_spec::adequation_graph graph, Schedule::display d,
                             const key_installer& install_keys);
// Takes the window off its main window's list and destroys it; nothing more
// for a window already taken off.
void close_schedule(const schedule_window& w);
// The full redraw of the window, now.
void redraw(const schedule_window& w);
// Fills the Window and Edit menus of the window again.
void update_menus(const schedule_window& w);
// The options box: OK applies each entry that changed, in table order
// (direction, arrows, labels, scale, constants, wait for period, null
// operations): a full redraw for each, only the arrows for the arrows.
void display_options(const schedule_window& w);
// Toggles the colour freeze (Button-2 and Control-Button-1 on the chart).
void fixed_colors(schedule_window& w, Graph_ctk::canvas_graph& g);
// The chart's zoom: labels fitted, then the header follows along the
// operator axis.
void scale_fct(const schedule_window& w, double value, const std::string& axis);
// Find Operation: the chooser of (resource, operation) pairs; a choice
// selects the operation and explains it. An operation is listed by its
// name, or by its path where another operation of its resource has the
// same name; the copies of one operation are listed once.
void operation_find(const schedule_window& w);
// Chooses (resource, operation name or path) as the chooser of Find
// Operation does; Not_found when it names nothing drawn.
void operation_found(const schedule_window& w, const std::string& resource, const std::string& operation);

// What a test reads of an open window.
struct window_state {
  chart_widgets widgets;
  const Schedule::display* shown = nullptr;
  std::int64_t redraws = 0;  // full redraws so far
};
window_state state_of(const schedule_window& w);

}  // namespace Schedule_ctk
