// Reads of a Delay's memory after its next store, and the runs that keep
// such Delays apart.
#include "adequations/delay_memory.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes_io.hpp"

namespace Delay_memory {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adequation_spec::operation_at;
using AT::adeq_operation;

// Every copy of an operation over the hyper-period, the original first.
std::vector<adeq_id> copies_of_operation(const adequation_graph& g, adeq_id x) {
  const char* const location = "Delay_memory.copies_of_operation";
  const Adequation_spec::adeq_path path = operation_at(g, x, location).t_opn_path;
  const adeq_operation& original = operation_at(g, Adequation_spec::get_opn_identifier_from_path(g, path, 0), location);
  std::vector<adeq_id> out;
  for (std::int64_t k = 0; k <= original.t_opn_copied.value_or(0); ++k)
    out.push_back(Adequation_spec::get_opn_identifier_from_path(g, path, k));
  return out;
}

std::string path_key(const adeq_operation& op) {
  std::string k;
  for (const std::string& part : op.t_opn_path) (k += part) += '/';
  return k;
}

operator_marks::operator_marks() {
  for (const auto& a : Application::current().architectures)
    for (const auto& r : a->operators) marks_.push_back({r.get(), {r->last_start, r->latest_end}});
}

void operator_marks::restore() const {
  for (const auto& [r, m] : marks_) std::tie(r->last_start, r->latest_end) = m;
}

std::vector<overwritten_delay> overwritten_delay_values(const adequation_graph& g) {
  const char* const location = "Delay_memory.overwritten_delay_values";
  std::vector<overwritten_delay> out;
  // The copies of a Delay take turns in its memory: the starts of their
  // stores on each operator, by original, in order.
  const auto key_of = [](const adeq_operation& op) {
    return std::pair{op.t_opn_path.empty() ? std::string() : path_key(op), AT::get_opr_name(*op.t_opn_operator)};
  };
  std::map<std::pair<std::string, std::string>, std::vector<double>> turns;
  for (const auto [id, op] : g.operations)
    if (AT::is_delay(op) && op.t_opn_operator && !AT::is_medium(*op.t_opn_operator))
      turns[key_of(op)].push_back(op.t_opn_esfs);
  for (auto& [key, starts] : turns) std::sort(starts.begin(), starts.end());
  for (const auto [id, op] : g.operations) {
    if (!AT::is_delay(op) || !op.t_opn_operator || AT::is_medium(*op.t_opn_operator)) continue;
    const Types::operator_class& home = *op.t_opn_operator;
    const auto here = [&](const adeq_operation& x) {
      return x.t_opn_operator && !AT::is_medium(*x.t_opn_operator) && Architecture::operator_equal(*x.t_opn_operator, home);
    };
    const std::vector<double>& stores = turns.at(key_of(op));
    // Whether a store comes in [from, to).
    const auto stored_between = [&](double from, double to) {
      const auto first = std::lower_bound(stores.begin(), stores.end(), from);
      return first != stores.end() && *first < to;
    };
    // (operation, port) that changes the value in place: the readers of its
    // output there read the memory as it changed it, before the next store.
    std::vector<std::pair<adeq_id, std::string>> chain;
    for (const AT::adeq_dependence& dep : op.t_opn_succ_dependences) {
      if (!AT::is_dependence_with_data(dep)) continue;
      const adeq_operation& y = operation_at(g, dep.destination, location);
      if (!here(y)) continue;
      // A Delay that stores for the next hyper-period does so after its
      // readers; the copies that pass values on within it hand theirs on
      // through the memory in turns.
      if (AT::is_delaying(op) && y.t_opn_esfs > op.t_opn_esfs) out.push_back({id, dep.destination, id});
      if (AT::is_io_port(g, dep.destination, dep.destination_port))
        chain.emplace_back(dep.destination, dep.destination_port->name);
    }
    std::unordered_set<adeq_id> seen;
    while (!chain.empty()) {
      const auto [through, port] = chain.back();
      chain.pop_back();
      if (!seen.insert(through).second) continue;
      const double changed = operation_at(g, through, location).t_opn_esfs;
      for (const AT::adeq_dependence& dep : operation_at(g, through, location).t_opn_succ_dependences) {
        if (!AT::is_dependence_with_data(dep) || dep.source_port->name != port) continue;
        const adeq_operation& z = operation_at(g, dep.destination, location);
        if (!here(z)) continue;
        if (stored_between(changed, z.t_opn_esfs)) out.push_back({id, dep.destination, through});
        if (AT::is_io_port(g, dep.destination, dep.destination_port))
          chain.emplace_back(dep.destination, dep.destination_port->name);
      }
    }
  }
  return out;
}

std::pair<adequation_graph, adequation_state> with_delays_apart(const adequation_graph& g, const pinned_run& run,
                                                                const operators_of& operators) {
  const char* const location = "Delay_memory.with_delays_apart";
  const operator_marks marks;
  placements apart;
  std::set<std::string> moved;
  for (;;) {
    marks.restore();
    auto result = run(apart);
    const std::vector<overwritten_delay> late = overwritten_delay_values(result.first);
    if (late.empty()) return result;
    const adequation_graph& done = result.first;
    const auto operator_of = [&](adeq_id x) { return *operation_at(done, x, location).t_opn_operator; };
    bool again = false;
    for (const overwritten_delay& l : late) {
      // The reading Delay moves; a reader that is no Delay stays, and the
      // Delay it reads moves instead.
      const bool reader_moves = AT::is_delay(operation_at(g, l.reader, location));
      const adeq_id mover = reader_moves ? l.reader : l.delay;
      const adeq_id stayer = reader_moves ? l.delay : l.reader;
      if (!moved.insert(path_key(operation_at(g, mover, location))).second) continue;
      const Types::operator_class there = operator_of(stayer);
      const auto [library, name] = AT::deflibname(g, mover);
      for (const Types::operator_class& opr : operators(g, mover)) {
        if (Architecture::operator_equal(opr, there) ||
            !Architecture::able_to_execute(library, name, AT::operator_of_operator_class(opr)))
          continue;
        const std::int64_t to = AC::get_opr_identifier(result.second, opr);
        const std::int64_t stays = AC::get_opr_identifier(result.second, there);
        for (const adeq_id c : copies_of_operation(g, mover)) apart[c] = to;
        for (const adeq_id c : AT::is_delay(operation_at(g, stayer, location)) ? copies_of_operation(g, stayer)
                                                                                : std::vector<adeq_id>{stayer})
          apart[c] = stays;
        again = true;
        break;
      }
      if (again) break;
    }
    if (again) continue;
    const overwritten_delay& l = late.front();
    const std::string where = AT::get_opr_name(operator_of(l.delay));
    if (l.through == l.delay)
      throw Failure(Printf::sprintf(
          "The operation %s would read on %s the value of the Delay %s after the Delay has stored its next value "
          "there, and no placement tried puts them on two operators: no schedule found keeps it.",
          AT::get_opn_fullname(done, l.reader), where, AT::get_opn_fullname(done, l.delay)));
    throw Failure(Printf::sprintf(
        "The operation %s would read on %s the value of the Delay %s, changed in place by %s, after the Delay has "
        "stored its next value there: they wait for each other's readers, and no placement tried puts them on two "
        "operators: no schedule found keeps it.",
        AT::get_opn_fullname(done, l.reader), where, AT::get_opn_fullname(done, l.delay),
        AT::get_opn_fullname(done, l.through)));
  }
}

}  // namespace Delay_memory
