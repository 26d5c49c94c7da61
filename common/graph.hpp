// Persistent directed multigraphs with labelled edges.
//
// `Graph::G<V, L, VCompare, LCompare, VEqual, VHash>` is a graph whose
// vertices are values of V and whose edges are (source, label, destination)
// triples with a label of L. A graph never changes: every update returns a new
// graph sharing structure with the old one, and both stay usable, so an
// operation can build a modified graph, inspect it and drop it without
// touching the graph it came from. A copy costs a few reference counts.
//
// VCompare and LCompare are three-way comparisons returning int; VCompare
// orders every vertex map and set. VEqual and VHash are only carried in the
// vertex component `G::V` for the callers' hash tables.
//
// Edges are ordered by source, then destination, then label; every edge
// sequence below is in that order unless said otherwise. Two edges joining
// the same vertices in the same direction with different labels are distinct
// (parallel edges); self-loops are allowed; an edge is never present twice.
//
// Representation: a map from each vertex to its predecessors and its
// successors, each a map from the neighbour to the non-empty set of labels
// of the edges joining them (one set value, shared by the two ends), and
// the counts of vertices and edges. A lookup or an update costs O(log n);
// the edges of a vertex are read without a look-up per neighbour; building
// a graph of n edges one `add_edge_e` at a time costs O(n log n).
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/compare.hpp"
#include "common/failure.hpp"
#include "common/ordered_set.hpp"
#include "common/pmap.hpp"

namespace Graph {

namespace detail {
// Equality as the three-way comparison sees it.
template <class Cmp>
struct Equal_by {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return Cmp{}(a, b) == 0;
  }
};

// The failure of an operation given a vertex that is not in the graph.
inline Invalid_argument vertex_not_in_graph(const char* operation) {
  return Invalid_argument(std::string(operation) + " : vertex not in graph");
}
}  // namespace detail

template <class Vt, class Lt, class VCompare = Utils::Compare, class LCompare = Utils::Compare,
          class VEqual = detail::Equal_by<VCompare>, class VHash = std::hash<Vt>>
class G {
 public:
  using vertex_type = Vt;
  using label_type = Lt;

  // The vertex component: the operations of V, and the identity as the
  // vertex's constructor and label (a vertex is its own label).
  struct V {
    using t = Vt;
    static int compare(const Vt& a, const Vt& b) { return VCompare{}(a, b); }
    static bool equal(const Vt& a, const Vt& b) { return VEqual{}(a, b); }
    static std::size_t hash(const Vt& v) { return VHash{}(v); }
    static Vt create(const Vt& v) { return v; }
    static Vt label(const Vt& v) { return v; }
  };

  struct edge {
    Vt src;
    Lt label;
    Vt dst;

    // By source, then destination, then label.
    static int compare(const edge& a, const edge& b) {
      int c = VCompare{}(a.src, b.src);
      if (c == 0) c = VCompare{}(a.dst, b.dst);
      if (c == 0) c = LCompare{}(a.label, b.label);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    friend bool operator==(const edge& a, const edge& b) { return compare(a, b) == 0; }
    friend std::weak_ordering operator<=>(const edge& a, const edge& b) { return Ptree::ordering_of(compare(a, b)); }
  };

  // The edge component.
  struct E {
    using t = edge;
    static int compare(const edge& a, const edge& b) { return edge::compare(a, b); }
    static const Vt& src(const edge& e) { return e.src; }
    static const Vt& dst(const edge& e) { return e.dst; }
    static const Lt& label(const edge& e) { return e.label; }
    static edge create(const Vt& s, const Lt& l, const Vt& d) { return edge{s, l, d}; }
  };

  using vertex_set = Utils::Make<Vt, VCompare>;
  using label_set = Utils::Make<Lt, LCompare>;

  // The empty graph.
  G() = default;
  static G empty() { return G(); }

  // The graph of the vertices and the edges (whose ends are vertices too),
  // built at once: a sort of the parts, then linear work, instead of one
  // O(log n) update per part. Of two edges equal in the edge order, the one
  // given first stays.
  static G of_parts(std::vector<Vt> vertices, const std::vector<edge>& edges) {
    const auto vless = [](const Vt& a, const Vt& b) { return VCompare{}(a, b) < 0; };
    const auto vsame = [](const Vt& a, const Vt& b) { return VCompare{}(a, b) == 0; };
    // Vertices often come in order already (the vertices of a graph).
    if (!std::is_sorted(vertices.begin(), vertices.end(), vless)) std::sort(vertices.begin(), vertices.end(), vless);
    vertices.erase(std::unique(vertices.begin(), vertices.end(), vsame), vertices.end());
    // The edges are ordered through their positions, not moved.
    std::vector<std::size_t> order(edges.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto eless = [&](std::size_t a, std::size_t b) { return edge::compare(edges[a], edges[b]) < 0; };
    if (!std::is_sorted(order.begin(), order.end(), eless)) std::stable_sort(order.begin(), order.end(), eless);
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::size_t a, std::size_t b) { return edge::compare(edges[a], edges[b]) == 0; }),
                order.end());
    // One binding per adjacent pair, in pair order (by source), with its
    // labels.
    std::vector<std::pair<std::pair<Vt, Vt>, label_set>> labels;
    for (std::size_t i = 0; i < order.size();) {
      const edge& first = edges[order[i]];
      std::size_t j = i;
      while (j < order.size() && vsame(edges[order[j]].src, first.src) && vsame(edges[order[j]].dst, first.dst)) ++j;
      labels.emplace_back(vertex_pair(first.src, first.dst),
                          label_set::of_sorted_fn(j - i, [&](std::size_t k) -> const Lt& { return edges[order[i + k]].label; }));
      i = j;
    }
    // The position of each pair's source (the pairs come by source: one
    // walk along the vertices) and destination (a binary search) among
    // the vertices; an end that is not among them (usually none) is added
    // and the whole made again.
    const std::size_t nv = vertices.size(), missing = nv;
    std::vector<std::size_t> src_at(labels.size()), dst_at(labels.size());
    std::vector<Vt> absent;
    for (std::size_t k = 0, v = 0; k < labels.size(); ++k) {
      const Vt& s = labels[k].first.first;
      while (v < nv && vless(vertices[v], s)) ++v;
      src_at[k] = v < nv && vsame(vertices[v], s) ? v : missing;
      const Vt& d = labels[k].first.second;
      const auto it = std::lower_bound(vertices.begin(), vertices.end(), d, vless);
      dst_at[k] = it != vertices.end() && vsame(*it, d) ? static_cast<std::size_t>(it - vertices.begin()) : missing;
      if (src_at[k] == missing) absent.push_back(s);
      if (dst_at[k] == missing) absent.push_back(d);
    }
    if (!absent.empty()) {
      vertices.insert(vertices.end(), absent.begin(), absent.end());
      return of_parts(std::move(vertices), edges);
    }
    // The pairs by destination, then source, for the predecessor sets: a
    // counting sort by destination keeps the source order.
    std::vector<std::size_t> first_into(nv + 1, 0), backward(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k) ++first_into[dst_at[k] + 1];
    for (std::size_t v = 0; v < nv; ++v) first_into[v + 1] += first_into[v];
    {
      std::vector<std::size_t> next(first_into.begin(), first_into.end() - 1);
      for (std::size_t k = 0; k < labels.size(); ++k) backward[next[dst_at[k]]++] = k;
    }
    std::vector<std::pair<Vt, adjacency>> bindings;
    bindings.reserve(nv);
    std::size_t f = 0;  // cursor in labels (by source)
    for (std::size_t v = 0; v < nv; ++v) {
      const std::size_t f0 = f, b0 = first_into[v], b1 = first_into[v + 1];
      while (f < labels.size() && src_at[f] == v) ++f;
      neighbour_map succ = neighbour_map::of_sorted_fn(f - f0, [&](std::size_t k) {
        return std::pair<Vt, label_set>(labels[f0 + k].first.second, labels[f0 + k].second);
      });
      neighbour_map pred = neighbour_map::of_sorted_fn(b1 - b0, [&](std::size_t k) {
        const auto& l = labels[backward[b0 + k]];
        return std::pair<Vt, label_set>(l.first.first, l.second);
      });
      bindings.emplace_back(vertices[v], adjacency{std::move(pred), std::move(succ)});
    }
    G g;
    g.vertex_map_ = vertex_map::of_sorted(bindings);
    g.vertex_count_ = static_cast<std::int64_t>(nv);
    g.edge_count_ = static_cast<std::int64_t>(order.size());
    return g;
  }

  // Number of vertices; constant time.
  std::int64_t nb_vertex() const { return vertex_count_; }
  // Number of edges; constant time.
  std::int64_t nb_edges() const { return edge_count_; }

  // Number of edges leaving (entering) v, parallel edges counted.
  std::int64_t out_degree(const Vt& v) const {
    std::int64_t n = 0;
    for (const auto& [w, labels] : adjacency_of(v, "out_degree").succ) n += labels.cardinal();
    return n;
  }
  std::int64_t in_degree(const Vt& v) const {
    std::int64_t n = 0;
    for (const auto& [w, labels] : adjacency_of(v, "in_degree").pred) n += labels.cardinal();
    return n;
  }

  bool mem_vertex(const Vt& v) const { return vertex_map_.mem(v); }
  // True when at least one edge goes from s to t (false when either is not a
  // vertex).
  bool mem_edge(const Vt& s, const Vt& t) const { return labels_between(s, t) != nullptr; }
  // The same for the ends of e, whatever its label.
  bool mem_edge_e(const edge& e) const { return mem_edge(e.src, e.dst); }

  // The edges from s to t in decreasing label order; Not_found when s and t
  // are not adjacent.
  std::vector<edge> find_edges(const Vt& s, const Vt& t) const {
    const label_set* labels = labels_between(s, t);
    if (labels == nullptr) throw Not_found();
    std::vector<edge> edges;
    edges.reserve(static_cast<std::size_t>(labels->cardinal()));
    for (const Lt& l : *labels) edges.push_back(edge{s, l, t});
    std::reverse(edges.begin(), edges.end());
    return edges;
  }

  // The edges entering v, by source, then label.
  std::vector<edge> pred_e(const Vt& v) const {
    std::vector<edge> edges;
    for_pred_e("pred_e", v, [&](const edge& e) { edges.push_back(e); });
    return edges;
  }

  // f(v) for every vertex in increasing order.
  template <class F>
  void iter_vertex(F f) const {
    for (const auto& b : vertex_map_) f(b.first);
  }
  template <class F, class Acc>
  Acc fold_vertex(F f, Acc acc) const {
    for (const auto& b : vertex_map_) acc = f(b.first, std::move(acc));
    return acc;
  }

  // f(e) for every edge in increasing edge order.
  template <class F>
  void iter_edges_e(F f) const {
    for (const auto& [v, a] : vertex_map_)
      for (const auto& [w, labels] : a.succ)
        for (const Lt& l : labels) f(edge{v, l, w});
  }
  template <class F, class Acc>
  Acc fold_edges_e(F f, Acc acc) const {
    iter_edges_e([&](const edge& e) { acc = f(e, std::move(acc)); });
    return acc;
  }

  // f(v, e) for every vertex v in increasing order and every edge e
  // entering v, by source then label: the edges of `pred_e` for every
  // vertex, read in one walk without a look-up per vertex.
  template <class F>
  void iter_vertex_pred_e(F f) const {
    for (const auto& [v, a] : vertex_map_)
      for (const auto& [w, labels] : a.pred)
        for (const Lt& l : labels) f(v, edge{w, l, v});
  }

  // The successors (predecessors) of v in increasing order, each once
  // however many edges join them.
  template <class F>
  void iter_succ(F f, const Vt& v) const {
    for (const auto& b : adjacency_of(v, "iter_succ").succ) f(b.first);
  }
  template <class F>
  void iter_pred(F f, const Vt& v) const {
    for (const auto& b : adjacency_of(v, "iter_pred").pred) f(b.first);
  }
  template <class F, class Acc>
  Acc fold_succ(F f, const Vt& v, Acc acc) const {
    for (const auto& b : adjacency_of(v, "fold_succ").succ) acc = f(b.first, std::move(acc));
    return acc;
  }
  template <class F, class Acc>
  Acc fold_pred(F f, const Vt& v, Acc acc) const {
    for (const auto& b : adjacency_of(v, "fold_pred").pred) acc = f(b.first, std::move(acc));
    return acc;
  }

  // The edges leaving v by destination, then label.
  template <class F>
  void iter_succ_e(F f, const Vt& v) const {
    for_succ_e("iter_succ_e", v, f);
  }
  template <class F, class Acc>
  Acc fold_succ_e(F f, const Vt& v, Acc acc) const {
    for_succ_e("fold_succ_e", v, [&](const edge& e) { acc = f(e, std::move(acc)); });
    return acc;
  }
  // The edges entering v by source, then label.
  template <class F>
  void iter_pred_e(F f, const Vt& v) const {
    for_pred_e("iter_pred_e", v, f);
  }
  template <class F, class Acc>
  Acc fold_pred_e(F f, const Vt& v, Acc acc) const {
    for_pred_e("fold_pred_e", v, [&](const edge& e) { acc = f(e, std::move(acc)); });
    return acc;
  }

  // This very graph when v is already a vertex; otherwise the graph with v
  // added, without edges.
  G add_vertex(const Vt& v) const {
    if (vertex_map_.mem(v)) return *this;
    G g = *this;
    g.vertex_map_ = vertex_map_.add(v, adjacency{});
    ++g.vertex_count_;
    return g;
  }

  // This very graph when v is not a vertex; otherwise the graph without v
  // and without every edge entering or leaving it (self-loops included).
  G remove_vertex(const Vt& v) const {
    const adjacency* a = vertex_map_.find_ptr(v);
    if (a == nullptr) return *this;
    G g = *this;
    for (const auto& [w, labels] : a->succ) {
      g.edge_count_ -= labels.cardinal();
      if (VCompare{}(w, v) == 0) continue;  // a self-loop: v goes anyway
      g.vertex_map_ = g.vertex_map_.update(w, [&](std::optional<adjacency> b) {
        if (b) b->pred = b->pred.remove(v);
        return b;
      });
    }
    for (const auto& [u, labels] : a->pred) {
      if (VCompare{}(u, v) == 0) continue;
      g.edge_count_ -= labels.cardinal();
      g.vertex_map_ = g.vertex_map_.update(u, [&](std::optional<adjacency> b) {
        if (b) b->succ = b->succ.remove(v);
        return b;
      });
    }
    g.vertex_map_ = g.vertex_map_.remove(v);
    --g.vertex_count_;
    return g;
  }

  // The graph with the edge e, its ends added as vertices when absent; this
  // very graph when e is already there.
  G add_edge_e(const edge& e) const {
    const label_set* labels = labels_between(e.src, e.dst);
    label_set more = labels != nullptr ? labels->add(e.label) : label_set::singleton(e.label);
    if (labels != nullptr && more.identical(*labels)) return *this;
    G g = *this;
    g.vertex_map_ = g.with_labels(g.vertex_map_, e.src, e.dst, &adjacency::succ, more);
    g.vertex_map_ = g.with_labels(g.vertex_map_, e.dst, e.src, &adjacency::pred, more);
    ++g.edge_count_;
    return g;
  }
  G add_edge(const Vt& s, const Lt& l, const Vt& t) const { return add_edge_e(edge{s, l, t}); }

  // The graph without the edge e; this very graph when no edge from the
  // source of e to its destination carries the label of e. When the last
  // label between the two goes, they stop being adjacent.
  G remove_edge_e(const edge& e) const {
    const label_set* labels = labels_between(e.src, e.dst);
    if (labels == nullptr) return *this;
    label_set rest = labels->remove(e.label);
    if (rest.identical(*labels)) return *this;
    G g = *this;
    --g.edge_count_;
    std::optional<label_set> kept;
    if (!rest.is_empty()) kept = std::move(rest);
    g.vertex_map_ = g.with_labels(g.vertex_map_, e.src, e.dst, &adjacency::succ, kept);
    g.vertex_map_ = g.with_labels(g.vertex_map_, e.dst, e.src, &adjacency::pred, kept);
    return g;
  }

  // True when both are the very same graph value, not merely equal graphs.
  bool identical(const G& other) const {
    return vertex_map_.identical(other.vertex_map_);
  }

 private:
  // The neighbours of a vertex, each with the labels of the edges joining
  // them.
  using neighbour_map = Pmap::pmap<Vt, label_set, VCompare>;
  struct adjacency {
    neighbour_map pred;
    neighbour_map succ;
  };

  using vertex_map = Pmap::pmap<Vt, adjacency, VCompare>;

  static std::pair<Vt, Vt> vertex_pair(const Vt& s, const Vt& t) { return std::pair<Vt, Vt>(s, t); }

  const adjacency& adjacency_of(const Vt& v, const char* operation) const {
    const adjacency* a = vertex_map_.find_ptr(v);
    if (a == nullptr) throw detail::vertex_not_in_graph(operation);
    return *a;
  }

  // The labels from s to t; null when they are not adjacent.
  const label_set* labels_between(const Vt& s, const Vt& t) const {
    const adjacency* a = vertex_map_.find_ptr(s);
    return a == nullptr ? nullptr : a->succ.find_ptr(t);
  }

  template <class F>
  void for_succ_e(const char* operation, const Vt& v, F&& f) const {
    for (const auto& [w, labels] : adjacency_of(v, operation).succ)
      for (const Lt& l : labels) f(edge{v, l, w});
  }
  template <class F>
  void for_pred_e(const char* operation, const Vt& v, F&& f) const {
    for (const auto& [w, labels] : adjacency_of(v, operation).pred)
      for (const Lt& l : labels) f(edge{w, l, v});
  }

  // m with the labels from v to w (on the `side` of v) set to the given
  // ones, or the neighbour dropped when there are none; v is added as a
  // vertex when absent (counted in this graph).
  vertex_map with_labels(const vertex_map& m, const Vt& v, const Vt& w, neighbour_map adjacency::*side,
                         const std::optional<label_set>& labels) {
    return m.update(v, [&](std::optional<adjacency> a) {
      if (!a) {
        a.emplace();
        ++vertex_count_;
      }
      (*a).*side = labels ? ((*a).*side).add(w, *labels) : ((*a).*side).remove(w);
      return a;
    });
  }

  vertex_map vertex_map_;
  std::int64_t vertex_count_ = 0;
  std::int64_t edge_count_ = 0;
};

}  // namespace Graph
