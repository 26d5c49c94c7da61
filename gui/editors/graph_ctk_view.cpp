// The view of the graph canvas: window and canvas coordinates, the scroll
// region, the zoom step and the popup menu of button 3.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "gui/editors/graph_ctk_internal.hpp"

namespace Graph_ctk {

namespace {

constexpr std::int64_t region_margin = 5;

// The visible part of the scroll region along one axis, as fractions.
std::pair<double, double> view_fractions(const std::string& canvas, const char* view) {
  const auto f = Tcltk::call_obj(canvas, view).elements();
  return {f.at(0).to_double(), f.at(1).to_double()};
}

}  // namespace

point origin(const std::string& canvas) {
  // The first two runs of digits and minus signs of the region's text.
  const std::string region = Tcltk::call(canvas, "cget", "-scrollregion");
  std::vector<std::int64_t> found;
  std::size_t i = 0;
  while (i < region.size() && found.size() < 2) {
    auto in_run = [&](std::size_t k) { return std::isdigit(static_cast<unsigned char>(region[k])) || region[k] == '-'; };
    if (!in_run(i)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < region.size() && in_run(j)) ++j;
    std::int64_t v = 0;
    std::from_chars(region.data() + i, region.data() + j, v);
    found.push_back(v);
    i = j;
  }
  if (found.size() < 2) return {0, 0};
  return {found[0], found[1]};
}

point conv_window_canvas(const std::string& canvas, std::int64_t x, std::int64_t y) {
  const double w = static_cast<double>(Tcltk::call_int("winfo", "width", canvas));
  const double h = static_cast<double>(Tcltk::call_int("winfo", "height", canvas));
  const point o = origin(canvas);
  const auto [xa, xb] = view_fractions(canvas, "xview");
  const auto [ya, yb] = view_fractions(canvas, "yview");
  auto offset = [](double size, double a, double b) {
    return b > a ? static_cast<std::int64_t>(size * a / (b - a)) : std::int64_t{0};
  };
  return {o.x + offset(w, xa, xb) + x, o.y + offset(h, ya, yb) + y};
}

void set_scrollregion(const std::string& canvas) {
  const std::int64_t w = Tcltk::call_int("winfo", "width", canvas);
  const std::int64_t h = Tcltk::call_int("winfo", "height", canvas);
  const point corner = conv_window_canvas(canvas, 0, 0);
  // Without items: the window from the view's corner, or from the origin
  // when the corner is past it. With items: from the corner or the items,
  // whichever comes first, to the items' far side (5 pixels around them),
  // at least a window wide and high. The region is 2 pixels smaller than
  // the window, so that a drawing that fits shows no scrolling. Measured
  // from the region's start, not from the items, so that items far past
  // the corner stay inside.
  std::int64_t x0 = std::min<std::int64_t>(corner.x, 0), y0 = std::min<std::int64_t>(corner.y, 0);
  std::int64_t x1 = x0 + w, y1 = y0 + h;
  const std::string not_handle = std::string("!") + detail::handle_tag;
  const auto box = Tcltk::call_obj(canvas, "bbox", not_handle).elements();
  if (box.size() == 4) {
    x0 = std::min(corner.x, box[0].to_int() - region_margin);
    y0 = std::min(corner.y, box[1].to_int() - region_margin);
    x1 = std::max(x0 + w, box[2].to_int() + region_margin);
    y1 = std::max(y0 + h, box[3].to_int() + region_margin);
  }
  Tcltk::call(canvas, "configure", "-scrollregion", Tcltk::list(x0, y0, x1 - 2, y1 - 2));
}

zoom_step conv_zoom(const std::string& canvas, double factor, std::string_view orientation) {
  const std::int64_t w = Tcltk::call_int("winfo", "width", canvas);
  const std::int64_t h = Tcltk::call_int("winfo", "height", canvas);
  const point c = conv_window_canvas(canvas, w / 2, h / 2);
  const double cx = static_cast<double>(c.x), cy = static_cast<double>(c.y);
  if (orientation == "Both") return {cx, cy, factor, factor};
  if (orientation == "Horizontal") return {cx, 0.0, factor, 1.0};
  if (orientation == "Vertical") return {0.0, cy, 1.0, factor};
  return {};
}

void change_menu(const std::string& widget, const std::string& menu) {
  // Tk replaces every % of a binding's text: the menu's name keeps its own
  // by doubling them.
  std::string name;
  for (char ch : Tcltk::quote(menu)) {
    name += ch;
    if (ch == '%') name += '%';
  }
  Tcltk::call("bind", widget, "<ButtonPress-3>", "tk_popup " + name + " %X %Y");
}

}  // namespace Graph_ctk
