#include "gencode/gen_adeq.hpp"

#include <optional>
#include <type_traits>
#include <variant>

#include "application/port.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_common.hpp"
#include "graphs/env.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace Gen_adeq {

namespace AT = Adequationtypes;

namespace {

// The communication class of the operation; null for any other class.
const AT::communication_class* comm_of(const adeq_operation& op) {
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  return c != nullptr ? &c->comm : nullptr;
}

template <class... C>
bool is_comm_of(const adequation_graph& g, adeq_id id) {
  const AT::communication_class* c = comm_of(get_opn(g, id));
  return c != nullptr && (std::holds_alternative<C>(*c) || ...);
}

const AT::Calcul* calcul_of(const adequation_graph& g, adeq_id id) {
  return std::get_if<AT::Calcul>(&get_opn(g, id).t_opn_class);
}

// The dependence enters a data input of its destination.
bool enters_data_input(const adeq_dependence& d) { return is_data_port(d.destination_port); }

bool precedence_only(const adeq_data& d) { return d.port->cls == Types::port_class::Precedence_Port; }

// The data of a Write, Read, Send or Receive; none for any other class.
std::optional<adeq_data> comm_data(const adequation_graph& g, adeq_id id) {
  if (const AT::communication_class* c = comm_of(get_opn(g, id))) {
    if (const auto* k = std::get_if<AT::Write>(c)) return k->data;
    if (const auto* k = std::get_if<AT::Read>(c)) return k->data;
    if (const auto* k = std::get_if<AT::Send>(c)) return k->data;
    if (const auto* k = std::get_if<AT::Receive>(c)) return k->data;
  }
  return std::nullopt;
}

bool same_data(const adeq_data& a, const adeq_data& b) { return a.opn == b.opn && a.port->name == b.port->name; }

// A communication carrying the precedence d.
bool carries(const adequation_graph& g, adeq_id id, const adeq_data& d) {
  const std::optional<adeq_data> c = comm_data(g, id);
  return c && precedence_only(*c) && same_data(*c, d);
}

// "a_b" for the path a, b.
std::string joined_path(const AT::adeq_path& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += "_";
    out += path[i];
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Classification

bool is_comm_prod(const adequation_graph& g, adeq_id id) { return is_comm_of<AT::Read, AT::Receive>(g, id); }
bool is_comm_cons(const adequation_graph& g, adeq_id id) { return is_comm_of<AT::Send, AT::Write>(g, id); }
bool is_comm(const adequation_graph& g, adeq_id id) { return is_comm_prod(g, id) || is_comm_cons(g, id); }
bool is_shared_prod(const adequation_graph& g, adeq_id id) { return is_comm_of<AT::Write>(g, id); }
bool is_shared_cons(const adequation_graph& g, adeq_id id) { return is_comm_of<AT::Read>(g, id); }
bool is_comm_shared(const adequation_graph& g, adeq_id id) { return is_comm_of<AT::Write, AT::Read>(g, id); }
bool is_broadcast(const adequation_graph& g, adeq_id id) { return is_comm_of<AT::Sync>(g, id); }
bool is_no_broadcast(const adequation_graph& g, adeq_id id) {
  return is_comm_of<AT::Send_Synchro, AT::Receive_Synchro>(g, id);
}
bool is_sync(const adequation_graph& g, adeq_id id) { return is_broadcast(g, id) || is_no_broadcast(g, id); }
bool is_compute(const adequation_graph& g, adeq_id id) { return calcul_of(g, id) != nullptr; }
bool is_delay(const adequation_graph& g, adeq_id id) {
  const AT::Calcul* c = calcul_of(g, id);
  return c != nullptr && std::holds_alternative<Types::Delay>(c->algo_class);
}
bool is_constant(const adequation_graph& g, adeq_id id) {
  const AT::Calcul* c = calcul_of(g, id);
  return c != nullptr && std::holds_alternative<Types::Constant>(c->algo_class);
}

// ---------------------------------------------------------------------------
// Readers

const adeq_operation& get_opn(const adequation_graph& g, adeq_id id) { return Adequation_spec::operation_get(g, id); }
const AT::adeq_path& get_path(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_path; }
const AT::operation_class& get_class(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_class; }
Persistent::frozen_vector<Symbolic::expression> get_args(const adequation_graph& g, adeq_id id) {
  return get_opn(g, id).t_opn_arguments_values;
}
AT::ports get_ports(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_ports; }
AT::dependence_list get_pred_dpds(const adequation_graph& g, adeq_id id) {
  return get_opn(g, id).t_opn_pred_dependences;
}
AT::dependence_list get_succ_dpds(const adequation_graph& g, adeq_id id) {
  return get_opn(g, id).t_opn_succ_dependences;
}
std::int64_t get_period(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_period; }
std::optional<std::int64_t> get_copied(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_copied; }
std::int64_t get_index(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_copy_index; }
std::int64_t get_rank(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_rank; }
double get_esfs(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_esfs; }
double get_eefs(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_eefs.value_or(-1.0); }
bool in_transient_phase(const adequation_graph& g, adeq_id id) {
  return get_opn(g, id).t_opn_in_trans.value_or(false);
}
Persistent::frozen_vector<Types::code_generation_phase> get_phases(const adequation_graph& g, adeq_id id) {
  return get_opn(g, id).t_opn_code_phases;
}
const AT::origin& get_origin(const adequation_graph& g, adeq_id id) { return get_opn(g, id).t_opn_origin; }

Types::operator_class get_operator_class(const adequation_graph& g, adeq_id id) {
  const auto& r = get_opn(g, id).t_opn_operator;
  if (!r) throw Failure("Gen_adeq.get_operator_class");
  return *r;
}

std::vector<cond> get_conds(const adequation_graph& g, adeq_id id) {
  return filter_conds(get_opn(g, id).t_opn_conditions);
}

std::string get_lib_name(const adequation_graph& g, adeq_id id) {
  const AT::Calcul* c = calcul_of(g, id);
  return c != nullptr ? c->library : std::string();
}

// ---------------------------------------------------------------------------
// Names

std::string get_def_name(const adequation_graph& g, adeq_id id) {
  struct name_of {
    std::string operator()(const AT::Timer&) const { throw Failure("Gen_adeq.get_def_name"); }
    std::string operator()(const AT::Calcul& c) const { return c.name; }
    std::string operator()(const AT::Wait_Operator&) const { return "wait_"; }
    std::string operator()(const AT::Wait_Medium&) const { return "wait_"; }
    std::string operator()(const AT::Communication& c) const {
      return std::visit(
          [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, AT::Write>) return "write_";
            else if constexpr (std::is_same_v<K, AT::Read>) return "read_";
            else if constexpr (std::is_same_v<K, AT::Send>) return precedence_only(k.data) ? "send_synchro_" : "send_";
            else if constexpr (std::is_same_v<K, AT::Receive>) return precedence_only(k.data) ? "recv_synchro_" : "recv_";
            else if constexpr (std::is_same_v<K, AT::Send_Synchro>) return "send_synchro_";
            else if constexpr (std::is_same_v<K, AT::Receive_Synchro>) return "recv_synchro_";
            else if constexpr (std::is_same_v<K, AT::Sync>) return "sync_";
            else throw Failure("Gen_adeq.get_def_name");  // Transfer
          },
          c.comm);
    }
  };
  return std::visit(name_of{}, get_class(g, id));
}

// The suffix of the graph's display names: copy indices are never negative,
// so "a copy" there is a copy index above 0.
std::string get_suffix(const adequation_graph& g, adeq_id id) { return AT::build_suffix(g, id); }

std::string get_data_name(const adequation_graph& g, const adeq_data& d) { return AT::buffername_of_data(g, d); }

std::string get_alias_name(const adequation_graph& g, const adeq_data& d) {
  return Printf::sprintf("%s%s_buf", joined_path(get_path(g, d.opn)), get_suffix(g, d.opn));
}

namespace {

// A value's text: a text in one pair of double quotes (its evaluated form
// holds them already), anything else printed.
std::string value_text(const Symbolic::expression& e) {
  if (std::optional<std::string> t = Env::quoted_text(e)) return *t;
  return Symbolic::string_of_expression(e);
}

}  // namespace

std::vector<std::string> get_args_val(const adequation_graph& g, adeq_id id) {
  std::vector<std::string> out;
  for (const Symbolic::expression& e : get_opn(g, id).t_opn_arguments_values) {
    if (const auto* l = e.get_if<Symbolic::List>()) {
      if (l->elements.empty()) continue;
      out.push_back(Printf::sprintf("%d", static_cast<std::int64_t>(l->elements.size())));
      for (const Symbolic::expression& x : l->elements) out.push_back(value_text(x));
    } else {
      out.push_back(value_text(e));
    }
  }
  return out;
}

std::vector<Types::code_generation_phase> get_gen_phases(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = get_opn(g, id);
  // A transfer that starts before the hyper-period in a schedule that runs
  // past it is in the transient sequence of its communication thread too,
  // as the operations of the main thread are.
  if (is_comm(g, id) || is_sync(g, id)) {
    // A synchronisation that passes a turn of the transient sequence alone
    // (a bus without broadcast) is given the code phase Trans without Loop.
    if (is_sync(g, id) && AT::has_code_for_phase(op, Types::code_generation_phase::Trans) &&
        !AT::has_code_for_phase(op, Types::code_generation_phase::Loop))
      return {Types::code_generation_phase::Trans};
    if (op.t_opn_in_trans.value_or(false))
      return {Types::code_generation_phase::Loop, Types::code_generation_phase::Trans};
    return {Types::code_generation_phase::Loop};
  }
  std::vector<Types::code_generation_phase> phases(op.t_opn_code_phases.begin(), op.t_opn_code_phases.end());
  // The transient sequence runs, before the loop, the turn of the loop
  // that starts in the first hyper-period: an operation whose code does not
  // run in the loop (a Constant, called once before it) has no call there,
  // whatever the schedule marks it.
  if (op.t_opn_in_trans.value_or(false) && AT::has_code_for_phase(op, Types::code_generation_phase::Loop))
    phases.push_back(Types::code_generation_phase::Trans);
  return phases;
}

// ---------------------------------------------------------------------------
// Partners

Types::operator_reference_ptr get_comm_operators(const adequation_graph& g, adeq_id id) {
  const AT::communication_class* c = comm_of(get_opn(g, id));
  if (c == nullptr) throw Failure("Gen_adeq.get_comm_operators");
  return std::visit(
      [](const auto& k) -> Types::operator_reference_ptr {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, AT::Write> || std::is_same_v<K, AT::Read>) return k.opr;
        else if constexpr (std::is_same_v<K, AT::Send> || std::is_same_v<K, AT::Send_Synchro>) return k.sender;
        else if constexpr (std::is_same_v<K, AT::Receive> || std::is_same_v<K, AT::Receive_Synchro>) return k.receiver;
        else if constexpr (std::is_same_v<K, AT::Sync>) return k.executing;
        else throw Failure("Gen_adeq.get_comm_operators");  // Transfer
      },
      *c);
}

adeq_data get_data_comm(const adequation_graph& g, adeq_id id) {
  if (const AT::communication_class* c = comm_of(get_opn(g, id))) {
    if (const auto* k = std::get_if<AT::Write>(c)) return k->data;
    if (const auto* k = std::get_if<AT::Read>(c)) return k->data;
    if (const auto* k = std::get_if<AT::Send>(c)) return k->data;
    if (const auto* k = std::get_if<AT::Receive>(c)) return k->data;
  }
  throw Failure("gen_adeq.get_data_comm");
}

namespace {

// The dependence links two partners of a transfer: it enters a data input,
// or, for a communication carrying a precedence, it enters the precedence
// input of a partner carrying the same precedence.
bool links_partners(const adequation_graph& g, adeq_id id, const adeq_dependence& d, adeq_id partner) {
  if (enters_data_input(d)) return true;
  const std::optional<adeq_data> c = comm_data(g, id);
  return c && precedence_only(*c) && d.destination_port->cls == Types::port_class::Precedence_Port &&
         d.destination_port->dir == Types::direction::In && carries(g, partner, *c);
}

// The destinations of the leaving dependences to a partner whose
// destination satisfies `keep`, last dependence first.
template <class P>
std::vector<adeq_id> fed_through_data(const adequation_graph& g, adeq_id id, P keep) {
  std::vector<adeq_id> out;
  for (const adeq_dependence& d : get_opn(g, id).t_opn_succ_dependences)
    if (keep(d.destination) && links_partners(g, id, d, d.destination)) out.push_back(d.destination);
  return std::vector<adeq_id>(out.rbegin(), out.rend());
}

// The source of the first arriving dependence from a partner whose source
// satisfies `keep`; Not_found when none.
template <class P>
adeq_id feeding_through_data(const adequation_graph& g, adeq_id id, P keep) {
  for (const adeq_dependence& d : get_opn(g, id).t_opn_pred_dependences)
    if (keep(d.source) && links_partners(g, id, d, d.source)) return d.source;
  throw Not_found();
}

// The precedence carried by the step of a transfer that the leaving
// `Precedence` dependence d of id is; none when d is no such step.
std::optional<adeq_data> precedence_step(const adequation_graph& g, adeq_id id, const adeq_dependence& d) {
  const std::optional<adeq_data> own = comm_data(g, id);
  if (own) {
    if (!precedence_only(*own)) return std::nullopt;
    // From the communication to a computation, or on to a communication
    // carrying it further.
    if (is_compute(g, d.destination) || carries(g, d.destination, *own)) return own;
    return std::nullopt;
  }
  if (!is_compute(g, id)) return std::nullopt;
  // Into a Write or Send carrying the end of this operation.
  const adeq_data end{id, d.source_port};
  if (is_comm_of<AT::Write, AT::Send>(g, d.destination) && carries(g, d.destination, end)) return end;
  return std::nullopt;
}

}  // namespace

bool carries_precedence(const adequation_graph& g, adeq_id id) {
  const std::optional<adeq_data> c = comm_data(g, id);
  return c && precedence_only(*c);
}

std::vector<adeq_id> get_receivers(const adequation_graph& g, adeq_id send) {
  if (!is_comm_of<AT::Send>(g, send)) return {};
  return fed_through_data(g, send, [&](adeq_id x) { return is_comm_of<AT::Receive>(g, x); });
}

adeq_id get_sender(const adequation_graph& g, adeq_id receive) {
  if (!is_comm_of<AT::Receive>(g, receive)) throw Failure("gen_adeq.get_sender");
  return feeding_through_data(g, receive, [&](adeq_id x) { return is_comm_of<AT::Send>(g, x); });
}

std::vector<adeq_id> get_reader(const adequation_graph& g, adeq_id write) {
  if (!is_comm_of<AT::Write>(g, write)) throw Failure("Gen_adeq.get_reader");
  return fed_through_data(g, write, [&](adeq_id x) { return is_comm_of<AT::Read>(g, x); });
}

adeq_id get_writer(const adequation_graph& g, adeq_id read) {
  if (!is_comm_of<AT::Read>(g, read)) throw Failure("Gen_adeq.get_writer");
  return feeding_through_data(g, read, [&](adeq_id x) { return is_comm_of<AT::Write>(g, x); });
}

std::vector<data_link> get_datas(const adequation_graph& g, adeq_id id) {
  const bool produces_comm = is_comm_prod(g, id) || is_shared_prod(g, id);
  if (!produces_comm && !is_compute(g, id)) return {};
  std::vector<data_link> out;
  for (const adeq_dependence& d : get_opn(g, id).t_opn_succ_dependences) {
    std::optional<adeq_data> step;
    // A Delay's value reaches a transfer under it through a precedence
    // into the transfer's condition port: the transfer reads it there.
    const bool delay_value = d.cls.kind == Types::dependence_class::Precedence && !is_cond_dpd_class(d.cls) &&
                             is_comm(g, d.destination) && is_cond_port(d.destination_port);
    if (d.cls.kind == Types::dependence_class::Precedence && !is_cond_dpd_class(d.cls) && !delay_value) {
      step = precedence_step(g, id, d);
      if (!step) continue;
    } else if (!is_data_dpd_class(d.cls) && !delay_value) {
      continue;
    }
    data_link l;
    l.data = step ? *step : produces_comm ? get_data_comm(g, id) : adeq_data{id, d.source_port};
    l.prod = id;
    l.cons_opn = d.destination;
    l.cons_port = d.destination_port;
    if (is_comm(g, d.destination))
      l.kind = is_cond_port(d.destination_port) ? cons_kind::Cond : cons_kind::Data;
    else
      l.kind = is_cond_dpd_class(d.cls) ? cons_kind::Cond : cons_kind::Data;
    l.cons_cond = Gen_common::remove_list(get_conds(g, d.destination), filter_conds(d.conditions), equal_cond);
    out.push_back(std::move(l));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Ports, classes, conditions

bool is_data_port(const Types::int_port_ptr& port, Types::direction dir) {
  return (port->cls == Types::port_class::Data_Port || port->cls == Types::port_class::Delay_Port) &&
         port->dir == dir;
}

bool is_cond_port(const Types::int_port_ptr& port, Types::direction dir) {
  return port->cls == Types::port_class::Condition_Synchro && port->dir == dir;
}

bool is_cond_dpd_class(const AT::adeq_dependence_class& c) { return c.condition_edge.has_value(); }

bool is_data_dpd_class(const AT::adeq_dependence_class& c) {
  return c.kind == Types::dependence_class::Strong_Precedence_Data;
}

std::vector<cond> filter_conds(const AT::adeq_conditions& l) {
  std::vector<cond> out;
  for (const AT::adeq_condition& c : l)
    if (c.variable && c.value) out.emplace_back(*c.variable, *c.value);
  return out;
}

bool equal_cond(const cond& a, const cond& b) {
  return a.first.opn == b.first.opn && Port::port_equal(a.first.port, b.first.port) && a.second == b.second;
}

bool equal_adeq_opn(adeq_id a, adeq_id b) { return a == b; }

}  // namespace Gen_adeq
