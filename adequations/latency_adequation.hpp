// The mono-period adequation driver: maps every operation of an adequation
// graph onto an operator of the main architecture and schedules it, by list
// scheduling.
//
// At each step every schedulable operation is tried on every operator
// allowed for it (a trial placement that is rolled back); one operation is
// chosen by its start time and its schedule pressure (its end plus the
// length of the rest of the graph after it), placed for good, its outputs
// recorded as available on its operator, and the schedulable set updated.
// Constants are not scheduled in the loop: after it, each constant is
// copied onto the operator of each of its consumers. Finally every time
// line is ranked and every operation marked as belonging to the permanent
// phase.
//
// The driver is built once per program over the program's progress
// callbacks (`Make`), and keeps no state from one run to the next. The graph
// given to `adequation` is changed and returned with the state of the run.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "common/failure.hpp"

namespace Latency_adequation {

using Adequation_core::adequation_state;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// The progress callbacks of a program: `create` takes the number of steps
// of a run and gives a handle, `tick` marks one step done, `close` closes
// the display early. `auto_close` is the display's own flag (it closes by
// itself at its total while the flag is true); the driver never reads it.
// Copies of a box share the flag.
struct progress_box {
  std::function<std::any(std::int64_t)> create;
  std::function<void(const std::any&)> tick;
  std::function<void(const std::any&)> close;
  std::shared_ptr<bool> auto_close = std::make_shared<bool>(true);
};

// Callbacks that do nothing, for the batch program.
progress_box silent_progress_box();

// The outcome of evaluating one schedulable operation: the operator of its
// best trial (by its identifier in the state of the run), its start there,
// its schedule pressure (end + `lefe`), and, as `compute_eefs` extends it,
// its end and its duration on that operator.
struct candidate {
  adeq_id operation = 0;
  std::int64_t opr = 0;
  double esfs = 0.0;
  double pressure = 0.0;
  double eefs = 0.0;
  double duration = 0.0;
};

// The end of the candidate with the least (start, end); the list is not
// empty.
double get_min_eefs(const std::vector<candidate>& candidates);

// The chosen placement (operation, operator, start): visiting the list in
// order from (first candidate, pressure -1.0), a candidate replaces the
// choice when it starts strictly before the least end, or when it starts
// exactly at the least end, lasts nothing and has a greater pressure than
// the choice so far.
struct placement {
  adeq_id operation = 0;
  std::int64_t opr = 0;
  double esfs = 0.0;
};
placement get_candidate(const std::vector<candidate>& candidates, double least_end);

// The choice rules shared with the multi-period driver, over its own
// candidate type; `unit` names the caller in the failure on an empty list,
// and `free_at_end` tells whether a zero-duration candidate at the least end
// may be taken for its pressure.
namespace detail {
template <class Candidate>
double min_eefs(const std::vector<Candidate>& candidates, const char* unit) {
  if (candidates.empty()) throw Invalid_argument(unit);
  const Candidate* least = &candidates.front();
  for (const Candidate& c : candidates)
    if (c.esfs < least->esfs || (c.esfs == least->esfs && c.eefs < least->eefs)) least = &c;
  return least->eefs;
}

// The place of the chosen candidate in the list (not empty). The fold keeps
// the last candidate that starts before the least end, unless one after it
// lasts nothing, starts at the least end, is free there and presses more:
// the list is read back from its end to that candidate, and on from there
// (mostly the operations freed last are chosen, near the end).
template <class Candidate, class Free>
std::size_t chosen_index(const std::vector<Candidate>& candidates, double least_end, Free free_at_end) {
  const auto before = [&](const Candidate& c) {
    return c.esfs != std::numeric_limits<double>::infinity() && c.esfs < least_end;
  };
  std::size_t from = candidates.size();
  while (from > 0 && !before(candidates[from - 1])) --from;
  std::size_t choice = 0;
  double pressure = -1.0;
  if (from > 0) {
    choice = from - 1;
    pressure = candidates[choice].pressure;
  }
  for (std::size_t i = from; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (c.esfs == least_end && c.duration == 0.0 && c.pressure > pressure && free_at_end(c)) {
      choice = i;
      pressure = c.pressure;
    }
  }
  return choice;
}

template <class Candidate, class Free>
placement choose(const std::vector<Candidate>& candidates, double least_end, const char* unit, Free free_at_end) {
  if (candidates.empty()) throw Invalid_argument(unit);
  const Candidate& choice = candidates[chosen_index(candidates, least_end, free_at_end)];
  return {choice.operation, choice.opr, choice.esfs};
}

// The steps after a final placement that both drivers take: the outputs of
// the operation (every port not In) available on its operator at its end;
// for a Delay, its leaving communications and those of the conditions it
// carries.
void record_outputs(adequation_graph& g, adequation_state& s, adeq_id x, const Types::operator_class& opr);
// After the loop: fails, naming them, when operations that are not
// Constants were left unplaced.
void check_all_placed(const adequation_graph& g);

// Where the producers of an operation are, Delays and Constants aside: a
// trial on an operator other than `on` needs transfers; with `spread` (an
// unplaced producer, or producers on several operators) every trial does.
struct producers_place {
  std::optional<Types::operator_class> on;
  bool spread = false;
  bool without_transfer(const Types::operator_class& opr) const;
};
producers_place producers_of(const Adequationtypes::adeq_operation& op,
                             const std::function<const Adequationtypes::adeq_operation&(adeq_id)>& read);

// The operations waiting at the steps of a run, by id, each with what its
// trials remember (`Waiting`, made with this table's memory resource for its
// lists): every one is read at every step. Their records come from a pool
// of their own, so that those waiting together lie together in memory
// rather than scattered among the run's other allocations (gaps, the
// memos' lists, copies of the graph); the record of a placed operation goes
// back to the pool for the next one.
template <class Waiting>
class waiting_table {
 public:
  explicit waiting_table(std::size_t ids) : slots_(ids) {}
  waiting_table(const waiting_table&) = delete;
  waiting_table& operator=(const waiting_table&) = delete;

  Waiting* find(adeq_id x) const {
    const auto slot = static_cast<std::size_t>(x);
    return slot < slots_.size() ? slots_[slot].get() : nullptr;
  }
  // A record to fill; `keep` enters it, once filled, as x's.
  struct release {
    std::pmr::memory_resource* pool = nullptr;
    void operator()(Waiting* w) const { std::pmr::polymorphic_allocator<Waiting>(pool).delete_object(w); }
  };
  using made = std::unique_ptr<Waiting, release>;
  made make() {
    return made(std::pmr::polymorphic_allocator<Waiting>(&pool_).template new_object<Waiting>(&pool_),
                release{&pool_});
  }
  Waiting& keep(adeq_id x, made w) {
    const auto slot = static_cast<std::size_t>(x);
    if (slot >= slots_.size()) slots_.resize(std::max<std::size_t>(slot + 1, 2 * slots_.size()));
    slots_[slot] = std::move(w);
    return *slots_[slot];
  }
  void drop(adeq_id x) {
    if (static_cast<std::size_t>(x) < slots_.size()) slots_[static_cast<std::size_t>(x)].reset();
  }

 private:
  std::pmr::unsynchronized_pool_resource pool_;  // before the records it holds
  std::vector<made> slots_;
};

// The bound of an operator's time lines for a condition list
// (`Schedule::last_end_bound`), which both drivers' memos keep per operator
// (by its identifier), condition list and version of the operator: only a
// final placement on the operator changes it, and the drivers count those.
class bound_cache {
 public:
  explicit bound_cache(std::size_t operators) : rows_(operators) {}
  // Equal condition lists share one class (0, 1, 2, ... as they come).
  std::size_t condition_class(const Adequationtypes::adeq_conditions& conditions);
  // The conditions of a class given.
  const Adequationtypes::adeq_conditions& conditions_of(std::size_t condition_class) const {
    return conditions_[condition_class];
  }
  double bound(adequation_graph& g, Schedule::scheduler& s, const Types::operator_class& opr, std::int64_t identifier,
               const Adequationtypes::adeq_conditions& conditions, std::size_t condition_class, std::uint64_t version);

 private:
  struct entry {
    bool known = false;
    std::uint64_t version = 0;
    double bound = 0.0;
  };
  std::vector<std::vector<entry>> rows_;  // per operator identifier and condition class
  // Per operator identifier, for one version: the ends of the last
  // operations of its contexts, latest first. The bound of a condition list
  // is the first end whose conditions do not exclude it, so that an
  // operator with a context per condition of many exclusive alternatives
  // answers each list past the few that exclude it, not past all. Made once
  // more lists than `folded_per_version` are asked of one version (the
  // first are folded), and not used when an end is NaN: the fold in
  // context order is the bound then.
  // Once made, the ends follow the versions after: only the contexts that
  // the placements since touched move (`changes`: the operator's time
  // lines when they were last brought up to date).
  struct sorted_ends {
    std::uint64_t version = ~std::uint64_t{0};  // none asked yet
    std::size_t asked = 0;                      // lists asked of this version
    bool known = false;                         // `ends` is made for `version`
    bool ordered = false;
    std::vector<Schedule::last_end> ends;
    std::uint64_t changes = 0;
  };
  static constexpr std::size_t folded_per_version = 4;
  std::vector<sorted_ends> sorted_;
  std::unordered_map<Adequationtypes::adeq_conditions, std::size_t, Schedule::conditions_hash,
                     Schedule::conditions_equal>
      classes_;
  std::vector<Adequationtypes::adeq_conditions> conditions_;  // by class
};

// The memo of trials with transfers that both drivers keep: what a trial
// read besides its operator, checked against what the final placements
// since have added. Only final placements change what it read, and only by
// adding: busy intervals on media (logged in order) and copies in the main
// layer of the data table. A record holds while
//  - no busy interval placed since on a medium it searched meets the place
//    a search found (the start found to the end): busy time elsewhere only
//    shortens gaps that were too short already, or the one found past the
//    end the transfer needs, so the earliest fitting gap stays where it was;
//  - no copy of a routed data item appeared strictly nearer its
//    destination (a route starts from the nearest copy, the earliest
//    recorded among equals, so a new copy at the same distance or farther
//    changes nothing), and no copy of a condition value it checked
//    appeared at all.
class transfer_memo {
 public:
  // A gap search on a medium (by its resource in the schedule), from the
  // time searched; the start and the end found.
  struct gap_read {
    const Schedule::resource* medium = nullptr;
    double from = 0.0;
    double start = 0.0;
    double to = 0.0;
  };
  // A data item whose copies a trial looked up (and its id in the data
  // table, which the checks read by), with the number of copies the main
  // layer held then; for a route, its destination and the distance of the
  // copy it started from.
  struct data_read {
    Adequationtypes::adeq_data key;
    Data_mgr::key_id id = 0;
    std::size_t count = 0;
    Types::operator_reference_ptr to;
    std::int64_t distance = -1;
  };
  struct record {
    double ready = 0.0;       // the operation's ready time once its transfers are placed
    std::int64_t orders = 0;  // scheduling numbers its transfers took
    std::vector<gap_read> searches;
    std::vector<data_read> data;
    std::vector<Schedule::cond_schedule*> timelines;  // the time lines it scheduled on
    std::size_t checked = 0;  // busy intervals of the log checked against it
    bool timed_choice = false;  // a hop chosen by the ends of dry runs
    // The copies of the main layer checked against it (a position in its
    // log of additions), and a bit per data item it read (by key id modulo
    // 64): a copy added since of an item whose bit is clear changes nothing
    // it read.
    std::size_t copies_checked = 0;
    std::uint64_t read_bits = 0;
  };

  explicit transfer_memo(adequation_state& s) : s_(s) {}
  // Fills the record from what a trial (or its estimate) gave.
  void keep(record& r, double ready, std::int64_t orders, Adequation_core::trial_reads reads) const;
  // Whether the trial would find the same again; brings the record's
  // checks up to date when it does. Asked of every remembered trial at
  // every step, and mostly nothing it read changed: the common case is
  // answered here.
  bool still_holds(record& r) const {
    if (!copies_hold(r)) return false;
    for (std::size_t i = r.checked; i < busy_.size(); ++i)
      if (meets(busy_[i], r)) return false;
    r.checked = busy_.size();
    return true;
  }
  // Whether the trial would take the same routes from the same copies: a
  // trial that stopped at a transfer that no medium of its route times
  // stops there again while this holds, wherever the gaps are, unless a
  // hop of it was chosen by time.
  bool copies_hold(record& r) const {
    const std::vector<Data_mgr::key_id>& added = s_.manager.main.added();
    std::size_t i = r.copies_checked;
    while (i < added.size() && (r.read_bits & bit(added[i])) == 0) ++i;
    if (i < added.size())
      for (data_read& d : r.data)
        if (s_.manager.main.count(d.id) != d.count && !new_copies_farther(d)) return false;
    r.copies_checked = added.size();
    return true;
  }
  static std::uint64_t bit(Data_mgr::key_id id) { return std::uint64_t{1} << (id & 63U); }
  // After each final placement: logs the busy intervals it put on media.
  void note_busy_intervals();

 private:
  struct busy_interval {
    const Schedule::resource* medium = nullptr;
    double start = 0.0;
    double end = 0.0;
  };
  // The copies of the data item added since it was read are no nearer its
  // destination; brings its count up to date when they are.
  bool new_copies_farther(data_read& d) const;
  // A transfer placed since on a medium the trial searched changes what it
  // finds only if its busy interval meets the place a search found (its
  // start to its end, ends included): a gap that did not hold the transfer
  // holds it no more with less free time in it, and the gap found still
  // holds it from the same start. The searches of one trial follow one
  // another, each from where the one before placed its transfer, so that
  // all find the same places again. An interval that is not a plain
  // [start, end] may change anything.
  static bool meets(const busy_interval& b, const record& r) {
    const bool odd = !(b.start <= b.end);
    for (const gap_read& g : r.searches)
      if (g.medium == b.medium && (odd || !(b.start > g.to || b.end < g.start))) return true;
    return false;
  }
  adequation_state& s_;
  std::vector<busy_interval> busy_;
  // How many of the busy intervals entered on each medium (by its position
  // among the resources) are in the log already.
  std::vector<std::size_t> logged_;
};
// Fails where an estimated trial differs from the trial made in anything a
// run reads: its ready time, the operation's start, the scheduling numbers,
// the gap searches, the data look-ups, the time lines, the choice of a link
// by time, and the transfer no medium times where each stopped (none: it
// did not stop).
void check_estimate(adeq_id x, const transfer_memo::record& made, const transfer_memo::record& estimated,
                    double made_esfs, double estimated_esfs,
                    const Architecture::Unable_To_Transfer* made_untimed = nullptr,
                    const Architecture::Unable_To_Transfer* estimated_untimed = nullptr);
}  // namespace detail

class Make {
 public:
  explicit Make(progress_box box);

  // Maps and schedules the graph; the graph changed and the state of the
  // run. Raises `Adequation_core::Unable_To_Execute` when an operation has
  // a duration on none of its allowed operators, and the failures of what
  // it calls; from its first placement on, `close` is called before a
  // failure leaves.
  std::pair<adequation_graph, adequation_state> adequation(adequation_graph g) const;

  // Passed through for the multi-period driver.
  static void build_pred_communications(adequation_graph& g, adeq_id id, bool final, adequation_state& s);
  static double compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s);

  // Trials remember their outcome until a placement can have changed it
  // (on by default). Off, every trial is made afresh, as the plain
  // algorithm does; the results are the same, which tests check.
  void set_trial_memo(bool on) { trial_memo_ = on; }
  bool trial_memo() const { return trial_memo_; }
  // A trial is undone by walking its communications back (`delete_coms`),
  // as the plain algorithm does, rather than by taking what it scheduled off
  // the time lines (off by default; the results are the same).
  void set_literal_rollback(bool on) { literal_rollback_ = on; }
  bool literal_rollback() const { return literal_rollback_; }
  // With the memo, a trial that needs transfers is estimated
  // (`Adequation_core::estimate_pred_communications`) rather than made,
  // where the estimate covers it (on by default; the results are the same).
  void set_trial_estimate(bool on) { trial_estimate_ = on; }
  bool trial_estimate() const { return trial_estimate_; }
  // Every estimated trial is made too, and a failure is raised where the
  // two differ in anything the run reads (off by default; for tests).
  void set_check_trial_estimate(bool on) { check_trial_estimate_ = on; }
  bool check_trial_estimate() const { return check_trial_estimate_; }

  // How the trials of the last run were answered.
  struct trial_counts {
    std::int64_t made = 0;        // made the plain way
    std::int64_t estimated = 0;   // trials with transfers, estimated
    std::int64_t remembered = 0;  // trials with transfers, answered by the memo
  };
  const trial_counts& last_counts() const { return counts_; }

 private:
  progress_box box_;
  bool trial_memo_ = true;
  bool literal_rollback_ = false;
  bool trial_estimate_ = true;
  bool check_trial_estimate_ = false;
  mutable trial_counts counts_;
  // One run of the heuristic, the operations of `pins` on the operators
  // given (operator identifiers by id).
  std::pair<adequation_graph, adequation_state> run_pinned(adequation_graph g,
                                                           const std::unordered_map<adeq_id, std::int64_t>& pins) const;
};

}  // namespace Latency_adequation
