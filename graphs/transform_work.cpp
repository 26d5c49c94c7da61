#include "graphs/transform_work.hpp"

#include <algorithm>

namespace Transform::detail {

using Adeqtypes::compare_operation;
using Adeqtypes::internal_error;

std::size_t work_graph::ends_hash::operator()(const std::pair<operation, operation>& p) const {
  const std::size_t a = Adeqtypes::hash_operation(p.first);
  return a ^ (Adeqtypes::hash_operation(p.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

work_graph::node& work_graph::node_of(const operation& v) {
  auto [n, fresh] = nodes_.try_emplace(v);
  if (fresh || !n->alive) {
    n->alive = true;
    added_.push_back(v);
  }
  return *n;
}

void work_graph::add_vertex(const operation& v) { node_of(v); }

bool work_graph::mem_vertex(const operation& v) const {
  const node* n = nodes_.find(v);
  return n != nullptr && n->alive;
}

void work_graph::add_edge(const operation& s, const flat_label& l, const operation& d) {
  // The parallel chain of (s, d): node_of below does not touch by_ends_,
  // so the pointer stays good.
  edge_id* const parallel = by_ends_.try_emplace({s, d}, none).first;
  for (edge_id e = *parallel; e != none; e = edges_[e].next_parallel)
    if (edges_[e].alive && compare(edges_[e].e.label, l) == 0) return;
  const edge_id id = edges_.size();
  // A node reference lasts until the next insertion into nodes_: each is
  // done with before the next node_of.
  node& from = node_of(s);
  const edge_id next_out = from.out;
  from.out = id;
  node& to = node_of(d);
  const edge_id next_in = to.in;
  to.in = id;
  edges_.push_back(edge_rec{flat_edge{s, l, d}, next_out, next_in, *parallel, true});
  *parallel = id;
}

void work_graph::remove_edge(edge_id e) { edges_[e].alive = false; }

void work_graph::remove_vertex(const operation& v) {
  node* n = nodes_.find(v);
  if (n == nullptr || !n->alive) return;
  for (edge_id e = n->out; e != none; e = edges_[e].next_out) edges_[e].alive = false;
  for (edge_id e = n->in; e != none; e = edges_[e].next_in) edges_[e].alive = false;
  n->alive = false;
}

std::vector<work_graph::edge_id> work_graph::live(edge_id first, bool outgoing) const {
  std::vector<edge_id> out;
  for (edge_id e = first; e != none; e = outgoing ? edges_[e].next_out : edges_[e].next_in)
    if (edges_[e].alive) out.push_back(e);
  std::sort(out.begin(), out.end(), [&](edge_id a, edge_id b) {
    const flat_edge &x = edges_[a].e, &y = edges_[b].e;
    const int c = outgoing ? compare_operation(x.dst, y.dst) : compare_operation(x.src, y.src);
    return c != 0 ? c < 0 : compare(x.label, y.label) < 0;
  });
  return out;
}

std::vector<work_graph::edge_id> work_graph::out_edges(const operation& v) const {
  const node* n = nodes_.find(v);
  if (n == nullptr || !n->alive) return {};
  return live(n->out, true);
}

std::vector<work_graph::edge_id> work_graph::in_edges(const operation& v) const {
  const node* n = nodes_.find(v);
  if (n == nullptr || !n->alive) return {};
  return live(n->in, false);
}

std::vector<operation> work_graph::vertices_since(std::size_t mark) const {
  std::vector<operation> out;
  for (std::size_t i = mark; i < added_.size(); ++i)
    if (mem_vertex(added_[i])) out.push_back(added_[i]);
  std::sort(out.begin(), out.end(), [](const operation& a, const operation& b) { return compare_operation(a, b) < 0; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

flat_graph work_graph::to_flat_graph() && {
  // The parts are moved out, and the indexes freed, before the flat graph
  // is built: its build reuses their memory.
  by_ends_ = {};
  added_ = {};
  std::vector<operation> vertices;
  vertices.reserve(nodes_.size());
  for (auto& [v, n] : nodes_)
    if (n.alive) vertices.push_back(std::move(v));
  nodes_ = {};
  std::vector<flat_edge> edges;
  edges.reserve(edges_.size());
  for (edge_rec& r : edges_)
    if (r.alive) edges.push_back(std::move(r.e));
  edges_ = {};
  return flat_graph::of_parts(std::move(vertices), edges);
}

// ---------------------------------------------------------------------------

std::vector<flat_edge> find_incoming_dpds_on_port(const work_graph& g, const nport& port, const operation& datac) {
  if (!Operation::is_datac(datac)) internal_error("not an output boundary", "Transform.find_incoming_dpds_on_port");
  std::vector<flat_edge> edges;
  for (work_graph::edge_id e : g.in_edges(datac))
    if (Nport::compare(g.edge(e).label.dst, port) == 0) edges.push_back(g.edge(e));
  if (Nport::is_precedence(port) || edges.size() == 1) return edges;
  if (edges.empty()) internal_error("no producer of " + port->name, "Transform.find_incoming_dpds_on_port");
  std::vector<flat_edge> inner;
  for (const flat_edge& e : edges)
    if (!Operation::is_matching_pair(e.src, datac)) inner.push_back(e);
  return inner;
}

}  // namespace Transform::detail
