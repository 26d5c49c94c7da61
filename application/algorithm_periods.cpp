// Periods of references and ports, the hyper-period, and the repetition of
// references.
#include <set>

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

[[noreturn]] void bad_periods(const endpoint& s, const endpoint& t) {
  throw Failure(get_dpd_error_msg(s.reference, t.reference, I18n::transl("[bad periods]")));
}

}  // namespace

// ---------------------------------------------------------------------------
// Arithmetic

std::int64_t calcul_ppcm(std::int64_t a, std::int64_t b) {
  for (const std::int64_t p : {a, b})
    if (p < 0)
      throw Failure(Printf::sprintf("Negative period %d: a period is a positive integer, or 0 when there is none.", p));
  return Utils::ppcm(a, b);
}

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
  periods.push_back(1);
  return periods;
}

std::int64_t get_hyper_period(const algorithm_definition_ptr& d) {
  return calcul_ppcm_list(get_periods_list(d->references));
}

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

void period_plan::set(const reference_ptr& r, std::int64_t period) { references_.emplace_back(r, period); }
void period_plan::set(const port_ptr& p, std::int64_t period) { ports_.emplace_back(p, period); }

void period_plan::apply() const {
  for (const auto& [r, period] : references_) r->period = period;
  for (const auto& [p, period] : ports_) p->period = period;
}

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
    if (!tp) return {};
    const std::int64_t ps = plan.period(sr), pp = plan.period(tp);
    if (calls_constant(sr) || calls_delay(sr)) plan.set(sr, pp);
    ratio = ps == 0 ? 0 : Utils::safe_div(pp, ps);
  } else if (s_own) {
    const port_ptr sp = idx.port(d, s.port);
    const reference_ptr tr = find_reference(idx, t.reference);
    if (!sp) return {};
    const std::int64_t pp = plan.period(sp), pd = plan.period(tr);
    if (calls_delay(tr)) plan.set(tr, pp);
    ratio = pp == 0 ? 0 : Utils::safe_div(pd, pp);
  } else {
    const reference_ptr sr = find_reference(idx, s.reference);
    const reference_ptr tr = find_reference(idx, t.reference);
    const std::int64_t ps = plan.period(sr), pd = plan.period(tr);
    if (ps != 0 && pd != 0) {
      if (!divides(pd, ps) && !divides(ps, pd)) bad_periods(s, t);
      ratio = Utils::safe_div(pd, ps);
    }
    if (calls_constant(sr) || calls_delay(sr)) plan.set(sr, pd);
    if (calls_delay(tr)) plan.set(tr, ps);
  }
  if (ratio == 0 || ratio == 1) return {};
  return {get_dpd_warning_msg({string_of_port(s), string_of_port(t)},
                              Printf::sprintf(I18n::ftransl("[destination %s increases to %s the original size]"),
                                              string_of_port(t), std::to_string(ratio)))};
}

void check_period_port(const endpoint& s, const endpoint& t, const def_index& idx, const period_plan& plan) {
  if (s.reference.empty() || t.reference.empty()) return;
  const reference_ptr sr = find_reference(idx, s.reference);
  const reference_ptr tr = find_reference(idx, t.reference);
  const std::int64_t ps = plan.period(sr), pd = plan.period(tr);
  if (ps == 0 || pd == 0) return;
  if (Types::is_atomic(*sr->definition) && Types::is_atomic(*tr->definition)) return;
  if (!divides(pd, ps) && !divides(ps, pd)) bad_periods(s, t);
}

void give_port_period(const endpoint& s, const endpoint& t, const def_index& idx, period_plan& plan) {
  const algorithm_definition_ptr& d = idx.definition();
  if (!s.reference.empty() && t.reference.empty()) {
    if (const port_ptr tp = idx.port(d, t.port)) plan.set(tp, plan.period(find_reference(idx, s.reference)));
  } else if (s.reference.empty() && !t.reference.empty()) {
    if (const port_ptr sp = idx.port(d, s.port)) plan.set(sp, plan.period(find_reference(idx, t.reference)));
  }
}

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
    later.emplace(p->name, p->dir);
  }
  return pairs;
}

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
