// The fault-tolerant driver on seeded random applications and
// architectures: SAM point-to-point networks (a ring with random chords)
// and sets of SAM multipoint buses, with (npf, nmf) in {0, 1}^2. Every run
// either gives a valid result (`Ft_fixture::ft_faults`), every operation
// on npf + 1 distinct operators, or refuses the architecture with one of
// the driver's own texts.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "application/application.hpp"
#include "fault_tolerance_fixture.hpp"

namespace {

using namespace Ft_fixture;
using Adeq_fixture::in;
using Adeq_fixture::out;

// A main architecture "arch" of n operators "P1".."Pn" of the definition
// "cpu": point-to-point links around a ring and between random pairs, or
// multipoint buses, the first two joining every operator and a third, when
// there is one, a random part of them (two at least).
void random_architecture(std::mt19937& rng, bool point_to_point, int n, const durations& algorithms) {
  const auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  App_fixture::builder b;
  const std::vector<Architecture::duration_entry> transfers{{{"", "int"}, 0.5 + pick(3)}};
  b.medium("link", Types::bustype::SamPP, transfers).medium("bus", Types::bustype::SamMP, transfers);
  std::vector<Types::gate_spec> gates;
  for (int i = 1; i <= n; ++i) gates.push_back({"link", "l" + std::to_string(i)});
  for (int i = 1; i <= 3; ++i) gates.push_back({"bus", "b" + std::to_string(i)});
  std::vector<Architecture::duration_entry> entries;
  for (const auto& [algorithm, d] : algorithms) entries.push_back({{"", algorithm}, d});
  b.processor("cpu", gates, entries);
  const auto p = [](int i) { return "P" + std::to_string(i); };
  std::vector<Architecture::operator_reference_spec> operators;
  for (int i = 1; i <= n; ++i) operators.push_back({p(i), {"", "cpu"}, Types::No_coord{}});
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::connection_spec> connections;
  if (point_to_point) {
    std::set<std::pair<int, int>> pairs;
    for (int i = 1; i <= n; ++i) pairs.insert(std::minmax(i, i % n + 1));
    for (int extra = 1 + pick(n); extra > 0; --extra) {
      const int i = 1 + pick(n), j = 1 + pick(n);
      if (i != j) pairs.insert(std::minmax(i, j));
    }
    for (const auto& [i, j] : pairs) {
      const std::string l = "L" + std::to_string(i) + std::to_string(j);
      media.push_back({l, {"", "link"}, false, Types::No_coord{}});
      connections.push_back({p(i), "l" + std::to_string(j), l});
      connections.push_back({p(j), "l" + std::to_string(i), l});
    }
  } else {
    const int buses = 2 + pick(2);
    for (int k = 1; k <= buses; ++k) {
      const std::string bus = "B" + std::to_string(k);
      media.push_back({bus, {"", "bus"}, pick(2) == 0, Types::No_coord{}});
      std::vector<int> on;
      for (int i = 1; i <= n; ++i)
        if (k <= 2 || pick(3) != 0) on.push_back(i);
      while (on.size() < 2) on.push_back(on.empty() || on.back() != 1 ? 1 : 2);
      for (const int i : on) connections.push_back({p(i), "b" + std::to_string(k), bus});
    }
  }
  Architecture::architecture_create("", "arch", operators, "P1", media, connections, Types::No_coord{}, "");
  b.main("arch");
}

// A random acyclic graph of computations x0, x1, ... with one to three
// inputs each from earlier ones, now and then a constant among the
// producers.
adequation_graph random_graph(std::mt19937& rng, int n) {
  const auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  Adeq_fixture::builder b;
  b.add("k", Adeq_fixture::operation({"main", "k"}, Adeq_fixture::calcul("k", Types::Constant{}), {out("o")}));
  const char* defs[] = {"f", "g", "h"};
  for (int i = 0; i < n; ++i) {
    const std::string name = "x" + std::to_string(i);
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(defs[pick(3)]),
                                        {in("i0"), in("i1"), in("i2"), out("o")}));
    const int inputs = i == 0 ? 0 : 1 + pick(3);
    for (int k = 0; k < inputs; ++k) {
      const std::string from = pick(6) == 0 ? std::string("k") : "x" + std::to_string(pick(i));
      b.dep(from, "o", name, "i" + std::to_string(k));
    }
  }
  return std::move(b.graph());
}

// The refusals of the driver for an architecture that cannot keep the
// copies of a data item apart.
bool refusal(const std::string& text) {
  for (const char* known : {"No ", "Exclusive SamMP : best link !!", "place_copie_com_aux no exclusive route"})
    if (text.rfind(known, 0) == 0) return true;
  return false;
}

struct Ft_random : Run_fixture::Test, testing::WithParamInterface<std::pair<bool, std::int64_t>> {};

TEST_P(Ft_random, ValidResultsOrRefusals) {
  const auto [point_to_point, nmf] = GetParam();
  std::mt19937 rng(4000 + 10 * static_cast<unsigned>(point_to_point) + static_cast<unsigned>(nmf));
  const auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  int valid = 0;
  const int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    SetUp();
    const int operators = 3 + pick(3);
    random_architecture(rng, point_to_point, operators,
                        {{"f", 1.0 + pick(3)}, {"g", 0.5 * (1 + pick(4))}, {"h", 2.0}, {"k", 0.0}});
    adequation_graph g = random_graph(rng, 3 + pick(8));
    driver d;
    const std::int64_t npf = pick(2);
    d.make.tolerated_failures = {npf, nmf};
    try {
      auto [result, s] = d.make.adequation(std::move(g));
      EXPECT_EQ(ft_faults(result, d.make), std::vector<std::string>{});
      for (const auto& [original, on] : placements(result))
        EXPECT_EQ(std::set<std::string>(on.begin(), on.end()).size(), static_cast<std::size_t>(npf + 1)) << original;
      ++valid;
    } catch (const Exception& e) {
      EXPECT_TRUE(refusal(e.message())) << e.message();
    }
  }
  // Most architectures keep the copies apart.
  EXPECT_GT(valid, rounds * 2 / 3);
}

INSTANTIATE_TEST_SUITE_P(Networks, Ft_random,
                         testing::Values(std::pair{true, std::int64_t{0}}, std::pair{true, std::int64_t{1}},
                                         std::pair{false, std::int64_t{0}}, std::pair{false, std::int64_t{1}}),
                         [](const testing::TestParamInfo<std::pair<bool, std::int64_t>>& info) {
                           return std::string(info.param.first ? "PointToPoint" : "Multipoint") + "Nmf" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
