// The repair of a multi-period schedule that its executive would not keep,
// and the faults it looks for.
//
// An executive repeats the schedule every hyper-period h after a transient
// sequence of the operations that start in the first one. A Delay stores its
// value once its readers have read the one before, and the readers of the
// next hyper-period must find the new one: in a schedule that runs past h, a
// reader that starts before the store ends (minus h) would read the value of
// two hyper-periods before (`early_read`). A value must not be stored again
// before it is read (`overwritten_read`), and the copies of a Delay that take
// turns in one memory store once the value of the copy before is read
// (`early_turn`).
//
// The repair holds such readers back and runs the heuristic again, on
// placements tried in turn: the operators of the first run, the readers on
// their Delay's operator, the producers of a value read after their next run
// on the operator of its reader, the readers on the operator with the most
// room, the loops back to a Delay's input on
// the operator where they are shortest, those loops and readers alone
// there, the operations free to go anywhere each on the operator with the
// most room, the producers of a value read after their next run by what
// waits for them on one operator with the ways between, and last the
// readers of a Delay that only feeds forward on its operator with what
// follows them free to go to any operator, then with what feeds the Delay in
// its own period on the Delay's operator too, and the operations gathered
// along the values they pass, as few transfers as the operators' room
// allows. Holding a
// reader back can hold back the store in turn (on a loop back to the
// Delay's input, or through the reader's own later copies, which the store
// waits for): where the rounds of one placement only push the
// reader and the store later by the same amount, that placement cannot keep
// it and the next one is tried. A loop that takes longer than its period
// even with each of its operations on its fastest operator is refused at
// once; otherwise the refusal names what no placement tried could keep.
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <type_traits>
#include <limits>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "adequations/assignment.hpp"
#include "adequations/delay_memory.hpp"
#include "adequations/latency_adequation_multi.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_io.hpp"
#include "graphs/schedule.hpp"

namespace Latency_adequation_multi {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;
using Delay_memory::path_key;
using Delay_memory::tolerance;

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();

// The end of a placed operation.
double end_of(const adeq_operation& op) {
  return op.t_opn_eefs ? *op.t_opn_eefs : op.t_opn_esfs + AT::delta(op.t_opn_class, *op.t_opn_operator);
}

std::string figure(double x) { return x == infinity ? std::string("for ever") : Printf::sprintf("%g", x); }
}  // namespace

std::vector<early_read> late_delay_readers(adequation_graph& g, double h) {
  const char* const location = "Latency_adequation_multi.late_delay_readers";
  std::vector<early_read> out;
  std::vector<adeq_id> delays;
  for (const auto [id, op] : g.operations)
    if (AT::is_delaying(op) && op.t_opn_operator) delays.push_back(id);
  for (const adeq_id d : delays) {
    // (operation that puts the value, reader) pairs: the Delay's own
    // readers, then, past the transfers of its value, the readers of the
    // last transfer on their operator. A transfer under a condition that
    // the value decides reads it too.
    std::vector<std::pair<adeq_id, adeq_id>> reads;
    std::vector<adeq_id> transfers;
    const auto visit = [&](adeq_id from) {
      for (const AT::adeq_dependence& dep : operation_at(g, from, location).t_opn_succ_dependences) {
        if (!AT::reads_value(dep)) continue;
        if (!dep.cls.condition_edge && AT::is_communication_id(g, dep.destination))
          transfers.push_back(dep.destination);
        else
          reads.emplace_back(from, dep.destination);
      }
    };
    visit(d);
    std::unordered_set<adeq_id> seen;
    while (!transfers.empty()) {
      const adeq_id c = transfers.back();
      transfers.pop_back();
      if (seen.insert(c).second) visit(c);
    }
    for (const auto& [put, reader] : reads) {
      const adeq_operation& r = operation_at(g, reader, location);
      if (!r.t_opn_operator) continue;
      const double end = Schedule::get_eefs(g, put);
      const double floor = end - h;
      if (r.t_opn_esfs + tolerance({floor, r.t_opn_esfs, h}) < floor) out.push_back({reader, d, put, floor});
    }
  }
  return out;
}

std::vector<late_value> overwritten_values(adequation_graph& g, double h) {
  const char* const location = "Latency_adequation_multi.overwritten_values";
  std::vector<late_value> out;
  for (const Delay_memory::read_past_store& r : Delay_memory::reads_past_next_store(g, h)) {
    const adeq_operation& value = operation_at(g, r.value, location);
    if (r.next != r.value) {
      // The next copy of the Delay stores as much later.
      const adeq_id original = Adequation_spec::get_opn_identifier_from_path(g, value.t_opn_path, 0);
      out.emplace_back(early_turn{r.next, original, r.read, AT::get_opn_esfs(g, r.next) + r.behind});
      continue;
    }
    // The reader the read serves: itself, or the first one past the
    // transfers that carry the value.
    adeq_id reader = r.read;
    while (AT::is_communication_id(g, reader)) {
      std::optional<adeq_id> next;
      for (const AT::adeq_dependence& d : operation_at(g, reader, location).t_opn_succ_dependences)
        if (AT::is_dependence_with_data(d) || d.cls.kind == Types::dependence_class::Precedence) {
          next = d.destination;
          break;
        }
      // None: the producer stands for it.
      reader = next.value_or(r.value);
    }
    const bool beside = !AT::is_communication_id(g, r.read) &&
                        Architecture::operator_equal(*operation_at(g, r.read, location).t_opn_operator,
                                                     *value.t_opn_operator);
    out.emplace_back(overwritten_read{reader, r.value, beside ? r.value : r.read, value.t_opn_esfs + r.behind});
  }
  return out;
}

namespace {

// The operators an operation may be put on for a loop: those of its
// constraints, any when they come from the pre-assignment.
std::vector<Types::operator_class> loop_operators(const adequation_graph& g, adeq_id id) {
  return detail::in_temporary_group(operation_at(g, id, "Latency_adequation_multi.loop_operators"))
             ? AC::operators_of_constraints({})
             : AC::operators_constraint(g, id);
}

// Those of them that can run it.
std::vector<Types::operator_class> able_operators(const adequation_graph& g, adeq_id id) {
  return detail::able_among(g, id, loop_operators(g, id));
}

// Whether no medium of the main architecture times the type.
bool untimed_type(const std::string& type) {
  const Types::name_pair main = Application::get_main_archi();
  for (const Types::medium_reference_ptr& m : Application::get_architecture(main.first, main.second)->media)
    try {
      Architecture::medium_reference_duration(m, type);
      return false;
    } catch (const Architecture::Unable_To_Transfer&) {
      // This medium does not time it: another may.
    }
  return true;
}

// Its duration on the fastest of them, infinity when none can run it.
double fastest_duration(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Latency_adequation_multi.fastest_duration");
  double fastest = infinity;
  for (const Types::operator_class& opr : able_operators(g, id))
    fastest = std::min(fastest, AT::delta(op.t_opn_class, opr));
  return fastest;
}

// Whether a loop's length outlasts a period (or periods together), beyond
// the rounding of the times added up.
bool longer_than(double length, std::int64_t period) {
  const double p = static_cast<double>(period);
  return length > p + tolerance({length, p});
}

}  // namespace

std::optional<delay_loop> loop_through(const adequation_graph& g, adeq_id reader, adeq_id delay) {
  const char* const location = "Latency_adequation_multi.loop_through";
  // Forward from the reader and backward from the Delay, never through the
  // value of a Delay (it is of the hyper-period before).
  std::unordered_set<adeq_id> ahead{reader};
  std::vector<adeq_id> stack{reader};
  while (!stack.empty()) {
    const adeq_id x = stack.back();
    stack.pop_back();
    const adeq_operation& op = operation_at(g, x, location);
    if (AT::is_delaying(op)) continue;
    for (const adeq_id y : op.t_opn_successors)
      if (ahead.insert(y).second) stack.push_back(y);
  }
  if (ahead.count(delay) == 0) return std::nullopt;
  std::unordered_set<adeq_id> behind{delay};
  stack.push_back(delay);
  while (!stack.empty()) {
    const adeq_id x = stack.back();
    stack.pop_back();
    for (const adeq_id y : operation_at(g, x, location).t_opn_predecessors)
      if (!AT::is_delaying(operation_at(g, y, location)) && ahead.count(y) > 0 && behind.insert(y).second)
        stack.push_back(y);
  }
  delay_loop l{delay, reader, {}};
  // In an order where every operation comes after its predecessors in the
  // loop (the graph without the values of Delays has no cycle).
  std::unordered_map<adeq_id, std::size_t> waiting;
  for (const adeq_id x : behind) {
    std::size_t n = 0;
    for (const adeq_id y : operation_at(g, x, location).t_opn_predecessors)
      if (behind.count(y) > 0 && !AT::is_delaying(operation_at(g, y, location))) ++n;
    waiting[x] = n;
  }
  std::vector<adeq_id> ready{reader};
  while (!ready.empty()) {
    const adeq_id x = ready.back();
    ready.pop_back();
    l.operations.push_back(x);
    const adeq_operation& op = operation_at(g, x, location);
    if (AT::is_delaying(op)) continue;
    std::unordered_set<adeq_id> once;
    for (const adeq_id y : op.t_opn_successors)
      if (behind.count(y) > 0 && once.insert(y).second) {
        std::size_t n = 0;
        for (const adeq_id z : operation_at(g, y, location).t_opn_predecessors) n += z == x ? 1 : 0;
        if ((waiting[y] -= n) == 0) ready.push_back(y);
      }
  }
  return l;
}

namespace {

// The earliest starts of a loop's operations, each for `duration(x)` (none:
// no operator runs it) and after its predecessors in the loop plus
// `passed(op, y, x)` for the value passed from y, a copy k > 0 no sooner
// than k periods after its copy 0: from the reader's start to the Delay's
// end.
template <class Duration, class Passed>
double chain_length(const adequation_graph& g, const delay_loop& l, Duration duration, Passed passed) {
  const char* const location = "Latency_adequation_multi.loop_length";
  std::unordered_map<adeq_id, double> start, end;
  for (const adeq_id x : l.operations) {
    const adeq_operation& op = operation_at(g, x, location);
    const double d = duration(x, op);
    if (d == infinity) return infinity;
    double t = 0.0;
    for (const adeq_id y : op.t_opn_predecessors)
      if (const auto e = end.find(y); e != end.end()) t = std::max(t, e->second + passed(op, y, x));
    if (op.t_opn_copy_index > 0 && !AT::is_delay(op)) {
      const adeq_id first = Adequation_spec::get_opn_identifier_from_path(g, op.t_opn_path, 0);
      if (const auto s0 = start.find(first); s0 != start.end())
        t = std::max(t, s0->second + static_cast<double>(op.t_opn_copy_index * op.t_opn_period));
    }
    start[x] = t;
    end[x] = t + d;
  }
  return end.at(l.delay) - start.at(l.reader);
}

}  // namespace

double loop_length(const adequation_graph& g, const delay_loop& l, const Types::operator_class* opr) {
  // The earliest starts with every operation on the operator (or each on
  // the operator where it is shortest) and nothing else there, no transfer
  // between them.
  return chain_length(
      g, l,
      [&](adeq_id x, const adeq_operation& op) {
        const auto [library, name] = AT::deflibname(g, x);
        double duration = infinity;
        for (const Types::operator_class& o : loop_operators(g, x))
          if ((opr == nullptr || AT::operator_of_operator_class(o) == AT::operator_of_operator_class(*opr)) &&
              Architecture::able_to_execute(library, name, AT::operator_of_operator_class(o)))
            duration = std::min(duration, AT::delta(op.t_opn_class, o));
        return duration;
      },
      [](const adeq_operation&, adeq_id, adeq_id) { return 0.0; });
}

std::string loop_names(const adequation_graph& g, const delay_loop& l) {
  const char* const location = "Latency_adequation_multi.loop_names";
  // One chain of the loop from the reader to the Delay, by the latest
  // predecessor in the loop's order, named by path.
  std::unordered_map<adeq_id, std::size_t> at;
  for (std::size_t i = 0; i < l.operations.size(); ++i) at[l.operations[i]] = i;
  std::vector<adeq_id> chain{l.delay};
  while (chain.back() != l.reader) {
    std::optional<std::size_t> best;
    for (const adeq_id y : operation_at(g, chain.back(), location).t_opn_predecessors)
      if (const auto i = at.find(y); i != at.end() && i->second < at.at(chain.back()) && (!best || i->second > *best))
        best = i->second;
    if (!best) break;
    chain.push_back(l.operations[*best]);
  }
  // The names from the reader, each once in a row, up to the Delay's first
  // one: the copies of a Delay that pass their values on make the chain go
  // round the loop once per period.
  const std::string delay = AT::get_opn_fullname(g, l.delay);
  std::vector<std::string> names;
  for (auto x = chain.rbegin(); x != chain.rend(); ++x) {
    const std::string name = AT::get_opn_fullname(g, *x);
    if (names.empty() || names.back() != name) names.push_back(name);
    if (name == delay) break;
  }
  std::string out;
  for (const std::string& name : names) out += name + " -> ";
  // Round to the reader again, through the Delay's value.
  return out + AT::get_opn_fullname(g, l.reader);
}


std::optional<delay_loop> round_through(const adequation_graph& g, adeq_id reader, adeq_id delay) {
  std::optional<delay_loop> best;
  double shortest = infinity;
  for (const adeq_id copy : Delay_memory::copies_of_operation(g, delay)) {
    std::optional<delay_loop> l = loop_through(g, reader, copy);
    if (!l) continue;
    if (const double length = loop_length(g, *l, nullptr); !best || length < shortest) {
      shortest = length;
      best = std::move(l);
    }
  }
  return best;
}

namespace {

// The rounds a loop makes in the hyper-period: the copies of its Delay it
// passes.
std::size_t rounds_of(const adequation_graph& g, const delay_loop& loop) {
  const char* const location = "Latency_adequation_multi.rounds_of";
  const std::string path = path_key(operation_at(g, loop.delay, location));
  std::size_t rounds = 0;
  for (const adeq_id x : loop.operations)
    if (AT::is_delay(operation_at(g, x, location)) && path_key(operation_at(g, x, location)) == path) ++rounds;
  return std::max<std::size_t>(rounds, 1);
}

// The longest chain of a loop's operations and of the transfers between
// them, as `run` placed them, each for its duration and without the waits
// between them: from the reader's start to the end of the Delay (the
// transfers found backward from it), then on to the end of `put` (the
// transfers from the Delay, found forward). None when the chain does not
// reach the Delay or `put` as placed.
std::optional<double> placed_length(const adequation_graph& run, const delay_loop& loop, adeq_id put) {
  const auto placed = [&](adeq_id x) -> const adeq_operation* {
    const adeq_operation* op = run.operations.find(x);
    return op != nullptr && op->t_opn_operator ? op : nullptr;
  };
  const std::unordered_set<adeq_id> in_loop(loop.operations.begin(), loop.operations.end());
  const auto longest = [&](adeq_id from, adeq_id to, bool backward, const auto& member) -> double {
    std::unordered_set<adeq_id> set{from, to};
    std::vector<adeq_id> stack{backward ? to : from};
    while (!stack.empty()) {
      const adeq_operation* op = placed(stack.back());
      stack.pop_back();
      if (op == nullptr) continue;
      for (const adeq_id y : backward ? op->t_opn_predecessors : op->t_opn_successors)
        if (member(y) && set.insert(y).second) stack.push_back(y);
    }
    // Each predecessor once: the lists name one as often as the
    // dependences from it, and the successors' lists may not as often. The
    // chain ends at `to`: what reads its value (the reader of a Delay's
    // value of the hyper-period before) does not wait for it.
    std::unordered_map<adeq_id, std::size_t> waiting;
    for (const adeq_id x : set)
      if (const adeq_operation* op = placed(x)) {
        std::unordered_set<adeq_id> once;
        for (const adeq_id y : op->t_opn_predecessors)
          if (y != to && set.count(y) > 0 && once.insert(y).second) ++waiting[x];
      }
    std::vector<adeq_id> ready;
    for (const adeq_id x : set)
      if (waiting[x] == 0) ready.push_back(x);
    std::unordered_map<adeq_id, double> end;  // the longest chain from `from`'s start to each end
    while (!ready.empty()) {
      const adeq_id x = ready.back();
      ready.pop_back();
      const adeq_operation* op = placed(x);
      if (op == nullptr) return infinity;
      double before = x == from ? 0.0 : -infinity;
      for (const adeq_id y : op->t_opn_predecessors)
        if (const auto e = end.find(y); e != end.end()) before = std::max(before, e->second);
      end[x] = before + (x == from && !backward ? 0.0 : end_of(*op) - op->t_opn_esfs);
      if (x == to) continue;
      std::unordered_set<adeq_id> once;
      for (const adeq_id y : op->t_opn_successors)
        if (set.count(y) > 0 && once.insert(y).second && --waiting[y] == 0) ready.push_back(y);
    }
    const auto e = end.find(to);
    return e == end.end() ? -infinity : e->second;
  };
  const double there = longest(loop.reader, loop.delay, true, [&](adeq_id y) {
    return in_loop.count(y) > 0 || AT::is_communication_id(run, y);
  });
  const double back = put == loop.delay ? 0.0 : longest(loop.delay, put, false, [&](adeq_id y) {
    return AT::is_communication_id(run, y);
  });
  if (!(there > 0.0) || back < 0.0 || there == infinity || back == infinity) return std::nullopt;
  return there + back;
}

}  // namespace

std::optional<double> round_as_placed(const adequation_graph& g, const adequation_graph& run, const delay_loop& loop,
                                      std::optional<adeq_id> put) {
  const char* const location = "Latency_adequation_multi.round_as_placed";
  const adeq_operation& delay = operation_at(run, loop.delay, location);
  const adeq_operation& reader = operation_at(run, loop.reader, location);
  if (!delay.t_opn_operator || !reader.t_opn_operator) return std::nullopt;
  const adeq_operation& there = operation_at(run, put.value_or(loop.delay), location);
  const std::optional<double> length = placed_length(run, loop, put && there.t_opn_operator ? *put : loop.delay);
  if (!length) return std::nullopt;
  return *length / static_cast<double>(rounds_of(g, loop));
}

std::optional<double> constrained_length(const adequation_graph& g, const adequation_graph& run, const delay_loop& loop,
                                         adeq_id put) {
  for (const adeq_id x : loop.operations)
    if (able_operators(g, x).size() != 1) return std::nullopt;
  // A loop round the copies of its Delay over the hyper-period: each round
  // within the Delay's period, the chain of them within as many periods.
  const std::optional<double> length = placed_length(run, loop, put);
  if (!length) return std::nullopt;
  return *length / static_cast<double>(rounds_of(g, loop));
}

std::optional<delays_loop> loop_through_delays(const adequation_graph& g, adeq_id from) {
  const char* const location = "Latency_adequation_multi.loop_through_delays";
  const std::string home = path_key(operation_at(g, from, location));
  // Breadth first over (operation, Delays passed so far, at most two), the
  // way back by the operation reached from.
  using state = std::pair<adeq_id, int>;
  std::map<state, state> came;
  std::deque<state> queue{{from, 0}};
  came.emplace(state{from, 0}, state{from, -1});
  std::optional<state> end;
  while (!queue.empty() && !end) {
    const auto [x, passed] = queue.front();
    queue.pop_front();
    const adeq_operation& op = operation_at(g, x, location);
    const int next = std::min(2, passed + (AT::is_delaying(op) ? 1 : 0));
    for (const adeq_id y : op.t_opn_successors) {
      const state s{y, next};
      if (came.count(s) > 0) continue;
      came.emplace(s, state{x, passed});
      if (next > 0 && path_key(operation_at(g, y, location)) == home) {
        end = s;
        break;
      }
      queue.push_back(s);
    }
  }
  if (!end) return std::nullopt;
  delays_loop l;
  for (state s = *end; s.second >= 0; s = came.at(s)) {
    l.operations.push_back(s.first);
    if (s.first == from && s.second == 0) break;
  }
  std::reverse(l.operations.begin(), l.operations.end());
  std::set<std::string> seen;
  for (std::size_t i = 0; i + 1 < l.operations.size(); ++i) {
    const adeq_operation& op = operation_at(g, l.operations[i], location);
    if (AT::is_delaying(op) && seen.insert(path_key(op)).second) l.delays.push_back(l.operations[i]);
  }
  if (l.delays.size() < 2) return std::nullopt;
  return l;
}

double delays_loop_length(const adequation_graph& g, const delays_loop& l) {
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < l.operations.size(); ++i) length += fastest_duration(g, l.operations[i]);
  return length;
}

std::int64_t delays_loop_periods(const adequation_graph& g, const delays_loop& l) {
  std::int64_t sum = 0;
  for (const adeq_id d : l.delays) sum += operation_at(g, d, "Latency_adequation_multi.delays_loop_periods").t_opn_period;
  return sum;
}

std::string delays_loop_names(const adequation_graph& g, const delays_loop& l) {
  // Each name once in a row: the copies of an operation share it.
  std::string out, last;
  for (const adeq_id x : l.operations) {
    const std::string name = AT::get_opn_fullname(g, x);
    if (name == last) continue;
    out += (out.empty() ? "" : " -> ") + name;
    last = name;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The refusals

std::string loop_too_long(const std::string& loop, const std::string& delay, double least, std::int64_t period) {
  return Printf::sprintf(
      "The loop %s through the Delay %s takes at least %s, longer than the period %d of the Delay: no schedule "
      "keeps it.",
      loop, delay, figure(least), period);
}

std::string loop_too_long_as_placed(const std::string& loop, const std::string& delay, double placed,
                                    std::int64_t period) {
  return Printf::sprintf(
      "The loop %s through the Delay %s takes %s with its operations and transfers as placed, longer than the "
      "period %d of the Delay, and no placement tried keeps it within: no schedule found keeps it.",
      loop, delay, figure(placed), period);
}

std::string loop_too_long_as_constrained(const std::string& loop, const std::string& delay, double least,
                                         std::int64_t period) {
  return Printf::sprintf(
      "The loop %s through the Delay %s takes at least %s with its operations on the one operator that the "
      "constraints allow each and the transfers between them as routed, longer than the period %d of the Delay: "
      "no schedule found keeps it.",
      loop, delay, figure(least), period);
}

std::string loop_of_delays_too_long(const std::string& loop, const std::string& delays, double length,
                                    std::int64_t periods, bool as_placed) {
  if (as_placed)
    return Printf::sprintf(
        "The loop %s through the Delays %s takes %s with its operations and transfers as placed, longer than the "
        "periods of its Delays together, %d, and no placement tried keeps it within: no schedule found keeps it.",
        loop, delays, figure(length), periods);
  return Printf::sprintf(
      "The loop %s through the Delays %s takes at least %s, longer than the periods of its Delays together, %d: "
      "no schedule keeps it.",
      loop, delays, figure(length), periods);
}

namespace {

// What fills an operator or a medium as placed, in the refusals that name it.
std::string filled(const std::string& resource, bool medium, double work, std::int64_t h) {
  return Printf::sprintf(
      "the %s placed on %s take %s of every hyper-period %d there, and no placement tried spreads them",
      medium ? "transfers" : "operations", resource, figure(work), h);
}

}  // namespace

std::string loop_on_full_resource(const std::string& loop, const std::string& delay, double least,
                                  std::int64_t period, const std::string& resource, bool medium, double work,
                                  std::int64_t h) {
  return Printf::sprintf(
      "The loop %s through the Delay %s takes at least %s, within the period %d of the Delay, but %s: no schedule "
      "found keeps it.",
      loop, delay, figure(least), period, filled(resource, medium, work, h));
}

std::string reader_too_early(const std::string& reader, const std::string& delay, double early) {
  return Printf::sprintf(
      "The operation %s would read the value that the Delay %s stores in the hyper-period before, starting %s "
      "before it is there, and no placement tried lets it wait for it: no schedule found keeps it.",
      reader, delay, figure(early));
}

std::string reader_on_full_resource(const std::string& reader, const std::string& delay, double early,
                                    const std::string& resource, bool medium, double work, std::int64_t h) {
  return Printf::sprintf(
      "The operation %s would read the value that the Delay %s stores in the hyper-period before, starting %s "
      "before it is there, and %s: no schedule found keeps it.",
      reader, delay, figure(early), filled(resource, medium, work, h));
}

// ---------------------------------------------------------------------------
// The repair

namespace {

using result = std::pair<adequation_graph, adequation_state>;
using floors = std::unordered_map<adeq_id, double>;
using fault = std::variant<early_read, overwritten_read, early_turn>;

// The operation a fault moves, the Delay (or producer) whose value it
// concerns, and the operation it holds back with the start that operation
// may not come before: a reader of a Delay's value, a copy of a Delay taking
// its turn, the producer of a value read after its next run.
adeq_id held(const fault& f) {
  return std::visit(
      [](const auto& x) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, early_turn>)
          return x.copy;
        else
          return x.reader;
      },
      f);
}
adeq_id source_of(const fault& f) {
  return std::visit(
      [](const auto& x) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, overwritten_read>)
          return x.producer;
        else
          return x.delay;
      },
      f);
}
std::pair<adeq_id, double> floor_of(const fault& f) {
  if (const auto* r = std::get_if<early_read>(&f)) return {r->reader, r->not_before};
  if (const auto* t = std::get_if<early_turn>(&f)) return {t->copy, t->not_before};
  const auto& o = std::get<overwritten_read>(f);
  return {o.producer, o.not_before};
}

// The loop an early reader closes, from its first copy (the copies of an
// operation keep their periods, the first one holds the others back), over
// the hyper-period.
std::optional<delay_loop> loop_of(const adequation_graph& g, const early_read& l) {
  const adeq_operation& reader = operation_at(g, l.reader, "Latency_adequation_multi.loop_of");
  if (reader.t_opn_copy_index > 0 && !AT::is_delay(reader))
    if (std::optional<delay_loop> loop =
            loop_through(g, Adequation_spec::get_opn_identifier_from_path(g, reader.t_opn_path, 0), l.delay))
      return loop;
  return loop_through(g, l.reader, l.delay);
}
// One round of it.
std::optional<delay_loop> round_of(const adequation_graph& g, const delay_loop& l) {
  return round_through(g, l.reader, l.delay);
}

// The share of an operator's time an operation takes there, every period.
double share(const adequation_graph& g, adeq_id x, const Types::operator_class& opr) {
  const adeq_operation& op = operation_at(g, x, "Latency_adequation_multi.share");
  return op.t_opn_period > 0 ? AT::delta(op.t_opn_class, opr) / static_cast<double>(op.t_opn_period) : 0.0;
}

// Among the operators that can run x and that `skip` leaves, the one with
// the most room left once x is there, by the shares of `load` (per operator
// identifier); none when there is none.
template <class Skip>
std::optional<Types::operator_class> roomiest(const adequation_graph& g, const adequation_state& s, adeq_id x,
                                              std::unordered_map<std::int64_t, double>& load, Skip skip) {
  std::optional<Types::operator_class> best;
  double room = -infinity;
  for (const Types::operator_class& opr : able_operators(g, x)) {
    const std::int64_t at = AC::get_opr_identifier(s, opr);
    if (skip(at)) continue;
    if (const double left = 1.0 - load[at] - share(g, x, opr); left > room) {
      room = left;
      best = opr;
    }
  }
  return best;
}

// The resource (an operator or a medium) whose operations as placed take
// more than the hyper-period h, with that time and whether it is a medium;
// none when every one has room. Conditioned operations share their time.
struct full_resource {
  std::string name;
  double work = 0.0;
  bool medium = false;
};
// The time each resource (an operator or a medium, by name) takes, the
// operations under a condition apart by the condition's variable and
// value: the alternatives of one variable exclude one another, so only the
// longest takes the resource's time.
class work_of_resources {
 public:
  using resource = std::pair<bool, std::string>;  // (medium, name)

  void add(const resource& r, const Adequation_spec::adeq_operation& op, double length) {
    const std::optional<Adequation_spec::adeq_condition> c =
        op.t_opn_conditions.empty() ? std::nullopt
                                    : std::optional<Adequation_spec::adeq_condition>(op.t_opn_conditions.get().front());
    if (c && c->variable && c->value && c->variable->port)
      alternatives_[{r, c->variable->opn, c->variable->port->name}][*c->value] += length;
    else
      work_[r] += length;
  }
  // The resources whose time passes h (or fills it, when asked), operators
  // first, each kind by name.
  std::vector<full_resource> all_full(double h, bool filled_exactly) const {
    std::map<resource, double> work = work_;
    for (const auto& [key, by_value] : alternatives_) {
      double longest = 0.0;
      for (const auto& [value, w] : by_value) longest = std::max(longest, w);
      work[std::get<0>(key)] += longest;
    }
    std::vector<full_resource> out;
    for (const auto& [r, w] : work)
      if (w > h + tolerance({w, h}) || (filled_exactly && w >= h - tolerance({w, h})))
        out.push_back(full_resource{r.second, w, r.first});
    return out;
  }
  // The first of them.
  std::optional<full_resource> full(double h, bool filled_exactly) const {
    std::vector<full_resource> all = all_full(h, filled_exactly);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
  }

 private:
  std::map<resource, double> work_;
  std::map<std::tuple<resource, adeq_id, std::string>, std::map<std::int64_t, double>> alternatives_;
};

// The resources full as placed in a scheduled graph.
std::vector<full_resource> full_resources_of(const adequation_graph& done, double h, bool filled_exactly = false) {
  work_of_resources work;
  for (const auto [id, op] : done.operations) {
    if (!op.t_opn_operator || (!AT::is_calcul(op) && !AT::is_communication(op))) continue;
    work.add({AT::is_medium(*op.t_opn_operator), AT::get_opr_name(*op.t_opn_operator)}, op, end_of(op) - op.t_opn_esfs);
  }
  return work.all_full(h, filled_exactly);
}

// The operator that the operations able to run on it alone, by the
// constraints and the durations, fill past the hyper-period h, with their
// time there: no schedule holds them. An operation under nested conditions
// is left out, so that the figure stays a least one.
std::optional<full_resource> full_as_constrained(const adequation_graph& g, double h) {
  work_of_resources work;
  for (const auto [id, op] : g.operations) {
    // A Constant runs once, before the loop.
    if (!AT::is_calcul(op) || AT::is_constant(op) || op.t_opn_period <= 0 ||
        (!op.t_opn_conditions.empty() && op.t_opn_conditions.get().size() > 1))
      continue;
    const std::vector<Types::operator_class> able = able_operators(g, id);
    if (able.size() == 1) work.add({false, AT::get_opr_name(able.front())}, op, AT::delta(op.t_opn_class, able.front()));
  }
  return work.full(h, false);
}

// The least time a value of the port's type takes from one operator to
// another: at least one medium crossed, the fastest of those that leave
// `from` towards `to` and time the type; 0 when none does (the run then
// says why).
double least_transfer(const Types::operator_class& from, const Types::operator_class& to,
                      const Types::int_port_ptr& port) {
  const auto* a = std::get_if<Types::Operator>(&from);
  const auto* b = std::get_if<Types::Operator>(&to);
  if (a == nullptr || b == nullptr || a->ref == b->ref || !port) return 0.0;
  double least = infinity;
  for (const auto& [near, far] : a->ref->links) {
    const auto* m = std::get_if<Types::Medium>(&far.resource);
    if (m == nullptr || AC::distance(far.resource, b->ref) < 0) continue;
    try {
      least = std::min(least, Architecture::media_duration(m->ref->definition, port->type_name) *
                                  static_cast<double>(port->dim));
    } catch (const Architecture::Unable_To_Transfer&) {
      // This medium does not carry the type: another may.
    }
  }
  return least == infinity ? 0.0 : least;
}

// A round of a loop through a Delay whose every operation the user's
// constraints allow on one operator only: from the reader's start to the
// Delay's end, each operation for its duration there and each value passed
// between two operators for the least time a transfer of it takes, then the
// Delay's value back to the reader's operator. No schedule keeps the loop
// shorter. None when an operation of the round may go to several operators.
std::optional<double> least_constrained_round(const adequation_graph& g, const delay_loop& round) {
  const char* const location = "Latency_adequation_multi.least_constrained_round";
  std::unordered_map<adeq_id, Types::operator_class> on;
  for (const adeq_id x : round.operations) {
    std::vector<Types::operator_class> able = able_operators(g, x);
    if (able.size() != 1) return std::nullopt;
    on.emplace(x, std::move(able.front()));
  }
  // The value a dependence passes from y to x: the least transfer when
  // their operators differ (a dependence that passes no value, none).
  const auto passed = [&](const adeq_operation& op, adeq_id y, adeq_id x) {
    double least = 0.0;
    for (const AT::adeq_dependence& d : op.t_opn_pred_dependences)
      if (d.source == y && AT::reads_value(d))
        least = std::max(least, least_transfer(on.at(y), on.at(x), d.source_port));
    return least;
  };
  const double length = chain_length(
      g, round, [&](adeq_id x, const adeq_operation& op) { return AT::delta(op.t_opn_class, on.at(x)); }, passed);
  // Back to the reader: the Delay's value, read by a copy of the reader
  // from a copy of the Delay (they share their operators).
  const adeq_operation& reader = operation_at(g, round.reader, location);
  const std::string delay = path_key(operation_at(g, round.delay, location));
  double back = 0.0;
  for (const AT::adeq_dependence& d : reader.t_opn_pred_dependences)
    if (AT::reads_value(d) && path_key(operation_at(g, d.source, location)) == delay)
      back = std::max(back, least_transfer(on.at(round.delay), on.at(round.reader), d.source_port));
  return length + back;
}

// The least start that every schedule gives each operation, with each
// operation on its fastest operator and no transfer: after its
// predecessors, a copy k no sooner than k periods after its copy 0, and a
// reader of a Delay's value no sooner than the least end of the Delay
// minus the hyper-period h (the value is the one stored in the
// hyper-period before). The latest of them, and its operation.
std::pair<double, adeq_id> latest_least_start(const adequation_graph& g, double h) {
  const char* const location = "Latency_adequation_multi.latest_least_start";
  std::unordered_map<adeq_id, double> duration;
  std::unordered_map<adeq_id, std::size_t> waiting;
  std::vector<adeq_id> order, ready;
  for (const auto [id, op] : g.operations) {
    const double fastest = fastest_duration(g, id);
    duration[id] = fastest == infinity ? 0.0 : fastest;
    std::size_t n = 0;
    for (const adeq_id y : op.t_opn_predecessors) n += AT::is_delaying(operation_at(g, y, location)) ? 0 : 1;
    waiting[id] = n;
    if (n == 0) ready.push_back(id);
  }
  // In an order where every operation comes after its predecessors but the
  // values of Delays (the graph without them has no cycle).
  while (!ready.empty()) {
    const adeq_id x = ready.back();
    ready.pop_back();
    order.push_back(x);
    const adeq_operation& op = operation_at(g, x, location);
    if (AT::is_delaying(op)) continue;
    for (const adeq_id y : op.t_opn_successors)
      if (--waiting[y] == 0) ready.push_back(y);
  }
  std::unordered_map<adeq_id, double> start;
  // Twice: the readers of a Delay's value wait for the Delay's least end
  // found the first time (a lower bound of its end in every schedule).
  for (int pass = 0; pass < 2; ++pass) {
    std::unordered_map<adeq_id, double> next;
    for (const adeq_id x : order) {
      const adeq_operation& op = operation_at(g, x, location);
      double t = 0.0;
      for (const adeq_id y : op.t_opn_predecessors) {
        const adeq_operation& p = operation_at(g, y, location);
        if (!AT::is_delaying(p)) {
          if (const auto e = next.find(y); e != next.end()) t = std::max(t, e->second + duration[y]);
        } else if (const auto e = start.find(y); e != start.end()) {
          t = std::max(t, e->second + duration[y] - h);
        }
      }
      if (op.t_opn_copy_index > 0 && !AT::is_delay(op))
        if (const auto s0 = next.find(Adequation_spec::get_opn_identifier_from_path(g, op.t_opn_path, 0));
            s0 != next.end())
          t = std::max(t, s0->second + static_cast<double>(op.t_opn_copy_index * op.t_opn_period));
      next[x] = t;
    }
    start = std::move(next);
  }
  std::pair<double, adeq_id> latest{-infinity, 0};
  for (const auto& [x, t] : start)
    if (t > latest.first || (t == latest.first && x < latest.second)) latest = {t, x};
  return latest;
}

// The refusal of an application whose operations take more time than the
// operators have in a hyper-period, however they are spread: none when no
// such count shows it. Every operation that repeats and runs under no
// condition counts (a Constant runs once), on the operator where it takes
// least; the operations under a condition and the transfers are left out:
// the figures are least ones. Counted in time of one operator, each other
// operator's time weighted by the least factor by which it is slower for the
// operations both run: for operators that differ only in speed, the count
// that shows it.
std::optional<std::string> over_capacity(const adequation_graph& g) {
  // The operators of the main architecture, as a run knows them.
  {
    adequation_graph work = Adequation_spec::copy_graph(g);
    AC::create(work);
  }
  const std::vector<Types::operator_class> operators = AC::operators_of_constraints({});
  if (operators.size() < 2) return std::nullopt;
  const double h = static_cast<double>(Application::get_hyper_period());
  // Per counted operation, its duration on each operator (infinity where
  // it cannot run).
  std::vector<std::vector<double>> work;
  for (const auto [id, op] : g.operations) {
    if (!AT::is_calcul(op) || AT::is_constant(op) || op.t_opn_period <= 0 || detail::under_condition(op)) continue;
    std::vector<double> on(operators.size(), infinity);
    for (const Types::operator_class& opr : able_operators(g, id))
      for (std::size_t j = 0; j < operators.size(); ++j)
        if (Architecture::operator_equal(operators[j], opr)) on[j] = AT::delta(op.t_opn_class, opr);
    work.push_back(std::move(on));
  }
  // With weights y per operator: each operation counts its least y * duration,
  // and the operators give h * (sum of y).
  const auto least = [&](const std::vector<double>& y) {
    double total = 0.0;
    for (const std::vector<double>& on : work) {
      double cheapest = infinity;
      for (std::size_t j = 0; j < on.size(); ++j) cheapest = std::min(cheapest, y[j] * on[j]);
      if (cheapest < infinity) total += cheapest;
    }
    return total;
  };
  const auto over = [](double need, double have) { return need > have + tolerance({need, have}); };
  for (std::size_t base = 0; base < operators.size(); ++base) {
    // The least factor by which each operator is slower than the base one.
    std::vector<double> slower(operators.size(), infinity);
    slower[base] = 1.0;
    for (const std::vector<double>& on : work)
      if (on[base] > 0.0 && on[base] < infinity)
        for (std::size_t j = 0; j < on.size(); ++j)
          if (j != base && on[j] < infinity) slower[j] = std::min(slower[j], on[j] / on[base]);
    if (std::any_of(slower.begin(), slower.end(), [](double f) { return !(f > 0.0 && f < infinity); })) continue;
    std::vector<double> y(operators.size());
    double have = 0.0;
    for (std::size_t j = 0; j < y.size(); ++j) have += h * (y[j] = 1.0 / slower[j]);
    const double need = least(y);
    if (!over(need, have)) continue;
    // The operators by factor, in their order.
    std::vector<std::pair<double, std::vector<std::string>>> factors;
    for (std::size_t j = 0; j < operators.size(); ++j) {
      if (j == base) continue;
      const auto same = std::find_if(factors.begin(), factors.end(), [&](const auto& f) { return f.first == slower[j]; });
      (same != factors.end() ? same->second : factors.emplace_back(slower[j], std::vector<std::string>{}).second)
          .push_back(AT::get_opr_name(operators[j]));
    }
    std::string how;
    for (const auto& [factor, names] : factors) {
      std::string who;
      for (std::size_t i = 0; i < names.size(); ++i)
        who += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
      how += (how.empty() ? "" : "; ") + who + (names.size() == 1 ? " takes" : " take") + " at least " +
             figure(factor) + " times as long";
    }
    const std::string name = AT::get_opr_name(operators[base]);
    return Printf::sprintf(
        "%s Counted in time of %s, each on the operator where it takes least, the operations take %s of every "
        "hyper-period %d, more than the %s that the operators give together (%s as %s for every operation "
        "both run).",
        Assignment::msg_no_schedule(), name, figure(need), Application::get_hyper_period(), figure(have), how, name);
  }
  return std::nullopt;
}

class repair {
 public:
  using runner = std::function<result(adequation_graph, const placements&, bool)>;
  repair(const adequation_graph& g, const placements& apart, runner run)
      : g_(g), apart_(apart), run_(std::move(run)), h_(static_cast<double>(Application::get_hyper_period())) {
    for (const auto [id, op] : g_.operations)
      if (AT::is_delay(op)) {
        delays_ = true;
        break;
      }
  }

  result solve();

 private:
  result attempt(const placements& pins, const floors& f, bool spread_freely = false) const;
  std::vector<fault> faults_of(adequation_graph& done) const;
  // The operation of the latest start, when it starts at twice the
  // hyper-period or later: one transient sequence before the loop holds the
  // operations that start in the first hyper-period, the loop those of the
  // first two, and a schedule whose operations start later has no executive.
  std::optional<adeq_id> past_twice(const adequation_graph& done) const;
  // Refuses a schedule that runs past twice the hyper-period: at once where
  // every schedule does, else as found with every placement tried.
  [[noreturn]] void refuse_past_twice(const adequation_graph& done) const;
  // The loops the early readers of the first run close, refused at once
  // when they cannot keep their period on their fastest operators.
  void find_loops(const std::vector<fault>& first);
  // The placements tried, from the first run.
  std::optional<std::int64_t> first_operator(adeq_id id) const;
  // Pins the operation with its copies on the operator of that identifier
  // when it can run there; says whether it did.
  bool pin_where_able(placements& out, adeq_id id, std::int64_t at) const;
  placements as_first() const;
  placements readers_home(const std::vector<fault>& first) const;
  placements producers_with_readers(const std::vector<fault>& first) const;
  placements readers_roomiest(const std::vector<fault>& first) const;
  placements ways_alone(const std::vector<fault>& first) const;
  placements loops_alone(bool strictly, const std::vector<fault>& first) const;
  placements readers_ahead(const std::vector<fault>& first) const;
  placements feeders_home(const std::vector<fault>& first, const placements& ahead) const;
  placements fewest_transfers() const { return gather(false).pins; }
  // Only the operations that pass a value or a precedence of a type that no
  // medium times, gathered on one operator each; the others free.
  placements untimed_together() const { return gather(false, true).pins; }
  // The placement of `fewest_transfers`, and whether it parts the
  // application into many gatherings that pass no value to one another;
  // with `exclusive`, the alternatives of a condition count on an operator
  // as the largest of them (`exclusive_shares`), else each in full.
  struct gathering {
    placements pins;
    std::size_t parts = 0;   // gatherings
    bool apart = false;      // no value passed between two of them
  };
  gathering gather(bool exclusive, bool untimed_only = false) const;
  void exclusive_shares(const std::vector<adeq_id>& units, std::vector<std::map<std::int64_t, double>>& shares) const;
  // Where operations run under conditions: the run of the operations
  // gathered by `fewest_transfers` and its rounds, when it keeps a
  // schedule; else none, and what the runs counted for the refusal as
  // before.
  std::optional<result> gathered_first();
  bool gathered_tried_ = false;
  // Before any run: the gathering, where the application falls apart into
  // many independent gatherings per operator and operations run under
  // conditions.
  std::optional<result> gathered_before_any();
  bool any_under_condition() const;
  // The run of a gathering and its rounds, as `gathered_first` says.
  std::optional<result> gathered_run(const placements& gathered);
  // A state of a copy of the graph, made once: the operators' identifiers
  // as every run numbers them, for the placements computed before a run
  // has ended.
  const adequation_state& operators_state() const {
    if (!operators_state_) {
      operators_graph_ = std::make_unique<adequation_graph>(Adequation_spec::copy_graph(g_));
      operators_state_.emplace(AC::create(*operators_graph_));
    }
    return *operators_state_;
  }
  mutable std::unique_ptr<adequation_graph> operators_graph_;
  mutable std::optional<adequation_state> operators_state_;
  // The operations that the user's constraints leave free, each (with its
  // copies) on the operator with the most room once the constrained ones
  // are there, whatever a run made of them.
  // Found once, kept in `by_room_`.
  const placements& free_by_room();
  // Every reader of a Delay's value, as a read to hold back.
  std::vector<fault> delay_reads() const;
  // The runs of one placement, the readers held back further each round,
  // at most `most` rounds; the faults of the last run stay in `late_`.
  // With `delays_first`, each round also holds back what took the place of
  // a late Delay on its operator in the run before (`displacing`).
  std::optional<result> rounds(const placements& pins, std::vector<fault> still, bool spread_freely = false,
                               bool delays_first = false, int most = 8);
  // The same from no fault, for a placement tried after the others: where
  // it keeps nothing, what the refusal says stays what it was before.
  std::optional<result> rounds_keeping_refusal(const placements& pins, bool spread_freely,
                                              std::vector<fault> still = {}, bool delays_first = false,
                                              int most = 8);
  // The operations that a run placed on the operator of an operation that
  // came too late (a Delay read too early, a reader of a value its producer
  // has overwritten) after its inputs were there and before it: each held
  // back to the end the late one would have had from that time. And the
  // late ones they held back so.
  std::pair<floors, std::set<adeq_id>> displacing(const adequation_graph& done, const std::vector<fault>& late) const;
  [[noreturn]] void refuse() const;
  // The resource full as placed in `run_of` that a refusal names: of those,
  // the one full in the most runs made (the first of them on a tie), what
  // the placements tried spread least.
  std::optional<full_resource> full_resource_of(const adequation_graph& run_of, bool filled_exactly = false) const;
  // The first run, with the pre-assignment, failed with e (being handled):
  // runs where the heuristic places the operations itself, the first that
  // ends kept in `first_`; none ends, the refusal.
  void first_elsewhere(const std::exception& e);
  // An operator that the constraints fill past the hyper-period is the
  // cause of any refusal: no schedule holds what must run there.
  void refuse_if_full_as_constrained() const;
  // The refusal of a transfer of a type that no medium times, where it
  // passes between two operations that no operator may both run, as
  // constrained: no placement can do without it.
  void refuse_if_untimed_apart(const Architecture::Unable_To_Transfer& u) const;
  // A value read, in a run made, after its producer has run again, where
  // the producer runs once in the hyper-period and the operations on the
  // ways from it to the reader take longer than that, each on its fastest
  // operator and no transfer counted: no schedule reads it in time.
  void refuse_if_read_after_next_run() const;

  const adequation_graph& g_;
  const placements& apart_;
  runner run_;
  double h_;
  bool delays_ = false;  // the graph holds a Delay
  const Delay_memory::operator_marks marks_;
  std::optional<result> first_;
  placements first_pins_;  // the placements of the first run
  std::vector<delay_loop> loops_;
  std::set<adeq_id> looped_;  // Delays of the loops
  std::unordered_set<adeq_id> forward_;  // early readers that close no loop
  std::vector<fault> late_;
  std::vector<fault> first_faults_;  // of the first run
  std::optional<result> last_;
  std::optional<result> past_;  // the last run without faults that went past 2h
  // The first run needed the heuristic to place first copies among the
  // repetitions itself: so do the runs after it.
  bool spread_ = false;
  std::optional<placements> by_room_;
  // Per resource (medium, name), the runs made where it was full as placed.
  mutable std::map<std::pair<bool, std::string>, std::size_t> full_in_;
};

result repair::attempt(const placements& pins, const floors& f, bool spread_freely) const {
  adequation_graph work = Adequation_spec::copy_graph(g_);
  for (const auto& [id, floor] : f) AT::set_opn_not_before(work, id, floor);
  marks_.restore();
  placements kept_apart = pins;
  for (const auto& [id, at] : apart_) kept_apart[id] = at;
  result done = run_(std::move(work), kept_apart, spread_freely);
  for (const full_resource& full : full_resources_of(done.first, h_)) ++full_in_[{full.medium, full.name}];
  return done;
}

std::vector<fault> repair::faults_of(adequation_graph& done) const {
  std::vector<fault> out;
  // Without a Delay, a value is stored again only by its producer's next
  // run, a hyper-period after the last: a schedule that ends within the
  // hyper-period reads every value before.
  if (!delays_) {
    double latest = 0.0;
    for (const auto [id, op] : done.operations)
      if (op.t_opn_operator) latest = std::max(latest, end_of(op));
    if (latest <= h_ + tolerance({latest, h_})) return out;
  }
  for (const early_read& r : late_delay_readers(done, h_)) out.emplace_back(r);
  // The reads of a Delay's memory that the caller's runs put on another
  // operator (`Delay_memory::with_delays_apart`) are left to them.
  std::unordered_set<adeq_id> apart;
  for (const Delay_memory::overwritten_delay& o : Delay_memory::overwritten_delay_values(done)) apart.insert(o.reader);
  for (const late_value& v : overwritten_values(done, h_)) {
    const adeq_id key = std::visit(
        [](const auto& x) {
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, early_turn>)
            return x.read;
          else
            return x.read != x.producer ? x.read : x.reader;
        },
        v);
    if (apart.count(key) == 0) std::visit([&](const auto& x) { out.emplace_back(x); }, v);
  }
  return out;
}

std::optional<adeq_id> repair::past_twice(const adequation_graph& done) const {
  std::optional<adeq_id> last;
  for (const auto [id, op] : done.operations)
    if (op.t_opn_operator && (!last || op.t_opn_esfs > done.operations.find(*last)->t_opn_esfs)) last = id;
  if (last && done.operations.find(*last)->t_opn_esfs >= 2.0 * h_) return last;
  return std::nullopt;
}

std::optional<full_resource> repair::full_resource_of(const adequation_graph& run_of, bool filled_exactly) const {
  std::vector<full_resource> full = full_resources_of(run_of, h_, filled_exactly);
  if (full.empty()) return std::nullopt;
  std::size_t most = 0, at = 0;
  for (std::size_t i = 0; i < full.size(); ++i)
    if (const auto n = full_in_.find({full[i].medium, full[i].name}); n != full_in_.end() && n->second > most)
      std::tie(most, at) = std::pair{n->second, i};
  return std::move(full[at]);
}

void repair::refuse_if_untimed_apart(const Architecture::Unable_To_Transfer& u) const {
  const char* const location = "Latency_adequation_multi.refuse_if_untimed_apart";
  const auto names = [](const std::vector<Types::operator_class>& oprs) {
    std::string out;
    for (std::size_t i = 0; i < oprs.size(); ++i)
      out += (i == 0 ? "" : i + 1 == oprs.size() ? " or " : ", ") + AT::get_opr_name(oprs[i]);
    return out;
  };
  if (!untimed_type(u.type_name())) return;
  for (const auto [id, op] : g_.operations) {
    if (!AT::is_calcul(op)) continue;
    for (const AT::adeq_dependence& d : op.t_opn_succ_dependences) {
      if (d.source_port->type_name != u.type_name()) continue;
      const adeq_operation& to = operation_at(g_, d.destination, location);
      if (!AT::is_calcul(to)) continue;
      const std::vector<Types::operator_class> from_on = able_operators(g_, id), to_on = able_operators(g_, d.destination);
      if (from_on.empty() || to_on.empty()) continue;
      const bool shared = std::any_of(from_on.begin(), from_on.end(), [&](const Types::operator_class& a) {
        return std::any_of(to_on.begin(), to_on.end(),
                           [&](const Types::operator_class& b) { return AT::get_opr_name(a) == AT::get_opr_name(b); });
      });
      if (shared) continue;
      throw Failure(Printf::sprintf("%s One passes from %s to %s, which no operator may both run (the first on %s, "
                                    "the second on %s).",
                                    u.message(), AT::get_opn_fullname(g_, id), AT::get_opn_fullname(g_, d.destination),
                                    names(from_on), names(to_on)));
    }
  }
}

void repair::refuse_if_full_as_constrained() const {
  if (const std::optional<full_resource> full = full_as_constrained(g_, h_))
    throw Failure(Printf::sprintf(
        "%s The operations that the constraints put on %s take %s of every hyper-period %d there.",
        Assignment::msg_no_schedule(), full->name, figure(full->work), Application::get_hyper_period()));
}

void repair::refuse_if_read_after_next_run() const {
  const char* const location = "Latency_adequation_multi.adequation";
  std::set<std::pair<adeq_id, adeq_id>> seen;
  for (const std::vector<fault>* faults : {&first_faults_, &late_})
    for (const fault& f : *faults) {
      const auto* o = std::get_if<overwritten_read>(&f);
      if (o == nullptr || !seen.emplace(o->producer, o->reader).second) continue;
      // A producer with copies runs again when its next copy does, which
      // may wait: only one that runs once in the hyper-period runs again
      // exactly a hyper-period later.
      const adeq_operation& producer = operation_at(g_, o->producer, location);
      if (producer.t_opn_period <= 0 || static_cast<double>(producer.t_opn_period) < h_ ||
          producer.t_opn_copy_index != 0 || (producer.t_opn_copied && *producer.t_opn_copied > 0))
        continue;
      const std::optional<delay_loop> ways = loop_through(g_, o->producer, o->reader);
      if (!ways) continue;
      const double least = loop_length(g_, *ways, nullptr);
      if (longer_than(least, producer.t_opn_period))
        throw Failure(Printf::sprintf(
            "The operation %s reads the value of %s at least %s after %s starts, each operation on the ways between "
            "them on its fastest operator and no transfer counted, longer than the period %d of %s, which runs again "
            "then: no schedule keeps it.",
            AT::get_opn_fullname(g_, o->reader), AT::get_opn_fullname(g_, o->producer), figure(least),
            AT::get_opn_fullname(g_, o->producer), producer.t_opn_period, AT::get_opn_fullname(g_, o->producer)));
    }
}

void repair::refuse_past_twice(const adequation_graph& done) const {
  refuse_if_full_as_constrained();
  refuse_if_read_after_next_run();
  const adeq_id last = *past_twice(done);
  const auto [least, which] = latest_least_start(g_, h_);
  if (least >= 2.0 * h_ - tolerance({least, h_}))
    throw Failure(Printf::sprintf(
        "The schedule runs past twice the hyper-period %d (%s starts at %s at the earliest): the transient sequence "
        "before the loop, one hyper-period long, cannot hold it, and no executive can be generated for it.",
        Application::get_hyper_period(), AT::get_opn_fullname(g_, which), Printf::sprintf("%g", least)));
  // An operator or a medium fuller than a hyper-period as placed pushes
  // each hyper-period's operations later than the last's.
  if (const std::optional<full_resource> full = full_resource_of(done))
    throw Failure(Printf::sprintf(
        "The schedule runs past twice the hyper-period %d (%s starts at %s) with every placement tried: %s; the "
        "transient sequence before the loop, one hyper-period long, cannot hold it, and no schedule found keeps "
        "within it.",
        Application::get_hyper_period(), AT::get_opn_fullname(done, last),
        Printf::sprintf("%g", done.operations.find(last)->t_opn_esfs),
        filled(full->name, full->medium, full->work, Application::get_hyper_period())));
  throw Failure(Printf::sprintf(
      "The schedule runs past twice the hyper-period %d (%s starts at %s) with every placement tried, though its "
      "dependences, each operation on its fastest operator and no transfer counted, let every operation start by "
      "%s: the transient sequence before the loop, one hyper-period long, cannot hold it, and no schedule found "
      "keeps within it.",
      Application::get_hyper_period(), AT::get_opn_fullname(done, last),
      Printf::sprintf("%g", done.operations.find(last)->t_opn_esfs), Printf::sprintf("%g", least)));
}

void repair::find_loops(const std::vector<fault>& first) {
  const char* const location = "Latency_adequation_multi.adequation";
  for (const fault& f : first) {
    const auto* r = std::get_if<early_read>(&f);
    if (r == nullptr) continue;
    // A reader of a Delay whose other readers close a loop may itself only
    // feed forward.
    if (looped_.count(r->delay) > 0) {
      if (!loop_of(g_, *r) && !loop_through_delays(g_, r->reader)) forward_.insert(r->reader);
      continue;
    }
    std::optional<delay_loop> loop = loop_of(g_, *r);
    if (!loop) {
      // A loop through several Delays: its operations against the periods
      // of all of them.
      if (const std::optional<delays_loop> l = loop_through_delays(g_, r->reader)) {
        const double least = delays_loop_length(g_, *l);
        const std::int64_t periods = delays_loop_periods(g_, *l);
        if (longer_than(least, periods)) {
          std::string delays;
          for (const adeq_id d : l->delays) delays += (delays.empty() ? "" : " and ") + AT::get_opn_fullname(g_, d);
          throw Failure(loop_of_delays_too_long(delays_loop_names(g_, *l), delays, least, periods, false));
        }
      } else {
        forward_.insert(r->reader);
      }
      continue;
    }
    looped_.insert(r->delay);
    const std::int64_t period = operation_at(g_, r->delay, location).t_opn_period;
    const std::optional<delay_loop> round = round_of(g_, *loop);
    const double least = loop_length(g_, round ? *round : *loop, nullptr);
    if (longer_than(least, period))
      throw Failure(loop_too_long(loop_names(g_, *loop), AT::get_opn_fullname(g_, r->delay), least, period));
    loops_.push_back(std::move(*loop));
  }
}

std::optional<std::int64_t> repair::first_operator(adeq_id id) const {
  const adeq_operation* op = first_->first.operations.find(id);
  if (op == nullptr || !op->t_opn_operator || AT::is_medium(*op->t_opn_operator)) return std::nullopt;
  return AC::get_opr_identifier(first_->second, *op->t_opn_operator);
}

bool repair::pin_where_able(placements& out, adeq_id id, std::int64_t at) const {
  for (const Types::operator_class& opr : able_operators(g_, id))
    if (AC::get_opr_identifier(first_->second, opr) == at) {
      for (const adeq_id c : Delay_memory::copies_of_operation(g_, id)) out[c] = at;
      return true;
    }
  return false;
}

placements repair::as_first() const {
  placements out;
  for (const auto [id, op] : g_.operations)
    if (const auto o = first_operator(id)) out[id] = *o;
  return out;
}

// Each late reader (with its copies) on its Delay's operator, no transfer
// between them, where it can run there; a reader of a value carried too late
// too.
placements repair::readers_home(const std::vector<fault>& first) const {
  placements out = as_first();
  std::set<std::string> moved;
  for (const fault& f : first) {
    if (looped_.count(source_of(f)) > 0 || std::holds_alternative<early_turn>(f)) continue;
    if (const auto* o = std::get_if<overwritten_read>(&f); o != nullptr && o->read == o->producer) continue;
    if (!moved.insert(path_key(operation_at(g_, held(f), "Latency_adequation_multi.readers_home"))).second) continue;
    if (const std::optional<std::int64_t> home = first_operator(source_of(f))) pin_where_able(out, held(f), *home);
  }
  return out;
}

// A value read on its producer's operator after the producer's next run:
// the producer (with its copies) on the operator of its earliest reader
// elsewhere, so that the readers there take it without a transfer and the
// late readers read a copy of it that a transfer stores later, waiting for
// them.
placements repair::producers_with_readers(const std::vector<fault>& first) const {
  const char* const location = "Latency_adequation_multi.producers_with_readers";
  placements out = as_first();
  std::set<adeq_id> moved;
  for (const fault& f : first) {
    const auto* o = std::get_if<overwritten_read>(&f);
    if (o == nullptr || o->read != o->producer || !moved.insert(o->producer).second) continue;
    const std::optional<std::int64_t> home = first_operator(o->producer);
    std::optional<std::int64_t> there;
    double earliest = infinity;
    std::vector<adeq_id> stack{o->producer};
    std::unordered_set<adeq_id> seen{o->producer};
    while (!stack.empty()) {
      const adeq_id x = stack.back();
      stack.pop_back();
      for (const AT::adeq_dependence& dep : operation_at(g_, x, location).t_opn_succ_dependences) {
        if (!AT::reads_value(dep) || !seen.insert(dep.destination).second) continue;
        if (AT::is_communication_id(first_->first, dep.destination)) {
          stack.push_back(dep.destination);
          continue;
        }
        const std::optional<std::int64_t> at = first_operator(dep.destination);
        const adeq_operation* reader = first_->first.operations.find(dep.destination);
        if (at && at != home && reader != nullptr && reader->t_opn_esfs < earliest) {
          earliest = reader->t_opn_esfs;
          there = at;
        }
      }
    }
    if (there) pin_where_able(out, o->producer, *there);
  }
  return out;
}

// A value read after its producer's next run by an operation that waits for
// the producer itself (a mode tested by the condition output of the
// alternative it chooses, say): holding the producer back holds that reader
// back by as much, and only shorter ways keep the read before the next run.
// The producer, the operations on the ways from it to such a reader and the
// reader (each with its copies) on one operator, with no transfer between
// them: where the first run put most of what feeds those ways from outside,
// so that they wait for no transfer of it either, else where it put the
// reader, else the producer, the first where they can all run. The others
// stay as the first run left them. Ways that meet make one group, so that
// each operation is walked once.
placements repair::ways_alone(const std::vector<fault>& first) const {
  const char* const location = "Latency_adequation_multi.ways_alone";
  placements out = as_first();
  // What the late readers wait for, within one hyper-period (the values of
  // Delays are of the one before).
  std::unordered_set<adeq_id> before;
  std::vector<adeq_id> stack;
  for (const fault& f : first)
    if (const auto* o = std::get_if<overwritten_read>(&f); o != nullptr && before.insert(o->reader).second)
      stack.push_back(o->reader);
  while (!stack.empty()) {
    const adeq_operation& op = operation_at(g_, stack.back(), location);
    stack.pop_back();
    for (const adeq_id y : op.t_opn_predecessors)
      if (!AT::is_delaying(operation_at(g_, y, location)) && before.insert(y).second) stack.push_back(y);
  }
  // From each producer, forward among them; a walk that meets the group of
  // another producer joins it (that walk went on from there already).
  std::unordered_map<adeq_id, std::size_t> group_of;
  std::vector<std::size_t> parent;
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::vector<std::vector<adeq_id>> members;
  for (const fault& f : first) {
    const auto* o = std::get_if<overwritten_read>(&f);
    if (o == nullptr || group_of.count(o->producer) > 0 || before.count(o->producer) == 0) continue;
    const std::size_t mine = parent.size();
    parent.push_back(mine);
    members.emplace_back();
    group_of[o->producer] = mine;
    members[mine].push_back(o->producer);
    stack.push_back(o->producer);
    while (!stack.empty()) {
      const adeq_operation& op = operation_at(g_, stack.back(), location);
      stack.pop_back();
      if (AT::is_delaying(op)) continue;
      for (const adeq_id y : op.t_opn_successors) {
        if (before.count(y) == 0) continue;
        if (const auto it = group_of.find(y); it != group_of.end()) {
          parent[root(it->second)] = root(mine);
          continue;
        }
        group_of[y] = mine;
        members[mine].push_back(y);
        stack.push_back(y);
      }
    }
  }
  std::map<std::size_t, std::vector<adeq_id>> groups;
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::vector<adeq_id>& into = groups[root(i)];
    into.insert(into.end(), members[i].begin(), members[i].end());
  }
  std::unordered_map<adeq_id, adeq_id> reader_of;  // producer -> a late reader
  for (const fault& f : first)
    if (const auto* o = std::get_if<overwritten_read>(&f)) reader_of.emplace(o->producer, o->reader);
  for (const auto& [ignored, group] : groups) {
    // The group's first producer names the operators tried.
    const adeq_id producer = group.front();
    // What feeds the ways from outside, counted by its operator in the
    // first run.
    std::optional<std::int64_t> feeders;
    {
      const std::unordered_set<adeq_id> in(group.begin(), group.end());
      std::map<std::int64_t, std::size_t> count;
      for (const adeq_id x : group)
        for (const adeq_id y : operation_at(g_, x, location).t_opn_predecessors)
          if (in.count(y) == 0 && !AT::is_delaying(operation_at(g_, y, location)))
            if (const auto at = first_operator(y)) ++count[*at];
      std::size_t most = 0;
      for (const auto& [at, n] : count)
        if (n > most) std::tie(most, feeders) = std::pair{n, std::optional<std::int64_t>(at)};
    }
    std::optional<std::int64_t> where;
    for (const std::optional<std::int64_t> at :
         {feeders, first_operator(reader_of.at(producer)), first_operator(producer)}) {
      if (!at) continue;
      placements trial;
      bool able = true;
      for (const adeq_id x : group) able = able && pin_where_able(trial, x, *at);
      if (able) {
        where = at;
        break;
      }
    }
    if (!where) continue;
    for (const adeq_id x : group) pin_where_able(out, x, *where);
  }
  return out;
}

// Each late reader on the operator that has the most room, as the first run
// left them.
placements repair::readers_roomiest(const std::vector<fault>& first) const {
  const adequation_state& s = first_->second;
  placements out = as_first();
  std::unordered_map<std::int64_t, double> busy;
  for (const auto [id, op] : g_.operations)
    if (op.t_opn_copy_index == 0 && AT::is_calcul(op))
      if (const auto at = first_operator(id)) busy[*at] += share(g_, id, s.identifiers.at(*at));
  std::set<std::string> moved;
  for (const fault& f : first) {
    const adeq_id reader = held(f);
    if (looped_.count(source_of(f)) > 0 ||
        !moved.insert(path_key(operation_at(g_, reader, "Latency_adequation_multi.readers_roomiest"))).second)
      continue;
    const std::optional<std::int64_t> now = first_operator(reader);
    if (const auto there = roomiest(g_, s, reader, busy, [&](std::int64_t at) { return at == now; })) {
      const std::int64_t at = AC::get_opr_identifier(s, *there);
      for (const adeq_id c : Delay_memory::copies_of_operation(g_, reader)) out[c] = at;
    }
  }
  return out;
}

// The loops that share operations on one operator together, where the
// longest of them is shortest, with every copy of their Delays (the copies
// share the Delay's memory); the other operations that the first run put on
// their operators go elsewhere, to the operator they may run on that has the
// most room, when the operator has no room left for them, or, `strictly`,
// whenever they can. Strictly, the readers of a Delay that only feeds
// forward and the Delay are a group of their own on the reader's operator.
placements repair::loops_alone(bool strictly, const std::vector<fault>& first) const {
  const char* const location = "Latency_adequation_multi.loops_alone";
  const adequation_state& s = first_->second;
  placements pinned = as_first(), out;
  // Groups of operations, by the loops (or readers and Delays) they hold.
  std::vector<std::vector<adeq_id>> groups;
  {
    std::unordered_map<adeq_id, std::size_t> group_of;
    const auto add = [&](const std::vector<adeq_id>& operations) {
      std::optional<std::size_t> joined;
      for (const adeq_id x : operations)
        if (const auto it = group_of.find(x); it != group_of.end()) {
          joined = it->second;
          break;
        }
      if (!joined) {
        joined = groups.size();
        groups.emplace_back();
      }
      for (const adeq_id x : operations)
        if (group_of.emplace(x, *joined).second) groups[*joined].push_back(x);
    };
    for (const delay_loop& l : loops_) add(l.operations);
    if (strictly)
      for (const fault& f : first)
        if (const auto* r = std::get_if<early_read>(&f); r != nullptr && looped_.count(r->delay) == 0)
          add({r->reader, r->delay});
  }
  std::unordered_map<std::int64_t, double> load;  // per operator identifier
  std::set<std::int64_t> of_groups;               // the operators of the groups
  std::set<std::string> grouped;                  // paths
  for (const std::vector<adeq_id>& group : groups) {
    // Where the loops of the group are shortest; a group of readers where
    // its first reader is. Where the groups before leave it room, first.
    std::optional<Types::operator_class> where;
    double best = infinity;
    bool best_fits = false;
    for (const Types::operator_class& opr : AC::operators_of_constraints({})) {
      double longest = 0.0;
      for (const delay_loop& l : loops_)
        if (std::find(group.begin(), group.end(), l.reader) != group.end())
          longest = std::max(longest, loop_length(g_, l, &opr));
      bool runs = true;
      for (const adeq_id x : group) {
        const auto [library, name] = AT::deflibname(g_, x);
        runs = runs && Architecture::able_to_execute(library, name, AT::operator_of_operator_class(opr));
      }
      if (!runs) continue;
      if (longest == 0.0 && first_operator(group.front()) &&
          AC::get_opr_identifier(s, opr) == *first_operator(group.front()))
        longest = -1.0;  // readers stay where they are
      double need = load[AC::get_opr_identifier(s, opr)];
      {
        std::set<std::string> counted;
        for (const adeq_id x : group)
          if (counted.insert(path_key(operation_at(g_, x, location))).second) need += share(g_, x, opr);
      }
      const bool fits = need <= 1.0 + tolerance({need, 1.0});
      if (longest < infinity && ((fits && !best_fits) || (fits == best_fits && longest < best))) {
        best = longest;
        best_fits = fits;
        where = opr;
      }
    }
    if (!where) continue;  // spread by their constraints
    const std::int64_t at = AC::get_opr_identifier(s, *where);
    of_groups.insert(at);
    for (const adeq_id x : group) {
      const adeq_operation& op = operation_at(g_, x, location);
      // The copies of a Delay share its memory, and the copies of an
      // operation its place: all of them go there.
      for (const adeq_id c : Delay_memory::copies_of_operation(g_, x)) pinned[c] = out[c] = at;
      if (grouped.insert(path_key(op)).second) load[at] += share(g_, x, *where);
    }
  }
  // What stays on the other operators takes their room.
  for (const auto [id, op] : g_.operations) {
    if (op.t_opn_copy_index != 0 || grouped.count(path_key(op)) > 0 || !AT::is_calcul(op)) continue;
    if (const auto before = pinned.find(id); before != pinned.end() && of_groups.count(before->second) == 0)
      load[before->second] += share(g_, id, s.identifiers.at(before->second));
  }
  for (const auto [id, op] : g_.operations) {
    if (op.t_opn_copy_index != 0 || grouped.count(path_key(op)) > 0 || !AT::is_calcul(op)) continue;
    const auto before = pinned.find(id);
    if (before == pinned.end() || of_groups.count(before->second) == 0) continue;
    const Types::operator_class& there = s.identifiers.at(before->second);
    if (!strictly && load[before->second] + share(g_, id, there) <= 1.0 + tolerance({1.0})) {
      load[before->second] += share(g_, id, there);
      continue;
    }
    // Strictly, not on an operator of a group: it stays where it is when it
    // has no other.
    const std::optional<Types::operator_class> elsewhere =
        roomiest(g_, s, id, load, [&](std::int64_t at) { return strictly && of_groups.count(at) > 0; });
    if (!elsewhere) continue;
    const std::int64_t at = AC::get_opr_identifier(s, *elsewhere);
    load[at] += share(g_, id, *elsewhere);
    for (const adeq_id c : Delay_memory::copies_of_operation(g_, id)) out[c] = at;
  }
  return out;
}

const placements& repair::free_by_room() {
  if (by_room_) return *by_room_;
  const adequation_state& s = operators_state();
  std::unordered_map<std::int64_t, double> load;  // per operator identifier
  std::vector<std::pair<double, adeq_id>> free;    // by share, largest first
  for (const auto [id, op] : g_.operations) {
    if (op.t_opn_copy_index != 0 || !AT::is_calcul(op)) continue;
    const std::vector<Types::operator_class> able = able_operators(g_, id);
    if (able.size() == 1)
      load[AC::get_opr_identifier(s, able.front())] += share(g_, id, able.front());
    else if (able.size() > 1)
      free.emplace_back(share(g_, id, able.front()), id);
  }
  std::sort(free.begin(), free.end(), [](const auto& a, const auto& b) {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  });
  placements out;
  for (const auto& [ignored, id] : free) {
    const std::optional<Types::operator_class> there = roomiest(g_, s, id, load, [](std::int64_t) { return false; });
    if (!there) continue;
    const std::int64_t at = AC::get_opr_identifier(s, *there);
    load[at] += share(g_, id, *there);
    for (const adeq_id c : Delay_memory::copies_of_operation(g_, id)) out[c] = at;
  }
  return by_room_.emplace(std::move(out));
}

// The alternatives of a condition run one at a time: each operation under
// one condition counts, on each operator, its share scaled so that the
// alternatives of the condition together count as the largest of them
// (the operations that run for one value of it). Without this, a gathering
// of a loop with its mode counts both alternatives' work.
void repair::exclusive_shares(const std::vector<adeq_id>& units,
                              std::vector<std::map<std::int64_t, double>>& shares) const {
  const char* const location = "Latency_adequation_multi.fewest_transfers";
  struct alternatives {
    std::map<std::int64_t, double> all;                              // per operator
    std::map<std::int64_t, std::map<std::int64_t, double>> by_value;  // per value, per operator
    std::map<std::int64_t, double> scale;                            // per operator: largest / all
  };
  using variable = std::pair<adeq_id, const void*>;  // the operation and port that carry it
  std::map<variable, alternatives> conditions;
  std::vector<std::optional<variable>> of(units.size());
  for (std::size_t u = 0; u < units.size(); ++u) {
    const adeq_operation& op = operation_at(g_, units[u], location);
    if (!detail::under_condition(op) || op.t_opn_conditions.get().size() != 1) continue;
    const AT::adeq_condition& c = op.t_opn_conditions.get().front();
    if (!c.variable || !c.value) continue;
    of[u] = variable{c.variable->opn, c.variable->port.get()};
    alternatives& a = conditions[*of[u]];
    for (const auto& [at, w] : shares[u]) {
      a.all[at] += w;
      a.by_value[*c.value][at] += w;
    }
  }
  for (auto& [v, a] : conditions)
    for (const auto& [at, all] : a.all) {
      double largest = 0.0;
      for (const auto& [value, work] : a.by_value)
        if (const auto there = work.find(at); there != work.end()) largest = std::max(largest, there->second);
      a.scale[at] = all > 0.0 ? largest / all : 1.0;
    }
  for (std::size_t u = 0; u < units.size(); ++u)
    if (of[u])
      for (auto& [at, w] : shares[u]) w *= conditions.at(*of[u]).scale.at(at);
}

// The operations (each with its copies) gathered along the values they
// pass, first those that pass a value or a precedence of a type that no
// medium times, then the heaviest, as long as a gathering fits one operator
// alone, and the gatherings on the operators with the most room, the
// largest first: a placement that a heuristic spreading the operations for
// their ends misses, when the transfers it makes fill a medium or cannot
// be made. None when a gathering fits nowhere.
repair::gathering repair::gather(bool exclusive, bool untimed_only) const {
  const char* const location = "Latency_adequation_multi.fewest_transfers";
  // The operators by the identifiers of the runs (the same in every run).
  const adequation_state& s = operators_state();
  // The operations by the path their copies share, in the graph's order.
  std::unordered_map<std::string, std::size_t> unit_of;
  std::vector<adeq_id> units;
  for (const auto [id, op] : g_.operations)
    if (op.t_opn_copy_index == 0 && AT::is_calcul(op) && unit_of.emplace(path_key(op), units.size()).second)
      units.push_back(id);
  // Each one's share of every operator able to run it (per identifier).
  std::vector<std::map<std::int64_t, double>> shares(units.size());
  for (std::size_t u = 0; u < units.size(); ++u)
    for (const Types::operator_class& opr : able_operators(g_, units[u]))
      shares[u][AC::get_opr_identifier(s, opr)] = share(g_, units[u], opr);
  if (exclusive) exclusive_shares(units, shares);
  // The values passed between them over the hyper-period, by pair; and the
  // pairs that pass a value or a precedence of a type that no medium times,
  // which only one operator can hold.
  std::map<std::pair<std::size_t, std::size_t>, double> passed;
  std::set<std::pair<std::size_t, std::size_t>> together;
  std::map<std::string, bool> untimed;  // by type
  const auto no_medium_times = [&](const std::string& type) {
    const auto [at, made] = untimed.emplace(type, true);
    if (made) at->second = untimed_type(type);
    return at->second;
  };
  for (const auto [id, op] : g_.operations) {
    const auto from = unit_of.find(path_key(op));
    if (from == unit_of.end() || !AT::is_calcul(op)) continue;
    for (const AT::adeq_dependence& d : op.t_opn_succ_dependences) {
      const bool precedence = d.source_port->cls == Types::port_class::Precedence_Port;
      const bool only_together = no_medium_times(d.source_port->type_name);
      if (precedence && !only_together) continue;
      const adeq_operation& to = operation_at(g_, d.destination, location);
      const auto there = unit_of.find(path_key(to));
      if (there == unit_of.end() || there->second == from->second) continue;
      const auto pair = std::minmax(from->second, there->second);
      passed[pair] += static_cast<double>(d.source_port->dim);
      if (only_together) together.insert(pair);
    }
  }
  // Those that only one operator can hold first, then the heaviest.
  std::vector<std::pair<double, std::pair<std::size_t, std::size_t>>> heaviest;
  for (const auto& [pair, amount] : passed) heaviest.emplace_back(amount, pair);
  std::stable_sort(heaviest.begin(), heaviest.end(), [&](const auto& a, const auto& b) {
    const bool a_together = together.count(a.second) > 0, b_together = together.count(b.second) > 0;
    return a_together != b_together ? a_together : a.first > b.first;
  });
  // Gatherings, by a representative unit: their shares per operator able to
  // run every unit of them.
  std::vector<std::size_t> parent(units.size());
  for (std::size_t u = 0; u < units.size(); ++u) parent[u] = u;
  const auto root = [&](std::size_t u) {
    while (parent[u] != u) u = parent[u] = parent[parent[u]];
    return u;
  };
  const auto fits_alone = [](const std::map<std::int64_t, double>& load) {
    for (const auto& [at, w] : load)
      if (w <= 1.0 + tolerance({w, 1.0})) return true;
    return false;
  };
  bool apart = true;
  for (const auto& [amount, pair] : heaviest) {
    if (untimed_only && together.count(pair) == 0) continue;
    const std::size_t a = root(pair.first), b = root(pair.second);
    if (a == b) continue;
    std::map<std::int64_t, double> both;
    for (const auto& [at, w] : shares[a])
      if (const auto other = shares[b].find(at); other != shares[b].end()) both[at] = w + other->second;
    if (!fits_alone(both)) {
      apart = false;
      continue;
    }
    parent[b] = a;
    shares[a] = std::move(both);
  }
  // With `untimed_only`, only the gatherings of such pairs are placed.
  std::vector<std::size_t> gatherings, members(units.size(), 0);
  for (std::size_t u = 0; u < units.size(); ++u) ++members[root(u)];
  for (std::size_t u = 0; u < units.size(); ++u)
    if (root(u) == u && (!untimed_only || members[u] > 1)) gatherings.push_back(u);
  const auto least = [&](std::size_t r) {
    double w = infinity;
    for (const auto& [at, x] : shares[r]) w = std::min(w, x);
    return w;
  };
  std::stable_sort(gatherings.begin(), gatherings.end(),
                   [&](std::size_t a, std::size_t b) { return least(a) > least(b); });
  std::map<std::int64_t, double> load;
  std::map<std::size_t, std::int64_t> where;
  for (const std::size_t r : gatherings) {
    std::optional<std::int64_t> best;
    double room = -infinity;
    for (const auto& [at, w] : shares[r])
      if (const double left = 1.0 - load[at] - w; left > room) {
        room = left;
        best = at;
      }
    if (!best || room < -tolerance({room, 1.0})) return {};
    load[*best] += shares[r].at(*best);
    where[r] = *best;
  }
  gathering out;
  for (std::size_t u = 0; u < units.size(); ++u)
    if (const auto at = where.find(root(u)); at != where.end())
      for (const adeq_id c : Delay_memory::copies_of_operation(g_, units[u])) out.pins[c] = at->second;
  out.parts = gatherings.size();
  out.apart = apart;
  return out;
}

std::vector<fault> repair::delay_reads() const {
  std::vector<fault> out;
  for (const auto [id, op] : g_.operations)
    if (AT::is_delaying(op))
      for (const AT::adeq_dependence& dep : op.t_opn_succ_dependences)
        if (AT::reads_value(dep)) out.emplace_back(early_read{dep.destination, id, id, 0.0});
  return out;
}

// Each late reader of a Delay that only feeds forward on its Delay's
// operator, as `readers_home`, and what follows it up to the next Delays
// left to the heuristic on any operator: held back, the reader holds them
// back too, and where the first run put them they may wait for a transfer
// past twice the hyper-period where the reader's operator has room for them.
placements repair::readers_ahead(const std::vector<fault>& first) const {
  const char* const location = "Latency_adequation_multi.readers_ahead";
  placements out = readers_home(first);
  std::vector<adeq_id> stack;
  for (const fault& f : first)
    if (const auto* r = std::get_if<early_read>(&f); r != nullptr && forward_.count(r->reader) > 0)
      stack.push_back(r->reader);
  // One walk for all of them: what follows one reader follows it however
  // it is reached.
  std::unordered_set<adeq_id> seen(stack.begin(), stack.end());
  while (!stack.empty()) {
    const adeq_operation& op = operation_at(g_, stack.back(), location);
    stack.pop_back();
    if (AT::is_delaying(op)) continue;
    for (const adeq_id y : op.t_opn_successors)
      if (seen.insert(y).second) {
        if (!AT::is_delaying(operation_at(g_, y, location))) out.erase(y);
        stack.push_back(y);
      }
  }
  return out;
}

// As `readers_ahead`, and what feeds each Delay read early that only feeds
// forward, back to the operations of other periods, on the Delay's
// operator: its store then waits for no transfer of theirs, and where the
// first run put them their transfers may queue behind those of the readers
// held back, so that each round stores as much later as it held them back.
placements repair::feeders_home(const std::vector<fault>& first, const placements& ahead) const {
  const char* const location = "Latency_adequation_multi.feeders_home";
  placements out = ahead;
  // One walk for all of them, each operation once.
  std::unordered_set<adeq_id> seen;
  for (const fault& f : first) {
    const auto* r = std::get_if<early_read>(&f);
    if (r == nullptr || forward_.count(r->reader) == 0 || !seen.insert(r->delay).second) continue;
    const std::optional<std::int64_t> home = first_operator(r->delay);
    if (!home) continue;
    const adeq_operation& delay = operation_at(g_, r->delay, location);
    std::vector<adeq_id> stack{r->delay};
    while (!stack.empty()) {
      const adeq_operation& op = operation_at(g_, stack.back(), location);
      stack.pop_back();
      for (const adeq_id y : op.t_opn_predecessors) {
        const adeq_operation& p = operation_at(g_, y, location);
        if (AT::is_delaying(p) || !AT::is_calcul(p) || p.t_opn_period != delay.t_opn_period ||
            !seen.insert(y).second)
          continue;
        pin_where_able(out, y, *home);
        stack.push_back(y);
      }
    }
  }
  return out;
}

std::pair<floors, std::set<adeq_id>> repair::displacing(const adequation_graph& done,
                                                        const std::vector<fault>& late) const {
  // Per operator, the times from which each operation that comes too late
  // could have started (its inputs there) to where it did, and the end it
  // would have had: a Delay whose value is read too early, a reader of a
  // value after its producer has run again.
  struct window {
    adeq_id late;
    double from, to, end;
  };
  std::map<std::string, std::vector<window>> by_operator;
  for (const fault& f : late) {
    std::optional<adeq_id> x;
    if (const auto* r = std::get_if<early_read>(&f)) x = r->delay;
    if (const auto* o = std::get_if<overwritten_read>(&f)) x = o->reader;
    const adeq_operation* d = x ? done.operations.find(*x) : nullptr;
    if (d == nullptr || !d->t_opn_operator || AT::is_medium(*d->t_opn_operator)) continue;
    double ready = d->t_opn_not_before;
    for (const adeq_id p : d->t_opn_predecessors)
      if (const adeq_operation* q = done.operations.find(p); q != nullptr && q->t_opn_operator)
        ready = std::max(ready, end_of(*q));
    if (d->t_opn_esfs > ready + tolerance({ready, d->t_opn_esfs, h_}))
      by_operator[AT::get_opr_name(*d->t_opn_operator)].push_back(
          {*x, ready, d->t_opn_esfs, ready + end_of(*d) - d->t_opn_esfs});
  }
  std::pair<floors, std::set<adeq_id>> out;
  if (by_operator.empty()) return out;
  // What started there in such a time and ran past its start: the list
  // scheduling chose it first for what follows it, where nothing follows a
  // Delay in its iteration (its value is read in the next one).
  for (const auto [id, op] : done.operations) {
    if (!op.t_opn_operator || AT::is_medium(*op.t_opn_operator) || AT::is_communication(op)) continue;
    const auto w = by_operator.find(AT::get_opr_name(*op.t_opn_operator));
    if (w == by_operator.end()) continue;
    const double end = end_of(op);
    for (const window& x : w->second) {
      const double tol = tolerance({x.from, x.to, op.t_opn_esfs, h_});
      if (id != x.late && op.t_opn_esfs + tol >= x.from && op.t_opn_esfs + tol < x.to && end > x.from + tol) {
        out.first[id] = std::max(out.first[id], x.end);
        out.second.insert(x.late);
      }
    }
  }
  return out;
}

std::optional<result> repair::rounds(const placements& pins, std::vector<fault> still, bool spread_freely,
                                     bool delays_first, int most) {
  // The readers held back where the first run left them late; elsewhere as
  // each run finds them.
  floors held_back;
  // With `delays_first`: where something took the place of the late
  // operation of a fault, that is held back instead of what the fault
  // holds back.
  std::pair<floors, std::set<adeq_id>> before_delays;
  if (delays_first) before_delays = displacing(first_->first, still);
  std::map<adeq_id, double> step_before;
  // Per copy of a Delay held back for its turn: the end of the read it
  // waits for, in the last run and in the one before.
  std::map<adeq_id, double> awaited, awaited_before;
  for (int round = 0; round < most; ++round) {
    std::map<adeq_id, double> step;
    const auto hold = [&](adeq_id id, double floor) {
      double& now = held_back[id];
      if (floor > now) {
        step[id] = std::max(step[id], floor - now);
        now = floor;
      }
    };
    for (const fault& f : still) {
      if (const auto* r = std::get_if<early_read>(&f); r != nullptr && before_delays.second.count(r->delay) > 0)
        continue;
      if (const auto* o = std::get_if<overwritten_read>(&f); o != nullptr && before_delays.second.count(o->reader) > 0)
        continue;
      const auto [id, floor] = floor_of(f);
      hold(id, floor);
    }
    for (const auto& [id, floor] : before_delays.first) hold(id, floor);
    // Nothing held back further: the run would be the last one again.
    if (round > 0 && step.empty()) break;
    // Every reader pushed on by as much as the round before: holding it
    // back holds back what it waits for by as much, and this placement
    // cannot keep it. Unless what the copies of a Delay wait for stayed
    // where it was: their stores there follow them once the slack before
    // them is used up.
    const auto same = [](const auto& a, const auto& b) {
      return a.first == b.first && std::fabs(a.second - b.second) <= tolerance({a.second, b.second});
    };
    const bool awaited_stayed = !awaited.empty() && awaited.size() == awaited_before.size() &&
                                std::equal(awaited.begin(), awaited.end(), awaited_before.begin(), same);
    if (!step.empty() && step.size() == step_before.size() &&
        std::equal(step.begin(), step.end(), step_before.begin(), same) && !awaited_stayed)
      break;
    step_before = std::move(step);
    result done;
    try {
      done = attempt(pins, held_back, spread_freely || spread_);
    } catch (const Failure&) {
      // No room for the readers held back there.
      break;
    } catch (const Architecture::Unable_To_Transfer&) {
      // Placed so, the operations would need a transfer that a medium does
      // not time, which the first run did without: the placement fails.
      break;
    }
    still = faults_of(done.first);
    if (delays_first) before_delays = displacing(done.first, still);
    awaited_before = std::move(awaited);
    awaited.clear();
    for (const fault& f : still)
      if (const auto* t = std::get_if<early_turn>(&f))
        awaited[t->copy] = end_of(operation_at(done.first, t->read, "Latency_adequation_multi.rounds"));
    if (still.empty()) {
      if (!past_twice(done.first)) return done;
      // Kept, but too long for an executive: the next placement is tried.
      past_.emplace(std::move(done));
      return std::nullopt;
    }
    late_ = still;
    last_.emplace(std::move(done));
  }
  return std::nullopt;
}

std::optional<result> repair::rounds_keeping_refusal(const placements& pins, bool spread_freely,
                                                     std::vector<fault> still, bool delays_first, int most) {
  std::vector<fault> late = late_;
  std::optional<result> last = std::move(last_), past = std::move(past_);
  last_.reset();
  past_.reset();
  if (std::optional<result> done = rounds(pins, std::move(still), spread_freely, delays_first, most)) return done;
  late_ = std::move(late);
  last_ = std::move(last);
  past_ = std::move(past);
  return std::nullopt;
}

void repair::first_elsewhere(const std::exception& e) {
  // A loop through a Delay that no operator keeps within its period is
  // the cause, when there is one.
  find_loops(delay_reads());
  // Kept for the refusal when no run ends.
  const std::vector<delay_loop> loops = std::move(loops_);
  loops_.clear();
  looped_.clear();
  // First, where operations run under conditions, the operations gathered
  // along the values they pass, each gathering on one operator: where the
  // pre-assignment parted operations that pass values (a mode's
  // alternatives from the loop whose values they combine), its operators
  // wait for the transfers between them and run out of gaps, where
  // gathered they need none. This placement pins every operation, so its
  // runs cost a fraction of one spreading them freely; where its readers
  // stay late after its rounds, the placements below are tried as before,
  // and the refusal is theirs.
  if (std::optional<result> done = gathered_first()) {
    first_.emplace(std::move(*done));
    return;
  }
  // A first copy fits between no repetitions on the operator that the
  // pre-assignment gave it, whose rule (the durations of an operator
  // within the greatest common divisor of their periods) is stricter than
  // the gaps: the heuristic places those operations itself. Or the
  // operations free to go anywhere took the gaps that a constrained one
  // needed on its operator: they go where there is most room.
  const placements by_room = free_by_room();
  const placements none;
  std::vector<std::pair<const placements*, bool>> tried{{&none, true}, {&by_room, false}, {&by_room, true}};
  // A transfer that no medium times, which those placements could not do
  // without either: the operations that pass it on one operator each, the
  // others where the pre-assignment put them or anywhere.
  const placements untimed =
      dynamic_cast<const Architecture::Unable_To_Transfer*>(&e) != nullptr ? untimed_together() : placements{};
  if (!untimed.empty()) tried.insert(tried.end(), {{&untimed, false}, {&untimed, true}});
  for (const auto& [pins, spread_freely] : tried) {
    try {
      first_.emplace(attempt(*pins, {}, spread_freely));
      first_pins_ = *pins;
      spread_ = spread_freely;
      break;
    } catch (...) {
      // The next one; placed there, the operations may need what the
      // application does not give (a transfer's duration on a medium,
      // say).
    }
  }
  // None ran: the refusal is the first one, with the operation that found
  // no gap when that was the cause.
  if (!first_) {
    refuse_if_full_as_constrained();
    // A loop through a Delay that the constraints put on operators where,
    // with the least transfers between them, it outlasts its period.
    for (const delay_loop& loop : loops) {
      const std::optional<delay_loop> round = round_of(g_, loop);
      const std::int64_t period = operation_at(g_, loop.delay, "Latency_adequation_multi.adequation").t_opn_period;
      if (const std::optional<double> least = least_constrained_round(g_, round ? *round : loop);
          least && longer_than(*least, period))
        throw Failure(loop_too_long_as_constrained(loop_names(g_, loop), AT::get_opn_fullname(g_, loop.delay),
                                                   *least, period));
    }
    if (const auto* n = dynamic_cast<const No_gap*>(&e))
      throw Failure(Printf::sprintf(
          "%s The first copy of %s (period %d, %s long where it is fastest) finds no gap between the repetitions of the "
          "operations placed before it on %s, with every placement tried.",
          Assignment::msg_no_schedule(), n->operation(), n->period(), figure(n->duration()),
          n->where().empty() ? std::string("none of the operators it may run on") : n->where()));
    if (const auto* u = dynamic_cast<const Architecture::Unable_To_Transfer*>(&e)) refuse_if_untimed_apart(*u);
    throw;
  }
}

// The rounds of the gathering tried first: those it keeps mostly settle in
// one or two, and where they do not, every further round costs a run before
// the placements that may keep them.
constexpr int gathered_rounds = 2;

std::optional<result> repair::gathered_first() {
  // Only where operations run under a condition: without alternatives, the
  // operations the pre-assignment parts are spread by the placements below
  // in fewer runs than the gathering's rounds take (control loops whose
  // Delays, gathered loop by loop, are read early round after round).
  // Tried once, with `gathered_before_any`: before any run, where the
  // first run finds no gap, or after it.
  if (gathered_tried_ || !any_under_condition()) return std::nullopt;
  gathered_tried_ = true;
  return gathered_run(fewest_transfers());
}

bool repair::any_under_condition() const {
  for (const auto [id, op] : g_.operations)
    if (detail::under_condition(op)) return true;
  return false;
}

// How many independent gatherings per operator make an application of
// many loops side by side, where each operator holds many whole loops and a
// loop spread over operators gains nothing the others do not take.
constexpr std::size_t many_parts = 8;

std::optional<result> repair::gathered_before_any() {
  if (gathered_tried_ || !any_under_condition()) return std::nullopt;
  // Each gathering a loop with its mode, whose alternatives run one at a
  // time: counted in full, the loops of an application loaded near its
  // operators' time fit on none of them.
  const gathering g = gather(true);
  if (!g.apart || g.pins.empty()) return std::nullopt;
  std::set<std::int64_t> operators;
  for (const auto& [id, at] : g.pins) operators.insert(at);
  if (operators.size() < 2 || g.parts < many_parts * operators.size()) return std::nullopt;
  gathered_tried_ = true;
  return gathered_run(g.pins);
}

std::optional<result> repair::gathered_run(const placements& gathered) {
  if (gathered.empty()) return std::nullopt;
  // A placement that keeps nothing leaves the refusal to the others, as if
  // it had not run.
  const auto full_in = full_in_;
  try {
    result done = attempt(gathered, {}, false);
    std::vector<fault> late = faults_of(done.first);
    std::optional<result> kept;
    if (late.empty())
      kept.emplace(std::move(done));
    else
      kept = rounds_keeping_refusal(gathered, false, std::move(late), false, gathered_rounds);
    if (kept && !past_twice(kept->first)) {
      first_pins_ = gathered;
      spread_ = false;
      return kept;
    }
  } catch (const Failure&) {
    // No gap there either.
  } catch (const Architecture::Unable_To_Transfer&) {
    // Gathered so, the operations would need a transfer that a medium does
    // not time.
  }
  full_in_ = full_in;
  return std::nullopt;
}

result repair::solve() {
  // Many loops side by side, each with a mode choosing how its values are
  // combined: the pre-assignment parts the modes' alternatives from the
  // loops whose values they combine, its run waits for their transfers one
  // by one on the medium and mostly keeps no schedule, at several times the
  // cost of a run of the loops gathered one by one, which pass no value
  // over a medium. The gathering is run first.
  if (std::optional<result> done = gathered_before_any()) return std::move(*done);
  try {
    first_.emplace(attempt({}, {}));
  } catch (const Failure& e) {
    if (std::string(e.what()) != Assignment::msg_no_schedule()) throw;
    first_elsewhere(e);
  } catch (const Architecture::Unable_To_Transfer& e) {
    // The pre-assignment's operators need a transfer that no medium times
    // (a precedence between two of them, say): the heuristic may place
    // those operations on one operator.
    first_elsewhere(e);
  }
  const std::vector<fault> first = faults_of(first_->first);
  first_faults_ = first;
  if (first.empty()) {
    // Nothing to hold back: the placements would all be this one.
    if (past_twice(first_->first)) refuse_past_twice(first_->first);
    return std::move(*first_);
  }
  late_ = first;
  find_loops(first);
  // After the pre-assignment's own run, first, where operations run under
  // conditions, the operations gathered along the values they pass (as
  // where that run finds no gap): a mode's alternatives parted from the
  // loop they serve run late on their operators, round after round,
  // whatever is held back.
  if (!spread_ && first_pins_.empty())
    if (std::optional<result> done = gathered_first()) return std::move(*done);
  // Then the placement of the first run itself, its late readers held
  // back: the operations it left free place themselves again around them,
  // which mostly settles readers that only feed forward in a round or two,
  // where pinning every operation where the first run put it can move the
  // faults from loop to loop round after round. Its refusal is the one of
  // the placements after it.
  if (std::optional<result> done = rounds(first_pins_, first)) return std::move(*done);
  late_ = first;
  const placements tried[] = {as_first(),
                              readers_home(first),
                              producers_with_readers(first),
                              readers_roomiest(first),
                              loops_alone(false, first),
                              loops_alone(true, first),
                              free_by_room(),
                              ways_alone(first)};
  for (std::size_t i = 0; i < std::size(tried); ++i) {
    const placements& pins = tried[i];
    // One placement that gives what another gave already is not run again;
    // nor is that of the first run, whose rounds were made above (from no
    // fault, its first round would be the first run again).
    if (pins == first_pins_ || std::find(std::begin(tried), std::begin(tried) + static_cast<std::ptrdiff_t>(i),
                                         pins) != std::begin(tried) + static_cast<std::ptrdiff_t>(i))
      continue;
    if (std::optional<result> done = rounds(pins, &pins == &tried[0] ? first : std::vector<fault>{}))
      return std::move(*done);
  }
  // The readers that only feed forward, with what follows them placed
  // afresh.
  if (!forward_.empty()) {
    const placements ahead = readers_ahead(first);
    if (std::optional<result> done = rounds(ahead, {}, true)) return std::move(*done);
    // And what feeds their Delays beside them. Where that keeps nothing
    // either, the refusal is the one of the placements before.
    if (const placements feeders = feeders_home(first, ahead); feeders != ahead)
      if (std::optional<result> done = rounds_keeping_refusal(feeders, true)) return std::move(*done);
  }
  // The operations gathered along the values they pass. Where that keeps
  // nothing either, the refusal is the one of the placements before.
  const placements gathered = fewest_transfers();
  if (!gathered.empty())
    if (std::optional<result> done = rounds_keeping_refusal(gathered, false)) return std::move(*done);
  // The operations that came too late placed first on their operators, what
  // took their place there waiting for them, as the first run left the
  // operations, then gathered along their values. Where that keeps nothing
  // either, the refusal is the one of the placements before.
  if (std::optional<result> done = rounds_keeping_refusal(as_first(), false, first, true)) return std::move(*done);
  if (!gathered.empty())
    if (std::optional<result> done = rounds_keeping_refusal(gathered, false, {}, true)) return std::move(*done);
  if (past_) refuse_past_twice(past_->first);
  refuse();
}

void repair::refuse() const {
  refuse_if_full_as_constrained();
  refuse_if_read_after_next_run();
  const char* const location = "Latency_adequation_multi.adequation";
  const adequation_graph& run_of = last_ ? last_->first : first_->first;
  // A loop rather than the readers it holds back, when there is one.
  for (const fault& f : late_) {
    const auto* r = std::get_if<early_read>(&f);
    if (r == nullptr) continue;
    const std::optional<delay_loop> loop = loop_of(g_, *r);
    if (!loop) continue;
    const std::optional<delay_loop> round = round_of(g_, *loop);
    const std::int64_t period = operation_at(g_, r->delay, location).t_opn_period;
    // The loop fits its period on its fastest operators. On the operators
    // the user's constraints allow, with the transfers between them, it may
    // not: that holds for every schedule, whatever fills a resource as
    // placed.
    if (const std::optional<double> least = constrained_length(g_, run_of, *loop, r->put);
        least && longer_than(*least, period))
      throw Failure(loop_too_long_as_constrained(loop_names(g_, *loop), AT::get_opn_fullname(g_, r->delay), *least,
                                                 period));
    // A resource full as placed holds it back, when there is one.
    if (const std::optional<full_resource> full = full_resource_of(run_of))
      throw Failure(loop_on_full_resource(loop_names(g_, *loop), AT::get_opn_fullname(g_, r->delay),
                                          loop_length(g_, round ? *round : *loop, nullptr), period, full->name,
                                          full->medium, full->work, Application::get_hyper_period()));
    if (const std::optional<double> placed = round_as_placed(g_, run_of, *loop, r->put);
        placed && longer_than(*placed, period))
      throw Failure(loop_too_long_as_placed(loop_names(g_, *loop), AT::get_opn_fullname(g_, r->delay), *placed, period));
    // The round fits its period as placed: the waits between its operations
    // hold it back, where an operator or a medium has no time left.
    if (const std::optional<full_resource> full = full_resource_of(run_of, true))
      throw Failure(loop_on_full_resource(loop_names(g_, *loop), AT::get_opn_fullname(g_, r->delay),
                                          loop_length(g_, round ? *round : *loop, nullptr), period, full->name,
                                          full->medium, full->work, Application::get_hyper_period()));
  }
  for (const fault& f : late_) {
    const auto* r = std::get_if<early_read>(&f);
    if (r == nullptr || loop_of(g_, *r)) continue;
    if (const std::optional<delays_loop> l = loop_through_delays(g_, r->reader)) {
      // As placed: each stretch between two Delays' values, its operations
      // and the transfers between them without the waits, up to its Delay;
      // unknown when one of them has no chain as placed.
      std::optional<double> placed = 0.0;
      delay_loop stretch;
      for (std::size_t i = 0; i + 1 < l->operations.size(); ++i) {
        const adeq_operation& op = operation_at(run_of, l->operations[i], location);
        if (stretch.operations.empty()) stretch.reader = l->operations[i];
        stretch.operations.push_back(l->operations[i]);
        if (AT::is_delaying(op)) {
          stretch.delay = l->operations[i];
          const std::optional<double> length = placed_length(run_of, stretch, stretch.delay);
          placed = placed && length ? std::optional<double>(*placed + *length) : std::nullopt;
          stretch.operations.clear();
        }
      }
      // Within the periods of its Delays as placed, the loop is not the
      // cause: what held its reader back is.
      const std::int64_t periods = delays_loop_periods(g_, *l);
      if (!placed || !longer_than(*placed, periods)) continue;
      std::string delays;
      for (const adeq_id d : l->delays) delays += (delays.empty() ? "" : " and ") + AT::get_opn_fullname(g_, d);
      throw Failure(loop_of_delays_too_long(delays_loop_names(g_, *l), delays, *placed, periods, true));
    }
  }
  const fault& f = late_.front();
  // A copy of a Delay named as the result names it ("m_2").
  const auto copy_name = [&](adeq_id x) {
    const adeq_operation& op = operation_at(run_of, x, location);
    return AT::get_opn_full_display_name(run_of, x) +
           (AT::is_delay(op) && op.t_opn_copied.value_or(op.t_opn_copy_index) > 0
                ? Printf::sprintf("_%d", op.t_opn_copy_index + 1)
                : std::string());
  };
  if (const auto* r = std::get_if<early_read>(&f)) {
    const double early = r->not_before - operation_at(run_of, r->reader, location).t_opn_esfs;
    // An operator or a medium fuller than a hyper-period as placed: the
    // schedule does not repeat, whatever the reader waits for.
    if (const std::optional<full_resource> full = full_resource_of(run_of))
      throw Failure(reader_on_full_resource(AT::get_opn_fullname(g_, r->reader), AT::get_opn_fullname(g_, r->delay),
                                            early, full->name, full->medium, full->work,
                                            Application::get_hyper_period()));
    throw Failure(reader_too_early(AT::get_opn_fullname(g_, r->reader), AT::get_opn_fullname(g_, r->delay), early));
  }
  // A value overwritten a hyper-period later is no wonder when the run goes
  // past twice the hyper-period: that is the refusal.
  if (past_twice(run_of)) refuse_past_twice(run_of);
  if (const auto* t = std::get_if<early_turn>(&f))
    throw Failure(Printf::sprintf(
        "The copies of the Delay %s take turns in one memory, and %s would store its value there before %s has "
        "read the value of the copy before, and no placement tried holds it back enough: no schedule found keeps it.",
        AT::get_opn_fullname(g_, t->delay), copy_name(t->copy), copy_name(t->read)));
  const auto& o = std::get<overwritten_read>(f);
  if (o.read != o.producer)
    throw Failure(Printf::sprintf(
        "The operation %s would take the value of %s, %s, after %s has run again, a hyper-period later, and no "
        "placement tried lets it take it before: no schedule found keeps it.",
        AT::get_opn_full_display_name(run_of, o.reader), AT::get_opn_full_display_name(run_of, o.producer),
        AT::is_communication_id(run_of, o.read) ? "carried by " + AT::get_opn_full_display_name(run_of, o.read)
                                                : std::string("received on its operator"),
        AT::get_opn_full_display_name(run_of, o.producer)));
  throw Failure(Printf::sprintf(
      "The operation %s would read the value of %s after %s has run again, a hyper-period later, on the same "
      "operator, and no placement tried lets it read it before: no schedule found keeps it.",
      AT::get_opn_fullname(g_, o.reader), AT::get_opn_fullname(g_, o.producer), AT::get_opn_fullname(g_, o.producer)));
}

// The first operator whose operations of positive length that run in every
// hyper-period take longer than the hyper-period h as placed: the executive
// runs them all again every hyper-period, and that operator falls behind a
// little more each time. Constants run once, before the loop; operations
// under a condition are left out (alternatives that exclude each other do
// not add up), so that the work counted is a least one.
std::optional<full_resource> overloaded(const adequation_graph& g, double h) {
  std::map<std::string, double> work;
  for (const auto [id, op] : g.operations) {
    if (!op.t_opn_status || !op.t_opn_operator || AT::is_medium(*op.t_opn_operator)) continue;
    if (!AT::is_calcul(op) || AT::is_constant(op) || detail::under_condition(op)) continue;
    const double d = end_of(op) - op.t_opn_esfs;
    if (d > 0.0) work[AT::get_opr_name(*op.t_opn_operator)] += d;
  }
  for (const auto& [opr, w] : work)
    if (w > h + tolerance({w, h})) return full_resource{opr, w, false};
  return std::nullopt;
}

}  // namespace

std::pair<adequation_graph, adequation_state> Make_multi::adequation(adequation_graph g) const {
  if (const std::optional<std::string> why = over_capacity(g)) throw Failure(*why);
  const auto once = [&] {
    return Delay_memory::with_delays_apart(
        g, [&](const placements& apart) { return adequation_with(g, apart); }, loop_operators);
  };
  apart_ = false;
  std::pair<adequation_graph, adequation_state> done = once();
  const auto h = static_cast<double>(Application::get_hyper_period());
  const std::optional<full_resource> over = overloaded(done.first, h);
  if (!over) return done;
  // The executive runs every operator's time line again each hyper-period:
  // that operator could not keep the periods. The adequation is made again,
  // each operation kept off the other hyper-periods' operations on its
  // operator.
  const std::string why = Printf::sprintf(
      "%s As the heuristic places them, the operations on %s that run in every hyper-period take %s of every "
      "hyper-period %d there, and no schedule found keeps each hyper-period's operations apart from the next "
      "one's on their operators.",
      Assignment::msg_no_schedule(), over->name, figure(over->work), Application::get_hyper_period());
  struct kept_apart {
    bool& on;
    explicit kept_apart(bool& b) : on(b) { on = true; }
    ~kept_apart() { on = false; }
  };
  try {
    const kept_apart apart(apart_);
    std::pair<adequation_graph, adequation_state> kept = once();
    if (!overloaded(kept.first, h)) return kept;
  } catch (const Failure&) {
    // The first overload is the cause: the runs kept apart only tried to
    // mend it.
  }
  throw Failure(why);
}

std::pair<adequation_graph, adequation_state> Make_multi::adequation_with(const adequation_graph& g,
                                                                         const placements& apart) const {
  return repair(g, apart, [this](adequation_graph work, const placements& pins, bool spread_freely) {
           return run_once(std::move(work), pins, spread_freely);
         }).solve();
}

}  // namespace Latency_adequation_multi
