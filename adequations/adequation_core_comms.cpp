// Communications under conditions, the communications and dependences of a
// placed operation, and the rollback of a trial.
//
// A value that an operation consumes needs no communication when its
// producer is a Delay or a Constant (their values are where they are read:
// a Delay is placed after its readers and delivers its value then, a
// Constant is copied onto its consumers' operators after the loop) or runs
// on the consumer's operator. Any other value is routed to the consumer's
// operator (adequation_core_routes.cpp) and the consumer's dependence is
// redrawn from the operation that holds the value there.
#include <algorithm>
#include <iostream>
#include <limits>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_io.hpp"
#include "graphs/adequationtypes_printers.hpp"

namespace Adequation_core {

namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;

namespace {

using detail::later;

bool on_same_operator(const std::optional<Types::operator_class>& a, const Types::operator_class& b) {
  return a && Architecture::operator_equal(*a, b);
}

// A Delay or a Constant: its value is where it is read, or is brought
// there when the Delay is placed.
bool brings_itself(const adeq_operation& op) { return AT::is_delaying(op) || AT::is_constant(op); }

// The condition input port of a communication: In, "int", size 1.
Types::int_port_ptr condition_port(std::string name) {
  return Port::create<std::int64_t>(std::move(name), Types::direction::In, "int", 1,
                                    Types::port_class::Condition_Synchro, -1, Types::No_coord{}, 0);
}

// The first copy, in lookup order, held on the operator of that name.
const Data_mgr::data_availability* copy_on(const std::vector<Data_mgr::data_availability>& copies,
                                           const std::string& opr) {
  for (const Data_mgr::data_availability& c : copies) {
    const auto* o = std::get_if<Types::Operator>(&c.resource);
    if (o != nullptr && o->ref->name == opr) return &c;
  }
  return nullptr;
}

bool is_predecessor(const adeq_operation& op, adeq_id p) {
  for (const adeq_id q : op.t_opn_predecessors)
    if (q == p) return true;
  return false;
}

}  // namespace

// ===========================================================================
// Traces

namespace detail {

std::string data_text(const adequation_graph& g, const adeq_data& d) {
  try {
    return AT::string_of_data(g, d);
  } catch (const Exception&) {
    return "Operation_not_found";
  }
}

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
// Communications under conditions

namespace {

// Walks the terms of a condition list whose values a transfer needs where it
// runs: none when the list holds the unconditioned term; a malformed term
// fails; the values of Delays and Constants are skipped. `visit` gets the
// term's position in the list, its variable, the operation computing it
// and the copies of the value.
template <class Visit>
void for_each_condition_value(adequation_graph& g, const adeq_conditions& conditions, adequation_state& s,
                              const char* location, Visit visit) {
  for (const AT::adeq_condition& c : conditions)
    if (!c.variable && !c.value) return;
  std::int64_t term = 0;
  for (const AT::adeq_condition& c : conditions) {
    if (!c.variable || !c.value) throw Failure("add_condition_communication condtype error");
    const adeq_data variable = *c.variable;
    const adeq_operation& computing = operation_at(g, variable.opn, location);
    const std::int64_t position = term++;
    if (brings_itself(computing)) continue;
    if (s.reads != nullptr) s.reads->data.push_back({variable, nullptr, -1});
    std::vector<Data_mgr::data_availability> copies;
    try {
      copies = Data_mgr::find_data(variable, s.manager);
    } catch (const Not_found&) {
      throw Failure("add_condition, condition " + detail::data_text(g, variable) + " not produced yet");
    }
    visit(position, variable, computing, copies);
  }
}

}  // namespace

std::vector<Types::operator_reference_ptr> broadcast_followers(const Types::medium_reference_ptr& medium,
                                                                const std::string& sender,
                                                                const std::string& receiver) {
  std::vector<Types::operator_reference_ptr> followers;
  if (const auto [bus, broadcast] = Architecture::bustype(medium); bus == Types::bustype::SamMP && broadcast)
    for (const Types::link& l : medium->links) {
      const Types::operator_reference_ptr& o = AT::operator_of_operator_class(l.second.resource);
      if (o->name != sender && o->name != receiver &&
          std::none_of(followers.begin(), followers.end(), [&](const auto& f) { return f->name == o->name; }))
        followers.push_back(o);
    }
  return followers;
}

adeq_data data_held(const adequation_graph& g, adeq_id holder, const Types::int_port_ptr& port) {
  const adeq_operation& op = operation_at(g, holder, "Adequation_core.check_conditions");
  if (AT::is_communication(op)) return AT::data_of_communication(g, holder);
  if (AT::is_calcul(op)) return adeq_data{holder, port};
  throw Failure("Internal error [adequation_core.add_condition_communication]");
}

std::pair<double, std::vector<adeq_id>> check_conditions(adequation_graph& g,
                                                         const Types::operator_reference_ptr& sender,
                                                         const Types::medium_reference_ptr& medium,
                                                         const Types::operator_reference_ptr& receiver,
                                                         bool placement, const adeq_conditions& conditions,
                                                         bool final, adequation_state& s) {
  condition_progress progress;
  // Every operator of a broadcasting multipoint medium follows each of its
  // transfers, those it does not receive included, and so runs this one
  // under its conditions too: each gets the values, over the same medium,
  // as the receiver does.
  const std::vector<Types::operator_reference_ptr> followers =
      broadcast_followers(medium, sender->name, receiver->name);
  for_each_condition_value(
      g, conditions, s, "Adequation_core.check_conditions",
      [&](std::int64_t term, const adeq_data& variable, const adeq_operation&,
          const std::vector<Data_mgr::data_availability>& copies) {
        progress.count = term;
        // The sender runs the transfer under the condition too: it waits
        // for the value where it is (the route brought it there before
        // the hop).
        if (const Data_mgr::data_availability* there = copy_on(copies, sender->name))
          progress.time = later(progress.time, there->time);
        if (const Data_mgr::data_availability* here = copy_on(copies, receiver->name))
          progress.time = later(progress.time, here->time);
        else
          progress = add_condition_communication(g, sender, medium, receiver, placement, variable, final, copies,
                                                 std::move(progress), s);
        for (const Types::operator_reference_ptr& f : followers) {
          if (copy_on(Data_mgr::find_data(variable, s.manager), f->name) != nullptr) continue;
          progress = add_condition_communication(g, sender, medium, f, placement, variable, final,
                                                 Data_mgr::find_data(variable, s.manager), std::move(progress), s);
        }
      });
  return {progress.time, std::move(progress.communications)};
}

std::pair<double, std::vector<adeq_id>> bring_conditions(adequation_graph& g, const Types::operator_reference_ptr& to,
                                                         const adeq_conditions& conditions, bool final,
                                                         adequation_state& s) {
  double time = 0.0;
  std::vector<adeq_id> brought;
  for_each_condition_value(
      g, conditions, s, "Adequation_core.bring_conditions",
      [&](std::int64_t term, const adeq_data& variable, const adeq_operation& computing,
          const std::vector<Data_mgr::data_availability>& copies) {
        if (const Data_mgr::data_availability* here = copy_on(copies, to->name)) {
          time = later(time, here->time);
          return;
        }
        // Routed like any value, under the conditions of the operation that
        // computes it.
        const adeq_conditions holder_conditions = computing.t_opn_conditions;
        const adeq_id holder =
            choose_communication_route(
                g, variable, Types::Operator{to},
                AT::adeq_dependence_class{term, Types::dependence_class::Strong_Precedence_Data}, holder_conditions,
                final, 0.0, s)
                .first;
        time = later(time, Schedule::get_eefs(g, holder));
        if (std::find(brought.begin(), brought.end(), holder) == brought.end()) brought.insert(brought.begin(), holder);
      });
  return {time, std::move(brought)};
}

condition_progress add_condition_communication(adequation_graph& g, const Types::operator_reference_ptr& sender,
                                               const Types::medium_reference_ptr& medium,
                                               const Types::operator_reference_ptr& receiver, bool placement,
                                               const adeq_data&, bool final,
                                               const std::vector<Data_mgr::data_availability>& copies,
                                               condition_progress progress, adequation_state& s) {
  const Data_mgr::data_availability* there = copy_on(copies, sender->name);
  if (there == nullptr)
    throw Failure("add_condition_communication error: condition not found on either producer or consumer");
  const adeq_id holder = there->operation;
  const adeq_data moved = data_held(g, holder, there->port);
  const adeq_conditions holder_conditions =
      operation_at(g, holder, "Adequation_core.check_conditions").t_opn_conditions;
  const AT::adeq_dependence_class cls{progress.count, Types::dependence_class::Strong_Precedence_Data};
  const double start = Schedule::get_eefs(g, holder);
  placed delivered;
  if (Architecture::bustype(medium).first == Types::bustype::Ram) {
    const placed w = place_com_media(g, medium, AT::Write{moved, sender}, holder, there->port, start, placement, false,
                                     holder_conditions, final, cls, moved, s);
    delivered = place_com_media(g, medium, AT::Read{moved, receiver}, w.operation, w.port, w.end, placement, false,
                                holder_conditions, final, cls, moved, s);
  } else {
    const placed w = place_com_media(g, medium, AT::Send{moved, sender, {receiver}}, holder, there->port, start,
                                     placement, false, holder_conditions, final, cls, moved, s);
    delivered = place_com_media(g, medium, AT::Receive{moved, sender, {receiver}, receiver}, w.operation, w.port,
                                w.end, placement, true, holder_conditions, final, cls, moved, s);
  }
  std::vector<adeq_id> communications{delivered.operation};
  for (const adeq_id c : progress.communications)
    if (c != delivered.operation) communications.push_back(c);
  return {later(progress.time, delivered.end), progress.count + 1, std::move(communications)};
}

placed place_com_with_conds(const Types::operator_reference_ptr& sender, const Types::medium_reference_ptr& medium,
                            const Types::operator_reference_ptr& receiver, adeq_id holder,
                            const Types::int_port_ptr& port, double ready, bool placement,
                            const AT::communication_class& cls, adequation_graph& g,
                            const adeq_conditions& conditions, bool final,
                            const AT::adeq_dependence_class& dependence_class, const adeq_data& data,
                            adequation_state& s) {
  const auto [time, communications] =
      check_conditions(g, sender, medium, receiver, placement, conditions, final, s);
  const placed p = place_com_media(g, medium, cls, holder, port, later(time, ready), placement, false, conditions,
                                   final, dependence_class, data, s);
  if (placement)
    Adequation_spec::operation_at_mut(g, p.operation, "Adequation_core.place_com_with_conds").t_opn_cnd_opns =
        communications;
  if (placement && final) {
    // A Delay is placed after the operations that read its value: it will
    // bring its value to this communication then. (A dry run made no
    // communication: it registers nothing.)
    for (const AT::adeq_condition& c : conditions) {
      if (!c.variable) continue;
      if (!AT::is_delaying(operation_at(g, c.variable->opn, "Adequation_core.place_com_with_conds"))) continue;
      adeq_operation& computing =
          Adequation_spec::operation_at_mut(g, c.variable->opn, "Adequation_core.place_com_with_conds");
      std::vector<adeq_id> requiring{p.operation};
      requiring.insert(requiring.end(), computing.t_opn_req_opns.begin(), computing.t_opn_req_opns.end());
      computing.t_opn_req_opns = std::move(requiring);
    }
  }
  return p;
}

void synchronize_com_with_conds(adequation_graph& g, adeq_id id, const Data_mgr::t& manager) {
  const adeq_conditions conditions =
      operation_at(g, id, "Adequation_core.synchronize_com_with_conds").t_opn_conditions;
  const Types::operator_reference_ptr executing = AT::execution_operator_of_communication(g, id);
  for (const AT::adeq_condition& c : conditions) {
    if (!c.variable || !c.value) continue;
    if (brings_itself(operation_at(g, c.variable->opn, "Adequation_core.synchronize_com_with_conds"))) continue;
    std::vector<Data_mgr::data_availability> copies;
    try {
      copies = Data_mgr::find_data(*c.variable, manager);
    } catch (const Not_found&) {
      throw Failure("synchronize_cond error: cond not found");
    }
    const Data_mgr::data_availability* here = copy_on(copies, executing->name);
    if (here == nullptr) throw Failure("synchronize_cond error: cond not found");
    const adeq_operation& holder = operation_at(g, here->operation, "Adequation_core.synchronize_com_with_conds");
    // A communication that carries the value itself (its copy is the
    // newest there) needs no tie to it: a dependence on itself would be a
    // cycle.
    if (here->operation == id ||
        is_predecessor(operation_at(g, id, "Adequation_core.synchronize_com_with_conds"), here->operation))
      continue;
    std::string name;
    if (AT::is_communication(holder)) {
      const adeq_data carried = AT::data_of_communication(g, here->operation);
      name = AT::get_opn_name(g, carried.opn) + "_" + carried.port->name;
    } else {
      name = AT::get_opn_name(g, here->operation) + "_" + here->port->name;
    }
    const adeq_conditions holder_conditions = holder.t_opn_conditions;
    const Types::int_port_ptr port = condition_port(std::move(name));
    AT::port_add(g, port, id);
    const adeq_dependence d = AT::new_dependence(
        here->operation, here->port, id, port,
        AT::adeq_dependence_class{0, Types::dependence_class::Strong_Precedence_Data}, holder_conditions.get(), true);
    AT::dependence_add(g, d);
    debug_dpd("\tAdd dependence: ", g, d);
  }
}

// ===========================================================================
// Communications of a placed operation

double by_condition_levels(const std::vector<const adeq_dependence*>& dependences,
                           const std::function<void(const adeq_dependence&, double)>& build,
                           const std::function<double(const adeq_dependence&)>& end_of) {
  double base = 0.0;
  std::vector<const adeq_dependence*> remaining = dependences;
  while (!remaining.empty()) {
    std::int64_t level = *remaining.front()->cls.condition_edge;
    for (const adeq_dependence* d : remaining) level = std::min(level, *d->cls.condition_edge);
    std::vector<const adeq_dependence*> now, later_ones;
    for (const adeq_dependence* d : remaining) (*d->cls.condition_edge == level ? now : later_ones).push_back(d);
    for (const adeq_dependence* d : now) build(*d, base);
    double next = base;
    for (const adeq_dependence* d : now) {
      const double end = end_of(*d);
      if (end > next) next = end;
    }
    base = next;
    remaining = std::move(later_ones);
  }
  return base;
}

double build_cnd_dependences(adequation_graph& g, const std::function<void(const adeq_dependence&, double)>& build,
                             const std::vector<adeq_dependence>& dependences, adequation_state&) {
  std::vector<const adeq_dependence*> listed;
  listed.reserve(dependences.size());
  for (const adeq_dependence& d : dependences) listed.push_back(&d);
  return by_condition_levels(listed, build, [&g](const adeq_dependence& d) { return get_eefs(g, d); });
}

void build_data_dependences(const std::function<void(const adeq_dependence&)>& build,
                            const std::vector<adeq_dependence>& dependences) {
  for (const adeq_dependence& d : dependences) build(d);
}

namespace {

// The dependence redrawn from the holder of its value on its destination's
// operator.
adeq_dependence redrawn(const adeq_dependence& d, const std::pair<adeq_id, Types::int_port_ptr>& holder, bool final) {
  return AT::new_dependence(holder.first, holder.second, d.destination, d.destination_port, d.cls, d.conditions.get(),
                            final);
}

}  // namespace

void build_pred_communications(adequation_graph& g, adeq_id id, bool final, adequation_state& s) {
  debug_pred_dpds(g, id);
  const Types::operator_class opr = get_sched_operator(g, id);
  const auto [data, conditions] = partition_dependences(
      operation_at(g, id, "Adequation_core.build_pred_communications").t_opn_pred_dependences.to_vector());
  const auto build = [&](const adeq_dependence& d, double ready) {
    debug_dpd("\tBuild dependence: ", g, d);
    const adeq_operation& source = operation_at(g, d.source, "Adequation_core.build_pred_communications");
    if (brings_itself(source) || on_same_operator(source.t_opn_operator, opr)) return;
    // The copies of a Delay share one buffer on this operator too: a copy's
    // value comes once the readers here of the copy before it have ended.
    if (AT::passes_delay_value(source))
      if (const std::optional<adeq_id> previous = previous_turn(g, d.source))
        for (const adeq_id x : readers_past_transfers(g, *previous))
          if (const auto where = runs_on(g, x); where && Architecture::operator_equal(*where, opr))
            ready = later(ready, Schedule::get_eefs(g, x));
    const auto holder =
        choose_communication_route(g, adeq_data{d.source, d.source_port}, opr, d.cls, d.conditions, final, ready, s);
    const adeq_dependence nd = redrawn(d, holder, final);
    AT::dependence_add(g, nd);
    debug_dpd("\tAdd dependence: ", g, nd);
    if (final) {
      try {
        Adequation_spec::dependence_remove(g, d);
      } catch (const std::exception& e) {
        Utils::internal_error("Adequation_core.build_pred_communications", e);
      }
      debug_dpd("\tRemove dependence: ", g, d);
    }
  };
  const double ready = build_cnd_dependences(g, build, conditions, s);
  for (const adeq_dependence& d : data) build(d, ready);
}

namespace {

// An operator and the end of the last read of a value there.
using read_end = std::pair<Types::operator_class, double>;

// The transfers that test a Delay's value as a condition where they run: those
// registered on it, and the Receives and Reads under it that a registered
// Send or Write feeds.
std::vector<adeq_id> condition_testers(const adequation_graph& g, adeq_id id) {
  const adeq_operation& delay = operation_at(g, id, "Adequation_core.condition_testers");
  std::vector<adeq_id> testers;
  for (const adeq_id c : delay.t_opn_req_opns) {
    testers.push_back(c);
    const adeq_operation& sender = operation_at(g, c, "Adequation_core.condition_testers");
    if (!AT::is_send_communication(sender) && !AT::is_write_communication(sender)) continue;
    for (const adeq_id r : sender.t_opn_successors) {
      const adeq_operation& partner = operation_at(g, r, "Adequation_core.condition_testers");
      if (!AT::is_receive_communication(partner) && !AT::is_read_communication(partner)) continue;
      const bool under = std::any_of(partner.t_opn_conditions.begin(), partner.t_opn_conditions.end(),
                                     [&](const AT::adeq_condition& t) { return t.variable && t.variable->opn == id; });
      if (under && std::find(testers.begin(), testers.end(), r) == testers.end()) testers.push_back(r);
    }
  }
  return testers;
}

// Per operator other than the Delay's own, the end of the last operation
// placed there that reads the Delay's value of this iteration: its readers
// (through the in-out chains that start at the value too), the operations
// and the transfers run there under a condition on it, and the readers of the
// copy before it when the copies of a Delay share one buffer. That value is
// the one of the next iteration once the Delay has run: a copy received
// before one of them ran would be overwritten under it. Readers not yet
// placed impose nothing.
// Visits the operations that read a Delay's value of this iteration: its
// readers (transfers included) and those along the in-out chains that start
// at the value.
template <class F>
void visit_delay_readers(const adequation_graph& g, adeq_id id, F&& visit) {
  for (const adeq_dependence& d : operation_at(g, id, "Adequation_core.delay_read_until").t_opn_succ_dependences) {
    visit(d.destination);
    for (const adeq_id x : AT::indirect_io_succ_opns(g, d)) visit(x);
  }
}

std::vector<read_end> delay_read_until(adequation_graph& g, adeq_id id, const Types::operator_class& opr) {
  std::vector<read_end> until;
  const auto read_on = [&](const Types::operator_class& where, double end) {
    if (Architecture::operator_equal(where, opr)) return;
    const auto at = std::find_if(until.begin(), until.end(),
                                 [&](const read_end& r) { return Architecture::operator_equal(r.first, where); });
    if (at == until.end()) until.emplace_back(where, end);
    else at->second = std::max(at->second, end);
  };
  const auto read_there = [&](adeq_id reader) {
    if (const auto where = runs_on(g, reader)) read_on(*where, Schedule::get_eefs(g, reader));
  };
  visit_delay_readers(g, id, read_there);
  for (const adeq_id c : condition_testers(g, id)) read_there(c);
  if (const std::optional<adeq_id> previous = previous_turn(g, id))
    for (const adeq_id x : readers_past_transfers(g, *previous)) read_there(x);
  return until;
}

// The later of `at` and the end of the reads on that operator.
double ready_on(const std::vector<read_end>& until, const Types::operator_class& where, double at) {
  for (const auto& [o, end] : until)
    if (Architecture::operator_equal(o, where)) return std::max(at, end);
  return at;
}

}  // namespace

namespace {

// build_succ_communications; `again` for a Delay whose value waited: only
// its data dependences left on operations, the rest being built already.
void succ_communications(adequation_graph& g, double ready, adeq_id id, adequation_state& s, bool final, bool again) {
  const Types::operator_class opr = get_sched_operator(g, id);
  const auto [data, conditions] = partition_dependences(
      operation_at(g, id, "Adequation_core.build_succ_communications").t_opn_succ_dependences.to_vector());
  const auto elsewhere = [&](const adeq_dependence& d) {
    return !Architecture::operator_equal(get_sched_operator(g, d.destination), opr);
  };
  const auto route = [&](const adeq_dependence& d, double at) {
    const Types::operator_class destination = get_sched_operator(g, d.destination);
    const auto holder =
        choose_communication_route(g, adeq_data{id, d.source_port}, destination, d.cls, d.conditions, final, at, s);
    const adeq_dependence nd = redrawn(d, holder, final);
    AT::dependence_add(g, nd);
    debug_dpd("\tAdd dependence: ", g, nd);
  };
  const auto remove = [&](const adeq_dependence& d) {
    try {
      Adequation_spec::dependence_remove(g, d);
    } catch (const Exception&) {
      throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s]"), "Adequation_core.build_succ_communications"));
    }
    debug_dpd("\tRemove dependence: ", g, d);
  };
  // A Delay's value goes to the operators of its readers, conditioned
  // operations and transfers that test it included, once they have read the
  // value of this iteration.
  const std::vector<read_end> read_until = AT::is_delaying_id(g, id) ? delay_read_until(g, id, opr) : std::vector<read_end>{};
  const auto ready_for = [&](const adeq_dependence& d, double at) {
    return ready_on(read_until, get_sched_operator(g, d.destination), at);
  };
  if (!again) {
    build_cnd_dependences(
        g,
        [&](const adeq_dependence& d, double base) {
          if (elsewhere(d)) route(d, ready_for(d, base));
        },
        conditions, s);
    if (final)
      for (const adeq_dependence& d : conditions)
        if (elsewhere(d)) remove(d);
  }
  // The operators where an in-out chain that changes the Delay's value in
  // place is not placed yet: a Delay read at its end may be placed after
  // this one (it may wait for it), and the transfers that carry the changed
  // value on from there come with it. The value of the next iteration goes
  // there once they are placed (build_waiting_communications), after them:
  // received before, it would overwrite the changed value before its send.
  std::vector<Types::operator_class> waiting;
  if (final && AT::is_delaying_id(g, id))
    for (const adeq_dependence& d : data) {
      if (!elsewhere(d) || AT::is_communication_id(g, d.destination)) continue;
      const std::vector<adeq_id> chain = AT::indirect_io_succ_opns(g, d);
      if (std::all_of(chain.begin(), chain.end(), [&](adeq_id x) { return is_scheduled(g, x); })) continue;
      waiting.push_back(get_sched_operator(g, d.destination));
    }
  const auto waits = [&](const adeq_dependence& d) {
    return !AT::is_communication_id(g, d.destination) &&
           std::any_of(waiting.begin(), waiting.end(), [&](const Types::operator_class& o) {
             return Architecture::operator_equal(o, get_sched_operator(g, d.destination));
           });
  };
  for (const adeq_dependence& d : data) {
    if (!elsewhere(d) || waits(d) || (again && AT::is_communication_id(g, d.destination))) continue;
    route(d, ready_for(d, ready));
    if (final) remove(d);
  }
  if (!waiting.empty()) s.waiting_delays.push_back(id);
}

}  // namespace

void build_succ_communications(adequation_graph& g, double ready, adeq_id id, adequation_state& s, bool final) {
  succ_communications(g, ready, id, s, final, false);
}

void build_waiting_communications(adequation_graph& g, adequation_state& s) {
  if (s.waiting_delays.empty()) return;
  std::vector<adeq_id> delays;
  delays.swap(s.waiting_delays);
  // The dependences routed already were removed: what is left goes now,
  // unless its chain is still not placed.
  for (const adeq_id id : delays) succ_communications(g, Schedule::get_eefs(g, id), id, s, true, true);
}

void build_cnd_communications(adequation_graph& g, adeq_id id, adequation_state& s, bool final) {
  const adeq_operation& delay = operation_at(g, id, "Adequation_core.build_cnd_communications");
  Types::int_port_ptr value;
  for (const Types::int_port_ptr& p : delay.t_opn_ports)
    if (p->dir != Types::direction::In && p->cls != Types::port_class::Precedence_Port) {
      value = p;
      break;
    }
  if (!value)
    throw Failure("Adequation_core.build_cnd_communications: the Delay " + AT::get_opn_fullname(g, id) +
                  " has no output port");
  const adeq_conditions conditions = delay.t_opn_conditions;
  const adeq_data key{id, value};
  // A transfer runs under its conditions at both ends: the Receive or Read
  // that a registered Send or Write feeds needs the value on its own
  // operator too. The value goes to an operator once what reads it there has
  // ended, as the Delay's other transfers do.
  const std::vector<adeq_id> requiring = condition_testers(g, id);
  const std::vector<read_end> read_until =
      AT::is_delaying_id(g, id) ? delay_read_until(g, id, get_sched_operator(g, id)) : std::vector<read_end>{};
  // Every operator of a broadcasting multipoint medium runs the transfers
  // of the medium under their conditions: the value goes to each, as it
  // goes to the operator of a transfer under it.
  for (const adeq_id c : delay.t_opn_req_opns) {
    const adeq_operation& sender = operation_at(g, c, "Adequation_core.build_cnd_communications");
    if (!AT::is_send_communication(sender) || !sender.t_opn_operator) continue;
    const auto* medium = std::get_if<Types::Medium>(&*sender.t_opn_operator);
    if (medium == nullptr) continue;
    if (const auto [bus, broadcast] = Architecture::bustype(medium->ref); bus != Types::bustype::SamMP || !broadcast)
      continue;
    for (const Types::link& l : medium->ref->links) {
      const Types::operator_reference_ptr& o = AT::operator_of_operator_class(l.second.resource);
      std::vector<Data_mgr::data_availability> copies;
      try {
        copies = Data_mgr::find_data(key, s.manager);
      } catch (const Not_found&) {
        throw Failure("build_cnd_communications: cond not found");
      }
      if (copy_on(copies, o->name) != nullptr) continue;
      choose_communication_route(g, key, Types::Operator{o},
                                 AT::adeq_dependence_class{1, Types::dependence_class::Strong_Precedence_Data},
                                 conditions, final, ready_on(read_until, Types::Operator{o}, Schedule::get_eefs(g, id)),
                                 s);
    }
  }
  for (const adeq_id c : requiring) {
    std::vector<Data_mgr::data_availability> copies;
    try {
      copies = Data_mgr::find_data(key, s.manager);
    } catch (const Not_found&) {
      throw Failure("build_cnd_communications: cond not found");
    }
    const Types::operator_reference_ptr executing = AT::execution_operator_of_operation(g, c);
    std::pair<adeq_id, Types::int_port_ptr> holder;
    if (const Data_mgr::data_availability* here = copy_on(copies, executing->name))
      holder = {here->operation, here->port};
    else
      holder = choose_communication_route(
          g, key, Types::Operator{executing},
          AT::adeq_dependence_class{1, Types::dependence_class::Strong_Precedence_Data}, conditions, final,
          ready_on(read_until, Types::Operator{executing}, Schedule::get_eefs(g, id)), s);
    if (holder.first == c || is_predecessor(operation_at(g, c, "Adequation_core.build_cnd_communications"), holder.first))
      continue;
    // Named as the condition ports of other transfers are: a name that the
    // saved result reads back (the text of the data, with its path, is none).
    std::string name;
    if (AT::is_communication_id(g, holder.first)) {
      const adeq_data carried = AT::data_of_communication(g, holder.first);
      name = AT::get_opn_name(g, carried.opn) + "_" + carried.port->name;
    } else {
      name = AT::get_opn_name(g, holder.first) + "_" + holder.second->name;
    }
    const Types::int_port_ptr port = condition_port(name);
    AT::port_add(g, port, c);
    const adeq_dependence d =
        AT::new_dependence(holder.first, holder.second, c, port,
                           AT::adeq_dependence_class{std::nullopt, Types::dependence_class::Precedence},
                           conditions.get(), final);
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
  const Types::operator_reference_ptr& consumer_side = AT::operator_of_operator_class(opr);
  const AT::dependence_list arriving = operation_at(g, id, "Adequation_core.delete_coms").t_opn_pred_dependences;
  for (const adeq_dependence& d : arriving) {
    const adeq_operation& source = operation_at(g, d.source, "Adequation_core.delete_coms");
    if (brings_itself(source) || on_same_operator(source.t_opn_operator, opr)) continue;
    delete_communication(g, consumer_side, s, d);
  }
}

void delete_communication(adequation_graph& g, const Types::operator_reference_ptr& opr, adequation_state& s,
                          const adeq_dependence& d) {
  const adeq_id c = d.source;
  const adeq_operation& op = operation_at(g, c, "Adequation_core.delete_communication");
  // The producer itself is reached.
  if (!AT::is_communication(op)) return;
  const std::size_t count = op.t_opn_succ_dependences.size() + (g.operations.contains(d.destination) ? 0 : 1);
  const auto* comm = &std::get<AT::Communication>(op.t_opn_class).comm;
  // A communication placed for good (status true) is never taken out by a
  // rollback: it serves the consumers it was placed for.
  if (count >= 2 || op.t_opn_status) {
    // c serves other consumers: it stays scheduled and only loses this
    // chain; a shared Send stops naming the receivers on the consumer side.
    // (Only its place in the time line is seen after the rollback; the
    // graph is the trial's copy and is dropped. A trial does not rename the
    // Send it widens, so its name is left as it is.)
    if (const auto* sent = std::get_if<AT::Send>(comm)) {
      AT::Send narrowed = *sent;
      std::erase_if(narrowed.receivers, [&](const Types::operator_reference_ptr& r) { return r->name == opr->name; });
      Adequation_spec::dependence_remove(g, d);
      Adequation_spec::operation_at_mut(g, c, "Adequation_core.delete_communication").t_opn_class =
          AT::Communication{narrowed};
    } else {
      Adequation_spec::dependence_remove(g, d);
    }
    return;
  }
  const Types::operator_class resource = get_sched_operator(g, c);
  const Types::operator_reference_ptr next_side =
      std::holds_alternative<AT::Send>(*comm) ? std::get<AT::Send>(*comm).sender : opr;
  Schedule::deschedule(g, c, resource, s.schedules);
  // Its condition transfers go first: one of them may start from the
  // holder of c's data (the value carried by the previous hop), which then
  // serves c alone and goes with it.
  deschedule_condition(g, c, s);
  const AT::dependence_list arriving = operation_at(g, c, "Adequation_core.delete_communication").t_opn_pred_dependences;
  for (const adeq_dependence& e : arriving) delete_communication(g, next_side, s, e);
  Adequation_spec::set_operation_operator(g, c, std::nullopt);
  Adequation_spec::operation_remove(g, c);
}

void deschedule_condition(adequation_graph& g, adeq_id id, adequation_state& s) {
  const Persistent::frozen_vector<adeq_id> transfers =
      operation_at(g, id, "Adequation_core.deschedule_condition [case 1]").t_opn_cnd_opns;
  for (const adeq_id k : transfers) {
    const adeq_operation* received = g.operations.find(k);
    if (received == nullptr) continue;
    if (!AT::is_input_communication(*received)) throw Failure("deschedule_condition cond com type error");
    std::optional<adeq_id> w;
    for (const adeq_dependence& e : received->t_opn_pred_dependences)
      if (e.source_port->cls != Types::port_class::Precedence_Port) {
        w = e.source;
        break;
      }
    if (!w)
      throw Failure(Printf::sprintf(I18n::ftransl("Internal error [deschedule_condition on operation id %s]"),
                                    AT::get_opn_fullname(g, k)));
    // What fed w: the holder of the value on w's operator, or the last hop
    // of a route that brought the value there for this transfer alone.
    const AT::dependence_list feeding = operation_at(g, *w, "Adequation_core.deschedule_condition").t_opn_pred_dependences;
    const Types::operator_reference_ptr sending = AT::execution_operator_of_communication(g, *w);
    Schedule::deschedule(g, *w, get_sched_operator(g, *w), s.schedules);
    Schedule::deschedule(g, k, get_sched_operator(g, k), s.schedules);
    Adequation_spec::set_operation_operator(g, *w, std::nullopt);
    Adequation_spec::set_operation_operator(g, k, std::nullopt);
    for (const adeq_dependence& e : feeding) delete_communication(g, sending, s, e);
    Adequation_spec::operation_remove(g, *w);
    Adequation_spec::operation_remove(g, k);
  }
}

}  // namespace Adequation_core
