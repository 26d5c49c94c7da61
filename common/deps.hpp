// Dependency ranking: cuts a dependency relation into layers.
//
// `Deps::Make<N, Cmp>::sort(dep, nodes)` takes a dependency function (node ->
// the list of nodes it depends on) and a list of nodes, and returns the layers
// of the relation: first the nodes on which nothing depends, then the nodes
// whose dependents all lie in earlier layers, and so on. Each layer is in
// increasing order of the three-way comparison `Cmp` (which also decides when
// two nodes are the same node). The result holds every listed node and every
// node named as a dependency of a listed node, each exactly once.
//
// Cycles are broken before ranking by dropping edges: a depth-first descent
// from every listed node, smallest first, following dependencies in the order
// the dependency function gives them, drops each edge that leads back to a
// node on the current path (so a node that depends on itself loses that
// edge). The descent explores every node once: once a node has been left, the
// part of the relation reachable from it is acyclic and has no edge back into
// any path that can reach it, so descending into it again along another path
// would drop nothing. This gives the edges a descent along every path would
// drop, in time linear in the size of the relation, with an explicit stack so
// that long chains do not exhaust the call stack.
//
// A node listed twice keeps the dependencies computed for its last
// occurrence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "common/compare.hpp"

namespace Deps {

template <class N, class Cmp = Utils::Compare>
class Make {
 public:
  using node = N;
  using layers = std::vector<std::vector<N>>;

  // The layers of the relation `dep` over `nodes` (any range of N); `dep`
  // maps a node to a range of the nodes it depends on. Layer 0 holds the
  // nodes with no dependents.
  template <class Dep, class Nodes>
  static layers sort(Dep&& dep, const Nodes& nodes, Cmp cmp = Cmp{}) {
    Relation r(std::move(cmp));
    r.fill(dep, nodes);
    r.remove_cycles();
    return r.ranks();
  }

 private:
  struct Less {
    Cmp cmp;
    bool operator()(const N& a, const N& b) const { return cmp(a, b) < 0; }
  };

  // The relation over dense indices: every node met (listed or named as a
  // dependency) gets one index, the first value met standing for all the
  // nodes equal to it.
  class Relation {
   public:
    explicit Relation(Cmp cmp) : index_(Less{std::move(cmp)}) {}

    template <class Dep, class Nodes>
    void fill(Dep& dep, const Nodes& nodes) {
      for (const N& x : nodes) intern(x);
      for (const N& x : nodes) {
        const std::size_t xi = intern(x);
        std::vector<std::size_t> ds;
        for (const N& d : dep(x)) ds.push_back(intern(d));
        deps_[xi] = std::move(ds);
        listed_[xi] = true;
      }
    }

    // Drops the edges that close a cycle (see the header comment).
    void remove_cycles() {
      enum Colour : unsigned char { white, on_path, left };
      std::vector<Colour> colour(values_.size(), white);
      // One frame per node on the current path: its dependencies are scanned
      // from `read`, and those kept are compacted in place below `write`.
      struct Frame {
        std::size_t x, read, write;
      };
      std::vector<Frame> path;
      for (const auto& [value, root] : index_) {
        if (!listed_[root] || colour[root] != white) continue;
        colour[root] = on_path;
        path.push_back({root, 0, 0});
        while (!path.empty()) {
          Frame& f = path.back();
          std::vector<std::size_t>& ds = deps_[f.x];
          if (f.read == ds.size()) {
            ds.resize(f.write);
            colour[f.x] = left;
            path.pop_back();
            continue;
          }
          const std::size_t d = ds[f.read++];
          // An edge back into the path closes a cycle: drop it. A node stays
          // on the path while its dependencies are scanned, so every copy of
          // the edge is dropped.
          if (colour[d] == on_path) continue;
          ds[f.write++] = d;
          if (colour[d] == white) {
            colour[d] = on_path;
            path.push_back({d, 0, 0});  // invalidates f
          }
        }
      }
    }

    // The layers, peeled off from the nodes with no dependents.
    layers ranks() const {
      const std::size_t n = values_.size();
      // Each node's distinct dependencies, and its number of distinct
      // dependents.
      std::vector<std::vector<std::size_t>> distinct(n);
      std::vector<std::size_t> dependents(n, 0);
      std::vector<std::size_t> seen(n, n);
      for (std::size_t x = 0; x < n; ++x)
        for (std::size_t d : deps_[x])
          if (seen[d] != x) {
            seen[d] = x;
            distinct[x].push_back(d);
            ++dependents[d];
          }
      // Position of every node in the order of the comparison.
      std::vector<std::size_t> rank(n);
      std::size_t pos = 0;
      for (const auto& entry : index_) rank[entry.second] = pos++;
      const auto by_rank = [&rank](std::size_t a, std::size_t b) { return rank[a] < rank[b]; };

      std::vector<std::size_t> layer;
      for (std::size_t x = 0; x < n; ++x)
        if (dependents[x] == 0) layer.push_back(x);
      layers out;
      while (!layer.empty()) {
        std::sort(layer.begin(), layer.end(), by_rank);
        std::vector<std::size_t> next;
        std::vector<N>& values = out.emplace_back();
        values.reserve(layer.size());
        for (std::size_t x : layer) {
          values.push_back(values_[x]);
          for (std::size_t d : distinct[x])
            if (--dependents[d] == 0) next.push_back(d);
        }
        layer = std::move(next);
      }
      return out;
    }

   private:
    std::size_t intern(const N& x) {
      const auto [it, added] = index_.try_emplace(x, values_.size());
      if (added) {
        values_.push_back(x);
        deps_.emplace_back();
        listed_.push_back(false);
      }
      return it->second;
    }

    std::map<N, std::size_t, Less> index_;
    std::vector<N> values_;
    // The dependencies of each node by index (empty for a node only named as
    // a dependency).
    std::vector<std::vector<std::size_t>> deps_;
    std::vector<bool> listed_;
  };
};

}  // namespace Deps
