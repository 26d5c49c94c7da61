#include "common/flat_map.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Flat_map::flat_map;

// Seeded random insertions and look-ups, against std::unordered_map; keys
// drawn from a small range (many repeats) and from a large one, with and
// without room reserved first.
TEST(FlatMapTest, AgreesWithUnorderedMapOnRandomHistories) {
  for (const std::uint64_t range : {50ULL, 100000ULL}) {
    for (const bool reserved : {false, true}) {
      std::uint64_t seed = 0x2545f4914f6cdd1dULL + range;
      const auto random = [&seed](std::uint64_t below) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::int64_t>(seed % below);
      };
      flat_map<std::int64_t, int> m;
      std::unordered_map<std::int64_t, int> expected;
      std::vector<std::int64_t> order;
      if (reserved) m.reserve(5000);
      for (int step = 0; step < 20000; ++step) {
        const std::int64_t k = random(range);
        if (random(3) == 0) {
          const int* v = m.find(k);
          const auto it = expected.find(k);
          ASSERT_EQ(v != nullptr, it != expected.end()) << k;
          if (v != nullptr) {
            EXPECT_EQ(*v, it->second);
          }
          EXPECT_EQ(m.count(k), expected.count(k));
          continue;
        }
        const auto [v, fresh] = m.try_emplace(k, step);
        const auto [it, expected_fresh] = expected.try_emplace(k, step);
        ASSERT_EQ(fresh, expected_fresh) << k;
        EXPECT_EQ(*v, it->second);
        if (fresh) order.push_back(k);
        ++m[k];
        ++expected[k];
      }
      ASSERT_EQ(m.size(), expected.size());
      // Iteration: every entry once, in insertion order.
      std::size_t i = 0;
      for (const auto& [k, v] : m) {
        ASSERT_LT(i, order.size());
        EXPECT_EQ(k, order[i++]);
        EXPECT_EQ(v, expected.at(k));
      }
      EXPECT_EQ(i, order.size());
    }
  }
}

// Keys whose plain hashes are all multiples of a large power of two still
// spread over the table, and are all found.
TEST(FlatMapTest, KeysWithEqualLowHashBits) {
  flat_map<std::int64_t, std::int64_t> m;
  for (std::int64_t i = 0; i < 4096; ++i) m.try_emplace(i << 32, i);
  ASSERT_EQ(m.size(), 4096U);
  for (std::int64_t i = 0; i < 4096; ++i) {
    const std::int64_t* v = m.find(i << 32);
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(*v, i);
  }
  EXPECT_EQ(m.find(1), nullptr);
}

// String-view keys viewing strings that outlive the map; looked up through
// other strings of the same text.
TEST(FlatMapTest, StringViewKeys) {
  const std::vector<std::string> names{"a", "b", "a_long_name_beyond_the_small_buffer", ""};
  flat_map<std::string_view, int> m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find("a"), nullptr);
  for (std::size_t i = 0; i < names.size(); ++i) m.try_emplace(names[i], static_cast<int>(i));
  // A second insertion of a key keeps the first value.
  EXPECT_FALSE(m.try_emplace(names[0], 9).second);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string copy = names[i];
    ASSERT_NE(m.find(copy), nullptr);
    EXPECT_EQ(*m.find(copy), static_cast<int>(i));
  }
  EXPECT_EQ(m.find("c"), nullptr);
}

}  // namespace
