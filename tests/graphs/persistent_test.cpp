/*
 * Exercises the immutable containers of the graph code: a singly linked list, a list variant whose
 * elements can sit in two lists at once, and a shared read-only vector. Contents are checked with
 * ==, and sharing with identical(), which tells whether two handles hold the same storage. Adding
 * or filtering must leave the old list as it was and reuse as much of its tail as possible. Lists
 * with hundreds of thousands of nodes are then released, because a destructor that recursed from
 * node to node would exhaust the stack.
 */
#include "graphs/persistent.hpp"

#include <gtest/gtest.h>

#include "support/small_stack.hpp"

#include <string>
#include <vector>

namespace {

using Persistent::frozen_vector;
using Persistent::list;
using Persistent::shared_list;

TEST(PersistentList, ConsSharesTheOldListWhichStaysUnchanged) {
  const list<int> a{2, 3};
  const list<int> b = a.cons(1);
  EXPECT_EQ(b.to_vector(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(a.to_vector(), (std::vector<int>{2, 3}));
  // Equal contents would also be true of a copy; identical shows that b points at the nodes of a.
  EXPECT_TRUE(b.tail().identical(a));
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.front(), 1);
  EXPECT_THROW(list<int>().front(), Failure);
  EXPECT_THROW(list<int>().tail(), Failure);
}

TEST(PersistentList, FilterKeepsOrderSharesTheTailAndCallsTheTestOncePerElement) {
  const list<int> tail{5, 6, 7};
  // Built from the back, so l reads 1 to 7 and its last three nodes are those of tail.
  const list<int> l = tail.cons(4).cons(3).cons(2).cons(1);
  int calls = 0;
  const list<int> f = l.filter([&](int x) {
    ++calls;
    return x != 2 && x != 4;
  });
  // One call per element, seven in all, even though the shared tail can be fixed only once the
  // last dropped element is known. A test function with side effects relies on this.
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(f.to_vector(), (std::vector<int>{1, 3, 5, 6, 7}));
  // The last element dropped is 4, so 1 and 3 are new nodes and everything from 5 on is the old
  // tail.
  EXPECT_TRUE(f.tail().tail().identical(tail));
  EXPECT_EQ(l.to_vector(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // Nothing dropped: the very same list.
  EXPECT_TRUE(l.filter([](int) { return true; }).identical(l));
  EXPECT_TRUE(l.filter([](int) { return false; }).empty());
}

TEST(PersistentList, EqualityComparesElements) {
  EXPECT_EQ((list<int>{1, 2}), (list<int>{1, 2}));
  EXPECT_NE((list<int>{1, 2}), (list<int>{1, 3}));
  EXPECT_NE((list<int>{1, 2}), (list<int>{1}));
}

TEST(PersistentList, ALongListIsReleasedWithoutDeepRecursion) {
  list<std::string> l;
  for (int i = 0; i < 500000; ++i) l = l.cons("x");
  list<std::string> shared = l.tail();  // keeps most nodes alive past l
  // Frees just the first node, as shared still holds the other 499999. They go in one run when
  // shared is reset below.
  l = list<std::string>();
  EXPECT_EQ(shared.size(), 499999u);
  shared = list<std::string>();
  EXPECT_TRUE(shared.empty());
}

TEST(SharedList, AnElementPutInFrontOfTwoListsIsStoredOnceAndEachListKeepsItsTail) {
  const shared_list<std::string> a{"a1", "a2"}, b{"b1"};
  auto [a2, b2] = shared_list<std::string>::cons_both("x", a, b);
  EXPECT_EQ(a2.to_vector(), (std::vector<std::string>{"x", "a1", "a2"}));
  EXPECT_EQ(b2.to_vector(), (std::vector<std::string>{"x", "b1"}));
  // The same address, not just equal text: the string is stored once for both lists.
  EXPECT_EQ(&a2.front(), &b2.front());
  EXPECT_TRUE(a2.tail().identical(a));
  EXPECT_TRUE(b2.tail().identical(b));
  EXPECT_EQ(a2.size(), 3u);
  EXPECT_EQ(b2.size(), 2u);
  // Filtering one list leaves the other as it was; the element outlives
  // the list it was dropped from.
  const shared_list<std::string> a3 = a2.filter([](const std::string& s) { return s != "x"; });
  EXPECT_TRUE(a3.identical(a));
  // Lets go of the last use of "x" on the side of a; b2 must still be able to read it.
  a2 = a3;
  EXPECT_EQ(b2.front(), "x");
  // Filtering keeps the order, shares the tail after the last drop and is the
  // same list when nothing goes.
  const shared_list<int> l{1, 2, 3, 4};
  const shared_list<int> odd = l.filter([](int x) { return x != 2; });
  EXPECT_EQ(odd.to_vector(), (std::vector<int>{1, 3, 4}));
  // Dropping 2 copies the 1 before it and reuses the nodes of 3 and 4.
  EXPECT_TRUE(odd.tail().identical(l.tail().tail()));
  EXPECT_TRUE(l.filter([](int) { return true; }).identical(l));
  EXPECT_EQ(l, (shared_list<int>{1, 2, 3, 4}));
  EXPECT_NE(l, odd);
  EXPECT_EQ(l.cons(0).front(), 0);
  EXPECT_THROW(shared_list<int>().front(), Failure);
  EXPECT_THROW(shared_list<int>().tail(), Failure);
}

// Two long lists whose every element is in both, released in either order,
// and with a tail of one kept past both: no nested call per node.
TEST(SharedList, LongListsSharingTheirElementsAreReleasedWithoutDeepRecursion) {
  // Order 0 releases a first, order 1 releases b first, and order 2 does as 1 while a tail of a is
  // kept.
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    // Building and releasing both happen on the small stack, where one nested call per node would
    // overflow.
    Test_support::run_on_small_stack([order] {
      shared_list<int> a, b;
      for (int i = 0; i < 200000; ++i) {
        auto [na, nb] = shared_list<int>::cons_both(i, a, b);
        a = std::move(na);
        b = std::move(nb);
        if (i % 3 == 0) a = a.cons(-i);  // nodes of a alone
      }
      shared_list<int> kept = order == 2 ? a.tail().tail() : shared_list<int>();
      if (order == 0) {
        a = shared_list<int>();
        b = shared_list<int>();
      } else {
        b = shared_list<int>();
        a = shared_list<int>();
      }
      // a has 200000 common nodes and 66667 of its own, one for each i from 0 to 199998 divisible
      // by 3. Without the first two, 266665 are left.
      EXPECT_EQ(kept.size(), order == 2 ? 266665u : 0u);
      // Releases the kept tail here, by itself, after both lists have gone.
      kept = shared_list<int>();
    });
  }
}

TEST(FrozenVector, CopiesShareTheVectorAndEmptyNeedsNoStorage) {
  const frozen_vector<std::string> a{"main", "f"};
  const frozen_vector<std::string> b = a;
  EXPECT_TRUE(a.identical(b));
  EXPECT_EQ(b.back(), "f");
  EXPECT_EQ(a, (frozen_vector<std::string>{"main", "f"}));
  const frozen_vector<std::string> e;
  EXPECT_TRUE(e.empty());
  // get() must return a usable empty vector even when nothing was ever stored.
  EXPECT_TRUE(e.get().empty());
  EXPECT_EQ(e, frozen_vector<std::string>(std::vector<std::string>{}));
}

}  // namespace
