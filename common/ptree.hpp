// The persistent balanced search tree under the system's sets and maps.
//
// A tree is either empty (a null pointer) or a node (left subtree, payload,
// right subtree, height). Nodes never change once built and are shared
// between versions through reference counting: an update copies only the
// nodes on the path it walks and shares every other subtree, so a set or a
// map is a value that is cheap to copy and every old version stays usable.
//
// Balance: the heights of the two subtrees of any node differ by at most 2.
// The height of a tree of n nodes is O(log n); the operations below recurse
// only along one path of a tree (or, for union, intersection and difference,
// along one path of each argument), never over the whole of it.
//
// The payload is the element of a set or the (key, value) binding of a map;
// `Key` extracts the part that `Cmp` orders (a three-way comparison returning
// a negative, zero or positive int). `Names` gives the texts of the two
// invalid-argument failures of the balancing operations.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/pool.hpp"

namespace Ptree {

template <class P>
struct Node;

// Node storage: nodes of one size are cut from blocks and kept on a free list
// for reuse, since persistent updates allocate and release a node per level.
template <class P>
using Node_pool = Pool::slots_of<Node<P>>;

// A counted reference to an immutable node. The system is single-threaded,
// so the count is a plain integer held in the node itself; releasing the
// last reference to a tree frees it along its paths (depth O(log n)).
template <class P>
class Tree {
 public:
  Tree() = default;
  Tree(std::nullptr_t) {}
  Tree(const Tree& o) : n_(o.n_) { retain(); }
  Tree(Tree&& o) noexcept : n_(o.n_) { o.n_ = nullptr; }
  Tree& operator=(const Tree& o) {
    Tree(o).swap(*this);
    return *this;
  }
  Tree& operator=(Tree&& o) noexcept {
    Tree(std::move(o)).swap(*this);
    return *this;
  }
  ~Tree() { release(); }

  // A new node holding the given parts, referenced once.
  template <class... A>
  static Tree make(A&&... args) {
    void* mem = Node_pool<P>::allocate();
    Tree t;
    try {
      t.n_ = ::new (mem) Node<P>(std::forward<A>(args)...);
    } catch (...) {
      Node_pool<P>::release(mem);
      throw;
    }
    t.n_->refs = 1;
    return t;
  }

  const Node<P>* get() const { return n_; }
  const Node<P>* operator->() const { return n_; }
  const Node<P>& operator*() const { return *n_; }
  explicit operator bool() const { return n_ != nullptr; }
  bool operator==(const Tree& o) const { return n_ == o.n_; }
  bool operator==(std::nullptr_t) const { return n_ == nullptr; }
  void swap(Tree& o) noexcept { std::swap(n_, o.n_); }

 private:
  void retain() const {
    if (n_ != nullptr) ++n_->refs;
  }
  void release() {
    if (n_ != nullptr && --n_->refs == 0) {
      Node<P>* dead = const_cast<Node<P>*>(n_);
      dead->~Node<P>();
      Node_pool<P>::release(dead);
    }
    n_ = nullptr;
  }
  const Node<P>* n_ = nullptr;
};

template <class P>
struct Node {
  Node(Tree<P> l_, P v_, Tree<P> r_, int h_) : l(std::move(l_)), v(std::move(v_)), r(std::move(r_)), h(h_) {}
  Tree<P> l;
  P v;
  Tree<P> r;
  int h;
  mutable std::uint32_t refs = 0;
};

// The payload is its own key (sets).
struct Self_key {
  template <class T>
  static const T& get(const T& x) {
    return x;
  }
};

// The key is the first component of the payload (maps).
struct First_key {
  template <class B>
  static const auto& get(const B& b) {
    return b.first;
  }
};

// The ordering that a three-way comparison's int stands for.
inline std::weak_ordering ordering_of(int c) {
  return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

// Failure texts of the ordered sets.
struct Set_names {
  static constexpr const char* bal = "Set.bal";
  static constexpr const char* remove_min = "Set.remove_min_elt";
};

// In-order traversal with an explicit stack of at most the tree's height.
// An iterator stays valid as long as some version holding its nodes lives.
template <class P>
class Iterator {
 public:
  using value_type = P;
  using difference_type = std::ptrdiff_t;
  using reference = const P&;
  using pointer = const P*;
  using iterator_category = std::forward_iterator_tag;

  Iterator() = default;
  explicit Iterator(const Node<P>* root) { descend(root); }

  reference operator*() const { return stack_.back()->v; }
  pointer operator->() const { return &stack_.back()->v; }
  Iterator& operator++() {
    const Node<P>* n = stack_.back();
    stack_.pop_back();
    descend(n->r.get());
    return *this;
  }
  Iterator operator++(int) {
    Iterator old = *this;
    ++*this;
    return old;
  }
  // Two iterators are at the same place when they stand on the same node.
  friend bool operator==(const Iterator& a, const Iterator& b) {
    if (a.stack_.empty() || b.stack_.empty()) return a.stack_.empty() == b.stack_.empty();
    return a.stack_.back() == b.stack_.back();
  }

 private:
  void descend(const Node<P>* n) {
    for (; n != nullptr; n = n->l.get()) stack_.push_back(n);
  }
  std::vector<const Node<P>*> stack_;
};

// The operations on trees of payload P ordered by Cmp on Key::get(payload).
template <class P, class Key, class Cmp, class Names>
struct Ops {
  using tree = Tree<P>;
  using node = Node<P>;
  using payload = P;
  using key_of = Key;
  using compare_type = Cmp;

  static int cmp(const P& a, const P& b) { return Cmp{}(Key::get(a), Key::get(b)); }
  template <class K>
  static int cmp_key(const K& k, const P& b) {
    return Cmp{}(k, Key::get(b));
  }

  static int height(const tree& t) { return t ? t->h : 0; }

  static tree create(const tree& l, P v, const tree& r) {
    const int hl = height(l), hr = height(r);
    return tree::make(l, std::move(v), r, (hl >= hr ? hl : hr) + 1);
  }

  // The balanced tree of the payloads get(0), get(1), ..., get(n - 1),
  // already in strictly increasing key order, built in one linear pass (the
  // two subtrees of every node differ in height by at most one). The caller
  // vouches for the order.
  template <class Get>
  static tree of_sorted_fn(std::size_t n, const Get& get) {
    return build_sorted(0, n, get);
  }
  template <class Range>
  static tree of_sorted(const Range& sorted) {
    return of_sorted_fn(std::size(sorted), [&](std::size_t i) -> const P& { return sorted[i]; });
  }
  template <class Get>
  static tree build_sorted(std::size_t lo, std::size_t hi, const Get& get) {
    if (lo >= hi) return nullptr;
    const std::size_t mid = lo + (hi - lo) / 2;
    tree l = build_sorted(lo, mid, get);
    tree r = build_sorted(mid + 1, hi, get);
    return create(l, get(mid), r);
  }

  // Rebuilds a node whose subtrees' heights differ by at most 3 after one
  // insertion or removal below it, with one single or double rotation.
  static tree bal(const tree& l, P v, const tree& r) {
    const int hl = height(l), hr = height(r);
    if (hl > hr + 2) {
      if (!l) throw Invalid_argument(Names::bal);
      const node& n = *l;
      if (height(n.l) >= height(n.r)) return create(n.l, n.v, create(n.r, std::move(v), r));
      if (!n.r) throw Invalid_argument(Names::bal);
      const node& m = *n.r;
      return create(create(n.l, n.v, m.l), m.v, create(m.r, std::move(v), r));
    }
    if (hr > hl + 2) {
      if (!r) throw Invalid_argument(Names::bal);
      const node& n = *r;
      if (height(n.r) >= height(n.l)) return create(create(l, std::move(v), n.l), n.v, n.r);
      if (!n.l) throw Invalid_argument(Names::bal);
      const node& m = *n.l;
      return create(create(l, std::move(v), m.l), m.v, create(m.r, n.v, n.r));
    }
    return create(l, std::move(v), r);
  }

  // Inserts x. When an equal key is present, `replace` decides between
  // keeping the tree as it is (sets: the very same tree comes back) and
  // putting x in place of the old payload (maps). A subtree that comes back
  // unchanged keeps its parent unchanged too.
  static tree add(const P& x, const tree& t, bool replace) {
    if (!t) return tree::make(nullptr, x, nullptr, 1);
    const int c = cmp(x, t->v);
    if (c == 0) return replace ? tree::make(t->l, x, t->r, t->h) : t;
    if (c < 0) {
      tree l = add(x, t->l, replace);
      return l == t->l ? t : bal(l, t->v, t->r);
    }
    tree r = add(x, t->r, replace);
    return r == t->r ? t : bal(t->l, t->v, r);
  }

  // The payload whose key equals k, or null.
  template <class K>
  static const P* find(const K& k, const tree& t) {
    for (const node* n = t.get(); n != nullptr;) {
      const int c = cmp_key(k, n->v);
      if (c == 0) return &n->v;
      n = c < 0 ? n->l.get() : n->r.get();
    }
    return nullptr;
  }

  static const P* min_elt(const tree& t) {
    const node* n = t.get();
    if (n == nullptr) return nullptr;
    while (n->l) n = n->l.get();
    return &n->v;
  }

  static const P* max_elt(const tree& t) {
    const node* n = t.get();
    if (n == nullptr) return nullptr;
    while (n->r) n = n->r.get();
    return &n->v;
  }

  static tree remove_min_elt(const tree& t) {
    if (!t) throw Invalid_argument(Names::remove_min);
    if (!t->l) return t->r;
    return bal(remove_min_elt(t->l), t->v, t->r);
  }

  // Joins two trees, every element of t1 below every element of t2, whose
  // heights differ by at most 2 (the two subtrees of a removed node).
  static tree merge(const tree& t1, const tree& t2) {
    if (!t2) return t1;
    if (!t1) return t2;
    return bal(t1, *min_elt(t2), remove_min_elt(t2));
  }

  // The tree without the key k; the very same tree when k is absent.
  template <class K>
  static tree remove(const K& k, const tree& t) {
    if (!t) return t;
    const int c = cmp_key(k, t->v);
    if (c == 0) return merge(t->l, t->r);
    if (c < 0) {
      tree l = remove(k, t->l);
      return l == t->l ? t : bal(l, t->v, t->r);
    }
    tree r = remove(k, t->r);
    return r == t->r ? t : bal(t->l, t->v, r);
  }

  // Replaces the payload of key k by f(old payload or null): a payload to
  // store, or nothing to remove the key. Nothing for an absent key gives the
  // very same tree.
  template <class K, class F>
  static tree update(const K& k, F& f, const tree& t) {
    if (!t) {
      std::optional<P> v = f(static_cast<const P*>(nullptr));
      if (!v) return t;
      return tree::make(nullptr, std::move(*v), nullptr, 1);
    }
    const int c = cmp_key(k, t->v);
    if (c == 0) {
      std::optional<P> v = f(&t->v);
      if (!v) return merge(t->l, t->r);
      return tree::make(t->l, std::move(*v), t->r, t->h);
    }
    if (c < 0) {
      tree l = update(k, f, t->l);
      return l == t->l ? t : bal(l, t->v, t->r);
    }
    tree r = update(k, f, t->r);
    return r == t->r ? t : bal(t->l, t->v, r);
  }

  static tree add_min(const P& v, const tree& t) {
    if (!t) return create(nullptr, v, nullptr);
    return bal(add_min(v, t->l), t->v, t->r);
  }

  static tree add_max(const P& v, const tree& t) {
    if (!t) return create(nullptr, v, nullptr);
    return bal(t->l, t->v, add_max(v, t->r));
  }

  // A tree of l, v and r, every element of l below v and v below every
  // element of r, whatever the heights of l and r.
  static tree join(const tree& l, const P& v, const tree& r) {
    if (!l) return add_min(v, r);
    if (!r) return add_max(v, l);
    if (l->h > r->h + 2) return bal(l->l, l->v, join(l->r, v, r));
    if (r->h > l->h + 2) return bal(join(l, v, r->l), r->v, r->r);
    return create(l, v, r);
  }

  // Joins two trees, every element of t1 below every element of t2.
  static tree concat(const tree& t1, const tree& t2) {
    if (!t1) return t2;
    if (!t2) return t1;
    return join(t1, *min_elt(t2), remove_min_elt(t2));
  }

  struct split_result {
    tree below;
    bool present;
    tree above;
  };

  // The elements below k, whether k is present, the elements above k.
  template <class K>
  static split_result split(const K& k, const tree& t) {
    if (!t) return {nullptr, false, nullptr};
    const int c = cmp_key(k, t->v);
    if (c == 0) return {t->l, true, t->r};
    if (c < 0) {
      split_result s = split(k, t->l);
      return {std::move(s.below), s.present, join(s.above, t->v, t->r)};
    }
    split_result s = split(k, t->r);
    return {join(t->l, t->v, s.below), s.present, std::move(s.above)};
  }

  // Union, intersection and difference split the smaller tree around the
  // root of the larger one: O(m log(n/m + 1)) for sizes m <= n.
  static tree union_(const tree& s1, const tree& s2) {
    if (!s1) return s2;
    if (!s2) return s1;
    if (s1->h >= s2->h) {
      if (s2->h == 1) return add(s2->v, s1, false);
      split_result s = split(Key::get(s1->v), s2);
      return join(union_(s1->l, s.below), s1->v, union_(s1->r, s.above));
    }
    if (s1->h == 1) return add(s1->v, s2, false);
    split_result s = split(Key::get(s2->v), s1);
    return join(union_(s.below, s2->l), s2->v, union_(s.above, s2->r));
  }

  static tree inter(const tree& s1, const tree& s2) {
    if (!s1 || !s2) return nullptr;
    split_result s = split(Key::get(s1->v), s2);
    tree l = inter(s1->l, s.below);
    tree r = inter(s1->r, s.above);
    return s.present ? join(l, s1->v, r) : concat(l, r);
  }

  static tree diff(const tree& s1, const tree& s2) {
    if (!s1) return nullptr;
    if (!s2) return s1;
    split_result s = split(Key::get(s1->v), s2);
    tree l = diff(s1->l, s.below);
    tree r = diff(s1->r, s.above);
    return s.present ? concat(l, r) : join(l, s1->v, r);
  }

  // The elements that satisfy p, in one linear pass calling p in increasing
  // order; a subtree that keeps all its elements is shared.
  template <class Pred>
  static tree filter(Pred& p, const tree& t) {
    if (!t) return t;
    tree l = filter(p, t->l);
    const bool keep = p(t->v);
    tree r = filter(p, t->r);
    if (!keep) return concat(l, r);
    return l == t->l && r == t->r ? t : join(l, t->v, r);
  }

  // (the elements that satisfy p, the others), p called in increasing order.
  template <class Pred>
  static std::pair<tree, tree> partition(Pred& p, const tree& t) {
    if (!t) return {nullptr, nullptr};
    auto [lt, lf] = partition(p, t->l);
    const bool keep = p(t->v);
    auto [rt, rf] = partition(p, t->r);
    if (keep) return {join(lt, t->v, rt), concat(lf, rf)};
    return {concat(lt, rt), join(lf, t->v, rf)};
  }

  // Root first, then the left subtree, then the right one; stops at the
  // first element that satisfies p.
  template <class Pred>
  static bool exists(Pred& p, const tree& t) {
    for (const node* n = t.get(); n != nullptr; n = n->r.get()) {
      if (p(n->v) || exists(p, n->l)) return true;
    }
    return false;
  }

  static std::int64_t cardinal(const tree& t) {
    std::int64_t n = 0;
    for (const node* m = t.get(); m != nullptr; m = m->r.get()) n += 1 + cardinal(m->l);
    return n;
  }

  static Iterator<P> begin(const tree& t) { return Iterator<P>(t.get()); }
  static Iterator<P> end() { return Iterator<P>(); }

  // Lexicographic comparison of the two increasing sequences of payloads,
  // payloads compared by `payload_cmp`.
  template <class PC>
  static int compare(const tree& a, const tree& b, PC payload_cmp) {
    if (a == b) return 0;
    Iterator<P> i = begin(a), j = begin(b);
    const Iterator<P> e = end();
    for (; i != e && j != e; ++i, ++j) {
      const int c = payload_cmp(*i, *j);
      if (c != 0) return c < 0 ? -1 : 1;
    }
    if (i == e) return j == e ? 0 : -1;
    return 1;
  }
};

}  // namespace Ptree
