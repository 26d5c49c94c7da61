// What the files of the graph canvas share and editors do not call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"

namespace Graph_ctk::detail {

// Calls an editor's callback unless it was left empty.
template <class F, class... A>
void call_if(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

// The special tag texts.
inline constexpr const char* selected_tag = "Selected";
inline constexpr const char* handle_tag = "Handle";
inline constexpr const char* tomove_tag = "tomove";

// The number of a tag "TAG<n>"; none for any other text.
std::optional<std::int64_t> tag_number(std::string_view tag);

// Defines the Tcl procedures of the functions below that work on many
// items at once (in every canvas's creation: the interpreter may be new).
void define_item_procs();
// The items of the ids: delete them, add tags to them, raise them in
// order above all other items. Ids of deleted items are ignored.
void delete_items(const std::string& canvas, const item_ids& ids);
void addtag_items(const std::string& canvas, const std::vector<std::string>& tags, const item_ids& ids);
void addtag_items(const std::string& canvas, std::string_view tag, const item_ids& ids);
void raise_items(const std::string& canvas, const item_ids& ids);
// Moves the items by the vector; scales them as the zoom step says.
void move_items(const std::string& canvas, const item_ids& ids, point delta);
void scale_items(const std::string& canvas, const item_ids& ids, const zoom_step& z);
// Whether the vertex or edge of the tag number draws zoomable items.
bool is_zoomable_owner(const canvas_graph& g, std::int64_t number);
// The tags of an item (none for a deleted one).
std::vector<std::string> item_tags(const std::string& canvas, std::int64_t id);
bool item_has_tag(const std::string& canvas, std::int64_t id, std::string_view tag);
// Records the items as drawn for the vertex or edge of the tag number, or
// forgets them.
void own_items(canvas_graph& g, const item_ids& ids, std::int64_t number);
void disown_items(canvas_graph& g, const item_ids& ids);
// The vertices and edges that own items of the list of ids, each in the
// order of its list.
std::pair<std::vector<canvas_vertex*>, std::vector<canvas_edge*>> things_of_items(const canvas_graph& g,
                                                                                   const Tcltk::obj& ids);

// A binding the canvas makes on a tag of its items, recorded so that it is
// undone with its owner. `script` is a callback text from Tcltk::binding
// (released with the record) or Tcl text of this unit.
void bind_tag(canvas_graph& g, binding_record& r, const std::string& tag, std::string_view event,
              const std::string& script, bool add, bool owns_callback);
// Removes the binding of the event from the tag's items, or from the canvas
// itself without tag; nothing once the canvas is gone.
void unbind(const std::string& canvas, const std::optional<std::string>& tag, std::string_view event);
// Unbinds and releases everything of the record.
void release_bindings(canvas_graph& g, binding_record& r);

// The entry of a vertex kind or edge type, or null.
template <class T>
const type_entry<T>* entry_of_value(const std::vector<type_entry<T>>& entries, const T& value) {
  for (const auto& e : entries)
    if (e.value == value) return &e;
  return nullptr;
}

// The option's value; Not_found for an unknown id.
const std::string& option_value(const canvas_graph& g, int id);

// Whether the thing is selected: its first item carries "Selected".
bool is_selected(const std::string& canvas, const item_ids& items);
// Draws the handles of a vertex or edge and adds "Selected" to its items,
// without its callback.
void mark_selected(canvas_graph& g, canvas_vertex& v);
void mark_selected(canvas_graph& g, canvas_edge& e);

// The hover bindings of a vertex or an edge (graph_ctk_select.cpp).
void hover_init(canvas_graph& g, canvas_vertex& v);
void hover_init(canvas_graph& g, canvas_edge& e);
// When the pointer is over the vertex or edge of the tag (over any with an
// empty tag), whose items are about to be deleted: back to the background's
// state (rubber band, popup menu), as the leave event Tk does not send for
// a deleted item would have done. A thing still drawn under the pointer
// gets its enter event again from Tk.
void forget_hover(canvas_graph& g, std::string_view tag);
// The no-op Control-button-1 binding that keeps a control-click on a vertex
// from selecting or moving it.
void control_click_init(canvas_graph& g, canvas_vertex& v);
// The rubber band's drag bindings, made once per canvas.
void rubber_band_create(canvas_graph& g);


}  // namespace Graph_ctk::detail
