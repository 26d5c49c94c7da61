// Routes of the main architecture: operator ids, links and hop distances.
#include <gtest/gtest.h>

#include <random>

#include "adequations/adequation_core.hpp"
#include "application/app_fixture.hpp"

namespace {

using App_fixture::failure_text;

// Builds small architectures of operators joined by media and checks the ids, links and distance
// arrays that routing leaves on their references. A test calls build, which also stores the
// architecture in arch, then route, and reads the results back by name through opr and med. A
// distance array has one entry per operator, indexed by operator id; crossing from an operator to
// a medium, or back, counts one, and -1 marks an operator that cannot be reached. The last test
// recomputes the same arrays level by level on random architectures and compares both results.
class Route : public App_fixture::Test {
 protected:
  // An architecture "arch" of cpu operators and bus media (a cpu has four
  // bus gates g0..g3), made the main one.
  void build(const std::vector<std::string>& operators, const std::vector<std::string>& media,
             const std::vector<Architecture::connection_spec>& connections) {
    App_fixture::builder().medium("bus", Types::bustype::SamMP, {{{"", "int"}, 1.0}});
    App_fixture::builder().processor("cpu", {{"bus", "g0"}, {"bus", "g1"}, {"bus", "g2"}, {"bus", "g3"}});
    std::vector<std::pair<std::string, std::string>> oprs, meds;
    for (const auto& o : operators) oprs.emplace_back(o, "cpu");
    for (const auto& m : media) meds.emplace_back(m, "bus");
    App_fixture::builder().architecture("arch", oprs, meds, connections).main("arch");
    arch = Application::get_architecture("", "arch");
  }
  void route() { Adequation_core::route(arch->operators, arch->media); }
  Types::operator_reference_ptr opr(const std::string& name) {
    return Architecture::operator_reference("", "arch", name);
  }
  Types::medium_reference_ptr med(const std::string& name) { return Architecture::medium_reference("", "arch", name); }

  Types::architecture_ptr arch;
};

using Distances = std::vector<std::int64_t>;

TEST_F(Route, TwoOperatorsOnOneMedium) {
  build({"P1", "P2"}, {"M"}, {{"P1", "g0", "M"}, {"P2", "g1", "M"}});
  route();
  EXPECT_EQ(opr("P1")->id, 0);
  EXPECT_EQ(opr("P2")->id, 1);
  // P1 to M is one step and M to P2 another, so two operators sharing a medium are 2 apart, while
  // the medium is 1 from each.
  EXPECT_EQ(opr("P1")->distances, (Distances{0, 2}));
  EXPECT_EQ(opr("P2")->distances, (Distances{2, 0}));
  EXPECT_EQ(med("M")->distances, (Distances{1, 1}));
  // Links: the connections seen from each side, in connection order.
  ASSERT_EQ(med("M")->links.size(), 2u);
  // Index 1 is the connection of P2, the second one passed to build. The medium's own side carries
  // no gate; the gate is on the operator's side.
  const auto& [own, peer] = med("M")->links[1];
  EXPECT_EQ(Architecture::operator_class_name(own.resource), "M");
  EXPECT_FALSE(own.gate);
  EXPECT_TRUE(std::holds_alternative<Types::Operator>(peer.resource));
  EXPECT_EQ(Architecture::operator_class_name(peer.resource), "P2");
  EXPECT_EQ(peer.gate->gate_name, "g1");
  ASSERT_EQ(opr("P1")->links.size(), 1u);
  EXPECT_EQ(opr("P1")->links[0].first.gate->gate_name, "g0");
  EXPECT_TRUE(std::holds_alternative<Types::Medium>(opr("P1")->links[0].second.resource));
}

TEST_F(Route, ChainIsolatedOperatorAndDisconnectedParts) {
  build({"P1", "P2", "P3", "Q1", "Q2", "Alone"}, {"M1", "M2", "N"},
        {{"P1", "g0", "M1"}, {"P2", "g0", "M1"}, {"P2", "g1", "M2"}, {"P3", "g0", "M2"}, {"Q1", "g0", "N"},
         {"Q2", "g0", "N"}});
  route();
  //                                     P1  P2  P3  Q1  Q2  Alone
  EXPECT_EQ(opr("P1")->distances, (Distances{0, 2, 4, -1, -1, -1}));
  EXPECT_EQ(opr("P3")->distances, (Distances{4, 2, 0, -1, -1, -1}));
  // P1 is reached from M2 through P2 and M1, three steps. Distances from a medium to an operator
  // are odd, those between operators even.
  EXPECT_EQ(med("M2")->distances, (Distances{3, 1, 1, -1, -1, -1}));
  EXPECT_EQ(med("N")->distances, (Distances{-1, -1, -1, 1, 1, -1}));
  EXPECT_EQ(opr("Q2")->distances, (Distances{-1, -1, -1, 2, 0, -1}));
  EXPECT_EQ(opr("Alone")->distances, (Distances{-1, -1, -1, -1, -1, 0}));
  EXPECT_TRUE(opr("Alone")->links.empty());
  EXPECT_EQ(opr("Alone")->id, 5);
}

TEST_F(Route, RoutingAgainReplacesTheArrays) {
  build({"P1", "P2"}, {"M"}, {{"P1", "g0", "M"}, {"P2", "g1", "M"}});
  route();
  // With P2 disconnected, its old distance of 2 must give way to -1, and M must drop the link
  // rather than add to the previous list.
  Architecture::connection_delete("", "arch", "P2", "g1", "M");
  route();
  EXPECT_EQ(opr("P1")->distances, (Distances{0, -1}));
  EXPECT_EQ(med("M")->distances, (Distances{1, -1}));
  EXPECT_EQ(med("M")->links.size(), 1u);
}

TEST_F(Route, NoMainArchitecture) {
  build({"P1"}, {}, {});
  // arch still holds its operators and media, which route passes on, yet routing fails because it
  // also needs a main architecture.
  Application::clear_main_archi();
  EXPECT_EQ(failure_text([&] { route(); }), "Architecture  doesn't exist.");
}

TEST_F(Route, SetIds) {
  build({"A", "B", "C"}, {}, {});
  // The result is the next free id: three operators take 0 to 2 and 3 comes back, just as
  // set_id(7, ...) gives 8.
  EXPECT_EQ(Adequation_core::set_ids(arch->operators), 3);
  EXPECT_EQ(opr("C")->id, 2);
  EXPECT_EQ(Adequation_core::set_id(7, opr("A")), 8);
  EXPECT_EQ(opr("A")->id, 7);
}

// The level passes, step by step: media first, then operators, each level
// using only the distances of that level.
void route_by_levels(const std::vector<Types::operator_reference_ptr>& operators,
                     const std::vector<Types::medium_reference_ptr>& media) {
  const auto n = static_cast<std::int64_t>(operators.size());
  std::int64_t d = 0, p = 0;
  // p becomes d + 1 only when a pass at level d reports a change, so the loop ends after the first
  // level without one. For P1 - M - P2, level 0 reaches M, level 1 the opposite operator, and
  // level 2 nothing: p stays 2 while d becomes 3.
  while (p == d) {
    for (const auto& m : media)
      for (std::int64_t o = 0; o < n; ++o)
        if (Adequation_core::process_oprs_connected_opr(m, o, d)) p = d + 1;
    for (const auto& q : operators)
      for (std::int64_t o = 0; o < n; ++o)
        if (Adequation_core::process_oprs_connected_mda(q, o, d)) p = d + 1;
    ++d;
  }
}

TEST_F(Route, AgreesWithTheLevelPassesOnRandomArchitectures) {
  // The fixed seed gives the same architectures on each run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    // Each round declares the same names again, "arch" included, so the application is closed
    // first.
    Application::close();
    const int nops = 1 + static_cast<int>(rng() % 12), nmeds = static_cast<int>(rng() % 8);
    std::vector<std::string> ops, meds;
    for (int i = 0; i < nops; ++i) ops.push_back("P" + std::to_string(i));
    for (int i = 0; i < nmeds; ++i) meds.push_back("M" + std::to_string(i));
    std::vector<Architecture::connection_spec> connections;
    // Without media no connection is drawn, which also keeps the modulo below from dividing by
    // zero.
    for (int i = 0; i < nops && nmeds > 0; ++i) {
      std::vector<int> used;
      for (int gate = 0; gate < 4; ++gate) {
        const int m = static_cast<int>(rng() % static_cast<unsigned>(nmeds));
        // About a third of the gates stay free, and an operator joins a given medium at most once.
        // This leaves some architectures in disconnected parts.
        if (rng() % 3 == 0 || std::find(used.begin(), used.end(), m) != used.end()) continue;
        used.push_back(m);
        connections.push_back({ops[i], "g" + std::to_string(gate), meds[m]});
      }
    }
    build(ops, meds, connections);
    route();
    // The arrays are copied because the level passes work on the same references.
    std::vector<Distances> fast;
    for (const auto& r : arch->operators) fast.push_back(r->distances);
    for (const auto& r : arch->media) fast.push_back(r->distances);

    // Ids come before the passes, which name operators by the numbers 0 to n - 1.
    Adequation_core::set_ids(arch->operators);
    Adequation_core::init_neighbours_and_links(*arch, nops, arch->operators, arch->media);
    route_by_levels(arch->operators, arch->media);
    std::vector<Distances> slow;
    for (const auto& r : arch->operators) slow.push_back(r->distances);
    for (const auto& r : arch->media) slow.push_back(r->distances);
    EXPECT_EQ(fast, slow) << "round " << round;

    // One pass over the connections gives the links of one pass each.
    for (const auto& r : arch->operators) {
      // A copy, since init_opr rebuilds the links of this same reference.
      const auto links = r->links;
      Adequation_core::init_opr(*arch, nops, r);
      ASSERT_EQ(links.size(), r->links.size());
      for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].first.gate, r->links[i].first.gate);
        EXPECT_TRUE(Architecture::operator_equal(links[i].second.resource, r->links[i].second.resource));
      }
    }
    for (const auto& r : arch->media) {
      const auto links = r->links;
      Adequation_core::init_medium(*arch, nops, r);
      ASSERT_EQ(links.size(), r->links.size());
      for (std::size_t i = 0; i < links.size(); ++i) {
        // For a medium the gate to compare is on the second, operator side; for an operator it is
        // on the first.
        EXPECT_EQ(links[i].second.gate, r->links[i].second.gate);
        EXPECT_TRUE(Architecture::operator_equal(links[i].second.resource, r->links[i].second.resource));
      }
    }
  }
}

}  // namespace
