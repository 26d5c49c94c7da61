// The fault-tolerant variant: copies of operations, the tentative placement
// that gives an operation's earliest start on an operator, and the LIPs.
//
// A copy is made from the mould of its original: the mould keeps the
// operation as it was when first placed (its arriving dependences from the
// producers), so every replica is fed like the original, then redirected to
// the replicas of its producers on its own operator. Copies are named
// "<name>_<k>#"; routing operations are copies of the routing mould.
//
// The tentative placement works on the graph itself: it puts the operation
// on the operator, builds its arriving communications as a trial, reads its
// start, and takes everything back out (communications, gaps, the
// temporary layer of the data table, the operator, the redirections).
#include <string>
#include <utility>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes.hpp"

namespace Fault_tolerance_adequation {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adequation_spec::operation_at;

void Make::record_outputs(adequation_graph& g, adeq_id id, const node& opr, adequation_state& s) {
  const AT::ports ports = AT::get_opn_ports(g, id);
  for (const Types::int_port_ptr& port : ports)
    if (port->dir == Types::direction::Out && port->cls == Types::port_class::Data_Port)
      Data_mgr::update_datas(s.manager, opr, adeq_data{id, port}, id, port, Schedule::get_eefs(g, id));
}

std::string Make::name_or_not_found(const adequation_graph& g, adeq_id id) {
  try {
    return AT::get_opn_name(g, id);
  } catch (const std::exception&) {
    return "Operation_not_found";
  }
}

adeq_id Make::create_copie_operation(adequation_graph& g, adeq_id id, bool status) {
  const auto mould_entry = mould_table.find(original_key(g, id));
  if (mould_entry == mould_table.end()) throw Not_found();
  const adeq_id m = mould_entry->second;
  const AT::adeq_operation mould = operation_at(g, m, "Fault_Tolerance_Adequation.create_copie_operation");
  const std::int64_t k = replicas_size(g, id);
  std::vector<std::string> path = mould.t_opn_path.get();
  path.back() += "_" + std::to_string(k) + "#";
  // Data ports of its own; the precedence and InOut ports stay shared.
  std::vector<Types::int_port_ptr> ports;
  for (const Types::int_port_ptr& p : mould.t_opn_ports) {
    const bool own = (p->dir == Types::direction::Out && p->name != "precedence_out") ||
                     (p->dir == Types::direction::In && p->name != "precedence_in");
    ports.push_back(own ? Port::copy(p) : p);
  }
  // The copy keeps its original's copy index: the replicas of the copies of
  // a repeated operation are told apart by it, as their originals are.
  AT::adeq_operation copy = AT::create_operation(
      path, mould.t_opn_class, mould.t_opn_arguments_values.get(), ports, 0,
      copy_index_of_mould(mould.t_opn_copy_index), {}, {}, mould.t_opn_conditions.get(),
      std::nullopt, 0, 0.0, status, mould.t_opn_origin, std::nullopt, mould.t_opn_group, mould.t_opn_alglib,
      mould.t_opn_algname, mould.t_opn_code_phases.get());
  const adeq_id c = Adequation_spec::operation_add(g, std::move(copy));
  // Fed like the mould; the producers do not list the copy.
  const std::vector<adeq_dependence> arriving = moved_to(mould.t_opn_pred_dependences, true, c, ports);
  AT::adeq_operation& made = Adequation_spec::operation_at_mut(g, c, "Fault_Tolerance_Adequation.create_copie_operation");
  made.t_opn_pred_dependences = AT::dependence_list::of(arriving);
  made.t_opn_predecessors = mould.t_opn_predecessors;
  return c;
}

void Make::schedule_npf_opn_copies(adequation_graph& g, adeq_id id, const std::vector<placement>& placements,
                                   adequation_state& s) {
  const auto nmf = tolerated_failures.second;
  for (const placement& p : placements) {
    const adeq_id c = create_copie_operation(g, id, true);
    schedule_LIPs(g, p.opr, p.lips, s);
    change_dpds_pred(g, c, p.opr, true);
    update_replicas(g, c);
    const routing_routes routing = nmf > 0 && is_SamPP ? schedule_routing_operations(g, c, p.opr, s) : routing_routes{};
    place_at_earliest(g, c, p.opr, s);
    build_pred_communications(g, c, true, routing, s);
    record_outputs(g, c, p.opr, s);
  }
}

void Make::place_at_earliest(adequation_graph& g, adeq_id id, const node& opr, adequation_state& s) {
  const double start = minimize_esfs(g, id, opr, s).first;
  const AT::adeq_operation& op = operation_at(g, id, "Fault_Tolerance_Adequation.place_at_earliest");
  const double duration = AT::delta(op.t_opn_class, opr);
  Schedule::initialize_cond_schedule(opr, op.t_opn_conditions, s.schedules);
  schedule(g, id, opr, start, start + duration, s.schedules);
}

std::pair<double, Make::lip_list> Make::minimize_esfs(adequation_graph& g, adeq_id id, const node& opr,
                                                       adequation_state& s) {
  changed_dpds.clear();
  return try_schedule_LIP(g, id, opr, {}, s);
}

std::pair<double, Make::lip_list> Make::try_schedule_LIP(adequation_graph& g, adeq_id id, const node& opr,
                                                          const lip_list& lips, adequation_state& s) {
  change_dpds_pred(g, id, opr, false);
  const adeq_conditions conditions =
      operation_at(g, id, "Fault_Tolerance_Adequation.try_schedule_LIP").t_opn_conditions;
  Schedule::initialize_cond_schedule(opr, conditions, s.schedules);
  Adequation_spec::set_operation_operator(g, id, opr);
  Schedule::create_gaps_backups(s.schedules);
  // The trial's copies go to the temporary layer, which must hold nothing
  // else while it runs and nothing of it afterwards: its communications
  // are taken out.
  Data_mgr::clear_tmp(s.manager);
  const auto undo = [&] {
    Data_mgr::clear_tmp(s.manager);
    Schedule::restore_gaps(s.schedules);
    Adequation_spec::set_operation_operator(g, id, std::nullopt);
    delete_change_dpds_pred(g, id);
  };
  double start = 0.0;
  try {
    build_pred_communications(g, id, false, {}, s);
    start = compute_esfs(g, id, s);
    AC::delete_coms(g, id, s);
  } catch (...) {
    // What the trial placed before it failed is left to the failure (the
    // driver stops); the operation itself is put back as it was.
    undo();
    throw;
  }
  undo();
  return {start, lips};
}

std::optional<adeq_id> Make::get_lip(adequation_graph& g, adeq_id id, const node& /*opr*/, const lip_list& lips) {
  const node p = AC::get_sched_operator(g, id);
  const AT::dependence_list arriving = AT::get_opn_pred_dependences(g, id);
  const std::vector<adeq_dependence> latest =
      Utils::list_max_elements_value([&](const adeq_dependence& d) { return AC::get_eefs(g, d); },
                                     arriving.to_vector(), 0.0)
          .first;
  if (latest.empty()) return std::nullopt;
  for (const adeq_dependence& d : latest) {
    const std::optional<Types::operator_class> where = AT::get_opn_operator(g, d.source);
    if (where && eq_operator_class(*where, p)) return std::nullopt;
  }
  for (const adeq_dependence& d : latest)
    for (const adeq_id l : lips)
      if (original_key(g, d.source) == original_key(g, l)) return std::nullopt;
  const adeq_id lip = get_lip_not_communication(g, latest.front().source);
  for (const Types::operator_class& able : AC::operators_able_to_execute(g, lip))
    if (eq_operator_class(able, p)) return lip;
  return std::nullopt;
}

adeq_id Make::get_lip_not_communication(const adequation_graph& g, adeq_id id) {
  adeq_id x = id;
  while (AT::is_communication_id(g, x)) {
    const AT::id_list before = AT::predecessors(g, x);
    if (before.empty())
      throw Failure("Fault_Tolerance_Adequation.get_lip_not_communication: the communication " +
                    name_or_not_found(g, x) + " has no predecessor");
    x = before.front();
  }
  return x;
}

void Make::schedule_LIPs(adequation_graph& g, const node& opr, const lip_list& lips, adequation_state& s) {
  changed_dpds.clear();
  std::vector<adeq_id> copies;
  copies.reserve(lips.size());
  for (const adeq_id lip : lips) copies.push_back(create_copie_operation(g, lip, false));
  for (const adeq_id c : copies) {
    change_dpds_pred(g, c, opr, true);
    // Placed where its tentative placement says it can start.
    place_at_earliest(g, c, opr, s);
    build_pred_communications(g, c, true, {}, s);
    update_replicas(g, c);
    record_outputs(g, c, opr, s);
  }
}

}  // namespace Fault_tolerance_adequation
