// The single tooltip window of the program: a yellow message in a toplevel
// without window-manager decoration, withdrawn when not shown.
#pragma once

#include <string>
#include <string_view>

namespace Bubble_ctk {

// Creates the tooltip window, withdrawn (once; later calls do nothing).
void init();
// Shows the tooltip with the text, its corner at the screen position
// (x + 9, y + 8). Creates the window first when `init` was not called.
void print(int x, int y, std::string_view text);
// Hides the tooltip when it is shown.
void reset();
// The tooltip's toplevel.
std::string window();

}  // namespace Bubble_ctk
