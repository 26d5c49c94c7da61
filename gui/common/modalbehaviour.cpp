#include "gui/common/modalbehaviour.hpp"

#include <memory>
#include <vector>

#include "gui/common/tcltk.hpp"

namespace ModalBehaviour {

saved_input save_input(std::string_view window) {
  saved_input s;
  try {
    std::string f = Tcltk::call("focus");
    if (!f.empty()) s.focus = f;
  } catch (const Tcltk::Tk_error&) {
  }
  try {
    auto grabs = Tcltk::call_list("grab", "current", window);
    if (!grabs.empty()) {
      s.grab = grabs.front();
      s.grab_global = Tcltk::call("grab", "status", grabs.front()) == "global";
    }
  } catch (const Tcltk::Tk_error&) {
  }
  return s;
}

void try_grab(std::string_view window) {
  try {
    if (!Tcltk::exists(window)) return;
    // Tk grabs only a window that is shown; a new one is mapped when idle.
    Tcltk::update_idletasks();
    if (Tcltk::call("wm", "state", window) == "normal")
      Tcltk::wait_until([&] { return !Tcltk::exists(window) || Tcltk::call_bool("winfo", "viewable", window); });
    if (Tcltk::exists(window)) Tcltk::call("grab", "set", window);
  } catch (const Tcltk::Tk_error&) {
    // Another application holds a global grab: the window works without.
  }
}

void restore_focus(const saved_input& saved) {
  if (!saved.focus) return;
  try {
    Tcltk::call("focus", *saved.focus);
  } catch (const Tcltk::Tk_error&) {
    // The widget has gone.
  }
}

void restore_grab(const saved_input& saved) {
  if (!saved.grab) return;
  try {
    if (saved.grab_global)
      Tcltk::call("grab", "set", "-global", *saved.grab);
    else
      Tcltk::call("grab", "set", *saved.grab);
  } catch (const Tcltk::Tk_error&) {
  }
}

namespace {

// The windows whose waits are in progress, the innermost last.
std::vector<std::string>& waits() {
  static std::vector<std::string> w;
  return w;
}

}  // namespace

modal_behaviour create(std::string_view window) {
  struct wait_state {
    bool ended = false;
  };
  auto state = std::make_shared<wait_state>();
  // The wait also ends with the window, so that a window closed by any
  // means never leaves its caller waiting.
  Tcltk::on_destroy(window, [state] { state->ended = true; });
  modal_behaviour m;
  m.wait = [state, w = std::string(window)] {
    waits().push_back(w);
    struct done {
      ~done() { waits().pop_back(); }
    } pop;
    Tcltk::wait_until([state] { return state->ended; });
  };
  m.end_wait = [state] { state->ended = true; };
  return m;
}

std::optional<std::string> innermost_wait() {
  if (waits().empty()) return std::nullopt;
  return waits().back();
}

void end_wait(const modal_behaviour& modal) { modal.end_wait(); }

void add_to_win(std::string_view window, std::string_view focus_widget, const modal_behaviour& modal) {
  std::string w(window);
  saved_input saved = save_input(w);
  try_grab(w);
  if (Tcltk::exists(w)) {
    Tcltk::call("raise", w);
    Tcltk::call("focus", focus_widget);
    Tcltk::bind(w, "<ButtonPress>", [w] {
      Tcltk::call("wm", "deiconify", w);
      Tcltk::call("raise", w);
    });
  }
  modal.wait();
  restore_focus(saved);
  Tcltk::destroy(w);
  restore_grab(saved);
}

}  // namespace ModalBehaviour
