#include "graphs/transform_work.hpp"

#include <algorithm>

namespace Transform::detail {

using Adeqtypes::compare_operation;
using Adeqtypes::internal_error;

work_graph::node_id work_graph::number_of(const operation& v) {
  const auto [n, fresh] = numbers_.try_emplace(v, static_cast<node_id>(nodes_.size()));
  if (fresh) nodes_.emplace_back();
  return *n;
}

void work_graph::make_alive(node_id i, const operation& v) {
  if (!nodes_[i].alive) {
    nodes_[i].alive = true;
    added_.push_back(v);
  }
}

const work_graph::node* work_graph::find(const operation& v) const {
  const node_id* i = numbers_.find(v);
  return i == nullptr || !nodes_[*i].alive ? nullptr : &nodes_[*i];
}

void work_graph::add_vertex(const operation& v) { make_alive(number_of(v), v); }

bool work_graph::mem_vertex(const operation& v) const { return find(v) != nullptr; }

void work_graph::add_edge(const operation& s, const flat_label& l, const operation& d) {
  const node_id si = number_of(s), di = number_of(d);
  // The parallel chain of (s, d): nothing below adds to by_ends_, so the
  // pointer stays good. An edge alive in it has both ends alive.
  edge_id* const parallel = by_ends_.try_emplace((std::uint64_t{si} << 32) | di, none).first;
  for (edge_id e = *parallel; e != none; e = edges_[e].next_parallel)
    if (edges_[e].alive && compare(edges_[e].e.label, l) == 0) return;
  make_alive(si, s);
  make_alive(di, d);
  const edge_id id = edges_.size();
  edges_.push_back(edge_rec{flat_edge{s, l, d}, nodes_[si].out, nodes_[di].in, *parallel, true});
  nodes_[si].out = id;
  nodes_[di].in = id;
  *parallel = id;
}

void work_graph::remove_edge(edge_id e) { edges_[e].alive = false; }

void work_graph::remove_vertex(const operation& v) {
  const node_id* i = numbers_.find(v);
  if (i == nullptr || !nodes_[*i].alive) return;
  node& n = nodes_[*i];
  for (edge_id e = n.out; e != none; e = edges_[e].next_out) edges_[e].alive = false;
  for (edge_id e = n.in; e != none; e = edges_[e].next_in) edges_[e].alive = false;
  n.alive = false;
}

std::vector<work_graph::edge_id> work_graph::live(edge_id first, bool outgoing) const {
  std::vector<edge_id> out;
  live(first, outgoing, out);
  return out;
}

void work_graph::live(edge_id first, bool outgoing, std::vector<edge_id>& out) const {
  out.clear();
  for (edge_id e = first; e != none; e = outgoing ? edges_[e].next_out : edges_[e].next_in)
    if (edges_[e].alive) out.push_back(e);
  std::sort(out.begin(), out.end(), [&](edge_id a, edge_id b) {
    const flat_edge &x = edges_[a].e, &y = edges_[b].e;
    const int c = outgoing ? compare_operation(x.dst, y.dst) : compare_operation(x.src, y.src);
    return c != 0 ? c < 0 : compare(x.label, y.label) < 0;
  });
}

std::vector<work_graph::edge_id> work_graph::out_edges(const operation& v) const {
  const node* n = find(v);
  return n == nullptr ? std::vector<edge_id>{} : live(n->out, true);
}

std::vector<work_graph::edge_id> work_graph::in_edges(const operation& v) const {
  const node* n = find(v);
  return n == nullptr ? std::vector<edge_id>{} : live(n->in, false);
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
  // The vertices by number, and the live ones in the flat graph's order.
  std::vector<operation> by_number;
  by_number.reserve(nodes_.size());
  for (auto& [v, i] : numbers_) by_number.push_back(std::move(v));
  numbers_ = {};
  std::vector<node_id> sorted;
  sorted.reserve(nodes_.size());
  for (node_id i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].alive) sorted.push_back(i);
  // Numbers are mostly given in the order already.
  const auto before = [&](node_id a, node_id b) { return compare_operation(by_number[a], by_number[b]) < 0; };
  if (!std::is_sorted(sorted.begin(), sorted.end(), before)) std::sort(sorted.begin(), sorted.end(), before);
  // The edges in the flat graph's order (by source, then destination, then
  // label): the live edges of each source in turn. Given in order, the
  // build below sorts nothing. Every live edge has a live source.
  std::vector<flat_edge> edges;
  edges.reserve(edges_.size());
  std::vector<edge_id> out;
  for (node_id s : sorted) {
    live(nodes_[s].out, true, out);
    for (edge_id e : out) edges.push_back(std::move(edges_[e].e));
  }
  std::vector<operation> vertices;
  vertices.reserve(sorted.size());
  for (node_id i : sorted) vertices.push_back(std::move(by_number[i]));
  by_number = {};
  nodes_ = {};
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
