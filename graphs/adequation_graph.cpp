// The adequation graph container.
#include "graphs/adequation_graph.hpp"

#include <algorithm>
#include <unordered_map>

#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "common/pool.hpp"

namespace Adequation_spec {

// ===========================================================================
// The id map

namespace {
// The cast makes a negative id huge, so callers rule out negative ids before they use either
// helper.
constexpr std::size_t chunk_of(adeq_id id) { return static_cast<std::size_t>(id) / operation_map::chunk_size; }
constexpr std::size_t slot_of(adeq_id id) { return static_cast<std::size_t>(id) % operation_map::chunk_size; }
}  // namespace

// Null for a negative id, an id past the table, a chunk that was never made or has been dropped,
// and an empty slot.
const operation_map::slot* operation_map::find_slot(adeq_id id) const {
  if (id < 0 || chunk_of(id) >= chunks_.size()) return nullptr;
  const auto& c = chunks_[chunk_of(id)];
  return c ? c->slots[slot_of(id)].get() : nullptr;
}

const adeq_operation* operation_map::find(adeq_id id) const {
  const slot* s = find_slot(id);
  return s == nullptr ? nullptr : &s->op;
}

// Copy on write at two levels: after this call the chunk and the record belong to this map alone.
// Use the pointer before the map is copied or its resource index is queried, and fetch a new one
// afterwards: both clear the mark that announces a changed resource, and a copy shares the record
// again.
adeq_operation* operation_map::find_mut(adeq_id id) {
  if (find_slot(id) == nullptr) return nullptr;
  // Unshare the chunk, then the record: a shared pointer held only by this
  // map (counted once) is this map's own; the program is single-threaded and
  // no record pointer leaves the map.
  auto& c = chunks_[chunk_of(id)];
  // The chunk must come first. Copying it raises the count of each record in it, which is how the
  // next test sees that the record is shared; tested the other way round, a record held once by a
  // shared chunk would be written for both maps.
  if (c.use_count() > 1) c = std::make_shared<chunk>(*c);
  auto& s = c->slots[slot_of(id)];
  if (s.use_count() > 1) s = std::allocate_shared<slot>(Pool::allocator<slot>(), *s);
  // The caller may change the resource: the next look-up checks it.
  if (!s->marked) {
    // The flag queues the id once, however often the record is fetched before the next `settle`.
    s->marked = true;
    marked_.push_back(id);
  }
  return &s->op;
}

// Adds the record or replaces the one under this id. A negative id throws; an id past the table
// grows it, leaving the chunks in between null.
void operation_map::set(adeq_id id, adeq_operation&& op) {
  if (id < 0) throw Invalid_argument("Adequation_spec.operation_map.set");
  if (chunk_of(id) >= chunks_.size()) chunks_.resize(chunk_of(id) + 1);
  auto& c = chunks_[chunk_of(id)];
  if (!c)
    c = std::make_shared<chunk>();
  else if (c.use_count() > 1)
    c = std::make_shared<chunk>(*c);
  auto& s = c->slots[slot_of(id)];
  if (!s) {
    ++c->used;
    ++count_;
  } else {
    // The record leaves the index under the key it was filed with, not under its present resource,
    // which may have changed since through `find_mut`.
    unfile(id, s->filed);
  }
  s = std::allocate_shared<slot>(Pool::allocator<slot>(), slot{std::move(op), resource_key{}, false});
  // Read from the stored record, because `op` has been moved from by now.
  s->filed = key_of(s->op.t_opn_operator);
  file(id, *s);
}

bool operation_map::erase(adeq_id id) {
  const slot* s = find_slot(id);
  if (s == nullptr) return false;
  unfile(id, s->filed);
  auto& c = chunks_[chunk_of(id)];
  // Dropping the pointer needs no unsharing: another map that holds the chunk keeps it with its
  // records. An id still waiting in `marked_` does no harm, since `settle` skips ids it no longer
  // finds.
  if (c->used == 1) {
    c.reset();  // the last record of the chunk
  } else {
    if (c.use_count() > 1) c = std::make_shared<chunk>(*c);
    c->slots[slot_of(id)].reset();
    --c->used;
  }
  --count_;
  return true;
}

// The smallest present id that is at least `from`, or -1 when there is none. It holds no iterator,
// so a caller may erase the id it got and go on with id + 1.
adeq_id operation_map::next_present(adeq_id from) const {
  if (from < 0) from = 0;
  for (std::size_t ci = chunk_of(from); ci < chunks_.size(); ++ci) {
    const auto& c = chunks_[ci];
    if (!c) continue;
    // Only the chunk of `from` is entered in the middle; later ones are scanned from slot 0.
    const std::size_t first = ci == chunk_of(from) ? slot_of(from) : 0;
    for (std::size_t si = first; si < chunk_size; ++si)
      if (c->slots[si]) return static_cast<adeq_id>(ci * chunk_size + si);
  }
  return -1;
}

// Compares addresses, not contents: equal records stored separately give false, and so does an id
// absent from both maps.
bool operation_map::shares_record(const operation_map& other, adeq_id id) const {
  const adeq_operation* a = find(id);
  return a != nullptr && a == other.find(id);
}

// ---------------------------------------------------------------------------
// The resource index

int operation_map::resource_key_compare::operator()(const resource_key& a, const resource_key& b) const {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  return a.ref < b.ref ? -1 : (a.ref > b.ref ? 1 : 0);
}

namespace {
// The address of the reference as an integer, which gives the keys a total order. Two reference
// objects with the same name therefore get two buckets, which `placed_on` brings together again.
std::uintptr_t identity_of(const Types::operator_class& r) {
  if (const auto* o = std::get_if<Types::Operator>(&r)) return reinterpret_cast<std::uintptr_t>(o->ref.get());
  return reinterpret_cast<std::uintptr_t>(std::get<Types::Medium>(r).ref.get());
}
// Appends the ids of the tree in decreasing order (its height is
// logarithmic, so the recursion stays shallow).
void append_decreasing(const Pset::pset<adeq_id>::tree& t, std::vector<adeq_id>& out) {
  // Recurses to the right and loops to the left, so larger ids come out first: a root 5 with
  // children 2 and 8 appends 8, 5, 2.
  for (const auto* n = t.get(); n != nullptr; n = n->l.get()) {
    append_decreasing(n->r, out);
    out.push_back(n->v);
  }
}
// The reference's name; null for a resource without reference.
const std::string* name_of(const Types::operator_class& r) {
  if (const auto* o = std::get_if<Types::Operator>(&r)) return o->ref ? &o->ref->name : nullptr;
  const auto& m = std::get<Types::Medium>(r);
  return m.ref ? &m.ref->name : nullptr;
}
}  // namespace

// The kind is the position of the alternative in the variant, so an operator and a medium get
// different keys. No resource gives the default key, which `file` and `unfile` count in
// `unplaced_`.
operation_map::resource_key operation_map::key_of(const std::optional<Types::operator_class>& r) {
  if (!r) return resource_key{};
  return resource_key{static_cast<int>(r->index()), identity_of(*r)};
}

// Enters the record under `s.filed`, which the caller must have set to the key of its current
// resource. It is const, like `unfile`, because the const look-ups settle the index.
void operation_map::file(adeq_id id, const slot& s) const {
  if (s.filed.kind < 0) {
    ++unplaced_;
    return;
  }
  by_resource_ = by_resource_.update(s.filed, [&](std::optional<resource_bucket> b) {
    // The first record filed under a key gives the bucket its resource, from which `placed_on`
    // later reads the name.
    if (!b) b = resource_bucket{*s.op.t_opn_operator, {}};
    b->ids = b->ids.add(id);
    return b;
  });
}

// Undoes `file` and must get the very key used there; another key would leave the id in its old
// bucket or upset the count of unplaced operations.
void operation_map::unfile(adeq_id id, const resource_key& key) const {
  if (key.kind < 0) {
    --unplaced_;
    return;
  }
  by_resource_ = by_resource_.update(key, [&](std::optional<resource_bucket> b) -> std::optional<resource_bucket> {
    if (!b) return std::nullopt;
    b->ids = b->ids.remove(id);
    // An emptied bucket is removed, so `placed_on` does not walk over resources that no longer
    // carry an operation.
    if (b->ids.is_empty()) return std::nullopt;
    return b;
  });
}

// Brings the index up to date with the records handed out by `find_mut`, whose later changes the
// map cannot see. For example, an operation that was unplaced and now has an operator lowers
// `unplaced_` by one and enters the bucket of that operator.
void operation_map::settle() const {
  for (adeq_id id : marked_) {
    // A marked record is this map's own (see the header), so it may be
    // written here although the look-up that settles is const.
    slot* s = const_cast<slot*>(find_slot(id));
    if (s == nullptr || !s->marked) continue;  // removed or replaced since
    s->marked = false;
    const resource_key now = key_of(s->op.t_opn_operator);
    // Many records are fetched for other changes; with the same resource they stay where they are
    // filed.
    if (now == s->filed) continue;
    unfile(id, s->filed);
    s->filed = now;
    file(id, *s);
  }
  marked_.clear();
}

std::int64_t operation_map::unplaced_count() const {
  settle();
  return unplaced_;
}

// The ids of the operations on a resource of the same kind and name, in decreasing order. The
// match is by name, not by reference object, and a resource without a reference gives an empty
// list.
std::vector<adeq_id> operation_map::placed_on(const Types::operator_class& r) const {
  settle();
  std::vector<adeq_id> out;
  const std::string* name = name_of(r);
  if (name == nullptr) return out;
  // Usually one reference bears the name; several (copies of one reference)
  // are merged by id.
  int matches = 0;
  for (const auto& [key, bucket] : by_resource_) {
    if (key.kind != static_cast<int>(r.index())) continue;
    const std::string* n = name_of(bucket.resource);
    if (n == nullptr || *n != *name) continue;
    ++matches;
    append_decreasing(bucket.ids.root(), out);
  }
  // Each bucket is in decreasing order by itself, but their concatenation need not be: 9, 4
  // followed by 7 becomes 9, 7, 4. A single bucket needs no sort.
  if (matches > 1) std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

// Shares the chunks, so copying costs one pointer per chunk and records are duplicated only when
// written. Settling first matters: a marked record shared by two maps would be written by the
// `settle` of one for both. The new map starts with nothing marked.
operation_map::operation_map(const operation_map& other) {
  other.settle();
  chunks_ = other.chunks_;
  count_ = other.count_;
  by_resource_ = other.by_resource_;
  unplaced_ = other.unplaced_;
}

operation_map& operation_map::operator=(const operation_map& other) {
  if (this != &other) {
    // The copy is finished before anything is replaced, so a copy that throws leaves this map as
    // it was.
    operation_map copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// ===========================================================================
// The path index

namespace {

// Compares name by name, and a prefix comes before its extensions: main/a, then main/a/b, then
// main/b. The result is brought to -1, 0 or 1.
int compare_names(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = a[i].compare(b[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Binds the key to the id, hiding an earlier binding.
void index_add(adequation_graph& g, const path_key& key, adeq_id id) {
  // Hidden ids are kept oldest first. A key bound to 3, then 7, then 9 has 9 as its latest id and
  // 3, 7 hidden. The hidden list is replaced, never extended in place, because copies of the index
  // may share it.
  g.index = g.index.update(key, [&](std::optional<path_bindings> b) {
    if (!b) return std::optional<path_bindings>(path_bindings{id, nullptr});
    std::vector<adeq_id> hidden = b->hidden ? *b->hidden : std::vector<adeq_id>{};
    hidden.push_back(b->latest);
    return std::optional<path_bindings>(
        path_bindings{id, std::make_shared<const std::vector<adeq_id>>(std::move(hidden))});
  });
}

// Removes the binding of the key to that id (the latest one when several).
void index_remove(adequation_graph& g, const path_key& key, adeq_id id) {
  // Nothing to change (an operation added without its path indexed): no
  // update, which would copy the path to the key.
  const path_bindings* bound = g.index.find_ptr(key);
  if (bound == nullptr ||
      (bound->latest != id && (!bound->hidden || std::find(bound->hidden->begin(), bound->hidden->end(), id) ==
                                                     bound->hidden->end())))
    return;
  g.index = g.index.update(key, [&](std::optional<path_bindings> b) -> std::optional<path_bindings> {
    if (!b) return std::nullopt;
    std::vector<adeq_id> ids = b->hidden ? *b->hidden : std::vector<adeq_id>{};
    ids.push_back(b->latest);
    // Searches from the newest binding back. With 3, 7 hidden under 9, removing 9 makes 7 the
    // latest again, while removing 7 leaves 9 with 3 hidden.
    auto it = std::find(ids.rbegin(), ids.rend(), id);
    if (it == ids.rend()) return b;
    // The base of a reverse iterator lies one element after the one it denotes, hence the step
    // before the conversion.
    ids.erase(std::next(it).base());
    if (ids.empty()) {
      // Reached only when no binding is left: while another operation still holds the key, its
      // copy index is not free and the hint stays right.
      note_unbound_key(g, key);
      return std::nullopt;
    }
    path_bindings out{ids.back(), nullptr};
    ids.pop_back();
    if (!ids.empty()) out.hidden = std::make_shared<const std::vector<adeq_id>>(std::move(ids));
    return out;
  });
}

// Copies the path, so the key remains usable after the record is moved or erased.
path_key key_of(const adeq_operation& op) { return path_key{op.t_opn_path, op.t_opn_copy_index}; }

}  // namespace

// Paths that share their storage are equal without looking at the names.
int path_compare::operator()(const adeq_path& a, const adeq_path& b) const {
  return a.identical(b) ? 0 : compare_names(a, b);
}

int path_key_compare::operator()(const path_key& a, const path_key& b) const {
  const int c = path_compare{}(a.path, b.path);
  if (c != 0) return c;
  return a.copy_index < b.copy_index ? -1 : (a.copy_index > b.copy_index ? 1 : 0);
}

// Needed whenever a path may have become free, since a hint promises that all candidates below it
// are taken. All hints go, because a freed "/main/a_2" may have been counted in the hint of
// "/main/a" as well as in its own.
void forget_path_hints(adequation_graph& g) { g.path_hints_ = {}; }

// Keeps the promise of `first_free_copy_index` that every index below the hint is bound: with a
// hint of 5, freeing copy 2 lowers it to 2, while freeing copy 6 changes nothing.
void note_unbound_key(adequation_graph& g, const path_key& key) {
  const std::int64_t* hint = g.copy_hints_.find_ptr(key.path);
  if (hint != nullptr && *hint > key.copy_index) g.copy_hints_ = g.copy_hints_.add(key.path, key.copy_index);
}

// ===========================================================================
// Creation and ids

void internal_error_at(std::string_view location, adeq_id id) {
  throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s #%d]"), location, id));
}

// `location` names the caller in the failure text, as in "Internal error [location #7]" for an
// absent id 7.
const adeq_operation& operation_at(const adequation_graph& g, adeq_id id, const char* location) {
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) internal_error_at(location, id);
  return *op;
}
// Unshares and marks the record even if nothing is then written, so `operation_at` is the one to
// use for reading.
adeq_operation& operation_at_mut(adequation_graph& g, adeq_id id, const char* location) {
  adeq_operation* op = g.operations.find_mut(id);
  if (op == nullptr) internal_error_at(location, id);
  return *op;
}

adequation_graph create_graph() { return adequation_graph(); }

adeq_id operation_add(adequation_graph& g, adeq_operation op, bool skip_check) {
  // Taken before the record is moved into the map.
  path_key key = key_of(op);
  // With `skip_check` a key already bound is not refused: `index_add` hides the older operation
  // behind the new one. The check comes before any change, so a refusal leaves the graph as it
  // was.
  if (!skip_check && g.index.mem(key)) fail_operation_exists(op);
  const adeq_id id = g.next_id;
  g.operations.set(id, std::move(op));
  index_add(g, key, id);
  g.next_id = id + 1;
  return id;
}

// The operation can be reached by id but not by path until `index_operations` or
// `operation_path_set` binds its key. Its key is not checked against the bound ones.
adeq_id operation_add_unindexed(adequation_graph& g, adeq_operation op) {
  const adeq_id id = g.next_id;
  g.operations.set(id, std::move(op));
  g.next_id = id + 1;
  return id;
}

void fail_operation_exists(const adeq_operation& op) {
  throw Failure(Printf::sprintf(
      "Internal Error [Adequation_spec.operation_add] An operation with path \"%s\" and copy_index %d already "
      "exists.",
      string_of_path(op.t_opn_path), op.t_opn_copy_index));
}

namespace {

// The positions 0 .. n - 1 ordered by the key (path, copy index) of the
// record record(i) of each; whether the keys are all distinct.
template <class Record>
std::pair<std::vector<std::size_t>, bool> sorted_positions(std::size_t n, const Record& record) {
  // The keys read once: a comparison then reaches the names directly.
  struct key_ref {
    // Borrowed from the record, which must stay in place until the sort is done.
    const std::vector<std::string>* path;
    std::int64_t copy_index;
  };
  std::vector<key_ref> keys(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = {&record(i).t_opn_path.get(), record(i).t_opn_copy_index};
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  const auto compare = [&](std::size_t a, std::size_t b) {
    const key_ref& x = keys[a];
    const key_ref& y = keys[b];
    const int c = x.path == y.path ? 0 : compare_names(*x.path, *y.path);
    if (c != 0) return c;
    return x.copy_index < y.copy_index ? -1 : (x.copy_index > y.copy_index ? 1 : 0);
  };
  const auto less = [&](std::size_t a, std::size_t b) { return compare(a, b) < 0; };
  // Records often come in key order already (a conversion follows the flat
  // graph's order), or in long ordered runs, which a merge sort takes as
  // they are: one pass tells.
  if (!std::is_sorted(order.begin(), order.end(), less)) std::stable_sort(order.begin(), order.end(), less);
  // Equal keys are neighbours once sorted, so comparing adjacent positions finds every duplicate.
  const bool unique =
      std::adjacent_find(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return compare(a, b) == 0; }) ==
      order.end();
  return {std::move(order), unique};
}

}  // namespace

void operations_add(adequation_graph& g, std::vector<adeq_operation> ops) {
  // The records by key (their positions sorted, not the records).
  const auto [order, unique] =
      sorted_positions(ops.size(), [&](std::size_t i) -> const adeq_operation& { return ops[i]; });
  // Taken when keys are already bound or two new ones are equal. When one operation is refused,
  // those before it stay in the graph.
  if (!g.index.is_empty() || !unique) {
    // One at a time, failing where `operation_add` fails.
    for (adeq_operation& op : ops) operation_add(g, std::move(op));
    return;
  }
  std::vector<std::pair<path_key, path_bindings>> keys;
  keys.reserve(order.size());
  // Position i will get the id next_id + i, because the records are stored below in their given
  // order, not in key order. With next_id 10 and the paths /b, /a, the index receives /a with 11,
  // then /b with 10. This must precede the loop that moves the records away.
  for (std::size_t i : order) keys.emplace_back(key_of(ops[i]), path_bindings{g.next_id + static_cast<adeq_id>(i), nullptr});
  for (adeq_operation& op : ops) g.operations.set(g.next_id++, std::move(op));
  g.index = path_index::of_sorted(keys);
}

// Binds the paths of operations already in the graph, such as those from
// `operation_add_unindexed`. Unlike `operations_add`, it accepts equal keys: the later id in `ids`
// hides the earlier one.
void index_operations(adequation_graph& g, const std::vector<adeq_id>& ids) {
  std::vector<const adeq_operation*> records;
  records.reserve(ids.size());
  // All ids are looked up before the index is touched, so an absent one fails without leaving some
  // of them indexed.
  for (adeq_id id : ids) records.push_back(&operation_get(g, id));
  const auto record = [&](std::size_t i) -> const adeq_operation& { return *records[i]; };
  const auto key_at = [&](std::size_t i) { return key_of(record(i)); };
  if (g.index.is_empty()) {
    const auto [order, unique] = sorted_positions(ids.size(), record);
    if (unique) {
      std::vector<std::pair<path_key, path_bindings>> keys;
      keys.reserve(order.size());
      for (std::size_t i : order) keys.emplace_back(key_at(i), path_bindings{ids[i], nullptr});
      g.index = path_index::of_sorted(keys);
      return;
    }
  }
  for (std::size_t i = 0; i < ids.size(); ++i) index_add(g, key_at(i), ids[i]);
}

const adeq_operation& operation_get(const adequation_graph& g, adeq_id id) {
  if (const adeq_operation* op = g.operations.find(id)) return *op;
  Utils::internal_error(std::to_string(id), "Adequation_spec.operation_get", Not_found());
}

adeq_operation& operation_get_mut(adequation_graph& g, adeq_id id) {
  if (adeq_operation* op = g.operations.find_mut(id)) return *op;
  Utils::internal_error(std::to_string(id), "Adequation_spec.operation_get", Not_found());
}

// When several operations share the key, the one bound last is returned. An operation that was
// never indexed is not found here.
adeq_id get_opn_identifier_from_path(const adequation_graph& g, const adeq_path& path, std::int64_t copy_index) {
  const path_bindings* b = g.index.find_ptr(path_key{path, copy_index});
  if (b == nullptr) throw Not_found();
  return b->latest;
}

// Returns the index without reserving it: with copies 0, 1 and 2 bound, each call gives 3 until an
// operation takes it. The hint is stored even though the graph is const, as it changes no answer,
// only where the search starts. The result is -1 when every index up to `Utils::max_int` is bound.
std::int64_t first_free_copy_index(const adequation_graph& g, const adeq_path& path) {
  // Every index below the hint is bound: start there.
  const std::int64_t* hint = g.copy_hints_.find_ptr(path);
  for (std::int64_t n = hint == nullptr ? 0 : *hint; n >= 0 && n <= Utils::max_int; ++n)
    if (!g.index.mem(path_key{path, n})) {
      if (hint == nullptr || *hint != n) g.copy_hints_ = g.copy_hints_.add(path, n);
      return n;
    }
  return -1;
}

std::int64_t graph_length(const adequation_graph& g) { return g.operations.size(); }

std::vector<std::pair<adeq_id, const adeq_operation*>> operations(const adequation_graph& g) {
  std::vector<std::pair<adeq_id, const adeq_operation*>> out;
  out.reserve(static_cast<std::size_t>(g.operations.size()));
  // The pointers lead into the map's own records, so they are to be used before the graph changes.
  for (const auto [id, op] : g.operations) out.emplace_back(id, &op);
  std::reverse(out.begin(), out.end());
  return out;
}

adeq_id get_next_id(const adequation_graph& g) { return g.next_id; }
// Uses up an id without an operation; look-ups of that id find nothing, and `next_present` passes
// over it.
void increase_next_id(adequation_graph& g) { ++g.next_id; }
bool exists(const adequation_graph& g, adeq_id id) { return g.operations.contains(id); }

// ===========================================================================
// Changes

void set_operation_operator(adequation_graph& g, adeq_id id, std::optional<Types::operator_class> resource) {
  adeq_operation* op = g.operations.find_mut(id);
  if (op == nullptr) internal_error_at("Adequation_spec.set_operation_operator", id);
  // The resource index is not updated here: `find_mut` has marked the record, and the next look-up
  // by resource refiles it.
  op->t_opn_operator = std::move(resource);
}

void operation_cond_set(adequation_graph& g, adeq_id id, adeq_conditions conditions) {
  adeq_operation* op = g.operations.find_mut(id);
  if (op == nullptr) internal_error_at("Adequation_spec.operation_cond_set", id);
  op->t_opn_conditions = std::move(conditions);
}

void operation_path_set(adequation_graph& g, adeq_id id, adeq_path path) {
  adeq_operation* op = g.operations.find_mut(id);
  if (op == nullptr) internal_error_at("Adequation_spec.operation_path_set", id);
  // The old key has to be read before the path is overwritten, or the old binding could not be
  // found again.
  const path_key old_key = key_of(*op);
  op->t_opn_path = std::move(path);
  index_remove(g, old_key, id);
  // A new path that is already bound is not refused; the operation that held it becomes hidden.
  index_add(g, key_of(*op), id);
  forget_path_hints(g);
}

namespace {

// The list without `count` occurrences of id (the first ones).
Adequationtypes::id_list drop_occurrences(const Adequationtypes::id_list& l, adeq_id id, std::size_t count) {
  // `count` runs down as the filter goes, so with 4, 7, 4, 4 and two occurrences of 4 to drop, 7,
  // 4 remains.
  if (count == 0) return l;
  return l.filter([&](adeq_id x) {
    if (x != id || count == 0) return true;
    --count;
    return false;
  });
}

// Drops the dependences equal to d from a list; returns how many went.
std::size_t drop_equal(Adequationtypes::dependence_list& l, const adeq_dependence& d) {
  std::size_t dropped = 0;
  l = l.filter([&](const adeq_dependence& x) {
    if (!dependence_equal(x, d)) return true;
    ++dropped;
    return false;
  });
  return dropped;
}

}  // namespace

void dependence_remove(adequation_graph& g, const adeq_dependence& d) {
  // Both ends are checked before either is changed, so a failure leaves no half-removed
  // dependence. `d` is read again after the source's list has been replaced, so it must not live
  // in that list.
  if (!g.operations.contains(d.source))
    internal_error_at(Printf::sprintf("Adequation_spec.dependence_remove (%s)", "sopn"), d.source);
  if (!g.operations.contains(d.destination))
    internal_error_at(Printf::sprintf("Adequation_spec.dependence_remove (%s)", "dopn"), d.destination);
  {
    adeq_operation& s = *g.operations.find_mut(d.source);
    const std::size_t n = drop_equal(s.t_opn_succ_dependences, d);
    // The id list holds one entry per dependence. With two different dependences to the same
    // operation, removing one must leave one entry, hence the count rather than dropping every
    // occurrence.
    s.t_opn_successors = drop_occurrences(s.t_opn_successors, d.destination, n);
  }
  {
    adeq_operation& t = *g.operations.find_mut(d.destination);
    const std::size_t n = drop_equal(t.t_opn_pred_dependences, d);
    t.t_opn_predecessors = drop_occurrences(t.t_opn_predecessors, d.source, n);
  }
}

namespace {

// Unlinks from one neighbour the dependences it shares with a removed
// operation `other`: `deps` loses the dependences equal to one of `group`
// and `ids` one occurrence of `other` for each dependence lost.
void unlink_neighbour(Adequationtypes::dependence_list& deps, Adequationtypes::id_list& ids,
                      const std::vector<adeq_dependence>& group, adeq_id other) {
  std::size_t dropped = 0;
  deps = deps.filter([&](const adeq_dependence& x) {
    for (const auto& d : group)
      if (dependence_equal(x, d)) {
        // Leaving at the first match counts a lost dependence once, even if several in the group
        // equal it.
        ++dropped;
        return false;
      }
    return true;
  });
  ids = drop_occurrences(ids, other, dropped);
}

}  // namespace

void operation_remove(adequation_graph& g, adeq_id id) {
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) internal_error_at("Adequation_spec.operation_remove", id);
  // The removed operation's own lists go with it: only its neighbours are
  // updated, each once for all the dependences it shares with it, so that
  // removing an operation of large fan-out costs its degree, not its square.
  // The dependences are grouped by neighbour by a sort (most operations have
  // a handful: no table to allocate).
  const auto grouped = [id](const Adequationtypes::dependence_list& l, bool sources) {
    std::vector<std::pair<adeq_id, const adeq_dependence*>> pairs;
    for (const adeq_dependence& d : l) {
      const adeq_id other = sources ? d.source : d.destination;
      // A dependence of the operation on itself disappears with its record and needs no neighbour
      // update.
      if (other != id) pairs.emplace_back(other, &d);
    }
    // Sorting makes the dependences of one neighbour adjacent, which is all that the grouping loop
    // below relies on.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<adeq_id, std::vector<adeq_dependence>>> out;
    for (const auto& [other, d] : pairs) {
      if (out.empty() || out.back().first != other) out.emplace_back(other, std::vector<adeq_dependence>{});
      out.back().second.push_back(*d);
    }
    return out;
  };
  const Adequationtypes::dependence_list preds = op->t_opn_pred_dependences, succs = op->t_opn_succ_dependences;
  const auto from = grouped(preds, true), to = grouped(succs, false);
  // Every neighbour is checked before the first is changed, so a missing one fails with the graph
  // intact.
  for (const auto* side : {&from, &to})
    for (const auto& [other, group] : *side)
      if (!g.operations.contains(other))
        throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s]"), "Adequation_spec.operation_remove"));
  // Copied now because `op` no longer points to a record after the erase.
  const path_key key = key_of(*op);
  for (const auto& [src, group] : from) {
    adeq_operation& s = *g.operations.find_mut(src);
    unlink_neighbour(s.t_opn_succ_dependences, s.t_opn_successors, group, id);
  }
  // An operation that is both predecessor and successor is visited in both loops, each time for a
  // different pair of lists.
  for (const auto& [dst, group] : to) {
    adeq_operation& t = *g.operations.find_mut(dst);
    unlink_neighbour(t.t_opn_pred_dependences, t.t_opn_predecessors, group, id);
  }
  g.operations.erase(id);
  index_remove(g, key, id);
  forget_path_hints(g);
}

// Drops the operations whose status is false and the dependences not marked to be kept. Each
// dependence is judged by its own flag alone, so the caller must already have cleared `to_be_kept`
// on those that touch a dropped operation. The predecessor and successor id lists are not
// filtered.
void clean_operations_and_dependences(adequation_graph& g) {
  const auto kept = [](const adeq_dependence& d) { return d.to_be_kept; };
  bool dropped_any = false;
  for (adeq_id id = g.operations.next_present(0); id >= 0; id = g.operations.next_present(id + 1)) {
    const adeq_operation& op = *g.operations.find(id);
    if (!op.t_opn_status) {
      const path_key key = key_of(op);
      g.operations.erase(id);
      index_remove(g, key, id);
      dropped_any = true;
      continue;
    }
    // Change (and so unshare) only the records that lose a dependence.
    auto preds = op.t_opn_pred_dependences.filter(kept);
    auto succs = op.t_opn_succ_dependences.filter(kept);
    if (preds.identical(op.t_opn_pred_dependences) && succs.identical(op.t_opn_succ_dependences)) continue;
    // `find_mut` may replace the record by a copy, so `op` is not read from here on; the filtered
    // lists were built before.
    adeq_operation& w = *g.operations.find_mut(id);
    w.t_opn_pred_dependences = std::move(preds);
    w.t_opn_succ_dependences = std::move(succs);
  }
  // Once at the end is enough, since nothing in the loop reads the path hints.
  if (dropped_any) forget_path_hints(g);
}

// The two graphs share records until one of them writes, so either can change without the other
// seeing it. The fields are copied one by one: a field added to the graph has to be added here
// too.
adequation_graph copy_graph(const adequation_graph& g) {
  adequation_graph c;
  c.next_id = g.next_id;
  c.operations = g.operations;
  c.index = g.index;
  c.path_hints_ = g.path_hints_;
  c.copy_hints_ = g.copy_hints_;
  return c;
}

// Appends a number to the last name until the path is free: with "/main/a" and "/main/a_1" taken,
// the result is "/main/a_2" and the hint becomes 2. The path is not reserved, so a second call
// gives the same one until it is bound.
adeq_path unique_path(const adequation_graph& g, const adeq_path& path) {
  if (path.empty()) throw Failure("Invalid path");
  std::vector<std::string> candidate = path;
  const std::string last = candidate.back();
  // Every candidate below the hint is taken: start there.
  std::int64_t n = 0;
  if (const std::int64_t* hint = g.path_hints_.find_ptr(path)) n = *hint;
  const std::int64_t from = n;
  for (;; ++n) {
    candidate.back() = n == 0 ? last : last + Printf::sprintf("_%d", n);
    adeq_path p(candidate);
    // Only copy index 0 is tested; a path bound solely under other copy indices counts as free.
    if (!g.index.mem(path_key{p, 0})) {
      // A hint where the search started tells nothing new.
      if (n != from) g.path_hints_ = g.path_hints_.add(path, n);
      return n == 0 ? path : p;
    }
  }
}

// ===========================================================================
// Tests, orders and texts

std::string string_of_path(const std::vector<std::string>& path) {
  // Each name gets a leading slash, so main, a gives "/main/a" and an empty path gives an empty
  // text.
  std::string out;
  for (const auto& name : path) {
    out += '/';
    out += name;
  }
  return out;
}

int compare_ranks(const adeq_operation& a, const adeq_operation& b) {
  // Looks at the ranks alone: 0 means equal rank, not the same operation.
  return a.t_opn_rank < b.t_opn_rank ? -1 : (a.t_opn_rank > b.t_opn_rank ? 1 : 0);
}

bool data_equal(const adeq_data& a, const adeq_data& b) { return a.opn == b.opn && Port::port_equal(a.port, b.port); }

int data_compare(const adeq_data& a, const adeq_data& b) {
  if (a.opn != b.opn) return operation_compare(a.opn, b.opn);
  return Port::port_compare(a.port, b.port);
}

bool condition_equal(const adeq_condition& a, const adeq_condition& b) {
  // A condition with a variable never equals one without.
  if (a.variable && b.variable) return data_equal(*a.variable, *b.variable) && a.value == b.value;
  if (!a.variable && !b.variable) return a.value == b.value;
  return false;
}

bool condition_exclusive(const adeq_condition& a, const adeq_condition& b) {
  // True when both conditions test the same variable for different values, as [3].o = 1 and [3].o
  // = 2 do. False only means that this comparison shows no conflict: conditions on different
  // variables always give false.
  if (a.variable && b.variable) return data_equal(*a.variable, *b.variable) && a.value != b.value;
  if (!a.variable && !b.variable) return a.value != b.value;
  return false;
}

bool condition_list_equal(const std::vector<adeq_condition>& a, const std::vector<adeq_condition>& b) {
  // Compared position by position, so the same conditions in another order count as different.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!condition_equal(a[i], b[i])) return false;
  return true;
}

bool dependence_operations_equal(const adeq_dependence& a, const adeq_dependence& b) {
  return a.source == b.source && a.destination == b.destination;
}

bool dependence_equal(const adeq_dependence& a, const adeq_dependence& b) {
  // `to_be_kept` is left out: dependences that differ only in that flag are equal, and removing
  // one removes the other as well.
  return dependence_operations_equal(a, b) && Port::port_equal(a.source_port, b.source_port) &&
         Port::port_equal(a.destination_port, b.destination_port) && a.cls == b.cls &&
         condition_list_equal(a.conditions, b.conditions);
}

}  // namespace Adequation_spec
