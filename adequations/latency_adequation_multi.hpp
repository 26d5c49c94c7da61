// The multi-period adequation driver, and the preparation and clean-up of a
// multi-period run.
//
// A multi-period application has been unrolled over its hyper-period H
// (`Unroll`): every periodic operation exists as copy 0 and copies 1, 2, ...
// The driver maps and schedules the graph by the list scheduling of the
// mono-period driver, with four additions:
//  - copy k of an operation starts k periods after copy 0, or once its
//    inputs are there when they come later;
//  - a first copy placed on an operator must fit into the gaps left by the
//    periodic repetitions of the first copies already there (it is moved
//    later when it does not, and the run fails when it cannot be);
//  - an operation that overflows its own period gives the result a
//    transient phase (the operations starting before H) and a permanent
//    phase (the others), and the time lines are ranked by start modulo H;
//  - the result is passed through the display conversion for its effect on
//    the graph (period waits, clean-up).
//
// The callers run, in this order: `set_mp_flag` before the flat graph is
// converted; with the flag set, `Unroll::unroll_graph` then
// `init_multi_periodic` on the converted graph; this driver's `adequation`;
// and, in the interactive program, `clean` after every run, successful or
// not.
//
// Periods of 0 never reach the gap tests from an unrolled graph (the
// unrolling refuses them). When one does (a graph not unrolled), an entry of
// period 0 or less is taken as an operation that runs once: it conflicts
// with what overlaps it and a start is moved past its end, instead of the
// arithmetic of repetitions, which has no meaning (and no end) for it.
//
// Rounding: the gap and conflict tests compare durations with
// floating-point remainders (0.3 - 0.1 is not 0.2 in binary), so a copy
// starting exactly where a repetition ends, or ending exactly where the next
// one starts, would conflict by a hair. Both tests take values within a
// relative 1e-9 of the times involved as equal.
//
// Speed: the driver remembers trial outcomes as the mono-period driver does
// (see `Make_multi`), and the gap and conflict tests of an operator look
// only at the first copies whose repetitions can meet the interval tested
// (`periodic_index`). `Make_multi::set_fast_path(false)` runs the literal
// algorithm; the results are the same, which tests check.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "adequations/latency_adequation.hpp"

namespace Latency_adequation_multi {

using Adequation_core::adequation_state;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Latency_adequation::progress_box;

// A first copy placed on an operator: it runs again at start + k.period.
struct periodic_entry {
  std::vector<std::string> path;
  double start = 0.0;
  double period = 0.0;
  double duration = 0.0;
};

// Per operator reference, the first copies placed on it during the run,
// oldest first.
using operations_by_processor = std::unordered_map<const Types::operator_reference*, std::vector<periodic_entry>>;

// The outcome of evaluating one schedulable operation (as the mono-period
// driver's), with the conflict flag: placed at `esfs` on that operator it
// would overlap a repetition of a first copy already there. The choice reads
// the flag only of a candidate that lasts nothing, and the remembering
// evaluation sets it only there.
struct candidate {
  adeq_id operation = 0;
  std::int64_t opr = 0;
  double esfs = 0.0;
  double pressure = 0.0;
  bool conflict = false;
  double eefs = 0.0;
  double duration = 0.0;
};

// The chosen placement, as the mono-period driver's rules choose it; a
// zero-duration candidate at the least end is taken for its pressure only
// when it has no conflict.
Latency_adequation::placement get_candidate(const std::vector<candidate>& candidates, double least_end);
// The place in the list (not empty) of the candidate `get_candidate` chooses.
std::size_t chosen_index(const std::vector<candidate>& candidates, double least_end);
double get_min_eefs(const std::vector<candidate>& candidates);

// The gap test of one entry for an operation starting at x and lasting y
// on the operator: false when x falls in a repetition of the entry; true
// when the operation ends before the next repetition; otherwise true only
// when the operator's last first copy started at x.
bool exists_gap(const periodic_entry& e, double x, double y, const Types::operator_reference& opr);
// Every entry of the operator passes the gap test (true without entries).
bool schedulability_test(const operations_by_processor& table, const Types::operator_class& opr, double x, double y);
// Whether the entry's repetitions overlap [r, r + d).
bool conflicts(const periodic_entry& e, double r, double d);
// Moves the start r past the repetitions of the entry it overlaps, by the
// entry's own period; s0 is the start of the operator's first entry (p0, its
// period, is not used). Fails with "Corvane cannot find any schedule for this
// system." beyond 2H + s0.
double calc_esfs(double d, double s0, double p0, double r, const periodic_entry& e, double h);

// A first copy that fits between the repetitions of the first copies placed
// before it on none of the operators it may go to: its text is "Corvane
// cannot find any schedule for this system.", and it names the operation and
// where it was tried, so that a refusal can say so.
class No_gap : public Failure {
 public:
  No_gap(std::string operation, std::string where, std::int64_t period, double duration);
  const std::string& operation() const { return operation_; }
  // "P1", or "any operator it may run on".
  const std::string& where() const { return where_; }
  std::int64_t period() const { return period_; }
  double duration() const { return duration_; }

 private:
  std::string operation_, where_;
  std::int64_t period_;
  double duration_;
};

// The first copies placed on one operator, indexed for the gap and conflict
// tests: per period, their starts folded modulo the period in order, and
// the ones that start later than a time in order of start. A test searches
// only the entries whose repetitions can meet the interval tested and
// applies the tests above to them, so it answers exactly as a walk over all
// entries, in a time logarithmic in their number (plus the entries found).
class periodic_index {
 public:
  // Entries are added oldest first.
  void add(const periodic_entry& e);
  const std::vector<periodic_entry>& entries() const { return entries_; }
  // `schedulability_test` over the entries.
  bool gap(double x, double y, const Types::operator_reference& opr) const;
  // The start r moved by `calc_esfs` past each entry in turn, oldest first,
  // and so again while a repetition is still met (a move past a newer
  // entry may land in a repetition of an older one); fails as `calc_esfs`.
  double move_past(double d, double r, double h) const;
  // One pass of `move_past` past the entries from the index `from` on (r
  // moved past those before already), without the test at the end; fails
  // as `calc_esfs`.
  double walk(double d, double r, double h, std::size_t from = 0) const;
  // Whether a repetition of an entry meets [r, r + d) (`conflicts`).
  bool meets(double r, double d) const;

 private:
  struct by_period {
    std::multimap<double, std::size_t> phases;  // start modulo the period -> entry
    // The same for the first entry of each (start, duration) only.
    std::multimap<double, std::size_t> distinct;
    std::set<std::pair<double, double>> seen;  // (start, duration) in `distinct`
    double longest = 0.0;
  };
  // The entries, by index, whose repetitions may meet [x - margin, x + y +
  // margin], and with `later_starts` those that start after x and every
  // entry of the same start, period and duration as another (`conflicts`
  // counts entries that start after r as met and the oldest entry met
  // matters; `exists_gap` repeats an entry before its start as well).
  template <class F>
  void candidates(double x, double y, bool later_starts, F&& f) const;
  // The same without the entries that start after x: those of the periods
  // all visited as with `later_starts`, when `all_phases`.
  template <class F>
  void candidates_by_phase(double x, double y, bool all_phases, F&& f) const;
  // Where the entries that start after x begin, as `candidates` visits them.
  static double later_from(double x, double y);
  // The oldest entry from the index `from` on that starts at `at` or later
  // and of which `met` holds, by the greatest start over the entries'
  // ranges of indexes; the number of entries when there is none.
  template <class P>
  std::size_t oldest_from(std::size_t from, double at, P&& met) const;

  std::vector<periodic_entry> entries_;
  std::map<double, by_period> periods_;
  std::multimap<double, std::size_t> starts_;
  std::vector<std::size_t> once_;  // entries of period 0 or less
  // The greatest start over ranges of indexes: leaves from `leaves_` on
  // (-infinity past the entries), each node the greater of its two
  // children. Entries of no start (NaN) are counted apart: while there are
  // any, the starts are visited by `starts_` as it orders them.
  std::vector<double> latest_;
  std::size_t leaves_ = 0;
  std::size_t unordered_starts_ = 0;
};

// "tmp_og<i>".
std::string og_name(std::int64_t i);

// multi_period := (the current application's hyper-period is not 0).
void set_mp_flag();
// With the flag set and no absolute constraint in the application: creates
// the temporary groups, assigns the original operations to operators and
// attaches them to the groups, and refreshes the groups of the graph's
// operations.
void init_multi_periodic(adequation_graph& g);
// Removes the temporary groups and their absolute constraints; the user's
// groups stay whatever their names.
void clean();

// An original whose place on its operator repeats every period: copy 0 of
// its path, and not the original of a Delay whose copies take turns in its
// memory.
bool repeats_in_place(const Adequationtypes::adeq_operation& op);
namespace detail {
// Whether the operation belongs to a temporary group of the pre-assignment,
// which only spreads the operations over the operators.
bool in_temporary_group(const Adequationtypes::adeq_operation& op);
// Whether the operation runs only under a condition (its list holds no
// unconditioned one): alternatives of one variable exclude each other, so
// the counts of an operator's work leave such operations out.
bool under_condition(const Adequationtypes::adeq_operation& op);
// Those of the operators that can run the operation.
std::vector<Types::operator_class> able_among(const Adequation_spec::adequation_graph& g, adeq_id id,
                                              const std::vector<Types::operator_class>& operators);
}  // namespace detail

// Such an original, unconditioned: placed on an operator that holds first
// copies already, it is placed among their repetitions (`schedule_with_checks`).
bool placed_among_repetitions(const Adequationtypes::adeq_operation& op);

// Marks every operation of a result transient or permanent: with a
// transient phase, the operations that start before the hyper-period h are
// transient (a start that is not a number too) and the others permanent;
// without one, every operation is permanent.
void mark_phases(adequation_graph& g, bool transient, double h);

// Whether a run that left the graph as it is had a transient phase: an
// operation placed among the repetitions of the first copies already on its
// operator (a first copy, unconditioned, placed after another first copy
// there, in scheduling order) ends past its own period.
bool has_transient_phase(const adequation_graph& g);

// A result read from a file holds the times, operators, ranks and
// scheduling orders of its operations, not what the end of the run that made
// it gave the graph besides: the phase marks and the period waits of the
// display conversion. Gives them back to the graph as the run gave them, the
// ranks the waits shifted included (the graph's operations, periods and copies as the reader
// restores them).
void restore_result(adequation_graph& g);

// The reason why no executive keeps the values of a scheduled multi-period
// graph, none when it keeps them: a reader of a Delay that starts before the
// value it reads, stored in the hyper-period before, is there, or a reader
// (of a Delay or of any producer, a mode's test say) that reads its value
// once it is overwritten. The adequation makes no such schedule (it
// holds the readers back or refuses); a result saved by an earlier version
// may hold one. The graph is not changed.
std::optional<std::string> delay_values_not_kept(const adequation_graph& g);

// Operations placed on given operators: operator identifiers by id.
using placements = std::unordered_map<adeq_id, std::int64_t>;

// What a scheduled graph may hold that no executive keeps, one type per
// kind.
//
// A reader of a Delay's value that starts before that value, stored in the
// hyper-period before, is there: the reader, the operation that puts the
// value where it reads it (the Delay, or the last transfer that brings it to
// the reader's operator), and the start the reader may not come before
// (that end minus the hyper-period).
struct early_read {
  adeq_id reader = 0;
  adeq_id delay = 0;
  adeq_id put = 0;
  double not_before = 0.0;
};
// A reader that reads a value the producer's next run has overwritten: the
// reader, the producer, what reads the value (the reader on the producer's
// operator, else the transfer that carries it; the producer when read on its
// own operator), and the start the producer may not come before so that its
// next run comes after the read (its start plus how late the read ends).
struct overwritten_read {
  adeq_id reader = 0;
  adeq_id producer = 0;
  adeq_id read = 0;
  double not_before = 0.0;
};
// The copies of a Delay take turns in one memory, and the copy `copy` would
// store its value there (or on the operator where their values go) before
// `read` has read the value of the copy before: it is held back to
// `not_before`. `delay` is the Delay's original.
struct early_turn {
  adeq_id copy = 0;
  adeq_id delay = 0;
  adeq_id read = 0;
  double not_before = 0.0;
};
using late_value = std::variant<overwritten_read, early_turn>;
// The early readers of a scheduled graph over the hyper-period h.
std::vector<early_read> late_delay_readers(adequation_graph& g, double h);
// The reads that end once their value is overwritten
// (`Delay_memory::reads_past_next_store`): in the executive they would read
// the value of the next iteration, or of the next copy of a Delay.
std::vector<late_value> overwritten_values(adequation_graph& g, double h);

// A loop back to a Delay's input from an operation that reads its value:
// the operations on the ways from the reader to the Delay, of one
// hyper-period, each after its predecessors among them (the reader first).
struct delay_loop {
  adeq_id delay = 0;
  adeq_id reader = 0;
  std::vector<adeq_id> operations;
};
// The loop the reader of the Delay's value closes, if it reaches the Delay.
std::optional<delay_loop> loop_through(const adequation_graph& g, adeq_id reader, adeq_id delay);
// The time from the reader's start to the Delay's end with every operation
// of the loop on the operator (each on the operator where it is shortest,
// for none) and nothing else there, no transfer between them; infinity when
// one of them cannot run there.
double loop_length(const adequation_graph& g, const delay_loop& l, const Types::operator_class* opr);
// The loop named by the paths of one chain of it, "r -> ... -> d -> r".
std::string loop_names(const adequation_graph& g, const delay_loop& l);
// One round of the loop the reader closes through the Delay: from the
// reader to the copy of the Delay whose value the reader's next round reads
// (the copy reached that ends first with each operation on its fastest
// operator).
std::optional<delay_loop> round_through(const adequation_graph& g, adeq_id reader, adeq_id delay);
// The time one round of the loop takes in a scheduled graph `run` of the
// application `g`, its operations and the transfers between them as placed,
// without the waits between them: the longest chain of their durations from
// the reader to the end of the Delay, then of `put` (the transfer that
// brings its value back to the reader's operator), over the rounds the loop
// makes in the hyper-period (the copies of the Delay it passes). None when
// no chain of them leads from the reader to the Delay as placed.
std::optional<double> round_as_placed(const adequation_graph& g, const adequation_graph& run, const delay_loop& loop,
                                      std::optional<adeq_id> put = std::nullopt);
// The least time of the loop in a scheduled graph `run` where the
// constraints of the application `g` allow each of its operations one
// operator only: its operations and the transfers between them as routed,
// without any wait, from the reader's start to the end of `put` (the
// transfer that brings the Delay's value back, or the Delay). None when one
// of its operations may go elsewhere or the loop makes several rounds.
std::optional<double> constrained_length(const adequation_graph& g, const adequation_graph& run, const delay_loop& loop,
                                         adeq_id put);

// A loop through several Delays back to the operation it starts from: the
// operations of one way round, in order (the first one again last), and
// the Delays it passes (their values are of the period before).
struct delays_loop {
  std::vector<adeq_id> operations;
  std::vector<adeq_id> delays;
};
// The shortest way from the operation back to an operation of its path
// that passes the values of two Delays or more, if there is one.
std::optional<delays_loop> loop_through_delays(const adequation_graph& g, adeq_id from);
// Its length with each operation on its fastest operator, no transfer
// (infinity when one runs nowhere), and what the periods of its Delays
// give it together.
double delays_loop_length(const adequation_graph& g, const delays_loop& l);
std::int64_t delays_loop_periods(const adequation_graph& g, const delays_loop& l);
std::string delays_loop_names(const adequation_graph& g, const delays_loop& l);

// The texts of the refusals of a schedule that no executive keeps, with
// their figures: a loop longer than its period even with each of its
// operations on its fastest operator (`least` its length), or as placed
// (`placed`); a loop through several Delays, likewise; a loop that fits
// whose operator or medium is full as placed (its operations or transfers
// taking `work` of every hyper-period h); a loop whose operators the
// constraints fix, longer than its period with its transfers as routed; a
// reader that starts too early by `early`, alone or with an operator or
// medium full as placed.
std::string loop_too_long(const std::string& loop, const std::string& delay, double least, std::int64_t period);
std::string loop_too_long_as_placed(const std::string& loop, const std::string& delay, double placed,
                                    std::int64_t period);
std::string loop_too_long_as_constrained(const std::string& loop, const std::string& delay, double least,
                                         std::int64_t period);
std::string loop_of_delays_too_long(const std::string& loop, const std::string& delays, double length,
                                    std::int64_t periods, bool as_placed);
std::string loop_on_full_resource(const std::string& loop, const std::string& delay, double least,
                                  std::int64_t period, const std::string& resource, bool medium, double work,
                                  std::int64_t h);
std::string reader_too_early(const std::string& reader, const std::string& delay, double early);
std::string reader_on_full_resource(const std::string& reader, const std::string& delay, double early,
                                    const std::string& resource, bool medium, double work, std::int64_t h);

class Make_multi {
 public:
  explicit Make_multi(progress_box box);

  // Maps and schedules the unrolled graph; the graph changed (with its
  // period waits) and the state of the run. Failures as the mono-period
  // driver's, and "Corvane cannot find any schedule for this system." when
  // a first copy fits between no repetitions.
  std::pair<adequation_graph, adequation_state> adequation(adequation_graph g) const;
  // The same, with the operations of `apart` placed on their operators in
  // every run (Delays kept apart from those that read their memory).
  std::pair<adequation_graph, adequation_state> adequation_with(const adequation_graph& g,
                                                                 const placements& apart) const;

  // On (the default), trials remember their outcome until a placement can
  // have changed it, and the gap tests use `periodic_index`. Off, every
  // trial is made afresh and every test walks all entries, as the plain
  // algorithm does; the results are the same, which tests check.
  void set_fast_path(bool on) { fast_ = on; }
  bool fast_path() const { return fast_; }
  // On (the default), the free gaps of the media are balanced trees, since
  // the transfers of a multi-period run land all over the hyper-period; off,
  // lists, as in the mono-period driver. The results are the same, which
  // tests check.
  void set_balanced_gaps(bool on) { balanced_gaps_ = on; }
  // On (the default), the fast path estimates the trials with transfers
  // that the estimate covers instead of making them; off, it makes them.
  // The results are the same, which tests check.
  void set_trial_estimate(bool on) { trial_estimate_ = on; }
  // Every estimated trial is made too, and a failure is raised where the
  // two differ in anything the run reads (off by default; for tests).
  void set_check_trial_estimate(bool on) { check_trial_estimate_ = on; }

  // One run of the heuristic on the graph, the operations of `pins` placed
  // on the operators given (when their constraints allow it); with
  // `spread_freely`, the operations that the pre-assignment spread over the
  // operators may go on any of them.
  std::pair<adequation_graph, adequation_state> run_once(adequation_graph g, const placements& pins = {},
                                                         bool spread_freely = false) const;

  // The start of a trial: copy 0 and Delays as the mono-period driver;
  // copy k at the start of copy 0 plus k periods, or at the end of its
  // inputs when that is later. With a hyper-period `h` (positive), past
  // the operations of the hyper-periods before and after it too.
  static double compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s, double h = 0.0);

 private:
  progress_box box_;
  Latency_adequation::Make mono_;
  bool fast_ = true;
  bool balanced_gaps_ = true;
  bool trial_estimate_ = true;
  bool check_trial_estimate_ = false;
  // The runs keep each operation off the operations of the hyper-periods
  // before and after it on its operator, and no operator past the
  // hyper-period: set for the adequation made again when the first one's
  // schedule gives an operator more work than a hyper-period holds.
  mutable bool apart_ = false;
  // Translated when the driver is built.
  std::string operation_on_medium_;
  std::string internal_error_format_;       // "Internal error [%s]"
  std::string internal_error_id_format_;    // "Internal error [%s #%d]"
  std::string internal_error_text_format_;  // "Internal error [%s %s]"
};

}  // namespace Latency_adequation_multi
