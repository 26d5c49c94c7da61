// Immutable ordered sets of values of any type, ordered by the system's
// generic total order unless another three-way comparison is given, so that a
// set of arbitrary values (pairs, lists, records) needs no comparison of its
// own.
//
// A `pset` is either empty or a node (left subtree, element, right subtree,
// height); every element of the left subtree is below the node's element and
// every element of the right subtree above it. The heights of the two
// subtrees of a node differ by at most 2. A set is a value: every update
// returns a new set sharing its unchanged subtrees with the old one, which
// stays usable.
//
// The operations are free functions taking the set last, as in
// `Pset::add(x, s)`; the balancing operations `create`, `bal`, `merge` and
// `remove_min_elt` are offered too.
#pragma once

#include <type_traits>
#include <utility>

#include "common/compare.hpp"
#include "common/ordered_set.hpp"

namespace Pset {

// The set type is the standard ordered set over the generic order; these
// functions add the operations of the polymorphic set on top of it.
template <class T, class Cmp = Utils::Compare>
using pset = Utils::Make<T, Cmp>;

template <class T, class Cmp = Utils::Compare>
pset<T, Cmp> empty() {
  return pset<T, Cmp>();
}

template <class T, class Cmp>
bool is_empty(const pset<T, Cmp>& s) {
  return s.is_empty();
}

template <class T, class Cmp>
int height(const pset<T, Cmp>& s) {
  return s.height();
}

// The node (l, x, r) with height 1 + the larger height of l and r.
template <class T, class Cmp>
pset<T, Cmp> create(const pset<T, Cmp>& l, const std::type_identity_t<T>& x, const pset<T, Cmp>& r) {
  return pset<T, Cmp>(pset<T, Cmp>::ops::create(l.root(), x, r.root()));
}

// The node (l, x, r) rebalanced by one rotation when the heights of l and r
// differ by more than 2; Invalid_argument "Set.bal" when a subtree the
// rotation needs is empty.
template <class T, class Cmp>
pset<T, Cmp> bal(const pset<T, Cmp>& l, const std::type_identity_t<T>& x, const pset<T, Cmp>& r) {
  return pset<T, Cmp>(pset<T, Cmp>::ops::bal(l.root(), x, r.root()));
}

template <class T, class Cmp>
bool mem(const std::type_identity_t<T>& x, const pset<T, Cmp>& s) {
  return s.mem(x);
}

// s itself (the very same value) when an equal element is present.
template <class T, class Cmp>
pset<T, Cmp> add(const std::type_identity_t<T>& x, const pset<T, Cmp>& s) {
  return s.add(x);
}

// s without x (s itself when x is absent); the node of x gives way to the
// merge of its two subtrees.
template <class T, class Cmp>
pset<T, Cmp> remove(const std::type_identity_t<T>& x, const pset<T, Cmp>& s) {
  return s.remove(x);
}

// The smallest element; Not_found for the empty set.
template <class T, class Cmp>
const T& min_elt(const pset<T, Cmp>& s) {
  return s.min_elt();
}

// s without its smallest element; Invalid_argument "Set.remove_min_elt" for
// the empty set.
template <class T, class Cmp>
pset<T, Cmp> remove_min_elt(const pset<T, Cmp>& s) {
  return pset<T, Cmp>(pset<T, Cmp>::ops::remove_min_elt(s.root()));
}

// The union of t1 and t2, every element of t1 below every element of t2,
// their heights within 2 of each other.
template <class T, class Cmp>
pset<T, Cmp> merge(const pset<T, Cmp>& t1, const pset<T, Cmp>& t2) {
  return pset<T, Cmp>(pset<T, Cmp>::ops::merge(t1.root(), t2.root()));
}

// f(x) for every element in increasing order.
template <class F, class T, class Cmp>
void iter(F f, const pset<T, Cmp>& s) {
  s.iter(f);
}

// acc = f(x, acc) for every element x in increasing order.
template <class F, class T, class Cmp, class Acc>
Acc fold(F f, const pset<T, Cmp>& s, Acc acc) {
  return s.fold(f, std::move(acc));
}

// p tried on the root element, then the left subtree, then the right one;
// stops at the first success.
template <class P, class T, class Cmp>
bool exists(P p, const pset<T, Cmp>& s) {
  return s.exists(p);
}

// The elements that satisfy p, added one by one to the empty set while
// visiting the root, then the left subtree, then the right one.
template <class P, class T, class Cmp>
pset<T, Cmp> filter(P p, const pset<T, Cmp>& s) {
  using tree = typename pset<T, Cmp>::tree;
  using ops = typename pset<T, Cmp>::ops;
  struct walk {
    P& p;
    tree operator()(tree acc, const tree& t) const {
      if (!t) return acc;
      if (p(t->v)) acc = ops::add(t->v, acc, false);
      return (*this)((*this)(std::move(acc), t->l), t->r);
    }
  };
  return pset<T, Cmp>(walk{p}(nullptr, s.root()));
}

}  // namespace Pset
