// Entity tables of the code generator.
//
// Every table of the macro-executive generator (operators, media,
// connexions, memories, data, operations, buffers, semaphores, threads,
// processors, options) is a `table`: a persistent map from integer keys to
// records that allocates the key itself. A fresh table gives 1 to its first
// record, then 2, 3, ... Keys are never reused: a table and every table
// derived from it by `add`, `remove` or `modify` share one id counter, so two
// versions of one table never hand out the same key. Every operation that
// returns a table leaves the table it was given valid and unchanged.
//
// The order in which a table is walked decides the order of operators,
// buffers, semaphores and operations in the generated files, and it depends
// on the implementation, chosen once per run by the environment variable
// TMAP_ARRAY:
//   - unset: a little-endian Patricia tree. `iter` and `find` visit the keys
//     in ascending order of their bit-reversed value (keys 1..7 as 4, 2, 6,
//     1, 5, 3, 7); `fold` visits them in exactly the reverse order (7, 3, 5,
//     1, 6, 2, 4), so a list built by prepending during a fold comes out in
//     iteration order.
//   - set, to any value including the empty string: an array indexed by key.
//     `iter`, `find` and `fold` all visit the keys in ascending order.
// The array form is a persistent array (a radix tree of 32-slot nodes with
// path copying) that grows as keys are allocated, instead of reserving a
// million slots per table up front; its look-ups cost a few steps whatever
// the table's size. Both forms keep their number of keys, so `card` costs
// nothing.
//
// A table made at once from its records (`of_list`) holds them in one array
// by key, with their iteration order computed once, until it is changed: a
// look-up costs one step and a walk reads the records in place, whatever the
// form. `modify_all` of such a table gives another array; `add`, `remove`
// and `modify` first copy the records into the tree of the table's form.
//
// A table remembers the implementation it was created with; `select` changes
// the one that new tables get (start-up, tests).
//
// The per-entity pattern of the generator units (equal_X, create_X, add_X,
// lookup_X, get_X_id, get_X) is built on `lookup` and `get_id` below: since
// `add` accepts duplicates, both return the first equal record in iteration
// order.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/utils.hpp"

namespace Tmap {

// A key of a table: an id it allocated.
using key = std::int64_t;

enum class implementation { patricia, array };

// The implementation TMAP_ARRAY asks for, read from the environment now:
// `array` when the variable is defined, whatever its value.
implementation implementation_of_environment();
// The implementation of the tables created from now on. The first call reads
// the environment once (`init` does it at start-up); `select` overrides it.
implementation selected();
void select(implementation impl);
// Reads TMAP_ARRAY: the programs call it at start-up, before any table exists.
void init();

// The key as a plain integer (`Tmap.int`; `int` is a keyword here).
inline std::int64_t int_(key k) { return k; }
// Integer comparison: -1, 0 or 1.
inline int compare_key(key a, key b) { return a < b ? -1 : (a > b ? 1 : 0); }

namespace detail {

// --- Patricia tree ---------------------------------------------------------
// Keys are handled as unsigned 64-bit words, so that every bit operation is
// defined for every key.
// A branch, or (bit 0) the head of a leaf, which holds the value after it:
// branches stay small whatever the size of the records, so that the path
// an insertion copies costs a few words per level.
template <class V>
struct pnode {
  std::uint64_t prefix = 0;  // the key of a leaf
  std::uint64_t bit = 0;     // the branching bit; 0 for a leaf
  std::shared_ptr<const pnode> zero, one;
  std::int64_t count = 1;
};
template <class V>
struct pleaf : pnode<V> {
  explicit pleaf(V v) : value(std::move(v)) {}
  V value;
};
template <class V>
const V& value_of(const pnode<V>* leaf) {
  return static_cast<const pleaf<V>*>(leaf)->value;
}

inline std::uint64_t lowest_bit(std::uint64_t x) { return x & (~x + 1); }
inline std::uint64_t branching_bit(std::uint64_t p0, std::uint64_t p1) { return lowest_bit(p0 ^ p1); }
inline std::uint64_t mask(std::uint64_t p, std::uint64_t m) { return p & (m - 1); }
inline bool zero_bit(std::uint64_t k, std::uint64_t m) { return (k & m) == 0; }
inline bool match_prefix(std::uint64_t k, std::uint64_t p, std::uint64_t m) { return mask(k, m) == p; }

template <class V>
using pptr = std::shared_ptr<const pnode<V>>;

template <class V>
pptr<V> leaf(std::uint64_t k, V v) {
  auto n = std::make_shared<pleaf<V>>(std::move(v));
  n->prefix = k;
  return n;
}

template <class V>
pptr<V> branch(std::uint64_t p, std::uint64_t m, pptr<V> t0, pptr<V> t1) {
  auto n = std::make_shared<pnode<V>>();
  n->prefix = p;
  n->bit = m;
  n->count = t0->count + t1->count;
  n->zero = std::move(t0);
  n->one = std::move(t1);
  return n;
}

template <class V>
pptr<V> join(std::uint64_t p0, pptr<V> t0, std::uint64_t p1, pptr<V> t1) {
  const std::uint64_t m = branching_bit(p0, p1);
  if (zero_bit(p0, m)) return branch<V>(mask(p0, m), m, std::move(t0), std::move(t1));
  return branch<V>(mask(p0, m), m, std::move(t1), std::move(t0));
}

// Depth is bounded by the 64 bits of a key. The value is moved once, into
// its leaf.
template <class V>
pptr<V> insert(const pptr<V>& t, std::uint64_t k, V&& v) {
  if (!t) return leaf<V>(k, std::move(v));
  if (t->bit == 0) {
    if (t->prefix == k) return leaf<V>(k, std::move(v));
    return join<V>(k, leaf<V>(k, std::move(v)), t->prefix, t);
  }
  if (!match_prefix(k, t->prefix, t->bit)) return join<V>(k, leaf<V>(k, std::move(v)), t->prefix, t);
  if (zero_bit(k, t->bit)) return branch<V>(t->prefix, t->bit, insert<V>(t->zero, k, std::move(v)), t->one);
  return branch<V>(t->prefix, t->bit, t->zero, insert<V>(t->one, k, std::move(v)));
}

// Several records at once, as (key, value) pairs with distinct keys. The
// builders below partition pointers to the entries, not the entries.
template <class V>
using entry = std::pair<std::uint64_t, V>;
template <class V>
using entry_ref = entry<V>*;

// The tree of the keys of the range (not empty). A Patricia tree depends
// only on its set of keys, so this is the tree that inserting them one by one
// gives; it is built with one node per leaf and per branch.
template <class V>
pptr<V> pbuild(entry_ref<V>* first, entry_ref<V>* last) {
  if (last - first == 1) return leaf<V>((*first)->first, std::move((*first)->second));
  std::uint64_t differ = 0;
  for (const entry_ref<V>* e = first + 1; e != last; ++e) differ |= (*e)->first ^ (*first)->first;
  const std::uint64_t m = lowest_bit(differ);
  entry_ref<V>* mid = std::partition(first, last, [m](entry_ref<V> e) { return zero_bit(e->first, m); });
  return branch<V>(mask((*first)->first, m), m, pbuild<V>(first, mid), pbuild<V>(mid, last));
}

// The tree with the values of the range's keys, all present in it, replaced;
// each node on the way to them is copied once.
template <class V>
pptr<V> preplace(const pptr<V>& t, entry_ref<V>* first, entry_ref<V>* last) {
  if (first == last) return t;
  if (t->bit == 0) return leaf<V>(t->prefix, std::move((*first)->second));
  const std::uint64_t m = t->bit;
  entry_ref<V>* mid = std::partition(first, last, [m](entry_ref<V> e) { return zero_bit(e->first, m); });
  return branch<V>(t->prefix, m, preplace<V>(t->zero, first, mid), preplace<V>(t->one, mid, last));
}

template <class V>
pptr<V> erase(const pptr<V>& t, std::uint64_t k) {
  if (!t) return t;
  if (t->bit == 0) return t->prefix == k ? nullptr : t;
  if (!match_prefix(k, t->prefix, t->bit)) return t;
  if (zero_bit(k, t->bit)) {
    pptr<V> z = erase<V>(t->zero, k);
    if (z == t->zero) return t;
    if (!z) return t->one;
    return branch<V>(t->prefix, t->bit, std::move(z), t->one);
  }
  pptr<V> o = erase<V>(t->one, k);
  if (o == t->one) return t;
  if (!o) return t->zero;
  return branch<V>(t->prefix, t->bit, t->zero, std::move(o));
}

// Follows the branching bits without testing prefixes; the leaf decides.
template <class V>
const V* pfind(const pnode<V>* t, std::uint64_t k) {
  while (t != nullptr && t->bit != 0) t = (zero_bit(k, t->bit) ? t->zero : t->one).get();
  if (t == nullptr || t->prefix != k) return nullptr;
  return &value_of<V>(t);
}

// Zero side, then one side. `f` returns true to stop.
template <class V, class F>
bool piter(const pnode<V>* t, F& f) {
  if (t == nullptr) return false;
  if (t->bit == 0) return f(static_cast<key>(t->prefix), value_of<V>(t));
  return piter<V>(t->zero.get(), f) || piter<V>(t->one.get(), f);
}

// One side, then zero side: the reverse of `piter`.
template <class V, class F>
void pfold(const pnode<V>* t, F& f) {
  if (t == nullptr) return;
  if (t->bit == 0) {
    f(static_cast<key>(t->prefix), value_of<V>(t));
    return;
  }
  pfold<V>(t->one.get(), f);
  pfold<V>(t->zero.get(), f);
}

// --- Persistent array --------------------------------------------------------
// A radix tree of `width`-slot nodes: `levels` inner levels above the leaves,
// so it holds the keys 0 .. width^(levels + 1) - 1. It grows by one level when
// a key beyond its capacity is stored; nothing outside a node is touched.
inline constexpr int slot_bits = 5;
inline constexpr std::uint64_t width = std::uint64_t{1} << slot_bits;

template <class V>
struct anode {
  std::array<std::shared_ptr<const anode>, width> kids{};  // inner nodes
  std::array<std::shared_ptr<const V>, width> vals{};      // leaves
};

template <class V>
using aptr = std::shared_ptr<const anode<V>>;

inline std::uint64_t capacity(int levels) {
  return levels >= 12 ? ~std::uint64_t{0} : (std::uint64_t{1} << (slot_bits * (levels + 1)));
}
inline std::size_t slot_of(std::uint64_t k, int level) {
  return static_cast<std::size_t>((k >> (slot_bits * level)) & (width - 1));
}

template <class V>
const V* afind(const anode<V>* t, int levels, std::uint64_t k) {
  if (k >= capacity(levels)) return nullptr;
  for (int level = levels; t != nullptr && level > 0; --level) t = t->kids[slot_of(k, level)].get();
  if (t == nullptr) return nullptr;
  return t->vals[slot_of(k, 0)].get();
}

// The tree with slot k holding v (null: emptied); path copying.
template <class V>
aptr<V> aset(const anode<V>* t, int level, std::uint64_t k, std::shared_ptr<const V> v) {
  auto n = t != nullptr ? std::make_shared<anode<V>>(*t) : std::make_shared<anode<V>>();
  const std::size_t s = slot_of(k, level);
  if (level == 0)
    n->vals[s] = std::move(v);
  else
    n->kids[s] = aset<V>(n->kids[s].get(), level - 1, k, std::move(v));
  return n;
}

// The tree with the slots of the range's keys (ascending, below the
// capacity of `level`) holding their values; each node on the way to them is
// copied (or made) once.
template <class V>
aptr<V> aplace(const anode<V>* t, int level, entry<V>* first, entry<V>* last) {
  auto n = t != nullptr ? std::make_shared<anode<V>>(*t) : std::make_shared<anode<V>>();
  while (first != last) {
    const std::size_t s = slot_of(first->first, level);
    entry<V>* run = first;
    while (run != last && slot_of(run->first, level) == s) ++run;
    if (level == 0)
      n->vals[s] = std::make_shared<const V>(std::move(first->second));
    else
      n->kids[s] = aplace<V>(n->kids[s].get(), level - 1, first, run);
    first = run;
  }
  return n;
}

// Ascending keys; `f` returns true to stop. Depth is `levels`, at most 12.
template <class V, class F>
bool aiter(const anode<V>* t, int level, std::uint64_t base, F& f) {
  if (t == nullptr) return false;
  for (std::uint64_t s = 0; s < width; ++s) {
    const std::uint64_t k = base | (s << (slot_bits * level));
    if (level == 0) {
      if (t->vals[s] && f(static_cast<key>(k), *t->vals[s])) return true;
    } else if (aiter<V>(t->kids[s].get(), level - 1, k, f)) {
      return true;
    }
  }
  return false;
}

// The records of the keys 1 .. n (key k at index k - 1) and their indexes
// in the table's iteration order, which is that of a tree holding the same
// keys; versions of one table share the order.
template <class V>
struct flat {
  std::vector<V> values;
  std::shared_ptr<const std::vector<std::uint32_t>> order;
};

inline std::uint64_t bit_reversed(std::uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  x = ((x >> 8) & 0x00FF00FF00FF00FFULL) | ((x & 0x00FF00FF00FF00FFULL) << 8);
  x = ((x >> 16) & 0x0000FFFF0000FFFFULL) | ((x & 0x0000FFFF0000FFFFULL) << 16);
  return (x >> 32) | (x << 32);
}

// The iteration order of the keys 1 .. n, as indexes: ascending for the
// array form, ascending bit-reversed keys for the Patricia tree.
std::shared_ptr<const std::vector<std::uint32_t>> flat_order(implementation impl, std::size_t n);

template <class V>
std::shared_ptr<const flat<V>> make_flat(implementation impl, std::vector<V> values) {
  auto order = flat_order(impl, values.size());
  return std::make_shared<const flat<V>>(flat<V>{std::move(values), std::move(order)});
}

}  // namespace detail

// A persistent table of V records keyed by the ids it allocates.
template <class V>
class table {
 public:
  // An empty table of the selected implementation, its counter at 0.
  table() : impl_(selected()), counter_(std::make_shared<std::int64_t>(0)) {}

  implementation impl() const { return impl_; }
  std::int64_t card() const { return count_; }
  // The last id allocated by this table or a version of it.
  std::int64_t last_id() const { return *counter_; }

  // The value of k; null when k is absent.
  const V* find_ptr(key k) const {
    if (k < 0) return nullptr;
    const auto u = static_cast<std::uint64_t>(k);
    if (flat_) return u >= 1 && u <= flat_->values.size() ? &flat_->values[u - 1] : nullptr;
    if (by_id_) return u < by_id_->size() ? (*by_id_)[u] : nullptr;
    return impl_ == implementation::patricia ? detail::pfind<V>(proot_.get(), u)
                                             : detail::afind<V>(aroot_.get(), levels_, u);
  }

  std::pair<key, table> add(V v) const {
    if (*counter_ >= Utils::max_int) throw Failure("Tmap.add: no id left");
    if (flat_) return thawed().add(std::move(v));
    const key id = ++*counter_;
    return {id, store(id, std::move(v))};
  }

  table remove(key k) const {
    if (find_ptr(k) == nullptr) return *this;
    if (flat_) return thawed().remove(k);
    table t = *this;
    t.by_id_.reset();
    const auto u = static_cast<std::uint64_t>(k);
    if (impl_ == implementation::patricia)
      t.proot_ = detail::erase<V>(proot_, u);
    else
      t.aroot_ = detail::aset<V>(aroot_.get(), levels_, u, nullptr);
    --t.count_;
    return t;
  }

  // Keys that this table never allocated are refused: storing one would
  // let a later `add` hand the same key out again.
  table modify(key k, V v) const {
    if (k < 1 || k > *counter_) throw Invalid_argument("Tmap.modify: the key was not allocated by this table");
    return store(k, std::move(v));
  }

  // The records under the ids 1, 2, ... in order, in a fresh table: what
  // adding them one by one to an empty table gives.
  static table of_values(std::vector<V> values) {
    table t;
    if (values.size() >= static_cast<std::size_t>(Utils::max_int)) throw Failure("Tmap.add: no id left");
    *t.counter_ = static_cast<std::int64_t>(values.size());
    t.count_ = static_cast<std::int64_t>(values.size());
    if (!values.empty()) t.flat_ = detail::make_flat(t.impl_, std::move(values));
    return t;
  }

  // The table in which each key of `changes` holds its value (a later pair
  // for one key wins): what `modify` of each pair in turn gives, with each
  // node of the tree copied at most once.
  table modify_all(std::vector<std::pair<key, V>> changes) const {
    // The positions of the pairs sorted by key, a later pair after an
    // earlier one of the same key (the records themselves are not moved).
    std::vector<std::size_t> order(changes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return changes[a].first < changes[b].first; });
    std::vector<detail::entry<V>> entries;
    entries.reserve(changes.size());
    bool all_present = true;
    for (std::size_t j = 0; j < order.size(); ++j) {
      const key k = changes[order[j]].first;
      if (k < 1 || k > *counter_) throw Invalid_argument("Tmap.modify: the key was not allocated by this table");
      if (j + 1 < order.size() && changes[order[j + 1]].first == k) continue;  // a later pair wins
      all_present = all_present && find_ptr(k) != nullptr;
      entries.emplace_back(static_cast<std::uint64_t>(k), std::move(changes[order[j]].second));
    }
    if (flat_ && all_present) {
      // Every record not changed is copied once into the new array.
      std::vector<V> values;
      values.reserve(flat_->values.size());
      std::size_t next = 0;
      for (std::size_t i = 0; i < flat_->values.size(); ++i) {
        if (next < entries.size() && entries[next].first == i + 1)
          values.push_back(std::move(entries[next++].second));
        else
          values.push_back(flat_->values[i]);
      }
      table t = *this;
      t.flat_ = std::make_shared<const detail::flat<V>>(detail::flat<V>{std::move(values), flat_->order});
      return t;
    }
    if (!all_present) {
      table t = flat_ ? thawed() : *this;
      for (auto& [k, v] : entries) t = t.store(static_cast<key>(k), std::move(v));
      return t;
    }
    table t = *this;
    t.place(std::move(entries), true);
    return t;
  }

  // The same table, with an array from each key to its record beside the
  // tree, so that a look-up by key costs one step instead of a walk down the
  // tree: for the tables that are read many times once built. The array
  // costs one pointer per allocated key; a table derived from this one by
  // `add`, `remove` or `modify` has none.
  table indexed() const {
    if (flat_) return *this;
    table t = *this;
    auto by_id = std::make_shared<std::vector<const V*>>(static_cast<std::size_t>(*counter_) + 1, nullptr);
    iter_until([&](key k, const V& v) {
      if (static_cast<std::uint64_t>(k) < by_id->size()) (*by_id)[static_cast<std::size_t>(k)] = &v;
      return false;
    });
    t.by_id_ = std::move(by_id);
    return t;
  }

  // f(k, v) in iteration order; f returns true to stop. True when stopped.
  template <class F>
  bool iter_until(F f) const {
    if (flat_) {
      for (const std::uint32_t i : *flat_->order)
        if (f(static_cast<key>(i) + 1, flat_->values[i])) return true;
      return false;
    }
    if (impl_ == implementation::patricia) return detail::piter<V>(proot_.get(), f);
    return detail::aiter<V>(aroot_.get(), levels_, 0, f);
  }
  // f(k, v) in fold order.
  template <class F>
  void fold_visit(F f) const {
    if (flat_ && impl_ == implementation::patricia) {
      for (auto i = flat_->order->rbegin(); i != flat_->order->rend(); ++i)
        f(static_cast<key>(*i) + 1, flat_->values[*i]);
      return;
    }
    if (flat_) {
      for (std::size_t i = 0; i < flat_->values.size(); ++i) f(static_cast<key>(i) + 1, flat_->values[i]);
      return;
    }
    if (impl_ == implementation::patricia) {
      detail::pfold<V>(proot_.get(), f);
    } else {
      auto all = [&f](key k, const V& v) {
        f(k, v);
        return false;
      };
      detail::aiter<V>(aroot_.get(), levels_, 0, all);
    }
  }

 private:
  // The same table held as a tree, for a change: each record copied into a
  // node of its own.
  table thawed() const {
    table t = *this;
    t.flat_.reset();
    std::vector<detail::entry<V>> entries;
    entries.reserve(flat_->values.size());
    for (std::size_t i = 0; i < flat_->values.size(); ++i) entries.emplace_back(i + 1, flat_->values[i]);
    t.place(std::move(entries), false);
    return t;
  }

  // Stores the entries (ascending keys, none absent when `present`) into this
  // table's tree; the count is the caller's.
  void place(std::vector<detail::entry<V>> entries, bool present) {
    if (entries.empty()) return;
    by_id_.reset();
    if (impl_ == implementation::patricia) {
      std::vector<detail::entry_ref<V>> refs;
      refs.reserve(entries.size());
      for (auto& e : entries) refs.push_back(&e);
      proot_ = present ? detail::preplace<V>(proot_, refs.data(), refs.data() + refs.size())
                       : detail::pbuild<V>(refs.data(), refs.data() + refs.size());
      return;
    }
    while (entries.back().first >= detail::capacity(levels_)) {
      auto up = std::make_shared<detail::anode<V>>();
      up->kids[0] = aroot_;
      aroot_ = std::move(up);
      ++levels_;
    }
    aroot_ = detail::aplace<V>(aroot_.get(), levels_, entries.data(), entries.data() + entries.size());
  }

  table store(key k, V v) const {
    if (flat_) return thawed().store(k, std::move(v));
    table t = *this;
    t.by_id_.reset();
    const auto u = static_cast<std::uint64_t>(k);
    const bool present = find_ptr(k) != nullptr;
    if (impl_ == implementation::patricia) {
      t.proot_ = detail::insert<V>(proot_, u, std::move(v));
    } else {
      while (u >= detail::capacity(t.levels_)) {
        auto up = std::make_shared<detail::anode<V>>();
        up->kids[0] = t.aroot_;
        t.aroot_ = std::move(up);
        ++t.levels_;
      }
      t.aroot_ = detail::aset<V>(t.aroot_.get(), t.levels_, u, std::make_shared<const V>(std::move(v)));
    }
    if (!present) ++t.count_;
    return t;
  }

  implementation impl_;
  std::shared_ptr<std::int64_t> counter_;  // shared by every version
  std::int64_t count_ = 0;
  detail::pptr<V> proot_;
  detail::aptr<V> aroot_;
  int levels_ = 0;
  // The records by key (`indexed`), pointing into the tree above; none for a
  // table changed since.
  std::shared_ptr<const std::vector<const V*>> by_id_;
  // A table made at once from its records (`of_values`) and not changed
  // since keeps them in one array, in place of the tree above (empty then).
  std::shared_ptr<const detail::flat<V>> flat_;
};

// ---------------------------------------------------------------------------
// The operations

// An empty table. The default record is what the system's array tables filled
// their free slots with; no slot is kept for an absent key here, so it is
// not stored, and it is never returned.
template <class V>
table<V> create(const V& /*default_value*/) {
  return table<V>();
}

// The value of k; Not_found when k is absent.
template <class V>
const V& get(const table<V>& t, key k) {
  const V* v = t.find_ptr(k);
  if (v == nullptr) throw Not_found();
  return *v;
}

// Allocates the next id and stores v under it: (id, new table).
template <class V>
std::pair<key, table<V>> add(const table<V>& t, V v) {
  return t.add(std::move(v));
}

// acc = f(k, v, acc) for every key, in fold order.
template <class F, class V, class A>
A fold(F f, const table<V>& t, A acc) {
  t.fold_visit([&](key k, const V& v) { acc = f(k, v, std::move(acc)); });
  return acc;
}

// f(k, v) for every key, in iteration order.
template <class F, class V>
void iter(F f, const table<V>& t) {
  t.iter_until([&](key k, const V& v) {
    f(k, v);
    return false;
  });
}

// The first key, in iteration order, whose value satisfies pred.
template <class V, class P>
std::optional<key> find_opt(const table<V>& t, P pred) {
  std::optional<key> found;
  t.iter_until([&](key k, const V& v) {
    if (!pred(v)) return false;
    found = k;
    return true;
  });
  return found;
}

// The same; Not_found when no value satisfies pred.
template <class V, class P>
key find(const table<V>& t, P pred) {
  const std::optional<key> k = find_opt(t, pred);
  if (!k) throw Not_found();
  return *k;
}

// A fresh table holding the values under the ids 1, 2, ... in order: the
// table that adding them one by one to an empty table gives, built with one
// node per record.
template <class V>
table<V> of_list(std::vector<V> values) {
  return table<V>::of_values(std::move(values));
}

// The table in which each key of `changes` holds its value, a later pair for
// one key winning: the table that `modify` of each pair in turn gives, each
// node copied at most once. Invalid_argument for a key the table never
// allocated.
template <class V>
table<V> modify_all(const table<V>& t, std::vector<std::pair<key, V>> changes) {
  return t.modify_all(std::move(changes));
}

// The table without k (itself when k is absent).
template <class V>
table<V> remove(const table<V>& t, key k) {
  return t.remove(k);
}

// The table in which k holds v; k keeps its place in the iteration order.
// Invalid_argument for a key the table never allocated.
template <class V>
table<V> modify(const table<V>& t, key k, V v) {
  return t.modify(k, std::move(v));
}

template <class V>
std::int64_t card(const table<V>& t) {
  return t.card();
}

// The keys in iteration order.
template <class V>
std::vector<key> keys(const table<V>& t) {
  std::vector<key> out;
  out.reserve(static_cast<std::size_t>(t.card()));
  iter([&](key k, const V&) { out.push_back(k); }, t);
  return out;
}

// ---------------------------------------------------------------------------
// The per-entity pattern

// `lookup_X`: the first key, in iteration order, whose record is equal to x
// (eq(x, candidate)); absent when none is.
template <class V, class Eq>
std::optional<key> lookup(const table<V>& t, const V& x, Eq eq) {
  return find_opt(t, [&](const V& candidate) { return eq(x, candidate); });
}

// `get_X_id`: the same, failing with the unit's message when absent.
template <class V, class Eq>
key get_id(const table<V>& t, const V& x, Eq eq, const std::string& message) {
  const std::optional<key> k = lookup(t, x, eq);
  if (!k) throw Failure(message);
  return *k;
}

}  // namespace Tmap
