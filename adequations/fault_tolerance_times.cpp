// Start times, constants and moulds of the fault-tolerant adequation.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes.hpp"

namespace Fault_tolerance_adequation {

namespace AT = Adequationtypes;
using Adequationtypes::adeq_operation;

// The interval is booked on the time lines first, then the operator is written into the graph, so
// both record the same placement. The caller supplies both times; nothing here computes or checks
// them.
void Make::schedule(adequation_graph& g, adeq_id id, const node& n, double start, double end,
                    Schedule::scheduler& schedules) {
  Schedule::schedule(g, id, n, start, end, schedules);
  Adequation_spec::operation_at(g, id, "Fault_Tolerance_Adequation.schedule");
  Adequation_spec::set_operation_operator(g, id, n);
}

// ===========================================================================
// Start times

double Make::compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s) const {
  // The operator is read from the graph rather than passed in, so the operation must have been put
  // on one before its start is asked for.
  const node o = Adequation_core::get_sched_operator(g, id);
  const std::vector<adeq_dependence> arriving = AT::get_opn_pred_dependences(g, id).to_vector();

  // Original dependences come from an original that is not a routing
  // operation; the others are copies, grouped by the name their source
  // shares with the original's source ("<name>)" against "<name>").
  std::vector<const adeq_dependence*> originals;
  // Both containers hold pointers into `arriving`, which stays unchanged until the method returns.
  // A routing operation's dependence is filed here even when its source counts as an original.
  std::unordered_map<std::string, std::vector<const adeq_dependence*>> copies;
  for (const adeq_dependence& d : arriving) {
    if (is_original(g, d.source) && !is_routing_operation(g, d.source))
      originals.push_back(&d);
    else
      copies[get_original_dpd(g, d.source) + ")"].push_back(&d);
  }

  // Per original dependence, the candidate whose source ends first (the
  // later one among equals): a data item counts once, by its earliest
  // arrival.
  double chosen_ready = 0.0;
  // Minimum within a group, maximum across groups. If A arrives at 5 with a copy at 3, and B
  // arrives at 4 without a copy, A counts 3, B counts 4 and the ready time is 4. With no original
  // dependence it stays 0.0.
  for (const adeq_dependence* d : originals) {
    double best = Adequation_core::get_eefs(g, *d);
    if (const auto group = copies.find(get_original_dpd(g, d->source)); group != copies.end())
      for (const adeq_dependence* c : group->second) best = std::min(best, Adequation_core::get_eefs(g, *c));
    chosen_ready = std::max(chosen_ready, best);
  }
  double ready = chosen_ready;
  // In this mode the copies do not stand in for one another: each arriving dependence has to be
  // there. In the example above, ready becomes 5 instead of 4.
  if (!is_SamPP && data_splitting) {
    ready = 0.0;
    for (const adeq_dependence& d : arriving) ready = std::max(ready, Adequation_core::get_eefs(g, d));
  }
  return Schedule::esfs_cond(g, id, o, ready, s.schedules);
}

// ===========================================================================
// Constants

void Make::place_constant(adequation_graph& g, const std::any& handle, Schedule::scheduler& schedules,
                          Data_mgr::t& manager) const {
  // The ids are gathered before any change, because the main loop adds duplicates to the graph and
  // removes the constants while it goes through them.
  std::vector<adeq_id> constants;
  for (const auto& [id, op] : Adequation_spec::operations(g))
    if (AT::is_constant(*op)) constants.push_back(id);

  // Per constant, the other operations whose conditions name it: only
  // those can change when a duplicate takes its place, so each duplicate
  // looks at them rather than at the whole graph.
  std::unordered_map<adeq_id, std::vector<adeq_id>> named_by;
  {
    const std::unordered_set<adeq_id> is_constant(constants.begin(), constants.end());
    Adequation_spec::iteri_graph(
        [&](adeq_id id, const adeq_operation& op) {
          if (is_constant.count(id) > 0) return;
          // An operation may name the same constant in several conditions; this set lists it once
          // per constant, so its conditions are rewritten once per duplicate.
          std::unordered_set<adeq_id> named;
          for (const AT::adeq_condition& c : op.t_opn_conditions)
            if (c.variable && is_constant.count(c.variable->opn) > 0 && named.insert(c.variable->opn).second)
              named_by[c.variable->opn].push_back(id);
        },
        g);
  }

  // The copies of an operation (its replicas) are fed like it, through
  // arriving dependences that their producers do not list: a constant's
  // own list misses them. They are served like the listed ones, and the
  // unlisted dependence gives way to the one from the duplicate.
  std::unordered_map<adeq_id, std::vector<adeq_dependence>> unlisted;
  {
    const std::unordered_set<adeq_id> is_constant(constants.begin(), constants.end());
    std::unordered_map<adeq_id, std::set<std::pair<adeq_id, std::string>>> listed;
    for (const adeq_id c : constants)
      for (const adeq_dependence& d : AT::get_opn_succ_dependences(g, c))
        listed[c].emplace(d.destination, d.destination_port->name);
    Adequation_spec::iteri_graph(
        [&](adeq_id id, const adeq_operation& op) {
          // Operations without an operator are passed over, since the main loop groups consumers
          // by the operator they are placed on.
          if (!op.t_opn_operator) return;
          // A dependence is matched by destination id and port name. A constant that lists nothing
          // gets an empty set here, so its arriving dependences all count as unlisted.
          for (const adeq_dependence& d : op.t_opn_pred_dependences)
            if (is_constant.count(d.source) > 0 && listed[d.source].count({id, d.destination_port->name}) == 0)
              unlisted[d.source].push_back(d);
        },
        g);
  }

  for (const adeq_id c : constants) {
    try {
      std::vector<adeq_dependence> rest = AT::get_opn_succ_dependences(g, c).to_vector();
      const std::vector<adeq_dependence>& copies_fed = unlisted[c];
      rest.insert(rest.end(), copies_fed.begin(), copies_fed.end());
      // Each round serves the consumers on the operator of the first one left, so an operator gets
      // one duplicate however many consumers it has. With consumers on P, Q, P, the first round
      // makes a duplicate on P for two of them and the second makes one on Q. The first consumer
      // always lands in `here`, so `rest` shrinks until it is empty.
      while (!rest.empty()) {
        const node o = Adequation_core::get_sched_operator(g, rest.front().destination);
        std::vector<adeq_dependence> here;
        std::vector<adeq_dependence> elsewhere;
        for (const adeq_dependence& d : rest)
          (eq_operator_class(Adequation_core::get_sched_operator(g, d.destination), o) ? here : elsewhere).push_back(d);

        const adeq_operation& constant = Adequation_spec::operation_at(g, c, "Fault_Tolerance_Adequation.place_constant");
        adeq_operation copy = constant;
        std::vector<std::string> path = AT::parent_path(constant.t_opn_path.get());
        // The duplicate sits beside the constant under a name that tells operators apart: constant
        // c duplicated on P becomes c_P.
        path.push_back(AT::get_opn_name(g, c) + "_" + AT::get_opr_name(o));
        copy.t_opn_path = std::move(path);
        // The dependences copied along still belong to the constant's id; the duplicate starts
        // with none and receives its own below.
        copy.t_opn_pred_dependences = {};
        copy.t_opn_succ_dependences = {};
        copy.t_opn_operator = o;
        copy.t_opn_esfs = 0.0;
        copy.t_opn_status = true;
        const adeq_id k = Adequation_spec::operation_add(g, std::move(copy));

        const AT::ports ports = AT::get_opn_ports(g, k);
        // Only data outputs are entered in the data table, as available on this operator from time
        // 0.0.
        for (const Types::int_port_ptr& p : ports)
          if (p->dir == Types::direction::Out && p->cls == Types::port_class::Data_Port)
            Data_mgr::update_datas(manager, o, adeq_data{k, p}, k, p, 0.0);
        Schedule::initialize_cond_schedule(o, AT::get_opn_conditions(g, k), schedules);
        // Start and end are both 0.0, so the duplicate takes no time on the operator.
        schedule(g, k, o, 0.0, 0.0, schedules);

        for (const adeq_dependence& d : here) {
          // The output port is looked up by name among the duplicate's own ports, so the new
          // dependence leaves from the duplicate and not from the constant.
          const Types::int_port_ptr port = Port::find_port(Types::direction::Out, d.source_port->name, ports.get());
          AT::dependence_add(g, AT::new_dependence(k, port, d.destination, d.destination_port, d.cls,
                                                   d.conditions.get(), d.to_be_kept));
        }
        // Only dependences gathered as unlisted are taken out one by one; the listed ones are left
        // to the removal of the constant below.
        for (const adeq_dependence& d : here)
          if (std::find_if(copies_fed.begin(), copies_fed.end(), [&](const adeq_dependence& x) {
                return Adequation_spec::dependence_equal(x, d);
              }) != copies_fed.end())
            Adequation_spec::dependence_remove(g, d);

        // The operations that o executes read the duplicate in their
        // conditions. An operation placed nowhere (a mould) executes on no
        // operator and is left as it is.
        if (const auto named = named_by.find(c); named != named_by.end()) {
          const Types::operator_reference_ptr& target = AT::operator_of_operator_class(o);
          for (const adeq_id z : named->second) {
            if (!Adequation_spec::exists(g, z) || !AT::get_opn_operator(g, z)) continue;
            const Types::operator_reference_ptr executing = AT::execution_operator_of_operation(g, z);
            if (executing && executing->name == target->name)
              AT::set_opn_conditions(g, z, Adequation_core::update_condition(c, k, AT::get_opn_conditions(g, z)));
          }
        }
        rest = std::move(elsewhere);
      }
      // This comes after the last round, because each round still reads the constant to copy it. A
      // constant that feeds nothing skips the rounds and is removed without a duplicate.
      Adequation_spec::operation_remove(g, c);
    } catch (const Exception&) {
      // Nothing is rolled back: constants already replaced stay replaced in the graph when this is
      // thrown.
      throw Failure("Internal error [Fault_Tolerance_Adequation.place_constant]");
    }
    box_.tick(handle);
  }
}

// ===========================================================================
// Moulds

std::vector<adeq_dependence> Make::moved_to(const AT::dependence_list& l, bool arriving, adeq_id k,
                                            const std::vector<Types::int_port_ptr>& ports) {
  // Works on copies of the dependences: one end is redirected to `k` and its port swapped for the
  // port of the same name in `ports`. The other end is kept, and the neighbours' lists are not
  // touched.
  std::vector<adeq_dependence> moved;
  moved.reserve(l.size());
  for (const adeq_dependence& d : l) {
    adeq_dependence x = d;
    (arriving ? x.destination : x.source) = k;
    Types::int_port_ptr& port = arriving ? x.destination_port : x.source_port;
    port = Port::find_port(std::nullopt, port->name, ports);
    moved.push_back(std::move(x));
  }
  return moved;
}

adeq_id Make::mould_operation(adequation_graph& g, adeq_id id) {
  // Taken by value, so adding the mould to the graph and editing it below cannot disturb what is
  // being read.
  const adeq_operation op = Adequation_spec::operation_at(g, id, "Fault_Tolerance_Adequation.mould_operation");
  if (trace_threshold >= 2)
    Utils::debug_message(2, trace_threshold, [&] {
      return Printf::sprintf("mould_operation: create_operation with operation.t_opn_operator=None?%b",
                             !op.t_opn_operator.has_value());
    });
  // The mould is created with empty dependence lists, since its dependences must carry its id,
  // which is known only once it has been added.
  adeq_operation mould = AT::create_operation(
      op.t_opn_path.get(), op.t_opn_class, op.t_opn_arguments_values.get(), op.t_opn_ports.get(), 1,
      mould_copy_index(op.t_opn_copy_index), {}, {},
      op.t_opn_conditions.get(), op.t_opn_operator, 0, 0.0, true, op.t_opn_origin, std::nullopt, op.t_opn_group,
      op.t_opn_alglib, op.t_opn_algname, op.t_opn_code_phases.get());
  const adeq_id k = Adequation_spec::operation_add(g, std::move(mould));

  std::vector<Types::int_port_ptr> ports;
  // The ports are copied so that the mould does not share port objects with the operation. This
  // has to come before both `moved_to` calls, which look up their ports in this vector, and the
  // vector is moved away only after them.
  for (const Types::int_port_ptr& p : op.t_opn_ports) ports.push_back(Port::copy(p));
  const std::vector<adeq_dependence> in = moved_to(op.t_opn_pred_dependences, true, k, ports);
  const std::vector<adeq_dependence> out = moved_to(op.t_opn_succ_dependences, false, k, ports);
  adeq_operation& m = Adequation_spec::operation_get_mut(g, k);
  m.t_opn_ports = std::move(ports);
  // The dependences are written on the mould's side only. Its neighbours are not told of it here,
  // so walking a producer's leaving dependences does not lead to the mould.
  m.t_opn_pred_dependences = AT::dependence_list::of(in);
  m.t_opn_succ_dependences = AT::dependence_list::of(out);
  m.t_opn_predecessors = op.t_opn_predecessors;
  m.t_opn_successors = op.t_opn_successors;
  return k;
}

}  // namespace Fault_tolerance_adequation
