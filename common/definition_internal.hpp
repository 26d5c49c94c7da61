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
struct body_access {
  static void set(def_body& b, graph g) {
    b.graph_ = std::move(g);
    b.stale_ = false;
  }
  static void update(def_body& b, graph g) {
    b.graph_ = std::move(g);
    b.stale_ = true;
  }
  static const graph& raw(const def_body& b) { return b.graph_; }
  static void refresh(const def_body& b) {
    if (!b.stale_) return;
    b.graph_ = update_precedences(const_cast<def_body&>(b), b.graph_);
    b.stale_ = false;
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

// Takes every reference of b out of the callers list of the definition it
// calls: done before a body goes away.
void unregister_references(const def_body& b);

}  // namespace detail

}  // namespace Definition
