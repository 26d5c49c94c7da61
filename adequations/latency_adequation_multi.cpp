// The multi-period adequation driver.
//
// Trials are made the plain way (each on a copy of the graph, rolled back):
// the start of copy k follows the start of copy 0, which a placement on any
// operator may set, so what a trial gives cannot be kept per operator as
// the mono-period driver's memo keeps it.
#include "adequations/latency_adequation_multi.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "adequations/adequation_debug.hpp"
#include "adequations/unroll.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/toadeq.hpp"

namespace Latency_adequation_multi {

namespace AC = Adequation_core;
namespace AD = Adequation_debug;
namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;
using Latency_adequation::placement;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// An entry that does not repeat: a period of 0 or less (or not a number).
bool runs_once(const periodic_entry& e) { return !(e.period > 0.0); }

Types::operator_reference& processor(const Types::operator_class& opr) {
  if (const auto* o = std::get_if<Types::Operator>(&opr)) return *o->ref;
  throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s]"), "Latency_adequation_multi.get_processor"));
}

const std::vector<periodic_entry>& entries_of(const operations_by_processor& table, const Types::operator_reference& r) {
  static const std::vector<periodic_entry> none;
  const auto it = table.find(&r);
  return it == table.end() ? none : it->second;
}

struct texts {
  std::string operation_on_medium;
  std::string internal_error;       // "Internal error [%s]"
  std::string internal_error_id;    // "Internal error [%s #%d]"
  std::string internal_error_text;  // "Internal error [%s %s]"
};

// One run: the graph, its state, the first copies per operator and the
// transient flag.
class run {
 public:
  run(const texts& t, adequation_graph& g, adequation_state& s) : t_(t), g_(g), s_(s) {
    // Every operator reference of every architecture starts with no entry.
    for (const auto& a : Application::current().architectures)
      for (const auto& r : a->operators) table_[r.get()];
  }

  candidate compute_optimal_data(adeq_id x);
  // Places the choice; returns the start used.
  double schedule_operation(const placement& p);
  void update_(adeq_id x, const Types::operator_class& opr, double start, double duration);
  bool transient() const { return transient_; }

 private:
  struct accumulator {
    std::int64_t opr = 0;
    double esfs = infinity;
    double eefs = infinity;
    bool conflict = false;
  };
  [[noreturn]] void missing(const char* location, adeq_id x) const {
    throw Failure(Printf::sprintf(t_.internal_error_id, location, x));
  }
  const adeq_operation& read(adeq_id x, const char* location) const {
    const adeq_operation* op = g_.operations.find(x);
    if (op == nullptr) missing(location, x);
    return *op;
  }
  std::int64_t identifier(const Types::operator_class& opr) const { return AC::get_opr_identifier(s_, opr); }
  std::pair<double, double> trial(adeq_id x, const Types::operator_class& opr);
  double schedule_with_checks(adeq_id x, const Types::operator_class& opr, double esfs, double d,
                              const std::vector<periodic_entry>& entries);
  void make_transient(const periodic_entry& e);

  const texts& t_;
  adequation_graph& g_;
  adequation_state& s_;
  operations_by_processor table_;
  bool transient_ = false;
};

std::pair<double, double> run::trial(adeq_id x, const Types::operator_class& opr) {
  try {
    Adequation_spec::set_operation_operator(g_, x, opr);
    Schedule::create_gaps_backups(s_.schedules);
    adequation_graph copy = Adequation_spec::copy_graph(g_);
    Data_mgr::clear_tmp(s_.manager);
    AD::debug_status(false, AD::threshold);
    Latency_adequation::Make::build_pred_communications(copy, x, false, s_);
    const double esfs = Make_multi::compute_esfs(copy, x, s_);
    const double eefs = esfs + AT::delta(read(x, "Latency_adequation_multi.compute_optimal_data").t_opn_class, opr);
    AD::debug_sched_data(esfs, eefs, AD::threshold);
    try {
      AC::delete_coms(copy, x, s_);
    } catch (const std::exception& e) {
      Utils::internal_error(std::to_string(x), "Latency_adequation_multi.compute_optimal_data (2)", e);
    }
    Data_mgr::clear_tmp(s_.manager);
    Schedule::restore_gaps(s_.schedules);
    Adequation_spec::set_operation_operator(g_, x, std::nullopt);
    return {esfs, eefs};
  } catch (const Not_found& e) {
    Utils::internal_error(std::to_string(x), "Latency_adequation_multi.compute_optimal_data", e);
  }
}

candidate run::compute_optimal_data(adeq_id x) {
  const char* const location = "Latency_adequation_multi.compute_optimal_data";
  read(x, location);
  const auto [library, name] = AT::deflibname(g_, x);
  const std::vector<Types::operator_class> allowed = AC::operators_constraint(g_, x);
  if (allowed.empty()) {
    const auto& [alib, aname] = AC::main_architecture();
    throw Failure(Printf::sprintf("The main architecture %s has no operator: operation %s cannot be placed.",
                                  Basic::string_of_ref_type(alib, aname), AT::get_opn_fullname(g_, x)));
  }
  accumulator acc{identifier(allowed.front())};
  const std::int64_t copy_index = read(x, location).t_opn_copy_index;
  for (const Types::operator_class& opr : allowed) {
    AD::debug_try(g_, x, opr, AD::threshold);
    if (!Architecture::able_to_execute(library, name, AT::operator_of_operator_class(opr))) {
      acc.conflict = false;
      continue;
    }
    Schedule::initialize_cond_schedule(opr, read(x, location).t_opn_conditions, s_.schedules);
    const auto [esfs, eefs] = trial(x, opr);
    const double d = AT::delta(read(x, location).t_opn_class, opr);
    if (copy_index != 0) {
      if (eefs < acc.eefs)
        acc = {identifier(opr), esfs, eefs, false};
      else
        acc.conflict = false;
    } else if (eefs < acc.eefs) {
      acc = {identifier(opr), esfs, eefs, !schedulability_test(table_, opr, esfs, d)};
    } else {
      // The test runs on the operator kept, with this trial's start.
      acc.conflict = !schedulability_test(table_, s_.identifiers.at(acc.opr), esfs, d);
    }
  }
  if (acc.esfs == infinity) throw AC::Unable_To_Execute(x, library, name);
  const double duration = AT::delta(read(x, location).t_opn_class, s_.identifiers.at(acc.opr));
  return {x, acc.opr, acc.esfs, AC::lefe(g_, s_, x) + acc.esfs + duration, acc.conflict, acc.esfs + duration, duration};
}

void run::make_transient(const periodic_entry& e) {
  const adeq_id original = Adequation_spec::get_opn_identifier_from_path(g_, Adequation_spec::adeq_path(e.path));
  AT::make_appear_in_transient_phase(g_, original);
  const std::string name = AT::get_opn_name(g_, original);
  std::vector<adeq_id> ids;
  for (const auto [id, op] : g_.operations)
    if (op.t_opn_period == 0 || (op.t_opn_copy_index > 0 && !op.t_opn_path.empty() && op.t_opn_path.back() == name))
      ids.push_back(id);
  for (const adeq_id id : ids) AT::make_appear_in_transient_phase(g_, id);
}

double run::schedule_with_checks(adeq_id x, const Types::operator_class& opr, double esfs, double d,
                                 const std::vector<periodic_entry>& entries) {
  const double h = static_cast<double>(Application::get_hyper_period());
  double r = esfs;
  const double s0 = entries.front().start, p0 = entries.front().period;
  for (const periodic_entry& e : entries) r = calc_esfs(d, s0, p0, r, e, h);
  for (const periodic_entry& e : entries)
    if (conflicts(e, r, d)) throw Failure(Assignment::msg_no_schedule());
  Schedule::schedule(g_, x, opr, r, r + d, s_.schedules);
  if (r + d - static_cast<double>(read(x, "Latency_adequation_multi.schedule_operation").t_opn_period) > 0.0) {
    if (!transient_) {
      transient_ = true;
      for (const periodic_entry& e : entries) make_transient(e);
    }
    AT::make_appear_in_permanent_phase(g_, x);
  }
  return r;
}

double run::schedule_operation(const placement& p) {
  const char* const location = "Latency_adequation_multi.schedule_operation";
  const adeq_id x = p.operation;
  const Types::operator_class opr = s_.identifiers.at(p.opr);
  const double d = AT::delta(read(x, location).t_opn_class, opr);
  AC::add_operation(s_, x);
  AC::add_operator(s_, AC::get_opr_identifier(s_, opr));
  read(x, location);
  Adequation_spec::set_operation_operator(g_, x, opr);
  AD::debug_status(true, AD::threshold);
  try {
    Latency_adequation::Make::build_pred_communications(g_, x, true, s_);
  } catch (const Not_found& e) {
    Utils::internal_error(std::to_string(x), location, e);
  }
  const adeq_operation& op = read(x, location);
  const bool conditioned = !op.t_opn_conditions.empty() && op.t_opn_conditions.get().front().value.has_value();
  const std::vector<periodic_entry> entries = entries_of(table_, processor(opr));
  if (op.t_opn_copy_index == 0 && !conditioned && !entries.empty())
    return schedule_with_checks(x, opr, p.esfs, d, entries);
  Schedule::schedule(g_, x, opr, p.esfs, p.esfs + d, s_.schedules);
  return p.esfs;
}

void run::update_(adeq_id x, const Types::operator_class& opr, double start, double duration) {
  const adeq_operation& op = read(x, "Latency_adequation_multi.update_");
  if (AT::is_medium(opr))
    throw Failure(Printf::sprintf(t_.internal_error_text, "Latency_adequation_multi.update_", t_.operation_on_medium));
  Types::operator_reference& r = processor(opr);
  if (op.t_opn_copy_index == 0) {
    table_[&r].push_back({std::vector<std::string>(op.t_opn_path.begin(), op.t_opn_path.end()), start,
                          static_cast<double>(op.t_opn_period), duration});
    r.last_start = start;
  }
  if (start + duration > r.latest_end) r.latest_end = start + duration;
}

}  // namespace

// ===========================================================================

double get_min_eefs(const std::vector<candidate>& candidates) {
  if (candidates.empty()) throw Invalid_argument("Latency_adequation_multi.get_min_eefs");
  const candidate* least = &candidates.front();
  for (const candidate& c : candidates)
    if (c.esfs < least->esfs || (c.esfs == least->esfs && c.eefs < least->eefs)) least = &c;
  return least->eefs;
}

placement get_candidate(const std::vector<candidate>& candidates, double least_end) {
  if (candidates.empty()) throw Invalid_argument("Latency_adequation_multi.get_candidate");
  const candidate* choice = &candidates.front();
  double pressure = -1.0;
  for (const candidate& c : candidates) {
    const bool before = c.esfs != infinity && c.esfs < least_end;
    const bool at_end_without_duration =
        c.esfs == least_end && c.duration == 0.0 && c.pressure > pressure && !c.conflict;
    if (before || at_end_without_duration) {
      choice = &c;
      pressure = c.pressure;
    }
  }
  return {choice->operation, choice->opr, choice->esfs};
}

bool exists_gap(const periodic_entry& e, double x, double y, const Types::operator_reference& opr) {
  if (runs_once(e)) return !(x < e.start + e.duration && e.start < x + y);
  const double k = std::floor((x - e.start) / e.period);
  if (x - e.start < k * e.period + e.duration) return false;
  if ((k + 1.0) * e.period >= x + y - e.start) return true;
  return opr.last_start == x;
}

bool schedulability_test(const operations_by_processor& table, const Types::operator_class& opr, double x, double y) {
  const Types::operator_reference& r = processor(opr);
  for (const periodic_entry& e : entries_of(table, r))
    if (!exists_gap(e, x, y, r)) return false;
  return true;
}

bool conflicts(const periodic_entry& e, double r, double d) {
  if (runs_once(e)) return r < e.start + e.duration && e.start < r + d;
  const double m = std::fmod(r - e.start, e.period);
  return e.duration > m || m + d > e.period;
}

double calc_esfs(double d, double s0, double p0, double r, const periodic_entry& e, double h) {
  if (runs_once(e)) return conflicts(e, r, d) ? std::max(r, e.start + e.duration) : r;
  // The steps grow by the first entry's period; one that does not repeat
  // gives no step, so the entry's own period serves.
  const double step = p0 > 0.0 ? p0 : e.period;
  double i = 0.0;
  while (conflicts(e, r, d)) {
    const double moved = (std::floor((r - e.start) / e.period) + i) * step + e.duration + e.start;
    if (moved > r) r = moved;
    i += 1.0;
    if (r > 2.0 * h + s0) throw Failure(Assignment::msg_no_schedule());
  }
  return r;
}

std::string og_name(std::int64_t i) { return Printf::sprintf("tmp_og%d", i); }

void set_mp_flag() { Unroll::set_multi_period_of_application(); }

void init_multi_periodic(adequation_graph& g) {
  if (!Unroll::multi_period() || !Application::get_absolute_constraints().empty()) return;
  const std::vector<Assignment::original_operation> originals = Unroll::get_original_operations(g);
  Unroll::assign_operations(g, originals);
  Toadeq::retrieve_xsc(g);
}

void clean() {
  std::vector<std::string> temporary;
  for (const auto& group : Application::current().operation_groups)
    if (group->tmp) temporary.push_back(group->name);
  for (const std::string& name : temporary) {
    Application::remove_absolute_constraint(name);
    Og::delete_(name);
  }
}

// ---------------------------------------------------------------------------

Make_multi::Make_multi(progress_box box)
    : box_(box),
      mono_(std::move(box)),
      operation_on_medium_(I18n::transl("Operation on a medium")),
      internal_error_format_(I18n::ftransl("Internal error [%s]")),
      internal_error_id_format_(I18n::ftransl("Internal error [%s #%d]")),
      internal_error_text_format_(I18n::ftransl("Internal error [%s %s]")) {}

double Make_multi::compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s) {
  const char* const location = "Latency_adequation_multi.compute_esfs";
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) Adequation_spec::internal_error_at(location, id);
  if (op->t_opn_copy_index == 0 || AT::is_delay(*op)) return Latency_adequation::Make::compute_esfs(g, id, s);
  const std::int64_t k = op->t_opn_copy_index;
  const std::int64_t p = op->t_opn_period;
  adeq_id original = 0;
  try {
    original = Adequation_spec::get_opn_identifier_from_path(g, op->t_opn_path, 0);
  } catch (const Not_found&) {
    Adequation_spec::internal_error_at(location, id);
  }
  return operation_at(g, original, location).t_opn_esfs + static_cast<double>(k) * static_cast<double>(p);
}

std::pair<adequation_graph, adequation_state> Make_multi::adequation(adequation_graph g) const {
  AD::debug_transformed_graph(g, AD::threshold);
  adequation_state s = AC::create(g);
  const std::any handle = box_.create(Adequation_spec::graph_length(g));
  const texts t{operation_on_medium_, internal_error_format_, internal_error_id_format_, internal_error_text_format_};
  run r(t, g, s);
  AC::schedulability_cache cache;
  std::vector<adeq_id> schedulables = AC::get_schedulables(g, &cache);
  try {
    std::vector<candidate> candidates;
    while (!schedulables.empty()) {
      AD::debug_schedulable_operations(g, schedulables, AD::threshold);
      candidates.clear();
      for (const adeq_id x : schedulables) candidates.push_back(r.compute_optimal_data(x));
      const placement chosen = get_candidate(candidates, get_min_eefs(candidates));
      const adeq_id x = chosen.operation;
      const Types::operator_class opr = s.identifiers.at(chosen.opr);
      const double start = r.schedule_operation(chosen);
      const adeq_operation* op = g.operations.find(x);
      if (op == nullptr) throw Failure(Printf::sprintf(t.internal_error_id, "Latency_adequation_multi.adequation", x));
      r.update_(x, opr, start, AT::delta(op->t_opn_class, opr));
      Latency_adequation::detail::record_outputs(g, s, x, opr);
      AD::debug_place(g, x, opr, start, AD::threshold);
      AC::update_schedulables(g, x, schedulables, &cache);
      box_.tick(handle);
    }
    Latency_adequation::detail::check_all_placed(g);
    AC::place_constant(g, [&] { box_.tick(handle); }, s.schedules, s.manager);
    Schedule::rank_sched_operations(g, s.schedules, r.transient());
    std::vector<adeq_id> ids;
    ids.reserve(static_cast<std::size_t>(Adequation_spec::graph_length(g)));
    Adequation_spec::iteri_graph([&](adeq_id id, const adeq_operation&) { ids.push_back(id); }, g);
    if (r.transient()) {
      const auto h = static_cast<double>(Application::get_hyper_period());
      for (const adeq_id id : ids) {
        // A start that is not a number counts as transient.
        if (AT::get_opn_esfs(g, id) >= h)
          AT::make_appear_in_permanent_phase(g, id);
        else
          AT::make_appear_in_transient_phase(g, id);
      }
    } else {
      for (const adeq_id id : ids) AT::make_appear_in_permanent_phase(g, id);
    }
    AC::reverse_operations(s);
    AC::reverse_operators(s);
    AC::set_transient_phase(s, r.transient());
    AD::debug_adequation_graph(g, s, AD::threshold);
    AC::convert_to_display(g, s);
  } catch (...) {
    try {
      box_.close(handle);
    } catch (...) {
      // The failure of the run is the one to report.
    }
    throw;
  }
  return {std::move(g), std::move(s)};
}

}  // namespace Latency_adequation_multi
