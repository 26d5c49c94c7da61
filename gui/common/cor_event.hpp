// Synthetic events between the windows of the interactive program, and the
// two hooks through which the main window learns that the application was
// modified.
//
// Besides being opened, closed and refreshed by the main window, the windows
// tell one another of changes only through six named events. A window that
// wants an event binds one of its widgets to it; the notifications below,
// which editing code calls after a change, deliver it.
//
//     Cor_event::bind(canvas, Cor_event::change_event, [=](const std::string&) { redraw(); });
//     ... an edit of the definition model ...
//     Cor_event::change_done(app, Change::change::add_references);
//
// The registry is ours, not Tk's virtual events, so that delivery is
// synchronous and a failing listener is contained: for each event name, a
// table from widget path to one listener. Delivery is synchronous: `send` and `broadcast` return after
// every listener concerned has run. Each listener runs behind the callback
// boundary (`Tcltk::guard`): a failing one is reported on standard error as
// "Uncaught exception: ..." and stops neither the others nor the sender. A
// destroyed widget loses its bindings at once (through `Tcltk::on_destroy`),
// so it receives nothing afterwards even when it never unbound.
//
// The hooks start as functions that fail; the main window installs both at
// start-up, before any window that sends notifications exists.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/change.hpp"
#include "common/napp_v.hpp"

namespace Cor_event {

// The six event names.
inline constexpr const char* change_event = "corvane_change_event";
inline constexpr const char* move_event = "corvane_move_event";
inline constexpr const char* viewchange_event = "corvane_viewchange_event";
inline constexpr const char* selectionchange_event = "corvane_selectionchange_event";
inline constexpr const char* undo_event = "corvane_undo_event";
inline constexpr const char* close_event = "corvane_close_event";

// ---------------------------------------------------------------------------
// The registry

// A listener receives the widget it was bound with.
using listener = std::function<void(const std::string& widget)>;

// After it, `fn` runs with the widget each time the event reaches the
// widget. A second bind of the same widget and event replaces the first; a
// widget may listen to several events. Invalid_argument when the widget does
// not exist.
void bind(std::string_view widget, std::string_view event, listener fn);
// Removes that binding, if any.
void unbind(std::string_view widget, std::string_view event);
// Delivers the event to that one widget; nothing when it has no binding for
// the event.
void send(std::string_view event, std::string_view widget);
// Delivers the event to every widget bound to it, one after the other (in
// no defined order). A widget destroyed or unbound by an earlier listener of
// the same broadcast is skipped.
void broadcast(std::string_view event);
// The number of widgets bound to the event (for tests and checks).
std::size_t listener_count(std::string_view event);

// ---------------------------------------------------------------------------
// The hooks

// Tells the main window that the application is modified, without an undo
// step.
std::function<void()>& mark_modified_hook();
// Makes the main window recompute its title.
std::function<void()>& refresh_title_hook();
// Installs both (the main window, at start-up).
void install_hooks(std::function<void()> mark_modified, std::function<void()> refresh_title);

// ---------------------------------------------------------------------------
// Notifications

// After a change of the definition model. Kind 0 (not undoable): calls the
// mark-modified hook; no undo step, the changed flag untouched. Any other
// kind: records an undo step of the application under that kind in the
// program-wide undo manager (the object must be registered with it) and
// sets the application's changed flag. Then broadcasts the change event and
// calls the refresh-title hook.
void change_done(Napp_v::t& app, Change::change kind);
// After objects were moved on a drawing: broadcasts the move event, then the
// mark-modified hook, then the refresh-title hook.
void move_done();
// The view of that one window changed: sends it the view-change event.
void viewchange_done(std::string_view widget);
// The selection changed: broadcasts the selection-change event.
void selectionchange_done();
// After an undo or a redo: broadcasts the undo event, then the refresh-title
// hook.
void undo_done();
// After the application was closed: broadcasts the close event, then the
// refresh-title hook.
void close_done();

}  // namespace Cor_event
