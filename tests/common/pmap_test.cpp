/*
 * Checks the persistent map: lookups, updates that leave older versions untouched, traversal in
 * key order, and agreement with std::map over a long random run. The small tests build their maps
 * through repeated add and compare bindings directly. The random test applies each edit to the map
 * and to the model together, keeps snapshots of both, and compares them only after the last edit.
 */
#include "common/pmap.hpp"

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/tree_check.hpp"

namespace {

using Map = Pmap::pmap<int, std::string>;
using Binding = std::pair<int, std::string>;

// Each add returns a new map, so the result has to be assigned back. A key listed twice would end
// with its last value.
Map of(std::initializer_list<Binding> bs) {
  Map m;
  for (const Binding& b : bs) m = m.add(b.first, b.second);
  return m;
}

}  // namespace

TEST(Pmap, FindAddReplaceRemove) {
  const Map m = of({{3, "c"}, {1, "a"}, {2, "b"}});
  EXPECT_EQ(m.find(2), "b");
  EXPECT_EQ(m.find_opt(1), std::optional<std::string>("a"));
  EXPECT_EQ(m.find_opt(7), std::nullopt);
  // The three lookups report a missing key differently: nullopt, a null pointer, and the exception
  // Not_found.
  EXPECT_EQ(m.find_ptr(7), nullptr);
  EXPECT_THROW(m.find(7), Not_found);
  EXPECT_TRUE(m.mem(3));
  EXPECT_FALSE(m.mem(4));

  const Map replaced = m.add(2, "B");
  EXPECT_EQ(replaced.find(2), "B");
  EXPECT_EQ(replaced.cardinal(), 3);
  EXPECT_EQ(m.find(2), "b");

  const Map removed = m.remove(1);
  EXPECT_FALSE(removed.mem(1));
  EXPECT_TRUE(m.mem(1));
  EXPECT_TRUE(m.remove(9).identical(m));
  EXPECT_TRUE(Map().remove(1).is_empty());

  EXPECT_EQ(m.min_binding(), (Binding{1, "a"}));
  EXPECT_EQ(m.max_binding(), (Binding{3, "c"}));
  EXPECT_THROW(Map().min_binding(), Not_found);
  EXPECT_THROW(Map().max_binding(), Not_found);
}

TEST(Pmap, UpdateAddsChangesAndRemovesInOneWalk) {
  const Map m = of({{1, "a"}, {2, "b"}});
  // A missing key reaches the function as nullopt, so key 5 starts from the empty text and ends as
  // "!", while key 2 goes from "b" to "b!".
  auto append = [](std::optional<std::string> v) { return std::optional<std::string>(v.value_or("") + "!"); };
  EXPECT_EQ(m.update(2, append).find(2), "b!");
  EXPECT_EQ(m.update(5, append).find(5), "!");
  auto drop = [](std::optional<std::string>) { return std::optional<std::string>(); };
  EXPECT_FALSE(m.update(1, drop).mem(1));
  // Returning nullopt for a key that is absent changes nothing, and the same map must come back.
  EXPECT_TRUE(m.update(9, drop).identical(m));
  EXPECT_EQ(m.bindings(), (std::vector<Binding>{{1, "a"}, {2, "b"}}));
}

TEST(Pmap, TraversalsFollowKeyOrder) {
  const Map m = of({{5, "e"}, {1, "a"}, {3, "c"}, {4, "d"}, {2, "b"}});
  std::string keys;
  m.iter([&](int k, const std::string&) { keys += std::to_string(k); });
  EXPECT_EQ(keys, "12345");
  // Concatenation depends on order, so the text proves that fold visits the keys in ascending
  // order.
  EXPECT_EQ(m.fold([](int, const std::string& v, std::string acc) { return acc + v; }, std::string()), "abcde");
  std::vector<int> seen;
  for (const auto& [k, v] : m) seen.push_back(k);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(m.filter([](int k, const std::string&) { return k % 2 == 1; }).bindings(),
            (std::vector<Binding>{{1, "a"}, {3, "c"}, {5, "e"}}));
  EXPECT_TRUE(m.for_all([](int k, const std::string&) { return k > 0; }));
  EXPECT_TRUE(m.exists([](int, const std::string& v) { return v == "d"; }));
  EXPECT_FALSE(m.exists([](int, const std::string& v) { return v == "z"; }));
}

TEST(Pmap, RandomUpdatesAgreeWithAModelAndKeepOldVersions) {
  std::mt19937 rng(3);
  std::map<int, int> model;
  Pmap::pmap<int, int> m;
  std::vector<std::pair<Pmap::pmap<int, int>, std::map<int, int>>> versions;
  for (int step = 0; step < 20000; ++step) {
    // With 2000 keys over 20000 steps, edits often hit keys already present, so replacement and
    // real removal are exercised as well as insertion.
    const int k = static_cast<int>(rng() % 2000);
    switch (rng() % 4) {
      case 0:
        m = m.remove(k);
        model.erase(k);
        break;
      case 1:
        // Mirrors ++model[k], which also starts a missing key from 0.
        m = m.update(k, [](std::optional<int> v) { return std::optional<int>(v.value_or(0) + 1); });
        ++model[k];
        break;
      default:
        m = m.add(k, step);
        model[k] = step;
    }
    if (step % 1000 == 0) {
      ASSERT_EQ(Tree_check::problems_of(m), "") << "step " << step;
      versions.emplace_back(m, model);
    }
  }
  // Comparing only now, after all edits, is what would reveal a later edit that altered nodes of
  // an older version.
  for (const auto& [map, expected] : versions) {
    EXPECT_EQ(map.bindings(), (std::vector<std::pair<int, int>>(expected.begin(), expected.end())));
    EXPECT_EQ(map.cardinal(), static_cast<std::int64_t>(expected.size()));
  }
  // Key -1 lies outside the drawn range 0 to 1999, so adding and removing it must restore equal
  // contents.
  EXPECT_EQ(versions.front().first, versions.front().first.add(-1, 0).remove(-1));
  EXPECT_NE(versions.front().first, versions.back().first);
}
