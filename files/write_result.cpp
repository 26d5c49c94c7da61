// The adequation result of saved application files: every scheduled
// operation with its class, origin, resource, rank, start time, scheduling
// order and ports, the dependences between operations, and the conditions
// of operations, in the form the reader of application files rebuilds the
// adequation graph from.
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "adequations/unroll.hpp"
#include "application/basic.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_printers.hpp"
#include "graphs/env.hpp"

namespace Write {

// The reader knows the copies of a Delay written with their suffixes by
// their origin, the Delay's path.
std::string written_name(const Adequation_spec::adequation_graph& g, Adequation_spec::adeq_id id) {
  const Adequationtypes::adeq_operation& op = Adequation_spec::operation_get(g, id);
  if (!Unroll::written_with_copy_suffix(op)) return Adequationtypes::get_opn_full_display_name(g, id);
  return Adequationtypes::get_opn_fullname(g, id) + "_" + std::to_string(op.t_opn_copy_index + 1);
}

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// ---------------------------------------------------------------------------
// Words

std::string algorithm_class_word(const Types::algorithm_class& c) {
  struct visitor {
    const char* operator()(const Types::Constant&) const { return "constant"; }
    const char* operator()(const Types::Sensor&) const { return "sensor"; }
    const char* operator()(const Types::Actuator&) const { return "actuator"; }
    const char* operator()(const Types::Operation&) const { return "algorithm"; }
    const char* operator()(const Types::Internal&) const { return "internal"; }
    const char* operator()(const Types::Delay&) const { return "memory"; }
  };
  return std::visit(visitor{}, c);
}

const char* port_class_word(Types::port_class c) {
  switch (c) {
    case Types::port_class::Data_Port: return "data";
    case Types::port_class::Precedence_Port: return "precedence";
    case Types::port_class::Delay_Buffer: return "delay_buffer";
    case Types::port_class::Delay_Port: return "memory";
    case Types::port_class::Condition_Synchro: return "condition_synchro";
  }
  return "";
}

// "%.12g", or the shortest text that reads back exactly when that one would
// not: the start times read back are the ones the schedule has, so that
// what is made of them (the phases, the period waits, the code) is the
// same. A time the file format has no number for (infinite) is written as a
// number that reads back as infinite; one that is no number at all is
// refused, since it would not read back.
std::string string_of_time(double t, const std::string& owner) {
  if (std::isnan(t)) throw Failure("Cannot save the adequation result: the start time of " + owner + " is not a number.");
  return Utils::exact_file_string_of_float(t);
}

// ---------------------------------------------------------------------------
// Names

std::string string_of_data(const adequation_graph& g, const AT::adeq_data& d) {
  return written_name(g, d.opn) + "." + d.port->name;
}

// The terms joined by " & "; "true" for none.
std::string string_of_condlist(const adequation_graph& g, const AT::adeq_conditions& l) {
  std::string out;
  for (const AT::adeq_condition& c : l) {
    std::string term = "true";
    if (c.variable && c.value)
      term = string_of_data(g, *c.variable) + " = " + std::to_string(*c.value);
    else if (c.variable || c.value)
      term = "err";
    out = out.empty() ? term : out + " & " + term;
  }
  return out.empty() ? "true" : out;
}

// ---------------------------------------------------------------------------
// Operation blocks

// Operators are written by the names of their references.
const std::string& opr_name(const Types::operator_reference_ptr& r) { return r->name; }

// "(P2,P3)"; "()" for no receiver.
std::string string_of_receivers(const std::vector<Types::operator_reference_ptr>& receivers) {
  std::string out = "(";
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    if (i > 0) out += ',';
    out += opr_name(receivers[i]);
  }
  return out + ")";
}

// The communication form. Every class names the data it carries, so that
// reading it back rebuilds the same communication: a transfer is written as
// a send is, and a memory synchronisation (data, a, b, executing operator)
// as a receive is, with b as its only receiver.
std::string string_of_comclass(const adequation_graph& g, const AT::communication_class& c) {
  struct visitor {
    const adequation_graph& g;
    std::string data(const AT::adeq_data& d) const { return string_of_data(g, d); }
    std::string operator()(const AT::Write& x) const { return "write " + opr_name(x.opr) + " " + data(x.data); }
    std::string operator()(const AT::Read& x) const { return "read " + opr_name(x.opr) + " " + data(x.data); }
    std::string operator()(const AT::Transfer& x) const {
      return "transfer " + opr_name(x.sender) + " " + string_of_receivers(x.receivers) + " " + data(x.data);
    }
    std::string operator()(const AT::Send& x) const {
      return "send " + opr_name(x.sender) + " " + string_of_receivers(x.receivers) + " " + data(x.data);
    }
    std::string operator()(const AT::Receive& x) const {
      return "receive " + opr_name(x.sender) + " " + string_of_receivers(x.receivers) + " " + opr_name(x.receiver) +
             " " + data(x.data) + " ";
    }
    std::string operator()(const AT::Send_Synchro& x) const {
      return "send_synchro " + opr_name(x.sender) + " " + opr_name(x.receiver);
    }
    std::string operator()(const AT::Receive_Synchro& x) const {
      return "receive_synchro " + opr_name(x.sender) + " " + opr_name(x.receiver);
    }
    std::string operator()(const AT::Sync& x) const {
      return "sync " + opr_name(x.a) + " " + string_of_receivers({x.b}) + " " + opr_name(x.executing) + " " +
             data(x.data);
    }
  };
  try {
    return std::visit(visitor{g}, c);
  } catch (const Exception&) {
    throw Failure("Internal error [Write.adeq_string_of_comclass]");
  }
}

std::string string_of_class(const adequation_graph& g, const AT::operation_class& c) {
  if (const auto* k = std::get_if<AT::Calcul>(&c))
    return "calcul " + algorithm_class_word(k->algo_class) + " " + Basic::string_of_ref_type(k->library, k->name) +
           " ";
  if (const auto* k = std::get_if<AT::Communication>(&c)) return "communication " + string_of_comclass(g, k->comm) + " ";
  return " ";  // a timer
}

// "(ihm  /main/a)": the origin's word and the path it carries. A path
// that names no operation is written all the same: the code generator reads
// the kind of origin of condition and repetition operations, whose paths
// name the definition instance they were made for.
std::string string_of_origin(const AT::origin& o) {
  const char* word = "";
  switch (o.kind) {
    case AT::origin_kind::Ihm: word = "ihm "; break;
    case AT::origin_kind::Condition_In: word = "condI "; break;
    case AT::origin_kind::Condition_Out: word = "condO "; break;
    case AT::origin_kind::Explode: word = "explode "; break;
    case AT::origin_kind::Implode: word = "implode "; break;
    case AT::origin_kind::Synchro_Constant: word = "synchro_constant "; break;
    case AT::origin_kind::Wait: word = "wait"; break;
    case AT::origin_kind::Diffuse:
    case AT::origin_kind::Iterate:
    case AT::origin_kind::Fork:
    case AT::origin_kind::Join: throw Failure("Error: adequation not supported with No Repetition Flatten mode");
  }
  // An empty path has no written form.
  if (o.path.empty()) return "(unknown)";
  return std::string("(") + word + " " + Adequation_spec::string_of_path(o.path) + ")";
}

std::string string_of_resource(const adequation_graph& g, adeq_id id, const AT::adeq_operation& op) {
  if (!op.t_opn_operator)
    throw Failure("Error: an operation is not scheduled on any operator: " + AT::get_opn_fullname(g, id));
  if (const auto* m = std::get_if<Types::Medium>(&*op.t_opn_operator)) return "media " + m->ref->name;
  return "operator " + std::get<Types::Operator>(*op.t_opn_operator).ref->name;
}

// A precedence port that every operation read gets: one of the standard
// pair as the reader adds it.
bool standard_precedence_port(const Types::int_port_ptr& p) {
  static const std::vector<Types::int_port_ptr> standard = AT::precedence_ports();
  for (const Types::int_port_ptr& s : standard)
    if (p->name == s->name && p->dir == s->dir && p->type_name == s->type_name && p->dim == s->dim &&
        p->order == s->order && p->period == s->period)
      return true;
  return false;
}

// Inputs first, then the other ports, each group in port order; the
// standard precedence ports, which every operation read gets, are left
// out, but not the others an operation has: the numbered inputs and the
// widened output of an implode gathering the precedences of a faster
// operation, which its dependences name. Input-output ports keep their own
// symbol, so that they read back as such.
std::string string_of_ports(const AT::ports& ports) {
  std::string out = "ports:\n";
  auto write = [&out](const Types::int_port_ptr& p) {
    if (p->cls == Types::port_class::Precedence_Port && standard_precedence_port(p)) return;
    out += line_indent;
    out += Port::symbol_of_direction(p->dir);
    out += ' ';
    out += p->type_name;
    out += " [";
    out += std::to_string(p->dim);
    out += "] ";
    out += p->name;
    out += ' ';
    out += port_class_word(p->cls);
    out += ' ';
    out += std::to_string(p->order);
    if (p->period != 0) {
      out += ' ';
      out += std::to_string(p->period);
    }
    out += ";\n";
  };
  for (const auto& p : ports)
    if (p->dir == Types::direction::In) write(p);
  for (const auto& p : ports)
    if (p->dir != Types::direction::In) write(p);
  return out;
}

std::string operation_block(const adequation_graph& g, adeq_id id, const AT::adeq_operation& op) {
  const std::string name = written_name(g, id);
  std::string out = "operation_scheduled " + name + ":\n";
  out += string_of_class(g, op.t_opn_class);
  // The values as the literals they came from, so that they read back.
  std::vector<Symbolic::expression> args;
  for (const Symbolic::expression& v : op.t_opn_arguments_values) args.push_back(Env::source_of_value(v));
  out += Basic::string_of_argsvalues(args);
  out += string_of_origin(op.t_opn_origin);
  out += ";\nscheduled: ";
  out += string_of_resource(g, id, op);
  out += ' ';
  out += std::to_string(op.t_opn_rank);
  out += ' ';
  out += string_of_time(op.t_opn_esfs, name);
  out += ' ';
  out += std::to_string(op.t_opn_adeq_order);
  out += '\n';
  out += string_of_ports(op.t_opn_ports);
  out += '\n';
  return out;
}

// ---------------------------------------------------------------------------
// Dependences and conditions

// The two data joined by " -> "; the full display names of the two
// operations for a precedence, which links their precedence ports.
std::string string_of_ends(const adequation_graph& g, const AT::adeq_dependence& d) {
  if (d.cls.kind == Types::dependence_class::Precedence)
    return written_name(g, d.source) + " -> " + written_name(g, d.destination);
  return string_of_data(g, {d.source, d.source_port}) + " -> " + string_of_data(g, {d.destination, d.destination_port});
}

std::string dependence_line(const adequation_graph& g, const AT::adeq_dependence& d) {
  try {
    std::string out = line_indent;
    out += string_of_dependence_class(d.cls.kind);
    if (d.cls.condition_edge) out += " cond_level = " + std::to_string(*d.cls.condition_edge);
    out += ' ';
    out += string_of_ends(g, d);
    out += " conditions: ";
    out += string_of_condlist(g, d.conditions);
    return out + ";\n";
  } catch (const Exception&) {
    throw Failure("Internal error [Write.adeq_string_of_dependence]");
  }
}

bool is_listed(const AT::adeq_operation& op) {
  return std::holds_alternative<AT::Timer>(op.t_opn_class) || std::holds_alternative<AT::Calcul>(op.t_opn_class) ||
         std::holds_alternative<AT::Communication>(op.t_opn_class);
}

}  // namespace

std::string string_of_adequation(const adequation_graph& g) {
  const auto ops = Adequation_spec::operations(g);
  std::string out = "schedules:\n\n";
  // Computations (and timers) first, then communications, so that the data
  // a communication names is defined before it.
  for (const auto& [id, op] : ops)
    if (AT::is_calcul(*op)) out += operation_block(g, id, *op);
  for (const auto& [id, op] : ops)
    if (AT::is_communication(*op)) out += operation_block(g, id, *op);

  out += "schedule_dependences:\n\n";
  for (const auto& [id, op] : ops)
    for (const auto& d : op->t_opn_succ_dependences) out += dependence_line(g, d);

  // The conditions of the operations listed, when some have any: an empty
  // list is what the reader gives an operation the section leaves out.
  std::string conditions;
  for (const bool calcul : {true, false}) {
    for (const auto& [id, op] : ops) {
      if (!is_listed(*op) || AT::is_calcul(*op) != calcul || op->t_opn_conditions.empty()) continue;
      conditions += line_indent;
      conditions += written_name(g, id);
      conditions += " conditions: ";
      conditions += string_of_condlist(g, op->t_opn_conditions);
      conditions += '\n';
    }
  }
  if (!conditions.empty()) out += "\nschedule_conditions\n" + conditions;
  return out;
}

std::string string_of_result(const adequation_graph& g, const Schedule::scheduler& schedules) {
  return "\n#Schedules:\n" + Schedule::to_string(g, schedules) + "\n# Adequation result\n\n" + string_of_adequation(g);
}

}  // namespace Write
