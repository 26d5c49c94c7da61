// Modal windows: while one is shown, the rest of the interface gets no
// input, the window stays reachable, and its caller waits in a nested event
// loop until the window's own buttons end the wait. Afterwards the previous
// keyboard focus and grab come back and the window is destroyed.
//
//     auto modal = ModalBehaviour::create(top);
//     ... build the window; its buttons do their work, then call
//     ModalBehaviour::end_wait(modal) ...
//     ModalBehaviour::add_to_win(top, entry, modal);   // returns when ended
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ModalBehaviour {

// The (wait, end wait) pair of one window. wait runs a nested event loop
// until end_wait is called or the window is destroyed; end_wait may be
// called any number of times, also after the wait ended or the window went.
struct modal_behaviour {
  std::function<void()> wait;
  std::function<void()> end_wait;
};

// The pair for the window, which may still be empty.
modal_behaviour create(std::string_view window);
// Shows the window modally: takes a local grab (a refused grab is ignored),
// raises the window, gives the focus to `focus_widget`, makes a button press
// inside the window raise it again, and waits; when the wait ends, gives the
// focus back, destroys the window and restores the grab held before, with
// its global or local status.
void add_to_win(std::string_view window, std::string_view focus_widget, const modal_behaviour& modal);
// The second operation of the pair.
void end_wait(const modal_behaviour& modal);
// The window whose wait is the innermost one in progress (the box the
// program waits for an answer from, whatever the grab); none when no wait
// runs.
std::optional<std::string> innermost_wait();

// The input state a modal window takes away and gives back.
struct saved_input {
  std::optional<std::string> focus;        // the widget that had the focus
  std::optional<std::string> grab;         // the window that held a grab
  bool grab_global = false;                // its status
};
// The focus and the grab on the display of `window`, now.
saved_input save_input(std::string_view window);
// A local grab on the window once it is visible; a refusal is ignored.
void try_grab(std::string_view window);
// The focus back to the saved widget, if any (a failure is ignored).
void restore_focus(const saved_input& saved);
// The saved grab set again, global or local (a failure is ignored).
void restore_grab(const saved_input& saved);

}  // namespace ModalBehaviour
