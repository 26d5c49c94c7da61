// The communications of a placed operation, and the undoing of a trial's
// communications.
//
// A value that an operation consumes needs no communication when its
// producer is a Delay or a Constant (their values are where they are read:
// a Delay is placed after its readers and delivers its value then, a
// Constant is copied onto its consumers' operators after the loop) or runs
// on the consumer's operator. Only those cases are handled here yet: the
// route of a value between operators and its transfers on media are to
// come, and every place that would need one calls `transfer_needed`, which
// fails with an internal error, so that a run that would need a transfer
// stops instead of leaving a consumer without its data.
#include <iostream>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_printers.hpp"

namespace Adequation_core {

namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;

namespace {

// The data must reach the operator, which needs a route between operators.
[[noreturn]] void transfer_needed(const char* location, const adequation_graph& g, const adeq_data& data,
                                  const std::string& opr) {
  std::string what;
  try {
    what = AT::string_of_data(g, data);
  } catch (const Exception&) {
    what = "Operation_not_found";
  }
  throw Failure(Printf::sprintf(
      "Internal error [%s]: %s is needed on operator %s, and transfers between operators are not built yet", location,
      what, opr));
}

bool on_same_operator(const std::optional<Types::operator_class>& a, const Types::operator_class& b) {
  return a && Architecture::operator_equal(*a, b);
}

}  // namespace

// ===========================================================================
// Traces

namespace detail {

void print_max_eefs(double ready) {
  Utils::debug_message(2, trace_threshold, [ready] { return "\tMax eefs of predecessors: " + Schedule::detail::string_of_float(ready); });
}

void print_pred_dpds(const adequation_graph& g, adeq_id id) {
  Utils::debug_message(3, trace_threshold, [&g, id] {
    std::string text = "\tDependences with predecessors for \"" + AT::detail::display_name_or_not_found(g, id) + "\": ";
    if (const adeq_operation* op = g.operations.find(id))
      for (const adeq_dependence& d : op->t_opn_pred_dependences) {
        try {
          text += AT::string_of_dpd(g, d) + " ";
        } catch (const Exception&) {
          text += "Dependence_not_found ";
        }
      }
    return text;
  });
}

void print_dpd(const char* prefix, const adequation_graph& g, const adeq_dependence& d) {
  Utils::debug_message(3, trace_threshold, [prefix, &g, &d] {
    try {
      return prefix + AT::string_of_dpd(g, d);
    } catch (const Exception&) {
      return std::string(prefix) + "Dependence_not_found";
    }
  });
}

}  // namespace detail

// ===========================================================================
// Communications of a placed operation

double build_cnd_dependences(adequation_graph& g, const std::function<void(const adeq_dependence&, double)>& build,
                             const std::vector<adeq_dependence>& dependences, adequation_state&) {
  double base = 0.0;
  std::vector<adeq_dependence> remaining = dependences;
  while (!remaining.empty()) {
    std::int64_t level = *remaining.front().cls.condition_edge;
    for (const adeq_dependence& d : remaining) level = std::min(level, *d.cls.condition_edge);
    std::vector<adeq_dependence> now, later;
    for (adeq_dependence& d : remaining) (*d.cls.condition_edge == level ? now : later).push_back(std::move(d));
    for (const adeq_dependence& d : now) build(d, base);
    double next = base;
    for (const adeq_dependence& d : now) {
      const double end = get_eefs(g, d);
      if (end > next) next = end;
    }
    base = next;
    remaining = std::move(later);
  }
  return base;
}

void build_data_dependences(const std::function<void(const adeq_dependence&)>& build,
                            const std::vector<adeq_dependence>& dependences) {
  for (const adeq_dependence& d : dependences) build(d);
}

void build_pred_communications(adequation_graph& g, adeq_id id, bool, adequation_state& s) {
  debug_pred_dpds(g, id);
  const Types::operator_class opr = get_sched_operator(g, id);
  const auto [data, conditions] =
      partition_dependences(operation_at(g, id, "Adequation_core.build_pred_communications").t_opn_pred_dependences.to_vector());
  const auto build = [&](const adeq_dependence& d, double) {
    const adeq_operation& source = operation_at(g, d.source, "Adequation_core.build_pred_communications");
    if (AT::is_delay(source) || AT::is_constant(source) || on_same_operator(source.t_opn_operator, opr)) return;
    transfer_needed("Adequation_core.build_pred_communications", g, {d.source, d.source_port},
                    Architecture::operator_class_name(opr));
  };
  const double ready = build_cnd_dependences(g, build, conditions, s);
  for (const adeq_dependence& d : data) build(d, ready);
}

void build_succ_communications(adequation_graph& g, double ready, adeq_id id, adequation_state& s, bool) {
  const Types::operator_class opr = get_sched_operator(g, id);
  const auto [data, conditions] =
      partition_dependences(operation_at(g, id, "Adequation_core.build_succ_communications").t_opn_succ_dependences.to_vector());
  const auto build = [&](const adeq_dependence& d, double) {
    const Types::operator_class destination = get_sched_operator(g, d.destination);
    if (Architecture::operator_equal(destination, opr)) return;
    transfer_needed("Adequation_core.build_succ_communications", g, {id, d.source_port},
                    Architecture::operator_class_name(destination));
  };
  build_cnd_dependences(g, build, conditions, s);
  for (const adeq_dependence& d : data) build(d, ready);
}

void build_cnd_communications(adequation_graph& g, adeq_id id, adequation_state& s, bool final) {
  const adeq_operation& delay = operation_at(g, id, "Adequation_core.build_cnd_communications");
  Types::int_port_ptr value;
  for (const Types::int_port_ptr& p : delay.t_opn_ports)
    if (p->dir == Types::direction::Out && p->cls != Types::port_class::Precedence_Port) {
      value = p;
      break;
    }
  if (!value)
    throw Failure("Adequation_core.build_cnd_communications: the Delay " + AT::get_opn_fullname(g, id) +
                  " has no output port");
  const std::vector<adeq_id> requiring = delay.t_opn_req_opns;
  const adeq_conditions conditions = delay.t_opn_conditions;
  for (const adeq_id c : requiring) {
    std::vector<Data_mgr::data_availability> copies;
    try {
      copies = Data_mgr::find_data(adeq_data{id, value}, s.manager);
    } catch (const Not_found&) {
      throw Failure("build_cnd_communications: cond not found");
    }
    const Types::operator_reference_ptr executing = AT::execution_operator_of_operation(g, c);
    const Data_mgr::data_availability* holder = nullptr;
    for (const Data_mgr::data_availability& a : copies) {
      const auto* o = std::get_if<Types::Operator>(&a.resource);
      if (o != nullptr && o->ref->name == executing->name) {
        holder = &a;
        break;
      }
    }
    if (holder == nullptr) transfer_needed("Adequation_core.build_cnd_communications", g, {id, value}, executing->name);
    const adeq_operation& consumer = operation_at(g, c, "Adequation_core.build_cnd_communications");
    bool already = false;
    for (const adeq_id p : consumer.t_opn_predecessors)
      if (p == holder->operation) already = true;
    if (already) continue;
    const std::string name =
        AT::is_communication_id(g, holder->operation)
            ? AT::string_of_data(g, AT::data_of_communication(g, holder->operation))
            : AT::get_opn_name(g, holder->operation) + "_" + holder->port->name;
    const Types::int_port_ptr port = Port::create<std::int64_t>(
        name, Types::direction::In, "int", 1, Types::port_class::Condition_Synchro, -1, Types::No_coord{}, 0);
    AT::port_add(g, port, c);
    const adeq_dependence d{holder->operation, holder->port, c, port,
                            AT::adeq_dependence_class{std::nullopt, Types::dependence_class::Precedence}, conditions,
                            final};
    AT::dependence_add(g, d);
    debug_dpd("\tAdd dependence: ", g, d);
  }
}

adeq_conditions update_condition(adeq_id old_id, adeq_id new_id, const adeq_conditions& conditions) {
  std::vector<AT::adeq_condition> out = conditions;
  for (AT::adeq_condition& c : out)
    if (c.variable && c.variable->opn == old_id) c.variable->opn = new_id;
  return out;
}

// ===========================================================================
// Undoing a trial

void delete_coms(adequation_graph& g, adeq_id id, adequation_state& s) {
  const Types::operator_class opr = get_sched_operator(g, id);
  const AT::dependence_list arriving = operation_at(g, id, "Adequation_core.delete_coms").t_opn_pred_dependences;
  for (const adeq_dependence& d : arriving) {
    const adeq_operation& source = operation_at(g, d.source, "Adequation_core.delete_coms");
    if (AT::is_delay(source) || AT::is_constant(source) || on_same_operator(source.t_opn_operator, opr)) continue;
    delete_communication(g, AT::operator_of_operator_class(opr), s, d);
  }
}

void delete_communication(adequation_graph& g, const Types::operator_reference_ptr&, adequation_state&,
                          const adeq_dependence& d) {
  // The producer itself is reached: nothing of the trial is left on this
  // chain.
  if (!AT::is_communication(operation_at(g, d.source, "Adequation_core.delete_communication"))) return;
  throw Failure(Printf::sprintf(
      "Internal error [Adequation_core.delete_communication]: the communication %s of a trial cannot be undone, "
      "transfers between operators are not built yet",
      AT::detail::display_name_or_not_found(g, d.source)));
}

}  // namespace Adequation_core
