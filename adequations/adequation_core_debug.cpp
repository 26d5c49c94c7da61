// Printers of the heuristic's core that write directly.
#include "adequations/adequation_core_debug.hpp"

#include <iostream>
#include <variant>

#include "common/printf.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/schedule.hpp"

namespace Adequation_core {

namespace AT = Adequationtypes;
using AT::adeq_operation;

// Renders the operation graph and the constraint table as text, with each string builder paired
// with a thin printer that writes its result and flushes. The operation dump goes to stderr, the
// other two to stdout. The builders only read the graph, so they can be called between steps
// without changing it.
std::string string_of_operations(const adequation_graph& g) {
  std::string out = "\nDebug ADEQUATION operations\n";
  // Ids are buffered because iteri_graph only pushes them forward, while the listing runs in the
  // reverse order.
  std::vector<adeq_id> ids;
  ids.reserve(static_cast<std::size_t>(Adequation_spec::graph_length(g)));
  Adequation_spec::iteri_graph([&](adeq_id id, const adeq_operation&) { ids.push_back(id); }, g);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    // Relies on each id from iteri_graph being a key of g.operations, since find is dereferenced
    // directly.
    const adeq_operation& op = *g.operations.find(*it);
    // An unset t_opn_eefs is formatted as -1.0.
    out += Printf::sprintf("[rank = %d, id=%d] %s: %s -> %s\n", op.t_opn_rank, *it,
                           AT::detail::display_name_or_not_found(g, *it),
                           Schedule::detail::string_of_float(op.t_opn_esfs),
                           Schedule::detail::string_of_float(op.t_opn_eefs.value_or(-1.0)));
  }
  return out;
}

void debug_operations(const adequation_graph& g) { std::cerr << string_of_operations(g) << std::flush; }

std::string string_of_constraints(const std::string& title) {
  std::string out = title + "\n";
  for (const auto& [group, operators] : constraint_table()) {
    out += group + " on ";
    // Alternatives other than Types::Operator are skipped, so a group may end with nothing after
    // "on".
    for (const Types::operator_class& r : operators)
      if (const auto* o = std::get_if<Types::Operator>(&r)) out += o->ref->name + " ";
    out += "\n";
  }
  return out;
}

void debug_constraints(const std::string& title) { std::cout << string_of_constraints(title) << std::flush; }

std::string string_of_dependence_counts(const adequation_graph& g) {
  std::string out;
  std::int64_t operations = 0, dependences = 0;
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const adeq_operation& op) {
        const auto n = static_cast<std::int64_t>(op.t_opn_succ_dependences.size());
        out += Printf::sprintf("%d : %d dependences\n", id, n);
        ++operations;
        dependences += n;
      },
      g);
  // Successor counts of 2, 0 and 3 give 3 operations and 5 dependences.
  return out + Printf::sprintf("\nOperations : %d, Dependences : %d\n", operations, dependences);
}

void dbg(const adequation_graph& g) { std::cout << string_of_dependence_counts(g) << std::flush; }

}  // namespace Adequation_core
