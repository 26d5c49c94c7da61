// The actions of a definition-editor window: the editing dialogs, the
// editing of the selection (delete, copy, cut, paste, superblock), the
// drawing of dependences, the pointer (selection, rubber band, moves), undo
// and redo, the navigation through the definition hierarchy, the context
// and history menus, the information shown on hover and the PostScript
// export.
//
// Every action works on one window's state (gui/browser/cvs_info.hpp).
// Navigation changes only the window's browser and then sends the
// view-change event to that window's canvas, which records the view in the
// history and redraws the window with reset; edits report through
// `Cor_event`, which makes every window redraw.
//
//     Cvs_callbacks::select_init(*info, false, {x, y});   // ButtonPress-1
//     Cvs_callbacks::home(*info);                          // "Main"
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/cond.hpp"
#include "gui/browser/cvs_info.hpp"
#include "gui/common/cor_menu.hpp"
#include "gui/common/main_window.hpp"

namespace Cvs_callbacks {

// The pointer fields of an event: in window coordinates, and on the screen.
struct pointer {
  std::int64_t x = 0, y = 0;
  std::int64_t root_x = 0, root_y = 0;
};

// The pointer in canvas coordinates.
Cvs_info::position canvas_pos(const Cvs_info::cvs_info& info, const pointer& e);

// ---------------------------------------------------------------------------
// Editing dialogs. Each asks for a text, parses it and applies a checked
// edit; a refused text is explained in the dialog, which stays open.

// The create-definition dialog (a name and parameters, and the class).
void add_definition(Cvs_info::cvs_info& info);
// The (title, help) of the create-definition dialog for the class.
std::pair<std::string, std::string> title_and_help(const std::string& cls);
// Deletes the definition selected in the definition list, unchecked.
void remove_definition(Cvs_info::cvs_info& info);
// Makes the visible definition the main one and shows it.
void set_as_main(Cvs_info::cvs_info& info);
// "Create Reference" to `called`, the new references placed from the point.
void add_reference_list_internal(Cvs_info::cvs_info& info, Cvs_info::position at, Definition::definition& called);
// "Create Port", the new ports placed from the point.
void add_port_list(Cvs_info::cvs_info& info, Cvs_info::position at);
void add_condition_list(Cvs_info::cvs_info& info);
// Deletes the visible condition, showing the next one.
void delete_condition(Cvs_info::cvs_info& info);
void add_dependence(Cvs_info::cvs_info& info);
// The durations of the visible definition (non-modal, with Apply; not
// undoable).
void edit_durations(Cvs_info::cvs_info& info);
void edit_def_description(Cvs_info::cvs_info& info);
void edit_ref_description(Cvs_info::cvs_info& info, const Basictypes::vertex& r);

// The built-in help texts of the dialogs, by lexicon key ("~syntax port").
std::string builtin_help(const std::string& key);
// The lexicon's help for the key, or the built-in one.
std::string help(const std::string& key);

// ---------------------------------------------------------------------------
// Selection editing

// The program-wide clipboard: model objects, replaced by each copy.
// An undo, a redo or another application replaces every definition: the
// clipboard keeps the definitions its references called when they were
// copied (so that what it holds stays readable), and a paste calls the
// definitions of those names in the application as it is then.
struct definition_clipboard {
  std::vector<Nport::nport> ports;
  std::vector<Basictypes::vertex> refs;
  std::vector<Basictypes::dependence> deps;
  // Per reference: the (library, name) of the definition it called, and
  // that definition.
  std::vector<std::pair<std::string, std::string>> called;
  std::vector<std::shared_ptr<Definition::definition>> keep;
};
definition_clipboard& clipboard();
bool is_clipboard_empty();

// Deletes the selected items of the visible definition, all or nothing: a
// refusal changes nothing and is shown in the window's error panel.
// `report` records the change (the superblock extraction reports its own).
// Returns whether the items were deleted.
bool delete_selection_internal(bool report, Cvs_info::cvs_info& info);
void copy(Cvs_info::cvs_info& info);
void cut(Cvs_info::cvs_info& info);
// Pastes the clipboard with its top-left corner at the point (the pointer
// for the key and the menu).
void paste(Cvs_info::cvs_info& info);
void paste_at(Cvs_info::cvs_info& info, Cvs_info::position at);
void make_super_bloc_from_selection(Cvs_info::cvs_info& info);

// Drawing a dependence from a port (middle button, or Control and the first
// button): the rubber line follows the pointer; the drop on a port adds the
// dependence (asking the class of a loop).
void start_port_drag(Cvs_info::cvs_info& info, const pointer& e);
void drag_port_line(Cvs_info::cvs_info& info, const pointer& e);
void drop_port_line(Cvs_info::cvs_info& info, const pointer& e);

// Whether a dependence is being drawn on the window's canvas (its rubber
// line is there): the drag then moves nothing.
bool drawing_dependence(const Cvs_info::cvs_info& info);

// ---------------------------------------------------------------------------
// Selection and moves

// Press of the first button: records the press point; over an item, selects
// it alone (unless it is selected already) or, with `extend`, toggles it;
// over the background, starts the rubber band.
void select_init(Cvs_info::cvs_info& info, bool extend, const pointer& e);
// Motion: the rubber band spans the press point and the pointer.
void select_drag(Cvs_info::cvs_info& info, const pointer& e);
// Release: the rubber band (if any) is removed and what it encloses is
// selected, replacing the selection unless `extend`.
void select_done(Cvs_info::cvs_info& info, bool extend, const pointer& e);

// Motion over a selected item: moves the selection once the pointer has
// left the 4-pixel zone around the press point, then follows it.
void move_selection(Cvs_info::cvs_info& info, const pointer& e);
// Release: reports a move that happened (`Cor_event::move_done`) while the
// window's `moving` flag is still set, then clears it.
void move_done(Cvs_info::cvs_info& info);

// ---------------------------------------------------------------------------
// Undo and redo: the selection emptied, one step of the program's undo
// manager, then `Cor_event::undo_done`.

void undo(Cvs_info::cvs_info& info);
void redo(Cvs_info::cvs_info& info);

// ---------------------------------------------------------------------------
// Navigation

// Enters the reference under the pointer, with the first condition of the
// definition it calls.
void enter_ref(Cvs_info::cvs_info& info);
void leave_to_parent(Cvs_info::cvs_info& info);
void home(Cvs_info::cvs_info& info);
// Broadcasts the change event; changes nothing.
void refresh(Cvs_info::cvs_info& info);
void change_condition(Cvs_info::cvs_info& info, const Cond::cond& c);
// Shows the definition selected in the definition list.
void browse_def(Cvs_info::cvs_info& info);
// Shows the view of a history entry.
void go(const Browser::browse_mode& view, Cvs_info::cvs_info& info);
// Places the references of the visible body in layers, with the spacing
// asked for.
void autopos(Cvs_info::cvs_info& info);
// The History menu of the menubutton, built anew: one entry per history
// entry, newest first. Returns the menu.
std::string popup_history(const std::string& menubutton, Cvs_info::cvs_info& info);

// ---------------------------------------------------------------------------
// Context menu and export

// The items of the context menu for the window as it is now (the point is
// where "Create port" and "Create reference" place).
std::vector<Cor_menu::menu_item> contextual_menu_items(Cvs_info::cvs_info& info, Cvs_info::position at);
// Records the pointer, builds the menu anew (the previous one destroyed)
// and posts it at the pointer. Returns the menu.
std::string show_contextual_menu(Cvs_info::cvs_info& info, const pointer& e);
// Writes the visible area of the canvas as PostScript to a file asked for
// (".ps" added when the name has no extension); a file that cannot be
// written is said, its message followed by "!", in a modal box titled
// "Error" over the window.
void postscript(Cvs_info::cvs_info& info);

// ---------------------------------------------------------------------------
// Hover

// The description of the reference or port under the pointer, written to
// the main window's information text (emptied first unless it keeps its
// information) and, while info bubbles are on, in a bubble at the pointer.
void show_info_bubbles(Ihm_ctk::main_window& mw, Cvs_info::cvs_info& info, const pointer& e);

}  // namespace Cvs_callbacks
