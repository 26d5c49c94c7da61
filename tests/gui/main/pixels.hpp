// The pixels of a window of any program on the test display.
#pragma once

#include <optional>
#include <utility>

namespace Gui_test {

// The first pixel, in row order, of the colour (0xRRGGBB) in the window;
// none when there is none.
std::optional<std::pair<int, int>> find_colour(unsigned long window, unsigned long rgb);

}  // namespace Gui_test
