// The architecture editor: one window per architecture of the application
// model, showing it on a graph canvas, and the windows of operator and
// medium definitions.
//
// Every operator reference is a vertex of kind `Operator` with one canvas
// port per gate of its definition (named after the gate), every medium
// reference a vertex of kind `Media` with the single port "p", and every
// connection an edge of type `Connection` from an operator's gate to a
// medium's port. There is at most one window per architecture; a library
// architecture is shown read-only (cut, delete and paste do nothing).
//
// Edits go straight into the application model (no undo step): each one
// calls the main window's change callback, which marks the application
// changed and refreshes the main title. While the pointer moves over a
// window, the main window's upper text describes what is under it.
//
// Windows are kept in the main window's list of architecture windows
// (newest first) and in its window registry under `WArchitecture`
// (library, name); the destruction of a window's canvas closes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "application/architecture.hpp"
#include "application/types.hpp"
#include "gui/common/main_window.hpp"
#include "gui/editors/graph_ctk.hpp"

namespace Architecture_ctk {

// Applied to a new window's toplevel: the main window's global keys.
using bindings_installer = std::function<void(const std::string& toplevel)>;

// The connection points drawn on a canvas: port tag + "Cnx" -> item id.
using anchor_table = std::unordered_map<std::string, std::int64_t>;

// The record of an open architecture window.
struct archi_window {
  Ihm_ctk::main_window* main = nullptr;  // lives as long as the program
  std::string toplevel;
  std::string menu_bar;  // the frame of the menu buttons
  std::string library;   // "" for an architecture of the application itself
  std::string name;      // follows Rename
  // (translated label, Tk menu): "Edit" first, then "Window".
  std::vector<std::pair<std::string, std::string>> menus;
  std::pair<std::int64_t, std::int64_t> canvas_size{0, 0};
  std::optional<bindings_installer> installer;
  // The canvas item of each port's connection point (port tag + "Cnx" ->
  // item id), noted by the drawings, so that a connection finds its ends
  // by id: Tk finds the items of a tag by walking the whole canvas.
  anchor_table anchors;
};

using window_ptr = std::shared_ptr<archi_window>;
using graph_ptr = std::shared_ptr<Graph_ctk::canvas_graph>;

// The vertex kinds and the edge type of the canvas.
enum class vertex_kind { Operator = 0, Media = 1 };
enum class edge_kind { Connection = 0 };

// ---------------------------------------------------------------------------
// Record, titles and texts

// What the pointer is over.
struct Info_operator {
  std::string reference;  // "Definition" in a definition window
  std::string library;    // of the definition
  std::string definition;
};
struct Info_medium {
  std::string reference;
  std::string library;  // of the architecture
  std::string architecture;
};
struct Info_medium_definition {
  std::string library;
  std::string name;
};
struct Info_connection {
  std::string operator_name;
  std::string gate;
  std::string medium;
};
struct Info_entered {};  // the pointer entered the canvas
struct Info_left {};     // the pointer left it
using info_subject =
    std::variant<Info_entered, Info_left, Info_operator, Info_medium, Info_medium_definition, Info_connection>;

// "Architecture <lib/name>[ (main)][ - Read Only]", the words translated
// unless their translation holds a byte above 127.
std::string archi_title(const std::string& library, const std::string& name);
void archi_set_title(const std::string& toplevel, const std::string& library, const std::string& name);
// Re-titles every open architecture window.
void archi_update_main(Ihm_ctk::main_window& main);
// "<reference> (<definition>)", and " (main)" for the main operator.
std::string archi_operator_title(const archi_window& w, const std::string& reference, const std::string& library,
                                 const std::string& definition);
std::string archi_media_title(const archi_window& w, const std::string& reference, const std::string& library,
                              const std::string& definition);
// The information text of the subject ("" for the pointer entering or
// leaving).
std::string archi_info_text(const info_subject& subject);
// Empties the text widget (while the setting allows it) and writes the
// subject's text.
void archi_info_change(const std::string& text_widget, const info_subject& subject);
// One gate row of an operator box, from (x1, y1) to (x2, y2): its black
// anchor bar (port tag + "Cnx", the first item returned), its white row
// (port tag + "Highlight") and its name; the bar turns red while the
// pointer is over the port.
Graph_ctk::item_ids port_draw(const std::string& canvas, const std::string& vertex_tag, const std::string& gate,
                              const std::string& port_tag, Graph_ctk::point p1, Graph_ctk::point p2,
                              std::int64_t extra);
// The identifier at the start of the text, after blanks and tabs; Failure
// "Invalid architecture name <text>" when there is none.
std::string check_archi_name(const std::string& text);
// `check_archi_name` and the warning naming the text after the identifier
// ("" when it holds blanks and separators only; see `Utils::analyze`).
std::pair<std::string, std::string> archi_name_of_text(const std::string& text);
// The same with the failure `invalid` + " " + the text: a name that the
// application file reads back (an identifier without "-"), and the warning
// naming what the text holds after it.
std::pair<std::string, std::string> name_of_text(const std::string& text, const std::string& invalid);
// "SAM Point to Point", "SAM MultiPoint", "RAM" (not translated).
std::string string_of_bustype(Types::bustype b);
// The canvas edge of a connection: from the operator's gate port to the
// medium's port "p".
Graph_ctk::edge_spec graphconnection_of_connection(const std::string& opr, const std::string& gate,
                                                   const std::string& medium);

// ---------------------------------------------------------------------------
// Drawing

// The line spacing of the editor font.
std::int64_t linespace();
// (widest gate name, line spacing times the number of gates).
std::pair<std::int64_t, std::int64_t> gates_geom(const std::vector<std::pair<std::string, std::string>>& gates);
// An operator box at the position: its label in a header, one row per
// (gate name, port tag).
Graph_ctk::item_ids operator_draw(const std::string& canvas, const std::string& label, const std::string& tag,
                                  Graph_ctk::point at, const std::vector<std::pair<std::string, std::string>>& gates,
                                  anchor_table* anchors = nullptr);
// A medium box at the position, and its round port below it.
Graph_ctk::item_ids media_draw(const std::string& canvas, const std::string& label, const std::string& tag,
                               Graph_ctk::point at, const std::string& port_tag, anchor_table* anchors = nullptr);
// The definitions as their definition windows show them, at (30, 30).
Graph_ctk::item_ids operator_draw_canvas(const std::string& canvas, const std::string& library,
                                         const std::string& name);
Graph_ctk::item_ids media_draw_canvas(const std::string& canvas, const std::string& library, const std::string& name);
// The draw functions of the canvas vertices.
Graph_ctk::item_ids operator_draw_graph(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& name,
                                        const std::string& tag, Graph_ctk::point at);
Graph_ctk::item_ids media_draw_graph(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& name,
                                     const std::string& tag, Graph_ctk::point at);
// The point at distance d from `centre` on the way to `start`; `centre`
// itself when the two points are closer than d (a connection drawn to a
// port that covers its start has no rim to end on).
Graph_ctk::point connection_end(Graph_ctk::point start, Graph_ctk::point centre, std::int64_t d);
// The line of a connection: from the nearer end of the gate's anchor bar to
// the rim of the medium's port (each found by id when the table notes it).
Graph_ctk::item_ids connection_draw(const std::string& canvas, const Graph_ctk::edge_tags& tags,
                                    const Graph_ctk::edge_id& edge, const anchor_table* anchors = nullptr);

// ---------------------------------------------------------------------------
// The window

// Raises the window of the architecture when it is open, builds and
// registers it otherwise.
void archi_open(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                const std::string& library, const std::string& name);
// Builds a window and returns its toplevel.
std::string archi_new_win(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                          const std::string& library, const std::string& name);
// Resets the canvas and draws the whole architecture again ("Refresh").
void archi_display(const window_ptr& w, Graph_ctk::canvas_graph& g);
// The open window of the architecture and its graph; none when closed.
std::optional<Ihm_ctk::editor_window<archi_window>> find_window(Ihm_ctk::main_window& main,
                                                                const std::string& library, const std::string& name);
// A reference of an architecture: (reference name, definition library,
// definition name).
struct reference_description {
  std::string reference;
  std::string library;
  std::string definition;
};
using reference_selector =
    std::function<std::vector<reference_description>(const Architecture::architecture_content_t&)>;
// Removes, from every open window of a local architecture, the vertices of
// kind `kind` whose reference (as the selector lists them) calls the local
// definition `definition`.
void architecture_elt_delete(Ihm_ctk::main_window& main, const std::string& definition,
                             const reference_selector& selector, vertex_kind kind);
// Fills the window's menus and binds its keys.
void archi_menus_update(const window_ptr& w, Graph_ctk::canvas_graph& g);

// ---------------------------------------------------------------------------
// Editing on the canvas

// "Reference Operator" and "Reference Medium": a definition chosen, then
// the names of the new references.
void archi_operator_add_ask(const window_ptr& w, Graph_ctk::canvas_graph& g);
void archi_media_add_ask(const window_ptr& w, Graph_ctk::canvas_graph& g);
// What an entry of names adds: one reference of the definition per
// identifier of the text, under the window points (20k, 20k).
void archi_operator_names_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& library,
                              const std::string& definition, const std::string& text);
void archi_media_names_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& library,
                           const std::string& definition, const std::string& text);
// The translated "Broadcast" or "No Broadcast"; whether a text is the
// translated "Broadcast".
std::string broadcast_of_bool(bool broadcast);
bool bool_of_broadcast(const std::string& text);
// The broadcast question of a SAM multipoint medium: sets `broadcast` on
// OK, `cancelled` on Cancel.
void archi_media_broadcast_add(bool& broadcast, bool& cancelled, const window_ptr& w);
// A reference added to the model and the canvas (marks changed first, also
// when the model refuses it, whose failure goes to the caller).
void archi_operator_add(const window_ptr& w, Graph_ctk::canvas_graph& g, bool select,
                        const Architecture::operator_reference_spec& r);
void archi_media_add(const window_ptr& w, Graph_ctk::canvas_graph& g, bool select,
                     const Architecture::medium_reference_spec& r);
// The vertices and the edge of the model's elements.
void graph_operator_add(const window_ptr& w, Graph_ctk::canvas_graph& g, bool select,
                        const Architecture::operator_reference_spec& r);
void graph_media_add(const window_ptr& w, Graph_ctk::canvas_graph& g, bool select,
                     const Architecture::medium_reference_spec& r);
void graph_connection_add(const window_ptr& w, Graph_ctk::canvas_graph& g, const Architecture::connection_spec& c);
// The edge descriptor of connections.
std::optional<Graph_ctk::edge_descriptor> archi_edge_add(const window_ptr& w, Graph_ctk::canvas_graph& g);
// The connection between two port ends, added to the model; a refusal is
// shown in an error box and fails with an empty text.
void connect(const window_ptr& w, const Graph_ctk::port_id& a, const Graph_ctk::port_id& b);
void archi_edge_delete(const window_ptr& w, const Graph_ctk::port_id& a, const Graph_ctk::port_id& b);
// The clipboard callbacks of the canvas.
void copy(const window_ptr& w, const std::vector<Graph_ctk::vertex_id>& vertices);
void vertex_paste(const window_ptr& w, Graph_ctk::canvas_graph& g, const Graph_ctk::vertex_id& old,
                  const std::string& new_name);
void edge_paste(const window_ptr& w, Graph_ctk::canvas_graph& g, const Graph_ctk::edge_id& e);
// A name no vertex of the graph has: the name, else its base (the name
// without a final "_" and digits) then base_1, base_2, ...
std::string new_paste_name(const Graph_ctk::canvas_graph& g, const std::string& name);
// Closing windows.
void archi_close(Ihm_ctk::main_window& main, const std::string& library, const std::string& name);
void archi_close_others(Ihm_ctk::main_window& main, const std::string& library, const std::string& name);
void archi_close_all(Ihm_ctk::main_window& main);
// "Auto position": the spacing asked, then `auto_position_with`.
void auto_position(const window_ptr& w, Graph_ctk::canvas_graph& g);
// Every vertex placed from the window's top-left corner; nothing for a
// zero spacing.
void auto_position_with(const window_ptr& w, Graph_ctk::canvas_graph& g, Graph_ctk::point steps);

// ---------------------------------------------------------------------------
// Menus and the window's own commands

// "Set As Main Architecture": the window's architecture made the main one,
// the titles refreshed.
void archi_main_set(const window_ptr& w);
// "Rename": the window's architecture renamed through a dialog; a library
// architecture and a name another architecture has are refused.
void archi_rename(const window_ptr& w);
// What the rename dialog does with the text it was given: the name that
// opens it taken, the rest of it named in a warning.
void archi_rename_to(const window_ptr& w, const std::string& text);
// "Find Operator Reference", "Find Medium Reference".
void archi_operator_select(const window_ptr& w, Graph_ctk::canvas_graph& g);
void archi_medium_select(const window_ptr& w, Graph_ctk::canvas_graph& g);
// "Rename" of the selected references, one dialog after the other.
void archi_selection_modify(const window_ptr& w, Graph_ctk::canvas_graph& g);
void archi_operator_modify(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& reference);
void archi_media_modify(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& reference);
// What the rename dialogs of a reference do with the text they were given:
// the name that opens it taken as the architecture rename takes it, the
// rest of it named in a warning once the name is taken. A text that opens
// with no name is refused ("Invalid operator reference name <text>",
// "Invalid medium reference name <text>"), and so is a name another
// reference has; the dialog then stays.
void archi_operator_modify_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& reference,
                                const std::string& text);
void archi_media_modify_text(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& reference,
                             const std::string& text);
// "Set As Main Operator": the first selected operator.
void archi_main_operator(const window_ptr& w, Graph_ctk::canvas_graph& g);
// "Broadcast Mode" of the selected media.
void archi_selection_broadcast(const window_ptr& w, Graph_ctk::canvas_graph& g);
// The value the broadcast question starts from: the translated
// "Broadcast" or "No Broadcast" when the flags agree, "other" otherwise.
std::string broadcast_value(const std::vector<bool>& flags);

// ---------------------------------------------------------------------------
// Operator, medium and architecture definitions

// "Define Operator", "Define Medium": a name asked, the definition created
// and its window opened.
void operator_definition_new(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer);
void media_definition_new(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer);
// What the define dialogs do with the text they were given.
void operator_definition_create_named(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                      const std::string& text);
void media_definition_create_named(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                   const std::string& text);
// The name of a new operator or medium definition: the text without its
// surrounding blanks, which must be an identifier; Failure "Invalid
// definition name <text>" otherwise.
std::string check_definition_name(const std::string& text);
// "Edit Operator Definition", "Edit Medium Definition": a chooser.
void operator_definition_edit(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer);
void media_definition_edit(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer);
// Opens (or raises) the window of the definition.
void operator_definition_edit_libname(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                      const std::string& library, const std::string& name);
void media_definition_edit_libname(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                   const std::string& library, const std::string& name);
// Builds a definition window; returns its toplevel.
std::string operator_definition_modify(Ihm_ctk::main_window& main, const std::string& library,
                                       const std::string& name, const std::optional<bindings_installer>& installer);
std::string media_definition_modify(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                                    const std::string& library, const std::string& name);
void operator_close(Ihm_ctk::main_window& main, const std::string& library, const std::string& name);
void media_close(Ihm_ctk::main_window& main, const std::string& library, const std::string& name);
// The dialogs of a definition window.
void operator_gates_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& canvas,
                         const std::string& library, const std::string& name);
void operator_durations_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& library,
                             const std::string& name);
void media_durations_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& library,
                          const std::string& name);
void operator_code_phases_edit(const std::string& window, Ihm_ctk::main_window& main, const std::string& library,
                               const std::string& name);
void media_bustype_edit(Ihm_ctk::main_window& main, const std::string& window, const std::string& library,
                        const std::string& name);
// What applying a gates or durations text does.
void operator_gates_apply(Ihm_ctk::main_window& main, const std::string& canvas, const std::string& library,
                          const std::string& name, const std::string& text);
void operator_durations_apply(Ihm_ctk::main_window& main, const std::string& library, const std::string& name,
                              const std::string& text);
void media_durations_apply(Ihm_ctk::main_window& main, const std::string& library, const std::string& name,
                           const std::string& text);
// The (medium definition, gate) pairs of a gates text; the warning of a
// text that holds something else is shown in an error box.
std::vector<Types::gate_spec> gates_analyze(Ihm_ctk::main_window& main, const std::string& text);
// The definition drawn again in its window (when the canvas still exists)
// and the vertices of its references refreshed in every open window.
void operator_redraw(Ihm_ctk::main_window& main, const std::string& canvas, const std::string& library,
                     const std::string& name);
// The references of a local definition removed from the open windows of
// local architectures.
void graph_operator_delete(Ihm_ctk::main_window& main, const std::string& name);
void graph_media_delete(Ihm_ctk::main_window& main, const std::string& name);
// Delete Operator, Delete Medium: the local definition, its window, its
// references and their connections.
void operator_definition_delete(Ihm_ctk::main_window& main, const std::string& name);
void media_definition_delete(Ihm_ctk::main_window& main, const std::string& name);
// "Define Architecture": a name asked, the architecture created (200 x 200)
// and opened; the text after the name is named in a warning.
void architecture_definition_create(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer);
void architecture_definition_create_named(Ihm_ctk::main_window& main,
                                          const std::optional<bindings_installer>& installer, const std::string& text);
// "Edit Architecture Definition": a chooser of every architecture; the
// chosen one opened.
void architecture_definition_edit(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer);
// Delete Architecture: its window closed, the local architecture deleted.
void architecture_definition_delete(Ihm_ctk::main_window& main, const std::string& name);
// The menus of every open architecture window rebuilt.
void archi_menus_update_all(Ihm_ctk::main_window& main);

}  // namespace Architecture_ctk
