// Conversion of the flat operation graph into the adequation graph.
#include "graphs/toadeq.hpp"

#include <cmath>
#include <unordered_set>

#include "common/definition.hpp"
#include "common/reference.hpp"
#include "graphs/conditions.hpp"
#include "graphs/env.hpp"
#include "graphs/operation.hpp"
#include "common/pool.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/unroll_flag.hpp"

namespace Toadeq {

namespace AT = Adequationtypes;
using Adeqtypes::flat_kind;
using Adeqtypes::operation;

// ===========================================================================
// The whole conversion

namespace {

// The records of a conversion not indexed by path yet: they are added to the
// graph as they come (ids in order) and indexed at once at the end (one bulk
// build of the path index); nothing else adds to the graph meanwhile. A
// (path, copy index) met twice fails where adding the records one by one
// would have failed.
class pending_records {
 public:
  explicit pending_records(std::size_t expected) {
    ids_.reserve(expected);
    keys_.reserve(expected);
  }

  // The phases of a record, shared with the record before when equal (the
  // operations of one application mostly have the same).
  Persistent::frozen_vector<Types::code_generation_phase> phases(std::vector<Types::code_generation_phase> p) {
    if (!(last_phases_.get() == p)) last_phases_ = std::move(p);
    return last_phases_;
  }

  adeq_id add(adequation_graph& g, AT::adeq_operation&& op) {
    const Adequation_spec::path_key key{op.t_opn_path, op.t_opn_copy_index};
    if (g.index.mem(key) || !keys_.insert(key).second) Adequation_spec::fail_operation_exists(op);
    const adeq_id id = Adequation_spec::operation_add_unindexed(g, std::move(op));
    ids_.push_back(id);
    return id;
  }
  // Operations whose port records are changed after their conversion (a
  // condition edge sets the order of the port it reaches): they get records
  // of their own. The others share their port list with every operation of
  // the same ports and sizes.
  void keep_ports_apart(const operation& o) { apart_.insert(o); }

  // The port list of o: built by `build` unless an operation with the same
  // ports, sizes and delay flag has it already.
  template <class Build>
  AT::ports ports(const operation& o, bool on_delay, const std::vector<Nport::nport>& nports,
                  const std::vector<std::int64_t>& dims, const Build& build) {
    if (apart_.count(o)) return AT::ports(build());
    scratch_.nports.assign(nports.begin(), nports.end());
    scratch_.dims = dims;
    scratch_.on_delay = on_delay;
    if (const AT::ports* known = shared_.find(scratch_)) return *known;
    AT::ports built(build());
    shared_.try_emplace(scratch_, built);
    return built;
  }

  // Indexes the records waiting.
  void flush(adequation_graph& g) {
    Adequation_spec::index_operations(g, ids_);
    ids_.clear();
    keys_.clear();
  }

 private:
  struct key_hash {
    std::size_t operator()(const Adequation_spec::path_key& k) const {
      std::size_t h = std::hash<std::int64_t>{}(k.copy_index);
      for (const std::string& n : k.path) h = h * 1000003u ^ std::hash<std::string>{}(n);
      return h;
    }
  };
  struct key_equal {
    bool operator()(const Adequation_spec::path_key& a, const Adequation_spec::path_key& b) const {
      return Adequation_spec::path_key_compare{}(a, b) == 0;
    }
  };
  // The definition-model ports of an operation (the records themselves, by
  // identity) with their sizes.
  struct ports_key {
    std::vector<Nport::nport> nports;
    std::vector<std::int64_t> dims;
    bool on_delay = false;
    bool operator==(const ports_key& o) const {
      if (on_delay != o.on_delay || dims != o.dims || nports.size() != o.nports.size()) return false;
      for (std::size_t i = 0; i < nports.size(); ++i)
        if (nports[i].operator->() != o.nports[i].operator->()) return false;
      return true;
    }
  };
  struct ports_key_hash {
    std::size_t operator()(const ports_key& k) const {
      std::size_t h = k.on_delay ? 1 : 0;
      for (const Nport::nport& p : k.nports) h = h * 1000003u ^ std::hash<const void*>{}(p.operator->());
      for (std::int64_t d : k.dims) h = h * 1000003u ^ std::hash<std::int64_t>{}(d);
      return h;
    }
  };
  std::vector<adeq_id> ids_;
  std::unordered_set<Adequation_spec::path_key, key_hash, key_equal> keys_;
  std::unordered_set<operation, Adeqtypes::Operation_hash, Adeqtypes::Operation_equal> apart_;
  Flat_map::flat_map<ports_key, AT::ports, ports_key_hash> shared_;
  ports_key scratch_;
  Persistent::frozen_vector<Types::code_generation_phase> last_phases_;
};

const converted_operation& convert_op_into(adequation_graph& g, conversion_table& table, const operation& o,
                                           pending_records* pending);

}  // namespace

adequation_graph convert_graph(const Transform::flat_graph& g) {
  conversion_table table;
  table.reserve(static_cast<std::size_t>(g.nb_vertex()));
  adequation_graph adeq = Adequation_spec::create_graph();
  pending_records pending(static_cast<std::size_t>(g.nb_vertex()));
  g.iter_edges_e([&](const Transform::flat_edge& e) {
    if (e.label.cls == 0) pending.keep_ports_apart(e.dst);
  });
  g.iter_vertex([&](const operation& o) {
    if (!o.is_temporary()) convert_op_into(adeq, table, o, &pending);
  });
  pending.flush(adeq);
  g.iter_edges_e([&](const Transform::flat_edge& e) { convert_dpd(adeq, table, e); });
  to_make_adequation_happy();
  set_condi_condo_periods(adeq);
  retrieve_xsc(adeq);
  return adeq;
}

// ===========================================================================
// Operations

namespace {

const char* added_kind_name(flat_kind k) {
  switch (k) {
    case flat_kind::CondI: return "CondI";
    case flat_kind::CondO: return "CondO";
    case flat_kind::Explode: return "Explode";
    case flat_kind::Implode: return "Implode";
    default: return nullptr;
  }
}

// A port size is a whole number of 1 or more. The sizes are evaluated
// and cut to whole numbers on the way: the value itself is looked at here,
// for the ports of the operations that come from a definition (those the
// flattening adds take their sizes from these).
void check_port_sizes(const operation& o, const std::vector<Nport::nport>& ports) {
  if (o.is_temporary() || added_kind_name(Operation::get_class(o).kind) != nullptr) return;
  const Env::env& env = Operation::get_env(o);
  for (const Nport::nport& p : ports) {
    if (Nport::is_precedence(p)) continue;
    const Symbolic::expression size = Env::expr(env, Nport::get_size(p));
    const auto* f = size.get_if<Symbolic::Float>();
    if (f == nullptr || (f->value >= 1 && std::trunc(f->value) == f->value)) continue;
    throw Failure(Printf::sprintf(
        "Port %s of definition %s has size %s in operation %s: a port size is a whole number of 1 or more.",
        p->name, Definition::get_name(Operation::get_definition(o)), Utils::old_string_of_float(f->value),
        Operation::get_name(o)));
  }
}

// The condition of one term, when its operation is converted already.
std::optional<AT::adeq_condition> condition_of_term(const conversion_table& table, const Adeqtypes::term& t) {
  const converted_operation* c = table.find(t->data.op);
  if (c == nullptr) return std::nullopt;
  return AT::adeq_condition{AT::adeq_data{c->id, find_port_like(t->data.port, c->ports)}, t->value};
}

// Builds the record of o, adds it to the graph (or to the records waiting)
// and stores it in the table. A condition naming an operation not yet
// converted (only in a ring of conditions) leaves the conditions empty for
// now: returns false then.
bool add_operation(adequation_graph& g, conversion_table& table, const operation& o, pending_records* pending) {
  std::vector<std::string> path = Operation::get_path(o);
  // The origin's path is usually the operation's own: one list for both.
  const bool same_path = Operation::path_of_origin_is_path(o);
  std::vector<std::string> origin_path;
  if (!same_path) origin_path = Operation::get_path_of_origin(o);
  AT::operation_class cls = convert_op_class(o);
  std::vector<Symbolic::expression> arguments = get_arguments(o);
  const bool on_delay = Operation::is_delay(o);
  const std::vector<Nport::nport> nports = Operation::get_ports(o);
  std::vector<std::int64_t> dims;
  dims.reserve(nports.size());
  check_port_sizes(o, nports);
  for (const Nport::nport& p : nports) dims.push_back(Operation::get_port_size(o, p));
  const auto build_ports = [&] {
    std::vector<Types::int_port_ptr> ports;
    ports.reserve(nports.size());
    Utils::Id_counter counter(0);
    for (std::size_t i = 0; i < nports.size(); ++i) ports.push_back(convert_port(on_delay, counter, nports[i], dims[i]));
    return ports;
  };
  const std::int64_t period = operation_period(o);
  std::vector<AT::adeq_condition> conditions;
  bool complete = true;
  for (const Adeqtypes::term& t : Operation::get_condition(o)) {
    std::optional<AT::adeq_condition> c = condition_of_term(table, t);
    if (!c) {
      complete = false;
      conditions.clear();
      break;
    }
    conditions.push_back(std::move(*c));
  }
  AT::origin origin = get_origin(origin_path, Operation::get_class(o));
  // The record and the table share the port list (and, in a whole
  // conversion, operations of the same ports).
  const AT::ports shared_ports =
      pending != nullptr ? pending->ports(o, on_delay, nports, dims, build_ports) : AT::ports(build_ports());
  AT::adeq_operation record =
      AT::create_operation(std::move(path), std::move(cls), std::move(arguments), {}, period, std::nullopt, {}, {},
                           std::move(conditions), std::nullopt, 0, 0.0, true, std::move(origin), std::nullopt, "", "",
                           "", {});
  record.t_opn_ports = shared_ports;
  if (same_path) record.t_opn_origin.path = record.t_opn_path;
  record.t_opn_code_phases = pending != nullptr ? pending->phases(Operation::get_phases(o))
                                                : Persistent::frozen_vector(Operation::get_phases(o));
  const adeq_id id =
      pending != nullptr ? pending->add(g, std::move(record)) : Adequation_spec::operation_add(g, std::move(record));
  table.try_emplace(o, converted_operation{id, shared_ports});
  return complete;
}

}  // namespace

const converted_operation& convert_op(adequation_graph& g, conversion_table& table, const operation& o) {
  return convert_op_into(g, table, o, nullptr);
}

namespace {

const converted_operation& convert_op_into(adequation_graph& g, conversion_table& table, const operation& o,
                                           pending_records* pending) {
  if (const converted_operation* c = table.find(o)) return *c;
  // Without conditions (most operations) nothing needs converting first.
  if (o.is_temporary() || Operation::get_condition(o).is_empty()) {
    add_operation(g, table, o, pending);
    return *table.find(o);
  }
  // The operations that the conditions name are converted first, depth
  // first, with an explicit stack: chains of conditioned operations can be
  // as long as the algorithm is deep. An operation met again while it waits
  // for its own conditioning operations (a ring, which the cycle check
  // refuses later) is not waited for: the conditions of the operation that
  // named it are completed at the end.
  struct frame {
    operation op;
    std::vector<Adeqtypes::term> terms;
    std::size_t next = 0;
  };
  std::vector<frame> stack;
  std::unordered_set<operation, Adeqtypes::Operation_hash, Adeqtypes::Operation_equal> waiting;
  std::vector<operation> incomplete;
  const auto push = [&](const operation& x) {
    frame f{x, {}, 0};
    if (!x.is_temporary()) f.terms = Operation::get_condition(x).elements();
    waiting.insert(x);
    stack.push_back(std::move(f));
  };
  push(o);
  while (!stack.empty()) {
    frame& top = stack.back();
    std::optional<operation> first;
    while (top.next < top.terms.size() && !first) {
      const operation& c = top.terms[top.next++]->data.op;
      if (table.find(c) == nullptr && !waiting.count(c)) first = c;
    }
    if (first) {
      push(*first);
      continue;
    }
    const operation x = top.op;
    stack.pop_back();
    waiting.erase(x);
    if (!add_operation(g, table, x, pending)) incomplete.push_back(x);
  }
  if (!incomplete.empty() && pending != nullptr) pending->flush(g);
  for (const operation& x : incomplete) {
    // The id first: converting the condition may add to the table.
    const adeq_id id = table.find(x)->id;
    Adequation_spec::operation_cond_set(g, id, convert_condition(g, table, Operation::get_condition(x)));
  }
  return *table.find(o);
}

}  // namespace

AT::operation_class convert_op_class(const operation& o) {
  const Adeqtypes::flat_class& cls = Operation::get_class(o);
  if (const char* name = added_kind_name(cls.kind)) return AT::Calcul{Types::Internal{}, "", name};
  const Definition::def_header& h = Operation::get_definition(o).header;
  switch (cls.kind) {
    case flat_kind::Constant: return AT::Calcul{Types::Constant{}, h.lib, h.name};
    case flat_kind::Sensor: return AT::Calcul{Types::Sensor{}, h.lib, h.name};
    case flat_kind::Actuator: return AT::Calcul{Types::Actuator{}, h.lib, h.name};
    case flat_kind::Delay: return AT::Calcul{Types::Delay{Utils::get_or_fail(cls.delay)}, h.lib, h.name};
    default: return AT::Calcul{Types::Operation{}, h.lib, h.name};
  }
}

AT::origin get_origin(const std::vector<std::string>& path_of_origin, const Adeqtypes::flat_class& cls) {
  AT::origin_kind kind = AT::origin_kind::Ihm;
  switch (cls.kind) {
    case flat_kind::CondI: kind = AT::origin_kind::Condition_In; break;
    case flat_kind::CondO: kind = AT::origin_kind::Condition_Out; break;
    case flat_kind::Explode: kind = AT::origin_kind::Explode; break;
    case flat_kind::Implode: kind = AT::origin_kind::Implode; break;
    default: break;
  }
  return AT::origin{kind, path_of_origin, ""};
}

namespace {

// The size of the first piece, as a number; Not_found without pieces.
Symbolic::expression size_argument(const operation& o, const std::vector<Nport::nport>& pieces) {
  if (pieces.empty()) throw Not_found();
  return Symbolic::Float{static_cast<double>(Operation::get_port_size(o, pieces.front()))};
}

// The value is NaN or a list holding one (at any depth): a value that has
// no text of its own in a saved result or a generated file.
bool holds_nan(const Symbolic::expression& v) {
  std::vector<const Symbolic::expression*> todo{&v};
  while (!todo.empty()) {
    const Symbolic::expression* x = todo.back();
    todo.pop_back();
    if (const auto* f = x->get_if<Symbolic::Float>(); f != nullptr && std::isnan(f->value)) return true;
    if (const auto* l = x->get_if<Symbolic::List>())
      for (const Symbolic::expression& e : l->elements) todo.push_back(&e);
  }
  return false;
}

// The environment the reference of o was entered from. The operation's own
// environment also binds the parameters of its definition, which would hide
// a parameter of the caller with the same name that an argument names.
Env::env caller_env(const operation& o) {
  const Env::env& e = Operation::get_env(o);
  if (!e.levels.empty() && e.levels.front().ref == Operation::get_reference(o)) return Env::parent(e);
  return e;
}

}  // namespace

std::vector<Symbolic::expression> get_arguments(const operation& o) {
  switch (Operation::get_class(o).kind) {
    case flat_kind::Implode: return {size_argument(o, Operation::Implode::get_input_ports(o))};
    case flat_kind::Explode: return {size_argument(o, Operation::Explode::get_output_ports(o))};
    case flat_kind::CondI:
    case flat_kind::CondO: return {};
    default: break;
  }
  const Env::env e = caller_env(o);
  std::vector<Symbolic::expression> out;
  for (const Symbolic::expression& a : Reference::get_args(Operation::get_reference(o))) {
    out.push_back(Env::expr(e, a));
    if (holds_nan(out.back())) {
      const Definition::definition& d = Operation::get_definition(o);
      const std::vector<std::string>& names = Definition::get_params(d);
      const std::size_t i = out.size() - 1;
      throw Failure(Printf::sprintf(
          "Parameter %s of definition %s has value nan in operation %s: a parameter value is a number or a text.",
          i < names.size() ? names[i] : "#" + std::to_string(i + 1), Definition::get_name(d),
          Operation::get_name(o)));
    }
  }
  return out;
}

std::int64_t operation_period(const operation& o) {
  if (!Unroll::multi_period()) return 0;
  switch (Operation::get_class(o).kind) {
    case flat_kind::Explode: return Operation::Explode::get_input_port(o)->period;
    case flat_kind::Implode: return Operation::Implode::get_output_port(o)->period;
    case flat_kind::CondI:
    case flat_kind::CondO: return 0;
    default: return Reference::get_period(Operation::get_reference(o));
  }
}

AT::adeq_conditions convert_condition(adequation_graph& g, conversion_table& table, const Adeqtypes::condition_set& s) {
  std::vector<AT::adeq_condition> out;
  for (const Adeqtypes::term& t : s) {
    const converted_operation& c = convert_op(g, table, t->data.op);
    out.push_back(AT::adeq_condition{AT::adeq_data{c.id, find_port_like(t->data.port, c.ports)}, t->value});
  }
  return out;
}

// ===========================================================================
// Dependences

AT::adeq_dependence_class convert_dpd_class(std::int64_t n, std::int64_t edge_class) {
  if (edge_class == 0) return {n, Types::dependence_class::Strong_Precedence_Data};
  if (edge_class == 1) return {std::nullopt, Types::dependence_class::Strong_Precedence_Data};
  return {std::nullopt, Types::dependence_class::Precedence};
}

void convert_dpd(adequation_graph& g, conversion_table& table, const Transform::flat_edge& e) {
  const converted_operation* src = table.find(e.src);
  const converted_operation* dst = table.find(e.dst);
  if (src == nullptr || dst == nullptr) throw Not_found();
  // Kept apart: converting the condition below may add to the table.
  const adeq_id src_id = src->id, dst_id = dst->id;
  const Types::int_port_ptr sp = find_port_like(e.label.src, src->ports);
  const Types::int_port_ptr dp = find_port_like(e.label.dst, dst->ports);
  if (e.label.src->dir == Nport::nport_dir::In || e.label.dst->dir == Nport::nport_dir::Out ||
      sp->dir == Types::direction::In || dp->dir == Types::direction::Out)
    Adeqtypes::internal_error(Transform::string_of_dpd(e), "Toadeq.convert_dpd");
  const std::int64_t n = Conditions::nb_var(e.label.cdt);
  if (e.label.cls == 0) {
    // The port record is the one in the destination's port list.
    const bool full_condo = Operation::is_condo(e.dst) && Conditions::nb_var(Operation::get_condition(e.dst)) == n;
    dp->order = full_condo ? 0 : -1;
  }
  AT::adeq_conditions conditions = convert_condition(g, table, e.label.cdt);
  AT::dependence_add(g, AT::new_dependence(src_id, sp, dst_id, dp, convert_dpd_class(n, e.label.cls), std::move(conditions),
                                           true));
}

// ===========================================================================
// Ports

Types::direction convert_dir(Nport::nport_dir d) {
  switch (d) {
    case Nport::nport_dir::In: return Types::direction::In;
    case Nport::nport_dir::Out: return Types::direction::Out;
    case Nport::nport_dir::InOut: break;
  }
  return Types::direction::InOut;
}

Types::port_class convert_port_class(Nport::nport_class c) {
  return c == Nport::nport_class::Precedence ? Types::port_class::Precedence_Port : Types::port_class::Data_Port;
}

Types::int_port_ptr convert_port(bool on_delay, Utils::Id_counter& counter, const Nport::nport& p, std::int64_t dim) {
  const bool precedence = p->cls == Nport::nport_class::Precedence;
  const Types::port_class cls = on_delay && !precedence ? Types::port_class::Delay_Port : convert_port_class(p->cls);
  const std::int64_t order = precedence ? 0 : counter();
  return std::allocate_shared<Types::int_port>(
      Pool::allocator<Types::int_port>(),
      Types::int_port{p->name, convert_dir(p->dir), p->typ, dim, cls, order, Types::coord2d{Types::No_coord{}}, 0});
}

Types::int_port_ptr find_port_like(const Nport::nport& p, const std::vector<Types::int_port_ptr>& ports) {
  const Types::direction d = convert_dir(p->dir);
  for (const auto& q : ports)
    if (q->name == p->name && q->dir == d) return q;
  throw Not_found();
}

}  // namespace Toadeq
