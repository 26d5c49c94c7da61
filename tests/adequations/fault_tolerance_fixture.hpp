// Architectures, graphs and checks for the tests of the fault-tolerant
// driver, its communications, copies and placement choice.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/architecture.hpp"
#include "graphs/adeq_fixture.hpp"
#include "run_fixture.hpp"

namespace Ft_fixture {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Run_fixture::durations;

// The main architectures "arch" of operators P1 .. Pn of the definition
// "cpu", which runs the algorithms in the given durations:
//  - mesh: a SAM point-to-point link "Lij" between every two operators;
//  - buses: two SAM multipoint buses B1 and B2, every operator on both;
//  - mixed: a link between P1 and P2 and a bus with every operator;
//  - ram: every operator on the RAM "M".
// Every medium transfers an int in `transfer`.
enum class network { mesh, buses, mixed, ram };

inline void architecture(network kind, int n, const durations& algorithms, double transfer = 1.0) {
  App_fixture::builder b;
  const std::vector<Architecture::duration_entry> transfers{{{"", "int"}, transfer}};
  b.medium("link", Types::bustype::SamPP, transfers)
      .medium("bus", Types::bustype::SamMP, transfers)
      .medium("ram", Types::bustype::Ram, transfers);
  const auto p = [](int i) { return "P" + std::to_string(i); };
  std::vector<Types::gate_spec> gates{{"bus", "b1"}, {"bus", "b2"}, {"ram", "r0"}};
  for (int i = 1; i <= n; ++i) gates.push_back({"link", "l" + std::to_string(i)});
  std::vector<Architecture::duration_entry> entries;
  for (const auto& [algorithm, d] : algorithms) entries.push_back({{"", algorithm}, d});
  b.processor("cpu", gates, entries);
  std::vector<Architecture::operator_reference_spec> operators;
  for (int i = 1; i <= n; ++i) operators.push_back({p(i), {"", "cpu"}, Types::No_coord{}});
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::connection_spec> connections;
  const auto link = [&](int i, int j) {
    const std::string l = "L" + std::to_string(i) + std::to_string(j);
    media.push_back({l, {"", "link"}, false, Types::No_coord{}});
    connections.push_back({p(i), "l" + std::to_string(j), l});
    connections.push_back({p(j), "l" + std::to_string(i), l});
  };
  switch (kind) {
    case network::mesh:
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) link(i, j);
      break;
    case network::buses:
      for (const std::string bus : {"B1", "B2"}) {
        media.push_back({bus, {"", "bus"}, false, Types::No_coord{}});
        for (int i = 1; i <= n; ++i) connections.push_back({p(i), bus == "B1" ? "b1" : "b2", bus});
      }
      break;
    case network::mixed:
      link(1, 2);
      media.push_back({"B1", {"", "bus"}, false, Types::No_coord{}});
      for (int i = 1; i <= n; ++i) connections.push_back({p(i), "b1", "B1"});
      break;
    case network::ram:
      media.push_back({"M", {"", "ram"}, false, Types::No_coord{}});
      for (int i = 1; i <= n; ++i) connections.push_back({p(i), "r0", "M"});
      break;
  }
  Architecture::architecture_create("", "arch", operators, "P1", media, connections, Types::No_coord{}, "");
  b.main("arch");
}

// A driver over a recording progress box, its texts kept.
struct driver {
  Run_fixture::recorder progress;
  std::ostringstream out, err;
  Fault_tolerance_adequation::Make make{progress.box(), out, err};
};

// The name of the operator an operation is placed on; "-" when none.
using Run_fixture::where;

inline std::string name(const adequation_graph& g, adeq_id id) { return AT::get_opn_name(g, id); }

inline bool is_routing(const std::string& n) { return n.find('%') != std::string::npos; }

// Original name -> the operators of the placed computations of that
// original (itself and its replicas), routing operations and
// communications left out.
inline std::map<std::string, std::vector<std::string>> placements(const adequation_graph& g) {
  std::map<std::string, std::vector<std::string>> l;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_operator || !AT::is_calcul(*op) || AT::is_constant(*op)) continue;
    const std::string n = name(g, id);
    if (is_routing(n)) continue;
    l[Fault_tolerance_adequation::Make::get_original_string(n)].push_back(where(g, id));
  }
  return l;
}

// The nodes a chain of communications went through before reaching the
// consumer's operator: the media of its transfers, the operators that
// relayed it and the operator of the operation that gave it out; walked
// back from the source of a dependence arriving at the consumer.
inline std::vector<std::string> chain_nodes(const adequation_graph& g, adeq_id source) {
  std::vector<std::string> nodes;
  adeq_id x = source;
  bool first = true;
  while (AT::is_communication_id(g, x)) {
    const AT::operation_class cls = AT::get_opn_class(g, x);
    const AT::communication_class& comm = std::get<AT::Communication>(cls).comm;
    nodes.push_back(where(g, x));
    // A Receive that relays on an operator names that operator.
    if (const auto* r = std::get_if<AT::Receive>(&comm); r != nullptr && !first) nodes.push_back(r->receiver->name);
    first = false;
    const AT::id_list before = AT::predecessors(g, x);
    if (before.empty()) break;
    x = before.front();
  }
  nodes.push_back(where(g, x));
  return nodes;
}

}  // namespace Ft_fixture
