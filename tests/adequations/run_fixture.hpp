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

inline Types::operator_class opr(const std::string& name) {
  return Types::Operator{Architecture::operator_reference("", "arch", name)};
}

// The name of the resource an operation is placed on; "-" when none.
inline std::string where(const adequation_graph& g, adeq_id id) {
  const auto r = Adequationtypes::get_opn_operator(g, id);
  return r ? Architecture::operator_class_name(*r) : std::string("-");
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
