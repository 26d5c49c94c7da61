// Small adequation graphs for tests: ports, operation records and a builder
// that names operations by their last path name.
//
//   Adeq_fixture::builder b;
//   b.calcul("a").calcul("b", {Adeq_fixture::in("i"), Adeq_fixture::out("o")})
//    .dep("a", "o", "b", "i")
//    .place("a", Adeq_fixture::on_operator(p1), 0);
//   Adequation_spec::adequation_graph& g = b.graph();
//   adeq_id a = b.id("a");
//
// Operations get the path ["main", name], copy index 0, the class
// Calcul(Operation, "", name) unless given, and a data input "i" and output
// "o" of type int and size 1 unless ports are given.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "application/app_fixture.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"

namespace Adeq_fixture {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_condition;
using Adequationtypes::adeq_data;
using Adequationtypes::adeq_dependence;
using Adequationtypes::adeq_operation;

using App_fixture::failure_text;

// ---------------------------------------------------------------------------
// Ports

inline Types::int_port_ptr port(const std::string& name, Types::direction dir, const std::string& type_name = "int",
                                std::int64_t dim = 1, std::int64_t order = 0,
                                Types::port_class cls = Types::port_class::Data_Port) {
  return Port::create<std::int64_t>(name, dir, type_name, dim, cls, order, Types::coord2d{Types::No_coord{}}, 0);
}
inline Types::int_port_ptr in(const std::string& name, const std::string& type_name = "int", std::int64_t dim = 1) {
  return port(name, Types::direction::In, type_name, dim);
}
inline Types::int_port_ptr out(const std::string& name, const std::string& type_name = "int", std::int64_t dim = 1) {
  return port(name, Types::direction::Out, type_name, dim);
}

// ---------------------------------------------------------------------------
// Records

inline Adequationtypes::operation_class calcul(const std::string& name,
                                               const Types::algorithm_class& c = Types::Operation{},
                                               const std::string& library = "") {
  return Adequationtypes::Calcul{c, library, name};
}

// An operation record with the defaults of `create_operation`: unplaced,
// rank 0, status true, origin Ihm of its path, code phase Loop.
inline adeq_operation operation(std::vector<std::string> path, Adequationtypes::operation_class cls,
                                std::vector<Types::int_port_ptr> ports = {},
                                std::vector<adeq_condition> conditions = {}, std::int64_t copy_index = 0,
                                std::int64_t period = 0) {
  Adequationtypes::origin org{Adequationtypes::origin_kind::Ihm, path, ""};
  return Adequationtypes::create_operation(std::move(path), std::move(cls), {}, std::move(ports), period, copy_index,
                                           {}, {}, std::move(conditions), std::nullopt, 0, 0.0, true, std::move(org),
                                           std::nullopt, "", "", "", {Types::code_generation_phase::Loop});
}

// A strong-precedence data dependence.
inline adeq_dependence dependence(adeq_id src, const Types::int_port_ptr& sp, adeq_id dst,
                                  const Types::int_port_ptr& dp, bool kept = true,
                                  Types::dependence_class kind = Types::dependence_class::Strong_Precedence_Data) {
  return Adequationtypes::new_dependence(src, sp, dst, dp, {std::nullopt, kind}, {}, kept);
}

// The condition (id.port = value).
inline adeq_condition cond(adeq_id id, const Types::int_port_ptr& p, std::int64_t value) {
  return adeq_condition{adeq_data{id, p}, value};
}
inline adeq_condition unconditioned() { return adeq_condition{}; }

// Resources.
inline Types::operator_class on_operator(const Types::operator_reference_ptr& r) { return Types::Operator{r}; }
inline Types::operator_class on_medium(const Types::medium_reference_ptr& r) { return Types::Medium{r}; }
// A free-standing operator reference (no architecture), for resources.
inline Types::operator_reference_ptr opr(const std::string& name, const std::string& definition = "cpu") {
  auto d = std::make_shared<Types::operator_definition>();
  d->name = definition;
  auto r = std::make_shared<Types::operator_reference>();
  r->name = name;
  r->definition = d;
  return r;
}
inline Types::medium_reference_ptr medium(const std::string& name, const std::string& definition = "bus") {
  auto d = std::make_shared<Types::medium_definition>();
  d->name = definition;
  auto r = std::make_shared<Types::medium_reference>();
  r->name = name;
  r->definition = d;
  return r;
}

// ---------------------------------------------------------------------------
// Builder

class builder {
 public:
  // An operation main/<name>; default ports in "i" and out "o".
  builder& calcul(const std::string& name, std::vector<Types::int_port_ptr> ports = {in("i"), out("o")},
                  Types::algorithm_class c = Types::Operation{}) {
    return add(name, operation({"main", name}, Adeq_fixture::calcul(name, std::move(c)), std::move(ports)));
  }
  // Any record, named by `name` in this builder.
  builder& add(const std::string& name, adeq_operation op) {
    ids_[name] = Adequation_spec::operation_add(g_, std::move(op));
    return *this;
  }
  // A dependence between ports found by name (output of src, input of dst).
  builder& dep(const std::string& src, const std::string& sp, const std::string& dst, const std::string& dp,
               bool kept = true) {
    const adeq_id s = id(src), d = id(dst);
    Adequationtypes::dependence_add(g_, dependence(s, Adequationtypes::port_get(g_, s, sp, Types::direction::Out), d,
                                                   Adequationtypes::port_get(g_, d, dp, Types::direction::In), kept));
    return *this;
  }
  builder& place(const std::string& name, const Types::operator_class& r, std::int64_t rank) {
    Adequationtypes::set_opn_operator(g_, id(name), r);
    Adequationtypes::set_opn_rank(g_, id(name), rank);
    return *this;
  }
  adeq_id id(const std::string& name) const { return ids_.at(name); }
  adequation_graph& graph() { return g_; }

 private:
  adequation_graph g_;
  std::map<std::string, adeq_id> ids_;
};

// The ids of an id list, in order.
inline std::vector<adeq_id> ids(const Adequationtypes::id_list& l) { return l.to_vector(); }

}  // namespace Adeq_fixture
