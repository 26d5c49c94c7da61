/*
 * Tests an extensible array that separates the count of elements in use from the slots allocated
 * for them. Appending fills spare slots and enlarges the store by a fixed step once they run out;
 * insertion, mapping and copying each treat the spare slots in their own way. Access is bounded by
 * the count, not by the store, so a spare slot must never be readable. The helpers build arrays by
 * appending and turn the expected exception into its text.
 */
#include "application/earray.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Earray::earray;

// Filling by add leaves spare slots behind: two elements with the default step give a store of
// four. Several tests depend on that.
earray<std::string> of(const std::vector<std::string>& v, std::int64_t step = 4) {
  auto a = Earray::create<std::string>(step);
  for (const auto& x : v) Earray::add(a, x);
  return a;
}

// Returns a marker when nothing is thrown, so a missing exception shows up as a text mismatch.
// Exceptions of another type pass through and fail the test.
template <class F>
std::string invalid_argument_text(F f) {
  try {
    f();
  } catch (const Invalid_argument& e) {
    return e.msg();
  }
  return "<no Invalid_argument>";
}

TEST(Earray, AddGrowsTheStoreByItsStep) {
  auto a = Earray::create<int>(4);
  EXPECT_EQ(Earray::length(a), 0);
  // Creation allocates no slots; the step is first applied by the first add.
  EXPECT_EQ(Earray::slots(a), 0);
  // add returns the index of the new element, which equals the count before the call.
  EXPECT_EQ(Earray::add(a, 10), 0);
  EXPECT_EQ(Earray::slots(a), 4);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Earray::add(a, 10 + i), i);
  EXPECT_EQ(Earray::slots(a), 4);
  // The store of 4 is full, so the fifth element enlarges it by one more step, to 8, and takes
  // index 4.
  EXPECT_EQ(Earray::add(a, 14), 4);
  EXPECT_EQ(Earray::slots(a), 8);
  EXPECT_EQ(Earray::length(a), 5);
  EXPECT_EQ(Earray::to_array(a), (std::vector<int>{10, 11, 12, 13, 14}));
  EXPECT_EQ(Earray::create<int>().step, 256);
}

TEST(Earray, IndexFailures) {
  auto a = of({"a", "b"});
  ASSERT_EQ(Earray::slots(a), 4);  // slot 2 exists but is spare
  // With two elements in four slots, 2 is the first spare slot, 3 the last one, and -1 lies before
  // the start.
  for (std::int64_t i : {2, 3, -1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(invalid_argument_text([&] { Earray::get(a, i); }), "index out of bounds");
    EXPECT_EQ(invalid_argument_text([&] { Earray::set(a, i, std::string("x")); }), "index out of bounds");
    EXPECT_EQ(invalid_argument_text([&] { Earray::check_bound(a, i); }), "index out of bounds");
    EXPECT_EQ(invalid_argument_text([&] { (void)a[i]; }), "index out of bounds");
  }
  EXPECT_NO_THROW(Earray::check_bound(a, 1));
  // Inserting at 2, the count, would be an append, so 3 is the first index too far. It has its own
  // message, while a negative index gets the usual one.
  EXPECT_EQ(invalid_argument_text([&] { Earray::insert(a, 3, std::string("x")); }),
            "Index too big to insert in this ext_array");
  EXPECT_EQ(invalid_argument_text([&] { Earray::insert(a, -1, std::string("x")); }), "index out of bounds");
  // A step of 0 would add no room when the store is full, so creation refuses it.
  EXPECT_EQ(invalid_argument_text([] { Earray::create<int>(0); }), "Earray.create");
  // Nothing changed.
  EXPECT_EQ(Earray::to_array(a), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Earray::slots(a), 4);
}

TEST(Earray, GetSetFind) {
  auto a = of({"a", "b", "c"});
  EXPECT_EQ(Earray::get(a, 1), "b");
  EXPECT_EQ(a[2], "c");
  Earray::set(a, 1, std::string("B"));
  EXPECT_EQ(Earray::get(a, 1), "B");
  EXPECT_EQ(Earray::find(a, [](const std::string& x) { return x == "c"; }), 2);
  // The three elements satisfy this test, and the lowest index is returned.
  EXPECT_EQ(Earray::find(a, [](const std::string& x) { return x.size() == 1; }), 0);
  EXPECT_THROW(Earray::find(a, [](const std::string& x) { return x == "z"; }), Not_found);
}

TEST(Earray, Insert) {
  struct Case {
    std::int64_t index;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{0, {"x", "a", "b"}}, Case{1, {"a", "x", "b"}}, Case{2, {"a", "b", "x"}}}) {
    SCOPED_TRACE(c.index);
    auto a = of({"a", "b"});
    Earray::insert(a, c.index, std::string("x"));
    EXPECT_EQ(Earray::length(a), 3);
    EXPECT_EQ(Earray::to_array(a), c.expected);
  }
  // An insertion in the middle leaves no spare slot; the next append grows
  // the store by the step again.
  auto a = of({"a", "b"});
  // Three elements in exactly three slots, so the append that follows has no room left and
  // enlarges the store to 3 + 4 = 7.
  Earray::insert(a, 0, std::string("x"));
  EXPECT_EQ(Earray::slots(a), 3);
  EXPECT_EQ(Earray::add(a, std::string("y")), 3);
  EXPECT_EQ(Earray::slots(a), 7);
  // At the count, an append: the spare slots stay.
  auto b = of({"a", "b"});
  Earray::insert(b, 2, std::string("x"));
  EXPECT_EQ(Earray::slots(b), 4);
}

TEST(Earray, IterationAndFolds) {
  auto a = of({"a", "b", "c"});
  std::string seen;
  Earray::iter([&](const std::string& x) { seen += x; }, a);
  Earray::iteri([&](std::int64_t i, const std::string& x) { seen += std::to_string(i) + x; }, a);
  EXPECT_EQ(seen, "abc0a1b2c");

  // The images spell out the nesting of the calls, so a wrong direction or swapped arguments would
  // change the text.
  auto f = [](const std::string& acc, const std::string& x) { return "f(" + acc + "," + x + ")"; };
  EXPECT_EQ(Earray::fold_left(f, std::string("z"), a), "f(f(f(z,a),b),c)");
  auto g = [](const std::string& x, const std::string& acc) { return "f(" + x + "," + acc + ")"; };
  // The right fold starts from the last element: c is combined with z first and a ends up
  // outermost.
  EXPECT_EQ(Earray::fold_right(g, a, std::string("z")), "f(a,f(b,f(c,z)))");
  auto fi = [](const std::string& acc, std::int64_t i, const std::string& x) {
    return acc + std::to_string(i) + x;
  };
  EXPECT_EQ(Earray::fold_lefti(fi, std::string(">"), a), ">0a1b2c");
  auto gi = [](std::int64_t i, const std::string& x, const std::string& acc) {
    return acc + std::to_string(i) + x;
  };
  // Indexes stay those of the array although the walk runs backwards, so 2 comes first.
  EXPECT_EQ(Earray::fold_righti(gi, a, std::string("<")), "<2c1b0a");
  // Spare slots are never visited.
  EXPECT_EQ(Earray::fold_left([](int n, const std::string&) { return n + 1; }, 0, a), 3);
}

TEST(Earray, MapsAndCopies) {
  auto a = of({"a", "b", "c"}, 5);
  auto image = [](std::int64_t i, const std::string& x) { return x + std::to_string(i); };
  EXPECT_EQ(Earray::mapi_as_list(image, a), (std::vector<std::string>{"a0", "b1", "c2"}));
  // mapi calls the function on the elements in use and passes the step on to the new array.
  auto m = Earray::mapi(image, a);
  EXPECT_EQ(Earray::to_array(m), (std::vector<std::string>{"a0", "b1", "c2"}));
  EXPECT_EQ(m.count, 3);
  EXPECT_EQ(m.step, 5);

  // A copy maps the whole store, spare slots included, and is independent.
  int calls = 0;
  std::function<std::string(const std::string&)> upper = [&](const std::string& x) {
    ++calls;
    return x + "'";
  };
  auto c = Earray::copy<std::string>(upper, a);
  // Three elements in a store of five give five calls, so a function passed to copy has to accept
  // the content of spare slots as well.
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(Earray::slots(c), 5);
  EXPECT_EQ(Earray::to_array(c), (std::vector<std::string>{"a'", "b'", "c'"}));
  EXPECT_EQ(c.step, 5);
  auto plain = Earray::copy(a);
  // Changing the copy must leave the source as it was, which the next line checks.
  Earray::set(plain, 0, std::string("z"));
  EXPECT_EQ(Earray::get(a, 0), "a");
  EXPECT_EQ(Earray::slots(plain), 5);

  auto ints = Earray::create<std::int64_t>(2);
  Earray::add(ints, std::int64_t{7});
  auto ic = Earray::copy<std::int64_t>(std::function<std::int64_t(const std::int64_t&)>(Earray::int_), ints);
  EXPECT_EQ(Earray::get(ic, 0), 7);
  EXPECT_EQ(Earray::second(1, std::string("two")), "two");
}

}  // namespace
