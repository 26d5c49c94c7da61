// The schedules of an adequation result read from a file.
#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "application/application.hpp"
#include "graphs/schedule.hpp"

namespace Schedule {

scheduler schedules_of_result(const adequation_graph& g) {
  scheduler s = create();
  // The transfers of a result lie all over its time line: the gaps of the
  // media as trees, which place each in a time logarithmic in their number.
  use_balanced_gaps(s, true);
  const auto [library, name] = Application::get_main_archi();
  const Types::architecture_ptr a = Application::get_architecture(library, name);
  for (const auto& r : a->operators) add_operator(Types::Operator{r}, s);
  for (const auto& r : a->media) add_operator(Types::Medium{r}, s);

  // The operations enter the time lines again in their scheduling order;
  // their records keep the orders and start times they were read with.
  std::vector<std::pair<std::int64_t, adeq_id>> order;
  // The period waits that the display conversion adds to a result stand on
  // no time line of its run.
  for (const auto [id, op] : g.operations)
    if (op.t_opn_operator && !std::holds_alternative<Adequationtypes::Wait_Operator>(op.t_opn_class) &&
        !std::holds_alternative<Adequationtypes::Wait_Medium>(op.t_opn_class))
      order.emplace_back(op.t_opn_adeq_order, id);
  std::sort(order.begin(), order.end());
  for (const auto& [rank, id] : order) {
    const Adequationtypes::adeq_operation& op = *g.operations.find(id);
    const Types::operator_class& resource = *op.t_opn_operator;
    const double end =
        op.t_opn_eefs ? *op.t_opn_eefs : op.t_opn_esfs + Adequationtypes::delta(op.t_opn_class, resource);
    initialize_cond_schedule(resource, op.t_opn_conditions, s);
    enter(resource, op.t_opn_conditions, id, op.t_opn_esfs, end, s);
  }
  return s;
}

}  // namespace Schedule
