// Whether an edit would close a cycle of data dependences in the
// hierarchical algorithm.
//
// Cycles are searched port by port across the hierarchy: a path may enter a
// hierarchical reference through one of its input ports, run through the
// body of the called definition to one of its output ports and leave the
// reference there; it may also climb from a body to the references that
// call its definition. Delay references and iterate dependences break
// cycles; an atomic or abstract reference is a single node whatever port a
// dependence uses.
//
// Every check leaves the model exactly as it found it. On a cycle it prints
// the cycle on standard output ("Cycle in definition d: a.o -> b.i -> a.o")
// and raises `Cycle` carrying it.
#pragma once

#include <string>
#include <vector>

#include "common/definition.hpp"

namespace Cycle_check {

// A port of a vertex of a body graph; atomic and abstract references carry
// the placeholder port.
struct cycle_node {
  Basictypes::vertex v;
  Nport::nport port;
};
// The vertex order, then `Nport::compare`.
int compare(const cycle_node& a, const cycle_node& b);

// The cycle: its nodes from the last one reached back to the one that
// closed it.
class Cycle : public Exception {
 public:
  explicit Cycle(std::vector<cycle_node> nodes);
  const std::vector<cycle_node>& nodes() const { return nodes_; }
  std::string name() const override { return "Cycle_check.Cycle"; }
  std::vector<Arg> args() const override { return {Arg::other()}; }
  // The printed cycle.
  std::string message() const override;

 private:
  std::vector<cycle_node> nodes_;
};

// "Cycle in definition " and the full name of the definition holding the
// first node, ": ", the nodes joined with " -> "; a node prints as its
// reference name (its definition's name and "_datap" or "_datac" for a
// boundary vertex), "." and its port name.
std::string string_of_cycle(const std::vector<cycle_node>& cycle);

// Whether adding the dependence to the body of the condition in d would
// close a cycle. Returns at once for an iterate dependence or one from or to
// a delay.
void try_add_edge(const Basictypes::dependence& dep, const Definition::opt_cond& c, Definition::definition& d);
// The same for dependences added together; the search does not climb to the
// callers of d.
void try_add_edges(const std::vector<Basictypes::dependence>& deps, const Definition::opt_cond& c,
                   Definition::definition& d);
// Whether making the reference abstract would close a cycle. Returns at once
// for a delay.
void try_set_ref_abstract(const Basictypes::vertex& v);

}  // namespace Cycle_check
