/*
 * Runs the detector template Cycle_detector::Make on two small graph descriptions, one with char
 * vertices and marks in a map, the other with integer vertices and marks in a vector. A
 * description supplies the iteration, the successors and access to the marks; assert_no_cycle
 * either returns or throws that instance's own Cycle_detected holding the vertices of the cycle.
 * Since the marks live in the test's graph, the tests can set them beforehand and read them
 * afterwards. They cover the order of the reported cycle, the marks left behind, vertices outside
 * the iteration and very long paths.
 */
#include "common/cycle_detector.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A graph of named vertices whose marks live beside it; `considered` lists
// the vertices the iteration gives, in order.
struct Named_graph {
  std::map<char, std::vector<char>> successors;
  std::vector<char> considered;
  std::map<char, std::int64_t> status;
};

struct Named_description {
  using graph = Named_graph;
  using vertex = char;
  // `at` throws for a vertex without an entry, so a vertex that is reached but not in `considered`
  // needs its mark set by hand, as the tests with z do.
  static std::int64_t visit_status(graph& g, char v) { return g.status.at(v); }
  static void set_visit_status(graph& g, char v, std::int64_t s) { g.status[v] = s; }
  template <class F>
  static void iter_vertex(graph& g, F f) {
    for (char v : g.considered) f(g, v);
  }
  // A vertex without an entry simply has no successors. The list is returned by value here and by
  // const reference in Int_description, so the detector has to work with both.
  static std::vector<char> successors(graph& g, char v) {
    const auto it = g.successors.find(v);
    return it == g.successors.end() ? std::vector<char>{} : it->second;
  }
};

using Detector = Cycle_detector::Make<Named_description>;

// A graph with integer vertices 0..n-1 and its marks in a vector; the
// successors come back as a reference to a stored list.
struct Int_graph {
  std::vector<std::vector<std::int64_t>> successors;
  std::vector<std::int64_t> status;
};

struct Int_description {
  using graph = Int_graph;
  using vertex = std::int64_t;
  static std::int64_t visit_status(graph& g, std::int64_t v) { return g.status.at(v); }
  static void set_visit_status(graph& g, std::int64_t v, std::int64_t s) { g.status.at(v) = s; }
  template <class F>
  static void iter_vertex(graph& g, F f) {
    for (std::int64_t v = 0; v < static_cast<std::int64_t>(g.successors.size()); ++v) f(g, v);
  }
  static const std::vector<std::int64_t>& successors(graph& g, std::int64_t v) { return g.successors.at(v); }
};

using Int_detector = Cycle_detector::Make<Int_description>;

Named_graph named(std::map<char, std::vector<char>> successors, std::vector<char> considered) {
  Named_graph g{std::move(successors), std::move(considered), {}};
  // Reads g.considered because the parameter has just been moved from.
  for (char v : g.considered) g.status[v] = 7;  // anything: every call resets the marks
  return g;
}

// The cycle found, or the empty list when the detector returns.
std::vector<char> cycle_of(Named_graph& g) {
  try {
    Detector::assert_no_cycle(g);
  } catch (const Detector::Cycle_detected& e) {
    return e.cycle();
  }
  return {};
}

TEST(CycleDetector, AcyclicGraphsReturnWithEveryVertexDone) {
  // In the diamond, d is reached through b and again through c; meeting a finished vertex is not a
  // cycle. In the last graph a, b and c are finished before the iteration comes to d.
  const std::vector<Named_graph> graphs = {
      named({}, {}),
      named({}, {'a', 'b'}),
      named({{'a', {'b', 'c'}}, {'b', {'d'}}, {'c', {'d'}}}, {'a', 'b', 'c', 'd'}),  // diamond
      named({{'d', {'c', 'b'}}, {'c', {'a'}}, {'b', {'a'}}}, {'a', 'b', 'c', 'd'}),  // reached done first
  };
  // Copied out of the const list because the detector writes marks into the graph.
  for (Named_graph g : graphs) {
    EXPECT_EQ(cycle_of(g), std::vector<char>{});
    for (const auto& [v, s] : g.status) EXPECT_EQ(s, Cycle_detector::done) << v;
  }
}

TEST(CycleDetector, ReportsTheCycleInTheOrderItWasReached) {
  struct Case {
    const char* what;
    Named_graph g;
    std::vector<char> cycle;
  };
  // The list starts at the vertex the closing edge returns to, not at the root of the search. For
  // "entered from outside" the path is x, a, b, c when c -> a closes it, and x is cut off;
  // starting the three-cycle at b gives b, c, a.
  const std::vector<Case> cases = {
      {"self-loop", named({{'v', {'v'}}}, {'v'}), {'v'}},
      {"three-cycle", named({{'a', {'b'}}, {'b', {'c'}}, {'c', {'a'}}}, {'a', 'b', 'c'}), {'a', 'b', 'c'}},
      {"three-cycle from b", named({{'a', {'b'}}, {'b', {'c'}}, {'c', {'a'}}}, {'b', 'a', 'c'}), {'b', 'c', 'a'}},
      {"entered from outside",
       named({{'x', {'y', 'a'}}, {'a', {'b'}}, {'b', {'c'}}, {'c', {'d', 'a'}}}, {'x', 'y', 'a', 'b', 'c', 'd'}),
       {'a', 'b', 'c'}},
      {"found after an acyclic root",
       named({{'a', {'b'}}, {'c', {'d'}}, {'d', {'c'}}}, {'a', 'b', 'c', 'd'}),
       {'c', 'd'}},
  };
  for (Case c : cases) EXPECT_EQ(cycle_of(c.g), c.cycle) << c.what;
}

TEST(CycleDetector, MarksAreLeftAsFoundAfterACycle) {
  Named_graph g = named({{'a', {'b'}}, {'b', {'c'}}, {'c', {'b'}}, {'d', {}}}, {'a', 'b', 'c', 'd'});
  EXPECT_EQ(cycle_of(g), (std::vector<char>{'b', 'c'}));
  // The path a, b, c is still in progress when c -> b ends the search, so a keeps its mark
  // although it is not on the cycle. d was never searched, but its 7 has already been reset.
  EXPECT_EQ(g.status, (std::map<char, std::int64_t>{{'a', 1}, {'b', 1}, {'c', 1}, {'d', 2}}));
}

TEST(CycleDetector, VerticesLeftOutKeepTheirMark) {
  // z is reached from a but not considered: its own mark decides.
  const auto with_z = [](std::int64_t mark) {
    Named_graph g = named({{'a', {'z'}}, {'z', {'z'}}}, {'a'});
    // The reset covers the vertices of the iteration only, so this mark is still there when a
    // leads to z.
    g.status['z'] = mark;
    return g;
  };
  Named_graph done = with_z(Cycle_detector::done);
  // z has a self-loop, but a vertex marked done is not entered, so the loop goes unseen.
  EXPECT_EQ(cycle_of(done), std::vector<char>{});
  EXPECT_EQ(done.status['z'], Cycle_detector::done);

  Named_graph fresh = with_z(Cycle_detector::not_visited);
  EXPECT_EQ(cycle_of(fresh), std::vector<char>{'z'});

  // A mark in progress that no search set is not on the path: an internal
  // failure, not a cycle.
  Named_graph stale = with_z(Cycle_detector::in_progress);
  try {
    Detector::assert_no_cycle(stale);
    ADD_FAILURE() << "no failure";
  } catch (const Detector::Cycle_detected&) {
    ADD_FAILURE() << "reported as a cycle";
  } catch (const Failure& f) {
    EXPECT_EQ(f.msg(), "Cycle_detector.Make.extract_cycle");
  }
}

TEST(CycleDetector, EachInstanceHasItsOwnException) {
  // Each instantiation has its own exception type, so a handler for one graph type cannot catch a
  // cycle found in another.
  static_assert(!std::is_same_v<Detector::Cycle_detected, Int_detector::Cycle_detected>);
  Int_graph g{{{0}}, {2}};
  try {
    Int_detector::assert_no_cycle(g);
    ADD_FAILURE() << "no cycle reported";
  } catch (const Detector::Cycle_detected&) {
    ADD_FAILURE() << "caught by another instance";
  } catch (const Int_detector::Cycle_detected& e) {
    EXPECT_EQ(e.cycle(), std::vector<std::int64_t>{0});
    EXPECT_EQ(e.render(), "Cycle_detector.Make(G).Cycle_detected(_)");
  }
}

TEST(CycleDetector, LongChainsDoNotExhaustTheStack) {
  // Vertex 0 starts a path of 100000 vertices; a search that used one nested call per vertex would
  // go that deep.
  const std::int64_t n = 100000;
  Int_graph g;
  g.successors.resize(n);
  // The marks need their full size beforehand, since set_visit_status writes with `at` and does
  // not grow the vector.
  g.status.assign(n, 0);
  for (std::int64_t i = 0; i + 1 < n; ++i) g.successors[i] = {i + 1};
  EXPECT_NO_THROW(Int_detector::assert_no_cycle(g));
  // ASSERT stops at the first wrong mark instead of reporting up to 100000 of them.
  for (std::int64_t s : g.status) ASSERT_EQ(s, Cycle_detector::done);

  // Closing the chain makes one cycle through every vertex, in chain order.
  g.successors[n - 1] = {0};
  // The graph is used again with every vertex marked done by the first run, so finding this cycle
  // also depends on the marks being reset at the start of the call.
  try {
    Int_detector::assert_no_cycle(g);
    ADD_FAILURE() << "no cycle reported";
  } catch (const Int_detector::Cycle_detected& e) {
    ASSERT_EQ(e.cycle().size(), static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) ASSERT_EQ(e.cycle()[i], i);
  }
}

}  // namespace
