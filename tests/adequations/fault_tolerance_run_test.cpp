// The fault-tolerant driver from end to end: on SAM point-to-point and SAM
// multipoint architectures with (npf, nmf) in {0, 1}^2, every operation on
// npf + 1 distinct operators, routing operations away from the copies of
// their data item, backup routes apart, the progress protocol, the refused
// architectures, and the application left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fault_tolerance_fixture.hpp"
#include "application/application.hpp"
#include "files/write.hpp"

namespace {

using namespace Ft_fixture;
using Adeq_fixture::builder;
using Adeq_fixture::in;
using Adeq_fixture::out;

// a feeds b and c, b feeds c, and x, which runs beside them, feeds c too.
adequation_graph diamond() {
  builder b;
  b.calcul("a", {out("o")}).calcul("b").calcul("c", {in("i"), in("j"), in("k")}).calcul("x", {out("o")});
  b.dep("a", "o", "b", "i").dep("b", "o", "c", "i").dep("a", "o", "c", "j").dep("x", "o", "c", "k");
  return std::move(b.graph());
}

const durations algorithms{{"a", 1.0}, {"b", 2.0}, {"c", 1.0}, {"x", 4.0}};

struct Ft_run : Run_fixture::Test {};

// The operators of the copies of the original `n` (itself included).
std::set<std::string> operators_of(const std::map<std::string, std::vector<std::string>>& l, const std::string& n) {
  const auto it = l.find(n);
  return it == l.end() ? std::set<std::string>{} : std::set<std::string>(it->second.begin(), it->second.end());
}

// The operations named like the original `n` (itself and its replicas).
std::vector<adeq_id> copies_of(const adequation_graph& g, const std::string& n) {
  std::vector<adeq_id> l;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    const std::string m = name(g, id);
    if (op->t_opn_operator && AT::is_calcul(*op) && !is_routing(m) &&
        Fault_tolerance_adequation::Make::get_original_string(m) == n)
      l.push_back(id);
  }
  return l;
}

TEST_F(Ft_run, EveryOperationOnDistinctOperatorsRoutesApart) {
  struct row {
    network kind;
    std::int64_t npf, nmf;
  };
  const std::vector<row> rows{{network::mesh, 0, 0},  {network::mesh, 1, 0},  {network::mesh, 0, 1},
                              {network::mesh, 1, 1},  {network::buses, 0, 0}, {network::buses, 1, 0},
                              {network::buses, 0, 1}, {network::buses, 1, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE((r.kind == network::mesh ? std::string("mesh") : std::string("buses")) + " npf=" +
                 std::to_string(r.npf) + " nmf=" + std::to_string(r.nmf));
    Application::close();
    architecture(r.kind, 4, algorithms);
    const std::string before = Write::application_string();
    driver d;
    d.make.tolerated_failures = {r.npf, r.nmf};
    adequation_graph input = diamond();
    const std::int64_t operations_before_run = Adequation_spec::graph_length(input);
    auto [g, s] = d.make.adequation(std::move(input));
    EXPECT_EQ(ft_faults(g, d.make), std::vector<std::string>{});
    // Splitting adds no operation.
    const std::int64_t split = 0;

    // Every operation on npf + 1 distinct operators.
    const auto l = placements(g);
    for (const std::string n : {"a", "b", "c", "x"}) {
      EXPECT_EQ(copies_of(g, n).size(), static_cast<std::size_t>(r.npf + 1)) << n;
      EXPECT_EQ(operators_of(l, n).size(), static_cast<std::size_t>(r.npf + 1)) << n;
    }

    // Routing operations only on point-to-point architectures with nmf >
    // 0, each away from the producer, its replicas and the consumer.
    std::size_t routing = 0;
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      const std::string n = name(g, id);
      if (!is_routing(n) || !op->t_opn_operator) continue;
      ++routing;
      // "R_" <producer> <consumer> "_" k "%"; producers and consumers are
      // one letter, possibly followed by a copy suffix "_<k>#".
      const std::string middle = n.substr(2, n.rfind('_') - 2);
      const std::string producer = middle.substr(0, 1);
      const std::string rest = middle.substr(middle[1] == '_' ? middle.find('#') + 1 : 1);
      const std::string consumer_name = rest;
      const std::string at = where(g, id);
      for (const std::string& o : operators_of(l, producer)) EXPECT_NE(at, o) << n;
      for (const adeq_id c : copies_of(g, Fault_tolerance_adequation::Make::get_original_string(consumer_name)))
        if (name(g, c) == consumer_name) {
          EXPECT_NE(at, where(g, c)) << n;
        }
    }
    if (r.kind == network::mesh && r.nmf > 0) {
      EXPECT_GT(routing, 0u);
    }
    else
      EXPECT_EQ(routing, 0u);

    std::size_t apart = 0;
    // The chains of communications bringing one data item to one consumer
    // share no node but the consumer's operator on point-to-point media. On
    // multipoint media the shares of one copy of the data item (from the
    // producer or from one replica) cross distinct media, while the copies
    // may share one: a medium failure takes one share of each copy.
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      if (!op->t_opn_operator || AT::is_communication(*op)) continue;
      std::map<std::string, std::vector<std::vector<std::string>>> chains;
      for (const AT::adeq_dependence& e : op->t_opn_pred_dependences) {
        if (!AT::is_communication_id(g, e.source)) continue;
        std::vector<std::string> nodes = chain_nodes(g, e.source);
        std::erase(nodes, where(g, id));
        const std::string port = Fault_tolerance_adequation::Make::get_original_prt(e.destination_port);
        chains[r.kind == network::buses ? port + " from " + nodes.back() : port].push_back(nodes);
      }
      std::map<std::string, std::size_t> reaching;
      for (const auto& [key, l2] : chains) {
        reaching[key.substr(0, key.find(' '))] += l2.size();
        for (std::size_t i = 0; i < l2.size(); ++i)
          for (std::size_t j = i + 1; j < l2.size(); ++j)
            for (const std::string& n : l2[i]) {
              const bool medium = n[0] == 'L' || n[0] == 'B';
              if (r.kind == network::buses && !medium) continue;
              EXPECT_EQ(std::count(l2[j].begin(), l2[j].end(), n), 0)
                  << name(g, id) << "." << key << " crosses " << n << " twice";
            }
      }
      for (const auto& [port, n] : reaching) apart += n > 1 ? 1 : 0;
    }

    // At least one data item reaches a consumer by several chains, when
    // copies or media are to survive.
    if (r.npf + r.nmf > 0) {
      EXPECT_GT(apart, 0u);
    }

    // The progress box: created once with the number of operations to
    // place (and the routing mould), one tick per placed original, never
    // closed.
    ASSERT_FALSE(d.progress.calls.empty());
    EXPECT_EQ(d.progress.calls.front(), "create " + std::to_string(operations_before_run + 1 + split));
    EXPECT_EQ(d.progress.count("close"), 0u);
    EXPECT_EQ(d.progress.count("tick"), 4u);
    // Nothing of the run is left in the application.
    EXPECT_EQ(Write::application_string(), before);
  }
}

// On multipoint media a replica's data item reaches each consumer of its
// original by a transfer of its own, which leaves once the replica has
// ended; the producer's transfer waits for nothing but the producer. The
// consumer starts on the first arrival.
TEST_F(Ft_run, BackupsOverMultipointMediaLeaveAfterTheirReplica) {
  for (const std::int64_t nmf : {0, 1}) {
    SCOPED_TRACE("nmf=" + std::to_string(nmf));
    Application::close();
    architecture(network::buses, 3, algorithms);
    driver d;
    d.make.tolerated_failures = {1, nmf};
    auto [g, s] = d.make.adequation(diamond());
    EXPECT_EQ(ft_faults(g, d.make), std::vector<std::string>{});
    std::size_t backups = 0;
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      if (!op->t_opn_operator || !AT::is_send_communication(*op)) continue;
      const adeq_id carried = AT::data_of_communication(g, id).opn;
      const bool from_replica = !Fault_tolerance_adequation::Make::is_original(g, carried);
      backups += from_replica ? 1 : 0;
      // Fed by the operation whose data it carries, or by the Receive
      // that brought it, and by nothing else.
      for (const AT::adeq_dependence& e : op->t_opn_pred_dependences) {
        EXPECT_TRUE(e.source == carried || (AT::is_communication_id(g, e.source) &&
                                            AT::data_of_communication(g, e.source).opn == carried))
            << name(g, id) << " fed by " << name(g, e.source);
        EXPECT_LE(Schedule::get_eefs(g, e.source), op->t_opn_esfs) << name(g, id);
      }
    }
    EXPECT_GT(backups, 0u);
  }
}

// A Constant and a Delay among the producers: they have no operator while
// their consumers are placed, so no routing operation relays them; the
// Delay's own transfers leave after its consumers are placed.
TEST_F(Ft_run, ConstantAndDelayProducers) {
  for (const auto& [npf, nmf] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {1, 1}, {1, 0}}) {
    SCOPED_TRACE("npf=" + std::to_string(npf) + " nmf=" + std::to_string(nmf));
    Application::close();
    architecture(network::mesh, 4, {{"a", 1.0}, {"b", 2.0}, {"x", 4.0}, {"k", 0.0}, {"d", 0.0}});
    const std::string before = Write::application_string();
    builder b;
    b.calcul("a", {out("o")}).calcul("x", {out("o")}).calcul("b", {in("i"), in("j"), in("k"), in("p"), out("o")});
    b.add("k", Adeq_fixture::operation({"main", "k"}, Adeq_fixture::calcul("k", Types::Constant{}), {out("o")}));
    b.add("h", Adeq_fixture::operation({"main", "h"}, Adeq_fixture::calcul("d", Types::Delay{}), {in("i"), out("o")}));
    b.dep("a", "o", "b", "i").dep("x", "o", "b", "j").dep("k", "o", "b", "k").dep("b", "o", "h", "i").dep("h", "o", "b", "p");
    driver d;
    d.make.tolerated_failures = {npf, nmf};
    auto [g, s] = d.make.adequation(std::move(b.graph()));
    EXPECT_EQ(ft_faults(g, d.make), std::vector<std::string>{});
    const auto l = placements(g);
    for (const std::string n : {"a", "b", "x", "h"}) EXPECT_EQ(operators_of(l, n).size(), static_cast<std::size_t>(npf + 1)) << n;
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      const std::string n = name(g, id);
      EXPECT_FALSE(is_routing(n) && (n.find("R_k") == 0 || n.find("R_h") == 0)) << n;
    }
    EXPECT_EQ(d.progress.count("close"), 0u);
    EXPECT_EQ(Write::application_string(), before);
  }
}

// A repeated operation (copies of one path under several copy indexes) and
// operations named alike in two parts of the hierarchy: each original gets
// moulds and replicas of its own, its replicas keep its copy index, and the
// consumers of each copy are fed by that copy and its own replicas only.
TEST_F(Ft_run, RepeatedAndHomonymousOperations) {
  for (const network kind : {network::mesh, network::buses}) {
    for (const auto& [npf, nmf] : std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {1, 1}}) {
      SCOPED_TRACE(std::string(kind == network::mesh ? "mesh" : "buses") + " nmf=" + std::to_string(nmf));
      Application::close();
      architecture(kind, 4, {{"a", 1.0}, {"x", 2.0}, {"c", 1.0}});
      builder b;
      b.add("a0", Adeq_fixture::operation({"main", "a"}, Adeq_fixture::calcul("a"), {out("o")}, {}, 0));
      b.add("a1", Adeq_fixture::operation({"main", "a"}, Adeq_fixture::calcul("a"), {out("o")}, {}, 1));
      b.add("x1", Adeq_fixture::operation({"main", "r1", "x"}, Adeq_fixture::calcul("x"), {in("i"), out("o")}));
      b.add("x2", Adeq_fixture::operation({"main", "r2", "x"}, Adeq_fixture::calcul("x"), {in("i"), out("o")}));
      b.add("c1", Adeq_fixture::operation({"main", "c1"}, Adeq_fixture::calcul("c"), {in("i")}));
      b.add("c2", Adeq_fixture::operation({"main", "c2"}, Adeq_fixture::calcul("c"), {in("i")}));
      b.dep("a0", "o", "x1", "i").dep("a1", "o", "x2", "i").dep("x1", "o", "c1", "i").dep("x2", "o", "c2", "i");
      driver d;
      d.make.tolerated_failures = {npf, nmf};
      auto [g, s] = d.make.adequation(std::move(b.graph()));
      EXPECT_EQ(ft_faults(g, d.make), std::vector<std::string>{});

      // Every copy and every homonym has npf + 1 placements, its replicas
      // under its path and copy index.
      std::map<std::string, std::set<std::string>> copies;
      for (const auto& [id, op] : Adequation_spec::operations(g))
        if (op->t_opn_operator && AT::is_calcul(*op) && !is_routing(name(g, id)))
          copies[Fault_tolerance_adequation::Make::original_key(g, id)].insert(AT::get_opn_full_display_name(g, id));
      EXPECT_EQ(copies["/main/a"], (std::set<std::string>{"/main/a", "/main/a_1#"}));
      EXPECT_EQ(copies["/main/a 1"], (std::set<std::string>{"/main/a_2", "/main/a_1#_2"}));
      EXPECT_EQ(copies["/main/r1/x"], (std::set<std::string>{"/main/r1/x", "/main/r1/x_1#"}));
      EXPECT_EQ(copies["/main/r2/x"], (std::set<std::string>{"/main/r2/x", "/main/r2/x_1#"}));

      // What reaches each consumer comes from its own producer's copies.
      const auto origin = [&](adeq_id x) {
        while (AT::is_communication_id(g, x)) x = AT::predecessors(g, x).front();
        return x;
      };
      for (const auto& [id, op] : Adequation_spec::operations(g)) {
        if (!op->t_opn_operator || AT::is_communication(*op) || is_routing(name(g, id))) continue;
        const std::string consumer = Fault_tolerance_adequation::Make::original_key(g, id);
        const std::string expected = consumer == "/main/c1"   ? "/main/r1/x"
                                     : consumer == "/main/c2" ? "/main/r2/x"
                                     : consumer == "/main/r1/x" ? "/main/a"
                                     : consumer == "/main/r2/x" ? "/main/a 1"
                                                                : "";
        for (const AT::adeq_dependence& e : op->t_opn_pred_dependences) {
          adeq_id from = origin(e.source);
          // A routing operation relays what its own producer gave it.
          while (is_routing(name(g, from))) from = origin(AT::get_opn_pred_dependences(g, from).front().source);
          EXPECT_EQ(Fault_tolerance_adequation::Make::original_key(g, from), expected)
              << AT::get_opn_full_display_name(g, id) << " fed by " << AT::get_opn_full_display_name(g, from);
        }
      }
    }
  }
}

}  // namespace
