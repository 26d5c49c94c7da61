/*
 * Checks the ordered set against std::set and the standard set algorithms, then pins down its
 * ordering, sharing and exceptions. Random models become sets through shuffled insertion, the same
 * operation runs on both sides, and the results are compared as sorted vectors; union,
 * intersection and difference also pass through Tree_check. The other tests use small hand-written
 * sets, where identical demands that an operation changing nothing gives back its operand. The
 * random seeds are fixed, so a failing run can be repeated.
 */
#include "common/ordered_set.hpp"

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/tree_check.hpp"

namespace {

using Set = Utils::Make<int>;

// Draws until n distinct values are held, so duplicates only cost another draw. It needs range >=
// n to end, and a nonzero range as soon as n > 0.
std::set<int> random_model(std::mt19937& rng, int n, int range) {
  std::set<int> s;
  while (static_cast<int>(s.size()) < n) s.insert(static_cast<int>(rng() % static_cast<unsigned>(range)));
  return s;
}

Set of_model(const std::set<int>& m) {
  // Added in a shuffled order so that the tree's shape is not a fixed one.
  std::vector<int> v(m.begin(), m.end());
  // Seeding with the size keeps the shuffle repeatable: two models of equal size get the same
  // permutation of positions.
  std::shuffle(v.begin(), v.end(), std::mt19937(static_cast<unsigned>(v.size())));
  return Set::from_list(v);
}

// Orders pairs by their first component only, to see which of two equal
// elements a set keeps.
struct By_first {
  int operator()(const std::pair<int, char>& a, const std::pair<int, char>& b) const {
    return a.first < b.first ? -1 : (a.first > b.first ? 1 : 0);
  }
};

}  // namespace

TEST(OrderedSet, SetAlgebraAgreesWithASortedModelAtEverySizeRatio) {
  std::mt19937 rng(11);
  const std::pair<int, int> sizes[] = {{0, 0}, {0, 50}, {50, 0}, {1, 200}, {200, 1}, {3, 3000},
                                       {3000, 3}, {500, 500}, {1000, 40}, {64, 2000}};
  for (auto [n1, n2] : sizes) {
    // Both ranges exceed n1 and n2, as random_model requires. For 500 and 500 they are 1001, where
    // the two sets share many elements, and 4001, where they share few.
    for (int range : {n1 + n2 + 1, 4 * (n1 + n2) + 1}) {
      const std::set<int> m1 = random_model(rng, n1, range), m2 = random_model(rng, n2, range);
      const Set s1 = of_model(m1), s2 = of_model(m2);
      std::vector<int> u, i, d;
      std::set_union(m1.begin(), m1.end(), m2.begin(), m2.end(), std::back_inserter(u));
      std::set_intersection(m1.begin(), m1.end(), m2.begin(), m2.end(), std::back_inserter(i));
      std::set_difference(m1.begin(), m1.end(), m2.begin(), m2.end(), std::back_inserter(d));
      const std::string where = std::to_string(n1) + " vs " + std::to_string(n2) + " in " + std::to_string(range);
      const Set su = s1.union_(s2), si = s1.inter(s2), sd = s1.diff(s2);
      EXPECT_EQ(su.elements(), u) << where;
      EXPECT_EQ(si.elements(), i) << where;
      EXPECT_EQ(sd.elements(), d) << where;
      // Correct elements do not prove a well-formed tree, so the structure is checked apart; an
      // empty text means that no problem was found.
      for (const Set* r : {&su, &si, &sd}) EXPECT_EQ(Tree_check::problems_of(*r), "") << where;
      EXPECT_EQ(s1.subset(s2), std::includes(m2.begin(), m2.end(), m1.begin(), m1.end())) << where;
      EXPECT_TRUE(si.subset(s1) && si.subset(s2) && s1.subset(su)) << where;
      // operator< on std::set is lexicographic, which gives the expected order. The comparison
      // below asks for exactly -1, 0 or 1, not just for the sign.
      const int expected = m1 < m2 ? -1 : (m2 < m1 ? 1 : 0);
      EXPECT_EQ(s1.compare(s2), expected) << where;
      EXPECT_EQ(s1.equal(s2), m1 == m2) << where;
      EXPECT_EQ(su.cardinal(), static_cast<std::int64_t>(u.size())) << where;
    }
  }
}

TEST(OrderedSet, UnionWithASubsetSharesAndOldSetsStayIntact) {
  const Set a = Set::from_list({5, 1, 9, 3, 7});
  const Set b = Set::from_list({3, 4});
  const Set u = a.union_(b);
  EXPECT_EQ(a.elements(), (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(b.elements(), (std::vector<int>{3, 4}));
  EXPECT_EQ(u.elements(), (std::vector<int>{1, 3, 4, 5, 7, 9}));
  EXPECT_TRUE(a.union_(Set()).identical(a));
  EXPECT_TRUE(Set().union_(a).identical(a));
  EXPECT_TRUE(a.diff(Set()).identical(a));
  EXPECT_TRUE(a.filter([](int) { return true; }).identical(a));
  EXPECT_TRUE(a.add(5).identical(a));
  EXPECT_TRUE(a.remove(4).identical(a));
}

TEST(OrderedSet, SplitFilterPartitionAndPredicates) {
  const Set s = Set::from_list({8, 2, 6, 4, 10});
  // The pivot lands in neither half; its presence is told by the flag alone. Splitting at 5, which
  // is absent, loses nothing.
  auto [below, present, above] = s.split(6);
  EXPECT_EQ(below.elements(), (std::vector<int>{2, 4}));
  EXPECT_TRUE(present);
  EXPECT_EQ(above.elements(), (std::vector<int>{8, 10}));
  auto [lo, absent, hi] = s.split(5);
  EXPECT_FALSE(absent);
  EXPECT_EQ(lo.elements(), (std::vector<int>{2, 4}));
  EXPECT_EQ(hi.elements(), (std::vector<int>{6, 8, 10}));

  std::vector<int> calls;
  const Set big = s.filter([&](int x) { calls.push_back(x); return x > 5; });
  // The predicate must run once per element in ascending order, which matters to callers whose
  // predicate has side effects.
  EXPECT_EQ(calls, (std::vector<int>{2, 4, 6, 8, 10}));
  EXPECT_EQ(big.elements(), (std::vector<int>{6, 8, 10}));
  auto [yes, no] = s.partition([](int x) { return x % 4 == 0; });
  EXPECT_EQ(yes.elements(), (std::vector<int>{4, 8}));
  EXPECT_EQ(no.elements(), (std::vector<int>{2, 6, 10}));

  EXPECT_TRUE(s.for_all([](int x) { return x % 2 == 0; }));
  EXPECT_FALSE(s.for_all([](int x) { return x < 10; }));
  EXPECT_TRUE(s.exists([](int x) { return x == 10; }));
  EXPECT_FALSE(s.exists([](int x) { return x == 3; }));
  // Holds vacuously: with no element, the predicate that returns false is never decisive.
  EXPECT_TRUE(Set().for_all([](int) { return false; }));

  EXPECT_EQ(s.min_elt(), 2);
  EXPECT_EQ(s.max_elt(), 10);
  EXPECT_EQ(s.choose(), 2);
  EXPECT_THROW(Set().min_elt(), Not_found);
  EXPECT_THROW(Set().max_elt(), Not_found);
  EXPECT_THROW(Set().choose(), Not_found);
  EXPECT_TRUE(Set::singleton(3).mem(3));
  EXPECT_EQ(Set::singleton(3).cardinal(), 1);
}

TEST(OrderedSet, MapUnionAndFromList) {
  const Set s = Set::from_list({1, 10, 20});
  std::vector<int> order;
  const Set spread = s.map_union([&](int x) {
    order.push_back(x);
    return Set::from_list({x, x + 1, x + 2});
  });
  EXPECT_EQ(order, (std::vector<int>{1, 10, 20}));
  EXPECT_EQ(spread.elements(), (std::vector<int>{1, 2, 3, 10, 11, 12, 20, 21, 22}));
  EXPECT_TRUE(Set().map_union([](int x) { return Set::singleton(x); }).is_empty());

  // Added from left to right: of two equal elements the first one stays.
  using Pairs = Utils::Make<std::pair<int, char>, By_first>;
  const Pairs p = Pairs::from_list(std::vector<std::pair<int, char>>{{1, 'a'}, {2, 'x'}, {1, 'b'}});
  // (1, 'b') compares equal to (1, 'a') under By_first and is dropped. The vectors are compared
  // with the pair's own ==, so the letter shows which one stayed.
  EXPECT_EQ(p.elements(), (std::vector<std::pair<int, char>>{{1, 'a'}, {2, 'x'}}));
}

TEST(OrderedSet, SetsOfSetsOrderByTheirElements) {
  EXPECT_LT(Utils::compare(Set::from_list({1, 2}), Set::from_list({1, 3})), 0);
  EXPECT_LT(Utils::compare(Set::from_list({1, 2}), Set::from_list({1, 2, 3})), 0);
  // The first differing element decides before the length does: 1 > 0 makes the shorter set the
  // greater one. Length counts only when one set is a prefix of the other, as in the line above.
  EXPECT_GT(Utils::compare(Set::from_list({1, 2}), Set::from_list({0, 1, 2})), 0);
  EXPECT_EQ(Utils::compare(Set::from_list({2, 1}), Set::from_list({1, 2})), 0);
  EXPECT_LT(Utils::compare(Set(), Set::singleton(0)), 0);
}
