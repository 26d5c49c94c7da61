// The adequation graph: the operations and dependences that the adequation
// heuristic maps and schedules onto the architecture, that the code
// generator turns into macro-executives and that the file reader rebuilds
// from a saved result.
//
// The graph allocates operation ids from 0 upward (never reusing one),
// indexes its operations by (path, copy index), removes operations and
// dependences, cleans up a result and copies itself. This unit also holds
// the equality and order tests of ids, data, conditions and dependences that
// the other units of the adequation use. The records themselves and their
// accessors by (graph, id) are `Adequationtypes`.
//
// Copies. The heuristic copies the graph for every trial placement, so a
// copy shares everything with its source: the id map is a vector of chunks
// of record pointers, and a copy only copies the chunk pointers. The first
// change of a record in either graph copies that record (and the pointers of
// its chunk) for the graph that changes it; the other graph keeps the old
// record. Changes therefore go through `operation_get_mut` (or the setters
// of `Adequationtypes`), never through the reference `operation_get` gives:
// that reference stays valid until the next change of the same operation.
// The path index is a persistent map, shared the same way.
//
// Resources. The id map also indexes its operations by resource, so that
// the operations placed on one operator or medium are found without a scan
// of the whole graph. The index follows every way a record changes: the
// setters, `operation_get_mut` and the map's own `find_mut` mark the record,
// and the next look-up by resource (or copy) re-files the marked records
// whose resource changed. A reference obtained for change must therefore be
// written before the next look-up by resource, as before any other change.
//
// The graph itself cannot be copied by accident: `copy_graph` makes the
// copies, moves pass it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/pmap.hpp"
#include "common/pset.hpp"
#include "graphs/adequation_records.hpp"

namespace Adequation_spec {

using Adequationtypes::adeq_dependence;
using Adequationtypes::adeq_operation;

// ---------------------------------------------------------------------------
// The id map

// A map from id to operation record, iterated in increasing id order. Ids
// index a vector of fixed-size chunks; copies share chunks and records until
// one of them changes a record.
class operation_map {
 public:
  static constexpr std::size_t chunk_size = 64;

  // One (id, record) per operation, in increasing id order. The iterator
  // holds an id, not a position: the map may change under it, an operation
  // removed before its turn is skipped and one added after it is visited.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<adeq_id, const adeq_operation&>;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    const_iterator() = default;
    value_type operator*() const { return {id_, *map_->find(id_)}; }
    const_iterator& operator++() {
      id_ = map_->next_present(id_ + 1);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.id_ == b.id_; }

   private:
    friend class operation_map;
    const_iterator(const operation_map* m, adeq_id id) : map_(m), id_(id) {}
    const operation_map* map_ = nullptr;
    adeq_id id_ = -1;  // -1: past the end
  };

  // The record of the id; null when absent.
  const adeq_operation* find(adeq_id id) const;
  // The record of the id, made this map's own first (copied when another
  // map shares it); null when absent.
  adeq_operation* find_mut(adeq_id id);
  bool contains(adeq_id id) const { return find(id) != nullptr; }
  // Binds a non-negative id, replacing a record bound to it. The record is
  // moved once, into its slot.
  void set(adeq_id id, adeq_operation&& op);
  // Unbinds the id; false when it was not bound.
  bool erase(adeq_id id);
  std::int64_t size() const { return count_; }
  // The first bound id at or after `from`; -1 when none.
  adeq_id next_present(adeq_id from) const;

  const_iterator begin() const { return {this, next_present(0)}; }
  const_iterator end() const { return {this, -1}; }

  // True when both maps hold the very same record for the id (tests, bench).
  bool shares_record(const operation_map& other, adeq_id id) const;

  // The number of operations without a resource.
  std::int64_t unplaced_count() const;
  // The ids of the operations whose resource equals r (same kind, same
  // reference name at the time of the call), in DECREASING id order. Costs
  // the number of distinct resources plus the size of the answer.
  std::vector<adeq_id> placed_on(const Types::operator_class& r) const;

  operation_map() = default;
  // A copy shares the chunks, the records and the resource index.
  operation_map(const operation_map& other);
  operation_map& operator=(const operation_map& other);
  operation_map(operation_map&&) noexcept = default;
  operation_map& operator=(operation_map&&) noexcept = default;
  ~operation_map() = default;

 private:
  // Where the resource index files a record: the kind of resource (-1 for
  // none) and the identity of its reference. Names are compared at look-up
  // time, as a reference may be renamed while the graph lives.
  struct resource_key {
    int kind = -1;
    std::uintptr_t ref = 0;
    friend bool operator==(const resource_key&, const resource_key&) = default;
  };
  struct resource_key_compare {
    int operator()(const resource_key& a, const resource_key& b) const;
  };
  // The operations filed under one key, with the resource itself (which
  // keeps the reference alive and gives its current name).
  struct resource_bucket {
    Types::operator_class resource;
    Pset::pset<adeq_id> ids;
  };
  // A record with the key it is filed under and whether it was handed out
  // for change since the index was last settled.
  struct slot {
    adeq_operation op;
    resource_key filed;
    bool marked = false;
  };
  using record_ptr = std::shared_ptr<slot>;
  struct chunk {
    record_ptr slots[chunk_size];
    std::size_t used = 0;
  };

  static resource_key key_of(const std::optional<Types::operator_class>& r);
  const slot* find_slot(adeq_id id) const;
  void file(adeq_id id, const slot& s) const;
  void unfile(adeq_id id, const resource_key& key) const;
  // Re-files the marked records whose resource changed.
  void settle() const;

  std::vector<std::shared_ptr<chunk>> chunks_;
  std::int64_t count_ = 0;
  // The resource index; mutable because look-ups settle it first. Marked
  // records are this map's own (a copy settles its source first), so
  // settling never writes a record another map shares.
  mutable Pmap::pmap<resource_key, resource_bucket, resource_key_compare> by_resource_;
  mutable std::int64_t unplaced_ = 0;
  mutable std::vector<adeq_id> marked_;
};

// ---------------------------------------------------------------------------
// The path index

// (path, copy index), the key of the index.
struct path_key {
  adeq_path path;
  std::int64_t copy_index = 0;
};
// Paths name by name (byte-wise, a prefix first), then copy indices.
struct path_key_compare {
  int operator()(const path_key& a, const path_key& b) const;
};
struct path_compare {
  int operator()(const adeq_path& a, const adeq_path& b) const;
};
// The ids bound to a key: a newer binding hides the older ones and its
// removal uncovers them. The hidden ones (rare: only additions that skip
// the duplicate check make them) live apart, so that copying a binding, as
// every update of the persistent map does along its path, allocates nothing.
struct path_bindings {
  adeq_id latest = 0;
  std::shared_ptr<const std::vector<adeq_id>> hidden;  // oldest first; null when none
};
using path_index = Pmap::pmap<path_key, path_bindings, path_key_compare>;

// ---------------------------------------------------------------------------
// The graph

class adequation_graph {
 public:
  adequation_graph() = default;
  adequation_graph(adequation_graph&&) = default;
  adequation_graph& operator=(adequation_graph&&) = default;
  adequation_graph(const adequation_graph&) = delete;
  adequation_graph& operator=(const adequation_graph&) = delete;

  // The fields are read freely; they change only through the functions of
  // this unit and of `Adequationtypes`, which keep them consistent.
  adeq_id next_id = 0;       // the id of the next operation added
  operation_map operations;  // change records through operation_get_mut
  path_index index;

 private:
  friend adequation_graph copy_graph(const adequation_graph& g);
  friend adeq_path unique_path(const adequation_graph& g, const adeq_path& path);
  friend void forget_path_hints(adequation_graph& g);
  friend std::int64_t first_free_copy_index(const adequation_graph& g, const adeq_path& path);
  friend void note_unbound_key(adequation_graph& g, const path_key& key);
  // Per path given to `unique_path`, a number below which every suffixed
  // candidate is known to be taken. Adding operations keeps it right;
  // removing any operation empties it.
  mutable Pmap::pmap<adeq_path, std::int64_t, path_compare> path_hints_;
  // Per path given to `first_free_copy_index`, a copy index below which
  // every (path, copy index) is known to be bound. Adding operations keeps
  // it right; a key that loses its last binding lowers it to its index.
  mutable Pmap::pmap<adeq_path, std::int64_t, path_compare> copy_hints_;
};

// ---------------------------------------------------------------------------
// Creation and ids

// An empty graph; its first operation gets id 0.
adequation_graph create_graph();
// Adds the record under the next id and indexes it by (path, copy index);
// returns its id. Unless `skip_check`, a (path, copy index) already present
// fails with "Internal Error [Adequation_spec.operation_add] An operation
// with path \"/a/b\" and copy_index 0 already exists." and nothing changes.
adeq_id operation_add(adequation_graph& g, adeq_operation op, bool skip_check = false);
// Adds the record under the next id without indexing its path: for the
// short-lived operations of a tentative placement, made in a copy of the
// graph and removed again before anyone looks them up by path. Look-ups by
// path and `unique_path` do not see it; removing it is as for any other.
adeq_id operation_add_unindexed(adequation_graph& g, adeq_operation op);
// Raises the failure of `operation_add` for a record whose (path, copy
// index) is taken.
[[noreturn]] void fail_operation_exists(const adeq_operation& op);
// `operation_add` of each record in turn (the same ids, index, and failure
// with the records before it added), the index of a graph that had none
// built at once instead of one update per record.
void operations_add(adequation_graph& g, std::vector<adeq_operation> ops);
// Indexes the operations of the ids, added by `operation_add_unindexed`, in
// that order, as `operation_add` would have (a later one hides an earlier
// one of the same key); the index of a graph that had none is built at once.
// Absent ids fail as `operation_get`.
void index_operations(adequation_graph& g, const std::vector<adeq_id>& ids);
// The record; an absent id fails with
// "Internal error [Not_found (7) Adequation_spec.operation_get]".
const adeq_operation& operation_get(const adequation_graph& g, adeq_id id);
// The record, to change it in place (the graph's own copy); failures as
// `operation_get`.
adeq_operation& operation_get_mut(adequation_graph& g, adeq_id id);
// The id indexed under (path, copy index); Not_found when absent.
adeq_id get_opn_identifier_from_path(const adequation_graph& g, const adeq_path& path, std::int64_t copy_index = 0);
// The smallest copy index n >= 0 such that no operation is indexed under
// (path, n); -1 when every index up to the largest integer is taken.
// Repeated calls for one path cost a few look-ups each, not the number of
// copies already there.
std::int64_t first_free_copy_index(const adequation_graph& g, const adeq_path& path);
std::int64_t graph_length(const adequation_graph& g);
// Every (id, record), in DECREASING id order. The pointers stay valid until
// the graph changes.
std::vector<std::pair<adeq_id, const adeq_operation*>> operations(const adequation_graph& g);
adeq_id get_next_id(const adequation_graph& g);
void increase_next_id(adequation_graph& g);
bool exists(const adequation_graph& g, adeq_id id);

// Visits the operations in increasing id order, among the ids allocated when
// the visit starts; f may change the graph (an operation removed before its
// turn is not visited).
template <class F>
void iteri_graph(F f, const adequation_graph& g) {
  const adeq_id bound = g.next_id;
  for (auto it = g.operations.begin(); it != g.operations.end(); ++it) {
    const auto [id, op] = *it;
    if (id >= bound) break;
    f(id, op);
  }
}
template <class F>
void iter_graph(F f, const adequation_graph& g) {
  iteri_graph([&](adeq_id, const adeq_operation& op) { f(op); }, g);
}
template <class F, class A>
A foldi_graph(F f, const adequation_graph& g, A acc) {
  iteri_graph([&](adeq_id id, const adeq_operation& op) { acc = f(id, op, std::move(acc)); }, g);
  return acc;
}
template <class F, class A>
A fold_graph(F f, const adequation_graph& g, A acc) {
  iteri_graph([&](adeq_id, const adeq_operation& op) { acc = f(op, std::move(acc)); }, g);
  return acc;
}

// ---------------------------------------------------------------------------
// Changes

// Stores the resource (or none) of the operation.
void set_operation_operator(adequation_graph& g, adeq_id id, std::optional<Types::operator_class> resource);
// Replaces the conditions of the operation.
void operation_cond_set(adequation_graph& g, adeq_id id, adeq_conditions conditions);
// Replaces the path of the operation and moves its index binding to the new
// (path, copy index), so that look-ups and `unique_path` see the path the
// operation bears. A binding of the new key to another operation is hidden,
// as by an addition that skips the duplicate check.
void operation_path_set(adequation_graph& g, adeq_id id, adeq_path path);
// Unlinks the dependence from its two operations: each loses the dependences
// equal to it (`dependence_equal`) and, for each one lost, one occurrence of
// the other operation's id, so another dependence between the same two
// operations keeps its place in the neighbour lists.
void dependence_remove(adequation_graph& g, const adeq_dependence& d);
// Removes the operation, every dependence attached to it (from both of its
// ends) and its index binding. When an operation at the other end of one of
// its dependences is missing from the graph, fails "Internal error
// [Adequation_spec.operation_remove]" before anything changes.
void operation_remove(adequation_graph& g, adeq_id id);
// Drops the operations whose status is false (with their index bindings)
// and, from the other operations, the dependences not to be kept.
// Predecessor and successor lists are left as they are.
void clean_operations_and_dependences(adequation_graph& g);
// A copy for tentative work: same next id, same index, same records; a
// change of a record in one graph is not seen in the other.
adequation_graph copy_graph(const adequation_graph& g);
// The path itself when no operation of copy index 0 bears it, else the path
// whose last name gets "_1", "_2", ...: the first that is free. An empty
// path fails with "Invalid path".
adeq_path unique_path(const adequation_graph& g, const adeq_path& path);

// ---------------------------------------------------------------------------
// Tests, orders and texts

// "/a/b" for the path a, b; "" for the empty path.
std::string string_of_path(const std::vector<std::string>& path);
inline std::int64_t int_of_operation_id(adeq_id id) { return id; }
inline bool operation_equal(adeq_id a, adeq_id b) { return a == b; }
inline int operation_compare(adeq_id a, adeq_id b) { return a < b ? -1 : (a > b ? 1 : 0); }
// By rank: -1, 0 or 1.
int compare_ranks(const adeq_operation& a, const adeq_operation& b);
// Same operation and equal ports (name and direction).
bool data_equal(const adeq_data& a, const adeq_data& b);
// By operation id, then by port (name, then direction).
int data_compare(const adeq_data& a, const adeq_data& b);
bool condition_equal(const adeq_condition& a, const adeq_condition& b);
// Same variable and different values (or two bare different values).
bool condition_exclusive(const adeq_condition& a, const adeq_condition& b);
bool condition_list_equal(const std::vector<adeq_condition>& a, const std::vector<adeq_condition>& b);
bool dependence_operations_equal(const adeq_dependence& a, const adeq_dependence& b);
bool dependence_equal(const adeq_dependence& a, const adeq_dependence& b);

// The failure "Internal error [<location> #<id>]", the format translated.
[[noreturn]] void internal_error_at(std::string_view location, adeq_id id);
// The record of the operation, or that internal error naming `location`.
const adeq_operation& operation_at(const adequation_graph& g, adeq_id id, const char* location);
adeq_operation& operation_at_mut(adequation_graph& g, adeq_id id, const char* location);

}  // namespace Adequation_spec
