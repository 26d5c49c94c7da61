// In-out port chains.
#include "graphs/adequationtypes_io.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace Adequationtypes {

namespace {

// Having no condition edge and a kind other than Precedence, dependences of this class satisfy
// is_dependence_with_data.
const adeq_dependence_class io_class{std::nullopt, Types::dependence_class::Strong_Precedence_Data};

// (operation, port name): a place a chain passes through.
using chain_place = std::pair<adeq_id, std::string>;

[[noreturn]] void chain_loop(const adequation_graph& g, const char* location, const chain_place& at) {
  throw Failure(std::string("Internal error [") + location + "]: loop of in-out ports through " +
                detail::display_name_or_not_found(g, at.first) + "." + at.second);
}

}  // namespace

bool is_io_port(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port) {
  // find is used so that an absent id fails under this function's name.
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) Adequation_spec::internal_error_at("Adequationtypes.is_io_port", id);
  const origin_kind k = op->t_opn_origin.kind;
  return k != origin_kind::Condition_In && k != origin_kind::Condition_Out && !is_delay(*op) &&
         port->dir == Types::direction::InOut;
}

bool is_dependence_with_data(const adeq_dependence& d) {
  return !d.cls.condition_edge && d.cls.kind != Types::dependence_class::Precedence;
}

bool reads_value(const adeq_dependence& d) { return d.cls.condition_edge.has_value() || is_dependence_with_data(d); }

std::vector<adeq_dependence> indirect_io_succ_dpds(const adequation_graph& g, const adeq_dependence& d) {
  // One frame per dependence being explored: the leaving dependences of its
  // destination still to look at, and the name of the port it arrives on.
  struct frame {
    chain_place at;
    dependence_list leaving;  // keeps the nodes that `next` walks alive
    dependence_list::const_iterator next;
  };
  // Read once, because each dependence built below starts at d.source and carries these same
  // conditions.
  const adeq_conditions conditions = get_opn_conditions(g, d.source);
  // Mostly no in-out port of the destination passes the value on: there is
  // no chain to walk, and nothing to allocate for one.
  {
    const dependence_list leaving = get_opn_succ_dependences(g, d.destination);
    const std::string& arriving = d.destination_port->name;
    // This is the filter of the main loop applied to the first frame only. The two must stay in
    // step, or chains would be dropped here before the walk starts.
    if (std::none_of(leaving.begin(), leaving.end(), [&](const adeq_dependence& f) {
          return f.source_port->dir == Types::direction::InOut && f.source_port->name == arriving &&
                 is_io_port(g, d.destination, f.source_port);
        }))
      return {};
  }
  std::vector<adeq_dependence> out;
  std::vector<frame> stack;
  // Holds only the places of frames now on the stack. Two branches that meet again at one port are
  // therefore not a loop, and the consumers beyond it are listed once per branch.
  std::set<chain_place> on_path;
  const auto enter = [&](const adeq_dependence& e) {
    chain_place at{e.destination, e.destination_port->name};
    if (!on_path.insert(at).second) chain_loop(g, "Adequationtypes.indirect_io_succ_dpds", at);
    dependence_list leaving = get_opn_succ_dependences(g, e.destination);
    // Taken before the list is moved into the frame, so it relies on the move leaving the nodes in
    // place.
    auto first = leaving.begin();
    stack.push_back(frame{std::move(at), std::move(leaving), first});
  };
  enter(d);
  while (!stack.empty()) {
    frame& top = stack.back();
    if (top.next == top.leaving.end()) {
      // Must come before pop_back, which destroys top.at.
      on_path.erase(top.at);
      stack.pop_back();
      continue;
    }
    // Copied and advanced first, because enter may reallocate the stack. The frame then resumes at
    // its next dependence.
    const adeq_dependence f = *top.next++;
    if (f.source_port->name != top.at.second || !is_io_port(g, top.at.first, f.source_port)) continue;
    // Recorded before going deeper, which gives the depth-first order. For a.o to b.x to c.x to
    // d.i with b.x and c.x in-out, starting from a.o to b.x yields a.o to c.x, then a.o to d.i;
    // the starting dependence is not included.
    out.push_back(new_dependence(d.source, d.source_port, f.destination, f.destination_port, io_class, conditions,
                                 false));
    enter(f);  // invalidates top
  }
  return out;
}

std::vector<adeq_id> indirect_io_succ_opns(const adequation_graph& g, const adeq_dependence& d) {
  std::vector<adeq_id> out;
  for (const auto& x : indirect_io_succ_dpds(g, d)) out.push_back(x.destination);
  return out;
}

adeq_dependence io_pred_dpd(const adequation_graph& g, const adeq_dependence& d) {
  adeq_dependence e = d;
  std::set<chain_place> passed{{d.source, d.source_port->name}};
  for (;;) {
    const adeq_dependence* p = nullptr;
    // p points into this list, so the list must outlive its use. The step backwards copies *p into
    // e before the list goes away.
    const dependence_list arriving = get_opn_pred_dependences(g, e.source);
    for (const auto& x : arriving)
      if (x.destination_port->name == e.source_port->name) {
        // The first dependence arriving on the port of that name is followed, and any later one is
        // ignored.
        p = &x;
        break;
      }
    if (p == nullptr) throw Failure("io_pred_dpd not applied on an io port");
    if (is_io_port(g, p->source, p->source_port)) {
      chain_place at{p->source, p->source_port->name};
      if (!passed.insert(at).second) chain_loop(g, "Adequationtypes.io_pred_dpd", at);
      e = *p;
      continue;
    }
    const adeq_operation* dest = g.operations.find(d.destination);
    if (dest == nullptr) Adequation_spec::internal_error_at("Adequationtypes.io_pred_dpd", d.destination);
    // Here e leaves the last in-out port reached and p leaves the producer. For a.o to b.x to c.x
    // to the destination, with d leaving c.x, a communication is linked from b.x and another
    // operation from a.o.
    const adeq_dependence& base = is_communication(*dest) ? e : *p;
    return new_dependence(base.source, base.source_port, d.destination, d.destination_port, io_class,
                          dest->t_opn_conditions, false);
  }
}

}  // namespace Adequationtypes
