/*
 * Exercises the persistent ordered set of Pset, both through its public operations and through the
 * tree builders create, bal and merge. Sets are built with of, read back in order with contents,
 * and their tree shape is checked by Tree_check::problems_of, whose empty text means that nothing
 * was found. The cases cover sharing between versions, visiting order, balance under long runs of
 * changes, failures on the empty set, and elements that are pairs, vectors or sets.
 */
#include "common/pset.hpp"

#include <list>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/tree_check.hpp"

namespace {

using Iset = Pset::pset<int>;

// Inserts in the order given, which decides the shape of the tree, so callers choose the order to
// get a certain root. Duplicates vanish.
Iset of(std::initializer_list<int> xs) {
  Iset s = Pset::empty<int>();
  for (int x : xs) s = Pset::add(x, s);
  return s;
}

// Appends in fold order, so the vector comes out increasing and compares equal for trees of
// different shape.
std::vector<int> contents(const Iset& s) {
  return Pset::fold([](int x, std::vector<int> acc) { acc.push_back(x); return acc; }, s, std::vector<int>());
}

}  // namespace

TEST(Pset, AddOfAPresentElementReturnsTheVerySameSet) {
  const Iset one = of({1});
  // Asks for more than equal contents: a rebuilt copy would be equal too, but not identical.
  EXPECT_TRUE(Pset::add(1, one).identical(one));
  const Iset many = of({5, 3, 8, 1, 4});
  for (int x : {1, 3, 4, 5, 8}) EXPECT_TRUE(Pset::add(x, many).identical(many)) << x;
  const Iset more = Pset::add(2, many);
  EXPECT_FALSE(more.identical(many));
  EXPECT_TRUE(Pset::mem(2, more));
  EXPECT_FALSE(Pset::mem(2, many));
}

TEST(Pset, RemoveKeepsTheOtherElementsAndIgnoresAbsentOnes) {
  EXPECT_TRUE(Pset::is_empty(Pset::remove(1, Pset::empty<int>())));
  // This order gives a full tree with 4 at the root, so removing 4 has to join two non-empty
  // subtrees, while 1 is a leaf.
  const Iset s = of({4, 2, 6, 1, 3, 5, 7});
  EXPECT_EQ(Pset::remove(9, s), s);
  EXPECT_EQ(contents(Pset::remove(4, s)), (std::vector<int>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(contents(Pset::remove(1, s)), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(Pset::is_empty(Pset::remove(1, of({1}))));
}

TEST(Pset, FoldAndIterVisitElementsInIncreasingOrder) {
  const Iset s = of({3, 1, 2});
  // Pushing to the front reverses the visiting order: 1, 2, 3 ends up as 3, 2, 1.
  const std::list<int> consed =
      Pset::fold([](int x, std::list<int> acc) { acc.push_front(x); return acc; }, s, std::list<int>());
  EXPECT_EQ(consed, (std::list<int>{3, 2, 1}));
  std::vector<int> seen;
  Pset::iter([&](int x) { seen.push_back(x); }, s);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(Pset, InsertionsAndRemovalsKeepSubtreeHeightsWithinTwo) {
  // Sorted input in both directions is the worst case: without rebalancing, each tree would become
  // a chain of height 1000.
  Iset up, down;
  for (int i = 1; i <= 1000; ++i) {
    up = Pset::add(i, up);
    down = Pset::add(1001 - i, down);
    ASSERT_EQ(Tree_check::problems_of(up), "") << "after inserting 1.." << i;
    ASSERT_EQ(Tree_check::problems_of(down), "") << "after inserting 1000 down to " << 1001 - i;
  }
  // With sibling heights at most 2 apart, height 17 takes at least 871 elements and height 18 at
  // least 1277, so 1000 elements stay well under this bound.
  EXPECT_LE(Pset::height(up), 20);
  // The seed is fixed, so a failing step number can be reproduced.
  std::mt19937 rng(7);
  std::set<int> model;
  Iset s;
  for (int step = 0; step < 5000; ++step) {
    // With 600 values over 5000 steps, adding present elements and removing absent ones both come
    // up often.
    const int x = static_cast<int>(rng() % 600);
    if (rng() % 3 == 0) {
      s = Pset::remove(x, s);
      model.erase(x);
    } else {
      s = Pset::add(x, s);
      model.insert(x);
    }
    ASSERT_EQ(Tree_check::problems_of(s), "") << "step " << step;
  }
  EXPECT_EQ(contents(s), std::vector<int>(model.begin(), model.end()));
}

TEST(Pset, OldVersionsStayUnchanged) {
  const Iset a = of({1, 2, 3, 4, 5, 6, 7, 8});
  // Both operations start from a, so a change made in place would show up in the contents of a
  // below.
  const Iset b = Pset::remove(4, Pset::add(9, a));
  const Iset c = Pset::filter([](int x) { return x % 2 == 0; }, a);
  EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(contents(b), (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(contents(c), (std::vector<int>{2, 4, 6, 8}));
}

TEST(Pset, ExistsAndFilterVisitTheRootThenTheLeftThenTheRight) {
  // 4 at the root, 2 (1, 3) on the left, 6 (5, 7) on the right.
  const Iset e;
  // Places x between two given subtrees as they are, which fixes the shape instead of leaving it
  // to the insertion order.
  auto leaf = [&](int x) { return Pset::create(e, x, e); };
  const Iset s = Pset::create(Pset::create(leaf(1), 2, leaf(3)), 4, Pset::create(leaf(5), 6, leaf(7)));
  std::vector<int> order;
  // A predicate that is false throughout forces a visit of the whole tree.
  EXPECT_FALSE(Pset::exists([&](int x) { order.push_back(x); return false; }, s));
  EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3, 6, 5, 7}));
  order.clear();
  // The visit ends at 3, so the right subtree under 6 is not touched.
  EXPECT_TRUE(Pset::exists([&](int x) { order.push_back(x); return x == 3; }, s));
  EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3}));
  order.clear();
  const Iset odd = Pset::filter([&](int x) { order.push_back(x); return x % 2 == 1; }, s);
  EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3, 6, 5, 7}));
  EXPECT_EQ(contents(odd), (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(Tree_check::problems_of(odd), "");
}

TEST(Pset, BalancingOperations) {
  const Iset e;
  auto leaf = [&](int x) { return Pset::create(e, x, e); };
  EXPECT_EQ(Pset::height(e), 0);
  EXPECT_EQ(Pset::height(leaf(1)), 1);
  // A left spine of height 3 under 4: one single rotation.
  const Iset single = Pset::bal(Pset::create(Pset::create(leaf(1), 2, e), 3, e), 4, e);
  // The left child 3 becomes the root, with 2 over 1 on its left and 4 on its right.
  EXPECT_EQ(single.element(), 3);
  EXPECT_EQ(contents(single), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Tree_check::problems_of(single), "");
  // The inner subtree of the left child is the taller: a double rotation
  // lifts its root (a single one would lift 1).
  const Iset dbl = Pset::bal(Pset::create(e, 1, Pset::create(leaf(2), 3, e)), 4, e);
  // 3 rises over both: 1 goes left and keeps 2 as its right child, 4 goes right.
  EXPECT_EQ(dbl.element(), 3);
  EXPECT_EQ(contents(dbl), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Tree_check::problems_of(dbl), "");
  // Heights within 2: bal is create.
  const Iset plain = Pset::bal(Pset::create(leaf(1), 2, e), 3, e);
  // The left height is 2 and the right 0, a difference still allowed, so 3 stays at the root.
  EXPECT_EQ(plain.element(), 3);

  const Iset s = of({5, 2, 8, 1, 9});
  EXPECT_EQ(Pset::min_elt(s), 1);
  EXPECT_EQ(contents(Pset::remove_min_elt(s)), (std::vector<int>{2, 5, 8, 9}));
  // The elements of the first set lie below those of the second, so joining the trees keeps the
  // order.
  EXPECT_EQ(contents(Pset::merge(of({1, 2}), of({7, 8, 9}))), (std::vector<int>{1, 2, 7, 8, 9}));
  EXPECT_TRUE(Pset::merge(s, e).identical(s));
  EXPECT_TRUE(Pset::merge(e, s).identical(s));
}

TEST(Pset, EmptySetFailures) {
  const Iset e;
  EXPECT_THROW(Pset::min_elt(e), Not_found);
  try {
    Pset::remove_min_elt(e);
    // Reached when nothing is thrown; without it the case would pass silently.
    FAIL();
  } catch (const Invalid_argument& x) {
    EXPECT_EQ(x.msg(), "Set.remove_min_elt");
  }
  EXPECT_THROW(e.element(), Invalid_argument);
}

TEST(Pset, ValuesOfAnyStructureUseTheGenericOrder) {
  using P = std::pair<int, std::string>;
  Pset::pset<P> pairs;
  for (const P& p : {P{2, "a"}, P{1, "b"}, P{1, "a"}, P{2, "a"}}) pairs = Pset::add(p, pairs);
  EXPECT_EQ(pairs.elements(), (std::vector<P>{{1, "a"}, {1, "b"}, {2, "a"}}));

  using L = std::vector<int>;
  Pset::pset<L> lists;
  for (const L& l : {L{2}, L{1, 2, 0}, L{}, L{1, 2}, L{1, 2}}) lists = Pset::add(l, lists);
  // Vectors compare element by element and a prefix comes first: {1,2} before {1,2,0}, and both
  // before {2}.
  EXPECT_EQ(lists.elements(), (std::vector<L>{{}, {1, 2}, {1, 2, 0}, {2}}));

  // Sets themselves order by their elements, so sets of sets work.
  Pset::pset<Iset> sets;
  // {1,2} and {2,1} are inserted in opposite orders but hold the same elements, so four additions
  // leave three sets.
  for (const Iset& s : {of({1, 2}), of({2, 1}), of({1}), of({})}) sets = Pset::add(s, sets);
  EXPECT_EQ(sets.cardinal(), 3);
  EXPECT_TRUE(Pset::mem(of({2, 1}), sets));
}
