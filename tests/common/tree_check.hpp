// Checks the invariants of a persistent balanced tree in the tests: stored
// heights are right, the subtrees of every node differ in height by at most
// 2, and the keys increase from left to right.
#pragma once

#include <string>
#include <vector>

#include "common/ptree.hpp"

namespace Tree_check {

// An empty text when the tree is sound, otherwise what is wrong.
template <class P, class Key, class Cmp>
std::string problems(const Ptree::Tree<P>& root) {
  struct frame {
    const Ptree::Node<P>* n;
    bool done;
  };
  std::string out;
  std::vector<frame> stack;
  std::vector<int> heights;  // heights of the finished subtrees, postorder
  if (root) stack.push_back({root.get(), false});
  const P* previous = nullptr;
  // In-order check of the keys.
  for (auto it = Ptree::Iterator<P>(root.get()); it != Ptree::Iterator<P>(); ++it) {
    if (previous != nullptr && Cmp{}(Key::get(*previous), Key::get(*it)) >= 0) out += "keys out of order; ";
    previous = &*it;
  }
  // Postorder check of the heights and the balance.
  while (!stack.empty()) {
    frame f = stack.back();
    stack.pop_back();
    if (!f.done) {
      stack.push_back({f.n, true});
      if (f.n->r) stack.push_back({f.n->r.get(), false});
      if (f.n->l) stack.push_back({f.n->l.get(), false});
      continue;
    }
    const int hr = f.n->r ? heights.back() : 0;
    if (f.n->r) heights.pop_back();
    const int hl = f.n->l ? heights.back() : 0;
    if (f.n->l) heights.pop_back();
    if (f.n->h != 1 + (hl > hr ? hl : hr)) out += "wrong stored height; ";
    if (hl > hr + 2 || hr > hl + 2) out += "unbalanced node; ";
    heights.push_back(f.n->h);
  }
  return out;
}

// The same for a set or a map type exposing its `ops` and `root()`.
template <class S>
std::string problems_of(const S& s) {
  using ops = typename S::ops;
  return problems<typename ops::payload, typename ops::key_of, typename ops::compare_type>(s.root());
}

}  // namespace Tree_check
