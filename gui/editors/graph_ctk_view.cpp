// The view of the graph canvas: window and canvas coordinates, the scroll
// region, panning, the canvas's size, the zoom and its sliders, and the
// popup menu of button 3.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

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
  // The usual formula, origin + trunc(width * first / (last - first)) + x,
  // is the offset of the view in the region when the whole window shows
  // the drawing: so it is on this canvas, made without border and
  // highlight ring. Tk knows that offset exactly, where the formula's
  // floating-point quotient may fall a hair below an integer and lose a
  // pixel.
  auto at = [&](const char* axis, std::int64_t v) {
    return static_cast<std::int64_t>(std::trunc(Tcltk::call_double(canvas, axis, v)));
  };
  return {at("canvasx", x), at("canvasy", y)};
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
  x1 -= 2;
  y1 -= 2;
  // A region that starts before the view's corner reaches past the view's
  // far side too: Tk keeps the view inside the region, and would move a
  // view that overhangs it on one side only (after a zoom in, the items
  // spread before the corner and stop short of the far side). A region
  // from the start and 2 pixels short of the window, let the view
  // jump there.
  if (x0 < corner.x) x1 = std::max(x1, corner.x + w);
  if (y0 < corner.y) y1 = std::max(y1, corner.y + h);
  Tcltk::call(canvas, "configure", "-scrollregion", Tcltk::list(x0, y0, x1, y1));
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

namespace {

// Moves the view along one axis to the other end (the pan of the view menu).
void pan(const std::string& canvas, const char* view) {
  set_scrollregion(canvas);
  const double right = view_fractions(canvas, view).second;
  Tcltk::call(canvas, view, "moveto", 1.0 - right);
  set_scrollregion(canvas);
}

}  // namespace

void origin_pan_x(const std::string& canvas) { pan(canvas, "xview"); }
void origin_pan_y(const std::string& canvas) { pan(canvas, "yview"); }

void origin_pan(const std::string& canvas) {
  origin_pan_x(canvas);
  origin_pan_y(canvas);
}

point change_coords(point p, std::int64_t dx, std::int64_t dy) { return {p.x + dx, p.y + dy}; }

void canvas_size(canvas_graph& g, std::int64_t width, std::int64_t height) {
  Tcltk::call(g.canvas, "configure", "-width", width, "-height", height);
  Tcltk::update();
}

void configure_resize(canvas_graph& g, std::function<void(std::int64_t, std::int64_t)> callback) {
  const std::string c = g.canvas;
  std::string script = Tcltk::binding(c, [c, callback = std::move(callback)](const Tcltk::words&) {
    set_scrollregion(c);
    if (callback) callback(Tcltk::call_int("winfo", "width", c), Tcltk::call_int("winfo", "height", c));
  });
  Tcltk::call("bind", c, "<Configure>", script);
  Tcltk::release(g.configure_script);
  g.configure_script = std::move(script);
}

// ---------------------------------------------------------------------------
// Zoom

namespace {

bool has_zoomable(const std::vector<int>& specials) {
  return std::find(specials.begin(), specials.end(), zoomable) != specials.end();
}

// The ids of every zoomable item the canvas knows: those drawn for the
// zoomable vertices and edges, and those given "Zoomable" by program.
item_ids zoomable_items(const canvas_graph& g) {
  item_ids ids;
  for (const auto& v : g.vertices)
    if (has_zoomable(v->special_tags)) ids.insert(ids.end(), v->items.begin(), v->items.end());
  for (const auto& e : g.edges)
    if (has_zoomable(e->special_tags)) ids.insert(ids.end(), e->items.begin(), e->items.end());
  ids.insert(ids.end(), g.extra_zoomable.begin(), g.extra_zoomable.end());
  return ids;
}

void check_zoom_value(double z) {
  if (!std::isfinite(z) || z <= 0.0) throw Invalid_argument("Graph_ctk.zoom: the zoom value is not a positive number");
}

}  // namespace

void zoom(canvas_graph& g, double z, std::string_view orientation, const canvas_selection& selection) {
  check_zoom_value(z);
  const double ratio = orientation == "Vertical" ? z / g.zoom_y : z / g.zoom_x;
  if (orientation == "Both" || orientation == "Horizontal")
    g.zoom_x = z;
  else if (orientation == "Vertical")
    g.zoom_y = z;
  const zoom_step step = conv_zoom(g.canvas, ratio, orientation);
  // Once per item, by id: a scale by a tag would search every item of the
  // canvas for each.
  if (step.factor_x != 1.0 || step.factor_y != 1.0) detail::scale_items(g.canvas, zoomable_items(g), step);
  for (canvas_vertex* v : selection.first) select(g, v);
  for (canvas_edge* e : selection.second) select(g, e);
  detail::call_if(g.on_zoom, g.canvas, z, std::string(orientation));
}

namespace {

void slider_zoom(canvas_graph& g, double v, const char* orientation) {
  const canvas_selection selection = selection_get(g);
  unselect_all(g.canvas);
  zoom(g, v, orientation, selection);
  set_scrollregion(g.canvas);
}

// Whether the slider's new value asks for no zoom: the current factor, or
// the value a program set (Tk calls a slider's command then too, and
// rounds the value to the slider's resolution).
bool no_zoom(std::optional<double>& set_by_program, double current, double v) {
  const bool programmed = set_by_program == v;
  set_by_program.reset();
  return programmed || v == current;
}

}  // namespace

void zoom_slider_y(canvas_graph& g, double v) {
  if (no_zoom(g.vscale_set, g.two_sliders ? g.zoom_y : g.zoom_x, v)) return;
  check_zoom_value(v);
  Tcltk::call(g.canvas, "itemconfigure", "string", "-fill", v < 1.0 ? "" : "black");
  slider_zoom(g, v, g.two_sliders ? "Vertical" : "Both");
}

void zoom_slider_x(canvas_graph& g, double v) {
  if (no_zoom(g.hscale_set, g.zoom_x, v)) return;
  check_zoom_value(v);
  slider_zoom(g, v, "Horizontal");
}

void canvas_scale(canvas_graph& g, double value) {
  check_zoom_value(value);
  g.zoom_x = value;
  g.zoom_y = value;
  Tcltk::call(g.hscale, "set", value);
  Tcltk::call(g.vscale, "set", value);
  g.hscale_set = Tcltk::call_double(g.hscale, "get");
  g.vscale_set = Tcltk::call_double(g.vscale, "get");
}

void configure_scale(canvas_graph& g, double from, double to, double resolution) {
  for (const auto& s : {g.hscale, g.vscale})
    Tcltk::call(s, "configure", "-from", from, "-to", to, "-resolution", resolution);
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
