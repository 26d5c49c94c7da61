// The classic algorithm editor: one window per algorithm definition of the
// application model and path, showing the definition on a graph canvas.
//
// The references of the definition are boxes with one row per port of the
// called definition, the definition's own ports are small boxes of their
// own, and the dependences are arrows between the connectors of the ports.
// A definition may be open in several windows (one per path: a window
// opened from a reference box of another window has that window's path
// followed by the reference name); every change made in one of them goes
// into the application model and is repeated on the canvas of every window
// that shows the same definition, and a change of a definition's ports
// refreshes the boxes of the references that call it in the other windows.
// These edits record no undo step.
//
// Windows are kept in the main window's list of classic windows (newest
// first) and in its window registry under `WAlgorithm` with their path.
// While the pointer moves over a window, the main window's upper text
// describes what is under it.
//
// Canvas names: a reference vertex is named by the reference (kind
// `Reference`) and has one canvas port per port of the called definition;
// an own port is a vertex (kind `Port`) named "port_i_", "port_o_" or
// "port_io_" followed by the port name, with the single canvas port "p".
// Edges have the dependence's class as their type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "application/algorithm.hpp"
#include "application/port.hpp"
#include "application/types.hpp"
#include "gui/common/main_window.hpp"
#include "gui/editors/graph_ctk.hpp"

namespace Algorithm_ctk {

// Applied to a new window's toplevel: the main window's global keys.
using bindings_installer = std::function<void(const std::string& toplevel)>;

// The record of an open classic algorithm window.
struct algo_window {
  Ihm_ctk::main_window* main = nullptr;  // lives as long as the program
  std::string toplevel;
  std::string menu_bar;       // the frame of the menu buttons
  std::string condition_bar;  // the frame of the condition buttons
  std::string library;        // of the displayed definition; "" for the application's own
  std::string spare;
  std::string definition;
  std::vector<std::string> path;
  // (translated label, Tk menu): "Edit" first, then "Window".
  std::vector<std::pair<std::string, std::string>> menus;
  std::pair<std::int64_t, std::int64_t> canvas_size{0, 0};
  std::string condition_port;  // "" when the definition is not conditioned
  std::vector<std::int64_t> condition_values;
  std::int64_t condition_value = 1;  // the alternative displayed
  std::vector<std::pair<std::int64_t, std::string>> condition_buttons;
  std::optional<bindings_installer> installer;
  // While a whole display or a batch of box refreshes runs: the displayed
  // references by name, so that each box finds its record at once rather
  // than by a pass over the definition (`drawing_batch`).
  std::unordered_map<std::string, Types::reference_ptr> drawing_references;
  // The same batch: the dependence edges at each reference.
  std::unordered_map<std::string, std::vector<Graph_ctk::edge_spec>> drawing_edges;
  // The connector items of each canvas port tag drawn in this window
  // (emptied at every display): an arrow finds its ends by item id, since a
  // search of the canvas by tag passes over every item.
  std::unordered_map<std::string, Graph_ctk::item_ids> connectors;
};

// Fills the window's by-name index of the displayed references and edges
// for its lifetime (the outermost batch fills and empties it).
class drawing_batch {
 public:
  explicit drawing_batch(algo_window& w);
  ~drawing_batch();
  drawing_batch(const drawing_batch&) = delete;
  drawing_batch& operator=(const drawing_batch&) = delete;

 private:
  algo_window& w_;
  bool owner_ = false;
};

using window_ptr = std::shared_ptr<algo_window>;
using graph_ptr = std::shared_ptr<Graph_ctk::canvas_graph>;

// The two vertex kinds of the canvas.
enum class vertex_kind { Reference = 0, Port = 1 };

// ---------------------------------------------------------------------------
// Texts and small operations of the unit

// "Constant", "Sensor", "Actuator", "Function" (translated), "Internal",
// and for a delay "Delay" (translated) followed by " [first,second]".
std::string string_of_algoclass(const Types::algorithm_class& c);
// "In", "InOut", "Out"; Failure "Algorithm_ctk.direction_of_string"
// otherwise.
Types::direction direction_of_string(std::string_view text);
// Whether a definition of that class may have a port of that direction:
// Constant and Sensor outputs only, Actuator inputs only, Operation any,
// Internal none, Delay any but input-output ones.
bool algo_can_have_port(const std::string& library, const std::string& definition, Types::direction d);
// Sets the reference's repetition factor; a repetition with port pairs
// keeps them.
void reference_factor_specify(const std::string& library, const std::string& definition,
                              const std::string& reference, const Symbolic::expression& factor);
// Ignores its first argument and redraws the canvas.
template <class A>
void refresh_ignoring(const A&, Graph_ctk::canvas_graph& g) {
  Graph_ctk::refresh(g);
}
// (a + b) / 2, halved toward zero.
std::int64_t middle(std::int64_t a, std::int64_t b);
// The text followed by name, "=", value and ";".
std::string accumulate_setting(const std::string& text, const std::string& name, const std::string& value);
bool is_reference(const Graph_ctk::vertex_id& v);
template <class A, class B>
bool second_is_zero(const std::pair<A, B>& p) {
  return p.second == 0;
}
// The model's port modification.
void port_modify(const std::string& library, const std::string& definition, const std::string& old_port,
                 Types::direction d, const std::string& new_port, std::string type_name, Symbolic::expression dim,
                 std::int64_t order);

// ---------------------------------------------------------------------------
// The window

// Opens the window of the path ([library; definition] when the path is
// empty): raises it when it is open, builds and registers it otherwise.
void algo_open(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
               const std::string& library, const std::string& definition, std::vector<std::string> path);
// Builds a window and returns its toplevel.
std::string algo_new_win(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                         const std::string& library, const std::string& definition, std::vector<std::string> path);
// "Algorithm <class> <definition> (<main or path>)", and "Read Only"
// right after the parenthesis for a library definition.
std::string algo_title(const std::string& library, const std::string& definition,
                       const std::vector<std::string>& path);
void algo_set_title(const std::string& toplevel, const std::string& library, const std::string& definition,
                    const std::vector<std::string>& path);
// Resets the canvas and draws the definition under the displayed condition.
void algo_display(const window_ptr& w, Graph_ctk::canvas_graph& g);
// Closes the window of the path; the others; all.
void algo_close(Ihm_ctk::main_window& main, const std::vector<std::string>& path);
void algo_close_others(Ihm_ctk::main_window& main, const std::vector<std::string>& path);
void algo_close_all(Ihm_ctk::main_window& main);
// Fills the window's menus: empties them, puts the canvas's edit entries
// into the canvas popup and the "Edit" menu, then calls `menu_items`.
void algo_menus_update(const window_ptr& w, Graph_ctk::canvas_graph& g);
// The items of the menus that the editing commands add (`algo_menu_items`).
std::function<void(const window_ptr&, Graph_ctk::canvas_graph&)>& menu_items();

// Automatic placement: the spacing asked, then `auto_position_with`.
void auto_position(const window_ptr& w, Graph_ctk::canvas_graph& g);
// Layered placement from the window's top-left corner with that spacing;
// delay references are never predecessors.
void auto_position_with(const window_ptr& w, Graph_ctk::canvas_graph& g, Graph_ctk::point steps);
// "Find Port" and "Find Reference": the choosers, whose choice selects the
// vertex.
void algo_port_select(const window_ptr& w, Graph_ctk::canvas_graph& g);
void algo_reference_select(const window_ptr& w, Graph_ctk::canvas_graph& g);
// Adds the button of one condition value to the condition bar.
void algo_button_cond_create(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& port,
                             std::int64_t value);

// The open windows showing the definition.
std::vector<Ihm_ctk::editor_window<algo_window>> windows_of(Ihm_ctk::main_window& main, const std::string& library,
                                                            const std::string& definition);
// The window's condition, for new references and dependences.
Types::condition_type window_condition(const algo_window& w);

// ---------------------------------------------------------------------------
// Drawing

// "port_i_", "port_o_" or "port_io_" followed by the name.
std::string vport_of_port(const std::string& name, Types::direction d);
// (name, direction) of an own-port vertex name; Failure "port_of_vport:
// Invalid direction" for another name.
std::pair<std::string, Types::direction> port_of_vport(const std::string& vertex);
// The model end of a canvas port: (reference, port), or ("", port) for an
// own port.
Algorithm::endpoint port_of_portid(const std::string& vertex, const Graph_ctk::vtype& kind,
                                   const std::string& port);
// The direction of an own port as a source (In, else InOut) or as a
// destination (Out, else InOut); Failure "edge_of_dpd: Invalid direction
// for port " followed by the name.
Types::direction search_port_dir(const std::string& port, bool source, const std::vector<Types::port_ptr>& ports);
// The canvas edge of a dependence.
Graph_ctk::edge_spec edge_of_dpd(const Algorithm::dependence_content& d, const std::vector<Types::port_ptr>& ports);
// The label of a dependence class; Iterate reads "Iterate".
std::string string_of_typedpd(Types::dependence_class c);
std::string infostr(Types::dependence_class c);
// "Edge", the class label and the two ends.
std::string dependence(const Graph_ctk::port_id& source, const Graph_ctk::port_id& destination,
                       Types::dependence_class c);
std::string color_of_algoclass(const Types::algorithm_class& c);
// The fill colour of a port of `owner` (the called definition of a box, or
// the displayed definition for its own ports), given the owner's
// conditioning port ("" when none; `condition_port_of`).
std::string port_color(const Types::algorithm_definition& owner, const std::string& owner_condition_port,
                       const std::string& port);
std::string condition_port_of(const Types::algorithm_definition& d);
// The colour of an own port of the window's definition.
std::string own_port_color(const algo_window& w, const std::string& port);
// The record of a displayed reference: from the batch index when one is
// filled, from the definition otherwise.
Types::reference_ptr reference_record(const algo_window& w, const std::string& name);
// The line spacing of the GUI font.
std::int64_t line_height();

Graph_ctk::item_ids reference_draw(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& name,
                                   const std::string& tag, Graph_ctk::point at);
Graph_ctk::item_ids port_draw(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& colour, bool connectors_only,
                              const std::string& name, const std::string& tag, Graph_ctk::point at);
// One port row from `top_left` to `bottom_right`.
Graph_ctk::item_ids vertex_port_draw(const std::string& canvas, const std::string& vertex_tag,
                                     const std::string& port, Types::direction d, const std::string& port_tag,
                                     const std::string& colour, bool connectors_only, Graph_ctk::point top_left,
                                     Graph_ctk::point bottom_right, std::int64_t gap);
// The arrow from the source's connectors to the destination's; `w` (may
// be null) gives the connectors' item ids.
Graph_ctk::item_ids dependence_draw(const std::string& canvas, const std::string& dash, std::int64_t width,
                                    const Graph_ctk::edge_tags& tags, const algo_window* w = nullptr);
Graph_ctk::edge_drawer dependence_draw_etype(Types::dependence_class c, std::weak_ptr<algo_window> w = {});

// ---------------------------------------------------------------------------
// Information text

struct Info_definition {};
struct Info_nothing {};
struct Info_port {
  std::string name;
  Types::direction direction;
};
struct Info_reference {
  std::string name;
};
struct Info_dependence {
  Graph_ctk::port_id source;
  Graph_ctk::port_id destination;
  Types::dependence_class dpd_class;
};
using info_item = std::variant<Info_definition, Info_nothing, Info_port, Info_reference, Info_dependence>;

// Empties the main window's upper text (while the setting allows it) and
// writes the text of the item.
void algo_info_change(const algo_window& w, const info_item& item);
std::string algo_info_change_internal(const algo_window& w, const std::string& text_widget, const info_item& item);

// ---------------------------------------------------------------------------
// Model updates, repeated in every window of the definition

// (reference name, called library, called definition, argument values,
// position, repetition, period, abstract).
struct reference_creation {
  std::string name;
  std::string library;
  std::string definition;
  std::vector<Symbolic::expression> arguments_values;
  Types::coord2d position = Types::No_coord{};
  std::optional<Types::repetition> repetition;
  std::int64_t period = 0;
  bool abstract = false;
};

void algo_reference_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const reference_creation& r,
                        bool select);
void graph_reference_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const Algorithm::reference_content& r,
                         bool select);
// Direction symbols "?" In, "!" Out, "&", "?!" and "!?" InOut; Failure
// "Algorithm_ctk.algo_port_add_io" otherwise.
void algo_port_add_io(const window_ptr& w, Graph_ctk::canvas_graph& g, bool select, const std::string& symbol,
                      const std::string& type_name, const Symbolic::expression& size, const std::string& name);
void algo_port_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const Types::port_ptr& p, bool select);
void graph_port_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& colour, bool select,
                    const Types::port_ptr& p);
// A dependence drawn from port to port; fails with the model's message
// when the model refuses it.
void connect(const window_ptr& w, Graph_ctk::canvas_graph& g, const Graph_ctk::port_id& source,
             const Graph_ctk::port_id& destination, Types::dependence_class c);
void graph_dependence_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const Algorithm::dependence_content& d);
// The canvas's edge descriptor of a class.
std::optional<Graph_ctk::edge_descriptor> algo_edge_add(const window_ptr& w, Graph_ctk::canvas_graph& g,
                                                        Types::dependence_class c);
// The class change of an edge; a class the model refuses puts the
// dependence back as it was, shows the refusal and fails.
void changetype(const window_ptr& w, Graph_ctk::canvas_graph& g, const Graph_ctk::edge_id& edge,
                Types::dependence_class c);
void algo_edge_delete(const window_ptr& w, Graph_ctk::canvas_graph& g, const Graph_ctk::port_id& source,
                      const Graph_ctk::port_id& destination);
void algo_port_delete(const window_ptr& w, const std::string& vertex);
void algo_reference_delete(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& reference);
void graph_reference_rename(const window_ptr& w, const std::string& old_name, const std::string& new_name);
void graph_port_rename(const window_ptr& w, const std::string& old_name, Types::direction d,
                       const std::string& new_name);
void graph_port_refresh(const window_ptr& w, const std::string& name, Types::direction d,
                        const std::function<void(Graph_ctk::canvas_graph&)>& action);
void connected_references_refresh(const window_ptr& w, const std::string& port);
void reference_graph_refresh(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& library,
                             const std::string& definition);

// ---------------------------------------------------------------------------
// Operation groups and deletion of definitions

// "Define Operation Group": the entry dialog, whose text goes to
// `xsc_define_action`; returns once the dialog is closed.
void xsc_define(Ihm_ctk::main_window& main);
// Creates a group per identifier of the text (names already groups
// skipped); a text with other characters shows the syntax warning; the
// change callback is called once when a name was found. The menus of every
// classic window are rebuilt in every case.
void xsc_define_action(Ihm_ctk::main_window& main, const std::string& text);
// Deletes the group (an unknown name changes nothing but still marks the
// application changed), then rebuilds and redraws every classic window.
void delete_operation_group(Ihm_ctk::main_window& main, const std::string& name);
// Deletes the application's definition of that name: every window showing
// it closes, the boxes calling it go, and so do the references to it.
void operation_definition_delete(Ihm_ctk::main_window& main, const std::string& name);
// Removes the boxes calling the local definition from every window showing
// a local definition.
void graph_definition_delete(const std::string& name, Ihm_ctk::main_window& main);
// Attaches the selected references of the window with the type to the
// group; the empty group detaches them.
void algo_change_xsc(Types::attachtype t, const Ihm_ctk::editor_window<algo_window>& window,
                     const std::string& group);
void xsc_attach(Types::attachtype t, const Ihm_ctk::editor_window<algo_window>& window, const std::string& group,
                const std::string& reference);

// ---------------------------------------------------------------------------
// Entry dialogs and their analysers

// (name, parameter values, repetition digits).
using reference_action = std::function<void(const std::string&, const std::vector<Symbolic::expression>&,
                                            const std::string&)>;
// (direction symbol, data type, size, port name).
using port_action = std::function<void(const std::string&, const std::string&, const Symbolic::expression&,
                                       const std::string&)>;
using dependence_action =
    std::function<void(const Graph_ctk::port_id&, const Graph_ctk::port_id&, Types::dependence_class)>;

// Each match of the text to the action; the tokenizer's warning, the
// parameter values' warning and the text a port size leaves unread are
// shown on the main window. A size or repetition that does not parse ends
// the analysis with its failure.
void algo_reference_analyze(const std::string& ignored, const std::string& text, const reference_action& action,
                            Ihm_ctk::main_window& main);
void algo_port_analyze(const std::string& ignored, const std::string& text, const port_action& action,
                       Ihm_ctk::main_window& main);
// Ends with a reference are that reference's canvas port; ends without are
// the own input port's vertex at the source, the own output port's at the
// destination. Always Strong_Precedence_Data.
void algo_dep_analyze(const std::string& ignored, const std::string& text, const dependence_action& action,
                      Ihm_ctk::main_window& main);
// "?" In, "!" Out, "&", "?!" and "!?" InOut.
Types::direction direction_of_symbol(const std::string& symbol);

// "Create Reference": the chooser of the definition to call, then
// `algo_reference_add_named`'s dialog, whose text goes to
// `algo_reference_add_text` (boxes placed at window points (20k, 20k)).
void algo_reference_add_ask(const window_ptr& w, Graph_ctk::canvas_graph& g);
void algo_reference_add_named(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& library,
                              const std::string& definition);
void algo_reference_add_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& library,
                             const std::string& definition, const std::string& text, std::int64_t period);
void algo_port_add_ask(const window_ptr& w, Graph_ctk::canvas_graph& g);
void algo_port_add_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& text);
void algo_dep_add_ask(const window_ptr& w, Graph_ctk::canvas_graph& g);
void algo_dep_add_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& text);
// Modify dialogs; an omitted repetition factor keeps the reference's.
void algo_reference_modify(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& reference);
void algo_reference_modify_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& reference,
                                const std::string& text);
void algo_port_modify(const window_ptr& w, Graph_ctk::canvas_graph& g,
                      const std::pair<std::string, Types::direction>& port);
void algo_port_modify_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& name,
                           const std::string& text);
// The modify dialog of the first selected vertex.
void algo_selection_modify(const window_ptr& w, Graph_ctk::canvas_graph& g);
// "Change name": a local definition renamed, its windows reopened.
void algo_definition_modify(const window_ptr& w);
// The name that opens the text is the new one; the rest of the text, but
// blanks and separators, is named in a warning.
void algo_definition_modify_text(const window_ptr& w, const std::string& text);

// ---------------------------------------------------------------------------
// Conditions, durations, descriptions, main definition, copy and paste

void algo_condition_add(const window_ptr& w, Graph_ctk::canvas_graph& g);
// What the Create Condition dialog does with its text: each item
// "port=value" added; an item whose value is beyond the integers of the
// system is left out, and named with the text no item reads in the
// warning.
void algo_condition_add_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& text);
void algo_condition_delete(const window_ptr& w, Graph_ctk::canvas_graph& g);
void algo_display_var(const window_ptr& w, Graph_ctk::canvas_graph& g);
void algo_durations_edit(const window_ptr& w);
void algo_durations_apply(const window_ptr& w, const std::string& text);
void algo_description_edit(const window_ptr& w);
// A text with a double quote is refused.
void algo_description_set(const window_ptr& w, const std::string& text);
void reference_description_edit(const window_ptr& w, Graph_ctk::canvas_graph& g);
void reference_description_set(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& text);
void algo_main_set(const window_ptr& w, Graph_ctk::canvas_graph& g);
void algo_update_main(Ihm_ctk::main_window& main);
bool is_main_definition(const algo_window& w);
// The parameter edit of the "Parameters Values"/"Parameters Names" item.
std::string parameters_text(const algo_window& w);
// For the main definition, names and values whose counts differ change
// nothing ("Syntax error: ignoring modifications"); the text the settings
// leave out is named in a warning, as for the names of another definition.
void parameters_set(const window_ptr& w, const std::string& text);
void parameters_edit(const window_ptr& w, const std::string& label);
void copy(const window_ptr& w, const std::vector<Graph_ctk::vertex_id>& selection);
// The name itself when free, else the first free of its base (without a
// final "_<digits>"), base_1, base_2, ...
std::string new_paste_name(const Graph_ctk::canvas_graph& g, const std::string& name);
void vertex_paste(const window_ptr& w, Graph_ctk::canvas_graph& g, const Graph_ctk::vertex_id& copied,
                  const std::string& new_name);
void edge_paste(const window_ptr& w, Graph_ctk::canvas_graph& g, const Graph_ctk::edge_id& edge);
// Gives the canvas the copy and paste callbacks of the window.
void install_copy_paste(const window_ptr& w, Graph_ctk::canvas_graph& g);

// ---------------------------------------------------------------------------
// Menus and ports order

// The items of the window's menus after the canvas's own (installed as
// `menu_items()`).
void algo_menu_items(const window_ptr& w, Graph_ctk::canvas_graph& g);
// Builds the ports order dialog; returns its toplevel.
std::string algo_ports_order_edit(const window_ptr& w, Graph_ctk::canvas_graph& g);
// Moves one port by the step unless its neighbour there is selected; the
// step when it moved, 0 otherwise.
std::int64_t shift(const algo_window& w, const std::string& port, Types::direction d, std::int64_t step,
                   const std::vector<std::string>& selected);
void up_down_action_sb(const algo_window& w, const std::string& list, Types::direction d, bool up);
void ok_action(const window_ptr& w, const std::string& top);
void update_graphs(Ihm_ctk::main_window& main);

}  // namespace Algorithm_ctk
