// The mono-period adequation driver.
//
// ---------------------------------------------------------------------------
// The trial memo
//
// The plain algorithm evaluates, at every step, every schedulable operation
// x on every operator Q allowed for it by a trial: put x on Q, copy the
// graph, build x's arriving communications on the copy, read x's start
// there, undo the communications and drop the copy. With S schedulable
// operations and A operators that is S.A trials per placed operation. Most
// of them give what they gave one step before, since one placement changes
// little. So the outcome (start, end) of the trial of x on Q is remembered
// and made again only when the last placements can have changed it.
//
// What a trial reads:
//  (a) the end times of x's producers. They are placed before x becomes
//      schedulable (or are Delays and Constants, which count 0.0) and a
//      placed operation keeps its times; x's arriving dependences stay as
//      they are while x waits (only the final placement of x redraws them,
//      and a Delay's placement redraws its leaving dependences once all its
//      consumers are placed);
//  (b) the time lines of Q, through the end of the last operation of every
//      context of Q not exclusive with x's conditions (`esfs_cond`);
//  (c) with transfers: the free gaps of the media of the routes it follows,
//      the copies of x's inputs in the data table, and the communications
//      already in the graph that a transfer may join (a broadcast Send).
// What a trial leaves behind: the empty time line of (Q, x's conditions),
// created at its first trial and never removed; with transfers, the empty
// time lines of the media it used and the scheduling numbers its tentative
// transfers took (`scheduler::order`, which the saved result shows).
// Everything else is rolled back.
//
// Only final placements change (b) and (c): a placement on P changes the
// time lines of P (and, with transfers, of the media of its communications,
// and the data table's copies of the data it made available). Hence:
//  - every operator has a version, increased by each final placement on it;
//  - an entry (x, Q) keeps (start, end) and the version of Q it was made
//    with, and holds while that version is current. For a trial without
//    transfer this is exact: nothing but a placement on Q changes what it
//    reads;
//  - the time line of (Q, x's conditions) is made before the look-up, at the
//    first evaluation of (x, Q), which is where the plain algorithm makes
//    it (later trials find it there), so the time lines are created in the
//    same order.
// A trial without transfer (every producer of x is a Delay, a Constant or
// on Q) is not even made the plain way: it would copy nothing, build and
// undo nothing, and its start is `start_on_operator(bound, ready)` with the
// ready time of x (kept while x waits, see (a)) and the bound of Q for x's
// conditions (`last_end_bound`, kept per (Q, condition list) and version of
// Q).
//
// A trial with transfers is made the plain way the first time, and its
// entry keeps, apart from the operator's time line: x's ready time once its
// transfers are placed, the scheduling numbers they took, the gap searches
// it made on media (medium, from the time searched to the end found), the
// data items whose copies it looked up (how many copies the main layer
// held; for a route, its destination and the distance of the copy it
// started from) and the time lines it scheduled on. Only final placements
// change what it read, and only by adding: busy intervals on media (logged
// in order) and copies in the main layer. The entry holds while
//  - no busy interval placed since on a medium it searched meets a window
//    it searched (an interval outside the window leaves the earliest
//    fitting gap where it was);
//  - no copy of a routed data item appeared strictly nearer its
//    destination (a route starts from the nearest copy, the earliest
//    recorded among equals, so a new copy at the same distance or farther
//    changes nothing), and no copy of a condition value it checked
//    appeared at all.
// A hit replays what the trial leaves behind: the scheduling numbers it
// took (`scheduler::order` += their count) and the last operation of the
// time lines it scheduled on; the start is then `start_on_operator` with
// the kept ready time and the operator's current bound. The time lines of
// the media exist already, made by the first trial where the plain
// algorithm makes them.
//
// `Make::set_trial_memo(false)` makes every trial the plain way; the tests
// run both and compare the results.
//
// The trials the memo still needs (the first one of each operation and
// operator, and those the last placements may have changed) are not built
// either where the estimate covers them: the estimate
// (`Adequation_core::estimate_pred_communications`) follows the routes,
// links, dry runs and gap searches of the trial on the gaps and copies the
// trial would see, without touching the graph, and gives the same ready time
// and the same record for the memo; what the trial leaves behind (scheduling
// numbers, the last operation of its media's time lines) is then replayed as
// for a hit. `Make::set_trial_estimate(false)` makes those trials instead;
// `Make::set_check_trial_estimate(true)` makes them as well and fails where
// the two differ, which the random tests run on every trial.
//
// A trial places its communications in a copy of the graph that is then
// dropped, so undoing it only has to take its operations off the time lines
// (the gaps of the media are restored from their backup). The time lines
// list what a trial scheduled and descheduled; the rollback takes out what
// is left. `Make::set_literal_rollback(true)` walks the communications back
// instead (`delete_coms`) and checks that the walk left nothing of the
// trial scheduled; the tests run both and compare the results.
#include "adequations/delay_memory.hpp"
#include "adequations/latency_adequation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "adequations/adequation_debug.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Latency_adequation {

namespace AC = Adequation_core;
namespace AD = Adequation_debug;
namespace AT = Adequationtypes;
using AT::adeq_conditions;
using AT::adeq_data;
using AT::adeq_operation;
using Adequation_spec::operation_at;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The best trial so far of one operation.
struct trial_accumulator {
  std::int64_t opr = 0;
  double esfs = infinity;
  double eefs = infinity;
  double duration = 0.0;
};

// The outcome of one trial.
struct trial_outcome {
  double esfs = 0.0;
  double eefs = 0.0;
};

[[noreturn]] void no_operator(const adequation_graph& g, adeq_id id) {
  const auto& [library, name] = AC::main_architecture();
  throw Failure(Printf::sprintf("The main architecture %s has no operator: operation %s cannot be placed.",
                                Basic::string_of_ref_type(library, name), AT::get_opn_fullname(g, id)));
}

// One run: the graph, its state and, with the memo, what the trials of the
// waiting operations gave.
class run {
 public:
  run(adequation_graph& g, adequation_state& s, bool memo, bool literal_rollback, bool estimate, bool check_estimate,
      Make::trial_counts& counts, const Delay_memory::placements& pins)
      : pins_(pins),
        g_(g),
        s_(s),
        memo_(memo),
        literal_rollback_(literal_rollback),
        estimate_(estimate),
        check_estimate_(check_estimate),
        counts_(counts),
        waiting_(static_cast<std::size_t>(std::max<adeq_id>(g.next_id, 0))),
        versions_(s.identifiers.size(), 0),
        bounds_(s.identifiers.size()),
        transfers_(s) {}

  // `compute_optimal_data`: the candidate of one schedulable operation.
  candidate evaluate(adeq_id x) { return memo_ ? evaluate_remembering(x) : compute_optimal_data(x); }

  // The final placement of the chosen operation and what follows it: its
  // outputs available on its operator, a Delay's leaving communications.
  void place(const placement& p);

 private:
  using transfer_trial = detail::transfer_memo::record;
  using gap_read = detail::transfer_memo::gap_read;
  using data_read = detail::transfer_memo::data_read;
  // One allowed operator of a waiting operation, and its trial.
  struct operator_trial {
    Types::operator_class opr;
    std::int64_t identifier = 0;
    bool has_duration = false;
    double duration = 0.0;
    bool context_made = false;  // the time line of (opr, conditions) exists
    bool without_transfer = false;
    bool known = false;  // esfs and eefs hold for `version` (without transfer), or `transfers` holds
    std::uint64_t version = 0;
    trial_outcome outcome;
    transfer_trial transfers;
  };
  // A schedulable operation, as its trials see it while it waits.
  struct waiting_operation {
    explicit waiting_operation(std::pmr::memory_resource* pool) : trials(pool) {}
    std::string library, name;
    adeq_conditions conditions;
    std::size_t condition_class = 0;
    std::pmr::vector<operator_trial> trials;  // in allowed order
    std::optional<double> ready;
    std::optional<double> lefe;
  };
  std::int64_t identifier(const Types::operator_class& opr) const { return AC::get_opr_identifier(s_, opr); }
  // The operators of x's constraints; the one it is pinned on alone.
  std::vector<Types::operator_class> allowed_operators(adeq_id x) const {
    std::vector<Types::operator_class> allowed = AC::operators_constraint(g_, x);
    if (const auto pin = pins_.find(x); pin != pins_.end())
      for (const Types::operator_class& opr : allowed)
        if (identifier(opr) == pin->second) return {opr};
    return allowed;
  }
  candidate compute_optimal_data(adeq_id x);
  trial_outcome plain_trial(adeq_id x, const Types::operator_class& opr, transfer_trial* record = nullptr);
  trial_outcome transfer_trial_outcome(adeq_id x, operator_trial& t, const waiting_operation& w);
  candidate evaluate_remembering(adeq_id x);
  waiting_operation& waiting(adeq_id x);
  double bound(const operator_trial& t, const waiting_operation& w);
  void replay(const transfer_trial& t);
  void schedule_operation(adeq_id x, const Types::operator_class& opr, double esfs);

  const Delay_memory::placements& pins_;
  adequation_graph& g_;
  adequation_state& s_;
  bool memo_;
  bool literal_rollback_;
  bool estimate_;
  bool check_estimate_;
  Make::trial_counts& counts_;
  AC::estimate_cache estimates_;
  // By id: every operation of the set is looked up at every step.
  detail::waiting_table<waiting_operation> waiting_;
  std::vector<std::uint64_t> versions_;             // per operator identifier
  detail::bound_cache bounds_;
  // What the trials with transfers read, checked against the placements.
  detail::transfer_memo transfers_;
};

// ---------------------------------------------------------------------------
// Trials the plain way

trial_outcome run::plain_trial(adeq_id x, const Types::operator_class& opr, transfer_trial* record) {
  ++counts_.made;
  try {
    // The operation is put on the operator in the copy only: the graph
    // keeps it unplaced, as it is again after the trial.
    Schedule::create_gaps_backups(s_.schedules);
    adequation_graph copy = Adequation_spec::copy_graph(g_);
    Adequation_spec::set_operation_operator(copy, x, opr);
    Data_mgr::clear_tmp(s_.manager);
    AD::debug_status(false, AD::threshold);
    AC::trial_reads reads;
    const std::int64_t order = s_.schedules.order;
    if (record != nullptr) s_.reads = &reads;
    std::vector<std::pair<adeq_id, Types::operator_class>> held;
    s_.schedules.held = &held;
    AC::build_pred_communications(copy, x, false, s_);
    s_.reads = nullptr;
    double esfs = 0.0;
    if (record == nullptr) {
      esfs = AC::compute_esfs(copy, x, s_);
    } else {
      // The transfers do not depend on the time line of the operator: keep
      // their outcome apart from it.
      transfers_.keep(*record, AC::ready_time(copy, x), s_.schedules.order - order, std::move(reads));
      esfs = Schedule::start_on_operator(
          Schedule::last_end_bound(copy, opr, operation_at(copy, x, "Latency_Adequation.compute_optimal_data").t_opn_conditions,
                                   s_.schedules),
          record->ready);
    }
    const double eefs = esfs + AT::delta(operation_at(copy, x, "Latency_Adequation.compute_optimal_data").t_opn_class, opr);
    AD::debug_sched_data(esfs, eefs, AD::threshold);
    if (literal_rollback_) {
      // Walking back the communications also checks that the walk takes out
      // all the trial scheduled, which the quick rollback relies on.
      try {
        AC::delete_coms(copy, x, s_);
        if (!held.empty())
          throw Failure("the rollback left " + std::to_string(held.size()) + " operation(s) of the trial scheduled");
      } catch (const std::exception& e) {
        s_.schedules.held = nullptr;
        Utils::internal_error(std::to_string(x), "Latency_Adequation.compute_optimal_data (2)", e);
      }
      s_.schedules.held = nullptr;
    } else {
      // The copy is dropped: only the time lines need their entries taken
      // out, newest first.
      s_.schedules.held = nullptr;
      for (auto it = held.rbegin(); it != held.rend(); ++it)
        Schedule::deschedule(copy, it->first, it->second, s_.schedules);
    }
    Data_mgr::clear_tmp(s_.manager);
    Schedule::restore_gaps(s_.schedules);
    return {esfs, eefs};
  } catch (const Not_found& e) {
    s_.reads = nullptr;
    s_.schedules.held = nullptr;
    Utils::internal_error(std::to_string(x), "Latency_Adequation.compute_optimal_data", e);
  } catch (...) {
    s_.reads = nullptr;
    s_.schedules.held = nullptr;
    throw;
  }
}

candidate run::compute_optimal_data(adeq_id x) {
  operation_at(g_, x, "Latency_Adequation.compute_optimal_data");
  const auto [library, name] = AT::deflibname(g_, x);
  const std::vector<Types::operator_class> allowed = allowed_operators(x);
  if (allowed.empty()) no_operator(g_, x);
  trial_accumulator acc{identifier(allowed.front())};
  for (const Types::operator_class& opr : allowed) {
    // `compute_opt_data`: one trial.
    AD::debug_try(g_, x, opr, AD::threshold);
    if (!Architecture::able_to_execute(library, name, AT::operator_of_operator_class(opr))) continue;
    const adeq_conditions conditions = operation_at(g_, x, "Latency_Adequation.compute_optimal_data").t_opn_conditions;
    Schedule::initialize_cond_schedule(opr, conditions, s_.schedules);
    const trial_outcome t = plain_trial(x, opr);
    if (acc.eefs > t.eefs)
      acc = {identifier(opr), t.esfs, t.eefs,
             AT::delta(operation_at(g_, x, "Latency_Adequation.compute_optimal_data").t_opn_class, opr)};
  }
  if (acc.esfs == infinity) throw AC::Unable_To_Execute(x, library, name, AT::get_opn_fullname(g_, x));
  return {x, acc.opr, acc.esfs, acc.eefs + AC::lefe(g_, s_, x), acc.eefs, acc.duration};
}

// ---------------------------------------------------------------------------
// Trials remembered

run::waiting_operation& run::waiting(adeq_id x) {
  if (waiting_operation* known = waiting_.find(x)) return *known;
  // What the plain evaluation checks first, in its order.
  const adeq_operation& op = operation_at(g_, x, "Latency_Adequation.compute_optimal_data");
  auto made = waiting_.make();
  waiting_operation& w = *made;
  std::tie(w.library, w.name) = AT::deflibname(g_, x);
  const std::vector<Types::operator_class> allowed = allowed_operators(x);
  if (allowed.empty()) no_operator(g_, x);
  w.conditions = op.t_opn_conditions;
  w.condition_class = bounds_.condition_class(w.conditions);
  // Where x's producers are: a trial on another operator needs transfers.
  const detail::producers_place producers = detail::producers_of(
      op, [&](adeq_id id) -> const adeq_operation& {
        return operation_at(g_, id, "Latency_Adequation.compute_optimal_data");
      });
  w.trials.reserve(allowed.size());
  for (const Types::operator_class& opr : allowed) {
    operator_trial t;
    t.opr = opr;
    t.identifier = identifier(opr);
    t.has_duration = Architecture::able_to_execute(w.library, w.name, AT::operator_of_operator_class(opr));
    if (t.has_duration) t.duration = AT::delta(op.t_opn_class, opr);
    t.without_transfer = producers.without_transfer(opr);
    w.trials.push_back(std::move(t));
  }
  return waiting_.keep(x, std::move(made));
}

double run::bound(const operator_trial& t, const waiting_operation& w) {
  return bounds_.bound(g_, s_.schedules, t.opr, t.identifier, w.conditions, w.condition_class,
                       versions_[static_cast<std::size_t>(t.identifier)]);
}

candidate run::evaluate_remembering(adeq_id x) {
  waiting_operation& w = waiting(x);
  trial_accumulator acc{w.trials.front().identifier};
  for (operator_trial& t : w.trials) {
    AD::debug_try(g_, x, t.opr, AD::threshold);
    if (!t.has_duration) continue;
    if (!t.context_made) {
      Schedule::initialize_cond_schedule(t.opr, w.conditions, s_.schedules);
      t.context_made = true;
    }
    if (t.without_transfer) {
      const std::uint64_t version = versions_[static_cast<std::size_t>(t.identifier)];
      if (!t.known || t.version != version) {
        try {
          if (!w.ready) w.ready = AC::ready_time(g_, x);
          t.outcome.esfs = Schedule::start_on_operator(bound(t, w), *w.ready);
        } catch (const Not_found& e) {
          Utils::internal_error(std::to_string(x), "Latency_Adequation.compute_optimal_data", e);
        }
        t.outcome.eefs = t.outcome.esfs + t.duration;
        t.known = true;
        t.version = version;
        AD::debug_status(false, AD::threshold);
        AD::debug_sched_data(t.outcome.esfs, t.outcome.eefs, AD::threshold);
      }
    } else if (t.known && transfers_.still_holds(t.transfers)) {
      // The transfers would be placed as before: take what they left
      // behind, and only the operator's time line may have changed.
      ++counts_.remembered;
      replay(t.transfers);
      try {
        t.outcome.esfs = Schedule::start_on_operator(bound(t, w), t.transfers.ready);
      } catch (const Not_found& e) {
        Utils::internal_error(std::to_string(x), "Latency_Adequation.compute_optimal_data", e);
      }
      t.outcome.eefs = t.outcome.esfs + t.duration;
      AD::debug_status(false, AD::threshold);
      AD::debug_sched_data(t.outcome.esfs, t.outcome.eefs, AD::threshold);
    } else {
      t.outcome = transfer_trial_outcome(x, t, w);
      t.known = true;
    }
    if (acc.eefs > t.outcome.eefs) acc = {t.identifier, t.outcome.esfs, t.outcome.eefs, t.duration};
  }
  if (acc.esfs == infinity) throw AC::Unable_To_Execute(x, w.library, w.name, AT::get_opn_fullname(g_, x));
  if (!w.lefe) w.lefe = AC::lefe(g_, s_, x);
  return {x, acc.opr, acc.esfs, acc.eefs + *w.lefe, acc.eefs, acc.duration};
}

trial_outcome run::transfer_trial_outcome(adeq_id x, operator_trial& t, const waiting_operation& w) {
  if (!estimate_) return plain_trial(x, t.opr, &t.transfers);
  std::optional<AC::trial_estimate> e;
  try {
    e = AC::estimate_pred_communications(g_, x, t.opr, s_, estimates_);
  } catch (const Not_found& err) {
    Utils::internal_error(std::to_string(x), "Latency_Adequation.compute_optimal_data", err);
  }
  // This driver leaves the whole run at a transfer that no medium times:
  // the trial itself fails then.
  if (!e || e->untimed) return plain_trial(x, t.opr, &t.transfers);
  ++counts_.estimated;
  transfers_.keep(t.transfers, e->ready, e->orders, std::move(e->reads));
  trial_outcome outcome;
  try {
    outcome.esfs = Schedule::start_on_operator(bound(t, w), t.transfers.ready);
  } catch (const Not_found& err) {
    Utils::internal_error(std::to_string(x), "Latency_Adequation.compute_optimal_data", err);
  }
  outcome.eefs = outcome.esfs + t.duration;
  if (check_estimate_) {
    // The trial itself, which leaves behind what it leaves, and must have
    // found the same.
    transfer_trial made;
    const trial_outcome o = plain_trial(x, t.opr, &made);
    detail::check_estimate(x, made, t.transfers, o.esfs, outcome.esfs);
  } else {
    replay(t.transfers);
    AD::debug_status(false, AD::threshold);
    AD::debug_sched_data(outcome.esfs, outcome.eefs, AD::threshold);
  }
  return outcome;
}

void run::replay(const transfer_trial& t) { AC::replay_trial(t.orders, t.timelines, s_); }

// ---------------------------------------------------------------------------
// Final placement

void run::schedule_operation(adeq_id x, const Types::operator_class& opr, double esfs) {
  try {
    operation_at(g_, x, "Latency_Adequation.schedule_operation");
    AC::add_operation(s_, x);
    AC::add_operator(s_, AC::get_opr_identifier(s_, opr));
    Adequation_spec::set_operation_operator(g_, x, opr);
    AD::debug_status(true, AD::threshold);
    AC::build_pred_communications(g_, x, true, s_);
    const double duration = AT::delta(operation_at(g_, x, "Latency_Adequation.schedule_operation").t_opn_class, opr);
    Schedule::schedule(g_, x, opr, esfs, esfs + duration, s_.schedules);
  } catch (const Not_found& e) {
    Utils::internal_error(std::to_string(x), "Latency_Adequation.schedule_operation", e);
  }
}

void run::place(const placement& p) {
  const adeq_id x = p.operation;
  const Types::operator_class opr = s_.identifiers.at(p.opr);
  schedule_operation(x, opr, p.esfs);
  detail::record_outputs(g_, s_, x, opr);
  AD::debug_place(g_, x, opr, p.esfs, AD::threshold);
  // What the trials on this operator read has changed, and the media its
  // transfers went over; x waits no more.
  ++versions_[static_cast<std::size_t>(p.opr)];
  if (memo_) transfers_.note_busy_intervals();
  waiting_.drop(x);
}

}  // namespace

// ===========================================================================

void detail::check_estimate(adeq_id x, const transfer_memo::record& made, const transfer_memo::record& estimated,
                            double made_esfs, double estimated_esfs,
                            const Architecture::Unable_To_Transfer* made_untimed,
                            const Architecture::Unable_To_Transfer* estimated_untimed) {
  using gap_read = transfer_memo::gap_read;
  using data_read = transfer_memo::data_read;
  const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
  const auto differs = [x](const std::string& what) {
    throw Failure("Latency_Adequation: the estimate of a trial of operation " + std::to_string(x) +
                  " differs from the trial: " + what);
  };
  if (!same(made.ready, estimated.ready)) differs("ready time");
  if (!same(made_esfs, estimated_esfs)) differs("start");
  if (made.orders != estimated.orders) differs("scheduling numbers");
  if (made.searches.size() != estimated.searches.size()) differs("number of gap searches");
  for (std::size_t i = 0; i < made.searches.size(); ++i) {
    const gap_read& a = made.searches[i];
    const gap_read& b = estimated.searches[i];
    if (a.medium != b.medium || !same(a.from, b.from) || !same(a.start, b.start) || !same(a.to, b.to))
      differs("gap search " + std::to_string(i));
  }
  if (made.data.size() != estimated.data.size()) differs("number of data look-ups");
  for (std::size_t i = 0; i < made.data.size(); ++i) {
    const data_read& a = made.data[i];
    const data_read& b = estimated.data[i];
    if (a.key.opn != b.key.opn || !AT::detail::port_structural_equal(a.key.port, b.key.port) || a.count != b.count ||
        a.to != b.to || a.distance != b.distance)
      differs("data look-up " + std::to_string(i));
  }
  if (made.timelines != estimated.timelines) differs("time lines");
  if (made.timed_choice != estimated.timed_choice) differs("choice of a link by time");
  if (!made_untimed != !estimated_untimed ||
      (made_untimed != nullptr && made_untimed->message() != estimated_untimed->message()))
    differs("the transfer no medium times");
}

void detail::record_outputs(adequation_graph& g, adequation_state& s, adeq_id x, const Types::operator_class& opr) {
  const AT::ports ports = operation_at(g, x, "Latency_Adequation.schedule_operation").t_opn_ports;
  for (const Types::int_port_ptr& port : ports) {
    if (port->dir == Types::direction::In) continue;
    Data_mgr::update_datas(s.manager, opr, adeq_data{x, port}, x, port, Schedule::get_eefs(g, x));
    AD::debug_output_ports(g, x, port, opr, AD::threshold);
  }
  if (AT::is_delaying_id(g, x)) {
    AC::build_succ_communications(g, Schedule::get_eefs(g, x), x, s, true);
    AC::build_cnd_communications(g, x, s, true);
  }
  AC::build_waiting_communications(g, s);
}

void detail::check_all_placed(const adequation_graph& g) {
  std::vector<adeq_id> unplaced;
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const adeq_operation&) {
        if (!AC::is_scheduled(g, id)) unplaced.push_back(id);
      },
      g);
  if (!unplaced.empty())
    throw Failure("No schedule: the operations " + AC::detail::operation_names(g, unplaced) +
                  " wait for one another without a Delay between them, or for such operations, and were left "
                  "unplaced.");
}

progress_box silent_progress_box() {
  progress_box b;
  b.create = [](std::int64_t) { return std::any{}; };
  b.tick = [](const std::any&) {};
  b.close = [](const std::any&) {};
  return b;
}

namespace detail {

// ---------------------------------------------------------------------------
// The memo of trials with transfers

void transfer_memo::keep(record& kept, double ready, std::int64_t orders, Adequation_core::trial_reads reads) const {
  kept.ready = ready;
  kept.orders = orders;
  kept.searches.clear();
  for (const Adequation_core::trial_reads::gap_search& r : reads.searches)
    kept.searches.push_back(
        {r.resource != nullptr ? r.resource : s_.schedules.find(Types::Medium{r.medium}), r.from, r.start, r.to});
  kept.data.clear();
  kept.read_bits = 0;
  // The reads are the record's now: their values move into it.
  for (Adequation_core::trial_reads::data_read& d : reads.data) {
    const Data_mgr::key_id id = Data_mgr::id_of(s_.manager, d.key);
    const std::vector<Data_mgr::data_availability>* records = s_.manager.main.find(id);
    kept.data.push_back({std::move(d.key), id, records == nullptr ? 0 : records->size(), std::move(d.to), d.distance});
    kept.read_bits |= bit(id);
  }
  kept.copies_checked = s_.manager.main.added().size();
  kept.timelines = std::move(reads.timelines);
  kept.checked = busy_.size();
  kept.timed_choice = reads.timed_choice;
}

bool transfer_memo::new_copies_farther(data_read& d) const {
  // Copies are only added. A route starts from the nearest copy, the
  // earliest recorded among equals: a new copy changes it only when it is
  // strictly nearer. Any new copy of a condition value may change what a
  // condition check finds (the newest copy on an operator).
  if (!d.to) return false;
  const std::size_t now = s_.manager.main.count(d.id);
  const std::vector<Data_mgr::data_availability>* records = s_.manager.main.find(d.id);
  for (std::size_t i = d.count; i < now; ++i) {
    const std::int64_t distance = Adequation_core::distance((*records)[i].resource, d.to);
    if (distance >= 0 && distance < d.distance) return false;
  }
  d.count = now;
  return true;
}

void transfer_memo::note_busy_intervals() {
  // A medium logs the busy intervals entered on any of its time lines,
  // oldest first (a trial's are taken back when it is undone): those
  // since the last call came with the final placements since.
  const auto& resources = s_.schedules.resources();
  if (logged_.size() < resources.size()) logged_.resize(resources.size(), 0);
  for (std::size_t r = 0; r < resources.size(); ++r) {
    const Schedule::resource& res = *resources[r];
    if (!std::holds_alternative<Types::Medium>(res.opr)) continue;
    const auto& entered = res.contexts.entered;
    for (std::size_t& seen = logged_[r]; seen < entered.size(); ++seen) {
      const auto& e = entered[seen];
      // A transfer that takes no time leaves every free gap as it was.
      if (e.start != e.end) busy_.push_back({&res, e.start, e.end});
    }
  }
}

std::size_t bound_cache::condition_class(const Adequationtypes::adeq_conditions& conditions) {
  const auto [at, made] = classes_.try_emplace(conditions, classes_.size());
  if (made) conditions_.push_back(conditions);
  return at->second;
}

double bound_cache::bound(adequation_graph& g, Schedule::scheduler& s, const Types::operator_class& opr,
                          std::int64_t identifier, const Adequationtypes::adeq_conditions& conditions,
                          std::size_t condition_class, std::uint64_t version) {
  std::vector<entry>& row = rows_[static_cast<std::size_t>(identifier)];
  if (row.size() <= condition_class) row.resize(condition_class + 1);
  entry& b = row[condition_class];
  if (!b.known || b.version != version) {
    const auto at = static_cast<std::size_t>(identifier);
    if (sorted_.size() <= at) sorted_.resize(at + 1);
    sorted_ends& sorted = sorted_[at];
    if (sorted.version != version) {
      // Sorted before, the ends move with the contexts touched since;
      // ends of equal time may come in another order than a sort gives,
      // which the first not excluded, taken for its end only, ignores.
      if (sorted.known && sorted.ordered && Schedule::update_last_ends(g, opr, s, sorted.ends, sorted.changes)) {
        sorted.version = version;
      } else {
        sorted = sorted_ends{};
        sorted.version = version;
      }
    }
    // The first lists of a version are folded: sorting pays only where many
    // lists are asked of one version.
    if (!sorted.known && ++sorted.asked > folded_per_version) {
      sorted.ends = Schedule::last_ends(g, opr, s);
      sorted.changes = s.find(opr)->contexts.changes;
      sorted.ordered = std::none_of(sorted.ends.begin(), sorted.ends.end(),
                                    [](const Schedule::last_end& e) { return std::isnan(e.end); });
      if (sorted.ordered)
        std::stable_sort(sorted.ends.begin(), sorted.ends.end(),
                         [](const Schedule::last_end& a, const Schedule::last_end& b) { return a.end > b.end; });
      sorted.known = true;
    }
    if (sorted.known && sorted.ordered) {
      // The greatest end not excluded, or 0.0: as the fold from 0.0 gives.
      b.bound = 0.0;
      for (const Schedule::last_end& e : sorted.ends)
        if (!AT::exclusion_condition(e.conditions, conditions)) {
          b.bound = std::max(0.0, e.end);
          break;
        }
    } else {
      b.bound = Schedule::last_end_bound(g, opr, conditions, s);
    }
    b.known = true;
    b.version = version;
  }
  return b.bound;
}

bool producers_place::without_transfer(const Types::operator_class& opr) const {
  return !spread && (!on || Architecture::operator_equal(*on, opr));
}

producers_place producers_of(const adeq_operation& op, const std::function<const adeq_operation&(adeq_id)>& read) {
  producers_place p;
  for (const AT::adeq_dependence& d : op.t_opn_pred_dependences) {
    const adeq_operation& source = read(d.source);
    if (AT::is_delaying(source) || AT::is_constant(source)) continue;
    if (!source.t_opn_operator) {
      p.spread = true;
    } else if (!p.on) {
      p.on = *source.t_opn_operator;
    } else if (!Architecture::operator_equal(*p.on, *source.t_opn_operator)) {
      p.spread = true;
    }
  }
  return p;
}
}  // namespace detail

double get_min_eefs(const std::vector<candidate>& candidates) {
  return detail::min_eefs(candidates, "Latency_adequation.get_min_eefs");
}

placement get_candidate(const std::vector<candidate>& candidates, double least_end) {
  return detail::choose(candidates, least_end, "Latency_adequation.get_candidate", [](const candidate&) { return true; });
}

Make::Make(progress_box box) : box_(std::move(box)) {}

void Make::build_pred_communications(adequation_graph& g, adeq_id id, bool final, adequation_state& s) {
  AC::build_pred_communications(g, id, final, s);
}

double Make::compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s) { return AC::compute_esfs(g, id, s); }

std::pair<adequation_graph, adequation_state> Make::adequation(adequation_graph g) const {
  // Without a Delay no memory can be read late: one run, on the graph itself.
  bool delays = false;
  for (const auto [id, op] : g.operations) delays = delays || AT::is_delay(op);
  if (!delays) return run_pinned(std::move(g), {});
  return Delay_memory::with_delays_apart(
      g, [&](const Delay_memory::placements& pins) { return run_pinned(Adequation_spec::copy_graph(g), pins); },
      [](const adequation_graph& h, adeq_id x) { return AC::operators_constraint(h, x); });
}

std::pair<adequation_graph, adequation_state> Make::run_pinned(adequation_graph g,
                                                               const Delay_memory::placements& pins) const {
  AD::debug_transformed_graph(g, AD::threshold);
  adequation_state s = AC::create(g);
  const std::any handle = box_.create(Adequation_spec::graph_length(g));
  AC::schedulability_cache cache;
  std::vector<adeq_id> schedulables = AC::get_schedulables(g, &cache);
  try {
    counts_ = {};
    run r(g, s, trial_memo_, literal_rollback_, trial_estimate_, check_trial_estimate_, counts_, pins);
    std::vector<candidate> candidates;
    while (!schedulables.empty()) {
      AD::debug_schedulable_operations(g, schedulables, AD::threshold);
      candidates.clear();
      for (const adeq_id x : schedulables) candidates.push_back(r.evaluate(x));
      const placement chosen = get_candidate(candidates, get_min_eefs(candidates));
      r.place(chosen);
      AC::update_schedulables(g, chosen.operation, schedulables, &cache);
      box_.tick(handle);
    }
    detail::check_all_placed(g);
    AC::place_constant(g, [&] { box_.tick(handle); }, s.schedules, s.manager);
    Schedule::rank_sched_operations(g, s.schedules, false);
    AC::reverse_operations(s);
    AC::reverse_operators(s);
    AC::set_transient_phase(s, false);
    std::vector<adeq_id> ids;
    ids.reserve(static_cast<std::size_t>(Adequation_spec::graph_length(g)));
    Adequation_spec::iteri_graph([&](adeq_id id, const adeq_operation&) { ids.push_back(id); }, g);
    for (const adeq_id id : ids) AT::make_appear_in_permanent_phase(g, id);
    AD::debug_adequation_graph(g, s, AD::threshold);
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

}  // namespace Latency_adequation
