// Immutable lists shared between the copies of the records that hold them.
//
// The records of the adequation graph are copied on their first change after
// the graph itself was copied (a heuristic copies the graph for every trial
// placement). Their list fields must therefore cost a reference count to
// copy: a list is never changed in place, a change builds a new list.
//
// `frozen_vector<T>`: an immutable vector behind a shared pointer, for lists
//   that are read by position or replaced as a whole (paths, ports,
//   conditions).
// `list<T>`: a persistent singly linked list, for lists that grow at the
//   front one element at a time (the dependences of an operation, which a
//   fan-out of 10^4 builds one by one): adding in front costs O(1) and shares
//   the old list; filtering shares the longest unchanged tail.
// `shared_list<T>`: the same list, its elements stored apart from its nodes,
//   so that one element can be put in front of two lists at once and stored
//   once for both (a dependence is in the leaving list of its source and the
//   arriving list of its destination): one allocation holds the element and
//   both nodes.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/pool.hpp"

namespace Persistent {

// ---------------------------------------------------------------------------
// Immutable shared vector

template <class T>
class frozen_vector {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  frozen_vector() = default;
  frozen_vector(std::vector<T> v)  // NOLINT: implicit, a vector freezes into a list
      : p_(v.empty() ? nullptr
                     : std::allocate_shared<const std::vector<T>>(Pool::allocator<std::vector<T>>(),
                                                                  std::move(v))) {}
  frozen_vector(std::initializer_list<T> l) : frozen_vector(std::vector<T>(l)) {}

  // The vector itself; an empty one for the empty list.
  const std::vector<T>& get() const { return p_ ? *p_ : empty_vector(); }
  operator const std::vector<T>&() const { return get(); }  // NOLINT: read access as a vector

  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  std::size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*p_)[i]; }
  const T& front() const { return get().front(); }
  const T& back() const { return get().back(); }

  // True when both hold the very same vector (both empty counts).
  bool identical(const frozen_vector& o) const { return p_ == o.p_; }

  friend bool operator==(const frozen_vector& a, const frozen_vector& b) { return a.p_ == b.p_ || a.get() == b.get(); }

 private:
  static const std::vector<T>& empty_vector() {
    static const std::vector<T> e;
    return e;
  }
  std::shared_ptr<const std::vector<T>> p_;
};

// ---------------------------------------------------------------------------
// Persistent linked list

template <class T>
class list {
  struct node {
    T head;
    std::shared_ptr<node> tail;  // never changed once the node is shared
    std::size_t length;
  };

 public:
  using value_type = T;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    reference operator*() const { return n_->head; }
    pointer operator->() const { return &n_->head; }
    const_iterator& operator++() {
      n_ = n_->tail.get();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.n_ == b.n_; }

   private:
    friend class list;
    explicit const_iterator(const node* n) : n_(n) {}
    const node* n_ = nullptr;
  };

  list() = default;
  list(std::initializer_list<T> l) { *this = of(std::vector<T>(l)); }
  list(const list&) = default;
  list(list&&) noexcept = default;
  list& operator=(const list& o) {
    if (this != &o) {
      list keep(o);
      release();
      first_ = std::move(keep.first_);
    }
    return *this;
  }
  list& operator=(list&& o) noexcept {
    if (this != &o) {
      release();
      first_ = std::move(o.first_);
    }
    return *this;
  }
  ~list() { release(); }

  // The list of the elements of v, in order.
  static list of(const std::vector<T>& v) {
    list out;
    for (auto it = v.rbegin(); it != v.rend(); ++it) out = out.cons(*it);
    return out;
  }

  // x followed by this list (which is shared, not copied).
  list cons(T x) const {
    list out;
    out.first_ = std::allocate_shared<node>(Pool::allocator<node>(), node{std::move(x), first_, size() + 1});
    return out;
  }

  bool empty() const { return !first_; }
  std::size_t size() const { return first_ ? first_->length : 0; }
  // Failure("hd") / Failure("tl") on the empty list.
  const T& front() const {
    if (!first_) throw Failure("hd");
    return first_->head;
  }
  list tail() const {
    if (!first_) throw Failure("tl");
    list out;
    out.first_ = first_->tail;
    return out;
  }

  const_iterator begin() const { return const_iterator(first_.get()); }
  const_iterator end() const { return const_iterator(nullptr); }

  std::vector<T> to_vector() const {
    std::vector<T> out;
    out.reserve(size());
    for (const T& x : *this) out.push_back(x);
    return out;
  }

  // The elements for which keep(x) holds, in order. The part after the last
  // dropped element is shared; the very same list when nothing is dropped.
  template <class P>
  list filter(P keep) const {
    // keep is called once per element, in order: it may count what it drops.
    std::vector<const node*> nodes;
    std::vector<char> kept;
    nodes.reserve(size());
    kept.reserve(size());
    std::size_t last_dropped = 0;
    bool dropped = false;
    for (const node* n = first_.get(); n != nullptr; n = n->tail.get()) {
      const bool k = keep(n->head);
      if (!k) {
        last_dropped = nodes.size();
        dropped = true;
      }
      nodes.push_back(n);
      kept.push_back(k ? 1 : 0);
    }
    if (!dropped) return *this;
    list out;
    out.first_ = nodes[last_dropped]->tail;
    for (std::size_t j = last_dropped; j-- > 0;)
      if (kept[j]) out = out.cons(nodes[j]->head);
    return out;
  }

  // True when both are the very same list.
  bool identical(const list& o) const { return first_ == o.first_; }

  friend bool operator==(const list& a, const list& b) {
    if (a.size() != b.size()) return false;
    auto i = a.begin(), j = b.begin();
    for (; i != a.end(); ++i, ++j) {
      if (i == j) return true;  // shared tail
      if (!(*i == *j)) return false;
    }
    return true;
  }

 private:
  // Releases the nodes only this list holds one at a time, so a list of any
  // length is freed without one nested destructor call per node.
  void release() noexcept {
    std::shared_ptr<node> p = std::move(first_);
    while (p && p.use_count() == 1) p = std::move(p->tail);
  }

  std::shared_ptr<node> first_;
};

// ---------------------------------------------------------------------------
// Persistent linked list of shared elements

template <class T>
class shared_list {
  // A node refers to its element, which lives in the same allocation as the
  // node (the allocation of a node is that of its element). An element put
  // in front of two lists at once has one node in each, `sibling` of each
  // other.
  struct node {
    const T* item = nullptr;
    std::shared_ptr<node> tail;  // never changed once the node is shared
    std::size_t length = 0;
    node* sibling = nullptr;
  };
  struct single_block {
    T item;
    node n;
  };
  struct pair_block {
    T item;
    node a, b;
  };

 public:
  using value_type = T;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    reference operator*() const { return *n_->item; }
    pointer operator->() const { return n_->item; }
    const_iterator& operator++() {
      n_ = n_->tail.get();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.n_ == b.n_; }

   private:
    friend class shared_list;
    explicit const_iterator(const node* n) : n_(n) {}
    const node* n_ = nullptr;
  };

  shared_list() = default;
  shared_list(std::initializer_list<T> l) { *this = of(std::vector<T>(l)); }
  shared_list(const shared_list&) = default;
  shared_list(shared_list&&) noexcept = default;
  shared_list& operator=(const shared_list& o) {
    if (this != &o) {
      shared_list keep(o);
      release();
      first_ = std::move(keep.first_);
    }
    return *this;
  }
  shared_list& operator=(shared_list&& o) noexcept {
    if (this != &o) {
      release();
      first_ = std::move(o.first_);
    }
    return *this;
  }
  ~shared_list() { release(); }

  // The list of the elements of v, in order.
  static shared_list of(const std::vector<T>& v) {
    shared_list out;
    for (auto it = v.rbegin(); it != v.rend(); ++it) out = out.cons(*it);
    return out;
  }

  // x followed by this list (which is shared, not copied).
  shared_list cons(T x) const {
    auto b = std::allocate_shared<single_block>(Pool::allocator<single_block>(),
                                                single_block{std::move(x), node{}});
    b->n = node{&b->item, first_, size() + 1, nullptr};
    shared_list out;
    out.first_ = std::shared_ptr<node>(std::move(b), &b->n);
    return out;
  }
  // (x followed by a, x followed by b), x stored once for both.
  static std::pair<shared_list, shared_list> cons_both(T x, const shared_list& a, const shared_list& b) {
    auto p = std::allocate_shared<pair_block>(Pool::allocator<pair_block>(),
                                              pair_block{std::move(x), node{}, node{}});
    p->a = node{&p->item, a.first_, a.size() + 1, &p->b};
    p->b = node{&p->item, b.first_, b.size() + 1, &p->a};
    std::pair<shared_list, shared_list> out;
    out.first.first_ = std::shared_ptr<node>(p, &p->a);
    out.second.first_ = std::shared_ptr<node>(std::move(p), &p->b);
    return out;
  }

  bool empty() const { return !first_; }
  std::size_t size() const { return first_ ? first_->length : 0; }
  // Failure("hd") / Failure("tl") on the empty list.
  const T& front() const {
    if (!first_) throw Failure("hd");
    return *first_->item;
  }
  shared_list tail() const {
    if (!first_) throw Failure("tl");
    shared_list out;
    out.first_ = first_->tail;
    return out;
  }

  const_iterator begin() const { return const_iterator(first_.get()); }
  const_iterator end() const { return const_iterator(nullptr); }

  std::vector<T> to_vector() const {
    std::vector<T> out;
    out.reserve(size());
    for (const T& x : *this) out.push_back(x);
    return out;
  }

  // The elements for which keep(x) holds, in order. The part after the last
  // dropped element is shared; the very same list when nothing is dropped.
  template <class P>
  shared_list filter(P keep) const {
    // keep is called once per element, in order: it may count what it drops.
    std::vector<const node*> nodes;
    std::vector<char> kept;
    nodes.reserve(size());
    kept.reserve(size());
    std::size_t last_dropped = 0;
    bool dropped = false;
    for (const node* n = first_.get(); n != nullptr; n = n->tail.get()) {
      const bool k = keep(*n->item);
      if (!k) {
        last_dropped = nodes.size();
        dropped = true;
      }
      nodes.push_back(n);
      kept.push_back(k ? 1 : 0);
    }
    if (!dropped) return *this;
    shared_list out;
    out.first_ = nodes[last_dropped]->tail;
    for (std::size_t j = last_dropped; j-- > 0;)
      if (kept[j]) out = out.cons(*nodes[j]->item);
    return out;
  }

  // True when both are the very same list.
  bool identical(const shared_list& o) const { return first_ == o.first_; }

  friend bool operator==(const shared_list& a, const shared_list& b) {
    if (a.size() != b.size()) return false;
    auto i = a.begin(), j = b.begin();
    for (; i != a.end(); ++i, ++j) {
      if (i == j) return true;  // shared tail
      if (!(*i == *j)) return false;
    }
    return true;
  }

 private:
  // Releases the nodes only this list holds one at a time, so a list of any
  // length is freed without one nested destructor call per node. The last
  // holder of a node of an element in two lists also releases the rest of
  // the other list, from a stack of its own.
  void release() noexcept {
    std::shared_ptr<node> p = std::move(first_);
    std::vector<std::shared_ptr<node>> others;
    for (;;) {
      while (p && p.use_count() == 1) {
        node* n = const_cast<node*>(p.get());
        if (n->sibling != nullptr && n->sibling->tail) {
          if (n->sibling->tail.use_count() == 1)
            others.push_back(std::move(n->sibling->tail));
          else
            n->sibling->tail.reset();
        }
        p = std::move(n->tail);
      }
      if (others.empty()) break;
      p = std::move(others.back());
      others.pop_back();
    }
  }

  std::shared_ptr<node> first_;
};

}  // namespace Persistent
