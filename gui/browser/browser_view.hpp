// The navigation bar at the top of a definition-editor window: an entry
// showing the browser's mode text, then the buttons "Up In Main", "Main",
// the menubutton "History", and the buttons "Refresh" and "Auto-position",
// from left to right.
//
// The bar only shows: the window gives each button its action with the
// setters below. An action runs when any mouse button is pressed over its
// widget, at the press and not at the release; the buttons have no Tk
// command of their own. The entry is written by the program only: what the
// user types into it is overwritten at the next update of the browser.
//
//     auto bar = Browser_view::create(top, browser);
//     Tcltk::call("pack", Browser_view::as_container(bar), "-side", "top", "-fill", "x");
//     Browser_view::set_main_btn_callback(bar, [=](const Browser_view::event_info&) {
//       Browser::home(*browser);
//       Cor_event::viewchange_done(canvas);
//     });
//
// The bar makes its redraw the browser's `on_update`. When the bar's
// window is destroyed, the browser's `on_update` goes back to doing
// nothing and the browser leaves the registry of live browsers, so that no
// later update reaches a destroyed window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/browser/browser.hpp"

namespace Browser_view {

struct browser_view {
  std::string frame;
  std::string path_entry;
  std::string up_button;
  std::string main_button;
  std::string history_button;
  std::string refresh_button;
  std::string autopos_button;
  std::shared_ptr<Browser::browser> browser;
};

// The Tk event of an action: the widget, the mouse button pressed, and the
// pointer in the widget and on the screen.
struct event_info {
  std::string widget;
  std::int64_t button = 0;
  std::int64_t x = 0, y = 0;
  std::int64_t root_x = 0, root_y = 0;
};
using action = std::function<void(const event_info&)>;
// The event read from the values of the substitutions "%W", "%b", "%x",
// "%y", "%X", "%Y", given in that order; button 0 for an event without one.
event_info event_of(const std::vector<std::string>& w);

// Builds the bar in a new frame of the parent (not packed), installs its
// redraw as the browser's `on_update` and shows the browser's mode text.
browser_view create(std::string_view parent, std::shared_ptr<Browser::browser> browser);
// Replaces the whole text of the entry with the browser's mode text.
void redraw(const browser_view& bar);
// The bar's frame, for packing.
const std::string& as_container(const browser_view& bar);

// Bind the action to a press of any mouse button on that widget, replacing
// the action bound before.
void set_main_btn_callback(const browser_view& bar, action a);
void set_up_btn_callback(const browser_view& bar, action a);
void set_refresh_btn_callback(const browser_view& bar, action a);
void set_autopos_btn_callback(const browser_view& bar, action a);
// Calls `make` with the "History" menubutton and binds the action it returns
// to the menubutton (the action typically rebuilds the menubutton's menu,
// which Tk then posts).
void set_history_btn_callback(const browser_view& bar, const std::function<action(const std::string&)>& make);

}  // namespace Browser_view
