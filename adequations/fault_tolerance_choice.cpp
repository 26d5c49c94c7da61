// The fault-tolerant variant: the npf + 1 best placements of a schedulable
// operation and the choice of the operation to place next; the routing
// operations that relay a data item through other operators on SAM
// point-to-point architectures; the splitting of every dependence on SAM
// multipoint architectures.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes.hpp"

namespace Fault_tolerance_adequation {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adequation_spec::operation_at;

// Ranks the operators that can run an operation, picks which operation goes next, relays arriving
// data through extra operations, and splits dependences into parallel ones.
// get_operation_optimal_data returns the n earliest-ending placements, and get_best_operation
// compares operations by the first of these alone. schedule_routing_operations calls
// create_routing_operation for each relay; that method uses both of the former with n = 1, then
// places the relay and builds its incoming transfer. tolerated_failures.second sets the number of
// relays per dependence as well as the number of added parallel dependences.
std::vector<Make::placement> Make::get_operation_optimal_data(adequation_graph& g, std::int64_t n, adeq_id id,
                                                              const std::vector<node>& allowed,
                                                              adequation_state& s) {
  const auto [library, name] = AT::deflibname(g, id);
  struct entry {
    node opr;
    double esfs;
    double eefs;
    lip_list lips;
  };
  std::vector<entry> entries;
  for (const node& q : allowed) {
    if (AT::is_medium(q)) throw Failure("Adequationtypes.operator_of_operator_class error");
    if (!Architecture::able_to_execute(library, name, AT::operator_of_operator_class(q))) continue;
    auto [start, lips] = minimize_esfs(g, id, q, s);
    const double duration =
        AT::delta(operation_at(g, id, "Fault_Tolerance_Adequation.get_operation_optimal_data").t_opn_class, q);
    // Inserting at the front reverses the allowed list and the stable sort keeps that order, so of
    // two operators with equal ends the later in the list ranks first.
    entries.insert(entries.begin(), entry{q, start, start + duration, std::move(lips)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) { return a.eefs < b.eefs; });
  if (static_cast<std::int64_t>(entries.size()) < n)
    throw Failure(I18n::transl("No operator able to execute") + " " + std::to_string(n) +
                  " replicas of:\nOperation : " + name_or_not_found(g, id) + "\nDefinition : " + library +
                  "/" + name);
  // A negative n passes the size test above; the clamp to 0 keeps the cast from turning it into a
  // huge size.
  entries.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  const double lefe = AC::lefe(g, s, id);
  std::vector<placement> placements;
  placements.reserve(entries.size());
  for (entry& e : entries) placements.push_back({e.opr, e.esfs, lefe + e.eefs, std::move(e.lips)});
  return placements;
}

// Keeps the operations that can start no later than t, the end of the earliest one, and takes the
// highest pressure. If A starts at 0, lasts 4 and has pressure 10, B starts at 3 with 12 and C at
// 5 with 20, then t is 4, C is left out and B wins. Each candidate needs a placement, since
// front() is unchecked, and the result refers into candidates, which must outlive it.
const Make::candidate& Make::get_best_operation(const adequation_graph& g, const std::vector<candidate>& candidates) {
  if (candidates.empty()) throw Invalid_argument("Fault_Tolerance_Adequation.get_best_operation");
  // The end of the earliest-starting first placement (the last among
  // equals).
  const candidate* earliest = nullptr;
  for (const candidate& c : candidates)
    if (earliest == nullptr || c.placements.front().esfs <= earliest->placements.front().esfs) earliest = &c;
  const placement& first = earliest->placements.front();
  const double t =
      first.esfs + AT::delta(operation_at(g, earliest->operation, "Fault_Tolerance_Adequation.get_best_operation").t_opn_class,
                             first.opr);
  // The first candidate stands if no pressure exceeds -1.0; the strict comparison below keeps the
  // first of equal pressures.
  const candidate* choice = &candidates.front();
  double pressure = -1.0;
  for (const candidate& c : candidates) {
    const placement& p = c.placements.front();
    if (p.esfs <= t && p.pressure > pressure) {
      choice = &c;
      pressure = p.pressure;
    }
  }
  return *choice;
}

// Makes nmf relays for each arriving dependence that crosses operators, keyed by producer so that
// place_primary_communication can look them up. opr must be the operator meant for id, because
// relays are kept off it. With nmf at 0 the entry is still added, holding no relay.
Make::routing_routes Make::schedule_routing_operations(adequation_graph& g, adeq_id id, const node& opr,
                                                       adequation_state& s) {
  const std::int64_t nmf = tolerated_failures.second;
  routing_routes result;
  const AT::dependence_list arriving = AT::get_opn_pred_dependences(g, id);
  for (const adeq_dependence& d : arriving) {
    // A producer without operator yet (a Constant, placed after the loop,
    // or a Delay, placed after its consumers) is relayed by nobody.
    const std::optional<Types::operator_class> producer_operator = AT::get_opn_operator(g, d.source);
    if (!producer_operator || eq_operator_class(*producer_operator, opr)) continue;
    std::vector<node> excluded{*producer_operator};
    const auto recorded = replicas_table.find(original_key(g, d.source));
    if (recorded != replicas_table.end()) {
      std::vector<node> theirs;
      // The replicas' operators are excluded only as a full set: one replica without an operator
      // leaves just the producer's own operator excluded.
      bool all_placed = true;
      for (const adeq_id x : recorded->second) {
        const std::optional<Types::operator_class> where = AT::get_opn_operator(g, x);
        if (!where) {
          all_placed = false;
          break;
        }
        theirs.push_back(*where);
      }
      if (all_placed) excluded.insert(excluded.end(), theirs.begin(), theirs.end());
    }
    // A replica of the producer already sits on the operator.
    if (std::any_of(excluded.begin(), excluded.end(), [&](const node& n) { return eq_operator_class(n, opr); }))
      continue;
    std::vector<node> avoided{opr};
    avoided.insert(avoided.end(), excluded.begin(), excluded.end());
    std::vector<adeq_id> made;
    // made is passed back in as it grows, so each relay lands on an operator that the earlier ones
    // do not use.
    for (std::int64_t i = 0; i < nmf; ++i) made.insert(made.begin(), create_routing_operation(g, d, avoided, made, s));
    result.insert(result.begin(), {d.source, std::move(made)});
  }
  return result;
}

// Clones the routing mould, wires the clone after the producer and places it on one operator
// outside excluded and previous. The placement must precede build_pred_communications, which
// begins by reading the relay's operator.
adeq_id Make::create_routing_operation(adequation_graph& g, const adeq_dependence& d,
                                       const std::vector<node>& excluded, const std::vector<adeq_id>& previous,
                                       adequation_state& s) {
  const auto routing_mould = mould_table.find(routing_mould_key());
  if (routing_mould == mould_table.end()) throw Not_found();
  const adeq_id r = create_copie_operation(g, routing_mould->second, true);
  update_replicas(g, r);
  // "R_<k>#" becomes "R_<producer><consumer>_<k>%".
  std::string copy_name;
  std::string producer_name;
  std::string consumer_name;
  try {
    copy_name = AT::get_opn_name(g, r);
    producer_name = AT::get_opn_name(g, d.source);
    consumer_name = AT::get_opn_name(g, d.destination);
  } catch (const std::exception&) {
    throw Failure("Internal error [Fault_Tolerance_Adequation.create_routing_operation]");
  }
  if (copy_name.size() < 2) throw Failure("Internal error [Fault_Tolerance_Adequation.create_routing_operation]");
  // For "R_2#" between F and G this leaves "_2#", then "_2%", and the path becomes "R_FG_2%". The
  // length test above guarantees that back() has a character to replace.
  std::string suffix = copy_name.substr(1);
  suffix.back() = '%';
  AT::set_opn_path(g, r, Adequation_spec::adeq_path(std::vector<std::string>{"R_" + producer_name + consumer_name + suffix}));

  // The producer feeds the routing operation through copies of the ports of
  // the dependence; the routing operation gives the data item out again
  // under the producer's port name.
  const Types::int_port_ptr from = Port::copy(d.source_port);
  const Types::int_port_ptr to = Port::copy(d.destination_port);
  // place_routing_com finds this port by direction Out and the producer's port name, so the copy
  // has to keep both.
  const Types::int_port_ptr out = Port::copy(d.source_port);
  prepend_port(g, d.source, from, "Fault_Tolerance_Adequation.create_routing_operation");
  prepend_port(g, r, to, "Fault_Tolerance_Adequation.create_routing_operation");
  AT::dependence_add(g, AT::new_dependence(d.source, from, r, to, d.cls, d.conditions.get(), true));
  prepend_port(g, r, out, "Fault_Tolerance_Adequation.create_routing_operation");

  std::vector<placement> best;
  try {
    std::vector<node> allowed;
    for (const node& q : AC::operators_constraint(g, r)) {
      const bool taken =
          std::any_of(excluded.begin(), excluded.end(), [&](const node& n) { return eq_operator_class(n, q); }) ||
          std::any_of(previous.begin(), previous.end(), [&](adeq_id x) {
            const std::optional<Types::operator_class> where = AT::get_opn_operator(g, x);
            return where && eq_operator_class(*where, q);
          });
      if (!taken) allowed.push_back(q);
    }
    best = get_operation_optimal_data(g, 1, r, allowed, s);
  } catch (const std::exception&) {
    throw Failure("No processor able to implement routing operation");
  }
  const std::vector<candidate> candidates{{r, std::move(best)}};
  const node q = get_best_operation(g, candidates).placements.front().opr;
  place_at_earliest(g, r, q, s);
  // The empty routing list means that the relay's own input is not relayed in turn. The call also
  // clears exclusives_SamMP and the backup state, so relays must be finished before the consumer's
  // own communications begin.
  build_pred_communications(g, r, true, {}, s);
  record_outputs(g, r, q, s);
  return r;
}

// Turns each dependence into nmf + 1 parallel ones: the original, plus nmf on new ports suffixed
// _1#, _2# and so on. With data_splitting each carries a share of the item; without it k is 1 and
// nothing is divided.
void Make::split_all_dependencies(adequation_graph& g) {
  const std::int64_t nmf = tolerated_failures.second;
  const std::int64_t k = data_splitting ? nmf + 1 : 1;
  // Each port record is divided once, however many dependences it ends:
  // its size as found and its share are kept.
  struct sizes {
    std::int64_t whole;
    std::int64_t share;
  };
  std::unordered_map<const Types::int_port*, sizes> divided;
  const auto size_of = [&](const Types::int_port_ptr& p) -> const sizes& {
    auto it = divided.find(p.get());
    // The size is cached before dim is overwritten: a port of 8 feeding two consumers with k = 2
    // would otherwise shrink to 4 and then to 2.
    if (it == divided.end()) it = divided.emplace(p.get(), sizes{p->dim, p->dim / k}).first;
    return it->second;
  };
  const auto split = [](const Types::int_port_ptr& p, std::int64_t i, std::int64_t size) {
    Types::int_port_ptr q = Port::copy(p);
    q->name = p->name + "_" + std::to_string(i) + "#";
    q->dim = size;
    q->position = Types::No_coord{};
    q->period = 1;
    return q;
  };
  // The port records are divided in place: first each operation its own.
  AT::own_ports(g);
  std::vector<adeq_id> ids;
  Adequation_spec::iteri_graph([&](adeq_id id, const AT::adeq_operation&) { ids.push_back(id); }, g);
  for (const adeq_id id : ids) {
    const AT::dependence_list arriving = AT::get_opn_pred_dependences(g, id);
    for (const adeq_dependence& d : arriving) {
      const Types::int_port_ptr& pa = d.source_port;
      const Types::int_port_ptr& pb = d.destination_port;
      const std::int64_t whole = size_of(pb).whole;
      // Going back to the share also undoes a remainder written for an earlier dependence on the
      // same port, so the copies below start from the plain share.
      pa->dim = size_of(pa).share;
      pb->dim = size_of(pb).share;
      for (std::int64_t i = 1; i <= nmf; ++i) {
        const Types::int_port_ptr sa = split(pa, i, pa->dim);
        const Types::int_port_ptr sb = split(pb, i, pb->dim);
        prepend_port(g, d.source, sa, "Fault_Tolerance_Adequation.split_all_dependencies");
        prepend_port(g, d.destination, sb, "Fault_Tolerance_Adequation.split_all_dependencies");
        AT::dependence_add(g, AT::new_dependence(d.source, sa, d.destination, sb, d.cls, d.conditions.get(),
                                                 d.to_be_kept));
      }
      // The dependence's own ports carry the remainder of the division.
      if (pa->dim * k < whole) {
        // A size of 10 with k = 3 gives shares of 3, and 3 * 3 falls short of 10, so the original
        // ports take 10 - 2 * 3 = 4. A size of 12 divides evenly and never gets here.
        const std::int64_t rest = whole - (k - 1) * pa->dim;
        pa->dim = rest;
        pb->dim = rest;
      }
    }
  }
}

}  // namespace Fault_tolerance_adequation
