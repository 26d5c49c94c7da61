// Free gaps of the media as a list or as a balanced tree (`gap_set`).
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "graphs/schedule.hpp"

namespace Schedule {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

using tree = gap_set::tree;
using node_value = gap_set::node_value;

// OCaml-style max: the first when it is not below the second.
double max_of(double a, double b) { return a >= b ? a : b; }

int height(const tree& t) { return t ? t->h : 0; }
double longest(const tree& t) { return t ? t->v.longest : -infinity; }
double highest(const tree& t) { return t ? t->v.highest : 0.0; }

tree create(const tree& l, const gap& g, const tree& r) {
  const int hl = height(l), hr = height(r);
  const double own_highest = std::isfinite(g.second) ? g.second : g.first;
  return tree::make(l, node_value{g, std::max({g.second - g.first, longest(l), longest(r)}),
                                  std::max({own_highest, highest(l), highest(r)})},
                    r, (hl >= hr ? hl : hr) + 1);
}

// Rebuilds a node whose subtrees' heights differ by at most 3 after one
// insertion or removal below it.
tree bal(const tree& l, const gap& g, const tree& r) {
  const int hl = height(l), hr = height(r);
  if (hl > hr + 2) {
    const auto& n = *l;
    if (height(n.l) >= height(n.r)) return create(n.l, n.v.g, create(n.r, g, r));
    const auto& m = *n.r;
    return create(create(n.l, n.v.g, m.l), m.v.g, create(m.r, g, r));
  }
  if (hr > hl + 2) {
    const auto& n = *r;
    if (height(n.r) >= height(n.l)) return create(create(l, g, n.l), n.v.g, n.r);
    const auto& m = *n.l;
    return create(create(l, g, m.l), m.v.g, create(m.r, n.v.g, n.r));
  }
  return create(l, g, r);
}

// Gaps never share a start.
tree insert(const tree& t, const gap& g) {
  if (!t) return create(nullptr, g, nullptr);
  if (g.first < t->v.g.first) return bal(insert(t->l, g), t->v.g, t->r);
  return bal(t->l, t->v.g, insert(t->r, g));
}

tree remove_min(const tree& t) {
  if (!t->l) return t->r;
  return bal(remove_min(t->l), t->v.g, t->r);
}

const gap& min_gap(const tree& t) {
  const tree* n = &t;
  while ((*n)->l) n = &(*n)->l;
  return (*n)->v.g;
}

tree merge(const tree& a, const tree& b) {
  if (!a) return b;
  if (!b) return a;
  return bal(a, min_gap(b), remove_min(b));
}

// The tree without the gap that starts at s (which is there).
tree remove_start(const tree& t, double s) {
  if (s < t->v.g.first) return bal(remove_start(t->l, s), t->v.g, t->r);
  if (s > t->v.g.first) return bal(t->l, t->v.g, remove_start(t->r, s));
  return merge(t->l, t->r);
}

// The tree with the gap that starts at s (which is there) replaced by g,
// which takes its place in the order.
tree replace(const tree& t, double s, const gap& g) {
  if (s < t->v.g.first) return create(replace(t->l, s, g), t->v.g, t->r);
  if (s > t->v.g.first) return create(t->l, t->v.g, replace(t->r, s, g));
  return create(t->l, g, t->r);
}

tree build(const std::vector<gap>& latest_first, std::size_t lo, std::size_t hi) {
  // Positions lo .. hi - 1 of the gaps in increasing order.
  if (lo >= hi) return nullptr;
  const std::size_t mid = lo + (hi - lo) / 2;
  tree l = build(latest_first, lo, mid);
  tree r = build(latest_first, mid + 1, hi);
  return create(l, latest_first[latest_first.size() - 1 - mid], r);
}

void collect(const tree& t, std::vector<gap>& increasing) {
  if (!t) return;
  collect(t->l, increasing);
  increasing.push_back(t->v.g);
  collect(t->r, increasing);
}

// The gap with the greatest start at or before x; null when none.
const gap* last_at_or_before(const tree& t, double x) {
  const gap* found = nullptr;
  for (const tree* n = &t; *n;) {
    if ((*n)->v.g.first <= x) {
      found = &(*n)->v.g;
      n = &(*n)->r;
    } else {
      n = &(*n)->l;
    }
  }
  return found;
}

// The gap with the least start after x; null when none.
const gap* first_after(const tree& t, double x) {
  const gap* found = nullptr;
  for (const tree* n = &t; *n;) {
    if ((*n)->v.g.first > x) {
      found = &(*n)->v.g;
      n = &(*n)->l;
    } else {
      n = &(*n)->r;
    }
  }
  return found;
}

// The test of `gap_start` for one gap.
bool holds(const gap& g, double ready, double duration) {
  return g.second >= ready + duration && g.second >= g.first + duration;
}

// The gap of least start after `ready` that holds the duration at or after
// it; null when none. A subtree is skipped when its longest gap is shorter
// than the duration by more than the rounding of the two sums of the test
// can make up (a few units in the last place of the times involved), so
// that the exact test decides every gap that can pass it.
const gap* first_holding_after(const tree& t, double ready, double duration) {
  if (!t) return nullptr;
  const double slack = 1e-12 * (t->v.highest + std::fabs(duration) + std::fabs(ready)) + 1e-300;
  if (t->v.longest < duration - slack) return nullptr;
  if (t->v.g.first > ready) {
    if (const gap* g = first_holding_after(t->l, ready, duration)) return g;
    if (holds(t->v.g, ready, duration)) return &t->v.g;
  }
  return first_holding_after(t->r, ready, duration);
}

// The gap with the greatest start before x; null when none.
const gap* last_before(const tree& t, double x) {
  const gap* found = nullptr;
  for (const tree* n = &t; *n;) {
    if ((*n)->v.g.first < x) {
      found = &(*n)->v.g;
      n = &(*n)->r;
    } else {
      n = &(*n)->l;
    }
  }
  return found;
}

// `first_holding_after` among the gaps that start after `after`.
const gap* first_holding_from(const tree& t, double after, double ready, double duration) {
  if (!t) return nullptr;
  const double slack = 1e-12 * (t->v.highest + std::fabs(duration) + std::fabs(ready)) + 1e-300;
  if (t->v.longest < duration - slack) return nullptr;
  if (t->v.g.first > after) {
    if (const gap* g = first_holding_from(t->l, after, ready, duration)) return g;
    if (holds(t->v.g, ready, duration)) return &t->v.g;
  }
  return first_holding_from(t->r, after, ready, duration);
}

// The number of gaps of the tree that start at s.
std::size_t starting_at(const tree& t, double s) {
  if (!t) return 0;
  if (s < t->v.g.first) return starting_at(t->l, s);
  if (s > t->v.g.first) return starting_at(t->r, s);
  return 1 + starting_at(t->l, s) + starting_at(t->r, s);
}

// The gaps of a tree after some removals, read without rebuilding it: the
// gaps of the tree that a removal met (`cut`, by start) are replaced by
// what was left of them (`pieces`, by start). Anything the walks of the
// tree could order otherwise (two gaps of one start) is refused, and the
// caller removes the plain way.
class cut_gaps {
 public:
  explicit cut_gaps(const tree& t) : t_(t) {}

  bool is_cut(const gap* g) const { return is_cut_start(g->first); }

  // The tree's own walks, skipping the gaps cut.
  const gap* tree_at_or_before(double x) const {
    const gap* g = last_at_or_before(t_, x);
    while (g != nullptr && is_cut(g)) g = last_before(t_, g->first);
    return g;
  }
  const gap* tree_after(double x) const {
    const gap* g = first_after(t_, x);
    while (g != nullptr && is_cut(g)) g = first_after(t_, g->first);
    return g;
  }
  // The union's walks; false when a piece and a gap of the tree share a
  // start.
  bool at_or_before(double x, std::optional<gap>& out) const {
    const gap* g = tree_at_or_before(x);
    const gap* p = nullptr;
    for (const gap& q : pieces_)
      if (q.first <= x) p = &q;
    return pick(g, p, true, out);
  }
  bool after(double x, std::optional<gap>& out) const {
    const gap* g = tree_after(x);
    const gap* p = nullptr;
    for (const gap& q : pieces_)
      if (q.first > x) {
        p = &q;
        break;
      }
    return pick(g, p, false, out);
  }

  // `remove(start, end)` on the union; false where it cannot follow it.
  bool remove(double start, double end) {
    if (!(start <= end)) return false;
    if (end - start == 0.0) return true;
    std::vector<gap> met;
    std::optional<gap> g;
    if (!at_or_before(start, g)) return false;
    if (!g || !(g->second > start))
      if (!after(g ? g->first : -infinity, g)) return false;
    for (; g && g->first <= end;) {
      if (g->second > start) met.push_back(*g);
      if (!after(g->first, g)) return false;
    }
    for (const gap& m : met) {
      const double s = m.first, e = m.second;
      // A gap of the tree is cut (its pieces take its place); a piece is
      // replaced by its own pieces.
      const auto piece = std::find_if(pieces_.begin(), pieces_.end(), [&](const gap& q) { return q.first == s; });
      if (piece != pieces_.end()) {
        pieces_.erase(piece);
      } else {
        if (starting_at(t_, s) != 1) return false;
        cut_.push_back(s);
      }
      if (s < start) {
        if (!add({s, start})) return false;
        if (end < e && !add({end, e})) return false;
      } else if (end < e) {
        if (!add({end, e})) return false;
      }
    }
    return true;
  }

  // `start_of` on the union.
  bool start_of(double best, double ready, double duration, double& out) const {
    std::optional<gap> at;
    if (!at_or_before(ready, at)) return false;
    if (at && holds(*at, ready, duration)) {
      out = max_of(ready, at->first);
      return true;
    }
    const gap* g = first_holding_from(t_, ready, ready, duration);
    while (g != nullptr && is_cut(g)) g = first_holding_from(t_, g->first, ready, duration);
    const gap* p = nullptr;
    for (const gap& q : pieces_)
      if (q.first > ready && holds(q, ready, duration)) {
        p = &q;
        break;
      }
    std::optional<gap> later;
    if (!pick(g, p, false, later)) return false;
    out = later ? max_of(ready, later->first) : best;
    return true;
  }

 private:
  // The later (or earlier) of a gap of the tree and a piece.
  static bool pick(const gap* g, const gap* p, bool later, std::optional<gap>& out) {
    if (g != nullptr && p != nullptr && g->first == p->first) return false;
    if (g == nullptr)
      out = p == nullptr ? std::nullopt : std::optional<gap>(*p);
    else if (p == nullptr)
      out = *g;
    else
      out = (p->first > g->first) == later ? *p : *g;
    return true;
  }
  // False when the piece shares its start with another gap.
  bool add(const gap& g) {
    for (const gap& q : pieces_)
      if (q.first == g.first) return false;
    if (starting_at(t_, g.first) != 0 && !is_cut_start(g.first)) return false;
    pieces_.insert(std::upper_bound(pieces_.begin(), pieces_.end(), g,
                                    [](const gap& a, const gap& b) { return a.first < b.first; }),
                   g);
    return true;
  }
  bool is_cut_start(double s) const { return std::find(cut_.begin(), cut_.end(), s) != cut_.end(); }

  const tree& t_;
  std::vector<double> cut_;
  std::vector<gap> pieces_;  // by start
};

}  // namespace

double gap_set::start_of_after(const std::vector<gap>& busy, double best, double ready, double duration) const {
  if (balanced_ && std::isfinite(ready) && std::isfinite(duration)) {
    cut_gaps cut(root_);
    bool followed = true;
    for (const auto& [start, end] : busy)
      if (!(followed = std::isfinite(start) && std::isfinite(end) && cut.remove(start, end))) break;
    double out = best;
    if (followed && cut.start_of(best, ready, duration, out)) return out;
  }
  gap_set left = *this;
  for (const auto& [start, end] : busy) left = left.remove(start, end);
  return left.start_of(best, ready, duration);
}

gap_set gap_set::balanced(const std::vector<gap>& latest_first) {
  gap_set s;
  s.balanced_ = true;
  s.root_ = build(latest_first, 0, latest_first.size());
  return s;
}

bool gap_set::empty() const { return balanced_ ? !root_ : list_.empty(); }

std::vector<gap> gap_set::to_vector() const {
  if (!balanced_) return list_.to_vector();
  std::vector<gap> out;
  collect(root_, out);
  std::reverse(out.begin(), out.end());
  return out;
}

gap_list gap_set::to_list() const { return balanced_ ? gap_list::of(to_vector()) : list_; }

gap_set gap_set::remove(double start, double end) const {
  if (!balanced_) return gap_set(remove_gap(start, end, list_));
  // An interval that is not a plain [start, end]: gap by gap, in the list.
  if (!(start <= end)) return gap_set(remove_gap(start, end, to_list()));
  if (end - start == 0.0) return *this;
  // The gaps the interval meets (end after its start, start not after its
  // end) follow one another from the last one starting at or before its
  // start; each leaves the parts outside the interval.
  std::vector<gap> met;
  const gap* g = last_at_or_before(root_, start);
  if (g == nullptr || !(g->second > start)) g = first_after(root_, g == nullptr ? -infinity : g->first);
  for (; g != nullptr && g->first <= end; g = first_after(root_, g->first))
    if (g->second > start) met.push_back(*g);
  if (met.empty()) return *this;
  gap_set out;
  out.balanced_ = true;
  out.root_ = root_;
  for (const auto& [s, e] : met) {
    // What is left of the gap takes its place when something is.
    if (s < start) {
      out.root_ = replace(out.root_, s, {s, start});
      if (end < e) out.root_ = insert(out.root_, {end, e});
    } else if (end < e) {
      out.root_ = replace(out.root_, s, {end, e});
    } else {
      out.root_ = remove_start(out.root_, s);
    }
  }
  return out;
}

double gap_set::start_of(double best, double ready, double duration) const {
  if (!balanced_) return gap_start(list_, best, ready, duration);
  // With a time that is not finite the sums of the test may not order as
  // the times do: the gaps one by one.
  if (!std::isfinite(ready) || !std::isfinite(duration)) return gap_start(to_list(), best, ready, duration);
  // The walk of `gap_start` goes from the latest gap down to the one that
  // starts at or before the ready time, keeping the last gap that holds the
  // duration: that last gap when it holds it, else the earliest later one
  // that does.
  if (const gap* at = last_at_or_before(root_, ready); at != nullptr && holds(*at, ready, duration))
    return max_of(ready, at->first);
  if (const gap* later = first_holding_after(root_, ready, duration)) return max_of(ready, later->first);
  return best;
}

}  // namespace Schedule
