// Vertices moved by program: one vertex, the alignment on the 40-pixel
// grid, and the automatic placements in columns.
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "gui/editors/graph_ctk_internal.hpp"

namespace Graph_ctk {

namespace {

constexpr std::int64_t grid_step = 40;

// Moves the vertex: its callback, its position, its items and handles by
// id, then the edges at its ports.
void move_vertex(canvas_graph& g, canvas_vertex& v, point delta) {
  auto keep = v.shared_from_this();
  detail::call_if(v.on_move, v.name, delta);
  v.position.x += delta.x;
  v.position.y += delta.y;
  item_ids ids = v.items;
  ids.insert(ids.end(), v.handles.begin(), v.handles.end());
  detail::move_items(g.canvas, ids, delta);
  std::set<std::int64_t, std::greater<>> edges;
  for (const auto& p : v.ports) edges.insert(p->edges.begin(), p->edges.end());
  for (std::int64_t n : edges)
    if (canvas_edge* e = g.edges.find(n)) edge_redraw(g, *e);
}

void move_to(canvas_graph& g, canvas_vertex& v, point to) {
  move_vertex(g, v, {to.x - v.position.x, to.y - v.position.y});
}

std::vector<canvas_vertex*> all_vertices(const canvas_graph& g) {
  std::vector<canvas_vertex*> out;
  out.reserve(g.vertices.size());
  for (const auto& v : g.vertices) out.push_back(v.get());
  return out;
}

}  // namespace

void vertex_move(canvas_graph& g, const std::string& name, point delta) {
  move_vertex(g, find_vertex(g, name), delta);
}

std::int64_t rint(double x) {
  const double r = std::floor(x + 0.5);
  // 2^63 is exactly representable; every double below it fits.
  constexpr double limit = 9223372036854775808.0;
  if (!(r >= -limit && r < limit)) throw Invalid_argument("Graph_ctk.rint");
  return static_cast<std::int64_t>(r);
}

std::int64_t quantize(std::int64_t v, std::int64_t s) {
  if (s == 0) throw Invalid_argument("Graph_ctk.quantize");
  return s * rint(static_cast<double>(v) / static_cast<double>(s));
}

point diff_fit_pos(point p) { return {quantize(p.x, grid_step) - p.x, quantize(p.y, grid_step) - p.y}; }

void graph_fit(canvas_graph& g) {
  for (canvas_vertex* v : all_vertices(g)) move_vertex(g, *v, diff_fit_pos(v->position));
}

void place_column(canvas_graph& g, const std::vector<canvas_vertex*>& vertices, std::int64_t column_x, point base,
                  std::int64_t step_y) {
  std::int64_t y = base.y;
  for (canvas_vertex* v : vertices) {
    move_to(g, *v, {base.x + column_x, y});
    y += step_y;
  }
}

void place_non_oriented(canvas_graph& g, point base, point steps) {
  std::vector<canvas_vertex*> remaining = all_vertices(g);
  std::int64_t column_x = 0;
  while (!remaining.empty()) {
    const vtype kind = remaining.front()->kind;
    std::vector<canvas_vertex*> group, others;
    for (canvas_vertex* v : remaining) (v->kind == kind ? group : others).push_back(v);
    place_column(g, group, column_x, base, steps.y);
    column_x += steps.x;
    remaining = std::move(others);
  }
}

void place_oriented(canvas_graph& g, const predecessors_fn& predecessors, point base, point steps) {
  // Layer by layer: a vertex is ready once none of its
  // predecessors is left to place. Each vertex counts its predecessors
  // still to place, and each placed vertex counts down its successors',
  // so that a layer costs what it touches.
  const std::vector<canvas_vertex*> all = all_vertices(g);
  std::unordered_map<canvas_vertex*, std::size_t> order;  // index in `vertices`
  for (std::size_t k = 0; k < all.size(); ++k) order.emplace(all[k], k);
  std::vector<std::vector<canvas_vertex*>> preds(all.size());
  std::vector<canvas_vertex*> current;
  std::vector<bool> in_rest(all.size(), false);
  for (std::size_t k = 0; k < all.size(); ++k) {
    preds[k] = predecessors ? predecessors(*all[k]) : std::vector<canvas_vertex*>{};
    if (preds[k].empty())
      current.push_back(all[k]);
    else
      in_rest[k] = true;
  }
  std::vector<std::size_t> waiting(all.size(), 0);            // predecessors in the rest
  std::vector<std::vector<std::size_t>> successors(all.size());  // among the rest
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (!in_rest[k]) continue;
    for (canvas_vertex* p : preds[k]) {
      auto it = order.find(p);
      if (it == order.end() || !in_rest[it->second]) continue;
      ++waiting[k];
      successors[it->second].push_back(k);
    }
  }
  // The vertices of the rest that nothing waits for are ready after the
  // first column.
  std::set<std::size_t> ready;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (in_rest[k] && waiting[k] == 0) ready.insert(k);

  std::int64_t column_x = 0;
  while (!current.empty()) {
    place_column(g, current, column_x, base, steps.y);
    column_x += steps.x;
    current.clear();
    std::set<std::size_t> next;
    for (std::size_t k : ready) {
      in_rest[k] = false;
      current.push_back(all[k]);
    }
    for (std::size_t k : ready)
      for (std::size_t s : successors[k])
        if (in_rest[s] && --waiting[s] == 0) next.insert(s);
    ready = std::move(next);
  }
}

}  // namespace Graph_ctk
