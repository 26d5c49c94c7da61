// The definition list of a definition-editor window: every definition of the
// application, one line "library/name" each, sorted by bytes (a local
// definition reads "/name"), above two icon buttons "Create definition" and
// "Remove definition".
//
// The list changes nothing in the model: the window installs an action for
// a double-click (open the definition), a Control double-click (open it in
// a new window), a drag and drop (create a reference where it is dropped)
// and each button.
//
//     auto list = Def_picker::create(left_pane, app);
//     Tcltk::call("pack", Def_picker::as_container(*list), "-fill", "both");
//     Def_picker::set_def_browse_callback(*list, [=](const Def_picker::event_info&) { ... });
//     Def_picker::update(Browser::get_browse_mode(*b), std::nullopt, *list);   // at each redraw
//
// Mouse bindings. They sit on a binding tag of the list's own, placed after
// the listbox's standard tags (the standard behaviour runs first), and are
// active only while the tag is among the listbox's tags: `update` with a
// mode (the window's redraw) puts it there, whatever the mode; a new list
// has it off. They stay on while the window shows nothing (`Scratch`), so
// that a definition can be opened from the list of an application that has
// no main definition yet. The bindings belong to the list's frame: their
// callbacks are released when the frame is destroyed.
//
// Drag. A press grabs the definition of the line under the pointer and
// defers the creation of the drag visual (a small undecorated window
// showing the definition's name) to the first motion; the release destroys
// the visual and runs the drop action with the grabbed definition. A click
// without motion therefore never shows the visual.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "gui/browser/browser.hpp"
#include "gui/browser/browser_view.hpp"

namespace Def_picker {

using Definition::definition;
// The Tk event of a mouse action: the widget, the button, the pointer in the
// widget and on the screen.
using event_info = Browser_view::event_info;

// The drag visual not yet made: the press recorded what to show and where.
struct deferred_visual {
  std::int64_t x = 0, y = 0;
  std::shared_ptr<definition> def;
};
// None, deferred, or the visual's toplevel.
using drag_visual_state = std::variant<std::monostate, deferred_visual, std::string>;

struct def_picker {
  std::string bind_tag;
  drag_visual_state drag_visual;
  std::string listbox;
  std::string create_button;
  std::string remove_button;
  std::shared_ptr<Napp_v::t> application;
  std::string frame;
  // The definition grabbed at the last press in the list (none before the
  // first press, or when the press found no definition).
  std::shared_ptr<definition> drag_target;
};

// Builds the list in a new frame of the parent (not packed) and fills it.
// The bindings are inactive until the first `update` with a mode.
std::shared_ptr<def_picker> create(std::string_view parent, std::shared_ptr<Napp_v::t> application);

// Refills the lines from the application and marks one line: the given
// index, or else the line that was active (the one before it when the
// active line was the last one and the list lost a line; the last line when
// the index falls past the end). With a mode, whichever it is, the
// bindings are activated.
void update(const std::optional<Browser::browse_kind>& mode, const std::optional<std::int64_t>& index,
            def_picker& l);

// The definition named by the active line; Not_found when it names none
// (an empty list, a definition gone).
definition& get_selected_def(def_picker& l);
// The outer frame.
const std::string& as_container(const def_picker& l);

// Double-click on a line.
void set_def_browse_callback(def_picker& l, std::function<void(const event_info&)> action);
// Double-click with Control held.
void set_def_browse_in_new_win_callback(def_picker& l, std::function<void(const event_info&)> action);
// Press, motion and release of the first button: the drop action receives
// the release event and the grabbed definition.
void set_selection_callback(def_picker& l, std::function<void(const event_info&, definition&)> drop);
// The command of "Create definition".
void set_add_callback(def_picker& l, std::function<void()> action);
// The command of "Remove definition": refill and mark the active line (the
// last one when it lay past the end), then the action.
void set_rm_callback(def_picker& l, std::function<void()> action);

// Puts the bind tag at the end of the listbox's tags (once).
void activate(def_picker& l);
// Takes the bind tag out of the listbox's tags.
void deactivate(def_picker& l);

// The drag visual showing the definition, its top-left corner at the
// screen position; returns its toplevel.
std::string drag_visu_create(std::int64_t x, std::int64_t y, def_picker& l, const definition& d);
// Destroys the drag visual if one was made; a deferred one is dropped.
void destroy_drag(def_picker& l);
// The grabbed definition; Not_found when nothing was grabbed.
definition& get_target_def(const def_picker& l);

// A Tk photo image made from GIF bytes, from memory.
std::string create_image_from_data(std::string_view gif);

// The line of a definition: library, "/", name.
std::string line_of(const definition& d);

}  // namespace Def_picker
