// Schedulers: resources, condition contexts, earliest starts, free gaps of
// the media, scheduling and descheduling, ranks.
#include "graphs/schedule.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace Schedule {

using Adequation_spec::operation_at;
using Adequation_spec::operation_at_mut;
using Adequationtypes::adeq_operation;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool is_medium(const Types::operator_class& r) { return std::holds_alternative<Types::Medium>(r); }

resource& find_resource(scheduler& s, const Types::operator_class& r) {
  resource* res = s.find(r);
  if (res == nullptr) throw Not_found();
  return *res;
}

// The two condition lists exclude each other.
bool exclusive(const adeq_conditions& a, const adeq_conditions& b) {
  return Adequationtypes::exclusion_condition(a, b);
}

// A busy interval that is not a plain [start, end] with start <= end: NaN,
// or an end before the start.
bool is_odd(double start, double end) { return !(start <= end); }

// Floats in the total order where NaN is equal to itself and below every
// other value: -1, 0 or 1.
int compare_floats(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// OCaml-style max: the first when it is not below the second.
double max_of(double a, double b) { return a >= b ? a : b; }

// (0, infinity) without the busy intervals, each a plain [start, end] with
// start < end: removing them one by one leaves the open intervals that none
// of them touches, whatever the order. A sweep by start finds them without
// walking the gap list once per interval.
gap_set free_intervals(std::vector<std::pair<double, double>> busy, bool balanced) {
  std::sort(busy.begin(), busy.end());
  std::vector<gap> gaps;  // earliest first
  double low = 0.0;       // where the current free interval begins
  for (const auto& [s, e] : busy) {
    if (s > low) {
      gaps.emplace_back(low, s);
      low = e;
    } else if (e > low) {
      low = e;
    }
  }
  if (low < infinity) gaps.emplace_back(low, infinity);
  std::reverse(gaps.begin(), gaps.end());
  return balanced ? gap_set::balanced(gaps) : gap_set(gap_list::of(gaps));
}

// Intervals kept apart in a cache before they are folded into its base: a
// tentative placement adds a few, and undoing them replays the others.
constexpr std::size_t max_since = 64;
// The newest entries kept apart when a cache is computed.
constexpr std::size_t newest_apart = 8;

// gaps := base without the intervals since, step by step.
void apply_since(cond_schedule::gap_cache& cache) {
  cache.gaps = cache.base;
  cache.after.clear();
  for (const auto& p : cache.since) {
    cache.gaps = cache.gaps.remove(p.start, p.end);
    cache.after.push_back(cache.gaps);
  }
}

void cache_add(cond_schedule& c, const context_table& contexts, const cond_schedule& owner, std::uint64_t seq,
               double start, double end);
void cache_remove(cond_schedule& c, const cond_schedule& owner, std::uint64_t seq);

// The cache of the context after the changes of the entries it has not
// seen, of the contexts not exclusive with it; none where they may have
// made the order of the busy intervals count, or are forgotten.
void sync_cache(const context_table& contexts, cond_schedule& c) {
  cond_schedule::gap_cache& cache = *c.initial_cache;
  if (cache.synced == contexts.changes) return;
  if (cache.synced < contexts.changes_base || contexts.odd_entries > 0) {
    c.initial_cache.reset();
    return;
  }
  const auto& all = contexts.contexts();
  const std::size_t from = static_cast<std::size_t>(cache.synced - contexts.changes_base);
  // An entry put on and taken off again since changes nothing: mostly the
  // transfers of trials, placed and undone.
  for (std::size_t i = from; i < contexts.changes_log.size(); ++i) {
    const context_table::entry_change& change = contexts.changes_log[i];
    if ((change.added ? change.partner != 0 : change.partner > cache.synced) ||
        contexts.exclusive(change.context, c.index))
      continue;
    if (is_odd(change.start, change.end)) {
      c.initial_cache.reset();
      return;
    }
    const cond_schedule& owner = *all[change.context].second;
    if (change.added)
      cache_add(c, contexts, owner, change.seq, change.start, change.end);
    else if (change.start != change.end)
      cache_remove(c, owner, change.seq);
    if (!c.initial_cache) return;
  }
  c.initial_cache->synced = contexts.changes;
}

// The changes of the entries are logged for the caches (`changes` counts
// them, this one included); a log grown long is dropped, and the caches
// that have not seen all of it are computed again when read.
constexpr std::size_t max_changes_log = std::size_t{1} << 15;

void log_change(context_table& contexts, const context_table::entry_change& change) {
  if (contexts.changes_log.size() >= max_changes_log) {
    contexts.changes_log.clear();
    contexts.changes_base = contexts.changes - 1;
  }
  contexts.changes_log.push_back(change);
}

// A condition list that no list excludes: empty, or unconditioned from its
// first term (lists exclude each other term by term, and an unconditioned
// term ends the comparison).
bool excludes_none(const adeq_conditions& key) {
  return key.empty() || (!key.front().variable && !key.front().value);
}

// The free gaps of the context, from its cache or computed and cached.
const gap_set& cached_initial_gaps(const context_table& contexts, cond_schedule& c, const adeq_conditions& key) {
  if (c.initial_cache) sync_cache(contexts, c);
  if (c.initial_cache) return c.initial_cache->gaps;
  // Where no context exclusive with this one holds a busy interval, its
  // gaps are those of every entry of the resource: the gaps of a context
  // that excludes none, copied from its cache. The contexts of many
  // exclusive alternatives that hold nothing on a medium, read again after
  // the log of changes was dropped, then share one computation.
  if (contexts.odd_entries == 0 && !excludes_none(key)) {
    const std::pair<adeq_conditions, std::unique_ptr<cond_schedule>>* shared = nullptr;
    bool apart = false;
    for (const auto& other : contexts.contexts()) {
      if (other.second.get() == &c) continue;
      if (shared == nullptr && excludes_none(other.first)) shared = &other;
      if (!other.second->spans_by_start.empty() && contexts.exclusive(other.second->index, c.index)) {
        apart = true;
        break;
      }
    }
    if (shared != nullptr && !apart) {
      cached_initial_gaps(contexts, *shared->second, shared->first);
      c.initial_cache = shared->second->initial_cache;
      return c.initial_cache->gaps;
    }
  }
  cond_schedule::gap_cache cache;
  cache.synced = contexts.changes;
  if (contexts.odd_entries > 0) {
    cache.base = detail::initial_gaps_by_removal(contexts, key);
  } else {
    std::vector<cond_schedule::placed_interval> busy;
    for (const auto& [k, other] : contexts.contexts()) {
      if (exclusive(k, key)) continue;
      for (const auto& st : other->entries)
        if (st.e.start != st.e.end && st.e.end > 0.0) busy.push_back({other.get(), st.seq, st.e.start, st.e.end});
    }
    const std::size_t apart = std::min(newest_apart, busy.size());
    const auto newer = [](const auto& a, const auto& b) { return a.seq > b.seq; };
    std::nth_element(busy.begin(), busy.begin() + static_cast<std::ptrdiff_t>(apart), busy.end(), newer);
    std::vector<std::pair<double, double>> older;
    older.reserve(busy.size() - apart);
    for (std::size_t i = apart; i < busy.size(); ++i) older.emplace_back(busy[i].start, busy[i].end);
    cache.base = free_intervals(std::move(older), contexts.balanced_gaps);
    cache.since.assign(busy.begin(), busy.begin() + static_cast<std::ptrdiff_t>(apart));
    std::sort(cache.since.begin(), cache.since.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  }
  apply_since(cache);
  c.initial_cache = std::move(cache);
  return c.initial_cache->gaps;
}

// The cache after the interval [start, end] of the entry `seq` of `owner`
// became busy.
void cache_add(cond_schedule& c, const context_table& contexts, const cond_schedule& owner, std::uint64_t seq,
               double start, double end) {
  if (!c.initial_cache) return;
  // With odd intervals around, the order of the removals counts: compute
  // afresh when asked.
  if (contexts.odd_entries > 0) {
    c.initial_cache.reset();
    return;
  }
  if (start == end) return;  // takes no free time
  auto& cache = *c.initial_cache;
  if (cache.since.size() >= max_since) {
    cache.base = cache.gaps;
    cache.since.clear();
    cache.after.clear();
  }
  cache.since.push_back({&owner, seq, start, end});
  cache.gaps = cache.gaps.remove(start, end);
  cache.after.push_back(cache.gaps);
}

// The cache after the interval of the entry `seq` of `owner` became free.
void cache_remove(cond_schedule& c, const cond_schedule& owner, std::uint64_t seq) {
  if (!c.initial_cache) return;
  auto& cache = *c.initial_cache;
  const auto it = std::find_if(cache.since.begin(), cache.since.end(), [&](const auto& p) {
    return p.owner == &owner && p.seq == seq;
  });
  if (it == cache.since.end()) {
    c.initial_cache.reset();
    return;
  }
  if (std::next(it) == cache.since.end()) {
    // The newest: the gaps as they were before it.
    cache.since.pop_back();
    cache.after.pop_back();
    cache.gaps = cache.after.empty() ? cache.base : cache.after.back();
    return;
  }
  cache.since.erase(it);
  apply_since(cache);
}

// Takes the busy intervals entered from `c.applied` up to `to` out of the
// stored gaps of the context.
void take_out(const context_table& contexts, cond_schedule& c, std::size_t to) {
  for (std::size_t i = c.applied; i < to && !c.gaps.empty(); ++i) {
    const context_table::entered_interval& e = contexts.entered[i];
    if (!contexts.exclusive(e.context, c.index)) c.gaps = c.gaps.remove(e.start, e.end);
  }
  c.applied = to;
}

// Before the stored gaps of the context change past the last backup: what
// a restore gives back, once per backup. Taking out the intervals entered
// before the backup changes nothing a restore gives back.
void keep_for_restore(context_table& contexts, cond_schedule& c) {
  if (c.applied < contexts.entered_at_backup) take_out(contexts, c, contexts.entered_at_backup);
  if (c.saved_backup == contexts.backup) return;
  c.saved_gaps = c.gaps;
  c.saved_applied = c.applied;
  c.saved_backup = contexts.backup;
  contexts.touched.push_back(&c);
}

}  // namespace

const std::optional<cond_schedule::gap_cache>& detail::synced_cache(const context_table& contexts, cond_schedule& c) {
  if (c.initial_cache) sync_cache(contexts, c);
  return c.initial_cache;
}

const gap_set& stored_gaps(context_table& contexts, cond_schedule& c) {
  if (c.applied < contexts.entered.size()) {
    keep_for_restore(contexts, c);
    take_out(contexts, c, contexts.entered.size());
  }
  return c.gaps;
}

bool context_table::exclusive(std::size_t i, std::size_t j) const {
  if (i < j) std::swap(i, j);
  if (exclusive_.size() <= i) exclusive_.resize(contexts_.size());
  std::vector<std::int8_t>& row = exclusive_[i];
  if (row.size() <= j) row.resize(i + 1, -1);
  if (row[j] < 0) row[j] = Schedule::exclusive(contexts_[i].first, contexts_[j].first) ? 1 : 0;
  return row[j] == 1;
}

// ===========================================================================
// Tables

bool cond_schedule::by_start::operator()(const stamped& a, const stamped& b) const {
  const int c = compare_floats(a.e.start, b.e.start);
  return c != 0 ? c < 0 : a.seq < b.seq;
}

std::vector<entry> cond_schedule::scheduled() const {
  std::vector<entry> out;
  out.reserve(entries.size());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) out.push_back(it->e);
  return out;
}

std::size_t conditions_hash::operator()(const adeq_conditions& l) const {
  std::size_t h = l.size();
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (const auto& c : l) {
    if (c.variable) {
      mix(std::hash<std::int64_t>{}(c.variable->opn));
      mix(c.variable->port ? std::hash<std::string>{}(c.variable->port->name) : 0);
      mix(c.variable->port ? static_cast<std::size_t>(c.variable->port->dir) : 0);
    } else {
      mix(0x51);
    }
    mix(c.value ? std::hash<std::int64_t>{}(*c.value) : 0x77);
  }
  return h;
}

bool conditions_equal::operator()(const adeq_conditions& a, const adeq_conditions& b) const {
  return a.identical(b) || Adequation_spec::condition_list_equal(a, b);
}

cond_schedule* context_table::find(const adeq_conditions& key) {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : contexts_[it->second].second.get();
}

const cond_schedule* context_table::find(const adeq_conditions& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : contexts_[it->second].second.get();
}

cond_schedule& context_table::add(const adeq_conditions& key) {
  if (cond_schedule* c = find(key)) return *c;
  index_.emplace(key, contexts_.size());
  contexts_.emplace_back(key, std::make_unique<cond_schedule>());
  contexts_.back().second->index = contexts_.size() - 1;
  return *contexts_.back().second;
}

std::size_t scheduler::key_hash::operator()(const Types::operator_class& r) const {
  return Architecture::operator_hash(r);
}
bool scheduler::key_equal::operator()(const Types::operator_class& a, const Types::operator_class& b) const {
  return Architecture::operator_equal(a, b);
}

resource* scheduler::find(const Types::operator_class& r) {
  const auto it = index_.find(r);
  return it == index_.end() ? nullptr : resources_[it->second].get();
}

const resource* scheduler::find(const Types::operator_class& r) const {
  const auto it = index_.find(r);
  return it == index_.end() ? nullptr : resources_[it->second].get();
}

// ===========================================================================
// Resources and contexts

scheduler create() { return scheduler(); }

void add_operator(const Types::operator_class& r, scheduler& s) {
  if (s.find(r) != nullptr) return;
  s.index_.emplace(r, s.resources_.size());
  s.resources_.push_back(std::make_unique<resource>(resource{r, context_table(), {}, {}, ~std::uint64_t{0}}));
  s.resources_.back()->contexts.balanced_gaps = s.balanced_gaps_;
}

void use_balanced_gaps(scheduler& s, bool on) {
  s.balanced_gaps_ = on;
  for (const auto& r : s.resources_) r->contexts.balanced_gaps = on;
}

std::int64_t nb_operator(const scheduler& s) { return static_cast<std::int64_t>(s.resources().size()); }

void increase_rank(scheduler& s) { ++s.order; }

void initialize_cond_schedule(const Types::operator_class& r, const adeq_conditions& conditions, scheduler& s) {
  find_resource(s, r).contexts.add(conditions);
}

// ===========================================================================
// Free gaps

gap_list remove_gap(double start, double end, const gap_list& gaps) {
  if (end - start == 0.0) return gaps;
  std::vector<gap> front;  // the new cells, latest first
  gap_list rest = gaps;
  bool changed = false;
  while (!rest.empty()) {
    const auto [s, e] = rest.front();
    if (start >= e) break;  // this gap and all the earlier ones are free of the interval
    rest = rest.tail();
    if (start <= s && e <= end) {
      changed = true;  // wholly busy
    } else if (s < start && end < e) {
      front.emplace_back(end, e);
      front.emplace_back(s, start);
      changed = true;
    } else if (start <= s && s <= end && end < e) {
      front.emplace_back(end, e);
      changed = true;
    } else if (s < start && start <= e && e <= end) {
      front.emplace_back(s, start);
      changed = true;
    } else {
      front.emplace_back(s, e);  // the interval ends before the gap begins
    }
  }
  if (!changed) return gaps;
  gap_list out = rest;
  for (std::size_t i = front.size(); i-- > 0;) out = out.cons(front[i]);
  return out;
}

double gap_start(const gap_list& gaps, double best, double ready, double duration) {
  for (const auto& [s, e] : gaps) {
    if (e >= ready + duration && e >= s + duration) best = max_of(ready, s);
    if (ready >= s) return best;
  }
  return best;
}

gap_list detail::initial_gaps_by_removal(const context_table& contexts, const adeq_conditions& conditions) {
  gap_list gaps = gap_list{}.cons({0.0, infinity});
  for (const auto& [key, c] : contexts.contexts()) {
    if (exclusive(key, conditions)) continue;
    for (auto it = c->entries.rbegin(); it != c->entries.rend(); ++it)
      gaps = remove_gap(it->e.start, it->e.end, gaps);
  }
  return gaps;
}

gap_set initial_gaps(const context_table& contexts, const adeq_conditions& conditions) {
  if (contexts.odd_entries > 0) return detail::initial_gaps_by_removal(contexts, conditions);
  std::vector<std::pair<double, double>> busy;
  for (const auto& [key, c] : contexts.contexts()) {
    if (exclusive(key, conditions)) continue;
    for (const auto& st : c->entries)
      if (st.e.start != st.e.end && st.e.end > 0.0) busy.emplace_back(st.e.start, st.e.end);
  }
  return free_intervals(std::move(busy), contexts.balanced_gaps);
}

void compute_and_set_last_scheduled_operation(cond_schedule& c, scheduler& s) {
  if (c.entries_by_start.empty())
    c.last.reset();
  else
    c.last = c.entries_by_start.rbegin()->e.id;
  if (!c.last_settled) {
    c.last_settled = true;
    --s.unsettled;
  }
}

std::vector<entry> get_scheduled_operations(const context_table& contexts) {
  std::vector<entry> out;
  for (const auto& [key, c] : contexts.contexts())
    for (auto it = c->entries.rbegin(); it != c->entries.rend(); ++it) out.push_back(it->e);
  return out;
}

void create_gaps_backups(scheduler& s) {
  for (const auto& res : s.resources()) {
    if (!is_medium(res->opr)) continue;
    context_table& contexts = res->contexts;
    ++contexts.backup;
    contexts.entered_at_backup = contexts.entered.size();
    contexts.touched.clear();
  }
}

void restore_gaps(scheduler& s) {
  for (const auto& res : s.resources()) {
    if (!is_medium(res->opr)) continue;
    context_table& contexts = res->contexts;
    for (cond_schedule* c : contexts.touched) {
      c->gaps = c->saved_gaps;
      c->applied = c->saved_applied;
    }
    contexts.entered.resize(contexts.entered_at_backup);
  }
}

// ===========================================================================
// Times

double get_esfs(const adequation_graph& g, adeq_id id) { return Adequationtypes::get_opn_esfs(g, id); }

double get_eefs(adequation_graph& g, adeq_id id) {
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) throw Failure("Schedule.get_eefs Operation_not_found");
  if (op->t_opn_eefs) return *op->t_opn_eefs;
  if (!op->t_opn_operator) {
    std::string name;
    try {
      name = Adequationtypes::get_opn_name(g, id);
    } catch (const Exception&) {
      name = "Operation_not_found";
    }
    throw Failure("Schedule.get_eefs " + name);
  }
  const double end = op->t_opn_esfs + Adequationtypes::delta(op->t_opn_class, *op->t_opn_operator);
  g.operations.find_mut(id)->t_opn_eefs = end;
  return end;
}

namespace {

double last_end_bound_of(adequation_graph& g, resource& res, const adeq_conditions& conditions) {
  double bound = 0.0;
  for (const auto& [key, c] : res.contexts.contexts()) {
    if (!c->last) continue;
    const adeq_conditions& last_conditions = operation_at(g, *c->last, "Schedule.esfs_cond").t_opn_conditions;
    if (exclusive(last_conditions, conditions)) continue;
    bound = max_of(bound, get_eefs(g, *c->last));
  }
  return bound;
}

}  // namespace

double last_end_bound(adequation_graph& g, const Types::operator_class& r, const adeq_conditions& conditions,
                      scheduler& s) {
  return last_end_bound_of(g, find_resource(s, r), conditions);
}

namespace {

last_end last_end_of(adequation_graph& g, const cond_schedule& c) {
  return {get_eefs(g, *c.last), operation_at(g, *c.last, "Schedule.esfs_cond").t_opn_conditions, c.index};
}

// The orders of contexts kept by an end, latest first (`later`): the entry
// of a context taken out, and one put in its place.
template <class Entry>
void drop_context(std::vector<Entry>& order, std::size_t context) {
  const auto at = std::find_if(order.begin(), order.end(), [&](const Entry& e) { return e.context == context; });
  if (at != order.end()) order.erase(at);
}
template <class Entry, class Later>
void insert_ordered(std::vector<Entry>& order, Entry e, Later later) {
  const auto at = std::upper_bound(order.begin(), order.end(), e, later);
  order.insert(at, std::move(e));
}

// The positions of the contexts that the changes logged from the change
// numbered `since` on touched, each once; none where the log does not
// reach back so far.
bool contexts_changed_since(const context_table& contexts, std::uint64_t since, std::vector<std::size_t>& out) {
  out.clear();
  if (since > contexts.changes || since < contexts.changes_base) return false;
  for (std::size_t i = static_cast<std::size_t>(since - contexts.changes_base); i < contexts.changes_log.size(); ++i)
    out.push_back(contexts.changes_log[i].context);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

}  // namespace

std::vector<last_end> last_ends(adequation_graph& g, const Types::operator_class& r, scheduler& s) {
  std::vector<last_end> out;
  for (const auto& [key, c] : find_resource(s, r).contexts.contexts())
    if (c->last) out.push_back(last_end_of(g, *c));
  return out;
}

bool update_last_ends(adequation_graph& g, const Types::operator_class& r, scheduler& s, std::vector<last_end>& ends,
                      std::uint64_t& changes) {
  const resource& res = find_resource(s, r);
  const auto& all = res.contexts.contexts();
  thread_local std::vector<std::size_t> touched;
  if (!contexts_changed_since(res.contexts, changes, touched)) return false;
  const auto later = [](const last_end& a, const last_end& b) { return a.end > b.end; };
  for (const std::size_t c : touched) {
    drop_context(ends, c);
    if (!all[c].second->last) continue;
    last_end e = last_end_of(g, *all[c].second);
    if (std::isnan(e.end)) return false;
    insert_ordered(ends, std::move(e), later);
  }
  changes = res.contexts.changes;
  return true;
}

double start_on_operator(double bound, double ready) { return max_of(bound, ready); }

namespace {

using start_index = std::set<cond_schedule::stamped, cond_schedule::by_start>;

// The end of the entry of the greatest start before `before` (the newest
// among equal starts); -infinity when none starts before.
double end_of_latest_before(const start_index& by_start, double before) {
  const cond_schedule::stamped probe{{0, before, before}, 0};
  const auto it = by_start.lower_bound(probe);
  return it == by_start.begin() ? -infinity : std::prev(it)->e.end;
}

// The end of the entry of the greatest start; -infinity for none.
double end_of_latest(const start_index& by_start) {
  return by_start.empty() ? -infinity : by_start.rbegin()->e.end;
}

// The walks of `free_start_of` for these conditions and this duration, the
// ends found cleared where the time lines changed since.
resource::free_walks& walks_of(const resource& res, const adeq_conditions& conditions, double duration) {
  thread_local resource::walk_key probe;
  probe.conditions = conditions;
  probe.duration = std::bit_cast<std::uint64_t>(duration);
  auto it = res.walks.find(probe);
  if (it == res.walks.end()) it = res.walks.emplace(probe, resource::free_walks{res.contexts.changes, {}, {}}).first;
  resource::free_walks& w = it->second;
  if (w.changes != res.contexts.changes) {
    w.ends = {};
    w.changes = res.contexts.changes;
  }
  return w;
}

// The end of the last operation of a context, as `free_start_of` passes it:
// -infinity for none (or none known).
double latest_end(const cond_schedule& c) {
  const double end = std::max(end_of_latest(c.entries_by_start), end_of_latest(c.spans_by_start));
  return end == end ? end : -infinity;
}

// Brings the order of the contexts by their latest end up to date: the
// contexts that the changes logged since touched move to their place, or,
// where the log does not reach back so far, all are sorted again.
void order_by_end(const resource& res) {
  const context_table& contexts = res.contexts;
  if (res.by_end_changes == contexts.changes && res.by_end.size() == contexts.size()) return;
  const auto& all = contexts.contexts();
  std::vector<resource::context_end>& order = res.by_end;
  const auto later = [](const resource::context_end& a, const resource::context_end& b) {
    return a.end > b.end || (a.end == b.end && a.context < b.context);
  };
  thread_local std::vector<std::size_t> touched;
  const auto entry = [&](std::size_t i) { return resource::context_end{latest_end(*all[i].second), i}; };
  if (!contexts_changed_since(contexts, res.by_end_changes, touched)) {
    order.clear();
    for (std::size_t i = 0; i < all.size(); ++i) order.push_back(entry(i));
    std::sort(order.begin(), order.end(), later);
  } else {
    // A context created since is placed once, whether entries touched it
    // or not.
    const std::size_t known = order.size();
    for (std::size_t i = known; i < all.size(); ++i) insert_ordered(order, entry(i), later);
    for (const std::size_t c : touched)
      if (c < known) {
        drop_context(order, c);
        insert_ordered(order, entry(c), later);
      }
  }
  res.by_end_changes = contexts.changes;
}

double free_start_of(const resource& res, const adeq_conditions& conditions, double at, double duration) {
  resource::free_walks& walks = walks_of(res, conditions, duration);
  const auto& all = res.contexts.contexts();
  // Plain intervals give the same free start whatever the order the
  // contexts are passed in (each move is past an operation that any start
  // before its end meets): the contexts go latest first, and a pass stops
  // at the first that ends by t. Other intervals keep the order of
  // creation.
  const bool ordered = res.contexts.odd_entries == 0;
  if (ordered) order_by_end(res);
  const auto excluded = [&](std::size_t i) {
    if (i >= walks.excluded.size()) walks.excluded.resize(all.size(), -1);
    std::int8_t& known = walks.excluded[i];
    if (known < 0) known = exclusive(all[i].first, conditions) ? 1 : 0;
    return known == 1;
  };
  // The starts each pass after the first began at (ends of operations,
  // where walks from elsewhere meet): the search from any of them ends
  // where this one does.
  thread_local std::vector<std::uint64_t> passes;
  passes.clear();
  double t = at;
  // Moved past each operation met, until none is. The operations of one
  // context do not overlap one another, and one of no length lies within
  // none: of those that start before the end, the one of the greatest
  // start ends last, unless it is of no length and shares its start with
  // one that is not, which the entries of positive length give.
  const auto pass = [&](const cond_schedule& c) {
    const double end = std::max(end_of_latest_before(c.entries_by_start, t + duration),
                                end_of_latest_before(c.spans_by_start, t + duration));
    if (!(end > t)) return false;
    t = end;
    return true;
  };
  for (bool moved = true; moved;) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(t);
    if (const double* known = walks.ends.find(bits); known != nullptr) {
      t = *known;
      break;
    }
    if (t != at) passes.push_back(bits);
    moved = false;
    if (ordered) {
      for (const resource::context_end& e : res.by_end) {
        // Nothing there after t, nor in the contexts after.
        if (!(e.end > t)) break;
        if (!excluded(e.context) && pass(*all[e.context].second)) moved = true;
      }
      continue;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      const cond_schedule& c = *all[i].second;
      // Nothing there after t.
      if (!(std::max(end_of_latest(c.entries_by_start), end_of_latest(c.spans_by_start)) > t)) continue;
      if (!excluded(i) && pass(c)) moved = true;
    }
  }
  for (const std::uint64_t from : passes) walks.ends.try_emplace(from, t);
  return t;
}

}  // namespace

double free_start(const Types::operator_class& r, const adeq_conditions& conditions, double at, double duration,
                  scheduler& s) {
  return free_start_of(find_resource(s, r), conditions, at, duration);
}

double free_start(const resource& r, const adeq_conditions& conditions, double at, double duration) {
  return free_start_of(r, conditions, at, duration);
}

double free_start_modulo(const resource& r, const adeq_conditions& conditions, double at, double duration,
                         double period) {
  double t = free_start_of(r, conditions, at, duration);
  // An operation of no length takes no time from the other repetitions.
  if (!(period > 0.0) || !(duration > 0.0)) return t;
  // The time lines repeat every period: an operation there also meets the
  // other repetitions' operations, one and two periods earlier and later
  // (a schedule ends before twice the period past its start). Those run in
  // other repetitions, whose conditions may take other values: every
  // context counts.
  static const adeq_conditions every{};
  for (bool moved = true; moved;) {
    moved = false;
    for (const double k : {-2.0, -1.0, 1.0, 2.0}) {
      const double image = t + k * period;
      // Moved back by the periods, the free start may round to t again:
      // only a move past t counts.
      const double past = free_start_of(r, every, image, duration) - k * period;
      if (past > t + 1e-9 * std::max(1.0, std::fabs(t))) {
        t = free_start_of(r, conditions, past, duration);
        moved = true;
      }
    }
  }
  return t;
}

double free_start_modulo(const Types::operator_class& r, const adeq_conditions& conditions, double at, double duration,
                         double period, scheduler& s) {
  return free_start_modulo(find_resource(s, r), conditions, at, duration, period);
}

std::size_t resource::walk_key_hash::operator()(const walk_key& k) const {
  return conditions_hash{}(k.conditions) ^ (std::hash<std::uint64_t>{}(k.duration) * 0x9e3779b97f4a7c15ULL);
}

bool resource::walk_key_equal::operator()(const walk_key& a, const walk_key& b) const {
  return a.duration == b.duration && conditions_equal{}(a.conditions, b.conditions);
}

bool entries_since_meet(const resource& r, std::uint64_t since, double at, double duration) {
  const auto meets = [&](double start, double end) { return start < at + duration && end > at; };
  // The log of changes holds the entries put on in the order of their
  // numbers, those taken off again marked: read from the back, it gives the
  // newer ones without visiting every context (an operator with a context
  // per alternative of many modes has hundreds). Where the log was dropped
  // after `since`, the contexts are read.
  const std::vector<context_table::entry_change>& log = r.contexts.changes_log;
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (!it->added) continue;
    if (it->seq < since) return false;
    if (it->partner == 0 && meets(it->start, it->end)) return true;
  }
  if (r.contexts.changes_base == 0) return false;
  // Each context's entries are in the order they were scheduled: the newest
  // ones are at the back.
  for (const auto& [key, c] : r.contexts.contexts())
    for (auto it = c->entries.rbegin(); it != c->entries.rend() && it->seq >= since; ++it)
      if (meets(it->e.start, it->e.end)) return true;
  return false;
}

double esfs_cond(adequation_graph& g, adeq_id id, const Types::operator_class& r, double ready, scheduler& s) {
  const adeq_operation& op = operation_at(g, id, "Schedule.esfs_cond");
  // Copies: reading end times below may change records of the graph.
  const adeq_conditions conditions = op.t_opn_conditions;
  const Adequationtypes::operation_class cls = op.t_opn_class;
  find_resource(s, r);
  return esfs_of(g, r, conditions, Adequationtypes::delta(cls, r), ready, s);
}

double esfs_of(adequation_graph& g, const Types::operator_class& r, const adeq_conditions& conditions,
               double duration, double ready, scheduler& s) {
  resource& res = find_resource(s, r);
  cond_schedule* own = res.contexts.find(conditions);
  if (!is_medium(r)) {
    const double bound = last_end_bound_of(g, res, conditions);
    if (own == nullptr) throw Not_found();
    // After the last operation, and past any placed at a later time of its
    // own (a copy repeating its original).
    return free_start_of(res, conditions, start_on_operator(bound, ready), duration);
  }
  if (own == nullptr) throw Not_found();
  return search_gaps(res, *own, conditions).start_of(infinity, ready, duration);
}

gap_set search_gaps(const Types::operator_class& r, const adeq_conditions& conditions, scheduler& s) {
  resource& res = find_resource(s, r);
  cond_schedule* own = res.contexts.find(conditions);
  if (own == nullptr) throw Not_found();
  return search_gaps(res, *own, conditions);
}

gap_set search_gaps(resource& r, cond_schedule& own, const adeq_conditions& conditions) {
  const gap_set& stored = stored_gaps(r.contexts, own);
  return stored.empty() ? cached_initial_gaps(r.contexts, own, conditions) : stored;
}

// ===========================================================================
// Scheduling

void schedule(adequation_graph& g, adeq_id id, const Types::operator_class& r, double start, double end,
              scheduler& s) {
  adeq_operation& op = operation_at_mut(g, id, "Schedule.schedule");
  const adeq_conditions conditions = op.t_opn_conditions;
  op.t_opn_esfs = start;
  op.t_opn_adeq_order = s.order;
  op.t_opn_last_sched_opn = enter(r, conditions, id, start, end, s);
}

std::optional<adeq_id> enter(const Types::operator_class& r, const adeq_conditions& conditions, adeq_id id,
                             double start, double end, scheduler& s) {
  ++s.order;
  resource& res = find_resource(s, r);
  cond_schedule* c = res.contexts.find(conditions);
  if (c == nullptr) throw Failure("Schedule empty");
  const std::optional<adeq_id> before = c->last;
  c->last = id;
  const bool medium = is_medium(r);
  if (medium && stored_gaps(res.contexts, *c).empty()) {
    keep_for_restore(res.contexts, *c);
    c->gaps = cached_initial_gaps(res.contexts, *c, conditions);
    c->applied = res.contexts.entered.size();
  }

  if (s.held != nullptr) s.held->emplace_back(id, r);
  const cond_schedule::stamped st{entry{id, start, end}, res.contexts.next_seq++, res.contexts.changes + 1};
  c->entries.push_back(st);
  c->entries_by_start.insert(st);
  // The newest entry is the last operation; it is the one of greatest start
  // too unless it went in before another. Kept for media only: the time
  // lines that trials replay.
  if (const bool settled = !medium || c->entries_by_start.rbegin()->seq == st.seq; settled != c->last_settled) {
    c->last_settled = settled;
    if (settled)
      --s.unsettled;
    else
      ++s.unsettled;
  }
  ++res.contexts.changes;
  if (start < end) c->spans_by_start.insert(st);
  const bool odd = is_odd(start, end);
  if (odd) ++res.contexts.odd_entries;

  // The stored gaps and the caches of the contexts not exclusive with it
  // lose the interval when they are read.
  if (medium) res.contexts.entered.push_back({c->index, start, end});
  log_change(res.contexts, {c->index, st.seq, start, end, true});
  return before;
}

void deschedule(adequation_graph& g, adeq_id id, const Types::operator_class& r, scheduler& s) {
  adeq_operation& op = operation_at_mut(g, id, "Schedule.deschedule");
  op.t_opn_esfs = 0.0;
  // The end time was computed from the start it no longer has.
  op.t_opn_eefs.reset();
  const adeq_conditions conditions = op.t_opn_conditions;
  resource& res = find_resource(s, r);
  cond_schedule* c = res.contexts.find(conditions);
  if (c == nullptr) throw Not_found();
  op.t_opn_last_sched_opn.reset();
  if (s.held != nullptr) {
    auto h = std::find_if(s.held->rbegin(), s.held->rend(), [id](const auto& e) { return e.first == id; });
    if (h != s.held->rend()) s.held->erase(std::next(h).base());
  }

  // The newest entry of the operation: search from the back.
  auto it = std::find_if(c->entries.rbegin(), c->entries.rend(),
                         [id](const cond_schedule::stamped& st) { return st.e.id == id; });
  if (it != c->entries.rend()) {
    const cond_schedule::stamped st = *it;
    c->entries.erase(std::next(it).base());
    c->entries_by_start.erase(st);
    ++res.contexts.changes;
    ++res.contexts.removals;
    c->spans_by_start.erase(st);
    if (is_odd(st.e.start, st.e.end)) --res.contexts.odd_entries;
    // The interval comes back free for the cached gaps of the contexts that
    // saw it, when they are read (the stored gaps keep it busy until they
    // are restored).
    log_change(res.contexts, {c->index, st.seq, st.e.start, st.e.end, false, st.added_change});
    if (st.added_change > res.contexts.changes_base)
      res.contexts.changes_log[static_cast<std::size_t>(st.added_change - res.contexts.changes_base - 1)].partner =
          res.contexts.changes;
  }
  compute_and_set_last_scheduled_operation(*c, s);
}

// ===========================================================================
// Ranks

int compare_mono_prd_operations(const adequation_graph& g, const entry& a, const entry& b) {
  const int by_start = compare_floats(a.start, b.start);
  if (by_start != 0) return by_start;
  const adeq_operation& oa = operation_at(g, a.id, "Schedule.compare_mono_prd_operations");
  const adeq_operation& ob = operation_at(g, b.id, "Schedule.compare_mono_prd_operations");
  if (a.start != a.end || b.start != b.end) return compare_floats(a.end, b.end);
  return oa.t_opn_adeq_order < ob.t_opn_adeq_order ? -1 : (oa.t_opn_adeq_order > ob.t_opn_adeq_order ? 1 : 0);
}

namespace {

int compare_modulo(double period, const entry& a, const entry& b) {
  return compare_floats(std::fmod(a.start, period), std::fmod(b.start, period));
}

}  // namespace

namespace {

// The send of a receive on a medium: the source of its dependence that is a
// send; none for other operations.
std::optional<adeq_id> send_of(const adequation_graph& g, const adeq_operation& op) {
  if (!Adequationtypes::is_receive_communication(op)) return std::nullopt;
  for (const auto& d : op.t_opn_pred_dependences)
    if (Adequationtypes::is_send_communication(operation_at(g, d.source, "Schedule.send_of"))) return d.source;
  return std::nullopt;
}

// A transfer on a medium is its send, then its receives: nothing that can
// happen with it comes between them. In time a transfer of no length can
// lie inside another's (it leaves the medium free, so a later transfer may
// be placed over it), or be placed at the instant a send ends before that
// send's receives: every operator meets the transfers of a medium in the
// order of its ranks, and the operators that receive the enclosing
// transfer would meet it after the other, those that send or see it go by
// before. Such an operation, and any other whose conditions do not
// exclude the transfer's, is moved to right after the transfer's last
// receive, in its order.
void keep_transfers_whole(const adequation_graph& g, std::vector<entry>& entries) {
  // The receives of each send, and where each operation stands.
  std::unordered_map<adeq_id, std::vector<adeq_id>> receives;
  std::unordered_map<adeq_id, adeq_id> sender;
  std::unordered_map<adeq_id, std::size_t> at;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    at[entries[k].id] = k;
    if (const auto send = send_of(g, operation_at(g, entries[k].id, "Schedule.keep_transfers_whole"))) {
      receives[*send].push_back(entries[k].id);
      sender.emplace(entries[k].id, *send);
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto r = receives.find(entries[i].id);
    if (r == receives.end()) continue;
    std::size_t last = i;
    for (const adeq_id x : r->second) last = std::max(last, at[x]);
    const adeq_operation& send = operation_at(g, entries[i].id, "Schedule.keep_transfers_whole");
    std::vector<entry> kept, moved;
    for (std::size_t k = i + 1; k <= last; ++k) {
      const adeq_operation& op = operation_at(g, entries[k].id, "Schedule.keep_transfers_whole");
      const auto from = sender.find(entries[k].id);
      if ((from != sender.end() && from->second == entries[i].id) ||
          exclusive(op.t_opn_conditions, send.t_opn_conditions))
        kept.push_back(entries[k]);
      else
        moved.push_back(entries[k]);
    }
    if (moved.empty()) continue;
    kept.insert(kept.end(), moved.begin(), moved.end());
    for (std::size_t k = 0; k < kept.size(); ++k) {
      entries[i + 1 + k] = kept[k];
      at[kept[k].id] = i + 1 + k;
    }
  }
}

}  // namespace

int compare_multi_prd_operations(const adequation_graph&, const entry& a, const entry& b) {
  return compare_modulo(static_cast<double>(Application::get_hyper_period()), a, b);
}

std::vector<entry> repeated_order(const adequation_graph& g, const std::vector<entry>& entries, double period) {
  // Each run in blocks: a transfer's send (or write) with the receives (or
  // reads) that follow it, which stay together; and, up to its last
  // receive, what `keep_transfers_whole` left between them (the transfers
  // of alternatives that exclude it), so that no other transfer comes
  // between a send and its receives in the order every operator meets.
  const char* const location = "Schedule.repeated_order";
  std::unordered_map<adeq_id, std::size_t> last_receive;  // per send: the place of its last receive
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (const auto send = send_of(g, operation_at(g, entries[k].id, location)))
      last_receive[*send] = std::max(last_receive[*send], k);
  using block = std::pair<std::size_t, std::size_t>;  // [from, to) in `entries`
  std::vector<block> first, end;
  // Per run, the place up to which its last block holds a send's receives.
  std::size_t first_open = 0, end_open = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool in_first = entries[i].start < period;
    std::vector<block>& run = in_first ? first : end;
    std::size_t& open = in_first ? first_open : end_open;
    const adeq_operation& op = operation_at(g, entries[i].id, location);
    const bool joins =
        Adequationtypes::is_receive_communication(op) || Adequationtypes::is_read_communication(op) || i <= open;
    if (joins && !run.empty() && run.back().second == i) {
      ++run.back().second;
    } else {
      run.emplace_back(i, i + 1);
      open = 0;
    }
    if (const auto r = last_receive.find(entries[i].id); r != last_receive.end()) open = std::max(open, r->second);
  }
  if (end.empty() || first.empty()) return entries;
  std::vector<entry> out;
  out.reserve(entries.size());
  const auto put = [&](const block& b) { out.insert(out.end(), entries.begin() + b.first, entries.begin() + b.second); };
  std::size_t i = 0, j = 0;
  while (i < first.size() || j < end.size())
    if (j < end.size() &&
        (i == first.size() || entries[end[j].first].start - period <= entries[first[i].first].start))
      put(end[j++]);
    else
      put(first[i++]);
  return out;
}

void rank_sched_operations(adequation_graph& g, const scheduler& s, bool multi_period, bool from_ranks) {
  // The hyper-period is the same for every comparison: read it once.
  const double period = multi_period ? static_cast<double>(Application::get_hyper_period()) : 0.0;
  const auto in_time = [&g](const entry& a, const entry& b) { return compare_mono_prd_operations(g, a, b) < 0; };
  for (const auto& res : s.resources()) {
    std::vector<entry> entries = get_scheduled_operations(res->contexts);
    // The order the ranks give, where the rules below leave it open.
    if (from_ranks)
      std::stable_sort(entries.begin(), entries.end(), [&g](const entry& a, const entry& b) {
        return operation_at(g, a.id, "Schedule.rank_sched_operations").t_opn_rank <
               operation_at(g, b.id, "Schedule.rank_sched_operations").t_opn_rank;
      });
    if (multi_period && std::holds_alternative<Types::Operator>(res->opr)) {
      // An operator repeats its sequence every hyper-period: an operation
      // that starts after the first one takes its place in the repeated
      // sequence by its start modulo the hyper-period. Equal places keep
      // the order of time, as on a mono-period operator: an operation of
      // no length before the one that starts with it and reads its result.
      // Two operations of one place from different hyper-periods start at
      // one instant of the sequence: there too one of no length goes first,
      // and of two of no length the one of the earlier iteration (the later
      // start), which nothing of the next one can feed.
      std::stable_sort(entries.begin(), entries.end(), [&](const entry& a, const entry& b) {
        const int by_place = compare_modulo(period, a, b);
        if (by_place != 0) return by_place < 0;
        const bool a_instant = a.start == a.end, b_instant = b.start == b.end;
        if (a.start != b.start && (a_instant || b_instant))
          return a_instant != b_instant ? a_instant : a.start > b.start;
        return in_time(a, b);
      });
    } else {
      // A medium keeps the order of time: the send and the receives of one
      // transfer are operations of the medium on the gates of different
      // operators, and every operator must meet the medium's transfers in
      // one order.
      std::stable_sort(entries.begin(), entries.end(), in_time);
      keep_transfers_whole(g, entries);
      // Over several periods, the communication threads repeat their
      // sequence every hyper-period after a transient one, as the operators
      // do: the transfers that start after the first hyper-period end one
      // iteration while those of the first begin the next. The two runs of
      // the order of time are merged by start modulo the hyper-period, the
      // end of the earlier iteration first between equal places: one order
      // that every operator meets them in, each run keeping its order (a
      // send and its receives together).
      if (multi_period) entries = repeated_order(g, entries, period);
    }
    std::int64_t rank = 0;
    for (const auto& e : entries) Adequationtypes::set_opn_rank(g, e.id, rank++);
  }
}

}  // namespace Schedule
