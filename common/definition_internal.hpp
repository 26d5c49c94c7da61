// What the files of the definition model share beyond the public headers:
// the writer of body graphs and the guards of the call-hierarchy walks.
#pragma once

#include <string_view>
#include <vector>

#include "common/definition.hpp"

namespace Definition {

// The one writer of a body's graph. `set` stores a graph as it is (the
// caller vouches for its automatic edges); `update` stores an edited graph
// whose automatic edges are to be recomputed at the next read. `raw` is the
// stored graph as it is, for the edits themselves: its non-automatic edges
// and its vertices are always right.
//
// Every write tells the undo snapshots' cache that the body changed; a
// write that may add or remove vertices without saying which ones (`set`, a
// `restore` to a graph of another size) makes the next snapshot read every
// reference of the body again. The body operations that add or remove
// references name them with `detail::reference_touched`.
struct body_access {
  static void set(def_body& b, graph g) {
    b.graph_ = std::move(g);
    b.stale_ = false;
    changed(b, true);
  }
  static void update(def_body& b, graph g) {
    b.graph_ = std::move(g);
    b.stale_ = true;
    changed(b, false);
  }
  static const graph& raw(const def_body& b) { return b.graph_; }
  static bool stale(const def_body& b) { return b.stale_; }
  // Puts back a stored graph exactly as `raw` and `stale` gave it.
  static void restore(def_body& b, graph g, bool stale) {
    const bool resized = g.nb_vertex() != b.graph_.nb_vertex();
    b.graph_ = std::move(g);
    b.stale_ = stale;
    changed(b, resized);
  }
  static void refresh(const def_body& b) {
    if (!b.stale_) return;
    b.graph_ = update_precedences(const_cast<def_body&>(b), b.graph_);
    b.stale_ = false;
    changed(b, false);
  }

 private:
  static void changed(const def_body& b, bool vertices_unknown) {
    b.cache.current = false;
    if (vertices_unknown) {
      b.cache.all_touched = true;
      b.cache.touched.clear();
    }
    if (b.owner != nullptr) b.owner->image_current = false;
  }
};

// The dependence is one of those that the recomputation of the automatic
// edges removes first: leaving the body's DataProvider on a port named like
// the precedence input, or entering its DataConsumer on a port named like
// the precedence output.
bool is_automatic_form(const dependence& e, const def_body& b);

namespace detail {

// Raises an internal error "Internal error [what location]".
[[noreturn]] void internal_error(std::string_view what, std::string_view location);

// Raises the failure of a cyclic call hierarchy, naming the definitions of
// the cycle in order ("a -> b -> a").
[[noreturn]] void fail_call_cycle(const std::vector<const definition*>& cycle);

// The definitions whose bodies hold a caller of d (callers held by no body
// skipped), in id order, each once.
std::vector<definition*> calling_defs(const definition& d);
// The definitions called by the references of d's bodies, in id order, each
// once.
std::vector<definition*> called_defs(const definition& d);

// Fail with `fail_call_cycle` when a cycle of callers (resp. callees) is
// reachable from d. Linear in the part of the hierarchy reached.
void check_no_cycle_above(const definition& d);
void check_no_cycle_below(const definition& d);

// Reference::get_topmost_parent_refs without the check of the hierarchy
// above v (done once by the caller).
Reference::Set topmost_parent_refs(const vertex& v);

// Takes every reference of b out of the callers list of the definition it
// calls: done before a body goes away.
void unregister_references(const def_body& b);

// For the undo snapshots: the definition changed (header, ports, conditions,
// callers); the reference v was added to or removed from the body b, or its
// fields changed while b holds it.
inline void definition_changed(const definition& d) { d.image_current = false; }
void reference_touched(const vertex& v, const def_body& b);
// Many references of b changed: the next snapshot reads them all.
void all_references_touched(const def_body& b);


}  // namespace detail

}  // namespace Definition
