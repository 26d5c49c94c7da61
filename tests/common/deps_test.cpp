#include "common/deps.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Layers = std::vector<std::vector<std::string>>;
using Relation = std::map<std::string, std::vector<std::string>>;

Layers rank(const Relation& rel, const std::vector<std::string>& nodes) {
  const auto dep = [&rel](const std::string& x) {
    const auto it = rel.find(x);
    return it == rel.end() ? std::vector<std::string>{} : it->second;
  };
  return Deps::Make<std::string>::sort(dep, nodes);
}

struct Case {
  const char* what;
  Relation rel;
  std::vector<std::string> nodes;
  Layers expected;
};

TEST(Deps, LayersFollowTheDependencies) {
  const std::vector<Case> cases = {
      {"chain", {{"a", {"b"}}, {"b", {"c"}}}, {"a", "b", "c"}, {{"a"}, {"b"}, {"c"}}},
      {"shortcut", {{"a", {"b", "c"}}, {"b", {"c"}}}, {"c", "b", "a"}, {{"a"}, {"b"}, {"c"}}},
      {"shared dependency", {{"a", {"c"}}, {"b", {"c"}}}, {"b", "a", "c"}, {{"a", "b"}, {"c"}}},
      {"two-node cycle", {{"a", {"b"}}, {"b", {"a"}}}, {"b", "a"}, {{"a"}, {"b"}}},
      {"self dependency", {{"a", {"a", "b"}}, {"b", {"b"}}}, {"a", "b"}, {{"a"}, {"b"}}},
      {"self dependency only", {{"b", {"b"}}}, {"b", "a"}, {{"a", "b"}}},
      {"unlisted dependency after its last dependent",
       {{"a", {"b", "z"}}, {"b", {"z"}}, {"c", {"y"}}},
       {"a", "b", "c"},
       {{"a", "c"}, {"b", "y"}, {"z"}}},
      {"empty", {}, {}, {}},
      {"no dependencies", {}, {"c", "a", "b"}, {{"a", "b", "c"}}},
      {"listed twice and repeated dependency", {{"a", {"b", "b"}}}, {"a", "b", "a"}, {{"a"}, {"b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(rank(c.rel, c.nodes), c.expected) << c.what;
}

// The edge dropped from a cycle is the one by which the descent from the
// smallest listed node that reaches it, following dependencies in the order
// given, returns onto its path.
TEST(Deps, CyclesLoseTheEdgeThatClosesThemFirst) {
  // a -> b -> c -> a with c -> d: the descent from a drops c -> a.
  EXPECT_EQ(rank({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a", "d"}}}, {"c", "b", "a"}),
            (Layers{{"a"}, {"b"}, {"c"}, {"d"}}));
  // The cycle b -> c -> d -> b entered through d: the descent a, d, b, c
  // drops c -> d; entered through b, the descent a, b, c, d drops d -> b.
  EXPECT_EQ(rank({{"a", {"d", "b"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}}, {"d", "c", "b", "a"}),
            (Layers{{"a"}, {"d"}, {"b"}, {"c"}}));
  EXPECT_EQ(rank({{"a", {"b", "d"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}}, {"d", "c", "b", "a"}),
            (Layers{{"a"}, {"b"}, {"c"}, {"d"}}));
  // Two cycles sharing b: a -> b -> a and b -> c -> b; from a: a, b drops
  // b -> a, then b, c drops c -> b.
  EXPECT_EQ(rank({{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"b"}}}, {"a", "b", "c"}),
            (Layers{{"a"}, {"b"}, {"c"}}));
}

struct Descending {
  int operator()(int a, int b) const { return Utils::compare(b, a); }
};

TEST(Deps, TheComparisonOrdersLayersAndRoots) {
  using Ranks = std::vector<std::vector<int>>;
  // 1 <-> 2 and 3, 4 free: the descent starts from the smallest node, 1 in
  // increasing order and 2 in decreasing order.
  const std::map<int, std::vector<int>> rel = {{1, {2}}, {2, {1}}, {3, {}}, {4, {}}};
  const auto dep = [&rel](int x) { return rel.at(x); };
  const std::vector<int> nodes = {3, 1, 4, 2};
  EXPECT_EQ(Deps::Make<int>::sort(dep, nodes), (Ranks{{1, 3, 4}, {2}}));
  EXPECT_EQ((Deps::Make<int, Descending>::sort(dep, nodes)), (Ranks{{4, 3, 2}, {1}}));
}

// A node listed twice keeps the dependencies of its last occurrence; the
// ranking must still place every node even when the dependency function
// answered otherwise for an earlier occurrence.
TEST(Deps, EveryNodeIsPlacedWhenAListedTwiceNodeChangesItsDependencies) {
  int calls_of_a = 0;
  const auto dep = [&calls_of_a](const std::string& x) {
    if (x == "a") return ++calls_of_a == 1 ? std::vector<std::string>{"b"} : std::vector<std::string>{};
    return std::vector<std::string>{"a"};
  };
  EXPECT_EQ(Deps::Make<std::string>::sort(dep, std::vector<std::string>{"a", "b", "a"}), (Layers{{"b"}, {"a"}}));
}

TEST(Deps, LongChainsAndLongCyclesDoNotExhaustTheStack) {
  const int n = 100000;
  // i depends on i + 1; the last one depends on the first, closing a cycle
  // through every node that loses only that edge.
  const auto dep = [n](int x) { return std::vector<int>{(x + 1) % n}; };
  std::vector<int> nodes(n);
  for (int i = 0; i < n; ++i) nodes[i] = n - 1 - i;
  const auto layers = Deps::Make<int>::sort(dep, nodes);
  ASSERT_EQ(layers.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(layers[i], std::vector<int>{i});
}

// The ranking exactly as the descent along every path and the repeated
// removal of the nodes without dependents define it, on small relations.
class Reference {
 public:
  Reference(const std::map<int, std::vector<int>>& rel, const std::vector<int>& nodes) {
    for (int x : nodes) rev_[x];
    for (int x : nodes) {
      const std::vector<int>& ds = rel.at(x);
      for (int d : ds) rev_[d].insert(rev_[d].begin(), x);
      fwd_[x] = ds;
    }
    std::vector<int> roots;
    for (const auto& kv : fwd_) roots.push_back(kv.first);
    for (int x : roots) remove_cycles_from({}, x);
  }

  std::vector<std::vector<int>> ranks() {
    std::vector<std::vector<int>> out;
    for (;;) {
      std::vector<int> layer;
      for (const auto& kv : rev_)
        if (kv.second.empty()) layer.push_back(kv.first);
      if (layer.empty()) return out;
      for (int x : layer) {
        fwd_.erase(x);
        rev_.erase(x);
        for (auto& kv : rev_) std::erase(kv.second, x);
      }
      out.push_back(layer);
    }
  }

 private:
  void remove_cycles_from(std::vector<int> path, int x) {
    path.push_back(x);
    const auto it = fwd_.find(x);
    const std::vector<int> ds = it == fwd_.end() ? std::vector<int>{} : it->second;
    for (int d : ds) {
      if (std::find(path.begin(), path.end(), d) != path.end()) {
        std::erase(fwd_[x], d);
        std::erase(rev_[d], x);
      } else {
        remove_cycles_from(path, d);
      }
    }
  }

  std::map<int, std::vector<int>> fwd_, rev_;
};

TEST(Deps, MatchesTheDescentAlongEveryPathOnRandomRelations) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const int size = 1 + static_cast<int>(rng() % 8);
    std::map<int, std::vector<int>> rel;
    for (int x = 0; x < size + 2; ++x) {
      const int degree = static_cast<int>(rng() % 4);
      for (int k = 0; k < degree; ++k) rel[x].push_back(static_cast<int>(rng() % (size + 2)));
      rel[x];
    }
    std::vector<int> nodes;
    const int listed = static_cast<int>(rng() % (size + 2));
    for (int k = 0; k < listed; ++k) nodes.push_back(static_cast<int>(rng() % size));
    const auto dep = [&rel](int x) { return rel.at(x); };
    const auto expected = Reference(rel, nodes).ranks();
    ASSERT_EQ(Deps::Make<int>::sort(dep, nodes), expected) << "round " << round;
  }
}

}  // namespace
