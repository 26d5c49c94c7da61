/*
 * Packs periodic operations onto operators greedily, testing the summed durations on an operator
 * against the greatest common divisor of the periods there. The input records become shared
 * objects, are ordered by period and then by multiplicity, and fill a work queue that `assign`
 * drains. For each operation, `try_operators` turns the operators into feasible and infeasible
 * offers, and `allocate` records the chosen one. Allocations form a stack per operator with
 * cumulative figures, so reading or popping the newest is enough to know the operator's state.
 * Back-tracking feeds operations from that stack to the queue again, and a dead end leaves as a
 * `Failure`.
 */
#include "adequations/assignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Assignment {

namespace {

struct messages {
  std::string not_schedulable = "The system is not schedulable.";
  std::string no_schedule = "Corvane cannot find any schedule for this system.";
  std::string operators_required = "[At least %d operators are required]";
  std::string neither_multiple = "[Periods %s %s neither equal nor multiple]";
  std::string coprime = "[Two periods are coprime]";
};

// Built on first use, so a text asked for before `init` is the English one. `init` overwrites the
// same object, so references handed out earlier show the translation too.
messages& texts() {
  static messages m;
  return m;
}

std::string full_name(const ass_operation& o) {
  std::string out;
  for (const std::string& p : o.parent_path) out += p + "/";
  return out + o.name;
}

// The offer of an operator for the operation, from its newest allocation.
offer offer_of(const ass_operator& opr, const ass_operation& o) {
  const double exec = exec_on(o, opr.index);
  if (opr.allocations.empty()) return {opr.index, exec, static_cast<double>(o.period)};
  // Only the newest allocation is read, because its figures already cover the older ones. With
  // exec_sum 3 and comb_pgcd 10 there, an operation of period 15 and duration 1 gets the offer (4,
  // 5).
  const allocation& newest = opr.allocations.back();
  return {opr.index, exec + newest.exec_sum, compute_pgcd(static_cast<double>(o.period), newest.comb_pgcd)};
}

// Infinity marks an operator that cannot run the operation; a NaN duration is refused as well.
bool can_run(const ass_operation& o, std::int64_t index) { return std::isfinite(exec_on(o, index)); }

}  // namespace

void init() {
  messages& m = texts();
  m.not_schedulable = I18n::transl("The system is not schedulable.");
  m.no_schedule = I18n::transl("Corvane cannot find any schedule for this system.");
  m.operators_required = I18n::ftransl("[At least %d operators are required]");
  m.neither_multiple = I18n::ftransl("[Periods %s %s neither equal nor multiple]");
  m.coprime = I18n::ftransl("[Two periods are coprime]");
}

double exec_on(const ass_operation& o, std::int64_t index) {
  if (o.durations.empty()) return o.exec;
  if (index < 0 || static_cast<std::size_t>(index) >= o.durations.size())
    return std::numeric_limits<double>::infinity();
  const double there = o.durations[static_cast<std::size_t>(index)];
  // With exec 2 and durations {2, 5}, index 1 gives 2; with exec infinite and durations {infinity,
  // 5}, it gives 5.
  return std::isfinite(there) && std::isfinite(o.exec) ? o.exec : there;
}

const std::string& msg_not_schedulable() { return texts().not_schedulable; }
const std::string& msg_no_schedule() { return texts().no_schedule; }
const std::string& fmt_operators_required() { return texts().operators_required; }
const std::string& fmt_neither_multiple() { return texts().neither_multiple; }
const std::string& fmt_coprime() { return texts().coprime; }

Types::architecture_ptr get_main_archi() {
  const auto [library, name] = Application::get_main_archi();
  return Application::get_architecture(library, name);
}

std::int64_t get_nb_oprs() { return static_cast<std::int64_t>(get_main_archi()->operators.size()); }

// ---------------------------------------------------------------------------

std::vector<ass_operation_ptr> create_ass_operations(const std::vector<original_operation>& list) {
  // The records are shared, not copied, between the operation list, the queue, the allocations and
  // the removed list, so an entry added to `tried` at one placement is seen when the operation
  // comes back.
  std::vector<ass_operation_ptr> out;
  out.reserve(list.size());
  for (const original_operation& o : list)
    out.push_back(
        std::make_shared<ass_operation>(ass_operation{o.parent_path, o.name, o.period, o.exec, {}, o.durations}));
  return out;
}

std::vector<ass_operator> create_ass_operators(std::int64_t n) {
  std::vector<ass_operator> out;
  for (std::int64_t i = 0; i < n; ++i) out.push_back({i, {}});
  return out;
}

assignment create_assignment(const std::vector<original_operation>& list, std::int64_t n) {
  return {create_ass_operators(n), create_ass_operations(list), {}, {}};
}

std::vector<ass_operation_ptr> sort_opns_by_prd(const std::vector<ass_operation_ptr>& l) {
  // Inserting from the end of the list, each before the first of strictly
  // greater period, puts equal periods in the reverse of the input order:
  // a stable sort of the reversed list gives the same.
  std::vector<ass_operation_ptr> out(l.rbegin(), l.rend());
  // Periods A=10, B=5, C=10 are reversed to C, B, A and come out as B, C, A. An unstable sort
  // would lose this order of equal periods, which decides who is packed first.
  std::stable_sort(out.begin(), out.end(),
                   [](const ass_operation_ptr& a, const ass_operation_ptr& b) { return a->period < b->period; });
  return out;
}

// The list must already be in period order, since runs of equal periods are taken to be
// contiguous. Periods 2, 3, 4, 4, 6 give 0, 0, 2, 2, 2: the first 4 counts the 2 and its twin, the
// second 4 counts the 2 and the first 4, and 6 counts 2 and 3.
std::vector<std::int64_t> compute_multiplicities(const std::vector<ass_operation_ptr>& l, std::int64_t n) {
  const std::size_t size = l.size();
  std::vector<std::int64_t> m(size, 0);
  // The periods met so far with their counts: the divisors of a period are
  // counted per distinct period rather than per earlier operation.
  std::map<std::int64_t, std::int64_t> earlier;
  std::size_t run_end = 0;  // the end of the run of equal periods holding i
  for (std::size_t i = 0; i < size; ++i) {
    const std::int64_t p = l[i]->period;
    // The run is measured again only once `i` has left the previous one, so the scan for run ends
    // passes over the list once in total.
    if (run_end <= i) {
      run_end = i + 1;
      while (run_end < size && l[run_end]->period == p) ++run_end;
    }
    if (i > 0) {
      std::int64_t count = 0;
      // A period of 0 is skipped as a divisor, because the remainder by 0 is undefined.
      for (const auto& [q, k] : earlier)
        if (q != 0 && p % q == 0) count += k;
      // Operations right after i with its period (none after the last).
      if (i + 1 < size) count += static_cast<std::int64_t>(run_end - i - 1);
      m[i] = count;
    }
    ++earlier[p];
  }
  // The first operation has multiplicity 0, so a non-empty list with no operators fails here.
  // Periods 2 and 3 on one operator give two zeros and fail as well, before anything is placed.
  const auto zeros = static_cast<std::int64_t>(std::count(m.begin(), m.end(), 0));
  if (zeros > n)
    throw Failure(Printf::sprintf(fmt_operators_required(), zeros) + " " + msg_no_schedule());
  return m;
}

std::vector<ass_operation_ptr> sort_opns_by_mult(const std::vector<ass_operation_ptr>& l, std::int64_t n) {
  const std::vector<std::int64_t> m = compute_multiplicities(l, n);
  // Positions are sorted instead of the operations, because `m` is indexed by position in `l`.
  // Stability keeps the period order among equal multiplicities.
  std::vector<std::size_t> order(l.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return m[a] < m[b]; });
  std::vector<ass_operation_ptr> out;
  out.reserve(l.size());
  for (const std::size_t i : order) out.push_back(l[i]);
  return out;
}

std::pair<std::vector<offer>, std::vector<offer>> try_operators(const ass_operation& o,
                                                               const std::vector<ass_operator>& operators) {
  std::vector<offer> feasible, infeasible;
  for (const ass_operator& opr : operators) {
    // An operator that cannot run the operation enters neither list; `assign` reads two empty
    // lists as "no operator can run it".
    if (!can_run(o, opr.index)) continue;
    const offer f = offer_of(opr, o);
    // An empty operator is feasible without the test, even for a duration longer than the period.
    // Otherwise a sum of 5 against a divisor of 5 still fits, and 6 does not.
    if (opr.allocations.empty() || f.exec_sum <= f.comb_pgcd) {
      feasible.push_back(f);
    } else {
      infeasible.push_back(f);
    }
  }
  return {std::move(feasible), std::move(infeasible)};
}

// The result refers into the caller's vector, which must outlive it.
const offer& get_best_opr(const std::vector<offer>& offers) {
  if (offers.empty()) throw Invalid_argument("Assignment.get_best_opr");
  const offer* best = &offers.front();
  for (const offer& f : offers)
    if (f.comb_pgcd > best->comb_pgcd) best = &f;
  return *best;
}

std::vector<offer> filter_excluded(const std::vector<offer>& offers, const std::vector<std::int64_t>& tried) {
  std::vector<offer> out = offers;
  // The test on the divisor sits inside the loop, so an empty `tried` list removes nothing. With
  // divisors 5, 1 and 2 on operators 0, 1 and 2 and `tried` holding 0, only operator 2 is left.
  for (const std::int64_t t : tried)
    std::erase_if(out, [t](const offer& f) { return f.comb_pgcd == 1.0 || f.index == t; });
  return out;
}

ass_operator& get_ass_operator(assignment& a, std::int64_t index) {
  for (ass_operator& o : a.operators)
    if (o.index == index) return o;
  throw Not_found();
}

void back_track(assignment& a, std::int64_t index) {
  ass_operator& opr = get_ass_operator(a, index);
  while (!opr.allocations.empty()) {
    const allocation& newest = opr.allocations.back();
    // exec_sum already holds the operation's own exec: it counts twice, as
    // the packing has always done.
    if (!(exec_on(*newest.operation, index) + newest.exec_sum >
          compute_pgcd(static_cast<double>(newest.operation->period), newest.comb_pgcd)))
      break;
    // The operation is saved before the pop, since `newest` refers to the element that the pop
    // destroys.
    a.removed.push_back(newest.operation);
    opr.allocations.pop_back();
  }
}

// The figures of the offer are stored as they are and become the base of the operator's next
// offer. The index recorded in `tried` is what later keeps a forced placement off this operator.
void allocate(assignment& a, const offer& o, const ass_operation_ptr& opn) {
  get_ass_operator(a, o.index).allocations.push_back({opn, o.exec_sum, o.comb_pgcd});
  opn->tried.insert(opn->tried.begin(), o.index);
}

double compute_pgcd(double a, double b) {
  if (a == b) return b;
  // Euclid by remainders: the subtractions of the classic form give the
  // same divisor for whole numbers, in far fewer steps for distant values.
  double x = std::fabs(a), y = std::fabs(b);
  // Without this guard the loop would never end: the remainder becomes NaN, which never equals 0.
  if (std::isnan(x) || std::isnan(y) || std::isinf(x) || std::isinf(y)) return std::nan("");
  // For 12 and 18 the pair goes (12, 18), (18, 12), (12, 6), (6, 0) and the result is 6.
  while (y != 0.0) {
    const double r = std::fmod(x, y);
    x = y;
    y = r;
  }
  return x;
}

result assign(const std::vector<original_operation>& list) { return assign(list, get_nb_oprs()); }

result assign(const std::vector<original_operation>& list, std::int64_t n) {
  assignment a = create_assignment(list, n);
  std::deque<ass_operation_ptr> w;
  for (const ass_operation_ptr& o : sort_opns_by_mult(sort_opns_by_prd(a.operations), n)) w.push_back(o);
  while (!w.empty()) {
    // A copy of the shared pointer, so the operation stays valid after it is popped from the
    // queue.
    const ass_operation_ptr o = w.front();
    // With a single operator there is nothing to choose: each operation it can run is added in
    // queue order without the feasibility test, so the sum may exceed the divisor in the result.
    if (n == 1) {
      if (can_run(*o, 0)) allocate(a, offer_of(a.operators.front(), *o), o);
      w.pop_front();
      continue;
    }
    const auto [feasible, infeasible] = try_operators(*o, a.operators);
    if (feasible.empty() && infeasible.empty()) {
      // No operator can run it: it stays free of any group, and the
      // adequation says so, naming it.
      w.pop_front();
      continue;
    }
    if (!feasible.empty()) {
      allocate(a, get_best_opr(feasible), o);
      w.pop_front();
      continue;
    }
    // The best offer has the greatest divisor, so 1 here means that no operator able to run the
    // operation offers more.
    if (get_best_opr(infeasible).comb_pgcd == 1.0) throw Failure(fmt_coprime() + " " + msg_not_schedulable());
    const std::vector<offer> left = filter_excluded(infeasible, o->tried);
    if (left.empty()) throw Failure(msg_no_schedule());
    const offer chosen = get_best_opr(left);
    // Taking back comes before allocating because both work on the newest end: in the other order
    // the operation just placed would be the first candidate for removal.
    back_track(a, chosen.index);
    allocate(a, chosen, o);
    // The pop must precede the insertion at the front, or it would drop an operation taken back
    // and leave `o` queued.
    w.pop_front();
    // Everything taken back so far comes first again.
    w.insert(w.begin(), a.removed.begin(), a.removed.end());
  }
  // `assign_operations_of_operators`: each operator's allocations, newest
  // first.
  for (const ass_operator& opr : a.operators)
    a.res.emplace_back(opr.allocations.rbegin(), opr.allocations.rend());
  // An operator without allocations still has its empty list, so positions in the result match
  // operator indexes.
  return a.res;
}

void check_side_by_side_multiple(const std::vector<ass_operation_ptr>& l) {
  for (std::size_t i = 1; i < l.size(); ++i) {
    const std::int64_t a = l[i - 1]->period, b = l[i]->period;
    // Periods 4, 8, 6 fail at 6 against 8, while 4, 12, 6 pass although 4 and 6 do not divide each
    // other, since only neighbours are compared. A 0 beside a non-zero period passes; two zeros
    // fail.
    const bool divides = (a != 0 && b % a == 0) || (b != 0 && a % b == 0);
    if (!divides)
      throw Failure(Printf::sprintf(fmt_neither_multiple(), full_name(*l[i]), full_name(*l[i - 1])) + " " +
                    msg_no_schedule());
  }
}

std::string string_of_ass_operation(const ass_operation& o) {
  // The cast drops the fraction: a duration of 2.7 prints as 2.
  return Printf::sprintf("%s (period %d) (exec %d)", o.name, o.period, static_cast<std::int64_t>(o.exec));
}

}  // namespace Assignment
