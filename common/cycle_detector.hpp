// A depth-first cycle detector, generic over the graph it inspects.
//
// `Cycle_detector::Make<G>` is instantiated over a graph description G:
//
//   struct G {
//     using graph = ...;    // the inspected graph, passed by reference
//     using vertex = ...;   // a vertex; vertices are compared by value
//     // The visit mark of a vertex, kept in the graph itself.
//     static std::int64_t visit_status(graph&, const vertex&);
//     static void set_visit_status(graph&, const vertex&, std::int64_t);
//     // Calls f(graph&, vertex) for every vertex to consider, in the
//     // graph's own order.
//     static void iter_vertex(graph&, F f);
//     // The successors of a vertex, in order (any range of vertices).
//     static Range successors(graph&, const vertex&);
//   };
//
// `assert_no_cycle(g)` returns when g has no cycle and otherwise throws the
// instance's `Cycle_detected`, carrying the vertices of one cycle: the first
// vertex reached again, then the vertices in the order the search reached
// them, each with an edge to the next and the last with an edge back to the
// first.
//
// The detector keeps its marks in the graph: `not_visited` (2), `in_progress`
// (1, on the current path) and `done` (0). Every call first marks the vertices
// that `iter_vertex` gives as not visited, so no state survives between calls;
// after a normal return they are all done, after a throw the marks are left as
// the search found them. A vertex that `iter_vertex` leaves out keeps its
// mark: reached as a successor, it is handled by that mark (a done vertex is
// not explored), and any mark other than done or in progress counts as not
// visited.
//
// The search explores each vertex once, with an explicit stack, so chains of
// any length are safe.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/compare.hpp"
#include "common/failure.hpp"

namespace Cycle_detector {

// The visit marks of the search.
inline constexpr std::int64_t done = 0;
inline constexpr std::int64_t in_progress = 1;
inline constexpr std::int64_t not_visited = 2;

template <class G>
concept Description = requires(typename G::graph& g, const typename G::vertex& v, std::int64_t m) {
  { G::visit_status(g, v) } -> std::convertible_to<std::int64_t>;
  G::set_visit_status(g, v, m);
  G::iter_vertex(g, [](typename G::graph&, const typename G::vertex&) {});
  { *std::begin(G::successors(g, v)) } -> std::convertible_to<typename G::vertex>;
};

template <Description G>
class Make {
 public:
  using description = G;
  using graph = typename G::graph;
  using vertex = typename G::vertex;

  // A cycle was found; each instance has its own exception type.
  class Cycle_detected : public Exception {
   public:
    explicit Cycle_detected(std::vector<vertex> cycle) : cycle_(std::move(cycle)) {}
    // The vertices of the cycle, in path order.
    const std::vector<vertex>& cycle() const { return cycle_; }
    std::string name() const override { return "Cycle_detector.Make(G).Cycle_detected"; }
    std::vector<Arg> args() const override { return {Arg::other()}; }

   private:
    std::vector<vertex> cycle_;
  };

  // Returns when g has no cycle among the vertices reachable from those that
  // `iter_vertex` gives; throws `Cycle_detected` otherwise.
  static void assert_no_cycle(graph& g) {
    G::iter_vertex(g, [](graph& h, const vertex& v) { G::set_visit_status(h, v, not_visited); });
    G::iter_vertex(g, [](graph& h, const vertex& v) { assert_no_cycle_from_vertex(h, v); });
  }

 private:
  // A vertex on the current path and the successors still to visit.
  struct Frame {
    vertex v;
    std::vector<vertex> successors;
    std::size_t next = 0;
  };

  template <class Range>
  static std::vector<vertex> to_vector(Range&& r) {
    if constexpr (std::is_same_v<std::remove_cvref_t<Range>, std::vector<vertex>>)
      return std::vector<vertex>(std::forward<Range>(r));
    else
      return std::vector<vertex>(std::begin(r), std::end(r));
  }

  // Marks v in progress and puts it on the path.
  static void enter(graph& g, std::vector<Frame>& path, const vertex& v) {
    G::set_visit_status(g, v, in_progress);
    path.push_back(Frame{v, to_vector(G::successors(g, v)), 0});
  }

  // Handles the arrival at v: returns whether v is to be explored, throws
  // when v closes a cycle.
  static bool arrive(graph& g, const std::vector<Frame>& path, const vertex& v) {
    const std::int64_t status = G::visit_status(g, v);
    if (status == done) return false;
    if (status == in_progress) throw Cycle_detected(extract_cycle(v, path));
    return true;
  }

  // The depth-first search from one vertex.
  static void assert_no_cycle_from_vertex(graph& g, const vertex& root) {
    std::vector<Frame> path;
    if (!arrive(g, path, root)) return;
    enter(g, path, root);
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == top.successors.size()) {
        G::set_visit_status(g, top.v, done);
        path.pop_back();
        continue;
      }
      const vertex s = top.successors[top.next++];
      if (arrive(g, path, s)) enter(g, path, s);  // invalidates top
    }
  }

  // The part of the path (oldest first) from the first vertex equal to v.
  static std::vector<vertex> extract_cycle(const vertex& v, const std::vector<Frame>& path) {
    for (std::size_t i = 0; i < path.size(); ++i)
      if (Utils::equal(path[i].v, v)) {
        std::vector<vertex> cycle;
        cycle.reserve(path.size() - i);
        for (std::size_t j = i; j < path.size(); ++j) cycle.push_back(path[j].v);
        return cycle;
      }
    // A vertex in progress is always on the path, unless its mark was set
    // outside the search.
    throw Failure("Cycle_detector.Make.extract_cycle");
  }
};

}  // namespace Cycle_detector
