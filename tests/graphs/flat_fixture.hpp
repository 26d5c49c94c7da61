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
#include "graphs/operation.hpp"

namespace Flat_fixture {

using Basictypes::vertex;
using Definition::definition;
using Nport::nport_dir;
using Symbolic::expression;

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
  std::vector<vertex> mains;
};

// The names of an operation's ports, in order.
inline std::vector<std::string> port_names(const Adeqtypes::operation& o) {
  std::vector<std::string> out;
  for (const Nport::nport& p : Operation::get_ports(o)) out.push_back(p->name);
  return out;
}

}  // namespace Flat_fixture
