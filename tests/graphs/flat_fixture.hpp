// Small applications of the definition model, flattened: a builder on top of
// the definition-tree builder of the model tests, the flattening of a main
// definition, and texts of the flat graph for comparisons.
//
//   Flat_fixture::app a;
//   auto& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
//   auto& main = a.def("main", Definition::Function{});
//   auto r = a.ref(main, "f", f);
//   a.repeat(r, 3);
//   Transform::flat_graph g = a.flatten(main);
//   Flat_fixture::names(g);   // {"/main/f__0", "/main/f__1", "/main/f__2"}
//
// Later stages (the conversion into the adequation graph) take `flatten` as
// their source of flat graphs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "graphs/conditions.hpp"
#include "graphs/data.hpp"
#include "graphs/operation.hpp"
#include "graphs/transform.hpp"

namespace Flat_fixture {

using Basictypes::vertex;
using Definition::definition;
using Nport::nport_dir;
using Symbolic::expression;
using Transform::flat_edge;
using Transform::flat_graph;

class app : public Defmodel_fixture::tree {
 public:
  // The port of d named `name` (inputs, outputs, then input-outputs).
  static Nport::nport port(const definition& d, const std::string& name) {
    return find(d, name, {nport_dir::In, nport_dir::Out, nport_dir::InOut});
  }
  // Sets the size expression of d's port (shared by every use of the port).
  static void size(const definition& d, const std::string& name, const expression& e) {
    Nport::set_size(e, port(d, name));
  }
  static void size(const definition& d, const std::string& name, double n) { size(d, name, Symbolic::Float{n}); }
  static void repeat(const vertex& r, const expression& e) { Reference::set_rep_fact(e, r); }
  static void repeat(const vertex& r, double n) { repeat(r, Symbolic::Float{n}); }
  static void args(const vertex& r, std::vector<expression> values) { Reference::set_args(std::move(values), r); }

  // A main reference to d (held by no body) with the arguments.
  vertex main_ref(definition& d, std::vector<expression> arguments = {}) {
    mains.push_back(Reference::create(d.header.name, d, std::move(arguments)));
    return mains.back();
  }
  // The flattening of d as main definition.
  flat_graph flatten(definition& d, std::vector<expression> arguments = {}) {
    return Transform::transform(main_ref(d, std::move(arguments)));
  }

  std::vector<vertex> mains;
};

// The names of the operations in vertex order.
inline std::vector<std::string> names(const flat_graph& g) {
  std::vector<std::string> out;
  g.iter_vertex([&](const Adeqtypes::operation& v) { out.push_back(Operation::get_name(v)); });
  return out;
}
// The same, sorted.
inline std::vector<std::string> sorted_names(const flat_graph& g) {
  std::vector<std::string> out = names(g);
  std::sort(out.begin(), out.end());
  return out;
}

// "/main/a.o -> /main/b.i" for an edge.
inline std::string edge_text(const flat_edge& e) {
  return Operation::get_name(e.src) + "." + e.label.src->name + " -> " + Operation::get_name(e.dst) + "." +
         e.label.dst->name;
}
// The same followed by " (class)" and, when there are conditions, " [conditions]".
inline std::string full_edge_text(const flat_edge& e) {
  std::string s = edge_text(e) + " (" + std::to_string(e.label.cls) + ")";
  if (!e.label.cdt.is_empty()) s += " [" + Conditions::to_string(e.label.cdt) + "]";
  return s;
}

// The texts of the edges, sorted; precedence edges (class 2) left out unless
// asked for.
inline std::vector<std::string> edges(const flat_graph& g, bool with_precedences = false, bool full = false) {
  std::vector<std::string> out;
  g.iter_edges_e([&](const flat_edge& e) {
    if (e.label.cls == 2 && !with_precedences) return;
    out.push_back(full ? full_edge_text(e) : edge_text(e));
  });
  std::sort(out.begin(), out.end());
  return out;
}
// The texts of the edges of one class, sorted.
inline std::vector<std::string> edges_of_class(const flat_graph& g, std::int64_t cls, bool full = false) {
  std::vector<std::string> out;
  g.iter_edges_e([&](const flat_edge& e) {
    if (e.label.cls == cls) out.push_back(full ? full_edge_text(e) : edge_text(e));
  });
  std::sort(out.begin(), out.end());
  return out;
}

// The operation of the flat graph with that name; Not_found.
inline Adeqtypes::operation find(const flat_graph& g, const std::string& name) {
  std::optional<Adeqtypes::operation> found;
  g.iter_vertex([&](const Adeqtypes::operation& v) {
    if (Operation::get_name(v) == name) found = v;
  });
  if (!found) throw Not_found();
  return *found;
}

// The names of an operation's ports, in order.
inline std::vector<std::string> port_names(const Adeqtypes::operation& o) {
  std::vector<std::string> out;
  for (const Nport::nport& p : Operation::get_ports(o)) out.push_back(p->name);
  return out;
}

}  // namespace Flat_fixture
