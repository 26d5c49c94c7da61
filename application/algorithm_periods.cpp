// Periods of references and ports, the hyper-period, and the repetition of
// references.
#include <deque>
#include <set>
#include <unordered_map>

#include "application/algorithm.hpp"
#include "application/algorithm_detail.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "common/version.hpp"

namespace Algorithm {

using Types::direction;

namespace {

// b divides a (b not 0); computed wide so that no quotient overflows.
bool divides(std::int64_t b, std::int64_t a) { return static_cast<__int128>(a) % b == 0; }

bool calls_constant(const reference_ptr& r) {
  return std::holds_alternative<Types::Constant>(r->definition->algo_class);
}
bool calls_delay(const reference_ptr& r) { return Types::is_delay(r->definition->algo_class); }

// Does not return, so the code after a call to it can take the two periods as compatible.
[[noreturn]] void bad_periods(const endpoint& s, const endpoint& t) {
  throw Failure(get_dpd_error_msg(s.reference, t.reference, I18n::transl("[bad periods]")));
}

}  // namespace

// ---------------------------------------------------------------------------
// Arithmetic

std::int64_t calcul_ppcm(std::int64_t a, std::int64_t b) {
  // Both values are checked before the computation starts. 0 passes, because it stands for an
  // absent period.
  for (const std::int64_t p : {a, b})
    if (p < 0)
      throw Failure(Printf::sprintf("Negative period %d: a period is a positive integer, or 0 when there is none.", p));
  return Utils::ppcm(a, b);
}

// Folds from the left: {4, 6, 1} is computed as ppcm(ppcm(4, 6), 1). An empty list throws, and a
// list of one is returned as it stands, without the sign check.
std::int64_t calcul_ppcm_list(const std::vector<std::int64_t>& periods) {
  if (periods.empty()) throw Invalid_argument("calcul_ppcm_list");
  std::int64_t acc = periods.front();
  for (std::size_t i = 1; i < periods.size(); ++i) acc = calcul_ppcm(acc, periods[i]);
  return acc;
}

std::vector<std::int64_t> get_periods_list(const std::vector<reference_ptr>& references) {
  std::vector<std::int64_t> periods;
  periods.reserve(references.size() + 1);
  for (const auto& r : references) periods.push_back(r->period);
  // The closing 1 keeps the list from being empty, so a definition without references gets
  // hyper-period 1 instead of an exception from calcul_ppcm_list.
  periods.push_back(1);
  return periods;
}

std::int64_t get_hyper_period(const algorithm_definition_ptr& d) {
  return calcul_ppcm_list(get_periods_list(d->references));
}

// References without a period are skipped, and a negative period makes the answer false. For p =
// 12, the periods 3, 0 and 4 give true, while 3 and 5 give false.
bool multiple(std::int64_t p, const std::vector<reference_ptr>& references) {
  for (const auto& r : references)
    if (r->period < 0 || (r->period > 0 && !divides(r->period, p))) return false;
  return true;
}

bool is_periodic(std::int64_t period) { return period != 0; }

void set_period(const algorithm_definition_ptr& d, const std::string& reference, std::int64_t period) {
  find_reference(reference, d)->period = period;
}

bool references_a_constant(const std::string& reference, const algorithm_definition_ptr& d) {
  return calls_constant(find_reference(reference, d));
}

bool references_a_delay(const std::string& reference, const algorithm_definition_ptr& d) {
  return calls_delay(find_reference(reference, d));
}

// ---------------------------------------------------------------------------
// Periods of a new or removed dependence

namespace detail {

// The plan lies over the records: the last period planned for this reference wins, and without one
// the record's own period counts. Searching from the end is what lets a later set override an
// earlier one.
std::int64_t period_plan::period(const reference_ptr& r) const {
  for (auto it = references_.rbegin(); it != references_.rend(); ++it)
    if (it->first == r) return it->second;
  return r->period;
}

std::int64_t period_plan::period(const port_ptr& p) const {
  for (auto it = ports_.rbegin(); it != ports_.rend(); ++it)
    if (it->first == p) return it->second;
  return p->period;
}

// Only notes the period. The record keeps its old value until apply, so a check that throws
// halfway leaves the definition unchanged.
void period_plan::set(const reference_ptr& r, std::int64_t period) { references_.emplace_back(r, period); }
void period_plan::set(const port_ptr& p, std::int64_t period) { ports_.emplace_back(p, period); }

// Periods are written in the order they were planned, so the last one for a record stays, in
// agreement with what period() returned.
void period_plan::apply() const {
  for (const auto& [r, period] : references_) r->period = period;
  for (const auto& [p, period] : ports_) p->period = period;
}

// An end with an empty reference is a port of the definition itself. A constant at the source and
// a delay at either end are planned to take the other end's period. The result is empty or holds
// one warning; two references with incompatible periods throw.
std::vector<std::string> check_dpd_periods(const endpoint& s, const endpoint& t, const def_index& idx,
                                           period_plan& plan) {
  const algorithm_definition_ptr& d = idx.definition();
  const bool s_own = s.reference.empty();
  const bool t_own = t.reference.empty();
  // Every period is read before any is planned.
  std::int64_t ratio = 0;
  if (s_own && t_own) {
    ratio = 0;
  } else if (t_own) {
    const reference_ptr sr = find_reference(idx, s.reference);
    const port_ptr tp = idx.port(d, t.port);
    // A port the index does not find gives no warning and plans nothing.
    if (!tp) return {};
    const std::int64_t ps = plan.period(sr), pp = plan.period(tp);
    if (calls_constant(sr) || calls_delay(sr)) plan.set(sr, pp);
    // The test against 0 also protects the division. A source of period 2 and a port of period 6
    // give the ratio 3, which leads to the warning below.
    ratio = ps == 0 ? 0 : Utils::safe_div(pp, ps);
  } else if (s_own) {
    const port_ptr sp = idx.port(d, s.port);
    const reference_ptr tr = find_reference(idx, t.reference);
    if (!sp) return {};
    const std::int64_t pp = plan.period(sp), pd = plan.period(tr);
    // Only a delay adapts as a destination; constants are considered at the source end alone.
    if (calls_delay(tr)) plan.set(tr, pp);
    ratio = pp == 0 ? 0 : Utils::safe_div(pd, pp);
  } else {
    const reference_ptr sr = find_reference(idx, s.reference);
    const reference_ptr tr = find_reference(idx, t.reference);
    const std::int64_t ps = plan.period(sr), pd = plan.period(tr);
    // One period must divide the other, in either direction: 2 and 6 pass, 4 and 6 do not. When
    // either is 0 there is nothing to compare. The throw comes before anything is planned for this
    // dependence.
    if (ps != 0 && pd != 0) {
      if (!divides(pd, ps) && !divides(ps, pd)) bad_periods(s, t);
      ratio = Utils::safe_div(pd, ps);
    }
    if (calls_constant(sr) || calls_delay(sr)) plan.set(sr, pd);
    if (calls_delay(tr)) plan.set(tr, ps);
  }
  // A ratio of 0 covers the cases with no period to compare, and 1 means equal periods; neither
  // gives a warning.
  if (ratio == 0 || ratio == 1) return {};
  return {get_dpd_warning_msg({string_of_port(s), string_of_port(t)},
                              Printf::sprintf(I18n::ftransl("[destination %s increases to %s the original size]"),
                                              string_of_port(t), std::to_string(ratio)))};
}

// Concerns two references of which at least one calls a definition that is not atomic. The periods
// come from the plan, so whatever was planned on it earlier counts here.
void check_period_port(const endpoint& s, const endpoint& t, const def_index& idx, const period_plan& plan) {
  if (s.reference.empty() || t.reference.empty()) return;
  const reference_ptr sr = find_reference(idx, s.reference);
  const reference_ptr tr = find_reference(idx, t.reference);
  const std::int64_t ps = plan.period(sr), pd = plan.period(tr);
  if (ps == 0 || pd == 0) return;
  if (Types::is_atomic(*sr->definition) && Types::is_atomic(*tr->definition)) return;
  if (!divides(pd, ps) && !divides(ps, pd)) bad_periods(s, t);
}

// The port takes the reference's planned period, so the order matters: with check_dpd_periods run
// first on the same plan, a constant of period 0 feeding a port of period 5 is planned at 5 and
// the port stays at 5. In the reverse order the port would be planned at 0 and its 5 lost.
void give_port_period(const endpoint& s, const endpoint& t, const def_index& idx, period_plan& plan) {
  const algorithm_definition_ptr& d = idx.definition();
  if (!s.reference.empty() && t.reference.empty()) {
    if (const port_ptr tp = idx.port(d, t.port)) plan.set(tp, plan.period(find_reference(idx, s.reference)));
  } else if (s.reference.empty() && !t.reference.empty()) {
    if (const port_ptr sp = idx.port(d, s.port)) plan.set(sp, plan.period(find_reference(idx, t.reference)));
  }
}

namespace {

// One end of a dependence as the alignment sees it: a reference of the
// definition, or one of its own ports.
struct period_end {
  // Exactly one of the two pointers is set, as end_of builds them; period() relies on this and
  // reads the record afresh at each call.
  reference_ptr reference;
  port_ptr port;
  std::int64_t period() const { return reference ? reference->period : port->period; }
};

period_end end_of(const Types::port_type& p) {
  if (const auto* dp = std::get_if<Types::Def_port>(&p)) return {nullptr, dp->port};
  return {std::get<Types::Ref_port>(p).reference, nullptr};
}

}  // namespace

std::vector<std::string> align_read_periods(const algorithm_definition_ptr& d) {
  // The dependences that take part (precedences do not), and those at each
  // reference and own port, to look at again when its period is filled.
  struct item {
    period_end s, t;
  };
  std::vector<item> items;
  std::vector<std::size_t> at_item;  // index in d->dependences
  std::unordered_map<const void*, std::vector<std::size_t>> touching;
  for (std::size_t i = 0; i < d->dependences.size(); ++i) {
    const dependence_ptr& dp = d->dependences[i];
    if (dp->dpd_class == Types::dependence_class::Precedence) continue;
    item it{end_of(dp->source), end_of(dp->destination)};
    if (it.s.port && it.t.port) continue;  // own port to own port: no period
    // Keyed by the address of the record, since a reference and a port may share a name. Each
    // record lists the items to look at again when its period changes.
    for (const period_end* e : {&it.s, &it.t})
      touching[e->reference ? static_cast<const void*>(e->reference.get()) : e->port.get()].push_back(items.size());
    items.push_back(std::move(it));
    at_item.push_back(i);
  }

  // A worklist in the order of the dependences: a period is only ever
  // filled (from 0 to the period at the other end), so each end changes at
  // most once and the work ends; when it does, no dependence would change
  // anything, which is what reading the written periods finds.
  std::deque<std::size_t> work;
  // Marks the items that are in the queue, so one touched by several changes waits there only
  // once.
  std::vector<char> queued(items.size(), 1);
  for (std::size_t i = 0; i < items.size(); ++i) work.push_back(i);
  std::vector<const void*> changed;
  auto fill_reference = [&changed](const reference_ptr& r, std::int64_t from, std::int64_t period) {
    // The period must be 0 both when the item was read and now, so a period already set is not
    // overwritten.
    if (from == 0 && period != 0 && r->period == 0) {
      r->period = period;
      changed.push_back(r.get());
    }
  };
  auto fill_port = [&changed](const port_ptr& p, std::int64_t period) {
    if (p->period == 0 && period != 0) {
      p->period = period;
      changed.push_back(p.get());
    }
  };
  while (!work.empty()) {
    // Example: delay a feeds delay b, and b feeds f of period 3. The first item finds 0 at both
    // ends. The second gives b the period 3, which queues the first again, and a then gets 3 too.
    const std::size_t i = work.front();
    work.pop_front();
    // Cleared before the item is handled, so that a change made by this very item can queue it
    // again.
    queued[i] = 0;
    const item& it = items[i];
    // Both periods are read before either is filled, as an edit reads them.
    const std::int64_t ps = it.s.period(), pt = it.t.period();
    if (it.s.reference && (calls_constant(it.s.reference) || calls_delay(it.s.reference)))
      fill_reference(it.s.reference, ps, pt);
    if (it.t.reference && calls_delay(it.t.reference)) fill_reference(it.t.reference, pt, ps);
    // An own port takes its period from any kind of reference, not only from constants and delays.
    if (it.s.port) fill_port(it.s.port, it.t.period());
    if (it.t.port) fill_port(it.t.port, it.s.period());
    for (const void* x : changed)
      for (const std::size_t j : touching[x])
        if (!queued[j]) {
          queued[j] = 1;
          work.push_back(j);
        }
    changed.clear();
  }

  // The filled periods are checked as an edit checks them.
  std::vector<std::string> errors;
  // Indexed by dependence, not by item. at_item leads from one to the other, because precedences
  // and port-to-port dependences have no item and must stay unmarked.
  std::vector<char> removed(d->dependences.size(), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const item& it = items[i];
    // A dependence with an own port at one end is not compared.
    if (!it.s.reference || !it.t.reference) continue;
    const std::int64_t ps = it.s.reference->period, pt = it.t.reference->period;
    if (ps == 0 || pt == 0 || divides(pt, ps) || divides(ps, pt)) continue;
    errors.push_back(get_dpd_error_msg(it.s.reference->name, it.t.reference->name, I18n::transl("[bad periods]")));
    removed[at_item[i]] = 1;
  }
  if (!errors.empty()) {
    std::vector<dependence_ptr> kept;
    kept.reserve(d->dependences.size());
    // The remaining dependences keep their order. They can be moved out because the old list is
    // replaced right after the loop.
    for (std::size_t i = 0; i < d->dependences.size(); ++i)
      if (!removed[i]) kept.push_back(std::move(d->dependences[i]));
    d->dependences = std::move(kept);
  }
  return errors;
}

// Acts only when exactly one end is an own port. Between two references or two own ports p stays
// null and nothing changes.
void port_period_zero(const endpoint& s, const endpoint& t, const algorithm_definition_ptr& d) {
  port_ptr p;
  if (s.reference.empty() && !t.reference.empty())
    p = own_port(d, s.port);
  else if (!s.reference.empty() && t.reference.empty())
    p = own_port(d, t.port);
  if (p) p->period = 0;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Repetitions

std::optional<Types::repetition> get_repetition(const std::optional<parsed_repetition>& parsed,
                                                const std::vector<port_ptr>& ports) {
  if (!parsed) return std::nullopt;
  // In the old format the iterated ports are not written but derived: a factor of 1 has none, and
  // any other factor iterates over the pairs found among the ports. Otherwise the ports are not
  // consulted.
  if (Version::old_file_format()) {
    const auto* e = std::get_if<Symbolic::expression>(&*parsed);
    if (!e)
      throw Failure("Repetition specified in the form of (exp, in port, out port) not handled in corvane v6 files.");
    const Symbolic::expression one = Symbolic::Float{1.0};
    if (*e == one) return Types::Factor{one};
    return Types::Factor_with_iterations{*e, gather_inout_prt_names(ports)};
  }
  if (const auto* e = std::get_if<Symbolic::expression>(&*parsed)) return Types::Factor{*e};
  const auto& x = std::get<explicit_repetition>(*parsed);
  return Types::Factor_with_iterations{x.factor, x.iterations};
}

// For ports a (In), b (InOut), a (Out), the walk meets a (Out) with nothing seen yet, then b,
// which pairs with itself, then a (In), which finds a (Out). The result is (b, b), (a, a).
std::vector<std::pair<std::string, std::string>> gather_inout_prt_names(const std::vector<port_ptr>& ports) {
  // Walking from the end, the ports further down the list are those seen
  // already, and the pairs come out last found first.
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::pair<std::string, direction>> later;
  for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
    const port_ptr& p = *it;
    const bool joined = p->dir == direction::InOut ||
                        (p->dir == direction::In && later.count({p->name, direction::Out})) ||
                        (p->dir == direction::Out && later.count({p->name, direction::In}));
    if (joined) pairs.emplace_back(p->name, p->name);
    // Recorded after the test, so that a port is compared only with those further down the list.
    later.emplace(p->name, p->dir);
  }
  return pairs;
}

// A plain factor prints alone. With iterations it is followed by a colon and the pairs, separated
// by commas, with the output port on the left of each arrow.
std::string string_of_repetition(const Types::repetition& r) {
  if (const auto* f = std::get_if<Types::Factor>(&r)) return Symbolic::string_of_expression(f->factor);
  const auto& fi = std::get<Types::Factor_with_iterations>(r);
  std::string pairs;
  for (const auto& pair : fi.iterations) {
    const iteration_ports ends = iteration_ports_of_pair(pair);
    if (!pairs.empty()) pairs += ",";
    pairs += Printf::sprintf("%s<-%s", ends.output, ends.input);
  }
  return Printf::sprintf("%s:%s", Symbolic::string_of_expression(fi.factor), pairs);
}

}  // namespace Algorithm
