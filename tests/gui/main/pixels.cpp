#include "main/pixels.hpp"

// After the others: X11 defines macros (None, Bool...) that they use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Gui_test {

std::optional<std::pair<int, int>> find_colour(unsigned long window, unsigned long rgb) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  // A window gone meanwhile is an error of ours to ignore, not the end of
  // the test program.
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XWindowAttributes a{};
  XGetWindowAttributes(d, window, &a);
  std::optional<std::pair<int, int>> found;
  if (XImage* img = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
    for (int y = 0; y < a.height && !found; ++y)
      for (int x = 0; x < a.width && !found; ++x)
        if ((XGetPixel(img, x, y) & 0xffffff) == rgb) found = {x, y};
    XDestroyImage(img);
  }
  XSync(d, False);
  XCloseDisplay(d);
  XSetErrorHandler(previous);
  return found;
}

}  // namespace Gui_test
