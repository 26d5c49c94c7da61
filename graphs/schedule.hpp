// The time lines of an adequation, and their two outward forms.
//
// A scheduler keeps, for every operator (processor) and medium
// (communication link), the operations placed on it with their start and end
// times, split by condition context: operations of mutually exclusive
// conditions may overlap in time. Operators are strictly sequential in
// scheduling order: a new computation starts no earlier than the end of the
// last operation of every context that is not exclusive with it, and idle
// time is never filled afterwards. Media keep lists of free gaps: a transfer
// goes into the earliest gap, at or after its ready time, that is long
// enough, so a later transfer may be placed before an earlier one.
//
// The adequation heuristic registers the resources, asks for earliest starts,
// schedules and deschedules operations while it tries placements, saves and
// restores the free gaps of the media around tentative placements, and ranks
// the operations of every resource at the end. The schedule text (written
// into saved application files after "#Schedules:") and the display schedule
// (what the Gantt chart draws) are built from a ranked scheduler.
//
// Resources and contexts are iterated in the order of their registration:
// that order shows in the schedule text and decides ties between ranks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "common/flat_map.hpp"
#include "common/ptree.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/persistent.hpp"

namespace Schedule {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_condition;
using Adequationtypes::adeq_conditions;

// ===========================================================================
// Schedulers

// (operation id, start, end): one operation on a time line.
struct entry {
  adeq_id id = 0;
  double start = 0.0;
  double end = 0.0;
  bool operator==(const entry&) const = default;
};

// A free interval (start, end) of a medium.
using gap = std::pair<double, double>;
// Free intervals, latest first (decreasing start), pairwise disjoint, the
// first one ending at infinity. Copies share their cells, so saving the gaps
// of every context costs one reference count each, and removing a busy
// interval near the latest gap rebuilds only the cells in front of it.
using gap_list = Persistent::list<gap>;

// The free gaps of one time line, as a value that costs a reference count to
// copy. Two forms hold the same gaps and answer the same:
//  - a list (`gap_list`), latest first: removing a busy interval rebuilds
//    the cells in front of it, which is cheap where placements land near
//    the latest gaps (the mono-period heuristic);
//  - a balanced tree by start, each subtree knowing its longest gap: a
//    removal copies one path and the earliest gap that holds a duration is
//    found without walking the gaps before it, whatever the time placements
//    land at (the multi-period heuristic places transfers all over the
//    hyper-period).
// A tree holds only plain gaps (start before end, disjoint, no NaN): a busy
// interval that is not a plain [start, end] turns it into the list, where
// the removal runs gap by gap as it always did.
class gap_set {
 public:
  gap_set() = default;
  gap_set(gap_list l) : list_(std::move(l)) {}  // NOLINT: a list is a gap set
  // The tree of these gaps, given latest first, plain and disjoint.
  static gap_set balanced(const std::vector<gap>& latest_first);

  bool empty() const;
  bool is_balanced() const { return balanced_; }
  // The gaps, latest first.
  std::vector<gap> to_vector() const;
  gap_list to_list() const;
  // `remove_gap` and `gap_start` on these gaps.
  gap_set remove(double start, double end) const;
  double start_of(double best, double ready, double duration) const;
  // `start_of` on these gaps after `remove` of each interval of `busy` in
  // turn, without building the gaps that are left: the few gaps the
  // intervals meet are cut apart, the others read in place.
  double start_of_after(const std::vector<gap>& busy, double best, double ready, double duration) const;

  // A node of the tree: its gap, and over its subtree the longest gap (end
  // - start) and the latest finite time.
  struct node_value {
    gap g;
    double longest = 0.0;
    double highest = 0.0;
  };
  using tree = Ptree::Tree<node_value>;

 private:
  gap_list list_;
  tree root_;  // ordered by start; null for no gap
  bool balanced_ = false;
};

// The time line of one condition context of a resource. The fields are read
// freely; they change only through the functions of this unit, which keep
// the entries, their index by start and the cached gaps consistent.
struct cond_schedule {
  // An entry and the number of its scheduling on its resource: an entry
  // with a greater number is newer.
  struct stamped {
    entry e;
    std::uint64_t seq = 0;
    // The number of the change that put it on (`context_table::changes`).
    std::uint64_t added_change = 0;
  };
  // Orders (start, seq): the greatest is the last operation as a deschedule
  // recomputes it (greatest start, newest among equal starts). NaN starts
  // come first.
  struct by_start {
    bool operator()(const stamped& a, const stamped& b) const;
  };

  // The entries, OLDEST first (the newest is at the back).
  std::vector<stamped> entries;
  std::set<stamped, by_start> entries_by_start;
  // The entries of positive length, by start: they do not overlap one
  // another, so that the one of the greatest start before a time ends last
  // among them. An entry of no length may share its start with one of them
  // and, newer, come after it in `entries_by_start`.
  std::set<stamped, by_start> spans_by_start;
  // Its position among the contexts of its resource.
  std::size_t index = 0;
  // The last operation of the context: the one scheduled last, or after a
  // deschedule the one with the greatest start; none when empty.
  std::optional<adeq_id> last;
  // On a medium: `last` is the one with the greatest start, as
  // `compute_and_set_last_scheduled_operation` sets it, and no entry came
  // or went since: setting it again changes nothing. Always on for an
  // operator, whose time lines trials do not replay.
  bool last_settled = true;
  // The stored free gaps of a medium's context (`stored_gaps`): empty while
  // not computed (always on operators). Once computed they lose the busy
  // interval of every entry scheduled since in a context not exclusive with
  // this one (a deschedule gives nothing back), until a backup made before
  // is restored. A busy interval is taken out when the gaps are read: `gaps`
  // lacks the intervals `context_table::entered` lists from `applied` on.
  // What a restore gives back is kept when the gaps first change after the
  // backup (`saved_backup` its number).
  gap_set gaps;
  std::size_t applied = 0;
  gap_set saved_gaps;
  std::size_t saved_applied = 0;
  std::uint64_t saved_backup = ~std::uint64_t{0};
  // The free gaps that `initial_gaps` gives for this context, kept up to
  // date while the entries they are computed from change: `base` without
  // the newest intervals (`since`, oldest first, each named by its context
  // and scheduling number) gives `gaps`. Taking out one of those intervals
  // again (a tentative placement undone) applies the others to `base`
  // again; taking out an older one drops the cache. `since` starts with the
  // newest entries of the resource when the cache is computed, so that a
  // placement computed in the middle of a tentative one can be undone too.
  struct placed_interval {
    const cond_schedule* owner = nullptr;
    std::uint64_t seq = 0;
    double start = 0.0;
    double end = 0.0;
  };
  // `after[i]` is `base` without `since[0..i]` (the lists share their
  // cells), so that taking out the newest interval again, as a tentative
  // placement is undone, goes back one step instead of applying the others
  // again.
  // Kept up to date when read: `synced` is the number of entries put on or
  // taken off the resource (`context_table::changes_made`) it has seen.
  struct gap_cache {
    gap_set base;
    std::vector<placed_interval> since;
    std::vector<gap_set> after;
    gap_set gaps;
    std::uint64_t synced = 0;
  };
  std::optional<gap_cache> initial_cache;

  // The entries, newest first.
  std::vector<entry> scheduled() const;
};

// Condition lists as keys: equal lists of equal conditions (same variable,
// that is same operation and same port name and direction, and same value).
struct conditions_hash {
  std::size_t operator()(const adeq_conditions& c) const;
};
struct conditions_equal {
  bool operator()(const adeq_conditions& a, const adeq_conditions& b) const;
};

// The contexts of one resource, in order of creation.
class context_table {
 public:
  // The context of exactly that condition list; null when absent.
  cond_schedule* find(const adeq_conditions& key);
  const cond_schedule* find(const adeq_conditions& key) const;
  // The context of the key, created empty when absent.
  cond_schedule& add(const adeq_conditions& key);
  std::size_t size() const { return contexts_.size(); }

  // The scheduling number of the next entry of the resource.
  std::uint64_t next_seq = 0;
  // Counts the entries put on or taken off the resource's time lines: what
  // was read of them holds while it stays.
  std::uint64_t changes = 0;
  // Counts the entries taken off: while it stays, the time lines only
  // gained entries, and what is busy now was busy before.
  std::uint64_t removals = 0;

  // (key, context) pairs, in order of creation.
  const std::vector<std::pair<adeq_conditions, std::unique_ptr<cond_schedule>>>& contexts() const {
    return contexts_;
  }

  // Entries of the resource whose interval is not a plain [start, end] with
  // start <= end (NaN, or an end before the start). While there are any,
  // free gaps are computed busy interval by busy interval in table order,
  // since such intervals make the result depend on the order.
  std::size_t odd_entries = 0;

  // Free gaps are computed as balanced trees rather than lists.
  bool balanced_gaps = false;

  // Whether the contexts at positions i and j exclude each other, asked
  // once per pair.
  bool exclusive(std::size_t i, std::size_t j) const;

  // On a medium, the busy intervals of the entries scheduled, oldest first,
  // by the position of their context: the stored gaps of the contexts take
  // them out when they are read, those of a context that is not read cost
  // nothing. Back to its length at the last backup when that is restored.
  struct entered_interval {
    std::size_t context = 0;
    double start = 0.0;
    double end = 0.0;
  };
  std::vector<entered_interval> entered;
  // The number of the last backup of the stored gaps (0: none), the length
  // of `entered` then, and the contexts whose stored gaps changed since.
  std::uint64_t backup = 0;
  std::size_t entered_at_backup = 0;
  std::vector<cond_schedule*> touched;

  // The entries put on (`added`) and taken off the time lines, oldest
  // first, for the caches of initial gaps to follow when they are read:
  // the first one is the change numbered `changes_base` (`changes` counts
  // them all).
  struct entry_change {
    std::size_t context = 0;
    std::uint64_t seq = 0;
    double start = 0.0;
    double end = 0.0;
    bool added = false;
    // The number of the change that took the entry off again (of one put
    // on; 0 while it is on), or of the one that put it on (of one taken
    // off): a cache that has not seen the first skips both.
    std::uint64_t partner = 0;
  };
  std::vector<entry_change> changes_log;
  std::uint64_t changes_base = 0;

 private:
  std::vector<std::pair<adeq_conditions, std::unique_ptr<cond_schedule>>> contexts_;
  std::unordered_map<adeq_conditions, std::size_t, conditions_hash, conditions_equal> index_;
  mutable std::vector<std::vector<std::int8_t>> exclusive_;  // -1: not asked yet
};

// One registered resource and its contexts.
struct resource {
  Types::operator_class opr;
  context_table contexts;
  // The searches of `free_start` on these time lines, per condition list
  // and duration: while the time lines stay as they were (`changes` of the
  // contexts), the start each pass over the contexts began at, by its bits,
  // and the free start the search ended at. Operations waiting for the same
  // operator walk the same busy stretches: a walk that reaches a start met
  // before takes the end found then. And, by the position of each context,
  // whether it excludes the conditions (-1: not asked yet), which no entry
  // changes.
  struct free_walks {
    std::uint64_t changes = 0;
    Flat_map::flat_map<std::uint64_t, double> ends;
    std::vector<std::int8_t> excluded;
  };
  struct walk_key {
    adeq_conditions conditions;
    std::uint64_t duration = 0;  // its bits
  };
  struct walk_key_hash {
    std::size_t operator()(const walk_key& k) const;
  };
  struct walk_key_equal {
    bool operator()(const walk_key& a, const walk_key& b) const;
  };
  mutable std::unordered_map<walk_key, free_walks, walk_key_hash, walk_key_equal> walks;
  // The positions of the contexts by the end of their last operation (the
  // one of the greatest start), latest first, for the time lines as they
  // were at `by_end_changes`: a search from a time passes only the
  // contexts busy after it. Kept while every interval is plain (a context
  // whose last operation has no end comes last).
  struct context_end {
    double end = 0.0;
    std::size_t context = 0;
  };
  mutable std::vector<context_end> by_end;
  mutable std::uint64_t by_end_changes = ~std::uint64_t{0};
};

class scheduler {
 public:
  scheduler() = default;
  scheduler(const scheduler&) = delete;
  scheduler& operator=(const scheduler&) = delete;
  scheduler(scheduler&&) = default;
  scheduler& operator=(scheduler&&) = default;

  // The scheduling order given to the next operation scheduled.
  std::int64_t order = 0;

  // The contexts of media whose last operation is not known to be the one
  // of greatest start (`cond_schedule::last_settled` off): while there is
  // none, setting the last operations there again changes nothing.
  std::size_t unsettled = 0;

  // While set (during a trial), `schedule` appends each operation it places
  // with its resource and `deschedule` takes it out again: what is left is
  // what the trial holds on the time lines.
  std::vector<std::pair<adeq_id, Types::operator_class>>* held = nullptr;

  // The resource equal to r (same kind and name); null when not registered.
  resource* find(const Types::operator_class& r);
  const resource* find(const Types::operator_class& r) const;
  // The resources, in order of registration.
  const std::vector<std::unique_ptr<resource>>& resources() const { return resources_; }

 private:
  friend void add_operator(const Types::operator_class& r, scheduler& s);
  struct key_hash {
    std::size_t operator()(const Types::operator_class& r) const;
  };
  struct key_equal {
    bool operator()(const Types::operator_class& a, const Types::operator_class& b) const;
  };
  friend void use_balanced_gaps(scheduler& s, bool on);
  std::vector<std::unique_ptr<resource>> resources_;
  std::unordered_map<Types::operator_class, std::size_t, key_hash, key_equal> index_;
  bool balanced_gaps_ = false;
};

// An empty scheduler: order 0, no resource.
scheduler create();
// The free gaps of the media computed from now on are balanced trees (on)
// or lists (off, the default): same gaps, same answers, different costs
// (see `gap_set`). Resources registered later follow.
void use_balanced_gaps(scheduler& s, bool on);
// Registers the resource with no context; nothing when a resource of the
// same kind and name is registered.
void add_operator(const Types::operator_class& r, scheduler& s);
std::int64_t nb_operator(const scheduler& s);
// Adds 1 to the scheduling order.
void increase_rank(scheduler& s);
// Adds an empty context for exactly these conditions unless present. An
// unregistered resource raises Not_found.
void initialize_cond_schedule(const Types::operator_class& r, const adeq_conditions& conditions, scheduler& s);

// The earliest start of the operation on the resource at or after the ready
// time: on an operator the later of the ready time and the ends of the last
// operations of the contexts not exclusive with the operation's conditions;
// on a medium the start in the earliest free gap of the operation's context
// that holds its duration (infinity when none does). Only end times read
// through `get_eefs` may be computed and stored. Failures: the internal error
// "Schedule.esfs_cond" for an absent operation; Not_found for an
// unregistered resource or a missing context; the failures of the duration.
double esfs_cond(adequation_graph& g, adeq_id id, const Types::operator_class& r, double ready, scheduler& s);
// The same for an operation of these conditions and this duration on the
// resource, which need not be in the graph (a dry run of a placement).
double esfs_of(adequation_graph& g, const Types::operator_class& r, const adeq_conditions& conditions,
               double duration, double ready, scheduler& s);
// The stored gaps of the context (empty while not computed), up to date.
const gap_set& stored_gaps(context_table& contexts, cond_schedule& c);
// The free gaps `esfs_of` searches on a medium for these conditions (the
// context's own gaps once something was scheduled in it, else those its
// entries give). A placement [start, end] in that context leaves them as
// `gaps.remove(start, end)`. Not_found for an unregistered resource or
// a missing context.
gap_set search_gaps(const Types::operator_class& r, const adeq_conditions& conditions, scheduler& s);
// The same, for the context `own` of these conditions of the resource.
gap_set search_gaps(resource& r, cond_schedule& own, const adeq_conditions& conditions);
// The operator part of `esfs_cond`, in two steps that a caller may keep
// apart (the adequation remembers the first per resource and conditions
// until the resource's time lines change): the latest end of the last
// operations of the contexts whose last operation's conditions are not
// exclusive with these, 0.0 when none (Not_found for an unregistered
// resource); then the start on an operator at or after the ready time.
double last_end_bound(adequation_graph& g, const Types::operator_class& r, const adeq_conditions& conditions,
                      scheduler& s);
// What `last_end_bound` folds, for every condition list at once: the end of
// the last operation of each context of the resource that has one, with
// that operation's conditions, in the order of the contexts.
struct last_end {
  double end = 0.0;
  adeq_conditions conditions;
  std::size_t context = 0;  // its position among the resource's contexts
};
std::vector<last_end> last_ends(adequation_graph& g, const Types::operator_class& r, scheduler& s);
// Brings `ends`, the last ends of the resource's contexts sorted by end,
// latest first, as they were at the change numbered `changes`
// (`context_table::changes`), up to date: the contexts that the entries put
// on or taken off since touched are placed again. False, leaving `ends` to
// be made afresh, where the log of changes no longer reaches back so far or
// an end is NaN (which has no place in the order).
bool update_last_ends(adequation_graph& g, const Types::operator_class& r, scheduler& s, std::vector<last_end>& ends,
                      std::uint64_t& changes);
double start_on_operator(double bound, double ready);
// The earliest start at or after `at` where an operation of that duration
// and conditions overlaps no operation of the resource (of a context not
// exclusive with its conditions): an operation placed at a time of its own
// rather than after the last one (a copy repeating its original) goes into
// a free gap. Not_found for an unregistered resource.
double free_start(const Types::operator_class& r, const adeq_conditions& conditions, double at, double duration,
                  scheduler& s);
// The same on a registered resource.
double free_start(const resource& r, const adeq_conditions& conditions, double at, double duration);
// The same where the time lines repeat every `period` (none when it is not
// positive): the operation overlaps no operation of any context one or two
// periods before or after it either.
double free_start_modulo(const resource& r, const adeq_conditions& conditions, double at, double duration,
                         double period);
double free_start_modulo(const Types::operator_class& r, const adeq_conditions& conditions, double at, double duration,
                         double period, scheduler& s);
// Whether an entry scheduled on the resource from the scheduling number
// `since` on (`context_table::next_seq` then) takes time in
// [at, at + duration), as `free_start` sees it, whatever its conditions:
// where none does and none was taken off, a free start found before at `at`
// is still free.
bool entries_since_meet(const resource& r, std::uint64_t since, double at, double duration);

// Records the operation from start to end in the context of its conditions:
// sets its start time and scheduling order (the order then grows by one),
// makes it the context's last operation (its former last one is kept in the
// operation's last-scheduled field), and on a medium removes [start, end]
// from the free gaps of every context not exclusive with it. The end is kept
// in the entry only. Failures: the internal error "Schedule.schedule";
// Not_found for an unregistered resource; "Schedule empty" for a missing
// context (start time and order are set by then).
void schedule(adequation_graph& g, adeq_id id, const Types::operator_class& r, double start, double end,
              scheduler& s);
// The same without the record: the operation enters the time line, and the
// former last operation of its context is returned. The order grows by one.
std::optional<adeq_id> enter(const Types::operator_class& r, const adeq_conditions& conditions, adeq_id id,
                             double start, double end, scheduler& s);

// Takes the newest entry of the operation out of the context of its
// conditions: its start time becomes 0.0, its end time and last-scheduled
// operation none; the context's last operation is recomputed. The free gaps
// of the media are not given back (save and restore them around tentative
// placements) and the order does not decrease. Failures: the internal error
// "Schedule.deschedule"; Not_found for an unregistered resource or a
// missing context.
void deschedule(adequation_graph& g, adeq_id id, const Types::operator_class& r, scheduler& s);

double get_esfs(const adequation_graph& g, adeq_id id);
// The end time; computed from the start and the duration on the operation's
// resource, and stored, on first use. Fails "Schedule.get_eefs " followed by
// the operation's name ("Operation_not_found" when there is none) for an
// operation that has neither an end time nor a resource.
double get_eefs(adequation_graph& g, adeq_id id);

// For every medium and every context: saved gaps := stored gaps (resp.
// stored gaps := saved gaps). Operators are skipped. Each costs what the
// stored gaps that changed since the backup cost, not the contexts.
void create_gaps_backups(scheduler& s);
void restore_gaps(scheduler& s);

// A medium's operations in the order of time (a send and its receives
// together), as a repeated sequence over the period: those that start after
// the first period end an iteration, those of the first begin the next; the
// two runs merged by start modulo the period, each keeping its order and a
// send with the receives that follow it, the end of the earlier iteration
// first between equal places.
std::vector<entry> repeated_order(const adequation_graph& g, const std::vector<entry>& entries, double period);
// Numbers the entries of every resource 0, 1, 2, ... in time order (the
// operation's rank): mono-period by start, then end (or scheduling order
// when both entries last nothing); multi-period by start modulo the
// hyper-period of the current application. Ties keep the gathering order.
void rank_sched_operations(adequation_graph& g, const scheduler& s, bool multi_period, bool from_ranks = false);
int compare_mono_prd_operations(const adequation_graph& g, const entry& a, const entry& b);
int compare_multi_prd_operations(const adequation_graph& g, const entry& a, const entry& b);

// The free gaps of the context of these conditions: (0, infinity) without
// the busy intervals of every context not exclusive with them.
gap_set initial_gaps(const context_table& contexts, const adeq_conditions& conditions);
// The start of the earliest gap that holds the duration at or after the
// ready time: max(ready, gap start); `best` when no gap does.
double gap_start(const gap_list& gaps, double best, double ready, double duration);
// The gaps without the busy interval [start, end].
gap_list remove_gap(double start, double end, const gap_list& gaps);
void compute_and_set_last_scheduled_operation(cond_schedule& c, scheduler& s);
// All entries of a resource: contexts in order, each context newest first.
std::vector<entry> get_scheduled_operations(const context_table& contexts);

// ===========================================================================
// Schedule text

// The sections "#operator P1:" / "#media M:", then one line per entry in
// rank order ("# /main/a: 0 .. 2;", "# /main/k: const;", conditions between
// parentheses before the semicolon); Receive communications are left out.
std::string to_string(const adequation_graph& g, const scheduler& s);
// Debug listing on the standard output.
void print(const adequation_graph& g, const scheduler& s);
// Fails when an operation starts before the end of a predecessor or has no
// resource; prints "Schedule ok" otherwise.
void check(adequation_graph& g);

// ===========================================================================
// Display schedule

// A condition as the Gantt chart shows it: the data that carries the
// condition's variable as text (its producer's full display name, "." and
// the port name) and the value. The unconditioned condition is ("", 1).
// Display operations hold their conditions in this form, converted once
// from the graph's conditions when the display is built, so the chart never
// needs the graph (which may have changed since) to print them.
using display_condition = std::pair<std::string, std::int64_t>;
using display_conditions = std::vector<display_condition>;

// One operation as the Gantt chart shows it. Only the rank changes after
// creation; the record is shared by every list and table of its display.
// Resources are kept as operator classes (operator or medium reference):
// the chart reads their names, and an operator and a medium of the same
// name stay apart.
struct display_operation {
  std::int64_t display_id = 0;
  adeq_id adequation_id = 0;
  std::string path;
  std::string name;
  std::optional<std::int64_t> copied;
  std::int64_t copy_index = 0;
  double start_time = 0.0;
  double end_time = 0.0;
  display_conditions conditions;
  std::int64_t rank = 0;
  bool in_transient = false;
};
using display_operation_ptr = std::shared_ptr<display_operation>;

// The operations of one resource: constants, and the others.
struct operator_display {
  std::vector<display_operation_ptr> constants;
  std::vector<display_operation_ptr> others;
};
using by_operator = std::vector<std::pair<Types::operator_class, operator_display>>;

// Display id -> (display id, dependence class) links.
using link_table = std::unordered_map<std::int64_t, std::vector<std::pair<std::int64_t, Types::dependence_class>>>;

struct display {
  by_operator operators;
  std::function<display_operation_ptr(std::int64_t)> lookup;
  link_table predecessors;
  link_table successors;
};

// A new display operation with the next display id of the run (0 first; the
// ids keep growing over successive displays).
display_operation_ptr create_display_operation(adeq_id adequation_id, std::string path, std::string name,
                                               double start, double end, std::optional<std::int64_t> copied,
                                               std::int64_t copy_index, display_conditions conditions,
                                               std::int64_t rank, bool in_transient);
std::int64_t get_display_id(const display_operation& d);
adeq_id get_adequation_id(const display_operation& d);
const std::string& get_path(const display_operation& d);
const std::string& get_name(const display_operation& d);
const std::optional<std::int64_t>& is_copied(const display_operation& d);
std::int64_t get_copy_index(const display_operation& d);
double get_start_time(const display_operation& d);
double get_end_time(const display_operation& d);
const display_conditions& get_conditions(const display_operation& d);
std::int64_t get_rank(const display_operation& d);
bool is_in_transient(const display_operation& d);
void set_rank(display_operation& d, std::int64_t rank);
// "_<copy index + 1>" for a copy, "_1" for a copied original, else "".
std::string build_suffix(const display_operation& d);
std::string get_display_name(const display_operation& d);
// -1, 0 or 1 by rank.
int compare_operations(const display_operation& a, const display_operation& b);
// The end is strictly after the start.
bool is_not_null(const display_operation& d);
// Every operation of rank >= threshold gets rank + shift.
void shift_ranks(const std::vector<display_operation_ptr>& l, std::int64_t threshold, std::int64_t shift);

operator_display create_operator_display(std::vector<display_operation_ptr> constants,
                                         std::vector<display_operation_ptr> others);
const std::vector<display_operation_ptr>& get_constant_operations(const operator_display& o);
const std::vector<display_operation_ptr>& get_other_operations(const operator_display& o);
// Constants, then others.
std::vector<display_operation_ptr> get_operations(const operator_display& o);
// The others that last something (constants are left out).
std::vector<display_operation_ptr> get_not_null_operations(const operator_display& o);

display create_display(by_operator operators, link_table predecessors, link_table successors,
                       std::function<display_operation_ptr(std::int64_t)> lookup);
const by_operator& get_displays_by_operator(const display& d);
// Every resource with all its constants and only its others that last
// something.
by_operator get_not_null_displays_by_operator(const display& d);
// The same resources in the same order, each list sorted by rank (stable).
by_operator sort_displays_by_operator(const by_operator& l);
// The display of the first resource equal to r (same kind and name);
// Not_found when none.
const operator_display& get_operator_operations(const by_operator& l, const Types::operator_class& r);
// Resource after resource, constants before others.
std::vector<display_operation_ptr> get_all_displayed_operations(const by_operator& l);
// The latest end over every operation, constants included; 0.0 for none.
double get_max_end_time(const by_operator& l);
display_operation_ptr get_operation(const display& d, std::int64_t display_id);
const link_table& get_predecessors(const display& d);
const link_table& get_successors(const display& d);
// The links of the id; none when the id is absent.
std::vector<std::pair<std::int64_t, Types::dependence_class>> get_linked_operations(std::int64_t display_id,
                                                                                    const link_table& t);
// Lists the non-constant operations of every resource on the error output.
void debug_operations(const by_operator& l);

// The schedules of a result read from a file, rebuilt on the resources of
// the main architecture from the resources, start times, ranks and
// scheduling orders of its operations, so that the result can be saved
// again. The graph is not changed.
scheduler schedules_of_result(const Adequation_spec::adequation_graph& g);

// ===========================================================================

namespace detail {
// A float as the standard float-to-text conversion writes it: "%.12g", with
// a "." after a number written with digits only ("2." for 2.0, "2.5").
std::string string_of_float(double x);
// `initial_gaps` computed busy interval by busy interval with `remove_gap`
// (contexts in order, each newest first); the reference the faster
// computation must agree with.
gap_list initial_gaps_by_removal(const context_table& contexts, const adeq_conditions& conditions);
// The cache of the initial gaps of the context, after the changes of the
// entries since it was last read (none where they drop it).
const std::optional<cond_schedule::gap_cache>& synced_cache(const context_table& contexts, cond_schedule& c);
}  // namespace detail

}  // namespace Schedule
