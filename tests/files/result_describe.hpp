// A saved adequation graph as values to compare, made without the writer:
// per operation (named by its full display name, which is what a saved file
// keeps of its path and copy index) every field the file carries. Two
// graphs that read back equal describe equal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "application/port.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"

namespace Result_describe {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using AT::adeq_condition;

inline std::string text_of_port(const Types::int_port_ptr& p) {
  return Printf::sprintf("%s %s %s[%d] %s %d %d", p->name, Port::symbol_of_direction(p->dir), p->type_name, p->dim,
                         Port::string_of_port_class(p->cls), p->order, p->period);
}

inline std::string text_of_data(const adequation_graph& g, const AT::adeq_data& d) {
  return AT::get_opn_full_display_name(g, d.opn) + "." + text_of_port(d.port);
}

inline std::string text_of_conditions(const adequation_graph& g, const std::vector<adeq_condition>& l) {
  std::string out = "[";
  for (const auto& c : l) {
    out += c.variable ? text_of_data(g, *c.variable) : std::string("-");
    out += c.value ? " = " + std::to_string(*c.value) : std::string(" = -");
    out += "; ";
  }
  return out + "]";
}

inline std::string names(const std::vector<Types::operator_reference_ptr>& l) {
  std::string out;
  for (const auto& r : l) out += r->name + " ";
  return out;
}

inline std::string text_of_class(const adequation_graph& g, const AT::operation_class& c) {
  struct comm {
    const adequation_graph& g;
    std::string d(const AT::adeq_data& x) const { return text_of_data(g, x); }
    std::string operator()(const AT::Write& x) const { return "Write " + x.opr->name + " " + d(x.data); }
    std::string operator()(const AT::Read& x) const { return "Read " + x.opr->name + " " + d(x.data); }
    std::string operator()(const AT::Transfer& x) const {
      return "Transfer " + x.sender->name + " (" + names(x.receivers) + ") " + d(x.data);
    }
    std::string operator()(const AT::Send& x) const {
      return "Send " + x.sender->name + " (" + names(x.receivers) + ") " + d(x.data);
    }
    std::string operator()(const AT::Receive& x) const {
      return "Receive " + x.sender->name + " (" + names(x.receivers) + ") " + x.receiver->name + " " + d(x.data);
    }
    std::string operator()(const AT::Send_Synchro& x) const { return "Send_Synchro " + x.sender->name + " " + x.receiver->name; }
    std::string operator()(const AT::Receive_Synchro& x) const {
      return "Receive_Synchro " + x.sender->name + " " + x.receiver->name;
    }
    std::string operator()(const AT::Sync& x) const {
      return "Sync " + x.a->name + " " + x.b->name + " " + x.executing->name + " " + d(x.data);
    }
  };
  if (const auto* k = std::get_if<AT::Calcul>(&c)) {
    std::string cls = std::visit(
        [](const auto& a) -> std::string {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, Types::Delay>)
            return "Delay " + Symbolic::string_of_expression(a.range.first) + ".." +
                   Symbolic::string_of_expression(a.range.second);
          else
            return std::to_string(Types::algorithm_class(a).index());
        },
        k->algo_class);
    return "Calcul " + cls + " " + k->library + "/" + k->name;
  }
  if (const auto* k = std::get_if<AT::Communication>(&c)) return std::visit(comm{g}, k->comm);
  if (std::holds_alternative<AT::Timer>(c)) return "Timer";
  return "Wait";
}

// Dependence conditions: no term and the unconditioned term are both
// written "true".
inline std::string text_of_dependence(const adequation_graph& g, const AT::adeq_dependence& d) {
  std::vector<adeq_condition> conditions(d.conditions.begin(), d.conditions.end());
  std::erase_if(conditions, [](const adeq_condition& c) { return !c.variable && !c.value; });
  return text_of_data(g, {d.source, d.source_port}) + " -> " + text_of_data(g, {d.destination, d.destination_port}) +
         Printf::sprintf(" kind %d level %d ", static_cast<int>(d.cls.kind), d.cls.condition_edge.value_or(-1)) +
         text_of_conditions(g, conditions) + (d.to_be_kept ? " kept" : " dropped");
}

inline std::string text_of_operation(const adequation_graph& g, adeq_id id) {
  const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
  std::string out = text_of_class(g, op.t_opn_class) + "\nargs:";
  for (const auto& e : op.t_opn_arguments_values) out += " " + Symbolic::string_of_expression(e);
  // The ports as a set: a file lists an operation's inputs first and its
  // precedence ports last, whatever the order of the list it was written
  // from; each port keeps its own order number.
  std::vector<std::string> ports;
  for (const auto& p : op.t_opn_ports) ports.push_back(" {" + text_of_port(p) + "}");
  std::sort(ports.begin(), ports.end());
  out += "\nports:";
  for (const auto& p : ports) out += p;
  out += "\nconditions: " + text_of_conditions(g, op.t_opn_conditions);
  out += Printf::sprintf("\norigin %d %s", static_cast<int>(op.t_opn_origin.kind),
                         Adequation_spec::string_of_path(op.t_opn_origin.path));
  out += "\nresource " + (op.t_opn_operator ? std::string(AT::is_medium(*op.t_opn_operator) ? "medium " : "operator ") +
                                                   AT::get_opr_name(*op.t_opn_operator)
                                             : std::string("none"));
  out += Printf::sprintf("\nrank %d start %s order %d", op.t_opn_rank, Utils::old_string_of_float(op.t_opn_esfs),
                         op.t_opn_adeq_order);
  out += "\nsuccessors:";
  for (const auto& d : op.t_opn_succ_dependences) out += "\n  " + text_of_dependence(g, d);
  std::vector<std::string> preds;
  for (const auto& d : op.t_opn_pred_dependences) preds.push_back(text_of_dependence(g, d));
  std::sort(preds.begin(), preds.end());
  out += "\npredecessors:";
  for (const auto& p : preds) out += "\n  " + p;
  // The id lists follow the dependence lists.
  std::vector<adeq_id> succ_ids, pred_ids;
  for (const auto& d : op.t_opn_succ_dependences) succ_ids.push_back(d.destination);
  for (const auto& d : op.t_opn_pred_dependences) pred_ids.push_back(d.source);
  EXPECT_EQ(op.t_opn_successors.to_vector(), succ_ids);
  EXPECT_EQ(op.t_opn_predecessors.to_vector(), pred_ids);
  return out;
}

// The listed operations (wait operations are not saved), by display name.
inline std::map<std::string, std::string> describe(const adequation_graph& g) {
  std::map<std::string, std::string> out;
  for (const auto& [id, op] : Adequation_spec::operations(g))
    if (AT::is_calcul(*op) || AT::is_communication(*op)) out[AT::get_opn_full_display_name(g, id)] = text_of_operation(g, id);
  return out;
}

// What the code generation reads of a result besides the fields a file
// carries, for every operation, the period waits included, by display name:
// code phases, transient mark, period, copy, end time; for a wait its
// resource, times and rank. (The end of a transfer reaches no generated
// file, and the run knows some and not others: it is left out.)
inline std::map<std::string, std::string> describe_run(const adequation_graph& g) {
  std::map<std::string, std::string> out;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    std::string text = "phases";
    for (const Types::code_generation_phase p : op->t_opn_code_phases) text += " " + std::to_string(static_cast<int>(p));
    text += Printf::sprintf("\ntransient %s period %d copy %d copied %s end %s",
                            op->t_opn_in_trans ? (*op->t_opn_in_trans ? "yes" : "no") : "-", op->t_opn_period,
                            op->t_opn_copy_index, op->t_opn_copied ? std::to_string(*op->t_opn_copied) : "-",
                            op->t_opn_eefs && !AT::is_communication(*op) ? Utils::old_string_of_float(*op->t_opn_eefs)
                                                                          : "-");
    if (!AT::is_calcul(*op) && !AT::is_communication(*op))
      text += Printf::sprintf("\nresource %s rank %d start %s", AT::get_opr_name(*op->t_opn_operator), op->t_opn_rank,
                              Utils::old_string_of_float(op->t_opn_esfs));
    out[AT::get_opn_full_display_name(g, id)] = text;
  }
  return out;
}

}  // namespace Result_describe
