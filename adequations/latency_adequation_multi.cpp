// The multi-period adequation driver.
//
// ---------------------------------------------------------------------------
// The trial memo
//
// As in the mono-period driver, every schedulable operation x is tried at
// every step on every operator Q allowed for it: put x on Q, copy the graph,
// build x's arriving communications on the copy, read x's start there, undo
// the communications. Most trials give what they gave one step before, so
// the fast path remembers them:
//  - the start of copy k > 0 (not a Delay) is the start of copy 0 plus k
//    periods, read from the graph at every evaluation: it depends neither
//    on Q nor on the transfers;
//  - the start of a copy 0 is start_on_operator(bound of Q for x's
//    conditions, ready time of x). Without transfer (every producer of x is
//    a Delay, a Constant or on Q) the ready time is fixed while x waits (its
//    producers are placed and keep their times); the bound changes only
//    with a final placement on Q, which increases Q's version;
//  - a trial with transfers is made the plain way once, and keeps the ready
//    time its transfers give, the scheduling numbers they took, the time
//    lines they scheduled on, and what they read: the gap searches on media
//    and the copies of data and condition values they looked up. The
//    transfers are built as in the mono-period driver, and the final
//    placements add to the media and the data table as there (the move of
//    a copy 0 past the repetitions on its operator comes after its
//    communications, and touches only its operator): the entry holds as
//    long as the mono-period driver's would
//    (`Latency_adequation::detail::transfer_memo`), that is until a busy
//    interval lands in a window it searched or a nearer copy of a datum it
//    routed appears. For a copy k > 0 the entry only serves to replay what
//    the trial leaves behind, its start being that of its copy 0. A hit
//    replays the scheduling numbers (`scheduler::order`) and the last
//    operation of the time lines it scheduled on.
// A trial with transfers that the estimate covers
// (`Adequation_core::estimate_pred_communications`, as in the mono-period
// driver) is not made either: the estimate follows the routes, links, dry
// runs and gap searches of the trial without touching the graph and gives
// the same ready time, scheduling numbers and time lines, and what the
// trial leaves behind is replayed; a trial that would stop at a transfer no
// medium times is estimated to stop there too, with the same failure, and
// remembered as stopped. `Make_multi::set_check_trial_estimate(true)` makes
// the estimated trials as well and fails where the two differ. A trial
// without transfer is not made at all: it would build and undo nothing. The
// time line of (Q, x's conditions) is created at the first evaluation of
// (x, Q), where the plain algorithm creates it.
//
// The conflict flag of a copy 0 (the gap test) reads the first copies on Q
// and Q's last start, which change only with the placement of a first copy
// on Q: it is kept with their number, Q's last start and the interval
// tested. Each trial sets the flag afresh, so only the test of the last
// trial is made. The bound of Q's time lines for x's conditions is kept per
// version of Q (`Latency_adequation::detail::bound_cache`).
//
// `Make_multi::set_fast_path(false)` makes every trial and every gap test
// the plain way; the tests run both and compare the results.
#include "adequations/latency_adequation_multi.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

#include "adequations/adequation_debug.hpp"
#include "adequations/delay_memory.hpp"
#include "adequations/unroll.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes_io.hpp"
#include "graphs/toadeq.hpp"

namespace Latency_adequation_multi {

namespace AC = Adequation_core;
namespace AD = Adequation_debug;
namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;
using Latency_adequation::placement;

// An original whose place on its operator repeats every period: not a copy,
// nor the original of a Delay whose copies take turns in its memory (it
// writes it last, in the last period: `Adequationtypes::passes_delay_value`),
// which is placed as its copies are.
bool repeats_in_place(const adeq_operation& op) {
  return op.t_opn_copy_index == 0 &&
         !(AT::is_delay(op) && op.t_opn_copied && *op.t_opn_copied > 0 && op.t_opn_conditions.empty());
}

std::vector<Types::operator_class> detail::able_among(const adequation_graph& g, adeq_id id,
                                                      const std::vector<Types::operator_class>& operators) {
  const auto [library, name] = AT::deflibname(g, id);
  std::vector<Types::operator_class> out;
  for (const Types::operator_class& opr : operators)
    if (Architecture::able_to_execute(library, name, AT::operator_of_operator_class(opr))) out.push_back(opr);
  return out;
}

bool detail::in_temporary_group(const adeq_operation& op) {
  if (op.t_opn_group.empty()) return false;
  for (const auto& group : Application::current().operation_groups)
    if (group->name == op.t_opn_group) return group->tmp;
  return false;
}

bool detail::under_condition(const adeq_operation& op) {
  return !op.t_opn_conditions.empty() && AT::conditioned_operation(op);
}

bool placed_among_repetitions(const adeq_operation& op) {
  const bool conditioned = !op.t_opn_conditions.empty() && op.t_opn_conditions.get().front().value.has_value();
  return repeats_in_place(op) && !conditioned;
}

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();


// An entry that does not repeat: a period of 0 or less (or not a number).
bool runs_once(const periodic_entry& e) { return !(e.period > 0.0); }

using Delay_memory::path_key;
using Delay_memory::tolerance;

// A time modulo a period, in [0, period).
double phase(double t, double period) {
  double m = std::fmod(t, period);
  if (m < 0.0) m += period;
  return m < period ? m : 0.0;
}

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

// One run: the graph, its state, the first copies per operator, the
// transient flag and, on the fast path, the memo of trials and the index of
// the first copies.
class run {
 public:
  run(const texts& t, adequation_graph& g, adequation_state& s, bool fast, bool estimate, bool check_estimate,
      const placements& pins, bool spread_freely, bool apart)
      : pins_(pins),
        apart_(apart),
        spread_freely_(spread_freely),
        t_(t),
        g_(g),
        s_(s),
        fast_(fast),
        estimate_(estimate),
        check_estimate_(check_estimate),
        transfers_(s),
        bounds_(s.identifiers.size()),
        waiting_(static_cast<std::size_t>(std::max<adeq_id>(g.next_id, 0))),
        versions_(s.identifiers.size(), 0) {
    // Every operator reference of every architecture starts with no entry.
    for (const auto& a : Application::current().architectures)
      for (const auto& r : a->operators) table_[r.get()];
    together();
  }

  // Evaluates a schedulable operation into `out` (a slot of the step's
  // candidates: evaluated for every waiting operation at every step).
  // The candidate of x, and in `held` the version of its operator's time
  // lines for which it holds as long as nothing else can change it (one
  // operator to try, no transfer to wait for), else `changing`; in `again`,
  // where it can, what brings such a candidate up to date once the version
  // has changed (`start_again`).
  struct held_start;
  void compute_optimal_data(adeq_id x, candidate& out, std::uint64_t& held, held_start& again);
  static constexpr std::uint64_t changing = std::numeric_limits<std::uint64_t>::max();
  // Whether a candidate computed for version `held` of its operator holds.
  bool holds(const candidate& c, std::uint64_t held) const {
    return held != changing && held == versions_[static_cast<std::size_t>(c.opr)];
  }
  // A held candidate whose operator has changed mostly starts after the
  // last operation there again, or at its own time for a copy, where
  // nothing placed since is in the way: what that start reads is kept with
  // the candidate, next to it, so that it is found again without the
  // operation's memo (scattered in memory, the most of an evaluation's
  // cost). Only for a candidate that lasts something (one that lasts
  // nothing has a conflict flag to test) and where the work counted on the
  // operator does not limit it; `drops` ties it to the memos it was read
  // from.
  struct held_start {
    bool known = false;
    bool copy = false;      // a copy k > 0: its own time, else after the last operation
    double ready = 0.0;
    double own_time = 0.0;  // a copy's: its copy 0's start plus k periods
    double lefe = 0.0;
    double duration = 0.0;
    std::size_t condition_class = 0;
    std::uint64_t drops = 0;
  };
  // Brings a held candidate up to date for its operator's version as the
  // evaluation would; false where it cannot say (something placed since is
  // in the way, or the memos have changed), and the candidate is then
  // evaluated.
  bool start_again(candidate& c, std::uint64_t& held, const held_start& again) {
    if (!again.known || again.drops != drops_) return false;
    const auto i = static_cast<std::size_t>(c.opr);
    const std::uint64_t version = versions_[i];
    const double start =
        again.copy ? std::max(again.own_time, again.ready)
                   : Schedule::start_on_operator(bounds_.bound(g_, s_.schedules, s_.identifiers.at(c.opr), c.opr,
                                                               bounds_.conditions_of(again.condition_class),
                                                               again.condition_class, version),
                                                 again.ready);
    if (i < ends_.size() && !(start >= ends_[i])) return false;
    c.esfs = start;
    c.eefs = start + again.duration;
    c.pressure = again.lefe + start + again.duration;
    c.conflict = false;
    held = version;
    return true;
  }
  // The evaluations of a step read, for each waiting operation, its memo,
  // its trials and what their transfers read, scattered in memory: asked
  // ahead, at `depth` 0, 1 and 2 in turn for the operations evaluated some
  // places later, the three come in while others are evaluated.
  void prefetch(adeq_id x, int depth) const {
    const waiting_operation* w = waiting_.find(x);
    if (w == nullptr) return;
    if (depth == 0) {
      __builtin_prefetch(w);
      __builtin_prefetch(&w->trials);
      return;
    }
    if (w->trials.empty()) return;
    if (depth == 1) {
      for (const operator_trial& t : w->trials) __builtin_prefetch(&t.transfers.data);
      __builtin_prefetch(w->trials.data());
      return;
    }
    for (const operator_trial& t : w->trials)
      if (!t.transfers.data.empty()) __builtin_prefetch(t.transfers.data.data());
  }
  // Places the choice; returns the start used.
  double schedule_operation(const placement& p);
  void update_(adeq_id x, const Types::operator_class& opr, double start, double duration);
  // After the final placement of the choice and its outputs: what the
  // memo keeps may have changed.
  void placed(const placement& p);
  bool transient() const { return transient_; }

 private:
  struct accumulator {
    std::int64_t opr = 0;
    double esfs = infinity;
    double eefs = infinity;
    bool conflict = false;
  };
  // One allowed operator of a waiting operation, and what its trial gave.
  struct operator_trial {
    Types::operator_class opr;
    std::int64_t identifier = 0;
    bool has_duration = false;
    double duration = 0.0;
    bool context_made = false;  // the time line of (opr, conditions) exists
    bool without_transfer = false;
    // The start on opr, for `version` of opr (and, with transfers, while
    // `transfers` holds); `known` without transfer, `fixed` with them, once
    // the start depends on nothing else: a copy k > 0 follows its copy 0's
    // start until copy 0 is placed.
    bool known = false;
    bool fixed = false;
    std::uint64_t version = 0;
    double esfs = 0.0;
    // With transfers: what they read and left behind.
    Latency_adequation::detail::transfer_memo::record transfers;
    // The trial stopped at a transfer that no medium of its route times:
    // `transfers` holds what it read and left behind up to there, and the
    // trial stops there again while that holds.
    std::shared_ptr<const Architecture::Unable_To_Transfer> untimed;
    // The free start found on opr from `at`, for `changes` and `removals`
    // of opr's time lines.
    struct free_memo {
      bool known = false;
      std::uint64_t changes = 0, removals = 0, seq = 0;  // seq: the time lines' next scheduling number
      double at = 0.0, free = 0.0;
    } free;
    // Spread freely, a copy 0 (`fits_remembered`): from `from`, with
    // `tested` first copies on opr, it `fits`.
    struct fit_memo {
      bool known = false;
      double from = 0.0;
      std::size_t tested = 0;
      bool fits = false;
    } fit;
  };
  // The walk past the repetitions of the first copies on an operator from
  // a start, for a duration: over the first `walked` of them, it ends at
  // `to` (none: past twice the hyper-period); with `tested` of them there,
  // it `fits`. The operations waiting for an operator mostly start after
  // its last one: they share their walks.
  struct walk_key {
    std::int64_t opr = 0;
    std::uint64_t from = 0, duration = 0;  // bits
    bool operator==(const walk_key&) const = default;
  };
  struct walk_key_hash {
    std::size_t operator()(const walk_key& k) const {
      std::size_t h = std::hash<std::uint64_t>{}(k.from);
      h ^= std::hash<std::uint64_t>{}(k.duration) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      return h ^ (std::hash<std::int64_t>{}(k.opr) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
  };
  struct walk_memo {
    std::size_t walked = 0;
    std::optional<double> to;
    std::size_t tested = 0;
    bool fits = false;
  };
  // The last conflict flag computed against one operator's first copies.
  struct flag_entry {
    bool known = false;
    std::int64_t opr = 0;
    std::size_t entries = 0;  // first copies on the operator
    double last_start = 0.0;  // of the operator
    double x = 0.0;
    double y = 0.0;
    bool gap = true;
  };
  // A schedulable operation, as its trials see it while it waits.
  struct waiting_operation {
    std::string library, name;
    AT::adeq_conditions conditions;
    std::size_t condition_class = 0;
    std::int64_t copy_index = 0;
    bool periodic = false;            // repeats_in_place
    bool among = false;               // placed_among_repetitions
    std::optional<adeq_id> original;  // copy k > 0 (not a Delay): its copy 0
    std::int64_t shift = 0;           // k periods
    explicit waiting_operation(std::pmr::memory_resource* pool) : trials(pool) {}
    std::pmr::vector<operator_trial> trials;  // in allowed order
    std::optional<double> ready;
    // A copy k > 0: its copy 0's start plus k periods, once copy 0 is
    // placed (it keeps its start from then on).
    std::optional<double> original_start;
    std::optional<double> lefe;
    flag_entry flag;
    // How many times its duration counts in its operator's work of a
    // hyper-period (`counted_runs`).
    double runs = 0.0;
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
  double hyper_period() {
    if (!h_) h_ = static_cast<double>(Application::get_hyper_period());
    return *h_;
  }
  periodic_index& index_of(const Types::operator_reference& r) { return index_[&r]; }
  // The operator of an identifier and the index of its first copies, looked
  // up once: they are asked for at every trial.
  struct operator_place {
    const Types::operator_reference* ref = nullptr;
    const periodic_index* index = nullptr;
  };
  const operator_place& place_of(std::int64_t identifier) {
    const auto at = static_cast<std::size_t>(identifier);
    return at < places_.size() && places_[at].ref != nullptr ? places_[at] : find_place(identifier);
  }
  const operator_place& find_place(std::int64_t identifier);
  std::pair<double, double> trial(adeq_id x, const Types::operator_class& opr);
  candidate compute_plain(adeq_id x);
  void compute_remembering(adeq_id x, candidate& out, std::uint64_t& held, held_start& again);
  // Memos dropped for a group given its operator: the trials change.
  std::uint64_t drops_ = 0;
  waiting_operation& waiting(adeq_id x);
  // The start of the trial, as remembered or made again; NaN, with the
  // first such failure kept in `untimed_`, when the trial needs a transfer
  // that a medium does not time.
  double remembered_start(adeq_id x, waiting_operation& w, operator_trial& t);
  // The trial as made now, remembered in `t`; NaN, with the failure in
  // `t.untimed`, when it needs a transfer that a medium does not time.
  double recorded_trial(adeq_id x, waiting_operation& w, operator_trial& t);
  // The trial made: its transfers placed in a copy of the graph, read and
  // taken off again.
  double made_trial(adeq_id x, waiting_operation& w, operator_trial& t);
  // Placed there, the operation would need a transfer that a medium does
  // not time: another operator may need none. Only when no operator can
  // take it is the duration asked for. NaN.
  double untimed(const std::shared_ptr<const Architecture::Unable_To_Transfer>& e) {
    if (!untimed_) untimed_ = e;
    return std::numeric_limits<double>::quiet_NaN();
  }
  // A copy k > 0 starts k periods after its copy 0, or when its inputs are
  // there if they come later (started before them, it would be ranked before
  // the operations its own inputs wait for), in a free gap of its operator.
  // Evaluated at every step for every waiting copy: the common case, nothing
  // placed on the operator from then on, is answered here.
  double start_of_copy(waiting_operation& w, operator_trial& t, double ready) {
    const double at = std::max(w.original_start ? *w.original_start : original_start(w), ready);
    return clear_from(t, at, t.duration) ? at : free_start_of_copy(w, t, at);
  }
  // Copy 0's start plus k periods (kept once copy 0 is placed).
  double original_start(waiting_operation& w);
  // The free start from `at` on the trial's operator, kept while the
  // operator's time lines stay as they are.
  double free_start_of_copy(const waiting_operation& w, operator_trial& t, double at);
  // The start of a copy 0 on the trial's operator: after the last
  // operation there and its ready time, past any operation placed at a
  // later time of its own.
  double start_on(const waiting_operation& w, operator_trial& t, double bound, double ready) {
    const double start = Schedule::start_on_operator(bound, ready);
    return clear_from(t, start, t.duration) ? start : free_start_of_copy(w, t, start);
  }
  // The time lines of the trial's operator, looked up once.
  const Schedule::resource& resource_of(const operator_trial& t) {
    const auto at = static_cast<std::size_t>(t.identifier);
    if (at >= resources_.size()) resources_.resize(at + 1, nullptr);
    if (resources_[at] == nullptr) {
      resources_[at] = s_.schedules.find(t.opr);
      if (resources_[at] == nullptr) throw Not_found();
    }
    return *resources_[at];
  }
  // The bound of the trial's operator for the operation's conditions.
  double bound(const waiting_operation& w, const operator_trial& t) {
    return bounds_.bound(g_, s_.schedules, t.opr, t.identifier, w.conditions, w.condition_class,
                         versions_[static_cast<std::size_t>(t.identifier)]);
  }
  bool gap(waiting_operation& w, std::int64_t opr, double x, double y);
  // Whether an operation (`among`: a first copy placed among the
  // repetitions of the first copies on its operator) finds a gap on the
  // operator from its start, as its final placement will look for one.
  // Asked only when the operations of the pre-assignment's groups are spread
  // freely: an operator where it fits nowhere is then not tried. Asked of
  // every trial at every step: the common case, a run that does not spread
  // them, is answered here.
  bool fits_among_repetitions(bool among, const Types::operator_class& opr, double esfs, double d) {
    return !spread_freely_ || !among || fits_from(opr, esfs, d);
  }
  bool fits_from(const Types::operator_class& opr, double esfs, double d);
  // The same for a trial, on the fast path, from its start: the walk past
  // the repetitions goes on from where it stopped when first copies are
  // added there, as long as the start stays.
  bool fits_remembered(operator_trial& t, double esfs);
  // The first start from r on the operator that meets none of the
  // repetitions of the first copies there (`entries`, none empty);
  // "Corvane cannot find any schedule for this system." when there is none
  // before twice the hyper-period.
  double past_repetitions(const Types::operator_class& opr, const std::vector<periodic_entry>& entries, double r,
                          double d);
  double schedule_with_checks(adeq_id x, const Types::operator_class& opr, double esfs, double d,
                              const std::vector<periodic_entry>& entries);
  void make_transient(const std::vector<periodic_entry>& entries);

  const placements& pins_;
  // Each operation is kept off the operations of the hyper-periods before
  // and after it on its operator (`repeat`).
  bool apart_;
  // The hyper-period when operations are kept apart from the other
  // hyper-periods' on their operators, else 0.
  double repeat() { return apart_ ? hyper_period() : 0.0; }
  // How many times an operation's duration counts in the work its
  // operator does every hyper-period: a first copy that repeats in place
  // for all its copies, which follow it there (they count no more); an
  // operation placed at a time of its own once. Operations under a
  // condition (alternatives exclude each other) and Constants (run before
  // the loop) count nothing: the work counted is a least one.
  double counted_runs(const adeq_operation& op) {
    if (AT::is_constant(op) || detail::under_condition(op)) return 0.0;
    if (repeats_in_place(op)) return op.t_opn_period > 0 ? hyper_period() / static_cast<double>(op.t_opn_period) : 1.0;
    return op.t_opn_copy_index > 0 && !AT::is_delay(op) ? 0.0 : 1.0;
  }
  // Kept apart, an operation goes only where the work counted on the
  // operator, its own included, still fits in the hyper-period.
  bool room_for(double runs, std::int64_t opr, double duration) {
    if (!apart_ || !(runs > 0.0) || !(duration > 0.0)) return true;
    const auto i = static_cast<std::size_t>(opr);
    const double work = (i < work_.size() ? work_[i] : 0.0) + runs * duration;
    const double h = hyper_period();
    return !(work > h + 1e-9 * std::max(1.0, h));
  }
  std::vector<double> work_;  // per operator identifier: the work counted
  // The operations of the pre-assignment's groups may go on any operator.
  bool spread_freely_;
  const texts& t_;
  adequation_graph& g_;
  adequation_state& s_;
  bool fast_;
  bool estimate_;
  AC::estimate_cache estimates_;
  // Every estimated trial is made too, and compared (tests).
  bool check_estimate_;
  Latency_adequation::detail::transfer_memo transfers_;
  Latency_adequation::detail::bound_cache bounds_;
  operations_by_processor table_;
  std::unordered_map<const Types::operator_reference*, periodic_index> index_;
  std::vector<operator_place> places_;  // by operator identifier
  std::unordered_map<walk_key, walk_memo, walk_key_hash> walks_;
  std::size_t first_copies_ = 0;  // entries of the indexes
  bool transient_ = false;
  std::optional<double> h_;
  // By id: every operation of the set is looked up at every step.
  Latency_adequation::detail::waiting_table<waiting_operation> waiting_;
  std::vector<std::uint64_t> versions_;  // per operator identifier
  std::vector<const Schedule::resource*> resources_;  // per operator identifier
  // Per operator identifier, the latest end of the operations placed there
  // in this run: nothing on the operator is in the way from then on.
  std::vector<double> ends_;
  // Nothing on the trial's operator is in the way of [at, at + d), nor of
  // its repetitions a hyper-period before and after.
  bool clear_from(const operator_trial& t, double at, double d) {
    const auto i = static_cast<std::size_t>(t.identifier);
    return (i >= ends_.size() || at >= ends_[i]) && (!apart_ || at + d <= hyper_period() || !(d > 0.0));
  }
  // Copies that run on one operator, the first placed fixing the operator
  // of the others: those of a Delay, which share its memory; and those of a
  // reader of a Delay inside a conditioned alternative whose copies store in
  // turn into that memory. Such a Delay stores only where its alternative
  // runs, and a reader finds the value it stored last: on another operator,
  // in a buffer that every copy's transfer writes after its store, so that
  // the transfers of all the copies must reach each operator where a copy
  // is read (a reader's copies split between operators would each miss the
  // stores of the copies read elsewhere).
  void together();
  // The operators of the main architecture that the constraints allow an
  // operation and that can run it.
  std::set<std::int64_t> able_operators(adeq_id x);
  std::unordered_map<adeq_id, std::size_t> together_;  // the group of each copy
  std::vector<std::vector<adeq_id>> groups_;
  std::vector<std::optional<std::int64_t>> homes_;      // per group
  std::vector<Types::operator_class> allowed_operators(adeq_id x);
  // The first trial of the operation being tried that needed a transfer no
  // medium times.
  std::shared_ptr<const Architecture::Unable_To_Transfer> untimed_;
  // Stops the run: x fits between the repetitions on `opr`, or on none of
  // the operators it may go to.
  [[noreturn]] void no_gap(adeq_id x, const std::optional<Types::operator_class>& opr);
};

void run::no_gap(adeq_id x, const std::optional<Types::operator_class>& opr) {
  const adeq_operation& op = read(x, "Latency_adequation_multi.schedule_operation");
  double duration = infinity;
  for (const Types::operator_class& o : opr ? std::vector<Types::operator_class>{*opr} : allowed_operators(x))
    if (const auto [library, name] = AT::deflibname(g_, x);
        Architecture::able_to_execute(library, name, AT::operator_of_operator_class(o)))
      duration = std::min(duration, AT::delta(op.t_opn_class, o));
  throw No_gap(AT::get_opn_fullname(g_, x), opr ? AT::get_opr_name(*opr) : std::string(), op.t_opn_period, duration);
}

std::vector<Types::operator_class> run::allowed_operators(adeq_id x) {
  std::vector<Types::operator_class> allowed =
      spread_freely_ && detail::in_temporary_group(read(x, "Latency_adequation_multi.allowed_operators"))
          ? AC::operators_of_constraints({})
          : AC::operators_constraint(g_, x);
  if (const auto pin = pins_.find(x); pin != pins_.end()) {
    for (const Types::operator_class& opr : allowed)
      if (identifier(opr) == pin->second) return {opr};
    // The pre-assignment only spreads the operations over the operators.
    if (detail::in_temporary_group(read(x, "Latency_adequation_multi.allowed_operators")))
      return {s_.identifiers.at(pin->second)};
  }
  const auto group = together_.find(x);
  if (group == together_.end() || !homes_[group->second]) return allowed;
  std::vector<Types::operator_class> there;
  for (const Types::operator_class& opr : allowed)
    if (identifier(opr) == *homes_[group->second]) there.push_back(opr);
  return there.empty() ? allowed : there;
}

void run::together() {
  std::unordered_map<std::string, std::vector<adeq_id>> delays;  // by path
  for (const auto [id, op] : g_.operations)
    if (AT::is_delay(op)) delays[path_key(op)].push_back(id);
  const auto add = [&](const std::vector<adeq_id>& copies) {
    if (copies.size() < 2 || together_.count(copies.front())) return;
    for (const adeq_id c : copies) together_.emplace(c, groups_.size());
    groups_.push_back(copies);
    homes_.emplace_back();
  };
  for (auto& [path, copies] : delays) {
    std::sort(copies.begin(), copies.end());
    add(copies);
  }
  for (const auto& [path, copies] : delays) {
    if (copies.size() < 2) continue;
    // The copies pass values on, each its readers' of its own period,
    // unless the Delay is conditioned.
    const bool conditioned = std::any_of(copies.begin(), copies.end(), [&](adeq_id c) {
      const adeq_operation& op = read(c, "Latency_adequation_multi.together");
      return op.t_opn_copy_index != 0 && !AT::passes_delay_value(op);
    });
    if (!conditioned) continue;
    // A reader that can run wherever the Delay can goes with it: on another
    // operator, its copies would each wait for the value of the copy of the
    // Delay that ran last, which the transfers of the different copies
    // bring in turn into one buffer under conditions of different periods.
    const std::size_t delay_group = together_.at(copies.front());
    const std::set<std::int64_t> delay_runs = able_operators(copies.front());
    for (const adeq_id c : copies)
      for (const adeq_id reader : read(c, "Latency_adequation_multi.together").t_opn_successors) {
        if (together_.count(reader)) continue;
        const std::vector<adeq_id> readers = Delay_memory::copies_of_operation(g_, reader);
        if (able_operators(reader) != delay_runs) {
          add(readers);
          continue;
        }
        for (const adeq_id r : readers)
          if (together_.emplace(r, delay_group).second) groups_[delay_group].push_back(r);
      }
  }
}

std::set<std::int64_t> run::able_operators(adeq_id x) {
  std::set<std::int64_t> out;
  for (const Types::operator_class& opr : detail::able_among(g_, x, AC::operators_constraint(g_, x)))
    out.insert(identifier(opr));
  return out;
}

// ---------------------------------------------------------------------------
// Trials the plain way

std::pair<double, double> run::trial(adeq_id x, const Types::operator_class& opr) {
  try {
    Adequation_spec::set_operation_operator(g_, x, opr);
    Schedule::create_gaps_backups(s_.schedules);
    adequation_graph copy = Adequation_spec::copy_graph(g_);
    Data_mgr::clear_tmp(s_.manager);
    AD::debug_status(false, AD::threshold);
    try {
      Latency_adequation::Make::build_pred_communications(copy, x, false, s_);
    } catch (const Architecture::Unable_To_Transfer&) {
      // As below, the transfers placed already taken off again.
      AC::delete_coms(copy, x, s_);
      Data_mgr::clear_tmp(s_.manager);
      Schedule::restore_gaps(s_.schedules);
      Adequation_spec::set_operation_operator(g_, x, std::nullopt);
      throw;
    }
    const double esfs = Make_multi::compute_esfs(copy, x, s_, repeat());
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

void run::compute_optimal_data(adeq_id x, candidate& out, std::uint64_t& held, held_start& again) {
  held = changing;
  again.known = false;
  if (fast_)
    compute_remembering(x, out, held, again);
  else
    out = compute_plain(x);
}

candidate run::compute_plain(adeq_id x) {
  const char* const location = "Latency_adequation_multi.compute_optimal_data";
  read(x, location);
  const auto [library, name] = AT::deflibname(g_, x);
  const std::vector<Types::operator_class> allowed = allowed_operators(x);
  if (allowed.empty()) {
    const auto& [alib, aname] = AC::main_architecture();
    throw Failure(Printf::sprintf("The main architecture %s has no operator: operation %s cannot be placed.",
                                  Basic::string_of_ref_type(alib, aname), AT::get_opn_fullname(g_, x)));
  }
  accumulator acc{identifier(allowed.front())};
  const bool periodic = repeats_in_place(read(x, location));
  bool unfit = false;
  std::optional<Architecture::Unable_To_Transfer> untimed;
  for (const Types::operator_class& opr : allowed) {
    AD::debug_try(g_, x, opr, AD::threshold);
    if (!Architecture::able_to_execute(library, name, AT::operator_of_operator_class(opr))) {
      acc.conflict = false;
      continue;
    }
    Schedule::initialize_cond_schedule(opr, read(x, location).t_opn_conditions, s_.schedules);
    double esfs = 0.0, eefs = 0.0;
    try {
      std::tie(esfs, eefs) = trial(x, opr);
    } catch (const Architecture::Unable_To_Transfer& e) {
      // Placed there, the operation would need a transfer that a medium
      // does not time: another operator may need none. Only when no
      // operator can take it is the duration asked for.
      if (!untimed) untimed = e;
      acc.conflict = false;
      continue;
    }
    const double d = AT::delta(read(x, location).t_opn_class, opr);
    if (!fits_among_repetitions(placed_among_repetitions(read(x, location)), opr, esfs, d)) {
      unfit = true;
      acc.conflict = false;
      continue;
    }
    if (!room_for(counted_runs(read(x, location)), identifier(opr), d)) {
      unfit = true;
      acc.conflict = false;
      continue;
    }
    if (!periodic) {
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
  if (acc.esfs == infinity && untimed) throw *untimed;
  if (acc.esfs == infinity && unfit) no_gap(x, std::nullopt);
  if (acc.esfs == infinity) throw AC::Unable_To_Execute(x, library, name, AT::get_opn_fullname(g_, x));
  const double duration = AT::delta(read(x, location).t_opn_class, s_.identifiers.at(acc.opr));
  return {x, acc.opr, acc.esfs, AC::lefe(g_, s_, x) + acc.esfs + duration, acc.conflict, acc.esfs + duration, duration};
}

// ---------------------------------------------------------------------------
// Trials remembered

run::waiting_operation& run::waiting(adeq_id x) {
  const char* const location = "Latency_adequation_multi.compute_optimal_data";
  if (waiting_operation* known = waiting_.find(x)) return *known;
  // What the plain evaluation checks first, in its order.
  const adeq_operation& op = read(x, location);
  auto w = waiting_.make();
  std::tie(w->library, w->name) = AT::deflibname(g_, x);
  const std::vector<Types::operator_class> allowed = allowed_operators(x);
  if (allowed.empty()) {
    const auto& [alib, aname] = AC::main_architecture();
    throw Failure(Printf::sprintf("The main architecture %s has no operator: operation %s cannot be placed.",
                                  Basic::string_of_ref_type(alib, aname), AT::get_opn_fullname(g_, x)));
  }
  w->conditions = op.t_opn_conditions;
  w->condition_class = bounds_.condition_class(w->conditions);
  w->copy_index = op.t_opn_copy_index;
  w->periodic = repeats_in_place(op);
  w->runs = counted_runs(op);
  w->among = placed_among_repetitions(op);
  if (op.t_opn_copy_index != 0 && !AT::is_delay(op)) {
    try {
      w->original = Adequation_spec::get_opn_identifier_from_path(g_, op.t_opn_path, 0);
    } catch (const Not_found&) {
      Adequation_spec::internal_error_at("Latency_adequation_multi.compute_esfs", x);
    }
    w->shift = op.t_opn_copy_index * op.t_opn_period;
  }
  // Where x's producers are: a trial on another operator needs transfers.
  const Latency_adequation::detail::producers_place producers = Latency_adequation::detail::producers_of(
      op, [&](adeq_id id) -> const adeq_operation& { return read(id, location); });
  w->trials.reserve(allowed.size());
  for (const Types::operator_class& opr : allowed) {
    operator_trial t;
    t.opr = opr;
    t.identifier = identifier(opr);
    t.has_duration = Architecture::able_to_execute(w->library, w->name, AT::operator_of_operator_class(opr));
    if (t.has_duration) t.duration = AT::delta(op.t_opn_class, opr);
    t.without_transfer = producers.without_transfer(opr);
    w->trials.push_back(std::move(t));
  }
  return waiting_.keep(x, std::move(w));
}

double run::original_start(waiting_operation& w) {
  const adeq_operation& original = read(*w.original, "Latency_adequation_multi.compute_esfs");
  const double from = original.t_opn_esfs + static_cast<double>(w.shift);
  if (original.t_opn_operator) w.original_start = from;
  return from;
}

double run::free_start_of_copy(const waiting_operation& w, operator_trial& t, double at) {
  const Schedule::resource& res = resource_of(t);
  const Schedule::context_table& lines = res.contexts;
  operator_trial::free_memo& m = t.free;
  if (m.known && m.changes == lines.changes && m.at == at) return m.free;
  // Entries only added since the last search, from no later a start: what
  // was busy from there to the free start found still is, and the search
  // goes on from that free start; where none of the new entries takes time
  // there, it is still free. Mostly the entries go after the last one.
  double from = at;
  const double h = repeat();
  // Kept apart, the new entries may meet it a hyper-period or two away.
  const auto met_since = [&](double start) {
    if (Schedule::entries_since_meet(res, m.seq, start, t.duration)) return true;
    if (!(h > 0.0) || !(t.duration > 0.0)) return false;
    for (const double k : {-2.0, -1.0, 1.0, 2.0})
      if (Schedule::entries_since_meet(res, m.seq, start + k * h, t.duration)) return true;
    return false;
  };
  if (m.known && m.removals == lines.removals && lines.odd_entries == 0 && m.at <= at && at <= m.free) {
    if (!met_since(m.free)) {
      m.changes = lines.changes;
      m.seq = lines.next_seq;
      return m.free;
    }
    from = m.free;
  }
  m = {true, lines.changes, lines.removals, lines.next_seq, at,
       Schedule::free_start_modulo(res, w.conditions, from, t.duration, h)};
  return m.free;
}

double run::recorded_trial(adeq_id x, waiting_operation& w, operator_trial& t) {
  const char* const location = "Latency_adequation_multi.compute_optimal_data";
  if (estimate_) {
    std::optional<AC::trial_estimate> e;
    try {
      e = AC::estimate_pred_communications(g_, x, t.opr, s_, estimates_);
    } catch (const Not_found& err) {
      Utils::internal_error(std::to_string(x), location, err);
    }
    if (e) {
      transfers_.keep(t.transfers, e->ready, e->orders, std::move(e->reads));
      // Checked, the trial is made below and leaves behind what it leaves.
      if (!check_estimate_) AC::replay_trial(t.transfers.orders, t.transfers.timelines, s_);
      double esfs = std::numeric_limits<double>::quiet_NaN();
      // Stopped at a transfer that no medium of its route times, as the
      // trial would have been.
      t.untimed = e->untimed;
      try {
        if (!t.untimed) esfs = w.original ? start_of_copy(w, t, t.transfers.ready)
                                          : start_on(w, t, bound(w, t), t.transfers.ready);
      } catch (const Not_found& err) {
        Utils::internal_error(std::to_string(x), location, err);
      }
      if (check_estimate_) {
        operator_trial made = t;
        made.transfers = {};
        made.untimed.reset();
        const double made_esfs = made_trial(x, w, made);
        Latency_adequation::detail::check_estimate(x, made.transfers, t.transfers, made_esfs, esfs,
                                                   made.untimed.get(), t.untimed.get());
      }
      if (t.untimed) return esfs;
      AD::debug_status(false, AD::threshold);
      AD::debug_sched_data(esfs, esfs + t.duration, AD::threshold);
      return esfs;
    }
  }
  return made_trial(x, w, t);
}

double run::made_trial(adeq_id x, waiting_operation& w, operator_trial& t) {
  const char* const location = "Latency_adequation_multi.compute_optimal_data";
  try {
    // The operation is put on the operator in the copy only: the graph
    // keeps it unplaced, as it is again after the trial. The copy is
    // dropped, so undoing the trial only takes its transfers off the time
    // lines, newest first.
    Schedule::create_gaps_backups(s_.schedules);
    adequation_graph copy = Adequation_spec::copy_graph(g_);
    Adequation_spec::set_operation_operator(copy, x, t.opr);
    Data_mgr::clear_tmp(s_.manager);
    AD::debug_status(false, AD::threshold);
    AC::trial_reads reads;
    const std::int64_t order = s_.schedules.order;
    s_.reads = &reads;
    std::vector<std::pair<adeq_id, Types::operator_class>> held;
    s_.schedules.held = &held;
    try {
      Latency_adequation::Make::build_pred_communications(copy, x, false, s_);
    } catch (const Architecture::Unable_To_Transfer& e) {
      // A transfer that no medium of the route times: the trial is left,
      // and the transfers it placed already are taken off the time lines.
      // What it read up to there is kept: while none of it changes, the
      // trial stops at the same transfer.
      s_.reads = nullptr;
      s_.schedules.held = nullptr;
      for (auto it = held.rbegin(); it != held.rend(); ++it)
        Schedule::deschedule(copy, it->first, it->second, s_.schedules);
      Data_mgr::clear_tmp(s_.manager);
      Schedule::restore_gaps(s_.schedules);
      transfers_.keep(t.transfers, std::numeric_limits<double>::quiet_NaN(), s_.schedules.order - order,
                      std::move(reads));
      t.untimed = std::make_shared<const Architecture::Unable_To_Transfer>(e);
      return std::numeric_limits<double>::quiet_NaN();
    }
    s_.reads = nullptr;
    transfers_.keep(t.transfers, AC::ready_time(copy, x), s_.schedules.order - order, std::move(reads));
    double esfs = 0.0;
    if (w.original)
      esfs = start_of_copy(w, t, t.transfers.ready);
    else
      // A trial places its transfers on media only: the operator's time
      // lines, and so their bound, are those of the run.
      esfs = start_on(w, t, bound(w, t), t.transfers.ready);
    AD::debug_sched_data(esfs, esfs + t.duration, AD::threshold);
    s_.schedules.held = nullptr;
    for (auto it = held.rbegin(); it != held.rend(); ++it) Schedule::deschedule(copy, it->first, it->second, s_.schedules);
    Data_mgr::clear_tmp(s_.manager);
    Schedule::restore_gaps(s_.schedules);
    return esfs;
  } catch (const Not_found& e) {
    s_.reads = nullptr;
    s_.schedules.held = nullptr;
    Utils::internal_error(std::to_string(x), location, e);
  } catch (...) {
    s_.reads = nullptr;
    s_.schedules.held = nullptr;
    throw;
  }
}

double run::remembered_start(adeq_id x, waiting_operation& w, operator_trial& t) {
  const std::uint64_t version = versions_[static_cast<std::size_t>(t.identifier)];
  // From the ready time, the start changes only with the operator's time
  // lines (and, for a copy k > 0, with its copy 0's start until that is
  // placed).
  const auto start_from = [&](double ready) {
    return w.original ? start_of_copy(w, t, ready) : start_on(w, t, bound(w, t), ready);
  };
  const auto fixed = [&] { return !w.original || w.original_start.has_value(); };
  try {
    if (t.without_transfer) {
      AD::debug_status(false, AD::threshold);
      if (!w.ready) w.ready = AC::ready_time(g_, x);
      if (!t.known || t.version != version) {
        t.esfs = start_from(*w.ready);
        t.known = fixed();
        t.version = version;
      }
      return t.esfs;
    }
    // A trial stopped by an untimed transfer stops there again while the
    // copies it routed from stay: which transfer that is depends on the
    // routes, and they on the copies, unless a hop was chosen by time.
    const bool stopped = t.untimed && !t.transfers.timed_choice;
    if (t.known && (stopped ? transfers_.copies_hold(t.transfers) : transfers_.still_holds(t.transfers))) {
      // The transfers would be placed as before: take what they left
      // behind; only the operator's time lines may have changed.
      AC::replay_trial(t.transfers.orders, t.transfers.timelines, s_);
      AD::debug_status(false, AD::threshold);
      if (t.untimed) return untimed(t.untimed);
      if (!t.fixed || t.version != version) {
        t.esfs = start_from(t.transfers.ready);
        t.fixed = fixed();
        t.version = version;
      }
      return t.esfs;
    }
  } catch (const Not_found& e) {
    Utils::internal_error(std::to_string(x), "Latency_adequation_multi.compute_optimal_data", e);
  }
  t.untimed.reset();
  t.esfs = recorded_trial(x, w, t);
  t.known = true;
  if (t.untimed) {
    t.fixed = false;
    return untimed(t.untimed);
  }
  t.fixed = fixed();
  t.version = version;
  return t.esfs;
}

bool run::gap(waiting_operation& w, std::int64_t opr, double x, double y) {
  // The test reads the first copies on the operator and its last start,
  // which only the placement of a first copy there changes.
  flag_entry& f = w.flag;
  const operator_place& place = place_of(opr);
  const Types::operator_reference& r = *place.ref;
  const periodic_index& index = *place.index;
  if (!f.known || f.opr != opr || f.entries != index.entries().size() || f.last_start != r.last_start || f.x != x ||
      f.y != y)
    f = {true, opr, index.entries().size(), r.last_start, x, y, index.gap(x, y, r)};
  return f.gap;
}

void run::compute_remembering(adeq_id x, candidate& out, std::uint64_t& held, held_start& again) {
  waiting_operation& w = waiting(x);
  accumulator acc{w.trials.front().identifier};
  double duration = 0.0;  // on the operator kept
  // Every trial sets the conflict flag afresh, and the gap test reads
  // nothing a trial changes: only the test of the last trial counts, and
  // only it is made, after the loop.
  struct gap_test {
    bool made = false;
    std::int64_t opr = 0;
    double x = 0.0;
    double y = 0.0;
  } last;
  bool unfit = false;
  untimed_.reset();
  for (operator_trial& t : w.trials) {
    AD::debug_try(g_, x, t.opr, AD::threshold);
    if (!t.has_duration) {
      last.made = false;
      continue;
    }
    if (!t.context_made) {
      Schedule::initialize_cond_schedule(t.opr, w.conditions, s_.schedules);
      t.context_made = true;
    }
    const double esfs = remembered_start(x, w, t);
    if (std::isnan(esfs)) {
      last.made = false;
      continue;
    }
    if (!room_for(w.runs, t.identifier, t.duration)) {
      unfit = true;
      last.made = false;
      continue;
    }
    const double eefs = esfs + t.duration;
    // Whether it finds a gap among the repetitions matters to a trial that
    // would be kept, to the last one (it sets the conflict flag) and, when
    // none is kept, to the refusal.
    if (spread_freely_ && w.among && (eefs < acc.eefs || &t == &w.trials.back() || !(eefs < infinity)) &&
        !fits_remembered(t, esfs)) {
      unfit = true;
      last.made = false;
      continue;
    }
    const double d = t.duration;
    if (eefs < acc.eefs) duration = d;
    if (eefs < acc.eefs) acc = {t.identifier, esfs, eefs, false};
    // A copy k > 0 has no conflict; a copy 0 is tested on the operator
    // kept, with this trial's start.
    last = {w.periodic, acc.opr, esfs, d};
  }
  // The choice reads the flag only of a candidate that lasts nothing (one
  // that starts at the least end is taken for its pressure only without a
  // conflict): of any other, the test is not made.
  acc.conflict = last.made && duration == 0.0 && !gap(w, last.opr, last.x, last.y);
  if (acc.esfs == infinity && untimed_) throw *untimed_;
  if (acc.esfs == infinity && unfit) no_gap(x, std::nullopt);
  if (acc.esfs == infinity) throw AC::Unable_To_Execute(x, w.library, w.name, AT::get_opn_fullname(g_, x));
  if (!w.lefe) w.lefe = AC::lefe(g_, s_, x);
  out = {x, acc.opr, acc.esfs, *w.lefe + acc.esfs + duration, acc.conflict, acc.esfs + duration, duration};
  // Held where nothing but the operator's time lines can change it: one
  // trial, made without transfer, its start fixed; not while the trials are
  // traced, each trial printing its lines.
  if (const operator_trial& t = w.trials.front(); w.trials.size() == 1 && t.has_duration && t.without_transfer &&
                                                  t.known && !spread_freely_ && AD::threshold < 2) {
    held = versions_[static_cast<std::size_t>(t.identifier)];
    if (duration != 0.0 && !apart_ && w.ready && w.lefe && (!w.original || w.original_start))
      again = {true, w.original.has_value(), *w.ready, w.original ? *w.original_start : 0.0, *w.lefe, duration,
               w.condition_class, drops_};
  }
}

void run::placed(const placement& p) {
  ++versions_[static_cast<std::size_t>(p.opr)];
  if (const auto group = together_.find(p.operation); group != together_.end() && !homes_[group->second]) {
    homes_[group->second] = p.opr;
    ++drops_;
    for (const adeq_id c : groups_[group->second]) waiting_.drop(c);
  }
  if (!fast_) return;
  transfers_.note_busy_intervals();
  waiting_.drop(p.operation);
}

const run::operator_place& run::find_place(std::int64_t identifier) {
  const auto at = static_cast<std::size_t>(identifier);
  if (at >= places_.size()) places_.resize(at + 1);
  const Types::operator_reference& r = processor(s_.identifiers.at(identifier));
  return places_[at] = {&r, &index_of(r)};
}

bool run::fits_from(const Types::operator_class& opr, double esfs, double d) {
  if (AT::is_medium(opr)) return true;
  const std::vector<periodic_entry>& entries = entries_of(table_, processor(opr));
  if (entries.empty()) return true;
  try {
    past_repetitions(opr, entries, esfs, d);
  } catch (const Failure&) {
    return false;
  }
  return true;
}

bool run::fits_remembered(operator_trial& t, double esfs) {
  if (AT::is_medium(t.opr)) return true;
  const periodic_index& index = *place_of(t.identifier).index;
  const std::size_t n = index.entries().size();
  if (n == 0) return true;
  operator_trial::fit_memo& f = t.fit;
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  if (f.known && bits(f.from) == bits(esfs) && f.tested == n) return f.fits;
  // Walks of starts passed long ago are dropped now and then: one is made
  // again at most once per drop.
  if (walks_.size() > 4096 + 8 * first_copies_) walks_.clear();
  walk_memo& m = walks_.try_emplace(walk_key{t.identifier, bits(esfs), bits(t.duration)}, walk_memo{0, esfs, 0, false})
                     .first->second;
  // The walk is a fold over the first copies, oldest first: past twice the
  // hyper-period over some of them, it is so over all.
  if (m.to && m.tested != n) {
    if (m.walked < n) {
      try {
        m.to = index.walk(t.duration, *m.to, hyper_period(), m.walked);
      } catch (const Failure&) {
        m.to.reset();
      }
      m.walked = n;
    }
    if (m.to) {
      // Past a repetition still met, the walk goes on as `move_past` does.
      m.fits = !index.meets(*m.to, t.duration);
      if (!m.fits) {
        try {
          index.move_past(t.duration, *m.to, hyper_period());
          m.fits = true;
        } catch (const Failure&) {
          // Past twice the hyper-period.
        }
      }
      m.tested = n;
    }
  }
  f = {true, esfs, n, m.to && m.fits};
  return f.fits;
}

double run::past_repetitions(const Types::operator_class& opr, const std::vector<periodic_entry>& entries, double r,
                             double d) {
  const double h = hyper_period();
  if (fast_) return index_of(processor(opr)).move_past(d, r, h);
  const double s0 = entries.front().start, p0 = entries.front().period;
  // A move past a newer entry may land in a repetition of an older one:
  // the walk is made again from there until none is met.
  const auto met = [&] {
    return std::any_of(entries.begin(), entries.end(), [&](const periodic_entry& e) { return conflicts(e, r, d); });
  };
  do
    for (const periodic_entry& e : entries) r = calc_esfs(d, s0, p0, r, e, h);
  while (met());
  return r;
}

// ---------------------------------------------------------------------------
// Final placement

void run::make_transient(const std::vector<periodic_entry>& entries) {
  // The operations of period 0, and the copies k > 0 by name, found in one
  // walk of the graph.
  std::vector<adeq_id> once;
  std::unordered_map<std::string, std::vector<adeq_id>> copies;
  for (const auto [id, op] : g_.operations) {
    if (op.t_opn_period == 0) once.push_back(id);
    if (op.t_opn_copy_index > 0 && !op.t_opn_path.empty()) copies[op.t_opn_path.back()].push_back(id);
  }
  if (!entries.empty())
    for (const adeq_id id : once) AT::make_appear_in_transient_phase(g_, id);
  for (const periodic_entry& e : entries) {
    const adeq_id original = Adequation_spec::get_opn_identifier_from_path(g_, Adequation_spec::adeq_path(e.path));
    AT::make_appear_in_transient_phase(g_, original);
    if (const auto it = copies.find(AT::get_opn_name(g_, original)); it != copies.end())
      for (const adeq_id id : it->second) AT::make_appear_in_transient_phase(g_, id);
  }
}

double run::schedule_with_checks(adeq_id x, const Types::operator_class& opr, double esfs, double d,
                                 const std::vector<periodic_entry>& entries) {
  const double h = hyper_period();
  const AT::adeq_conditions conditions = read(x, "Latency_adequation_multi.schedule_operation").t_opn_conditions;
  double r = esfs;
  // Past the repetitions of the first copies there, then past the
  // operations placed at times of their own (copies, Delays), until both
  // leave it where it is.
  try {
    for (;;) {
      r = past_repetitions(opr, entries, r, d);
      const double free = Schedule::free_start_modulo(opr, conditions, r, d, repeat(), s_.schedules);
      if (!(free > r)) break;
      if (free > 2.0 * h + entries.front().start) throw Failure(Assignment::msg_no_schedule());
      r = free;
    }
  } catch (const Failure& e) {
    if (std::string(e.what()) != Assignment::msg_no_schedule()) throw;
    no_gap(x, opr);
  }
  Schedule::schedule(g_, x, opr, r, r + d, s_.schedules);
  if (r + d - static_cast<double>(read(x, "Latency_adequation_multi.schedule_operation").t_opn_period) > 0.0) {
    if (!transient_) {
      transient_ = true;
      make_transient(entries);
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
  const std::vector<periodic_entry>& entries = entries_of(table_, processor(opr));
  if (placed_among_repetitions(op) && !entries.empty())
    return schedule_with_checks(x, opr, p.esfs, d, entries);
  Schedule::schedule(g_, x, opr, p.esfs, p.esfs + d, s_.schedules);
  return p.esfs;
}

void run::update_(adeq_id x, const Types::operator_class& opr, double start, double duration) {
  const adeq_operation& op = read(x, "Latency_adequation_multi.update_");
  if (AT::is_medium(opr))
    throw Failure(Printf::sprintf(t_.internal_error_text, "Latency_adequation_multi.update_", t_.operation_on_medium));
  Types::operator_reference& r = processor(opr);
  if (repeats_in_place(op)) {
    periodic_entry e{std::vector<std::string>(op.t_opn_path.begin(), op.t_opn_path.end()), start,
                     static_cast<double>(op.t_opn_period), duration};
    if (fast_) {
      index_of(r).add(e);
      ++first_copies_;
    }
    table_[&r].push_back(std::move(e));
    r.last_start = start;
  }
  if (start + duration > r.latest_end) r.latest_end = start + duration;
  const auto at = static_cast<std::size_t>(identifier(opr));
  if (at >= ends_.size()) ends_.resize(at + 1, -infinity);
  ends_[at] = std::max(ends_[at], start + duration);
  if (at >= work_.size()) work_.resize(at + 1, 0.0);
  work_[at] += counted_runs(op) * duration;
}

}  // namespace

// ===========================================================================

double get_min_eefs(const std::vector<candidate>& candidates) {
  return Latency_adequation::detail::min_eefs(candidates, "Latency_adequation_multi.get_min_eefs");
}

std::size_t chosen_index(const std::vector<candidate>& candidates, double least_end) {
  return Latency_adequation::detail::chosen_index(candidates, least_end, [](const candidate& c) { return !c.conflict; });
}

placement get_candidate(const std::vector<candidate>& candidates, double least_end) {
  return Latency_adequation::detail::choose(candidates, least_end, "Latency_adequation_multi.get_candidate",
                                            [](const candidate& c) { return !c.conflict; });
}

bool exists_gap(const periodic_entry& e, double x, double y, const Types::operator_reference& opr) {
  if (runs_once(e)) return !(x < e.start + e.duration && e.start < x + y);
  const double tol = tolerance({x, e.start, e.period, y, e.duration});
  const double k = std::floor((x - e.start + tol) / e.period);
  // An operation of no length at the start of a repetition goes before it.
  if (y == 0.0 && x - e.start - k * e.period <= tol) return true;
  if (x - e.start + tol < k * e.period + e.duration) return false;
  if ((k + 1.0) * e.period + tol >= x + y - e.start) return true;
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
  const double tol = tolerance({r, e.start, e.period, d, e.duration});
  double m = std::fmod(r - e.start, e.period);
  // A remainder a hair below the period is a whole number of periods: r is
  // at the start of a repetition.
  if (m > e.period - tol) m -= e.period;
  // An operation of no length at the start of a repetition is ranked
  // before it: it meets nothing there.
  if (d == 0.0 && std::fabs(m) <= tol) return false;
  return e.duration > m + tol || m + d > e.period + tol;
}

double calc_esfs(double d, double s0, double, double r, const periodic_entry& e, double h) {
  if (runs_once(e)) return conflicts(e, r, d) ? std::max(r, e.start + e.duration) : r;
  // Each step goes to the end of a repetition of the entry, by the entry's
  // own period: stepping by another entry's period would jump over the
  // gaps between this one's repetitions and refuse operations that fit.
  double i = 0.0;
  while (conflicts(e, r, d)) {
    const double moved = (std::floor((r - e.start) / e.period) + i) * e.period + e.duration + e.start;
    if (moved > r) r = moved;
    i += 1.0;
    if (r > 2.0 * h + s0) throw Failure(Assignment::msg_no_schedule());
  }
  return r;
}

// ---------------------------------------------------------------------------
// The index of the first copies on an operator

void periodic_index::add(const periodic_entry& e) {
  const std::size_t i = entries_.size();
  entries_.push_back(e);
  starts_.emplace(e.start, i);
  if (std::isnan(e.start)) ++unordered_starts_;
  if (i >= leaves_) {
    // Twice as many leaves, built again from the starts.
    leaves_ = std::max<std::size_t>(2 * leaves_, 16);
    latest_.assign(2 * leaves_, -infinity);
    for (std::size_t j = 0; j < entries_.size(); ++j) latest_[leaves_ + j] = entries_[j].start;
    for (std::size_t n = leaves_ - 1; n > 0; --n) latest_[n] = std::max(latest_[2 * n], latest_[2 * n + 1]);
  } else {
    latest_[leaves_ + i] = e.start;
    for (std::size_t n = (leaves_ + i) / 2; n > 0; n /= 2) latest_[n] = std::max(latest_[2 * n], latest_[2 * n + 1]);
  }
  if (runs_once(e)) {
    once_.push_back(i);
    return;
  }
  by_period& p = periods_[e.period];
  const double at = phase(e.start, e.period);
  p.phases.emplace(at, i);
  // `exists_gap` gives the same answer for entries of the same start,
  // period and duration: the gap test reads one of them (zero-length copies
  // such as implodes pile up at one time).
  if (!std::isfinite(e.start) || !std::isfinite(e.duration) || p.seen.insert({e.start, e.duration}).second)
    p.distinct.emplace(at, i);
  p.longest = std::max(p.longest, e.duration);
}

// Far beyond the rounding of the times compared (the tests themselves allow
// a thousandth of it).
double candidates_margin(double x, double y, double more) {
  return 1e-6 * std::max({std::fabs(x), std::fabs(y), more});
}

double periodic_index::later_from(double x, double y) { return x - candidates_margin(x, y, 0.0); }

template <class F>
void periodic_index::candidates(double x, double y, bool later_starts, F&& f) const {
  for (const std::size_t i : once_)
    if (f(i)) return;
  // `conflicts` counts as met an entry that starts after r (its repetitions
  // are not taken back before its start): for it, those entries are visited
  // whatever their phase. `exists_gap` depends on the phase of x alone.
  if (later_starts)
    for (auto it = starts_.lower_bound(later_from(x, y)); it != starts_.end(); ++it)
      if (f(it->second)) return;
  candidates_by_phase(x, y, later_starts, f);
}

template <class P>
std::size_t periodic_index::oldest_from(std::size_t from, double at, P&& met) const {
  const std::size_t n = entries_.size();
  // Down from the root, left first, into the nodes over indexes from `from`
  // on whose greatest start is at `at` or later.
  const auto search = [&](const auto& self, std::size_t node, std::size_t lo, std::size_t hi) -> std::size_t {
    if (hi <= from || lo >= n || !(latest_[node] >= at)) return n;
    if (hi - lo == 1) return met(lo) ? lo : n;
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::size_t left = self(self, 2 * node, lo, mid);
    return left != n ? left : self(self, 2 * node + 1, mid, hi);
  };
  return n == 0 ? 0 : search(search, 1, 0, leaves_);
}

template <class F>
void periodic_index::candidates_by_phase(double x, double y, bool all_phases, F&& f) const {
  const auto margin = [&](double more) { return candidates_margin(x, y, more); };
  for (const auto& entry : periods_) {
    // Named apart: a lambda below uses it, and structured bindings cannot be
    // captured in C++17 compilers' eyes (clang refuses it).
    const double period = entry.first;
    const auto& p = entry.second;
    // An entry is met when x falls in a repetition (its phase at most its
    // duration before x's) or when a repetition starts before x + y (its
    // phase less than y after x's).
    const double m = margin(std::max(period, p.longest));
    const double at = phase(x, period);
    const double lo = at - p.longest - m, hi = at + y + m;
    const std::multimap<double, std::size_t>& phases = all_phases ? p.phases : p.distinct;
    const auto visit = [&](double from, double to) {
      for (auto it = phases.lower_bound(from); it != phases.end() && it->first <= to; ++it)
        if (f(it->second)) return true;
      return false;
    };
    bool stop = false;
    if (hi - lo >= period)
      stop = visit(-infinity, infinity);
    else if (lo < 0.0)
      stop = visit(lo + period, infinity) || visit(-infinity, hi);
    else if (hi >= period)
      stop = visit(lo, infinity) || visit(-infinity, hi - period);
    else
      stop = visit(lo, hi);
    if (stop) return;
  }
}

bool periodic_index::gap(double x, double y, const Types::operator_reference& opr) const {
  bool found = true;
  candidates(x, y, false, [&](std::size_t i) {
    found = exists_gap(entries_[i], x, y, opr);
    return !found;
  });
  return found;
}

double periodic_index::move_past(double d, double r, double h) const {
  // Each pass moves r past a repetition it meets, and `calc_esfs` fails past
  // twice the hyper-period: the passes end.
  do r = walk(d, r, h);
  while (meets(r, d));
  return r;
}

double periodic_index::walk(double d, double r, double h, std::size_t from) const {
  if (entries_.size() <= from) return r;
  const double s0 = entries_.front().start, p0 = entries_.front().period;
  // A walk over the entries, oldest first, moves r at each entry it meets
  // and leaves it where it is at the others: find the oldest entry met
  // after the last move, move past it, go on after it.
  std::size_t next = from;
  for (;;) {
    std::size_t met = entries_.size();
    const auto oldest = [&](std::size_t i) {
      if (i >= next && i < met && conflicts(entries_[i], r, d)) met = i;
      return false;
    };
    const double later = later_from(r, d);
    if (unordered_starts_ > 0 || std::isnan(later)) {
      candidates(r, d, true, oldest);
    } else {
      // The entries that start later, by their indexes: the oldest one met
      // is found without visiting the others.
      for (const std::size_t i : once_) oldest(i);
      met = std::min(met, oldest_from(next, later, [&](std::size_t i) { return conflicts(entries_[i], r, d); }));
      candidates_by_phase(r, d, true, oldest);
    }
    if (met == entries_.size()) break;
    r = calc_esfs(d, s0, p0, r, entries_[met], h);
    next = met + 1;
  }
  return r;
}

bool periodic_index::meets(double r, double d) const {
  bool met = false;
  candidates(r, d, true, [&](std::size_t i) { return met = conflicts(entries_[i], r, d); });
  return met;
}

No_gap::No_gap(std::string operation, std::string where, std::int64_t period, double duration)
    : Failure(Assignment::msg_no_schedule()),
      operation_(std::move(operation)),
      where_(std::move(where)),
      period_(period),
      duration_(duration) {}

std::string og_name(std::int64_t i) { return Printf::sprintf("tmp_og%d", i); }

void set_mp_flag() { Unroll::set_multi_period_of_application(); }

void init_multi_periodic(adequation_graph& g) {
  if (!Unroll::multi_period() || !Application::get_absolute_constraints().empty()) return;
  const std::vector<Assignment::original_operation> originals = Unroll::get_original_operations(g);
  try {
    Unroll::assign_operations(g, originals);
  } catch (const Failure& e) {
    // The packing asks more than a schedule needs (the durations on an
    // operator within the greatest common divisor of their periods, counted
    // on one operator's durations), so its failure is no proof that none
    // exists: the operations are left to the heuristic, which places them
    // itself and, when it finds no schedule either, says why.
    if (std::string(e.what()).rfind("Internal error", 0) == 0) throw;
  }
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

double Make_multi::compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s, double h) {
  const char* const location = "Latency_adequation_multi.compute_esfs";
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) Adequation_spec::internal_error_at(location, id);
  if (op->t_opn_copy_index == 0 || AT::is_delay(*op)) {
    const AT::adeq_conditions conditions = op->t_opn_conditions;
    const auto cls = op->t_opn_class;
    const double after_last = Latency_adequation::Make::compute_esfs(g, id, s);
    const Types::operator_class opr = AC::get_sched_operator(g, id);
    if (AT::is_medium(opr)) return after_last;
    return Schedule::free_start_modulo(opr, conditions, after_last, AT::delta(cls, opr), h, s.schedules);
  }
  const std::int64_t k = op->t_opn_copy_index;
  const std::int64_t p = op->t_opn_period;
  adeq_id original = 0;
  try {
    original = Adequation_spec::get_opn_identifier_from_path(g, op->t_opn_path, 0);
  } catch (const Not_found&) {
    Adequation_spec::internal_error_at(location, id);
  }
  // Started before its inputs are there, the copy would be ranked before the
  // operations they wait for; started at its own time rather than after the
  // last operation of its operator, it goes into a free gap there.
  const double at = std::max(
      operation_at(g, original, location).t_opn_esfs + static_cast<double>(k) * static_cast<double>(p),
      AC::ready_time(g, id));
  const Types::operator_class opr = AC::get_sched_operator(g, id);
  const adeq_operation& copy = operation_at(g, id, location);
  return Schedule::free_start_modulo(opr, copy.t_opn_conditions, at, AT::delta(copy.t_opn_class, opr), h,
                                    s.schedules);
}

std::pair<adequation_graph, adequation_state> Make_multi::run_once(adequation_graph g, const placements& pins,
                                                                   bool spread_freely) const {
  AD::debug_transformed_graph(g, AD::threshold);
  adequation_state s = AC::create(g);
  Schedule::use_balanced_gaps(s.schedules, balanced_gaps_);
  const std::any handle = box_.create(Adequation_spec::graph_length(g));
  const texts t{operation_on_medium_, internal_error_format_, internal_error_id_format_, internal_error_text_format_};
  run r(t, g, s, fast_, fast_ && trial_estimate_, check_trial_estimate_, pins, spread_freely, apart_);
  AC::schedulability_cache cache;
  std::vector<adeq_id> schedulables = AC::get_schedulables(g, &cache);
  try {
    // The candidates, in the order of the schedulable operations, each with
    // the version of its operator for which it holds: most are computed
    // again only when something was placed on their operator.
    std::vector<candidate> candidates;
    std::vector<std::uint64_t> held;
    std::vector<run::held_start> again;
    while (!schedulables.empty()) {
      AD::debug_schedulable_operations(g, schedulables, AD::threshold);
      const std::size_t n = schedulables.size();
      candidates.resize(n);
      held.resize(n, run::changing);
      again.resize(n);
      const auto stale = [&](std::size_t i) { return !r.holds(candidates[i], held[i]); };
      // The least (start, end) is found as the candidates are brought up to
      // date (`get_min_eefs`).
      std::size_t least = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (i + 12 < n && stale(i + 12)) r.prefetch(schedulables[i + 12], 0);
        if (i + 8 < n && stale(i + 8)) r.prefetch(schedulables[i + 8], 1);
        if (i + 4 < n && stale(i + 4)) r.prefetch(schedulables[i + 4], 2);
        if (stale(i) && !(held[i] != run::changing && r.start_again(candidates[i], held[i], again[i])))
          r.compute_optimal_data(schedulables[i], candidates[i], held[i], again[i]);
        const candidate& c = candidates[i];
        const candidate& l = candidates[least];
        if (c.esfs < l.esfs || (c.esfs == l.esfs && c.eefs < l.eefs)) least = i;
      }
      const std::size_t at = chosen_index(candidates, candidates[least].eefs);
      const placement chosen{candidates[at].operation, candidates[at].opr, candidates[at].esfs};
      const adeq_id x = chosen.operation;
      const Types::operator_class opr = s.identifiers.at(chosen.opr);
      const double start = r.schedule_operation(chosen);
      const adeq_operation* op = g.operations.find(x);
      if (op == nullptr) throw Failure(Printf::sprintf(t.internal_error_id, "Latency_adequation_multi.adequation", x));
      r.update_(x, opr, start, AT::delta(op->t_opn_class, opr));
      Latency_adequation::detail::record_outputs(g, s, x, opr);
      AD::debug_place(g, x, opr, start, AD::threshold);
      r.placed(chosen);
      // The operation placed leaves the list, which keeps its order, and the
      // operations it frees come after: the candidates follow. Listed more
      // than once, it leaves every place, and all are computed again.
      const bool once = std::count(schedulables.begin(), schedulables.end(), x) == 1;
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
      again.erase(again.begin() + static_cast<std::ptrdiff_t>(at));
      AC::update_schedulables(g, x, schedulables, &cache);
      if (!once) held.assign(held.size(), run::changing);
      box_.tick(handle);
    }
    Latency_adequation::detail::check_all_placed(g);
    AC::place_constant(g, [&] { box_.tick(handle); }, s.schedules, s.manager);
    Schedule::rank_sched_operations(g, s.schedules, r.transient());
    mark_phases(g, r.transient(), static_cast<double>(Application::get_hyper_period()));
    AC::reverse_operations(s);
    AC::reverse_operators(s);
    AC::set_transient_phase(s, r.transient());
    AD::debug_adequation_graph(g, s, AD::threshold);
    s.literal_display = !fast_;
    AC::apply_display_effects(g, s);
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
