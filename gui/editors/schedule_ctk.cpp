// The schedule window record and the layout of the Gantt chart.
#include "gui/editors/schedule_ctk.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "graphs/adequationtypes.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace Schedule_ctk {

using Graph_ctk::point;
using Schedule::display_operation_ptr;

// ---------------------------------------------------------------------------
// The window record

std::string string_of_direction(display_direction d) {
  return d == display_direction::Vertical ? "Vertical Display" : "Horizontal Display";
}

display_direction direction_of_string(std::string_view text) {
  if (text == "Vertical Display") return display_direction::Vertical;
  if (text == "Horizontal Display") return display_direction::Horizontal;
  throw Failure("Schedule_ctk.direction_of_string");
}

std::string vertex_name_of_operation(std::int64_t display_id) { return "operation " + std::to_string(display_id); }

std::string vertex_name(const schedule_vertex& v) {
  if (const auto* o = std::get_if<operation_vertex>(&v)) return vertex_name_of_operation(o->display_id);
  const auto& r = std::get<operator_vertex>(v).resource;
  return (std::holds_alternative<Types::Operator>(r) ? "operator " : "medium ") + Architecture::operator_class_name(r);
}

std::optional<std::int64_t> stored_position(const schedule_window& w, const Types::operator_class& r,
                                            display_direction d) {
  for (const auto& [key, position] : w.operator_positions)
    if (key.second == d && Architecture::operator_equal(key.first, r)) return position;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Lanes

bool is_simultaneous(const Schedule::display_operation& a, const Schedule::display_operation& b) {
  // Two operations that start together overlap on the chart whatever their
  // lengths (alternatives under exclusive conditions often do), which the
  // schedule's own test leaves out.
  return a.start_time == b.start_time ||
         Adequationtypes::simultaneous({a.start_time, a.end_time}, {b.start_time, b.end_time});
}

lanes compute_lanes(const std::vector<display_operation_ptr>& operations) {
  lanes out;
  out.reserve(operations.size());
  std::vector<std::int64_t> taken;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    taken.clear();
    for (std::size_t j = 0; j < i; ++j)
      if (is_simultaneous(*operations[j], *operations[i])) taken.push_back(out[j].second);
    std::sort(taken.begin(), taken.end());
    std::int64_t lane = 1;
    for (std::int64_t t : taken) {
      if (t < lane) continue;
      if (t > lane) break;
      ++lane;
    }
    out.emplace_back(operations[i]->display_id, lane);
  }
  return out;
}

std::vector<std::pair<Types::operator_class, lanes>> split_by_cond(const Schedule::by_operator& l) {
  std::vector<std::pair<Types::operator_class, lanes>> out;
  out.reserve(l.size());
  for (const auto& [r, o] : l) out.emplace_back(r, compute_lanes(o.others));
  return out;
}

// ---------------------------------------------------------------------------
// Layout

namespace {

// What every band needs, computed once per layout from the whole display.
struct layout {
  bool horizontal = false;
  std::int64_t m = 0;           // line space of the canvas font
  std::int64_t lane_size = 0;   // s
  std::int64_t constants = 0;   // c, the length before time 0
  double max_end = 0.0;
  double time_scale = 0.0;      // k
};

std::int64_t truncated(double x) {
  // Times far out of the canvas (or not numbers) would not convert: they
  // are held at the edge of the 32-bit range Tk's coordinates can use.
  constexpr double bound = 2147483647.0;
  if (std::isnan(x)) return 0;
  return static_cast<std::int64_t>(std::clamp(x, -bound, bound));
}

std::int64_t highest_lane(const lanes& l) {
  std::int64_t h = 0;
  for (const auto& [id, lane] : l) h = std::max(h, lane);
  return h;
}

// Lays out one band at position p across the bands; returns the position
// of the next band.
std::int64_t display_operator(schedule_window& w, Graph_ctk::canvas_graph& g, const std::string& header_canvas,
                              const layout& lay, std::int64_t p, const Types::operator_class& r,
                              const Schedule::operator_display& shown, const lanes& band_lanes,
                              const chart_hooks& hooks) {
  const std::int64_t m6 = lay.m + 6;
  const std::int64_t s = lay.lane_size;
  const std::int64_t n_constants =
      w.show_constants ? static_cast<std::int64_t>(shown.constants.size()) : 0;

  const auto created = [&](const schedule_vertex& name, vertex_kind kind, point position, std::vector<int> specials,
                           Graph_ctk::vertex_drawer draw) {
    Graph_ctk::vertex_params params{.name = vertex_name(name), .kind = kind};
    params.position = position;
    params.special_tags = std::move(specials);
    params.draw = std::move(draw);
    if (hooks.vertex_callbacks) hooks.vertex_callbacks(name, params);
    Graph_ctk::vertex_create(g, params);
  };

  // The operations, in lanes.
  std::int64_t highest = 0;
  for (std::size_t i = 0; i < shown.others.size(); ++i) {
    const display_operation_ptr op = shown.others[i];
    const std::int64_t lane = band_lanes[i].second;
    highest = std::max(highest, lane);
    const std::int64_t across = p + (lane - 1) * s;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    if (w.scale) {
      begin = truncated(op->start_time * lay.time_scale);
      end = truncated(op->end_time * lay.time_scale);
    } else {
      begin = (op->rank - n_constants) * m6;
      end = begin + m6;
    }
    const point at = lay.horizontal ? point{begin, across} : point{across, begin};
    created(operation_vertex{op->display_id}, vertex_kind::Operation, at, {Graph_ctk::zoomable},
            [&w, &g, op, s, end](const std::string&, const std::string& tag, point position) {
              return draw_operation(w, g, s, *op, end, tag, position);
            });
  }
  const std::int64_t band_width = highest > 0 ? highest * s : (lay.horizontal ? m6 : s);

  // The constants, before time 0.
  if (w.show_constants) {
    for (std::size_t k = 0; k < shown.constants.size(); ++k) {
      const display_operation_ptr op = shown.constants[k];
      const std::int64_t kk = static_cast<std::int64_t>(k);
      const point at = lay.horizontal ? point{-lay.constants, p + kk * m6} : point{p, -(kk + 1) * m6 - 6};
      const std::int64_t far_end = lay.horizontal ? -6 : -6 - kk * m6;
      created(operation_vertex{op->display_id}, vertex_kind::Operation, at, {Graph_ctk::movable},
              [&w, &g, op, band_width, far_end](const std::string&, const std::string& tag, point position) {
                return draw_operation(w, g, band_width, *op, far_end, tag, position);
              });
    }
  }

  // The resource itself. Its only chart item is the band rectangle, which
  // follows the zoom.
  const std::int64_t band_length = truncated(lay.max_end * lay.time_scale);
  const point at = lay.horizontal ? point{-lay.constants, p} : point{p, -lay.constants};
  const std::string name = Architecture::operator_class_name(r);
  created(operator_vertex{r}, vertex_kind::Operator, at, {Graph_ctk::movable, Graph_ctk::zoomable},
          [&w, &g, header_canvas, band_length, band_width, name](const std::string&, const std::string& tag,
                                                                 point position) {
            return draw_operator(w, g, header_canvas, band_length, band_width, name, tag, position);
          });

  std::int64_t next = p + band_width + 3;
  if (lay.horizontal && w.show_constants && !shown.constants.empty())
    next += (static_cast<std::int64_t>(shown.constants.size()) - 1) * s;
  return next;
}

}  // namespace

void display(schedule_window& w, Graph_ctk::canvas_graph& g, const std::string& header_canvas,
             const Schedule::display& d, const chart_hooks& hooks) {
  const Schedule::by_operator& all = d.operators;
  // Every resource with the operations drawn: without the null ones unless
  // they are shown; constants are never left out.
  const Schedule::by_operator shown = w.show_null_operations ? all : Schedule::get_not_null_displays_by_operator(d);

  // The order of the bands: stored positions first, by position (equal
  // positions in the display's order), then the others in the reverse of
  // the display's order.
  std::vector<std::pair<std::int64_t, std::size_t>> placed;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (auto pos = stored_position(w, shown[i].first, w.direction)) placed.emplace_back(*pos, i);
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [pos, i] : placed) order.push_back(i);
  for (std::size_t i = shown.size(); i-- > 0;)
    if (!stored_position(w, shown[i].first, w.direction)) order.push_back(i);

  // What all bands share.
  layout lay;
  lay.horizontal = w.direction == display_direction::Horizontal;
  lay.m = Tcltk::call_int("font", "metrics", Ihmcommon_ctk::settings().font, "-linespace");
  const std::int64_t m6 = lay.m + 6;
  lay.max_end = Schedule::get_max_end_time(shown);
  std::vector<lanes> band_lanes;
  band_lanes.reserve(shown.size());
  std::int64_t lane_count = 0;
  std::size_t most_constants = 0;
  std::int64_t widest_constant = 0;
  for (const auto& [r, o] : shown) {
    band_lanes.push_back(compute_lanes(o.others));
    lane_count += std::max<std::int64_t>(highest_lane(band_lanes.back()), 1);
    most_constants = std::max(most_constants, o.constants.size());
    if (w.show_constants && lay.horizontal)
      for (const auto& c : o.constants)
        widest_constant = std::max(widest_constant, Ihmcommon_ctk::get_text_width(Schedule::get_display_name(*c)));
  }
  const std::int64_t canvas_width = Tcltk::call_int("winfo", "width", g.canvas);
  const std::int64_t canvas_height = Tcltk::call_int("winfo", "height", g.canvas);
  if (lay.horizontal) {
    lay.lane_size = m6;
  } else {
    // A canvas narrower than the gaps between the bands would give lanes of
    // no width, or of a negative one: every lane keeps at least one pixel.
    const std::int64_t free = canvas_width - 3 * static_cast<std::int64_t>(shown.size());
    lay.lane_size = lane_count > 0 ? std::max<std::int64_t>(free / lane_count, 1) : 1;
  }
  if (!w.show_constants)
    lay.constants = 6;
  else if (lay.horizontal)
    lay.constants = widest_constant + 12;
  else
    lay.constants = m6 * static_cast<std::int64_t>(most_constants) + 6;
  // When every operation ends at 0 (or the times are not finite) there is
  // nothing to scale: every box stands at time 0, with no length.
  const double along = static_cast<double>((lay.horizontal ? canvas_width : canvas_height) - lay.constants);
  lay.time_scale = lay.max_end > 0.0 && std::isfinite(lay.max_end) ? along / lay.max_end : 0.0;

  w.operator_positions.clear();
  std::int64_t p = 0;
  for (std::size_t i : order) {
    w.operator_positions.push_back({{shown[i].first, w.direction}, p});
    p = display_operator(w, g, header_canvas, lay, p, shown[i].first, shown[i].second, band_lanes[i], hooks);
  }

  if (w.show_arrows)
    arrows_graph_draw(g, d.successors);
  else
    arrows_graph_remove(g);
}

void refresh(schedule_window& w, Graph_ctk::canvas_graph& g, const chart_widgets& widgets,
             const Schedule::display& d, const chart_hooks& hooks) {
  const bool horizontal = w.direction == display_direction::Horizontal;
  const std::string side = horizontal ? "left" : "top";
  // Header geometry.
  if (horizontal) {
    Tcltk::call("pack", widgets.header_frame, "-side", "left", "-fill", "y");
    std::int64_t widest = 0;
    for (const auto& [r, o] : d.operators)
      widest = std::max(widest, Ihmcommon_ctk::get_text_width(Architecture::operator_class_name(r)));
    Tcltk::call(widgets.header_canvas, "configure", "-width", widest + 12, "-height", 300);
  } else {
    Tcltk::call("pack", widgets.header_frame, "-side", "top", "-fill", "x");
    Tcltk::call(widgets.header_canvas, "configure", "-width", 600, "-height", 25);
  }
  Tcltk::call("pack", widgets.header_canvas, "-fill", "both", "-expand", 1);
  Tcltk::call("pack", widgets.chart_frame, "-fill", "both", "-expand", 1, "-side", side);

  // Everything deleted, zooms back to 1.
  Graph_ctk::canvas_size(g, 600, 300);
  Tcltk::call(widgets.header_canvas, "delete", "all");
  Graph_ctk::reset(g);
  Graph_ctk::canvas_scale(g, 1.0);
  w.header_zoom = 1.0;

  if (hooks.rebuild_menus) hooks.rebuild_menus();

  // A resource is dragged across the bands only.
  Graph_ctk::option_set(g, Graph_ctk::option_move, horizontal ? "Vertical" : "Horizontal");

  display(w, g, widgets.header_canvas, d, hooks);
  all_labels_refresh(g, widgets.header_canvas);

  Graph_ctk::set_scrollregion(g.canvas);
  // Both views back to the origin in both directions: a chart drawn after
  // one of the other direction keeps nothing of its view.
  for (const std::string& c : {g.canvas, widgets.header_canvas}) {
    Tcltk::call(c, "xview", "moveto", 0);
    Tcltk::call(c, "yview", "moveto", 0);
  }
  header_follow(w, g.canvas, widgets.header_canvas);
}

void header_follow(const schedule_window& w, const std::string& chart, const std::string& header) {
  const bool horizontal = w.direction == display_direction::Horizontal;
  const auto region = Tcltk::call_obj(chart, "cget", "-scrollregion").elements();
  if (region.size() != 4) return;
  // Across the bands, from 0 to the header's far side: the names are drawn
  // from 0, and a region starting before it would push them out of the
  // header's narrow side.
  std::int64_t far = Tcltk::call_int("winfo", horizontal ? "width" : "height", header);
  const auto box = Tcltk::call_obj(header, "bbox", "all").elements();
  if (box.size() == 4) far = std::max(far, box[horizontal ? 2 : 3].to_int());
  const auto at = [&](std::size_t i) { return static_cast<std::int64_t>(std::floor(region[i].to_double())); };
  // Along the bands, the chart's region and the chart's origin: the two
  // canvases are as long on that axis, so a name stands over its band.
  Tcltk::call(header, "configure", "-scrollregion",
              horizontal ? Tcltk::list(0, at(1), far, at(3)) : Tcltk::list(at(0), 0, at(2), far));
  const char* along = horizontal ? "yview" : "xview";
  const double first = Tcltk::call_obj(chart, along).elements().at(0).to_double();
  Tcltk::call(header, along, "moveto", first);
  Tcltk::call(header, horizontal ? "xview" : "yview", "moveto", 0);
}

}  // namespace Schedule_ctk
