/*
 * Exercises a persistent directed graph with labelled edges, in which an update returns a new
 * graph and leaves the old one as it was. Small graphs are built edge by edge and turned into one
 * line of text, so that content and order are compared together. Updates that change nothing must
 * give back the identical graph, and missing vertices either throw or answer false, depending on
 * the operation. Two longer tests, with fixed random seeds, compare the graph with a std::set of
 * edges, and a graph built in one call with one built step by step.
 */
#include "common/graph.hpp"

#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Gr = Graph::G<std::string, int>;
using Edge = Gr::edge;

// "src-label->dst" for each edge, in the order given.
std::string show(const std::vector<Edge>& edges) {
  std::string out;
  for (const Edge& e : edges) out += (out.empty() ? "" : " ") + e.src + "-" + std::to_string(e.label) + "->" + e.dst;
  return out;
}

std::vector<Edge> all_edges(const Gr& g) {
  return g.fold_edges_e([](const Edge& e, std::vector<Edge> acc) { acc.push_back(e); return acc; }, std::vector<Edge>());
}

Gr build(std::initializer_list<Edge> edges) {
  Gr g;
  // add_edge_e returns a new graph, so its result has to be assigned back; the endpoints are added
  // along with the edge.
  for (const Edge& e : edges) g = g.add_edge_e(e);
  return g;
}

}  // namespace

TEST(Graph, ParallelEdgesShareOneAdjacency) {
  const Gr g1 = Gr::empty().add_edge_e({"a", 1, "b"});
  EXPECT_EQ(g1.nb_vertex(), 2);
  EXPECT_EQ(g1.nb_edges(), 1);
  const Gr g2 = g1.add_edge_e({"a", 2, "b"});
  EXPECT_EQ(g2.nb_vertex(), 2);
  EXPECT_EQ(g2.nb_edges(), 2);
  // Degrees count edges, so the labels 1 and 2 give 2, while iter_succ below visits the neighbour
  // b just once.
  EXPECT_EQ(g2.out_degree("a"), 2);
  EXPECT_EQ(g2.in_degree("b"), 2);
  EXPECT_EQ(g2.out_degree("b"), 0);
  std::vector<std::string> succ;
  g2.iter_succ([&](const std::string& v) { succ.push_back(v); }, "a");
  EXPECT_EQ(succ, std::vector<std::string>{"b"});
  // The same edge again changes nothing: the very same graph comes back.
  EXPECT_TRUE(g2.add_edge_e({"a", 2, "b"}).identical(g2));
  EXPECT_TRUE(g2.add_vertex("a").identical(g2));
  EXPECT_EQ(g1.nb_edges(), 1);
}

TEST(Graph, RemoveEdgeTakesOnlyTheLabelAskedFor) {
  const Gr one = build({{"a", 1, "b"}});
  // Another label between the same vertices is not the edge asked for.
  EXPECT_TRUE(one.remove_edge_e({"a", 2, "b"}).identical(one));
  EXPECT_EQ(one.remove_edge_e({"a", 2, "b"}).nb_edges(), 1);
  EXPECT_TRUE(one.remove_edge_e({"b", 1, "a"}).identical(one));
  EXPECT_TRUE(one.remove_edge_e({"x", 1, "y"}).identical(one));

  const Gr two = one.add_edge_e({"a", 2, "b"});
  const Gr left = two.remove_edge_e({"a", 1, "b"});
  EXPECT_EQ(show(all_edges(left)), "a-2->b");
  EXPECT_EQ(left.nb_edges(), 1);

  // The last label goes: the vertices stay, no longer adjacent.
  const Gr none = left.remove_edge_e({"a", 2, "b"});
  EXPECT_EQ(none.nb_edges(), 0);
  EXPECT_EQ(none.nb_vertex(), 2);
  EXPECT_FALSE(none.mem_edge("a", "b"));
  EXPECT_EQ(none.fold_succ([](const std::string&, int n) { return n + 1; }, "a", 0), 0);
  EXPECT_EQ(none.fold_pred([](const std::string&, int n) { return n + 1; }, "b", 0), 0);
  EXPECT_EQ(show(all_edges(two)), "a-1->b a-2->b");
}

TEST(Graph, EdgeMembershipIgnoresTheLabel) {
  const Gr g = build({{"a", 2, "b"}});
  // Label 1 is not in the graph, yet the answer is true as long as some edge joins a to b;
  // remove_edge_e, by contrast, compares the label.
  EXPECT_TRUE(g.mem_edge_e({"a", 1, "b"}));
  EXPECT_TRUE(g.mem_edge("a", "b"));
  EXPECT_FALSE(g.mem_edge("b", "a"));
  EXPECT_FALSE(g.mem_edge("a", "zz"));
  EXPECT_FALSE(g.mem_edge("zz", "b"));
}

TEST(Graph, FindEdgesInDecreasingLabelOrder) {
  const Gr g = build({{"a", 2, "b"}, {"a", 1, "b"}, {"a", 3, "b"}, {"a", 9, "c"}, {"b", 7, "a"}});
  EXPECT_EQ(show(g.find_edges("a", "b")), "a-3->b a-2->b a-1->b");
  EXPECT_EQ(show(g.find_edges("b", "a")), "b-7->a");
  // Both vertices exist here but no edge joins them; that gives the same Not_found as the unknown
  // vertex below.
  EXPECT_THROW(g.find_edges("c", "a"), Not_found);
  EXPECT_THROW(g.find_edges("a", "zz"), Not_found);
}

TEST(Graph, TraversalsFollowVertexAndEdgeOrder) {
  const Gr g = build({{"c", 1, "a"}, {"b", 5, "c"}, {"a", 2, "c"}, {"a", 1, "c"}, {"a", 4, "b"},
                      {"b", 3, "a"}, {"c", 0, "c"}, {"a", 7, "a"}});
  // Edges come by source, then destination, then label: a-4->b precedes a-1->c since b sorts
  // before c, whatever the labels or the order of insertion.
  EXPECT_EQ(show(all_edges(g)), "a-7->a a-4->b a-1->c a-2->c b-3->a b-5->c c-1->a c-0->c");
  std::vector<Edge> iterated;
  g.iter_edges_e([&](const Edge& e) { iterated.push_back(e); });
  EXPECT_EQ(show(iterated), show(all_edges(g)));

  std::string vertices = g.fold_vertex([](const std::string& v, std::string acc) { return acc + v; }, std::string());
  EXPECT_EQ(vertices, "abc");

  std::vector<Edge> out, in, folded;
  g.iter_succ_e([&](const Edge& e) { out.push_back(e); }, "a");
  EXPECT_EQ(show(out), "a-7->a a-4->b a-1->c a-2->c");
  folded = g.fold_succ_e([](const Edge& e, std::vector<Edge> acc) { acc.push_back(e); return acc; }, "a",
                         std::vector<Edge>());
  EXPECT_EQ(show(folded), show(out));
  g.iter_pred_e([&](const Edge& e) { in.push_back(e); }, "c");
  // With the destination fixed, the order is source, then label, so b-5->c stands before c-0->c.
  EXPECT_EQ(show(in), "a-1->c a-2->c b-5->c c-0->c");
  EXPECT_EQ(show(g.pred_e("c")), show(in));
  folded = g.fold_pred_e([](const Edge& e, std::vector<Edge> acc) { acc.push_back(e); return acc; }, "c",
                         std::vector<Edge>());
  EXPECT_EQ(show(folded), show(in));

  std::string pred = g.fold_pred([](const std::string& v, std::string acc) { return acc + v; }, "c", std::string());
  EXPECT_EQ(pred, "abc");
  std::string succ;
  g.iter_pred([&](const std::string& v) { succ += v; }, "a");
  EXPECT_EQ(succ, "abc");
  // Four edges leave a, among them its self-loop and two parallel ones to c, although it has just
  // three distinct successors.
  EXPECT_EQ(g.out_degree("a"), 4);
  EXPECT_EQ(g.in_degree("c"), 4);
  EXPECT_EQ(g.nb_edges(), 8);
}

TEST(Graph, AbsentVertexFailuresNameTheOperation) {
  const Gr g = build({{"a", 1, "b"}});
  // Generic lambdas, since the same two callbacks receive a vertex in some cases and an edge in
  // others.
  const auto noop = [](const auto&) {};
  const auto count = [](const auto&, int n) { return n + 1; };
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"out_degree", [&] { g.out_degree("x"); }},
      {"in_degree", [&] { g.in_degree("x"); }},
      {"pred_e", [&] { g.pred_e("x"); }},
      {"iter_succ", [&] { g.iter_succ(noop, "x"); }},
      {"fold_succ", [&] { g.fold_succ(count, "x", 0); }},
      {"iter_pred", [&] { g.iter_pred(noop, "x"); }},
      {"fold_pred", [&] { g.fold_pred(count, "x", 0); }},
      {"iter_succ_e", [&] { g.iter_succ_e(noop, "x"); }},
      {"fold_succ_e", [&] { g.fold_succ_e(count, "x", 0); }},
      {"iter_pred_e", [&] { g.iter_pred_e(noop, "x"); }},
      {"fold_pred_e", [&] { g.fold_pred_e(count, "x", 0); }},
  };
  for (const auto& [name, call] : cases) {
    try {
      call();
      // Reached when the call returns normally; it records the failure without leaving the loop,
      // so the remaining operations are still tried.
      ADD_FAILURE() << name << " did not fail";
    } catch (const Invalid_argument& e) {
      EXPECT_EQ(e.msg(), name + " : vertex not in graph");
    }
  }
}

TEST(Graph, RemoveVertexTakesItsSelfLoopAndEveryOtherEdge) {
  const Gr g = build({{"v", 1, "v"}, {"v", 2, "v"}, {"a", 1, "v"}, {"v", 3, "b"}, {"b", 4, "v"}, {"a", 5, "b"}});
  const Gr h = g.remove_vertex("v");
  EXPECT_EQ(h.nb_vertex(), g.nb_vertex() - 1);
  EXPECT_EQ(show(all_edges(h)), "a-5->b");
  // Six edges less the five that touch v: v has 3 outgoing and 4 incoming, and its two self-loops
  // are in both counts, so 3 + 4 - 2 = 5. Subtracting them twice would make the count wrong.
  EXPECT_EQ(h.nb_edges(), 1);
  EXPECT_EQ(h.out_degree("a"), 1);
  EXPECT_EQ(h.in_degree("b"), 1);
  EXPECT_EQ(h.out_degree("b"), 0);
  EXPECT_THROW(h.out_degree("v"), Invalid_argument);
  EXPECT_TRUE(h.remove_vertex("v").identical(h));
  // The old graph still has all its edges.
  EXPECT_EQ(g.nb_edges(), 6);
  EXPECT_EQ(show(g.pred_e("v")), "a-1->v b-4->v v-1->v v-2->v");
  EXPECT_EQ(g.out_degree("v"), 3);
}

TEST(Graph, OldVersionsStayTraversableAfterManyUpdates) {
  using Ig = Graph::G<int, int>;
  using Model = std::set<std::tuple<int, int, int>>;  // (src, dst, label): edge order
  std::mt19937 rng(5);
  Ig g;
  Model model;
  std::vector<std::pair<Ig, Model>> versions;
  for (int step = 0; step < 3000; ++step) {
    // Just 40 vertices and 3 labels, so that removals can hit existing edges and insertions can
    // repeat them.
    const int s = static_cast<int>(rng() % 40), t = static_cast<int>(rng() % 40), l = static_cast<int>(rng() % 3);
    switch (rng() % 5) {
      case 0:
        g = g.remove_edge_e({s, l, t});
        model.erase({s, t, l});
        break;
      case 1:
        if (step % 7 == 0) {
          g = g.remove_vertex(s);
          std::erase_if(model, [&](const auto& e) { return std::get<0>(e) == s || std::get<1>(e) == s; });
        }
        break;
      default:
        g = g.add_edge_e({s, l, t});
        model.insert({s, t, l});
    }
    // Keeps 30 snapshots, at steps 0, 100 and so on up to 2900; they are checked after all updates
    // are done, so a change leaking into an older version would show.
    if (step % 100 == 0) versions.emplace_back(g, model);
  }
  for (const auto& [v, m] : versions) {
    Model seen;
    std::int64_t out = 0, in = 0;
    v.iter_edges_e([&](const Ig::edge& e) { seen.insert({e.src, e.dst, e.label}); });
    EXPECT_EQ(seen, m);
    EXPECT_EQ(v.nb_edges(), static_cast<std::int64_t>(m.size()));
    v.iter_vertex([&](int x) {
      out += v.out_degree(x);
      in += v.in_degree(x);
      v.iter_succ([&](int y) { EXPECT_TRUE(v.mem_edge(x, y)); }, x);
      v.iter_pred([&](int y) { EXPECT_TRUE(v.mem_edge(y, x)); }, x);
    });
    // Each edge has one source and one destination, so the out-degrees and the in-degrees each add
    // up to the number of edges.
    EXPECT_EQ(out, v.nb_edges());
    EXPECT_EQ(in, v.nb_edges());
    EXPECT_EQ(v.fold_vertex([](int, std::int64_t n) { return n + 1; }, std::int64_t{0}), v.nb_vertex());
  }
}

TEST(Graph, VertexOrderAndComponentsComeFromTheParameters) {
  struct Descending {
    // The comparison returns a negative, zero or positive number, not a bool: for 1 and 2 it gives
    // 1, which puts 2 first.
    int operator()(int a, int b) const { return a > b ? -1 : (a < b ? 1 : 0); }
  };
  using Dg = Graph::G<int, char, Descending>;
  const Dg g = Dg::empty().add_edge_e({1, 'x', 3}).add_edge_e({2, 'y', 1}).add_vertex(0);
  std::vector<int> vertices;
  g.iter_vertex([&](int v) { vertices.push_back(v); });
  EXPECT_EQ(vertices, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(Dg::V::compare(1, 2), 1);
  EXPECT_TRUE(Dg::V::equal(4, 4));
  EXPECT_EQ(Dg::V::hash(4), std::hash<int>{}(4));
  EXPECT_EQ(Dg::V::label(4), 4);
  const Dg::edge e = Dg::E::create(1, 'x', 3);
  EXPECT_EQ(Dg::E::src(e), 1);
  EXPECT_EQ(Dg::E::dst(e), 3);
  // The source decides first, under the descending order: 2 comes before 1, so the result is
  // negative although 2 is the larger number.
  EXPECT_LT(Dg::E::compare(Dg::E::create(2, 'z', 1), e), 0);
}

TEST(Graph, BuiltAtOnceEqualsBuiltOneUpdateAtATime) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> vertices;
    std::vector<Edge> edges;
    Gr step;
    const int n = 1 + round * 5;
    for (int i = 0; i < n; ++i) {
      // Drawn from n + 3 names, so the list can hold duplicates and leave names out; the edges may
      // then bring in vertices that it lacks.
      vertices.push_back("v" + std::to_string(rng() % (n + 3)));
      step = step.add_vertex(vertices.back());
    }
    for (int i = 0; i < 3 * n; ++i) {
      const Edge e{"v" + std::to_string(rng() % (n + 3)), static_cast<int>(rng() % 3),
                   "v" + std::to_string(rng() % (n + 3))};
      edges.push_back(e);
      step = step.add_edge_e(e);
    }
    const Gr once = Gr::of_parts(vertices, edges);
    EXPECT_EQ(once.nb_vertex(), step.nb_vertex());
    EXPECT_EQ(once.nb_edges(), step.nb_edges());
    EXPECT_EQ(show(all_edges(once)), show(all_edges(step)));
    step.iter_vertex([&](const std::string& v) {
      // A failed ASSERT returns from this lambda alone, so the walk goes on with the next vertex.
      ASSERT_TRUE(once.mem_vertex(v));
      EXPECT_EQ(show(once.pred_e(v)), show(step.pred_e(v)));
      std::vector<std::string> a, b;
      once.iter_succ([&](const std::string& w) { a.push_back(w); }, v);
      step.iter_succ([&](const std::string& w) { b.push_back(w); }, v);
      EXPECT_EQ(a, b);
    });
    // Both stay balanced search structures: updates still work on the result.
    EXPECT_EQ(once.remove_vertex(vertices.front()).nb_vertex(), step.nb_vertex() - 1);
  }
}
