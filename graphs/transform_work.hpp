// The working graph of one flattening and the pieces shared by the steps of
// the walk (units of `Transform`, not for other callers).
//
// While the hierarchy is walked, every definition instance adds its
// operations and edges to one mutable graph, and the steps that the
// description of the flattening gives in terms of the graph of one instance
// (the edges leaving or entering its boundary vertices, the vertices of the
// instance) read that graph: the edges of a boundary vertex are those of
// its instance, and the vertices of an instance are those added since the
// instance started. The persistent flat graph is built once, at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/flat_map.hpp"
#include "graphs/transform.hpp"

namespace Transform::detail {

class work_graph {
 public:
  using edge_id = std::size_t;

  // Adds v when it is not a vertex.
  void add_vertex(const operation& v);
  bool mem_vertex(const operation& v) const;
  // Adds the edge, its ends as vertices when absent; nothing when an edge
  // between the same ends has a label equal to l (by the label order, which
  // ignores the class): the first one stays.
  void add_edge(const operation& s, const flat_label& l, const operation& d);
  void remove_edge(edge_id e);
  // Removes v and its edges; nothing when v is not a vertex.
  void remove_vertex(const operation& v);

  const flat_edge& edge(edge_id e) const { return edges_[e].e; }
  // The edges leaving v, by destination then label (the flat graph's order);
  // entering v, by source then label. None for a vertex not in the graph.
  std::vector<edge_id> out_edges(const operation& v) const;
  std::vector<edge_id> in_edges(const operation& v) const;

  // The number of vertex additions so far; the vertices added from a mark
  // on that are still in the graph, in the vertex order.
  std::size_t mark() const { return added_.size(); }
  std::vector<operation> vertices_since(std::size_t mark) const;

  // The persistent flat graph of the vertices and edges, made of the
  // working graph's own parts: the working graph is left empty.
  flat_graph to_flat_graph() &&;

 private:
  static constexpr edge_id none = static_cast<edge_id>(-1);
  // Vertices are numbered in order of first sight; the edges of a node are
  // chained through their records, the newest first; removed edges stay in
  // the chains and are skipped.
  using node_id = std::uint32_t;
  struct node {
    edge_id out = none;
    edge_id in = none;
    bool alive = false;
  };
  struct edge_rec {
    flat_edge e;
    edge_id next_out;
    edge_id next_in;
    edge_id next_parallel;  // the previous edge with the same two ends
    bool alive;
  };
  // The pair of ends as one number.
  struct ends_hash {
    std::size_t operator()(std::uint64_t ends) const { return static_cast<std::size_t>(ends); }
  };

  // The number of v, given to it when it is new (a node not alive yet).
  node_id number_of(const operation& v);
  // Node i, which is v, made alive (and v noted as added) when it was not.
  void make_alive(node_id i, const operation& v);
  const node* find(const operation& v) const;
  // The live edges of a chain, by the other end then label (into `out`).
  std::vector<edge_id> live(edge_id first, bool outgoing) const;
  void live(edge_id first, bool outgoing, std::vector<edge_id>& out) const;

  // The vertices in order of their numbers are the keys of `numbers_`.
  Flat_map::flat_map<operation, node_id, Adeqtypes::Operation_hash, Adeqtypes::Operation_equal> numbers_;
  std::vector<node> nodes_;
  std::vector<edge_rec> edges_;
  Flat_map::flat_map<std::uint64_t, edge_id, ends_hash> by_ends_;
  std::vector<operation> added_;
};

// The explode and implode factories of a definition instance, applied to
// the instance's condition set.
struct piece_factories {
  Operation::piece_factory* explode;
  Operation::piece_factory* implode;
  condition_set cdt;
};

// One copy of a body vertex: its single vertex (an operation, or a
// boundary vertex of the enclosing instance), or, for a flattened composite
// instance, none; and the run id (of the composite instance, or of the
// enclosing one).
struct copy {
  std::optional<operation> single;
  std::int64_t run = 0;
};
// The copies of a body vertex by index (copy i has the copy id
// `rep_id_gen` (factor, i)).
using copies_map = std::vector<copy>;

// The edges of the working graph entering the boundary vertex `Datac` r on
// `port`: all of them for a precedence port; otherwise, when there are
// several, those whose source is not `Datap` r (a pass-through from the
// instance's own input gives way to the producers inside). None: an
// internal error.
std::vector<flat_edge> find_incoming_dpds_on_port(const work_graph& g, const nport& port, const operation& datac);

// The edges of one dependence (u, dl, v) of a body, in the environment env
// of the instance, between all the copies of u and v, repeated ru and rv
// times. Not_found when the factors do not fit together (one of them 0, or
// neither a multiple of the other).
void connect_subgraphs(const Env::env& env, const transform_ctx& ctx, const piece_factories& xy,
                       const condition_set& c, const copies_map& cu, std::int64_t ru, const copies_map& cv,
                       std::int64_t rv, const Basictypes::dependence& dep, work_graph& g);

// The edges from (s, sp) to (w, dp) for a producer side repeated a times
// and a consumer side repeated b times, with an explode (a < b, different
// sizes) or an implode (a > b) between them; `pair` names the copy pair.
// The ports of a temporary s or w are sized in s_env or w_env: the
// environment of the instance for its own boundary vertices, the
// environment inside a nested instance for that instance's. The data
// returned is where the value now really comes from, when an operation was
// put between.
std::optional<flat_data> add_edges(const Env::env& s_env, const Env::env& w_env, const piece_factories& xy,
                                   std::int64_t a, std::int64_t b, const operation& s, const operation& w,
                                   const nport& sp, const nport& dp, const condition_set& cdt,
                                   std::optional<std::int64_t> cls, std::int64_t pair, work_graph& g);

}  // namespace Transform::detail
