// The standard ordered set of elements with a given total order.
//
// `Utils::Make<T, Cmp>` is the set type for elements T ordered by the
// three-way comparison Cmp (the generic order by default): a persistent
// balanced tree whose updates share structure with the old set, so a set is
// a value that is cheap to copy. Union, intersection and difference split
// one tree around the other's elements: O(m log(n/m + 1)) for sizes m <= n.
//
// Sets compare by their elements in increasing order, so a set of sets (or a
// record holding a set) orders with the generic order too. `union` being a
// keyword, the union is `union_`. `a.subset(b)` tells whether a is a subset
// of b.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "common/compare.hpp"
#include "common/failure.hpp"
#include "common/ptree.hpp"

namespace Utils {

template <class T, class Cmp = Utils::Compare>
class Make {
 public:
  using elt = T;
  using t = Make;
  using tree = Ptree::Tree<T>;
  using ops = Ptree::Ops<T, Ptree::Self_key, Cmp, Ptree::Set_names>;
  using const_iterator = Ptree::Iterator<T>;

  // The empty set.
  Make() = default;
  // The set held by a tree; the caller vouches for its order and balance.
  explicit Make(tree t) : root_(std::move(t)) {}

  static Make empty() { return Make(); }
  static Make singleton(const T& x) { return Make(ops::create(nullptr, x, nullptr)); }
  // The set of the elements, added from left to right.
  template <class Range>
  static Make from_list(const Range& elements) {
    tree s;
    for (const T& x : elements) s = ops::add(x, s, false);
    return Make(std::move(s));
  }
  static Make from_list(std::initializer_list<T> elements) { return from_list<std::initializer_list<T>>(elements); }
  // The set of elements given in strictly increasing order (the caller
  // vouches for it), built in linear time.
  template <class Range>
  static Make of_sorted(const Range& sorted) {
    return Make(ops::of_sorted(sorted));
  }
  // The same for the elements get(0), ..., get(n - 1).
  template <class Get>
  static Make of_sorted_fn(std::size_t n, const Get& get) {
    return Make(ops::of_sorted_fn(n, get));
  }

  bool is_empty() const { return !root_; }
  bool mem(const T& x) const { return ops::find(x, root_) != nullptr; }
  // The very same set when x is already present.
  Make add(const T& x) const { return Make(ops::add(x, root_, false)); }
  // The very same set when x is absent.
  Make remove(const T& x) const { return Make(ops::remove(x, root_)); }

  Make union_(const Make& s) const { return Make(ops::union_(root_, s.root_)); }
  Make inter(const Make& s) const { return Make(ops::inter(root_, s.root_)); }
  Make diff(const Make& s) const { return Make(ops::diff(root_, s.root_)); }

  // -1, 0 or 1: the two increasing sequences of elements compared
  // lexicographically by Cmp.
  int compare(const Make& s) const {
    return ops::compare(root_, s.root_, [](const T& x, const T& y) { return Cmp{}(x, y); });
  }
  bool equal(const Make& s) const { return compare(s) == 0; }
  // True when every element of this set is in s.
  bool subset(const Make& s) const {
    for (const T& x : *this)
      if (!s.mem(x)) return false;
    return true;
  }

  // f(x) for every element in increasing order.
  template <class F>
  void iter(F f) const {
    for (const T& x : *this) f(x);
  }
  // acc = f(x, acc) for every element x in increasing order.
  template <class F, class Acc>
  Acc fold(F f, Acc acc) const {
    for (const T& x : *this) acc = f(x, std::move(acc));
    return acc;
  }
  // Both try the root element, then the left subtree, then the right one,
  // and stop as soon as the answer is known.
  template <class P>
  bool for_all(P p) const {
    auto fails = [&](const T& x) { return !p(x); };
    return !ops::exists(fails, root_);
  }
  template <class P>
  bool exists(P p) const {
    return ops::exists(p, root_);
  }
  // The elements that satisfy p; p called in increasing order.
  template <class P>
  Make filter(P p) const {
    return Make(ops::filter(p, root_));
  }
  // (the elements that satisfy p, the others); p called in increasing order.
  template <class P>
  std::pair<Make, Make> partition(P p) const {
    auto [yes, no] = ops::partition(p, root_);
    return {Make(std::move(yes)), Make(std::move(no))};
  }

  std::int64_t cardinal() const { return ops::cardinal(root_); }
  // The elements in increasing order.
  std::vector<T> elements() const { return std::vector<T>(begin(), end()); }
  // The smallest and largest elements; Not_found for the empty set.
  const T& min_elt() const { return checked(ops::min_elt(root_)); }
  const T& max_elt() const { return checked(ops::max_elt(root_)); }
  // Some element (the smallest); Not_found for the empty set.
  const T& choose() const { return min_elt(); }
  // (the elements below x, whether x is present, the elements above x).
  std::tuple<Make, bool, Make> split(const T& x) const {
    auto s = ops::split(x, root_);
    return {Make(std::move(s.below)), s.present, Make(std::move(s.above))};
  }

  // The union of f(x) over every element x, folded in increasing order from
  // the empty set.
  template <class F>
  Make map_union(F f) const {
    return fold([&](const T& x, Make acc) { return f(x).union_(acc); }, Make());
  }

  const_iterator begin() const { return ops::begin(root_); }
  const_iterator end() const { return ops::end(); }

  const tree& root() const { return root_; }
  // 0 for the empty set, 1 + the larger height of the subtrees for a node.
  int height() const { return ops::height(root_); }
  // The parts of the root node; Invalid_argument "Set.node" for the empty set.
  Make left() const { return Make(node().l); }
  const T& element() const { return node().v; }
  Make right() const { return Make(node().r); }
  // True when both are the very same tree, not merely equal sets.
  bool identical(const Make& other) const { return root_ == other.root_; }

  friend bool operator==(const Make& a, const Make& b) { return a.compare(b) == 0; }
  friend std::weak_ordering operator<=>(const Make& a, const Make& b) { return Ptree::ordering_of(a.compare(b)); }

 private:
  const Ptree::Node<T>& node() const {
    if (!root_) throw Invalid_argument("Set.node");
    return *root_;
  }
  static const T& checked(const T* x) {
    if (x == nullptr) throw Not_found();
    return *x;
  }

  tree root_;
};

}  // namespace Utils
