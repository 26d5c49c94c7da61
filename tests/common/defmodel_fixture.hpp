// A builder of small definition trees for tests.
//
//   Defmodel_fixture::tree t;
//   auto& f = t.def("f", Definition::Function{}, {"a"}, {"o"});
//   auto& top = t.def("top", Definition::Function{}, {"x"}, {"y"});
//   auto r = t.ref(top, "r", f);
//   t.link(top, t.in(top), "x", r, "a");   // own input x -> r.a
//   t.link(top, r, "o", t.out(top), "y");  // r.o -> own output y
//
// Ports are found by name: at a reference, among the called definition's
// ports; at the DataProvider vertex, among the definition's inputs and
// input-outputs; at the DataConsumer vertex, among its outputs and
// input-outputs. The tree keeps every definition it made alive.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"

namespace Defmodel_fixture {

using Basictypes::dependence;
using Basictypes::vertex;
using Definition::definition;
using Definition::opt_cond;
using Nport::nport;
using Nport::nport_dir;

inline nport make_port(const std::string& name, nport_dir dir, const std::string& typ = "int") {
  return Nport::create(name, dir, Nport::nport_class::Data, typ, Symbolic::Float{1.0}, 0);
}

class tree {
 public:
  tree() { Definition::init(); }

  // A definition with data ports of the given names: inputs, outputs,
  // input-outputs, in that order.
  definition& def(const std::string& name, const Definition::def_class& cls, const std::vector<std::string>& ins = {},
                  const std::vector<std::string>& outs = {}, const std::vector<std::string>& params = {},
                  const std::string& lib = "", const std::vector<std::string>& ios = {}) {
    std::shared_ptr<definition> d = Definition::create(lib, name, cls, params);
    for (const std::string& p : ins) Definition::add_port(make_port(p, nport_dir::In), *d);
    for (const std::string& p : outs) Definition::add_port(make_port(p, nport_dir::Out), *d);
    for (const std::string& p : ios) Definition::add_port(make_port(p, nport_dir::InOut), *d);
    defs.push_back(d);
    return *d;
  }

  // A reference to `callee` added to the body of `parent` for the condition,
  // with one default argument per parameter of the callee.
  vertex ref(definition& parent, const std::string& name, definition& callee, const opt_cond& c = std::nullopt,
             std::int64_t period = 0) {
    std::vector<Symbolic::expression> args(callee.header.params.size(), Reference::default_arg());
    return Definition::add_new_reference(name, callee, std::move(args), period, c, parent);
  }

  // The boundary vertices of the body of `d` for the condition.
  vertex in(definition& d, const opt_cond& c = std::nullopt) { return Reference::datap(Definition::select_body(c, d)); }
  vertex out(definition& d, const opt_cond& c = std::nullopt) { return Reference::datac(Definition::select_body(c, d)); }

  // The port named `name` at vertex v (see above).
  static nport port_at(const vertex& v, const std::string& name, bool source) {
    if (v.is_call()) return find(Reference::get_def(v), name, {nport_dir::In, nport_dir::Out, nport_dir::InOut});
    definition& d = *Reference::get_parent_def(v);
    if (Reference::is_datap(v) == source) {
      return find(d, name, Reference::is_datap(v) ? std::vector<nport_dir>{nport_dir::In, nport_dir::InOut}
                                                  : std::vector<nport_dir>{nport_dir::Out, nport_dir::InOut});
    }
    throw Invalid_argument("Defmodel_fixture.port_at: wrong side of a boundary vertex");
  }

  // The dependence u.p -> w.q of the class.
  static dependence dep(const vertex& u, const std::string& p, const vertex& w, const std::string& q,
                        Nport::nport_class cls = Nport::nport_class::Data) {
    return Dependency::create({u, port_at(u, p, true)}, cls, {w, port_at(w, q, false)});
  }

  // Adds u.p -> w.q to the body of `parent` for the condition.
  dependence link(definition& parent, const vertex& u, const std::string& p, const vertex& w, const std::string& q,
                  Nport::nport_class cls = Nport::nport_class::Data, const opt_cond& c = std::nullopt) {
    const dependence d = dep(u, p, w, q, cls);
    Definition::add_dependence(d, c, parent);
    return d;
  }

  // Makes `d` conditioned on its input port `port` and adds the values.
  static std::vector<Cond::cond> condition(definition& d, const std::string& port, const std::vector<std::int64_t>& values) {
    const nport p = find(d, port, {nport_dir::In});
    std::vector<Cond::cond> out;
    for (std::int64_t v : values) {
      out.push_back(Cond::cond{p, v});
      Definition::add_condition(out.back(), d);
    }
    return out;
  }

  static nport find(const definition& d, const std::string& name, const std::vector<nport_dir>& dirs) {
    return Definition::find_port(
        [&](const nport& p) { return p->name == name && std::find(dirs.begin(), dirs.end(), p->dir) != dirs.end(); },
        d);
  }

  std::vector<std::shared_ptr<definition>> defs;
};

// The automatic edges of a body as "P(a,b) C(c)": the references with a
// provider edge, then those with a consumer edge, by name.
inline std::string auto_edges(const Definition::def_body& b) {
  std::vector<std::string> prov, cons;
  b.get_graph().iter_edges_e([&](const dependence& e) {
    if (!Dependency::is_automatic(e)) return;
    if (Reference::is_datap(e.src) && e.dst.is_call()) prov.push_back(Reference::get_name(e.dst));
    if (Reference::is_datac(e.dst) && e.src.is_call()) cons.push_back(Reference::get_name(e.src));
  });
  std::sort(prov.begin(), prov.end());
  std::sort(cons.begin(), cons.end());
  auto join = [](const std::vector<std::string>& l) {
    std::string s;
    for (const std::string& x : l) s += (s.empty() ? "" : ",") + x;
    return s;
  };
  return "P(" + join(prov) + ") C(" + join(cons) + ")";
}

// Every edge of a body as "src --> dst" texts, in dependence order, the
// automatic ones left out.
inline std::vector<std::string> user_edges(const Definition::def_body& b) {
  std::vector<std::string> out;
  b.get_graph().iter_edges_e([&](const dependence& e) {
    if (!Dependency::is_automatic(e)) out.push_back(Dependency::to_string(e));
  });
  return out;
}

// The names of the vertices, in order.
inline std::vector<std::string> names(const std::vector<vertex>& l) {
  std::vector<std::string> out;
  for (const vertex& v : l) out.push_back(Reference::get_name(v));
  return out;
}

}  // namespace Defmodel_fixture
