// Architectures and graphs for the tests of the heuristic's core and driver,
// and a progress box that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "adequations/latency_adequation.hpp"
#include "application/app_fixture.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"
#include "graphs/adeq_fixture.hpp"

namespace Run_fixture {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// Durations of local algorithm definitions on one operator definition.
using durations = std::vector<std::pair<std::string, double>>;

// The main architecture "arch": operators (reference, definition), the
// operator definitions with their gate on the bus "B" and their durations,
// every operator connected to B.
inline void architecture(const std::vector<std::pair<std::string, std::string>>& operators,
                         const std::map<std::string, durations>& definitions) {
  App_fixture::builder b;
  b.medium("bus", Types::bustype::SamMP, {{{"", "int"}, 1.0}});
  for (const auto& [name, table] : definitions) {
    std::vector<Architecture::duration_entry> entries;
    for (const auto& [algorithm, d] : table) entries.push_back({{"", algorithm}, d});
    b.processor(name, {{"bus", "b0"}}, entries);
  }
  std::vector<Architecture::connection_spec> connections;
  for (const auto& [ref, def] : operators) connections.push_back({ref, "b0", "B"});
  b.architecture("arch", operators, {{"B", "bus"}}, connections).main("arch");
}

// The networks of the communication tests, the main architecture "arch"
// of operators P1 .. Pn of the definition "cpu":
//  - ram: every operator on the RAM "M";
//  - bus: every operator on the SAM multipoint "B", broadcasting or not;
//  - chain: P1 -L1- P2 -L2- P3 ... on SAM point-to-point links;
//  - ring: the chain closed by Ln between Pn and P1.
// Every medium transfers an int in `transfer` and a float in twice that;
// cpu runs the algorithms in the given durations. With `others`, P2, P4,
// ... are of the definition "cpu2", which runs them in those.
enum class network_kind { ram, bus, chain, ring };

inline void network(network_kind kind, int n, const durations& algorithms, double transfer = 1.0,
                    bool broadcast = true, const durations* others = nullptr) {
  App_fixture::builder b;
  const std::vector<Architecture::duration_entry> transfers{{{"", "int"}, transfer}, {{"", "float"}, 2 * transfer}};
  b.medium("ram", Types::bustype::Ram, transfers)
      .medium("bus", Types::bustype::SamMP, transfers)
      .medium("link", Types::bustype::SamPP, transfers);
  std::vector<Architecture::duration_entry> entries;
  for (const auto& [algorithm, d] : algorithms) entries.push_back({{"", algorithm}, d});
  const std::vector<Types::gate_spec> gates{{"ram", "r0"}, {"bus", "b0"}, {"link", "l0"}, {"link", "l1"}};
  b.processor("cpu", gates, entries);
  if (others != nullptr) {
    std::vector<Architecture::duration_entry> second;
    for (const auto& [algorithm, d] : *others) second.push_back({{"", algorithm}, d});
    b.processor("cpu2", gates, second);
  }
  std::vector<Architecture::operator_reference_spec> operators;
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::connection_spec> connections;
  const auto p = [](int i) { return "P" + std::to_string(i); };
  for (int i = 1; i <= n; ++i)
    operators.push_back({p(i), {"", others != nullptr && i % 2 == 0 ? "cpu2" : "cpu"}, Types::No_coord{}});
  switch (kind) {
    case network_kind::ram:
      media.push_back({"M", {"", "ram"}, false, Types::No_coord{}});
      for (int i = 1; i <= n; ++i) connections.push_back({p(i), "r0", "M"});
      break;
    case network_kind::bus:
      media.push_back({"B", {"", "bus"}, broadcast, Types::No_coord{}});
      for (int i = 1; i <= n; ++i) connections.push_back({p(i), "b0", "B"});
      break;
    case network_kind::chain:
    case network_kind::ring:
      for (int i = 1; i < n || (kind == network_kind::ring && i == n && n > 2); ++i) {
        const std::string l = "L" + std::to_string(i);
        media.push_back({l, {"", "link"}, false, Types::No_coord{}});
        connections.push_back({p(i), "l1", l});
        connections.push_back({p(i % n + 1), "l0", l});
      }
      break;
  }
  Architecture::architecture_create("", "arch", operators, "P1", media, connections, Types::No_coord{}, "");
  b.main("arch");
}

inline Types::medium_reference_ptr medium(const std::string& name) {
  return Architecture::medium_reference("", "arch", name);
}

inline Types::operator_class opr(const std::string& name) {
  return Types::Operator{Architecture::operator_reference("", "arch", name)};
}

// The name of the resource an operation is placed on; "-" when none.
inline std::string where(const adequation_graph& g, adeq_id id) {
  const auto r = Adequationtypes::get_opn_operator(g, id);
  return r ? Architecture::operator_class_name(*r) : std::string("-");
}

// A strong-precedence data dependence between ports found by name, under
// the given conditions; with a level, a condition dependence.
inline void depend(Adeq_fixture::builder& b, const std::string& from, const std::string& port, const std::string& to,
                   const std::string& to_port, const std::vector<Adequationtypes::adeq_condition>& conditions,
                   std::optional<std::int64_t> level) {
  adequation_graph& g = b.graph();
  Adequationtypes::dependence_add(
      g, Adequationtypes::new_dependence(
             b.id(from), Adequationtypes::port_get(g, b.id(from), port, Types::direction::Out), b.id(to),
             Adequationtypes::port_get(g, b.id(to), to_port, Types::direction::In),
             {level, Types::dependence_class::Strong_Precedence_Data}, conditions, true));
}

// The operation may only go on these operators of "arch": a group of its
// own with an absolute constraint.
inline void only_on(Adeq_fixture::builder& b, const std::string& name, const std::vector<std::string>& operators) {
  const std::string group = "only_" + name;
  Og::create(group);
  std::vector<Application::operator_spec> specs;
  for (const auto& o : operators) specs.push_back({{"", "arch"}, o});
  Application::add_absolute_constraint({group, specs});
  Adequation_spec::operation_get_mut(b.graph(), b.id(name)).t_opn_group = group;
}

// A progress box that writes down its calls: "create 5", "tick", "close".
struct recorder {
  std::vector<std::string> calls;
  Latency_adequation::progress_box box() {
    Latency_adequation::progress_box b;
    b.create = [this](std::int64_t n) {
      calls.push_back("create " + std::to_string(n));
      return std::any(std::string("handle"));
    };
    b.tick = [this](const std::any& h) { calls.push_back(std::any_cast<std::string>(h) == "handle" ? "tick" : "?"); };
    b.close = [this](const std::any& h) {
      calls.push_back(std::any_cast<std::string>(h) == "handle" ? "close" : "?");
    };
    return b;
  }
  std::size_t count(const std::string& call) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }
};

// A test with an empty application and the start-up initialisation done.
class Test : public App_fixture::Test {};

}  // namespace Run_fixture
