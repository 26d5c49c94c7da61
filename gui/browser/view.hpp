// The definition-editor window (an algorithm window): a toplevel showing
// one definition at a time on a canvas, with the list of all definitions,
// the navigation bar, the condition tabs and the error panel around it, and
// every mouse, key and synthetic event of the window wired to the editor's
// actions.
//
// Any number of windows may be open on one application; they share the
// application, the undo manager and the coordinates of the graphic context,
// and keep each other up to date only through the synthetic events of
// `Cor_event`.
//
// Names. The n-th window built (n from 0, never reused) is titled
// " Algorithm window<n>"; that text is no Tk path, so the toplevel is a
// fresh child "algo..." of the parent and the text is its title.
//
// Lifetime. The window's state lives as long as its toplevel: the callbacks
// that hold it are the window's and are released when it is destroyed, by
// the window manager or by the close event, and its browser then leaves the
// registry of live browsers.
//
//     const std::string w = View::top_draw(mw, ".", app, std::nullopt, Graphic_tools::get());
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/napp_v.hpp"
#include "gui/browser/browser.hpp"
#include "gui/browser/cvs_info.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/main_window.hpp"

namespace View {

// The title of the window built with counter value n.
std::string window_title(std::int64_t n);
// The counter value of the next window.
std::int64_t next_window_number();

// Builds a window on the application, showing the browser's view (a new
// browser at the main definition when none is given), and returns its
// toplevel.
std::string top_draw(Ihm_ctk::main_window& mw, std::string_view parent, std::shared_ptr<Napp_v::t> application,
                     std::shared_ptr<Browser::browser> browser,
                     std::shared_ptr<Graphic_tools::graphic_context> graphic_context);

// The state of the window whose toplevel this is; null when it is no open
// definition-editor window.
std::shared_ptr<Cvs_info::cvs_info> find_window(std::string_view toplevel);

// Installs the window's bindings (called once by `top_draw`).
void set_canvas_bindings(Ihm_ctk::main_window& mw, const std::shared_ptr<Cvs_info::cvs_info>& info);

// The program-wide binding of a button press on the tag "all" that gives
// the keyboard focus to the widget clicked, unless it is a memo entry,
// which manages its focus itself. Installed once; later calls do nothing.
void install_focus_binding();

// Whether the pointer's screen position lies on the widget, its border
// included.
bool is_pointer_inside(std::string_view widget);

// The drop of a definition dragged from the list: over the canvas (its
// border included), the "Create Reference" dialog at the pointer.
void select_def(Cvs_info::cvs_info& info, Definition::definition& d);

// The "Refresh" button: broadcasts the change event, changing nothing.
void click_refresh();

// Installs the drawing's marker operation into the window state (start-up;
// `top_draw` does it too).
void init();

}  // namespace View
