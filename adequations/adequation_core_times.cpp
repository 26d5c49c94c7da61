// Start times, pressure and the schedulable set of the list-scheduling
// drivers; the placement of constants after the loop; traversals.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_io.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Adequation_core {

namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;

namespace {

// The order of `lefe` values: NaN (an operation without duration anywhere)
// below every number and equal to itself, so that the greatest value and
// the successors reaching it are well defined.
bool lefe_less(double a, double b) {
  if (std::isnan(b)) return false;
  if (std::isnan(a)) return true;
  return a < b;
}
bool lefe_equal(double a, double b) { return !lefe_less(a, b) && !lefe_less(b, a); }

}  // namespace

std::string detail::operation_names(const adequation_graph& g, const std::vector<adeq_id>& ids) {
  std::string out;
  const std::size_t shown = std::min<std::size_t>(ids.size(), 20);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    try {
      out += AT::get_opn_full_display_name(g, ids[i]);
    } catch (const Exception&) {
      out += "Operation_not_found";
    }
  }
  if (ids.size() > shown) out += Printf::sprintf(" and %d more", static_cast<std::int64_t>(ids.size() - shown));
  return out;
}

// ===========================================================================
// Start times and pressure

double get_eefs(adequation_graph& g, const adeq_dependence& d) {
  const adeq_operation& source = operation_at(g, d.source, "Adequation_core.get_eefs");
  if (AT::is_constant(source) || AT::is_delaying(source)) return 0.0;
  return Schedule::get_eefs(g, d.source);
}

double ready_time(adequation_graph& g, adeq_id id) {
  // The list is held: reading end times may change records of the graph.
  const AT::dependence_list arriving = operation_at(g, id, "Adequation_core.compute_esfs").t_opn_pred_dependences;
  double ready = start_floor(g, id);
  for (const adeq_dependence& d : arriving) {
    const double end = get_eefs(g, d);
    if (end > ready) ready = end;
  }
  return ready;
}

double compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s) {
  const Types::operator_class opr = get_sched_operator(g, id);
  const double ready = ready_time(g, id);
  debug_max_eefs(ready);
  return Schedule::esfs_cond(g, id, opr, ready, s.schedules);
}

double lefe(adequation_graph& g, adequation_state& s, adeq_id id) {
  if (const auto it = s.lefe.find(id); it != s.lefe.end()) return it->second;
  // A depth-first walk with its own stack (chains of 10^5 operations): an
  // operation is finished once all its successors are.
  struct frame {
    adeq_id id;
    std::vector<adeq_id> successors;  // repeats dropped, first occurrences in order
    std::size_t next = 0;
  };
  std::vector<frame> stack;
  std::unordered_set<adeq_id> open;  // the operations on the stack
  const auto push = [&](adeq_id x) {
    const adeq_operation& op = operation_at(g, x, "Adequation_core.lefe");
    if (AT::is_delaying(op) || op.t_opn_succ_dependences.empty()) {
      s.lefe.emplace(x, 0.0);
      return;
    }
    frame f{x, {}, 0};
    const std::size_t n = op.t_opn_successors.size();
    std::unordered_set<adeq_id> seen;  // for long lists; short ones are searched
    for (const adeq_id y : op.t_opn_successors) {
      const bool repeat = n <= 8 ? std::find(f.successors.begin(), f.successors.end(), y) != f.successors.end()
                                 : !seen.insert(y).second;
      if (!repeat) f.successors.push_back(y);
    }
    open.insert(x);
    stack.push_back(std::move(f));
  };
  push(id);
  while (!stack.empty()) {
    frame& top = stack.back();
    while (top.next < top.successors.size() && s.lefe.count(top.successors[top.next]) > 0) ++top.next;
    if (top.next < top.successors.size()) {
      const adeq_id y = top.successors[top.next];
      if (open.count(y) > 0) {
        // y is on the stack below: the operations from y up to the top
        // depend on one another, and no Delay among them breaks the loop.
        std::vector<adeq_id> cycle;
        bool in = false;
        for (const frame& f : stack) {
          if (f.id == y) in = true;
          if (in) cycle.push_back(f.id);
        }
        throw Failure("The operations " + detail::operation_names(g, cycle) +
                      " depend on one another without a Delay between them: they cannot be scheduled.");
      }
      push(y);  // `top` may move: go round again
      continue;
    }
    // Every successor is known: the greatest value M, and the last
    // successor reaching it supplies its average duration.
    double m = s.lefe.at(top.successors.front());
    for (const adeq_id y : top.successors)
      if (lefe_less(m, s.lefe.at(y))) m = s.lefe.at(y);
    adeq_id last = top.successors.front();
    for (const adeq_id y : top.successors)
      if (lefe_equal(s.lefe.at(y), m)) last = y;
    const double value = AT::delta_average(operation_at(g, last, "Adequation_core.lefe").t_opn_class) + m;
    s.lefe.emplace(top.id, value);
    open.erase(top.id);
    stack.pop_back();
  }
  return s.lefe.at(id);
}

// ===========================================================================
// The schedulable set

bool is_scheduled(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Adequation_core.is_scheduled");
  return AT::is_constant(op) || op.t_opn_operator.has_value();
}

namespace {

// Whether every element of the list passes; with a cursor, the elements
// known to pass are not tested again.
template <class Pass>
bool all_pass(schedulability_cache::cursor* c, const AT::id_list& l, Pass pass) {
  if (c == nullptr) {
    for (const adeq_id x : l)
      if (!pass(x)) return false;
    return true;
  }
  if (!c->held.identical(l)) {
    c->held = l;
    c->pos = c->held.begin();
  }
  while (c->pos != c->held.end() && pass(*c->pos)) ++c->pos;
  return c->pos == c->held.end();
}

}  // namespace

namespace {

// The Delays (and copies of a Delay) whose value reaches the operation
// through in-out ports that change it in place, or through transfers of such
// values: the operation is then among the readers of an in-out chain that
// starts at the Delay. Its direct predecessors are not looked at: they are
// among its predecessors.
std::vector<adeq_id> delays_behind_chain(const adequation_graph& g, adeq_id id) {
  std::vector<adeq_id> out;
  std::vector<std::pair<adeq_id, Types::int_port_ptr>> stack;
  for (const adeq_dependence& d : operation_at(g, id, "Adequation_core.delays_behind_chain").t_opn_pred_dependences)
    if (!AT::is_delay_id(g, d.source)) stack.emplace_back(d.source, d.source_port);
  while (!stack.empty()) {
    const auto [source, port] = stack.back();
    stack.pop_back();
    const adeq_operation& op = operation_at(g, source, "Adequation_core.delays_behind_chain");
    if (AT::is_delay(op)) {
      if (std::find(out.begin(), out.end(), source) == out.end()) out.push_back(source);
      continue;
    }
    // A reader on another operator reads a transfer of the value.
    const bool transfer = AT::is_communication(op);
    if (!transfer && !AT::is_io_port(g, source, port)) continue;
    for (const adeq_dependence& d : op.t_opn_pred_dependences)
      if (transfer || d.destination_port->name == port->name) stack.emplace_back(d.source, d.source_port);
  }
  return out;
}

// Whether the Delay `from`, not placed, may wait for the Delay `target`
// before it can be placed: a Delay waits for its readers, and for the
// readers of the in-out chains that start at its value, and only a Delay
// waits for a Delay (any other operation takes a Delay's value as there).
bool delay_may_wait_for(const adequation_graph& g, adeq_id from, adeq_id target) {
  std::vector<adeq_id> stack{from};
  std::unordered_set<adeq_id> seen{from};
  while (!stack.empty()) {
    const adeq_id y = stack.back();
    stack.pop_back();
    if (y == target) return true;
    if (is_scheduled(g, y)) continue;
    const adeq_operation& op = operation_at(g, y, "Adequation_core.delay_may_wait_for");
    const auto visit = [&](adeq_id x) {
      if (AT::is_delaying_id(g, x) && seen.insert(x).second) stack.push_back(x);
    };
    for (const adeq_id x : op.t_opn_successors) visit(x);
    for (const adeq_dependence& d : op.t_opn_succ_dependences)
      for (const adeq_id x : AT::indirect_io_succ_opns(g, d)) visit(x);
  }
  return false;
}

// The copies of a Delay over the hyper-period, the original first, when
// they pass values on and so write the Delay's memory in turn (copy 1, 2,
// ..., the last, then the original); none otherwise.
std::vector<adeq_id> delay_turns(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Adequation_core.delay_turns");
  if (!AT::is_delay(op)) return {};
  const adeq_id original =
      op.t_opn_copy_index == 0 ? id : Adequation_spec::get_opn_identifier_from_path(g, op.t_opn_path, 0);
  const adeq_operation& o = operation_at(g, original, "Adequation_core.delay_turns");
  if (!o.t_opn_copied || *o.t_opn_copied <= 0) return {};
  std::vector<adeq_id> ids{original};
  for (std::int64_t k = 1; k <= *o.t_opn_copied; ++k)
    ids.push_back(Adequation_spec::get_opn_identifier_from_path(g, o.t_opn_path, k));
  if (!AT::passes_delay_value(operation_at(g, ids[1], "Adequation_core.delay_turns"))) return {};
  return ids;
}

// Whether the copy of a Delay may write the memory it shares with the other
// copies: the copy whose value it overwrites is placed (unless it is the
// original, whose value the first copy overwrites is of the hyper-period
// before) and so are the readers of that value.
bool turn_come(const adequation_graph& g, adeq_id id) {
  const std::optional<adeq_id> previous = previous_turn(g, id);
  if (!previous) return true;
  if (operation_at(g, id, "Adequation_core.turn_come").t_opn_copy_index != 1 && !is_scheduled(g, *previous))
    return false;
  const adeq_operation& before = operation_at(g, *previous, "Adequation_core.turn_come");
  for (const adeq_id x : before.t_opn_successors)
    if (!is_scheduled(g, x)) return false;
  // The readers along the in-out chains that change that value in place
  // read the memory too, on the copy's operator or past a transfer.
  for (const adeq_id x : readers_past_transfers(g, *previous))
    if (!is_scheduled(g, x) && !AT::is_delay_id(g, x)) return false;
  return true;
}

// The copy `step` turns after this one (-1: the one before) in the memory
// the copies of a Delay take turns in; none when they do not.
std::optional<adeq_id> turn_from(const adequation_graph& g, adeq_id id, std::int64_t step) {
  const std::vector<adeq_id> turns = delay_turns(g, id);
  if (turns.empty()) return std::nullopt;
  const auto n = static_cast<std::int64_t>(turns.size());
  const std::int64_t k = operation_at(g, id, "Adequation_core.turn_from").t_opn_copy_index;
  return turns[static_cast<std::size_t>(((k + step) % n + n) % n)];
}

}  // namespace

std::optional<adeq_id> previous_turn(const adequation_graph& g, adeq_id id) { return turn_from(g, id, -1); }

double turn_free_at(adequation_graph& g, adeq_id id) {
  const std::optional<adeq_id> previous = previous_turn(g, id);
  // Copy 1 overwrites the value the original wrote in the hyper-period
  // before, sent on before this one began.
  if (!previous || operation_at(g, id, "Adequation_core.turn_free_at").t_opn_copy_index == 1) return 0.0;
  double at = 0.0;
  // Held: reading end times may change records of the graph.
  const AT::id_list successors = operation_at(g, *previous, "Adequation_core.turn_free_at").t_opn_successors;
  for (const adeq_id x : successors)
    if (AT::is_communication_id(g, x) && is_scheduled(g, x)) at = std::max(at, Schedule::get_eefs(g, x));
  return at;
}

double start_floor(adequation_graph& g, adeq_id id) {
  const double floor = operation_at(g, id, "Adequation_core.start_floor").t_opn_not_before;
  return std::max(turn_free_at(g, id), floor);
}

namespace {

// The operations a walk has met: mostly a few, looked through in a list;
// past a few dozen, in a hash set.
class met_set {
 public:
  bool insert(adeq_id x) {
    if (!large_.empty()) return large_.insert(x).second;
    if (std::find(small_.begin(), small_.end(), x) != small_.end()) return false;
    small_.push_back(x);
    if (small_.size() > 32) large_.insert(small_.begin(), small_.end());
    return true;
  }

 private:
  std::vector<adeq_id> small_;
  std::unordered_set<adeq_id> large_;
};

}  // namespace

std::vector<adeq_id> readers_past_transfers(const adequation_graph& g, adeq_id id) {
  std::vector<adeq_id> out;
  std::vector<adeq_id> stack{id};
  met_set seen;
  seen.insert(id);
  while (!stack.empty()) {
    const adeq_id x = stack.back();
    stack.pop_back();
    const adeq_operation& op = operation_at(g, x, "Adequation_core.readers_past_transfers");
    for (const adeq_id y : op.t_opn_successors) {
      if (!seen.insert(y)) continue;
      if (AT::is_communication_id(g, y)) stack.push_back(y);
      else out.push_back(y);
    }
    // A reader that changes the value in place hands the memory on: the
    // operations along that chain, and the transfers that carry its values
    // away, read it too.
    for (const adeq_dependence& d : op.t_opn_succ_dependences) {
      if (AT::is_communication_id(g, d.destination)) continue;
      for (const adeq_id z : AT::indirect_io_succ_opns(g, d))
        if (seen.insert(z)) out.push_back(z);
    }
  }
  return out;
}

std::optional<Types::operator_class> runs_on(const adequation_graph& g, adeq_id id) {
  if (!is_scheduled(g, id)) return std::nullopt;
  return Types::Operator{AT::execution_operator_of_operation(g, id)};
}

bool is_schedulable(const adequation_graph& g, adeq_id id, schedulability_cache* cache) {
  const adeq_operation& op = operation_at(g, id, "Adequation_core.is_scheduled");
  if (AT::is_constant(op) || op.t_opn_operator) return false;
  const auto placed_or_delay = [&](adeq_id p) { return is_scheduled(g, p) || AT::is_delaying(operation_at(g, p, "Adequation_core.is_scheduled")); };
  if (!all_pass(cache ? &cache->predecessors[id] : nullptr, op.t_opn_predecessors, placed_or_delay)) return false;
  if (!AT::is_delay(op)) return true;
  if (!turn_come(g, id)) return false;
  if (!AT::is_delaying(op)) return true;
  const auto placed = [&](adeq_id x) { return is_scheduled(g, x); };
  if (!all_pass(cache ? &cache->successors[id] : nullptr, op.t_opn_successors, placed)) return false;
  // A reader that changes the Delay's value in place through an in-out port
  // hands the memory on: the readers along that chain read it too, before
  // the Delay writes the value of the next iteration (and before its
  // transfers carry that value to their operators). A Delay that takes the
  // changed value as its input is waited for too, unless it is this one or
  // may itself wait for this one.
  for (const adeq_dependence& d : op.t_opn_succ_dependences)
    for (const adeq_id x : AT::indirect_io_succ_opns(g, d))
      if (!is_scheduled(g, x) && (!AT::is_delaying_id(g, x) || !delay_may_wait_for(g, x, id))) return false;
  return true;
}

std::vector<adeq_id> get_schedulables(const adequation_graph& g, schedulability_cache* cache) {
  std::vector<adeq_id> out;
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const adeq_operation&) {
        if (is_schedulable(g, id, cache)) out.push_back(id);
      },
      g);
  std::reverse(out.begin(), out.end());
  return out;
}

void update_schedulables(const adequation_graph& g, adeq_id id, std::vector<adeq_id>& set,
                         schedulability_cache* cache) {
  std::erase(set, id);
  const adeq_operation& op = operation_at(g, id, "Adequation_core.update_schedulables");
  const AT::id_list successors = op.t_opn_successors;
  const AT::id_list predecessors = op.t_opn_predecessors;
  for (const AT::id_list* l : {&successors, &predecessors})
    for (const adeq_id x : *l)
      if (is_schedulable(g, x, cache) && !AT::is_communication_id(g, x)) set.push_back(x);
  const auto add = [&](adeq_id x) {
    if (is_schedulable(g, x, cache) && std::find(set.begin(), set.end(), x) == set.end()) set.push_back(x);
  };
  // The copy of a Delay whose turn follows this copy's, or follows the copy
  // whose value this operation reads (here, through a transfer or along an
  // in-out chain).
  const auto turn_after = [&](adeq_id x) {
    if (!AT::is_delay_id(g, x)) return;
    if (const std::optional<adeq_id> next = turn_from(g, x, 1)) add(*next);
  };
  // A Delay also waits for the readers of the in-out chains that start at
  // its value: one of them placed may free it.
  for (const adeq_id x : delays_behind_chain(g, id)) {
    add(x);
    turn_after(x);
  }
  turn_after(id);
  for (const adeq_id x : predecessors) {
    if (!AT::is_communication_id(g, x)) {
      turn_after(x);
      continue;
    }
    try {
      turn_after(AT::data_of_communication(g, x).opn);
    } catch (const Failure&) {
      // A synchronisation carries no value.
    }
  }
}

// ===========================================================================
// Constants

namespace {

bool mentions(const adeq_conditions& conditions, adeq_id id) {
  for (const AT::adeq_condition& c : conditions)
    if (c.variable && c.variable->opn == id) return true;
  return false;
}

// Puts the copy in place of the constant in the operation's conditions and
// in those of its arriving dependences, in both lists that hold each such
// dependence (the destination's and the source's), so that the graph stays
// consistent for the removal of the constant and for the writers.
void replace_in_operation(adequation_graph& g, adeq_id z, adeq_id old_id, adeq_id new_id) {
  const adeq_operation& op = operation_at(g, z, "Adequation_core.place_constant");
  if (mentions(op.t_opn_conditions, old_id))
    AT::set_opn_conditions(g, z, update_condition(old_id, new_id, op.t_opn_conditions));
  const AT::dependence_list arriving = operation_at(g, z, "Adequation_core.place_constant").t_opn_pred_dependences;
  std::vector<adeq_dependence> changed;  // the dependences as they were
  std::vector<adeq_dependence> l;
  for (const adeq_dependence& d : arriving) {
    l.push_back(d);
    if (!mentions(d.conditions, old_id)) continue;
    changed.push_back(d);
    l.back().conditions = update_condition(old_id, new_id, d.conditions);
  }
  if (changed.empty()) return;
  AT::set_opn_pred_dependences(g, z, AT::dependence_list::of(l));
  for (const adeq_dependence& before : changed) {
    const AT::dependence_list leaving = operation_at(g, before.source, "Adequation_core.place_constant").t_opn_succ_dependences;
    std::vector<adeq_dependence> out;
    bool any = false;
    for (const adeq_dependence& d : leaving) {
      out.push_back(d);
      if (Adequation_spec::dependence_equal(d, before)) {
        out.back().conditions = update_condition(old_id, new_id, d.conditions);
        any = true;
      }
    }
    if (any) AT::set_opn_succ_dependences(g, before.source, AT::dependence_list::of(out));
  }
}

// The path of the copy of the constant on the operator: the constant's
// parent path and "<name>_<operator>", or its first free variant ("_1",
// "_2", ... appended) when an operation of the same copy index bears it.
Adequation_spec::adeq_path copy_path(const adequation_graph& g, const adeq_operation& constant, const std::string& opr) {
  std::vector<std::string> path = AT::parent_path(constant.t_opn_path);
  path.push_back(constant.t_opn_path.back() + "_" + opr);
  const Adequation_spec::adeq_path wanted(path);
  const std::int64_t copy_index = constant.t_opn_copy_index;
  if (!g.index.mem(Adequation_spec::path_key{wanted, copy_index})) return wanted;
  if (copy_index == 0) return Adequation_spec::unique_path(g, wanted);
  const std::string last = path.back();
  for (std::int64_t n = 1;; ++n) {
    path.back() = last + Printf::sprintf("_%d", n);
    Adequation_spec::adeq_path p(path);
    if (!g.index.mem(Adequation_spec::path_key{p, copy_index})) return p;
  }
}

}  // namespace

void place_constant(adequation_graph& g, const std::function<void()>& step, Schedule::scheduler& schedules,
                    Data_mgr::t& manager) {
  // The constants, and per constant the other operations whose conditions,
  // or the conditions of an arriving dependence, name it: only those can
  // change when a copy takes the constant's place.
  std::vector<adeq_id> constants;
  std::unordered_map<adeq_id, std::vector<adeq_id>> named_by;
  {
    std::unordered_set<adeq_id> is_constant;
    Adequation_spec::iteri_graph(
        [&](adeq_id id, const adeq_operation& op) {
          if (AT::is_constant(op)) {
            constants.push_back(id);
            is_constant.insert(id);
          }
        },
        g);
    Adequation_spec::iteri_graph(
        [&](adeq_id id, const adeq_operation& op) {
          if (AT::is_constant(op)) return;
          std::unordered_set<adeq_id> named;
          const auto note = [&](const adeq_conditions& conditions) {
            for (const AT::adeq_condition& c : conditions)
              if (c.variable && is_constant.count(c.variable->opn) > 0 && named.insert(c.variable->opn).second)
                named_by[c.variable->opn].push_back(id);
          };
          note(op.t_opn_conditions);
          for (const adeq_dependence& d : op.t_opn_pred_dependences) note(d.conditions);
        },
        g);
  }
  std::reverse(constants.begin(), constants.end());

  for (const adeq_id c : constants) {
    const adeq_operation constant = operation_at(g, c, "Adequation_core.place_constant");
    std::unordered_map<std::string, adeq_id> copies;  // operator name -> copy
    // The copy on the operator, made when there is none yet; the operations
    // of that operator that name the constant name the copy instead. A
    // repetition `repetition` > 0 of an operation that changes the value in
    // place has a copy of its own: the repetitions run one after the other
    // on one operator, and the readers of one repetition's changed value may
    // have to run after the next repetition (a reader that waits for an
    // operation of a longer period that waits for every repetition), so one
    // shared buffer would hand them the next repetition's value.
    const auto copy_on = [&](const Types::operator_class& resource, const std::string& opr,
                             std::int64_t repetition = 0) {
      const std::string key = repetition == 0 ? opr : opr + '\0' + std::to_string(repetition);
      if (const auto it = copies.find(key); it != copies.end()) return it->second;
      adeq_operation copy = constant;
      copy.t_opn_path = copy_path(g, constant, opr);
      copy.t_opn_pred_dependences = {};
      copy.t_opn_succ_dependences = {};
      copy.t_opn_predecessors = {};
      copy.t_opn_successors = {};
      copy.t_opn_operator = resource;
      copy.t_opn_esfs = 0.0;
      copy.t_opn_status = true;
      const adeq_id k = Adequation_spec::operation_add(g, std::move(copy));
      const adeq_operation& added = operation_at(g, k, "Adequation_core.place_constant");
      const AT::ports ports = added.t_opn_ports;
      const adeq_conditions conditions = added.t_opn_conditions;
      for (const Types::int_port_ptr& p : ports)
        if (p->dir == Types::direction::Out && p->cls == Types::port_class::Data_Port)
          Data_mgr::update_datas(manager, resource, adeq_data{k, p}, k, p, 0.0);
      Schedule::initialize_cond_schedule(resource, conditions, schedules);
      Schedule::schedule(g, k, resource, 0.0, 0.0, schedules);
      if (const auto named = named_by.find(c); repetition == 0 && named != named_by.end())
        for (const adeq_id z : named->second)
          if (AT::execution_operator_of_operation(g, z)->name == opr) replace_in_operation(g, z, c, k);
      copies.emplace(key, k);
      return k;
    };
    for (const adeq_dependence& d : constant.t_opn_succ_dependences) {
      const Types::operator_class resource = get_sched_operator(g, d.destination);
      const auto* opr = std::get_if<Types::Operator>(&resource);
      if (opr == nullptr) Adequation_spec::internal_error_at("Adequation_core.place_constant", d.destination);
      const adeq_operation& reader = operation_at(g, d.destination, "Adequation_core.place_constant");
      const std::int64_t repetition =
          d.destination_port->dir == Types::direction::InOut ? reader.t_opn_copy_index : 0;
      const adeq_id k = copy_on(resource, opr->ref->name, repetition);
      const Types::int_port_ptr source_port =
          Port::find_port(std::nullopt, d.source_port->name, operation_at(g, k, "Adequation_core.place_constant").t_opn_ports.get());
      // The dependence may run under the constant's own value (a reader in a
      // conditioned alternative that the constant selects): the copy's.
      const adeq_conditions conditions = mentions(d.conditions, c) ? update_condition(c, k, d.conditions) : d.conditions;
      AT::dependence_add(g, adeq_dependence{k, source_port, d.destination, d.destination_port, d.cls, conditions,
                                            d.to_be_kept});
    }
    // An operation that runs under the constant's value on an operator
    // where nothing reads it (a transfer's sender, say) has its copy too:
    // no condition names the removed constant. So has every operator of a
    // broadcasting medium that carries a transfer under it, as each runs the
    // transfer's synchronisation under the same value.
    if (const auto named = named_by.find(c); named != named_by.end())
      for (const adeq_id z : std::vector<adeq_id>(named->second)) {
        const Types::operator_reference_ptr opr = AT::execution_operator_of_operation(g, z);
        copy_on(Types::Operator{opr}, opr->name);
        const adeq_operation& op = operation_at(g, z, "Adequation_core.place_constant");
        if (!AT::is_send_communication(op) || !op.t_opn_operator) continue;
        const auto* medium = std::get_if<Types::Medium>(&*op.t_opn_operator);
        if (medium == nullptr) continue;
        const auto [bus, broadcast] = Architecture::bustype(medium->ref);
        if (bus != Types::bustype::SamMP || !broadcast) continue;
        for (const Types::link& l : medium->ref->links) {
          const Types::operator_reference_ptr& o = AT::operator_of_operator_class(l.second.resource);
          copy_on(Types::Operator{o}, o->name);
        }
      }
    Adequation_spec::operation_remove(g, c);
    step();
  }
}

// ===========================================================================
// Neighbours and traversals

std::set<adeq_id> get_predecessors(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Adequation_core.get_predecessors");
  return {op.t_opn_predecessors.begin(), op.t_opn_predecessors.end()};
}

std::set<adeq_id> get_successors(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Adequation_core.get_successors");
  return {op.t_opn_successors.begin(), op.t_opn_successors.end()};
}

namespace {

// The walk of `transitive_predecessors` (backwards) or
// `transitive_successors` (forwards), with its own stack.
std::set<adeq_id> transitive(const adequation_graph& g, adeq_id start, bool backwards) {
  std::set<adeq_id> result;
  std::unordered_set<adeq_id> visited;
  std::vector<adeq_id> stack{start};
  const char* location = backwards ? "Adequation_core.transitive_predecessors" : "Adequation_core.transitive_successors";
  while (!stack.empty()) {
    const adeq_id x = stack.back();
    stack.pop_back();
    if (!visited.insert(x).second) continue;
    const adeq_operation& op = operation_at(g, x, location);
    bool go_on = false;
    if (std::holds_alternative<AT::Calcul>(op.t_opn_class)) {
      if (x == start)
        go_on = true;
      else
        result.insert(x);
    } else if (std::holds_alternative<AT::Timer>(op.t_opn_class)) {
      result.insert(x);
    } else if (const auto* c = std::get_if<AT::Communication>(&op.t_opn_class)) {
      if (std::holds_alternative<AT::Write>(c->comm) || std::holds_alternative<AT::Send>(c->comm)) {
        result.insert(x);
        go_on = true;
      } else if (std::holds_alternative<AT::Read>(c->comm) || std::holds_alternative<AT::Receive>(c->comm)) {
        go_on = true;
      } else {
        throw Failure("bad op");
      }
    } else {
      throw Failure("bad op");
    }
    if (!go_on) continue;
    const AT::id_list& next = backwards ? op.t_opn_predecessors : op.t_opn_successors;
    std::vector<adeq_id> l = next.to_vector();
    for (auto it = l.rbegin(); it != l.rend(); ++it)
      if (visited.count(*it) == 0) stack.push_back(*it);
  }
  return result;
}

}  // namespace

std::set<adeq_id> transitive_predecessors(const adequation_graph& g, adeq_id start) {
  return transitive(g, start, true);
}

std::set<adeq_id> transitive_successors(const adequation_graph& g, adeq_id start) {
  return transitive(g, start, false);
}

bool is_data_dependence(const adeq_dependence& d) { return !d.cls.condition_edge.has_value(); }

std::pair<std::vector<adeq_dependence>, std::vector<adeq_dependence>> partition_dependences(
    const std::vector<adeq_dependence>& l) {
  std::pair<std::vector<adeq_dependence>, std::vector<adeq_dependence>> out;
  for (const adeq_dependence& d : l) (is_data_dependence(d) ? out.first : out.second).push_back(d);
  return out;
}

}  // namespace Adequation_core
