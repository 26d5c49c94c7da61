// One fault-tolerant communication: a data item brought from one of its
// copies to the operator of a consumer, hop by hop with the transfers of the
// mono-period heuristic. On SAM point-to-point media the whole route is
// chosen first, apart from the nodes the other copies of the data item use;
// on SAM multipoint media each hop takes a shortest link whose medium no
// other copy of the data item uses.
#include <functional>
#include <ostream>
#include <string>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/types_debug.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes.hpp"

namespace Fault_tolerance_adequation {

namespace AT = Adequationtypes;

namespace {

// Carries one data item from an entry that holds it to the consumer's operator and returns its
// arrival time. place_com picks one of two hop loops by is_SamPP, and both pass a holder, port and
// end time from one place_link call to the next. The point-to-point loop follows a route computed
// from excluded_nodes, which callers must fill beforehand; the multipoint loop chooses link by
// link and notes the media taken in exclusives_SamMP. When placement is set, the last holder is
// finally linked to the consumer.
void trace(int level, const std::function<std::string()>& text) {
  if (trace_threshold >= level) Utils::debug_message(level, trace_threshold, text);
}

std::string nodes_text(const std::vector<node>& nodes) {
  std::string out;
  for (const node& n : nodes) {
    if (!out.empty()) out += "; ";
    out += Types_debug::string_of_operator_class(n);
  }
  return out;
}

const Types::operator_reference_ptr& operator_of(const node& n) { return AT::operator_of_operator_class(n); }

}  // namespace

// The transfer starts at the later of the entry's time and ready: an item available at 3.0 with
// ready at 5.0 leaves at 5.0. If the entry already lies on consumer_node, neither loop makes a hop
// and that start time is returned.
double Make::place_com(adequation_graph& g, const adeq_data& data, const Data_mgr::data_availability& entry,
                       adeq_id consumer, const Types::int_port_ptr& consumer_port, const node& consumer_node,
                       double ready, const adeq_dependence_class& cls, const adeq_conditions& conditions,
                       bool placement, bool final, adequation_state& s) {
  const double start = std::max(entry.time, ready);
  out() << "!is_SamPP=" << (is_SamPP ? "true" : "false") << '\n';
  trace(2, [&] { return "place_com: " + AT::string_of_data(g, data) + " to " + AT::get_opr_name(consumer_node); });
  Adequation_core::placed reached;
  if (is_SamPP) {
    const route r = routes(entry.resource, consumer_node, excluded_nodes);
    // Saved for place_copy_com, which adds these nodes to excluded_nodes before it routes the next
    // copy.
    last_route_nodes = nodes_of(r);
    reached = place_SamPP_com_aux(g, r, entry.operation, entry.port, start, entry.resource, consumer_node, data,
                                  conditions, placement, final, cls, s);
  } else {
    reached = place_SamMP_com_aux(g, entry.operation, entry.port, start, entry.resource, consumer_node, data,
                                  conditions, placement, final, cls, s);
  }
  if (placement)
    AT::dependence_add(g, AT::new_dependence(reached.operation, reached.port, consumer, consumer_port, cls,
                                             conditions.get(), final));
  trace(2, [&] { return Printf::sprintf("place_com: available at %f", reached.end); });
  return reached.end;
}

// Walks the route three ends at a time, sharing the reached operator between hops. A route of five
// ends gives two hops: ends 0, 1, 2, then 2, 3, 4. Each hop starts from the end time of the one
// before.
Adequation_core::placed Make::place_SamPP_com_aux(adequation_graph& g, const route& remaining, adeq_id holder,
                                                  const Types::int_port_ptr& port, double time, const node& current,
                                                  const node& consumer_node, const adeq_data& data,
                                                  const adeq_conditions& conditions, bool placement, bool final,
                                                  const adeq_dependence_class& cls, adequation_state& s) {
  Adequation_core::placed at{holder, port, time};
  node here = current;
  // The route still to follow is remaining[k..]: each hop consumes an
  // operator end and a medium end and goes on from the operator it reached.
  std::size_t k = 0;
  while (neq_operator_class(here, consumer_node)) {
    // The subtraction cannot wrap, because k moves by 2 only after at least 3 ends were found.
    // Zero therefore means an empty route, while 1 or 2 means that the route stops short of the
    // consumer.
    const std::size_t left = remaining.size() - k;
    if (left == 0) throw Failure("place_copie_com_aux no exclusive route ...");
    if (left < 3) {
      const std::vector<route_end> rest(remaining.begin() + static_cast<std::ptrdiff_t>(k), remaining.end());
      throw Failure(Printf::sprintf("place_copie_com_aux no exclusive route; route = [ %s ]", nodes_text(nodes_of(rest))));
    }
    const Adequation_core::route_step step{remaining[k], remaining[k + 1], {remaining[k + 2]}};
    trace(4, [&] {
      return "place_SamPP_com_aux: hop " + AT::get_opr_name(step.medium.resource) + " to " +
             AT::get_opr_name(step.next.front().resource);
    });
    auto [placed, next] =
        Adequation_core::place_link(g, step, placement, at.operation, at.port, at.end, data, conditions, final, cls, s);
    at = placed;
    here = next;
    k += 2;
  }
  return at;
}

// Asks for the shortest links again at every hop, from wherever the data has reached, and drops
// those whose second end is a medium already listed for this item. The list comes from
// exclusives_SamMP, which build_pred_communications clears and place_backups_sammp_com swaps for
// each replica, so its contents depend on the caller.
Adequation_core::placed Make::place_SamMP_com_aux(adequation_graph& g, adeq_id holder, const Types::int_port_ptr& port,
                                                  double time, const node& current, const node& consumer_node,
                                                  const adeq_data& data, const adeq_conditions& conditions,
                                                  bool placement, bool final, const adeq_dependence_class& cls,
                                                  adequation_state& s) {
  Adequation_core::placed at{holder, port, time};
  node here = current;
  const Types::operator_reference_ptr& destination = operator_of(consumer_node);
  while (neq_operator_class(here, consumer_node)) {
    const std::vector<Types::link> candidates = Adequation_core::shortest_links(here, destination);
    // The media the other copies of this data item already use.
    std::pair<std::string, std::string> key;
    // If the key lookup throws, the hop goes ahead with no medium forbidden, and the medium it
    // takes is not recorded.
    bool key_known = false;
    const std::deque<node>* forbidden = nullptr;
    try {
      key = {original_key(g, at.operation), get_original_prt(at.port)};
      key_known = true;
      if (const auto it = exclusives_SamMP.find(key); it != exclusives_SamMP.end()) forbidden = &it->second;
    } catch (const Exception&) {
      forbidden = nullptr;
    }
    std::vector<Types::link> kept;
    for (const Types::link& l : candidates) {
      bool used = false;
      if (forbidden != nullptr)
        for (const node& m : *forbidden)
          if (eq_operator_class(m, l.second.resource)) {
            used = true;
            break;
          }
      if (!used) kept.push_back(l);
    }
    trace(4, [&] {
      return Printf::sprintf("place_SamMP_com_aux: %d candidate links, %d kept", static_cast<std::int64_t>(candidates.size()),
                             static_cast<std::int64_t>(kept.size()));
    });
    std::optional<Adequation_core::route_step> step;
    if (!kept.empty())
      step = Adequation_core::find_best_link(g, kept, at.operation, at.port, at.end, data, conditions, final, cls,
                                             destination, s);
    // Reached both when the filter left no link and when find_best_link chose none; there is no
    // fallback to a medium already in use.
    if (!step) throw Failure("Exclusive SamMP : best link !!");
    // The medium this hop takes, when it leaves from an operator.
    const node& second = step->from_operator ? step->medium.resource : step->next.front().resource;
    // Recorded under the original operation and port, so that other copies of the item find it.
    // This happens whether or not placement is set.
    if (key_known && AT::is_medium(second)) update_exclusives_SamMP(key.first, key.second, second);
    auto [placed, next] =
        Adequation_core::place_link(g, step, placement, at.operation, at.port, at.end, data, conditions, final, cls, s);
    at = placed;
    here = next;
  }
  return at;
}

}  // namespace Fault_tolerance_adequation
