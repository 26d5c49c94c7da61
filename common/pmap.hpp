// Persistent ordered maps: the value-semantics map of the system.
//
// A `pmap` binds keys, ordered by a three-way comparison (the generic order
// by default), to values. It is the balanced tree of the ordered sets with a
// (key, value) binding in each node: a copy costs a reference count, and
// every update (add, remove, update) copies only the O(log n) nodes on its
// path, sharing the rest with the old map, which stays usable. Building a map
// of n bindings one update at a time costs O(n log n) in all.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/compare.hpp"
#include "common/failure.hpp"
#include "common/ptree.hpp"

namespace Pmap {

namespace detail {
struct Names {
  static constexpr const char* bal = "Pmap.bal";
  static constexpr const char* remove_min = "Pmap.remove_min_binding";
};
}  // namespace detail

template <class K, class V, class Cmp = Utils::Compare>
class pmap {
 public:
  using key_type = K;
  using mapped_type = V;
  using binding = std::pair<K, V>;
  using tree = Ptree::Tree<binding>;
  using ops = Ptree::Ops<binding, Ptree::First_key, Cmp, detail::Names>;
  using const_iterator = Ptree::Iterator<binding>;

  // The empty map.
  pmap() = default;
  static pmap empty() { return pmap(); }
  // The map of bindings given in strictly increasing key order (the caller
  // vouches for it), built in linear time.
  template <class Range>
  static pmap of_sorted(const Range& sorted) {
    return pmap(ops::of_sorted(sorted));
  }
  // The same from the bindings get(0), ..., get(n - 1).
  template <class Get>
  static pmap of_sorted_fn(std::size_t n, const Get& get) {
    return pmap(ops::of_sorted_fn(n, get));
  }

  bool is_empty() const { return !root_; }
  bool mem(const K& k) const { return ops::find(k, root_) != nullptr; }

  // The value bound to k; Not_found when k is unbound.
  const V& find(const K& k) const {
    const V* v = find_ptr(k);
    if (v == nullptr) throw Not_found();
    return *v;
  }
  std::optional<V> find_opt(const K& k) const {
    const V* v = find_ptr(k);
    return v == nullptr ? std::nullopt : std::optional<V>(*v);
  }
  // The value bound to k without a copy, or null; valid while this map (or
  // any map sharing the binding) lives.
  const V* find_ptr(const K& k) const {
    const binding* b = ops::find(k, root_);
    return b == nullptr ? nullptr : &b->second;
  }

  // The map with k bound to v, replacing an earlier binding of k.
  pmap add(K k, V v) const { return pmap(ops::add(binding(std::move(k), std::move(v)), root_, true)); }
  // The map without k; the very same map when k is unbound.
  pmap remove(const K& k) const { return pmap(ops::remove(k, root_)); }
  // The map with k bound to f(current value or nothing), or without k when
  // f gives nothing; one walk down the tree. f takes std::optional<V>.
  template <class F>
  pmap update(const K& k, F f) const {
    auto g = [&](const binding* b) -> std::optional<binding> {
      std::optional<V> v = f(b == nullptr ? std::optional<V>() : std::optional<V>(b->second));
      if (!v) return std::nullopt;
      return binding(b == nullptr ? k : b->first, std::move(*v));
    };
    return pmap(ops::update(k, g, root_));
  }

  // f(k, v) for every binding in increasing key order.
  template <class F>
  void iter(F f) const {
    for (const binding& b : *this) f(b.first, b.second);
  }
  // acc = f(k, v, acc) for every binding in increasing key order.
  template <class F, class Acc>
  Acc fold(F f, Acc acc) const {
    for (const binding& b : *this) acc = f(b.first, b.second, std::move(acc));
    return acc;
  }
  template <class P>
  bool for_all(P p) const {
    for (const binding& b : *this)
      if (!p(b.first, b.second)) return false;
    return true;
  }
  template <class P>
  bool exists(P p) const {
    for (const binding& b : *this)
      if (p(b.first, b.second)) return true;
    return false;
  }
  // The bindings for which p(k, v) holds; p called in increasing key order.
  template <class P>
  pmap filter(P p) const {
    auto q = [&](const binding& b) { return p(b.first, b.second); };
    return pmap(ops::filter(q, root_));
  }

  std::int64_t cardinal() const { return ops::cardinal(root_); }
  // The bindings of the smallest and largest keys; Not_found when empty.
  const binding& min_binding() const { return checked(ops::min_elt(root_)); }
  const binding& max_binding() const { return checked(ops::max_elt(root_)); }
  // Every binding in increasing key order.
  std::vector<binding> bindings() const { return std::vector<binding>(begin(), end()); }

  const_iterator begin() const { return ops::begin(root_); }
  const_iterator end() const { return ops::end(); }

  const tree& root() const { return root_; }
  int height() const { return ops::height(root_); }
  // True when both are the very same tree, not merely equal maps.
  bool identical(const pmap& other) const { return root_ == other.root_; }

  // Maps compare by their bindings in increasing key order: keys by Cmp,
  // values by the generic order.
  friend bool operator==(const pmap& a, const pmap& b) { return compare_maps(a, b) == 0; }
  friend std::weak_ordering operator<=>(const pmap& a, const pmap& b) {
    return Ptree::ordering_of(compare_maps(a, b));
  }

 private:
  explicit pmap(tree t) : root_(std::move(t)) {}
  static const binding& checked(const binding* b) {
    if (b == nullptr) throw Not_found();
    return *b;
  }
  static int compare_maps(const pmap& a, const pmap& b) {
    return ops::compare(a.root_, b.root_, [](const binding& x, const binding& y) {
      const int c = Cmp{}(x.first, y.first);
      return c != 0 ? c : Utils::compare(x.second, y.second);
    });
  }

  tree root_;
};

}  // namespace Pmap
