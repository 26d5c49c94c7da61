// The fault-tolerant adequation driver.
//
// At each step every schedulable operation is evaluated on every allowed
// operator with a duration for it (a tentative placement each); its npf + 1
// best placements form its candidate. One candidate is chosen by start and
// pressure; its operation is placed on the operator of its first placement
// with its arriving communications (primary, backups and relays), and a
// copy of it (a replica) on the operator of each other placement.
//
// The routing operations that relay data items on SAM point-to-point
// architectures are copies of a mould made from the routing template at the
// start of each run. They compute the definition "R" of the empty library,
// which lasts 0.5 on every operator: that duration is entered in every
// operator definition of the current application for the run only, and the
// tables are given back as they were when the run ends, so that nothing of
// it is saved with the application. The template itself is only in the
// graph while its mould is made; moulds never enter the schedulable list.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "adequations/adequation_debug.hpp"
#include "adequations/fault_tolerance_adequation.hpp"
#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace Fault_tolerance_adequation {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adequation_spec::operation_at;

namespace {

// The duration of a routing operation on every operator.
constexpr double routing_duration = 0.5;

// Enters the routing duration in every operator definition of the current
// application, and gives every duration table back as it was when it ends.
class routing_durations {
 public:
  routing_durations() {
    for (const Types::operator_definition_ptr& d : Application::current().operator_definitions) {
      saved_.emplace_back(d, d->durations);
      d->durations.replace({"", "R"}, routing_duration);
    }
  }
  routing_durations(const routing_durations&) = delete;
  routing_durations& operator=(const routing_durations&) = delete;
  ~routing_durations() {
    for (auto& [d, durations] : saved_) d->durations = std::move(durations);
  }

 private:
  std::vector<std::pair<Types::operator_definition_ptr, Types::operator_durations>> saved_;
};

}  // namespace

AT::adeq_operation Make::routing_template() {
  const std::vector<std::string> path{"R"};
  AT::origin origin;
  origin.kind = AT::origin_kind::Ihm;
  origin.path = Adequation_spec::adeq_path(path);
  return AT::create_operation(path, AT::Calcul{Types::Operation{}, "", "R"}, {},
                              AT::precedence_ports(), 1, 1, {}, {}, {Adequationtypes::adeq_condition{}}, std::nullopt,
                              0, 0.0, true, origin, std::nullopt, "", "", "",
                              {Types::code_generation_phase::Init, Types::code_generation_phase::Loop,
                               Types::code_generation_phase::End});
}

std::pair<adequation_graph, adequation_state> Make::adequation(adequation_graph g) {
  const auto [npf, nmf] = tolerated_failures;
  ++runs_;
  err() << Printf::sprintf("debug_level=%d", trace_threshold) << '\n' << Adequation_debug::string_of_graph(g) << '\n';
  adequation_dump(g, "fault_tolerance_input.dot");
  adequation_state s = AC::create(g);
  fault_architecture_init();

  // The routing template is entered under copy index 0, which its copies
  // take from the mould, and leaves the graph once moulded.
  AT::adeq_operation templ = routing_template();
  templ.t_opn_copy_index = 0;
  const adeq_id template_id = Adequation_spec::operation_add(g, std::move(templ));
  const adeq_id routing_mould = mould_operation(g, template_id);
  Adequation_spec::operation_remove(g, template_id);
  mould_table[routing_mould_key()] = routing_mould;
  std::unordered_set<adeq_id> moulds{routing_mould};

  const routing_durations durations;
  classify_architecture();
  if (nmf > 0 && is_SamMP) split_all_dependencies(g);

  AC::schedulability_cache cache;
  std::vector<adeq_id> schedulables;
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation&) {
        if (!moulds.contains(id) && AC::is_schedulable(g, id, &cache)) schedulables.insert(schedulables.begin(), id);
      },
      g);

  const std::any handle = box().create(Adequation_spec::graph_length(g));
  std::int64_t step = 0;
  try {
    std::vector<candidate> candidates;
    while (!schedulables.empty()) {
      ++step;
      candidates.clear();
      for (const adeq_id x : schedulables)
        candidates.push_back({x, get_operation_optimal_data(g, npf + 1, x, AC::operators_constraint(g, x), s)});
      const candidate chosen = get_best_operation(g, candidates);
      const adeq_id o = chosen.operation;
      const placement& first = chosen.placements.front();
      const node p = first.opr;
      std::string key;
      try {
        key = original_key(g, o);
      } catch (const std::exception&) {
        throw Failure("Internal error [Fault_Tolerance_Adequation.adequation]");
      }
      const adeq_id mould = mould_operation(g, o);
      mould_table[key] = mould;
      moulds.insert(mould);
      schedule_LIPs(g, p, first.lips, s);
      change_dpds_pred(g, o, p, true);
      const routing_routes routing = nmf > 0 && is_SamPP ? schedule_routing_operations(g, o, p, s) : routing_routes{};
      adequation_dump(g, Printf::sprintf("fault_tolerance_step_%d_after_schedule_routing_operations.dot", step));
      place_at_earliest(g, o, p, s);
      adequation_dump(g, Printf::sprintf("fault_tolerance_step_%d_after_schedule.dot", step));
      adequation_dump(g, Printf::sprintf("fault_tolerance_step_%d_before_build_pred_communications.dot", step));
      build_pred_communications(g, o, true, routing, s);
      adequation_dump(g, Printf::sprintf("fault_tolerance_step_%d_after_build_pred_communications.dot", step));
      record_outputs(g, o, p, s);
      schedule_npf_opn_copies(g, o, std::vector<placement>(chosen.placements.begin() + 1, chosen.placements.end()), s);
      if (AT::is_delay_id(g, o)) build_succ_communications(g, Schedule::get_eefs(g, o), o, {}, s);
      AC::update_schedulables(g, o, schedulables, &cache);
      std::erase_if(schedulables, [&](adeq_id x) { return moulds.contains(x); });
      adequation_dump(g, Printf::sprintf("fault_tolerance_step_%d_final.dot", step));
      box().tick(handle);
    }
  } catch (...) {
    try {
      box().close(handle);
    } catch (...) {
      // The failure of the run is the one to report.
    }
    throw;
  }
  place_constant(g, handle, s.schedules, s.manager);
  Schedule::rank_sched_operations(g, s.schedules, false);
  // The end of every placed operation is kept in it, while the routing
  // duration is still known.
  std::vector<adeq_id> placed;
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation& op) {
        if (op.t_opn_operator) placed.push_back(id);
      },
      g);
  for (const adeq_id id : placed) Schedule::get_eefs(g, id);
  err() << Adequation_debug::string_of_graph(g) << '\n'
        << "Schedule:" << '\n'
        << Schedule::to_string(g, s.schedules) << '\n';
  adequation_dump(g, "fault_tolerance_output.dot");
  return {std::move(g), std::move(s)};
}

void Make::adequation_dump(const adequation_graph& g, const std::string& file_name) {
  // The dumps of a later run on the same instance go beside those of the
  // first, under names of their own.
  dump_graph(g, runs_ > 1 ? Printf::sprintf("run%d_%s", runs_, file_name) : file_name);
}

}  // namespace Fault_tolerance_adequation
