// The actions of a definition-editor window: the pointer (selection, rubber
// band, moves), undo and redo, the navigation through the definition
// hierarchy and the information shown on hover.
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

#include "common/cond.hpp"
#include "gui/browser/cvs_info.hpp"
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

// ---------------------------------------------------------------------------
// Hover

// The description of the reference or port under the pointer, written to
// the main window's information text (emptied first unless it keeps its
// information) and, while info bubbles are on, in a bubble at the pointer.
void show_info_bubbles(Ihm_ctk::main_window& mw, Cvs_info::cvs_info& info, const pointer& e);

}  // namespace Cvs_callbacks
