// A hash table that iterates in insertion order.
//
// The duration tables of operator and medium definitions are written back to
// files and listed by editors in their iteration order, so that order must not
// depend on hashing: entries live in a vector in the order their keys were
// first added, beside a hash index from key to position. Replacing the value
// of a key keeps its place. Lookups are constant-time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Ordered_table {

// Hash of a pair, from the hashes of its two members.
struct Pair_hash {
  template <class A, class B>
  std::size_t operator()(const std::pair<A, B>& p) const {
    const std::size_t h = std::hash<A>{}(p.first);
    return h ^ (std::hash<B>{}(p.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

template <class K, class V, class Hash = std::hash<K>>
class table {
 public:
  using entry = std::pair<K, V>;
  using const_iterator = typename std::vector<entry>::const_iterator;

  const V* find(const K& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool mem(const K& key) const { return index_.count(key) != 0; }

  // Binds key to value: in place when the key is present, at the end
  // otherwise.
  void replace(const K& key, V value) {
    const auto [it, fresh] = index_.emplace(key, entries_.size());
    if (fresh)
      entries_.emplace_back(key, std::move(value));
    else
      entries_[it->second].second = std::move(value);
  }

  void clear() {
    entries_.clear();
    index_.clear();
  }

  // The entries of the two keys exchange their keys, each keeping its
  // place (a key without entry gets none).
  void swap_keys(const K& a, const K& b) {
    if (a == b) return;
    const auto ia = index_.find(a), ib = index_.find(b);
    const std::size_t none = entries_.size();
    const std::size_t pa = ia == index_.end() ? none : ia->second, pb = ib == index_.end() ? none : ib->second;
    if (pa != none) index_.erase(a);
    if (pb != none) index_.erase(b);
    if (pa != none) {
      entries_[pa].first = b;
      index_.emplace(b, pa);
    }
    if (pb != none) {
      entries_[pb].first = a;
      index_.emplace(a, pb);
    }
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const std::vector<entry>& entries() const { return entries_; }

  // Same entries in the same order.
  friend bool operator==(const table& a, const table& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<entry> entries_;
  std::unordered_map<K, std::size_t, Hash> index_;
};

}  // namespace Ordered_table
