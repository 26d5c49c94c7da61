/*
 * Keeps a single Tk toplevel under a fixed path and reuses it: showing sets its text, place and
 * visibility, hiding only withdraws it.
 */
#include "gui/common/bubble_ctk.hpp"

#include "gui/common/tcltk.hpp"

namespace Bubble_ctk {

namespace {
constexpr const char* top = ".corvane_bubble";
constexpr const char* message = ".corvane_bubble.message";
}  // namespace

std::string window() { return top; }

void init() {
  // The widget's existence is the only state kept, so a destroyed tooltip is rebuilt by the next
  // print.
  if (Tcltk::exists(top)) return;
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "overrideredirect", top, 1);
  Tcltk::call("message", message, "-background", "yellow");
  Tcltk::call("pack", message);
  Tcltk::call("wm", "withdraw", top);
}

void print(int x, int y, std::string_view text) {
  init();
  Tcltk::update_idletasks();
  Tcltk::call(message, "configure", "-text", text);
  Tcltk::call("raise", top);
  // For x = 100 and y = 50 this gives "+109+58".
  Tcltk::call("wm", "geometry", top, "+" + std::to_string(x + 9) + "+" + std::to_string(y + 8));
  Tcltk::call("wm", "deiconify", top);
}

void reset() {
  if (Tcltk::exists(top) && Tcltk::call("wm", "state", top) != "withdrawn") Tcltk::call("wm", "withdraw", top);
}

}  // namespace Bubble_ctk
