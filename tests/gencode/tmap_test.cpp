// The entity tables: ids, the two visiting orders, persistence, look-ups,
// the choice by TMAP_ARRAY, and large tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gencode/tmap.hpp"
#include "gencode_fixture.hpp"

namespace {

using Gencode_fixture::Tables;
using Tmap::implementation;
using Tmap::key;
using table = Tmap::table<std::string>;

// A table holding "v1" .. "vn" under the keys 1 .. n.
table filled(std::int64_t n) {
  table t = Tmap::create(std::string("dummy"));
  for (std::int64_t i = 1; i <= n; ++i) t = Tmap::add(t, "v" + std::to_string(i)).second;
  return t;
}

std::vector<key> iter_order(const table& t) {
  std::vector<key> out;
  Tmap::iter([&](key k, const std::string& v) {
    EXPECT_EQ(v, "v" + std::to_string(k));
    out.push_back(k);
  }, t);
  return out;
}

std::vector<key> fold_order(const table& t) {
  return Tmap::fold(
      [](key k, const std::string&, std::vector<key> acc) {
        acc.push_back(k);
        return acc;
      },
      t, std::vector<key>{});
}

// A list built by prepending during the fold.
std::vector<key> prepended(const table& t) {
  std::vector<key> out = fold_order(t);
  return std::vector<key>(out.rbegin(), out.rend());
}

class Both : public ::testing::TestWithParam<implementation> {
 protected:
  Tables tables{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Tmap, Both, ::testing::Values(implementation::patricia, implementation::array),
                         [](const auto& info) {
                           return std::string(info.param == implementation::patricia ? "Patricia" : "Array");
                         });

TEST_P(Both, IdsAreAllocatedInOrderAndNeverReused) {
  table t = Tmap::create(std::string("dummy"));
  EXPECT_EQ(t.impl(), GetParam());
  auto [k1, t1] = Tmap::add(t, std::string("v1"));
  auto [k2, t2] = Tmap::add(t1, std::string("v2"));
  auto [k3, t3] = Tmap::add(t2, std::string("v3"));
  EXPECT_EQ((std::vector<key>{k1, k2, k3}), (std::vector<key>{1, 2, 3}));
  const table without2 = Tmap::remove(t3, 2);
  EXPECT_EQ(Tmap::add(without2, std::string("v4")).first, 4);
  // Every version draws from the one counter, whatever made it.
  const table modified = Tmap::modify(t3, 1, std::string("v1"));
  EXPECT_EQ(Tmap::add(t1, std::string("v5")).first, 5);
  EXPECT_EQ(Tmap::add(modified, std::string("v6")).first, 6);
  EXPECT_EQ(Tmap::add(t, std::string("v7")).first, 7);
}

TEST_P(Both, VisitingOrders) {
  const bool patricia = GetParam() == implementation::patricia;
  const table seven = filled(7);
  const std::vector<key> iter = patricia ? std::vector<key>{4, 2, 6, 1, 5, 3, 7} : std::vector<key>{1, 2, 3, 4, 5, 6, 7};
  const std::vector<key> fold = patricia ? std::vector<key>{7, 3, 5, 1, 6, 2, 4} : std::vector<key>{1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(iter_order(seven), iter);
  EXPECT_EQ(Tmap::keys(seven), iter);
  EXPECT_EQ(fold_order(seven), fold);
  EXPECT_EQ(prepended(seven), patricia ? iter : std::vector<key>({7, 6, 5, 4, 3, 2, 1}));
  if (patricia) {
    EXPECT_EQ(iter_order(filled(12)), (std::vector<key>{8, 4, 12, 2, 10, 6, 1, 9, 5, 3, 11, 7}));
  }
  // The order depends on the keys present, not on the order of the changes.
  const table a = Tmap::remove(Tmap::remove(seven, 6), 1);
  const table b = Tmap::modify(Tmap::modify(Tmap::remove(a, 3), 1, std::string("v1")), 3, std::string("v3"));
  EXPECT_EQ(iter_order(b), patricia ? (std::vector<key>{4, 2, 1, 5, 3, 7}) : (std::vector<key>{1, 2, 3, 4, 5, 7}));
}

TEST_P(Both, FindReturnsTheFirstMatchInIterationOrder) {
  const table t = filled(3);
  const key expected = GetParam() == implementation::patricia ? 2 : 1;
  EXPECT_EQ(Tmap::find(t, [](const std::string& v) { return v != "v3"; }), expected);
  EXPECT_EQ(Tmap::lookup(t, std::string("v3"), [](const auto& a, const auto& b) { return a == b; }), key{3});
  EXPECT_FALSE(Tmap::lookup(t, std::string("x"), [](const auto& a, const auto& b) { return a == b; }));
  EXPECT_THROW(Tmap::find(t, [](const std::string&) { return false; }), Not_found);
  EXPECT_THROW(Tmap::find(filled(0), [](const std::string&) { return true; }), Not_found);
  try {
    Tmap::get_id(t, std::string("x"), [](const auto& a, const auto& b) { return a == b; }, "T.get_x_id :\nX not found");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "T.get_x_id :\nX not found");
  }
}

TEST_P(Both, EmptyAndAbsentKeys) {
  const table empty = filled(0);
  EXPECT_EQ(Tmap::card(empty), 0);
  EXPECT_EQ(Tmap::fold([](key, const std::string&, int acc) { return acc + 1; }, empty, 42), 42);
  const table t = filled(3);
  for (const key k : {key{0}, key{-1}, key{4}, key{1} << 40, Utils::max_int}) {
    EXPECT_THROW(Tmap::get(t, k), Not_found) << k;
    EXPECT_EQ(Tmap::card(Tmap::remove(t, k)), 3) << k;
  }
  const table removed = Tmap::remove(t, 2);
  EXPECT_THROW(Tmap::get(removed, 2), Not_found);
  EXPECT_EQ(Tmap::card(removed), 2);
  EXPECT_EQ(Tmap::card(Tmap::remove(removed, 2)), 2);
}

TEST_P(Both, ModifyKeepsThePlaceAndRefusesKeysNeverAllocated) {
  const table t = filled(7);
  const table changed = Tmap::modify(t, 6, std::string("v6"));
  EXPECT_EQ(iter_order(changed), iter_order(t));
  EXPECT_EQ(Tmap::card(changed), 7);
  EXPECT_EQ(Tmap::get(Tmap::modify(t, 6, std::string("six")), 6), "six");
  // A removed key comes back in its place.
  const table back = Tmap::modify(Tmap::remove(t, 6), 6, std::string("v6"));
  EXPECT_EQ(iter_order(back), iter_order(t));
  EXPECT_EQ(Tmap::card(back), 7);
  // A key the table never handed out would be handed out again by `add`.
  for (const key k : {key{0}, key{-3}, key{8}, Utils::max_int})
    EXPECT_THROW(Tmap::modify(t, k, std::string("x")), Invalid_argument) << k;
}

TEST_P(Both, OldVersionsKeepTheirContents) {
  const table t = filled(3);
  const table added = Tmap::add(t, std::string("v4")).second;
  const table removed = Tmap::remove(added, 1);
  const table modified = Tmap::modify(removed, 2, std::string("two"));
  EXPECT_EQ(Tmap::keys(t).size(), 3u);
  EXPECT_THROW(Tmap::get(t, 4), Not_found);
  EXPECT_EQ(Tmap::get(added, 1), "v1");
  EXPECT_EQ(Tmap::get(removed, 2), "v2");
  EXPECT_EQ(Tmap::get(modified, 2), "two");
  EXPECT_EQ(Tmap::get(t, 2), "v2");
  EXPECT_EQ((std::vector<std::int64_t>{Tmap::card(t), Tmap::card(added), Tmap::card(removed), Tmap::card(modified)}),
            (std::vector<std::int64_t>{3, 4, 3, 3}));
}

// Large tables: the array form grows level by level; both forms keep every
// key and visit all of them once.
TEST_P(Both, LargeTables) {
  const std::int64_t n = 40000;  // past 32 * 32 * 32: four levels of the array form
  const table t = filled(n);
  EXPECT_EQ(Tmap::card(t), n);
  for (const key k : {key{1}, key{31}, key{32}, key{1023}, key{1024}, key{32767}, key{32768}, n})
    EXPECT_EQ(Tmap::get(t, k), "v" + std::to_string(k));
  std::vector<key> seen = Tmap::keys(t);
  ASSERT_EQ(static_cast<std::int64_t>(seen.size()), n);
  if (GetParam() == implementation::array) {
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
  std::sort(seen.begin(), seen.end());
  for (std::int64_t i = 0; i < n; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i + 1);
  const table half = Tmap::fold([](key k, const std::string&, table acc) { return k % 2 ? Tmap::remove(acc, k) : acc; },
                                t, t);
  EXPECT_EQ(Tmap::card(half), n / 2);
  EXPECT_EQ(Tmap::card(t), n);
}

// A table made in one pass is the table the same adds or modifies make, and
// shares the id counter semantics of the other tables.
TEST_P(Both, TablesMadeInOnePass) {
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, std::int64_t{1200}}) {
    std::vector<std::string> values;
    for (std::int64_t i = 1; i <= n; ++i) values.push_back("v" + std::to_string(i));
    const table made = Tmap::of_list(values);
    const table added = filled(n);
    EXPECT_EQ(iter_order(made), iter_order(added)) << n;
    EXPECT_EQ(fold_order(made), fold_order(added)) << n;
    EXPECT_EQ(Tmap::card(made), n);
    EXPECT_EQ(Tmap::add(made, std::string("next")).first, n + 1);
  }
  // Modifying several keys at once: a later pair for one key wins; the old
  // version is unchanged; a removed key comes back; keys never allocated are
  // refused.
  const table t = Tmap::remove(filled(40), 9);
  const table changed = Tmap::modify_all(t, {{33, "a"}, {2, "b"}, {33, "c"}, {40, "d"}});
  table one_by_one = t;
  for (const auto& [k, v] : std::vector<std::pair<key, std::string>>{{33, "a"}, {2, "b"}, {33, "c"}, {40, "d"}})
    one_by_one = Tmap::modify(one_by_one, k, v);
  const auto contents = [](const table& x) {
    std::vector<std::string> out;
    Tmap::iter([&](key k, const std::string& v) { out.push_back(std::to_string(k) + "=" + v); }, x);
    return out;
  };
  EXPECT_EQ(contents(changed), contents(one_by_one));
  EXPECT_EQ(Tmap::get(changed, 33), "c");
  EXPECT_EQ(Tmap::get(t, 33), "v33");
  EXPECT_EQ(Tmap::card(changed), 39);
  const table back = Tmap::modify_all(t, {{9, "nine"}, {1, "one"}});
  EXPECT_EQ(Tmap::get(back, 9), "nine");
  EXPECT_EQ(Tmap::card(back), 40);
  EXPECT_EQ(iter_order(Tmap::modify_all(t, {})), iter_order(t));
  EXPECT_THROW(Tmap::modify_all(t, {{41, "x"}}), Invalid_argument);
  EXPECT_THROW(Tmap::modify_all(t, {{0, "x"}}), Invalid_argument);
  EXPECT_EQ(Tmap::add(changed, std::string("v41")).first, 41);
}

// A table made in one pass holds its records in one array until it changes:
// it answers every look-up and visits in the orders of the table the same
// adds make, at sizes on either side of powers of two; each change of it
// gives the table the same change of the added one gives, and leaves the
// table it was made from as it was.
TEST_P(Both, TablesMadeInOnePassChangeAsTheAddedOnes) {
  const auto contents = [](const table& x) {
    std::vector<std::string> out;
    Tmap::iter([&](key k, const std::string& v) { out.push_back(std::to_string(k) + "=" + v); }, x);
    out.push_back("fold");
    x.fold_visit([&](key k, const std::string& v) { out.push_back(std::to_string(k) + "=" + v); });
    out.push_back("card " + std::to_string(Tmap::card(x)));
    for (key k = -1; k <= Tmap::card(x) + 3; ++k) {
      const std::string* v = x.find_ptr(k);
      out.push_back(v ? *v : "-");
    }
    return out;
  };
  struct change {
    const char* what;
    table (*apply)(const table&);
  };
  const std::vector<change> changes{
      {"none", [](const table& t) { return t; }},
      {"indexed", [](const table& t) { return t.indexed(); }},
      {"add", [](const table& t) { return Tmap::add(t, std::string("new")).second; }},
      {"remove", [](const table& t) { return Tmap::remove(t, 2); }},
      {"remove an absent key", [](const table& t) { return Tmap::remove(t, 5000); }},
      {"modify", [](const table& t) { return Tmap::modify(t, 1, std::string("one")); }},
      {"modify_all", [](const table& t) { return Tmap::modify_all(t, {{3, "a"}, {1, "b"}, {3, "c"}}); }},
      {"modify_all of every key",
       [](const table& t) {
         std::vector<std::pair<key, std::string>> all;
         for (key k = Tmap::card(t); k >= 1; --k) all.emplace_back(k, "w" + std::to_string(k));
         return Tmap::modify_all(t, std::move(all));
       }},
      {"remove then modify_all back",
       [](const table& t) { return Tmap::modify_all(Tmap::remove(t, 3), {{3, "back"}, {1, "b"}}); }},
      {"add then find", [](const table& t) { return Tmap::add(Tmap::modify_all(t, {{2, "x"}}), std::string("y")).second; }},
  };
  for (const std::int64_t n : {3, 4, 5, 8, 9, 31, 33, 1200}) {
    std::vector<std::string> values;
    for (std::int64_t i = 1; i <= n; ++i) values.push_back("v" + std::to_string(i));
    const table made = Tmap::of_list(values);
    const table added = filled(n);
    const std::vector<std::string> before = contents(made);
    for (const change& c : changes) {
      EXPECT_EQ(contents(c.apply(made)), contents(c.apply(added))) << c.what << " " << n;
      EXPECT_EQ(contents(made), before) << c.what << " " << n;
    }
    EXPECT_THROW(Tmap::modify_all(made, {{n + 10, "x"}}), Invalid_argument);  // past the ids the adds took
    EXPECT_THROW(Tmap::modify(made, 0, std::string("x")), Invalid_argument);
  }
}

// A table with its array by id answers every look-up as the tree does, and
// visits in the same orders; the tables derived from it by each change see
// the change (their look-ups do not read the array of the version they came
// from), and the indexed version itself keeps its contents.
TEST_P(Both, IndexedTablesAnswerAsTheTreeDoes) {
  const table t = Tmap::modify(Tmap::remove(filled(1200), 7), 40, std::string("forty"));
  const table x = t.indexed();
  for (key k = -2; k <= 1205; ++k) {
    const std::string* a = t.find_ptr(k);
    const std::string* b = x.find_ptr(k);
    ASSERT_EQ(a == nullptr, b == nullptr) << k;
    if (a != nullptr) { ASSERT_EQ(*a, *b) << k; }
  }
  EXPECT_EQ(iter_order(Tmap::modify(x, 40, std::string("v40"))), iter_order(Tmap::modify(t, 40, std::string("v40"))));
  EXPECT_EQ(fold_order(x), fold_order(t));
  EXPECT_EQ(Tmap::card(x), Tmap::card(t));

  const table copied = x;  // a copy shares the array and the records it points to
  struct change {
    const char* what;
    table derived;
    key k;
    std::optional<std::string> expected;
  };
  const std::vector<change> changes{
      {"add", Tmap::add(x, std::string("new")).second, 1201, "new"},
      {"remove", Tmap::remove(x, 12), 12, std::nullopt},
      {"modify", Tmap::modify(x, 13, std::string("thirteen")), 13, "thirteen"},
      {"modify back a removed key", Tmap::modify(x, 7, std::string("seven")), 7, "seven"},
      {"modify_all", Tmap::modify_all(x, {{14, "a"}, {15, "b"}}), 15, "b"},
      {"modify_all with a removed key", Tmap::modify_all(x, {{7, "c"}, {16, "d"}}), 7, "c"},
  };
  for (const change& c : changes) {
    const std::string* found = c.derived.find_ptr(c.k);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.what;
    const std::string* before = x.find_ptr(c.k);
    const std::string* in_copy = copied.find_ptr(c.k);
    EXPECT_EQ(before ? std::optional<std::string>(*before) : std::nullopt,
              in_copy ? std::optional<std::string>(*in_copy) : std::nullopt)
        << c.what;
  }
  EXPECT_EQ(Tmap::get(x, 40), "forty");
  EXPECT_EQ(x.find_ptr(7), nullptr);
  EXPECT_EQ(Tmap::get(Tmap::remove(x, 12).indexed(), 13), "v13");
  EXPECT_EQ(table().indexed().find_ptr(1), nullptr);
}

// ---------------------------------------------------------------------------

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("TMAP_ARRAY");
    if (v != nullptr) saved_ = v;
  }
  void TearDown() override {
    if (saved_)
      setenv("TMAP_ARRAY", saved_->c_str(), 1);
    else
      unsetenv("TMAP_ARRAY");
  }
  std::optional<std::string> saved_;
};

TEST_F(Environment, AnyValueOfTmapArraySelectsTheArray) {
  unsetenv("TMAP_ARRAY");
  EXPECT_EQ(Tmap::implementation_of_environment(), implementation::patricia);
  for (const char* value : {"", "0", "no", "1"}) {
    setenv("TMAP_ARRAY", value, 1);
    EXPECT_EQ(Tmap::implementation_of_environment(), implementation::array) << '"' << value << '"';
  }
}

TEST_F(Environment, TheChoiceIsReadOnceAndKeptByEachTable) {
  Tables restore(Tmap::selected());
  setenv("TMAP_ARRAY", "", 1);
  Tmap::init();
  const table array = filled(7);
  unsetenv("TMAP_ARRAY");
  // Changing the environment later changes nothing.
  EXPECT_EQ(Tmap::selected(), implementation::array);
  EXPECT_EQ(Tmap::keys(filled(3)), (std::vector<key>{1, 2, 3}));
  Tmap::init();
  const table patricia = filled(7);
  EXPECT_EQ(Tmap::keys(patricia), (std::vector<key>{4, 2, 6, 1, 5, 3, 7}));
  // A table keeps its form, and so do the tables made from it.
  EXPECT_EQ(Tmap::keys(Tmap::add(array, std::string("v8")).second), (std::vector<key>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
