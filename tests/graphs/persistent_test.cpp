#include "graphs/persistent.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Persistent::frozen_vector;
using Persistent::list;

TEST(PersistentList, ConsSharesTheOldListWhichStaysUnchanged) {
  const list<int> a{2, 3};
  const list<int> b = a.cons(1);
  EXPECT_EQ(b.to_vector(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(a.to_vector(), (std::vector<int>{2, 3}));
  EXPECT_TRUE(b.tail().identical(a));
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.front(), 1);
  EXPECT_THROW(list<int>().front(), Failure);
  EXPECT_THROW(list<int>().tail(), Failure);
}

TEST(PersistentList, FilterKeepsOrderSharesTheTailAndCallsTheTestOncePerElement) {
  const list<int> tail{5, 6, 7};
  const list<int> l = tail.cons(4).cons(3).cons(2).cons(1);
  int calls = 0;
  const list<int> f = l.filter([&](int x) {
    ++calls;
    return x != 2 && x != 4;
  });
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(f.to_vector(), (std::vector<int>{1, 3, 5, 6, 7}));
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
  l = list<std::string>();
  EXPECT_EQ(shared.size(), 499999u);
  shared = list<std::string>();
  EXPECT_TRUE(shared.empty());
}

TEST(FrozenVector, CopiesShareTheVectorAndEmptyNeedsNoStorage) {
  const frozen_vector<std::string> a{"main", "f"};
  const frozen_vector<std::string> b = a;
  EXPECT_TRUE(a.identical(b));
  EXPECT_EQ(b.back(), "f");
  EXPECT_EQ(a, (frozen_vector<std::string>{"main", "f"}));
  const frozen_vector<std::string> e;
  EXPECT_TRUE(e.empty());
  EXPECT_TRUE(e.get().empty());
  EXPECT_EQ(e, frozen_vector<std::string>(std::vector<std::string>{}));
}

}  // namespace
