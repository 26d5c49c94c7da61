// A hash map for the large indexes built while an application is read,
// flattened or converted (10^5 entries and more), where a node per entry
// (std::unordered_map) costs an allocation per insertion and a cache miss
// per look-up.
//
// The entries lie in one vector, in insertion order (the order of
// iteration); a power-of-two table of (entry position, hash bits) finds
// them by linear probing (at most 2^32 - 1 entries). No erase: the indexes only grow, then go away
// whole. Pointers to values stay good until the next insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Flat_map {

template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class flat_map {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = typename std::vector<value_type>::iterator;

  flat_map() = default;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Room for n entries in all without a new table.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (n > capacity_limit()) rehash(table_size_for(n));
  }

  // The value of k; null when absent.
  const V* find(const K& k) const {
    if (entries_.empty()) return nullptr;
    const std::size_t h = hash_of(k);
    const std::uint32_t tag = tag_of(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const slot& s = table_[i];
      if (s.index == empty_slot) return nullptr;
      if (s.tag == tag && Equal{}(entries_[s.index].first, k)) return &entries_[s.index].second;
    }
  }
  V* find(const K& k) { return const_cast<V*>(static_cast<const flat_map&>(*this).find(k)); }
  std::size_t count(const K& k) const { return find(k) != nullptr ? 1 : 0; }

  // The value of k, made from args when k is absent (then true).
  template <class... Args>
  std::pair<V*, bool> try_emplace(const K& k, Args&&... args) {
    if (entries_.size() + 1 > capacity_limit()) rehash(table_size_for(entries_.size() + 1));
    const std::size_t h = hash_of(k);
    const std::uint32_t tag = tag_of(h);
    std::size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      const slot& s = table_[i];
      if (s.index == empty_slot) break;
      if (s.tag == tag && Equal{}(entries_[s.index].first, k)) return {&entries_[s.index].second, false};
    }
    table_[i] = slot{static_cast<std::uint32_t>(entries_.size()), tag};
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(k),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    return {&entries_.back().second, true};
  }
  V& operator[](const K& k) { return *try_emplace(k).first; }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }

 private:
  static constexpr std::uint32_t empty_slot = 0xffffffffu;
  struct slot {
    std::uint32_t index = empty_slot;
    std::uint32_t tag = 0;
  };

  // The hash mixed, so that keys whose hashes differ only in high bits (or
  // are multiples of the table size) spread over the table.
  static std::size_t hash_of(const K& k) {
    std::uint64_t h = static_cast<std::uint64_t>(Hash{}(k));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
  static std::uint32_t tag_of(std::size_t h) { return static_cast<std::uint32_t>(h >> 32) ^ static_cast<std::uint32_t>(h); }
  // At most 7/8 of the table in use.
  std::size_t capacity_limit() const { return table_.size() - table_.size() / 8; }
  static std::size_t table_size_for(std::size_t n) {
    std::size_t size = 16;
    while (size - size / 8 < n) size *= 2;
    return size;
  }
  void rehash(std::size_t size) {
    table_.assign(size, slot{});
    mask_ = size - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      const std::size_t h = hash_of(entries_[e].first);
      std::size_t i = h & mask_;
      while (table_[i].index != empty_slot) i = (i + 1) & mask_;
      table_[i] = slot{static_cast<std::uint32_t>(e), tag_of(h)};
    }
  }

  std::vector<value_type> entries_;
  std::vector<slot> table_;
  std::size_t mask_ = 0;
};

}  // namespace Flat_map
