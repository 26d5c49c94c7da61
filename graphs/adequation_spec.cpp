// The adequation graph container.
#include "graphs/adequation_spec.hpp"

#include <algorithm>
#include <unordered_map>

#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Adequation_spec {

// ===========================================================================
// The id map

namespace {
// The id must not be negative here: the cast would turn it into a huge chunk number. With a chunk
// size of 64, id 130 would be slot 2 of chunk 2.
constexpr std::size_t chunk_of(adeq_id id) { return static_cast<std::size_t>(id) / operation_map::chunk_size; }
constexpr std::size_t slot_of(adeq_id id) { return static_cast<std::size_t>(id) % operation_map::chunk_size; }
}  // namespace

const adeq_operation* operation_map::find(adeq_id id) const {
  // The sign is tested before `chunk_of` is used. An id past the last chunk, in a chunk never
  // filled or in an empty slot gives null as well, so callers need no range test of their own.
  if (id < 0 || chunk_of(id) >= chunks_.size()) return nullptr;
  const auto& c = chunks_[chunk_of(id)];
  return c ? c->slots[slot_of(id)].get() : nullptr;
}

adeq_operation* operation_map::find_mut(adeq_id id) {
  // An absent id returns before anything is unshared, so a failed lookup copies nothing.
  if (find(id) == nullptr) return nullptr;
  // Unshare the chunk, then the record: a shared pointer held only by this
  // map (counted once) is this map's own; the program is single-threaded and
  // no record pointer leaves the map.
  auto& c = chunks_[chunk_of(id)];
  // The chunk has to be unshared before the record. Copying it raises the use count of each record
  // in it, which is how the test on the slot sees that another map still reads the record; in the
  // other order, a record counted once in a shared chunk would be changed for both maps.
  if (c.use_count() > 1) c = std::make_shared<chunk>(*c);
  auto& slot = c->slots[slot_of(id)];
  if (slot.use_count() > 1) slot = std::make_shared<adeq_operation>(*slot);
  return slot.get();
}

void operation_map::set(adeq_id id, adeq_operation op) {
  if (id < 0) throw Invalid_argument("Adequation_spec.operation_map.set");
  // Ids need not come in order: the chunks skipped by the resize stay null and cost one pointer
  // each.
  if (chunk_of(id) >= chunks_.size()) chunks_.resize(chunk_of(id) + 1);
  auto& c = chunks_[chunk_of(id)];
  if (!c)
    c = std::make_shared<chunk>();
  else if (c.use_count() > 1)
    c = std::make_shared<chunk>(*c);
  auto& slot = c->slots[slot_of(id)];
  // Only a slot that was empty adds to the two counts; setting an id again replaces its record and
  // leaves them alone. `erase` relies on `used` being exact.
  if (!slot) {
    ++c->used;
    ++count_;
  }
  // A new record is made even when one is present, so a map sharing the old record keeps it
  // unchanged.
  slot = std::make_shared<adeq_operation>(std::move(op));
}

bool operation_map::erase(adeq_id id) {
  if (find(id) == nullptr) return false;
  auto& c = chunks_[chunk_of(id)];
  // With one record left, this map just lets go of its pointer. No copy is needed even for a
  // shared chunk, since the other maps still hold it.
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

// Gives the smallest present id not below `from`, or -1 when there is none. A walk passes the last
// id plus 1 each time, which stays correct when the current record is erased or replaced
// meanwhile.
adeq_id operation_map::next_present(adeq_id from) const {
  if (from < 0) from = 0;
  for (std::size_t ci = chunk_of(from); ci < chunks_.size(); ++ci) {
    const auto& c = chunks_[ci];
    if (!c) continue;
    // Only the first chunk visited starts in the middle. With a chunk size of 64, a search from
    // 130 starts at slot 2 of chunk 2, then at slot 0 of chunk 3.
    const std::size_t first = ci == chunk_of(from) ? slot_of(from) : 0;
    for (std::size_t si = first; si < chunk_size; ++si)
      if (c->slots[si]) return static_cast<adeq_id>(ci * chunk_size + si);
  }
  return -1;
}

bool operation_map::shares_record(const operation_map& other, adeq_id id) const {
  const adeq_operation* a = find(id);
  // Compares addresses, not contents. The null test keeps an id absent from both maps from
  // counting as shared.
  return a != nullptr && a == other.find(id);
}

// ===========================================================================
// The path index

namespace {

int compare_names(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = a[i].compare(b[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // When one list begins the other, the shorter comes first: a, then a/b, then b.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Binds the key to the id, hiding an earlier binding.
void index_add(adequation_graph& g, const path_key& key, adeq_id id) {
  g.index = g.index.update(key, [&](std::optional<path_bindings> b) {
    if (!b) return std::optional<path_bindings>(path_bindings{id, nullptr});
    // The hidden ids are copied and extended, never edited in place, because copies of the graph
    // may share the list. They run from oldest to newest: a key bound to 3, 5 and then 9 has
    // latest 9 and hidden 3, 5.
    std::vector<adeq_id> hidden = b->hidden ? *b->hidden : std::vector<adeq_id>{};
    hidden.push_back(b->latest);
    return std::optional<path_bindings>(
        path_bindings{id, std::make_shared<const std::vector<adeq_id>>(std::move(hidden))});
  });
}

// Removes the binding of the key to that id (the latest one when several).
void index_remove(adequation_graph& g, const path_key& key, adeq_id id) {
  g.index = g.index.update(key, [&](std::optional<path_bindings> b) -> std::optional<path_bindings> {
    if (!b) return std::nullopt;
    // Puts the bindings back into one list by age, the latest at the end, so that the visible id
    // and the hidden ones are handled alike.
    std::vector<adeq_id> ids = b->hidden ? *b->hidden : std::vector<adeq_id>{};
    ids.push_back(b->latest);
    auto it = std::find(ids.rbegin(), ids.rend(), id);
    // An id that is not bound to this key leaves the bindings as they were.
    if (it == ids.rend()) return b;
    // `base()` of a reverse iterator points one past its element, hence the step by one before it
    // is taken.
    ids.erase(std::next(it).base());
    if (ids.empty()) return std::nullopt;
    // The newest id left becomes visible. From 3, 5, 9, removing 9 gives latest 5 and hidden 3;
    // removing 3 gives latest 9 and hidden 5.
    path_bindings out{ids.back(), nullptr};
    ids.pop_back();
    if (!ids.empty()) out.hidden = std::make_shared<const std::vector<adeq_id>>(std::move(ids));
    return out;
  });
}

path_key key_of(const adeq_operation& op) { return path_key{op.t_opn_path, op.t_opn_copy_index}; }

}  // namespace

int path_compare::operator()(const adeq_path& a, const adeq_path& b) const {
  // Paths that share storage are equal without reading their names.
  return a.identical(b) ? 0 : compare_names(a, b);
}

int path_key_compare::operator()(const path_key& a, const path_key& b) const {
  const int c = path_compare{}(a.path, b.path);
  if (c != 0) return c;
  return a.copy_index < b.copy_index ? -1 : (a.copy_index > b.copy_index ? 1 : 0);
}

// A hint says that every candidate name below it is taken. Removing or renaming an operation can
// free such a name, so all hints are dropped then; adding an operation only takes names and leaves
// them valid.
void forget_path_hints(adequation_graph& g) { g.path_hints_ = {}; }

// ===========================================================================
// Creation and ids

void internal_error_at(std::string_view location, adeq_id id) {
  // Always throws, so callers may use the pointer they tested right after the call.
  throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s #%d]"), location, id));
}

adequation_graph create_graph() { return adequation_graph(); }

adeq_id operation_add(adequation_graph& g, adeq_operation op, bool skip_check) {
  // The key is made first, because the record is moved into the map before the index is updated.
  path_key key = key_of(op);
  // With `skip_check`, a second operation may take a key already in use; it then hides the earlier
  // one from lookups by path until it is removed.
  if (!skip_check && g.index.mem(key))
    throw Failure(Printf::sprintf(
        "Internal Error [Adequation_spec.operation_add] An operation with path \"%s\" and copy_index %d already "
        "exists.",
        string_of_path(op.t_opn_path), op.t_opn_copy_index));
  const adeq_id id = g.next_id;
  g.operations.set(id, std::move(op));
  index_add(g, key, id);
  g.next_id = id + 1;
  return id;
}

const adeq_operation& operation_get(const adequation_graph& g, adeq_id id) {
  if (const adeq_operation* op = g.operations.find(id)) return *op;
  Utils::internal_error(std::to_string(id), "Adequation_spec.operation_get", Not_found());
}

// The record returned is this graph's own only until the graph is copied, since a copy shares it
// again; ask anew after `copy_graph`. Path and copy index form the index key, so change a path
// through `operation_path_set`, which keeps the index in step.
adeq_operation& operation_get_mut(adequation_graph& g, adeq_id id) {
  if (adeq_operation* op = g.operations.find_mut(id)) return *op;
  Utils::internal_error(std::to_string(id), "Adequation_spec.operation_get", Not_found());
}

adeq_id get_opn_identifier_from_path(const adequation_graph& g, const adeq_path& path, std::int64_t copy_index) {
  const path_bindings* b = g.index.find_ptr(path_key{path, copy_index});
  if (b == nullptr) throw Not_found();
  // When several operations bear the key, the one bound last is given.
  return b->latest;
}

std::int64_t graph_length(const adequation_graph& g) { return g.operations.size(); }

std::vector<std::pair<adeq_id, const adeq_operation*>> operations(const adequation_graph& g) {
  std::vector<std::pair<adeq_id, const adeq_operation*>> out;
  out.reserve(static_cast<std::size_t>(g.operations.size()));
  for (const auto [id, op] : g.operations) out.emplace_back(id, &op);
  // The map is walked by increasing id, so the result runs from the newest operation to the
  // oldest.
  std::reverse(out.begin(), out.end());
  return out;
}

adeq_id get_next_id(const adequation_graph& g) { return g.next_id; }
// The id passed over stays without a record, which lookups and walks treat like that of a removed
// operation.
void increase_next_id(adequation_graph& g) { ++g.next_id; }
bool exists(const adequation_graph& g, adeq_id id) { return g.operations.contains(id); }

// ===========================================================================
// Changes

void set_operation_operator(adequation_graph& g, adeq_id id, std::optional<Types::operator_class> resource) {
  adeq_operation* op = g.operations.find_mut(id);
  if (op == nullptr) internal_error_at("Adequation_spec.set_operation_operator", id);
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
  // The old key must be read before the path is replaced, or its binding could not be found and
  // removed.
  const path_key old_key = key_of(*op);
  op->t_opn_path = std::move(path);
  index_remove(g, old_key, id);
  // No check for a duplicate is made: if another operation bears the new key, this one hides it.
  index_add(g, key_of(*op), id);
  forget_path_hints(g);
}

namespace {

// The list without `count` occurrences of id (the first ones).
Adequationtypes::id_list drop_occurrences(const Adequationtypes::id_list& l, adeq_id id, std::size_t count) {
  // A count of 0 returns the same list, still shared. Otherwise, dropping two occurrences of 4
  // from 4, 7, 4, 4 leaves 7, 4.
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
  // Both ends are checked before either is changed, so a failure leaves the graph as it was.
  if (!g.operations.contains(d.source))
    internal_error_at(Printf::sprintf("Adequation_spec.dependence_remove (%s)", "sopn"), d.source);
  if (!g.operations.contains(d.destination))
    internal_error_at(Printf::sprintf("Adequation_spec.dependence_remove (%s)", "dopn"), d.destination);
  {
    adeq_operation& s = *g.operations.find_mut(d.source);
    // The number of dependences dropped says how many ids to drop, which keeps the two lists in
    // step: if two equal dependences go from 3 to 8, both go, and so do two of the 8s among the
    // successors of 3. If none matches, neither list changes.
    const std::size_t n = drop_equal(s.t_opn_succ_dependences, d);
    s.t_opn_successors = drop_occurrences(s.t_opn_successors, d.destination, n);
  }
  {
    // Looked up only now because source and destination may be the same operation; its other two
    // lists are then updated in the same record.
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
        // A dependence counts once however many members of the group equal it, since the search
        // stops at the first.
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
  std::unordered_map<adeq_id, std::vector<adeq_dependence>> from, to;
  // Dependences are grouped by neighbour and copied, so the groups do not depend on the lists
  // being changed. One from the operation to itself is left out, as it disappears with the record.
  for (const adeq_dependence& d : op->t_opn_pred_dependences)
    if (d.source != id) from[d.source].push_back(d);
  for (const adeq_dependence& d : op->t_opn_succ_dependences)
    if (d.destination != id) to[d.destination].push_back(d);
  // All neighbours are checked before the first one is changed, so a missing one makes the call
  // fail with the graph intact.
  for (const auto* side : {&from, &to})
    for (const auto& [other, group] : *side)
      if (!g.operations.contains(other))
        throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s]"), "Adequation_spec.operation_remove"));
  // Copied while the record exists: `op` may dangle after the erase, but the index still needs the
  // key.
  const path_key key = key_of(*op);
  for (const auto& [src, group] : from) {
    adeq_operation& s = *g.operations.find_mut(src);
    unlink_neighbour(s.t_opn_succ_dependences, s.t_opn_successors, group, id);
  }
  for (const auto& [dst, group] : to) {
    adeq_operation& t = *g.operations.find_mut(dst);
    unlink_neighbour(t.t_opn_pred_dependences, t.t_opn_predecessors, group, id);
  }
  g.operations.erase(id);
  index_remove(g, key, id);
  forget_path_hints(g);
}

void clean_operations_and_dependences(adequation_graph& g) {
  const auto kept = [](const adeq_dependence& d) { return d.to_be_kept; };
  bool dropped_any = false;
  // Walks by id instead of with an iterator, because the body erases records and may replace
  // chunks.
  for (adeq_id id = g.operations.next_present(0); id >= 0; id = g.operations.next_present(id + 1)) {
    const adeq_operation& op = *g.operations.find(id);
    if (!op.t_opn_status) {
      // As in `operation_remove`, the key has to be saved before the erase.
      const path_key key = key_of(op);
      g.operations.erase(id);
      index_remove(g, key, id);
      dropped_any = true;
      continue;
    }
    // Change (and so unshare) only the records that lose a dependence.
    auto preds = op.t_opn_pred_dependences.filter(kept);
    // Both filtered lists are made before `find_mut`, which may put a copy in place of the record
    // `op` refers to.
    auto succs = op.t_opn_succ_dependences.filter(kept);
    if (preds.identical(op.t_opn_pred_dependences) && succs.identical(op.t_opn_succ_dependences)) continue;
    adeq_operation& w = *g.operations.find_mut(id);
    w.t_opn_pred_dependences = std::move(preds);
    w.t_opn_succ_dependences = std::move(succs);
  }
  if (dropped_any) forget_path_hints(g);
}

adequation_graph copy_graph(const adequation_graph& g) {
  adequation_graph c;
  c.next_id = g.next_id;
  // Copies pointers to chunks, not records. The raised use counts make the next change in either
  // graph copy what it touches first.
  c.operations = g.operations;
  c.index = g.index;
  c.path_hints_ = g.path_hints_;
  return c;
}

adeq_path unique_path(const adequation_graph& g, const adeq_path& path) {
  // The last name is the one that gets numbered, so there must be one.
  if (path.empty()) throw Failure("Invalid path");
  std::vector<std::string> candidate = path;
  const std::string last = candidate.back();
  // Every candidate below the hint is taken: start there.
  std::int64_t n = 0;
  if (const std::int64_t* hint = g.path_hints_.find_ptr(path)) n = *hint;
  for (;; ++n) {
    candidate.back() = n == 0 ? last : last + Printf::sprintf("_%d", n);
    adeq_path p(candidate);
    // Only copy index 0 is tested; a path borne just by later copies counts as free.
    if (!g.index.mem(path_key{p, 0})) {
      // The hint is the number returned, not the next one, since the caller has not yet added an
      // operation there. With f and f_1 taken the result is f_2; a second call starts at 2 and
      // gives f_2 again, or f_3 once f_2 is in the graph.
      g.path_hints_ = g.path_hints_.add(path, n);
      return n == 0 ? path : p;
    }
  }
}

// ===========================================================================
// Tests, orders and texts

std::string string_of_path(const std::vector<std::string>& path) {
  std::string out;
  for (const auto& name : path) {
    // Each name gets a leading slash: main, f gives "/main/f" and an empty path gives "".
    out += '/';
    out += name;
  }
  return out;
}

int compare_ranks(const adeq_operation& a, const adeq_operation& b) {
  return a.t_opn_rank < b.t_opn_rank ? -1 : (a.t_opn_rank > b.t_opn_rank ? 1 : 0);
}

bool data_equal(const adeq_data& a, const adeq_data& b) { return a.opn == b.opn && Port::port_equal(a.port, b.port); }

int data_compare(const adeq_data& a, const adeq_data& b) {
  // Orders by producing operation first; ports are compared only within one operation.
  if (a.opn != b.opn) return operation_compare(a.opn, b.opn);
  return Port::port_compare(a.port, b.port);
}

bool condition_equal(const adeq_condition& a, const adeq_condition& b) {
  if (a.variable && b.variable) return data_equal(*a.variable, *b.variable) && a.value == b.value;
  // Without variables the values decide, and two absent values are equal, so the unconditioned
  // condition equals itself.
  if (!a.variable && !b.variable) return a.value == b.value;
  return false;
}

bool condition_exclusive(const adeq_condition& a, const adeq_condition& b) {
  // Exclusive means the same variable with different values, such as 1 and 2. Conditions on
  // different variables may hold together and are not exclusive.
  if (a.variable && b.variable) return data_equal(*a.variable, *b.variable) && a.value != b.value;
  if (!a.variable && !b.variable) return a.value != b.value;
  return false;
}

bool condition_list_equal(const std::vector<adeq_condition>& a, const std::vector<adeq_condition>& b) {
  if (a.size() != b.size()) return false;
  // Compares position by position: the same conditions in another order make a different list.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!condition_equal(a[i], b[i])) return false;
  return true;
}

bool dependence_operations_equal(const adeq_dependence& a, const adeq_dependence& b) {
  return a.source == b.source && a.destination == b.destination;
}

bool dependence_equal(const adeq_dependence& a, const adeq_dependence& b) {
  // `to_be_kept` is left out, so marking a dependence in one operation's list does not stop it
  // from matching its twin at the other end.
  return dependence_operations_equal(a, b) && Port::port_equal(a.source_port, b.source_port) &&
         Port::port_equal(a.destination_port, b.destination_port) && a.cls == b.cls &&
         condition_list_equal(a.conditions, b.conditions);
}

}  // namespace Adequation_spec
