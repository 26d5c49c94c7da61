// The end of a multi-period run as its result keeps it: the phase marks,
// whether the run had a transient phase, and what a result read from a file
// needs of them again.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "adequations/latency_adequation_multi.hpp"
#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/schedule.hpp"

namespace Latency_adequation_multi {

namespace AT = Adequationtypes;
using AT::adeq_operation;

namespace {

// The operator reference an operation is placed on; null on a medium or
// unplaced.
const Types::operator_reference* operator_of(const adeq_operation& op) {
  if (!op.t_opn_operator) return nullptr;
  const auto* o = std::get_if<Types::Operator>(&*op.t_opn_operator);
  return o != nullptr ? o->ref.get() : nullptr;
}

}  // namespace

void mark_phases(adequation_graph& g, bool transient, double h) {
  std::vector<adeq_id> ids;
  ids.reserve(static_cast<std::size_t>(Adequation_spec::graph_length(g)));
  for (const auto [id, op] : g.operations) ids.push_back(id);
  for (const adeq_id id : ids) {
    // A start that is not a number counts as transient.
    if (transient && !(AT::get_opn_esfs(g, id) >= h))
      AT::make_appear_in_transient_phase(g, id);
    else
      AT::make_appear_in_permanent_phase(g, id);
  }
}

bool has_transient_phase(const adequation_graph& g) {
  // The operations the run placed on operators, in the order it scheduled
  // them; the constants are placed after the run, without the checks.
  std::vector<std::pair<std::int64_t, adeq_id>> placed;
  for (const auto [id, op] : g.operations)
    if (AT::is_calcul(op) && !AT::is_constant(op) && operator_of(op) != nullptr)
      placed.emplace_back(op.t_opn_adeq_order, id);
  std::sort(placed.begin(), placed.end());
  std::unordered_set<const Types::operator_reference*> with_first_copies;
  for (const auto& [order, id] : placed) {
    const adeq_operation& op = Adequation_spec::operation_get(g, id);
    const Types::operator_reference* r = operator_of(op);
    if (placed_among_repetitions(op) && with_first_copies.count(r) > 0 &&
        op.t_opn_esfs + AT::delta(op.t_opn_class, *op.t_opn_operator) - static_cast<double>(op.t_opn_period) > 0.0)
      return true;
    if (repeats_in_place(op)) with_first_copies.insert(r);
  }
  return false;
}

void restore_result(adequation_graph& g) {
  const bool transient = has_transient_phase(g);
  mark_phases(g, transient, static_cast<double>(Application::get_hyper_period()));
  // The ranks of every time line as the run gives them, from the start
  // times, before the display conversion ranks its waits among them.
  Schedule::rank_sched_operations(g, Schedule::schedules_of_result(g), transient, true);
  Adequation_core::adequation_state s{Schedule::create(), Data_mgr::create(), {}, {}, {}, {}, {}, transient,
                                      nullptr, false, {}};
  Adequation_core::apply_display_effects(g, s);
}

std::optional<std::string> delay_values_not_kept(const adequation_graph& g) {
  // Without a Delay a value can still be read once its producer has run
  // again (a mode tested late): the check of overwritten values runs all
  // the same.
  std::int64_t hyper_period = 0;
  try {
    hyper_period = Application::get_hyper_period();
  } catch (const Failure&) {
    return std::nullopt;  // no main algorithm: no multi-period run made it
  }
  if (hyper_period == 0) return std::nullopt;
  const auto h = static_cast<double>(hyper_period);
  // The checks fill in end times: on a copy.
  adequation_graph copy = Adequation_spec::copy_graph(g);
  for (const early_read& l : late_delay_readers(copy, h))
    return Printf::sprintf(
        "%s starts at %s, %s before the value that the Delay %s stores in the hyper-period before is there",
        AT::get_opn_full_display_name(copy, l.reader), Utils::file_string_of_float(AT::get_opn_esfs(copy, l.reader)),
        Utils::file_string_of_float(l.not_before - AT::get_opn_esfs(copy, l.reader)),
        AT::get_opn_fullname(copy, l.delay));
  for (const late_value& v : overwritten_values(copy, h)) {
    if (const auto* t = std::get_if<early_turn>(&v))
      return Printf::sprintf("%s stores its value before %s has read the value of the copy before",
                             AT::get_opn_full_display_name(copy, t->copy), AT::get_opn_full_display_name(copy, t->read));
    const auto& o = std::get<overwritten_read>(v);
    return Printf::sprintf("%s reads the value of %s after %s has run again, a hyper-period later",
                           AT::get_opn_full_display_name(copy, o.reader), AT::get_opn_fullname(copy, o.producer),
                           AT::get_opn_fullname(copy, o.producer));
  }
  return std::nullopt;
}

}  // namespace Latency_adequation_multi
